// The Filters dialog: what to do with the active project's traces, for which module the filter
// holds, and the graph and table criteria sets, each on a page of a tab control.
#pragma once
#include <cstdint>
#include <functional>

#include <QWidget>

#include "otdr/ui/dialogs.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTabBar;

namespace kalviro {

class CFiltersDlg;
class CProject;
struct FilterCriteria;
class UpDown;

// The project view's operations on both views that the filters need; the main frame's
// registration routes them to the project view (tests put their own in).
struct ProjectViewFilterHooks {
  std::function<void(bool graph, bool table)> removeAllFromViews;
  std::function<void(bool graph, bool table)> applyFilters;
};
ProjectViewFilterHooks& FilterHooks();

// One criteria set.
class CFilterPage : public QWidget {
  Q_OBJECT
 public:
  CFilterPage(CFiltersDlg* dialog, QWidget* parent, bool graphPage);
  bool OnInitDialog();
  void ShowControls();
  void StoreCriteria();
  // Leaving the start or step edit: the number clamped to 1..999.
  void ClampEdit(QLineEdit* edit);

 private:
  FilterCriteria& Set() const;
  CFiltersDlg* dialog_;
  bool graphPage_;
};

class CFiltersDlg : public otdr::ui::Dialog {
  Q_OBJECT
 public:
  explicit CFiltersDlg(QWidget* parent);

  int32_t loadOption = -1;
  int32_t bothViews = 0;
  bool printSelection = false;
  int32_t currentTab = 0;
  CFilterPage* GraphPage() const { return graphPage_; }
  CFilterPage* TablePage() const { return tablePage_; }
  QTabBar* Tabs() const { return tabs_; }
  CProject* Project() const;

  void EnableControls();
  void OnLoadOption();
  void OnSelChangeTab();
  void OnBothClicked();
  int GetModuleIndex() const;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  void BuildTabs(bool both);
  void ReadControls();
  void ShowValues();

  QCheckBox *retain_ = nullptr, *both_ = nullptr;
  QLabel* moduleLabel_ = nullptr;
  QComboBox* module_ = nullptr;
  QRadioButton* options_[3] = {};
  QTabBar* tabs_ = nullptr;
  QWidget* pageArea_ = nullptr;
  CFilterPage *graphPage_ = nullptr, *tablePage_ = nullptr;
  bool building_ = false;
};

} // namespace kalviro
