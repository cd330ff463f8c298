#include "sor1_blocks.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace ondrix {

// Shared with the revision-2 codec, which may define it too: the other definition wins.
__attribute__((weak)) double FileSoftwareRevision = 0.0;
int32_t LastUnitsCode = 0;
uint16_t LastKeyEventsRevision = 0;

const char* const RevOneBlockNameTable[12] = {
    "Map",       "GenParams", "FxdParams", "SupParams",     "KeyEvents", "LnkParams",
    "DataPts",   "Cksum",     "DLEvent",   "DLSpecialInfo", "Threshold", "DLExtended"};

void ByteSink::Raw(const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  bytes_.insert(bytes_.end(), p, p + n);
}

void ByteSink::Text(const char* text) { Raw(text, std::strlen(text) + 1); }

void ByteSink::Field(const char* field, size_t size) {
  Raw(field, strnlen(field, size - 1));
  bytes_.push_back(0);
}

int16_t WriteSink(std::FILE* stream, const ByteSink& sink) {
  if (sink.Size() == 0) return 0;
  return std::fwrite(sink.Bytes().data(), 1, sink.Size(), stream) == sink.Size() ? 0 : 106;
}

size_t RevOneInput::Read(void* dst, size_t n) {
  size_t got = n < Remaining() ? n : Remaining();
  if (got) std::memcpy(dst, data_ + pos_, got);
  pos_ += n;
  return got;
}

bool RevOneInput::ExpectName(const char* name) {
  size_t n = std::strlen(name) + 1;
  if (Remaining() >= n && std::memcmp(data_ + pos_, name, n) == 0) {
    pos_ += n;
    return true;
  }
  return false;
}

int16_t ReadCString(char* dest, RevOneInput& in, uint16_t limit) {
  size_t p = in.Tell();
  size_t n = std::min<size_t>(limit, 60);
  size_t got = std::min(n, in.Remaining());
  const uint8_t* at = in.Data() + (got ? p : 0);
  const void* nul = got ? std::memchr(at, 0, got) : nullptr;
  if (!nul) {
    in.Seek(p + n + 1);
    return 1;
  }
  size_t k = size_t(static_cast<const uint8_t*>(nul) - at) + 1;
  std::memcpy(dest, at, k);
  in.Seek(p + k);
  return 0;
}

int16_t WriteCString(std::FILE* stream, const char* text) {
  size_t n = std::strlen(text) + 1;
  return std::fwrite(text, n, 1, stream) == 1 ? 0 : 106;
}

void CopyBoundedText(char* dest, const char* src, uint16_t n) {
  std::memset(dest, 0, n);
  std::memcpy(dest, src, strnlen(src, n));
}

void OddLengthText(char* dest, size_t destSize, const char* src, size_t srcSize) {
  size_t n = std::min(strnlen(src, srcSize), destSize - 1);
  std::memset(dest, 0, destSize);
  std::memcpy(dest, src, n);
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

void RevOneMapBlock::UseNamedLayout() {
  Revision = 110;
  Size = ComputeSize() + 4u;
}

void RevOneMapBlock::Serialize(ByteSink& out, int32_t flag) const {
  out.Name(flag, RevOneBlockNameTable[kRevOneMap]);
  out.Put(Revision);
  out.Put(Size);
  out.Put(Count);
  for (const MapEntry& e : Entries) {
    char name[sizeof e.Name + 1] = {};
    std::memcpy(name, e.Name, strnlen(e.Name, sizeof e.Name));
    out.Text(name);
    out.Put(e.Revision);
    out.Put(e.Size);
  }
}

int16_t RevOneMapBlock::WriteBlock(std::FILE* stream, int32_t flag) const {
  ByteSink sink;
  Serialize(sink, flag);
  return WriteSink(stream, sink);
}

int16_t RevOneMapBlock::ReadBlock(RevOneInput& in) {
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
    if (e.Size == 0) std::strcpy(e.Name, "empty block");
  }
  if (Size < in.Tell()) Size = uint32_t(in.Tell());
  return 0;
}

}  // namespace ondrix
