/*
 * Reads a key file whole into a list of sections, answers lookups from memory and puts the lines
 * back in order when written. Open and Create first save pending changes to the old path, then
 * start with section 0, which stands for the lines before the first header. Lookups go through two
 * hash indexes on folded text: the first section of a name is the one found, but within it the
 * last entry of a key. Write leaves the disk alone until SetString has set modified_.
 */
#include "base/KeyFile.h"

#include <filesystem>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>

#include "base/PathUtil.h"
#include "base/StrUtil.h"
#include "base/TextFile.h"

namespace kalviro {

// The result of this last write is dropped, so a caller that must know of a failure has to call
// Write itself before the object goes.
CKeyFile::~CKeyFile() {
  if (writeBackOnClose_) Write(makeBackup_);
}

void CKeyFile::Clear() {
  sections_.clear();
  firstSection_.clear();
  path_.clear();
  modified_ = false;
  readOnly_ = false;
}

void CKeyFile::Create(const std::string& path, bool ignoreCase) {
  if (!path_.empty()) {
    Write(false);
    Clear();
  }
  ignoreCase_ = ignoreCase;
  writeBackOnClose_ = false;
  makeBackup_ = false;
  path_ = path;
  sections_.assign(1, Section{});
  firstSection_.clear();
}

bool CKeyFile::Open(const std::string& path, bool writeBackOnClose, bool create, bool ignoreCase,
                    bool makeBackup) {
  if (!path_.empty()) {
    Write(false);
    Clear();
  }
  makeBackup_ = makeBackup;
  ignoreCase_ = ignoreCase;
  writeBackOnClose_ = writeBackOnClose;
  if (path.empty()) return false;

  std::vector<std::string> lines;
  if (!ReadTextLines(path, lines)) {
    // Only a missing file is created. One that exists but cannot be read makes Open fail instead
    // of being replaced by an empty file.
    if (!create || FileExists(path)) return false;
    if (!ReplaceFileContents(path, "")) return false;  // created empty, like fopen "a+"
  }
  const std::string native = FsPath(path).string();
  struct stat st {};
  readOnly_ = ::stat(native.c_str(), &st) != 0 || (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
              ::access(native.c_str(), W_OK) != 0;

  // The path is set only after the file was read or created. After a failed Open it stays empty,
  // which makes Write, also the one in the destructor, do nothing.
  path_ = path;
  sections_.assign(1, Section{});
  firstSection_.clear();
  std::string current;
  for (const std::string& line : lines) {
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      sections_.emplace_back();
      current = line.substr(1, line.size() - 2);
      continue;
    }
    Section& s = sections_.back();
    // The first '=' divides the line, so "a=b=c" has key "a" and value "b=c". Lines without one,
    // blank lines included, become keys with an empty value, which is how they survive a rewrite.
    const size_t eq = line.find('=');
    if (eq == std::string::npos) AddEntry(s, line, std::string());
    else AddEntry(s, line.substr(0, eq), line.substr(eq + 1));
    // A section is named, and so can be found, only once it has an entry. Lines before any header
    // are filed under the empty name, because current is still empty then.
    if (!s.named) {
      s.name = current;
      MarkNamed(sections_.size() - 1);
    }
  }
  return true;
}

std::string CKeyFile::Fold(const std::string& text) const {
  if (!ignoreCase_) return text;
  std::string folded = text;
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return folded;
}

void CKeyFile::AddEntry(Section& s, std::string key, std::string value) {
  // A repeated key overwrites its index here while the older entry stays in the vectors, so reads
  // and changes reach the last one and all of them are written back.
  s.lastKey[Fold(key)] = static_cast<int>(s.keys.size());
  s.keys.push_back(std::move(key));
  s.values.push_back(std::move(value));
}

void CKeyFile::MarkNamed(size_t index) {
  Section& s = sections_[index];
  s.named = true;
  firstSection_.emplace(Fold(s.name), static_cast<int>(index));  // an earlier one stays
}

int CKeyFile::CompareText(const std::string& a, const std::string& b) const {
  return ignoreCase_ ? StrICmp(a, b) : StrCmpBytes(a, b);
}

int CKeyFile::FindSection(const std::string& name) const {
  const auto it = firstSection_.find(Fold(name));
  return it == firstSection_.end() ? -1 : it->second;
}

int CKeyFile::FindKeyIndex(int section, const std::string& key) const {
  const auto& index = sections_[section].lastKey;
  const auto it = index.find(Fold(key));
  return it == index.end() ? -1 : it->second;
}

std::string CKeyFile::GetString(const std::string& section, const std::string& key,
                                const std::string& def) const {
  const int s = FindSection(section);
  if (s < 0) return def;
  const int k = FindKeyIndex(s, key);
  if (k < 0) return def;
  const std::string& v = sections_[s].values[k];
  // Text from the last ';' on is a comment: "5;unit" reads as "5". SetString stores "a;b" as
  // "a;b;", which this cut turns back into "a;b".
  const size_t semi = v.rfind(';');
  return semi == std::string::npos ? v : v.substr(0, semi);
}

int32_t CKeyFile::GetInt(const std::string& section, const std::string& key, int32_t def) const {
  return AToI(GetString(section, key, Format("%d", def)));
}

int32_t CKeyFile::GetLong(const std::string& section, const std::string& key, int32_t def) const {
  return AToL(GetString(section, key, Format("%d", def)));
}

void CKeyFile::SetString(const std::string& section, const std::string& key,
                         const std::string& value) {
  // A line break inside a value would end its line and could start a section of its own.
  std::string stored = value;
  for (char& c : stored)
    if (c == '\r' || c == '\n') c = ' ';
  if (stored.find(';') != std::string::npos) stored += ';';
  int s = FindSection(section);
  if (s < 0) {
    modified_ = true;
    // Slot 0 has to exist before a named section is added, since Write gives the section at index
    // 0 no header line.
    if (sections_.empty()) sections_.emplace_back();
    sections_.emplace_back();
    sections_.back().name = section;
    s = static_cast<int>(sections_.size()) - 1;
    MarkNamed(static_cast<size_t>(s));
  }
  // The reference is taken only now because adding a section above may have moved the vector's
  // storage.
  Section& sec = sections_[s];
  const int k = FindKeyIndex(s, key);
  if (k >= 0) {
    if (CompareText(sec.values[k], stored) != 0) modified_ = true;
    sec.values[k] = stored;
  } else {
    modified_ = true;
    AddEntry(sec, key, stored);
  }
}

void CKeyFile::SetInt(const std::string& section, const std::string& key, int32_t value) {
  SetString(section, key, Format("%d", value));
}

// Looks at every name in the file's folder that begins with its stem, in any case, reads the last
// three characters as a number and takes one more than the highest. With "net.001" and "net.004"
// beside "net.prv" the result is "net.005", in the same folder. A folder that cannot be listed
// gives ".001".
std::string CKeyFile::MakeBackupName() const {
  const std::string base = WithoutExtension(path_);
  const std::string stem = FileNameOf(base);
  const std::string folder = FolderOf(base);
  int highest = 0;
  std::error_code ec;
  const auto dir = folder.empty() ? std::filesystem::path(".") : FsPath(folder);
  for (auto it = std::filesystem::directory_iterator(dir, ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() < stem.size() || StrICmp(name.substr(0, stem.size()), stem) != 0) continue;
    const std::string last3 = name.size() >= 3 ? name.substr(name.size() - 3) : name;
    highest = std::max(highest, AToI(last3));
  }
  return Format("%s.%.3d", base.c_str(), highest + 1);
}

std::string CKeyFile::Write(bool backup) {
  if (!modified_ || path_.empty()) return std::string();
  if (backup) {
    if (backupName_.empty()) backupName_ = MakeBackupName();
    // The copy must come before Commit, while the path still holds the old contents.
    std::error_code ec;
    std::filesystem::copy_file(FsPath(path_), FsPath(backupName_),
                               std::filesystem::copy_options::overwrite_existing, ec);
  }
  TextFileWriter out(path_);
  for (size_t i = 0; i < sections_.size(); ++i) {
    const Section& s = sections_[i];
    if (!s.named) continue;  // a section read without entries is not written back
    // Only the lines before the first header go without one; "[]" names a section too.
    if (i > 0) out.WriteLine("[" + s.name + "]");
    for (size_t j = 0; j < s.keys.size(); ++j) {
      // A line without '=' stays one; "=value" keeps its empty key.
      const bool bare = s.keys[j].empty() && s.values[j].empty();
      out.WriteLine(s.keys[j] + (bare ? "" : "=") + s.values[j]);
    }
  }
  if (!out.Commit()) return kError;
  return backup ? backupName_ : std::string();
}

} // namespace kalviro
