#pragma once
// The instrument model: identification, mainframe applications, settings, measurement,
// trace data, event table, error queue and file storage, answering SCPI command lines.
//
// Answer framing (what the instrument sends):
//   query answer            <text><END>\n
//   catalogue, trace data   #<d><length><bytes><END>\n
//   file, settings          #<d><length><bytes>\n<END>\n
// MMEM:LOAD:FILE? "" sends the current trace as a trace file: the stored file of that name,
// else the current measurement written as one. MMEM:MSIS speaks the device codes
// (storage.h) and refuses a device that is not fitted.
// Unknown or misplaced commands put an error in the queue and are not answered.

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "framer.h"
#include "storage.h"

namespace otdrsim {

enum class Kind { Handheld, Bench, Fbl, Mainframe, Unknown };

struct Config {
  Kind kind = Kind::Handheld;
  std::string idn;         // empty: the kind's own identity
  std::string storageRoot;
  int32_t connectBaud = 19200;
  int points = 2000;
  int64_t measureMs = 5000;
  int64_t reclaimMs = 3000;
  std::string held;        // mainframe held by "LAN", "USB" or "RS232"; empty: free
  std::vector<std::string> devices = {"FLAS", "PCMC"};  // storage devices fitted, by code
};

// One client session (a TCP connection, or the serial line).
struct Session {
  int app = 1;             // mainframe application selected by APPL<n>
  bool keyboard = false;   // keyboard mode: lines are key codes until 0x1A or "#"
};

struct Reply {
  std::string bytes;       // empty: nothing is sent
  bool close = false;      // the client said goodbye
  size_t blockHeader = 0;  // for a block answer: header length and data length, so a fault
  size_t blockData = 0;    // can cut the data short
  bool isBlock = false;
};

bool parseKind(const std::string& name, Kind* out);
std::string defaultIdentity(Kind kind);
// Sample i of the simulated trace: 1000 + 7 i, modulo 65536, little-endian on the wire.
uint16_t simulatedSample(int i);

class Instrument {
 public:
  static constexpr int kMfApp = 1;
  static constexpr int kOtdrApp = 2;

  explicit Instrument(Config config);

  Reply handle(Session& session, const Command& command, int64_t nowMs);

  int32_t serialBaud() const { return serialBaud_; }
  void pushError(int number, const std::string& text);
  void setHeld(const std::string& held) { config_.held = held; }
  void setPoints(int n) { config_.points = n; }
  void setMeasureMs(int64_t ms) { config_.measureMs = ms; }
  const Config& config() const { return config_; }
  bool measuring(int64_t nowMs) const { return measureEnd_ > nowMs; }
  std::string value(const std::string& key) const;  // a stored setting, for checks

 private:
  Reply query(Session& s, const std::string& header, const std::string& args, int64_t now);
  bool command(Session& s, const std::string& header, const std::string& args, const Command& c, int64_t now);
  Reply answer(const std::string& text) const;
  Reply block(const std::string& data, bool fileTrailer) const;
  bool allowedHere(const Session& s, const std::string& header) const;
  void resetSettings();
  std::string eventTable() const;
  std::string traceBytes(int start, int count, int step) const;
  // The current measurement as a trace file; empty when it cannot be written.
  std::string traceFile() const;

  Config config_;
  std::string identity_;
  Storage storage_;
  std::map<std::string, std::string> values_;  // settings by key
  std::deque<std::pair<int, std::string>> errors_;
  std::string settingsBlob_;
  std::string currentTrace_ = "TRACE001.SOR";
  int32_t serialBaud_;
  int64_t measureEnd_ = 0;
  int64_t silentUntil_ = 0;
};

}  // namespace otdrsim
