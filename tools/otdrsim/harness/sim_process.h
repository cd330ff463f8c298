#pragma once
// Runs one otdrsim process for a test: started with its own storage folder, on an
// ephemeral TCP port of 127.0.0.1 and/or a pseudo-terminal, driven through its control
// channel, ended when the object goes.

#include <string>
#include <vector>

namespace otdrsim {

class SimProcess {
 public:
  struct Options {
    std::string kind = "handheld";
    bool tcp = true;
    bool pty = false;
    std::vector<std::string> extra;  // further command-line arguments
  };

  SimProcess() = default;
  ~SimProcess();
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  // False with a reason in *error when the simulator does not come up.
  bool start(const Options& options, std::string* error);
  void stop();

  int tcpPort() const { return tcpPort_; }
  std::string tcpPortText() const { return std::to_string(tcpPort_); }
  const std::string& ptyPath() const { return ptyPath_; }
  const std::string& storage() const { return storage_; }
  const std::string& transcript() const { return transcript_; }

  // One control line; returns the reply line without "OK " (or the whole "ERR ..." line).
  std::string control(const std::string& line);
  std::string received();  // bytes the instrument received since the last clear
  std::string take();      // received(), then clear()
  void clear();

  static std::string hex(const std::string& bytes);

 private:
  std::string readLine(int timeoutMs);

  int pid_ = -1;
  int toSim_ = -1;
  int fromSim_ = -1;
  std::string buffer_;
  int tcpPort_ = 0;
  std::string ptyPath_;
  std::string storage_;
  std::string transcript_;
};

}  // namespace otdrsim
