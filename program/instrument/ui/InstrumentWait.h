// Waits for the instrument keep the windows painted and can be cancelled. Every wait of the
// instrument library and of the USB/LAN link calls the idle procedure installed here; it
// handles the windows' events, and once the instrument operation under way has waited a
// while it shows a progress dialog whose Cancel ends that operation's waits (each ends as
// a time-out). The operation is over when the program's own event loop runs again.
#pragma once

class QProgressDialog;

namespace kalviro::instrument_wait {

// Nominal milliseconds an operation waits before the progress dialog shows.
constexpr int kDialogAfterMs = 1500;

// Installs the idle procedure for the library's and the link's waits.
void Install();
// True while an instrument wait is handling events (the watchdog then stays quiet: the
// line is held).
bool InWait();
// The progress dialog while it shows, else null.
QProgressDialog* Dialog();
// True once the user cancelled the operation under way.
bool Cancelled();

}  // namespace kalviro::instrument_wait
