/*
 * Turns the finished wizard pages into a project object, its folder tree, copies of the traces and
 * a project file. OnNewProjectWizard primes the automatic page, runs the sheet and hands the pages
 * to BuildNewProject, which calls CreateProjectFolders before it copies anything. The project view
 * settings are shared state: they fill the automatic page at the start and take the user's choices
 * back during the build. Until the application has taken the project as active, the code here owns
 * it and must free it.
 */
#include "projects/dialogs/NewProject.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <memory>
#include <system_error>

#include "otdr/ui/busy.h"
#include "model/KLFile.h"
#include "model/Project.h"
#include "model/AppContext.h"
#include "base/PathUtil.h"
#include "base/Profile.h"
#include "base/Prompts.h"
#include "base/StrUtil.h"
#include "base/StringTable.h"
#include "services/AppServices.h"
#include "viewbase/ViewHints.h"
#include "viewbase/ViewBase.h"
#include "widgets/DialogUtil.h"
#include "widgets/Help.h"
#include "projects/dialogs/WizardPages.h"
#include "services/ProjectViewOps.h"

namespace kalviro {
namespace fs = std::filesystem;

namespace {
constexpr int kMsgCopyFailed = 920, kMsgNoFolder = 798, kModuleFolder = 832, kMeasured = 558;

// Success is read from is_directory and not from create_directory, which returns false for a
// folder that is already there. Only the last path component is made, so the parent must exist.
bool MakeFolder(const std::string& path) {
  std::error_code ec;
  fs::create_directory(FsPath(path), ec);
  return fs::is_directory(FsPath(path), ec);
}
} // namespace

void PrimeAutoPage(CProjectWizardPage2_Auto& page) {
  const ProjectViewSettings& s = GetProjectViewSettings();
  page.IncludeSubDirs = s.useSubfolders;
  page.SourceDir = s.startDirectory;
  Profile& p = Profile::App();
  // The direction ids come from the profile and not from the view settings, with B and A when no
  // entry is stored.
  page.DirectionIdB = p.GetString("ProjectView", "AutoCreateDirB", "B");
  page.DirectionIdA = p.GetString("ProjectView", "AutoCreateDirA", "A");
  page.NameMask = s.fileMask;
  page.ExtMask = s.extMask;
}

bool CreateProjectFolders(const CProject& project, const std::string& baseDir) {
  std::string base = baseDir;
  MakeFolder(base);
  std::error_code ec;
  if (!fs::is_directory(FsPath(base), ec)) {
    MessageBoxText(LoadStr(kMsgNoFolder) + "\n" + base, "", MB_OK);
    return false;
  }
  // BuildNewProject passes a base that already ends in a separator; this serves callers that do
  // not.
  if (!IsPathSeparator(base.back())) base += kPathSep;
  const std::string measured = LoadStr(kMeasured);
  // When one of the module folders cannot be made, the ones after it are not tried, yet the result
  // is still true. Copying a trace creates its missing parent folders later.
  if (AppContext::Get().IsOtdrModuleShown()) {
    const std::string module = base + LoadStr(kModuleFolder);
    const std::string branch = module + kPathSep + measured;
    // The direction folders follow the project's direction names, as the trace paths do.
    if (MakeFolder(module) && MakeFolder(branch)) {
      if (MakeFolder(branch + kPathSep + project.directionIdA))
        MakeFolder(branch + kPathSep + project.directionIdB);
    }
  }
  return true;
}

// The unique_ptr frees the half-built project on both early returns, and release at the end passes
// it to the caller. The view settings are written before those returns, so they keep the new
// values even when the result is null.
CProject* BuildNewProject(CProjectWizardPage1& first, CProjectWizardPageFolders& folders,
                          CProjectWizardPage2_Manual& manual, CProjectWizardPage2_Auto& autoPage) {
  AppContext& ctx = AppContext::Get();
  ProjectViewSettings& settings = GetProjectViewSettings();
  otdr::ui::WaitCursor wait;
  // 5-7.
  auto project = std::make_unique<CProject>();
  project->SetDefaults();
  project->info.SetDefaults();
  settings.useSubfolders = autoPage.IncludeSubDirs;
  project->label = first.ProjectName;
  project->info.ProjectName = first.ProjectName;
  // 8, 9.
  std::string base = first.ProjectDir;
  if (base.empty() || !IsPathSeparator(base.back())) base += kPathSep;
  settings.baseDirectory = base;
  project->creationTime = static_cast<int64_t>(std::time(nullptr));
  settings.fileMask = autoPage.NameMask;
  settings.extMask = autoPage.ExtMask;
  // 10, 11.
  project->locationAName = "A";
  project->locationBName = "B";
  project->fibersPerBundle = first.Bundles ? first.FibersPerBundle : 0;
  // 12.
  project->totalFolders = 2;
  if (first.CustomDirs) {
    // The kind is an index into folderTables, so a value outside its range has to be skipped.
    for (const auto& [name, kind] : folders.CustomFolders)
      if (kind >= 0 && kind < kModuleKinds) project->folderTables[static_cast<size_t>(kind)][name] = kFolderCustom;
    // Two is the base count: three custom folders give 5.
    project->totalFolders = static_cast<int16_t>(2 + folders.CustomFolders.size());
  }
  // 13.
  int32_t fibres = first.AssignmentType == 0
                       ? manual.ScanDirectory(autoPage.SourceDir, autoPage.IncludeSubDirs)
                       : manual.NumFibers;
  // An empty scan or count still gives one fibre. The project's field is 16 bits wide, so 40000 is
  // stored there as 32767, while AutoAssign gets the full number.
  if (fibres <= 0) fibres = 1;
  project->totalFibers = static_cast<int16_t>(std::min(fibres, 32767));
  // 14.
  project->info.StartTime = project->creationTime;
  settings.startDirectory = autoPage.SourceDir;
  project->directionIdA = autoPage.DirectionIdA;
  project->directionIdB = autoPage.DirectionIdB;
  GetProgramVersion(project->versionText);
  // 15.
  if (first.AssignmentType == 0)
    manual.AutoAssign(autoPage.SourceDir, autoPage.IncludeSubDirs, fibres, autoPage.DirectionIdA,
                      autoPage.DirectionIdB);
  // 16, 17.
  if (manual.LastAssigned < 0) return nullptr;
  if (!CreateProjectFolders(*project, base)) return nullptr;

  // 18-24.
  std::vector<std::string> failed;
  std::vector<CKLFile*> failedFiles;
  int created = 0;
  // LastAssigned is the index of the last row in use, so 0 means one row.
  for (int i = 0; i <= manual.LastAssigned && i < CProjectWizardPage2_Manual::kEntries; ++i) {
    TraceAssignment& entry = manual.Assignments[static_cast<size_t>(i)];
    if (entry.ModuleKind == -1 || entry.SourcePath.empty() || entry.Folder.empty() || entry.Fiber == -1)
      continue;
    auto* file = new CKLFile;
    file->moduleKind = static_cast<int16_t>(entry.ModuleKind);
    file->label = FileNameOf(entry.SourcePath);
    std::string location = entry.Folder;
    // The displayed names are mapped to the fixed "A" and "B" that the project's location names
    // hold; a custom folder name stays as it is.
    if (location == LoadStr(IDS_LOCATION_A) || location.empty()) location = "A";
    else if (location == LoadStr(IDS_LOCATION_B)) location = "B";
    file->location = location;
    file->path = CProjectWizardPage2_Manual::BuildAssignedTracePath(
        base, entry.ModuleKind, true, location, file->label, true, project.get());
    // Rows with -1 were skipped above; a 0 becomes fibre 1.
    file->fibre = entry.Fiber <= 0 ? 1 : entry.Fiber;
    file->savedViewState = 0;
    file->owner = project.get();
    // The colour follows the count of files made and not the row, so skipped rows use up no
    // palette entry.
    file->color = ctx.PaletteColor(created);
    ++created;
    project->files.push_back(file);
    std::error_code ec;
    const fs::path source = FsPath(entry.SourcePath);
    if (fs::exists(source, ec) && !fs::is_directory(source, ec)) {
      bool copied = false;
      if (!file->path.empty()) {
        const fs::path target = FsPath(file->path);
        fs::create_directories(target.parent_path(), ec);
        // An error from making the folders is dropped, because copy_file fails by itself when the
        // target folder is missing.
        ec.clear();
        copied = fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec) && !ec;
        if (copied)
          fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write,
                          fs::perm_options::add, ec);
      }
      if (!copied) {
        // The original path must be noted before the row's SourcePath is replaced below, or the
        // message would name the target.
        failed.push_back(entry.SourcePath);
        failedFiles.push_back(file);
      }
      entry.SourcePath = file->path;
      file->Load(true);
    }
  }
  // 25.
  if (!failed.empty()) {
    std::string text = LoadStr(kMsgCopyFailed) + "\n";
    for (const std::string& path : failed) text += "\t" + path + "\n";
    MessageBoxText(text, "", MB_OK);
  }
  // 26-29.
  project->totalTraces = static_cast<int16_t>(std::min(created, 32767));
  project->filePath = base + first.ProjectName + ".prv";
  if (!project->files.empty() && !project->templateA) {
    // The template is the first file in row order whose copy did not fail.
    for (CKLFile* f : project->files)
      if (std::find(failedFiles.begin(), failedFiles.end(), f) == failedFiles.end()) {
        project->SetTemplateTraceA(f);
        break;
      }
  }
  // Saved last, so that the file holds the traces, the counts and the template.
  project->Save(project->filePath);
  return project.release();
}

void OnNewProjectWizard(AppServices* app, QWidget* parent) {
  CProjectWizardPage1 first;
  CProjectWizardPageFolders folders;
  CProjectWizardPage2_Manual manual;
  CProjectWizardPage2_Auto autoPage;
  CWizardSheet sheet(32, parent);
  sheet.AddPage(&first);
  sheet.AddPage(&folders);
  sheet.AddPage(&manual);
  sheet.AddPage(&autoPage);
  PrimeAutoPage(autoPage);
  if (sheet.DoModal() != IDOK) return;
  CProject* project = BuildNewProject(first, folders, manual, autoPage);
  // Without an application nobody can take the project over, so the object is freed; its folder
  // and file stay on disk.
  if (!project || !app) {
    delete project;
    return;
  }
  otdr::ui::WaitCursor wait;
  app->SetActiveProject(project);
  // Whether the project was accepted shows only in the context's activeProject. If it is another
  // one, this function still owns the new project; past this point it must not delete it.
  if (AppContext::Get().activeProject != project) {
    delete project;
    return;
  }
  ProjectViewOps* view = app->ProjectView();
  if (view) view->InsertProject(project);
  if (project->templateA && view) view->AddFileToViews(project->templateA, true, true, true);
  app->AddRecentProject(project->filePath);
  app->UpdateAllViews(HINT_ALL);
}

} // namespace kalviro
