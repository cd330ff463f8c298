#pragma once
// Splits the bytes an instrument receives into command lines. A line ends at a line feed
// (a carriage return before it is dropped). A definite-length block (#, one digit d, d
// length digits, that many bytes) outside double quotes is taken whole, whatever bytes it
// holds, and kept apart from the line text.

#include <cstddef>
#include <cstdint>
#include <string>

namespace otdrsim {

struct Command {
  std::string text;   // the line without its end and without the block; NULs removed, trimmed
  std::string block;  // block data when hasBlock
  bool hasBlock = false;
};

class Framer {
 public:
  static constexpr size_t kMaxBlock = 32u * 1024u * 1024u;

  void feed(const uint8_t* bytes, size_t length) { buffer_.append(reinterpret_cast<const char*>(bytes), length); }
  void feed(const std::string& s) { buffer_ += s; }
  // Takes the next complete command off the buffer; false while none is complete.
  bool next(Command* out);
  size_t pending() const { return buffer_.size(); }
  void clear() { buffer_.clear(); }

 private:
  std::string buffer_;
};

std::string trimCommand(const std::string& s);

}  // namespace otdrsim
