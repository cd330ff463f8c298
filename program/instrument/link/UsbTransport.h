// The USB transport of the link: bulk pipes to the instrument through a USB backend
// (libusb on a real system, a fake in tests).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "instrument/link/LinkTransport.h"

namespace kalviro {

// Pipes as the transport names them.
enum : uint32_t { kUsbPipeControl = 0, kUsbPipeBulkOut = 1, kUsbPipeBulkIn = 129 };

// The driver services the transport needs. Handles are non-zero ids of the backend.
class UsbBackend {
 public:
  virtual ~UsbBackend() = default;
  // Opens the driver; false when it is not there.
  virtual bool OpenDriver() = 0;
  virtual void CloseDriver() = 0;
  virtual uint32_t DriverVersion() = 0;
  // Number of devices with these identifiers; the first `capacity` unique ids go to ids.
  virtual uint32_t Scan(uint32_t vendorId, uint32_t productId, uint32_t* ids, uint32_t capacity) = 0;
  // Claims the interface of the device with this unique id; 0 when it cannot.
  virtual uint32_t Attach(uint32_t uniqueId, uint32_t interfaceNumber, uint32_t alternate) = 0;
  virtual void Detach(uint32_t device) = 0;
  // One transfer. Bulk pipes move `length` bytes at most; the control pipe takes the
  // 8-byte setup packet in `setup`. False on failure or time-out.
  virtual bool Transfer(uint32_t device, uint32_t pipe, const uint8_t* setup, uint8_t* buffer,
                        uint32_t length, uint32_t timeoutMs, uint32_t* transferred) = 0;
};

// The oldest driver the transport accepts (libusb versions as major*10000+minor*100+micro).
constexpr uint32_t kUsbMinDriverVersion = 10016;

std::unique_ptr<UsbBackend> CreateLibusbBackend();
// The backend that new USB transports get; tests install a fake (null restores libusb).
void SetUsbBackendFactory(std::function<std::unique_ptr<UsbBackend>()> factory);
std::unique_ptr<UsbBackend> MakeUsbBackend();

// Input ring of the transport: bytes of a bulk read beyond what a read asked for wait here.
class CUsbRingBuffer {
 public:
  static constexpr uint32_t kCapacity = 16384;
  uint32_t Count() const;
  uint32_t Free() const { return kCapacity - Count(); }
  // 0 and the ring emptied when n is not below Free(); else n.
  uint32_t Put(uint32_t n, const uint8_t* data);
  uint32_t Get(uint32_t n, uint8_t* out);
  // Puts bytes just taken back in front of the others; false when they do not fit.
  bool PutFront(uint32_t n, const uint8_t* data);
  void Empty();

 private:
  uint32_t m_nRead = 0, m_nWrite = 0;
  uint8_t m_data[kCapacity] = {};
};

class CUsbTransport : public CLinkTransport {
 public:
  static constexpr uint32_t kReadBufferSize = 4096;
  static constexpr uint32_t kWritePiece = 2048;

  explicit CUsbTransport(std::unique_ptr<UsbBackend> backend = MakeUsbBackend());
  ~CUsbTransport() override;

  int32_t ScanDevices(LinkScanRecord* record) override;
  int32_t FlushInput() override;
  void DropPending() override;
  bool WaitPending(int32_t ms) override;
  int32_t IsAlive() override;
  int32_t Open(const LinkOpenRecord& record) override;
  int32_t Close() override;
  int32_t Write(const void* data, uint32_t length, uint32_t flags, int32_t timeoutMs) override;
  int32_t ReadAnswer(char* buffer, uint32_t capacity, uint32_t* count, int32_t firstMs,
                     int32_t gapMs) override;
  int32_t ReadBlock(char* buffer, uint32_t capacity, uint32_t* received, uint32_t* declared,
                    uint32_t trailer, int32_t firstMs, int32_t gapMs) override;

  bool IsOpen() const { return m_nDevice != 0; }

 private:
  // One whole-packet bulk read into the read buffer, waited for in slices; false when it
  // failed, timed out or was cancelled.
  bool ReadPacket(int32_t timeoutMs, uint32_t* moved);
  // Up to `want` bytes from the ring, else from one whole-packet bulk read whose surplus
  // goes into the ring. False when the transfer failed.
  bool ReadPipe(uint8_t* out, uint32_t want, int32_t timeoutMs, uint32_t* got);
  void ClearDevice();

  std::unique_ptr<UsbBackend> m_backend;
  bool m_bDriverOpen = false;
  uint32_t m_nDevice = 0;
  uint32_t m_nVendorId = 0, m_nProductId = 0;
  CUsbRingBuffer m_ring;
  uint8_t m_readBuffer[kReadBufferSize] = {};
};

} // namespace kalviro
