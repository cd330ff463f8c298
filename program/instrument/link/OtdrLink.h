// The program's own link to instruments over USB and LAN: the same SCPI text protocol as
// the instrument library, with the library's status codes (portanel.h), commands ended by a
// single line feed, and mainframe routing written into the command line (APPL<n>:command).
// Every function takes the link first and returns a status; nothing here is thread-safe:
// one exchange at a time, answers read into one shared buffer.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "instrument/link/LinkTransport.h"
#include "portanel.h"

namespace kalviro {

// Statuses the link reports beyond the library's table: a bad argument.
constexpr int16_t kLinkBadArgument = -116;

constexpr uint32_t kLinkBufferSize = 2097152;
constexpr uint32_t kLinkClearSize = 1024;
// The shared answer buffer; an answer must be copied out before the next exchange.
char* LinkBuffer();
// Clears its first 1,024 bytes.
void ClearLinkBuffer();

struct OtdrLinkState {
  int32_t open = 0, closing = 0, reading = 0, writing = 0;
  // Queries sent whose answers were not read, and the time (nominal ms) after which a late
  // answer to them is taken as lost.
  int32_t owedAnswers = 0;
  int64_t lateUntilMs = 0;
};

struct OtdrAppSlot {
  char name[64] = {};
  int32_t number = -1;
};

// Command header -> application number (-1: the application was not found), in byte order.
using CommandRoutingMap = std::map<std::string, int32_t>;

struct OtdrIdentity {
  static constexpr uint32_t kIdentityChars = 128;
  static constexpr uint32_t kApplicationsChars = 127;
  char identity[kIdentityChars + 1] = {};
  uint16_t kind = 0;  // OtdrKind: 4 mainframe or 0
  double revision = 0.0;
  char applications[kApplicationsChars + 1] = {};
  std::unique_ptr<CommandRoutingMap> map;
  int32_t appCount = 0;
  OtdrAppSlot apps[5];
  int32_t storageIndex = -1;  // 0 "FLAS", 1 "PCMCI", 2 "FLOP"
};

struct OtdrLink {
  std::unique_ptr<CLinkTransport> transport;
  std::unique_ptr<OtdrLinkState> state;
  std::unique_ptr<OtdrIdentity> identity;
  uint16_t connectionKind = 0xFFFF;  // 4 USB, 3 LAN
  uint32_t usbDevice = 0;            // unique id of the USB instrument to open
  uint16_t lastApp = 0;
  int16_t lastStatus = 0;
  char text[256] = {};

  // Deletes transport, state and identity.
  void Release();
};

// ---- Creation, opening, identification --------------------------------------------------
int16_t LinkCreateUsb(OtdrLink** out);
int16_t LinkCreateLan(OtdrLink** out);
OtdrLink* LinkCreateUsbWrapper(int16_t* status);
OtdrLink* LinkCreateLanWrapper(int16_t* status);
int16_t LinkOpenUsb(OtdrLink* link, uint32_t vendorId, uint32_t productId);
int16_t LinkOpenTcp(OtdrLink* link, const char* host, const char* port);
int16_t LinkIdentify(OtdrLink* link);
int16_t LinkSelectMainframeApp(OtdrLink* link);
int16_t LinkQueryApplications(OtdrLink* link, char* buffer, uint32_t capacity);
int16_t LinkBuildCommandRouting(OtdrLink* link);
int32_t LinkFindApplication(const OtdrLink* link, const char* name);
int32_t LinkFindRoute(const OtdrLink* link, const char* command, int32_t* number);

// ---- Framing and exchanges ---------------------------------------------------------------
// application: a name of the link's applications, or "UNKNOWN" to route by the header.
int32_t LinkSendCommand(OtdrLink* link, const char* command, int32_t writeTimeoutMs,
                        const char* application);
int32_t LinkSendTwoParts(OtdrLink* link, const char* header, const void* data, uint32_t length,
                         int32_t writeTimeoutMs);
int32_t LinkReadAnswer(OtdrLink* link, char* buffer, uint32_t* length, int32_t firstMs, int32_t gapMs);
int32_t LinkReadBlock(OtdrLink* link, char* buffer, uint32_t* length, uint32_t trailer,
                      int32_t firstMs, int32_t gapMs);
int16_t LinkRequest(OtdrLink* link, const char* command, char* buffer, uint32_t capacity,
                    uint32_t attempts, int32_t writeTimeoutMs, int32_t firstMs, int32_t gapMs);
// text receives at most capacity - 1 bytes of the answer.
int16_t LinkGetSystemError(OtdrLink* link, int32_t* number, char* text, int32_t firstMs,
                           int32_t gapMs, uint32_t capacity = 256);
int16_t LinkClearStatus(OtdrLink* link, int32_t application, int32_t writeTimeoutMs);
int16_t LinkFlushInput(OtdrLink* link, uint32_t repeats);
int16_t LinkShutdown(OtdrLink* link);
int16_t LinkClose(OtdrLink* link);

// ---- Queries of the link itself ----------------------------------------------------------
int32_t LinkIsOpen(const OtdrLink* link);
int32_t LinkIsBusy(const OtdrLink* link);
int16_t LinkGetName(const OtdrLink* link, char* out, uint32_t capacity);
int16_t LinkGetKind(const OtdrLink* link, uint16_t* kind);
int32_t LinkScanDevices(OtdrLink* link, LinkScanRecord* record);
// Waits while the program's idle function keeps the user interface going; a negative idle
// result (the program is closing) ends the wait early.
int16_t LinkWaitMs(OtdrLink* link, int32_t ms);

// ---- Instrument operations ---------------------------------------------------------------
int16_t LinkInit(OtdrLink* link);
int16_t LinkAbort(OtdrLink* link);
int16_t LinkSetAveraging(OtdrLink* link, uint16_t count);
int16_t LinkSetPulseWidth(OtdrLink* link, uint16_t ns);
int16_t LinkRenameCurrentTrace(OtdrLink* link, const char* name);
int16_t LinkMakeDirectory(OtdrLink* link, const char* folder);
int16_t LinkDeleteFile(OtdrLink* link, const char* name);
int16_t LinkSetDate(OtdrLink* link, uint16_t year, uint16_t month, uint16_t day);
int16_t LinkSetTime(OtdrLink* link, uint16_t hour, uint16_t minute, uint16_t second);
int16_t LinkSetCurrentDirectory(OtdrLink* link, const char* folder);

int16_t LinkQueryOpc(OtdrLink* link, int32_t* flag);
// *OPC? asked once, without the request's further attempts (a liveness try).
int16_t LinkQueryOpcOnce(OtdrLink* link, int32_t* flag);
int16_t LinkGetOptions(OtdrLink* link, char* buffer, uint32_t* length);
int16_t LinkGetTracePoints(OtdrLink* link, int32_t* count);
int16_t LinkGetStorageDevice(OtdrLink* link, char* text, uint32_t capacity = 256);
int16_t LinkGetCurrentDirectory(OtdrLink* link, char* text, uint32_t capacity);
int16_t LinkGetPulseWidthLower(OtdrLink* link, int32_t* ns);
int16_t LinkGetPulseWidthUpper(OtdrLink* link, int32_t* ns);
int16_t LinkGetAvailableWavelengths(OtdrLink* link, char* buffer, uint32_t* length);

// Remembers the first known storage device name found in the text.
void LinkSetStorageIndex(OtdrLink* link, const char* text);
int16_t LinkSetStorageDevice(OtdrLink* link, const char* device);
int16_t LinkIsStorageReady(OtdrLink* link, const char* device);

int16_t LinkGetCatalogue(OtdrLink* link, char* buffer, uint32_t* length, uint32_t attempts);
int16_t LinkReadTraceLine(OtdrLink* link, uint16_t* count, uint16_t start, uint16_t step,
                          uint16_t* samples);
int16_t LinkGetFile(OtdrLink* link, const char* name, const char* localPath, const char* application);
int16_t LinkSendFile(OtdrLink* link, const char* localPath, const char* name, const char* application);
int16_t LinkReceiveSettings(OtdrLink* link, const char* localPath, const char* application,
                            uint32_t attempts);
int16_t LinkSendSettings(OtdrLink* link, const char* localPath, const char* application);
uint32_t LinkReadLocalFile(OtdrLink* link, const char* localPath);
uint32_t LinkWriteLocalFile(OtdrLink* link, const char* localPath, uint32_t count);

// A name that may go inside a quoted instrument command: no double quote, CR or LF.
bool IsSafeInstrumentName(const char* name);

} // namespace kalviro
