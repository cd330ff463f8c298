/*
 * Reads and writes the numbers, prefixed texts and lines of the archive form, converting between
 * Windows-1252 in the data and UTF-8 in memory. The reader moves one position forward and, once a
 * read has failed, refuses all later ones, so a caller can make several reads and check failed()
 * at the end.
 */
#include "model/Archive.h"

#include <cstring>

#include "base/Cp1252.h"

namespace kalviro {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "archives are little-endian");

bool ArchiveReader::Bytes(void* out, size_t n) {
  // Compared with what is left, because pos_ + n could overflow for a huge n.
  if (failed_ || n > data_.size() - pos_) {
    failed_ = true;
    return false;
  }
  std::memcpy(out, data_.data() + pos_, n);
  pos_ += n;
  return true;
}

bool ArchiveReader::Skip(size_t n) {
  if (failed_ || n > data_.size() - pos_) {
    failed_ = true;
    return false;
  }
  pos_ += n;
  return true;
}

bool ArchiveReader::Text(std::string& out) {
  uint8_t b = 0;
  if (!Bytes(&b, 1)) return false;
  uint32_t len = b;
  if (b == 0xFF) {
    uint16_t w = 0;
    if (!Bytes(&w, 2)) return false;
    len = w;
    if (w == 0xFFFE) {  // a wide-character text: not part of this format
      failed_ = true;
      return false;
    }
    // The 16-bit value 0xFFFF announces a 32-bit length; a text of 300 bytes instead starts FF 2C
    // 01.
    if (w == 0xFFFF && !U32(len)) return false;
  }
  if (len > data_.size() - pos_) {
    failed_ = true;
    return false;
  }
  out = Cp1252ToUtf8(data_.substr(pos_, len));
  pos_ += len;
  return true;
}

bool ArchiveReader::Line(std::string& out) {
  out.clear();
  if (failed_ || pos_ >= data_.size()) return false;
  size_t end = data_.find('\n', pos_);
  const size_t next = end == std::string_view::npos ? data_.size() : end + 1;
  if (end == std::string_view::npos) end = data_.size();
  size_t stop = end;
  if (stop > pos_ && data_[stop - 1] == '\r') --stop;
  out = Cp1252ToUtf8(data_.substr(pos_, stop - pos_));
  pos_ = next;
  return true;
}

void ArchiveWriter::Text(std::string_view utf8) {
  const std::string bytes = Utf8ToCp1252(utf8);
  const size_t len = bytes.size();
  if (len < 255) {
    const uint8_t b = static_cast<uint8_t>(len);
    Bytes(&b, 1);
  } else if (len < 0xFFFE) {
    const uint8_t b = 0xFF;
    const uint16_t w = static_cast<uint16_t>(len);
    Bytes(&b, 1);
    Bytes(&w, 2);
  } else {
    // Length 0xFFFE takes this form too, since as a 16-bit length it would read back as the
    // wide-character mark.
    const uint8_t b = 0xFF;
    const uint16_t w = 0xFFFF;
    Bytes(&b, 1);
    Bytes(&w, 2);
    U32(static_cast<uint32_t>(len));
  }
  Bytes(bytes.data(), len);
}

void ArchiveWriter::Line(std::string_view utf8) {
  const std::string bytes = Utf8ToCp1252(utf8);
  Bytes(bytes.data(), bytes.size());
  Bytes("\r\n", 2);
}

} // namespace kalviro
