// What the instrument commands and dialogs share: the application's communication flags,
// the main frame's status pane and timers, message boxes from the string table, temporary
// files, and the rule that decides whether the instrument takes whole settings files.
#pragma once
#include <cstdint>
#include <string>

namespace kalviro {

class AppServices;
class MainWindow;

// Timers of the main frame on the instrument road.
enum : uint32_t {
  MEASUREMENT_WAIT_TIMER = 1,    // counts down the expected measurement time
  MEASUREMENT_STATUS_TIMER = 2,  // polls the measurement status
  COMMS_WATCHDOG_TIMER = 3,      // the link watchdog
};

// Command ids of the instrument road that no menu carries.
enum : uint32_t { kCmdWriteSettings = 32859 };

namespace iui {

AppServices* App();
MainWindow* Frame();

// Pane 0 of the main status bar; nothing without a status bar.
void SetStatus(const std::string& text);
void SetStatusId(int id);

// A message box with the text of a string id; answers the button pressed.
int Message(int id, unsigned type, int helpId);

// The busy flags: communication busy (wait cursor, frame locked) and an exchange under way.
void SetBusyFlags();
void ClearBusyFlags();
// Only the communication-busy flag and its wait cursor.
void ClearCommBusy();

// Whether the instrument takes whole settings files: a handheld OTDR from firmware 3.01, any
// other instrument from 2.01 (always on USB and LAN), a mainframe.
bool SettingsBlockRule();

// A new empty file named prefix + four hexadecimal digits + suffix in folder (ending in '/');
// with avoid, a name is taken only when that suffix's file does not exist either. Empty when
// none could be made.
std::string MakeUniqueFile(const std::string& folder, const char* prefix, const char* suffix,
                           const char* avoid = nullptr);
// The same in the system's temporary folder.
std::string MakeTempFile(const char* prefix);
// Removes a temporary file; a file that stays is reported (message 464 with its name).
void RemoveTempFile(const std::string& path);

}  // namespace iui
}  // namespace kalviro
