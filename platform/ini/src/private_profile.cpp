/*
 * Splits an INI file into lines, answers lookups by classifying those lines on demand, and writes
 * edits back as text. A read loads a Document, finds the section header, then the key below it,
 * and copies the result into the caller's buffer. The free write functions are one-shot uses of
 * ProfileEdit, whose State holds the Document, the text at load time and a lasting refusal flag.
 * Edits change lines in memory until Commit compares the text with the loaded one and hands it to
 * Save. Line indices and the views from Classify may go stale once the lines change.
 */
#include "ini/private_profile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ini {
namespace {

constexpr size_t kNone = static_cast<size_t>(-1);

// The newline is absent because Load splits at it; '\r' is present so that stray carriage returns
// at the ends of a line are trimmed away.
bool IsBlank(unsigned char c) {
  // 0x1A (Ctrl-Z) counts as a blank: old editors leave it at the end of files.
  return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == 0x1A;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && IsBlank(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Upper case of a Windows-1252 byte, so that names compare as the Windows ANSI calls compare them.
unsigned char FoldCase(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 0x20);
  // 0xE0 to 0xFE sit 0x20 above their capitals, so 0xE9 folds to 0xC9. 0xF7 is the division sign
  // and 0xD7 the multiplication sign; folding would make two different characters equal.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 0x20);
  switch (c) {
    case 0x9A: return 0x8A;  // s caron
    case 0x9C: return 0x8C;  // oe
    case 0x9E: return 0x8E;  // z caron
    case 0xFF: return 0x9F;  // y diaeresis
    default: return c;
  }
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(static_cast<unsigned char>(a[i])) != FoldCase(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// What one line of the file is.
struct LineInfo {
  enum Kind { kOther, kSection, kKey } kind = kOther;
  std::string_view name;   // section or key name, trimmed
  std::string_view value;  // key value, trimmed, quotes still on
};

LineInfo Classify(std::string_view line) {
  LineInfo info;
  std::string_view t = Trim(line);
  // A NUL byte ends the line's meaning: nothing after it can be seen through a C string.
  if (size_t nul = t.find('\0'); nul != std::string_view::npos) t = Trim(t.substr(0, nul));
  if (t.empty() || t.front() == ';') return info;
  if (t.front() == '[') {
    size_t close = t.find(']');
    // Text after the first ']' is ignored, so "[A] x=1" is a header for A. A '[' without ']' falls
    // through, so "[x=1" becomes a key named "[x".
    if (close != std::string_view::npos) {
      info.kind = LineInfo::kSection;
      info.name = Trim(t.substr(1, close - 1));
      return info;
    }
  }
  size_t eq = t.find('=');
  if (eq == std::string_view::npos) return info;
  info.kind = LineInfo::kKey;
  info.name = Trim(t.substr(0, eq));
  info.value = Trim(t.substr(eq + 1));
  return info;
}

std::string_view Unquote(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

// The lines of one file, without their line ends.
class Document {
 public:
  enum class LoadResult { kLoaded, kMissing, kFailed };

  LoadResult Load(const char* path);
  bool Save(const char* path) const;
  std::string Text() const;

  size_t FindSection(std::string_view name) const {
    for (size_t i = 0; i < lines_.size(); ++i) {
      LineInfo info = Classify(lines_[i]);
      if (info.kind == LineInfo::kSection && SameName(info.name, name)) return i;
    }
    return kNone;
  }

  // One past the last line of the section whose header is at `header`.
  size_t SectionEnd(size_t header) const {
    // A repeated header of the same name ends the section too, so its keys cannot be reached
    // through the first one.
    for (size_t i = header + 1; i < lines_.size(); ++i) {
      if (Classify(lines_[i]).kind == LineInfo::kSection) return i;
    }
    return lines_.size();
  }

  // One past the last non-blank line of the section.
  size_t SectionContentEnd(size_t header) const {
    // Comments count as content, and the result is at least header + 1. With the lines [A], x=1,
    // blank, [B] and header 0, SectionEnd gives 3 and the blank at 2 is stepped over, giving 2.
    size_t end = SectionEnd(header);
    while (end > header + 1 && Trim(lines_[end - 1]).empty()) --end;
    return end;
  }

  size_t FindKey(size_t header, std::string_view key) const {
    for (size_t i = header + 1, end = SectionEnd(header); i < end; ++i) {
      LineInfo info = Classify(lines_[i]);
      if (info.kind == LineInfo::kKey && SameName(info.name, key)) return i;
    }
    return kNone;
  }

  std::vector<std::string>& lines() { return lines_; }
  const std::vector<std::string>& lines() const { return lines_; }

  // Appends a section header at the end of the file; returns its line index.
  size_t AppendSection(std::string_view name) {
    if (!lines_.empty() && !Trim(lines_.back()).empty()) lines_.emplace_back();
    lines_.push_back("[" + std::string(name) + "]");
    return lines_.size() - 1;
  }

  // Runs to SectionEnd rather than SectionContentEnd, so the blank lines before the next header go
  // as well.
  void EraseSection(size_t header) {
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(header),
                 lines_.begin() + static_cast<std::ptrdiff_t>(SectionEnd(header)));
  }

 private:
  std::vector<std::string> lines_;
  bool bom_ = false;
};

Document::LoadResult Document::Load(const char* path) {
  lines_.clear();
  bom_ = false;
  if (path == nullptr || *path == '\0') return LoadResult::kFailed;
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  // ENOENT also covers a missing folder: the load counts as missing, and a write then fails in
  // Save, where the temporary file cannot be created.
  if (fd < 0) return errno == ENOENT ? LoadResult::kMissing : LoadResult::kFailed;
  struct stat st {};
  // Opening a folder for reading succeeds, so the file type has to be checked separately.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return LoadResult::kFailed;
  }
  std::string data;
  char chunk[65536];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return LoadResult::kFailed;
    }
    if (n == 0) break;
    data.append(chunk, static_cast<size_t>(n));
  }
  ::close(fd);

  std::string_view rest(data);
  // Left in place, the byte order mark would hide a header on the first line; bom_ makes Text put
  // it back.
  if (rest.substr(0, 3) == "\xEF\xBB\xBF") {
    bom_ = true;
    rest.remove_prefix(3);
  }
  while (!rest.empty()) {
    size_t lf = rest.find('\n');
    std::string_view line = rest.substr(0, lf);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines_.emplace_back(line);
    // Text after the last newline counts as a line, but a final newline adds no empty one: "a\nb"
    // gives two lines, "a\n" gives one.
    if (lf == std::string_view::npos) break;
    rest.remove_prefix(lf + 1);
  }
  return LoadResult::kLoaded;
}

std::string Document::Text() const {
  std::string text = bom_ ? "\xEF\xBB\xBF" : "";
  for (const std::string& line : lines_) {
    text += line;
    text += "\r\n";
  }
  return text;
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The rename would replace a file its owner has made read-only, which Windows refuses to write.
// The mode bits count even for a user that may write anything.
bool IsReadOnly(const char* path, const struct stat& st) {
  return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path, W_OK) != 0;
}

// Writes the whole file through a temporary file in the same folder, so that a failure at any point
// leaves the old file as it was.
bool Document::Save(const char* path) const {
  std::string target = path;
  struct stat st {};
  bool exists = ::lstat(path, &st) == 0;
  if (exists && S_ISLNK(st.st_mode)) {
    // Replace the file the link points at, not the link.
    if (char* real = ::realpath(path, nullptr)) {
      target = real;
      std::free(real);
    }
    exists = ::stat(target.c_str(), &st) == 0;
  }
  if (exists && !S_ISREG(st.st_mode)) return false;

  size_t slash = target.rfind('/');
  std::string folder = slash == std::string::npos ? "." : target.substr(0, slash == 0 ? 1 : slash);

  static std::atomic<unsigned> counter{0};
  std::string temp;
  int fd = -1;
  // O_EXCL refuses a name that is already there. Process id and counter make names differ between
  // processes and threads, and EEXIST moves on to the next counter value.
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = folder + "/.~ini" + std::to_string(::getpid()) + "." +
           std::to_string(counter.fetch_add(1)) + ".tmp";
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;

  // An existing file's mode is copied before the rename, so the new file does not appear under its
  // name with other permissions. A new file keeps 0666 less the umask.
  bool ok = !exists || ::fchmod(fd, st.st_mode & 07777) == 0;
  // Flushing before the rename keeps the name from pointing at data that has not reached the disk.
  ok = ok && WriteAll(fd, Text()) && ::fsync(fd) == 0;
  // close stands first so that it runs after a failure too; its own error also stops the rename.
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

bool ValidSection(std::string_view name) {
  return !HasLineBreak(name) && name.find(']') == std::string_view::npos;
}

// The check is on the trimmed name, which is what WriteString stores. An '=' would split the line
// too early, and a leading '[' or ';' could make Classify read it as a header or comment.
bool ValidKey(std::string_view key) {
  std::string_view t = Trim(key);
  return !t.empty() && !HasLineBreak(t) && t.find('=') == std::string_view::npos &&
         t.front() != '[' && t.front() != ';';
}

// Copies a list of names (each followed by NUL, the list by one more NUL) into buffer[size].
uint32_t CopyList(const std::vector<std::string_view>& names, char* buffer, uint32_t size) {
  if (size == 1) {
    buffer[0] = '\0';
    return 0;
  }
  size_t used = 0;
  for (std::string_view name : names) {
    // One byte stays free for the closing terminator. With size 9, "Alpha" takes 6 bytes and
    // "alpha" would end at 12, over 8, so room is 1: the buffer holds Alpha, NUL, a, NUL, NUL and
    // 7 is returned.
    if (used + name.size() + 1 > size - 1) {
      // Cut the list and close it with two terminators.
      size_t room = used < size - 2 ? size - 2 - used : 0;
      // room is 0 once used has reached size - 2, where the unsigned subtraction could wrap. With
      // size 7, "Alpha" leaves used at 6, the terminators go to 5 and 6, and 5 is returned.
      std::memcpy(buffer + used, name.data(), room);
      buffer[size - 2] = '\0';
      buffer[size - 1] = '\0';
      return size - 2;
    }
    std::memcpy(buffer + used, name.data(), name.size());
    used += name.size();
    buffer[used++] = '\0';
  }
  buffer[used] = '\0';
  if (used == 0 && size >= 2) buffer[1] = '\0';
  return static_cast<uint32_t>(used);
}

// size must be at least 1, which GetPrivateProfileString checks first; with 0, size - 1 would wrap
// to a huge length.
uint32_t CopyValue(std::string_view value, char* buffer, uint32_t size) {
  size_t n = std::min<size_t>(value.size(), size - 1);
  std::memcpy(buffer, value.data(), n);
  buffer[n] = '\0';
  return static_cast<uint32_t>(n);
}

// Value with a NUL cut off (see Classify).
std::string_view CutAtNul(std::string_view v) { return v.substr(0, v.find('\0')); }

}  // namespace

uint32_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                                 char* buffer, uint32_t size, const char* path) {
  if (buffer == nullptr || size == 0) return 0;
  Document doc;
  doc.Load(path);  // a file that cannot be read reads as empty
  const auto& lines = doc.lines();

  if (section == nullptr) {
    std::vector<std::string_view> names;
    for (const std::string& line : lines) {
      LineInfo info = Classify(line);
      if (info.kind == LineInfo::kSection) names.push_back(CutAtNul(info.name));
    }
    return CopyList(names, buffer, size);
  }

  size_t header = doc.FindSection(Trim(section));
  if (key == nullptr) {
    std::vector<std::string_view> names;
    if (header != kNone) {
      for (size_t i = header + 1, end = doc.SectionEnd(header); i < end; ++i) {
        LineInfo info = Classify(lines[i]);
        if (info.kind == LineInfo::kKey) names.push_back(CutAtNul(info.name));
      }
    }
    return CopyList(names, buffer, size);
  }

  size_t line = header == kNone ? kNone : doc.FindKey(header, Trim(key));
  // A key that is present but empty returns 0 here and does not fall back to the default.
  if (line != kNone) return CopyValue(Unquote(CutAtNul(Classify(lines[line]).value)), buffer, size);

  std::string_view def = defaultValue != nullptr ? defaultValue : "";
  while (!def.empty() && def.back() == ' ') def.remove_suffix(1);
  return CopyValue(def, buffer, size);
}

uint32_t GetPrivateProfileInt(const char* section, const char* key, int32_t defaultValue,
                              const char* path) {
  if (section == nullptr || key == nullptr) return static_cast<uint32_t>(defaultValue);
  Document doc;
  doc.Load(path);
  size_t header = doc.FindSection(Trim(section));
  size_t line = header == kNone ? kNone : doc.FindKey(header, Trim(key));
  if (line == kNone) return static_cast<uint32_t>(defaultValue);
  std::string_view v = Unquote(CutAtNul(Classify(doc.lines()[line]).value));
  if (v.empty()) return static_cast<uint32_t>(defaultValue);

  // Classify has already trimmed the value, so blanks can remain here just from inside a pair of
  // quotes.
  size_t i = 0;
  while (i < v.size() && IsBlank(static_cast<unsigned char>(v[i]))) ++i;
  bool negative = false;
  if (i < v.size() && (v[i] == '-' || v[i] == '+')) negative = v[i++] == '-';
  uint32_t result = 0;  // unsigned: overflow wraps as it does on Windows
  for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i)
    result = result * 10u + static_cast<uint32_t>(v[i] - '0');
  return negative ? 0u - result : result;
}

struct ProfileEdit::State {
  std::string path;
  Document doc;
  Document::LoadResult loaded = Document::LoadResult::kFailed;
  std::string before;  // the text as read; a missing file reads as ""
  bool refused = false;
};

ProfileEdit::ProfileEdit(const char* path) : state_(std::make_unique<State>()) {
  if (path == nullptr || *path == '\0') return;
  state_->path = path;
  state_->loaded = state_->doc.Load(path);
  // Taken from Text rather than from the raw bytes, so line ends are already CRLF. An edit that
  // changes no line then compares equal, and Commit leaves a file with LF ends as it is.
  state_->before = state_->doc.Text();
}

ProfileEdit::~ProfileEdit() = default;

int32_t ProfileEdit::WriteString(const char* section, const char* key, const char* value) {
  if (section == nullptr && key == nullptr && value == nullptr) return 0;  // flush: no cache
  State& st = *state_;
  std::string_view sec = section != nullptr ? Trim(section) : std::string_view();
  if (section == nullptr || st.loaded == Document::LoadResult::kFailed || !ValidSection(sec) ||
      (key != nullptr && !ValidKey(key)) || (value != nullptr && HasLineBreak(value))) {
    // One refusal marks the whole edit, so a later Commit writes nothing even if other writes
    // returned 1.
    st.refused = true;
    return 0;
  }
  Document& doc = st.doc;
  auto& lines = doc.lines();
  size_t header = doc.FindSection(sec);
  if (key == nullptr) {
    if (header != kNone) doc.EraseSection(header);
    return 1;
  }
  std::string_view k = Trim(key);
  size_t line = header == kNone ? kNone : doc.FindKey(header, k);
  if (value == nullptr) {
    if (line != kNone) lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(line));
  } else if (line != kNone) {
    // Keep the key's own spelling.
    std::string name(Classify(lines[line]).name);
    lines[line] = name + "=" + value;
  } else {
    if (header == kNone) header = doc.AppendSection(sec);
    size_t at = doc.SectionContentEnd(header);
    // The value is stored as given, but a read trims it and drops one pair of quotes, so outer
    // blanks survive a round trip just inside quotes.
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), std::string(k) + "=" + value);
  }
  return 1;
}

int32_t ProfileEdit::WriteSection(const char* section, const char* keyList) {
  State& st = *state_;
  std::string_view sec = section != nullptr ? Trim(section) : std::string_view();
  // Entries are copied and checked before the document is touched, so a refused list leaves it
  // unchanged.
  std::vector<std::string> entries;
  bool valid = section != nullptr && st.loaded != Document::LoadResult::kFailed && ValidSection(sec);
  if (valid && keyList != nullptr) {
    for (const char* p = keyList; *p != '\0'; p += std::strlen(p) + 1) {
      std::string_view entry(p);
      size_t eq = entry.find('=');
      if (eq == std::string_view::npos) continue;
      if (!ValidKey(entry.substr(0, eq)) || HasLineBreak(entry)) {
        valid = false;
        break;
      }
      entries.emplace_back(entry);
    }
  }
  if (!valid) {
    st.refused = true;
    return 0;
  }
  Document& doc = st.doc;
  auto& lines = doc.lines();
  size_t header = doc.FindSection(sec);
  if (keyList == nullptr) {
    if (header != kNone) doc.EraseSection(header);
  } else {
    if (header == kNone) header = doc.AppendSection(sec);
    // The iterators are taken after AppendSection, whose push_back may move the lines. erase
    // returns the place where the new entries go, ahead of the blank lines that SectionContentEnd
    // left out.
    auto first = lines.begin() + static_cast<std::ptrdiff_t>(header + 1);
    auto last = lines.begin() + static_cast<std::ptrdiff_t>(doc.SectionContentEnd(header));
    auto at = lines.erase(first, last);
    lines.insert(at, entries.begin(), entries.end());
  }
  return 1;
}

bool ProfileEdit::Commit() {
  State& st = *state_;
  if (st.refused || st.loaded == Document::LoadResult::kFailed) return false;
  // This stands before the comparison so that a read-only file is refused even when the edit
  // changes nothing. A file that was missing at load time has no mode to check.
  if (st.loaded == Document::LoadResult::kLoaded) {
    struct stat info {};
    if (::stat(st.path.c_str(), &info) == 0 && IsReadOnly(st.path.c_str(), info)) return false;
  }
  // A change that changes nothing neither touches nor creates the file.
  if (st.doc.Text() == st.before) return true;
  if (!st.doc.Save(st.path.c_str())) return false;
  st.before = st.doc.Text();
  return true;
}

int32_t WritePrivateProfileString(const char* section, const char* key, const char* value,
                                  const char* path) {
  if (section == nullptr && key == nullptr && value == nullptr) return 0;  // flush: no cache
  if (section == nullptr || path == nullptr || *path == '\0') return 0;
  ProfileEdit edit(path);
  return edit.WriteString(section, key, value) != 0 && edit.Commit() ? 1 : 0;
}

int32_t WritePrivateProfileSection(const char* section, const char* keyList, const char* path) {
  if (section == nullptr || path == nullptr || *path == '\0') return 0;
  ProfileEdit edit(path);
  return edit.WriteSection(section, keyList) != 0 && edit.Commit() ? 1 : 0;
}

}  // namespace ini
