// What the user does in the project view with the mouse and the context menu: the commands
// of the view's menu, the rules that grey the menu's entries and the double-click.
#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>

#include <algorithm>
#include <cstring>
#include <map>

#include "views/TabbedView.h"
#include "projects/view/ProjectDialogs.h"
#include "projects/view/ProjectView.h"
#include "model/EventsNotLoaded.h"
#include "model/KLFile.h"
#include "model/Project.h"
#include "model/AppContext.h"
#include "base/Prompts.h"
#include "base/StrUtil.h"
#include "base/StringTable.h"
#include "widgets/Clipboard.h"
#include "widgets/FontDlg.h"
#include "base/CommandIds.h"
#include "services/MainWindow.h"
#include "services/AppServices.h"
#include "views/TraceDisplaySettings.h"

namespace kalviro {
namespace {

// Ids of message texts. The template text is a format that takes the file's path and is loaded
// through LoadStr; the two questions and the clipboard message are shown by id through
// MessageBoxId.
constexpr int kClipboardBusy = 300;
constexpr int kRemoveFolderQuestion = 58;
constexpr int kRemoveFibreQuestion = 62;
constexpr int kTemplateRemoval = 907;

// Without application services this answers false, so the view then behaves as in normal
// operation. The mode blocks the context menu, closing projects, and the file and project actions
// of the double-click; expanding and collapsing still work.
bool BrowseMode() {
  AppServices* app = AppServices::Get();
  return app && app->m_bBrowseMode;
}

} // namespace

// Objects of other types in a mixed selection are skipped. The result is a separate list of
// pointers taken before any action runs, so a caller can delete files or close projects while
// looping over it without walking a changing selection.
template <class T>
std::vector<T*> CProjectView::SelectedObjects() const {
  std::vector<T*> out;
  for (TreeNode* it = tree_->GetFirstSelected(); it; it = tree_->GetNextSelected(it))
    if (T* object = tree_->ItemAs<T>(it)) out.push_back(object);
  return out;
}

// Menu entries and the copy key both arrive here through DoCommand. Greying happens only when the
// menu is built, so each handler has to check its own preconditions.
void CProjectView::RegisterCommands() {
  using namespace pvcmd;
  // Passes the command on to the main window as WM_COMMAND; without a main frame nothing is sent.
  auto toMainWindow = [](uint32_t id) {
    AppServices* app = AppServices::Get();
    if (app && app->MainFrame())
      otdr::ui::SendMessage(app->MainFrame()->hwnd(), otdr::ui::WM_COMMAND, id, 0);
  };
  OnCommand(kNewProject, [toMainWindow] { toMainWindow(cmd::kNewProject); });
  OnCommand(kNewProjectWizard, [toMainWindow] { toMainWindow(cmd::kNewProjectWizard); });
  OnCommand(kOpenProject, [toMainWindow] { toMainWindow(cmd::kOpenProject); });
  OnCommand(kSaveProject, [this] {
    for (CProject* p : SelectedObjects<CProject>()) p->Save(std::string());
  });
  OnCommand(kSaveProjectAs, [this] {
    for (CProject* p : SelectedObjects<CProject>()) p->SaveAs(std::string());
  });
  OnCommand(kCloseProject, [this] {
    AppServices* app = AppServices::Get();
    if (app && !BrowseMode())
      for (CProject* p : SelectedObjects<CProject>()) app->CloseProject(p);
    UpdateViews();
  });
  // Runs the action on each selected file and refreshes the views once at the end, which is why
  // the actions below pass false for their update argument.
  auto forFiles = [this](auto action) {
    for (CKLFile* f : SelectedObjects<CKLFile>()) action(f);
    UpdateViews();
  };
  // Adding to the graph also adds to the table, while removing from the graph leaves the table
  // alone. The double-click on a file passes the same pair of flags.
  OnCommand(kAddToGraph, [this, forFiles] { forFiles([this](CKLFile* f) { AddFileToViews(f, true, true, false); }); });
  OnCommand(kAddToTable, [this, forFiles] { forFiles([this](CKLFile* f) { AddFileToViews(f, false, true, false); }); });
  OnCommand(kRemoveFromGraph, [this, forFiles] {
    forFiles([this](CKLFile* f) { RemoveFileFromViews(f, true, false, false); });
  });
  OnCommand(kRemoveFromTable, [this, forFiles] {
    forFiles([this](CKLFile* f) { RemoveFileFromViews(f, false, true, false); });
  });
  OnCommand(kAddToProject, [this] { OnAddToProject(); });
  OnCommand(kRemoveFromProject, [this] { OnRemoveFromProject(); });
  OnCommand(kRename, [this] { OnRename(); });
  OnCommand(kRemoveEmptyFolders, [this] { RemoveEmptyFolders(); });
  OnCommand(kEditCopy, [this] { OnCopyTree(); });
  OnCommand(kCopyMenuEntry, [this] { OnCopyTree(); });
  OnCommand(kFont, [this] { OnFont(); });
  OnCommand(kAddCustomFolder, [this] { OnAddCustomFolder(); });
  OnCommand(kRemoveCustomFolder, [this] { OnRemoveCustomFolder(); });
  OnCommand(kAddFibre, [this] { OnAddFibre(); });
  OnCommand(kRemoveLastFibre, [this] { OnRemoveLastFibre(); });
  OnCommand(kSetTemplate, [this] { OnSetTemplate(); });

  // The copy command's key, while the focus is in the view.
  auto* copy = new QAction(this);
  copy->setShortcut(QKeySequence::Copy);
  // The focus is normally in a child such as the tree, so the shortcut has to cover children too.
  // Qt's default window-wide context would also take the copy key from other widgets of the
  // window.
  copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(copy, &QAction::triggered, this, [this] { DoCommand(kEditCopy); });
  addAction(copy);
}

// ---- files ----

void CProjectView::OnAddToProject() {
  // A folder that was clicked high in the tree is followed down its first children to a leaf. The
  // walk back up from there gives the dialog a starting module kind, location and fibre, even when
  // the click was on the project itself.
  TreeNode* item = contextItem_;
  while (item && tree_->ItemHasChildren(item)) item = tree_->GetChildItem(item);
  // A file is not a folder level, so the walk starts at the item that holds it.
  if (item && tree_->ItemAs<CKLFile>(item)) item = item->Parent();
  int16_t moduleKind = -1;
  std::string location;
  int32_t fibre = -1;
  const size_t fibreName = LoadStr(IDS_FIBER).size();
  // Values left unset on the way up keep their initial -1 or empty string. Every ancestor is
  // visited, so if two set the same value, the one nearer the root wins.
  for (TreeNode* up = item; up; up = up->Parent()) {
    if (auto* folder = tree_->ItemAs<CTreeFolderItem>(up)) {
      switch (folder->folderKind) {
        // The number is what follows the fibre word in the label: were that word "Fibra", the
        // label "Fibra 12" would leave " 12" to convert. The length test matters because substr
        // throws when its start lies beyond the end of the text.
        case kFolderFiber:
          fibre = AToI(folder->label.size() > fibreName ? std::string_view(folder->label).substr(fibreName)
                                                        : std::string_view());
          break;
        // Bundles have their own case because the default branch would take them for a location.
        case kFolderBundle:
          break;
        case kFolderLocationA:
        case kFolderLocationB:
          // The file dialog offers the two locations by their labels.
          location = folder->label;
          break;
        default:
          location = FolderLocationCode(folder);
          break;
      }
    } else if (auto* module = tree_->ItemAs<CTreeModuleItem>(up)) {
      moduleKind = module->moduleKind;
    }
  }
  CProject* project = GetProjectOfItem(contextItem_);
  std::vector<std::string> paths;
  if (!BrowseForTraceFiles(project, paths, moduleKind, location, fibre)) return;
  const EventsNotLoadedNotice gather;  // one message for all files chosen
  // Painting is off while the files go in, and each call is told neither to show nor to update, so
  // a long list is drawn once. It must be back on before the item is scrolled into view.
  tree_->SetRedraw(false);
  CKLFile* last = nullptr;
  for (const std::string& path : paths)
    last = AddFileToProject(path, project, moduleKind, location, fibre, false, false);
  tree_->SetRedraw(true);
  // Only the result of the last path is looked at: if that call returned no file, or one without a
  // tree item, the selection stays as it was.
  if (auto* node = last ? static_cast<TreeNode*>(last->treeItem) : nullptr) {
    tree_->EnsureVisible(node);
    tree_->SelectItem(node);
  }
}

// The dialog opens only when at least one file is modified; otherwise the answer is true at once.
// Only IDCANCEL stops the caller.
bool CProjectView::SaveBeforeRemoval(const std::vector<CKLFile*>& files) {
  CSaveMultipleFilesDlg dialog(false, this);
  bool any = false;
  for (CKLFile* f : files)
    if (f->IsModified()) {
      dialog.AddFile(f);
      any = true;
    }
  return !any || dialog.DoModal() != otdr::ui::IDCANCEL;
}

void CProjectView::OnRemoveFromProject() {
  const std::vector<CKLFile*> files = SelectedObjects<CKLFile>();
  if (files.empty()) return;
  // A save that is refused, cancelled or fails keeps every file in the project.
  if (!SaveBeforeRemoval(files)) return;
  AppServices* app = AppServices::Get();
  CTraceDisplaySettings kept;
  // The zoom has to be read before any trace is removed, because it is handed back to the display
  // after the deletions.
  if (app && app->m_bKeepZoom) kept.ReadFromPlot();
  // Files that are their project's templateA wait for a second pass, so that the number of files
  // left is known when they are judged. With a template and two others all selected, the others go
  // first, one file remains and the template may go too. With only one of the others selected, two
  // remain and the template is refused.
  std::vector<CKLFile*> templates;
  for (CKLFile* f : files) {
    // The owner is fetched while the file still exists; after DeleteFile the file pointer must not
    // be used.
    CProject* owner = f->owner;
    if (owner && owner->templateA == f) {
      templates.push_back(f);
      continue;
    }
    if (owner) owner->SetModified(true);
    DeleteFile(f);
  }
  for (CKLFile* t : templates) {
    CProject* owner = t->owner;
    if (owner && owner->files.size() > 1) {
      MessageBoxText(Format(LoadStr(kTemplateRemoval).c_str(), t->path.c_str()), "", MB_OK | MB_ICONHAND);
      continue;
    }
    if (owner) {
      owner->SetModified(true);
      // The project gives up its template reference before the file is deleted, so it is not left
      // naming a freed object.
      owner->ClearTemplateTrace(3);
    }
    DeleteFile(t);
  }
  // The active project and current trace are read after the deletions, since the trace that was
  // current may be among the removed files.
  CProject* active = AppContext::Get().activeProject;
  if (app && active && !active->files.empty())
    ReestablishTraceDisplay(AppContext::Get().currentTrace, app->m_bZoomFromFile,
                            app->m_bKeepZoom ? &kept : nullptr);
  UpdateViews();
}

// Works on the tree's selected item rather than contextItem_. Projects and folders can be edited,
// except the two location folders and two-way folders; files and modules cannot. With nothing
// selected the casts yield null and no edit starts.
void CProjectView::OnRename() {
  TreeNode* caret = tree_->GetSelectedItem();
  CTreeItem* object = tree_->GetTreeItem(caret);
  bool editable = dynamic_cast<CProject*>(object) != nullptr;
  if (auto* folder = dynamic_cast<CTreeFolderItem*>(object))
    editable = folder->folderKind != kFolderLocationA && folder->folderKind != kFolderLocationB &&
               folder->folderKind != kFolderTwoWay;
  if (editable) tree_->EditLabel(caret);
}

void CProjectView::OnCopyTree() {
  if (!Clipboard::SetText(TreeText()))
    MessageBoxId(kClipboardBusy, MB_OK | MB_ICONEXCLAMATION, 200018);
}

void CProjectView::OnFont() {
  // A height of 0 means no tree font has been set, so the dialog starts from the default GUI font.
  const LogFont start = fontDesc_.lfHeight == 0 ? DefaultGuiFont() : fontDesc_;
  LogFont fallback = DefaultViewFont();
  fallback.lfWeight = 400;  // the tree's default names its weight
  if (const std::optional<LogFont> chosen = ChooseFont(start, kScreenFonts, fallback, this)) SetTreeFont(&*chosen);
}

// ---- folders and fibres ----

void CProjectView::OnAddCustomFolder() {
  CAddCustomFolderDlg dialog(this);
  if (dialog.DoModal() != otdr::ui::IDOK) return;
  CProject* project = GetProjectOfItem(contextItem_);
  if (!project || dialog.m_name.empty()) return;
  std::string name = dialog.m_name;
  // The folder table is keyed by the code made from the typed name, not by the name itself.
  // Entering a code that is already there overwrites its kind instead of adding a second entry.
  name = CustomFolderCode(name);
  if (dialog.m_modules[kModuleOtdr]) {
    project->folderTables[kModuleOtdr][name] = kFolderCustom;
    project->SetModified(true);
  }
  RebuildTree(project);
}

void CProjectView::OnRemoveCustomFolder() {
  auto* folder = tree_->ItemAs<CTreeFolderItem>(contextItem_);
  CProject* project = GetProjectOfItem(contextItem_);
  if (!folder || !project || (folder->folderKind != kFolderTwoWay && folder->folderKind != kFolderCustom))
    return;
  // Files store a location code, not the displayed label, so the label is translated first: the
  // two location labels become "A" and "B", and other folders supply their own code. The files and
  // the folder table are then searched with the result.
  std::string code = folder->label;
  if (code == LoadStr(IDS_LOCATION_A)) code = "A";
  else if (code == LoadStr(IDS_LOCATION_B)) code = "B";
  else code = folder->Code();
  const bool holds = std::any_of(project->files.begin(), project->files.end(),
                                 [&](CKLFile* f) { return f && f->location == code; });
  if (holds) {
    if (MessageBoxId(kRemoveFolderQuestion, MB_YESNO | MB_ICONQUESTION, 200012) != IDYES) return;
    // DeleteFile takes the file out of project->files, so the loop runs over a copy.
    const std::vector<CKLFile*> files = project->files;
    for (auto it = files.rbegin(); it != files.rend(); ++it)
      if (*it && (*it)->location == code) DeleteFile(*it);
  }
  // The erase must stay on the left of the ||: with holds first, a true value would skip it and
  // the folder would remain in the table.
  if (project->folderTables[kModuleOtdr].erase(code) || holds) project->SetModified(true);
  RebuildTree(project);
  UpdateViews();
}

void CProjectView::OnAddFibre() {
  CProject* project = GetProjectOfItem(contextItem_);
  if (!project) return;
  // Only the count changes here; the rebuilt branch shows the extra fibre.
  ++project->totalFibers;
  project->SetModified(true);
  RebuildTree(project);
}

void CProjectView::OnRemoveLastFibre() {
  CProject* project = GetProjectOfItem(contextItem_);
  if (!project) return;
  // The count doubles as the number of the last fibre. With 12 fibres, the files whose fibre is 12
  // are deleted after the question, and the count becomes 11. Answering no leaves both files and
  // count untouched.
  const int32_t last = project->totalFibers;
  const bool holds = std::any_of(project->files.begin(), project->files.end(),
                                 [&](CKLFile* f) { return f && f->fibre == last; });
  if (holds) {
    if (MessageBoxId(kRemoveFibreQuestion, MB_YESNO | MB_ICONQUESTION, 200013) != IDYES) return;
    const std::vector<CKLFile*> files = project->files;
    for (auto it = files.rbegin(); it != files.rend(); ++it)
      if (*it && (*it)->fibre == last) DeleteFile(*it);
  }
  --project->totalFibers;
  project->SetModified(true);
  RebuildTree(project);
  // Without deleted files the graph and table are unaffected, so only the tree needed rebuilding.
  if (holds) UpdateViews();
}

void CProjectView::OnSetTemplate() {
  auto* file = tree_->ItemAs<CKLFile>(tree_->GetSelectedItem());
  CProject* project = file ? file->owner : nullptr;
  if (!project) return;
  // The file's location decides which of the two templates it becomes, ignoring case. If both
  // locations had the same name, A would win. A file at neither is refused before the project is
  // marked modified.
  if (StrICmp(file->location, project->locationAName) == 0) {
    project->SetTemplateTraceA(file);
  } else if (StrICmp(file->location, project->locationBName) == 0) {
    project->SetTemplateTraceB(file);
  } else {
    MessageBoxText(Format("O traço %s não está na localização A nem na localização B do projeto e "
                          "não pode ser o traço modelo.",
                          file->label.c_str()),
                   "", MB_OK | MB_ICONHAND);
    return;
  }
  // The template traces are stored in the project file.
  project->SetModified(true);
  UpdateViews();
}

// ---- mouse ----

bool CProjectView::OnDoubleClick(const QPoint& pos) {
  // The cases are tried in order: a file goes into both views, an inactive project becomes the
  // active one, and anything else with children is expanded or collapsed. False means the click
  // hit no item, or a leaf with nothing to do.
  unsigned flags = 0;
  TreeNode* item = tree_->HitTest(pos, &flags);
  if (!item) return false;
  AppContext& ctx = AppContext::Get();
  if (auto* file = tree_->ItemAs<CKLFile>(item); file && !BrowseMode()) {
    AddFileToViews(file, true, true, false);
    UpdateViews();
    return true;
  }
  auto* project = tree_->ItemAs<CProject>(item);
  // A double-click on the project that is already active falls through to expanding or collapsing
  // its branch.
  if (project && project != ctx.activeProject && !BrowseMode() && ctx.activeProject) {
    CProject* previous = ctx.activeProject;
    if (AppServices* app = AppServices::Get()) app->SetActiveProject(project);
    else ctx.activeProject = project;
    // Both projects are repainted, the old one through the pointer saved before the switch, as
    // ctx.activeProject no longer names it.
    RedrawTreeItem(previous);
    RedrawTreeItem(project);
    UpdateViews();
    return true;
  }
  if (!tree_->ItemHasChildren(item)) return false;
  if (tree_->IsExpanded(item)) tree_->CollapseAll(item);
  else tree_->ExpandAll(item);
  return true;
}

void CProjectView::contextMenuEvent(QContextMenuEvent* event) {
  // Accepted even in browse mode, so that Qt does not pass the event on to a parent widget that
  // might open its own menu.
  event->accept();
  if (BrowseMode()) return;
  QMenu* menu = BuildContextMenu();
  menu->exec(event->globalPos());
  delete menu;
}

QMenu* CProjectView::BuildContextMenu() {
  using namespace pvcmd;
  // Remembered for the commands that add files, folders and fibres, which run after the menu was
  // built. It is the selected item, not necessarily the one under the mouse.
  contextItem_ = tree_->GetSelectedItem();
  auto* menu = new QMenu(QStringLiteral("_PROJ_VIEW_"), this);
  std::map<uint32_t, QAction*> actions;
  // Each entry is recorded under its id, because the greying rules below find entries by id.
  auto add = [&](QMenu* m, uint32_t id, const char* text) {
    QAction* a = m->addAction(QString::fromUtf8(text));
    a->setData(id);
    connect(a, &QAction::triggered, this, [this, id] { DoCommand(id); });
    actions[id] = a;
  };
  add(menu, kNewProjectWizard, "Novo projeto (assistente)...");
  add(menu, kNewProject, "Novo projeto (vazio)");
  add(menu, kOpenProject, "Abrir projeto...");
  add(menu, kSaveProject, "Salvar projeto");
  add(menu, kSaveProjectAs, "Salvar projeto como...");
  add(menu, kCloseProject, "Fechar projeto");
  menu->addSeparator();
  QMenu* addTo = menu->addMenu(QStringLiteral("Adicionar a"));
  add(addTo, kAddToGraph, "Exibição de gráfico");
  add(addTo, kAddToTable, "Exibição de tabela");
  addTo->addSeparator();
  add(addTo, kAddToProject, "Projeto...");
  QMenu* removeFrom = menu->addMenu(QStringLiteral("Remover de"));
  add(removeFrom, kRemoveFromGraph, "Exibição de gráfico");
  add(removeFrom, kRemoveFromTable, "Exibição de tabela");
  removeFrom->addSeparator();
  add(removeFrom, kRemoveFromProject, "Projeto");
  menu->addSeparator();
  add(menu, kRename, "Renomear");
  add(menu, kRemoveEmptyFolders, "Remover pastas vazias");
  menu->addSeparator();
  add(menu, kCopyMenuEntry, "Copiar para a área de transferência");
  add(menu, kFont, "Fonte...");
  menu->addSeparator();
  QMenu* extras = menu->addMenu(QStringLiteral("Extras"));
  add(extras, kAddCustomFolder, "Adicionar pasta personalizada...");
  add(extras, kRemoveCustomFolder, "Remover pasta personalizada");
  extras->addSeparator();
  add(extras, kAddFibre, "Adicionar fibra extra");
  add(extras, kRemoveLastFibre, "Remover última fibra");
  extras->addSeparator();
  add(extras, kSetTemplate, "Definir como traço modelo");

  // Every id given here must have been added above: the map's [] would otherwise create a null
  // action and the call would dereference it. With off set to false the entries are enabled again.
  auto grey = [&](std::initializer_list<uint32_t> ids, bool off = true) {
    for (uint32_t id : ids) actions[id]->setEnabled(!off);
  };
  const CProject* active = AppContext::Get().activeProject;
  if (active && active->filePath.empty()) grey({kNewProject});
  // The remaining rules examine the selected object, so they are skipped when there is none.
  if (!contextItem_) {
    grey({kSaveProject, kSaveProjectAs, kCloseProject, kRename});
    return menu;
  }
  CTreeItem* object = tree_->GetTreeItem(contextItem_);
  const int selected = tree_->GetSelectedCount();
  auto* folder = dynamic_cast<CTreeFolderItem*>(object);
  auto* file = dynamic_cast<CKLFile*>(object);
  const bool isProject = dynamic_cast<CProject*>(object) != nullptr;
  // The folders for subtraction and two-way results can carry the custom kind too; their labels
  // tell them apart, so that renaming is not offered for them.
  const bool customFolder = folder && folder->folderKind == kFolderCustom &&
                            folder->label != LoadStr(IDS_SUBTRACTED) &&
                            folder->label != LoadStr(IDS_TWOWAY_RESULTS);
  if (!isProject) {
    grey({kSaveProject, kSaveProjectAs, kCloseProject});
    if (!customFolder && selected == 1) grey({kRename});
  }
  // All view entries are greyed first and the fitting ones enabled afterwards, so this order
  // matters. A single file shown in the graph but not in the table ends with "remove from graph"
  // and "add to table" enabled.
  grey({kAddToGraph, kRemoveFromGraph, kAddToTable, kRemoveFromTable, kSetTemplate});
  if (selected == 1) {
    if (file) {
      grey({file->inGraphView ? kRemoveFromGraph : kAddToGraph}, false);
      grey({file->inTableView ? kRemoveFromTable : kAddToTable}, false);
      const bool isTemplate = file->owner && file->owner->templateA == file;
      if (!isTemplate) grey({kSetTemplate}, false);
    }
    const bool resultFolder =
        folder && (folder->folderKind == kFolderTwoWay || folder->folderKind == kFolderCustom);
    grey({kRemoveCustomFolder}, !resultFolder);
  } else if (file) {
    // Several files may differ in which views show them, so all four entries are offered. The
    // template entry stays grey, as it takes a single file.
    grey({kAddToGraph, kRemoveFromGraph, kAddToTable, kRemoveFromTable}, false);
  }
  return menu;
}

} // namespace kalviro
