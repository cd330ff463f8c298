// Text files that Windows programs read: Windows-1252, lines ended by CR LF, replaced as a
// whole (temporary file, then rename) so a failed write never leaves a cut or missing file.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace kalviro {

class TextFileWriter {
 public:
  explicit TextFileWriter(std::string path) : path_(std::move(path)) {}

  // Appends one line (UTF-8); CR LF is added.
  void WriteLine(std::string_view utf8);

  // Writes the file. False when it cannot be written; the file on disk is then unchanged.
  // A file that exists but may not be written (read-only) is refused as well.
  bool Commit();

  // A character had no Windows-1252 byte and was written as '?'.
  bool lossy() const { return lossy_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string bytes_;
  bool lossy_ = false;
};

// Reads a text file line by line: CR LF and LF both end a line, and the last line needs no
// end. Bytes are taken as Windows-1252 and returned in UTF-8. False when it cannot be opened
// or read, or holds more than 64 MiB.
bool ReadTextLines(std::string_view path, std::vector<std::string>& lines);

// Writes bytes to a file through a temporary file and a rename (see TextFileWriter::Commit).
bool ReplaceFileContents(std::string_view path, std::string_view bytes);

} // namespace kalviro
