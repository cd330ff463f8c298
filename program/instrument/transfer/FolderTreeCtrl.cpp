/*
 * Shows local folders, and files when asked, as a tree in which the item texts joined from root to
 * item form the path. Init or ListDrives makes the root, and a folder not yet listed but with
 * something to show holds one empty child that makes it expandable. Expanding leads through
 * FillFolder and RefillFolder to PopulateFolder, which reads the disk. ExpandToPath and
 * FindPathItem walk down the same tree by path components. While newFolderItem is set FillFolder
 * lists nothing, until OnEndLabelEdit has made the folder or dropped the item.
 */
#include "instrument/transfer/FolderTreeCtrl.h"

#include <QKeyEvent>
#include <QStyle>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "instrument/transfer/TransferNames.h"
#include "instrument/transfer/TreeSelection.h"
#include "otdr/ui/busy.h"
#include "base/Prompts.h"
#include "base/PathUtil.h"

namespace kalviro {
namespace fs = std::filesystem;

namespace {

// These values index the icon list given to SetImageList in Init, so both must keep the same
// order.
constexpr int kClosed = 0, kOpen = 1, kFile = 2, kDrive = 3;

bool IsDirectory(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_directory(path, ec);
}

// A lone "/" keeps its slash, or the root would become an empty path; "/data/" becomes "/data".
std::string Stripped(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// "/home/user" gives "/", "home", "user": the leading slash is a part of its own because it is the
// root item's text. Doubled slashes leave no empty parts.
std::vector<std::string> Components(const std::string& path) {
  std::vector<std::string> parts;
  if (!path.empty() && path[0] == '/') parts.push_back("/");
  size_t start = 0;
  while (start < path.size()) {
    const size_t cut = path.find('/', start);
    const std::string part = path.substr(start, cut == std::string::npos ? std::string::npos : cut - start);
    if (!part.empty()) parts.push_back(part);
    if (cut == std::string::npos) break;
    start = cut + 1;
  }
  return parts;
}

}  // namespace

CFolderTreeCtrl::CFolderTreeCtrl(QWidget* parent) : CCopyTreeCtrl(parent) {
  setHeaderHidden(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
}

CFolderTreeCtrl::~CFolderTreeCtrl() { Teardown(); }

bool CFolderTreeCtrl::Init(const std::string& start, bool filesShown) {
  otdr::ui::WaitCursor wait;
  DeleteAllItems();
  SetImageList({style()->standardIcon(QStyle::SP_DirClosedIcon), style()->standardIcon(QStyle::SP_DirOpenIcon),
                style()->standardIcon(QStyle::SP_FileIcon), style()->standardIcon(QStyle::SP_DriveHDIcon)});
  // Set before any listing, since HasChildren and PopulateFolder decide by it whether files count.
  m_bFilesShown = filesShown;
  if (start.empty()) {
    m_strStart.clear();
    return ListDrives();
  }
  m_strStart = start;
  TreeNode* root = InsertPathItem(nullptr, start);
  if (root) {
    PopulateFolder(root, Stripped(start));
    suppressLazyFill = true;  // listed already: shown open
    Expand(root, TreeExpand::Expand);
    suppressLazyFill = false;
  }
  return true;
}

bool CFolderTreeCtrl::ListDrives() {
  DeleteAllItems();
  // The computer has one file-system root; it stands where a drive list would be.
  if (!IsDirectory("/")) {
    m_strError = "Error Getting Logical DriveStrings!";
    return false;
  }
  TreeNode* root = InsertPathItem(nullptr, "/");
  if (root && HasChildren("/")) InsertItem(root, QString(), TVI_LAST, TreeNode::kCallback, TreeNode::kCallback, 0);
  return true;
}

// A root keeps its full path as text, a child just its last component: "/data/traces/" under a
// parent shows as "traces". GetItemPath relies on this. The result is null when the path does not
// exist, as for a link whose target is gone, so callers must test it.
TreeNode* CFolderTreeCtrl::InsertPathItem(TreeNode* parent, const std::string& rawPath) {
  const std::string path = Stripped(rawPath);
  std::error_code ec;
  const bool folder = fs::is_directory(path, ec);
  if (!fs::exists(path, ec)) {
    m_strError = "Error Gettting SystemFileInfo!";
    return nullptr;
  }
  std::string text = path;
  if (parent) {
    const size_t cut = path.rfind('/');
    text = cut == std::string::npos ? path : path.substr(cut + 1);
  }
  const int image = !parent ? kDrive : folder ? kClosed : kFile;
  const int open = !parent ? kDrive : folder ? kOpen : kFile;
  return InsertItem(parent, QString::fromStdString(text), TVI_LAST, image, open, 0);
}

// Stops at the first entry that settles the answer. Names starting with a dot do not count as
// files here, so a folder holding nothing else gets no expand mark.
bool CFolderTreeCtrl::HasChildren(const std::string& path) const {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(path, fs::directory_options::skip_permission_denied, ec)) {
    std::error_code ec2;
    const std::string name = e.path().filename().string();
    if (e.is_directory(ec2)) return true;
    if (m_bFilesShown && !name.empty() && name[0] != '.') return true;
  }
  return false;
}

// Appends without clearing, so callers empty the item first. Folders go in before files, both
// sorted by full path ignoring case, which within one folder amounts to sorting by name.
// Subfolders are probed for their expand mark but not listed.
void CFolderTreeCtrl::PopulateFolder(TreeNode* item, const std::string& path) {
  std::vector<std::string> folders, files;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(path, fs::directory_options::skip_permission_denied, ec)) {
    std::error_code ec2;
    if (e.is_directory(ec2)) folders.push_back(e.path().string());
    else if (m_bFilesShown) files.push_back(e.path().string());
  }
  std::stable_sort(folders.begin(), folders.end(), LessNoCase);
  std::stable_sort(files.begin(), files.end(), LessNoCase);
  otdr::ui::WaitCursor wait;
  for (const std::string& f : folders)
    if (TreeNode* child = InsertPathItem(item, f); child && HasChildren(f))
      InsertItem(child, QString(), TVI_LAST, TreeNode::kCallback, TreeNode::kCallback, 0);
  if (m_bFilesShown)
    for (const std::string& f : files) InsertPathItem(item, f);
  SetRedraw(true);
}

// Removes the empty child or an earlier listing first, so that expanding again reads the disk
// afresh without doubling entries.
void CFolderTreeCtrl::RefillFolder(TreeNode* item, TreeExpand action) {
  if (!item || action != TreeExpand::Expand) return;
  DeleteChildren(item);
  const std::string path = GetItemPath(item);
  PopulateFolder(item, path);
  SetLocalCurrentFolder(path);
  SetItemSelected(item, true);
}

void CFolderTreeCtrl::FillFolder(TreeNode* item) {
  if (newFolderItem) {  // a new folder waits for its name: nothing is listed
    SetRedraw(true);
    return;
  }
  if (placeholderItem) {
    TreeNode* p = placeholderItem;
    placeholderItem = nullptr;
    DeleteItem(p);
  }
  RefillFolder(item, TreeExpand::Expand);
  SelectItem(item);
  SetItemSelected(item, true);
  SetRedraw(true);
}

// Texts are collected from the item upwards and joined in reverse; a null item gives an empty
// path.
std::string CFolderTreeCtrl::GetItemPath(TreeNode* item) const {
  std::vector<std::string> parts;
  for (TreeNode* i = item; i; i = i->Parent()) parts.push_back(GetItemText(i).toStdString());
  std::string path;
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) path = JoinPath(path, *it);
  return Stripped(path);
}

bool CFolderTreeCtrl::ExpandToPath(const std::string& rawPath) {
  const std::string path = Stripped(rawPath);
  bool rootMatches = false;
  for (TreeNode* r = GetRootItem(); r; r = GetNextSiblingItem(r)) {
    const std::string root = GetItemText(r).toStdString();
    // Both sides end in a slash so that only whole components match: root "/data" accepts
    // "/data/a" but not "/data2". The root "/" already ends in one, and a second would match
    // nothing.
    if (Upper(path + "/").rfind(Upper(root == "/" ? root : root + "/"), 0) == 0) rootMatches = true;
  }
  if (!rootMatches || !IsDirectory(path)) return false;
  TreeNode* found = nullptr;
  TreeNode* parent = nullptr;
  std::vector<std::string> parts = Components(path);
  // Below a start path's root the first component is the root's whole text.
  if (!m_strStart.empty() && GetRootItem()) {
    const std::string root = Stripped(GetItemText(GetRootItem()).toStdString());
    const std::vector<std::string> rootParts = Components(root);
    // With root "/home/user" and path "/home/user/traces", the parts "/", "home", "user", "traces"
    // become "/home/user", "traces", so the first part can match the root item's text.
    if (parts.size() >= rootParts.size()) {
      parts.erase(parts.begin(), parts.begin() + static_cast<long>(rootParts.size()));
      parts.insert(parts.begin(), root);
    }
  }
  for (const std::string& part : parts) {
    TreeNode* item = nullptr;
    if (!parent) {
      for (TreeNode* r = GetRootItem(); r && !item; r = GetNextSiblingItem(r))
        if (EqualNoCase(GetItemText(r).toStdString(), part)) item = r;
    } else {
      item = FindChildItem(parent, part);
    }
    if (!item) break;
    // An item already open is closed, emptied and given an empty child again, so that the Expand
    // below lists it anew.
    if (IsExpanded(item)) {
      suppressLazyFill = true;
      Expand(item, TreeExpand::Collapse);
      suppressLazyFill = false;
      DeleteChildren(item);
      InsertItem(item, QString(), TVI_LAST, TreeNode::kCallback, TreeNode::kCallback, 0);
    }
    Expand(item, TreeExpand::Expand);
    found = item;
    parent = item;
  }
  // A missing component ends the walk; the deepest folder reached is then selected and the result
  // is still true. False here means that not even the root matched.
  if (!found) {
    SetRedraw(true);
    return false;
  }
  SelectItem(found);
  SetRedraw(true);
  return true;
}

TreeNode* CFolderTreeCtrl::FindChildItem(TreeNode* parent, const std::string& name) const {
  if (!parent) return nullptr;
  for (TreeNode* item = GetChildItem(parent); item; item = GetNextSiblingItem(item))
    if (EqualNoCase(GetItemText(item).toStdString(), name)) return item;
  return nullptr;
}

// Unlike ExpandToPath, this does not close and relist open items. It returns the deepest match,
// which may be an ancestor of the wanted path.
TreeNode* CFolderTreeCtrl::FindPathItem(const std::string& rawPath) {
  const std::string path = Stripped(rawPath);
  std::error_code ec;
  if (!GetRootItem() || !fs::exists(path, ec)) return nullptr;
  std::vector<std::string> parts = Components(path);
  TreeNode* level = GetRootItem();
  TreeNode* deepest = nullptr;
  // A start path's root matches its whole text at once.
  if (!m_strStart.empty()) {
    const std::string root = Stripped(GetItemText(level).toStdString());
    const std::vector<std::string> rootParts = Components(root);
    if (parts.size() < rootParts.size() || !EqualNoCase(path.substr(0, root.size()), root)) return nullptr;
    parts.erase(parts.begin(), parts.begin() + static_cast<long>(rootParts.size()));
    parts.insert(parts.begin(), root);
  }
  for (size_t i = 0; i < parts.size() && level; ++i) {
    TreeNode* match = nullptr;
    for (TreeNode* s = level; s && !match; s = GetNextSiblingItem(s))
      if (EqualNoCase(GetItemText(s).toStdString(), parts[i])) match = s;
    if (!match) break;
    // Children must be listed before the next part can be looked up, but the last part is left as
    // it is: for "/", "home", "user" the first two are expanded.
    if (!IsExpanded(match) && i + 1 < parts.size()) Expand(match, TreeExpand::Expand);
    if (i + 2 >= parts.size()) SetRedraw(true);
    deepest = match;
    level = GetChildItem(match);
  }
  return deepest;
}

bool CFolderTreeCtrl::IsFolderItem(TreeNode* item) const { return item && IsDirectory(GetItemPath(item)); }

// A root is returned without a disk test; below it, a path that has vanished gives null and a file
// gives its parent.
TreeNode* CFolderTreeCtrl::FolderOf(TreeNode* item) const {
  if (!item) return nullptr;
  if (!item->Parent()) return item;
  std::error_code ec;
  const std::string path = GetItemPath(item);
  if (!fs::exists(path, ec)) return nullptr;
  return IsDirectory(path) ? item : item->Parent();
}

uint16_t CFolderTreeCtrl::CountSelectedFiles() const {
  uint16_t sum = 0;
  for (TreeNode* item : m_selection)
    if (item) sum = static_cast<uint16_t>(sum + (IsFolderItem(item) ? CountFiles(GetItemPath(item)) : 1));
  return sum;
}

// Two files beside a subfolder of three give 5. Links to folders are neither entered nor counted,
// so a link back to an ancestor cannot make the recursion endless. Dot files count, whether or not
// the tree shows files.
uint16_t CFolderTreeCtrl::CountFiles(const std::string& path) const {
  otdr::ui::WaitCursor wait;
  if (path.empty()) return 0;
  if (!IsDirectory(path)) return 1;
  uint16_t sum = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(path, fs::directory_options::skip_permission_denied, ec)) {
    std::error_code ec2;
    if (e.is_directory(ec2) && !e.is_symlink(ec2)) sum = static_cast<uint16_t>(sum + CountFiles(e.path().string()));
    else if (!e.is_directory(ec2)) ++sum;
  }
  return sum;
}

// create_directory returns false for a folder that already exists, so an existing name counts as
// failure. It makes one level, so the parent must exist.
bool CFolderTreeCtrl::MakeFolder(TreeNode* item) {
  if (!item) return false;
  std::error_code ec;
  return fs::create_directory(GetItemPath(item), ec) && !ec;
}

void CFolderTreeCtrl::DeleteFolderTree(const std::string& path) { DeleteDirectoryTree(path); }

void CFolderTreeCtrl::OnEndLabelEdit(TreeNode* item, const std::optional<QString>& text) {
  if (!item) return;
  if (!text || text->isEmpty()) {
    DeleteItem(item);
    newFolderItem = nullptr;
    suppressLazyFill = false;
    return;
  }
  const std::string name = text->toStdString();
  // The text goes in first because MakeFolder takes the path from the item.
  SetItemText(item, *text);
  m_strLastCreated = JoinPath(GetItemPath(item->Parent()), name);
  ClearSelection();
  SelectItem(item);
  SetItemSelected(item, true);
  // A name must stay one folder inside its parent.
  if (!IsSafeLocalName(name) || !MakeFolder(item)) {
    DeleteItem(item);
    MessageBoxId(IDS_FOLDER_NOT_CREATED, MB_OK);
  }
  newFolderItem = nullptr;
  suppressLazyFill = false;
}

}  // namespace kalviro
