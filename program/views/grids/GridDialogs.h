// Dialogs of the grid pages: the event position tolerance, the contribution of a two-way
// average trace, and the delta limit of the micro-bending grid.
#pragma once
#include <cstdint>
#include <string>

#include "otdr/ui/dialogs.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace kalviro {

// "Tolerância da posição do evento": the event position tolerance in the document's length
// unit; OK stores it as "Global Settings"/"EventFindToleranceDist" and makes every trace file
// of the active project read it again.
class CEventToleranceDlg : public otdr::ui::Dialog {
  Q_OBJECT
 public:
  static constexpr double kMaxValue = 999.9999999;
  explicit CEventToleranceDlg(QWidget* parent = nullptr);

  int32_t tolerance;  // mm
  double value = 0;   // in the length unit
  QLineEdit* Edit() const { return edit_; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  QLineEdit* edit_;
  QLabel* unit_;
};

// "Contribuição do evento": the paths of the two traces a two-way average was made from.
class CEventContributionDlg : public otdr::ui::Dialog {
  Q_OBJECT
 public:
  explicit CEventContributionDlg(QWidget* parent = nullptr);

  std::string pathA, pathB;
  uint8_t showA = 0, showB = 0;
  QLineEdit* EditB() const { return editB_; }
  QPushButton* ShowAButton() const { return showABtn_; }
  QPushButton* ShowBButton() const { return showBBtn_; }
  void OnBrowse(bool sideA);
  void OnShow(bool sideA);

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  QLineEdit *editA_, *editB_;
  QPushButton *showABtn_, *showBBtn_;
};

// "Limites delta": the micro-bending grid's delta limit in dB; 0 ("--.--") means none.
class CDeltaLimitDlg : public otdr::ui::Dialog {
  Q_OBJECT
 public:
  explicit CDeltaLimitDlg(QWidget* parent = nullptr);

  std::string text;
  float value = 0;
  uint8_t validating = 0;
  QLineEdit* Edit() const { return edit_; }
  QPushButton* CancelButton() const { return cancelButton_; }
  // EN_KILLFOCUS of the edit field; next: the widget taking the focus.
  void OnKillFocusValue(QWidget* next);

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Reads the edit field into text and value; true when the value is acceptable.
  bool ReadAndCheck();
  void Complain();
  void FillControls();
  QLineEdit* edit_;
  QPushButton* cancelButton_;
};

} // namespace kalviro
