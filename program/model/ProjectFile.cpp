// The project file (.prv): a key file with the project's sections, and the recognition of
// the two project file formats.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <list>
#include <set>
#include <tuple>

#include "model/AppContext.h"
#include "base/Cp1252.h"
#include "base/KeyFile.h"
#include "base/PathUtil.h"
#include "base/Progress.h"
#include "base/Prompts.h"
#include "base/StrUtil.h"
#include "base/StringTable.h"
#include "model/KLFile.h"
#include "model/Project.h"

namespace kalviro {
namespace {

constexpr const char* kHeaderSection = "Orvanta_KLIII_PrjFile";
constexpr const char* kOldHeader = "DL OTDRKL32 PRJFILE";
constexpr const char* kModulePrefixes[kModuleKinds] = {"OTDR", "WDM", "PMD", "FM", "PM"};

std::string FormatLocalTime(int64_t t) {
  const time_t tt = static_cast<time_t>(t);
  struct tm tm {};
  localtime_r(&tt, &tm);
  return Format("%d,%d,%d,%d,%d,%d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                tm.tm_min, tm.tm_sec);
}

// Six comma-separated numbers (year, month, day, hour, minute, second) as local time.
bool ParseLocalTime(const std::string& text, int64_t* out) {
  std::list<std::string> pieces;
  StrSplit(text, pieces, ',', false);
  if (pieces.size() != 6) return false;
  int v[6] = {};
  int i = 0;
  for (const std::string& p : pieces) {
    const std::string t = Trim(p);
    if (t.empty() || t.find_first_not_of("0123456789") != std::string::npos) return false;
    v[i++] = AToI(t);
  }
  if (v[0] < 1970 || v[0] > 3000 || v[1] < 1 || v[1] > 12 || v[2] < 1 || v[2] > 31 ||
      v[3] > 23 || v[4] > 59 || v[5] > 61)
    return false;
  struct tm tm {};
  tm.tm_year = v[0] - 1900;
  tm.tm_mon = v[1] - 1;
  tm.tm_mday = v[2];
  tm.tm_hour = v[3];
  tm.tm_min = v[4];
  tm.tm_sec = v[5];
  tm.tm_isdst = -1;
  const time_t t = mktime(&tm);
  if (t == static_cast<time_t>(-1)) return false;
  *out = static_cast<int64_t>(t);
  return true;
}

bool IsInteger(const std::string& text) {
  const std::string t = Trim(text);
  size_t i = (!t.empty() && (t[0] == '-' || t[0] == '+')) ? 1 : 0;
  return i < t.size() && t.find_first_not_of("0123456789", i) == std::string::npos;
}

// The thousandths in the integer keys; rounded, since a float such as 0.251 holds
// 0.25099999 and would come back as 0.250 when cut.
int32_t ScaledToInt(float value) {
  const double scaled = static_cast<double>(value) * 1000.0;
  if (!(scaled == scaled)) return 0;
  const double t = std::round(scaled);
  if (t >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (t <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(t);
}

std::string Join(const std::vector<std::string>& pieces, size_t from, size_t to) {
  std::string out;
  for (size_t i = from; i < to; ++i) {
    if (i > from) out += ',';
    out += pieces[i];
  }
  return out;
}

struct FileEntry {
  int32_t moduleKind = 0;
  std::string location;
  int32_t fibre = 0;
  std::string path;
  int32_t viewState = 0;
};

// "kind,location,fibre,path,view". A comma inside the path (or inside a custom folder's
// name) makes more pieces; the location is taken as the shortest run of pieces that names a
// known location and is followed by a number.
bool ParseFileEntry(const std::string& value, const std::map<std::string, int32_t>& folders,
                    FileEntry* e) {
  std::list<std::string> split;
  StrSplit(value, split, ',', false);
  std::vector<std::string> p(split.begin(), split.end());
  if (p.size() < 5) return false;
  e->moduleKind = AToI(p[0]);
  e->viewState = AToI(p.back());
  const size_t last = p.size() - 1;  // index of the view state
  size_t locEnd = 2;                 // location = p[1 .. locEnd)
  if (p.size() > 5) {
    // The candidate grows by one piece a step: a line of many commas stays linear.
    std::string loc = p[1];
    for (size_t end = 2; end + 1 < last; loc += ',' + p[end], ++end) {
      const bool known = loc == "A" || loc == "B" || loc == "AB" || loc == "S" ||
                         folders.count(loc) != 0;
      if ((known || end == 2) && IsInteger(p[end])) {
        locEnd = end;
        if (known) break;
      }
    }
  }
  e->location = Join(p, 1, locEnd);
  e->fibre = AToI(p[locEnd]);
  e->path = Join(p, locEnd + 1, last);
  return true;
}

bool RefuseDamaged(const std::string& path) {
  MessageBoxText(Format(LoadStr(IDS_PROJECT_DAMAGED).c_str(), path.c_str()), std::string(),
                 MB_OK | MB_ICONEXCLAMATION);
  return false;
}

// Paths that Windows-1252 cannot hold (any non-Latin name, a decomposed accent) are kept
// in their own section too, with every byte outside plain ASCII as %XX, so they come back
// whole; the "File%d" entries keep the form older readers know.
constexpr const char* kUnicodePathsSection = "Unicode_Paths";

bool FitsCodePage(const std::string& text) {
  bool lossy = false;
  Utf8ToCp1252(text, &lossy);
  return !lossy;
}

std::string PercentEncode(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (c <= 0x20 || c >= 0x7F || c == '%' || c == ';' || c == '"') {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Empty for a text that would decode to a byte below lowest: a control character is no part
// of a file name, and texts use only the line mark of the key file.
std::string PercentDecode(const std::string& text, int lowest = 0x20) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
        HexDigit(text[i + 2]) >= 0) {
      const int byte = HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]);
      if (byte < lowest) return std::string();
      out += static_cast<char>(byte);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Texts that Windows-1252 cannot hold (folder names, locations, information fields, notes)
// are kept whole the same way, under "<section>.<key>"; the entries themselves keep the code
// page's form that older readers know.
constexpr const char* kUnicodeTextsSection = "Unicode_Texts";

void SetText(CKeyFile& kf, const std::string& section, const std::string& key,
             const std::string& value) {
  kf.SetString(section, key, value);
  if (!FitsCodePage(value))
    kf.SetString(kUnicodeTextsSection, section + "." + key, PercentEncode(value));
}

// The exact form counts only while it agrees with the entry (the code page's form of it).
std::string ExactText(const std::string& exact, const std::string& stored) {
  return !exact.empty() && Cp1252ToUtf8(Utf8ToCp1252(exact)) == stored ? exact : stored;
}

std::string GetText(const CKeyFile& kf, const std::string& section, const std::string& key,
                    const std::string& def) {
  return ExactText(
      PercentDecode(kf.GetString(kUnicodeTextsSection, section + "." + key, ""), 0x01),
      kf.GetString(section, key, def));
}

// The exact real values after the thousandths keys, which cannot hold an attenuation per
// millimetre; readers that do not know them keep the thousandths.
std::string RealText(float value) { return Format("%.9g", static_cast<double>(value)); }

bool ParseReal(const std::string& text, float* out) {
  const std::string t = Trim(text);
  if (t.empty()) return false;
  char* end = nullptr;
  const double v = std::strtod(t.c_str(), &end);
  if (*end != '\0' || !std::isfinite(v) || std::fabs(v) > std::numeric_limits<float>::max())
    return false;
  *out = static_cast<float>(v);
  return true;
}

// The two-way folders of old projects: "TwoWay" and its spellings.
bool IsOldTwoWayName(const std::string& code) {
  return code.find("TwoWay") != std::string::npos || code.find("Two-Way") != std::string::npos ||
         code.find("Two Way") != std::string::npos;
}

} // namespace

bool ReadAsTwoWayFolder(const std::string& code) {
  return !code.empty() && code[0] == 'T' && IsOldTwoWayName(code);
}

std::string CustomFolderCode(const std::string& name) {
  if (name == "A" || name == "B" || name == "AB" || name == "S") return name + "_";
  if (ReadAsTwoWayFolder(name)) return "_" + name;
  return name;
}

namespace {

// A stored location as a location code: the project's own folder names stay (as the folder
// table reads them); older names ("Direction B", "TwoWay") become "A", "B" or "AB".
std::string LocationCodeOf(const std::string& loc, const std::map<std::string, std::string>& own) {
  if (loc == "A" || loc == "B" || loc == "AB") return loc;
  if (const auto it = own.find(loc); it != own.end()) return it->second;
  if (!loc.empty() && (loc.back() == 'A' || loc.back() == 'B')) return std::string(1, loc.back());
  if (!loc.empty() && (loc[0] == 'R' || loc[0] == 'E' || loc[0] == 'T')) return "AB";
  return loc;
}

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return text;
}

std::vector<std::string> PathParts(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (IsPathSeparator(c)) {
      if (!part.empty()) parts.push_back(Lower(part));
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(Lower(part));
  return parts;
}

std::string SameFileKey(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::weakly_canonical(FsPath(path), ec);
  return ec ? FsPath(path).lexically_normal().string() : p.string();
}

// Trace files that are not where the project says (a moved project, one made on Windows)
// are looked for below the project folder: the file whose path ends in the longest run of
// the stored path's parts wins, so Medido\A\F001.sor and Medido\B\F001.sor each find their
// own; no file is given to two entries, and an entry that finds nothing keeps its path.
// Answers the indexes of the entries still missing.
std::vector<size_t> RelocateMovedFiles(const std::string& folder, std::vector<std::string>& paths) {
  namespace fs = std::filesystem;
  std::set<std::string> taken;
  std::vector<size_t> lost;
  for (size_t i = 0; i < paths.size(); ++i) {
    if (FileExists(paths[i])) taken.insert(SameFileKey(paths[i]));
    else lost.push_back(i);
  }
  if (lost.empty() || folder.empty() || !DirectoryExists(folder)) return lost;

  struct Found {
    std::string path;
    std::vector<std::string> parts;  // below the project folder
  };
  std::vector<Found> found;
  std::error_code ec;
  const fs::path root = FsPath(folder);
  for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code sec;
    if (!it->is_regular_file(sec)) continue;
    const std::string rel = it->path().lexically_relative(root).generic_string();
    Found entry{JoinPath(folder, rel), PathParts(rel)};
    if (!entry.parts.empty()) found.push_back(std::move(entry));
  }
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.path < b.path; });
  std::map<std::string, std::vector<size_t>> byName;
  for (size_t f = 0; f < found.size(); ++f) byName[found[f].parts.back()].push_back(f);

  // Every (entry, file) pair that shares the file name, best tails first.
  std::vector<std::tuple<size_t, size_t, size_t>> pairs;  // tail length, entry, file
  for (size_t i : lost) {
    const std::vector<std::string> want = PathParts(paths[i]);
    if (want.empty()) continue;
    const auto named = byName.find(want.back());
    if (named == byName.end()) continue;
    for (size_t f : named->second) {
      const std::vector<std::string>& have = found[f].parts;
      size_t tail = 0;
      while (tail < want.size() && tail < have.size() &&
             want[want.size() - 1 - tail] == have[have.size() - 1 - tail])
        ++tail;
      if (tail > 0) pairs.emplace_back(tail, i, f);
    }
  }
  std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
    return std::get<0>(a) > std::get<0>(b);
  });
  std::set<size_t> placed;
  for (const auto& [tail, i, f] : pairs) {
    if (placed.count(i)) continue;
    const std::string key = SameFileKey(found[f].path);
    if (!taken.insert(key).second) continue;
    paths[i] = found[f].path;
    placed.insert(i);
  }
  std::vector<size_t> still;
  for (size_t i : lost)
    if (!placed.count(i)) still.push_back(i);
  return still;
}

// A project file that does not end with a line break, or that lacks the last key the writer
// sets (the table filter's "Free Ranges") while it names a writer version, was cut short.
bool EndsEarly(const std::string& path, const CKeyFile& kf) {
  std::string tail;
  if (FILE* f = std::fopen(FsPath(path).string().c_str(), "rb")) {
    if (std::fseek(f, -1, SEEK_END) == 0) {
      const int c = std::fgetc(f);
      if (c != EOF) tail = static_cast<char>(c);
    }
    std::fclose(f);
  }
  if (tail != "\n") return true;
  const std::string absent = "\x01";
  return kf.GetString(kHeaderSection, "Kalviro_Version", absent) != absent &&
         kf.GetString("Filters_OTDR_Tab", "Free Ranges", absent) == absent;
}

} // namespace

namespace {

enum class ProjectHeader { kUnreadable, kNone, kKeyFile, kOldFormat };

// Which reader a file's first bytes name.
ProjectHeader ProjectHeaderOf(const std::string& path) {
  FILE* f = std::fopen(FsPath(path).string().c_str(), "rb");
  if (!f) return ProjectHeader::kUnreadable;
  char head[24] = {};
  const size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  if (n >= 23 && std::memcmp(head, "[Orvanta_KLIII_PrjFile]", 23) == 0) return ProjectHeader::kKeyFile;
  if (n == 24 && strnlen(head, 24) < 24 && std::strcmp(head, kOldHeader) == 0)
    return ProjectHeader::kOldFormat;
  return ProjectHeader::kNone;
}

} // namespace

bool IsUnrecognisedProjectFile(const std::string& path) {
  return ProjectHeaderOf(path) == ProjectHeader::kNone;
}

void ReportDamagedProject(const std::string& path) { RefuseDamaged(path); }

bool CProject::Open(const std::string& path, ProgressSink* progress) {
  if (path.empty()) return false;
  filePath = path;
  bool result = false;
  switch (ProjectHeaderOf(path)) {
    case ProjectHeader::kKeyFile: result = ReadKeyFile(path, progress); break;
    case ProjectHeader::kOldFormat: result = ReadOldFormat(path, progress); break;
    default: return false;
  }
  if (result) {
    LoadAllFiles(progress);
    if (!templateA && !files.empty()) SetTemplateTraceA(files.front());
  }
  return result;
}

bool CProject::ReadKeyFile(const std::string& path, ProgressSink* progress) {
  if (path.empty() || !FileExists(path)) return false;
  CKeyFile kf(4);
  if (!kf.Open(path, false, false, false, false)) return false;
  // A file cut short keeps what was read; its last, partial entry is left out.
  const bool endsEarly = EndsEarly(path, kf);
  filter.Load(kf);

  versionText = kf.GetString(kHeaderSection, "Kalviro_Version", "");
  label = GetText(kf, kHeaderSection, "Proj_Name", "");
  const std::string storedPath = kf.GetString(kHeaderSection, "Proj_File_Name", "");
  if (storedPath.empty()) return RefuseDamaged(path);
  filePath = path;  // the path being read wins over the stored one
  // A time that cannot be read keeps the default (now).
  int64_t t = 0;
  if (ParseLocalTime(kf.GetString(kHeaderSection, "Proj_Creation_Time", ""), &t)) info.StartTime = t;
  creationTime = info.StartTime;
  if (ParseLocalTime(kf.GetString(kHeaderSection, "Proj_End_Time", ""), &t)) info.EndTime = t;
  const std::string folder = FolderOf(path);
  auto exactPath = [&](const std::string& key, const std::string& stored) {
    return ExactText(PercentDecode(kf.GetString(kUnicodePathsSection, key, "")), stored);
  };

  // Custom folders first: the file entries' locations are checked against them. Only the
  // old two-way names become "AB"; a folder such as "Trecho Sul" keeps its name.
  decltype(folderTables) tables;
  std::map<std::string, std::string> ownCodes;  // stored folder name -> its code
  for (int m = 0; m < kModuleKinds; ++m) {
    for (int n = 0;; ++n) {
      const std::string v =
          GetText(kf, "Custom_Folders", Format("%s%d", kModulePrefixes[m], n), "");
      if (v.empty()) break;
      const size_t comma = v.rfind(',');
      if (comma == std::string::npos) {
        if (endsEarly) break;
        return RefuseDamaged(path);
      }
      const std::string stored = v.substr(0, comma);
      std::string code = stored;
      const int32_t kind = AToI(v.substr(comma + 1));
      if (m == kModuleOtdr && ReadAsTwoWayFolder(code)) code = "AB";
      tables[m].emplace(code, kind);  // the first value of a code stays
      ownCodes.emplace(stored, code);
    }
  }

  locationAName = kf.GetString("Internal_Use", "Location_A", "A");
  if (locationAName != "A") locationAName = "A";
  locationBName = kf.GetString("Internal_Use", "Location_B", "B");
  if (locationBName != "B") locationBName = "B";
  const std::string templatePathA =
      exactPath("TemplateTraceA", kf.GetString("Internal_Use", "TemplateTraceA", ""));
  const std::string templatePathB =
      exactPath("TemplateTraceB", kf.GetString("Internal_Use", "TemplateTraceB", ""));
  fibersPerBundle = kf.GetInt("Internal_Use", "FibersPerBundle", 0);
  totalFolders = static_cast<int16_t>(kf.GetInt("Internal_Use", "TotalFolders", 0));
  totalFibers = static_cast<int16_t>(kf.GetInt("Internal_Use", "TotalFibers", 3));
  if (totalFibers == 0) totalFibers = 3;
  totalTraces = static_cast<int16_t>(kf.GetInt("Internal_Use", "TotalTraces", 0));
  leadoutA = kf.GetInt("Internal_Use", "LeadoutA", 0);
  leadoutB = kf.GetInt("Internal_Use", "LeadoutB", 0);

  const char* pi = "Proj_Info";
  info.Operator = GetText(kf, pi, "Operator", "");
  info.Company = GetText(kf, pi, "Company", "");
  info.InternalProjId = GetText(kf, pi, "Internal_Proj_Id", "");
  info.OrderNumber = GetText(kf, pi, "Order_Number", "");
  info.ContactName = GetText(kf, pi, "Contact_Name", "");
  info.ContactAddress = DecodeMultiLine(GetText(kf, pi, "Contact_Address", ""));
  info.ContactPhone = GetText(kf, pi, "Contact_Phone", "");
  info.ContactMobile = GetText(kf, pi, "Contact_Mobile", "");
  info.ContactEmail = GetText(kf, pi, "Contact_Email", "");
  info.CableManufacturer = GetText(kf, pi, "Cable_Manufacturer", "");
  info.CableType = GetText(kf, pi, "Cable_Type", "");
  info.CableLength = kf.GetInt(pi, "Cable_Length", 0);
  info.NumSplices = kf.GetInt(pi, "Num_Splices", 0);
  info.NumConnectors = kf.GetInt(pi, "Num_Connectors", 0);
  info.LocationStart = GetText(kf, pi, "Location_Start", "");
  info.LocationStop = GetText(kf, pi, "Location_Stop", "");
  info.NumBundles = kf.GetInt(pi, "Num_Bundles", 0);
  info.NumFibersBundle = kf.GetInt(pi, "Num_Fibers_Bundle", 0);
  info.NumTotalFibers = kf.GetInt(pi, "Num_Total_Fibers", 0);
  info.LeadInLength = kf.GetInt(pi, "Lead_In_Length_M", 0);
  info.LeadOutLength = kf.GetInt(pi, "Lead_Out_Length_M", 0);
  if (!ParseReal(kf.GetString(pi, "Fiber_Attn_1550_Real", ""), &info.FiberAttn1550))
    info.FiberAttn1550 = static_cast<float>(kf.GetInt(pi, "Fiber_Attn_1550", 0) * 0.001);
  if (!ParseReal(kf.GetString(pi, "Max_Splice_Loss_Real", ""), &info.MaxSpliceLoss))
    info.MaxSpliceLoss = static_cast<float>(kf.GetInt(pi, "Max_Splice_Loss", 0) * 0.001);
  info.MaxNumSplices = kf.GetInt(pi, "Max_Num_Splices", 0);
  info.ContactFax = GetText(kf, pi, "Contact_Fax", "");
  info.LooseFibers = kf.GetInt(pi, "Loose_Fibers", 0) != 0 ? 1 : 0;
  info.ProjectName = GetText(kf, pi, "Project_Name", "");

  // Trace files. Entries are checked before any file object is made, so a damaged file
  // leaves the project untouched.
  std::vector<FileEntry> entries;
  for (int n = 0;; ++n) {
    const std::string key = Format("File%d", n);
    const std::string v = GetText(kf, "Files", key, "");
    if (v.empty()) break;
    if (entries.size() >= kMaxProjectTraces) return RefuseDamaged(path);
    FileEntry e;
    const int32_t kind = AToI(v);
    const auto& table = (kind >= 0 && kind < kModuleKinds) ? tables[kind] : tables[0];
    if (!ParseFileEntry(v, table, &e)) {
      if (endsEarly) break;
      return RefuseDamaged(path);
    }
    e.path = exactPath(key, e.path);
    entries.push_back(std::move(e));
  }
  folderTables = std::move(tables);
  std::vector<std::string> paths;
  for (const FileEntry& e : entries) paths.push_back(e.path);
  const std::vector<size_t> missing = RelocateMovedFiles(folder, paths);
  AppContext& app = AppContext::Get();
  for (size_t n = 0; n < entries.size(); ++n) {
    const FileEntry& e = entries[n];
    auto* file = new CKLFile();
    file->moduleKind = static_cast<int16_t>(e.moduleKind);
    file->location = LocationCodeOf(e.location, ownCodes);
    file->fibre = e.fibre;
    file->path = paths[n];
    file->savedViewState = e.viewState;
    file->label = FileNameOf(file->path);
    file->owner = this;
    file->SetColor(app.PaletteColor(static_cast<int>(n)));
    // The templates are named by the entries' stored paths.
    if (!templatePathA.empty() && (e.path == templatePathA || file->path == templatePathA) && !templateA)
      templateA = file;
    if (!templatePathB.empty() && (e.path == templatePathB || file->path == templatePathB) && !templateB)
      templateB = file;
    files.push_back(file);
  }

  info.GeneralNotes = DecodeMultiLine(GetText(kf, "Notes", "General", ""));
  info.ContactNotes = DecodeMultiLine(GetText(kf, "Notes", "Contact", ""));
  info.CableNotes = DecodeMultiLine(GetText(kf, "Notes", "Cable", ""));

  if (endsEarly)
    MessageBoxText(Format(LoadStr(IDS_PROJECT_ENDS_EARLY).c_str(), path.c_str()), std::string(),
                   MB_OK | MB_ICONEXCLAMATION);
  std::vector<std::string> missingPaths;
  for (size_t n : missing) missingPaths.push_back(paths[n]);
  ReportMissingFiles(missingPaths);
  if (progress) {
    progress->SetRange(0, static_cast<int>(files.size()) + 4);
    progress->StepIt(std::string());
  }
  return true;
}

void CProject::LoadAllFiles(ProgressSink* progress) {
  const ChecksumQuestionScope oneQuestion;
  for (CKLFile* f : files) {
    if (progress) progress->StepIt(f->path);
    f->Load(false);
    f->LoadEvents(false);
  }
}

void CProject::WriteKeys(CKeyFile& kf) const {
  kf.SetString(kHeaderSection, "Kalviro_Version", AppContext::Get().versionText);
  SetText(kf, kHeaderSection, "Proj_Name", label);
  kf.SetString(kHeaderSection, "Proj_File_Name", filePath);
  kf.SetString(kHeaderSection, "Proj_Path_Kalviro", filePath);
  kf.SetString(kHeaderSection, "Proj_Path_Pelorin", "");
  kf.SetString(kHeaderSection, "Proj_Creation_Time", FormatLocalTime(info.StartTime));
  kf.SetString(kHeaderSection, "Proj_End_Time", FormatLocalTime(info.EndTime));

  kf.SetString("Internal_Use", "Location_A", locationAName);
  kf.SetString("Internal_Use", "Location_B", locationBName);
  if (templateA) kf.SetString("Internal_Use", "TemplateTraceA", templateA->path);
  if (templateB) kf.SetString("Internal_Use", "TemplateTraceB", templateB->path);
  kf.SetInt("Internal_Use", "FibersPerBundle", fibersPerBundle);
  kf.SetInt("Internal_Use", "TotalFolders", totalFolders);
  kf.SetInt("Internal_Use", "TotalFibers", totalFibers);
  kf.SetInt("Internal_Use", "TotalTraces", totalTraces);
  kf.SetInt("Internal_Use", "LeadoutA", leadoutA);
  kf.SetInt("Internal_Use", "LeadoutB", leadoutB);

  const char* pi = "Proj_Info";
  SetText(kf, pi, "Operator", info.Operator);
  SetText(kf, pi, "Company", info.Company);
  SetText(kf, pi, "Internal_Proj_Id", info.InternalProjId);
  SetText(kf, pi, "Order_Number", info.OrderNumber);
  SetText(kf, pi, "Contact_Name", info.ContactName);
  SetText(kf, pi, "Contact_Address", EncodeMultiLine(info.ContactAddress));
  SetText(kf, pi, "Contact_Phone", info.ContactPhone);
  SetText(kf, pi, "Contact_Mobile", info.ContactMobile);
  SetText(kf, pi, "Contact_Email", info.ContactEmail);
  SetText(kf, pi, "Cable_Manufacturer", info.CableManufacturer);
  SetText(kf, pi, "Cable_Type", info.CableType);
  kf.SetInt(pi, "Cable_Length", info.CableLength);
  kf.SetInt(pi, "Num_Splices", info.NumSplices);
  kf.SetInt(pi, "Num_Connectors", info.NumConnectors);
  SetText(kf, pi, "Location_Start", info.LocationStart);
  SetText(kf, pi, "Location_Stop", info.LocationStop);
  kf.SetInt(pi, "Num_Bundles", info.NumBundles);
  kf.SetInt(pi, "Num_Fibers_Bundle", info.NumFibersBundle);
  kf.SetInt(pi, "Num_Total_Fibers", info.NumTotalFibers);
  kf.SetInt(pi, "Lead_In_Length_M", info.LeadInLength);
  kf.SetInt(pi, "Lead_Out_Length_M", info.LeadOutLength);
  kf.SetInt(pi, "Fiber_Attn_1550", ScaledToInt(info.FiberAttn1550));
  kf.SetInt(pi, "Max_Splice_Loss", ScaledToInt(info.MaxSpliceLoss));
  kf.SetInt(pi, "Max_Num_Splices", info.MaxNumSplices);
  // Fields the thousandths and the Part's keys cannot hold, after them.
  kf.SetString(pi, "Fiber_Attn_1550_Real", RealText(info.FiberAttn1550));
  kf.SetString(pi, "Max_Splice_Loss_Real", RealText(info.MaxSpliceLoss));
  SetText(kf, pi, "Contact_Fax", info.ContactFax);
  kf.SetInt(pi, "Loose_Fibers", info.LooseFibers);
  SetText(kf, pi, "Project_Name", info.ProjectName);

  for (size_t n = 0; n < files.size(); ++n) {
    const CKLFile* f = files[n];
    const int view = f->inGraphView ? 2 : (f->inTableView ? 1 : 0);
    SetText(kf, "Files", Format("File%zu", n),
            Format("%d,%s,%d,%s,%d", f->moduleKind, f->location.c_str(), f->fibre, f->path.c_str(),
                   view));
  }
  for (int m = 0; m < kModuleKinds; ++m) {
    int n = 0;
    for (const auto& [code, kind] : folderTables[m])
      SetText(kf, "Custom_Folders", Format("%s%d", kModulePrefixes[m], n++),
              Format("%s,%d", code.c_str(), kind));
  }
  SetText(kf, "Notes", "General", EncodeMultiLine(info.GeneralNotes));
  SetText(kf, "Notes", "Contact", EncodeMultiLine(info.ContactNotes));
  SetText(kf, "Notes", "Cable", EncodeMultiLine(info.CableNotes));
  filter.Save(kf);

  auto keepExact = [&](const std::string& key, const std::string& path) {
    if (!FitsCodePage(path)) kf.SetString(kUnicodePathsSection, key, PercentEncode(path));
  };
  if (templateA) keepExact("TemplateTraceA", templateA->path);
  if (templateB) keepExact("TemplateTraceB", templateB->path);
  for (size_t n = 0; n < files.size(); ++n) keepExact(Format("File%zu", n), files[n]->path);
}

void CProject::ReportMissingFiles(const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  // Ten paths at most, then one ". . ." for each of up to three more.
  std::string list;
  for (size_t i = 0; i < paths.size() && i < 13; ++i) list += i < 10 ? paths[i] + "\n" : ". . .\n";
  MessageBoxText(Format(LoadStr(IDS_FILE_NOT_FOUND).c_str(), (":\n" + list).c_str()),
                 std::string(), MB_OK | MB_ICONEXCLAMATION, 200017);
}

namespace {

// The project save-as dialog; false when cancelled.
bool ChooseProjectPath(std::string* out) {
  FileDialogRequest req;
  req.save = true;
  req.defaultExt = "prv";
  req.flags = OFN_OVERWRITEPROMPT | OFN_READONLY_HIDDEN;
  req.filter = "Project Files (*.prv)|*.prv|All files (*.*)|*.*||";
  const auto chosen = GetPrompts().FileDialog(req);
  if (!chosen || chosen->path.empty()) return false;
  *out = chosen->path;
  return true;
}

} // namespace

bool CProject::Save(const std::string& path) {
  if (!path.empty() && path != filePath) return WriteTo(path, true);
  if (path.empty() && filePath.empty()) {
    std::string chosen;
    if (!ChooseProjectPath(&chosen)) return false;
    return WriteTo(chosen, true);
  }
  return WriteTo(filePath, false);
}

bool CProject::WriteTo(const std::string& target, bool newPath) {
  AppHooks& hooks = AppContext::Get().Hooks();
  filePath = target;
  if (newPath) {
    label = FileNameOf(WithoutExtension(filePath));
    if (treeItem) hooks.SetTreeItemText(this, label);
    hooks.AddRecentProject(filePath);
  } else if (oldFormat) {
    if (MessageBoxId(IDS_OLD_PROJECT_SAVE, MB_YESNO | MB_ICONEXCLAMATION) != IDYES) return false;
  }
  // The old file stays until the new one is completely written (the key file replaces it).
  CKeyFile kf(4);
  kf.Create(filePath, true);
  WriteKeys(kf);
  for (;;) {
    if (kf.Write(false) != CKeyFile::kError) break;
    const std::string text =
        LoadStr(IDS_FILE_WRITE_FAILED) + filePath + LoadStr(IDS_FILE_READ_ONLY_HINT);
    if (MessageBoxText(text, LoadStr(IDS_FILE_IO_ERROR), MB_RETRYCANCEL | MB_ICONEXCLAMATION) !=
        IDRETRY)
      return false;
  }
  SetModified(false);
  hooks.UpdateAllViews(1);
  return true;
}

bool CProject::SaveAs(const std::string& path) {
  // The project keeps its path until a new one is chosen: a cancelled dialog loses nothing.
  std::string target = path;
  if (target.empty() && !ChooseProjectPath(&target)) return false;
  return WriteTo(target, true);
}

} // namespace kalviro
