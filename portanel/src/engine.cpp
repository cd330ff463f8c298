// The protocol engine: exchange with retries, transmit with mainframe routing, the three
// answer modes, identification and the baud switch.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine.h"
#include "otdr/io/clock.h"
#include "otdr/io/socket.h"
#include "parse.h"
#include "status.h"

namespace portanel {
namespace {

// A query that stays unanswered in silence mode costs at least 5 x (6000 + 500) ms = 32.5 s, from
// this count, kFirstCharMs and kRetryWaitMs. Callers therefore avoid questions that an instrument
// is known not to answer.
constexpr int kAttempts = 5;
constexpr int64_t kRetryWaitMs = 500;
constexpr int64_t kFirstCharMs = 6000;
constexpr int64_t kNextCharMs = 1000;
constexpr int64_t kBlockStartMs = 25000;
constexpr int64_t kBlockRetryMs = 6000;
constexpr int64_t kDirectFirstCharMs = 50;
constexpr int64_t kCharWriteMs = 1800;
// Bounds every flush, so a line that never falls quiet cannot hold the caller forever.
constexpr int kFlushRounds = 100;
// An answer that has not begun within twice the first-character time-out of its query is
// taken as lost.
constexpr int64_t kLateWindowMs = 2 * kFirstCharMs;
constexpr int64_t kSerialSettleMs = 500;
constexpr int64_t kSocketSettleMs = 200;

// Length of the last executeCommand answer, whose text lies in the library's shared buffer. The
// next command overwrites both, and a failed one leaves 0.
uint32_t gAnswerLength = 0;

// Keeps the start of a text in a fixed field, always terminated.
void copyField(char* field, size_t size, const char* text) {
  size_t n = std::strlen(text);
  // size must be at least 1: for 0 the subtraction would wrap around and nothing would be cut.
  if (n > size - 1) n = size - 1;
  std::memcpy(field, text, n);
  field[n] = '\0';
}

// Waits while a transmit or read of another call runs on the port. True on abort.
bool waitReadSend(Comdev& d) {
  PortRecord& r = *d.record;
  if (r.reading || r.sending) {
    logMessage(d, "Port is busy. Waiting %hd seconds", static_cast<short>(kBusyRounds));
    // The flags are looked at again after every sleep, so the wait ends early when the other call
    // finishes, an abort is asked for or the port object goes away.
    for (int i = 0; i < kBusyRounds && (r.reading || r.sending) && !r.abort && r.hasPortObject(); ++i)
      sleepPumping(d, kBusyRoundMs);
  }
  return consumeAbort(r);
}

// One byte from the line within ms: 0..255, or negative when none came.
int getByte(PortRecord& r, const std::shared_ptr<otdr::io::SerialPort>& port, int64_t ms) {
  // Checking the abort flag before each byte is what lets abortComm end a running read: every
  // reader takes a negative result as the end of its data. The port comes as a shared pointer
  // copied by the caller, which keeps the serial object alive even if the record drops it during
  // the read.
  if (r.abort || !r.hasPortObject()) return -1;
  if (r.isSocket) return otdr::io::sockGetByte(r.socket, ms);
  return port ? port->getChar(ms) : -1;
}

void sendRawByte(PortRecord& r, const std::shared_ptr<otdr::io::SerialPort>& port, uint8_t c) {
  if (r.isSocket)
    otdr::io::sockSend(r.socket, &c, 1);
  else if (port)
    port->putChar(c, kCharWriteMs);
}

// Takes what arrives on the line until it is quiet; without settle, only what already waits.
void flushInput(Comdev& d, const std::shared_ptr<otdr::io::SerialPort>& port, bool settle = true) {
  PortRecord& r = *d.record;
  if (r.isSocket) {
    for (int i = 0; i < kFlushRounds && r.socketConnected && otdr::io::sockReadable(r.socket, settle ? 200 : 0); ++i) {
      uint8_t tmp[255];
      if (otdr::io::sockReceive(r.socket, tmp, sizeof tmp, 0) <= 0) break;  // the peer closed
      if (settle) sleepPumping(d, 200);
    }
  } else if (port) {
    if (settle) sleepPumping(d, 500);
    for (int i = 0; i < kFlushRounds && port->rxCount() > 0; ++i) {
      if (port->drainInput() < 0) break;
      if (settle) sleepPumping(d, 500);
    }
  }
}

void logText(Comdev& d, const char* what, const char* bytes, size_t length) {
  if (!logEnabled(d)) return;
  // Long texts, such as trace data, are logged by size only.
  if (length >= 200)
    logMessage(d, "%s: %ld bytes", what, static_cast<long>(length));
  else
    logMessage(d, "%s: '%.*s'", what, static_cast<int>(length), bytes);
}

// Steps 3 to 7 of a transmit: the bytes as they are, on an open or opened port.
int16_t transmitRaw(Comdev& d, const char* bytes, size_t length) {
  PortRecord& r = *d.record;
  if (waitReadSend(d)) return 0;
  // From here on every return must clear this flag, or later calls would take the port for busy.
  r.sending = 1;
  bool opened = false;
  if (!r.open) {
    int16_t st = openIOPort(d);
    if (st != 0) {
      // An opening can fail and still leave the record marked open; it is closed so that the next
      // call starts afresh.
      if (r.open) closeIOPort(d);
      r.sending = 0;
      return st;
    }
    opened = true;
  }
  // Closes the port only if this call opened it. An error of the transmit itself takes precedence
  // over one from closing.
  auto finish = [&](int16_t st) {
    if (opened) {
      int16_t cst = closeIOPort(d);
      if (st == 0) st = cst;
    }
    r.sending = 0;
    return st;
  };
  if (!r.hasPortObject()) return finish(OTDRCOM_ERR_OPEN);
  if (!r.isSocket && !isLineUp(d)) return finish(OTDRCOM_ERR_DISCONNECTED);

  int16_t st = 0;
  // A copy of the shared pointer, so that the port object outlives the sleeps below even if the
  // record lets go of it.
  auto port = r.serial;
  if (r.isSocket) {
    int n = otdr::io::sockSend(r.socket, reinterpret_cast<const uint8_t*>(bytes), length);
    if (logEnabled(d)) logMessage(d, "RELEASE Mode, using buffered socket. '%.*s'", static_cast<int>(length < 200 ? length : 0), bytes);
    if (n != static_cast<int>(length)) {
      logMessage(d, "TX: Failed");
      st = OTDRCOM_ERR_TRANSMIT;
    }
  } else {
    // At most 10 s of waiting in all. The budget is not refilled per character, so a line that
    // moves one byte now and then cannot stretch a long transmit without end.
    int budget = 100;  // rounds of 100 ms for a full output queue, for the whole transmit
    size_t i = 0;
    while (i < length && !r.abort) {
      if (logEnabled(d)) logMessage(d, "Char mode on serial. '%c'", bytes[i]);
      int w = port->putChar(static_cast<uint8_t>(bytes[i]), kCharWriteMs);
      if (w == 0) {
        // Only an accepted character advances the index; after a full queue the same one is
        // offered again.
        ++i;
        continue;
      }
      if (w == otdr::io::comm::kOutputFull || w == otdr::io::comm::kHandshakeBlocked) {
        if (budget <= 0) {
          logMessage(d, "TX: Timed-out");
          st = OTDRCOM_ERR_TIMEOUT;
          break;
        }
        // Runs at least once even with an empty queue. A line blocked by handshake therefore also
        // costs 100 ms and one round per try, and the outer loop cannot spin.
        do {
          sleepPumping(d, 100);
          --budget;
        } while (budget > 0 && port->txCount() > 0);
        continue;  // write the character once more
      }
      r.lastSerialError = w;
      logMessage(d, "TX: Failed");
      st = OTDRCOM_ERR_TRANSMIT;
      break;
    }
  }
  // An abort is not an error: the flag is used up here and the call returns 0 whatever had
  // happened before. finish is called only for its clearing up.
  if (r.abort) {
    r.abort = 0;
    finish(0);
    return 0;
  }
  // Gives the queued bytes up to 10 s to leave before finish may close the port.
  if (!r.isSocket && st == 0)
    for (int i = 0; i < 100 && port->txCount() > 0; ++i) sleepPumping(d, 100);
  return finish(st);
}

int16_t transmitRoutingLine(Comdev& d, const char* line) {
  // Lets nothing but an application switch through; any other line gives -1 and is not sent.
  if (!startsWithNoCase(line, std::strlen(line), "appl")) return -1;
  return transmitRaw(d, line, std::strlen(line));
}

int16_t transmit(Comdev& d, const char* bytes, size_t length) {
  PortRecord& r = *d.record;
  logText(d, "TX request", bytes, length);
  // A mainframe holds several applications, so a command with a known route is preceded by a line
  // such as "APPL3" that selects its target. The outcome of that line is not looked at; the
  // command follows either way.
  if (r.kind == OTDR_KIND_MAINFRAME && r.routing && routable(bytes, length)) {
    int app;
    if (findRoute(*r.routing, bytes, length, &app)) {
      char line[24];
      std::snprintf(line, sizeof line, "APPL%d\n", app);
      transmitRoutingLine(d, line);
    }
  }
  return transmitRaw(d, bytes, length);
}

}  // namespace

// Clears the line before a new query, so that an answer still on its way from an earlier one is
// not taken for the new one's. exchange counts such answers in owedAnswers and sets lateUntilMs,
// the time up to which they are waited for.
void settleLine(Comdev& d) {
  PortRecord& r = *d.record;
  if (!r.open || !r.hasPortObject()) return;
  auto port = r.serial;
  const int64_t settleMs = r.isSocket ? kSocketSettleMs : kSerialSettleMs;
  // A late answer is read whole, until the line stays quiet for the settle time; its end
  // markers tell how many answers came.
  while (r.owedAnswers > 0 && !r.abort && r.hasPortObject()) {
    const int64_t left = r.lateUntilMs - otdr::io::nowMs();
    if (left <= 0) break;
    int c = getByte(r, port, left);
    if (c < 0) break;
    logMessage(d, "Late answer discarded");
    // Holds the last five bytes read, so the marker is found wherever it falls. Two answers
    // running into each other show two markers and settle two debts; a text without a marker
    // counts as one answer.
    char tail[5] = {};
    int ends = 0;
    while (c >= 0) {
      std::memmove(tail, tail + 1, 4);
      tail[4] = static_cast<char>(c);
      if (std::memcmp(tail, "<END>", 5) == 0) ++ends;
      c = getByte(r, port, settleMs);
    }
    r.owedAnswers -= ends > 0 ? ends : 1;
  }
  // What has not come by the end of the window is given up, otherwise every later query would wait
  // for it again.
  r.owedAnswers = 0;
  flushInput(d, port, false);  // what already waits, taken without waiting
}

uint32_t answerLength() { return gAnswerLength; }
const char* answerText() { return Library::get().answer(); }

bool isLineUp(Comdev& d) {
  PortRecord& r = *d.record;
  if (r.isSocket) return true;
  auto port = r.serial;
  if (!port) return false;
  if (!r.useDsr) return true;
  // With DSR in use, a line that looks down is asked again after 100 ms, so a short dip does not
  // count as a disconnect.
  if (port->isDsrSet()) return true;
  sleepPumping(d, 100);
  return port->isDsrSet();
}

// Sends on an open port, or opens and closes one around the send. settle is false for retries,
// where a late answer is welcome and must not be thrown away.
int16_t sendRoutine(Comdev& d, const char* bytes, size_t length, bool settle) {
  PortRecord& r = *d.record;
  if (r.open && r.hasPortObject()) {
    if (settle) settleLine(d);
    if (!r.isSocket) {
      auto port = r.serial;
      int32_t baud = baudInForce(r);
      // Time for earlier output to drain, in rounds of 100 ms and longer for slow lines: 9600 baud
      // gives 1200 + 200 = 1400 rounds or 140 s, 115200 gives 300 rounds or 30 s. If bytes still
      // wait after that, nothing new is sent.
      int rounds = baud > 0 ? 11520000 / baud + 200 : 100;
      for (int i = 0; i < rounds && port->txCount() > 0; ++i) sleepPumping(d, 100);
      if (port->txCount() > 0) return OTDRCOM_ERR_TIMEOUT;
    }
    return transmit(d, bytes, length);
  }
  int16_t st = openIOPort(d);
  if (st != 0) {
    if (r.open) closeIOPort(d);
    return st;
  }
  if (settle) settleLine(d);
  st = transmit(d, bytes, length);
  int16_t cst = closeIOPort(d);
  return st != 0 ? st : cst;
}

// Reads one answer, whose end is found by silence, by a declared length or by an end marker,
// depending on mode. ioLength carries the buffer size in, including room for the terminator, and
// the length of the text out. Each mode fills kept, minLength and overflow, from which the common
// end derives the status.
int16_t receive(Comdev& d, char* buffer, uint32_t* ioLength, int mode) {
  PortRecord& r = *d.record;
  const uint32_t size = *ioLength;
  *ioLength = 0;
  logMessage(d, "Request to read port");
  if (waitReadSend(d)) return 0;
  if (size == 0 || !buffer) return OTDRCOM_ERR_BUFFER_TOO_SMALL;
  buffer[0] = '\0';
  r.reading = 1;
  bool opened = false;
  if (!r.open) {
    int16_t st = openIOPort(d);
    if (st != 0) {
      if (r.open) closeIOPort(d);
      r.reading = 0;
      return st;
    }
    opened = true;
  }
  auto finish = [&](int16_t st) {
    if (opened) {
      int16_t cst = closeIOPort(d);
      if (st == 0) st = cst;
    }
    r.reading = 0;
    return st;
  };
  if (!r.hasPortObject()) return finish(OTDRCOM_ERR_OPEN);
  if (!r.isSocket && !isLineUp(d)) return finish(OTDRCOM_ERR_DISCONNECTED);

  auto port = r.serial;
  const size_t cap = size - 1;
  size_t kept = 0;
  size_t minLength = 0;
  bool overflow = false;
  // A byte that finds no room is lost and marks the overflow; the false result stops the reading
  // loop.
  auto put = [&](int c) {
    if (kept >= cap) {
      overflow = true;
      return false;
    }
    buffer[kept++] = static_cast<char>(c);
    return true;
  };
  auto get = [&](int64_t ms) { return getByte(r, port, ms); };

  // Nothing marks the end here, so a pause of 1 s does: "1.5" with its line end is read as 4 bytes
  // and kept as 3. A lone line end leaves 0 and is reported as no response. After an overflow the
  // last byte is data rather than a line end, so it stays.
  if (mode == kModeSilence) {
    int64_t wait = kFirstCharMs;
    for (;;) {
      int c = get(wait);
      if (c < 0 || !put(c)) break;
      wait = kNextCharMs;
    }
    if (kept > 0 && !overflow) --kept;  // the line end
    minLength = kept > 1 ? kept : 1;
  } else if (mode == kModeBlock) {
    // Expects a block with a length header: '#', one digit giving the number of length digits, the
    // length, then the data. "#3120" announces 120 bytes.
    int c = get(kBlockStartMs);
    if (c != '#') {
      // The first byte was not '#' or never came, so a line end is sent as a nudge and one more
      // byte is looked at.
      sendRawByte(r, port, '\n');
      c = get(kBlockRetryMs);
    }
    if (c == '#') {
      int digitCount = get(kNextCharMs);
      // Up to eight digits keep the length below 100 million. Any other count, '0' included,
      // leaves kept at 0 and ends as no response.
      if (digitCount >= '1' && digitCount <= '8') {
        uint64_t declared = 0;
        bool wellFormed = true;
        for (int i = 0; i < digitCount - '0'; ++i) {
          int x = get(kNextCharMs);
          if (x < 0) break;
          if (x < '0' || x > '9') {
            wellFormed = false;
            break;
          }
          declared = declared * 10 + static_cast<uint64_t>(x - '0');
        }
        if (wellFormed) {
          minLength = static_cast<size_t>(declared);
          if (declared > cap) {
            overflow = true;  // refused whole rather than cut
          } else {
            // Exactly the declared bytes; what follows is the answer's trailer.
            while (kept < declared) {
              int x = get(kNextCharMs);
              if (x < 0) break;
              buffer[kept++] = static_cast<char>(x);
            }
            if (kept == declared) {
              // The trailer is read apart and never reaches the caller's buffer. Reading stops one
              // byte after "<END>", which takes the line end along; without a marker it stops
              // after 16 bytes or 1 s of silence.
              char tail[16];
              size_t t = 0;
              while (t < sizeof tail) {
                int x = get(kNextCharMs);
                if (x < 0) break;
                tail[t++] = static_cast<char>(x);
                if (t >= 6 && std::memcmp(tail + t - 6, "<END>", 5) == 0) break;
              }
            }
          }
        }
      }
    }
  } else if (mode == kModeEndMarker) {
    static const char kMarker[] = "END>";
    bool marker = false, lineEnd = true, stop = false;
    while (!stop) {
      int c = get(kFirstCharMs);
      if (c < 0 || !put(c)) break;
      // A mismatch that is itself a '<' opens a new search: in "<<END>" the second '<' fails
      // against 'E', the loop runs again, and the marker is found.
      while (c == '<') {
        int j = 0;
        for (; j < 4; ++j) {
          c = get(kNextCharMs);
          if (c < 0 || !put(c)) {
            stop = true;
            break;
          }
          if (c != kMarker[j]) break;  // stays in the data; a '<' starts the search again
        }
        if (stop) break;
        if (j == 4) {
          marker = true;
          // The marker was found, so exactly one more byte is due. If it does not come or does not
          // fit, lineEnd turns false and the '>' at the end of the buffer is spared below.
          int x = get(kNextCharMs);  // the line end
          if (x < 0 || !put(x)) lineEnd = false;
          stop = true;
          break;
        }
      }
    }
    if (kept > 0 && !overflow && !(marker && !lineEnd)) --kept;
    // Six is the marker plus at least one character of content; anything shorter cannot be a full
    // answer. "1<END>" with its line end is kept as 6 bytes and passes.
    minLength = kept > 6 ? kept : 6;
  }

  if (r.abort) {
    r.abort = 0;
    r.sending = 0;
    // After an abort the bytes read so far are handed over with status 0, so callers cannot tell
    // it from success by the status.
    buffer[kept] = '\0';
    *ioLength = static_cast<uint32_t>(kept);
    finish(0);
    return 0;
  }
  buffer[kept] = '\0';
  logText(d, "RX", buffer, kept);
  // Strips the marker and lowers the required length by the same 5, so the shorter text does not
  // count as incomplete. Block data is left alone, since its last bytes may look like a marker by
  // chance.
  if (mode != kModeBlock && kept >= 5 && std::memcmp(buffer + kept - 5, "<END>", 5) == 0) {
    kept -= 5;
    minLength = minLength >= 5 ? minLength - 5 : 0;
    if (kept > minLength && buffer[kept - 1] == '\n') --kept;
    buffer[kept] = '\0';
  }
  // Takes the remains of a cut or malformed answer off the line, or the next read would begin with
  // them.
  flushInput(d, port);
  int16_t st = 0;
  if (mode == kModeSilence || mode == kModeBlock || mode == kModeEndMarker) {
    // Overflow comes first because a block refused for its size has kept 0 and would otherwise be
    // reported as no response.
    if (overflow)
      st = OTDRCOM_ERR_BUFFER_TOO_SMALL;
    else if (kept == 0)
      st = OTDRCOM_ERR_NO_RESPONSE;
    else if (kept < minLength)
      st = OTDRCOM_ERR_INCOMPLETE;
  }
  *ioLength = static_cast<uint32_t>(kept);
  return finish(st);
}

// Picks up what the line holds right now: 50 ms for the first byte, then 1 s between bytes. Unlike
// receive it neither waits for a busy port nor looks for an end marker nor flushes the rest.
int16_t readPortDirect(Comdev& d, char* buffer, uint32_t* ioLength) {
  PortRecord& r = *d.record;
  const uint32_t size = *ioLength;
  *ioLength = 0;
  if (size == 0 || !buffer) return OTDRCOM_ERR_BUFFER_TOO_SMALL;
  buffer[0] = '\0';
  bool opened = false;
  if (!r.open) {
    int16_t st = openIOPort(d);
    if (st != 0) {
      if (r.open) closeIOPort(d);
      return st;
    }
    opened = true;
  }
  r.reading = 1;
  auto port = r.serial;
  size_t kept = 0;
  int64_t wait = kDirectFirstCharMs;
  // Keeps one place free for the terminator.
  while (kept + 1 < size) {
    int c = getByte(r, port, wait);
    if (c < 0) break;
    buffer[kept++] = static_cast<char>(c);
    wait = kNextCharMs;
  }
  if (kept > 0) --kept;
  buffer[kept] = '\0';
  *ioLength = static_cast<uint32_t>(kept);
  int16_t st = 0;
  if (r.abort) {
    r.abort = 0;
    r.sending = 0;
  } else if (kept == 0) {
    st = OTDRCOM_ERR_NO_RESPONSE;
  }
  r.reading = 0;
  if (opened) {
    int16_t cst = closeIOPort(d);
    if (st == 0) st = cst;
  }
  return st;
}

// Sends a query and reads its answer, up to kAttempts times. With kModeNone nothing is read, and
// buffer and ioLength are not used; other modes need both. keepOpen says whether a port that the
// caller had opened stays open after a failed send; a port opened here is closed in any case.
int16_t exchange(Comdev& d, const char* bytes, size_t length, char* buffer, uint32_t* ioLength, int mode,
                 bool keepOpen) {
  PortRecord& r = *d.record;
  logMessage(d, "_SendBufferAndGetResponseFromOTDR()");
  if (r.busy()) {
    logMessage(d, "Port is busy. Waiting %hd seconds", static_cast<short>(kBusyRounds));
    for (int i = 0; i < kBusyRounds && !r.abort && r.hasPortObject() && r.busy(); ++i) sleepPumping(d, kBusyRoundMs);
    if (consumeAbort(r)) return 0;
  }
  const uint32_t size = ioLength ? *ioLength : 0;
  if (mode != kModeNone && (!buffer || size == 0)) return OTDRCOM_ERR_BUFFER_TOO_SMALL;
  // Marks the whole exchange, pauses between attempts included, so that other calls do not slip in
  // between query and answer. Every return below clears it.
  r.exchangeBusy = 1;
  bool opened = false;
  if (!r.open) {
    int16_t st = openIOPort(d);
    if (st != 0) {
      if (r.open) closeIOPort(d);
      r.exchangeBusy = 0;
      return st;
    }
    opened = true;
  }
  int16_t st = 0;
  bool owedHere = false;
  for (int attempt = 0; attempt < kAttempts && r.hasPortObject(); ++attempt) {
    // A retry repeats the same query: a late answer to an earlier attempt is its answer.
    const int64_t sentAt = otdr::io::nowMs();
    st = sendRoutine(d, bytes, length, attempt == 0);
    if (st != 0) {
      if (!keepOpen || opened) closeIOPort(d);
      if (mode != kModeNone) {
        *ioLength = 0;
        buffer[0] = '\0';
      }
      r.exchangeBusy = 0;
      return st;
    }
    if (mode == kModeNone) break;
    // A fresh copy for each attempt, because receive replaces the size with the length it read.
    uint32_t n = size;
    st = receive(d, buffer, &n, mode);
    *ioLength = n;
    if (st == OTDRCOM_ERR_NO_RESPONSE) {
      // The answer may still come; the next command must not take it for its own.
      r.owedAnswers++;
      r.lateUntilMs = sentAt + kLateWindowMs;
      owedHere = true;
    } else if (st == 0 && owedHere) {
      // What came may be an earlier attempt's answer: this attempt's is then still owed.
      r.lateUntilMs = sentAt + kLateWindowMs;
    }
    // Errors other than a missing answer, such as an incomplete one, are retried too. An aborted
    // receive returns 0 and therefore ends the loop as well.
    if (st == 0) break;
    sleepPumping(d, kRetryWaitMs);
  }
  if (opened) {
    int16_t cst = closeIOPort(d);
    if (st == 0) st = cst;
  }
  r.exchangeBusy = 0;
  return st;
}

// Runs one command and leaves the answer in the library's shared buffer for answerText and
// answerLength. Opening the port here lets identification and the command itself share one
// connection.
int16_t executeCommand(Comdev& d, const std::string& text, int mode, int requiredKind) {
  PortRecord& r = *d.record;
  bool opened = false;
  if (!r.open) {
    int16_t st = openIOPort(d);
    if (st != 0) {
      if (r.open) closeIOPort(d);
      return st;
    }
    opened = true;
  }
  auto finish = [&](int16_t st) {
    if (opened) {
      int16_t cst = closeIOPort(d);
      if (st == 0) st = cst;
    }
    return st;
  };
  if (requiredKind != 0) {
    int16_t st = identify(d);
    if (st != 0) return finish(st);
    // 1 asks for a bench instrument, 2 for a handheld, 3 for a handheld with a revision above 2.3;
    // 0 skips the check and the identification with it.
    bool ok = (requiredKind == 1 && r.kind == OTDR_KIND_BENCH) || (requiredKind == 2 && r.kind == OTDR_KIND_HANDHELD) ||
              (requiredKind == 3 && r.kind == OTDR_KIND_HANDHELD && r.revision > 2.3);
    if (!ok) return finish(OTDRCOM_ERR_WRONG_KIND);
  }
  if (mode == kModeAuto) mode = resolveAutoMode(text.data(), text.size());
  char* answer = Library::get().answer();
  uint32_t n = kAnswerBufferSize;
  if (mode != kModeNone) answer[0] = '\0';
  int16_t st = exchange(d, text.data(), text.size(), answer, &n, mode, false);
  gAnswerLength = mode == kModeNone ? 0 : n;
  // After an error no partial text remains for answerText to return.
  if (mode != kModeNone && st != 0) {
    answer[0] = '\0';
    gAnswerLength = 0;
  }
  return finish(st);
}

int16_t abortComm(Comdev& d) {
  PortRecord& r = *d.record;
  // The flag is raised only while some call is running to use it up; set on an idle port it would
  // stop the next command instead.
  if (!r.hasPortObject() || !r.busy()) return 0;
  r.abort = 1;
  // Gives the running call time to see the flag and finish. The flags read and sending are looked
  // at afterwards, so the queues are cleared only for a call that is still at work.
  sleepPumping(d, 500);
  if (r.isSocket) {
    if (r.reading)
      for (int i = 0; i < kFlushRounds && r.socketConnected && otdr::io::sockReadable(r.socket, 200); ++i) {
        uint8_t tmp[255];
        if (otdr::io::sockReceive(r.socket, tmp, sizeof tmp, 0) <= 0) break;
        sleepPumping(d, 1000);
      }
  } else if (auto port = r.serial) {
    if (r.sending)
      for (int i = 0; i < kFlushRounds && port->txCount() > 0; ++i) {
        port->purgeTx();
        sleepPumping(d, 1000);
      }
    if (r.reading)
      for (int i = 0; i < kFlushRounds && port->rxCount() > 0; ++i) {
        port->drainInput();
        sleepPumping(d, 1000);
      }
  }
  return 0;
}

// ---------------------------------------------------------------------------------------
// Identification

namespace {

// Fills the routing map that transmit consults, with the application numbers of "OTDR" and "MF". A
// stored list that names MF is used as it is, otherwise the instrument is asked. Only a missing
// answer or an empty text stops it.
int16_t queryApplications(Comdev& d) {
  PortRecord& r = *d.record;
  char buf[256];
  const char* answer = r.applications;
  if (!r.applications[0] || !std::strstr(r.applications, "MF")) {
    uint32_t n = sizeof buf;
    int16_t st = exchange(d, "APPL?\n", 6, buf, &n, kModeSilence, true);
    if (st == OTDRCOM_ERR_NO_RESPONSE) return st;
    answer = buf;
    if (!r.applications[0] && std::strstr(buf, "MF")) copyField(r.applications, sizeof r.applications, buf);
  }
  if (!answer[0]) return -1;
  if (!r.routing) r.routing = std::make_unique<RoutingMap>();
  fillRoutingMap(*r.routing, applicationNumber(answer, "OTDR"), applicationNumber(answer, "MF"));
  return 0;
}

}  // namespace

// Asks for the list of applications, reports a mainframe held by another interface, and otherwise
// selects the MF application. Instruments of other kinds do not answer, so callers must expect a
// no-response status here as a normal case.
int16_t checkApplications(Comdev& d) {
  PortRecord& r = *d.record;
  char buf[256];
  const char* answer = r.applications;
  int16_t st = 0;
  // An instrument that identified itself as another kind never answers APPL?: asking again
  // would only cost five read time-outs.
  if (!r.applications[0] && (r.kind == OTDR_KIND_HANDHELD || r.kind == OTDR_KIND_BENCH || r.kind == OTDR_KIND_FBL))
    return 0;
  if (!r.applications[0]) {
    uint32_t n = sizeof buf;
    const int32_t owed = r.owedAnswers;
    st = exchange(d, "APPL?\n", 6, buf, &n, kModeSilence, true);
    if (st == OTDRCOM_ERR_NO_RESPONSE) {
      // The failed attempts have each added a debt; without putting the old count back, the next
      // query would wait for answers that never come.
      r.owedAnswers = owed;  // only a mainframe knows APPL?: the others never answer it
      return st;
    }
    buf[n < sizeof buf ? n : sizeof buf - 1] = '\0';
    answer = buf;
  }
  if (!answer[0]) return st;
  // The reader drops the line end and the end marker, so look for the bare texts.
  if (std::strstr(answer, "ERR_NRD_LAN_ACTIVE")) return OTDRCOM_ERR_MF_HELD_BY_LAN;
  if (std::strstr(answer, "ERR_NRD_USB_ACTIVE")) return OTDRCOM_ERR_MF_HELD_BY_USB;
  if (std::strstr(answer, "ERR_NRD_RS232_ACTIVE")) return OTDRCOM_ERR_MF_HELD_BY_RS232;
  int mf = applicationNumber(answer, "MF");
  if (mf < 0) return st;
  if (!r.applications[0]) copyField(r.applications, sizeof r.applications, answer);
  char line[24];
  // If the list gives MF the number 2, this sends "APPL2". No answer is expected, hence the null
  // buffer with kModeNone.
  int len = std::snprintf(line, sizeof line, "%s%d\n", "APPL", mf);
  uint32_t none = 0;
  return exchange(d, line, static_cast<size_t>(len), nullptr, &none, kModeNone, true);
}

// Finds out what is connected and stores identity, kind and revision in the record. The
// application check runs first, so that on a mainframe the MF application is selected before *IDN?
// is sent.
int16_t identify(Comdev& d) {
  PortRecord& r = *d.record;
  bool opened = false;
  if (!r.open) {
    int16_t st = openIOPort(d);
    if (st != 0) {
      if (r.open) closeIOPort(d);
      return st;
    }
    opened = true;
  }
  int16_t st = checkApplications(d);
  if (st == OTDRCOM_ERR_MF_HELD_BY_LAN || st == OTDRCOM_ERR_MF_HELD_BY_USB || st == OTDRCOM_ERR_MF_HELD_BY_RS232) {
    // An instrument held by another interface has shown itself to be a mainframe, so the kind is
    // recorded even though no identity could be read.
    r.kind = OTDR_KIND_MAINFRAME;
    if (opened) closeIOPort(d);
    return st;
  }
  char buf[256];
  uint32_t n = sizeof buf;
  st = exchange(d, "*IDN?\r\n", 7, buf, &n, kModeSilence, true);
  // A receive aborted before its first byte also returns 0; turned into an error, it leaves the
  // stored identity untouched.
  if (st == 0 && n == 0) st = OTDRCOM_ERR_NO_RESPONSE;
  if (opened) {
    int16_t cst = closeIOPort(d);
    if (st == 0 && cst != 0) return cst;
  }
  if (st != 0) return st;
  buf[n < sizeof buf ? n : sizeof buf - 1] = '\0';
  copyField(r.identity, sizeof r.identity, buf);
  r.kind = kindFromIdentity(r.identity);
  r.revision = revisionFromIdentity(r.identity);
  std::string name = nameFromIdentity(r.identity);
  // Done after the kind is known, since only mainframes are routed. A failure does not spoil the
  // identification.
  if (r.kind == OTDR_KIND_MAINFRAME && (!r.routing || !r.applications[0])) queryApplications(d);
  if (r.isSocket)
    std::snprintf(d.statusText, sizeof d.statusText, "Open to '%.128s(%.2f)' via %.100s.", name.c_str(), r.revision,
                  r.host);
  else
    std::snprintf(d.statusText, sizeof d.statusText, "%s open to '%s(%.2f)' at %u baud.", r.name, name.c_str(),
                  r.revision, static_cast<unsigned>(baudInForce(r)));
  return st;
}

// Returns 1 or 0 for the answer and passes on the error status if the identification fails. Kind 0
// means not yet identified, so the instrument is asked only then.
int16_t isKind(Comdev& d, int kind) {
  PortRecord& r = *d.record;
  if (r.kind == 0) {
    int16_t st = identify(d);
    if (st != 0) return st;
  }
  return r.kind == kind ? 1 : 0;
}

int16_t getNameOfOtdr(Comdev& d, char* out, uint32_t capacity) {
  PortRecord& r = *d.record;
  // Fewer than 5 characters count as no identity read yet.
  if (std::strlen(r.identity) < 5) {
    int16_t st = identify(d);
    if (st != 0) return st;
  }
  std::string name = nameFromIdentity(r.identity);
  int16_t st = copyOut(out, capacity, name);
  if (st != 0) return st;
  // A name under 10 characters is reported as the wrong kind, but it has already been copied to
  // out.
  return name.size() < 10 ? OTDRCOM_ERR_WRONG_KIND : 0;
}

// Identifies anew on each call instead of relying on the stored kind, which is why setBaudRate can
// use it to test the line. The text is filled in even after a failure, from the kind held at that
// point.
int16_t getTypeOfOtdr(Comdev& d, char* out, uint32_t capacity) {
  int16_t st = identify(d);
  int16_t cst = copyOut(out, capacity, std::string(kindText(d.record->kind)));
  return st != 0 ? st : cst;
}

int16_t getSoftwareVersion(Comdev& d, char* out, uint32_t capacity) {
  PortRecord& r = *d.record;
  // A stored revision above 1.0 is taken as known; 0, and also NaN, lead to an identification.
  if (!(r.revision > 1.0)) {
    int16_t st = identify(d);
    if (st != 0) return st;
  }
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", r.revision);
  return copyOut(out, capacity, std::string(text));
}

// ---------------------------------------------------------------------------------------
// Baud switch

int16_t setBaudRate(Comdev& d, uint32_t selector) {
  PortRecord& r = *d.record;
  int16_t st = 0;
  if (!r.isSocket) {
    const uint32_t newBaud = selector == 1 ? r.inForce.TransferBaud : r.inForce.ConnectBaud;
    int32_t line = newBaud >= 115200 ? 115200 : static_cast<int32_t>(newBaud);
    // A speed the line cannot take is refused before the instrument is told to change.
    if (!otdr::io::isSerialSpeed(line)) {
      logMessage(d, "Baud %lu not available on this line", static_cast<unsigned long>(newBaud));
      return OTDRCOM_ERR_INVALID_COMMAND;
    }
    // The command is left out when the selector is already in force or both speeds are equal, as
    // the instrument has nothing to change.
    if (selector != r.inForce.BaudSelector && r.inForce.ConnectBaud != r.inForce.TransferBaud) {
      char cmd[64];
      int len = std::snprintf(cmd, sizeof cmd, "SYST:COMM:SER:BAUD %ld\r\n", static_cast<long>(newBaud));
      uint32_t none = 0;
      st = exchange(d, cmd, static_cast<size_t>(len), nullptr, &none, kModeNone, false);
      if (st != 0) return st;
      r.inForce.BaudSelector = selector;
    }
    // Time for the instrument to change over before the line does.
    sleepPumping(d, 2000);
    bool opened = false;
    if (!r.open) {
      st = openIOPort(d);
      if (st != 0) return st;
      opened = true;
    }
    // Without a serial object this value stays and leads to the error return below.
    int lineStatus = otdr::io::comm::kInvalidPort;
    if (auto port = r.serial) lineStatus = port->setLine(line, r.inForce.Parity, r.inForce.DataBits, r.inForce.StopBits);
    if (opened) closeIOPort(d);
    if (lineStatus != 0) {
      // The line stays at its old speed while the instrument moved: say so, do not go on.
      r.lastSerialError = lineStatus;
      logMessage(d, "Line speed change failed(%d)", lineStatus);
      return OTDRCOM_ERR_OPEN;
    }
    sleepPumping(d, 1000);
    r.requested.BaudSelector = selector;
    // Handhelds and mainframes are not reset. An instrument of unknown kind is identified first,
    // already at the new speed, and if that fails the reset is skipped.
    bool reset = r.kind != OTDR_KIND_HANDHELD && r.kind != OTDR_KIND_MAINFRAME;
    if (reset && r.kind == 0) reset = identify(d) == 0 && r.kind != OTDR_KIND_HANDHELD && r.kind != OTDR_KIND_MAINFRAME;
    if (reset) {
      uint32_t none = 0;
      exchange(d, "\r\n\r\n*RST\r\n\r\n", 12, nullptr, &none, kModeNone, false);
    }
  }
  char type[64];
  // Up to three identifications prove that both ends understand each other again; the status of
  // the last one is the result on a serial line.
  for (int attempt = 0; attempt < 3; ++attempt) {
    sleepPumping(d, 500);
    st = getTypeOfOtdr(d, type, sizeof type);
    if (st == 0) {
      std::snprintf(d.statusText, sizeof d.statusText, "%s open at %lu:%c,%u,%u.", r.name,
                    static_cast<unsigned long>(static_cast<uint32_t>(baudInForce(r))), r.inForce.Parity,
                    static_cast<unsigned>(r.inForce.DataBits), static_cast<unsigned>(r.inForce.StopBits));
      break;
    }
  }
  // A socket has no baud rate, so this status is returned even when the identification above
  // succeeded.
  if (r.isSocket) return OTDRCOM_ERR_SOCKET_SETTINGS;
  return st;
}

}  // namespace portanel
