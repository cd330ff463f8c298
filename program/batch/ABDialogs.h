// The two direction commands without the wizard: the copy of template A's events to the B
// direction with its offsets dialog, and the processing of the A and B traces with its
// confirmation.
#pragma once
#include <cstdint>
#include <string>

#include "otdr/ui/dialogs.h"

class QCheckBox;
class QLabel;
class QLineEdit;

namespace kalviro {

// "Copy Events to B trace": the horizontal offsets (lead-in fibres) of both templates and the
// snap tolerances, in the document's length unit.
class CCopyEventsToBDlg : public otdr::ui::Dialog {
  Q_OBJECT
 public:
  explicit CCopyEventsToBDlg(QWidget* parent = nullptr);

  uint8_t m_bResult = 0;  // 1 after Cancel, or after OK with both offsets 0
  double m_dOffsetA = 0, m_dOffsetB = 0, m_dToleranceA = 0, m_dToleranceB = 0;
  std::string m_strUnits[4];
  int32_t m_bLeadOutA = 0, m_bLeadOutB = 0;

  QLineEdit* Edit(int id) const;
  QCheckBox* LeadOut(bool a) const { return a ? leadA_ : leadB_; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  QLineEdit *offsetA_, *offsetB_, *tolA_, *tolB_;
  QLabel* units_[4];
  QCheckBox *leadA_, *leadB_;
};

// The confirmation of "Process A and B traces".
class CProcessABTracesDlg : public otdr::ui::Dialog {
  Q_OBJECT
 public:
  explicit CProcessABTracesDlg(QWidget* parent = nullptr);
};

// Command "Copy to B direction": template A's events mirrored into its partner trace of the B
// direction, which becomes template B.
void RunCopyToB(QWidget* parent);
// Command "Process A and B traces": the templates' offsets, events and splice boxes given to
// the other traces of their direction.
void RunProcessABTraces(QWidget* parent);

} // namespace kalviro
