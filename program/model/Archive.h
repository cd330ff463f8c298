// The binary archive form older project files use: little-endian numbers, texts with a
// length prefix (one byte below 255, else 0xFF and a 16-bit length, or 0xFF 0xFFFF and a
// 32-bit length), and text lines ended by LF. Reading never goes past the data.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace kalviro {

class ArchiveReader {
 public:
  explicit ArchiveReader(std::string_view data, size_t start = 0) : data_(data), pos_(start) {}

  // Each read answers false (and sets failed) when the data ends first.
  bool Bytes(void* out, size_t n);
  bool Skip(size_t n);
  bool I16(int16_t& v) { return Bytes(&v, 2); }
  bool I32(int32_t& v) { return Bytes(&v, 4); }
  bool U32(uint32_t& v) { return Bytes(&v, 4); }
  bool F32(float& v) { return Bytes(&v, 4); }
  // A length-prefixed text; the bytes are Windows-1252 and come back in UTF-8.
  bool Text(std::string& out);
  // A line up to LF (a CR before it dropped), in UTF-8; false at the end of the data.
  bool Line(std::string& out);

  bool failed() const { return failed_; }
  size_t position() const { return pos_; }

 private:
  std::string_view data_;
  size_t pos_;
  bool failed_ = false;
};

class ArchiveWriter {
 public:
  void Bytes(const void* in, size_t n) { out_.append(static_cast<const char*>(in), n); }
  void I16(int16_t v) { Bytes(&v, 2); }
  void I32(int32_t v) { Bytes(&v, 4); }
  void U32(uint32_t v) { Bytes(&v, 4); }
  void F32(float v) { Bytes(&v, 4); }
  void Text(std::string_view utf8);  // written in Windows-1252
  void Line(std::string_view utf8);  // text and CR LF
  const std::string& data() const { return out_; }

 private:
  std::string out_;
};

} // namespace kalviro
