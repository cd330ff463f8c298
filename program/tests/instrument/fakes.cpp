/*
 * Replays scripts in place of a USB driver and a link transport, so link code can run without an
 * instrument. Tests queue answers, chunks and failures; each call uses up the front entry or
 * counts a failure down, and records what was asked of it. The USB side keeps its script and
 * records in a FakeUsbBus that the test owns and that must outlive the scope and its backends.
 */
#include "tests/instrument/fakes.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace kalviro::test {

bool FakeUsbBackend::OpenDriver() {
  if (!m_bus->driverPresent) return false;
  // A repeated open counts once per backend, so openDrivers returns to 0 when each has closed.
  if (!m_open) ++m_bus->openDrivers;
  m_open = true;
  return true;
}

void FakeUsbBackend::CloseDriver() {
  if (m_open) --m_bus->openDrivers;
  m_open = false;
}

uint32_t FakeUsbBackend::Scan(uint32_t vendorId, uint32_t productId, uint32_t* ids, uint32_t capacity) {
  if (vendorId != m_bus->vendorId || productId != m_bus->productId) return 0;
  // Writes no more ids than fit but returns the full number found: three devices with room for two
  // give two ids and the result 3.
  for (uint32_t i = 0; i < m_bus->devices.size() && i < capacity; ++i) ids[i] = m_bus->devices[i];
  return static_cast<uint32_t>(m_bus->devices.size());
}

uint32_t FakeUsbBackend::Attach(uint32_t uniqueId, uint32_t, uint32_t) {
  if (m_bus->attachFails) return 0;
  ++m_bus->attached;
  // The unique id doubles as the device handle; 0 means failure.
  return uniqueId;
}

void FakeUsbBackend::Detach(uint32_t) { --m_bus->attached; }

bool FakeUsbBackend::Transfer(uint32_t, uint32_t pipe, const uint8_t*, uint8_t* buffer,
                              uint32_t length, uint32_t timeoutMs, uint32_t* transferred) {
  *transferred = 0;
  FakeUsbBus& bus = *m_bus;
  if (pipe == kUsbPipeControl) {
    if (!bus.alive) return false;
    uint8_t d[18] = {18, 1};
    // Vendor and product ids stand low byte first, as in a USB device descriptor: 0x1D50 becomes
    // 0x50, 0x1D.
    d[8] = bus.vendorId & 0xFF;
    d[9] = bus.vendorId >> 8;
    d[10] = bus.productId & 0xFF;
    d[11] = bus.productId >> 8;
    std::memcpy(buffer, d, std::min<uint32_t>(length, 18));
    *transferred = std::min<uint32_t>(length, 18);
    return true;
  }
  if (pipe == kUsbPipeBulkOut) {
    // Recorded before the failure check, so failed attempts show up in outPieces but not in out.
    bus.outPieces.push_back(length);
    if (bus.failWrites > 0) {
      --bus.failWrites;
      return false;
    }
    uint32_t moved = length;
    if (bus.shortWrites > 0 && moved > 0) {
      --bus.shortWrites;
      --moved;
    }
    bus.out.append(reinterpret_cast<const char*>(buffer), moved);
    *transferred = moved;
    // Runs after the bytes are stored, so an instrument model can parse out and queue its reply in
    // in.
    if (bus.onWrite) bus.onWrite(bus);
    return true;
  }
  bus.inRequests.push_back(length);
  // Must come before the empty check, so that an answer released here is delivered by this same
  // transfer.
  if (bus.beforeRead) bus.beforeRead(bus);
  if (bus.in.empty()) {  // nothing within the time-out
    if (bus.waitsOut) std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
    return false;
  }
  std::string& chunk = bus.in.front();
  if (chunk == "!fail") {
    bus.in.pop_front();
    return false;
  }
  // A transfer never joins chunks. A chunk of 100 bytes read 64 at a time gives 64, then 36, and
  // an empty chunk gives a successful transfer of 0 bytes.
  const uint32_t n = std::min<uint32_t>(length, static_cast<uint32_t>(chunk.size()));
  std::memcpy(buffer, chunk.data(), n);
  chunk.erase(0, n);
  if (chunk.empty()) bus.in.pop_front();
  *transferred = n;
  return true;
}

FakeUsbScope::FakeUsbScope(FakeUsbBus* bus) {
  SetUsbBackendFactory([bus] { return std::make_unique<FakeUsbBackend>(bus); });
}

FakeUsbScope::~FakeUsbScope() { SetUsbBackendFactory(nullptr); }

int32_t FakeTransport::Write(const void* data, uint32_t length, uint32_t, int32_t) {
  if (writeFailures > 0) {
    --writeFailures;
    return kTransportLost;
  }
  written.append(static_cast<const char*>(data), length);
  return 0;
}

int32_t FakeTransport::ReadAnswer(char* buffer, uint32_t capacity, uint32_t* count, int32_t, int32_t) {
  ++reads;
  *count = 0;
  buffer[0] = 0;
  // An exhausted script looks like a silent instrument.
  if (answers.empty()) return kTransportTimeout;
  Answer a = Pop(answers);
  // Keeps one byte for the terminator, so capacity must be at least 1. A longer answer is cut, and
  // its scripted code is returned unchanged.
  const size_t n = std::min<size_t>(a.text.size(), capacity - 1);
  std::memcpy(buffer, a.text.data(), n);
  buffer[n] = 0;
  *count = static_cast<uint32_t>(n);
  return a.code;
}

int32_t FakeTransport::ReadBlock(char* buffer, uint32_t capacity, uint32_t* received,
                                 uint32_t* declared, uint32_t trailer, int32_t, int32_t) {
  ++reads;
  trailers.push_back(trailer);
  *received = *declared = 0;
  if (blocks.empty()) return kTransportTimeout;
  Block b = Pop(blocks);
  if (b.code != 0) return b.code;
  // The trailer counts towards the room needed and towards received, but its bytes are not
  // written. Three data bytes with a trailer of 2 need a capacity of 6 and report received 5,
  // declared 3.
  if (b.data.size() + trailer > capacity - 1) return kTransportTooSmall;
  std::memcpy(buffer, b.data.data(), b.data.size());
  buffer[b.data.size()] = 0;
  *received = static_cast<uint32_t>(b.data.size() + trailer);
  *declared = static_cast<uint32_t>(b.data.size());
  return 0;
}

std::vector<std::string> FakeTransport::Lines() const {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t nl; (nl = written.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(written.substr(start, nl - start));
  // Keeps a last piece without a line feed; empty lines between two line feeds are kept too.
  if (start < written.size()) lines.push_back(written.substr(start));
  return lines;
}

} // namespace kalviro::test
