// Link records, opening, identification, mainframe routing, framing and exchanges.
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "instrument/link/LinkInternal.h"
#include "instrument/link/LinkTime.h"
#include "instrument/link/OtdrLink.h"
#include "instrument/link/TcpTransport.h"
#include "instrument/link/UsbTransport.h"

namespace kalviro {
namespace {

using namespace link_detail;

// Creates USB and LAN links, identifies the instrument behind them and carries commands and
// answers over the link's transport. The usual order is create, open, identify, exchange, close;
// identification stores the application list and, for a mainframe, builds the map that later gives
// commands their "APPLn:" prefix. LinkRequest joins the two halves of an exchange, SendCommand and
// LinkReadAnswer, and repeats them on failure. Between them they keep a count of answers still
// owed, so that a late answer is not read as the next command's. Busy flags and the last status
// live in the link, while the large answer buffer is shared by all links.
constexpr int32_t kRetryPauseMs = 500;
constexpr int32_t kLateGapMs = 100;  // a late answer is read whole once it has begun

// Looked for as plain substrings of the instrument's application list. LinkBuildCommandRouting
// walks them in this order and fills at most five slots.
const char* const kAppNames[] = {"MF", "OTDR", "FM", "PM", "WDM", "PMD"};

// Command beginnings that go to the OTDR application; the list below holds those for the
// mainframe's own. LinkFindRoute compares them with the start of a command, without regard to
// case, so a new entry must not also fit commands meant for the other application.
const char* const kOtdrHeaders[] = {
    "FIB:REFR", "DET", "AVER", "SPAN", "START", "MARK", "WAV", "RANGE:", "PULS:WIDT", "HCOPY:",
    "INIT", "MMEM:LOAD:STAT", "MMEM:LOAD:TRAC", "MMEM:NAME", "MMEM:STOR:STAT", "MMEM:STOR:TRAC",
    "PROG:", "SENS:", "ABOR", "CALC:MATH:EXPR:SPL", "CALC:MATH:EXPR:REFL", "TRAC:", "WAV:AVA",
    "TRAC:POIN", "SYST:SET"};
const char* const kMfHeaders[] = {
    "SYST:COMM:", "SYST:TIME", "SYST:DATE", "IDN?", "MMEM:MSIS", "MMEM:MDIR", "KEYB", "MMEM:CAT",
    "MMEM:CDIR", "MMEM:DEL", "MMEM:FREE", "MMEM:LOAD:FILE", "MMEM:SAVE:FILE", "DISP:BRIG",
    "DISP:ENAB"};

// One buffer for the whole program: identification, the application query and the error query all
// write here. Text needed after the next exchange must be copied out first, as LinkIdentify does
// with the identity.
alignas(8) char g_linkBuffer[kLinkBufferSize];

// Bounded copy that always terminates.
void CopyText(char* out, uint32_t capacity, const char* text) {
  if (!out || capacity == 0) return;
  // At most capacity - 1 characters are taken, so a capacity of 4 turns "OTDR" into "OTD" and the
  // closing zero. A null text gives an empty one.
  const size_t n = text ? strnlen(text, capacity - 1) : 0;
  std::memcpy(out, text, n);
  out[n] = 0;
}

// The number of the application whose name starts at `pos` in the answer: the single digit
// four characters before it; -1 when there is none.
int32_t AppNumberAt(const char* answer, size_t pos) {
  // In "3 - OTDR" the name starts at 4, so the character at 0 is read and the result is 3. Only
  // that one character counts: "12 - OTDR" gives 2. A name nearer the start than four characters
  // has no such place and gives -1.
  if (pos < 4) return -1;
  const unsigned char c = static_cast<unsigned char>(answer[pos - 4]);
  return std::isdigit(c) ? c - '0' : -1;
}

// Sends bytes as they are: no route prefix, no added line end, no settling of late answers. Every
// transport failure becomes OTDRCOM_ERR_DISCONNECTED; setting lastStatus is left to the caller.
int16_t WriteLine(OtdrLink* link, const char* bytes, uint32_t length, int32_t writeTimeoutMs) {
  link->state->writing = 1;
  const int32_t code = link->transport->Write(bytes, length, 0, writeTimeoutMs);
  link->state->writing = 0;
  return static_cast<int16_t>(code == 0 ? 0 : OTDRCOM_ERR_DISCONNECTED);
}

// The out pointer stays null until the link is complete, so a caller never holds a half-built one.
// The caller owns the result and gives it back through LinkClose.
int16_t CreateLink(OtdrLink** out, uint16_t kind) {
  if (!out) return kLinkBadArgument;
  *out = nullptr;
  auto* link = new (std::nothrow) OtdrLink;
  if (!link) return OTDRCOM_ERR_OUT_OF_MEMORY;
  // make_unique throws when memory runs out. The exception is turned into a status here, and
  // deleting the link also frees the parts already made.
  try {
    if (kind == kTransportUsb) link->transport = std::make_unique<CUsbTransport>();
    else link->transport = std::make_unique<CTcpTransport>();
    link->identity = std::make_unique<OtdrIdentity>();
    link->state = std::make_unique<OtdrLinkState>();
  } catch (...) {
    delete link;
    return OTDRCOM_ERR_OUT_OF_MEMORY;
  }
  link->connectionKind = kind;
  *out = link;
  return 0;
}

} // namespace

char* LinkBuffer() { return g_linkBuffer; }
// Clears only the first kLinkClearSize bytes, which need not be the whole buffer.
void ClearLinkBuffer() { std::memset(g_linkBuffer, 0, kLinkClearSize); }

// Frees the parts but not the link itself. Afterwards LinkIsOpen gives 0 and LinkIsBusy gives 1,
// because the state is gone.
void OtdrLink::Release() {
  transport.reset();
  state.reset();
  identity.reset();
}

bool IsSafeInstrumentName(const char* name) {
  // Names are placed between quotes in a command line that ends with a newline: a quote would
  // close the name early, and a line break would end the command and start another. Null is
  // refused, an empty name passes.
  return name && !std::strpbrk(name, "\"\r\n");
}

// ---- Creation and opening ----------------------------------------------------------------

int16_t LinkCreateUsb(OtdrLink** out) { return CreateLink(out, kTransportUsb); }
int16_t LinkCreateLan(OtdrLink** out) { return CreateLink(out, kTransportTcp); }

// Gives the link as the result and the status on the side; status may be null, and a null link
// means that creation failed.
OtdrLink* LinkCreateUsbWrapper(int16_t* status) {
  OtdrLink* link = nullptr;
  const int16_t s = LinkCreateUsb(&link);
  if (status) *status = s;
  return link;
}

OtdrLink* LinkCreateLanWrapper(int16_t* status) {
  OtdrLink* link = nullptr;
  const int16_t s = LinkCreateLan(&link);
  if (status) *status = s;
  return link;
}

int16_t LinkOpenUsb(OtdrLink* link, uint32_t vendorId, uint32_t productId) {
  // The open flag goes up before the first write. If that write fails, the link still counts as
  // open, so LinkClose will say goodbye and close the transport.
  if (!Usable(link)) return OTDRCOM_ERR_BAD_HANDLE;
  LinkOpenRecord record;
  record.connectionKind = kTransportUsb;
  record.usb.vendorId = vendorId;
  record.usb.productId = productId;
  record.usb.uniqueId = link->usbDevice;
  record.usb.defaultInterface = 1;
  link->lastStatus = 0;
  if (link->transport->Open(record) != 0) {
    link->lastStatus = OTDRCOM_ERR_NOT_OPEN;
    return OTDRCOM_ERR_NOT_OPEN;
  }
  link->state->open = 1;
  if (WriteLine(link, "\r\n\r\n", 4, -1) != 0) return OTDRCOM_ERR_TRANSMIT;
  std::snprintf(link->text, sizeof link->text, "USB open (%d).", link->lastStatus);
  return 0;
}

int16_t LinkOpenTcp(OtdrLink* link, const char* host, const char* port) {
  if (!Usable(link)) return OTDRCOM_ERR_BAD_HANDLE;
  if (!host || !*host || !port || !*port) return kLinkBadArgument;
  // The host and port form of opening exists only on the TCP transport, so a link made for USB is
  // turned away here before anything is sent.
  auto* tcp = dynamic_cast<CTcpTransport*>(link->transport.get());
  if (!tcp) return kLinkBadArgument;
  link->lastStatus = 0;
  if (tcp->Connect(host, port) != 0) return OTDRCOM_ERR_NOT_OPEN;
  link->state->open = 1;
  if (WriteLine(link, "\r\n\r\n", 4, -1) != 0) return OTDRCOM_ERR_TRANSMIT;
  std::snprintf(link->text, sizeof link->text, "TCP open connection (%d).", link->lastStatus);
  return link->lastStatus;
}

// ---- Identification and routing ---------------------------------------------------------

int16_t LinkIdentify(OtdrLink* link) {
  if (!Usable(link)) return OTDRCOM_ERR_BAD_HANDLE;
  // Must come first: it selects the mainframe's application before *IDN? is asked, and it stores
  // the application list that the routing below is built from.
  int16_t status = LinkSelectMainframeApp(link);
  if (status != 0) return status;
  char* answer = LinkBuffer();
  // The shared buffer may still hold the application list from the step above. Emptying it keeps
  // that text from passing for an identity if nothing is written.
  answer[0] = 0;
  status = LinkRequest(link, "*IDN?", answer, kLinkBufferSize, kAttempts, -1, kFirstMs, kGapMs);
  if (status != 0) return status;
  if (!answer[0]) return OTDRCOM_ERR_NO_RESPONSE;

  OtdrIdentity& id = *link->identity;
  id.kind = std::strstr(answer, "Netrondel, Mainframe") ? OTDR_KIND_MAINFRAME : OTDR_KIND_UNKNOWN;
  id.revision = 0.0;
  if (id.kind == OTDR_KIND_MAINFRAME) {
    // For "SW_Rev: 2.8" the label takes seven characters and the blank one, so the number is read
    // from offset 8 and gives 2.8. Without the label, or with nothing behind it, the revision
    // stays 0.0.
    if (const char* rev = std::strstr(answer, "SW_Rev:")) {
      // The label and one more character are skipped; never beyond the answer's end.
      if (strnlen(rev, 8) == 8) id.revision = std::atof(rev + 8);
    }
  }
  CopyText(id.identity, sizeof id.identity, answer);
  char name[OtdrIdentity::kIdentityChars + 1];
  CopyText(name, sizeof name, id.identity);
  // Only the part before the first comma goes into the link's display text; the identity field
  // keeps the longer answer, which LinkGetName returns.
  if (char* comma = std::strchr(name, ',')) *comma = 0;

  // The routing is built once per link, and a repeated identification keeps the map it has. If
  // building fails, the map is dropped, so the next identification tries again.
  if (id.kind == OTDR_KIND_MAINFRAME && !id.map) {
    status = LinkBuildCommandRouting(link);
    if (status != 0) return status;
  }
  const uint16_t kind = link->transport->Kind();
  if (kind == kTransportTcp)
    std::snprintf(link->text, sizeof link->text, "LAN open to '%s(%.2f)'", name, id.revision);
  else if (kind == kTransportUsb)
    std::snprintf(link->text, sizeof link->text, "USB open to '%s(%.2f)'", name, id.revision);
  else
    CopyText(link->text, sizeof link->text, "Open failed");
  return 0;
}

int16_t LinkQueryApplications(OtdrLink* link, char* buffer, uint32_t capacity) {
  return LinkRequest(link, "APPL?\n", buffer, capacity, kAttempts, -1, kFirstMs, kGapMs);
}

int16_t LinkSelectMainframeApp(OtdrLink* link) {
  if (!Usable(link)) return OTDRCOM_ERR_BAD_HANDLE;
  OtdrIdentity& id = *link->identity;
  char* answer = LinkBuffer();
  // Once a list has been stored the instrument is not asked again; the stored copy takes the same
  // path through the checks below.
  if (id.applications[0]) {
    CopyText(answer, kLinkBufferSize, id.applications);
  } else {
    answer[0] = 0;
    const int16_t status = LinkQueryApplications(link, answer, kLinkBufferSize);
    if (status != 0) return status;
  }
  // An empty answer is no failure: no application is selected and the stored list stays empty. An
  // instrument that then identifies itself as a mainframe fails in LinkBuildCommandRouting, which
  // needs the list.
  if (!answer[0]) return 0;
  static const struct {
    const char* text;
    int16_t status;
  } kHeld[] = {{"ERR_NRD_LAN_ACTIVE", OTDRCOM_ERR_MF_HELD_BY_LAN},
               {"ERR_NRD_USB_ACTIVE", OTDRCOM_ERR_MF_HELD_BY_USB},
               {"ERR_NRD_RS232_ACTIVE", OTDRCOM_ERR_MF_HELD_BY_RS232}};
  // Instead of a list, the instrument may report that another connection holds it. Returning
  // before the list is stored means that the next call asks again.
  for (const auto& h : kHeld) {
    if (std::strstr(answer, h.text)) {
      link->lastStatus = h.status;
      return h.status;
    }
  }
  const char* mf = std::strstr(answer, "MF");
  if (!mf || mf - answer <= 2) return OTDRCOM_ERR_RECEIVE;
  const int32_t number = AppNumberAt(answer, static_cast<size_t>(mf - answer));
  if (number < 0) return OTDRCOM_ERR_RECEIVE;
  // Kept before the send: the shared buffer is not touched by it, but keep the order plain.
  CopyText(id.applications, sizeof id.applications, answer);
  char line[32];
  // The line begins with "APPL", which LinkFindRoute leaves alone, so no second prefix is put in
  // front of it. With number 1 it selects by "APPL1".
  std::snprintf(line, sizeof line, "%s%d\n", "APPL", number);
  int16_t result = 0;
  if (LinkSendCommand(link, line, -1, "UNKNOWN") != 0) result = link->lastStatus;
  return result;
}

int16_t LinkBuildCommandRouting(OtdrLink* link) {
  if (!Usable(link)) return OTDRCOM_ERR_BAD_HANDLE;
  OtdrIdentity& id = *link->identity;
  if (!id.map) {
    id.map.reset(new (std::nothrow) CommandRoutingMap);
    if (!id.map) return OTDRCOM_ERR_OUT_OF_MEMORY;
  }
  // Without a list there are no numbers to route to. The map is removed, not left empty, because
  // LinkIdentify takes an existing map as finished.
  if (!id.applications[0]) {
    id.map.reset();
    return -1;
  }
  id.appCount = 0;
  for (auto& slot : id.apps) slot = OtdrAppSlot{};
  int32_t mfNumber = -1, otdrNumber = -1;
  for (const char* name : kAppNames) {
    const char* at = std::strstr(id.applications, name);
    // A name missing from the list, or too near its start to have a number before it, is passed
    // over; its application then has no slot.
    if (!at || at - id.applications <= 3) continue;
    const int32_t number = AppNumberAt(id.applications, static_cast<size_t>(at - id.applications));
    if (number < 0) continue;
    // The slots end at five, so a sixth application found is refused before anything is written
    // past them, and the map is dropped.
    if (id.appCount >= 5) {
      id.map.reset();
      return kLinkBadArgument;
    }
    OtdrAppSlot& slot = id.apps[id.appCount++];
    CopyText(slot.name, sizeof slot.name, name);
    slot.number = number;
    if (std::strcmp(name, "MF") == 0) mfNumber = number;
    if (std::strcmp(name, "OTDR") == 0) otdrNumber = number;
  }
  id.map->clear();
  // An application that was not found keeps the number -1 in the map. LinkFindRoute skips such
  // entries, so these commands go out without a prefix.
  for (const char* h : kOtdrHeaders) id.map->emplace(h, otdrNumber);
  for (const char* h : kMfHeaders) id.map->emplace(h, mfNumber);
  return 0;
}

int32_t LinkFindApplication(const OtdrLink* link, const char* name) {
  if (!link || !link->identity || !name || !*name) return -1;
  const OtdrIdentity& id = *link->identity;
  for (int32_t i = 0; i < id.appCount && i < 5; ++i)
    if (std::strcmp(id.apps[i].name, name) == 0) return id.apps[i].number;
  return -1;
}

int32_t LinkFindRoute(const OtdrLink* link, const char* command, int32_t* number) {
  // The result tells whether a route was found and number which one; number is -1 whenever the
  // result is 0. SendCommand looks only at number.
  if (number) *number = -1;
  if (!link || !link->identity || !command || !number) return 0;
  // Commands that begin with "app" already name or query an application, and the error query just
  // below goes out unprefixed too. A prefix from the map would change whom they address.
  if (strncasecmp(command, "app", 3) == 0) return 0;
  std::string lower(command);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower.find("syst:err?") != std::string::npos) return 0;
  const OtdrIdentity& id = *link->identity;
  if (id.kind != OTDR_KIND_MAINFRAME || !id.map) return 0;
  const size_t length = lower.size();
  for (const auto& [header, app] : *id.map) {
    if (header.empty()) continue;
    // The comparison covers the shorter of header and command, less its last character. The header
    // "RANGE:" therefore also takes "RANGE?": both are six long and the first five agree.
    const size_t n = std::min(header.size(), length);
    if (n == 0) continue;
    if (strncasecmp(header.c_str(), command, n - 1) == 0 && app != -1) {
      *number = app;
      return 1;
    }
  }
  return 0;
}

// ---- Framing and exchanges ---------------------------------------------------------------

namespace {

// A command is answered when its first '?' comes before its first blank (a '?' inside a
// quoted name does not ask anything).
bool IsQuery(const char* command) {
  const char* q = std::strchr(command, '?');
  const char* blank = std::strchr(command, ' ');
  return q && (!blank || q < blank);
}

// A query's answer is read; a read that gave up leaves the answer owed for a while.
void NoteRead(OtdrLink* link, int32_t code, int32_t firstMs, int32_t gapMs) {
  // Only a complete answer lowers the count. After a timeout the answer may still come, so a time
  // limit is set for it: with firstMs 5000 and gapMs 200 that is 5000 + 7 x 200 = 6400 ms from
  // now. Negative times count as zero.
  OtdrLinkState& st = *link->state;
  if (code == kTransportOk) {
    if (st.owedAnswers > 0) --st.owedAnswers;
  } else if (code == kTransportTimeout) {
    st.lateUntilMs = otdr::io::nowMs() + std::max(firstMs, 0) + 7 * std::max(gapMs, 0);
  }
}

// Takes in the late answers still owed (each read whole, bounded by their time) and what
// else waits on the line, so that the next answer read is the next command's own.
void SettleLine(OtdrLink* link) {
  OtdrLinkState& st = *link->state;
  static char scrap[4096];
  // Waits only while the time noted by the last timeout runs. When it is over, or nothing arrives,
  // the loop ends and the remaining debt is written off below.
  while (st.owedAnswers > 0) {
    const int64_t left = st.lateUntilMs - otdr::io::nowMs();
    if (left <= 0 || !link->transport->WaitPending(static_cast<int32_t>(left))) break;
    uint32_t count = 0;
    st.reading = 1;
    const int32_t code =
        link->transport->ReadAnswer(scrap, sizeof scrap, &count, static_cast<int32_t>(left), kLateGapMs);
    st.reading = 0;
    // A failed read that brought no bytes ends the wait. One that brought some is counted as an
    // owed answer and thrown away.
    if (code != kTransportOk && count == 0) break;
    --st.owedAnswers;
  }
  // Whatever has not come by now is no longer waited for, and DropPending discards what is left on
  // the line. A caller must therefore read a query's answer before sending its next command, or
  // lose it.
  st.owedAnswers = 0;
  link->transport->DropPending();
}

// A command line; a query counts as owed until its answer is read. settle: not for the
// repeat of a query, whose late first answer is its answer too.
int32_t SendCommand(OtdrLink* link, const char* command, int32_t writeTimeoutMs, const char* application,
                    bool settle) {
  if (!Usable(link)) return OTDRCOM_ERR_BAD_HANDLE;
  if (!command) return kTransportBadArgument;
  if (settle) SettleLine(link);
  int32_t number = -1;
  // A named application is looked up in the slots only; if it has none, the command goes out
  // unprefixed and the header map is not tried. Null or "UNKNOWN" lets the map decide.
  if (application && std::strcmp(application, "UNKNOWN") != 0) number = LinkFindApplication(link, application);
  else LinkFindRoute(link, command, &number);
  std::string line;
  if (number >= 0) {
    // With number 2, "ABOR" becomes "APPL2:ABOR" and a newline. lastApp changes only when a prefix
    // is written.
    line = "APPL" + std::to_string(number) + ":" + command + "\n";
    link->lastApp = static_cast<uint16_t>(number);
  } else {
    line = std::string(command) + "\n";
  }
  link->state->writing = 1;
  const int32_t code = link->transport->Write(line.data(), static_cast<uint32_t>(line.size()), 0,
                                              writeTimeoutMs);
  link->state->writing = 0;
  // An answer is owed only if the query really went out; counting a failed write would make the
  // next command wait for nothing.
  if (code != 0) link->lastStatus = OTDRCOM_ERR_DISCONNECTED;
  else if (IsQuery(command)) link->state->owedAnswers++;
  return code;
}

}  // namespace

int32_t LinkSendCommand(OtdrLink* link, const char* command, int32_t writeTimeoutMs,
                        const char* application) {
  return SendCommand(link, command, writeTimeoutMs, application, true);
}

// Writes header and data one after the other exactly as given: no prefix, no line end and no
// settling, so the header must be complete. If the header fails, the data is not sent. The result
// is the transport's code or kTransportBadArgument, while lastStatus gets the OTDRCOM value.
int32_t LinkSendTwoParts(OtdrLink* link, const char* header, const void* data, uint32_t length,
                         int32_t writeTimeoutMs) {
  if (!Usable(link) || !header || !header[0] || !data) return kTransportBadArgument;
  link->state->writing = 1;
  int32_t code = link->transport->Write(header, static_cast<uint32_t>(std::strlen(header)), 0,
                                        writeTimeoutMs);
  link->state->writing = 0;
  if (code != 0) {
    link->lastStatus = OTDRCOM_ERR_DISCONNECTED;
    return code;
  }
  link->state->writing = 1;
  code = link->transport->Write(data, length, 0, writeTimeoutMs);
  link->state->writing = 0;
  if (code != 0) link->lastStatus = OTDRCOM_ERR_DISCONNECTED;
  return code;
}

// On entry length is the buffer's capacity, on return the number of bytes received, also after a
// failed read. The result is the transport's code and lastStatus is left alone; LinkRequest
// translates it.
int32_t LinkReadAnswer(OtdrLink* link, char* buffer, uint32_t* length, int32_t firstMs, int32_t gapMs) {
  if (!Usable(link)) return OTDRCOM_ERR_BAD_HANDLE;
  if (!buffer || !length) return kTransportBadArgument;
  link->state->reading = 1;
  uint32_t count = 0;
  const int32_t code = link->transport->ReadAnswer(buffer, *length, &count, firstMs, gapMs);
  *length = count;
  link->state->reading = 0;
  NoteRead(link, code, firstMs, gapMs);
  return code;
}

int32_t LinkReadBlock(OtdrLink* link, char* buffer, uint32_t* length, uint32_t trailer,
                      int32_t firstMs, int32_t gapMs) {
  if (!Usable(link) || !buffer || !length) return kTransportBadArgument;
  link->state->reading = 1;
  uint32_t received = 0, declared = 0;
  const int32_t code = link->transport->ReadBlock(buffer, *length, &received, &declared, trailer,
                                                  firstMs, gapMs);
  link->state->reading = 0;
  NoteRead(link, code, firstMs, gapMs);
  // On success length becomes the size the block declared, not the count received; on each failure
  // it becomes 0, so a partial block is not taken for data.
  switch (code) {
    case kTransportOk:
      link->lastStatus = 0;
      *length = declared;
      break;
    case kTransportTimeout: link->lastStatus = OTDRCOM_ERR_TIMEOUT; *length = 0; break;
    case kTransportLost: link->lastStatus = OTDRCOM_ERR_DISCONNECTED; *length = 0; break;
    case kTransportTooSmall: link->lastStatus = OTDRCOM_ERR_BUFFER_TOO_SMALL; *length = 0; break;
    default: link->lastStatus = -1; *length = 0; break;
  }
  return code;
}

int16_t LinkRequest(OtdrLink* link, const char* command, char* buffer, uint32_t capacity,
                    uint32_t attempts, int32_t writeTimeoutMs, int32_t firstMs, int32_t gapMs) {
  if (!Usable(link)) return OTDRCOM_ERR_BAD_HANDLE;
  // With no attempts nothing is sent, the buffer is untouched and the result is still 0.
  if (attempts == 0) return 0;
  int16_t status = 0;
  for (uint32_t attempt = 0; attempt < attempts; ++attempt) {
    bool succeeded = false;
    // Only the first try settles the line. If it times out and the repeat is sent, two answers are
    // owed; the late first one then serves the repeat and leaves one owed, which the next command
    // takes in before it is sent.
    if (SendCommand(link, command, writeTimeoutMs, "UNKNOWN", attempt == 0) != 0) {
      status = OTDRCOM_ERR_DISCONNECTED;
      link->lastStatus = status;
    } else {
      uint32_t length = capacity;
      const int32_t code = LinkReadAnswer(link, buffer, &length, firstMs, gapMs);
      switch (code) {
        case kTransportOk: succeeded = true; status = 0; break;
        case kTransportTimeout:
          // Clears the input before the repeat but leaves the owed count as it is, since the
          // answer may arrive after the flush.
          link->transport->FlushInput();
          status = OTDRCOM_ERR_TIMEOUT;
          break;
        case kTransportOverrun:
          link->transport->FlushInput();
          status = OTDRCOM_ERR_INCOMPLETE;
          break;
        case kTransportLost: status = OTDRCOM_ERR_DISCONNECTED; break;
        case kTransportTooSmall:  // a line longer than the transport can hold
          link->transport->FlushInput();
          status = OTDRCOM_ERR_BUFFER_TOO_SMALL;
          break;
        default:  // a failed read is never taken for an answer
          link->transport->FlushInput();
          status = -1;
          break;
      }
      link->lastStatus = status;
    }
    if (succeeded) break;
    // The pause follows each failed try, the last one too: three timeouts add 1500 ms to the
    // waiting itself. A lost connection ends the loop after one pause, as repeating cannot help
    // there.
    otdr::io::sleepMs(kRetryPauseMs);
    if (status == OTDRCOM_ERR_DISCONNECTED) break;
  }
  return status;
}

int16_t LinkGetSystemError(OtdrLink* link, int32_t* number, char* text, int32_t firstMs,
                           int32_t gapMs, uint32_t capacity) {
  if (!number || !text || capacity == 0) return kLinkBadArgument;
  text[0] = 0;
  *number = -1;
  if (!Usable(link)) return OTDRCOM_ERR_BAD_HANDLE;
  ClearLinkBuffer();
  // The query is sent once and only the reading is repeated, up to three times, so an answer that
  // misses the first wait can be caught by the next. Sending again would ask for a further error
  // entry.
  if (LinkSendCommand(link, "SYST:ERR?", -1, "UNKNOWN") != 0) {
    link->lastStatus = OTDRCOM_ERR_DISCONNECTED;
    return OTDRCOM_ERR_DISCONNECTED;
  }
  int16_t status = 0;
  for (int read = 0; read < 3; ++read) {
    uint32_t length = kLinkBufferSize;
    const int32_t code = LinkReadAnswer(link, LinkBuffer(), &length, firstMs, gapMs);
    if (code == kTransportOk) {
      status = 0;
      break;
    }
    if (code == kTransportOverrun) {
      link->transport->FlushInput();
      status = OTDRCOM_ERR_INCOMPLETE;
    } else if (code == kTransportTimeout) {
      status = OTDRCOM_ERR_TIMEOUT;
    } else {
      status = OTDRCOM_ERR_DISCONNECTED;
    }
    link->lastStatus = status;
    otdr::io::sleepMs(kRetryPauseMs);
    if (status == OTDRCOM_ERR_DISCONNECTED) break;
  }
  if (status != 0) return status;
  CopyText(text, capacity, LinkBuffer());
  *number = static_cast<int32_t>(std::strtol(LinkBuffer(), nullptr, 10));
  return 0;
}

int16_t LinkClearStatus(OtdrLink* link, int32_t application, int32_t writeTimeoutMs) {
  if (application < 0 || application > 7) return kLinkBadArgument;
  if (!Usable(link)) return OTDRCOM_ERR_BAD_HANDLE;
  char line[32];
  // The application is addressed directly, so this works without a routing map; application 2
  // gives "APPL2:*CLS". No answer is expected, so none is counted as owed.
  const int n = std::snprintf(line, sizeof line, "%s%d:%s%s\n", "APPL", application, "*", "CLS");
  link->lastApp = static_cast<uint16_t>(application);
  if (WriteLine(link, line, static_cast<uint32_t>(n), writeTimeoutMs) != 0) {
    link->lastStatus = OTDRCOM_ERR_DISCONNECTED;
    return OTDRCOM_ERR_DISCONNECTED;
  }
  return 0;
}

int16_t LinkFlushInput(OtdrLink* link, uint32_t repeats) {
  if (!Usable(link)) return OTDRCOM_ERR_BAD_HANDLE;
  int32_t code = 0;
  // Repeats are added to the first try: 0 flushes once, 2 at most three times. The first success
  // ends the loop.
  for (uint32_t i = 0; i <= repeats; ++i) {
    code = link->transport->FlushInput();
    if (code == 0) break;
  }
  if (code == kTransportLost) {
    link->lastStatus = OTDRCOM_ERR_DISCONNECTED;
    return OTDRCOM_ERR_DISCONNECTED;
  }
  if (code == kTransportFlushBusy) {
    link->lastStatus = -1;
    return -1;
  }
  if (code == 0) link->lastStatus = 0;
  return 0;
}

int16_t LinkShutdown(OtdrLink* link) {
  if (!Usable(link)) return OTDRCOM_ERR_BAD_HANDLE;
  link->state->closing = 1;
  // The result is not looked at: on a line that is already lost the goodbye fails, and the
  // transport must be closed all the same. It has to be sent before Close.
  link->transport->Write("BYE\n", 4, 0, -1);
  link->transport->Close();
  link->state->closing = 0;
  link->state->open = 0;
  return 0;
}

int16_t LinkClose(OtdrLink* link) {
  if (!link) return OTDRCOM_ERR_BAD_HANDLE;
  // The goodbye and the closing need the transport, so they come before Release. The link is
  // deleted here, and the caller's pointer must not be used afterwards.
  if (LinkIsOpen(link)) LinkShutdown(link);
  link->Release();
  delete link;
  return 0;
}

// ---- Queries of the link itself ----------------------------------------------------------

int32_t LinkIsOpen(const OtdrLink* link) { return link && link->state && link->state->open ? 1 : 0; }

int32_t LinkIsBusy(const OtdrLink* link) {
  // A missing link counts as busy, so that a caller who waits for 0 does not start work on it. The
  // flags are up only around the transport calls.
  if (!link || !link->state) return 1;
  const OtdrLinkState& s = *link->state;
  return s.closing || s.reading || s.writing ? 1 : 0;
}

int16_t LinkGetName(const OtdrLink* link, char* out, uint32_t capacity) {
  if (!out || capacity == 0) return kLinkBadArgument;
  if (!link || !link->identity) {
    out[0] = 0;
    return OTDRCOM_ERR_BAD_HANDLE;
  }
  CopyText(out, capacity, link->identity->identity);
  return 0;
}

int16_t LinkGetKind(const OtdrLink* link, uint16_t* kind) {
  if (!kind) return kLinkBadArgument;
  *kind = link && link->identity ? link->identity->kind : 0;
  return 0;
}

int32_t LinkScanDevices(OtdrLink* link, LinkScanRecord* record) {
  if (!Usable(link)) return OTDRCOM_ERR_BAD_HANDLE;
  return link->transport->ScanDevices(record);
}

int16_t LinkWaitMs(OtdrLink* link, int32_t ms) {
  // The link is only checked for null; it need not be open, and nothing is sent while waiting.
  if (!link) return OTDRCOM_ERR_BAD_HANDLE;
  otdr::io::waitMs(ms);
  return 0;
}

} // namespace kalviro
