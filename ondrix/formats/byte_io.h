// Little-endian byte readers and writers for trace files. Reading works on a file held in memory:
// every read is bounded by the bytes present, whatever a count in the file claims.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace ondrix {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "trace files are little-endian");

class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  size_t Size() const { return size_; }
  size_t Tell() const { return pos_; }
  // Any position is accepted, as with a file; reads behind the end come back short.
  void Seek(size_t pos) { pos_ = pos; }
  size_t Remaining() const { return pos_ < size_ ? size_ - pos_ : 0; }
  const uint8_t* Data() const { return data_; }

  // Copies up to n bytes and moves on by n; bytes not present leave dst untouched.
  size_t Read(void* dst, size_t n) {
    size_t got = n < Remaining() ? n : Remaining();
    if (got) std::memcpy(dst, data_ + pos_, got);
    pos_ += n;
    return got;
  }
  template <class T>
  T Get() {
    T v{};
    Read(&v, sizeof v);
    return v;
  }
  // The block name and its NUL; on a mismatch the position is put back.
  bool ExpectName(const char* name) {
    size_t start = pos_;
    size_t n = std::strlen(name) + 1;
    if (Remaining() >= n && std::memcmp(data_ + pos_, name, n) == 0) {
      pos_ += n;
      return true;
    }
    pos_ = start;
    return false;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Reads a NUL-terminated string of at most min(limit, 60) bytes with its NUL into dest (which
// holds at least that many bytes). 0 read; 1 when no NUL lies within them: dest is left as it was
// and the position moves to one byte behind the bytes looked at.
int16_t ReadCString(char* dest, ByteReader& in, uint16_t limit);

class ByteWriter {
 public:
  void Put(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    buf_.insert(buf_.end(), b, b + n);
  }
  template <class T>
  void Put(const T& v) {
    Put(&v, sizeof v);
  }
  // The text up to its NUL (at most max bytes) and a NUL.
  void PutCString(const char* text, size_t max = SIZE_MAX) {
    size_t n = strnlen(text, max);
    Put(text, n);
    buf_.push_back(0);
  }
  // A fixed text field of size bytes: its text (at most size - 1 bytes) and a NUL.
  void PutField(const char* field, size_t size) { PutCString(field, size - 1); }
  const std::vector<uint8_t>& Bytes() const { return buf_; }
  std::vector<uint8_t>& Bytes() { return buf_; }
  size_t Size() const { return buf_.size(); }

 private:
  std::vector<uint8_t> buf_;
};

// Writes the bytes gathered; 0, or 106 when the stream takes fewer.
int16_t WriteBytes(FILE* stream, const ByteWriter& bytes);

// Saturating conversions of computed values into file and record fields.
int32_t TruncToI32(double v);
uint32_t TruncToU32(double v);

}  // namespace ondrix
