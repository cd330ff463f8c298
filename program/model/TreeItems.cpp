/*
 * Supplies the texts, images and child items of the project tree. Folder and module items expand
 * into each other: a folder makes module items and a module makes location folders, both from the
 * project's folderTables, and the caller inserts what they return. The stored codes "AB" and "S"
 * are swapped for string table labels on the way out, and Code turns such a label back into its
 * code for lookups. Changes to an item reach the windows through the AppContext hooks.
 */
#include "model/TreeItems.h"

#include "model/AppContext.h"
#include "base/PathUtil.h"
#include "base/StrUtil.h"
#include "base/StringTable.h"
#include "model/Project.h"

namespace kalviro {
namespace {
// Module image by kind: OTDR 10, WDM 11, PMD 14, FM 12, PM 13.
constexpr int kModuleImages[kModuleKinds] = {10, 11, 14, 12, 13};
// Indexed by ModuleKind like the image table above, so both must keep the order of the enum and
// grow together with kModuleKinds.
constexpr int kModuleNames[kModuleKinds] = {IDS_MODULE_OTDR, IDS_MODULE_WDM, IDS_MODULE_PMD,
                                            IDS_MODULE_FM, IDS_MODULE_PM};
} // namespace

std::string ModuleName(int kind) {
  if (kind < 0 || kind >= kModuleKinds) return std::string();
  return LoadStr(kModuleNames[kind]);
}

// Each open image directly follows its closed one. Fibre, bundle and custom folders share the pair
// 2 and 3.
void FolderImages(int16_t kind, int* closed, int* open) {
  switch (kind) {
    case kFolderLocationA: *closed = 4; *open = 5; break;
    case kFolderLocationB: *closed = 6; *open = 7; break;
    case kFolderTwoWay: *closed = 8; *open = 9; break;
    default: *closed = 2; *open = 3; break;
  }
}

std::string LocationLabel(const std::string& code) {
  if (code == "A") return LoadStr(IDS_LOCATION_A);
  if (code == "B") return LoadStr(IDS_LOCATION_B);
  if (code == "AB") return LoadStr(IDS_TWOWAY_RESULTS);
  if (code == "S") return LoadStr(IDS_SUBTRACTED);
  return code;
}

// The derived part is already destroyed here, so the hook may use the pointer only as a CTreeItem.
CTreeItem::~CTreeItem() { AppContext::Get().Hooks().TreeItemDestroyed(this); }

// ---- CTreeFileItem ----

std::string CTreeFileItem::GetFibreText() {
  if (fibre == 0) fibre = 1;
  return Format("%s%03d", LoadStr(IDS_FIBER).c_str(), fibre);
}

int CTreeFileItem::GetBundleNumber() const {
  if (!owner || owner->fibersPerBundle == 0) return 0;
  // Fibres and bundles both count from 1: with 12 fibres per bundle, fibre 12 gives 11 / 12 + 1 =
  // 1 and fibre 13 gives 2.
  return (fibre - 1) / owner->fibersPerBundle + 1;
}

std::string CTreeFileItem::GetBundleText() const {
  return Format("%s%03d", LoadStr(IDS_BUNDLE).c_str(), GetBundleNumber());
}

std::string CTreeFileItem::GetModuleName() const { return ModuleName(moduleKind); }

bool CTreeFileItem::FileExists() const { return kalviro::FileExists(path); }

bool CTreeFileItem::SetModified(bool value) {
  // An unchanged value returns at once, which spares the tree and the title a redraw.
  if (value == modified) return modified;
  const bool previous = modified;
  modified = value;
  AppHooks& hooks = AppContext::Get().Hooks();
  if (treeItem) {
    hooks.RedrawTreeItem(this);
    hooks.InvalidateTree();
  }
  hooks.UpdateTitle();
  return previous;
}

// ---- CTreeFolderItem ----

CTreeFolderItem::CTreeFolderItem(std::string name, CProject* p, int16_t kind)
    : folderKind(kind), project(p) {
  label = std::move(name);
  int closed = 0, open = 0;
  FolderImages(kind, &closed, &open);
  SetImages(closed, open);
}

std::string CTreeFolderItem::Code() const {
  // Compares with the loaded strings, so it works only while the label is exactly what
  // AddLocationFolders put there.
  if (label == LoadStr(IDS_TWOWAY_RESULTS)) return "AB";
  if (label == LoadStr(IDS_SUBTRACTED)) return "S";
  return label;
}

std::vector<std::unique_ptr<CTreeItem>> CTreeFolderItem::AddModuleItems() const {
  std::vector<std::unique_ptr<CTreeItem>> items;
  if (!project) return items;
  const bool otdrShown = AppContext::Get().IsOtdrModuleShown();
  switch (folderKind) {
    case kFolderLocationA:
    case kFolderLocationB:
      if (otdrShown) items.push_back(std::make_unique<CTreeModuleItem>(kModuleOtdr, project));
      break;
    case kFolderFiber:
    case kFolderBundle:
      break;
    default:
      if (otdrShown && project->folderTables[kModuleOtdr].count(Code()))
        items.push_back(std::make_unique<CTreeModuleItem>(kModuleOtdr, project));
      break;
  }
  return items;
}

// ---- CTreeModuleItem ----

CTreeModuleItem::CTreeModuleItem(int16_t kind, CProject* p) : moduleKind(kind), project(p) {
  // An unknown kind leaves the label empty and the images at -1.
  if (kind >= 0 && kind < kModuleKinds) {
    label = ModuleName(kind);
    SetImages(kModuleImages[kind], kModuleImages[kind]);
  }
}

std::vector<std::unique_ptr<CTreeItem>> CTreeModuleItem::AddLocationFolders() const {
  std::vector<std::unique_ptr<CTreeItem>> items;
  if (!project) return items;
  // The browse project is recognised by its label alone. It gets a single folder of the location A
  // kind and no location B.
  const bool browse = project->label == LoadStr(IDS_BROWSE_PROJECT);
  items.push_back(std::make_unique<CTreeFolderItem>(
      LoadStr(browse ? IDS_BROWSE_FOLDER : IDS_LOCATION_A), project, kFolderLocationA));
  if (!browse)
    items.push_back(
        std::make_unique<CTreeFolderItem>(LoadStr(IDS_LOCATION_B), project, kFolderLocationB));
  if (moduleKind >= 0 && moduleKind < kModuleKinds) {
    // The key is the location code and the value the folder kind.
    for (const auto& [code, kind] : project->folderTables[moduleKind]) {
      std::string name = code;
      if (code == "AB") name = LoadStr(IDS_TWOWAY_RESULTS);
      else if (code == "S") name = LoadStr(IDS_SUBTRACTED);
      items.push_back(std::make_unique<CTreeFolderItem>(name, project, static_cast<int16_t>(kind)));
    }
  }
  return items;
}

} // namespace kalviro
