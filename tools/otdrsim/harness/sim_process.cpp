/*
 * Launches the simulator as a child process and talks to it over two pipes, one to its standard
 * input and one from its standard output. start() builds the command line, spawns the child and
 * reads its output until READY. control() then writes one line and waits for one reply, and stop()
 * ends the child and removes the temporary folder. readLine() serves both start-up and control,
 * with buffer_ keeping what was read past a line.
 */
#include "sim_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>

extern char** environ;

namespace otdrsim {
namespace {

// Turns pairs of hex digits back into bytes, so "4f4b" gives "OK". A single digit left at the end
// is dropped.
std::string unhex(const std::string& h) {
  std::string out;
  for (size_t i = 0; i + 1 < h.size(); i += 2) out += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
  return out;
}

}  // namespace

std::string SimProcess::hex(const std::string& bytes) {
  static const char* d = "0123456789abcdef";
  std::string h;
  // Unsigned, so that a byte above 0x7F cannot give a negative index.
  for (unsigned char c : bytes) {
    h += d[c >> 4];
    h += d[c & 15];
  }
  return h;
}

SimProcess::~SimProcess() { stop(); }

bool SimProcess::start(const Options& o, std::string* error) {
  char tmpl[] = "/tmp/otdrsim-test-XXXXXX";
  if (!mkdtemp(tmpl)) {
    *error = "no temporary folder";
    return false;
  }
  storage_ = std::string(tmpl) + "/storage";
  transcript_ = std::string(tmpl) + "/transcript.txt";
  std::filesystem::create_directories(storage_);

  std::vector<std::string> args = {OTDRSIM_PATH, "--kind", o.kind, "--storage", storage_, "--transcript", transcript_};
  if (o.tcp) args.insert(args.end(), {"--tcp", "0"});
  if (o.pty) args.push_back("--pty");
  args.insert(args.end(), o.extra.begin(), o.extra.end());
  std::vector<char*> argv;
  // The pointers go into the strings of args, so args must be complete before this loop and
  // unchanged until the spawn.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int in[2], out[2];
  // O_CLOEXEC keeps these descriptors out of the child; the dup2 copies at 0 and 1 lose the flag.
  // A child that inherited in[1] would never see its input end.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
    *error = "pipe failed";
    return false;
  }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  pid_t pid;
  int r = posix_spawn(&pid, OTDRSIM_PATH, &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  close(in[0]);
  // If the parent kept this write end, read() could not report end of file when the child exits.
  close(out[1]);
  toSim_ = in[1];
  fromSim_ = out[0];
  if (r != 0) {
    *error = "cannot start " + std::string(OTDRSIM_PATH);
    return false;
  }
  pid_ = pid;
  for (;;) {
    // The ten seconds count for each line, not for the whole start-up.
    std::string line = readLine(10000);
    if (line.empty()) {
      *error = "otdrsim did not come up";
      return false;
    }
    if (line.rfind("TCP ", 0) == 0) tcpPort_ = std::stoi(line.substr(4));
    else if (line.rfind("PTY ", 0) == 0) ptyPath_ = line.substr(4);
    else if (line == "READY") return true;
  }
}

void SimProcess::stop() {
  if (toSim_ >= 0) {
    close(toSim_);  // end of input ends the simulator
    toSim_ = -1;
  }
  if (pid_ > 0) {
    int status;
    // 200 waits of 10 ms give the child about 2 seconds to leave before it is killed.
    for (int i = 0; i < 200; ++i) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      usleep(10000);
    }
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      pid_ = -1;
    }
  }
  if (fromSim_ >= 0) {
    close(fromSim_);
    fromSim_ = -1;
  }
  if (!storage_.empty()) {
    std::error_code ec;
    // The parent of storage_ is the temporary folder, so the transcript goes too and must be read
    // before stop().
    std::filesystem::remove_all(std::filesystem::path(storage_).parent_path(), ec);
    storage_.clear();
  }
}

std::string SimProcess::readLine(int timeoutMs) {
  // One deadline covers the whole line, so bytes that trickle in do not extend it.
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    size_t nl = buffer_.find('\n');
    if (nl != std::string::npos) {
      std::string line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      return line;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    if (left <= 0 || fromSim_ < 0) return {};
    pollfd p{fromSim_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buf[65536];
    ssize_t n = read(fromSim_, buf, sizeof buf);
    if (n <= 0) return {};
    buffer_.append(buf, static_cast<size_t>(n));
  }
}

std::string SimProcess::control(const std::string& line) {
  if (toSim_ < 0) return "ERR not running";
  std::string l = line + "\n";
  if (write(toSim_, l.data(), l.size()) != static_cast<ssize_t>(l.size())) return "ERR write";
  std::string reply = readLine(10000);
  // "OK 4f4b" gives "4f4b"; a bare "OK" gives an empty string.
  if (reply.rfind("OK", 0) == 0) return reply.size() > 3 ? reply.substr(3) : std::string();
  return reply.empty() ? "ERR no reply" : reply;
}

std::string SimProcess::received() { return unhex(control("rx")); }
void SimProcess::clear() { control("clear"); }
std::string SimProcess::take() { return unhex(control("take")); }

}  // namespace otdrsim
