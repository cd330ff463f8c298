// Instrument operations of the link: commands with an error check, queries, storage device
// selection and block transfers (catalogue, trace data, files, settings).
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "instrument/link/LinkInternal.h"
#include "instrument/link/OtdrLink.h"

namespace kalviro {
namespace {

using namespace link_detail;

// Trailer size handed to LinkReadBlock for the catalogue and for trace samples; files and settings
// use the next constant. CTcpTransport leaves this argument unused and looks for the end marker
// itself.
constexpr uint32_t kCatalogueTrailer = 6;
constexpr uint32_t kFileTrailer = 7;
constexpr uint32_t kFlushRepeats = 50;
// Applies to the name as the caller passed it, quotes included, so 255 characters is the longest
// accepted. This also keeps the upload header within its 600 bytes.
constexpr size_t kMaxFileName = 256;

// The position in this list is the value stored in storageIndex, so the order must stay as it is,
// and the loop bound of 3 in LinkSetStorageIndex must follow the list's length.
const char* const kStorageNames[] = {"FLAS", "PCMCI", "FLOP"};

bool Empty(const char* s) { return !s || !*s; }

// A query with the usual settings. Callers that pass LinkBuffer() must take what they need from it
// before the next exchange.
int16_t Request(OtdrLink* link, const std::string& command, char* buffer, uint32_t capacity) {
  return LinkRequest(link, command.c_str(), buffer, capacity, kAttempts, -1, kFirstMs, kGapMs);
}

// Clear-status to one application, the command (routed by its header), then the error
// queue: -1 for a failed send or a non-zero error number.
int16_t CheckedCommand(OtdrLink* link, const char* application, const std::string& command,
                       bool examineError = true) {
  // The status is cleared first so that the error number read below belongs to this command and
  // not to an earlier one.
  LinkClearStatus(link, LinkFindApplication(link, application), -1);
  if (LinkSendCommand(link, command.c_str(), -1, "UNKNOWN") != 0) return -1;
  // Starting at -1 makes an error query that delivers no number count as a failure.
  int32_t number = -1;
  char text[256];
  LinkGetSystemError(link, &number, text, kFirstMs, kGapMs, sizeof text);
  // The error query has already been made here, so its answer is consumed even when the caller
  // does not want it judged; only a failed send then gives -1.
  if (!examineError) return 0;
  return number != 0 ? -1 : 0;
}

// A name for a quoted command: -116 when missing or empty, -150 when it holds a quote,
// CR or LF, else 0.
int16_t CheckName(const char* name) {
  if (Empty(name)) return kLinkBadArgument;
  // The name is placed between double quotes on a command line that ends with a line feed, so a
  // quote would close the argument early and a line end would split the command.
  return IsSafeInstrumentName(name) ? 0 : OTDRCOM_ERR_INVALID_COMMAND;
}

// One leading and one trailing double quote removed.
std::string Unquoted(const char* name) {
  // Each end is handled by itself, so a name with a quote on one side only loses that one. A lone
  // quote becomes an empty string, which the second test guards against. Quotes inside the name
  // stay for IsSafeInstrumentName to refuse.
  std::string s(name);
  if (!s.empty() && s.front() == '"') s.erase(0, 1);
  if (!s.empty() && s.back() == '"') s.pop_back();
  return s;
}

// Sends the command again for every attempt and reads the block that answers it. On entry *length
// is the room in the buffer, on return the bytes received, or 0 after a failure. With attempts at
// 0 nothing is sent, the result is -1 and *length keeps its value.
int16_t ReadBlockWithRetries(OtdrLink* link, const std::string& command, const char* application,
                             char* buffer, uint32_t* length, uint32_t trailer, uint32_t attempts,
                             bool clearWhole) {
  // Kept apart because *length is set to 0 by a failed attempt, while the next one still needs the
  // full room.
  const uint32_t capacity = *length;
  int16_t status = -1;
  for (uint32_t a = 0; a < attempts; ++a) {
    if (clearWhole) std::memset(buffer, 0, capacity);
    // A failed send ends the loop at once; only failed reads are tried again.
    if (LinkSendCommand(link, command.c_str(), -1, application) != 0) {
      *length = 0;
      return link->lastStatus;
    }
    // Set anew for each attempt, since LinkReadBlock takes the room from it and puts the received
    // count back.
    uint32_t got = capacity;
    if (LinkReadBlock(link, buffer, &got, trailer, kFirstMs, kGapMs) == 0) {
      *length = got;
      return 0;
    }
    *length = 0;
    status = link->lastStatus;
    // With the connection gone, neither flushing nor sending again can help.
    if (status == OTDRCOM_ERR_DISCONNECTED) break;
    // The rest of a broken answer must be gone before the command is repeated, or the next read
    // would start in old data. This also runs after the last attempt, leaving the input clear for
    // the next exchange. If the flush fails, its status replaces that of the read.
    const int16_t flushed = LinkFlushInput(link, kFlushRepeats);
    if (flushed != 0) {
      status = flushed;
      break;
    }
  }
  return status;
}

// Reads the local file for an upload and sends header + data + line feed to the application.
int16_t Upload(OtdrLink* link, const char* localPath, const char* application,
               const std::string& headerWithoutLength, int32_t* number) {
  // A size of 0 can mean an empty file or a failure, so lastStatus decides. The file's bytes now
  // lie in the shared buffer and must stay untouched until they are sent.
  const uint32_t size = LinkReadLocalFile(link, localPath);
  if (link->lastStatus != 0) return link->lastStatus;
  *number = LinkFindApplication(link, application);
  // The number is written into the APPL prefix below, so an application that was not found (-1)
  // must stop here.
  if (*number < 0 || *number > 6) return -1;
  LinkClearStatus(link, *number, -1);
  const std::string digits = std::to_string(size);
  char header[600];
  // Builds a definite-length block header: '#', the number of length digits, then the length. For
  // application 1, the name A.SOR and 2048 bytes it gives APPL1:MMEM:SAVE:FILE "A.SOR",#42048. The
  // longest file header is 288 characters: 6 for the prefix, 273 for the command with a
  // 255-character name, and 9 for a seven-digit length.
  std::snprintf(header, sizeof header, "%s%d:%s#%1d%s", "APPL", *number,
                headerWithoutLength.c_str(), static_cast<int>(digits.size()), digits.c_str());
  char* data = LinkBuffer();
  // There is room for this byte because LinkReadLocalFile refuses a file that fills the buffer:
  // the largest size, 2097151, is the index of the last byte.
  data[size] = '\n';
  link->lastApp = static_cast<uint16_t>(*number);
  // The line feed is sent with the data but is not part of the length announced in the header.
  if (LinkSendTwoParts(link, header, data, size + 1, -1) != 0) return link->lastStatus;
  return 0;
}

} // namespace

// ---- Commands followed by an error check -------------------------------------------------

int16_t LinkInit(OtdrLink* link) {
  // Checked before any part of the link is used: a null link or one without transport, state or
  // identity gives the bad-handle status and nothing is sent.
  if (!Usable(link)) return OTDRCOM_ERR_BAD_HANDLE;
  return CheckedCommand(link, "OTDR", "INIT");
}

int16_t LinkAbort(OtdrLink* link) {
  if (!Usable(link)) return OTDRCOM_ERR_BAD_HANDLE;
  return CheckedCommand(link, "OTDR", "ABOR");
}

// The count is not limited here; a value the instrument refuses comes back as -1 through its error
// queue.
int16_t LinkSetAveraging(OtdrLink* link, uint16_t count) {
  if (!Usable(link)) return OTDRCOM_ERR_BAD_HANDLE;
  char command[64];
  std::snprintf(command, sizeof command, "%s%s %u", "SENS:", "AVER:COUN", count);
  return CheckedCommand(link, "OTDR", command);
}

int16_t LinkSetPulseWidth(OtdrLink* link, uint16_t ns) {
  if (!Usable(link)) return OTDRCOM_ERR_BAD_HANDLE;
  char command[64];
  // The value goes out as a bare number without a unit, for example PULS:WIDT 100 for 100 ns.
  std::snprintf(command, sizeof command, "%s %d", "PULS:WIDT", ns);
  return CheckedCommand(link, "OTDR", command);
}

int16_t LinkRenameCurrentTrace(OtdrLink* link, const char* name) {
  if (!Usable(link)) return OTDRCOM_ERR_BAD_HANDLE;
  if (const int16_t bad = CheckName(name)) return bad;
  return CheckedCommand(link, "OTDR", std::string("MMEM:NAME \"") + name + "\"");
}

int16_t LinkMakeDirectory(OtdrLink* link, const char* folder) {
  if (!Usable(link)) return OTDRCOM_ERR_BAD_HANDLE;
  if (const int16_t bad = CheckName(folder)) return bad;
  // "MF" only chooses the application whose status is cleared; the command itself is sent with
  // "UNKNOWN" and so is routed by its header.
  return CheckedCommand(link, "MF", std::string("MMEM:MDIR \"") + folder + "\"");
}

int16_t LinkDeleteFile(OtdrLink* link, const char* name) {
  if (!Usable(link)) return OTDRCOM_ERR_BAD_HANDLE;
  if (const int16_t bad = CheckName(name)) return bad;
  return CheckedCommand(link, "MF", std::string("MMEM:DEL \"") + name + "\"");
}

int16_t LinkSetDate(OtdrLink* link, uint16_t year, uint16_t month, uint16_t day) {
  if (!Usable(link)) return OTDRCOM_ERR_BAD_HANDLE;
  char command[64];
  std::snprintf(command, sizeof command, "%s%s %u,%u,%u", "SYST:", "DATE", year, month, day);
  return CheckedCommand(link, "MF", command);
}

int16_t LinkSetTime(OtdrLink* link, uint16_t hour, uint16_t minute, uint16_t second) {
  if (!Usable(link)) return OTDRCOM_ERR_BAD_HANDLE;
  char command[64];
  // Here the application is written into the command, while LinkSetDate leaves it to the routing.
  // Numbers are not padded: 9, 5 and 0 give APPL0:SYST:TIME 9,5,0.
  std::snprintf(command, sizeof command, "%s%s%s %u,%u,%u", "APPL0:", "SYST:", "TIME", hour, minute,
                second);
  return CheckedCommand(link, "MF", command);
}

int16_t LinkSetCurrentDirectory(OtdrLink* link, const char* folder) {
  if (!Usable(link)) return OTDRCOM_ERR_BAD_HANDLE;
  if (Empty(folder)) return kLinkBadArgument;
  std::string name(folder);
  // A folder may come in brackets: [DATA] becomes DATA. Since [] becomes empty, CheckName has to
  // run after the brackets are removed.
  if (!name.empty() && name.front() == '[') name.erase(0, 1);
  if (!name.empty() && name.back() == ']') name.pop_back();
  if (const int16_t bad = CheckName(name.c_str())) return bad;
  // The error number that follows is read but not examined.
  return CheckedCommand(link, "MF", "MMEM:CDIR \"" + name + "\"", false);
}

// ---- Queries -----------------------------------------------------------------------------

namespace {
// The flag is set to -1 before the handle is checked, so each failure after that point leaves -1
// in it. The number of attempts is a parameter so that a liveness try can ask just once.
int16_t QueryOpc(OtdrLink* link, int32_t* flag, uint32_t attempts) {
  if (!flag) return kLinkBadArgument;
  *flag = -1;
  if (!Usable(link)) return OTDRCOM_ERR_BAD_HANDLE;
  char* answer = LinkBuffer();
  answer[0] = 0;
  const int16_t status = LinkRequest(link, "*OPC?", answer, kLinkBufferSize, attempts, -1, kFirstMs, kGapMs);
  if (status != 0) return status;
  *flag = std::atoi(answer) == 0 ? 1 : 0;
  return 0;
}
}  // namespace

int16_t LinkQueryOpc(OtdrLink* link, int32_t* flag) { return QueryOpc(link, flag, kAttempts); }

int16_t LinkQueryOpcOnce(OtdrLink* link, int32_t* flag) { return QueryOpc(link, flag, 1); }

// On entry *length is the room in the buffer; only success replaces it with the length of the
// text, so after a failure it still holds the room.
int16_t LinkGetOptions(OtdrLink* link, char* buffer, uint32_t* length) {
  if (!Usable(link)) return OTDRCOM_ERR_BAD_HANDLE;
  if (!buffer || !length || *length == 0) return kLinkBadArgument;
  buffer[0] = 0;
  const int16_t status = Request(link, "*OPT?", buffer, *length);
  if (status != 0) return status;
  *length = static_cast<uint32_t>(strnlen(buffer, *length));
  return 0;
}

int16_t LinkGetTracePoints(OtdrLink* link, int32_t* count) {
  if (!Usable(link)) return OTDRCOM_ERR_BAD_HANDLE;
  if (!count) return kLinkBadArgument;
  // The shared buffer still holds the previous answer; clearing it keeps old text from being
  // parsed as a number.
  std::memset(LinkBuffer(), 0, kLinkBufferSize);
  const int16_t status = Request(link, "TRAC:POIN?", LinkBuffer(), kLinkBufferSize);
  if (status != 0) return status;
  // An empty answer is reported as -1 and leaves *count alone, which keeps it distinct from an
  // instrument that answers 0.
  if (!LinkBuffer()[0]) return -1;
  *count = std::atoi(LinkBuffer());
  return 0;
}

void LinkSetStorageIndex(OtdrLink* link, const char* text) {
  if (!link || !link->identity || !text) return;
  for (int32_t i = 0; i < 3; ++i) {
    // The name may stand anywhere in the text, so PCMCIA also gives index 1. Text without a known
    // name leaves the index as it was.
    if (std::strstr(text, kStorageNames[i])) {
      link->identity->storageIndex = i;
      return;
    }
  }
}

int16_t LinkGetStorageDevice(OtdrLink* link, char* text, uint32_t capacity) {
  if (!Usable(link)) return OTDRCOM_ERR_BAD_HANDLE;
  if (!text || capacity == 0) return kLinkBadArgument;
  LinkBuffer()[0] = 0;
  const int16_t status = Request(link, "MMEM:MSIS?", LinkBuffer(), kLinkBufferSize);
  if (status != 0) return status;
  // One byte is kept for the terminator, so a longer answer is cut to fit. The caller's text is
  // written only after a successful query.
  const size_t n = strnlen(LinkBuffer(), capacity - 1);
  std::memcpy(text, LinkBuffer(), n);
  text[n] = 0;
  LinkSetStorageIndex(link, text);
  return 0;
}

int16_t LinkGetCurrentDirectory(OtdrLink* link, char* text, uint32_t capacity) {
  if (!Usable(link)) return OTDRCOM_ERR_BAD_HANDLE;
  if (!text || capacity < 2) return kLinkBadArgument;
  std::memset(LinkBuffer(), 0, kLinkBufferSize);
  const int16_t status = Request(link, "MMEM:CDIR?", LinkBuffer(), kLinkBufferSize);
  if (status != 0) return status;
  const char* answer = LinkBuffer();
  const size_t n = strnlen(answer, capacity);
  // The quotes are removed in two steps: the copy starts behind the first one, then a closing one
  // is overwritten. For "/DATA" with its quotes n is 7, six bytes are copied and the last of them
  // becomes the terminator, leaving /DATA.
  if (n >= 1 && n <= capacity - 1 && answer[0] == '"') {
    std::memcpy(text, answer + 1, n - 1);
    text[n - 1] = 0;
    if (n >= 2 && text[n - 2] == '"') text[n - 2] = 0;
  }
  // An answer of two quotes with nothing between them ends up empty and is given as the root; this
  // is why the capacity must be at least 2.
  if (!text[0]) std::strcpy(text, "/");
  return 0;
}

static int16_t PulseWidthLimit(OtdrLink* link, const char* command, int32_t* ns) {
  if (!Usable(link)) return OTDRCOM_ERR_BAD_HANDLE;
  if (!ns) return kLinkBadArgument;
  char* answer = LinkBuffer();
  answer[0] = 0;
  const int16_t status = Request(link, command, answer, kLinkBufferSize);
  if (status != 0) {
    link->lastStatus = status;
    return status;
  }
  // The unit must be looked for before it is cut off below. An answer of 10US gives 10 times 1000,
  // so 10000 ns, and 5NS gives 5.
  const double factor = std::strstr(answer, "US") ? 1000.0 : 1.0;
  const size_t n = std::strlen(answer);
  // An answer shorter than two characters is emptied, and the result is then 0.
  answer[n >= 2 ? n - 2 : 0] = 0;  // the two-letter unit
  *ns = static_cast<int32_t>(std::atof(answer) * factor);
  return 0;
}

int16_t LinkGetPulseWidthLower(OtdrLink* link, int32_t* ns) {
  return PulseWidthLimit(link, "PULS:WIDT:LLIM?", ns);
}

int16_t LinkGetPulseWidthUpper(OtdrLink* link, int32_t* ns) {
  return PulseWidthLimit(link, "PULS:WIDT:ULIM?", ns);
}

// Uses *length as LinkGetOptions does: room on entry, text length after success.
int16_t LinkGetAvailableWavelengths(OtdrLink* link, char* buffer, uint32_t* length) {
  if (!Usable(link)) return OTDRCOM_ERR_BAD_HANDLE;
  if (!buffer || !length || *length == 0) return kLinkBadArgument;
  buffer[0] = 0;
  const int16_t status = Request(link, "WAV:AVA?", buffer, *length);
  if (status != 0) return status;
  *length = static_cast<uint32_t>(strnlen(buffer, *length));
  return 0;
}

// ---- Storage selection -------------------------------------------------------------------

int16_t LinkSetStorageDevice(OtdrLink* link, const char* device) {
  if (!Usable(link)) return OTDRCOM_ERR_BAD_HANDLE;
  if (Empty(device)) return kLinkBadArgument;
  // The device name goes into the command without quotes, so a blank, a quote, a line end or the
  // command separator ';' would change what the instrument reads.
  for (const char* p = device; *p; ++p)
    if (*p == ' ' || *p == '"' || *p == '\r' || *p == '\n' || *p == ';') return OTDRCOM_ERR_INVALID_COMMAND;
  // Clears earlier errors, so that the number read at the end tells about this selection.
  if (LinkSendCommand(link, "*CLS", -1, "UNKNOWN") != 0) return link->lastStatus;
  char current[256] = {};
  // The result may be ignored: a failed query leaves current empty, which cannot equal the
  // non-empty device, and the selection goes ahead.
  LinkGetStorageDevice(link, current, sizeof current);
  // When the device is already selected no command is sent; the query above has already updated
  // the stored index.
  if (strcasecmp(current, device) == 0) return 0;
  const std::string command = std::string("MMEM:MSIS ") + device;
  LinkSendCommand(link, command.c_str(), -1, "UNKNOWN");
  const bool floppy = std::strstr(device, "FLOP") != nullptr;  // the floppy answers slowly
  int32_t number = -1;
  char text[256];
  const int16_t status = LinkGetSystemError(link, &number, text, floppy ? 6000 : kFirstMs,
                                            floppy ? 2000 : kGapMs, sizeof text);
  if (status != 0) return status;
  // The index follows only a selection that the instrument accepted. The return value is then the
  // instrument's own error number, so callers should test it against 0.
  if (number == 0) LinkSetStorageIndex(link, device);
  return static_cast<int16_t>(number);
}

int16_t LinkIsStorageReady(OtdrLink* link, const char* device) {
  if (!Usable(link)) return OTDRCOM_ERR_BAD_HANDLE;
  if (Empty(device)) return kLinkBadArgument;
  // The test works by selecting the device, so the device stays selected afterwards. A failed
  // exchange also gives 0; negative results come only from the argument checks above.
  return LinkSetStorageDevice(link, device) == 0 ? 1 : 0;
}

// ---- Block transfers ---------------------------------------------------------------------

int16_t LinkGetCatalogue(OtdrLink* link, char* buffer, uint32_t* length, uint32_t attempts) {
  if (!Usable(link)) return OTDRCOM_ERR_BAD_HANDLE;
  if (!buffer || !length || *length == 0) return kLinkBadArgument;
  // The block goes straight into the caller's buffer, not the shared one, and a failed read is
  // repeated up to the caller's number of attempts.
  return ReadBlockWithRetries(link, "MMEM:CAT?", "UNKNOWN", buffer, length, kCatalogueTrailer,
                              attempts, false);
}

int16_t LinkReadTraceLine(OtdrLink* link, uint16_t* count, uint16_t start, uint16_t step,
                          uint16_t* samples) {
  if (!Usable(link)) return OTDRCOM_ERR_BAD_HANDLE;
  if (!count || !samples) return kLinkBadArgument;
  char command[96];
  // The order is start, count, step: start 0, 500 points and step 2 give TRAC:DATA:LINE?
  // 0,500,2,MAX.
  std::snprintf(command, sizeof command, "%s%s? %u,%u,%u,MAX", "TRAC:", "DATA:LINE", start, *count, step);
  if (LinkSendCommand(link, command, -1, "UNKNOWN") != 0) return link->lastStatus;
  uint32_t length = kLinkBufferSize;
  if (LinkReadBlock(link, LinkBuffer(), &length, kCatalogueTrailer, kFirstMs, kGapMs) != 0)
    return link->lastStatus;
  // Samples are two bytes each, and an odd last byte is dropped. The limit to the requested count
  // keeps the copy inside the caller's array: 1001 bytes with 600 requested give 500 samples.
  const uint32_t whole = std::min<uint32_t>(length / 2, *count);
  std::memcpy(samples, LinkBuffer(), whole * 2u);
  *count = static_cast<uint16_t>(whole);
  return 0;
}

int16_t LinkGetFile(OtdrLink* link, const char* name, const char* localPath, const char* application) {
  if (!Usable(link)) return OTDRCOM_ERR_BAD_HANDLE;
  if (!name || Empty(localPath) || Empty(application)) return kLinkBadArgument;
  // Measured before the quotes are removed, so they count towards the limit.
  if (std::strlen(name) >= kMaxFileName) return -1;
  const std::string bare = Unquoted(name);
  if (!IsSafeInstrumentName(bare.c_str())) return OTDRCOM_ERR_INVALID_COMMAND;
  const std::string command = "MMEM:LOAD:FILE? \"" + bare + "\"";
  if (LinkSendCommand(link, command.c_str(), -1, application) != 0) return link->lastStatus;
  uint32_t length = kLinkBufferSize;
  if (LinkReadBlock(link, LinkBuffer(), &length, kFileTrailer, kFirstMs, kGapMs) != 0 &&
      link->lastStatus != 0)
    return link->lastStatus;
  // Writes what the read left in the shared buffer, so no other exchange may come between the two.
  // The outcome of the write is taken from lastStatus.
  LinkWriteLocalFile(link, localPath, length);
  return link->lastStatus;
}

int16_t LinkSendFile(OtdrLink* link, const char* localPath, const char* name, const char* application) {
  if (!Usable(link)) return OTDRCOM_ERR_BAD_HANDLE;
  if (Empty(localPath) || Empty(name) || Empty(application)) return kLinkBadArgument;
  if (std::strlen(name) >= kMaxFileName) return -1;
  const std::string bare = Unquoted(name);
  if (!IsSafeInstrumentName(bare.c_str())) return OTDRCOM_ERR_INVALID_COMMAND;
  int32_t number = -1;
  const int16_t status = Upload(link, localPath, application, "MMEM:SAVE:FILE \"" + bare + "\",", &number);
  if (status != 0) return status;
  int32_t error = -1;
  char text[256];
  // A completed send only shows that the bytes went out; the error queue tells whether the
  // instrument accepted the file.
  LinkGetSystemError(link, &error, text, kFirstMs, kGapMs, sizeof text);
  return error != 0 ? -1 : 0;
}

int16_t LinkSendSettings(OtdrLink* link, const char* localPath, const char* application) {
  if (!Usable(link)) return OTDRCOM_ERR_BAD_HANDLE;
  if (Empty(localPath) || Empty(application)) return kLinkBadArgument;
  int32_t number = -1;
  // Settings carry no name, so the block follows the command directly, as in SYST:SET #42048 for
  // 2048 bytes.
  const int16_t status = Upload(link, localPath, application, "SYST:SET ", &number);
  if (status != 0) return status;
  int32_t error = -1;
  char text[256];
  LinkGetSystemError(link, &error, text, kFirstMs, kGapMs, sizeof text);
  return error != 0 ? -1 : 0;
}

int16_t LinkReceiveSettings(OtdrLink* link, const char* localPath, const char* application,
                            uint32_t attempts) {
  if (!Usable(link)) return OTDRCOM_ERR_BAD_HANDLE;
  if (Empty(localPath) || Empty(application)) return kLinkBadArgument;
  const int32_t number = LinkFindApplication(link, application);
  if (number < 0 || number > 6) return -1;
  uint32_t length = kLinkBufferSize;
  const int16_t status = ReadBlockWithRetries(link, "SYST:SET?", application, LinkBuffer(), &length,
                                              kFileTrailer, attempts, true);
  // Opening the local file for writing would empty it, so a failed transfer has to return before
  // that and leave an existing file as it is.
  if (status != 0) return status;
  LinkWriteLocalFile(link, localPath, length);
  return link->lastStatus;
}

// Loads a whole file into the shared buffer, overwriting the last answer. Returns the size, or 0
// on failure; as an empty file also gives 0, callers must look at lastStatus.
uint32_t LinkReadLocalFile(OtdrLink* link, const char* localPath) {
  if (!Usable(link)) return 0;
  if (Empty(localPath)) {
    link->lastStatus = kLinkBadArgument;
    return 0;
  }
  std::memset(LinkBuffer(), 0, kLinkBufferSize);
  std::FILE* f = std::fopen(localPath, "rb");
  if (!f) {
    link->lastStatus = OTDRCOM_ERR_FILE_OPEN;
    return 0;
  }
  const size_t got = std::fread(LinkBuffer(), 1, kLinkBufferSize, f);
  int16_t status = 0;
  if (std::ferror(f)) status = OTDRCOM_ERR_FILE_READ;
  else if (got == kLinkBufferSize) status = OTDRCOM_ERR_BUFFER_TOO_SMALL;  // no room for the line end
  // A close error is reported only when nothing failed earlier, so the first cause is kept.
  if (std::fclose(f) != 0 && status == 0) status = OTDRCOM_ERR_FILE_CLOSE;
  link->lastStatus = status;
  return status == 0 ? static_cast<uint32_t>(got) : 0;
}

// Writes the first count bytes of the shared buffer and replaces an existing file. A count of 0
// creates an empty file.
uint32_t LinkWriteLocalFile(OtdrLink* link, const char* localPath, uint32_t count) {
  if (!Usable(link)) return 0;
  if (Empty(localPath) || count > kLinkBufferSize) {
    link->lastStatus = kLinkBadArgument;
    return 0;
  }
  std::FILE* f = std::fopen(localPath, "wb");
  if (!f) {
    link->lastStatus = OTDRCOM_ERR_FILE_OPEN;
    return 0;
  }
  const size_t written = count ? std::fwrite(LinkBuffer(), 1, count, f) : 0;
  int16_t status = written < count ? OTDRCOM_ERR_FILE_WRITE : 0;
  // The C library may hold back data until the file is closed, so a full disk can show up only
  // here.
  if (std::fclose(f) != 0 && status == 0) status = OTDRCOM_ERR_FILE_CLOSE;
  link->lastStatus = status;
  // The bytes accepted by fwrite are returned even when closing failed; success is told by
  // lastStatus.
  return static_cast<uint32_t>(written);
}

} // namespace kalviro
