// A small revision-2 file of another maker, laid out as the standard has it (no trailer of the
// library): Map, general, supplier and fixed blocks, samples, key events and the checksum.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "test_byte_builder.h"

namespace ondrix_test {

struct ForeignRev2 {
  static constexpr double kC = 299792458.0;
  static constexpr uint32_t kGroup = 146800;
  static int32_t TimeOf(double position, uint32_t group = kGroup) {
    return int32_t(position * 100.0 / kC * group);
  }

  uint32_t points = 2000;
  uint32_t spacing = 489672;  // time of 10,000 samples in 100 ps: 1 m per sample at the group index
  double range = 2000000.0;        // 1e-6 km
  std::vector<double> events = {500000.0, 1500000.0};  // positions, 1e-6 km
  std::string dataName = "DataPts";  // the data and key-event blocks' names as written in them
  std::string keyName = "KeyEvents";
  int16_t pulses = 1;                // pulse widths in the fixed block
  // Further fields as a maker writes them.
  uint32_t group = kGroup;
  uint16_t pulseWidth = 100;         // ns
  int32_t rangeTime = -1;            // the acquisition range field (100 ps); -1: the range above
  int32_t userOffset = 0, userOffsetDistance = 0, acqOffset = 0, frontPanelOffset = 0;  // 100 ps
  std::vector<int32_t> eventTimes;   // stored event times (100 ps); when empty, from the positions
  std::vector<std::string> eventCodes;  // six characters each; "1F9999" when absent
  int claimedEvents = -1;            // the count the key-event block claims; -1: the events written
  std::vector<uint32_t> reflections;  // samples where a reflection starts
  std::string language = "EN", cableCode = " ", comment = "Cm", module = "MOD", software = "2.00";
  std::string other = "other", unit = "mt";
  uint32_t averages = 1000;
  uint16_t averagingTime = 15, backscatter = 800;

  int32_t EventTime(size_t i) const { return i < eventTimes.size() ? eventTimes[i] : TimeOf(events[i], group); }
  size_t EventCount() const { return eventTimes.empty() ? events.size() : eventTimes.size(); }
  // Backscatter falling 20 dB along the trace with a small ripple, and a 5 dB reflection of two
  // pulse lengths at each reflection's start.
  uint16_t Level(uint32_t i) const {
    int32_t v = 30000 - int32_t(20000.0 * i / points) + int32_t((i * 7919u) % 41) - 20;
    double metres = pulseWidth * 1e-9 * kC / (group / 1e5) / 2.0;
    double sampleMetres = spacing * 1e-14 * kC / (group / 1e5);
    uint32_t w = uint32_t(metres / sampleMetres) + 1;
    for (uint32_t r : reflections)
      if (i > r && i <= r + 2 * w) v += 5000;
    return uint16_t(std::max(0, std::min(65535, v)));
  }

  std::vector<uint8_t> Build() const {
    struct Block {
      std::string name;
      Bytes body;
    };
    std::vector<Block> blocks;
    Bytes gen;
    gen.text("GenParams").raw(language).text("C1").text("F1").put<uint16_t>(652).put<uint16_t>(1550);
    gen.text("A").text("B").text(cableCode).raw("BC").put<int32_t>(userOffset).put<int32_t>(userOffsetDistance);
    gen.text("Op").text(comment);
    blocks.push_back({"GenParams", gen});
    Bytes sup;
    sup.text("SupParams");
    for (const std::string& t : {std::string("Maker"), std::string("MF 1"), std::string("SN 2"), module,
                                 std::string("MSN"), software, other})
      sup.text(t);
    blocks.push_back({"SupParams", sup});
    Bytes fx;
    fx.text("FxdParams").put<uint32_t>(1000000000).raw(unit).put<uint16_t>(15500);
    fx.put<int32_t>(acqOffset).put<int32_t>(0).put<int16_t>(pulses);
    for (int p = 0; p < pulses; ++p) fx.put<uint16_t>(pulseWidth);
    for (int p = 0; p < pulses; ++p) fx.put<uint32_t>(spacing);
    for (int p = 0; p < pulses; ++p) fx.put<uint32_t>(points);
    fx.put<uint32_t>(group).put<uint16_t>(backscatter).put<uint32_t>(averages);
    fx.put<uint16_t>(averagingTime).put<int32_t>(rangeTime >= 0 ? rangeTime : TimeOf(range, group));
    fx.put<int32_t>(0).put<int32_t>(frontPanelOffset);
    fx.put<uint16_t>(1200).put<uint16_t>(1000).put<uint16_t>(0).put<uint16_t>(200).put<uint16_t>(40000);
    fx.put<uint16_t>(3000).raw("ST").zeros(16);
    blocks.push_back({"FxdParams", fx});
    Bytes dp;
    dp.text(dataName).put<uint32_t>(points).put<int16_t>(1).put<uint32_t>(points).put<uint16_t>(1000);
    for (uint32_t i = 0; i < points; ++i)
      dp.put<uint16_t>(uint16_t(65535 - (reflections.empty() ? 30000 - 7 * i : Level(i))));
    blocks.push_back({"DataPts", dp});
    Bytes ke;
    ke.text(keyName).put<uint16_t>(uint16_t(claimedEvents >= 0 ? size_t(claimedEvents) : EventCount()));
    for (size_t i = 0; i < EventCount(); ++i) {
      ke.put<uint16_t>(uint16_t(i + 1)).put<int32_t>(EventTime(i)).put<int16_t>(0).put<int16_t>(150);
      ke.put<int32_t>(-45000).raw(i < eventCodes.size() ? eventCodes[i] : "1F9999").raw("LS").zeros(20).text(" ");
    }
    ke.put<int32_t>(500).put<int32_t>(0).put<int32_t>(EventTime(EventCount() - 1)).put<uint16_t>(32000);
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
