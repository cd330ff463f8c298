/*
 * Runs the project pane: it joins the tree control, the folder and module objects shown in it, and
 * the stored placement, order and font. A new file is loaded and placed by AddFileToProject and
 * then listed by AddFileToViews, the table before the graph; deletion takes it out of the views,
 * the current trace, the project's list and the tree before the object is freed. Folder and module
 * objects live in owned_ and are released by ForgetFreedItems once their tree handle is null, so
 * that call belongs after items are deleted. A rebuild makes them anew, while projects and files
 * keep their objects.
 */
#include "projects/view/ProjectView.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMdiArea>
#include <QResizeEvent>
#include <QTimer>

#include <algorithm>
#include <cstring>

#include "model/KLFile.h"
#include "projects/dialogs/SorFileDlg.h"
#include "model/Project.h"
#include "model/AppContext.h"
#include "base/PathUtil.h"
#include "base/Profile.h"
#include "base/Prompts.h"
#include "base/StrUtil.h"
#include "base/StringTable.h"
#include "otdr/ui/frames.h"
#include "services/AppServices.h"
#include "services/DocumentState.h"
#include "views/TraceDisplaySettings.h"
#include "viewbase/ViewHints.h"

namespace kalviro {
namespace {

constexpr int kOrderNames = 848;        // strings 848..853
constexpr int kCannotLoad = 301;        // "Não foi possível carregar o arquivo Bellcore\n\n"
constexpr int kCategorization = 4415;   // the label's control
constexpr const char* kDefaultRect = "0402 0089 0602 0178";

QString Q(const std::string& s) { return QString::fromStdString(s); }

} // namespace

// Both lists serve as substitutes while the application has no graph or table view and receive
// SetCurrent as a callback. The table's count callback goes through GraphList() and not
// graphList_, so it sees the real graph view as soon as there is one.
CProjectView::CProjectView()
    : CViewBase(ViewKind::Project),
      graphList_(TraceList::Kind::Graph, [this](CKLFile* f) { SetCurrent(f); }, {}),
      tableList_(TraceList::Kind::Table, [this](CKLFile* f) { SetCurrent(f); },
                 [this] { return GraphList()->GetTraceFileCount(); }) {
  Profile& profile = Profile::App();
  removeEmptyFolders_ = profile.GetInt(kSection, "AutoRemoveEmptyDirs", 1) != 0;
  openLastProject_ = profile.GetInt(kSection, "AutoOpenLastProject", 1) != 0;

  tree_ = new CProjViewTreeCtrl(this);
  tree_->setObjectName(QStringLiteral("tree"));
  tree_->inProjectView = true;
  tree_->onDoubleClick = [this](const QPoint& pos) { return OnDoubleClick(pos); };
  // Without this, contextItem_ would point to a deleted node.
  tree_->onNodeDestroyed = [this](TreeNode* item) {
    if (contextItem_ == item) contextItem_ = nullptr;
  };
  label_ = new QLabel(QStringLiteral("Categorização:"), this);
  label_->setProperty("controlId", kCategorization);
  box_ = new QComboBox(this);
  box_->setObjectName(QStringLiteral("categorization"));
  // The activated signal comes only from a choice by the user, so setting the index in
  // OnInitialUpdate or SetOrder does not start a rebuild by itself.
  connect(box_, &QComboBox::activated, this, &CProjectView::OnOrderChanged);
  setFocusProxy(tree_);
  RegisterCommands();
  LayoutControls();
}

CProjectView::~CProjectView() {
  // The application stops reaching this view before anything of it goes.
  if (AppServices* app = AppServices::Get(); app && app->m_pProjectView == this) {
    app->m_pProjectView = nullptr;
    app->m_bProjectViewExists = false;
  }
  Profile& profile = Profile::App();
  profile.WriteInt(kSection, "AutoRemoveEmptyDirs", removeEmptyFolders_ ? 1 : 0);
  profile.WriteInt(kSection, "AutoOpenLastProject", openLastProject_ ? 1 : 0);
  // The tree is a child widget and is destroyed only after this class's members. Its items take
  // text and images from the objects in owned_, so it is emptied before they are freed.
  tree_->DeleteAllItems();
  owned_.clear();
}

// ---- layout, placement, hints ----

void CProjectView::LayoutControls() {
  constexpr int kMargin = 2;
  const QRect area = rect().adjusted(kMargin, kMargin, -kMargin, -kMargin);
  const int boxHeight = box_->sizeHint().height();
  const int labelHeight = label_->sizeHint().height();
  // QRect::bottom() is the last row inside, hence the + 1. In a view 100 high, the area spans rows
  // 2 to 97, and a box of height 24 starts at 97 + 1 - 24 = 74.
  box_->setGeometry(area.left(), area.bottom() + 1 - boxHeight, area.width(), boxHeight);
  label_->setGeometry(area.left(), box_->y() - 3 - labelHeight, area.width(), labelHeight);
  // The tree takes what is left above the label. If the label is 16 high in that example, it
  // starts at 74 - 3 - 16 = 55 and the tree gets 55 - 3 - 2 = 50. In a very low view the height
  // stops at 0.
  tree_->setGeometry(area.left(), area.top(), area.width(), std::max(0, label_->y() - 3 - area.top()));
}

void CProjectView::resizeEvent(QResizeEvent* event) {
  CViewBase::resizeEvent(event);
  LayoutControls();
}

void CProjectView::OnInitialUpdate() {
  CViewBase::OnInitialUpdate();
  RestorePlacement();
  tree_->CreateImageList();
  box_->clear();
  for (int i = 0; i < kOrders; ++i) box_->addItem(Q(LoadStr(kOrderNames + i)));
  order_ = Profile::App().GetInt(kSection, "CurrentCategoriztion", 0);
  // A stored order outside the list leaves the box without a selection (built as order 0).
  box_->setCurrentIndex(order_ >= 0 && order_ < kOrders ? order_ : -1);
}

void CProjectView::OnUpdate(otdr::ui::View*, uint32_t hint, uint32_t activate) {
  // The hint bits are independent, and several may come in one call. Placing comes before saving,
  // so a call with both bits stores the default placement.
  if (hint & HINT_DEFAULT_PLACEMENT) DefaultProjectViewPlacement();
  if (hint & HINT_SAVE_PLACEMENT) SavePlacement();
  if (hint & HINT_FONT)
    if (AppServices* app = AppServices::Get()) SetTreeFont(&app->m_lfApp);
  // This repaints at once, while the update for HINT_ALL below only queues a paint.
  if (hint & HINT_REFRESH_PROJECT_TREE) tree_->viewport()->repaint();
  if (hint & HINT_REBUILD_PAGES) RebuildAllProjects();
  if (activate & ACTIVATE_PROJECT_VIEW) BringForward();
  if (hint & HINT_ALL) tree_->viewport()->update();
}

void CProjectView::DefaultProjectViewPlacement() {
  otdr::ui::ChildFrame* frame = GetParentFrame();
  if (!frame || !frame->mdiArea()) return;
  const QRect client = frame->mdiArea()->viewport()->rect();
  // The frame returns to its normal state first, so that the new rectangle applies to that state.
  if (frame->isMinimized() || frame->isMaximized()) frame->showNormal();
  frame->setGeometry(QRect(client.left(), client.top(), 300, client.height() / 2));
}

void CProjectView::SavePlacement() {
  otdr::ui::ChildFrame* frame = GetParentFrame();
  if (!frame) return;
  Profile& profile = Profile::App();
  int icon = 0, max = 0;
  if (frame->isMinimized()) {
    icon = 1;
    // A minimized frame can also carry the maximized flag; storing both lets RestorePlacement set
    // the same combination again.
    max = (frame->windowState() & Qt::WindowMaximized) ? 1 : 0;
  } else if (frame->isMaximized()) {
    max = 1;
  }
  profile.WriteInt(kSection, "Icon", icon);
  profile.WriteInt(kSection, "Max", max);
  // For a minimized or maximized frame the normal geometry is wanted, since geometry() would give
  // the size of the present state.
  const QRect r = frame->normalGeometry().isValid() ? frame->normalGeometry() : frame->geometry();
  // Each field is four characters and a space, which is why RestorePlacement reads at offsets 0,
  // 5, 10 and 15. A frame at 402, 89 of size 200 x 89 gives "0402 0089 0602 0178"; right and
  // bottom are left plus width and top plus height, not QRect::right() and bottom().
  profile.WriteString(kSection, "Rect", Format("%04d %04d %04d %04d", r.left(), r.top(),
                                               r.left() + r.width(), r.top() + r.height()));
}

void CProjectView::RestorePlacement() {
  otdr::ui::ChildFrame* frame = GetParentFrame();
  if (!frame) return;
  Profile& profile = Profile::App();
  const std::string rect = profile.GetString(kSection, "Rect", kDefaultRect);
  if (!rect.empty()) {
    // An offset past the end of a shortened string reads as 0.
    auto field = [&rect](size_t at) { return at < rect.size() ? AToI(std::string_view(rect).substr(at)) : 0; };
    const int left = field(0), top = field(5), right = field(10), bottom = field(15);
    // The default text gives a width of 602 - 402 = 200 and a height of 178 - 89 = 89. The lower
    // limit of 1 covers stored edges that are equal or reversed.
    frame->setGeometry(QRect(left, top, std::max(1, right - left), std::max(1, bottom - top)));
  }
  const bool icon = profile.GetInt(kSection, "Icon", 0) != 0;
  const bool max = profile.GetInt(kSection, "Max", 0) != 0;
  if (!icon && !max) return;
  // The state is taken once the frame is shown and activated.
  QTimer::singleShot(0, frame, [frame, icon, max] {
    if (icon)
      frame->setWindowState(Qt::WindowMinimized | (max ? Qt::WindowMaximized : Qt::WindowNoState));
    else
      frame->showMaximized();
  });
}

void CProjectView::SetOrder(int index) {
  // Setting the index does not emit activated, so the handler is called directly below. An index
  // out of range clears the box, is stored as given and builds the tree as order 0.
  box_->setCurrentIndex(index >= 0 && index < kOrders ? index : -1);
  OnOrderChanged(index);
}

void CProjectView::OnOrderChanged(int index) {
  order_ = index;
  // OnInitialUpdate reads this key with the same spelling; the two have to stay equal, or the
  // order is not restored.
  Profile::App().WriteInt(kSection, "CurrentCategoriztion", index);
  RebuildAllProjects();
  tree_->setFocus(Qt::OtherFocusReason);
}

void CProjectView::SetTreeFont(const LogFont* font) {
  // A font that cannot be drawn is neither shown nor stored.
  if (!font || !IsDrawable(*font)) return;
  fontDesc_ = *font;
  font_ = std::make_unique<QFont>(ToQFont(*font));
  tree_->setFont(*font_);
  // The structure is stored byte for byte, so the profile value depends on the size and layout of
  // LogFont.
  std::vector<uint8_t> bytes(sizeof(LogFont));
  std::memcpy(bytes.data(), &fontDesc_, sizeof(LogFont));
  Profile::App().WriteBinary(kSection, "Font Info", bytes);
}

void CProjectView::UpdateViews() {
  if (DocumentState* doc = GetDoc()) doc->UpdateAllViews(nullptr, HINT_ALL, 0);
  else if (AppServices* app = AppServices::Get()) app->UpdateAllViews(HINT_ALL);
}

// ---- the tree's items and the model's requests ----

void CProjectView::RedrawTreeItem(CTreeItem* item) {
  auto* node = item ? static_cast<TreeNode*>(item->treeItem) : nullptr;
  if (node) tree_->viewport()->update(tree_->visualItemRect(node));
}

void CProjectView::InvalidateTree() { tree_->viewport()->update(); }

void CProjectView::SetTreeItemText(CTreeItem* item, const std::string& text) {
  auto* node = item ? static_cast<TreeNode*>(item->treeItem) : nullptr;
  if (!node) return;
  // Files and projects give their text when drawn; their label is the text already.
  if (node->textCallback) RedrawTreeItem(item);
  else tree_->SetItemText(node, Q(text));
}

void CProjectView::TreeItemDestroyed(CTreeItem* item) {
  // Every reference kept here has to go before the object does: both substitute lists, the current
  // trace and the templates of each open project. The current trace is cleared directly, without
  // the title update that SetCurrent would add.
  graphList_.Forget(item);
  tableList_.Forget(item);
  AppContext& ctx = AppContext::Get();
  if (static_cast<CTreeItem*>(ctx.currentTrace) == item) ctx.currentTrace = nullptr;
  for (CProject* project : ctx.openProjects) {
    if (static_cast<CTreeItem*>(project->templateA) == item) project->templateA = nullptr;
    if (static_cast<CTreeItem*>(project->templateB) == item) project->templateB = nullptr;
  }
  if (auto* node = static_cast<TreeNode*>(item->treeItem)) {
    node->itemData = 0;  // the object is no longer there to ask
    item->treeItem = nullptr;
    tree_->DeleteItem(node);
  }
}

TreeNode* CProjectView::InsertOwned(std::unique_ptr<CTreeItem> object, TreeNode* parent) {
  // With no parent the object is freed on return, because ownership has already passed to this
  // parameter.
  if (!object || !parent) return nullptr;
  TreeNode* item = tree_->InsertTreeItem(object.get(), parent, CTreeCtrl::TVI_LAST);
  // Moving the unique_ptr does not move the object itself, so the address already given to the
  // tree stays valid.
  owned_.push_back(std::move(object));
  return item;
}

void CProjectView::InsertOwnedItems(std::vector<std::unique_ptr<CTreeItem>> items, TreeNode* parent) {
  if (!parent) return;
  for (auto& item : items) InsertOwned(std::move(item), parent);
}

void CProjectView::ForgetFreedItems() {
  // Folder and module objects whose items left the tree are freed with them.
  std::erase_if(owned_, [](const std::unique_ptr<CTreeItem>& object) { return !object->treeItem; });
}

CProject* CProjectView::GetProjectOfItem(TreeNode* item) const { return tree_->ProjectOfItem(item); }

void CProjectView::InsertProject(CProject* project) {
  AddProjectToTree(project, CTreeCtrl::TVI_LAST);
}

void CProjectView::DeleteProjectItem(CProject* project) {
  if (!project || !project->treeItem) return;
  tree_->DeleteItem(static_cast<TreeNode*>(project->treeItem));
  project->treeItem = nullptr;
  ForgetFreedItems();
}

void CProjectView::SelectFileItem(CKLFile* file) {
  auto* node = file ? static_cast<TreeNode*>(file->treeItem) : nullptr;
  if (!node) return;
  tree_->EnsureVisible(node);
  tree_->SelectItem(node);
}

// ---- current trace and the two trace views ----

TraceListView* CProjectView::GraphList() {
  AppServices* app = AppServices::Get();
  // The view is looked up on each call, and a null pointer or another class falls back to
  // graphList_. The answer can change when views open or close, so it should not be kept.
  if (auto* view = app ? dynamic_cast<TraceListView*>(app->m_pGraphView) : nullptr) return view;
  return &graphList_;
}

TraceListView* CProjectView::TableList() {
  AppServices* app = AppServices::Get();
  if (auto* view = app ? dynamic_cast<TraceListView*>(app->m_pTabView) : nullptr) return view;
  return &tableList_;
}

void CProjectView::SetCurrent(CKLFile* file) {
  AppContext& ctx = AppContext::Get();
  if (ctx.currentTrace == file) return;
  AppServices* app = AppServices::Get();
  if (file) {
    // With the application present, setting a trace is left to it; clearing is done here, with the
    // title and tree refreshed by hand.
    if (app) app->SetCurrentTrace(file);
    else ctx.currentTrace = file;
    return;
  }
  ctx.currentTrace = nullptr;
  if (app) app->UpdateTitle();
  InvalidateTree();
}

void CProjectView::ReplaceCurrentTrace(CKLFile* leaving) {
  if (!leaving || AppContext::Get().currentTrace != leaving) return;
  // Only the first entry of each list is considered, the graph before the table. If both are the
  // leaving trace or the lists are empty, no trace is current afterwards.
  CKLFile* next = GraphList()->FirstTraceFile();
  if (!next || next == leaving) next = TableList()->FirstTraceFile();
  if (next == leaving) next = nullptr;
  SetCurrent(next);
}

bool CProjectView::AddFileToViews(CKLFile* file, bool graph, bool table, bool update) {
  if (!file) return false;
  if (!graph && !table) return true;
  AppServices* app = AppServices::Get();
  // The table is filled without testing the table argument, so a request for the graph alone lists
  // the file there too. If the table refuses the file, the graph is not tried.
  if (!file->owner || file->moduleKind != kModuleOtdr || !TableList()->AddTraceFile(file)) {
    UpdateViews();
    return false;
  }
  if (app) app->AddRecentFile(file->path);
  bool result = true;
  if (graph) {
    // With update the trace comes with a display record: the plot's own state kept
    // ("ZoomLoadFromView"), else the trace's stored settings ("ZoomLoad") or the default.
    CTraceDisplaySettings record;
    bool apply = false;
    if (update && app && !app->m_bKeepZoom) {
      if (app->m_bZoomFromFile) record.LoadFromTraceFile(file);
      else {
        record.Reset();
        record.KeepMarkersInside(file);
      }
      apply = true;
    } else if (update && app) {
      // The plot is read and the traces are counted before the new one is added, so the record
      // holds the earlier state. With an empty graph there is nothing to keep, and the record is
      // not applied.
      record.ReadFromPlot();
      apply = AppContext::Get().activeProject && GraphList()->GetTraceFileCount() > 0;
    }
    result = GraphList()->AddTraceFile(file);
    if (apply) record.ApplyToPlot(true);
    // A trace made current without a record still gets readings of its own.
    else SendPlotMarkerInformation();
  }
  RedrawTreeItem(file);
  InvalidateTree();
  if (CProject* active = AppContext::Get().activeProject) active->SetModified(true);
  if (update) UpdateViews();
  return result;
}

bool CProjectView::RemoveFileFromViews(CKLFile* file, bool graph, bool table, bool update) {
  if (!file) return false;
  // Leaving the table implies leaving the graph, the counterpart of AddFileToViews, which does not
  // add to the graph without the table.
  if (table) graph = true;
  if (!graph) return true;
  const bool shown = file->owner && file->moduleKind == kModuleOtdr;
  bool result = true;
  // A view that does not list the file is skipped and does not count as a failure. A file without
  // an owner or of another module is not removed, and the result is false.
  if (table && TableList()->Lists(file)) result = shown && TableList()->RemoveTraceFile(file);
  if (graph && GraphList()->Lists(file)) result = shown && GraphList()->RemoveTraceFile(file);
  if (!shown) result = false;
  // A trace that no view shows any more does not stay the current one.
  if (!TableList()->Lists(file) && !GraphList()->Lists(file)) ReplaceCurrentTrace(file);
  // The readings leave with the trace.
  if (graph) SendPlotMarkerInformation();
  RedrawTreeItem(file);
  InvalidateTree();
  if (CProject* active = AppContext::Get().activeProject) active->SetModified(true);
  if (update) UpdateViews();
  return result;
}

void CProjectView::RemoveAllFromViews(bool graph, bool table) {
  if (!graph && !table) return;
  for (CProject* project : AppContext::Get().openProjects) {
    if (!project || project->files.empty()) continue;
    if (graph) GraphList()->RemoveAllTraceFiles();
    if (table) TableList()->RemoveAllTraceFiles();
    SetCurrent(nullptr);
  }
  InvalidateTree();
}

void CProjectView::ShowOnlyCurrentFile(bool graph, bool table) {
  if (!graph && !table) return;
  if (table) graph = true;
  // Read first, because RemoveAllFromViews sets the current trace to null. If there was none,
  // AddFileToViews returns at once and the views stay empty.
  CKLFile* current = AppContext::Get().currentTrace;
  RemoveAllFromViews(graph, table);
  AddFileToViews(current, true, true, false);
  UpdateViews();
}

void CProjectView::ApplyFilters(bool graph, bool table) {
  if (!graph && !table) return;
  CProject* project = AppContext::Get().activeProject;
  if (!project) return;
  // With retain set, matching files are added to those already shown; otherwise the result
  // replaces them.
  if (!project->filter.retain) RemoveAllFromViews(graph || table, table);
  project->filter.Prepare();
  // The loop runs over a copy, so a change to the project's list while files are being shown
  // cannot invalidate it.
  const std::vector<CKLFile*> files = project->files;
  for (CKLFile* file : files) {
    // Result 2 shows the file in both views, 1 in the table only, anything else in neither. The
    // update flag is false each time, so the views are refreshed once at the end and not per file.
    switch (project->filter.Test(file, graph, table)) {
      case 2: AddFileToViews(file, true, true, false); break;
      case 1: AddFileToViews(file, false, true, false); break;
      default: break;
    }
  }
  UpdateViews();
}

// ---- files of a project ----

CKLFile* CProjectView::AddFileToProject(const std::string& path, CProject* project,
                                        int16_t moduleKind, const std::string& location,
                                        int32_t fibre, bool show, bool update) {
  if (path.empty() || location.empty()) return nullptr;
  if (!project) project = AppContext::Get().activeProject;
  if (!project) return nullptr;
  CKLFile* file = nullptr;
  // Paths are compared without regard to case. A file already in the project is reused as it is,
  // and the module, location and fibre passed in are ignored.
  for (CKLFile* f : project->files)
    if (f && StrICmp(f->path, path) == 0) {
      file = f;
      break;
    }
  if (!file) {
    auto made = std::make_unique<CKLFile>();
    made->path = path;
    made->label = FileNameOf(path);
    made->location = location;
    made->moduleKind = moduleKind;
    made->fibre = fibre;
    made->owner = project;
    // The count rises before loading and also picks the colour: with 4 traces so far, the new one
    // takes colour 5. It is not lowered when loading fails, so the next attempt takes 6.
    ++project->totalTraces;
    made->SetColor(AppContext::Get().PaletteColor(project->totalTraces));
    if (!made->Load(false)) {
      MessageBoxRequest box;
      box.stringId = kCannotLoad;
      box.text = LoadStr(kCannotLoad) + path;
      box.type = MB_OK;
      GetPrompts().MessageBox(box);
      return nullptr;
    }
    // From here the project's list holds the file until DeleteFile frees it. The file must be in
    // that list before AddFileItem, which turns away files it does not find there.
    file = made.release();
    project->files.push_back(file);
    project->SetModified(true);
    AddFileItem(file);
    if (auto* node = static_cast<TreeNode*>(file->treeItem)) tree_->EnsureVisible(node);
  }
  if (show) AddFileToViews(file, true, true, update);
  return file;
}

void CProjectView::DeleteFile(CKLFile* file) {
  // The views go first, while the file still has its owner and module, because RemoveFileFromViews
  // needs both to take it out of the lists.
  if (file->inGraphView || file->inTableView) RemoveFileFromViews(file, true, true, false);
  // Covers a file that is current although no view shows it, in which case the call above was
  // skipped.
  ReplaceCurrentTrace(file);
  if (CProject* owner = file->owner) {
    std::erase(owner->files, file);
    // The project's file list changed: it is saved again.
    owner->SetModified(true);
    if (owner->templateA == file) owner->ClearTemplateTrace(1);
    if (owner->templateB == file) owner->ClearTemplateTrace(2);
  }
  if (auto* node = static_cast<TreeNode*>(file->treeItem)) tree_->DeleteItem(node);
  delete file;
}

bool CProjectView::RemoveFileFromProject(CKLFile* file) {
  if (!file) return false;
  // This comes before the ownership check, so a file may have left the views even when the result
  // is false.
  if (file->inGraphView || file->inTableView) RemoveFileFromViews(file, true, true, false);
  CProject* owner = file->owner;
  if (!owner || std::find(owner->files.begin(), owner->files.end(), file) == owner->files.end())
    return false;
  DeleteFile(file);
  return true;
}

bool CProjectView::BrowseForTraceFiles(CProject* project, std::vector<std::string>& paths,
                                       int16_t& moduleKind, std::string& location, int32_t& fibre) {
  AppServices* app = AppServices::Get();
  if (app && app->m_bTraceBrowserOpen) return false;
  if (!project) project = AppContext::Get().activeProject;
  // The value -1 for module or fibre and an empty location mean no choice yet. The defaults go
  // straight into the caller's variables and remain there even if the dialog is cancelled.
  if (moduleKind == -1 && AppContext::Get().IsOtdrModuleShown()) moduleKind = kModuleOtdr;
  if (location.empty()) location = LoadStr(IDS_LOCATION_A);
  if (fibre == -1) fibre = 1;
  CSorFileDlg dialog(true, LoadStr(IDS_SOR_EXT), std::string(),
                     OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | OFN_READONLY_HIDDEN,
                     LoadStr(IDS_FILTER_BELLCORE), this, false);
  dialog.helpContext = 400000;
  dialog.limitTo40 = app && app->m_bUseTraceOpenLimit ? 1 : 0;
  dialog.project = project;
  dialog.moduleKind = moduleKind;
  dialog.location = location;
  dialog.fibre = fibre;
  if (dialog.DoModal() != otdr::ui::IDOK) return false;
  if (project) project->SetModified(true);
  moduleKind = dialog.moduleKind;
  location = dialog.location;
  fibre = dialog.fibre;
  // The dialog works with the displayed location names, while files store the codes "A" and "B".
  // Any other location passes through unchanged.
  if (location == LoadStr(IDS_LOCATION_A)) location = "A";
  else if (location == LoadStr(IDS_LOCATION_B)) location = "B";
  if (app) app->m_bUseTraceOpenLimit = dialog.limitTo40 != 0;
  MyCObList list(true);
  for (const std::string& p : dialog.GetPathNames()) list.Add(new CPathEntry(p));
  list.Sort(true, false, false);
  for (int32_t i = 0; i < list.GetCount(); ++i)
    paths.push_back(static_cast<CPathEntry*>(list.GetAt(i))->path);
  // Paths are appended without clearing the vector, so entries the caller already had also make
  // the result true.
  return !paths.empty();
}

// ---- the tree as a whole ----

void CProjectView::RebuildTree(CProject* which) {
  // The object is remembered and not its node, because the node is deleted with the branch.
  CTreeItem* caret = tree_->GetTreeItem(tree_->GetSelectedItem());
  if (!which) which = AppContext::Get().activeProject;
  if (!which) return;
  TreeNode* before = nullptr;
  if (auto* node = static_cast<TreeNode*>(which->treeItem)) {
    // Taken before the deletion so that the branch returns to its old position. Without a previous
    // sibling the project is put first.
    before = tree_->GetPrevSiblingItem(node);
    tree_->DeleteItem(node);
  }
  ForgetFreedItems();
  AddProjectToTree(which, before ? before : CTreeCtrl::TVI_FIRST);
  RestoreCaret(caret);
}

void CProjectView::RestoreCaret(CTreeItem* object) {
  // Folder and module objects are new after a rebuild: only projects and files are found.
  if (!object) return;
  for (TreeNode* it = tree_->GetRootItem(); it; it = tree_->GetNextItemInOrder(it))
    if (tree_->GetTreeItem(it) == object) {
      tree_->EnsureVisible(it);
      tree_->SelectItem(it);
      return;
    }
}

void CProjectView::RebuildAllProjects() {
  CTreeItem* caret = tree_->GetTreeItem(tree_->GetSelectedItem());
  // The projects are gathered from the top-level items before these are deleted, which keeps their
  // order on screen.
  std::vector<CProject*> projects;
  for (TreeNode* it = tree_->GetRootItem(); it; it = tree_->GetNextSiblingItem(it))
    if (auto* project = tree_->ItemAs<CProject>(it)) projects.push_back(project);
  tree_->DeleteAllItems();
  ForgetFreedItems();
  for (CProject* project : projects) AddProjectToTree(project, CTreeCtrl::TVI_LAST);
  RestoreCaret(caret);
}

void CProjectView::RemoveEmptyFolders() {
  // Walking backwards reaches children before their parent, so a folder emptied on the way is
  // removed as well. If a fibre folder holds only an empty location folder, the location goes
  // first, and the fibre, now without children, follows.
  TreeNode* item = tree_->GetLastDescendant(nullptr);
  while (item) {
    // The next item to visit has to be fetched before the present one may be deleted.
    TreeNode* previous = tree_->GetPrevItemInOrder(item);
    CTreeItem* object = tree_->GetTreeItem(item);
    const bool level = dynamic_cast<CTreeFolderItem*>(object) || dynamic_cast<CTreeModuleItem*>(object);
    if (level && !tree_->ItemHasChildren(item)) tree_->DeleteItem(item);
    item = previous;
  }
  ForgetFreedItems();
  tree_->viewport()->update();
}

std::string CProjectView::TreeText() const {
  std::string text;
  for (TreeNode* it = tree_->GetRootItem(); it; it = tree_->GetNextItemInOrder(it)) {
    // The indent is four spaces per level, so an item of depth 2 starts after eight.
    text.append(static_cast<size_t>(4 * tree_->GetItemDepth(it)), ' ');
    text += tree_->GetItemText(it).toStdString();
    text += "\r\n";
  }
  return text;
}

} // namespace kalviro
