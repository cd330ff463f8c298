/*
 * Writes and reads whole text files in Windows-1252 while the callers work in UTF-8. A writer
 * collects converted lines in memory, and nothing touches the disk until Commit hands them to
 * ReplaceFileContents. Reading loads the complete file first and then cuts it into lines.
 */
#include "base/TextFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/Cp1252.h"
#include "base/PathUtil.h"

namespace kalviro {

void TextFileWriter::WriteLine(std::string_view utf8) {
  bool lost = false;
  bytes_ += Utf8ToCp1252(utf8, &lost);
  bytes_ += "\r\n";
  // Once set, the flag stays set for the writer's lifetime.
  lossy_ = lossy_ || lost;
}

bool TextFileWriter::Commit() { return ReplaceFileContents(path_, bytes_); }

bool ReplaceFileContents(std::string_view path, std::string_view bytes) {
  if (path.empty()) return false;
  const std::string target = FsPath(path).string();
  mode_t mode = 0644;
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) {
    // A file without write permission is read-only, also for a user who could override it.
    if (!S_ISREG(st.st_mode) || (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
        ::access(target.c_str(), W_OK) != 0)
      return false;
    mode = st.st_mode & 07777;
  }
  // The temporary file lies beside the target because rename cannot cross file systems.
  std::string tmp = target + ".XXXXXX";
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0) return false;
  // mkstemp creates the file for its owner alone, so the old file's mode, or 0644 for a new one,
  // is set explicitly.
  bool ok = ::fchmod(fd, mode) == 0;
  size_t done = 0;
  while (ok && done < bytes.size()) {
    // write may take fewer bytes than asked, so the loop continues from done.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += static_cast<size_t>(n);
  }
  // The data must be on disk before the rename, or a crash could leave the new name on an
  // incomplete file.
  ok = ok && ::fsync(fd) == 0;
  // close stands first so that it also runs after an earlier failure.
  ok = (::close(fd) == 0) && ok;
  if (ok) ok = ::rename(tmp.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

bool ReadTextLines(std::string_view path, std::vector<std::string>& lines) {
  FILE* f = std::fopen(FsPath(path).string().c_str(), "rb");
  if (!f) return false;
  // Far beyond any text file of the program; bounds what a device or a stray huge file costs.
  constexpr size_t kMaxTextFile = 64u << 20;
  std::string raw;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    raw.append(buf, n);
    if (raw.size() > kMaxTextFile) break;
  }
  // A folder opens but cannot be read.
  const bool ok = !std::ferror(f) && raw.size() <= kMaxTextFile;
  std::fclose(f);
  if (!ok) return false;
  // Lines are appended to what the caller's vector already holds. A final line end adds no empty
  // line: a CR LF b LF gives a and b.
  size_t start = 0;
  while (start < raw.size()) {
    size_t end = raw.find('\n', start);
    const bool last = end == std::string::npos;
    if (last) end = raw.size();
    size_t stop = end;
    if (stop > start && raw[stop - 1] == '\r') --stop;
    lines.push_back(Cp1252ToUtf8(std::string_view(raw).substr(start, stop - start)));
    start = end + 1;
  }
  return true;
}

} // namespace kalviro
