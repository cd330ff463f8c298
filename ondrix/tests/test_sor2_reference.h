// A small reading of the standard SR-4731 revision-2 blocks (Map, GenParams, FxdParams,
// KeyEvents, DataPts), kept apart from the library's codec so the two check each other.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace sor_reference {

struct KeyEvent {
  int32_t time;  // 100 ps
  int16_t loss;
  int32_t reflectance;
  char type;
  char method;
  int32_t markers[5];
  std::string comment;
};

struct Landmark {
  std::string code;
  int32_t time;  // 100 ps
  uint16_t relatedEvent;
  std::string comment;
};

struct Trace {
  std::map<std::string, std::pair<size_t, size_t>> blocks;  // name -> offset, size
  uint16_t mapCount = 0;   // the Map's block count, the Map itself included
  size_t mapEntries = 0;   // entries that fill the Map
  std::string language;    // two characters
  std::vector<std::string> generalTexts;  // cable, fibre, origin, end, cable code, operator, comment
  uint16_t fiberType = 0;
  std::string buildCondition;      // two characters
  int32_t userOffset = 0;          // 100 ps
  int32_t userOffsetDistance = 0;
  std::vector<std::string> supplierTexts;  // supplier, mainframe, serial, module, serial, software, other
  std::string unit;                // distance unit, two characters
  uint16_t backscatter = 0;
  int32_t acqOffset = 0;           // 100 ps
  int32_t frontPanelOffset = 0;    // 100 ps
  uint32_t averages = 0;
  uint16_t averagingTime = 0;
  uint16_t nominalWavelength = 0;   // nm
  uint16_t actualWavelength = 0;    // as stored
  std::vector<uint16_t> pulseWidths;
  std::vector<uint32_t> spacings;
  std::vector<uint32_t> pointsPerPulse;
  uint32_t groupIndex = 0;
  std::vector<KeyEvent> events;
  int32_t endToEndLoss = 0;
  int32_t fiberEndTime = 0;  // 100 ps
  std::vector<Landmark> landmarks;
  uint32_t dataPoints = 0;
  std::vector<std::pair<uint32_t, int16_t>> groups;  // count, scale factor
};

class Cursor {
 public:
  Cursor(const std::vector<uint8_t>& b, size_t at) : b_(b), at_(at) {}
  template <class T>
  T Take() {
    if (at_ + sizeof(T) > b_.size()) throw std::runtime_error("short block");
    T v;
    std::memcpy(&v, &b_[at_], sizeof v);
    at_ += sizeof v;
    return v;
  }
  std::string Text() {
    std::string s;
    while (at_ < b_.size() && b_[at_]) s += char(b_[at_++]);
    if (at_ >= b_.size()) throw std::runtime_error("unterminated text");
    ++at_;
    return s;
  }
  void Skip(size_t n) { at_ += n; }

 private:
  const std::vector<uint8_t>& b_;
  size_t at_;
};

// Where the stored event, marker and landmark times count from, in the time frame of the samples:
// the user offset behind the front panel. A file that gives a front panel offset places the
// front panel that far behind its first sample (at the acquisition offset); otherwise the
// acquisition offset counts from the front panel, which lies at 0.
inline int64_t EventZeroTime(const Trace& t) {
  return int64_t(t.userOffset) + (t.frontPanelOffset ? int64_t(t.acqOffset) + t.frontPanelOffset : 0);
}

// Throws on anything it cannot read.
inline Trace Read(const std::vector<uint8_t>& b) {
  Trace t;
  Cursor map(b, 0);
  if (map.Text() != "Map") throw std::runtime_error("no Map");
  map.Take<uint16_t>();
  uint32_t mapSize = map.Take<uint32_t>();
  uint16_t blocks = map.Take<uint16_t>();
  t.mapCount = blocks;
  // Entries fill the Map up to its size, whether or not the count includes the Map itself.
  size_t offset = mapSize, used = 12;
  for (int i = 0; i < blocks && used < mapSize; ++i) {
    std::string name = map.Text();
    map.Take<uint16_t>();
    uint32_t size = map.Take<uint32_t>();
    used += name.size() + 7;
    while (!name.empty() && name.back() == ' ') name.pop_back();
    t.blocks[name] = {offset, size};
    offset += size;
    ++t.mapEntries;
  }

  Cursor gen(b, t.blocks.at("GenParams").first);
  gen.Text();
  t.language = {gen.Take<char>(), gen.Take<char>()};
  t.generalTexts.push_back(gen.Text());
  t.generalTexts.push_back(gen.Text());
  t.fiberType = gen.Take<uint16_t>();
  t.nominalWavelength = gen.Take<uint16_t>();
  for (int i = 0; i < 3; ++i) t.generalTexts.push_back(gen.Text());
  t.buildCondition = {gen.Take<char>(), gen.Take<char>()};
  t.userOffset = gen.Take<int32_t>();
  t.userOffsetDistance = gen.Take<int32_t>();
  t.generalTexts.push_back(gen.Text());
  t.generalTexts.push_back(gen.Text());

  Cursor sup(b, t.blocks.at("SupParams").first);
  sup.Text();
  for (int i = 0; i < 7; ++i) t.supplierTexts.push_back(sup.Text());

  Cursor fxd(b, t.blocks.at("FxdParams").first);
  fxd.Text();
  fxd.Skip(4);  // date
  t.unit = {fxd.Take<char>(), fxd.Take<char>()};
  t.actualWavelength = fxd.Take<uint16_t>();
  t.acqOffset = fxd.Take<int32_t>();
  fxd.Skip(4);
  int16_t pulses = fxd.Take<int16_t>();
  for (int i = 0; i < pulses; ++i) t.pulseWidths.push_back(fxd.Take<uint16_t>());
  for (int i = 0; i < pulses; ++i) t.spacings.push_back(fxd.Take<uint32_t>());
  for (int i = 0; i < pulses; ++i) t.pointsPerPulse.push_back(fxd.Take<uint32_t>());
  t.groupIndex = fxd.Take<uint32_t>();
  t.backscatter = fxd.Take<uint16_t>();
  t.averages = fxd.Take<uint32_t>();
  t.averagingTime = fxd.Take<uint16_t>();
  fxd.Skip(8);  // acquisition range and its distance
  t.frontPanelOffset = fxd.Take<int32_t>();

  if (t.blocks.count("KeyEvents") && t.blocks.at("KeyEvents").second) {
    Cursor key(b, t.blocks.at("KeyEvents").first);
    if (key.Text() == "KeyEvents") {
      uint16_t n = key.Take<uint16_t>();
      for (int i = 0; i < n; ++i) {
        KeyEvent e;
        key.Take<uint16_t>();
        e.time = key.Take<int32_t>();
        key.Take<int16_t>();
        e.loss = key.Take<int16_t>();
        e.reflectance = key.Take<int32_t>();
        e.type = key.Take<char>();
        e.method = key.Take<char>();
        key.Skip(4 + 2);
        for (int32_t& m : e.markers) m = key.Take<int32_t>();
        e.comment = key.Text();
        t.events.push_back(e);
      }
      t.endToEndLoss = key.Take<int32_t>();
      key.Skip(4);
      t.fiberEndTime = key.Take<int32_t>();
    }
  }
  if (t.blocks.count("LnkParams") && t.blocks.at("LnkParams").second) {
    Cursor lnk(b, t.blocks.at("LnkParams").first);
    if (lnk.Text() == "LnkParams") {
      uint16_t n = lnk.Take<uint16_t>();
      for (int i = 0; i < n; ++i) {
        Landmark l;
        lnk.Take<uint16_t>();
        l = Landmark{{lnk.Take<char>(), lnk.Take<char>()}, 0, 0, {}};
        l.time = lnk.Take<int32_t>();
        l.relatedEvent = lnk.Take<uint16_t>();
        lnk.Skip(4 + 4 + 2 + 4 + 4 + 2 + 2);
        l.comment = lnk.Text();
        t.landmarks.push_back(l);
      }
    }
  }

  Cursor data(b, t.blocks.at("DataPts").first);
  data.Text();
  t.dataPoints = data.Take<uint32_t>();
  int16_t groups = data.Take<int16_t>();
  for (int g = 0; g < groups; ++g) {
    uint32_t count = data.Take<uint32_t>();
    int16_t factor = data.Take<int16_t>();
    t.groups.emplace_back(count, factor);
    data.Skip(2 * size_t(count));
  }
  return t;
}

}  // namespace sor_reference
