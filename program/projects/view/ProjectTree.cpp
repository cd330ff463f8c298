// Building a project's branch of the tree in the view's categorization order, placing the
// trace files in it, and adding the result folders of two-way averages and subtractions.
#include <algorithm>
#include <set>
#include <utility>

#include "projects/view/ProjectView.h"
#include "model/KLFile.h"
#include "model/Project.h"
#include "model/AppContext.h"
#include "base/StrUtil.h"
#include "base/StringTable.h"

namespace kalviro {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The levels below a project, from the top, in each order. A bundle level comes above the
// fibre level when the project has bundles.
enum class Level { Module, Fibre, Location };
// AddFileItem follows a row to find a file's folder, so each row has to match the nesting that
// AddProjectToTree and AddResultFolder build for the same order. Order 3, for example, leads from
// the project to a fibre folder, a location folder, a module and then the file.
constexpr Level kLevels[CProjectView::kOrders][3] = {
    {Level::Module, Level::Fibre, Level::Location},   // 0
    {Level::Module, Level::Location, Level::Fibre},   // 1
    {Level::Fibre, Level::Module, Level::Location},   // 2
    {Level::Fibre, Level::Location, Level::Module},   // 3
    {Level::Location, Level::Fibre, Level::Module},   // 4
    {Level::Location, Level::Module, Level::Fibre},   // 5
};

// A value outside the table, such as -1 from a box without a selection, counts as order 0, which
// keeps the index into kLevels in range.
int EffectiveOrder(int order) { return order >= 0 && order < CProjectView::kOrders ? order : 0; }

} // namespace

// ---- level builders ----

void CProjectView::AddModuleItem(TreeNode* parent, CProject* project) {
  // When the OTDR module is not shown, no module item is made. In orders 0 and 1 the project then
  // gets no folders at all, because they are built under the module items found.
  if (!parent || !project || !AppContext::Get().IsOtdrModuleShown()) return;
  InsertOwned(std::make_unique<CTreeModuleItem>(kModuleOtdr, project), parent);
}

void CProjectView::AddLocationFolders(TreeNode* parent, CProject* project) {
  if (!parent || !project) return;
  InsertOwned(std::make_unique<CTreeFolderItem>(LoadStr(IDS_LOCATION_A), project, kFolderLocationA), parent);
  if (project->label != LoadStr(IDS_BROWSE_PROJECT))
    InsertOwned(std::make_unique<CTreeFolderItem>(LoadStr(IDS_LOCATION_B), project, kFolderLocationB), parent);
  // The result and custom folders of every module kind, each pair once, by the code's bytes.
  std::set<std::pair<std::string, int32_t>> folders;
  for (const auto& table : project->folderTables)
    for (const auto& entry : table) folders.insert(entry);
  // The pair is the key: a code listed under two modules with the same kind gives one folder, but
  // with two different kinds it gives two folders with the same label.
  for (const auto& [code, kind] : folders)
    InsertOwned(std::make_unique<CTreeFolderItem>(LocationLabel(code), project, static_cast<int16_t>(kind)),
                parent);
}

void CProjectView::AddFibreFolders(TreeNode* parent, CProject* project) {
  if (!parent || !project) return;
  const std::string fibreName = LoadStr(IDS_FIBER);
  const int32_t total = project->totalFibers;
  const int32_t perBundle = project->fibersPerBundle;
  // The number has at least three digits, so fibre 7 ends in "007" and fibre 1000 keeps all four.
  // AddFileItem finds these folders by comparing their text with the file's fibre text, so both
  // formats have to agree.
  auto fibre = [&](TreeNode* under, int32_t n) {
    InsertOwned(std::make_unique<CTreeFolderItem>(Format("%s%03d", fibreName.c_str(), n), project, kFolderFiber),
                under);
  };
  if (perBundle == 0) {
    for (int32_t n = 1; n <= total; ++n) fibre(parent, n);
    return;
  }
  if (perBundle < 0 || total <= 0) return;
  // Rounds up so that a partly filled bundle gets a folder. With 30 fibres and 12 per bundle this
  // is 2 + 1 = 3 bundles.
  const int32_t bundles = total / perBundle + (total % perBundle ? 1 : 0);
  const std::string bundleName = LoadStr(IDS_BUNDLE);
  for (int32_t b = 0; b < bundles; ++b) {
    TreeNode* bundle = InsertOwned(
        std::make_unique<CTreeFolderItem>(Format("%s%03d", bundleName.c_str(), b + 1), project, kFolderBundle),
        parent);
    // Fibre numbers run on across bundles. In the same example the third bundle starts at 12 * 2 +
    // 1 = 25 and would reach 36, but the total stops it at 30.
    for (int32_t n = perBundle * b + 1; n <= perBundle * (b + 1) && n <= total; ++n) fibre(bundle, n);
  }
}

namespace {

// Children of an item whose objects are of class T.
template <class T>
std::vector<std::pair<TreeNode*, T*>> ChildrenOf(const CProjViewTreeCtrl* tree, TreeNode* item) {
  // The children are gathered before the caller acts on them, so inserting items while looping
  // over the result does not disturb the walk. Children of another class are skipped.
  std::vector<std::pair<TreeNode*, T*>> out;
  for (TreeNode* child = tree->GetChildItem(item); child; child = tree->GetNextSiblingItem(child))
    if (T* object = tree->ItemAs<T>(child)) out.emplace_back(child, object);
  return out;
}

// The fibre folders below an item: its children, or the children of its bundles.
std::vector<TreeNode*> FibreFoldersBelow(const CProjViewTreeCtrl* tree, TreeNode* item, const CProject* project) {
  // Without bundles the fibre folders are direct children; with them they lie one level deeper.
  // The folder kind is checked at both levels, so location folders under the same parent are not
  // taken for fibres.
  std::vector<TreeNode*> out;
  for (auto& [child, folder] : ChildrenOf<CTreeFolderItem>(tree, item)) {
    if (project->fibersPerBundle == 0) {
      if (folder->folderKind == kFolderFiber) out.push_back(child);
    } else if (folder->folderKind == kFolderBundle) {
      for (auto& [fibre, f] : ChildrenOf<CTreeFolderItem>(tree, child))
        if (f->folderKind == kFolderFiber) out.push_back(fibre);
    }
  }
  return out;
}

} // namespace

// ---- a project's branch ----

bool CProjectView::AddProjectToTree(CProject* project, TreeNode* insertAfter) {
  if (!project) return false;
  // A new root item is inserted each time, so a branch the project already has must be deleted by
  // the caller first, as RebuildTree and RebuildAllProjects do.
  TreeNode* root = tree_->InsertTreeItem(project, nullptr, insertAfter);
  switch (EffectiveOrder(order_)) {
    case 0:
      AddModuleItem(root, project);
      for (auto& [module, m] : ChildrenOf<CTreeModuleItem>(tree_, root)) {
        AddFibreFolders(module, project);
        for (TreeNode* fibre : FibreFoldersBelow(tree_, module, project))
          InsertOwnedItems(m->AddLocationFolders(), fibre);
      }
      break;
    case 1:
      AddModuleItem(root, project);
      for (auto& [module, m] : ChildrenOf<CTreeModuleItem>(tree_, root)) {
        InsertOwnedItems(m->AddLocationFolders(), module);
        // The loop can walk the live siblings because the new fibre folders go below each child
        // and not beside it.
        for (TreeNode* child = tree_->GetChildItem(module); child; child = tree_->GetNextSiblingItem(child))
          AddFibreFolders(child, project);
      }
      break;
    case 2:
      AddFibreFolders(root, project);
      for (TreeNode* fibre : FibreFoldersBelow(tree_, root, project)) {
        AddModuleItem(fibre, project);
        for (auto& [module, m] : ChildrenOf<CTreeModuleItem>(tree_, fibre))
          InsertOwnedItems(m->AddLocationFolders(), module);
      }
      break;
    case 3:
      AddFibreFolders(root, project);
      for (TreeNode* fibre : FibreFoldersBelow(tree_, root, project)) {
        AddLocationFolders(fibre, project);
        for (auto& [location, l] : ChildrenOf<CTreeFolderItem>(tree_, fibre))
          InsertOwnedItems(l->AddModuleItems(), location);
      }
      break;
    case 4:
      AddLocationFolders(root, project);
      for (auto& [location, l] : ChildrenOf<CTreeFolderItem>(tree_, root)) {
        AddFibreFolders(location, project);
        // The location object is asked for new module items for each fibre, since one object keeps
        // a single tree handle and cannot stand in two places.
        for (TreeNode* fibre : FibreFoldersBelow(tree_, location, project))
          InsertOwnedItems(l->AddModuleItems(), fibre);
      }
      break;
    case 5:
      AddLocationFolders(root, project);
      for (auto& [location, l] : ChildrenOf<CTreeFolderItem>(tree_, root)) {
        InsertOwnedItems(l->AddModuleItems(), location);
        for (TreeNode* child = tree_->GetChildItem(location); child; child = tree_->GetNextSiblingItem(child))
          AddFibreFolders(child, project);
      }
      break;
  }
  // Files come after the folders because AddFileItem looks for its place among them by text. It
  // may also add a missing location folder, which needs the root item to be known already.
  for (CKLFile* file : project->files) AddFileItem(file);
  // Cleaning has to follow the files, or every folder would still be empty. It covers the whole
  // tree, and the flag is cleared after each build, so in a rebuild of several projects only the
  // first can trigger it.
  if (removeEmptyFolders_ && cleanAfterBuild_ && !project->filePath.empty()) RemoveEmptyFolders();
  cleanAfterBuild_ = false;
  return true;
}

bool CProjectView::AddFileItem(CKLFile* file) {
  if (!file || !file->owner) return false;
  CProject* project = file->owner;
  // A file that is not in its owner's list gets no item, so callers have to add it to the list
  // first.
  if (std::find(project->files.begin(), project->files.end(), file) == project->files.end()) return false;
  auto* item = static_cast<TreeNode*>(project->treeItem);
  if (!item) return false;
  // A location that names no folder (a trace's own location text, a folder since removed)
  // gets one, so the trace is never hidden.
  const std::string& code = file->location;
  // This has to run before the walk below, which looks for the very folder that AddResultFolder
  // inserts. Code "AB" becomes a two-way folder, any other unknown code a custom one.
  if (file->moduleKind == kModuleOtdr && !code.empty() && code != "A" && code != "B" &&
      !project->folderTables[kModuleOtdr].count(code))
    AddResultFolder(project, code, code == "AB" ? kFolderTwoWay : kFolderCustom);
  // A location that is no fixed code is a result or custom folder named by it.
  const QString location = Q(LocationLabel(file->location));
  const QString module = Q(ModuleName(file->moduleKind));
  const QString fibre = Q(file->GetFibreText());
  // Descends one level per step, with the item found becoming the next parent. In order 2 with
  // bundles the path is project, bundle, fibre, module, location. A missing step ends the search
  // with false and leaves an older item of the file in place.
  for (Level level : kLevels[EffectiveOrder(order_)]) {
    if (level == Level::Fibre && project->fibersPerBundle != 0) {
      item = tree_->FindChildItem(Q(file->GetBundleText()), 0, item);
      if (!item) return false;
    }
    const QString& wanted = level == Level::Module ? module : (level == Level::Fibre ? fibre : location);
    item = tree_->FindChildItem(wanted, 0, item);
    if (!item) return false;
  }
  // The file may still have an item from elsewhere (a branch not yet rebuilt).
  if (auto* old = static_cast<TreeNode*>(file->treeItem)) tree_->DeleteItem(old);
  tree_->InsertTreeItem(file, item, CTreeCtrl::TVI_LAST);
  return true;
}

// ---- result folders ----

std::string CProjectView::AddTwoWayResultFolder(CProject* project) {
  return AddResultFolder(project, "AB", kFolderTwoWay);
}

std::string CProjectView::AddSubtractionResultFolder(CProject* project) {
  return AddResultFolder(project, "S", kFolderCustom);
}

std::string CProjectView::AddResultFolder(CProject* project, const std::string& code, int32_t value) {
  if (!project) project = AppContext::Get().activeProject;
  if (!project) return code;
  auto& table = project->folderTables[kModuleOtdr];
  if (table.count(code)) return code;
  // The code is recorded even when the project has no tree item yet; a later build then creates
  // the folder from this table.
  table.emplace(code, value);
  auto* root = static_cast<TreeNode*>(project->treeItem);
  if (!root) return code;
  // No return lies between this call and the matching one below; an exit added there would leave
  // redrawing switched off.
  tree_->SetRedraw(false);
  // Until the next rebuild both result folders are drawn as two-way folders.
  const bool result = code == "AB" || code == "S";
  // The raw pointer is taken before ownership moves to the view, because orders 3 to 5 still need
  // the object to make module items.
  auto newFolder = [&](TreeNode* parent) -> std::pair<TreeNode*, CTreeFolderItem*> {
    const int16_t kind = result ? static_cast<int16_t>(kFolderTwoWay) : static_cast<int16_t>(value);
    auto folder = std::make_unique<CTreeFolderItem>(LocationLabel(code), project, kind);
    CTreeFolderItem* object = folder.get();
    return {InsertOwned(std::move(folder), parent), object};
  };
  // The code was entered in the OTDR table only, so the folder goes below items of that module
  // alone.
  auto otdrModules = [&](TreeNode* under) {
    std::vector<TreeNode*> out;
    for (auto& [item, module] : ChildrenOf<CTreeModuleItem>(tree_, under))
      if (module->moduleKind == kModuleOtdr) out.push_back(item);
    return out;
  };
  // Repeats the nesting of AddProjectToTree for the new folder alone. With 24 fibres, order 0 adds
  // one folder under each fibre, 24 in all, while order 4 adds one folder under the project and 24
  // fibre folders below it.
  switch (EffectiveOrder(order_)) {
    case 0:
      for (TreeNode* module : otdrModules(root))
        for (TreeNode* fibre : FibreFoldersBelow(tree_, module, project)) newFolder(fibre);
      break;
    case 1:
      for (TreeNode* module : otdrModules(root)) AddFibreFolders(newFolder(module).first, project);
      break;
    case 2:
      for (TreeNode* fibre : FibreFoldersBelow(tree_, root, project))
        for (TreeNode* module : otdrModules(fibre)) newFolder(module);
      break;
    case 3:
      for (TreeNode* fibre : FibreFoldersBelow(tree_, root, project)) {
        auto [item, folder] = newFolder(fibre);
        InsertOwnedItems(folder->AddModuleItems(), item);
      }
      break;
    case 4: {
      auto [item, folder] = newFolder(root);
      AddFibreFolders(item, project);
      for (TreeNode* fibre : FibreFoldersBelow(tree_, item, project))
        InsertOwnedItems(folder->AddModuleItems(), fibre);
      break;
    }
    case 5: {
      auto [item, folder] = newFolder(root);
      InsertOwnedItems(folder->AddModuleItems(), item);
      for (TreeNode* child = tree_->GetChildItem(item); child; child = tree_->GetNextSiblingItem(child))
        AddFibreFolders(child, project);
      break;
    }
  }
  tree_->SetRedraw(true);
  return code;
}

} // namespace kalviro
