/*
 * Clamps computed doubles into 32-bit integers, copies length-limited strings out of a ByteReader
 * and sends a ByteWriter's bytes to a stream.
 */
#include "byte_io.h"

#include <algorithm>
#include <climits>

namespace ondrix {

int32_t TruncToI32(double v) {
  // NaN is the one value unequal to itself. It and out-of-range values are handled first because
  // casting them would be undefined behaviour.
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

uint32_t TruncToU32(double v) {
  if (!(v > 0)) return 0;
  if (v >= 4294967295.0) return UINT32_MAX;
  return static_cast<uint32_t>(v);
}

int16_t ReadCString(char* dest, ByteReader& in, uint16_t limit) {
  size_t n = std::min<size_t>(limit, 60);
  size_t start = in.Tell();
  size_t avail = std::min(n, in.Remaining());
  const uint8_t* p = in.Data() + std::min(start, in.Size());
  const void* nul = avail ? std::memchr(p, 0, avail) : nullptr;
  if (!nul) {
    in.Seek(start + n + 1);
    return 1;
  }
  size_t len = static_cast<size_t>(static_cast<const uint8_t*>(nul) - p);
  std::memcpy(dest, p, len + 1);
  in.Seek(start + len + 1);
  return 0;
}

int16_t WriteBytes(FILE* stream, const ByteWriter& bytes) {
  // An empty writer succeeds without calling fwrite, which would return 0.
  if (bytes.Size() && std::fwrite(bytes.Bytes().data(), bytes.Size(), 1, stream) != 1) return 106;
  return 0;
}

}  // namespace ondrix
