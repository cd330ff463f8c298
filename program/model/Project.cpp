/*
 * Holds the in-memory side of a project: its defaults, the trace files it owns, the template
 * traces, partner search and sorting, along with the view settings shared by the whole process.
 * The template pointers refer to trace objects without owning them, so deleting files must also
 * reset them. Changes that the user sees are passed to the application through the hooks of
 * AppContext. The multi-line text helpers at the end serve the project file reader and writer.
 */
#include "model/Project.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "model/AppContext.h"
#include "base/PathUtil.h"
#include "base/Profile.h"
#include "base/StrUtil.h"
#include "base/StringTable.h"
#include "model/KLFile.h"
#include "model/OndrixImports.h"

namespace kalviro {

ProjectViewSettings& GetProjectViewSettings() {
  static ProjectViewSettings settings;
  return settings;
}

// Setting loaded last marks the shared settings as filled: later projects then skip the profile,
// and SaveProjectViewSettings may write.
void CProject::LoadProjectViewSettings() {
  ProjectViewSettings& s = GetProjectViewSettings();
  Profile& p = Profile::App();
  s.baseDirectory = p.GetString("ProjectView", "AutoCreateStartDir", "");
  s.startDirectory = s.baseDirectory;
  s.fileMask = p.GetString("ProjectView", "AutoFileMask", ">????????");
  s.extMask = p.GetString("ProjectView", "AutoFileMaskExt", "%%%");
  s.useSubfolders = p.GetInt("ProjectView", "AutoCreateUseSubDirs", 0) != 0;
  s.loaded = true;
}

void CProject::SaveProjectViewSettings() {
  const ProjectViewSettings& s = GetProjectViewSettings();
  // Without a prior load the struct holds only built-in defaults, which would overwrite the user's
  // stored values.
  if (!s.loaded) return;
  Profile& p = Profile::App();
  p.WriteString("ProjectView", "AutoCreateStartDir", s.startDirectory);
  p.WriteString("ProjectView", "AutoFileMask", s.fileMask);
  p.WriteString("ProjectView", "AutoFileMaskExt", s.extMask);
  p.WriteInt("ProjectView", "AutoCreateUseSubDirs", s.useSubfolders ? 1 : 0);
}

CProject::CProject() {
  image = expandedImage = selectedImage = expandedSelectedImage = 0;
  if (!GetProjectViewSettings().loaded) LoadProjectViewSettings();
}

CProject::~CProject() { DeleteAllFiles(); }

// The application's current trace is reset before its object is deleted, and both templates
// afterwards, so none of these pointers outlives the files.
void CProject::DeleteAllFiles() {
  AppContext& app = AppContext::Get();
  for (CKLFile* f : files) {
    if (app.currentTrace == f) app.currentTrace = nullptr;
    delete f;
  }
  files.clear();
  templateA = templateB = nullptr;
}

int CProject::GetTreeImage() const { return AppContext::Get().activeProject == this ? 1 : 0; }

void CProject::SetDefaults() {
  label = LoadStr(IDS_DEFAULT_PROJECT);
  creationTime = static_cast<int64_t>(std::time(nullptr));
  totalFolders = 2;
  totalFibers = 3;
  totalTraces = 0;
  leadoutA = leadoutB = 0;
  defaultFolderName = LoadStr(IDS_DEFAULT_FOLDER);
  directionIdA = "A";
  directionIdB = "B";
  locationAName = "A";
  locationBName = "B";
  versionText = AppContext::Get().versionText;
  filter.SetDefaults();
}

// Differs from SetDefaults in using one fibre and the browse folder's name as location A;
// locationBName and filter keep their values.
void CProject::SetBrowserDefaults() {
  label = LoadStr(IDS_BROWSE_PROJECT);
  creationTime = static_cast<int64_t>(std::time(nullptr));
  totalFolders = 2;
  totalFibers = 1;
  totalTraces = 0;
  leadoutA = leadoutB = 0;
  defaultFolderName = LoadStr(IDS_DEFAULT_FOLDER);
  directionIdA = "A";
  directionIdB = "B";
  locationAName = LoadStr(IDS_BROWSE_FOLDER);
  versionText = AppContext::Get().versionText;
}

// The title is refreshed only on a real change. When nothing changes, the current value is also
// the previous one.
bool CProject::SetModified(bool value) {
  if (value == modified) return modified;
  const bool previous = modified;
  modified = value;
  AppContext::Get().Hooks().UpdateTitle();
  return previous;
}

void CProject::RedrawItem(CTreeItem* item) {
  if (item && item->treeItem) AppContext::Get().Hooks().RedrawTreeItem(item);
}

// Null means choose: the first file at locationAName is taken, and without one the present
// template stays and null is returned. Otherwise returns the template that was replaced.
CKLFile* CProject::SetTemplateTraceA(CKLFile* file) {
  AppContext& app = AppContext::Get();
  if (!file) {
    for (CKLFile* f : files)
      if (f->location == locationAName) { file = f; break; }
    if (!file) return nullptr;
    app.Hooks().CreateTemplateTrace(this, file, -1);
  }
  // The old trace is unset before the new one is set. If both are the same file, the reverse order
  // would end with it unset.
  CKLFile* previous = templateA;
  if (previous && previous->Handle())
    OTDRSetTemplateTrace(previous->Handle(), 0, 0);
  templateA = file;
  if (file->Handle())
    OTDRSetTemplateTrace(file->Handle(), 1, static_cast<uint32_t>(file->eventFindTolerance));
  if (previous && previous != file) RedrawItem(previous);
  RedrawItem(file);
  app.Hooks().InvalidateTree();
  return previous;
}

// Unlike template A, null changes nothing here and no library call is made; only the pointer and
// the tree display change.
CKLFile* CProject::SetTemplateTraceB(CKLFile* file) {
  if (!file) return nullptr;
  CKLFile* previous = templateB;
  templateB = file;
  if (previous && previous != file) RedrawItem(previous);
  RedrawItem(file);
  AppContext::Get().Hooks().InvalidateTree();
  return previous;
}

// Bit 1 clears A and bit 2 clears B, so 3 clears both. Only the pointers are reset.
void CProject::ClearTemplateTrace(int bits) {
  if (bits & 1) templateA = nullptr;
  if (bits & 2) templateB = nullptr;
}

void CProject::FindFileRecursive(std::string& found, const std::string& folder,
                                 const std::string& name) {
  if (!DirectoryExists(folder) || name.empty()) return;
  std::string wanted = FileNameOf(name);
  while (!wanted.empty() && IsPathSeparator(wanted.front())) wanted.erase(0, 1);
  while (!wanted.empty() && IsPathSeparator(wanted.back())) wanted.pop_back();
  // A name made up only of separators empties found, whereas an ordinary miss leaves it alone.
  if (wanted.empty()) {
    found.clear();
    return;
  }
  namespace fs = std::filesystem;
  std::error_code ec;
  // The error_code forms end the scan of an unreadable folder instead of throwing, so the caller's
  // search goes on.
  for (auto it = fs::directory_iterator(FsPath(folder), ec);
       !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string entryName = it->path().filename().string();
    std::error_code sec;
    // Status of the entry itself, not its target: a link to a folder must not count as a folder,
    // or a link to a parent could recurse without end.
    const fs::file_status own = it->symlink_status(sec);
    if (fs::is_directory(own)) {
      FindFileRecursive(found, JoinPath(folder, entryName), name);
      continue;
    }
    if (fs::is_symlink(own) && fs::is_directory(it->status(sec))) continue;  // not followed
    if (StrICmp(entryName, wanted) == 0) {
      found = JoinPath(folder, entryName);
      return;
    }
  }
}

// The partner is the same fibre measured from the other end at the same WaveLength: fibre 12 at
// "A" pairs with fibre 12 at "B". Fibre -1 has no partner, and the first match in list order wins.
CKLFile* CProject::FindPartnerFile(CKLFile* file) const {
  if (!file) return nullptr;
  std::string partner;
  if (StrICmp(file->location, "A") == 0) partner = "B";
  else if (StrICmp(file->location, "B") == 0) partner = "A";
  if (file->fibre == -1) return nullptr;
  for (CKLFile* f : files)
    if (f != file && f->fibre == file->fibre && StrICmp(f->location, partner) == 0 &&
        f->parameters.WaveLength == file->parameters.WaveLength)
      return f;
  return nullptr;
}

void CProject::SortFiles(int kind) {
  if (files.empty()) return;
  // The comparison takes its key from this static member, so it must be set before sorting and is
  // shared by all projects. std::sort may reorder files with equal keys.
  CKLFile::sortKind = kind;
  std::sort(files.begin(), files.end(), CKLFile::CompareSortKeys);
}

std::string EncodeMultiLine(std::string text) {
  // Marks already in the text go first, or they would be read back as line breaks. "\r\n" is
  // replaced before "\n", since otherwise its "\r" would be left behind.
  StrRemoveChar(text, '\x01');
  StrReplaceAll(text, "\r\n", "\x01");
  StrReplaceAll(text, "\n", "\x01");
  return text;
}

// Every mark becomes "\r\n", so a text entered with plain "\n" comes back with "\r\n".
std::string DecodeMultiLine(std::string text) {
  StrReplaceAll(text, "\x01", "\r\n");
  return text;
}

} // namespace kalviro
