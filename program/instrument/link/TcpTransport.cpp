/*
 * Carries the link's bytes over a non-blocking TCP socket. Receive is the one place that adds
 * socket data to m_buffer, where the bytes from m_nReadPos up to m_nFill are still unread; the
 * other readers take lines, counted bytes or blocks from there and call it when they run short.
 * Text answers and blocks both finish with an <END> marker, which has to be consumed so that the
 * next answer starts clean. A connection must be made before reading or writing, and connecting
 * again closes the old socket first.
 */
#include "instrument/link/TcpTransport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "instrument/link/LinkTime.h"

namespace kalviro {
namespace {

constexpr int32_t kDefaultReadMs = 15000;
constexpr int32_t kDefaultWriteMs = 10000;
// Time-outs allowed before a read gives up. The first wait uses firstMs and later ones gapMs, so
// with 3000 and 1000 a silent instrument is given up after 3000 + 7 * 1000 = 10000 ms.
constexpr int kPasses = 8;
// Counted over a whole Write and not reset by progress: the seventh failed wait or refused send
// ends it.
constexpr int kWriteRetries = 7;

// Waits run on the program's clock and call its idle procedure, so the windows stay painted
// and the user can cancel; a cancelled wait counts as a time-out.
int WaitReady(int socket, short events, int32_t nominalMs) {
  const int r = otdr::io::waitFd(socket, events, nominalMs);
  return r < 0 ? 0 : r;
}

bool AllDigits(const char* s) {
  for (; *s; ++s)
    if (*s < '0' || *s > '9') return false;
  return true;
}

} // namespace

CTcpTransport::CTcpTransport() : CLinkTransport(kTransportTcp) {}

// Close reports an error when nothing is open, hence the test.
CTcpTransport::~CTcpTransport() {
  if (m_socket >= 0) Close();
}

int32_t CTcpTransport::Connect(const char* host, const char* port) {
  if (!host || !port || !*host) return kTransportBadArgument;
  uint16_t portNet = 0;
  if (AllDigits(port)) {
    // An empty port text also passes AllDigits; it is turned into 0 here and refused with the
    // other values outside 1 to 65535.
    const unsigned long value = *port ? std::strtoul(port, nullptr, 10) : 0;
    if (value == 0 || value > 65535) return kTransportBadArgument;
    portNet = htons(static_cast<uint16_t>(value));
  } else {
    servent entry{};
    servent* found = nullptr;
    char scratch[1024];
    if (getservbyname_r(port, "tcp", &entry, scratch, sizeof scratch, &found) != 0 || !found) {
      m_nLastError = ENOENT;
      return kTransportBadArgument;
    }
    // The service entry already holds the port in network byte order, so it must not go through
    // htons again.
    portNet = static_cast<uint16_t>(found->s_port);
  }
  in_addr address{};
  // A dotted address is taken as it is; only other text goes to the name resolver, which may block
  // while it looks the host up.
  if (inet_pton(AF_INET, host, &address) != 1) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const int r = getaddrinfo(host, nullptr, &hints, &list);
    if (r != 0 || !list) {
      // This is a resolver code from getaddrinfo, not an errno value as stored elsewhere.
      m_nLastError = r;
      return kTransportBadArgument;
    }
    // The first address is used and no other is tried. It has to be copied out before the list is
    // freed.
    address = reinterpret_cast<sockaddr_in*>(list->ai_addr)->sin_addr;
    freeaddrinfo(list);
  }
  return ConnectAddress(address.s_addr, portNet);
}

int32_t CTcpTransport::Open(const LinkOpenRecord& record) {
  if (record.connectionKind != kTransportTcp) return kTransportBadArgument;
  return ConnectAddress(record.tcp.addressNetOrder, record.tcp.portNetOrder);
}

int32_t CTcpTransport::ConnectAddress(uint32_t addressNetOrder, uint16_t portNetOrder) {
  if (m_socket >= 0) Close();
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (s < 0) {
    m_nLastError = errno;
    return kTransportBadArgument;
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = portNetOrder;
  a.sin_addr.s_addr = addressNetOrder;
  int r = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  // A non-blocking connect normally reports that it is in progress; the real outcome is known once
  // the socket becomes writable.
  if (r != 0 && errno == EINPROGRESS) {
    // A bounded connect: a host that never answers does not hold the program.
    r = WaitReady(s, POLLOUT, static_cast<int32_t>(kConnectTimeoutMs));
    int error = 0;
    socklen_t len = sizeof error;
    // Becoming writable also happens when the connect failed, so SO_ERROR decides between the two.
    if (r == 1 && getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0) r = 0;
    else {
      // The cause goes into errno so that the shared failure branch below can store it: a
      // time-out, the socket's pending error, or the failed call's own.
      errno = r == 0 ? ETIMEDOUT : (error ? error : errno);
      r = -1;
    }
  }
  if (r != 0) {
    m_nLastError = errno;
    ::close(s);
    return kTransportBadArgument;
  }
  m_socket = s;
  m_bConnected = true;
  // Bytes left from an earlier connection must not be read as answers of this one.
  m_nReadPos = m_nFill = 0;
  return kTransportOk;
}

int32_t CTcpTransport::Close() {
  if (m_socket < 0) return kTransportBadArgument;
  int32_t result = kTransportOk;
  if (::close(m_socket) != 0) {
    m_nLastError = errno;
    result = kTransportBadArgument;
  }
  // The descriptor is forgotten even when close failed, since the system may already have given
  // its number to another file.
  m_socket = -1;
  m_bConnected = false;
  m_nReadPos = m_nFill = 0;
  return result;
}

int32_t CTcpTransport::IsAlive() {
  if (m_socket < 0 || !m_bConnected) return 1;
  char c;
  // Peeking leaves the byte for the next read. Nothing waiting counts as alive, while a result of
  // 0 means that the other side has closed.
  const ssize_t n = recv(m_socket, &c, 1, MSG_PEEK | MSG_DONTWAIT);
  if (n > 0) return 0;
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
  return 1;
}

int32_t CTcpTransport::Write(const void* data, uint32_t length, uint32_t, int32_t timeoutMs) {
  if (!data) return kTransportBadArgument;
  if (m_socket < 0 || !m_bConnected) return kTransportNotConnected;
  const int32_t wait = timeoutMs > 0 ? timeoutMs : kDefaultWriteMs;
  const char* p = static_cast<const char*>(data);
  uint32_t remaining = length;
  int retries = 0;
  while (remaining > 0) {
    const int r = WaitReady(m_socket, POLLOUT, wait);
    if (r <= 0) {
      // A socket that never becomes writable ends the write like refused sends do.
      if (++retries >= kWriteRetries) return kTransportBadArgument;
      continue;
    }
    // A send may take less than offered, so the pointer and the rest move on by what was really
    // taken. MSG_NOSIGNAL turns a broken connection into an EPIPE result instead of a signal that
    // would end the program.
    const ssize_t n = send(m_socket, p, std::min(remaining, kWritePiece), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      const int e = errno;
      if (e == EAGAIN || e == EWOULDBLOCK || e == EINPROGRESS || e == EINTR) {
        if (++retries >= kWriteRetries) return kTransportBadArgument;
        otdr::io::sleepMs(1);
        continue;
      }
      m_nLastError = e;
      return e == ENOTCONN || e == EPIPE ? kTransportNotConnected : kTransportBadArgument;
    }
    p += n;
    remaining -= static_cast<uint32_t>(n);
  }
  return kTransportOk;
}

// Waits once, then appends whatever has arrived to the unread bytes. A negative time-out means the
// default of 15000 ms. The result of the wait is not needed, because recv itself reports when
// there is nothing to read.
int32_t CTcpTransport::Receive(int32_t timeoutMs) {
  if (m_socket < 0) return kTransportLost;
  WaitReady(m_socket, POLLIN, timeoutMs < 0 ? kDefaultReadMs : timeoutMs);
  ssize_t n;
  if (Unread() > 0) {
    if (m_nReadPos > 0) {
      // Unread bytes move to the front so that all the free room lies behind them. Positions in
      // the buffer are therefore not valid after a Receive.
      std::memmove(m_buffer, m_buffer + m_nReadPos, Unread());
      m_nFill -= m_nReadPos;
      m_nReadPos = 0;
    }
    // Full of unread bytes: the caller has to consume some before more can be received.
    if (m_nFill >= kBufferSize) return kTransportTooSmall;
    n = recv(m_socket, m_buffer + m_nFill, kBufferSize - m_nFill, MSG_DONTWAIT);
  } else {
    m_nReadPos = m_nFill = 0;
    n = recv(m_socket, m_buffer, kBufferSize, MSG_DONTWAIT);
  }
  if (n == 0) return kTransportLost;
  if (n < 0) {
    const int e = errno;
    if (e == EAGAIN || e == EWOULDBLOCK || e == EINTR) return kTransportTimeout;
    m_nLastError = e;
    return kTransportLost;
  }
  m_nFill += static_cast<uint32_t>(n);
  return kTransportOk;
}

// Delivers at least one byte but perhaps fewer than asked for, so callers that need an exact
// number have to loop. *count is the wanted number on entry and the delivered one on return.
int32_t CTcpTransport::ReadCount(char* buffer, uint32_t* count, int32_t firstMs, int32_t gapMs) {
  if (!buffer || !count) return kTransportBadArgument;
  const uint32_t want = *count;
  *count = 0;
  if (want == 0) return kTransportOk;
  int32_t code = kTransportOk;
  for (int timeouts = 0; Unread() == 0;) {
    code = Receive(timeouts == 0 || gapMs < 0 ? firstMs : gapMs);
    if (code == kTransportTooSmall) code = kTransportOk;
    if (code == kTransportTimeout && ++timeouts < kPasses) continue;
    if (code != kTransportOk) return code;
  }
  const uint32_t n = std::min(Unread(), want);
  std::memcpy(buffer, m_buffer + m_nReadPos, n);
  m_nReadPos += n;
  *count = n;
  return kTransportOk;
}

int32_t CTcpTransport::ReadUntil(char byte, uint32_t* count, int32_t firstMs, int32_t gapMs) {
  // Passes are counted on time-outs; data that keeps coming is bounded by the buffer.
  for (int timeouts = 0;;) {
    // Only looks: the count includes the byte found, but nothing is consumed, so the caller moves
    // m_nReadPos itself. The search starts again from the read position after each Receive, as the
    // data may have moved.
    if (const void* p = std::memchr(m_buffer + m_nReadPos, byte, Unread())) {
      *count = static_cast<uint32_t>(static_cast<const char*>(p) - (m_buffer + m_nReadPos)) + 1;
      return kTransportOk;
    }
    if (timeouts >= kPasses) return kTransportTimeout;  // a quiet instrument
    const int32_t code = Receive(timeouts == 0 || gapMs < 0 ? firstMs : gapMs);
    if (code == kTransportTimeout) ++timeouts;
    else if (code != kTransportOk) return code;
  }
}

int32_t CTcpTransport::ReadLine(char* buffer, uint32_t capacity, uint32_t* count, int32_t firstMs,
                                int32_t gapMs) {
  if (!buffer || !count) return kTransportBadArgument;
  *count = 0;
  uint32_t n = 0;
  const int32_t code = ReadUntil('\n', &n, firstMs, gapMs);
  if (code != kTransportOk) return code;
  // A line as long as the room would leave no place for the terminator. It stays unread in the
  // buffer.
  if (n >= capacity) return kTransportTooSmall;
  std::memcpy(buffer, m_buffer + m_nReadPos, n);
  m_nReadPos += n;
  *count = n;
  return kTransportOk;
}

int32_t CTcpTransport::ReadAnswer(char* buffer, uint32_t capacity, uint32_t* count,
                                  int32_t firstMs, int32_t gapMs) {
  if (!buffer || !count || capacity == 0) return kTransportBadArgument;
  *count = 0;
  buffer[0] = 0;
  uint32_t total = 0;
  for (bool firstLine = true;; firstLine = false) {
    uint32_t n = 0;
    const int32_t code = ReadLine(buffer + total, capacity - total, &n,
                                  firstLine ? firstMs : gapMs, gapMs);
    if (code != kTransportOk) {
      // The lines read before the failure stay in the caller's buffer, terminated and counted.
      buffer[total] = 0;
      *count = total;
      return code;
    }
    char* line = buffer + total;
    total += n;
    // The line is searched from its end and cut at the last '<'. For "+0,OK" and "<END>" on lines
    // of their own the count is 12, while the text left is the first line with its line feed.
    for (uint32_t k = n; k-- > 0;) {
      if (line[k] == '<') {
        line[k] = 0;
        *count = total;
        return kTransportOk;
      }
    }
    buffer[total] = 0;
    if (capacity - total <= 1) {
      *count = total;
      return kTransportBadArgument;
    }
  }
}

// Moves the read position behind the next <END>, so that the following answer does not begin with
// leftovers. At most eight '<' characters are examined.
int32_t CTcpTransport::SkipEndMarker(int32_t firstMs) {
  for (int pass = 0; pass < kPasses; ++pass) {
    uint32_t n = 0;
    // A negative gap makes each wait as long as firstMs.
    int32_t code = ReadUntil('<', &n, firstMs, -1);
    if (code != kTransportOk) return code;
    m_nReadPos += n - 1;  // the '<' is the next unread byte
    while (Unread() < 5) {
      code = Receive(firstMs);
      if (code != kTransportOk) return code;
    }
    // The marker is recognised by '>' four places after '<'. Line feeds behind it are skipped only
    // if they have already arrived.
    if (m_buffer[m_nReadPos + 4] == '>') {
      m_nReadPos += 5;
      while (Unread() > 0 && m_buffer[m_nReadPos] == '\n') ++m_nReadPos;
      return kTransportOk;
    }
    ++m_nReadPos;  // a '<' of the data: search on behind it
  }
  return kTransportBadArgument;
}

// Expects '#', one digit giving the number of length digits, the length, and then the data: #42048
// announces 2048 bytes. Failures in the header try to skip to the end marker before returning.
// *declared is the announced length and *received what really came, so they differ after a broken
// transfer.
int32_t CTcpTransport::ReadBlock(char* buffer, uint32_t capacity, uint32_t* received,
                                 uint32_t* declared, uint32_t, int32_t firstMs, int32_t gapMs) {
  if (!buffer || !received || !declared || capacity == 0) {
    SkipEndMarker(firstMs);
    return kTransportBadArgument;
  }
  *received = 0;
  *declared = 0;
  buffer[0] = 0;
  uint32_t n = 0;
  int32_t code = ReadUntil('#', &n, firstMs, gapMs);
  if (code != kTransportOk) {
    SkipEndMarker(firstMs);
    return code;
  }
  m_nReadPos += n;  // everything up to and including '#'

  char digit = 0;
  n = 1;
  code = ReadCount(&digit, &n, gapMs, gapMs);
  if (code != kTransportOk || digit < '1' || digit > '8') {
    SkipEndMarker(firstMs);
    return code != kTransportOk ? code : kTransportBadArgument;
  }
  const uint32_t digits = static_cast<uint32_t>(digit - '0');
  if (digits >= capacity) {
    SkipEndMarker(firstMs);
    return kTransportTooSmall;
  }
  // At most eight digits are accepted, so the ninth byte stays zero and ends the text.
  char text[9] = {};
  for (uint32_t have = 0; have < digits;) {
    n = digits - have;
    code = ReadCount(text + have, &n, gapMs, gapMs);
    if (code != kTransportOk) {
      SkipEndMarker(firstMs);
      return code;
    }
    have += n;
  }
  if (!AllDigits(text)) {
    SkipEndMarker(firstMs);
    return kTransportBadArgument;
  }
  const uint32_t length = static_cast<uint32_t>(std::strtoul(text, nullptr, 10));
  // A length equal to the capacity is also too large, because the data is followed by a
  // terminator.
  if (length >= capacity) {
    // Too large for the buffer: read the announced bytes away.
    for (uint32_t gone = 0; gone < length;) {
      // The caller's buffer serves as scratch space, refilled in pieces no larger than its
      // capacity, and is emptied before returning.
      n = std::min(length - gone, capacity);
      if (ReadCount(buffer, &n, gapMs, gapMs) != kTransportOk) {
        buffer[0] = 0;
        return kTransportTooSmall;
      }
      gone += n;
    }
    buffer[0] = 0;
    SkipEndMarker(firstMs);
    return kTransportTooSmall;
  }
  std::memset(buffer, 0, length + 1);
  *declared = length;
  uint32_t got = 0;
  code = kTransportOk;
  while (got < length) {
    n = length - got;
    code = ReadCount(buffer + got, &n, gapMs, gapMs);
    if (code != kTransportOk) break;
    got += n;
  }
  *received = got;
  // Runs after a broken transfer as well; the code of the data read is what gets returned.
  SkipEndMarker(firstMs);
  return code;
}

bool CTcpTransport::WaitPending(int32_t ms) {
  // Bytes already taken from the socket would not wake a wait on it, so they are checked first.
  if (Unread() > 0) return true;
  return m_socket >= 0 && WaitReady(m_socket, POLLIN, ms) > 0;
}

void CTcpTransport::DropPending() {
  m_nReadPos = m_nFill = 0;
  if (m_socket < 0) return;
  char scrap[kBufferSize];
  // Ends when nothing more is waiting, when the other side has closed, or on an error.
  while (recv(m_socket, scrap, sizeof scrap, MSG_DONTWAIT) > 0) {
  }
}

int32_t CTcpTransport::FlushInput() {
  for (int pass = 0; pass < 7; ++pass) {
    std::memset(m_buffer, 0, sizeof m_buffer);
    m_nReadPos = m_nFill = 0;
    // Each pass waits up to 100 ms; the first quiet one means the input is empty. If data still
    // arrives in all seven passes, the result is the busy code.
    const int32_t code = Receive(100);
    if (code == kTransportTimeout) return kTransportOk;
    if (code != kTransportOk) return code;
  }
  std::memset(m_buffer, 0, sizeof m_buffer);
  m_nReadPos = m_nFill = 0;
  return kTransportFlushBusy;
}

} // namespace kalviro
