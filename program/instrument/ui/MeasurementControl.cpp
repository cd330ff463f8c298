/*
 * Carries a document's measurement from its settings to the fetched trace. Parameters come from
 * the current trace, the defaults or the instrument into m_nextParams, and from there into the
 * setup dialog or a temporary settings file. Starting sets m_bMeasuring and arms the progress
 * display and the countdown; stopping switches to a status poll, and FetchCurrentTrace ends both,
 * downloads the file and adds it to the active project. The flags on AppServices and the main
 * frame's two timers are shared with the progress dialog, so their order of change matters. Once a
 * method has called SetBusyFlags, each way out of it clears the busy state again.
 */
#include "instrument/ui/MeasurementControl.h"

#include <unistd.h>

#include <QDir>
#include <QStatusBar>

#include <cstdio>

#include "instrument/ui/InstrumentCommands.h"
#include "instrument/ui/InstrumentUi.h"
#include "instrument/ui/MeasureProgressDlg.h"
#include "instrument/ui/MeasurementSetupDlg.h"
#include "instrument/OtdrConnection.h"
#include "otdr/io/clock.h"
#include "model/KLFile.h"
#include "model/Project.h"
#include "base/Prompts.h"
#include "base/StrUtil.h"
#include "base/StringTable.h"
#include "base/CommandIds.h"
#include "services/MainWindow.h"
#include "services/AppServices.h"
#include "services/DocumentState.h"
#include "viewbase/ViewBase.h"
#include "services/ProjectViewOps.h"

namespace kalviro {

using iui::App;
using iui::Frame;

namespace {

constexpr int64_t kProgressDelayMs = 8000;
constexpr int64_t kSerialDownloadDelayMs = 3500;
constexpr uint32_t kStopPollMs = 1000;
constexpr uint32_t kViewHintMeasurement = 0x200;

// Decides between the two progress displays; a missing frame or status bar counts as not visible.
bool StatusBarVisible() {
  MainWindow* frame = Frame();
  QStatusBar* bar = frame ? frame->findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
  return bar && bar->isVisible();
}

bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

}  // namespace

Countdown CountdownFor(uint16_t averagingSeconds) {
  Countdown c;
  if (averagingSeconds == 0) return c;
  // The 4 s margin is included before splitting: 30 s becomes one piece of 34 s.
  const uint16_t n = static_cast<uint16_t>(averagingSeconds + 4);
  if (n < 60) {
    c.pieces = 1;
    c.periodMs = n * 1000u;
  } else {
    // One piece more than the full minutes keeps each piece below 60 s. For 180 s, n is 184 and k
    // is 3, giving 4 pieces of 46 s. The division drops any remainder: 61 s gives n 65 and 2
    // pieces of 32 s, 64 s in all.
    const int32_t k = n / 60;
    c.pieces = k + 1;
    c.periodMs = static_cast<uint32_t>(n / (k + 1)) * 1000u;
  }
  return c;
}

CMeasurementControl::CMeasurementControl(DocumentState& doc) : doc_(doc) {}
// Defined here, where both dialog classes are complete types, because the unique_ptr members need
// that to delete them.
CMeasurementControl::~CMeasurementControl() = default;

CMeasureProgressDlg& CMeasurementControl::Progress() {
  // The dialog keeps a reference to this control, which owns it and therefore outlives it.
  if (!progress_) progress_ = std::make_unique<CMeasureProgressDlg>(*this);
  return *progress_;
}

CMeasurementSetupDlg& CMeasurementControl::Setup() {
  if (!setup_) setup_ = std::make_unique<CMeasurementSetupDlg>(*this);
  return *setup_;
}

// ---- settings dialog ----------------------------------------------------------------------

void CMeasurementControl::OnMeasurementSetup() { RunMeasurementSetup(); }

int CMeasurementControl::RunMeasurementSetup() {
  AppServices* app = App();
  LoadMeasurementParameters(true);
  Setup().m_nLengthUnit = doc_.LengthUnit();
  // Set only while the modal dialog runs, and reset whichever way it ends.
  if (app) app->m_bModalSettingsDlg = true;
  const int result = Setup().DoModal();
  if (app) app->m_bModalSettingsDlg = false;
  // Done after OK and cancel alike: the next parameters are taken from m_traceParams, replacing
  // what the load put there.
  m_nextParams = m_traceParams;
  return result == otdr::ui::IDOK ? 1 : 2;
}

// One command for both directions: it stops a running measurement, but otherwise opens the setup
// dialog rather than starting at once.
void CMeasurementControl::OnMeasurementStartStop() {
  AppServices* app = App();
  if (app && app->m_bMeasuring) {
    OnMeasurementStop();
    return;
  }
  iui::SetStatus("Parameters for the next measurement");
  RunMeasurementSetup();
}

// Without reload, m_nextParams is used as it stands and only the dialog's fields are refreshed.
void CMeasurementControl::LoadMeasurementParameters(bool reload) {
  AppServices* app = App();
  if (reload) {
    CKLFile* current = app ? app->GetCurrentTrace() : nullptr;
    if (current && current->Handle() && OTDRGetParameters(current->Handle(), &m_traceParams) == 0) {
      m_nextParams = m_traceParams;
    } else {
      // Reached without a current trace, without its handle, or when reading its parameters fails.
      // Fields not set here, such as Optimization, keep their earlier values.
      OtdrParameters& p = m_nextParams;
      p.StartValue = 0;
      p.StopValue = 10000000;
      p.RefrIndex = 147110;
      p.ScatterCoeff = 51500;
      p.MaxSamples = 64000;
      p.PulseWidth = 100;
      p.WaveLength = 1550;
      p.ReflectThreshold = p.NonReflThreshold = p.FCThreshold = p.EndThreshold = 0;
      p.AverageTime = 30;
      p.MeasureMode = 17;
      p.AutoMeas = 0;
    }
  }
  CMeasurementSetupDlg& dlg = Setup();
  const OtdrParameters& p = m_nextParams;
  dlg.m_lReflThreshold = p.ReflectThreshold;
  dlg.m_lNonReflThreshold = p.NonReflThreshold;
  dlg.m_lFCThreshold = p.FCThreshold;
  dlg.m_lEndThreshold = p.EndThreshold;
  dlg.m_nPulseWidth = p.PulseWidth;
  dlg.m_nWavelength = p.WaveLength;
  dlg.m_lRefrIndex = p.RefrIndex;
  dlg.m_lScatter = p.ScatterCoeff;
  dlg.m_nPoints = p.MaxSamples;
  // The dialog field has 16 bits, so only the low half of the stored time is passed on.
  dlg.m_nAverageTime = static_cast<uint16_t>(p.AverageTime & 0xFFFF);
  dlg.m_nMeasureMode = p.MeasureMode;
  dlg.m_cOptimization = static_cast<uint8_t>(p.Optimization & 0xFF);
  dlg.m_lStart = p.StartValue;
  dlg.m_lStop = p.StopValue;
  // Only AutoMeas 2 ticks the automatic option, and never while IsTivaFbl holds.
  dlg.m_bAutoMeasurement = !g_otdrConnection.IsTivaFbl() && p.AutoMeas == 2 ? 1 : 0;
}

// ---- starting and stopping ----------------------------------------------------------------

void CMeasurementControl::StartMeasurement() {
  AppServices* app = App();
  if (!app) return;
  iui::SetStatusId(404);
  iui::SetBusyFlags();
  if (g_otdrConnection.StartMeasurement() != 0) {
    // A link check flag left set would keep the progress tick from checking the link again.
    app->m_bLinkCheckRunning = false;
    iui::Message(319, MB_OK | MB_ICONEXCLAMATION, 200035);
    iui::ClearCommBusy();
    return;
  }
  // Set only after the instrument has accepted the start, since the progress ticks and the stop
  // command depend on it.
  app->m_bMeasuring = true;
  iui::ClearBusyFlags();
  doc_.UpdateAllViews(nullptr, kViewHintMeasurement, 0);
  iui::SetStatusId(403);
}

void CMeasurementControl::StartMeasurementProgress() {
  StartMeasurement();
  // The averaging time is read from the setup dialog's field, not from m_nextParams.
  const uint16_t seconds = Setup().m_nAverageTime;
  const bool statusBar = StatusBarVisible();
  CMeasureProgressDlg& progress = Progress();
  if (seconds > 0) {
    progress.SetLabel(QStringLiteral("Measurement Progress..."));
    // The wait comes before Start, so the display's elapsed time begins 8 s after the start
    // command was sent.
    otdr::io::sleepMs(kProgressDelayMs);
    progress.UpdateData(false);
    // Mode 2 paints the bar over the status bar, mode 1 shows the dialog.
    progress.Start(statusBar ? 2 : 1, seconds);
    const Countdown countdown = CountdownFor(seconds);
    // Count and period belong together: 180 s of averaging is stored as 4 with a timer period of
    // 46000 ms.
    doc_.m_nMeasureCountdown = countdown.pieces;
    MainWindow* frame = Frame();
    if (!frame || !frame->SetTimer(MEASUREMENT_WAIT_TIMER, countdown.periodMs))
      MessageBoxText("Fatal Error: Can't set timer", "", MB_OK | MB_ICONHAND);
    return;
  }
  // Without an averaging time no countdown is armed. A visible status bar gets mode 0, which draws
  // nothing but keeps ticking; otherwise the dialog shows an unlimited time.
  progress.Start(statusBar ? 0 : 1, statusBar ? 30 : 0);
  iui::Message(308, MB_OK | MB_ICONEXCLAMATION, 200024);
}

void CMeasurementControl::StopMeasurement() {
  AppServices* app = App();
  if (!app || !app->m_bMeasuring) return;
  iui::SetBusyFlags();
  // Ticks end before the instrument is asked to stop. If it refuses, m_bMeasuring stays set but
  // the display has already ended.
  Progress().EndProgress();
  if (g_otdrConnection.StopMeasurement() != 0) {
    app->m_bLinkCheckRunning = false;
    iui::Message(310, MB_OK | MB_ICONEXCLAMATION, 200026);
    iui::ClearCommBusy();
    return;
  }
  iui::ClearBusyFlags();
  // While polling runs, the poll decides whether the measurement still runs.
  if (!app->m_bStatusPolling) app->m_bMeasuring = false;
}

void CMeasurementControl::OnMeasurementStop() {
  AppServices* app = App();
  StopMeasurement();
  // Set after StopMeasurement, which would otherwise leave m_bMeasuring for the poll to clear. It
  // also disables the start/stop command until the fetch resets it.
  if (app) app->m_bStatusPolling = true;
  MainWindow* frame = Frame();
  if (!frame) return;
  // Both timers are cleared so that the new poll period replaces whatever was running.
  frame->KillTimer(MEASUREMENT_WAIT_TIMER);
  frame->KillTimer(MEASUREMENT_STATUS_TIMER);
  // The first complete answer fetches the trace.
  doc_.m_nMeasureCountdown = 1;
  if (!frame->SetTimer(MEASUREMENT_STATUS_TIMER, kStopPollMs)) iui::Message(101, MB_OK, 0);
}

void CMeasurementControl::OnMeasurementStatus() {
  AppServices* app = App();
  if (!app) return;
  iui::SetBusyFlags();
  int32_t r = g_otdrConnection.IsMeasurementComplete();
  // A negative answer is a failure, and one failure is tolerated by asking a second time.
  if (r < 0) r = g_otdrConnection.IsMeasurementComplete();
  app->m_bLinkCheckRunning = false;
  if (r < 0) {
    // Cancel disconnects. Retry only returns, so the user has to give the command again.
    if (iui::Message(311, MB_RETRYCANCEL | MB_ICONEXCLAMATION, 200027) == IDCANCEL) DisconnectIfConnected();
    iui::ClearCommBusy();
    return;
  }
  iui::ClearCommBusy();
  // Only 1 means finished; other non-negative answers count as still measuring.
  app->m_bMeasuring = r != 1;
  const int text = r == 1 ? 408 : 407;
  iui::Message(text, MB_OK, 0);
  iui::SetStatusId(text);
}

// ---- the measured trace -------------------------------------------------------------------

std::string CMeasurementControl::NewTracePath(const std::string& dataFolder) {
  std::string folder = dataFolder;
  // Either kind of slash is accepted as the ending, so that no second one is appended.
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
  if (folder.empty() || !QDir(QString::fromStdString(folder)).exists()) {
    if (!folder.empty()) QDir().mkpath(QString::fromStdString(folder));
    // Checked again because creating the folder may have failed. The fallbacks are the system's
    // temporary folder and then the working directory.
    if (folder.empty() || !QDir(QString::fromStdString(folder)).exists()) {
      folder = QDir::tempPath().toStdString() + "/";
      if (!QDir(QString::fromStdString(folder)).exists()) folder = "./";
    }
  }
  // A name that neither a reserved file nor an earlier download holds.
  const std::string reserved = iui::MakeUniqueFile(folder, "Cur", ".tmp", ".sor");
  if (!reserved.empty()) {
    // Only the unique name is wanted, so the reserved file goes and its last three characters are
    // exchanged: a name ending in Cur1.tmp becomes Cur1.sor.
    std::remove(reserved.c_str());
    return reserved.substr(0, reserved.size() - 3) + "sor";
  }
  // Used when no name could be reserved: with cur_1.sor present, the result is cur_2.sor.
  for (int n = 1;; ++n) {
    const std::string path = folder + Format("cur_%d.sor", n);
    if (!Exists(path)) return path;
  }
}

void CMeasurementControl::FetchCurrentTrace() {
  AppServices* app = App();
  if (!app) return;
  // The ticks and both frame timers stop first, so none of them queries the instrument during the
  // download.
  Progress().EndProgress();
  if (MainWindow* frame = Frame()) {
    frame->KillTimer(MEASUREMENT_STATUS_TIMER);
    frame->KillTimer(MEASUREMENT_WAIT_TIMER);
  }
  doc_.m_nMeasureCountdown = 0;
  iui::SetStatusId(425);
  if (g_otdrConnection.GetNumberOfTracePoints() <= 0) {
    iui::Message(454, MB_OK | MB_ICONHAND, 200072);
    // Each exit from here on resets m_bStatusPolling; left set, it would keep the start/stop
    // command disabled.
    app->m_bStatusPolling = false;
    return;
  }
  const std::string path = NewTracePath(app->m_strDataDir);
  if (!g_otdrConnection.IsOpen()) {
    iui::Message(306, MB_OK | MB_ICONHAND, 200022);
    app->m_bStatusPolling = false;
    return;
  }
  iui::SetBusyFlags();
  iui::SetStatusId(428);
  // The rename has to succeed before the download is tried; its failure appears only in the status
  // text, without a message box.
  if (g_otdrConnection.RenameCurrentTrace("CURRENT.SOR") < 0) {
    iui::SetStatusId(335);
  } else {
    // Without m_bViaLink the download starts 3.5 s after the rename.
    if (!g_otdrConnection.m_bViaLink) otdr::io::sleepMs(kSerialDownloadDelayMs);
    if (g_otdrConnection.GetFile("", path.c_str()) < 0) {
      iui::SetStatusId(336);
      iui::Message(336, MB_OK | MB_ICONEXCLAMATION, 200050);
    } else {
      iui::SetStatus(LoadStr(427) + " " + path);
    }
  }
  iui::ClearBusyFlags();
  app->m_bStatusPolling = false;
  CProject* project = app->GetActiveProject();
  // Without an active project or a project view the downloaded file stays on disk and is added
  // nowhere.
  if (ProjectViewOps* view = app->ProjectView(); view && project)
    view->AddFileToProject(path, project, 0, project->locationAName, 1, true, true);
}

// ---- settings to and from the instrument --------------------------------------------------

bool CMeasurementControl::UploadSettings(int64_t settleMs) {
  AppServices* app = App();
  iui::SetStatusId(409);
  const std::string path = iui::MakeTempFile("set");
  // An empty path means that no temporary file could be made; it is tested first so that nothing
  // is saved to it.
  if (path.empty() || OTDRSaveSettings(&m_nextParams, &m_passFailLimits, path.c_str()) != 0) {
    iui::Message(312, MB_OK | MB_ICONEXCLAMATION, 200028);
    std::remove(path.c_str());
    return false;
  }
  if (g_otdrConnection.IsBusy()) {
    iui::Message(313, MB_OK | MB_ICONEXCLAMATION, 200029);
    std::remove(path.c_str());
    return false;
  }
  iui::SetBusyFlags();
  iui::SetStatusId(410);
  // When the rule does not hold, nothing is sent and the method still returns true.
  if (iui::SettingsBlockRule()) {
    if (g_otdrConnection.SendSettings(path.c_str()) != 0) {
      if (app) app->m_bLinkCheckRunning = false;
      iui::Message(314, MB_OK | MB_ICONEXCLAMATION, 200030);
      std::remove(path.c_str());
      iui::ClearCommBusy();
      return false;
    }
    // Waits only after a successful send; WriteInstrumentSettings passes 0.
    otdr::io::sleepMs(settleMs);
  }
  iui::ClearBusyFlags();
  iui::RemoveTempFile(path);
  iui::SetStatus("");
  return true;
}

bool CMeasurementControl::WriteInstrumentSettings() {
  AppServices* app = App();
  if (!app || !app->m_bConnected) {
    iui::Message(306, MB_OK | MB_ICONEXCLAMATION, 200022);
    return false;
  }
  return UploadSettings(0);
}

bool CMeasurementControl::ReadInstrumentSettings() {
  AppServices* app = App();
  CKLFile* current = app ? app->GetCurrentTrace() : nullptr;
  if (!current) return false;
  // Happens before the connection checks, so even a false result can leave m_nextParams replaced
  // by the current trace's values.
  m_nextParams = current->parameters;
  if (!Frame() || !app->m_bConnected) return false;
  const std::string path = iui::MakeTempFile("set");
  if (path.empty()) return false;
  if (g_otdrConnection.IsBusy()) {
    iui::Message(313, MB_OK | MB_ICONEXCLAMATION, 200029);
    std::remove(path.c_str());
    return false;
  }
  iui::SetBusyFlags();
  iui::SetStatusId(411);
  // Whole settings files where the instrument takes them, the parameter query before.
  const bool files = iui::SettingsBlockRule();
  OtdrInstrumentParameters p;
  // Both calls return 0 for success, so one check serves either route.
  const int32_t got = files ? g_otdrConnection.ReceiveSettings(path.c_str()) : g_otdrConnection.GetParameters(&p);
  app->m_bLinkCheckRunning = false;
  if (got != 0) {
    iui::Message(315, MB_OK | MB_ICONEXCLAMATION, 200031);
    iui::ClearCommBusy();
    std::remove(path.c_str());
    return false;
  }
  iui::ClearCommBusy();
  if (files) {
    iui::SetStatusId(412);
    // Loading into a copy means that a file that fails to load leaves m_nextParams with the
    // trace's values.
    OtdrParameters loaded = m_nextParams;
    const bool ok = OTDRLoadSettings(&loaded, path.c_str()) == 0;
    if (!ok) {
      iui::Message(316, MB_OK | MB_ICONEXCLAMATION, 200032);
    } else {
      m_nextParams = loaded;
      // The sampling values taken from the current trace are not carried into the next
      // measurement.
      m_nextParams.SampleDistance = m_nextParams.SampleSpacing = 0;
    }
    iui::RemoveTempFile(path);
    return ok;
  }
  // This route never uses the temporary file, so it is removed at once.
  std::remove(path.c_str());
  // The query does not supply every field: FCThreshold, for one, keeps the value from the current
  // trace.
  OtdrParameters& n = m_nextParams;
  n.StartValue = p.start;
  n.StopValue = p.end;
  n.PulseWidth = p.pulseWidth;
  n.WaveLength = p.wavelength;
  n.RefrIndex = p.refractiveIndex;
  n.ScatterCoeff = p.scatterCoefficient;
  n.MaxSamples = p.pointCount;
  n.AverageTime = p.averaging;
  n.MeasureMode = p.measurementMode;
  n.AutoMeas = p.averagingMode;
  n.Optimization = p.optimisationMode;
  n.ReflectThreshold = p.reflectiveThreshold;
  n.NonReflThreshold = p.nonReflectiveThreshold;
  n.EndThreshold = p.endThreshold;
  n.SampleDistance = n.SampleSpacing = 0;
  iui::SetStatus("");
  return true;
}

// ---- the document's commands --------------------------------------------------------------

CMeasurementControl* MeasurementOf(DocumentState* doc) { return doc ? doc->Measurement() : nullptr; }

std::unique_ptr<CMeasurementControl> CreateMeasurementControl(DocumentState& doc) {
  using otdr::ui::CmdUI;
  auto control = std::make_unique<CMeasurementControl>(doc);
  // The command handlers hold this raw pointer. Returning the unique_ptr does not move the object,
  // but the control must live as long as the document can run these commands.
  CMeasurementControl* m = control.get();
  doc.OnCommand(cmd::kMeasureRun, [m] { m->OnMeasurementSetup(); });
  doc.OnCommand(cmd::kMeasureStartStop, [m] { m->OnMeasurementStartStop(); });
  doc.OnUpdate(cmd::kMeasureStartStop, [](CmdUI& ui) {
    AppServices* app = App();
    // Disabled while a stop is being polled, so that the user cannot start or stop again before
    // the trace has been dealt with.
    ui.Enable(app && !app->m_bStatusPolling);
    ui.SetCheck(app && app->m_bMeasuring ? 1 : 0);
  });
  doc.OnCommand(cmd::kMeasureStop, [m] { m->OnMeasurementStop(); });
  doc.OnUpdate(cmd::kMeasureStop, [](CmdUI& ui) {
    AppServices* app = App();
    ui.Enable(app && app->m_bConnected && app->m_bMeasuring && !app->m_bStatusPolling);
  });
  doc.OnCommand(cmd::kMeasureStatus, [m] { m->OnMeasurementStatus(); });
  doc.OnCommand(cmd::kFetchTrace, [m] { m->OnGetCurrentTrace(); });
  doc.OnCommand(kCmdWriteSettings, [m] { m->OnWriteSettingsToInstrument(); });
  // These three need only a connection, so they share one update handler and stay available during
  // a measurement.
  for (uint32_t id : {uint32_t{cmd::kMeasureStatus}, uint32_t{cmd::kFetchTrace}, uint32_t{kCmdWriteSettings}})
    doc.OnUpdate(id, [](CmdUI& ui) {
      AppServices* app = App();
      ui.Enable(app && app->m_bConnected);
    });
  return control;
}

}  // namespace kalviro
