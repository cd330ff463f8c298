// The trace test parameters dialog: the seven limits of the trace (pass/fail) test in the
// document's length unit, the find-new-events switch and the event mask. It converts between
// the shown values and the library's test parameter record and refuses values out of range.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include <ondrix.h>

#include "otdr/ui/dialogs.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kalviro {

class CKLFile;
struct PassFailDialogValues;

class CPassFailParamsDlg : public otdr::ui::Dialog {
  Q_OBJECT
 public:
  // The limit fields in the order OK checks them.
  enum Field { kAttenuation, kLinkLength, kTotalLinkLoss, kLinkTolerance, kNonReflective,
               kConnectorLoss, kReflective, kFields };

  explicit CPassFailParamsDlg(QWidget* parent = nullptr);

  // Set by the caller before the run (the floats are used when the active project has no
  // template trace A), read after OK.
  uint8_t m_bBatchLayout = 0;
  uint8_t m_bApplyToAllAllowed = 1;
  float m_fNonReflective = 0, m_fReflective = 0, m_fConnectorLoss = 0, m_fTotalLinkLoss = 0;
  float m_fAttenuation = 0, m_fLinkLength = 0, m_fLinkTolerance = 0;
  std::string m_strAttenuationUnit = "dB/km";
  std::string m_strLengthUnit = "km";
  std::string m_strToleranceUnit = "km";
  bool m_bNewEvents = false;
  bool m_bApplyToAll = true;
  bool m_bRunTests = true;
  uint8_t m_bUseEventMarks = 0;
  std::array<int16_t, 200> m_EventMarks{};
  uint8_t m_bCancelled = 0;
  // The limit texts as shown ("--.--" when not set), by Field.
  std::array<std::string, kFields> m_strLimit;

  // Fills the floats, unit texts, switches and marks from a trace file's cached record.
  void LoadFromTrace(CKLFile* file);
  // The shown values as a record into the cached record of the active project's template
  // trace A (nothing without one).
  void StoreToTrace();
  // The shown values as a record (marks, switches and start position 0).
  OtdrPassFailTestParameters ToRecord() const;

  // The check of one limit text: 0 when accepted (value set, 0 for "not set"), else the id
  // of the message that names the allowed range.
  static int CheckValue(Field field, const std::string& text, float* value);
  static int HelpOf(Field field);

  // The mask button: the event mask dialog over the marks.
  void OnMask();
  void OnApplyToAll();

  QLineEdit* edit[kFields];
  QLabel *attenuationUnit, *lengthUnit, *toleranceUnit;
  QCheckBox *newEvents, *applyToAll, *runTests;
  QPushButton *maskButton, *okButton, *cancelButton;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void WriteTexts();
  // Takes the texts and switches into the members (the reflective limit as its magnitude).
  void ReadControls();
  // Shows the field's message and gives the edit the focus back with its text selected.
  void Refuse(Field field, int message);
  void UpdateMaskText();
  bool refusing_ = false;
};

// The dialog in batch layout over the values of a grid page's trace test command: IDOK with
// the edited values, which are left as they were otherwise.
int RunBatchTraceTestDialog(PassFailDialogValues& values, QWidget* parent);

// Text of a limit: "%.3f", or "--.--" for 0.
std::string LimitText(float value);

} // namespace kalviro
