// A plain reading of revision-1 files the library saved or read: the Map's block offsets and
// the general block's build condition and user offset.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "test_sor2_reference.h"

namespace ondrix_test {

// A value stored at a byte offset of a file.
template <class T>
T At(const std::vector<uint8_t>& f, size_t at) {
  T v{};
  std::memcpy(&v, f.data() + at, sizeof v);
  return v;
}

// The plain revision-1 Map: each block's name and offset.
inline std::map<std::string, size_t> RevisionOneBlocks(const std::vector<uint8_t>& f) {
  std::map<std::string, size_t> out;
  size_t at = 8, offset = At<uint32_t>(f, 2);
  int count = At<uint16_t>(f, 6);
  for (int i = 1; i < count; ++i) {
    std::string name(reinterpret_cast<const char*>(f.data() + at));
    at += name.size() + 1;
    out[name] = offset;
    offset += At<uint32_t>(f, at + 2);
    at += 6;
  }
  return out;
}

// Build condition and user offset (100 ps) of a file's general block: a plain revision-1 file's
// (revision 101 or later, a 4-byte offset) or, read independently, a revision-2 file's.
inline std::pair<std::string, int32_t> GeneralFrameIn(const std::vector<uint8_t>& f) {
  if (f.size() > 4 && std::memcmp(f.data(), "Map", 4) == 0) {
    const sor_reference::Trace t = sor_reference::Read(f);
    return {t.buildCondition, t.userOffset};
  }
  size_t at = RevisionOneBlocks(f).at("GenParams") + 2;  // behind the language code
  auto skipText = [&] { at += std::strlen(reinterpret_cast<const char*>(f.data() + at)) + 1; };
  skipText();  // cable
  skipText();  // fibre
  at += 2;     // nominal wavelength
  skipText();  // origin
  skipText();  // end
  skipText();  // cable code
  return {std::string(reinterpret_cast<const char*>(f.data() + at), 2), At<int32_t>(f, at + 2)};
}

}  // namespace ondrix_test
