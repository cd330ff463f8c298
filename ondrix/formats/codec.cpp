#include "codec.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "core/handles.h"
#include "sor2.h"

namespace ondrix {

int32_t LastLoadOrigin = kOriginOwnOld;
int32_t LastFileMakerCode = 0;
double FileUnitFactor = 1.0;
uint16_t KeyEventsNameMissing = 0;

int16_t CDataObj::LoadFile(const char* path, uint32_t ignoreCRC) {
  CTraceFileObj file;
  return file.LoadTraceFile(path, ignoreCRC);
}

int16_t CDataObj::SaveFile(const char* path, int32_t revision) {
  CTraceFileObj file;
  return file.SaveTraceFile(path, revision);
}

bool IsSorRev2Buffer(const uint8_t* data, size_t size) {
  if (size < 6 || std::memcmp(data, "Map", 3) != 0) return false;
  uint16_t revision;
  std::memcpy(&revision, data + 4, 2);
  return revision >= 200;
}

bool IsSorRev2File(FILE* stream) {
  long at = StreamTell(stream);
  uint8_t head[10] = {};
  StreamSeek(stream, 0, SEEK_SET);
  size_t got = StreamRead(head, 1, sizeof head, stream);
  StreamSeek(stream, at < 0 ? 0 : at, SEEK_SET);
  return IsSorRev2Buffer(head, got);
}

int16_t ReadWholeFile(const char* path, uint8_t** data, size_t* size) {
  *data = nullptr;
  *size = 0;
  if (!path || !*path) return kCodecOpen;
  FILE* f = OpenStream(path, "rb");
  if (!f) return kCodecOpen;
  struct stat st {};
  if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
    CloseStream(f);
    return kCodecOpen;
  }
  if (static_cast<uint64_t>(st.st_size) > kMaxTraceFileBytes) {
    CloseStream(f);
    return kCodecRead;
  }
  size_t n = static_cast<size_t>(st.st_size);
  auto* buf = static_cast<uint8_t*>(std::malloc(n ? n : 1));
  if (!buf) {
    CloseStream(f);
    return kCodecRead;
  }
  size_t got = n ? StreamRead(buf, 1, n, f) : 0;
  CloseStream(f);
  if (got != n) {
    std::free(buf);
    return kCodecRead;
  }
  *data = buf;
  *size = n;
  return 0;
}

int16_t CTraceFileObj::LoadTraceFile(const char* path, uint32_t ignoreCRC) {
  uint8_t* data;
  size_t size;
  int16_t rc = ReadWholeFile(path, &data, &size);
  if (rc != 0) return rc;
  rc = LoadTraceBuffer(data, size, path, ignoreCRC);
  std::free(data);
  return rc;
}

int16_t CTraceFileObj::LoadTraceBuffer(const uint8_t* data, size_t size, const char* name,
                                       uint32_t ignoreCRC) {
  if (IsSorRev2Buffer(data, size)) return ReadSorRev2Buffer(data, size, name, ignoreCRC);
  // Revision-1 files are not read yet: refused as unreadable, the trace left as it was.
  return kCodecRead;
}

int16_t CTraceFileObj::SaveTraceFile(const char* path, int32_t revision) {
  if (revision >= 200) return WriteSorRev2(path);
  // Revision-1 files are not written yet: nothing is created.
  return kCodecCreate;
}

// ---- origin and maker codes ----

int16_t SetFileMakerCode(uint32_t code, uint16_t) {
  CDataObj().GetElement()->FileMakerCode = code;
  return 0;
}
int16_t GetFileMakerCode(uint32_t* out, uint16_t) {
  *out = CDataObj().GetElement()->FileMakerCode;
  return 0;
}
int16_t SetAnalysisOriginCode(uint32_t code, uint16_t) {
  CDataObj().GetElement()->AnalysisOriginCode = code;
  return 0;
}
int16_t GetAnalysisOriginCode(uint32_t* out, uint16_t) {
  *out = CDataObj().GetElement()->AnalysisOriginCode;
  return 0;
}
int16_t SetReanalysedFlag(uint32_t value, uint16_t) {
  CDataObj().GetElement()->ReanalysedFlag = value;
  return 0;
}
int16_t GetReanalysedFlag(uint32_t* out, uint16_t) {
  *out = CDataObj().GetElement()->ReanalysedFlag;
  return 0;
}
int16_t SetMakerCodes(const uint8_t in[12], uint16_t) {
  TraceElement* e = CDataObj().GetElement();
  std::memcpy(&e->FileMakerCode, in, 4);
  std::memcpy(&e->AnalysisOriginCode, in + 4, 4);
  std::memcpy(&e->ReanalysedFlag, in + 8, 4);
  return 0;
}
int16_t GetMakerCodes(uint8_t out[12], uint16_t) {
  const TraceElement* e = CDataObj().GetElement();
  std::memcpy(out, &e->FileMakerCode, 4);
  std::memcpy(out + 4, &e->AnalysisOriginCode, 4);
  std::memcpy(out + 8, &e->ReanalysedFlag, 4);
  return 0;
}

}  // namespace ondrix
