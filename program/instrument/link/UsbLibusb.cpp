// The USB backend on libusb-1.0. A device's unique id is its bus number and address.
#include <libusb.h>

#include <algorithm>
#include <map>

#include "instrument/link/UsbTransport.h"

namespace kalviro {
namespace {

constexpr unsigned char kEndpointOut = 0x01;
constexpr unsigned char kEndpointIn = 0x81;

// The bus number goes above the low eight bits, which hold the device address: bus 2, address 5
// gives 0x205. Scan hands these ids out and Attach looks for them, so both must build them here.
uint32_t UniqueId(libusb_device* d) {
  return (static_cast<uint32_t>(libusb_get_bus_number(d)) << 8) | libusb_get_device_address(d);
}

class LibusbBackend : public UsbBackend {
 public:
  ~LibusbBackend() override {
    for (auto& [id, a] : m_attached) Release(a);
    m_attached.clear();
    if (m_ctx) libusb_exit(m_ctx);
  }

  // A second call keeps the existing context and succeeds; calls are not counted, so one
  // CloseDriver can undo several.
  bool OpenDriver() override { return m_ctx || libusb_init(&m_ctx) == 0; }

  // Open handles belong to the context, so it stays while a device is attached; Detach must come
  // first for this to have an effect.
  void CloseDriver() override {
    if (m_ctx && m_attached.empty()) {
      libusb_exit(m_ctx);
      m_ctx = nullptr;
    }
  }

  // Two decimal places each for minor and micro make versions comparable as numbers: 1.0.26
  // becomes 10026.
  uint32_t DriverVersion() override {
    const libusb_version* v = libusb_get_version();
    return v ? v->major * 10000u + v->minor * 100u + v->micro : 0;
  }

  // Returns the number of matches, which can exceed capacity; ids beyond it are counted but not
  // stored, so the caller must clamp. A null ids only counts. A negative list result skips the
  // loop and gives 0.
  uint32_t Scan(uint32_t vendorId, uint32_t productId, uint32_t* ids, uint32_t capacity) override {
    if (!m_ctx) return 0;
    libusb_device** list = nullptr;
    const ssize_t n = libusb_get_device_list(m_ctx, &list);
    uint32_t found = 0;
    for (ssize_t i = 0; i < n; ++i) {
      libusb_device_descriptor d{};
      if (libusb_get_device_descriptor(list[i], &d) != 0) continue;
      if (d.idVendor != vendorId || d.idProduct != productId) continue;
      if (ids && found < capacity) ids[found] = UniqueId(list[i]);
      ++found;
    }
    if (list) libusb_free_device_list(list, 1);
    return found;
  }

  uint32_t Attach(uint32_t uniqueId, uint32_t interfaceNumber, uint32_t alternate) override {
    if (!m_ctx) return 0;
    libusb_device** list = nullptr;
    const ssize_t n = libusb_get_device_list(m_ctx, &list);
    libusb_device_handle* h = nullptr;
    for (ssize_t i = 0; i < n && !h; ++i)
      if (UniqueId(list[i]) == uniqueId && libusb_open(list[i], &h) != 0) h = nullptr;
    // The opened handle holds its own reference to the device, so the list and its references can
    // go now.
    if (list) libusb_free_device_list(list, 1);
    if (!h) return 0;
    // Must precede the claim, which then moves a kernel driver aside. The result is ignored
    // because some platforms lack this; the claim below decides.
    libusb_set_auto_detach_kernel_driver(h, 1);
    const int iface = static_cast<int>(interfaceNumber);
    if (libusb_claim_interface(h, iface) != 0) {
      libusb_close(h);
      return 0;
    }
    if (alternate != 0 && libusb_set_interface_alt_setting(h, iface, static_cast<int>(alternate)) != 0) {
      libusb_release_interface(h, iface);
      libusb_close(h);
      return 0;
    }
    // Numbering starts at 1 because 0 tells the caller that attaching failed.
    const uint32_t id = m_next++;
    m_attached[id] = Attached{h, iface};
    return id;
  }

  void Detach(uint32_t device) override {
    auto it = m_attached.find(device);
    if (it == m_attached.end()) return;
    Release(it->second);
    m_attached.erase(it);
  }

  bool Transfer(uint32_t device, uint32_t pipe, const uint8_t* setup, uint8_t* buffer,
                uint32_t length, uint32_t timeoutMs, uint32_t* transferred) override {
    *transferred = 0;
    auto it = m_attached.find(device);
    if (it == m_attached.end() || !buffer) return false;
    libusb_device_handle* h = it->second.handle;
    const unsigned int timeout = timeoutMs == 0 ? 1 : timeoutMs;  // 0 would wait forever
    if (pipe == kUsbPipeControl) {
      if (!setup) return false;
      // Setup packets carry 16-bit fields low byte first: bytes 0x00, 0x01 give 0x0100.
      const uint16_t value = setup[2] | (setup[3] << 8);
      const uint16_t index = setup[4] | (setup[5] << 8);
      // The smaller of the buffer length and the packet's own length field, so the answer cannot
      // run past the buffer.
      const uint16_t want = static_cast<uint16_t>(std::min<uint32_t>(length, setup[6] | (setup[7] << 8)));
      const int r = libusb_control_transfer(h, setup[0], setup[1], value, index, buffer, want, timeout);
      if (r < 0) return false;
      *transferred = static_cast<uint32_t>(r);
      return true;
    }
    const unsigned char endpoint = pipe == kUsbPipeBulkOut ? kEndpointOut : kEndpointIn;
    int moved = 0;
    const int r = libusb_bulk_transfer(h, endpoint, buffer, static_cast<int>(length), &moved, timeout);
    *transferred = moved > 0 ? static_cast<uint32_t>(moved) : 0;
    // A time-out that still moved bytes delivered them.
    return r == 0 || (r == LIBUSB_ERROR_TIMEOUT && moved > 0);
  }

 private:
  struct Attached {
    libusb_device_handle* handle = nullptr;
    int interfaceNumber = 0;
  };
  // The interface must be given back while the handle is still open. The map entry stays, so
  // callers remove it themselves.
  static void Release(Attached& a) {
    libusb_release_interface(a.handle, a.interfaceNumber);
    libusb_close(a.handle);
  }

  libusb_context* m_ctx = nullptr;
  std::map<uint32_t, Attached> m_attached;
  uint32_t m_next = 1;
};

} // namespace

std::unique_ptr<UsbBackend> CreateLibusbBackend() { return std::make_unique<LibusbBackend>(); }

} // namespace kalviro
