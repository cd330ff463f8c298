/*
 * Cuts complete commands from the front of the receive buffer. next() scans from the start on each
 * call and keeps its scan state in locals, so an incomplete command leaves the buffer as it was
 * until feed() adds more. trimCommand() tidies the line text, while block data is passed on byte
 * for byte.
 */
#include "framer.h"

namespace otdrsim {

std::string trimCommand(const std::string& s) {
  std::string t;
  t.reserve(s.size());
  for (char c : s)
    if (c != '\0') t += c;
  size_t b = t.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  size_t e = t.find_last_not_of(" \t\r");
  return t.substr(b, e - b + 1);
}

bool Framer::next(Command* out) {
  bool inQuote = false;
  bool sawText = false;
  size_t blockStart = 0, blockLen = 0, blockCut = 0;  // cut: where the block (with header) starts
  bool hasBlock = false;
  size_t i = 0;
  while (i < buffer_.size()) {
    char c = buffer_[i];
    if (c == '\n') {
      std::string text;
      std::string block;
      if (hasBlock) {
        // For "SYST:SET #15a\nb\nc\n" the cut is at 9 and the data starts at 12, which gives the
        // text "SYST:SET" and a block of 5 bytes.
        text = buffer_.substr(0, blockCut) + buffer_.substr(blockStart + blockLen, i - (blockStart + blockLen));
        block = buffer_.substr(blockStart, blockLen);
      } else {
        text = buffer_.substr(0, i);
      }
      buffer_.erase(0, i + 1);
      out->text = trimCommand(text);
      out->block = std::move(block);
      out->hasBlock = hasBlock;
      return true;
    }
    if (c == '"') inQuote = !inQuote;
    // A # with no text before it stays text; Instrument::handle() needs such a line to leave
    // keyboard mode.
    if (c == '#' && !inQuote && sawText && !hasBlock) {
      // #<d><d digits><data>
      if (i + 1 >= buffer_.size()) return false;
      char d = buffer_[i + 1];
      if (d >= '1' && d <= '9') {
        size_t digits = static_cast<size_t>(d - '0');
        if (i + 2 + digits > buffer_.size()) return false;
        size_t len = 0;
        bool ok = true;
        for (size_t k = 0; k < digits; ++k) {
          char x = buffer_[i + 2 + k];
          if (x < '0' || x > '9') {
            ok = false;
            break;
          }
          len = len * 10 + static_cast<size_t>(x - '0');
        }
        // A larger length is not taken as a block: the # counts as text and the next line feed
        // ends the command.
        if (ok && len <= kMaxBlock) {
          size_t dataStart = i + 2 + digits;
          if (dataStart + len > buffer_.size()) return false;  // wait for the rest
          hasBlock = true;
          blockCut = i;
          blockStart = dataStart;
          blockLen = len;
          i = dataStart + len;
          continue;
        }
      }
    }
    if (c != ' ' && c != '\t' && c != '\r' && c != '\0') sawText = true;
    ++i;
  }
  return false;
}

}  // namespace otdrsim
