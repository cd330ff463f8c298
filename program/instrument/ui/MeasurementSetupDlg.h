// The measurement settings dialog (108): the parameters of the next measurement and the
// trace-test limits, measurement settings files, the limits kept in the profile section
// "PFLimits", and the instrument's remote functions (start, real-time view, get and use
// settings). It belongs to the document's measurement control and runs modally.
#pragma once
#include <QString>

#include <cstdint>
#include <memory>
#include <string>

#include "otdr/ui/dialogs.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kalviro {

class CMeasurementControl;
class CRealTimeViewDlg;

class CMeasurementSetupDlg : public otdr::ui::Dialog {
  Q_OBJECT
 public:
  // Control ids of the buttons.
  static constexpr int kStart = 1058, kRealTime = 1055, kGetSettings = 1062, kUseSettings = 1057,
                       kSave = 1007, kRecall = 1006;

  explicit CMeasurementSetupDlg(CMeasurementControl& control, QWidget* parent = nullptr);
  ~CMeasurementSetupDlg() override;

  // Parameter fields, in the units of the trace library's parameter record.
  int32_t m_lReflThreshold = 0, m_lNonReflThreshold = 0, m_lFCThreshold = 0, m_lEndThreshold = 0;
  uint16_t m_nPulseWidth = 100;
  uint16_t m_nWavelength = 1550;
  int32_t m_lRefrIndex = 147110;
  int32_t m_lScatter = 51500;
  uint16_t m_nAverageTime = 30;  // s; 0 unlimited
  uint16_t m_nPoints = 16000;
  uint16_t m_nMeasureMode = 16;
  uint8_t m_cOptimization = 1;
  uint16_t m_nPulseLower = 10, m_nPulseUpper = 10000;  // ns, from the instrument
  int32_t m_lStart = 0, m_lStop = 10000000;            // mm
  int16_t m_nLengthUnit = 0;                           // 0 km, 1 kft, 2 mi
  int32_t m_bRemoteOffered = 1;
  int32_t m_bRecalled = 0;
  int32_t m_bAutoMeasurement = 0;
  double m_dFCThreshold = 0;
  double m_dAttenuation = 0, m_dConnectorLoss = 0, m_dLinkTolerance = 0, m_dLinkLength = 0,
         m_dNonReflLimit = 0, m_dReflLimit = 0, m_dTotalLinkLoss = 0;
  int32_t m_bEventMasking = 0, m_bNewEvents = 0, m_nSortOrder = 0;
  bool m_bValidating = false;
  std::string m_strLastSaved;

  CRealTimeViewDlg& RealTimeView();

  // Parsing and formatting shared with tests.
  static uint16_t ParseAveraging(const QString& text);
  static QString AveragingText(uint16_t seconds);
  static QString PulseText(uint16_t ns);
  // The pulse width of a list text, 0 when it names no unit ("ns", "us" or "µs").
  static uint16_t ParsePulse(const QString& text, bool* ok);

  // Fills the controls from the fields (talks to the instrument for its limits and
  // wavelengths when connected).
  void FillControls();
  // Enables the remote buttons by the connection's state.
  void SetRemoteButtons();

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Snapshot;

  void BuildControls();
  // The framework's data exchange of the bound controls; false when a value is refused.
  bool DataExchange(bool save);
  bool CheckRange(bool start, bool stop);
  bool CheckPulseWidth();
  bool CollectValues();
  void CopyToDocument(bool forSending);
  bool SendSettings();
  void WriteLimits();
  void ReadLimits();
  void FillPulseList(bool byWavelength);
  void FillWavelengths();
  void SetRangeTexts();
  void SetAutomatic(bool on);
  void LockRemote();
  void OnWavelengthChange();
  void OnSave();
  void OnRecall();
  void OnStart();
  void OnUseSettings();
  void OnGetSettings();
  void OnRealTime();
  void CheckField(int id);
  bool RunLinkCheck();
  void ReadScatterAndIndex();
  void ShowScatterAndIndex();
  double UnitFactor() const;  // mm to the length unit

  CMeasurementControl& control_;
  std::unique_ptr<Snapshot> snapshot_;
  std::unique_ptr<CRealTimeViewDlg> realTime_;
  QString texts_[6];
};

}  // namespace kalviro
