// A bench instrument's native file built byte by byte (big-endian fields): three leading
// 80 02 words, two events, an end, a landmark, an ignored entry and one beyond the trace.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "formats/bench.h"
#include "test_byte_builder.h"

namespace ondrix_test {

struct BenchFixture {
  std::vector<uint8_t> f = std::vector<uint8_t>(10300, 0);
  BenchFixture() {
    f[0] = 0xFC;
    f[1] = 0x0D;
    for (int i = 0; i < 3; ++i) u16(2 + 2 * i, 0x8002);  // the third is the first sample
    u16(8, 0xFFFF);
    u16(10, 0x0000);
    u32(9730, 0);
    u32(9734, 2000000);
    u16(9738, 100);
    u16(9740, 1419);
    u32(9742, 1468000);
    f[9756] = 1;
    u16(9772, 1000);
    u32(9774, 0);
    u32(9778, 999000);
    u32(9790, 70000);
    text(9979, "13/00/98 10:20:30");
    text(9997, "6391A");
    text(10009, "SN42");
    text(10075, "first comment");
    text(10207, "MOD-7");
    entry(0, 2, 100, {});            // an end: not kept
    entry(1, 1, 102, {60, 99, 110, 120, 90, 115});
    entry(2, 6, 302, {});            // a landmark
    entry(3, 4, 502, {500, 510, 490, 495, 0, 0});
    entry(4, 0, 700, {});
    entry(5, 3, 4095, {});           // beyond the trace
    text(8194, "Manhole 1");
  }
  void u16(size_t at, uint16_t v) { f[at] = uint8_t(v >> 8); f[at + 1] = uint8_t(v); }
  void u32(size_t at, uint32_t v) { u16(at, uint16_t(v >> 16)); u16(at + 2, uint16_t(v)); }
  void text(size_t at, const char* s) { std::memcpy(f.data() + at, s, std::strlen(s)); }
  // Values a, b, c, d (12 bits) and f, g (16 bits) packed as the instrument does.
  void entry(int i, uint8_t type, uint16_t raw, std::vector<uint16_t> v) {
    v.resize(6, 0);
    uint8_t* e = f.data() + 8434 + 12 * i;
    e[0] = uint8_t(type << 4 | (raw >> 8));
    e[1] = uint8_t(raw);
    e[2] = uint8_t(v[0] >> 4);
    e[3] = uint8_t((v[0] & 0xF) << 4 | (v[1] & 0xF));
    e[4] = uint8_t(v[1] >> 4);
    e[5] = uint8_t(v[2] >> 4);
    e[6] = uint8_t((v[2] & 0xF) << 4 | (v[3] & 0xF));
    e[7] = uint8_t(v[3] >> 4);
    e[8] = uint8_t(v[4] >> 8);
    e[9] = uint8_t(v[4]);
    e[10] = uint8_t(v[5] >> 8);
    e[11] = uint8_t(v[5]);
  }
  int16_t Parse(ondrix::BenchTrace* t) const { return ondrix::ParseBenchFile(f.data(), f.size(), t); }
  // The checksum word: CRC-16/XMODEM of bytes 2 .. size-3, then bytes 0 and 1, big-endian.
  std::vector<uint8_t> Sealed() const {
    std::vector<uint8_t> b = f;
    uint16_t c = SlowCrc(b.data() + 2, b.size() >= 4 ? b.size() - 4 : 0, 0);
    c = SlowCrc(b.data(), 2, c);
    b[b.size() - 2] = uint8_t(c >> 8);
    b[b.size() - 1] = uint8_t(c);
    return b;
  }
};

}  // namespace ondrix_test
