#pragma once
// Library state: the handle table, the port records and the shared answer buffer.
// Calls run on the caller's thread; the tables are guarded so another thread may ask
// whether a port is open or busy while a transfer runs.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "otdr/io/serial_port.h"
#include "portanel.h"

namespace portanel {

constexpr int kHandleSlots = 32;
constexpr int kPortSlots = 35;
constexpr uint32_t kAnswerBufferSize = 2048000;
constexpr int32_t kQueueSize = 32500;
constexpr int kBusyRounds = 30;
constexpr int64_t kBusyRoundMs = 1000;

// Answer modes of the exchange.
enum Mode { kModeNone = 0, kModeAuto = 2, kModeSilence = 3, kModeBlock = 4, kModeEndMarker = 5 };

// Ordered by plain byte comparison of the header texts.
using RoutingMap = std::map<std::string, int>;

struct PortRecord {
  OtdrPortSettings requested{};
  OtdrPortSettings inForce{};
  OtdrPortSettings connect{};
  OtdrPortSettings defaults{};
  char identity[128] = {};
  int16_t kind = 0;
  double revision = 0.0;
  char applications[128] = {};
  std::unique_ptr<RoutingMap> routing;

  std::shared_ptr<otdr::io::SerialPort> serial;  // shared so a wait survives a re-entrant close
  bool socketConnected = false;  // stands for the port object of a socket connection
  int32_t lastSerialError = 0;
  // Answers the instrument may still send for queries whose read timed out, and the time
  // (nominal ms) after which they are taken as lost.
  int32_t owedAnswers = 0;
  int64_t lateUntilMs = 0;

  int32_t comNumber = 0;         // COMn: n (1-based); 0 when the name carries no valid number
  std::string devicePath;        // a "/dev/..." name as given
  char name[16] = {};            // upper-cased port name
  bool isSocket = false;
  int socket = -1;
  char host[256] = {};
  char port[256] = {};

  bool initialised = false;
  bool openedOnce = false;
  uint16_t useCount = 0;
  uint16_t opener = 0;
  bool logSwitch = false;
  bool useDsr = true;
  std::atomic<int32_t> opening{0}, closing{0}, open{0}, reading{0}, sending{0}, exchangeBusy{0}, abort{0};

  bool hasPortObject() const { return serial != nullptr || socketConnected; }
  bool busy() const { return opening || closing || exchangeBusy || reading || sending; }
  // Device key of a serial record: records with the same key share a port.
  std::string deviceKey() const;
};

// An abort request ends the routine that sees it, and only that one.
inline bool consumeAbort(PortRecord& r) { return r.abort.exchange(0) != 0; }

struct Comdev {
  uint32_t id = 0;
  uint16_t sequence = 0;
  int16_t lastStatus = 0;
  char statusText[256] = {};
  int32_t points = 0;
  int32_t arraySize = 0;
  int32_t pointsKnown = 0;
  std::shared_ptr<PortRecord> record;
};

using ComdevPtr = std::shared_ptr<Comdev>;

class Library {
 public:
  static Library& get();

  void ensureInit();
  ComdevPtr find(OTDRCOMHANDLE handle);
  std::vector<ComdevPtr> handles();  // in table order

  // Registers a new handle on a shared serial record or a new socket record.
  int16_t registerComdev(const char* upperName, const char* givenName, bool socket, const char* host,
                         const char* port, ComdevPtr* out);
  // Removes the handle; frees its record with the last user. -254 when the record is not
  // in the port table.
  int16_t release(const ComdevPtr& d);

  std::string devicePathFor(int32_t comNumber);
  int16_t setDevicePath(uint32_t comNumber, const char* path);

  char* answer() { return answer_.data(); }
  uint32_t windowId = 0;
  int32_t abortKey = 116;

 private:
  Library();
  std::mutex mutex_;
  bool initialised_ = false;
  ComdevPtr handles_[kHandleSlots];
  std::shared_ptr<PortRecord> ports_[kPortSlots];
  uint32_t nextId_ = 1;
  std::map<int32_t, std::string> devices_;
  std::vector<char> answer_;
};

// Copies text into a caller's buffer of capacity bytes, terminated; -115 when cut.
int16_t copyOut(char* out, uint32_t capacity, const char* text, size_t length);
int16_t copyOut(char* out, uint32_t capacity, const std::string& text);

}  // namespace portanel
