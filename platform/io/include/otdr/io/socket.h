#pragma once
// TCP connections to instruments: connect with a bounded time, send all, receive with a
// time-out, readability test, close. Every wait polls with the idle function of the clock
// (clock.h); a negative idle result cancels the wait, so the client can abandon a call.
// Sends never raise SIGPIPE. Only sockets made by sockConnect are accepted by the others.

#include <cstddef>
#include <cstdint>

namespace otdr::io {

constexpr int64_t kConnectTimeoutMs = 10000;
constexpr int64_t kSendTimeoutMs = 30000;   // a peer that takes nothing for this long fails the send
constexpr int64_t kCloseTimeoutMs = 2000;   // longest wait for the peer to finish on close
constexpr int64_t kMaxByteWaitMs = 32000;

// host: dotted IPv4 address (taken as it is) or a name to look up; an empty host or a
// name that is not found fails. port: decimal when it starts with '1'..'9' (1..65535),
// otherwise a TCP service name. Returns the descriptor or -1.
int sockConnect(const char* host, const char* port, int64_t timeoutMs = kConnectTimeoutMs);
// Sends every byte in chunks of at most 1460; the count sent, 0 for a socket not made here,
// -1 on failure or time-out.
int sockSend(int socket, const uint8_t* bytes, size_t length);
// Receives until length bytes came, the peer closed, or ms passed without data; returns the
// count received (0 on time-out before any byte, failure, or unknown socket).
int sockReceive(int socket, uint8_t* buffer, size_t length, int64_t ms);
// 1 when data (or the peer's close) can be read within ms, else 0.
int sockReadable(int socket, int64_t ms);
// Shuts down sending, discards what the peer still sends until it closes (bounded), closes.
// 0, or -1 for a socket not made here or a failed close.
int sockClose(int socket);
// One byte within ms (capped at kMaxByteWaitMs): 0..255, -8 when none came or the peer
// closed, or a negative idle result.
int sockGetByte(int socket, int64_t ms);
// Discards what is readable within 200 ms, chunk by chunk; 0.
int sockDrain(int socket);
bool sockIsKnown(int socket);

}  // namespace otdr::io
