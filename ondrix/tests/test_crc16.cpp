// CRC-16 of trace files: check values, whole-file variants and their edge sizes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "formats/crc16.h"

using namespace ondrix;

namespace {

// The tests hold the library's CRC-16 functions against published check values and against a
// second, bit-by-bit calculation written here. Patterned buffers go in both as memory and as
// temporary files, so the file variants and the in-memory checksums must agree with the same
// expected number. The sizes sit around the two and eight trailing bytes that the variants leave
// out. Later tests cover which stored checksums are accepted, the byte order of the bench variant,
// and a checksum block written and read back.
struct FileCase {
  size_t size;
  uint16_t exceptLast2;  // 0 when too short
  uint16_t exceptLast8;
};

// 37 is odd, so the first 256 bytes all differ (11, 48, 85, ...) and a skipped or swapped byte
// shows in the CRC.
std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 37 + 11);
  return b;
}

// The file is handed over positioned at its end, so a CRC function has to seek for itself. The
// caller closes it, which also deletes it.
FILE* TempWith(const std::vector<uint8_t>& b) {
  FILE* f = std::tmpfile();
  if (!b.empty()) std::fwrite(b.data(), b.size(), 1, f);
  std::fflush(f);
  return f;
}

TEST(Crc16, CheckValues) {
  const char* text = "123456789";
  EXPECT_EQ(Crc16Over(text, 9, 0xFFFF), 0x29B1);
  EXPECT_EQ(Crc16Over(text, 9, 0), 0x31C3);
  EXPECT_EQ(Crc16Over(text, 0, 0x1234), 0x1234);
  // Chaining field by field gives the CRC of the whole.
  EXPECT_EQ(Crc16Over(text + 4, 5, Crc16Over(text, 4, 0xFFFF)), 0x29B1);
}

uint16_t Bitwise(const uint8_t* p, size_t n, uint16_t c) {
  for (size_t i = 0; i < n; ++i) {
    c ^= uint16_t(p[i] << 8);
    for (int b = 0; b < 8; ++b) c = (c & 0x8000) ? uint16_t((c << 1) ^ 0x1021) : uint16_t(c << 1);
  }
  return c;
}

TEST(Crc16, WholeFileVariantsAndTheirShortFiles) {
  for (size_t size : {0, 1, 2, 3, 7, 8, 9, 257, 4000}) {
    std::vector<uint8_t> b = Pattern(size);
    // The size test comes first because size is unsigned: 1 - 2 would wrap to a huge length.
    uint16_t a = size < 2 ? 0 : Bitwise(b.data(), size - 2, 0xFFFF);
    uint16_t a0 = size < 2 ? 0 : Bitwise(b.data(), size - 2, 0);
    uint16_t bb = size < 8 ? 0 : Bitwise(b.data(), size - 8, 0xFFFF);
    FILE* f = TempWith(b);
    // The second argument picks the start value: 0 means 0xFFFF, 1 means 0.
    EXPECT_EQ(CalcFileCRCExceptLast2(f, 0), a) << size;
    EXPECT_EQ(CalcFileCRCExceptLast2(f, 1), a0) << size;
    if (size >= 2) {
      EXPECT_EQ(std::ftell(f), 0) << size;
    }
    EXPECT_EQ(CalcFileCRCExceptLast8(f, 0), bb) << size;
    BufferChecksums m = CalcBufferChecksums(b.data(), b.size());
    EXPECT_EQ(m.ExceptLast2, a) << size;
    EXPECT_EQ(m.ExceptLast8, bb) << size;
    std::fclose(f);
  }
  // With nothing left to cover, the start value 0xFFFF comes back, which differs from the 0 of a
  // file that is too short.
  EXPECT_EQ(CalcBufferChecksums(Pattern(2).data(), 2).ExceptLast2, 0xFFFF);
  EXPECT_EQ(CalcBufferChecksums(Pattern(8).data(), 8).ExceptLast8, 0xFFFF);
}

// What a stored checksum may be: all but the last two bytes started at 0xFFFF or at 0 (both
// revisions), or all but the last eight bytes (earlier revision-2 files of the library).
TEST(Crc16, StoredChecksumsTheReadersAccept) {
  std::vector<uint8_t> b = Pattern(40);
  // Low byte first. Bytes 38 and 39 lie outside all three ranges, so storing a value never changes
  // the CRCs computed below.
  auto stored = [&](uint16_t c) {
    b[38] = uint8_t(c);
    b[39] = uint8_t(c >> 8);
  };
  uint16_t ccitt = Crc16Over(b.data(), 38, 0xFFFF), xmodem = Crc16Over(b.data(), 38, 0);
  uint16_t last8 = Crc16Over(b.data(), 32, 0xFFFF);
  struct Case {
    uint16_t value;
    bool revisionTwo, revisionOne;
  } cases[] = {{ccitt, true, true}, {xmodem, true, true}, {last8, true, false},
               {uint16_t(ccitt ^ 1), false, false}, {0, false, false}};
  for (const Case& c : cases) {
    stored(c.value);
    EXPECT_EQ(StoredChecksumAccepted(b.data(), b.size(), true), c.revisionTwo) << c.value;
    EXPECT_EQ(StoredChecksumAccepted(b.data(), b.size(), false), c.revisionOne) << c.value;
  }
  EXPECT_FALSE(StoredChecksumAccepted(b.data(), 1, true));
}

TEST(Crc16, BenchFileVariantPutsTheFirstTwoBytesLast) {
  std::vector<uint8_t> b = Pattern(300);
  std::vector<uint8_t> order(b.begin() + 2, b.end() - 2);
  order.push_back(b[0]);
  order.push_back(b[1]);
  FILE* f = TempWith(b);
  EXPECT_EQ(CalcFileCRCFromByte2(f), Bitwise(order.data(), order.size(), 0));
  std::fclose(f);
  // With four bytes the middle part is empty and only bytes 0 and 1 count.
  std::vector<uint8_t> four = Pattern(4);
  f = TempWith(four);
  EXPECT_EQ(CalcFileCRCFromByte2(f), Bitwise(four.data(), 2, 0));
  std::fclose(f);
  f = TempWith(Pattern(1));
  EXPECT_EQ(CalcFileCRCFromByte2(f), 0);
  std::fclose(f);
}

TEST(Crc16, ChecksumBlockWithAndWithoutItsName) {
  FILE* f = std::tmpfile();
  RawChecksumBlock block;
  block.SetChecksum(0xFFFF);
  ASSERT_EQ(block.WriteBlock(f, 0), 0);
  // The length 6 takes in the terminating zero. Writing the name carries the running CRC on over
  // it, starting from the 0xFFFF set above.
  EXPECT_EQ(block.GetChecksum(), Bitwise(reinterpret_cast<const uint8_t*>("Cksum"), 6, 0xFFFF));
  std::vector<uint8_t> written(8);
  std::rewind(f);
  ASSERT_EQ(std::fread(written.data(), 8, 1, f), 1u);
  EXPECT_EQ(0, std::memcmp(written.data(), "Cksum", 6));
  EXPECT_EQ(written[6] | written[7] << 8, block.GetChecksum());
  std::rewind(f);
  RawChecksumBlock back;
  ASSERT_EQ(back.ReadBlock(f), 0);
  EXPECT_EQ(back.GetChecksum(), block.GetChecksum());
  std::fclose(f);
}

}  // namespace
