/*
 * Exchanges commands, text answers and length-prefixed blocks with one USB device through a
 * replaceable backend. Open loads the driver, checks that the wanted device is still listed and
 * attaches it; Close detaches it before the driver is let go. ReadAnswer and ReadBlock take their
 * input from ReadPipe, which empties the ring buffer first and otherwise fetches a packet through
 * ReadPacket, storing the surplus in the ring. When a transfer fails, they and Write ask IsAlive
 * whether the device is lost or merely slow.
 */
#include "instrument/link/UsbTransport.h"

#include <algorithm>
#include <cstring>

#include "instrument/link/LinkTime.h"

namespace kalviro {
namespace {

// A function-local static is built on first use, so a factory can be set even during static
// initialisation of another file.
std::function<std::unique_ptr<UsbBackend>()>& BackendFactory() {
  static std::function<std::unique_ptr<UsbBackend>()> factory;
  return factory;
}

constexpr uint32_t kAnswerPiece = 512;
constexpr uint32_t kHeaderPiece = 64;
constexpr uint32_t kBlockPiece = 2048;
constexpr uint32_t kHeaderPiecesWithoutHash = 17;
// Bulk reads wait in slices (nominal ms) with the program's idle procedure between them, so
// the windows stay painted and the user can cancel; a cancelled wait counts as a time-out.
constexpr int32_t kReadSliceMs = 100;

} // namespace

// Affects backends made afterwards; setting an empty function brings back the libusb backend.
void SetUsbBackendFactory(std::function<std::unique_ptr<UsbBackend>()> factory) {
  BackendFactory() = std::move(factory);
}

std::unique_ptr<UsbBackend> MakeUsbBackend() {
  if (BackendFactory()) return BackendFactory()();
  return CreateLibusbBackend();
}

// ---- Ring -------------------------------------------------------------------------------

uint32_t CUsbRingBuffer::Count() const {
  // Equal indexes mean an empty ring. After the write index has wrapped, both ends add up: reading
  // at kCapacity - 10 and writing at 5 gives 15.
  return m_nWrite >= m_nRead ? m_nWrite - m_nRead : kCapacity - m_nRead + m_nWrite;
}

// All or nothing: data that does not fit empties the ring, older bytes included, and returns 0. An
// n equal to Free() is refused too, since a completely full ring would have equal indexes and look
// empty.
uint32_t CUsbRingBuffer::Put(uint32_t n, const uint8_t* data) {
  if (n >= Free()) {
    Empty();
    return 0;
  }
  // At most two copies: with 10 bytes left before the end, 25 bytes split into 10 there and 15 at
  // the start.
  const uint32_t first = std::min(n, kCapacity - m_nWrite);
  std::memcpy(m_data + m_nWrite, data, first);
  std::memcpy(m_data, data + first, n - first);
  m_nWrite = (m_nWrite + n) % kCapacity;
  return n;
}

uint32_t CUsbRingBuffer::Get(uint32_t n, uint8_t* out) {
  n = std::min(n, Count());
  const uint32_t first = std::min(n, kCapacity - m_nRead);
  std::memcpy(out, m_data + m_nRead, first);
  std::memcpy(out + first, m_data, n - first);
  m_nRead = (m_nRead + n) % kCapacity;
  return n;
}

// Places bytes ahead of the unread ones, so the next Get returns them first. Unlike Put, a refusal
// leaves the contents untouched.
bool CUsbRingBuffer::PutFront(uint32_t n, const uint8_t* data) {
  if (n >= Free()) return false;
  // Adding kCapacity first keeps the unsigned subtraction from wrapping: index 3 moved back by 5
  // becomes kCapacity - 2.
  m_nRead = (m_nRead + kCapacity - n) % kCapacity;
  const uint32_t first = std::min(n, kCapacity - m_nRead);
  std::memcpy(m_data + m_nRead, data, first);
  std::memcpy(m_data, data + first, n - first);
  return true;
}

void CUsbRingBuffer::Empty() {
  m_nRead = m_nWrite = 0;
  std::memset(m_data, 0, sizeof m_data);
}

// ---- Transport --------------------------------------------------------------------------

CUsbTransport::CUsbTransport(std::unique_ptr<UsbBackend> backend)
    : CLinkTransport(kTransportUsb), m_backend(std::move(backend)) {}

CUsbTransport::~CUsbTransport() {
  if (IsOpen()) Close();
}

// Shared way back to the closed state for Close and a failed Open. It does not detach, so an
// attached device must be detached before m_nDevice is cleared here.
void CUsbTransport::ClearDevice() {
  if (m_bDriverOpen && m_backend) m_backend->CloseDriver();
  m_bDriverOpen = false;
  m_nDevice = 0;
}

// Works with or without an open device; the driver is closed afterwards only if no device is open,
// since an open one still needs it.
int32_t CUsbTransport::ScanDevices(LinkScanRecord* record) {
  if (!record || record->connectionKind != kTransportUsb || !m_backend) return kTransportBadArgument;
  if (!m_backend->OpenDriver()) return kTransportUsbNoDriver;
  if (m_backend->DriverVersion() < kUsbMinDriverVersion) {
    if (!IsOpen()) m_backend->CloseDriver();
    return kTransportUsbDriverTooOld;
  }
  record->deviceCount =
      m_backend->Scan(record->vendorId, record->productId, record->uniqueIds, kScanMaxIds);
  if (!IsOpen()) m_backend->CloseDriver();
  return kTransportOk;
}

int32_t CUsbTransport::Open(const LinkOpenRecord& record) {
  if (record.connectionKind != kTransportUsb || !m_backend || IsOpen()) return kTransportBadArgument;
  if (!m_backend->OpenDriver()) {
    ClearDevice();
    return kTransportBadArgument;
  }
  m_bDriverOpen = true;
  const UsbOpenRecord& u = record.usb;
  uint32_t ids[kScanMaxIds] = {};
  const uint32_t found = m_backend->Scan(u.vendorId, u.productId, ids, kScanMaxIds);
  // The backend may report more matches than the array holds, so the search below must stop at the
  // stored ones.
  const uint32_t kept = std::min<uint32_t>(found, kScanMaxIds);
  if (u.uniqueId == 0 || std::find(ids, ids + kept, u.uniqueId) == ids + kept) {
    ClearDevice();
    return kTransportUsbDeviceGone;
  }
  // With defaultInterface set, the interface and alternate numbers in the record are ignored and 0
  // is used for both.
  const uint32_t iface = u.defaultInterface ? 0 : u.interfaceNumber;
  const uint32_t alt = u.defaultInterface ? 0 : u.alternateSetting;
  const uint32_t device = m_backend->Attach(u.uniqueId, iface, alt);
  if (device == 0) {
    ClearDevice();
    return 2;
  }
  m_nDevice = device;
  // Kept for IsAlive, which compares them with what the device reports.
  m_nVendorId = u.vendorId;
  m_nProductId = u.productId;
  m_ring.Empty();
  return kTransportOk;
}

int32_t CUsbTransport::Close() {
  if (!IsOpen()) return kTransportBadArgument;
  m_ring.Empty();
  std::memset(m_readBuffer, 0, sizeof m_readBuffer);
  m_backend->Detach(m_nDevice);
  ClearDevice();
  return kTransportOk;
}

// Returns 0 when the device answers with the expected ids and 1 otherwise. The question goes over
// the control pipe, so no pending bulk input is consumed.
int32_t CUsbTransport::IsAlive() {
  if (!IsOpen()) return 1;
  // GET_DESCRIPTOR, device descriptor, 18 bytes.
  static const uint8_t kSetup[8] = {0x80, 0x06, 0x00, 0x01, 0x00, 0x00, 0x12, 0x00};
  uint8_t descriptor[18] = {};
  uint32_t got = 0;
  if (!m_backend->Transfer(m_nDevice, kUsbPipeControl, kSetup, descriptor, sizeof descriptor,
                           RealTimeoutMs(1000), &got) ||
      got < 12)
    return 1;
  // Ids arrive low byte first: 0x34, 0x12 is 0x1234. The product id ends at offset 11, hence the
  // minimum of 12 bytes above.
  const uint32_t vendor = descriptor[8] | (descriptor[9] << 8);
  const uint32_t product = descriptor[10] | (descriptor[11] << 8);
  return vendor == m_nVendorId && product == m_nProductId ? 0 : 1;
}

// Sends the data in pieces of at most kWritePiece. Failed and short transfers are counted over the
// whole call, not per piece; the second failure ends it. An empty write is reported as failed.
int32_t CUsbTransport::Write(const void* data, uint32_t length, uint32_t, int32_t timeoutMs) {
  if (!data) return kTransportBadArgument;
  if (!IsOpen()) return kTransportLost;
  const int32_t timeout = timeoutMs > 0 ? timeoutMs : 1000;
  const uint32_t shortAllowed = timeoutMs > 0 ? 3 : 10;
  if (length == 0) return kTransportUsbWriteFailed;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  uint32_t remaining = length, failed = 0, shortCount = 0;
  while (remaining > 0 && failed < 2) {
    const bool fullPiece = remaining > kWritePiece;
    const uint32_t piece = fullPiece ? kWritePiece : remaining;
    uint32_t moved = 0;
    if (!m_backend->Transfer(m_nDevice, kUsbPipeBulkOut, nullptr, const_cast<uint8_t*>(p), piece,
                             RealTimeoutMs(timeout), &moved)) {
      // A device that still answers gets the same piece again, because neither p nor remaining has
      // moved.
      if (IsAlive() != 0) return kTransportLost;
      ++failed;
      continue;
    }
    moved = std::min(moved, piece);
    // A short transfer continues from where it stopped. The limit depends on the piece: on a final
    // piece with an explicit timeout the fourth short transfer gives up, on a full piece the
    // eleventh. This also ends a run of successful transfers that move nothing.
    if (moved < piece && ++shortCount > (fullPiece ? 10u : shortAllowed))
      return kTransportUsbWriteFailed;
    p += moved;
    remaining -= moved;
  }
  return remaining == 0 ? kTransportOk : kTransportUsbWriteFailed;
}

// Leaves one transfer in m_readBuffer, overwriting the previous one, so callers must copy or store
// it before reading again.
bool CUsbTransport::ReadPacket(int32_t timeoutMs, uint32_t* moved) {
  *moved = 0;
  const int64_t deadline = otdr::io::nowMs() + std::max(timeoutMs, 1);
  for (;;) {
    const int64_t start = otdr::io::nowMs();
    // A wait of 250 ms runs as slices of 100, 100 and 50. The lower bound of 1 covers a deadline
    // that has just passed.
    const int32_t slice = static_cast<int32_t>(std::clamp<int64_t>(deadline - start, 1, kReadSliceMs));
    // Whole packets always: a read shorter than the device's packet would overflow.
    if (m_backend->Transfer(m_nDevice, kUsbPipeBulkIn, nullptr, m_readBuffer, kReadBufferSize,
                            RealTimeoutMs(slice), moved)) {
      *moved = std::min(*moved, kReadBufferSize);
      return true;
    }
    // A 100 ms slice that fails in under 50 ms ends the wait. The idle procedure runs only when
    // neither that nor the deadline applies.
    const int64_t now = otdr::io::nowMs();
    // A failure that came at once is no time-out.
    if (now - start < slice / 2 || now >= deadline || otdr::io::callIdle() < 0) return false;
  }
}

// Returns what the ring holds without topping it up from the device: with 10 bytes stored and 64
// wanted, it gives 10 at once. Callers therefore loop, and also check *got, since an empty packet
// still returns true.
bool CUsbTransport::ReadPipe(uint8_t* out, uint32_t want, int32_t timeoutMs, uint32_t* got) {
  *got = 0;
  if (m_ring.Count() > 0) {
    *got = m_ring.Get(want, out);
    return true;
  }
  uint32_t moved = 0;
  if (!ReadPacket(timeoutMs, &moved)) return false;
  const uint32_t take = std::min(moved, want);
  std::memcpy(out, m_readBuffer, take);
  // The ring is empty at this point, so appending the surplus keeps the bytes in arrival order.
  if (moved > take) m_ring.Put(moved - take, m_readBuffer + take);
  *got = take;
  return true;
}

int32_t CUsbTransport::FlushInput() {
  m_ring.Empty();
  if (!IsOpen()) return kTransportBadArgument;
  uint32_t nothing = 0;
  for (int i = 0; i < 10; ++i) {
    uint32_t got = 0;
    const bool ok = ReadPipe(m_readBuffer, kReadBufferSize, 10, &got);
    // Two quiet reads, not necessarily in a row, plus one more read end the flush. If ten reads do
    // not get that far, the result is kTransportFlushBusy.
    if (nothing >= 2) {
      m_ring.Empty();
      return kTransportOk;
    }
    if (!ok || got == 0) ++nothing;
  }
  m_ring.Empty();
  return kTransportFlushBusy;
}

// Nothing is lost by waiting: the packet that arrives goes into the ring, where the next read
// finds it.
bool CUsbTransport::WaitPending(int32_t ms) {
  if (m_ring.Count() > 0) return true;
  if (!IsOpen()) return false;
  uint32_t moved = 0;
  if (!ReadPacket(ms, &moved) || moved == 0) return false;
  m_ring.Put(moved, m_readBuffer);
  return true;
}

// Stops at the first quiet read and reports nothing, where FlushInput insists on more silence and
// returns a result.
void CUsbTransport::DropPending() {
  m_ring.Empty();
  if (!IsOpen()) return;
  // The shortest wait a bulk read takes; a device that keeps sending is not waited out.
  for (int i = 0; i < 64; ++i) {
    uint32_t moved = 0;
    if (!ReadPacket(1, &moved) || moved == 0) break;
  }
}

// firstMs applies to the first read, gapMs to later ones. The text is always terminated once the
// arguments pass; one byte of capacity is reserved for that.
int32_t CUsbTransport::ReadAnswer(char* buffer, uint32_t capacity, uint32_t* count,
                                  int32_t firstMs, int32_t gapMs) {
  if (!buffer || !count || capacity == 0) return kTransportBadArgument;
  *count = 0;
  buffer[0] = 0;
  if (!IsOpen()) return kTransportLost;
  static const char kMarker[] = "<END>";
  const uint32_t room = capacity - 1;
  uint32_t stored = 0, failures = 0, matched = 0, cut = 0;
  bool first = true, complete = false;
  // Stands if the buffer fills before the end of the answer is recognised.
  int32_t result = kTransportOverrun;
  uint8_t piece[kAnswerPiece];
  while (stored < room) {
    uint32_t got = 0;
    const bool ok = ReadPipe(piece, kAnswerPiece, first ? firstMs : gapMs, &got);
    first = false;
    if (!ok || got == 0) {
      if (IsAlive() != 0) {
        result = kTransportLost;
        break;
      }
      if (matched == 5) {  // the whole marker came; its line end is not needed
        complete = true;
        break;
      }
      // Failures add up over the whole answer; data in between does not reset them.
      if (++failures >= 3) {
        result = kTransportTimeout;
        break;
      }
      continue;
    }
    const uint32_t take = std::min(got, room - stored);
    std::memcpy(buffer + stored, piece, take);
    // matched and cut outlive the piece, so "<EN" at the end of one and "D>" at the start of the
    // next still form one marker. The byte after the fifth match completes the answer.
    for (uint32_t k = 0; k < take && !complete; ++k) {
      const char b = buffer[stored + k];
      if (matched > 0) {
        if (matched < 5 && b == kMarker[matched]) {
          ++matched;
          continue;
        }
        complete = true;
        break;
      }
      if (b == '<') {
        matched = 1;
        cut = stored + k;
      }
    }
    stored += take;
    if (complete) break;
  }
  *count = stored;
  if (complete) {
    // The text ends where the marker began, but *count covers all stored bytes: "12.5<END>" with a
    // line feed leaves "12.5" and a count of 10.
    buffer[cut] = 0;
    return kTransportOk;
  }
  buffer[stored] = 0;
  return result;
}

// Reads a block such as "#41024", where 4 is the number of length digits and 1024 the data length.
// *declared gives the data length alone; *received also counts trailer bytes.
int32_t CUsbTransport::ReadBlock(char* buffer, uint32_t capacity, uint32_t* received,
                                 uint32_t* declared, uint32_t trailer, int32_t firstMs,
                                 int32_t gapMs) {
  if (!buffer || !received || !declared || capacity == 0) return kTransportBadArgument;
  *received = 0;
  *declared = 0;
  buffer[0] = 0;
  if (!IsOpen()) return kTransportLost;
  const uint32_t room = capacity - 1;

  // Header: '#', one digit d, d length digits; may straddle pieces.
  uint8_t piece[kBlockPiece];
  uint32_t failures = 0, skipped = 0, digits = 0, haveDigits = 0;
  uint64_t length = 0;
  int state = 0;  // 0 looking for '#', 1 the digit count, 2 the length digits
  bool first = true;
  uint64_t total = 0;
  for (;;) {
    uint32_t got = 0;
    const bool ok = ReadPipe(piece, kHeaderPiece, first ? firstMs : gapMs, &got);
    first = false;
    if (!ok || got == 0) {
      if (IsAlive() != 0) return kTransportLost;
      if (++failures >= 3) return kTransportTimeout;
      continue;
    }
    uint32_t k = 0;
    if (state == 0) {
      const void* hash = std::memchr(piece, '#', got);
      if (!hash) {
        // Input before the '#' is discarded, and the 17th piece without one ends the search.
        if (++skipped >= kHeaderPiecesWithoutHash) return kTransportBadArgument;
        continue;
      }
      k = static_cast<uint32_t>(static_cast<const uint8_t*>(hash) - piece) + 1;
      state = 1;
    }
    if (state == 1 && k < got) {
      const uint8_t d = piece[k++];
      // At most eight digits keep the length at 99999999 or below, which fits the 32-bit
      // *declared. A digit count of 0 is refused.
      if (d < '1' || d > '8') return kTransportTooSmall;
      digits = d - '0';
      state = 2;
    }
    while (state == 2 && k < got && haveDigits < digits) {
      const uint8_t c = piece[k++];
      if (c < '0' || c > '9') return kTransportTooSmall;
      length = length * 10 + (c - '0');
      ++haveDigits;
    }
    if (state == 2 && haveDigits == digits) {
      // The first data bytes; what lies beyond the block goes back for the next read.
      uint32_t n = got - k;
      const uint64_t whole = length + trailer;
      if (n > whole) {
        // For "#15" with a one-byte trailer in a 12-byte piece, 9 bytes follow the header, 6
        // belong to the block and 3 go back. They go to the front because the ring may already
        // hold later bytes of the same packet.
        m_ring.PutFront(static_cast<uint32_t>(n - whole), piece + k + whole);
        n = static_cast<uint32_t>(whole);
      }
      const uint32_t store = static_cast<uint32_t>(std::min<uint64_t>(n, room));
      std::memcpy(buffer, piece + k, store);
      total = n;
      break;
    }
  }
  *declared = static_cast<uint32_t>(length);
  const uint64_t target = length + trailer;
  // Only the start of the block has been stored here. *declared tells the caller the size needed,
  // and the remaining data has not been read.
  if (target > room) {
    *received = static_cast<uint32_t>(std::min<uint64_t>(total, room));
    buffer[*received] = 0;
    return kTransportTooSmall;
  }

  // Data and trailer: never more than announced is taken off the pipe.
  failures = 0;
  int32_t result = kTransportOk;
  while (total < target) {
    uint32_t got = 0;
    // Limited to what is missing, so the copy stays inside the buffer; ReadPipe keeps any surplus
    // of the packet for the next read.
    const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(kBlockPiece, target - total));
    const bool ok = ReadPipe(piece, want, gapMs, &got);
    if (!ok || got == 0) {
      if (IsAlive() != 0) {
        result = kTransportLost;
        break;
      }
      // The second failure leaves result at kTransportOk, which the last line turns into
      // kTransportLengthMismatch.
      if (++failures >= 2) break;
      continue;
    }
    std::memcpy(buffer + total, piece, got);
    total += got;
  }
  *received = static_cast<uint32_t>(total);
  if (result == kTransportOk && total == target) {
    // Terminates directly after the data, overwriting the first trailer byte if there is one.
    buffer[length] = 0;
    return kTransportOk;
  }
  buffer[std::min<uint64_t>(total, room)] = 0;
  return result == kTransportOk ? kTransportLengthMismatch : result;
}

} // namespace kalviro
