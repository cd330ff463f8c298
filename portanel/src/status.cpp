/*
 * Turns status codes into fixed texts and appends connection messages to log files. The log folder
 * comes from the environment on each call and is combined with the record's own switch, so no
 * logging state is kept here. Each message opens, extends and closes its file, which leaves no
 * file handle to manage between calls.
 */
#include "status.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace portanel {

const char* const kUnknownErrorText = "Unknown error. Contact your DL representative if this causes problems.";

const StatusRow kStatusTable[] = {
    {0, "No problems here"},
    {-100, "Unable to initialse the Portanel."},
    {-101, "The supplied i/o port name is invalid."},
    {-102, "Unable to open the i/o port. Check if it is in use by another device or application."},
    {-103, "There are no more available device handles."},
    {-104, "Too many i/o ports open at once."},
    {-105, "Invalid device handle supplied. Make sure the port has been initialised."},
    {-106, "The port has not been opened."},
    {-107, "The port has not been closed."},
    {-108, "Transmission error."},
    {-109, "Recieve error."},
    {-110, "The communications port is busy at present, try again later."},
    {-111, "Timed-out. The message took too long."},
    {-112, "No response from the OTDR."},
    {-113, "The OTDR appears to be disconnected."},
    {-114, "Not all of the data was recieved - check your cables."},
    {-115, "Data buffer size is too small, data was truncated."},
    {-150, "Invalid command request."},
    {-201, "File open error. Check if it is in use by another application."},
    {-202, "Error reading file."},
    {-203, "Error writing file. Check if the disk is full."},
    {-204, "File close error. Check if it is in use by another application."},
    {-205, "No such directory."},
    {-206, "No such file."},
    {-207, "A required temporary file could not be created."},
    {-250, "Out of memory! Close some applications."},
    {-251, "Operation not permited on this OTDR."},
    {-252, "Maximum limit of trace buffers reached."},
    {-253, "Cannot auto-detect the OTDR - Algorithm not yet operational"},
    {-254, "The COMDEV handle has been corrupted."},
    {-300, "Invalid parameter: Start or Span value"},
    {-301, "Invalid parameter: Refractive index"},
    {-302, "Invalid parameter: Scater coefficient"},
    {-303, "Invalid parameter: Pulsewidth"},
    {-304, "Invalid parameter: Wavelength"},
    {-305, "Invalid parameter: Auto-measurement"},
    {-306, "Invalid parameter: Optimisation mode"},
    {-307, "Invalid parameter: Reflective event threshold"},
    {-308, "Invalid parameter: Non-reflective event threshold"},
    {-309, "Invalid parameter: End reflective event threshold"},
    {-310, "Invalid parameter: Front connector threshold"},
};
// Computed here because the header declares the array without a bound, so sizeof cannot measure it
// in other files.
const int kStatusTableRows = static_cast<int>(sizeof kStatusTable / sizeof kStatusTable[0]);
// Adding or removing a row stops the build until this number is changed too.
static_assert(sizeof kStatusTable / sizeof kStatusTable[0] == 41, "41 status rows");

const char* statusText(int code) {
  // The codes have gaps, so they are searched rather than used as an index: -115 finds its row,
  // while -116 falls through to the unknown-error text.
  for (const auto& row : kStatusTable)
    if (row.code == code) return row.text;
  return kUnknownErrorText;
}

const char* logFolder() {
  const char* env = std::getenv("OTDR_PORTANEL_LOG_DIR");
  // An unset variable gives the same empty string as an empty one, so callers need only test the
  // first character. The text belongs to the environment and must not be freed.
  return env ? env : "";
}

bool logEnabled(const Comdev& d) { return d.record && d.record->logSwitch && *logFolder(); }

void logMessage(const Comdev& d, const char* format, ...) {
  // A handle without a record has no switch to consult, so the folder alone decides for it.
  if (!logEnabled(d) && !(d.record == nullptr && *logFolder())) return;
  char message[512];
  va_list ap;
  va_start(ap, format);
  vsnprintf(message, sizeof message, format, ap);
  va_end(ap);
  // Cuts at the first CR LF pair to keep an entry on one line; a lone CR or LF stays in.
  if (char* crlf = std::strstr(message, "\r\n")) *crlf = '\0';

  char path[4096];
  char line[700];
  if (d.record) {
    // Number 3 gives com3log.txt; records whose name carries no valid number share com0log.txt.
    snprintf(path, sizeof path, "%s/com%hdlog.txt", logFolder(), static_cast<short>(d.record->comNumber));
    snprintf(line, sizeof line, "ConnectionID(%hu:%s) - %s\n", d.sequence, d.record->name, message);
  } else {
    snprintf(path, sizeof path, "%s/comNlog.txt", logFolder());
    snprintf(line, sizeof line, "ConnectionID(%hu) - %s\n", d.sequence, message);
  }
  // If the file cannot be opened, the message is dropped and the caller continues.
  if (FILE* f = std::fopen(path, "ab")) {
    std::fputs(line, f);
    std::fclose(f);
  }
}

}  // namespace portanel
