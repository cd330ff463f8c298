/*
 * Converts fixed-size texts and the Map between memory and the bytes of a revision-1 file. The Map
 * stores names, revisions and sizes but no offsets, so a block is found by adding the sizes of the
 * entries ahead of it to the Map's own size; entry order must therefore equal block order. A Map
 * to be written is built from its entries first, then switched to the named layout if wanted,
 * because that changes its size, and only then put out.
 */
#include "sor1_blocks.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace ondrix {

thread_local int32_t LastUnitsCode = 0;
thread_local uint16_t LastKeyEventsRevision = 0;

const char* const RevOneBlockNameTable[12] = {
    "Map",       "GenParams", "FxdParams", "SupParams",     "KeyEvents", "LnkParams",
    "DataPts",   "Cksum",     "DLEvent",   "DLSpecialInfo", "Threshold", "DLExtended"};

// A source of n or more characters fills dest completely and leaves no terminator.
void CopyBoundedText(char* dest, const char* src, uint16_t n) {
  std::memset(dest, 0, n);
  std::memcpy(dest, src, strnlen(src, n));
}

void OddLengthText(char* dest, size_t destSize, const char* src, size_t srcSize) {
  size_t n = std::min(strnlen(src, srcSize), destSize - 1);
  std::memset(dest, 0, destSize);
  std::memcpy(dest, src, n);
  // Zero counts as even, so an empty text becomes one blank; "AB" becomes "AB " and takes four
  // bytes with its NUL.
  if (n % 2 == 0) {
    if (n + 2 <= destSize)
      dest[n] = ' ';
    else
      dest[--n] = 0;  // a full field of even length loses its last character instead
  }
}

// ---- Map ----

int16_t RevOneMapBlock::Build(const MapEntry* entries, uint16_t n) {
  Entries.assign(entries, entries + n);
  Revision = 100;
  Count = uint16_t(n + 1);
  Size = ComputeSize();
  return 0;
}

// The 8 bytes are revision, size and count (2 + 4 + 2). An entry adds its name, a NUL and 6 bytes,
// so "GenParams" takes 16.
uint16_t RevOneMapBlock::ComputeSize() const {
  uint32_t size = 8;
  for (const MapEntry& e : Entries) size += uint32_t(strnlen(e.Name, sizeof e.Name)) + 1 + 6;
  return uint16_t(size);
}

namespace {
const MapEntry* FindEntry(const std::vector<MapEntry>& entries, const char* name, uint16_t n,
                          int64_t* before) {
  *before = 0;
  for (const MapEntry& e : entries) {
    if (std::strncmp(e.Name, name, n) == 0) return &e;
    *before += e.Size;
  }
  return nullptr;
}
}  // namespace

int32_t RevOneMapBlock::FindOffset(const char* name, uint16_t n) const {
  int64_t before;
  if (!FindEntry(Entries, name, n, &before)) return -1;
  int64_t offset = int64_t(Size) + before;
  return offset > INT32_MAX ? -1 : int32_t(offset);
}

uint16_t RevOneMapBlock::FindRevision(const char* name, uint16_t n) const {
  int64_t before;
  const MapEntry* e = FindEntry(Entries, name, n, &before);
  return e ? e->Revision : 0;
}

uint32_t RevOneMapBlock::FindSize(const char* name, uint16_t n) const {
  int64_t before;
  const MapEntry* e = FindEntry(Entries, name, n, &before);
  return e ? e->Size : 0;
}

void RevOneMapBlock::UseNamedLayout() {
  Revision = 110;
  // The extra 4 bytes are "Map" and its NUL, which ComputeSize leaves out.
  Size = ComputeSize() + 4u;
}

void RevOneMapBlock::Build(ByteWriter& out, int32_t flag) const {
  PutBlockName(out, flag, kRevOneMap);
  out.Put(Revision);
  out.Put(Size);
  out.Put(Count);
  for (const MapEntry& e : Entries) {
    out.PutField(e.Name, sizeof e.Name);
    out.Put(e.Revision);
    out.Put(e.Size);
  }
}

int16_t RevOneMapBlock::ReadBlock(ByteReader& in) {
  in.ExpectName(RevOneBlockNameTable[kRevOneMap]);
  uint64_t fileSize = in.Size();
  if (in.Remaining() < 8) return 1;
  Revision = in.Get<uint16_t>();
  Size = in.Get<uint32_t>();
  int16_t count = in.Get<int16_t>();
  if (count > 50 || count < 1) return 1;
  Count = uint16_t(count);
  Entries.assign(Count - 1, MapEntry{});
  for (MapEntry& e : Entries) {
    if (ReadCString(e.Name, in, 32) != 0) return 1;
    if (in.Remaining() < 6) return 1;
    e.Revision = in.Get<uint16_t>();
    e.Size = in.Get<uint32_t>();
    if (int32_t(e.Size) < 0 || uint64_t(e.Size) > fileSize) return 1;
    // Under the new name, a search for the block no longer finds an entry without bytes.
    if (e.Size == 0) std::strcpy(e.Name, "empty block");
  }
  // Offsets start from Size, so it must not be smaller than what the Map really took.
  if (Size < in.Tell()) Size = uint32_t(in.Tell());
  return 0;
}

}  // namespace ondrix
