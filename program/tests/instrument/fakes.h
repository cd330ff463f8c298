// Test doubles: a scripted USB backend and a scripted link transport.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "instrument/link/LinkTransport.h"
#include "instrument/link/UsbTransport.h"

namespace kalviro::test {

// A USB bus with instruments whose bulk IN pipe delivers queued chunks (one chunk, or the
// part of it that fits, per transfer). A chunk "!fail" makes one IN transfer fail.
struct FakeUsbBus {
  bool driverPresent = true;
  uint32_t version = 10026;
  std::vector<uint32_t> devices{0x0105};
  uint16_t vendorId = 0x1D50, productId = 0x6109;
  bool attachFails = false;
  bool alive = true;                 // answers its descriptor request
  int failWrites = 0;                // the next n OUT transfers fail
  uint32_t shortWrites = 0;          // the next n OUT transfers move one byte less
  std::deque<std::string> in;
  bool waitsOut = false;             // an IN transfer with nothing to read lasts its time-out
  std::vector<uint32_t> outPieces;   // length of every OUT transfer asked for
  std::string out;                   // bytes written
  std::vector<uint32_t> inRequests;  // length of every IN transfer asked for
  int openDrivers = 0, attached = 0;
  // Called after every OUT transfer with the bytes written so far (for an instrument model).
  std::function<void(FakeUsbBus&)> onWrite;
  // Called before every IN transfer (an instrument model can release answers held back).
  std::function<void(FakeUsbBus&)> beforeRead;
};

class FakeUsbBackend : public UsbBackend {
 public:
  explicit FakeUsbBackend(FakeUsbBus* bus) : m_bus(bus) {}
  bool OpenDriver() override;
  void CloseDriver() override;
  uint32_t DriverVersion() override { return m_bus->version; }
  uint32_t Scan(uint32_t vendorId, uint32_t productId, uint32_t* ids, uint32_t capacity) override;
  uint32_t Attach(uint32_t uniqueId, uint32_t interfaceNumber, uint32_t alternate) override;
  void Detach(uint32_t device) override;
  bool Transfer(uint32_t device, uint32_t pipe, const uint8_t* setup, uint8_t* buffer,
                uint32_t length, uint32_t timeoutMs, uint32_t* transferred) override;

 private:
  FakeUsbBus* m_bus;
  bool m_open = false;
};

// Installs a fake bus for every new USB transport while it lives.
class FakeUsbScope {
 public:
  explicit FakeUsbScope(FakeUsbBus* bus);
  ~FakeUsbScope();
};

// A transport that records what the link writes and answers from scripts.
class FakeTransport : public CLinkTransport {
 public:
  struct Answer {
    int32_t code = 0;
    std::string text;
  };
  struct Block {
    int32_t code = 0;
    std::string data;
  };

  explicit FakeTransport(uint16_t kind = kTransportTcp) : CLinkTransport(kind) {}

  int32_t FlushInput() override {
    ++flushes;
    return flushCodes.empty() ? 0 : Pop(flushCodes);
  }
  int32_t IsAlive() override { return 0; }
  int32_t Open(const LinkOpenRecord&) override { return openCode; }
  int32_t Close() override {
    ++closes;
    return 0;
  }
  int32_t Write(const void* data, uint32_t length, uint32_t, int32_t) override;
  int32_t ReadAnswer(char* buffer, uint32_t capacity, uint32_t* count, int32_t, int32_t) override;
  int32_t ReadBlock(char* buffer, uint32_t capacity, uint32_t* received, uint32_t* declared,
                    uint32_t trailer, int32_t, int32_t) override;

  // Lines written, split at line feeds (each without its line feed).
  std::vector<std::string> Lines() const;

  std::string written;
  int writeFailures = 0;  // the next n writes fail with code 4096
  std::deque<Answer> answers;
  std::deque<Block> blocks;
  std::deque<int32_t> flushCodes;
  int flushes = 0, closes = 0, reads = 0;
  int32_t openCode = 0;
  std::vector<uint32_t> trailers;

 private:
  template <class T>
  static T Pop(std::deque<T>& q) {
    T v = q.front();
    q.pop_front();
    return v;
  }
};

} // namespace kalviro::test
