/*
 * Runs one connection to an OTDR over a serial port or over a link (USB or TCP), and offers the
 * same queries, commands and file transfers on both. A successful open leaves either m_hComDev or
 * m_pLink in use, and m_bViaLink tells later calls which of the two to talk to. Opening also
 * identifies the instrument and sets m_nKind, which later decides how the port is closed and
 * whether keyboard mode and space reclaiming apply. Commands need an open connection and check
 * IsOpen before they touch the line; SendText leaves that check to its callers. Close releases
 * whichever side is in use.
 */
#include "instrument/OtdrConnection.h"

#include <strings.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "otdr/io/clock.h"
#include "base/Prompts.h"
#include "base/StringTable.h"

namespace kalviro {

// The one instance shared by the process. The wavelength cache below is process-wide too, not a
// member.
COtdrConnection g_otdrConnection;

namespace {
// OpenAndIdentify: the line did not open (no identification was tried).
constexpr int16_t kPortNotOpened = INT16_MIN;
}  // namespace

namespace {

// String-table ids for InstrumentText, shown in a message box or copied to the caller's text. The
// enum is unscoped so that its values convert to the int those calls take.
enum : int {
  IDS_OTDR_NOT_RESPONDING = 486,
  IDS_NRD_HELD_BY_LAN = 560,
  IDS_NRD_HELD_BY_USB = 561,
  IDS_NRD_HELD_BY_RS232 = 562,
  IDS_USB_DRIVER_TOO_OLD = 61217,
  IDS_USB_NO_DRIVER = 61218,
  IDS_USB_NO_DEVICE = 61219,
  IDS_USB_CANCELLED = 61220,
};

// Largest scan count for which OpenUsb asks the user to choose a device.
constexpr uint32_t kMaxUsbChoice = 127;
// Slept before each poll in ReclaimSpace, so even an instrument that finishes at once holds the
// caller this long.
constexpr int32_t kReclaimWaitMs = 10000;
constexpr int kReclaimRounds = 60;  // ten minutes: an instrument that never answers again
// Each repeat is a send of its own, so this bounds how long one SendKey call can occupy the line.
constexpr uint32_t kMaxKeyRepeat = 512;

// Answer to the wavelength query, cut to 31 characters. An empty first byte means nothing is
// cached. Opening and closing do not clear it, so the first CheckWavelength on another instrument
// has to ask for a refresh.
char g_wavelengthCache[32] = {};

// Copies at most capacity - 1 bytes and then terminates: "COM12" into 4 bytes becomes "COM". The
// zero test must come first, because capacity - 1 would wrap round to a huge value.
void SetText(char* out, uint32_t capacity, const std::string& text) {
  if (!out || capacity == 0) return;
  const size_t n = std::min<size_t>(text.size(), capacity - 1);
  std::memcpy(out, text.data(), n);
  out[n] = 0;
}

// Shows an instrument text with an OK button alone, so there is no answer to hand back.
void InformUser(int id) {
  MessageBoxRequest r;
  r.stringId = id;
  r.text = InstrumentText(id);
  r.type = MB_OK | MB_ICONASTERISK;
  GetPrompts().MessageBox(r);
}

// The format must take exactly two strings. A result longer than 511 characters is cut, not
// overrun.
std::string Format(const char* format, const char* a, const char* b) {
  char line[512];
  std::snprintf(line, sizeof line, format, a, b);
  return line;
}

// Data of a definite-length block at the start of an answer of `length` bytes: its offset
// and length, bounded by the bytes present. An answer without a block header is all data.
void BlockData(const char* answer, uint32_t length, uint32_t* offset, uint32_t* dataLength) {
  *offset = 0;
  *dataLength = length;
  // A header is '#', one digit telling how many length digits follow, then those digits. "#0" does
  // not pass the test and is handed on whole, from offset 0.
  if (length < 2 || answer[0] != '#' || answer[1] < '1' || answer[1] > '9') return;
  const uint32_t digits = static_cast<uint32_t>(answer[1] - '0');
  // An answer that ends inside its own header carries no data.
  if (digits + 2 > length) {
    *dataLength = 0;
    return;
  }
  // At most nine digits are read, so the sum stays below 1000000000 and cannot overflow.
  uint64_t declared = 0;
  for (uint32_t i = 0; i < digits; ++i) {
    const char c = answer[2 + i];
    // A broken length gives no data at all, with the offset still 0, so header bytes are not taken
    // for data.
    if (c < '0' || c > '9') {
      *dataLength = 0;
      return;
    }
    // "#3012" gives 12, with the data at offset 5. If just 8 bytes follow the header, the minimum
    // below reduces the length to 8.
    declared = declared * 10 + static_cast<uint32_t>(c - '0');
  }
  *offset = digits + 2;
  *dataLength = static_cast<uint32_t>(std::min<uint64_t>(declared, length - *offset));
}

} // namespace

const std::string& InstrumentText(int id) { return LoadStr(id); }

// ---- Opening and closing -------------------------------------------------------------------

int16_t COtdrConnection::OpenAndIdentify(const char* portName, uint32_t selector, char parity,
                                         int32_t dataBits, int32_t stopBits, char handshake,
                                         uint32_t connectBaud, uint32_t transferBaud, char* name,
                                         uint32_t nameCapacity) {
  int16_t initStatus = 0;
  m_hComDev = OTDRCOMInitPort(&initStatus, portName, 0, nullptr, nullptr);
  // A port that is already open keeps its settings and goes straight to identification. Otherwise
  // the settings are read first, so that the fields not assigned here keep the values the library
  // gave them.
  if (!IsOpen()) {
    bool ok = OTDRCOMGetPortSettings(m_hComDev, &m_portSettings) >= 0;
    if (ok) {
      m_portSettings.Parity = parity;
      m_portSettings.Handshake = handshake;
      m_portSettings.StopBits = static_cast<uint16_t>(stopBits);
      m_portSettings.DataBits = static_cast<uint16_t>(dataBits);
      m_portSettings.TimeOut = 15000;
      m_portSettings.ConnectBaud = connectBaud;
      m_portSettings.TransferBaud = transferBaud;
      // OpenSerial passes 0 for its try at the connect speed and 1 for its try at the transfer
      // speed.
      m_portSettings.BaudSelector = selector;
      ok = OTDRCOMSetupPort(m_hComDev, m_portSettings) >= 0 &&
           OTDRCOMOpenPort(m_hComDev, &m_portSettings) >= 0;
    }
    if (!ok) {
      // The handle exists even though the port did not open; Close frees it on its path for a
      // closed port.
      Close(0);
      // A value of its own, so that OpenSerial can tell a line that would not open from an
      // instrument that did not answer, and skips the second speed for the former.
      return kPortNotOpened;
    }
  }
  const OtdrStatus named = OTDRCOMGetNameOfOTDR(m_hComDev, name, nameCapacity);
  if (named != 0) {
    // The handle goes with the failure: a port record kept by it would keep this open's
    // speeds for the next open.
    OTDRCOMClosePort(m_hComDev);
    Close(0);
  }
  return named;
}

// Opens port portIndex + 1, identifies the instrument and moves the line to the transfer speed.
// Returns 1 with *status 0, or 0 with *status -1. The text holds a summary of the line on success
// and the reason on failure.
int32_t COtdrConnection::OpenSerial(int32_t portIndex, int32_t connectBaud, int32_t transferBaud,
                                    char parity, int32_t dataBits, int32_t stopBits, char handshake,
                                    int32_t* status, char* text, uint32_t textCapacity) {
  SetText(text, textCapacity, "");
  if (status) *status = -1;
  // Both speeds are mapped before they are compared below, so two requests that map to the same
  // speed do not cause a second try.
  connectBaud = LineSpeed(connectBaud);
  transferBaud = LineSpeed(transferBaud);
  char portName[16];
  // Indexes count from 0 and port names from 1: index 2 opens "COM3".
  std::snprintf(portName, sizeof portName, "COM%d", portIndex + 1);
  // A handle that an earlier failed open left registered is released first.
  if (m_hComDev && !m_bViaLink && !IsOpen()) FreeIdlePort();

  char name[128] = {};
  const auto connect = static_cast<uint32_t>(connectBaud), transfer = static_cast<uint32_t>(transferBaud);
  int16_t named = OpenAndIdentify(portName, 0, parity, dataBits, stopBits, handshake, connect, transfer,
                                  name, sizeof name);
  // These statuses name another interface as the holder, so they get a text of their own and are
  // not retried at the other speed.
  const bool held = named == OTDRCOM_ERR_MF_HELD_BY_RS232 || named == OTDRCOM_ERR_MF_HELD_BY_USB ||
                    named == OTDRCOM_ERR_MF_HELD_BY_LAN;
  // A wait the user cancelled is not begun again.
  if (named != 0 && named != kPortNotOpened && !held && transfer != connect && otdr::io::callIdle() >= 0) {
    // An instrument left at its transfer speed (a link lost before the switch back, a
    // program that ended without it) answers only there; the next close takes it back.
    named = OpenAndIdentify(portName, 1, parity, dataBits, stopBits, handshake, connect, transfer, name,
                            sizeof name);
  }
  if (named != 0) {
    int id = IDS_OTDR_NOT_RESPONDING;
    if (named == OTDRCOM_ERR_MF_HELD_BY_RS232) id = IDS_NRD_HELD_BY_RS232;
    else if (named == OTDRCOM_ERR_MF_HELD_BY_USB) id = IDS_NRD_HELD_BY_USB;
    else if (named == OTDRCOM_ERR_MF_HELD_BY_LAN) id = IDS_NRD_HELD_BY_LAN;
    // Recorded although the open failed and the handle is already freed, so m_nKind alone does not
    // show that something is connected.
    if (id != IDS_OTDR_NOT_RESPONDING) m_nKind = OTDR_KIND_MAINFRAME;
    SetText(text, textCapacity, InstrumentText(id));
    return 0;
  }
  // Selector 1 moves the line to the transfer speed; Close moves it back with selector 0. If the
  // switch fails the whole open is given up, because the speed in use is then uncertain.
  if (OTDRCOMSetBaudRate(m_hComDev, 1) != 0) {
    OTDRCOMClosePort(m_hComDev);
    Close(0);
    SetText(text, textCapacity, InstrumentText(IDS_OTDR_NOT_RESPONDING));
    return 0;
  }
  // The name from SetSerialDevice is shown only if it was set for this same index; otherwise the
  // COM name is.
  m_linkName = portIndex == m_serialDeviceIndex && !m_serialDevice.empty() ? m_serialDevice : portName;
  char line[512];
  std::snprintf(line, sizeof line, "%s: %ld, %d, %d, %c, %c to %s", m_linkName.c_str(),
                static_cast<long>(transferBaud), dataBits, stopBits, parity, handshake, name);
  SetText(text, textCapacity, line);
  // The handheld test comes first and wins. An instrument that answers neither test with 1 is
  // taken as a bench model.
  if (OTDRCOMIsThisDeviceATivaOTDR(m_hComDev) == 1) m_nKind = OTDR_KIND_HANDHELD;
  else if (OTDRCOMIsThisDeviceAPelorinMF(m_hComDev) == 1) m_nKind = OTDR_KIND_MAINFRAME;
  else m_nKind = OTDR_KIND_BENCH;
  if (status) *status = 0;
  return 1;
}

// Can be called with no link and more than once, since the pointer is cleared. Lowering m_bViaLink
// sends later calls back to the serial handle.
void COtdrConnection::DropLink() {
  if (m_pLink) LinkClose(m_pLink);
  m_pLink = nullptr;
  m_bViaLink = 0;
}

// Scans for the given ids, picks a device, opens it and identifies it. Each failure drops the link
// again. *status stays -1 on failure, except that a failed creation reports its own code. Scan and
// choice failures are shown in a message box, a missing identification through the text.
int32_t COtdrConnection::OpenUsb(uint32_t vendorId, uint32_t productId, int32_t* status, char* text,
                                 uint32_t textCapacity) {
  SetText(text, textCapacity, "");
  if (status) *status = -1;
  int16_t created = 0;
  // The pointer is overwritten here, so a former link must be closed beforehand.
  m_pLink = LinkCreateUsbWrapper(&created);
  if (created != 0 || !m_pLink) {
    if (status) *status = created;
    DropLink();
    return 0;
  }
  LinkScanRecord scan;
  scan.vendorId = vendorId;
  scan.productId = productId;
  scan.connectionKind = kTransportUsb;
  const int32_t result = LinkScanDevices(m_pLink, &scan);
  int failure = 0;
  // A single device is taken without a question; the user is asked only when there are several.
  if (result == 0 && scan.deviceCount == 0) failure = IDS_USB_NO_DEVICE;
  else if (result == kTransportUsbDriverTooOld) failure = IDS_USB_DRIVER_TOO_OLD;
  else if (result == kTransportUsbNoDriver) failure = IDS_USB_NO_DRIVER;
  else if (result == 0 && scan.deviceCount == 1) m_pLink->usbDevice = scan.uniqueIds[0];
  else if (result == 0 && scan.deviceCount <= kMaxUsbChoice) {
    // Only the identifiers the scan kept can be offered.
    const int highest = static_cast<int>(std::min<uint32_t>(scan.deviceCount, kScanMaxIds));
    int chosen = 1;
    // The chooser counts from 1, so choice 3 takes uniqueIds[2]. No chooser, a refusal and a
    // number outside the range all count as cancelled.
    if (m_chooser && m_chooser(1, highest, &chosen) && chosen >= 1 && chosen <= highest)
      m_pLink->usbDevice = scan.uniqueIds[chosen - 1];
    else failure = IDS_USB_CANCELLED;
  }
  if (failure) {
    InformUser(failure);
    DropLink();
    return 0;
  }
  // Must be set before the next line: IsOpen looks at the link only while this flag is up, and
  // would ask the serial port otherwise.
  m_bViaLink = 1;
  if (!IsOpen() && LinkOpenUsb(m_pLink, vendorId, productId) < 0) {
    DropLink();
    return 0;
  }
  if (LinkIdentify(m_pLink) < 0) {
    DropLink();  // shuts the open link down first
    SetText(text, textCapacity, InstrumentText(IDS_OTDR_NOT_RESPONDING));
    return 0;
  }
  LinkOpened("USB", status, text, textCapacity);
  m_linkName = "USB";
  return 1;
}

// The index counts from 0 and the library's ports from 1, so index 0 names the device for port 1,
// which OpenSerial calls COM1. A negative index is stored but not passed on.
void COtdrConnection::SetSerialDevice(int32_t portIndex, const std::string& device) {
  m_serialDeviceIndex = portIndex;
  m_serialDevice = device;
  if (portIndex >= 0) OTDRCOMSetPortDevice(static_cast<uint32_t>(portIndex + 1), device.c_str());
}

// Common end of the USB and TCP opens. The link must already be identified, because name and kind
// are read from it here.
void COtdrConnection::LinkOpened(const char* road, int32_t* status, char* text, uint32_t textCapacity) {
  char name[OtdrIdentity::kIdentityChars + 1];
  LinkGetName(m_pLink, name, sizeof name);
  SetText(text, textCapacity, Format("%s Opened to %s", road, name));
  uint16_t kind = 0;
  LinkGetKind(m_pLink, &kind);
  m_nKind = kind;
  m_bViaLink = 1;
  if (status) *status = 0;
}

// Status and text are required here, unlike in the other opens: without them, or with an empty
// host or port, the result is -1 and no link is created. On failure *status holds the code of the
// last step that ran: creating, opening or identifying.
int32_t COtdrConnection::OpenTcp(const char* host, const char* port, int32_t* status, char* text,
                                 uint32_t textCapacity) {
  int16_t result = -1;
  if (status && host && *host && port && *port && text) {
    int16_t created = 0;
    m_pLink = LinkCreateLanWrapper(&created);
    result = created;
    if (created == 0 && m_pLink) {
      // Raised before the open, as in OpenUsb; DropLink lowers it again if a later step fails.
      m_bViaLink = 1;
      result = LinkOpenTcp(m_pLink, host, port);
      if (result == 0) result = LinkIdentify(m_pLink);
      if (result == 0) {
        LinkOpened("TCP", status, text, textCapacity);
        m_linkName = std::string("TCP ") + host + ":" + port;
        return 1;
      }
    }
  }
  // Also reached when the arguments are refused, so such a call closes a link that was up before.
  DropLink();
  if (status) *status = result;
  SetText(text, textCapacity, InstrumentText(IDS_OTDR_NOT_RESPONDING));
  return 0;
}

// Returns 0 only when there was no link and the serial port was not open. The handle is released
// in that case too, so a failed open can be cleaned up through here.
int32_t COtdrConnection::Close(int32_t switchBack) {
  if (m_bViaLink) {
    DropLink();
    return 1;
  }
  if (!IsOpen()) {
    OTDRCOMClosePort(m_hComDev);
    OTDRCOMFreePort(m_hComDev);
    m_hComDev = 0;
    return 0;
  }
  // Has to go out while the port is still open. An instrument left at its transfer speed is
  // reached by the next OpenSerial only through its second try.
  if (switchBack) OTDRCOMSetBaudRate(m_hComDev, 0);
  // The kind set at opening is needed here: for a mainframe the handle is freed without a separate
  // close.
  if (m_nKind != OTDR_KIND_MAINFRAME) OTDRCOMClosePort(m_hComDev);
  OTDRCOMFreePort(m_hComDev);
  m_hComDev = 0;
  return 1;
}

// Releases a handle whose port is not open and refuses with 0 when it is. OpenSerial uses it to
// clear what an earlier failed open left.
int32_t COtdrConnection::FreeIdlePort() {
  if (IsOpen()) return 0;
  OTDRCOMClosePort(m_hComDev);
  OTDRCOMFreePort(m_hComDev);
  m_hComDev = 0;
  return 1;
}

// ---- Queries -------------------------------------------------------------------------------

int32_t COtdrConnection::IsOpen() const {
  // With a link up the serial handle is not consulted at all.
  if (m_bViaLink) return LinkIsOpen(m_pLink);
  return OTDRCOMIsPortOpen(m_hComDev) > 0 ? 1 : 0;  // -101 (no port record) is not open
}

// Busy is asked only of an open connection, and a negative answer from the port counts as not
// busy.
int32_t COtdrConnection::IsBusy() const {
  if (m_bViaLink) return LinkIsOpen(m_pLink) && LinkIsBusy(m_pLink) ? 1 : 0;
  return OTDRCOMIsPortOpen(m_hComDev) > 0 && OTDRCOMIsPortBusy(m_hComDev) > 0 ? 1 : 0;
}

// Asked over the serial port only: any instrument on a link gets 0, so callers that branch on this
// treat it as not handheld.
int32_t COtdrConnection::IsTivaOtdr() {
  if (!IsOpen() || m_bViaLink) return 0;
  return OTDRCOMIsThisDeviceATivaOTDR(m_hComDev) == 1 ? 1 : 0;
}

int32_t COtdrConnection::IsTivaFbl() {
  if (!IsOpen() || m_bViaLink) return 0;
  return OTDRCOMIsThisDeviceATivaFBL(m_hComDev) == 1 ? 1 : 0;
}

// On a link the kind is read from the link again, not from m_nKind; it starts at 0, so a query
// that fills nothing gives no.
int32_t COtdrConnection::IsPelorinMF() {
  if (!IsOpen()) return 0;
  if (m_bViaLink) {
    uint16_t kind = 0;
    LinkGetKind(m_pLink, &kind);
    return kind == OTDR_KIND_MAINFRAME ? 1 : 0;
  }
  return OTDRCOMIsThisDeviceAPelorinMF(m_hComDev) == 1 ? 1 : 0;
}

// Only an answer of exactly 1 means ready; an error code reads as not ready.
int32_t COtdrConnection::IsDeviceReady(const char* device) {
  if (!IsOpen() || !device || !*device) return 0;
  if (m_bViaLink) return LinkIsStorageReady(m_pLink, device) == 1 ? 1 : 0;
  return OTDRCOMIsDeviceReady(m_hComDev, device) == 1 ? 1 : 0;
}

// A link passes for every version, and so does a mainframe whatever number it reports. For other
// serial instruments the version is asked on each call.
int32_t COtdrConnection::IsFirmwareAtLeast(double version) {
  if (!IsOpen()) return 0;
  if (m_bViaLink) return 1;
  char text[128] = {};
  OTDRCOMGetSoftwareVersionOfOTDR(m_hComDev, text, sizeof text);
  // Only the leading number counts: "2.5A" reads as 2.5, which meets 2.5 but not 2.8. Text without
  // a leading number, or left empty, reads as 0.
  if (std::atof(text) >= version) return 1;
  return m_nKind == OTDR_KIND_MAINFRAME ? 1 : 0;
}

// Returns 1 when complete, 0 while running and -1 when the state could not be read. Callers must
// test for -1 separately, as it is also true in a plain condition.
int32_t COtdrConnection::IsMeasurementComplete() {
  if (!IsOpen()) return -1;
  int32_t running = -1;
  if (m_bViaLink) {
    if (LinkQueryOpc(m_pLink, &running) != 0) return -1;
  } else if (OTDRCOMIsMeasurementInProgress(m_hComDev, &running) != 0) {
    return -1;
  }
  return running == 1 ? 0 : 1;
}

// Any answer proves the instrument alive, whether it is measuring or not; only a failed query
// gives 0. The repeats belong to CheckAlive.
int32_t COtdrConnection::CheckAliveOnce() {
  if (!IsOpen()) return 0;
  if (!m_bViaLink) return IsMeasurementComplete() >= 0 ? 1 : 0;
  int32_t running = -1;
  return LinkQueryOpcOnce(m_pLink, &running) == 0 ? 1 : 0;
}

// Stops at the first answer. The wait falls between tries and not after the last, so three tries
// would wait twice.
int32_t COtdrConnection::CheckAlive() {
  if (!IsOpen()) return 0;
  for (int32_t attempt = 0; attempt < kAliveTries; ++attempt) {
    if (CheckAliveOnce()) return 1;
    if (attempt + 1 < kAliveTries) {
      if (m_bViaLink) LinkWaitMs(m_pLink, kAliveWaitMs);
      else OTDRCOMSleepMilliseconds(m_hComDev, kAliveWaitMs);
    }
  }
  return 0;
}

// A closed connection gives -1, while a failed query gives 0, the same as a trace without points.
int32_t COtdrConnection::GetNumberOfTracePoints() {
  if (!IsOpen()) return -1;
  int32_t count = 0;
  const int16_t status = m_bViaLink ? LinkGetTracePoints(m_pLink, &count)
                                    : OTDRCOMGetNumberOfTraceDataPoints(m_hComDev, &count);
  return status == 0 ? count : 0;
}

// The names come from fixed lists; the instrument's option answer decides only whether a floppy is
// added. Instruments that are neither handheld nor mainframe get their list without being asked.
int32_t COtdrConnection::GetStorageDeviceList(char* text, uint32_t* length) {
  if (!IsOpen()) return -1;
  if (!text || !length) return -1;
  char answer[256] = {};
  // One less than the zeroed buffer, so that the last byte remains as terminator.
  uint32_t answerLength = 255;
  std::string list;
  const bool handheld = IsTivaOtdr() != 0;
  const bool mainframe = IsPelorinMF() != 0;
  if (!handheld && !mainframe) {
    list = "[-FLOPPY-]\n[-HARDDISK-]\n";
  } else {
    if (m_bViaLink) {
      if (LinkGetOptions(m_pLink, answer, &answerLength) != 0) answerLength = 0;
    } else if (OTDRCOMSendMessageAndGetResponse(m_hComDev, "*OPT?\n", 6, answer, &answerLength) != 0) {
      // After a failed call, whatever text did reach the buffer is still examined.
      answerLength = static_cast<uint32_t>(strnlen(answer, 255));
    }
    answer[std::min<uint32_t>(answerLength, 255)] = 0;
    const size_t end = std::strlen(answer);
    const char* comma = std::strchr(answer, ',');
    const size_t pos = comma ? static_cast<size_t>(comma - answer) : end;
    list = "\n[-INTERNAL-]\n[-PCMCIA-]\n";
    // Looks two characters past the first comma, which skips the comma and one more: in "AB, FLOP"
    // the comma is at 2 and "FL" is found at 4. Without a comma pos equals end and the test fails.
    if (pos + 3 < end && std::strncmp(answer + pos + 2, "FL", 2) == 0)
      list = handheld ? "\n[-FLOPPY-]\n[-INTERNAL-]\n[-PCMCIA-]\n"
                      : "\n[-FLOPPY-]\n[-INTERNAL-]\n[-PCMCIA1-]\n[-PCMCIA2-]\n";
  }
  // The caller's length counts characters; one more byte holds the terminator.
  if (list.size() > *length) list.resize(*length);
  std::memcpy(text, list.data(), list.size());
  text[list.size()] = 0;
  *length = static_cast<uint32_t>(list.size());
  return 0;
}

// Returns 0 whatever the instrument answered; -1 means only that nothing is open.
int32_t COtdrConnection::GetStorageDevice(char* text, uint32_t capacity) {
  if (!IsOpen()) return -1;
  if (m_bViaLink) LinkGetStorageDevice(m_pLink, text, capacity);
  else OTDRCOMGetCurrentStorageDevice(m_hComDev, text, capacity);
  return 0;
}

int32_t COtdrConnection::GetCurrentDirectory(char* text, uint32_t capacity) {
  if (!IsOpen()) return -1;
  if (m_bViaLink) return LinkGetCurrentDirectory(m_pLink, text, capacity);
  return OTDRCOMGetCurrentDirectory(m_hComDev, text, capacity);
}

// On entry *length is the buffer size, on return the length of the text. A size of 0 is refused,
// because the serial path writes text[0] before it asks.
int32_t COtdrConnection::GetDirectoryList(char* text, uint32_t* length) {
  if (!IsOpen()) return -1;
  if (!text || !length || *length == 0) return -1;
  if (m_bViaLink) return LinkGetCatalogue(m_pLink, text, length, 5);
  // Cleared so that a call which writes nothing leaves an empty list, reported as -2.
  text[0] = 0;
  OTDRCOMGetCurrentDirectoryList(m_hComDev, text, *length);
  *length = static_cast<uint32_t>(strnlen(text, *length));
  return text[0] ? 0 : -2;
}

int32_t COtdrConnection::GetPulseWidthLimits(uint16_t* lower, uint16_t* upper) {
  if (!IsOpen()) return -1;
  int32_t lo = 0, hi = 0;
  if (m_bViaLink) {
    LinkGetPulseWidthLower(m_pLink, &lo);
    LinkGetPulseWidthUpper(m_pLink, &hi);
  } else {
    OTDRCOMGetPulsewidthLowerLimit(m_hComDev, &lo);
    OTDRCOMGetPulsewidthUpperLimit(m_hComDev, &hi);
  }
  // Only the low 16 bits are passed on: 70000 would arrive as 4464. A limit that was not filled in
  // is 0.
  if (lower) *lower = static_cast<uint16_t>(lo & 0xFFFF);
  if (upper) *upper = static_cast<uint16_t>(hi & 0xFFFF);
  return 0;
}

// A return of 0 does not show that the structure was filled: with a null pointer or a failed query
// it stays as the caller left it, so preset it.
int32_t COtdrConnection::GetParameters(OtdrInstrumentParameters* out) {
  if (!IsOpen()) return -1;
  OtdrComParameters p{};
  if (out && OTDRCOMGetParameters(m_hComDev, &p) == 0) {
    out->start = p.StartValue;
    out->end = p.StopValue;
    out->pulseWidth = p.PulseWidth;
    out->wavelength = p.WaveLength;
    out->refractiveIndex = p.RefrIndex;
    out->scatterCoefficient = p.ScatterCoeff;
    out->reflectiveThreshold = p.ReflectThreshold;
    out->nonReflectiveThreshold = p.NonReflThreshold;
    out->frontConnectorThreshold = p.FCThreshold;
    out->endThreshold = p.EndThreshold;
    // The narrower fields take just the low 16 bits here, and the low 8 bits for the two modes
    // below.
    out->averaging = static_cast<uint16_t>(p.AverageTime & 0xFFFF);
    out->pointCount = p.MaxSamples;
    out->measurementMode = p.MeasureMode;
    out->averagingMode = static_cast<uint8_t>(p.AutoMeas & 0xFF);
    out->optimisationMode = static_cast<uint8_t>(p.Optimization & 0xFF);
  }
  return 0;
}

int32_t COtdrConnection::GetLatestSystemError(char* text, int32_t* number, uint32_t capacity) {
  if (!IsOpen()) return -1;
  int32_t n = -1;
  OTDRCOMGetLatestSystemError(m_hComDev, &n, text, capacity);
  if (number) *number = n;
  return 0;
}

int32_t COtdrConnection::GetFreeSpace(int32_t* freeBytes, int32_t* totalBytes) {
  if (!IsOpen()) return -1;
  int32_t f = 0, t = 0;
  char answer[256] = {};
  uint32_t length = 255;
  const std::string command = "MMEM:FREE?\r\n\r\n";
  const int16_t status = OTDRCOMSendMessageAndGetResponse(
      m_hComDev, command.c_str(), static_cast<uint32_t>(command.size()), answer, &length);
  answer[255] = 0;
  // One character before each number is dropped unread, which takes a sign: "+1200,+5000" gives
  // 1200 and 5000. A number that cannot be read stays 0.
  if (status == 0) std::sscanf(answer, "%*c%d,%*c%d", &f, &t);
  if (freeBytes) *freeBytes = f;
  if (totalBytes) *totalBytes = t;
  // A positive status returns 0 as well, with both sizes left at 0.
  return status < 0 ? status : 0;
}

// Fills a list ended by 0 and returns 1; the end mark counts towards the capacity, so a capacity
// of 4 holds three wavelengths. A closed connection is caught by the firmware test, which then
// answers 0.
int32_t COtdrConnection::GetAvailableWavelengths(int32_t* wavelengths, uint32_t capacity) {
  if (!wavelengths || capacity == 0 || !IsFirmwareAtLeast(3.0)) return 0;
  char answer[256] = {};
  uint32_t length = 255;
  if (m_bViaLink) {
    if (LinkGetAvailableWavelengths(m_pLink, answer, &length) != 0) return 0;
  } else {
    const std::string command = "WAV:AVA?\r\n\r\n";
    if (OTDRCOMSendMessageAndGetResponse(m_hComDev, command.c_str(),
                                         static_cast<uint32_t>(command.size()), answer, &length) != 0)
      return 0;
  }
  answer[255] = 0;
  uint32_t n = 0;
  // "1310, 1550" is stored as 1310, 1550, 0. Reading stops at the first thing that is not a
  // number, and an empty answer gives a list with only the 0.
  for (const char* p = answer; *p && n + 1 < capacity;) {
    char* end = nullptr;
    const long value = std::strtol(p, &end, 10);
    if (end == p) break;
    wavelengths[n++] = static_cast<int32_t>(value);
    p = end;
    while (*p == ',' || *p == ' ') ++p;
  }
  wavelengths[n] = 0;
  return 1;
}

// Newer firmware is asked once for its list, and the cached text is searched. For older firmware
// the wavelength is set, read back and compared, which changes the instrument for a moment.
int32_t COtdrConnection::CheckWavelength(const char* wavelength, int32_t refresh) {
  if (!IsOpen() || !wavelength || !*wavelength) return 0;
  if (refresh) g_wavelengthCache[0] = 0;
  if (IsFirmwareAtLeast(3.0)) {
    // A failed query leaves the cache empty, so the next call asks again.
    if (!g_wavelengthCache[0]) {
      char answer[256] = {};
      uint32_t length = 255;
      bool ok;
      if (m_bViaLink) {
        ok = LinkGetAvailableWavelengths(m_pLink, answer, &length) == 0;
      } else {
        const std::string command = "WAV:AVA?\r\n\r\n";
        ok = OTDRCOMSendMessageAndGetResponse(m_hComDev, command.c_str(),
                                              static_cast<uint32_t>(command.size()), answer, &length) == 0;
      }
      if (ok) SetText(g_wavelengthCache, sizeof g_wavelengthCache, answer);
    }
    // This is a text search, so give the whole number: "131" would also be found in "1310".
    return std::strstr(g_wavelengthCache, wavelength) ? 1 : 0;
  }
  int32_t former = 0, readBack = 0;
  const int32_t wanted = std::atoi(wavelength);
  // Only a wavelength really read is put back: a failed or stray answer (an error number that
  // came late) would otherwise become the instrument's setting.
  const bool formerRead = OTDRCOMGetWavelength(m_hComDev, &former) >= 0 && former > 0;
  OTDRCOMSetWavelength(m_hComDev, wanted);
  // With 1625 wanted and 1550 read back, the instrument did not take the value and the wavelength
  // counts as not available.
  const bool available = OTDRCOMGetWavelength(m_hComDev, &readBack) >= 0 && readBack == wanted;
  if (formerRead) OTDRCOMSetWavelength(m_hComDev, former);
  if (!available) {
    char text[256];
    int32_t number = 0;
    GetLatestSystemError(text, &number, sizeof text);  // leaves the error queue clean
    return 0;
  }
  return 1;
}

// ---- Commands ------------------------------------------------------------------------------

int32_t COtdrConnection::StartMeasurement() {
  // Here and in the setters below that return a plain 0, the result says that the command was
  // issued, not that the instrument accepted it.
  if (!IsOpen()) return -1;
  if (m_bViaLink) LinkInit(m_pLink);
  else OTDRCOMStartMeasurement(m_hComDev);
  return 0;
}

int32_t COtdrConnection::StopMeasurement() {
  if (!IsOpen()) return -1;
  if (m_bViaLink) LinkAbort(m_pLink);
  else OTDRCOMStopMeasurement(m_hComDev);
  return 0;
}

int32_t COtdrConnection::SetPulseWidth(uint16_t ns) {
  if (!IsOpen()) return -1;
  const int16_t s = m_bViaLink ? LinkSetPulseWidth(m_pLink, ns) : OTDRCOMSetMeasurementPulsewidth(m_hComDev, ns);
  // Unlike its neighbours this setter reports a refusal: a negative status becomes -1, and a
  // positive one counts as done.
  return s < 0 ? -1 : 0;
}

int32_t COtdrConnection::SetAveragingTime(uint16_t value) {
  if (!IsOpen()) return -1;
  if (m_bViaLink) LinkSetAveraging(m_pLink, value);
  else OTDRCOMSetAveragingTime(m_hComDev, value);
  return 0;
}

int32_t COtdrConnection::SetDate(uint16_t year, uint16_t month, uint16_t day) {
  if (!IsOpen()) return -1;
  if (m_bViaLink) LinkSetDate(m_pLink, year, month, day);
  else OTDRCOMSetSystemDate(m_hComDev, year, month, day);
  return 0;
}

int32_t COtdrConnection::SetTime(uint16_t hour, uint16_t minute, uint16_t second) {
  if (!IsOpen()) return -1;
  if (m_bViaLink) LinkSetTime(m_pLink, hour, minute, second);
  else OTDRCOMSetSystemTime(m_hComDev, hour, minute, second);
  return 0;
}

int32_t COtdrConnection::RenameCurrentTrace(const char* name) {
  if (!IsOpen()) return -1;
  if (m_bViaLink) LinkRenameCurrentTrace(m_pLink, name);
  else OTDRCOMRenameCurrentTrace(m_hComDev, name);
  return 0;
}

// On entry *count is the number of samples wanted, and the buffer must hold that many; on success
// over the serial port it becomes the number received. If no data came, the result is -2 and
// *count is unchanged.
int32_t COtdrConnection::ReadTraceData(uint16_t* count, uint16_t start, uint16_t step, uint16_t* samples) {
  if (!IsOpen()) return -1;
  if (!count || !samples) return -1;
  if (m_bViaLink) {
    LinkReadTraceLine(m_pLink, count, start, step, samples);
    return 0;
  }
  char command[96];
  // Start 0, count 500 and step 1 give "TRAC:DATA:LINE? 0,500,1,MAX".
  std::snprintf(command, sizeof command, "%s%s? %u,%u,%u,MAX\r\n\r\n", "TRAC:", "DATA:LINE", start,
                *count, step);
  // Room for the samples, the block header and the terminator.
  const uint32_t capacity = 2u * *count + 32u;
  // For 500 samples this is 1032 bytes: 1000 of data and 32 to spare.
  std::vector<char> answer(capacity, 0);
  uint32_t length = capacity;
  OTDRCOMSendMessageAndGetResponse(m_hComDev, command, static_cast<uint32_t>(std::strlen(command)),
                                   answer.data(), &length);
  length = std::min(length, capacity - 1);
  uint32_t offset = 0, dataLength = 0;
  BlockData(answer.data(), length, &offset, &dataLength);
  if (dataLength < 1) return -2;
  // A sample takes two bytes. An odd last byte is dropped, so 7 bytes give 3 samples, and no more
  // than the caller's count is ever copied.
  const uint32_t whole = std::min<uint32_t>(dataLength / 2, *count);
  // The bytes keep the order in which they arrived. The data may begin at an odd offset, such as 5
  // after "#3012", so it is copied and not read through a sample pointer.
  std::memcpy(samples, answer.data() + offset, whole * 2u);
  *count = static_cast<uint16_t>(whole);
  return 0;
}

int32_t COtdrConnection::ResetInstrument() {
  if (!IsOpen()) return -1;
  OTDRCOMResetOTDR(m_hComDev);
  return 0;
}

// ---- Storage and files ---------------------------------------------------------------------

int32_t COtdrConnection::SetStorageDevice(const char* device) {
  if (!IsOpen()) return -1;
  if (m_bViaLink) return LinkSetStorageDevice(m_pLink, device);
  return OTDRCOMSetCurrentStorageDevice(m_hComDev, device);
}

int32_t COtdrConnection::SetCurrentDirectory(const char* folder) {
  if (!IsOpen()) return -1;
  if (m_bViaLink) return LinkSetCurrentDirectory(m_pLink, folder);
  return OTDRCOMSetCurrentDirectory(m_hComDev, folder);
}

namespace {

// Empty parts are dropped, so "/A//B/" gives A and B, and "/" gives nothing. With no slash left,
// cut becomes the size and start passes it, which ends the loop.
std::vector<std::string> SlashComponents(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t cut = path.find('/', start);
    if (cut == std::string::npos) cut = path.size();
    if (cut > start) parts.push_back(path.substr(start, cut - start));
    start = cut + 1;
  }
  return parts;
}

}  // namespace

// Tries the whole path in one command and walks there level by level if that is refused as
// invalid. The path is taken from the root, with or without a leading slash. A 0 means that the
// folder was read back and matches.
int32_t COtdrConnection::EnterFolder(const std::string& path) {
  if (!IsOpen()) return -1;
  const std::vector<std::string> target = SlashComponents(path);
  std::string wanted;
  for (const std::string& p : target) wanted += "/" + p;
  if (wanted.empty()) wanted = "/";
  auto current = [this] {
    char text[kTextCapacity] = {};
    return GetCurrentDirectory(text, sizeof text) == 0 ? std::string(text) : std::string();
  };
  int32_t status = SetCurrentDirectory(wanted.c_str());
  if (status == OTDRCOM_ERR_INVALID_COMMAND) {
    // The path does not fit the command: up to the common part, then down one level at a time.
    const std::vector<std::string> have = SlashComponents(current());
    // From /A/B/C to /A/D one part is common: two steps up, then one down into D. Names are
    // compared without regard to case.
    size_t common = 0;
    while (common < have.size() && common < target.size() &&
           strcasecmp(have[common].c_str(), target[common].c_str()) == 0)
      ++common;
    status = 0;
    for (size_t i = common; i < have.size() && status == 0; ++i) status = SetCurrentDirectory("..");
    for (size_t i = common; i < target.size() && status == 0; ++i) status = SetCurrentDirectory(target[i].c_str());
  }
  if (status != 0) return status;
  // The folder is read back even when each command succeeded. A failed read gives an empty string,
  // which cannot match because wanted holds at least "/".
  return strcasecmp(current().c_str(), wanted.c_str()) == 0 ? 0 : -1;
}

// Sends the bytes as they are, so callers add their own line ends. The length is passed along, so
// settings data with zero bytes in it is not cut short.
int32_t COtdrConnection::SendText(const std::string& text) {
  return OTDRCOMSendMessage(m_hComDev, text.data(), static_cast<uint32_t>(text.size()));
}

int32_t COtdrConnection::MakeDirectory(const char* folder) {
  if (!IsOpen()) return -1;
  if (m_bViaLink) return LinkMakeDirectory(m_pLink, folder);
  if (!folder || !*folder) return kLinkBadArgument;
  // The name is put between quotes inside the command text, so it is checked before that; a
  // refused name sends nothing.
  if (!IsSafeInstrumentName(folder)) return OTDRCOM_ERR_INVALID_COMMAND;
  return SendText(std::string("MMEM:MDIR \"") + folder + "\"\r\n\r\n");
}

int32_t COtdrConnection::DeleteFile(const char* name) {
  if (!IsOpen() || !name) return -1;
  if (m_bViaLink) return LinkDeleteFile(m_pLink, name);
  return OTDRCOMDeleteFile(m_hComDev, name);
}

int32_t COtdrConnection::GetFile(const char* name, const char* localPath) {
  if (!IsOpen()) return -1;
  if (m_bViaLink) return LinkGetFile(m_pLink, name, localPath, name && *name ? "MF" : "OTDR");
  return OTDRCOMGetOTDRFile(m_hComDev, name, localPath);
}

// The size is checked before anything is sent: -3 means that the file cannot be opened, -4 that
// its size is unknown or above the limit. The file is closed again because the transfer calls take
// its path.
int32_t COtdrConnection::SendFile(const char* localPath, const char* name) {
  if (!IsOpen()) return -1;
  std::FILE* f = localPath ? std::fopen(localPath, "rb") : nullptr;
  if (!f) return -3;
  const bool seekable = std::fseek(f, 0, SEEK_END) == 0;
  const long size = seekable ? std::ftell(f) : -1;
  std::fclose(f);
  if (size < 0 || size > static_cast<long>(kMaxSendFileBytes)) return -4;
  if (m_bViaLink) return LinkSendFile(m_pLink, localPath, name, "MF");
  return OTDRCOMSendOTDRFile(m_hComDev, localPath, name);
}

// Decides for both SendSettings and ReceiveSettings whether settings travel as a block or by way
// of a file. With version 2.4 a handheld uses the block and a bench instrument the file.
bool COtdrConnection::NewSerialFirmware() {
  const bool handheld = IsTivaOtdr() != 0;
  return (handheld && IsFirmwareAtLeast(2.3)) || (!handheld && IsFirmwareAtLeast(2.5)) ||
         IsPelorinMF();
}

int32_t COtdrConnection::SendSettings(const char* localPath) {
  if (!IsOpen()) return -1;
  if (m_bViaLink) return LinkSendSettings(m_pLink, localPath, "OTDR");
  if (NewSerialFirmware()) {
    std::FILE* f = localPath ? std::fopen(localPath, "rb") : nullptr;
    if (!f) return -3;
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    if (size < 0 || size > static_cast<long>(kSerialSettingsBytes)) {
      std::fclose(f);
      return -4;
    }
    const std::string digits = std::to_string(size);
    // A file of 1234 bytes is announced as "SYST:SET #41234", the same block form that BlockData
    // reads.
    std::string message = "SYST:SET #" + std::to_string(digits.size()) + digits;
    const size_t headerLength = message.size();
    message.resize(headerLength + static_cast<size_t>(size));
    const size_t got = std::fread(message.data() + headerLength, 1, static_cast<size_t>(size), f);
    std::fclose(f);
    // The header already declares the full size, so after a short read nothing is sent.
    if (got < static_cast<size_t>(size)) return -1;
    message += "\r\n";
    return SendText(message) < 0 ? -1 : 0;
  }
  // Older firmware takes the settings as a file: an old copy is removed, the new one sent, and
  // *RCL 5 makes the instrument load it. The result of the delete is ignored, since there may be
  // no old copy.
  DeleteFile("SET5.SET");
  const int32_t sent = SendFile(localPath, "SET5.SET");
  if (sent < 0) return sent;
  return SendText("*RCL 5\r\n\r\n") < 0 ? -1 : 0;
}

int32_t COtdrConnection::ReceiveSettings(const char* localPath) {
  if (!IsOpen()) return -1;
  if (m_bViaLink) return LinkReceiveSettings(m_pLink, localPath, "OTDR", 5);
  if (NewSerialFirmware()) {
    if (SendText("SYST:SET?\r\n\r\n") < 0) return -1;
    std::vector<char> answer(kSerialSettingsBytes, 0);
    uint32_t length = kSerialSettingsBytes;
    const OtdrStatus s = OTDRCOMReceiveMessageResponse(m_hComDev, answer.data(), &length);
    if (s == -4) return s;
    // Leaves the last byte of the buffer out, whatever length was reported.
    length = std::min(length, kSerialSettingsBytes - 1);
    if (length < 1) return -2;
    // The instrument sends the settings as a block; the file holds only its data.
    uint32_t offset = 0, dataLength = 0;
    BlockData(answer.data(), length, &offset, &dataLength);
    // Opened only once an answer is there, so a failed reception does not empty an existing file.
    std::FILE* f = localPath ? std::fopen(localPath, "wb") : nullptr;
    if (!f) return -3;
    const size_t written = std::fwrite(answer.data() + offset, 1, dataLength, f);
    // Buffered bytes may be written only at the close, so a full disk can show up here first.
    const bool closed = std::fclose(f) == 0;
    return written == dataLength && closed ? 0 : -3;
  }
  // The instrument first saves its state in register 5, and the resulting file is then fetched;
  // its name differs between handheld and other models.
  if (SendText("*SAV 5\r\n\r\n") < 0) return -1;
  return GetFile(IsTivaOtdr() ? "SET5.SET" : "5.SET", localPath);
}

// ---- Keyboard mode -------------------------------------------------------------------------

int32_t COtdrConnection::BeginKeyboardMode() {
  if (!IsOpen()) return -1;
  // Keyboard mode exists here for handhelds only; 1 means that it does not apply, as opposed to -1
  // for no connection.
  if (m_nKind != OTDR_KIND_HANDHELD) return 1;
  SendText("KEYB\r\n\r\n");
  return 0;
}

int32_t COtdrConnection::EndKeyboardMode() {
  if (!IsOpen()) return -1;
  if (m_nKind != OTDR_KIND_HANDHELD) return 1;
  // From version 2.8 on, control-Z ends the mode; before that '#' does, which is why TranslateKey
  // must not send '#' to older firmware.
  SendText(IsFirmwareAtLeast(2.8) ? "\x1a\r\n\r\n" : "#\r\n\r\n");
  return 0;
}

// Turns a virtual key code and the modifier bits into the bytes to send. An empty result means
// that the key has no equivalent. The order of the tests matters, because the last part takes
// whatever code is left.
std::string TranslateKey(uint32_t vk, uint32_t modifiers, bool oldFirmware) {
  const bool shift = (modifiers & kKeyShift) != 0;
  const bool caps = (modifiers & kKeyCapsLock) != 0;
  const std::string esc = "\x1b";
  switch (vk) {
    case 45: case 36: case 33: case 34: case 46: case 35: case 9: case 12: case 18: case 19:
    case 145: case 41: case 42: case 43: case 44:
      return {};
    case 38: return esc + "[A";
    case 40: return esc + "[B";
    case 39: return esc + "[C";
    case 37: return esc + "[D";
    case 13: return "\r";
    case 8: return "\b";
    default: break;
  }
  // The string is indexed from code 106, so 109 gives '-'.
  if (vk >= 106 && vk <= 111) return std::string(1, "*+_-./"[vk - 106]);
  if (vk >= 96 && vk <= 105) {
    // With Num Lock 101 gives '5'. Without it 8, 2, 6 and 4 on the pad act as the cursor keys, and
    // the other digits send nothing.
    if (modifiers & kKeyNumLock) return std::string(1, static_cast<char>('0' + vk - 96));
    switch (vk - 96) {
      case 8: return esc + "[A";
      case 2: return esc + "[B";
      case 6: return esc + "[C";
      case 4: return esc + "[D";
      default: return {};
    }
  }
  // Shift and Caps Lock cancel each other: either one alone gives a capital, both or neither a
  // small letter.
  if (vk >= 'A' && vk <= 'Z')
    return std::string(1, static_cast<char>(shift != caps ? vk : vk - 'A' + 'a'));
  // Code 112 gives escape, '0' and 'P'; 113 ends in 'Q', and so on upwards.
  if (vk >= 112 && vk <= 135) return esc + "0" + static_cast<char>(vk - 32);
  // Moves the high codes onto the character range: 186 becomes 58, which gives ';' without Shift
  // and stays ':' with it.
  uint32_t c = vk > 128 ? vk - 128 : vk;
  if (!shift) {
    if (c >= 58 && c <= 64) c = static_cast<unsigned char>(";=,-./`"[c - 58]);
    else if (c == 94) c = '\'';
  } else {
    if (c >= '0' && c <= '9') {
      c = static_cast<unsigned char>(")!@#$%^&*("[c - '0']);
      if (c == '#' && oldFirmware) c = '_';  // '#' would end the keyboard mode
    } else if (c == 59) c = '+';
    else if (c == 61) c = '_';
    else if (c == 64) c = '~';
    else if (c == 94) c = '"';
  }
  return std::string(1, static_cast<char>(c & 0xFF));
}

// Returns 1 for a key that sends nothing and a negative status as soon as a send fails. The
// version tested must stay the same as in EndKeyboardMode, since it decides whether '#' can be
// typed.
int32_t COtdrConnection::SendKey(uint32_t virtualKey, uint32_t repeat, uint32_t, uint32_t modifiers,
                                 const char*) {
  if (!IsOpen()) return -1;
  const std::string bytes = TranslateKey(virtualKey, modifiers, !IsFirmwareAtLeast(2.8));
  if (bytes.empty()) return 1;
  repeat = std::min(repeat, kMaxKeyRepeat);
  int32_t status = 0;
  for (uint32_t i = 0; i < repeat; ++i) {
    status = SendText(bytes);
    if (status < 0) return status;
  }
  return status;
}

// Blocks the caller until the instrument answers again, for at least ten seconds. The work goes on
// in the instrument, so the only sign of its end is that a query no longer times out.
int32_t COtdrConnection::ReclaimSpace() {
  if (!IsOpen()) return -1;
  if (m_nKind != OTDR_KIND_HANDHELD) return 1;
  SendText("MMEM:FREE\r\n\r\n");
  for (int round = 0; round < kReclaimRounds; ++round) {
    otdr::io::sleepMs(kReclaimWaitMs);  // the instrument is deaf until the space is reclaimed
    int32_t number = 0;
    char text[256] = {};
    // Any status but a timeout ends the wait with success, because even an error shows that the
    // instrument is listening again.
    if (OTDRCOMGetLatestSystemError(m_hComDev, &number, text, sizeof text) != OTDRCOM_ERR_TIMEOUT) return 0;
  }
  return OTDRCOM_ERR_TIMEOUT;  // it never answered again
}

} // namespace kalviro
