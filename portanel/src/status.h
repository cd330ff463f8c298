#pragma once
#include <cstdarg>
#include <cstdint>

#include "state.h"

namespace portanel {

extern const char* const kUnknownErrorText;
struct StatusRow {
  int16_t code;
  const char* text;
};
extern const StatusRow kStatusTable[];
extern const int kStatusTableRows;

// Table text of a status, or the unknown-error text.
const char* statusText(int code);

// One line of the connection log; written only when the record's log switch is on
// (OTDR_PORTANEL_LOG_DIR names the folder, one file per port).
void logMessage(const Comdev& d, const char* format, ...) __attribute__((format(printf, 2, 3)));
bool logEnabled(const Comdev& d);
// The folder of the log files, or empty when logging is off.
const char* logFolder();

}  // namespace portanel
