/*
 * Finds serial devices, opens one for exclusive use as a raw, non-blocking termios line, and moves
 * bytes through it. Opening sets the fixed terminal modes first, then hands the descriptor to a
 * port object, which applies speed and framing and raises DTR and RTS. The basic reads and writes
 * return at once and turn errno into layer codes. The waiting routines repeat them with waitFd
 * between attempts, and a timed-out or partial write is continued from the byte count that the
 * last write left in the object.
 */
#include "otdr/io/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <set>

#include "otdr/io/clock.h"

namespace otdr::io {
namespace {

std::atomic<int32_t> gInputQueue{1050};
std::atomic<int32_t> gOutputQueue{1050};

// EWOULDBLOCK and EBUSY are what a held lock or an exclusive terminal give, so they share the
// port-in-use code with denied access. Values not listed become the general system error.
int mapErrno(int e) {
  switch (e) {
    case ENOENT:
    case ENOTDIR:
    case ENXIO:
    case ENODEV:
      return comm::kPortNotPresent;
    case EACCES:
    case EPERM:
    case EBUSY:
    case EWOULDBLOCK:
      return comm::kPortInUse;
    case ENOMEM:
      return comm::kNoMemory;
    case ENOTTY:
      return comm::kInvalidPort;
    default:
      return comm::kSystemError;
  }
}

const struct {
  int32_t baud;
  speed_t speed;
} kSpeeds[] = {{50, B50},       {75, B75},       {110, B110},     {134, B134},
               {150, B150},     {200, B200},     {300, B300},     {600, B600},
               {1200, B1200},   {1800, B1800},   {2400, B2400},   {4800, B4800},
               {9600, B9600},   {19200, B19200}, {38400, B38400}, {57600, B57600},
               {115200, B115200}};

// Matches exactly, with no rounding to a near speed: 9600 is found, 14400 is not. On false, *out
// is left unset.
bool speedFor(int32_t baud, speed_t* out) {
  for (const auto& s : kSpeeds) {
    if (s.baud == baud) {
      *out = s.speed;
      return true;
    }
  }
  return false;
}

}  // namespace

// Built once from the table and kept for the life of the program, so the returned reference stays
// valid. The ascending order is simply the table's order, which new entries must keep.
const std::vector<int32_t>& serialSpeeds() {
  static const std::vector<int32_t> speeds = [] {
    std::vector<int32_t> v;
    for (const auto& s : kSpeeds) v.push_back(s.baud);
    return v;
  }();
  return speeds;
}

bool isSerialSpeed(int32_t baud) {
  speed_t unused;
  return speedFor(baud, &unused);
}

std::vector<SerialDevice> listSerialDevices(const std::string& devRoot) {
  namespace fs = std::filesystem;
  std::vector<SerialDevice> out;
  std::set<std::string> reached;
  std::error_code ec;
  const fs::path byId = fs::path(devRoot) / "serial" / "by-id";
  std::vector<fs::path> stable;
  // With the error code, a missing by-id directory gives an empty loop instead of an exception,
  // and the listing falls through to kernel names. Paths are collected and sorted because
  // directory order is unspecified.
  for (const auto& e : fs::directory_iterator(byId, ec)) stable.push_back(e.path());
  std::sort(stable.begin(), stable.end());
  for (const auto& p : stable) {
    std::error_code e2;
    fs::path target = fs::canonical(p, e2);
    if (e2) continue;  // a dangling name: the adapter went away
    reached.insert(target.string());
    out.push_back({p.string(), target.string(), p.filename().string() + " (" + target.filename().string() + ")"});
  }
  std::vector<fs::path> kernel;
  for (const auto& e : fs::directory_iterator(devRoot, ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("ttyUSB", 0) == 0 || name.rfind("ttyACM", 0) == 0) kernel.push_back(e.path());
  }
  std::sort(kernel.begin(), kernel.end());
  for (const auto& p : kernel) {
    std::error_code e2;
    fs::path target = fs::canonical(p, e2);
    // Skips a device already listed under a stable name. If a by-id link resolves to /dev/ttyUSB0,
    // that adapter appears once, and ttyUSB1 without a link is still added.
    if (e2 || reached.count(target.string())) continue;
    out.push_back({p.string(), p.string(), p.filename().string()});
  }
  return out;
}

// Tests run from the cheapest to the most specific, and the first failure decides the answer. The
// result describes only the moment of the probe, so a later open can still fail.
SerialDeviceProblem diagnoseSerialDevice(const std::string& path) {
  if (path.empty() || ::access(path.c_str(), F_OK) != 0) return SerialDeviceProblem::kAbsent;
  if (::access(path.c_str(), R_OK | W_OK) != 0) return SerialDeviceProblem::kNoPermission;
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int e = errno;
    if (e == EACCES || e == EPERM) return SerialDeviceProblem::kNoPermission;
    if (e == EBUSY) return SerialDeviceProblem::kInUse;
    return SerialDeviceProblem::kAbsent;
  }
  SerialDeviceProblem p = SerialDeviceProblem::kNone;
  if (!isatty(fd))
    p = SerialDeviceProblem::kNotATerminal;
  else if (flock(fd, LOCK_EX | LOCK_NB) != 0)
    p = SerialDeviceProblem::kInUse;
  ::close(fd);  // closing drops the probe's lock
  return p;
}

// Zero or negative sizes leave the current value alone. A port copies the output size when it
// opens, so a change does not reach ports already open.
void setQueueSizes(int32_t input, int32_t output) {
  if (input > 0) gInputQueue = input;
  if (output > 0) gOutputQueue = output;
}

SerialPort::SerialPort(int fd, std::string device, int32_t outQueue)
    : fd_(fd), device_(std::move(device)), outQueue_(outQueue) {}

SerialPort::~SerialPort() { close(); }

// Records the code and passes it through, so callers can write "return fail(...)". Successful
// calls do not reset status_, so it is meaningful only after a negative result.
int SerialPort::fail(int code) {
  status_ = code;
  return code;
}

std::unique_ptr<SerialPort> SerialPort::open(const std::string& device, int32_t baud, char parity,
                                             int dataBits, int stopBits, int* status) {
  int dummy;
  if (!status) status = &dummy;
  if (device.empty()) {
    *status = comm::kInvalidPort;
    return nullptr;
  }
  int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *status = mapErrno(errno);
    return nullptr;
  }
  if (!isatty(fd)) {
    ::close(fd);
    *status = comm::kInvalidPort;
    return nullptr;
  }
  // Exclusive use: the advisory lock holds against every other opener (root included);
  // TIOCEXCL keeps out programs that do not lock.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // errno is saved before the close, which could overwrite it.
    int e = errno;
    ::close(fd);
    *status = (e == EWOULDBLOCK) ? comm::kPortInUse : mapErrno(e);
    return nullptr;
  }
  termios tio{};
  if (tcgetattr(fd, &tio) != 0) {
    int e = errno;
    ::close(fd);
    *status = mapErrno(e);
    return nullptr;
  }
  ioctl(fd, TIOCEXCL);
  cfmakeraw(&tio);
  // CLOCAL makes the line ignore carrier detect, so a cable without it still works; CREAD enables
  // the receiver.
  tio.c_cflag |= CLOCAL | CREAD;
  tio.c_cflag &= ~CRTSCTS;
  tio.c_iflag &= ~(IXON | IXOFF | IXANY);
  // With VMIN and VTIME both 0, a read on an empty queue returns 0 immediately; read() turns that
  // into kNothingReceived.
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  tio.c_cc[VSTART] = 17;
  tio.c_cc[VSTOP] = 19;
  if (tcsetattr(fd, TCSANOW, &tio) != 0) {
    int e = errno;
    ioctl(fd, TIOCNXCL);
    ::close(fd);
    *status = mapErrno(e);
    return nullptr;
  }
  // From here the port object owns the descriptor, so later failures go through its close() and
  // not the raw one. The output queue size is fixed for this port now.
  std::unique_ptr<SerialPort> port(new SerialPort(fd, device, gOutputQueue.load()));
  int r = port->setLine(baud, parity, dataBits, stopBits);
  if (r != 0) {
    port->close();
    *status = r;
    return nullptr;
  }
  port->setDtr(true);
  port->setRts(true);
  *status = 0;
  return port;
}

// All arguments are checked before the device is touched, so a rejected setting leaves the line as
// it was. With several bad values, the order of checks decides the code: baud, parity, stop bits,
// then data bits.
int SerialPort::applyLine(int32_t baud, char parity, int dataBits, int stopBits) {
  speed_t speed;
  if (baud <= 0 || baud > comm::kMaxBaud || !speedFor(baud, &speed)) return fail(comm::kBadBaud);
  tcflag_t parityFlags;
  switch (std::toupper(static_cast<unsigned char>(parity))) {
    case 'N': parityFlags = 0; break;
    case 'E': parityFlags = PARENB; break;
    case 'O': parityFlags = PARENB | PARODD; break;
    // CMSPAR makes the parity bit constant: 1 (mark) with PARODD, 0 (space) without it.
    case 'M': parityFlags = PARENB | PARODD | CMSPAR; break;
    case 'S': parityFlags = PARENB | CMSPAR; break;
    default: return fail(comm::kBadParity);
  }
  if (stopBits != 1 && stopBits != 2) return fail(comm::kBadStopBits);
  tcflag_t size;
  switch (dataBits) {
    case 5: size = CS5; break;
    case 6: size = CS6; break;
    case 7: size = CS7; break;
    case 8: size = CS8; break;
    default: return fail(comm::kBadWordLength);
  }
  termios tio{};
  if (tcgetattr(fd_, &tio) != 0) return fail(mapErrno(errno));
  cfsetispeed(&tio, speed);
  cfsetospeed(&tio, speed);
  // Old framing bits are cleared before the new ones are set; otherwise a change from 7E2 to 8N1
  // would keep parity and the second stop bit.
  tio.c_cflag &= ~(PARENB | PARODD | CMSPAR | CSIZE | CSTOPB);
  tio.c_cflag |= parityFlags | size | (stopBits == 2 ? CSTOPB : 0);
  if (tcsetattr(fd_, TCSANOW, &tio) != 0) return fail(mapErrno(errno));
  return 0;
}

int SerialPort::setLine(int32_t baud, char parity, int dataBits, int stopBits) {
  if (fd_ < 0) return fail(comm::kInvalidPort);
  return applyLine(baud, parity, dataBits, stopBits);
}

int SerialPort::setXonXoff(bool on) {
  if (fd_ < 0) return fail(comm::kInvalidPort);
  termios tio{};
  if (tcgetattr(fd_, &tio) != 0) return fail(mapErrno(errno));
  if (on)
    tio.c_iflag |= IXON | IXOFF;
  else
    tio.c_iflag &= ~(IXON | IXOFF);
  if (tcsetattr(fd_, TCSANOW, &tio) != 0) return fail(mapErrno(errno));
  return 0;
}

int SerialPort::setRtsCts(bool on) {
  if (fd_ < 0) return fail(comm::kInvalidPort);
  termios tio{};
  if (tcgetattr(fd_, &tio) != 0) return fail(mapErrno(errno));
  if (on)
    tio.c_cflag |= CRTSCTS;
  else
    tio.c_cflag &= ~CRTSCTS;
  if (tcsetattr(fd_, TCSANOW, &tio) != 0) return fail(mapErrno(errno));
  return 0;
}

int SerialPort::setDtr(bool on) {
  int bits = TIOCM_DTR;
  if (fd_ >= 0) ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bits);  // absent on pseudo-terminals
  return 0;
}

int SerialPort::setRts(bool on) {
  int bits = TIOCM_RTS;
  if (fd_ >= 0) ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bits);
  return 0;
}

// A device that cannot report its output queue counts as having nothing queued, so writes are then
// bounded by the full queue size.
int SerialPort::txCount() {
  if (fd_ < 0) return fail(comm::kInvalidPort);
  int n = 0;
  if (ioctl(fd_, TIOCOUTQ, &n) != 0) return 0;
  return n < 0 ? 0 : n;
}

// The room is measured against the configured size, not the kernel's buffer: with 1050 configured
// and 1000 queued, 50 bytes are free. More queued than configured gives 0, not a negative number.
int SerialPort::txFree() {
  int queued = txCount();
  if (queued < 0) return queued;
  return queued >= outQueue_ ? 0 : outQueue_ - queued;
}

int SerialPort::rxCount() {
  if (fd_ < 0) return fail(comm::kInvalidPort);
  int n = 0;
  if (ioctl(fd_, FIONREAD, &n) != 0) return fail(mapErrno(errno));
  return n < 0 ? 0 : n;
}

// Writes only what fits and leaves the number taken in lastCount_, even when it returns
// kOutputFull. For 100 bytes with room for 40, at most 40 go out; if all 40 are taken, lastCount_
// is 40 and the result is kOutputFull.
int SerialPort::write(const uint8_t* bytes, int length) {
  if (fd_ < 0) return fail(comm::kInvalidPort);
  lastCount_ = 0;
  if (length <= 0) return 0;
  int room = txFree();
  if (room < 0) return room;
  int n = length < room ? length : room;
  ssize_t w = n > 0 ? ::write(fd_, bytes, static_cast<size_t>(n)) : 0;
  if (w < 0) {
    if (errno == EAGAIN || errno == EINTR) w = 0;
    else return fail(mapErrno(errno));
  }
  lastCount_ = static_cast<int>(w);
  if (w < length) return fail(comm::kOutputFull);
  return static_cast<int>(w);
}

int SerialPort::writeChar(uint8_t c) {
  int r = write(&c, 1);
  return r < 0 ? r : 0;
}

int SerialPort::read(uint8_t* buffer, int length) {
  if (fd_ < 0) return fail(comm::kInvalidPort);
  lastCount_ = 0;
  if (length <= 0) return 0;
  ssize_t r = ::read(fd_, buffer, static_cast<size_t>(length));
  if (r < 0) {
    if (errno == EAGAIN || errno == EINTR) return fail(comm::kNothingReceived);
    return fail(mapErrno(errno));
  }
  if (r == 0) return fail(comm::kNothingReceived);
  lastCount_ = static_cast<int>(r);
  return static_cast<int>(r);
}

int SerialPort::readChar() {
  uint8_t c;
  int r = read(&c, 1);
  return r < 0 ? r : c;
}

int SerialPort::purgeTx() {
  if (fd_ < 0) return fail(comm::kInvalidPort);
  if (tcflush(fd_, TCOFLUSH) != 0) return fail(mapErrno(errno));
  return 0;
}

int SerialPort::modemStatus() {
  if (fd_ < 0) return fail(comm::kInvalidPort);
  int bits = 0;
  // Reporting both lines present lets isDsrSet() succeed on devices that have no modem lines.
  if (ioctl(fd_, TIOCMGET, &bits) != 0) return comm::kCts | comm::kDsr;
  int s = 0;
  if (bits & TIOCM_CTS) s |= comm::kCts;
  if (bits & TIOCM_DSR) s |= comm::kDsr;
  if (bits & TIOCM_RI) s |= comm::kRing;
  if (bits & TIOCM_CD) s |= comm::kCarrier;
  return s;
}

int SerialPort::close() {
  if (fd_ < 0) return 0;
  setDtr(false);
  setRts(false);
  ioctl(fd_, TIOCNXCL);
  int r = ::close(fd_);
  // Cleared even if the close failed, so a second call, including the destructor's, does nothing
  // and cannot close a descriptor number that has been reused.
  fd_ = -1;
  return r == 0 ? 0 : fail(comm::kSystemError);
}

// The limit is tested after a write attempt, so ms = 0 still tries once. On time-out or
// cancellation, part of the data may already be queued, and the result does not say how much.
int SerialPort::writeBuffer(const uint8_t* bytes, int length, int64_t ms) {
  const int64_t start = nowMs();
  int done = 0;
  while (done < length) {
    int r = write(bytes + done, length - done);
    // write() is non-negative here only when it took the whole remainder, so the buffer is
    // finished.
    if (r >= 0) return 0;
    if (r != comm::kOutputFull && r != comm::kHandshakeBlocked) return r;
    done += lastCount_;
    if (done >= length) return 0;
    if (ms >= 0 && nowMs() - start >= ms) return r;
    int idle = waitFd(fd_, POLLOUT, 1);
    if (idle < 0) return idle;
  }
  return 0;
}

int SerialPort::putChar(uint8_t c, int64_t ms) {
  const int64_t start = nowMs();
  for (;;) {
    int r = writeChar(c);
    if (r != comm::kOutputFull && r != comm::kHandshakeBlocked) return r;
    if (ms >= 0 && nowMs() - start >= ms) return r;
    int idle = waitFd(fd_, POLLOUT, 1);
    if (idle < 0) return idle;
  }
}

int SerialPort::getChar(int64_t ms) {
  if (fd_ < 0) return fail(comm::kInvalidPort);
  const int64_t start = nowMs();
  for (;;) {
    int c = readChar();
    if (c >= 0 || c != comm::kNothingReceived) return c;
    // Only the time still left goes to waitFd, so repeated wake-ups do not extend the total; -1
    // keeps the wait unlimited.
    int64_t left = ms < 0 ? -1 : ms - (nowMs() - start);
    if (ms >= 0 && left <= 0) return fail(comm::kNothingReceived);
    int r = waitFd(fd_, POLLIN, left);
    if (r < 0) return fail(r);
    if (r == 0) return fail(comm::kNothingReceived);
  }
}

// Discards what is waiting now in 64-byte chunks and does not wait for more, so bytes arriving
// after the last read stay.
int SerialPort::drainInput() {
  uint8_t buf[64];
  for (;;) {
    int r = read(buf, sizeof buf);
    if (r == comm::kNothingReceived) return 0;
    if (r < 0) return r;
  }
}

// A failed count is negative and therefore also reads as empty.
bool SerialPort::isInputEmpty() { return rxCount() <= 0; }

bool SerialPort::isDsrSet() {
  int s = modemStatus();
  // The sign test is needed because negative codes have high bits set: -2 & 0x20 is nonzero and
  // would pass for DSR.
  return s >= 0 && (s & comm::kDsr) != 0;
}

}  // namespace otdr::io
