// A small revision-2 file of another maker, laid out as the standard has it (no trailer of the
// library): Map, general, supplier and fixed blocks, samples, key events and the checksum.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "test_byte_builder.h"

namespace ondrix_test {

struct ForeignRev2 {
  static constexpr double kC = 299792458.0;
  static constexpr uint32_t kGroup = 146800;
  static int32_t TimeOf(double position) { return int32_t(position * 100.0 / kC * kGroup); }

  uint32_t points = 2000;
  uint32_t spacing = 489672;  // time of 10,000 samples in 100 ps: 1 m per sample at the group index
  double range = 2000000.0;        // 1e-6 km
  std::vector<double> events = {500000.0, 1500000.0};  // positions, 1e-6 km
  std::string dataName = "DataPts";  // the data and key-event blocks' names as written in them
  std::string keyName = "KeyEvents";
  int16_t pulses = 1;                // pulse widths in the fixed block

  std::vector<uint8_t> Build() const {
    struct Block {
      std::string name;
      Bytes body;
    };
    std::vector<Block> blocks;
    Bytes gen;
    gen.text("GenParams").raw("EN").text("C1").text("F1").put<uint16_t>(652).put<uint16_t>(1550);
    gen.text("A").text("B").text(" ").raw("BC").put<int32_t>(0).put<int32_t>(0).text("Op").text("Cm");
    blocks.push_back({"GenParams", gen});
    Bytes sup;
    sup.text("SupParams");
    for (const char* t : {"Maker", "MF 1", "SN 2", "MOD", "MSN", "2.00", "other"}) sup.text(t);
    blocks.push_back({"SupParams", sup});
    Bytes fx;
    fx.text("FxdParams").put<uint32_t>(1000000000).raw("mt").put<uint16_t>(15500);
    fx.put<int32_t>(0).put<int32_t>(0).put<int16_t>(pulses);
    for (int p = 0; p < pulses; ++p) fx.put<uint16_t>(100);
    for (int p = 0; p < pulses; ++p) fx.put<uint32_t>(spacing);
    for (int p = 0; p < pulses; ++p) fx.put<uint32_t>(points);
    fx.put<uint32_t>(kGroup).put<uint16_t>(800).put<uint32_t>(1000);
    fx.put<uint16_t>(15).put<int32_t>(TimeOf(range)).put<int32_t>(0).put<int32_t>(0);
    fx.put<uint16_t>(1200).put<uint16_t>(1000).put<uint16_t>(0).put<uint16_t>(200).put<uint16_t>(40000);
    fx.put<uint16_t>(3000).raw("ST").zeros(16);
    blocks.push_back({"FxdParams", fx});
    Bytes dp;
    dp.text(dataName).put<uint32_t>(points).put<int16_t>(1).put<uint32_t>(points).put<uint16_t>(1000);
    for (uint32_t i = 0; i < points; ++i) dp.put<uint16_t>(uint16_t(65535 - (30000 - 7 * i)));
    blocks.push_back({"DataPts", dp});
    Bytes ke;
    ke.text(keyName).put<uint16_t>(uint16_t(events.size()));
    for (size_t i = 0; i < events.size(); ++i) {
      ke.put<uint16_t>(uint16_t(i + 1)).put<int32_t>(TimeOf(events[i])).put<int16_t>(0).put<int16_t>(150);
      ke.put<int32_t>(-45000).raw("1F9999").raw("LS").zeros(20).text(" ");
    }
    ke.put<int32_t>(500).put<int32_t>(0).put<int32_t>(TimeOf(events.back())).put<uint16_t>(32000);
    ke.put<int32_t>(0).put<int32_t>(0);
    blocks.push_back({"KeyEvents", ke});
    blocks.push_back({"Cksum", Bytes().text("Cksum").put<uint16_t>(0)});

    uint32_t mapSize = 12;
    for (const Block& k : blocks) mapSize += uint32_t(k.name.size() + 7);
    Bytes map;
    map.text("Map").put<uint16_t>(200).put(mapSize).put<uint16_t>(uint16_t(blocks.size() + 1));
    for (const Block& k : blocks) map.text(k.name).put<uint16_t>(200).put(uint32_t(k.body.b.size()));
    std::vector<uint8_t> file = map.b;
    for (const Block& k : blocks) file.insert(file.end(), k.body.b.begin(), k.body.b.end());
    uint16_t c = SlowCrc(file.data(), file.size() - 2);
    file[file.size() - 2] = uint8_t(c);
    file[file.size() - 1] = uint8_t(c >> 8);
    return file;
  }
};

}  // namespace ondrix_test
