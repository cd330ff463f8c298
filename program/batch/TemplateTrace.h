// The automatic template trace: the dialog "Traço modelo" that picks it from the project, and
// the creation that rescans it, gathers into it the events of other traces of its wavelength
// measured from location A and numbers its splice boxes.
#pragma once
#include <cstdint>
#include <string>

#include "otdr/ui/dialogs.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace kalviro {

class CKLFile;
class CProject;
class UpDown;

class CTemplateTraceDlg : public otdr::ui::Dialog {
  Q_OBJECT
 public:
  explicit CTemplateTraceDlg(QWidget* parent = nullptr);
  ~CTemplateTraceDlg() override;  // writes "Number Files" and "Copy2Opposite"

  std::string m_strCurrentTemplate;
  std::string m_strChosenFile;
  int32_t m_nNumberFiles = 4;
  int32_t m_bNormalizeLengths = 0;
  int32_t m_bCopyToOpposite = 1;
  CKLFile* m_pChosenFile = nullptr;
  int32_t m_bDocumentationStep = 0;

  QTreeWidget* Tree() const { return tree_; }
  QPushButton* OkButton() const { return ok_; }
  QLabel* ChosenText() const { return chosen_; }
  // The tree's selection decides the chosen file.
  void RefreshSelection();

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  void BuildTree();
  QLabel *current_, *chosen_;
  QRadioButton *currentRadio_, *otherRadio_;
  QTreeWidget* tree_;
  QLineEdit* number_;
  UpDown* spin_;
  QCheckBox *normalize_, *opposite_;
  QPushButton *ok_, *tolerance_;
};

// Builds the project's template A from templ: rescan, events of up to count other traces of
// its wavelength (count below 1: the stored number), splice boxes numbered from 1. False when
// project or templ is missing.
bool CreateTemplateTrace(CProject* project, CKLFile* templ, int count, bool copyToOpposite);

// The command: the dialog, then the creation with the chosen file.
void RunCreateTemplateTrace(QWidget* parent);

} // namespace kalviro
