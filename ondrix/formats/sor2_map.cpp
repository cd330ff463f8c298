/*
 * Builds and parses the Map, the directory at the head of the file, and finds blocks through it.
 * The Map holds names, revisions and sizes but no offsets: a block starts at the Map's size plus
 * the sizes of the blocks listed before it. The entries must therefore stand in the order of the
 * blocks, and the lookups need a header and entries that ReadMapRev2 has accepted.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "codec.h"
#include "crc16.h"
#include "sor2.h"

namespace ondrix {

thread_local MapEntry BlockDirectory[kMapEntries];
thread_local uint16_t RunningCrc = 0xFFFF;

int16_t WriteMapRev2(ByteWriter& out, const MapEntry* entries, int16_t count) {
  static const char kName[] = "Map";
  // The block count includes the Map itself.
  MapHeader h{200, 12, int16_t(count + 1)};
  // The 12 bytes of name and header are already counted. Entries for GenParams (9 + 1 + 6 = 16)
  // and Cksum (12) bring the size to 40, with a count of 3.
  for (int i = 0; i < count; ++i)
    h.Size += static_cast<uint32_t>(strnlen(entries[i].Name, sizeof entries[i].Name) + 1 + 6);
  out.Put(kName, sizeof kName);
  out.Put(h);
  for (int i = 0; i < count; ++i) {
    out.PutCString(entries[i].Name, sizeof entries[i].Name - 1);
    out.Put(entries[i].Revision);
    out.Put(entries[i].Size);
  }
  return 0;
}

int16_t ReadMapRev2(ByteReader& in, MapHeader* header, MapEntry entries[kMapEntries]) {
  if (!in.ExpectName("Map")) return 1;
  *header = MapHeader{};
  if (in.Read(header, sizeof *header) != sizeof *header) return 1;
  if (header->Count > kMapEntries || header->Count < 1) return 1;
  // Where the count includes the Map, the last turn reads bytes behind the Map; the lookups leave
  // that entry out by stopping at Count - 1.
  for (int i = 0; i < header->Count; ++i) {
    char name[64] = {};
    if (ReadCString(name, in, 50) != 0) return 1;
    // Names longer than the field are cut: only the first characters are ever compared.
    std::memset(entries[i].Name, 0, sizeof entries[i].Name);
    std::memcpy(entries[i].Name, name, std::min(std::strlen(name), sizeof entries[i].Name - 1));
    entries[i].Revision = in.Get<uint16_t>();
    entries[i].Size = in.Get<uint32_t>();
  }
  return 0;
}

// Stops adding once the entries fill the Map, so either way of counting gives the same end. With
// size 40 and the entries above, used goes 12, 28, 40 and a third entry is not added. The 64-bit
// sum keeps large sizes from wrapping.
uint64_t MapExtent(const MapHeader* header, const MapEntry* entries) {
  uint64_t used = 12, end = header->Size;
  for (int i = 0; i < header->Count && used < header->Size; ++i) {
    used += strnlen(entries[i].Name, sizeof entries[i].Name) + 7;
    end += entries[i].Size;
  }
  return end;
}

bool MapCountsItself(const MapHeader* header, const MapEntry* entries) {
  // The entries of the blocks behind the Map fill it exactly up to its size.
  uint64_t used = 12;
  // In the same example a count of 3 sums to 40 and matches; a count of 2 sums to 28 and does not.
  for (int i = 0; i < header->Count - 1; ++i) used += strnlen(entries[i].Name, sizeof entries[i].Name) + 7;
  return used == header->Size;
}

namespace {
int FindMapEntry(const char* name, const MapHeader* header, const MapEntry* entries, int64_t* offset) {
  size_t n = std::strlen(name);
  int64_t off = header->Size;
  for (int i = 0; i < header->Count - 1; ++i) {
    // Compares only the length of the wanted name, so the first entry that begins with it wins.
    if (std::strncmp(entries[i].Name, name, n) == 0) {
      if (offset) *offset = off;
      return i;
    }
    off += entries[i].Size;
  }
  return -1;
}
}  // namespace

int64_t MapBlockOffset(const char* name, const MapHeader* header, const MapEntry* entries) {
  int64_t off = -1;
  return FindMapEntry(name, header, entries, &off) < 0 ? -1 : off;
}

// Gives 0 for an absent block as well as for a stored revision of 0; MapBlockOffset tells them
// apart.
uint16_t MapBlockRevision(const char* name, const MapHeader* header, const MapEntry* entries) {
  int i = FindMapEntry(name, header, entries, nullptr);
  return i < 0 ? 0 : entries[i].Revision;
}

uint32_t MapBlockSize(const char* name, const MapHeader* header, const MapEntry* entries) {
  int i = FindMapEntry(name, header, entries, nullptr);
  return i < 0 ? 0 : entries[i].Size;
}

}  // namespace ondrix
