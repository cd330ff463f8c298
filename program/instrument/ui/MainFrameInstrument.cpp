// The main frame's connection commands, its timers on the measurement road and the
// application's link check.

#include <ctime>

#include "instrument/ui/ConnectionDialogs.h"
#include "instrument/ui/InstrumentCommands.h"
#include "instrument/ui/InstrumentUi.h"
#include "instrument/ui/MeasurementControl.h"
#include "instrument/OtdrConnection.h"
#include "otdr/io/clock.h"
#include "otdr/io/serial_port.h"
#include "instrument/ui/InstrumentWait.h"
#include "portanel.h"
#include "base/Prompts.h"
#include "base/StrUtil.h"
#include "base/StringTable.h"
#include "base/CommandIds.h"
#include "services/MainWindow.h"
#include "services/AppServices.h"
#include "services/DocumentState.h"

namespace kalviro {

using iui::App;
using iui::Frame;

namespace {

constexpr uint32_t kWatchdogMs = 10000;
constexpr uint32_t kWatchdogMeasuringMs = 30000;
constexpr uint32_t kStatusPollMs = 1500;
constexpr const char* kTimerFailed = "Fatal Error: Can't set timer";

void FatalTimer(const char* text) { MessageBoxText(text, "", MB_OK | MB_ICONHAND); }

bool IsQuiet() {
  MainWindow* frame = Frame();
  return frame && frame->IsQuiet();
}

void KillMeasurementTimers(MainWindow& frame) {
  for (uint32_t id : {MEASUREMENT_WAIT_TIMER, MEASUREMENT_STATUS_TIMER, COMMS_WATCHDOG_TIMER})
    frame.KillTimer(id);
  // Ticks already posted are removed as well, or one could still arrive after its timer was
  // killed. The filter names the message and no timer id, so a queued tick of another timer of
  // this frame goes too.
  otdr::ui::RemovePostedMessages(frame.hwnd(), otdr::ui::WM_TIMER, otdr::ui::WM_TIMER);
}

// Why the serial port cannot be opened, told at once; empty when the device itself is
// usable (the instrument may still not answer).
std::string SerialPortProblem(int32_t portIndex, const std::string& device) {
  // Without a chosen device the index names a built-in port: index 0 gives /dev/ttyS0.
  const std::string path = !device.empty() ? device : "/dev/ttyS" + std::to_string(portIndex);
  switch (otdr::io::diagnoseSerialDevice(path)) {
    case otdr::io::SerialDeviceProblem::kAbsent:
      return Format("A porta serial %s não existe.\nConecte o adaptador USB-serial ou escolha outra porta "
                    "nas configurações de comunicação.", path.c_str());
    case otdr::io::SerialDeviceProblem::kNoPermission:
      return Format("Sem permissão para abrir a porta serial %s.\nInclua seu usuário no grupo dialout "
                    "(sudo usermod -aG dialout $USER) e entre de novo na sessão.", path.c_str());
    case otdr::io::SerialDeviceProblem::kInUse:
      return Format("A porta serial %s está em uso por outro programa.", path.c_str());
    case otdr::io::SerialDeviceProblem::kNotATerminal:
      return Format("%s não é uma porta serial.", path.c_str());
    case otdr::io::SerialDeviceProblem::kNone: break;
  }
  return {};
}

// A kept speed the serial line cannot be set to (settings of an older version): told at
// once instead of a switch that fails. Empty when both speeds are fine.
std::string SerialSpeedProblem(int32_t connectBaud, int32_t transferBaud) {
  for (int32_t baud : {connectBaud, transferBaud}) {
    // Each kept value passes through LineSpeed before the test, while the message shows the kept
    // value itself. The connect speed is tested first, so when both are unusable only that one is
    // named.
    if (!otdr::io::isSerialSpeed(LineSpeed(baud)))
      return Format("A porta serial não aceita a velocidade %ld.\nEscolha outra velocidade nas configurações "
                    "de comunicação.", static_cast<long>(baud));
  }
  return {};
}

void OnConnectToggle() {
  AppServices* app = App();
  // While a connect or disconnect is under way the toggle does nothing, since m_bConnected does
  // not yet tell which way to go.
  if (!app || app->m_bConnecting || app->m_bDisconnecting) return;
  if (app->m_bConnected) OnDisconnect();
  else OnConnect();
}

void OnCommSettings() {
  AppServices* app = App();
  if (!app) return;
  CConnectionSettingsDlg dialog(Frame());
  dialog.FromApp(*app);
  // The dialog works on its own copy from FromApp; leaving it other than by OK changes neither the
  // application's settings nor the stored ones.
  if (dialog.DoModal() != otdr::ui::IDOK) return;
  dialog.ToApp(*app);
  app->WriteConnectionSettings();
}

void OnConnectDialog() {
  AppServices* app = App();
  if (!app) return;
  if (app->m_bConnected) {
    // With a connection up this command disconnects instead of showing the dialog, and goes
    // through the frame's kDisconnect command rather than calling OnDisconnect itself.
    if (MainWindow* frame = Frame())
      otdr::ui::SendMessage(frame->hwnd(), otdr::ui::WM_COMMAND, cmd::kDisconnect, 0);
    return;
  }
  CConnectDlg dialog(Frame());
  dialog.FromApp(*app);
  dialog.DoModal();
}

void OnSetInstrumentTime() {
  AppServices* app = App();
  if (!app) return;
  if (!g_otdrConnection.IsOpen()) {
    iui::Message(306, MB_OK | MB_ICONHAND, 200022);
    return;
  }
  char now[128] = {};
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  std::strftime(now, sizeof now, "%c", &local);
  MessageBoxRequest ask;
  ask.stringId = 322;
  ask.text = LoadStr(322) + now;
  ask.type = MB_OKCANCEL;
  ask.helpId = 400002;
  if (GetPrompts().MessageBox(ask) != IDOK) return;
  iui::SetBusyFlags();
  // The clock is read again because the prompt may have stood open for a while; the instrument
  // gets the time of the confirmation, not the one shown in the question.
  t = std::time(nullptr);
  localtime_r(&t, &local);
  int failure = 0;
  // The time is set first, and the date only if that succeeded, so at most one failure is told.
  // The offsets turn the C library's fields into calendar numbers: tm_year 124 and tm_mon 0 become
  // 2024 and 1.
  if (g_otdrConnection.SetTime(static_cast<uint16_t>(local.tm_hour), static_cast<uint16_t>(local.tm_min),
                               static_cast<uint16_t>(local.tm_sec)) != 0) {
    failure = 332;
  } else if (g_otdrConnection.SetDate(static_cast<uint16_t>(local.tm_year + 1900),
                                      static_cast<uint16_t>(local.tm_mon + 1),
                                      static_cast<uint16_t>(local.tm_mday)) != 0) {
    failure = 331;
  }
  iui::ClearBusyFlags();
  if (failure) iui::Message(failure, MB_OK | MB_ICONEXCLAMATION, failure == 332 ? 200046 : 200045);
  else iui::Message(414, MB_OK, 0);
}

void OnMeasurementWaitTimer(MainWindow& frame) {
  AppServices* app = App();
  if (!app || !app->m_pDoc) return;
  int32_t& pieces = app->m_pDoc->m_nMeasureCountdown;
  // Each tick takes one piece off the document's countdown. Started at 3, it goes 2, 1, 0, and the
  // third tick swaps this timer for the status poll. The 0 left behind matters:
  // OnMeasurementStatusTimer reads it as the sign that a countdown has run.
  if (--pieces >= 1) return;
  frame.KillTimer(MEASUREMENT_WAIT_TIMER);
  if (!frame.SetTimer(MEASUREMENT_STATUS_TIMER, kStatusPollMs)) FatalTimer(kTimerFailed);
}

void OnMeasurementStatusTimer(MainWindow& frame) {
  AppServices* app = App();
  if (!app) return;
  app->m_bStatusPolling = true;
  int32_t answer = 0;  // counts as running when another exchange is under way
  // m_bLinkCheckRunning marks an exchange already on the line. The tick then sends nothing, and
  // its answer of 0 leads to the running branch unless a lost link was reported.
  const bool asked = !app->m_bLinkCheckRunning;
  if (asked) {
    iui::SetStatus("Getting Measurement status..");
    iui::SetBusyFlags();
    // The answer is negative on failure, 0 while the measurement runs and positive once it is
    // complete.
    answer = g_otdrConnection.IsMeasurementComplete();
    app->m_bLinkCheckRunning = false;
  }
  // Only this tick's own busy mark is taken away; an exchange it skipped keeps its own.
  auto endBusy = [asked] {
    if (asked) iui::ClearCommBusy();
  };
  if (answer < 0 || app->m_bLinkLostReported) {
    app->m_bLinkOk = false;
    // The poll stops before the message box waits for the user, so no further status ticks come up
    // behind it. Retry arms it again.
    frame.KillTimer(MEASUREMENT_STATUS_TIMER);
    if (iui::Message(311, MB_RETRYCANCEL | MB_ICONEXCLAMATION, 200027) == IDCANCEL) {
      endBusy();
      // m_bMeasuring must be cleared before the disconnect, otherwise OnDisconnect would ask
      // whether to break off the running measurement.
      app->m_bMeasuring = app->m_bStatusPolling = app->m_bLinkCheckRunning = false;
      DisconnectIfConnected();
    } else {
      if (!frame.SetTimer(MEASUREMENT_STATUS_TIMER, kStatusPollMs)) FatalTimer(kTimerFailed);
      endBusy();
    }
    return;
  }
  endBusy();
  if (answer == 0) {
    app->m_bMeasuring = true;
    return;
  }
  CMeasurementControl* measure = MeasurementOf(app->m_pDoc);
  int32_t& pieces = app->m_pDoc->m_nMeasureCountdown;
  // Two complete answers in a row after a countdown; one after a stop.
  if (pieces == 0) {
    pieces = 1;
    return;
  }
  // Polling ends and the measuring flag drops before the fetch, so no status tick starts an
  // exchange of its own while the trace is being read.
  frame.KillTimer(MEASUREMENT_STATUS_TIMER);
  app->m_bMeasuring = false;
  if (measure) measure->FetchCurrentTrace();
}

// Tries of the link check without an answer so far; the watchdog makes one try a tick, so
// the window is the user's between tries.
int32_t g_silentTries = 0;

// The lost link told once, then closed.
void ReportLostLink(AppServices& app) {
  if (!app.m_bLinkLostReported) {
    // The flag is set before the message box opens, so a second report arriving while the box is
    // up shows no second one. It stays set until the next successful connect, and until then
    // CheckInstrumentLink answers false.
    app.m_bLinkLostReported = true;
    iui::Message(642, MB_OK | MB_ICONASTERISK, 200097);
    iui::SetStatusId(643);
  }
  DisconnectIfConnected();
}

// One try of the link check; the milliseconds until the next tick.
uint32_t WatchdogTry(AppServices& app) {
  // A tick that finds no connection or a line in use makes no try and leaves g_silentTries as it
  // is, so a busy instrument is not counted as silent.
  if (!app.m_bConnected || app.m_bLinkCheckRunning || g_otdrConnection.IsBusy()) return WatchdogPeriod();
  // The flag keeps the status poll and CheckInstrumentLink from starting an exchange while this
  // one waits for its answer.
  app.m_bLinkCheckRunning = true;
  const bool alive = g_otdrConnection.CheckAliveOnce() != 0;
  uint32_t next = WatchdogPeriod();
  if (alive) {
    g_silentTries = 0;
    app.m_bLinkOk = true;
  } else if (++g_silentTries < COtdrConnection::kAliveTries) {
    next = static_cast<uint32_t>(COtdrConnection::kAliveWaitMs);
  } else {
    g_silentTries = 0;
    // Must be cleared before the report: OnDisconnect reads it to decide whether Close does the
    // switch-back, which a dead link cannot answer.
    app.m_bLinkOk = false;
    ReportLostLink(app);
  }
  app.m_bLinkCheckRunning = false;
  return next;
}

void OnWatchdogTimer(MainWindow& frame) {
  AppServices* app = App();
  // The timer is stopped for the length of the tick, so a slow try or an open message box does not
  // let ticks pile up.
  frame.KillTimer(COMMS_WATCHDOG_TIMER);
  if (!app) return;
  // An exchange under way holds the line: its waits handle this tick, the check would come
  // between its command and its answer.
  uint32_t next = WatchdogPeriod();
  if (!app->m_bLinkCheckSuspended && !instrument_wait::InWait()) next = WatchdogTry(*app);
  // Re-armed only here, and only while there is a link to watch; the next connect starts it.
  if (!app->m_bConnected) return;
  if (!frame.SetTimer(COMMS_WATCHDOG_TIMER, next))
    FatalTimer("Fatal Error: Can't set COMMS_WATCHDOG_TIMER");
}

}  // namespace

uint32_t WatchdogPeriod() {
  AppServices* app = App();
  return app && app->m_bMeasuring ? kWatchdogMeasuringMs : kWatchdogMs;
}

// Opens the link chosen in the settings, refuses instruments too old to be used, starts the
// watchdog and finds out whether a measurement is already running. m_bLinkCheckRunning and the
// busy mark are held throughout and have to be released on each way out.
void OnConnect() {
  AppServices* app = App();
  if (!app || app->m_bConnecting || g_otdrConnection.IsBusy()) return;
  // The idle procedure has to be in place before the port is opened, so that the waits of the
  // connect itself keep the windows alive and can be cancelled.
  instrument_wait::Install();
  app->m_bLinkCheckRunning = true;
  app->SetCommBusy(true);
  iui::SetStatusId(406);
  // Waits handle window events, so commands can arrive in the middle of the connect; this flag
  // turns away a second OnConnect and the toggle.
  app->m_bConnecting = true;

  char text[COtdrConnection::kTextCapacity] = {};
  int32_t status = -1;
  // TCP wins over USB, and serial is what remains when neither is active. status starts at -1, so
  // a path that opens nothing counts as a failure.
  if (app->m_bTcpActive) {
    g_otdrConnection.OpenTcp(app->m_strActiveHost.c_str(), app->m_strActivePort.c_str(), &status, text);
  } else if (app->m_bUsbActive) {
    g_otdrConnection.OpenUsb(app->m_nUsbVendorId, app->m_nUsbProductId, &status, text);
  } else {
    // The chosen device (a USB adapter) is reached as the port COM<index + 1>.
    g_otdrConnection.SetSerialDevice(app->m_nComPort, app->m_strSerialDevice);
    // An unusable speed skips the open altogether: status stays -1 and the text goes out through
    // the common failure branch below.
    const std::string speed = SerialSpeedProblem(app->m_nConnectBaud, app->m_nTransferBaud);
    if (!speed.empty())
      std::snprintf(text, sizeof text, "%s", speed.c_str());
    else
      g_otdrConnection.OpenSerial(app->m_nComPort, app->m_nConnectBaud, app->m_nTransferBaud, app->m_cParity,
                                  app->m_nDataBits, app->m_nStopBits, app->m_cHandshake, &status, text);
    // The device is examined only after a failed open. A cause found there replaces the text from
    // OpenSerial; otherwise that text stays.
    if (status != 0 && speed.empty()) {
      const std::string problem = SerialPortProblem(app->m_nComPort, app->m_strSerialDevice);
      if (!problem.empty()) std::snprintf(text, sizeof text, "%s", problem.c_str());
    }
  }
  app->m_bConnecting = false;

  if (status != 0) {
    app->SetCommBusy(false);
    if (text[0]) {
      MessageBoxText(text, "", MB_OK | MB_ICONASTERISK, 200037);
      iui::SetStatusId(321);
    }
    app->m_bConnected = false;
    app->m_bLinkCheckRunning = false;
    return;
  }
  if (text[0]) iui::SetStatus(text);
  app->m_bConnected = true;
  // What the previous link left behind is reset: the reported loss, the count of silent tries and
  // the link state. A leftover count would bring the new link closer to being given up.
  app->m_bLinkLostReported = false;
  g_silentTries = 0;
  app->m_bLinkOk = true;

  COtdrConnection& c = g_otdrConnection;
  const bool fbl = c.IsTivaFbl() != 0;
  // Firmware below 2.0 is refused only for instruments that are neither handheld, locator nor
  // mainframe; those three pass whatever their version.
  if (!c.IsTivaOtdr() && !fbl && !c.IsPelorinMF() && !c.IsFirmwareAtLeast(2.0)) {
    iui::Message(417, MB_OK | MB_ICONEXCLAMATION, 200062);
    c.Close(1);
    app->m_bConnected = app->m_bLinkCheckRunning = false;
    app->SetCommBusy(false);
    return;
  }
  app->m_bRealTimeCapable = !fbl;
  // The watchdog runs while there is a connection.
  if (MainWindow* frame = Frame()) frame->SetTimer(COMMS_WATCHDOG_TIMER, kWatchdogMs);
  if (c.IsBusy()) {
    app->SetCommBusy(false);
    app->m_bLinkCheckRunning = false;
    return;
  }
  // Anything but a plain 1 is asked a second time, and the second answer decides. A failure
  // followed by 0 means a measurement is running; two failures in a row close the link. The
  // watchdog is already armed, but m_bLinkCheckRunning keeps it off the line meanwhile.
  int32_t complete = c.IsMeasurementComplete();
  if (complete == 1) {
    app->m_bMeasuring = false;
  } else {
    complete = c.IsMeasurementComplete();
    if (complete < 0) {
      app->m_bLinkOk = false;
      iui::Message(311, MB_OK | MB_ICONEXCLAMATION, 200027);
      DisconnectIfConnected();
    } else {
      app->m_bMeasuring = complete == 0;
    }
  }
  app->SetCommBusy(false);
  app->m_bLinkCheckRunning = false;
}

void OnDisconnect() {
  AppServices* app = App();
  MainWindow* frame = Frame();
  if (!app) return;
  const bool quiet = IsQuiet();
  // A lost link cannot take the speed switch-back and its identifications: close at once.
  const int32_t switchBack = quiet || !app->m_bLinkOk ? 0 : 1;
  // The question comes before any flag is touched, so answering No leaves connection, timers and
  // state as they were.
  if (app->m_bMeasuring && !quiet &&
      iui::Message(307, MB_YESNO | MB_ICONQUESTION, 200023) == IDNO)
    return;
  app->SetCommBusy(true);
  app->m_bLinkCheckRunning = true;
  if (!g_otdrConnection.IsOpen() || app->m_bDisconnecting) {
    app->m_bLinkCheckRunning = false;
    app->SetCommBusy(false);
    app->m_bConnected = false;
    g_otdrConnection.Close(switchBack);
    if (frame) frame->KillTimer(COMMS_WATCHDOG_TIMER);
    if (!quiet) iui::Message(306, MB_OK | MB_ICONHAND, 200022);
    return;
  }
  iui::SetStatusId(405);
  app->m_bDisconnecting = true;
  // A busy line refuses the disconnect: the flags set above are taken back and the connection and
  // its timers stay.
  if (g_otdrConnection.IsBusy()) {
    app->SetCommBusy(false);
    app->m_bLinkCheckRunning = app->m_bDisconnecting = false;
    if (!quiet) iui::Message(313, MB_OK | MB_ICONEXCLAMATION, 200029);
    iui::SetStatus("");
    return;
  }
  app->m_bMeasuring = app->m_bStatusPolling = false;
  // The timers go before the port is closed. Close may wait, waits handle events, and a tick
  // arriving then would talk to a link that is being taken down.
  if (frame) KillMeasurementTimers(*frame);
  // An open port without the connected flag is only released, without the closing exchange of a
  // real connection.
  if (app->m_bConnected) g_otdrConnection.Close(switchBack);
  else g_otdrConnection.FreeIdlePort();
  app->m_bDisconnecting = false;
  iui::SetStatus("");
  app->m_bConnected = false;
  app->SetCommBusy(false);
  app->m_bLinkCheckRunning = false;
  if (!quiet) iui::Message(320, MB_OK | MB_ICONASTERISK, 200036);
  iui::SetStatusId(320);
}

void ConnectIfDisconnected() {
  if (AppServices* app = App(); app && !app->m_bConnected) OnConnect();
}

void DisconnectIfConnected() {
  if (AppServices* app = App(); app && app->m_bConnected) OnDisconnect();
}

void DisconnectOnClose(MainWindow& frame) {
  if (!g_otdrConnection.IsOpen()) return;
  // Quiet mode also makes OnDisconnect pass 0 to Close, so the closing window does not wait for
  // the speed switch-back.
  frame.SetQuiet(true);
  OnDisconnect();
  frame.SetQuiet(false);
}

bool CheckInstrumentLink() {
  AppServices* app = App();
  if (!app) return true;
  // When the link is not connected or the line is in use nothing is sent, and the answer rests on
  // what was last reported. CheckAlive gives its verdict in one call, so g_silentTries, which
  // belongs to the watchdog, plays no part.
  if (app->m_bConnected && !app->m_bLinkCheckRunning && !g_otdrConnection.IsBusy()) {
    app->m_bLinkCheckRunning = true;
    const bool alive = g_otdrConnection.CheckAlive() != 0;
    app->m_bLinkOk = alive;
    if (!alive) ReportLostLink(*app);
    app->m_bLinkCheckRunning = false;
  }
  return !app->m_bLinkLostReported;
}

bool OnInstrumentTimer(MainWindow& frame, uint32_t id) {
  switch (id) {
    case MEASUREMENT_WAIT_TIMER: OnMeasurementWaitTimer(frame); return true;
    case MEASUREMENT_STATUS_TIMER: OnMeasurementStatusTimer(frame); return true;
    case COMMS_WATCHDOG_TIMER: OnWatchdogTimer(frame); return true;
    default: return false;
  }
}

void RegisterInstrumentCommands(MainWindow& frame) {
  using otdr::ui::CmdUI;
  InstallUsbDeviceChooser();
  frame.OnCommand(cmd::kConnect, [] { OnConnect(); });
  frame.OnUpdate(cmd::kConnect, [](CmdUI& ui) {
    AppServices* app = App();
    ui.Enable(app && !app->m_bConnected && !app->m_bConnecting);
    ui.SetCheck(app && app->m_bConnected ? 1 : 0);
  });
  frame.OnCommand(cmd::kConnectToggle, [] { OnConnectToggle(); });
  frame.OnCommand(cmd::kConnectDialog, [] { OnConnectDialog(); });
  for (uint32_t id : {cmd::kConnectToggle, cmd::kConnectDialog})
    frame.OnUpdate(id, [](CmdUI& ui) {
      AppServices* app = App();
      ui.Enable(app && !app->m_bConnecting && !app->m_bDisconnecting);
      ui.SetCheck(app && app->m_bConnected ? 1 : 0);
    });
  frame.OnCommand(cmd::kDisconnect, [] { OnDisconnect(); });
  frame.OnUpdate(cmd::kDisconnect, [](CmdUI& ui) {
    AppServices* app = App();
    // IsOpen is asked rather than m_bConnected, so a port that is open without a connection can
    // still be released through this command.
    ui.Enable(app && g_otdrConnection.IsOpen() && !app->m_bDisconnecting);
  });
  frame.OnCommand(cmd::kCommSettings, [] { OnCommSettings(); });
  frame.OnUpdate(cmd::kCommSettings, [](CmdUI& ui) {
    AppServices* app = App();
    ui.Enable(app && !app->m_bConnected && !app->m_bConnecting && !app->m_bDisconnecting &&
              !app->m_bMeasuring);
  });
  frame.OnCommand(cmd::kInstrumentTime, [] { OnSetInstrumentTime(); });
  frame.OnCommand(cmd::kInstrumentConfig, [] { OnInstrumentConfig(); });
  for (uint32_t id : {cmd::kInstrumentTime, cmd::kCopyFiles, cmd::kDeviceFileCopy, cmd::kFreeSpace,
                      cmd::kKeyboardMode, cmd::kScpiCommands, cmd::kInstrumentConfig})
    frame.OnUpdate(id, [id](CmdUI& ui) {
      ui.Enable(InstrumentCommandEnabled(id, CurrentInstrumentState(id == cmd::kKeyboardMode)));
    });
}

InstrumentCommandState CurrentInstrumentState(bool askKind) {
  InstrumentCommandState s;
  AppServices* app = App();
  s.open = g_otdrConnection.IsOpen() != 0;
  s.connected = app && app->m_bConnected;
  s.measuring = app && app->m_bMeasuring;
  // Serial needs an open port, so with nothing open both serial and locator are false.
  s.serial = s.open && !g_otdrConnection.m_bViaLink;
  // The kind is known from the connect; an instrument that was not identified then would be
  // asked on every update, so only the command that needs it asks.
  s.locator = askKind && s.serial && g_otdrConnection.IsTivaFbl() != 0;
  return s;
}

bool InstrumentCommandEnabled(uint32_t id, const InstrumentCommandState& s) {
  // Free space, keyboard mode and the configuration talk only to a serial instrument.
  const bool serialIdle = s.open && !s.measuring && s.serial;
  // With an idle USB link, for example, kCopyFiles is enabled while kFreeSpace, kInstrumentConfig
  // and kKeyboardMode are not. kScpiCommands goes by the connected flag instead of the open port.
  // An id not listed here is enabled by default, so a new command that needs a link must get a
  // case.
  switch (id) {
    case cmd::kInstrumentTime:
    case cmd::kCopyFiles:
    case cmd::kDeviceFileCopy: return s.open && !s.measuring;
    case cmd::kFreeSpace:
    case cmd::kInstrumentConfig: return serialIdle;
    case cmd::kKeyboardMode: return serialIdle && !s.locator;
    case cmd::kScpiCommands: return s.connected && !s.measuring;
    default: return true;
  }
}

}  // namespace kalviro
