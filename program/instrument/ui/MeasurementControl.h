// Measurement control of the document: the settings dialog, starting a measurement with its
// progress display and countdown, the status query, stopping, fetching the instrument's
// current trace into the active project, and moving measurement settings to and from the
// instrument. The main frame's timers 1 and 2 carry the countdown and the status poll.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include <ondrix.h>

namespace kalviro {

class DocumentState;
class CMeasureProgressDlg;
class CMeasurementSetupDlg;

// The countdown of an expected measurement time T (seconds): T + 4 s in pieces shorter than
// a minute. pieces 0 for T 0.
struct Countdown {
  int32_t pieces = 0;
  uint32_t periodMs = 0;
};
Countdown CountdownFor(uint16_t averagingSeconds);

class CMeasurementControl {
 public:
  explicit CMeasurementControl(DocumentState& doc);
  ~CMeasurementControl();
  CMeasurementControl(const CMeasurementControl&) = delete;
  CMeasurementControl& operator=(const CMeasurementControl&) = delete;

  DocumentState& Doc() const { return doc_; }
  // The modeless progress dialog and the settings dialog, made at first use.
  CMeasureProgressDlg& Progress();
  CMeasurementSetupDlg& Setup();

  // Command handlers.
  void OnMeasurementSetup();
  void OnMeasurementStartStop();
  void OnMeasurementStop();
  void OnMeasurementStatus();
  void OnGetCurrentTrace() { FetchCurrentTrace(); }
  void OnWriteSettingsToInstrument() { WriteInstrumentSettings(); }

  // 1 when the settings dialog ended with OK, 2 otherwise.
  int RunMeasurementSetup();
  // Fills the next measurement's parameters (with reload: from the current trace, or the
  // defaults) and the settings dialog's fields from them.
  void LoadMeasurementParameters(bool reload);
  void StartMeasurement();
  void StartMeasurementProgress();
  void StopMeasurement();
  void FetchCurrentTrace();
  bool WriteInstrumentSettings();
  // Writes the next measurement's settings into a temporary file and, where the instrument
  // takes settings files, sends it and waits settleMs; false after a failure it reported.
  bool UploadSettings(int64_t settleMs);
  bool ReadInstrumentSettings();

  // Where a downloaded current trace goes: a new name in folder (created when missing).
  static std::string NewTracePath(const std::string& dataFolder);

  OtdrParameters m_traceParams{};
  OtdrParameters m_nextParams{};
  OtdrPassFailTestParameters m_passFailLimits{};

 private:
  DocumentState& doc_;
  std::unique_ptr<CMeasureProgressDlg> progress_;
  std::unique_ptr<CMeasurementSetupDlg> setup_;
};

// The document's measurement control (made with the document's commands); null without one.
CMeasurementControl* MeasurementOf(DocumentState* doc);
// Makes the control of a new document and registers its commands on it.
std::unique_ptr<CMeasurementControl> CreateMeasurementControl(DocumentState& doc);

}  // namespace kalviro
