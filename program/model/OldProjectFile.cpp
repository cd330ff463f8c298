// Reader of the earlier generation's binary project file.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <list>

#include "model/AppContext.h"
#include "base/Cp1252.h"
#include "base/PathUtil.h"
#include "base/Progress.h"
#include "base/Prompts.h"
#include "base/StrUtil.h"
#include "base/StringTable.h"
#include "model/Archive.h"
#include "model/KLFile.h"
#include "model/Project.h"

namespace kalviro {
namespace {

constexpr size_t kHeaderSize = 2094;
constexpr size_t kMaxOldFile = 64u << 20;  // far beyond any project; bounds the read

// A zero-terminated text field inside the header, never read past the field.
std::string Field(const char* header, size_t offset, size_t size) {
  return Cp1252ToUtf8(std::string(header + offset, strnlen(header + offset, size)));
}

int16_t Word(const char* header, size_t offset) {
  int16_t v;
  std::memcpy(&v, header + offset, 2);
  return v;
}

bool ReadWholeFile(const std::string& path, std::string& out) {
  FILE* f = std::fopen(FsPath(path).string().c_str(), "rb");
  if (!f) return false;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    out.append(buf, n);
    if (out.size() > kMaxOldFile) break;
  }
  const bool ok = !std::ferror(f) && out.size() <= kMaxOldFile;
  std::fclose(f);
  return ok;
}

bool RefuseDamaged(const std::string& path) {
  MessageBoxText(Format(LoadStr(IDS_PROJECT_DAMAGED).c_str(), path.c_str()), std::string(),
                 MB_OK | MB_ICONEXCLAMATION);
  return false;
}

std::vector<std::string> Pieces(const std::string& line) {
  std::list<std::string> l;
  StrSplit(line, l, ',', false);
  return {l.begin(), l.end()};
}

} // namespace

bool CProject::ReadOldFormat(const std::string& path, ProgressSink* progress) {
  std::string data;
  if (!ReadWholeFile(path, data)) return false;
  if (data.size() < kHeaderSize) return RefuseDamaged(path);
  const std::string folder = FolderOf(path);
  const char* h = data.data();

  label = Field(h, 24, 256);
  struct tm tm {};
  tm.tm_mday = Word(h, 280);
  tm.tm_mon = Word(h, 282) - 1;
  tm.tm_year = Word(h, 284) - 1900;
  tm.tm_hour = Word(h, 286);
  tm.tm_min = Word(h, 288);
  tm.tm_sec = Word(h, 290);
  tm.tm_isdst = -1;
  const time_t created = mktime(&tm);
  creationTime = created == static_cast<time_t>(-1) ? 0 : static_cast<int64_t>(created);
  totalFibers = Word(h, 292);
  totalTraces = Word(h, 294);
  totalFolders = Word(h, 296);
  defaultFolderName = Field(h, 558, 256);
  directionIdA = Field(h, 814, 1);
  directionIdB = Field(h, 1071, 1);
  versionText = Field(h, 1838, 256);
  locationAName = "A";
  locationBName = "B";
  leadoutA = leadoutB = 0;

  ArchiveReader ar(data, kHeaderSize);
  if (!info.Load(ar)) return RefuseDamaged(path);

  // File entries: a marker line beginning with 'T' or 'F', then the entry line. They are
  // checked and counted before any file object (tens of kilobytes each) is made.
  struct Entry {
    std::string location;
    int32_t fibre = 0;
    std::string path;
  };
  std::vector<Entry> entries;
  std::vector<std::string> missing;
  std::string line;
  if (!ar.Line(line)) return RefuseDamaged(path);
  while (!line.empty() && (line[0] == 'T' || line[0] == 'F')) {
    std::string entry;
    if (!ar.Line(entry) || entries.size() >= kMaxProjectTraces) return RefuseDamaged(path);
    StrReplaceAll(entry, "<ProjDir>", folder);
    const std::vector<std::string> p = Pieces(entry);
    if (p.size() < 4) return RefuseDamaged(path);
    Entry e;
    e.location = p[1];
    const std::string& fib = p[2];
    e.fibre = AToI(fib.size() > 3 ? fib.substr(fib.size() - 3) : fib);
    // A comma inside the path makes more pieces: the path is all of them.
    e.path = p[3];
    for (size_t i = 4; i < p.size(); ++i) e.path += "," + p[i];
    if (!FileExists(e.path)) missing.push_back(e.path);
    entries.push_back(std::move(e));
    if (!ar.Line(line)) line.clear();
  }

  // Custom folder lines up to an empty line or the end.
  std::map<std::string, int32_t> otdrFolders;
  while (!line.empty()) {
    const std::vector<std::string> p = Pieces(line);
    if (p.size() < 2) return RefuseDamaged(path);
    const std::string& name = p[1];
    const bool twoWay = name.find("TwoWay") != std::string::npos ||
                        name.find("Two-Way") != std::string::npos ||
                        name.find("Two Way") != std::string::npos ||
                        name.find("AB") != std::string::npos;
    otdrFolders.emplace(name, twoWay ? kFolderTwoWay : kFolderCustom);
    if (!ar.Line(line)) line.clear();
  }

  AppContext& app = AppContext::Get();
  for (size_t n = 0; n < entries.size(); ++n) {
    Entry& e = entries[n];
    auto* file = new CKLFile();
    file->moduleKind = kModuleOtdr;
    file->owner = this;
    file->SetColor(app.PaletteColor(static_cast<int>(n)));
    // The direction names stand for A and B, except in a name of the project's own folders.
    if (!otdrFolders.count(e.location)) {
      StrReplaceAll(e.location, "Direction A", locationAName);
      StrReplaceAll(e.location, "Direction B", locationBName);
    }
    file->location = std::move(e.location);
    file->fibre = e.fibre;
    file->label = FileNameOf(e.path);
    file->path = std::move(e.path);
    files.push_back(file);
  }
  totalTraces = static_cast<int16_t>(files.size());
  for (auto& [name, kind] : otdrFolders) folderTables[kModuleOtdr].emplace(name, kind);
  oldFormat = true;
  ReportMissingFiles(missing);
  if (progress) {
    progress->SetRange(0, static_cast<int>(files.size()) + 4);
    progress->StepIt(std::string());
  }
  return true;
}

} // namespace kalviro
