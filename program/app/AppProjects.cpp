// The open projects, the current trace, the recent lists and the application's commands.
#include <QApplication>

#include <algorithm>

#include "model/KLFile.h"
#include "model/Project.h"
#include "projects/view/ProjectView.h"
#include "base/PathUtil.h"
#include "base/Prompts.h"
#include "base/StrUtil.h"
#include "base/StringTable.h"
#include "base/CommandIds.h"
#include "app/MainFrame.h"
#include "app/OtdrApp.h"
#include "app/OtdrDoc.h"
#include "widgets/ProgressWindow.h"
#include "viewbase/ViewHints.h"
#include "services/ProjectViewOps.h"
#include "viewbase/ViewBase.h"

namespace kalviro {
namespace {

// The list is the application's shared one, returned by reference, so adding and erasing here is
// seen everywhere. It holds plain pointers: erasing an entry does not free the project, and
// whoever erases it must also delete it.
std::vector<CProject*>& Projects() { return AppContext::Get().openProjects; }

// The first shown module of OTDR, WDM, PMD, FM, else PM.
int16_t FirstShownModule() {
  const auto& shown = AppContext::Get().moduleShown;
  // Only the first four modules are tested. PM is the fallback and is returned even when it is not
  // shown itself.
  for (int16_t k = 0; k < 4; ++k)
    if (shown[static_cast<size_t>(k)]) return k;
  return kModulePm;
}

// Asks whether the modified items of these projects may be discarded, saving those the user
// keeps. onlyTraces leaves the projects' own changes out of the question.
bool MayDiscard(const std::vector<CProject*>& projects, bool onlyTraces) {
  // Everything modified is collected first, so that the user gets one question for all of it
  // rather than one per item.
  std::vector<CProject*> dirtyProjects;
  std::vector<CKLFile*> dirtyFiles;
  for (CProject* p : projects) {
    if (!p) continue;
    if (!onlyTraces && p->IsModified()) dirtyProjects.push_back(p);
    for (CKLFile* f : p->files)
      if (f && f->IsModified()) dirtyFiles.push_back(f);
  }
  // With nothing modified the answer is yes and no box appears.
  if (dirtyProjects.empty() && dirtyFiles.empty()) return true;
  std::string list;
  for (CProject* p : dirtyProjects) list += "\tProjeto: " + p->label + "\n";
  for (CKLFile* f : dirtyFiles) list += "\tTraço: " + f->label + "\n";
  const int answer = MessageBoxText(
      "Os seguintes itens foram modificados:\n\n" + list + "\nDeseja salvar as alterações?", "",
      MB_YESNOCANCEL | MB_ICONEXCLAMATION);
  // No discards the changes and lets the caller go on. Cancel, or closing the box, gives false,
  // and the caller must then leave the projects as they are.
  if (answer == IDNO) return true;
  if (answer != IDYES) return false;
  // A save that fails or is cancelled keeps everything open.
  for (CKLFile* f : dirtyFiles)
    if (!f->Save("")) return false;
  for (CProject* p : dirtyProjects)
    if (!p->Save("")) return false;
  return true;
}

} // namespace

CProject* COtdrApp::FindOpenProject(const std::string& path) const {
  // The comparison ignores case, so two spellings of one path that differ only in case count as
  // the same open project.
  for (CProject* p : Projects())
    if (StrICmp(p->filePath, path) == 0) return p;
  return nullptr;
}

CProject* COtdrApp::GetOpenProject(int index) const {
  // The sign is tested before the cast, since a negative index would turn into a huge size_t.
  if (index < 0 || index >= static_cast<int>(Projects().size())) return nullptr;
  return Projects()[static_cast<size_t>(index)];
}

CProject* COtdrApp::GetActiveProject() const { return AppContext::Get().activeProject; }

CProject* COtdrApp::SetActiveProject(CProject* project) {
  if (!project) return nullptr;
  AppContext& ctx = AppContext::Get();
  CProject* previous = ctx.activeProject;
  auto& list = Projects();
  // A project already in the list only becomes the active one. Nothing is closed and nothing is
  // asked, and the result is the project that was active before.
  if (std::find(list.begin(), list.end(), project) != list.end()) {
    ctx.activeProject = project;
    UpdateTitle();
    return previous;
  }
  // A project from outside replaces an active project that was never saved.
  if (previous && previous->filePath.empty()) {
    // An empty path means that the project was never saved. Only its modified traces are asked
    // about, not its own changes, and a refusal leaves everything as it was.
    if (!previous->CanClose() || !MayDiscard({previous}, /*onlyTraces=*/true)) return nullptr;
    // Views, current trace and tree item all refer to the old project or its files, so they let go
    // of them before the delete below.
    for (CKLFile* f : previous->files) RemoveFileFromViews(f, true, true, false);
    SetCurrentTrace(nullptr);
    if (ProjectViewOps* pv = ProjectView()) pv->DeleteProjectItem(previous);
    std::erase(list, previous);
    ctx.activeProject = nullptr;
    delete previous;
    // The old pointer is dead by now. The new project takes its place as a result that is not
    // null, which OpenProject reads as accepted.
    previous = project;
  }
  list.push_back(project);
  ctx.activeProject = project;
  UpdateTitle();
  return previous;
}

CProject* COtdrApp::NewEmptyProject() {
  auto* project = new CProject;
  project->SetDefaults();
  if (ProjectViewOps* pv = ProjectView()) pv->InsertProject(project);
  // Added to the list before SetActiveProject, which therefore takes its path for listed projects.
  // In the other order it would try to replace an unsaved active project and could ask the user.
  Projects().push_back(project);
  SetActiveProject(project);
  return project;
}

bool COtdrApp::OpenProject(const std::string& path) {
  // The scope object lives until the function returns, so each early return ends the opening state
  // too.
  const OpeningScope opening(*this);
  // A second copy of an open project is never loaded: the open one becomes active and the views
  // are refreshed.
  if (CProject* open = FindOpenProject(path)) {
    SetActiveProject(open);
    UpdateAllViews(HINT_ALL);
    return true;
  }
  CProgressDlg progress(LoadStr(886), m_pProjectView, false, false);
  auto* project = new CProject;
  if (!project->Open(path, &progress)) {
    delete project;
    progress.hide();  // nothing is opening any more while the user reads why
    if (IsUnrecognisedProjectFile(path)) ReportDamagedProject(path);
    return false;
  }
  if (!SetActiveProject(project)) {
    delete project;
    return false;
  }
  ProjectViewOps* pv = ProjectView();
  if (pv) {
    pv->SetCleanAfterBuild(true);
    pv->InsertProject(project);
  }
  // Reached only after a successful load, so a file that failed to open does not enter the recent
  // list.
  m_RecentProjects.Add(QString::fromStdString(path));
  if (project->templateA && pv) pv->AddFileToViews(project->templateA, true, true, true);
  // Showing the template and building the tree are no change of the project.
  project->SetModified(false);
  // A project without traces is open and active as well: it is reported as opened.
  UpdateAllViews(HINT_ALL);
  return true;
}

bool COtdrApp::CloseProject(CProject* project) {
  // The checks come first and have no effect on the lists or views, so a refusal here leaves the
  // project open.
  if (!project || !project->CanClose() || !MayDiscard({project}, false)) return false;
  AppContext& ctx = AppContext::Get();
  const bool wasActive = ctx.activeProject == project;
  std::erase(Projects(), project);
  // The files are still needed for this loop and the tree item for the next call, so the project
  // is deleted only after both. The active pointer is cleared before that for the same reason.
  for (CKLFile* f : project->files) RemoveFileFromViews(f, true, true, false);
  if (ProjectViewOps* pv = ProjectView()) pv->DeleteProjectItem(project);
  if (wasActive) ctx.activeProject = nullptr;
  delete project;
  // The application is never left without a project: closing the last one creates an empty one,
  // and closing the active one among several makes the last in the list active.
  if (Projects().empty())
    NewEmptyProject();
  else if (wasActive)
    SetActiveProject(Projects().back());
  UpdateTitle();
  return true;
}

// Asks and saves only. The projects stay open whatever the answer.
bool COtdrApp::QueryCloseModified() { return MayDiscard(Projects(), false); }

CKLFile* COtdrApp::GetCurrentTrace() const { return AppContext::Get().currentTrace; }

CKLFile* COtdrApp::SetCurrentTrace(CKLFile* file) {
  AppContext& ctx = AppContext::Get();
  CKLFile* previous = ctx.currentTrace;
  ctx.currentTrace = file;
  // Clearing returns null, not the previous trace, and leaves title and tree alone. Setting the
  // same trace again refreshes the title but redraws no tree item.
  if (!file) return nullptr;
  UpdateTitle();
  if (previous != file) {
    if (previous) RedrawTreeItem(previous);
    RedrawTreeItem(file);
    InvalidateTree();
  }
  return previous;
}

bool COtdrApp::IsOtdrModuleShown() const { return AppContext::Get().IsOtdrModuleShown(); }

void COtdrApp::OpenTraceFile(const std::string& path) {
  const OpeningScope opening(*this);
  if (path.empty() || !FileExists(path)) return;
  ProjectViewOps* pv = ProjectView();
  if (!pv) return;
  // OTDR wins when it is shown. Otherwise, with WDM and PMD shown for example, the trace is added
  // as WDM, the earlier of the two.
  const int16_t kind = IsOtdrModuleShown() ? int16_t{kModuleOtdr} : FirstShownModule();
  if (CKLFile* f = pv->AddFileToProject(path, GetActiveProject(), kind, "A", 1, true, true))
    pv->SelectFileItem(f);
}

void COtdrApp::OnFileOpen() {
  const OpeningScope opening(*this);
  auto* view = dynamic_cast<CProjectView*>(m_pProjectView);
  if (!view) return;
  std::vector<std::string> paths;
  int16_t kind = -1;
  std::string location;
  int32_t fibre = -1;
  if (!view->BrowseForTraceFiles(nullptr, paths, kind, location, fibre)) return;
  CKLFile* last = nullptr;
  // Painting is held back while the whole batch is added, and switched on again before the early
  // return below, which would otherwise leave the view frozen.
  view->setUpdatesEnabled(false);
  for (const std::string& path : paths)
    last = view->AddFileToProject(path, GetActiveProject(), kind, location, fibre, false, false);
  view->setUpdatesEnabled(true);
  if (!last || !last->treeItem) return;
  // However many files were added, just the last one is selected and shown.
  view->SelectFileItem(last);
  view->AddFileToViews(last, true, true, true);
}

void COtdrApp::OpenRecentProject(int index) {
  const std::string path = m_RecentProjects[index].toStdString();
  if (path.empty()) return;
  // A file that has gone since it was listed is dropped from the recent list without a message.
  if (!FileExists(path)) {
    m_RecentProjects.Remove(index);
    return;
  }
  OpenProject(path);
}

void COtdrApp::OpenRecentFile(int index) {
  const std::string path = m_RecentFiles[index].toStdString();
  if (path.empty()) return;
  if (!FileExists(path)) {
    m_RecentFiles.Remove(index);
    return;
  }
  ProjectViewOps* pv = ProjectView();
  if (!pv) return;
  // A trace that already belongs to an open project is shown where it is, instead of being added a
  // second time to the active project. Unlike FindOpenProject, this comparison is exact about
  // case.
  for (CProject* p : Projects())
    for (CKLFile* f : p->files)
      if (f && f->path == path) {
        pv->AddFileToViews(f, true, true, true);
        pv->SelectFileItem(f);
        return;
      }
  const int16_t kind = IsOtdrModuleShown() ? int16_t{kModuleOtdr} : FirstShownModule();
  if (CKLFile* f = pv->AddFileToProject(path, GetActiveProject(), kind, "A", 1, true, true))
    pv->SelectFileItem(f);
}

void COtdrApp::RegisterCommands() {
  using otdr::ui::CmdUI;
  OnCommand(cmd::kAppExit, [this] {
    if (!m_pMainWnd) return;
    m_pMainWnd->KillTimer(3);
    m_pMainWnd->close();
  });
  // The offset from the first id of the range is the position in the recent list, so the menu
  // entries must keep the order of the list.
  OnCommandRange(cmd::kRecentProjectFirst, cmd::kRecentProjectLast, [this](uint32_t id) {
    OpenRecentProject(static_cast<int>(id - cmd::kRecentProjectFirst));
  });
  OnUpdate(cmd::kRecentProjectFirst, [this](CmdUI& ui) { ui.Enable(m_RecentProjects.Count() > 0); });
  OnCommandRange(cmd::kRecentFileFirst, cmd::kRecentFileLast, [this](uint32_t id) {
    OpenRecentFile(static_cast<int>(id - cmd::kRecentFileFirst));
  });
  OnUpdate(cmd::kRecentFileFirst, [this](CmdUI& ui) { ui.Enable(m_RecentFiles.Count() > 0); });

  OnCommand(cmd::kFileOpen, [this] { OnFileOpen(); });
  OnUpdate(cmd::kFileOpen, [this](CmdUI& ui) { ui.Enable(!m_bBrowseMode); });
  OnCommand(cmd::kFileSave, [this] {
    if (CKLFile* f = GetCurrentTrace()) f->Save("");
  });
  OnUpdate(cmd::kFileSave, [this](CmdUI& ui) { ui.Enable(GetCurrentTrace() != nullptr); });
  OnCommand(cmd::kFileSaveAs, [this] {
    CKLFile* f = GetCurrentTrace();
    if (!f) return;
    f->SaveAs();
    // The mark makes MayDiscard ask about this project when it is closed.
    if (CProject* p = GetActiveProject()) p->SetModified(true);
  });
  OnUpdate(cmd::kFileSaveAs, [this](CmdUI& ui) { ui.Enable(GetCurrentTrace() != nullptr); });
  // Writes the modified traces of all open projects. The projects' own files are not saved here.
  OnCommand(cmd::kFileSaveAll, [] {
    for (CProject* p : Projects())
      for (CKLFile* f : p->files)
        if (f && f->IsModified()) f->Save("");
  });
  OnUpdate(cmd::kFileSaveAll, [this](CmdUI& ui) {
    CProject* p = GetActiveProject();
    ui.Enable(p && !p->files.empty());
  });
}

} // namespace kalviro
