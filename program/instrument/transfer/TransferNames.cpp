/*
 * Helpers for copying between local folders and the instrument's storage: they shorten names to
 * 8.3 form, split catalogue text into lines, translate device names and codes, and list local
 * folders. The shared state is one current local folder, filled on first use and guarded by a
 * mutex; relative folder changes and LocalPathOf build on it. Case-insensitive comparisons and the
 * sorted listings use one ASCII folding, so they do not depend on the locale.
 */
#include "instrument/transfer/TransferNames.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "base/Prompts.h"

namespace kalviro {
namespace fs = std::filesystem;

namespace {

char LowerChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char UpperChar(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsBlankOrControl(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u <= 0x20 || u == 0x7F;
}

struct Device {
  const char* name;
  const char* code;
};
constexpr Device kDevices[] = {
    {"FLOPPY:", "FLOP"},     {"PCMCIA:", "PCMC"},    {"PCMCIA1:", "PCMCIA1"},
    {"PCMCIA2:", "PCMCIA2"}, {"INTERNAL:", "FLAS"},  {"HARDDISK:", "HARD"},
};

// Guards g_localFolder. An empty string there means "not set yet", which works because Normalised
// never returns an empty one.
std::mutex g_folderMutex;
std::string g_localFolder;

// Works on the text alone and does not resolve links: "/home/data/.." becomes "/home/" and then
// "/home". The size test keeps the root's own slash.
std::string Normalised(const fs::path& p) {
  std::string s = p.lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s.empty() ? std::string("/") : s;
}

}  // namespace

std::string Lower(std::string s) {
  for (char& c : s) c = LowerChar(c);
  return s;
}

std::string Upper(std::string s) {
  for (char& c : s) c = UpperChar(c);
  return s;
}

bool LessNoCase(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const char x = LowerChar(a[i]), y = LowerChar(b[i]);
    // Compared as unsigned so that bytes from 0x80 up, such as accented letters, sort after ASCII
    // even where char is signed.
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  }
  return a.size() < b.size();
}

bool EqualNoCase(const std::string& a, const std::string& b) { return Lower(a) == Lower(b); }

bool MakeShortFileName(const std::string& name, std::string& out,
                       std::vector<std::string>* usedNames) {
  if (name.empty()) return false;
  out = name;
  std::string work = name;
  // Each replacement is one character for one, so a position found in work also fits out.
  for (char& c : work)
    if (std::string_view("- *?+=[]").find(c) != std::string_view::npos) c = '_';
  size_t i = work.find('.');
  if (i == std::string::npos) i = work.size();
  // A name starting with a dot has no base, so it gets "_": ".profile" becomes "_.profile" and
  // ends as "_.p_1".
  if (i == 0) {
    out = "_" + name;
    work = "_";
    i = 1;
  }
  std::string base = work.substr(0, i);
  // Taken from out, not work, so the extension keeps its original characters. It starts after the
  // first dot: "archive.tar.gz" has "tar.gz", which is then cut to "t_1".
  std::string extension = i < out.size() ? out.substr(i + 1) : std::string();
  if (extension.size() > 3) extension = extension.substr(0, 1) + "_1";
  auto joined = [&](const std::string& b) { return extension.empty() ? b : b + "." + extension; };
  if (base.size() > 8) {
    if (usedNames) {
      std::string candidate;
      for (unsigned n = 1;; ++n) {
        // From n = 10 the base gives up one more character, so the two-digit number still fits in
        // eight: "MEASUREMENT" gives "MEASUR_1", later "MEASU_10".
        candidate = (n < 10 ? base.substr(0, 6) : base.substr(0, 5)) + "_" + std::to_string(n);
        if (std::find(usedNames->begin(), usedNames->end(), joined(candidate)) == usedNames->end())
          break;
      }
      base = candidate;
      usedNames->push_back(joined(base));
    } else {
      base = base.substr(0, 6) + "_1";
    }
  }
  out = joined(base);
  return true;
}

bool IsSafeLocalName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    // Without the unsigned cast, accented bytes could be negative and be refused as control
    // characters.
    const auto u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || c == ':' || u < 0x20 || u == 0x7F) return false;
  }
  return true;
}

std::vector<std::string> SplitCatalogueLines(const std::string& text) {
  std::vector<std::string> lines;
  // "\nA.TRC \r\n B\n" gives "A.TRC" and "B": the first line feed is passed over here, the blank
  // before B after its line ends.
  size_t i = !text.empty() && IsBlankOrControl(text[0]) ? 1 : 0;
  std::string line;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == 0) break;
    if (c != '\n') {
      if (line.size() < kMaxCatalogueLine) line += c;
      continue;
    }
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    lines.push_back(line);
    line.clear();
    // In "A\n\nB\n" this swallows the second line feed, so no empty line appears between A and B.
    if (i + 1 < text.size() && IsBlankOrControl(text[i + 1])) ++i;
  }
  return lines;
}

std::string DeviceCodeOfName(const std::string& name) {
  for (const Device& d : kDevices)
    if (EqualNoCase(name, d.name)) return d.code;
  return std::string();
}

std::string DeviceNameOfCode(const std::string& code) {
  for (const Device& d : kDevices)
    if (EqualNoCase(code, d.code)) return d.name;
  // Some instruments answer with the device's name rather than its code.
  for (const Device& d : kDevices)
    if (EqualNoCase(code + ":", d.name)) return d.name;
  return std::string();
}

std::string DeviceLabelOfCode(const std::string& code) {
  // Tests the start of the code and, unlike the table lookups, is case-sensitive. Other codes come
  // back unchanged.
  if (code.rfind("FLAS", 0) == 0) return "INTERNAL";
  if (code.rfind("HARD", 0) == 0) return "HARDDISK";
  if (code.rfind("FLOP", 0) == 0) return "FLOPPY";
  return code;
}

std::string DeviceCodeOfEntry(const std::string& entry) {
  // Index 2 is the character after "[-", so "[-PCMCIA2-]" gives "PCMC". Short entries and other
  // letters fall to "FLAS".
  const char letter = entry.size() > 2 ? UpperChar(entry[2]) : 0;
  switch (letter) {
    case 'F': return "FLOP";
    case 'H': return "HARD";
    case 'P': return "PCMC";
    default: return "FLAS";
  }
}

std::string LocalCurrentFolder() {
  std::lock_guard<std::mutex> lock(g_folderMutex);
  if (g_localFolder.empty()) {
    std::error_code ec;
    const fs::path p = fs::current_path(ec);
    g_localFolder = ec ? std::string("/") : Normalised(p);
  }
  return g_localFolder;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool SetLocalCurrentFolder(const std::string& path) {
  if (path.empty()) return false;
  // LocalCurrentFolder takes the same non-recursive mutex, so it must be called before the lock
  // below; the other order would deadlock.
  const fs::path target = path[0] == '/' ? fs::path(path) : fs::path(JoinPath(LocalCurrentFolder(), path));
  std::error_code ec;
  if (!fs::is_directory(target, ec)) return false;
  std::lock_guard<std::mutex> lock(g_folderMutex);
  g_localFolder = Normalised(target);
  return true;
}

std::string LocalPathOf(const std::string& name) { return JoinPath(LocalCurrentFolder(), name); }

bool ListLocalFolder(const std::string& folder, unsigned kinds, std::vector<std::string>& out) {
  out.clear();
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return false;
  std::vector<std::string> folders, files;
  for (const auto& e : it) {
    const std::string n = e.path().filename().string();
    if (n.empty() || n[0] == '.') continue;
    std::error_code ec2;
    // An entry whose type cannot be read counts as a file, since is_directory then returns false.
    if (e.is_directory(ec2)) folders.push_back("[" + n + "]");
    else files.push_back(n.find('.') == std::string::npos ? n + "." : n);
  }
  std::sort(folders.begin(), folders.end(), LessNoCase);
  std::sort(files.begin(), files.end(), LessNoCase);
  if (kinds & kListDrives) out.push_back("[-/-]");
  if (kinds & kListFolders) {
    // Added after sorting, so the drive and "[..]" stay ahead of the folders.
    if (Normalised(folder) != "/") out.push_back("[..]");
    out.insert(out.end(), folders.begin(), folders.end());
  }
  if (kinds & kListFiles) out.insert(out.end(), files.begin(), files.end());
  return true;
}

int AskUser(const std::string& text, unsigned type, int helpId, int stringId) {
  MessageBoxRequest r;
  r.stringId = stringId;
  r.text = text;
  r.type = type;
  r.helpId = helpId;
  return GetPrompts().MessageBox(r);
}

}  // namespace kalviro
