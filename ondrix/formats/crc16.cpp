/*
 * Runs a table-driven CRC-16 over memory or a whole stream, one byte at a time. The file and
 * buffer functions differ in the bytes they leave out, their order and the start value, and all of
 * them feed Crc16Update. The two functions that leave out a tail also keep a second CRC started at
 * 0, which a later call on the same thread can fetch. RawChecksumBlock carries a finished CRC to
 * and from a stream.
 */
#include "crc16.h"

#include <array>
#include <cstring>

namespace ondrix {
namespace {

// Entry i is the register after eight shifts with i in its top byte. For i = 1, 0x0100 reaches
// 0x8000 after seven shifts and the eighth gives 0x1021.
constexpr std::array<uint16_t, 256> MakeTable() {
  std::array<uint16_t, 256> t{};
  for (int i = 0; i < 256; ++i) {
    uint16_t c = static_cast<uint16_t>(i << 8);
    for (int b = 0; b < 8; ++b) c = static_cast<uint16_t>((c & 0x8000) ? (c << 1) ^ 0x1021 : c << 1);
    t[i] = c;
  }
  return t;
}
constexpr std::array<uint16_t, 256> kTable = MakeTable();

// The register's top byte, mixed with the input byte, picks the entry; the low byte moves up. With
// crc 0xFFFF and b 0x31 the index is 0xCE.
inline uint16_t Step(uint16_t crc, uint8_t b) {
  return static_cast<uint16_t>((crc << 8) ^ kTable[((crc >> 8) ^ b) & 0xFF]);
}

// One value per variant, so a run of one leaves the other's alone. Each is 0 before the first run
// on its thread.
thread_local uint16_t g_keptA = 0;
thread_local uint16_t g_keptB = 0;

// Variants A and B: the file less its last `tail` bytes, in chunks of at most 256 bytes.
uint16_t FileCrcExcept(FILE* stream, long tail, uint16_t* kept) {
  *kept = 0;
  // Two registers run over the same bytes, so one reading of the file gives both start values.
  uint16_t crc = 0xFFFF, zero = 0;
  if (!stream || std::fseek(stream, 0, SEEK_END) != 0) return 0;
  long size = std::ftell(stream);
  // This also catches ftell's -1. A size equal to tail passes, reads nothing and returns the start
  // value 0xFFFF.
  if (size < tail) return 0;
  if (std::fseek(stream, 0, SEEK_SET) != 0) return 0;
  unsigned long total = static_cast<unsigned long>(size - tail), done = 0;
  uint8_t chunk[256];
  while (done < total) {
    size_t n = total - done < sizeof chunk ? total - done : sizeof chunk;
    if (std::fread(chunk, n, 1, stream) != 1) return 0;
    Crc16Update(chunk, &crc, static_cast<uint32_t>(n));
    Crc16Update(chunk, &zero, static_cast<uint32_t>(n));
    done += n;
  }
  *kept = zero;
  if (std::fseek(stream, 0, SEEK_SET) != 0) return 0;
  return crc;
}

}  // namespace

void Crc16Update(const uint8_t* data, uint16_t* crc, uint32_t length) {
  uint16_t c = *crc;
  for (uint32_t i = 0; i < length; ++i) c = Step(c, data[i]);
  *crc = c;
}

// Passing an earlier result as crc continues it over the next piece of data.
uint16_t Crc16Over(const void* data, uint32_t length, uint16_t crc) {
  Crc16Update(static_cast<const uint8_t*>(data), &crc, length);
  return crc;
}

// With wantKept set the stream is not touched.
uint16_t CalcFileCRCExceptLast2(FILE* stream, uint32_t wantKept) {
  if (wantKept) return g_keptA;
  return FileCrcExcept(stream, 2, &g_keptA);
}

uint16_t CalcFileCRCExceptLast8(FILE* stream, uint32_t wantKept) {
  if (wantKept) return g_keptB;
  return FileCrcExcept(stream, 8, &g_keptB);
}

uint16_t CalcFileCRCFromByte2(FILE* stream) {
  uint16_t crc = 0;
  if (!stream || std::fseek(stream, 0, SEEK_END) != 0) return 0;
  long size = std::ftell(stream);
  if (size < 2 || std::fseek(stream, 2, SEEK_SET) != 0) return 0;
  // A 10-byte file gives 6: bytes 2 to 7 go first, then 0 and 1, while 8 and 9 stay out.
  long total = size - 4 > 0 ? size - 4 : 0, done = 0;
  uint8_t chunk[256];
  while (done < total) {
    size_t n = static_cast<size_t>(total - done) < sizeof chunk ? static_cast<size_t>(total - done)
                                                               : sizeof chunk;
    if (std::fread(chunk, n, 1, stream) != 1) return 0;
    Crc16Update(chunk, &crc, static_cast<uint32_t>(n));
    done += static_cast<long>(n);
  }
  uint8_t head[2];
  if (std::fseek(stream, 0, SEEK_SET) != 0 || std::fread(head, 2, 1, stream) != 1) return 0;
  Crc16Update(head, &crc, 2);
  if (std::fseek(stream, 0, SEEK_SET) != 0) return 0;
  return crc;
}

BufferChecksums CalcBufferChecksums(const uint8_t* data, size_t size) {
  BufferChecksums r{0, 0, 0};
  if (size < 2) return r;
  r.ExceptLast2FromZero = Crc16Over(data, static_cast<uint32_t>(size - 2), 0);
  // Variant A covers variant B's bytes and six more: one pass gives both.
  uint16_t crc = 0xFFFF;
  // For size 20 the first pass takes 12 bytes and the second 6 more. Below 8 bytes the second pass
  // does all the work.
  size_t first = size >= 8 ? size - 8 : 0;
  Crc16Update(data, &crc, static_cast<uint32_t>(first));
  if (size >= 8) r.ExceptLast8 = crc;
  Crc16Update(data + first, &crc, static_cast<uint32_t>(size - 2 - first));
  r.ExceptLast2 = crc;
  return r;
}

bool StoredChecksumAccepted(const uint8_t* data, size_t size, bool lastEight) {
  if (size < 2) return false;
  uint16_t stored = static_cast<uint16_t>(data[size - 2] | data[size - 1] << 8);
  // ExceptLast8 is 0 for a short buffer, so a stored 0 would match it.
  if (stored == 0) return false;
  BufferChecksums sums = CalcBufferChecksums(data, size);
  return stored == sums.ExceptLast2 || stored == sums.ExceptLast2FromZero ||
         (lastEight && stored == sums.ExceptLast8);
}

uint16_t CalcBufferCRCFromByte2(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  uint16_t crc = Crc16Over(data + 2, static_cast<uint32_t>(size >= 4 ? size - 4 : 0), 0);
  return Crc16Over(data, 2, crc);
}

// crc_ must already cover the bytes before this block. With flag 0 it changes here, and
// GetChecksum then returns the value written.
int16_t RawChecksumBlock::WriteBlock(FILE* stream, uint32_t flag) {
  static const char kName[] = "Cksum";
  if (flag == 0) {
    if (std::fwrite(kName, sizeof kName, 1, stream) != 1) return 106;
    crc_ = Crc16Over(kName, sizeof kName, crc_);
  }
  uint8_t le[2] = {static_cast<uint8_t>(crc_ & 0xFF), static_cast<uint8_t>(crc_ >> 8)};
  if (std::fwrite(le, 2, 1, stream) != 1) return 106;
  return 0;
}

int16_t RawChecksumBlock::ReadBlock(FILE* stream) {
  static const char kName[] = "Cksum";
  char name[sizeof kName];
  long start = std::ftell(stream);
  // Without the name, the CRC is read from where the block started.
  if (std::fread(name, sizeof name, 1, stream) != 1 || std::memcmp(name, kName, sizeof kName) != 0)
    std::fseek(stream, start, SEEK_SET);
  uint8_t le[2] = {0, 0};
  if (std::fread(le, 2, 1, stream) == 1) crc_ = static_cast<uint16_t>(le[0] | (le[1] << 8));
  return 0;
}

}  // namespace ondrix
