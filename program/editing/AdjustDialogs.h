// The dialogs that adjust the measurement constants of the current trace while the user watches
// their effect: refractive index against the active marker's distance, the three thresholds of
// the event scan, and the backscatter coefficient against the reflectance of an event.
// Each value has an edit and a scroll bar whose arrows step it; Enter only takes and shows the
// values again, the dialogs close through their own OK button or Cancel.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "otdr/ui/dialogs.h"

class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;

namespace kalviro {

// Enter takes and shows the values again in these dialogs (no button is the default one).
bool IsEnterKey(const QKeyEvent* event);

// A horizontal scroll bar that reports only its arrow steps (+1 right, -1 left).
QScrollBar* MakeStepBar(QWidget* owner, int id, std::function<void(int)> onStep);

class CAdjustIndexDistDlg : public otdr::ui::Dialog {
  Q_OBJECT
 public:
  static constexpr int kOkButton = 1164;
  explicit CAdjustIndexDistDlg(QWidget* parent = nullptr);

  std::string m_strDistance;      // display unit, from the horizontal offset, "%.3lf"
  std::string m_strIndex;         // "%.5lf"
  std::string m_strMarkerLabel;
  double m_dUnitLength = 1;       // mm per display unit
  double m_dIndex = 0;            // index x 100,000
  double m_dMarkerUnits = 0;      // marker position in display units (absolute)
  int32_t m_nStart = 0, m_nStop = 999999999;
  double m_dPosition = 0;         // marker position, mm, absolute
  double m_dUpper = 999999999999.99, m_dLower = -999999999999.99;
  double m_dOffset = 0;           // horizontal offset H, mm
  std::string m_strPrevDistance, m_strPrevIndex;
  int32_t m_bCheckGuard = 1;
  int32_t m_bMessages = 1;

  // The checks of a changed text (false when a value had to be replaced) and the arrow steps
  // of scroll bars 1099 (distance) and 1098 (index).
  bool Check();
  void StepDistance(int delta);
  void StepIndex(int delta);
  // Position (mm) for a new index (x 100,000) and index (x 100,000) for a new position.
  double PositionForIndex(double newIndex) const;
  double IndexForPosition(double position) const;

  QLineEdit *distanceEdit, *indexEdit;
  QLabel* markerLabel;
  QPushButton* okButton;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;  // Enter: take and show again
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  double Origin() const;
  void ComputeBounds();
  double RoundToUnit(double mm) const;
  void ReadTexts();
  void WriteTexts();
  void Apply();
};

class CScanThresholdsDlg : public otdr::ui::Dialog {
  Q_OBJECT
 public:
  static constexpr int kScanResult = 6;
  static constexpr const char* kSection = "ScanTraceThresholds";
  explicit CScanThresholdsDlg(QWidget* parent = nullptr);

  std::string m_strEnd, m_strNonReflective, m_strReflective;
  int m_nMode = 1;  // 0 all traces, 1 current trace
  int32_t m_nReflective = 0, m_nNonReflective = 0, m_nEnd = 0;  // thousandths of a dB
  int32_t m_bReadProfile = 0;

  // The check of one edit (1101, 1109, 1108); false after replacing the value.
  bool CheckEdit(int id);
  // Arrow steps of scroll bars 1107 (reflective), 1110 (non-reflective), 1099 (end).
  void Step(int barId, int delta);

  QLineEdit *endEdit, *nonReflectiveEdit, *reflectiveEdit;
  QPushButton *okButton, *scanButton;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void TakeValues();
  void WriteProfile() const;
  bool checking_ = false;
  // The values the dialog opened with, in the order end, non-reflective, reflective: a text
  // nobody changed keeps its value, which has more decimals than the edit shows.
  int32_t opened_[3] = {0, 0, 0};
  std::string openedText_[3];
};

class CAdjustScatterReflDlg : public otdr::ui::Dialog {
  Q_OBJECT
 public:
  static constexpr int kOkButton = 1164;
  explicit CAdjustScatterReflDlg(QWidget* parent = nullptr);

  double m_dScatter = 0;      // dB below zero
  double m_dReflectance = 0;  // dB below zero
  double m_dCurrentScatter = 0;
  double m_dScatterUpper = 60.0, m_dScatterLower = 20.0;
  double m_dReflUpper = 65.0, m_dReflLower = 0.0;
  std::string m_strReflectance;  // "%.02lf"
  std::string m_strScatter;      // "%.01lf"

  // A changed text moves the other value by the same amount; false when a range check failed.
  bool TakeEdits();
  // Arrow steps of scroll bars 1099 (reflectance) and 1098 (scatter coefficient).
  void StepReflectance(int delta);
  void StepScatter(int delta);

  QLineEdit *scatterEdit, *reflectanceEdit;
  QPushButton* okButton;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;  // Enter: take and show again
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void MoveBoth(double reflDelta, double scatterDelta);
  void WriteTexts();
  void Apply();
  bool taking_ = false;
};

} // namespace kalviro
