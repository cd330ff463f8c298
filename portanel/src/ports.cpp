// The library state, handles and port records, open, close and release of ports.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "engine.h"
#include "otdr/io/clock.h"
#include "otdr/io/serial_port.h"
#include "otdr/io/socket.h"
#include "status.h"

namespace portanel {
namespace {

// Idle procedure of the client, called by every wait of the port layers.
OTDRCOMIdleProc gIdle = nullptr;
void* gIdleContext = nullptr;

// The procedure is looked up at call time, so ensureInit can install this once and setIdleProc can
// change the client's procedure later. With none set it reports 0.
int pumpMessages(void*) { return gIdle ? gIdle(gIdleContext) : 0; }

// A null source becomes an empty string, and text longer than size - 1 is cut. The result is
// terminated in both cases.
void copyText(char* dst, size_t size, const char* src) {
  std::snprintf(dst, size, "%s", src ? src : "");
}

}  // namespace

void setIdleProc(OTDRCOMIdleProc proc, void* context) {
  gIdle = proc;
  gIdleContext = context;
}

// Key by which registerComdev finds two names for one device. The number is formatted afresh, so
// "COM10" and "COM010" both give "com:10"; a path takes precedence over the number.
std::string PortRecord::deviceKey() const {
  if (!devicePath.empty()) return "path:" + devicePath;
  return "com:" + std::to_string(comNumber);
}

Library& Library::get() {
  static Library lib;
  return lib;
}

Library::Library() {}

// Later calls return at the flag, so live handles and the answer buffer survive repeated
// initialisation.
void Library::ensureInit() {
  std::lock_guard lock(mutex_);
  if (initialised_) return;
  initialised_ = true;
  for (auto& h : handles_) h.reset();
  for (auto& p : ports_) p.reset();
  answer_.assign(kAnswerBufferSize, '\0');
  otdr::io::setIdleFunction(pumpMessages, nullptr);
}

// Handle 0 is refused at once because registerComdev skips that id. The returned shared pointer
// keeps the Comdev alive even when release clears its slot meanwhile.
ComdevPtr Library::find(OTDRCOMHANDLE handle) {
  if (handle == 0) return nullptr;
  std::lock_guard lock(mutex_);
  for (auto& h : handles_)
    if (h && h->id == handle) return h;
  return nullptr;
}

// Copies the pointers under the lock, so the caller can walk the list without holding it.
std::vector<ComdevPtr> Library::handles() {
  std::lock_guard lock(mutex_);
  std::vector<ComdevPtr> out;
  for (auto& h : handles_)
    if (h) out.push_back(h);
  return out;
}

// Both free slots are looked for before either table is written, so a full table returns an error
// without leaving a half-registered handle. Non-socket handles with the same device key share one
// PortRecord, and with it the line, its settings and its busy flags.
int16_t Library::registerComdev(const char* upperName, const char* givenName, bool socket, const char* host,
                                const char* port, ComdevPtr* out) {
  std::lock_guard lock(mutex_);
  int slot = -1;
  for (int i = 0; i < kHandleSlots && slot < 0; ++i)
    if (!handles_[i]) slot = i;
  if (slot < 0) return OTDRCOM_ERR_NO_HANDLE;
  auto d = std::make_shared<Comdev>();

  std::shared_ptr<PortRecord> rec;
  PortRecord probe;
  if (!socket) {
    // COMn takes its number from all its digits (COM10 is port 10); /dev/ names are paths.
    if (std::strncmp(upperName, "COM", 3) == 0) {
      int32_t n = 0;
      const char* p = upperName + 3;
      bool digits = *p != '\0';
      for (; *p; ++p) {
        // The limit is tested before the multiplication: n can be at most 25500 there, giving
        // 255009 at most, so a long digit string cannot overflow.
        if (!std::isdigit(static_cast<unsigned char>(*p)) || n > 25500) {
          digits = false;
          break;
        }
        n = n * 10 + (*p - '0');
      }
      // Numbers outside 1 to 255 and malformed names become 0, which openIOPort answers with
      // OTDRCOM_ERR_AUTODETECT when there is no path.
      probe.comNumber = digits && n >= 1 && n <= 255 ? n : 0;
    } else {
      // The path is taken from givenName, since case matters in a device path.
      probe.devicePath = givenName;
    }
    for (auto& p : ports_)
      if (p && !p->isSocket && p->deviceKey() == probe.deviceKey()) rec = p;
  }
  if (!rec) {
    int pslot = -1;
    for (int i = 0; i < kPortSlots && pslot < 0; ++i)
      if (!ports_[i]) pslot = i;
    if (pslot < 0) return OTDRCOM_ERR_TOO_MANY_PORTS;
    rec = std::make_shared<PortRecord>();
    // -1 marks "no socket"; openIOPort connects only below 0 and release closes only from 0 up.
    rec->socket = -1;
    copyText(rec->name, sizeof rec->name, upperName);
    if (socket) {
      rec->isSocket = true;
      copyText(rec->host, sizeof rec->host, host);
      copyText(rec->port, sizeof rec->port, port);
    } else {
      rec->comNumber = probe.comNumber;
      rec->devicePath = probe.devicePath;
    }
    ports_[pslot] = rec;
  }
  // The new count doubles as this handle's sequence number: 1 for the first user, 2 for the
  // second. closeIOPort compares it with opener, where 0 means nobody.
  rec->useCount++;
  rec->logSwitch = *logFolder() != '\0';
  d->record = rec;
  d->sequence = rec->useCount;
  d->lastStatus = 0;
  // After the counter wraps round, 0 is skipped because find treats it as no handle.
  if (nextId_ == 0) nextId_ = 1;
  d->id = nextId_++;
  handles_[slot] = d;
  *out = d;
  return 0;
}

// The handle leaves the table first, so releasing it a second time gives OTDRCOM_ERR_BAD_HANDLE
// and cannot lower useCount twice. Only the last user tears down the line and frees the port slot.
int16_t Library::release(const ComdevPtr& d) {
  std::shared_ptr<PortRecord> rec;
  {
    std::lock_guard lock(mutex_);
    bool found = false;
    for (auto& h : handles_)
      if (h == d) {
        h.reset();
        found = true;
      }
    if (!found) return OTDRCOM_ERR_BAD_HANDLE;
    rec = d->record;
  }
  logMessage(*d, "COMDEV released");
  if (!rec) return OTDRCOM_ERR_CORRUPT_HANDLE;
  if (rec->useCount > 0) rec->useCount--;
  if (rec->useCount > 0) return 0;
  rec->routing.reset();
  rec->serial.reset();
  if (rec->socket >= 0) {
    otdr::io::sockClose(rec->socket);
    rec->socket = -1;
    rec->socketConnected = false;
  }
  std::lock_guard lock(mutex_);
  for (auto& p : ports_)
    if (p == rec) {
      p.reset();
      return 0;
    }
  return OTDRCOM_ERR_CORRUPT_HANDLE;
}

// A path set through setDevicePath wins; otherwise numbering shifts by one, so COM3 becomes
// /dev/ttyS2.
std::string Library::devicePathFor(int32_t comNumber) {
  std::lock_guard lock(mutex_);
  auto it = devices_.find(comNumber);
  if (it != devices_.end()) return it->second;
  return "/dev/ttyS" + std::to_string(comNumber - 1);
}

// A null or empty path removes the mapping and brings back the default name. The map is read in
// openSerialLine, so a change takes effect at the next open, not on a line already open.
int16_t Library::setDevicePath(uint32_t comNumber, const char* path) {
  if (comNumber < 1 || comNumber > 255) return OTDRCOM_ERR_PORT_NAME;
  std::lock_guard lock(mutex_);
  if (!path || !*path) {
    devices_.erase(static_cast<int32_t>(comNumber));
    return 0;
  }
  if (std::strlen(path) >= 256) return OTDRCOM_ERR_PORT_NAME;
  devices_[static_cast<int32_t>(comNumber)] = path;
  return 0;
}

// Copies what fits, terminates it and reports a cut: 10 characters into a capacity of 4 store 3
// and a zero and return OTDRCOM_ERR_BUFFER_TOO_SMALL. The length is explicit, so zeros inside the
// text are copied too.
int16_t copyOut(char* out, uint32_t capacity, const char* text, size_t length) {
  if (!out || capacity == 0) return OTDRCOM_ERR_BUFFER_TOO_SMALL;
  size_t n = length < capacity - 1 ? length : capacity - 1;
  std::memcpy(out, text, n);
  out[n] = '\0';
  return n < length ? OTDRCOM_ERR_BUFFER_TOO_SMALL : 0;
}

int16_t copyOut(char* out, uint32_t capacity, const std::string& text) {
  return copyOut(out, capacity, text.data(), text.size());
}

// ---------------------------------------------------------------------------------------

int32_t baudInForce(const PortRecord& r) {
  uint32_t b = r.inForce.BaudSelector == 1 ? r.inForce.TransferBaud : r.inForce.ConnectBaud;
  return static_cast<int32_t>(b);
}

// The first call fills the record; later calls keep its settings and only add a missing routing
// map for a mainframe. openIOPort calls this first because it reads requested and inForce.
void initPortDefaults(Comdev& d) {
  PortRecord& r = *d.record;
  if (!r.initialised) {
    r.defaults = OtdrPortSettings{'N', 'R', 1, 8, 0, 19200, 19200, 0};
    r.requested = r.defaults;
    // The requested speeds differ, 19200 to connect and 57600 to transfer; BaudSelector picks
    // between them in baudInForce.
    r.requested.ConnectBaud = 19200;
    r.requested.TransferBaud = 57600;
    r.connect = r.requested;
    r.inForce = r.requested;
    r.identity[0] = '\0';
    r.applications[0] = '\0';
    r.kind = 0;
    r.revision = 0.0;
    d.points = d.arraySize = d.pointsKnown = 0;
    r.useDsr = true;
    r.opening = r.open = r.reading = r.sending = r.exchangeBusy = r.abort = 0;
    logMessage(d, "Communication port '%s' initialised", r.name);
    r.initialised = true;
  } else if (r.kind == OTDR_KIND_MAINFRAME && !r.routing) {
    r.routing = std::make_unique<RoutingMap>();
  }
}

void sleepPumping(Comdev& d, int64_t ms) {
  if (!d.record) return;
  otdr::io::waitMs(ms);
}

namespace {

// Waits for an open or close under way elsewhere (a handler inside one of our waits).
// True when an abort was requested.
bool waitOpenClose(Comdev& d) {
  PortRecord& r = *d.record;
  // An idle port returns false without looking at a pending abort, which is why openIOPort also
  // calls consumeAbort itself.
  if (!r.busy()) return false;
  logMessage(d, "Port is busy. Waiting %hd seconds", static_cast<short>(kBusyRounds));
  // The wait ends early on an abort, when the port object goes, or when the port is busy with
  // something other than an open or close.
  for (int i = 0; i < kBusyRounds && r.hasPortObject() && r.busy() && (r.opening || r.closing) && !r.abort; ++i)
    sleepPumping(d, kBusyRoundMs);
  return consumeAbort(r);
}

// r.serial is replaced only after a successful open; a failure leaves its status in
// lastSerialError.
int16_t openSerialLine(Comdev& d, const OtdrPortSettings& s, uint32_t baud) {
  PortRecord& r = *d.record;
  if (baud == 65315 || baud >= 115200) baud = 115200;
  std::string device = r.devicePath.empty() ? Library::get().devicePathFor(r.comNumber) : r.devicePath;
  int status = 0;
  auto port = otdr::io::SerialPort::open(device, static_cast<int32_t>(baud), s.Parity, s.DataBits, s.StopBits, &status);
  if (!port) {
    r.lastSerialError = status;
    return OTDRCOM_ERR_OPEN;
  }
  // Any handshake other than 'R' selects XON/XOFF.
  if (s.Handshake == 'R')
    port->setRtsCts(true);
  else
    port->setXonXoff(true);
  r.serial = std::move(port);
  return 0;
}

}  // namespace

int16_t openIOPort(Comdev& d) {
  PortRecord& r = *d.record;
  initPortDefaults(d);
  logMessage(d, "Request to open I/O port");
  if (waitOpenClose(d) || consumeAbort(r)) return 0;
  // From here every return has to clear opening, or other users of this record would sit out the
  // full wait in waitOpenClose.
  r.opening = 1;
  if (r.open) {
    logMessage(d, "I/O port already opened");
    r.opening = 0;
    return 0;
  }
  int16_t st = 0;
  if (!r.isSocket) {
    otdr::io::setQueueSizes(kQueueSize, kQueueSize);
    const uint32_t wanted = r.requested.BaudSelector == 1 ? r.requested.TransferBaud : r.requested.ConnectBaud;
    if ((r.comNumber == 0 && r.devicePath.empty()) || wanted == 0xFFFFFFFFu) {
      st = OTDRCOM_ERR_AUTODETECT;
    } else {
      // The requested settings are copied until an open has succeeded once; later opens use
      // inForce as it stands then.
      if (!r.openedOnce) {
        r.connect = r.requested;
        r.inForce = r.requested;
      }
      st = openSerialLine(d, r.inForce, static_cast<uint32_t>(baudInForce(r)));
    }
  } else {
    if (r.socket < 0) {
      int s = otdr::io::sockConnect(r.host, r.port);
      if (s < 0) st = OTDRCOM_ERR_OPEN;
      else r.socket = s;
    }
    if (st == 0) {
      r.socketConnected = true;
      d.lastStatus = 0;
    }
  }
  if (st == 0) {
    // The port counts as open before the line is checked, so OTDRCOM_ERR_DISCONNECTED comes back
    // with r.open still set. Callers that give up on that error have to close it.
    r.open = 1;
    r.openedOnce = true;
    r.opener = d.sequence;
    if (!r.isSocket && !isLineUp(d)) st = OTDRCOM_ERR_DISCONNECTED;
  }
  if (st != 0)
    logMessage(d, "I/O port open error(%hd)", st);
  else
    logMessage(d, "I/O port opened");
  r.opening = 0;
  return st;
}

int16_t closeIOPort(Comdev& d) {
  PortRecord& r = *d.record;
  logMessage(d, "Request to close I/O port");
  if (waitOpenClose(d)) return 0;
  r.closing = 1;
  if (!r.open || !r.hasPortObject()) {
    logMessage(d, "I/O port was already closed");
    r.open = 0;
    r.closing = 0;
    return 0;
  }
  // While a port is shared, only its opener may close it. If handle 1 opened it, a close by handle
  // 2 returns 0 and changes nothing; once useCount is down to 1, handle 2 may close it.
  if (r.useCount > 1 && d.sequence != r.opener) {
    logMessage(d, "I/O port belongs to another connection - not closed");
    r.closing = 0;
    return 0;
  }
  static const char kBye[] = "BYE\n";  // sent with its terminating zero
  int16_t st = 0;
  if (r.isSocket) {
    if (r.kind == OTDR_KIND_MAINFRAME) otdr::io::sockSend(r.socket, reinterpret_cast<const uint8_t*>(kBye), 5);
    st = otdr::io::sockClose(r.socket) == 0 ? 0 : OTDRCOM_ERR_NOT_CLOSED;
    r.socket = -1;
    r.socketConnected = false;
  } else {
    // The local shared pointer keeps the port object alive through the write and close, even if
    // r.serial is reset meanwhile.
    auto port = r.serial;
    if (r.kind == OTDR_KIND_MAINFRAME)
      port->writeBuffer(reinterpret_cast<const uint8_t*>(kBye), 5, 1800);
    else
      port->setLine(static_cast<int32_t>(r.defaults.ConnectBaud), r.defaults.Parity, r.defaults.DataBits,
                    r.defaults.StopBits);
    port->close();
    r.serial.reset();
  }
  r.open = 0;
  r.opener = 0;
  r.closing = 0;
  logMessage(d, "I/O port closed");
  return st;
}

// Here s only feeds the status text; openIOPort takes the line settings from the record.
int16_t openPort(Comdev& d, const OtdrPortSettings* s) {
  PortRecord& r = *d.record;
  if (!r.isSocket && !s) return OTDRCOM_ERR_PORT_NAME;
  int16_t st = openIOPort(d);
  if (st != 0) return st;
  st = sendRoutine(d, "\r\n\r\n", 4);
  if (st != 0) return st;
  if (r.isSocket)
    std::snprintf(d.statusText, sizeof d.statusText, "Socket open (%d).", 0);
  else
    std::snprintf(d.statusText, sizeof d.statusText, "%s open at %lu:%c,%u,%u.", r.name,
                  static_cast<unsigned long>(s->BaudSelector == 1 ? s->TransferBaud : s->ConnectBaud), s->Parity,
                  static_cast<unsigned>(s->DataBits), static_cast<unsigned>(s->StopBits));
  return 0;
}

int16_t closePort(Comdev& d) {
  int16_t st = closeIOPort(d);
  if (st == 0) std::snprintf(d.statusText, sizeof d.statusText, "%s closed.", d.record->name);
  return st;
}

int16_t freePort(const ComdevPtr& dp) {
  Comdev& d = *dp;
  PortRecord& r = *d.record;
  logMessage(d, "_FreePort() requested");
  // Unlike waitOpenClose, this waits for any kind of activity and does not stop for an abort.
  if (r.busy() && r.hasPortObject()) {
    logMessage(d, "Port is busy. Waiting %hd seconds", static_cast<short>(kBusyRounds));
    for (int i = 0; i < kBusyRounds && r.busy() && r.hasPortObject(); ++i) sleepPumping(d, kBusyRoundMs);
  }
  int16_t st = 0;
  if (r.useCount == 1 && r.openedOnce) {
    // The last user leaves a line it used as it found it: a mainframe hears goodbye, other
    // instruments get the line back at the default settings. A port never opened is not
    // touched.
    if (!r.isSocket && !r.serial) {
      // A closed line is reopened so that closeIOPort has something to say goodbye on or to reset.
      // It uses the requested connect speed, not the one in force.
      if (openSerialLine(d, r.requested, r.requested.ConnectBaud) != 0) st = OTDRCOM_ERR_NOT_CLOSED;
    }
    if (st == 0) {
      // Marking the port open and owned by this handle gets closeIOPort past its "already closed"
      // and ownership tests.
      r.open = 1;
      r.opener = d.sequence;
      if (closeIOPort(d) != 0) st = OTDRCOM_ERR_NOT_CLOSED;
    }
  }
  // The handle goes in any case, so a port that cannot be reopened does not hold it forever.
  int16_t rs = Library::get().release(dp);
  // An error from release outranks one from closing the line.
  return rs != 0 ? rs : st;
}

}  // namespace portanel
