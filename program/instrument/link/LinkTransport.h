// The byte transport under the USB and LAN link: the contract between the link layer and
// the wire, its result codes and the records that scan for and open a connection.
#pragma once
#include <cstdint>

namespace kalviro {

// Result codes of every transport operation.
enum : int32_t {
  kTransportOk = 0,
  kTransportBadArgument = 1,      // also: no '#' found, answer line buffer full (TCP)
  kTransportUsbWriteFailed = 3,
  kTransportNotConnected = 4,     // TCP write on a socket that is not connected
  kTransportFlushBusy = 32,       // input was still arriving at the last flush read
  kTransportUsbDriverTooOld = 512,
  kTransportUsbNoDriver = 1024,
  kTransportUsbDeviceGone = 2048, // the chosen device is no longer on the bus
  kTransportLost = 4096,          // connection lost
  kTransportTimeout = 8192,
  kTransportOverrun = 16384,      // buffer filled before the end marker
  kTransportTooSmall = 32768,     // buffer too small, or a malformed block header
  kTransportLengthMismatch = 65536,
};

// Transport and connection kinds.
enum : uint16_t { kTransportTcp = 3, kTransportUsb = 4 };

constexpr int kScanMaxIds = 30;

// Filled by the caller (identifiers and kind), completed by ScanDevices.
struct LinkScanRecord {
  uint32_t vendorId = 0;
  uint32_t productId = 0;
  uint32_t deviceCount = 0;             // may exceed the identifiers kept
  uint32_t uniqueIds[kScanMaxIds] = {};
  uint16_t connectionKind = kTransportUsb;
};

struct UsbOpenRecord {
  uint32_t vendorId = 0;
  uint32_t productId = 0;
  uint32_t uniqueId = 0;
  uint32_t defaultInterface = 1;  // 1: interface 0, alternate setting 0
  uint32_t configuration = 0, interfaceNumber = 0, alternateSetting = 0;
};

struct TcpOpenRecord {
  uint16_t portNetOrder = 0;       // network byte order, as in the socket address
  uint32_t addressNetOrder = 0;
};

struct LinkOpenRecord {
  uint16_t connectionKind = 0;  // must match the transport
  UsbOpenRecord usb;
  TcpOpenRecord tcp;
};

class CLinkTransport {
 public:
  explicit CLinkTransport(uint16_t kind) : m_nKind(kind) {}
  virtual ~CLinkTransport() = default;
  CLinkTransport(const CLinkTransport&) = delete;
  CLinkTransport& operator=(const CLinkTransport&) = delete;

  uint16_t Kind() const { return m_nKind; }

  // Finds the instruments reachable by this transport; a transport without a bus has one.
  virtual int32_t ScanDevices(LinkScanRecord* record) {
    if (record) record->deviceCount = 1;
    return kTransportOk;
  }
  // Discards whatever input is waiting.
  virtual int32_t FlushInput() = 0;
  // Discards what has already arrived, without waiting.
  virtual void DropPending() {}
  // True when input is waiting or arrives within ms (nominal); a transport that cannot tell
  // says false.
  virtual bool WaitPending(int32_t /*ms*/) { return false; }
  // 0 while the connection still answers, 1 when not.
  virtual int32_t IsAlive() = 0;
  virtual int32_t Open(const LinkOpenRecord& record) = 0;
  virtual int32_t Close() = 0;
  // Sends every byte; a time-out of 0 or less asks for the transport's default.
  virtual int32_t Write(const void* data, uint32_t length, uint32_t flags, int32_t timeoutMs) = 0;
  // One answer up to the end marker "<END>", cut at the marker and terminated; *count is the
  // number of bytes stored (the marker line included).
  virtual int32_t ReadAnswer(char* buffer, uint32_t capacity, uint32_t* count, int32_t firstMs,
                             int32_t gapMs) = 0;
  // One IEEE 488.2 definite-length block; the data is terminated inside the buffer.
  virtual int32_t ReadBlock(char* buffer, uint32_t capacity, uint32_t* received,
                            uint32_t* declared, uint32_t trailer, int32_t firstMs,
                            int32_t gapMs) = 0;

 private:
  uint16_t m_nKind;
};

} // namespace kalviro
