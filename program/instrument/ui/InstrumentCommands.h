// The instrument commands of the main frame: connect, disconnect and their toggle, the
// communication settings and the connect dialog, the instrument's date and time, the
// instrument configuration; the main frame's timers of the measurement road (countdown,
// status poll) and the link watchdog.
#pragma once
#include <cstdint>

namespace kalviro {

class MainWindow;

// Registers the commands and their update handlers on the frame; installs the USB device
// choice of the connection object.
void RegisterInstrumentCommands(MainWindow& frame);

// WM_TIMER of the main frame for timers 1, 2 and 3; false for any other timer.
bool OnInstrumentTimer(MainWindow& frame, uint32_t id);

// While the main window closes: an open connection is closed without questions or messages.
void DisconnectOnClose(MainWindow& frame);

// The link check: asks a connected, idle instrument whether it answers; a lost link is
// reported once and disconnected. True while no loss has been reported.
bool CheckInstrumentLink();

void OnConnect();
void OnDisconnect();
void ConnectIfDisconnected();
void DisconnectIfConnected();
// Command 32783: fetches "BOOT.CFG", runs the configuration sheet and stores the result.
void OnInstrumentConfig();

// What the update handlers of the instrument commands read.
struct InstrumentCommandState {
  bool open = false;       // the connection is open
  bool connected = false;  // the application's connected flag
  bool measuring = false;  // a measurement runs on the instrument
  bool serial = false;     // the link is a serial port (not TCP, not USB)
  bool locator = false;    // the instrument is a fibre-break locator
};
// With askKind the connection is asked whether the instrument is a fibre-break locator.
InstrumentCommandState CurrentInstrumentState(bool askKind);
// Whether the update handler of instrument command id enables it in that state; the commands
// without a rule of their own (the terminal) are enabled.
bool InstrumentCommandEnabled(uint32_t id, const InstrumentCommandState& s);

// Period of the link watchdog: 10 s, 30 s while a measurement runs.
uint32_t WatchdogPeriod();

}  // namespace kalviro
