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
};

struct Trace {
  std::map<std::string, std::pair<size_t, size_t>> blocks;  // name -> offset, size
  uint16_t nominalWavelength = 0;   // nm
  uint16_t actualWavelength = 0;    // as stored
  std::vector<uint16_t> pulseWidths;
  std::vector<uint32_t> spacings;
  std::vector<uint32_t> pointsPerPulse;
  uint32_t groupIndex = 0;
  std::vector<KeyEvent> events;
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

// Throws on anything it cannot read.
inline Trace Read(const std::vector<uint8_t>& b) {
  Trace t;
  Cursor map(b, 0);
  if (map.Text() != "Map") throw std::runtime_error("no Map");
  map.Take<uint16_t>();
  uint32_t mapSize = map.Take<uint32_t>();
  uint16_t blocks = map.Take<uint16_t>();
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
  }

  Cursor gen(b, t.blocks.at("GenParams").first);
  gen.Text();
  gen.Skip(2);  // language code
  gen.Text();
  gen.Text();
  gen.Take<uint16_t>();
  t.nominalWavelength = gen.Take<uint16_t>();

  Cursor fxd(b, t.blocks.at("FxdParams").first);
  fxd.Text();
  fxd.Skip(4 + 2);  // date, unit
  t.actualWavelength = fxd.Take<uint16_t>();
  fxd.Skip(8);
  int16_t pulses = fxd.Take<int16_t>();
  for (int i = 0; i < pulses; ++i) t.pulseWidths.push_back(fxd.Take<uint16_t>());
  for (int i = 0; i < pulses; ++i) t.spacings.push_back(fxd.Take<uint32_t>());
  for (int i = 0; i < pulses; ++i) t.pointsPerPulse.push_back(fxd.Take<uint32_t>());
  t.groupIndex = fxd.Take<uint32_t>();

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
        key.Skip(4 + 2 + 20);
        key.Text();
        t.events.push_back(e);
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
