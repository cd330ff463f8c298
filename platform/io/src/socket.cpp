/*
 * Opens IPv4 TCP connections and moves bytes over them under time limits. sockConnect resolves the
 * host and port, makes a non-blocking descriptor and enters it in a set guarded by gMutex; the
 * other calls look the descriptor up there and refuse it when it is absent. Because the
 * descriptors do not block, waiting for the peer happens in waitFd, between attempts to send or
 * receive. sockClose takes the descriptor out of the set first, so it has to be the last call for
 * a connection.
 */
#include "otdr/io/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include "otdr/io/clock.h"

namespace otdr::io {
namespace {

constexpr size_t kChunk = 1460;

std::mutex gMutex;
// Takes no lock itself: the caller holds gMutex for as long as it uses the returned set.
std::set<int>& sockets() {
  static std::set<int> s;
  return s;
}

void forget(int s) {
  std::lock_guard lock(gMutex);
  sockets().erase(s);
}

bool resolveHost(const char* host, in_addr* out) {
  if (!host || !*host) return false;
  if (inet_pton(AF_INET, host, out) == 1) return true;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &res) != 0 || !res) return false;
  *out = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr;
  freeaddrinfo(res);
  return true;
}

bool resolvePort(const char* port, uint16_t* out) {
  if (!port || !*port) return false;
  // A first digit from 1 to 9 makes the whole text a number: "8080" gives 8080, "80a" stops at the
  // letter and fails, "70000" is out of range. Other texts, "0" among them, go to the service
  // lookup.
  if (*port >= '1' && *port <= '9') {
    char* end = nullptr;
    long v = std::strtol(port, &end, 10);
    if (*end != '\0' || v < 1 || v > 65535) return false;
    *out = static_cast<uint16_t>(v);
    return true;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  if (getaddrinfo("127.0.0.1", port, &hints, &res) != 0 || !res) return false;
  *out = ntohs(reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_port);
  freeaddrinfo(res);
  return *out != 0;
}

}  // namespace

bool sockIsKnown(int socket) {
  std::lock_guard lock(gMutex);
  return sockets().count(socket) != 0;
}

int sockConnect(const char* host, const char* port, int64_t timeoutMs) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  uint16_t portNumber = 0;
  if (!resolveHost(host, &addr.sin_addr) || !resolvePort(port, &portNumber)) return -1;
  addr.sin_port = htons(portNumber);

  int s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (s < 0) return -1;
  int one = 1;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  int r = ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  if (r != 0 && errno != EINPROGRESS) {
    ::close(s);
    return -1;
  }
  if (r != 0) {
    if (waitFd(s, POLLOUT, timeoutMs) != 1) {
      ::close(s);
      return -1;
    }
    // Becoming writable just means that the attempt has ended; SO_ERROR tells whether it
    // succeeded.
    int err = 0;
    socklen_t len = sizeof err;
    if (getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
      ::close(s);
      return -1;
    }
  }
  std::lock_guard lock(gMutex);
  sockets().insert(s);
  return s;
}

// The limit covers the whole call, not one chunk. A failure or time-out gives -1 even when part of
// the data has gone out, so the caller cannot resume from the result.
int sockSend(int socket, const uint8_t* bytes, size_t length) {
  if (!sockIsKnown(socket)) return 0;
  size_t sent = 0;
  const int64_t start = nowMs();
  while (sent < length) {
    size_t chunk = length - sent < kChunk ? length - sent : kChunk;
    // Without MSG_NOSIGNAL a closed peer would raise SIGPIPE, which ends the process by default.
    ssize_t n = ::send(socket, bytes + sent, chunk, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      int64_t left = kSendTimeoutMs - (nowMs() - start);
      if (left <= 0 || waitFd(socket, POLLOUT, left) != 1) return -1;
      continue;
    }
    return -1;
  }
  return static_cast<int>(sent);
}

// ms limits each wait, not the call: with 200, bytes arriving 150 ms apart keep it going until the
// buffer is full. What came before a time-out is kept and counted.
int sockReceive(int socket, uint8_t* buffer, size_t length, int64_t ms) {
  if (!sockIsKnown(socket)) return 0;
  size_t got = 0;
  while (got < length) {
    if (waitFd(socket, POLLIN, ms) != 1) break;
    ssize_t n = ::recv(socket, buffer + got, length - got, 0);
    if (n > 0) {
      got += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    break;  // peer closed or failure
  }
  return static_cast<int>(got);
}

int sockReadable(int socket, int64_t ms) {
  if (!sockIsKnown(socket)) return 0;
  return waitFd(socket, POLLIN, ms) == 1 ? 1 : 0;
}

// Tries recv before waiting, so a byte already there is returned even with ms 0. Unknown socket,
// closed peer, failure and time-out all give -8; a negative result of waitFd is passed on as it
// is.
int sockGetByte(int socket, int64_t ms) {
  if (!sockIsKnown(socket)) return -8;
  if (ms > kMaxByteWaitMs) ms = kMaxByteWaitMs;
  const int64_t start = nowMs();
  for (;;) {
    uint8_t c;
    ssize_t n = ::recv(socket, &c, 1, 0);
    if (n == 1) return c;
    if (n == 0) return -8;
    if (errno != EAGAIN && errno != EINTR) return -8;
    int64_t left = ms - (nowMs() - start);
    if (left <= 0) return -8;
    int r = waitFd(socket, POLLIN, left);
    if (r < 0) return r;
    if (r == 0) return -8;
  }
}

int sockDrain(int socket) {
  uint8_t buf[255];
  int rounds = 0;
  // Ends at the first 200 ms of silence; the 1000 rounds, at most 255,000 bytes, bound it against
  // a peer that keeps sending.
  while (rounds++ < 1000 && sockReadable(socket, 200)) {
    ssize_t n = ::recv(socket, buf, sizeof buf, 0);
    if (n <= 0 && !(n < 0 && (errno == EAGAIN || errno == EINTR))) break;
  }
  return 0;
}

int sockClose(int socket) {
  if (!sockIsKnown(socket)) return -1;
  // Must come before close: the system may give the freed number to a new connection at once, and
  // a later erase would drop that one from the set.
  forget(socket);
  ::shutdown(socket, SHUT_WR);
  uint8_t buf[1024];
  const int64_t start = nowMs();
  // Reads until the peer's end of stream, because closing with unread input can reset the
  // connection and lose data just sent.
  for (;;) {
    int64_t left = kCloseTimeoutMs - (nowMs() - start);
    if (left <= 0 || waitFd(socket, POLLIN, left) != 1) break;
    ssize_t n = ::recv(socket, buf, sizeof buf, 0);
    if (n == 0) break;
    if (n < 0 && errno != EAGAIN && errno != EINTR) break;
  }
  return ::close(socket) == 0 ? 0 : -1;
}

}  // namespace otdr::io
