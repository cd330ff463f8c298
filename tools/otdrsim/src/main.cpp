// otdrsim: a test instrument for the instrument library and the program.
//
//   otdrsim [--kind handheld|bench|fbl|mainframe|unknown] [--tcp PORT] [--pty]
//           [--storage DIR] [--transcript FILE] [--idn TEXT] [--baud N] [--points N]
//           [--measure-ms N] [--reclaim-ms N] [--held lan|usb|rs232] [--devices CODE,...]
//
// It listens on 127.0.0.1:PORT (0 picks a free port) and/or serves a pseudo-terminal, then
// prints "TCP <port>", "PTY <path>" and "READY" on standard output. Times are nominal
// milliseconds scaled by OTDR_TIME_SCALE, like the library's. Control lines on standard
// input (each answered by one line "OK ..." or "ERR ..."):
//   rx | tx | clear | take    bytes received / sent so far (hex), forget them, both
//   silent on|off             answer nothing
//   drop N                    drop the next N answers
//   late MS [N]               send the next N answers (default: every answer) MS later
//                             (0: at once)
//   short N [K]               cut the next K blocks (default 1) N data bytes short, no trailer
//   answer HEX                send these bytes instead of the next answer
//   send HEX                  send these bytes now on the latest connection
//   held lan|usb|rs232|none   mainframe held by another interface
//   points N | measure MS     trace points, measurement duration
//   error NUMBER TEXT         put an error in the queue
//   baud                      "OK <instrument baud> <pseudo-terminal line baud>"
//   conns                     "OK <connections accepted> <open now>"
//   value KEY                 a stored setting
//   quit
// End of standard input ends the program.

#include <fcntl.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "framer.h"
#include "instrument.h"

namespace {

using namespace otdrsim;

// Real milliseconds per nominal millisecond. main replaces it only with a value above 0 and up to
// 1000, so the division in nowMs never meets a zero.
double gScale = 1.0;
const auto gStart = std::chrono::steady_clock::now();

// Nominal milliseconds since program start, from a steady clock so that wall clock changes do not
// move due times. With a scale of 0.1, 50 real ms read as 500 nominal ms.
int64_t nowMs() {
  auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - gStart).count();
  return static_cast<int64_t>(static_cast<double>(us) / 1000.0 / gScale);
}

// The loop variable is unsigned so that bytes from 0x80 up index the digit table correctly: 0xA5
// gives d[10] and d[5], "a5".
std::string toHex(const std::string& s) {
  static const char* d = "0123456789abcdef";
  std::string h;
  for (unsigned char c : s) {
    h += d[c >> 4];
    h += d[c & 15];
  }
  return h;
}

// Reads two digits per byte and fails on an odd length or when strtol stops early, as at the "g"
// of "4g". On failure *out may already hold the bytes before the bad pair. An empty string
// succeeds and gives no bytes.
bool fromHex(const std::string& h, std::string* out) {
  if (h.size() % 2) return false;
  out->clear();
  for (size_t i = 0; i < h.size(); i += 2) {
    char* end = nullptr;
    std::string two = h.substr(i, 2);
    long v = std::strtol(two.c_str(), &end, 16);
    if (*end) return false;
    *out += static_cast<char>(v);
  }
  return true;
}

// termios speeds are symbolic constants that need not equal the rate, so they are translated
// before being compared with the instrument's baud. A speed outside this list gives 0.
int32_t baudOf(speed_t s) {
  switch (s) {
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    default: return 0;
  }
}

// An answer waiting for its time; due is in nominal milliseconds, on the scale of nowMs.
struct Pending {
  int64_t due;
  std::string bytes;
};

// One client line. Bytes read go through framer to become commands; answers wait in scheduled
// until due, then move to out until the descriptor takes them. The struct does not close fd
// itself: reap does that when it removes the connection.
struct Connection {
  int fd = -1;
  int id = 0;
  bool pty = false;
  bool closeAfterOutput = false;
  Framer framer;
  Session session;
  std::deque<Pending> scheduled;
  std::string out;
};

class Simulator {
 public:
  Simulator(Config cfg, std::string transcriptPath) : instrument_(cfg), cfg_(std::move(cfg)) {
    if (!transcriptPath.empty()) transcript_.open(transcriptPath, std::ios::binary | std::ios::trunc);
  }

  // Binds to the loopback address only. On failure errno is left for main's perror.
  bool listenTcp(int port) {
    listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listen_ < 0) return false;
    int one = 1;
    setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listen_, 8) != 0) return false;
    // Port 0 lets the system choose, so the port to report has to be read back from the socket.
    socklen_t len = sizeof a;
    getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    std::printf("TCP %d\n", ntohs(a.sin_port));
    return true;
  }

  bool openPty() {
    int m = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m < 0 || grantpt(m) != 0 || unlockpt(m) != 0) return false;
    const char* name = ptsname(m);
    if (!name) return false;
    ptyPath_ = name;
    // Hold the line open ourselves so the client may close and reopen it at will.
    ptyHold_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (ptyHold_ < 0) return false;
    // Raw mode turns off echo, line editing and newline translation, which would otherwise alter
    // the binary blocks and send commands back to their sender.
    termios tio{};
    tcgetattr(ptyHold_, &tio);
    cfmakeraw(&tio);
    // A configured baud that baudOf does not list leaves the line at 19200.
    speed_t sp = B19200;
    for (speed_t s : {B1200, B2400, B4800, B9600, B19200, B38400, B57600, B115200})
      if (baudOf(s) == cfg_.connectBaud) sp = s;
    cfsetspeed(&tio, sp);
    tcsetattr(ptyHold_, TCSANOW, &tio);
    // readClient reads until EAGAIN, so a blocking descriptor here would hang the whole loop.
    fcntl(m, F_SETFL, fcntl(m, F_GETFL) | O_NONBLOCK);
    auto c = std::make_unique<Connection>();
    c->fd = m;
    c->pty = true;
    // Id 0 is the terminal's alone, as TCP clients are numbered from 1. It is also the initial
    // latest_, so "send" reaches the terminal before any client has spoken.
    c->id = 0;
    conns_.push_back(std::move(c));
    std::printf("PTY %s\n", name);
    return true;
  }

  // The single-threaded main loop: wait, take control lines, accept, read clients, send what is
  // due, then drop finished connections. Reaping comes after flushing so that a connection whose
  // last answer has just gone out closes in the same pass.
  int run() {
    // This flush also pushes out the TCP and PTY lines printed earlier, which stay buffered when
    // standard output is a pipe.
    std::printf("READY\n");
    std::fflush(stdout);
    while (running_) {
      std::vector<pollfd> fds;
      // poll ignores negative descriptors, so a closed input or an absent listener keeps its slot,
      // and clients always start at index 2.
      fds.push_back({stdinOpen_ ? 0 : -1, POLLIN, 0});
      fds.push_back({listen_, POLLIN, 0});
      // POLLOUT is asked for only while output is left over; an idle connection is nearly always
      // writable and would make poll return at once.
      for (auto& c : conns_) fds.push_back({c->fd, static_cast<short>(POLLIN | (c->out.empty() ? 0 : POLLOUT)), 0});
      int timeout = 200;
      int64_t now = nowMs();
      for (auto& c : conns_)
        for (auto& p : c->scheduled) {
          // Shortens the wait to the earliest due answer. Due times are nominal and poll wants
          // real time: 1000 nominal ms at scale 0.1 is 100 real ms, and the added 1 keeps poll
          // from waking just before the answer is due and spinning.
          double realMs = static_cast<double>(p.due - now) * gScale;
          int t = realMs <= 0 ? 0 : static_cast<int>(realMs) + 1;
          if (t < timeout) timeout = t;
        }
      int n = poll(fds.data(), fds.size(), timeout);
      if (n < 0 && errno != EINTR) return 1;
      if (fds[0].revents) readControl();
      if (listen_ >= 0 && (fds[1].revents & POLLIN)) acceptClient();
      // The indices can disagree with fds by now: acceptClient appends clients that were not
      // polled, and a control command may have reaped some through settle. The bounds check covers
      // the first case. In the second, a nonblocking read on the wrong client just finds nothing,
      // and poll reports the missed one again next time.
      for (size_t i = 0; i < conns_.size() && i + 2 < fds.size(); ++i) {
        if (fds[i + 2].revents & (POLLIN | POLLHUP | POLLERR)) readClient(*conns_[i]);
      }
      flushOutput();
      reap();
    }
    return 0;
  }

 private:
  // Adds the bytes to the log that "rx" or "tx" reports, 'C' for the client's and anything else
  // for the instrument's. The transcript gets a header with direction, id and length, then the raw
  // bytes: "*IDN?\n" from client 1 is headed "C 1 6". The length lets a reader step over binary
  // data that contains newlines.
  void log(char dir, const Connection& c, const std::string& bytes) {
    (dir == 'C' ? rx_ : tx_) += bytes;
    if (transcript_.is_open()) {
      transcript_ << dir << ' ' << c.id << ' ' << bytes.size() << '\n';
      transcript_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      transcript_ << '\n';
      transcript_.flush();
    }
  }

  void note(const std::string& text) {
    if (transcript_.is_open()) {
      transcript_ << "# " << text << '\n';
      transcript_.flush();
    }
  }

  void acceptClient() {
    int fd = accept4(listen_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    auto c = std::make_unique<Connection>();
    c->fd = fd;
    c->id = ++accepted_;
    latest_ = c->id;
    conns_.push_back(std::move(c));
  }

  // Drains the descriptor and runs each command as soon as the framer completes it; an incomplete
  // one stays in the framer for the next call. Returns whether any bytes arrived, which settle
  // uses to tell if the line has gone quiet.
  bool readClient(Connection& c) {
    char buf[4096];
    bool any = false;
    for (;;) {
      ssize_t r = read(c.fd, buf, sizeof buf);
      if (r > 0) {
        any = true;
        std::string bytes(buf, static_cast<size_t>(r));
        log('C', c, bytes);
        latest_ = c.id;
        c.framer.feed(bytes);
        Command cmd;
        while (c.framer.next(&cmd)) process(c, cmd);
        continue;
      }
      if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
        if (c.pty) {
          // No client holds the line (cannot happen while we hold it); wait a little.
          usleep(2000);
        } else {
          // Answers not yet sent are discarded along with the connection, since reap waits for
          // both queues to be empty.
          c.closeAfterOutput = true;
          c.out.clear();
          c.scheduled.clear();
        }
      }
      return any;
    }
  }

  // Runs one command and schedules its answer, applying the faults set by control lines. The
  // instrument handles the command before any fault is considered, so a silenced or dropped answer
  // still leaves its effect on the instrument's state.
  void process(Connection& c, const Command& cmd) {
    if (c.pty) {
      termios tio{};
      // The terminal's speed is compared for each command, because a client may change it at any
      // time. On a mismatch the command is discarded unanswered, as a real line would have garbled
      // it; its bytes still count in "rx".
      if (tcgetattr(c.fd, &tio) == 0) {
        int32_t line = baudOf(cfgetospeed(&tio));
        if (line != instrument_.serialBaud()) {
          note("garbled: line at " + std::to_string(line) + " baud, instrument at " +
               std::to_string(instrument_.serialBaud()));
          return;
        }
      }
    }
    int64_t now = nowMs();
    Reply r = instrument_.handle(c.session, cmd, now);
    if (r.close && !c.pty) c.closeAfterOutput = true;
    // Commands without an answer stop here, so they use up no canned answer and no drop, short or
    // late count.
    if (r.bytes.empty()) return;
    std::string bytes = r.bytes;
    // The order gives precedence: a canned answer goes out even while silent and leaves the drop
    // and short counts alone, and silence does not use up drops. Canned answers can still be
    // delayed below.
    if (!canned_.empty()) {
      bytes = canned_.front();
      canned_.pop_front();
    } else if (silent_) {
      note("silent: answer not sent");
      return;
    } else if (drop_ > 0) {
      --drop_;
      note("dropped an answer");
      return;
    } else if (shortCount_ > 0 && r.isBlock) {
      // Keeps the header, which still announces the full length, and cuts the data. With a header
      // of 6, data of 1000 and "short 10", 6 + 990 = 996 bytes are sent. Asking for more than the
      // data holds leaves the header alone.
      size_t keep = r.blockData > short_ ? r.blockData - short_ : 0;
      bytes = r.bytes.substr(0, r.blockHeader + keep);
      --shortCount_;
      note("block cut short");
    }
    // A count of -1 delays every answer and is never decremented; a positive count runs down to 0,
    // after which answers leave at once.
    int64_t delay = lateCount_ != 0 ? late_ : 0;
    if (lateCount_ > 0) --lateCount_;
    // Answers leave by their time: a prompt answer overtakes a late one made before it.
    c.scheduled.push_back({now + delay, bytes});
    // flushOutput looks only at the front, so the queue must be in order of due time. The stable
    // sort keeps answers with equal times in the order they were made.
    std::stable_sort(c.scheduled.begin(), c.scheduled.end(),
                     [](const Pending& a, const Pending& b) { return a.due < b.due; });
  }

  // Moves due answers to the output and writes as much as the descriptor takes. An answer is
  // logged as sent when it falls due, even if part of it is still waiting in out.
  void flushOutput() {
    int64_t now = nowMs();
    for (auto& c : conns_) {
      while (!c->scheduled.empty() && c->scheduled.front().due <= now) {
        c->out += c->scheduled.front().bytes;
        log('I', *c, c->scheduled.front().bytes);
        c->scheduled.pop_front();
      }
      while (!c->out.empty()) {
        ssize_t w = write(c->fd, c->out.data(), c->out.size());
        if (w > 0) {
          c->out.erase(0, static_cast<size_t>(w));
          continue;
        }
        // On EAGAIN the rest stays in out and run asks for POLLOUT. Any other error but EINTR
        // means the peer is gone: the output is dropped and a TCP connection is marked for
        // closing, while the terminal stays.
        if (w < 0 && errno != EAGAIN && errno != EINTR) {
          if (!c->pty) c->closeAfterOutput = true;
          c->out.clear();
        }
        break;
      }
    }
  }

  // Closes connections that are marked and have nothing left to send, so a late answer made before
  // a goodbye still goes out first.
  void reap() {
    for (auto it = conns_.begin(); it != conns_.end();) {
      Connection& c = **it;
      if (c.closeAfterOutput && c.out.empty() && c.scheduled.empty()) {
        close(c.fd);
        it = conns_.erase(it);
      } else {
        ++it;
      }
    }
  }

  // Takes in what clients have already written, so a control query sees it.
  void settle() {
    // Ends only after two passes in a row without traffic, each poll waiting up to 2 real ms; any
    // bytes or new client start the count again.
    for (int quiet = 0; quiet < 2;) {
      std::vector<pollfd> fds;
      fds.push_back({listen_, POLLIN, 0});
      for (auto& c : conns_) fds.push_back({c->fd, POLLIN, 0});
      if (poll(fds.data(), fds.size(), 2) <= 0) {
        ++quiet;
        continue;
      }
      bool any = false;
      if (listen_ >= 0 && (fds[0].revents & POLLIN)) {
        acceptClient();
        any = true;
      }
      // readClient has to stand left of the ||, or the clients after the first active one would
      // not be read in this pass.
      for (size_t i = 1; i < fds.size() && i - 1 < conns_.size(); ++i)
        if (fds[i].revents & (POLLIN | POLLHUP)) any = readClient(*conns_[i - 1]) || any;
      flushOutput();
      reap();
      quiet = any ? 0 : quiet + 1;
    }
  }

  void readControl() {
    char buf[65536];
    ssize_t r = read(0, buf, sizeof buf);
    // End of input ends run after the current pass; a last line without a newline is not executed.
    if (r <= 0) {
      stdinOpen_ = false;
      running_ = false;
      return;
    }
    control_.append(buf, static_cast<size_t>(r));
    // One read may bring several lines or part of one. Complete lines are answered in order, and
    // the remainder stays in control_ for the next read.
    size_t nl;
    while ((nl = control_.find('\n')) != std::string::npos) {
      std::string line = control_.substr(0, nl);
      control_.erase(0, nl + 1);
      std::string reply = controlCommand(line);
      std::printf("%s\n", reply.c_str());
      std::fflush(stdout);
    }
  }

  // Executes one control line and returns its reply. Queries of received or stored state call
  // settle first, so that a command the client has just written is reflected in the answer.
  std::string controlCommand(const std::string& line) {
    std::string cmd = line.substr(0, line.find(' '));
    std::string arg = line.find(' ') == std::string::npos ? "" : line.substr(line.find(' ') + 1);
    // atol reads the leading number only, so "500 2" gives 500 here and the branches below parse
    // the second field themselves.
    long n = std::atol(arg.c_str());
    if (cmd == "rx" || cmd == "tx") {
      settle();
      return "OK " + toHex(cmd == "rx" ? rx_ : tx_);
    }
    if (cmd == "clear" || cmd == "take") {
      settle();
      // "take" returns the received bytes alone, yet both logs are emptied.
      std::string taken = toHex(rx_);
      rx_.clear();
      tx_.clear();
      return cmd == "take" ? "OK " + taken : "OK";
    }
    if (cmd == "silent") silent_ = arg == "on";
    else if (cmd == "drop") drop_ = static_cast<int>(n);
    else if (cmd == "late") {
      late_ = n;
      size_t sp = arg.find(' ');
      // "late 500" gives -1, every answer; "late 500 2" delays the next two.
      lateCount_ = sp == std::string::npos ? -1 : std::atoi(arg.c_str() + sp + 1);
    }
    else if (cmd == "short") {
      short_ = static_cast<size_t>(n);
      size_t sp = arg.find(' ');
      shortCount_ = sp == std::string::npos ? 1 : std::atoi(arg.c_str() + sp + 1);
    }
    else if (cmd == "answer" || cmd == "send") {
      std::string bytes;
      if (!fromHex(arg, &bytes)) return "ERR hex";
      if (cmd == "answer") {
        canned_.push_back(bytes);
      } else {
        Connection* target = nullptr;
        for (auto& c : conns_)
          if (c->id == latest_ || (!target && c->pty)) target = c.get();
        if (!target) return "ERR no connection";
        target->scheduled.push_back({nowMs(), bytes});
        flushOutput();
      }
    } else if (cmd == "held") instrument_.setHeld(arg == "none" ? "" : arg);
    else if (cmd == "points") instrument_.setPoints(static_cast<int>(n));
    else if (cmd == "measure") instrument_.setMeasureMs(n);
    else if (cmd == "error") {
      size_t sp = arg.find(' ');
      instrument_.pushError(static_cast<int>(n), sp == std::string::npos ? "" : arg.substr(sp + 1));
    } else if (cmd == "baud") {
      settle();
      int32_t line = 0;
      termios tio{};
      if (ptyHold_ >= 0 && tcgetattr(ptyHold_, &tio) == 0) line = baudOf(cfgetospeed(&tio));
      return "OK " + std::to_string(instrument_.serialBaud()) + " " + std::to_string(line);
    } else if (cmd == "conns") {
      settle();
      int open = 0;
      for (auto& c : conns_) open += c->pty ? 0 : 1;
      return "OK " + std::to_string(accepted_) + " " + std::to_string(open);
    } else if (cmd == "value") {
      settle();
      return "OK " + instrument_.value(arg);
    } else if (cmd == "quit") running_ = false;
    else return "ERR unknown control command";
    return "OK";
  }

  // Must stay declared before cfg_: members are initialised in declaration order, and the
  // constructor copies cfg for the instrument before moving it into cfg_.
  Instrument instrument_;
  Config cfg_;
  std::ofstream transcript_;
  std::vector<std::unique_ptr<Connection>> conns_;
  int listen_ = -1;
  int ptyHold_ = -1;
  std::string ptyPath_;
  int accepted_ = 0;
  // Id of the connection that most recently connected or sent bytes, the target of "send".
  int latest_ = 0;
  bool running_ = true;
  bool stdinOpen_ = true;
  std::string control_;
  std::string rx_, tx_;
  bool silent_ = false;
  int drop_ = 0;
  int64_t late_ = 0;
  int lateCount_ = -1;  // late answers still to make; -1 every one
  size_t short_ = 0;
  int shortCount_ = 0;
  // Replacement answers from "answer", used one for each answer the instrument would give.
  std::deque<std::string> canned_;
};

int usage() {
  std::fprintf(stderr,
               "usage: otdrsim [--kind handheld|bench|fbl|mainframe|unknown] [--tcp PORT] [--pty]\n"
               "               [--storage DIR] [--transcript FILE] [--idn TEXT] [--baud N] [--points N]\n"
               "               [--measure-ms N] [--reclaim-ms N] [--held lan|usb|rs232]\n"
               "               [--devices CODE,...]   storage devices fitted (default FLAS,PCMC)\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Writing to a closed socket would otherwise kill the process; ignored, it shows up as a write
  // error that flushOutput handles.
  signal(SIGPIPE, SIG_IGN);
  if (const char* env = std::getenv("OTDR_TIME_SCALE")) {
    double s = std::strtod(env, nullptr);
    if (s > 0.0 && s <= 1000.0) gScale = s;
  }
  Config cfg;
  int tcpPort = -1;
  bool pty = false;
  std::string transcript;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the option's argument and steps i past it; at the end of the command line it gives an
    // empty string.
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
    if (a == "--kind") {
      if (!parseKind(value(), &cfg.kind)) return usage();
    } else if (a == "--tcp") tcpPort = std::atoi(value().c_str());
    else if (a == "--pty") pty = true;
    else if (a == "--storage") cfg.storageRoot = value();
    else if (a == "--transcript") transcript = value();
    else if (a == "--idn") cfg.idn = value();
    else if (a == "--baud") cfg.connectBaud = std::atoi(value().c_str());
    else if (a == "--points") cfg.points = std::atoi(value().c_str());
    else if (a == "--measure-ms") cfg.measureMs = std::atol(value().c_str());
    else if (a == "--reclaim-ms") cfg.reclaimMs = std::atol(value().c_str());
    else if (a == "--held") cfg.held = value();
    else if (a == "--devices") {
      cfg.devices.clear();
      std::string list = value();
      // Splits at commas and skips empty parts. For "FLAS,HARD" the parts are at 0 to 4 and 5 to
      // 9; start then becomes 10, beyond the size of 9, and the loop ends.
      for (size_t start = 0; start <= list.size();) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        if (comma > start) cfg.devices.push_back(list.substr(start, comma - start));
        start = comma + 1;
      }
      for (const auto& d : cfg.devices)
        if (Storage::knownDevice(d).empty()) return usage();
    }
    else return usage();
  }
  if (tcpPort < 0 && !pty) return usage();
  if (cfg.storageRoot.empty()) {
    // A writable array, because mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/otdrsim-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    cfg.storageRoot = tmpl;
  }
  Simulator sim(cfg, transcript);
  if (tcpPort >= 0 && !sim.listenTcp(tcpPort)) {
    std::perror("otdrsim: tcp");
    return 1;
  }
  if (pty && !sim.openPty()) {
    std::perror("otdrsim: pty");
    return 1;
  }
  return sim.run();
}
