// The filter tool bar: quick access to the active project's trace filter. It chooses the view
// the filter is worked on, edits the fibre steps and the wavelength range, toggles criteria,
// steps through the fibres batch by batch and applies the filter.
#pragma once
#include <cstdint>

#include <QFont>
#include <QObject>

class QComboBox;
class QLabel;
class QLineEdit;
class QToolBar;

namespace otdr::ui {
class CommandActions;
class CommandTarget;
}

namespace kalviro {

struct FilterCriteria;
class CProject;

class CFilterToolBar : public QObject {
  Q_OBJECT
 public:
  // Lays the controls over the bar's places; false when a button of the bar is missing.
  bool Create(QToolBar* bar, otdr::ui::CommandActions& actions, const QFont& font);
  // The bar's commands and their states, in the frame's message map.
  void RegisterCommands(otdr::ui::CommandTarget& target);

  void UpdateControls();
  void StoreControls();
  void RefreshEnable();

  void OnPreviousBatch();
  void OnApplyFilters();
  void OnNextBatch();
  // Inverts one flag of the chosen set (ids 33143, 33151, 33224, 33225, 33135, 33152, 33146)
  // or the filter's retain flag (33149).
  void OnToggle(uint32_t id);

  // The view-list notifications.
  void OnViewListDropDown();
  void OnViewListCloseUp();
  void OnViewListSelChange();

  QLineEdit* StartEdit() const { return start_; }
  QLineEdit* StepEdit() const { return step_; }
  QComboBox* ViewList() const { return view_; }
  QComboBox* WavelengthFrom() const { return from_; }
  QComboBox* WavelengthTo() const { return to_; }
  bool ListOpen() const { return listOpen_; }

 private:
  FilterCriteria* ChosenSet() const;
  static CProject* Project();

  QLabel *startLabel_ = nullptr, *stepLabel_ = nullptr, *rangeLabel_ = nullptr;
  QLineEdit *start_ = nullptr, *step_ = nullptr;
  QComboBox *view_ = nullptr, *from_ = nullptr, *to_ = nullptr;
  bool listOpen_ = false;
  const CProject* shownProject_ = nullptr;  // the project whose values the controls show
};

// The frame's filter bar, null before it was made.
CFilterToolBar* GetFilterToolBar();

} // namespace kalviro
