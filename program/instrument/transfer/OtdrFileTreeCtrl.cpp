/*
 * Shows the instrument's storage devices, folders and files as a tree, read through
 * g_otdrConnection. The instrument lists just the folder it is in, so a method first moves it,
 * with EnterPath or a direct call, and then reads with ReadCatalogue; expanding an item runs
 * FillFolder, RefillFolder and PopulateFolder. Item texts joined by "\" form a path that starts
 * with the device name. The instrument's position is shared state: IsRemoteFolder goes back after
 * looking, while listing, creating and deleting leave it elsewhere. folderCache_ keeps folder
 * answers by lower-case path, and lastDevice_ the device last selected.
 */
#include "instrument/transfer/OtdrFileTreeCtrl.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>

#include <algorithm>

#include "instrument/OtdrConnection.h"
#include "instrument/transfer/TransferNames.h"
#include "instrument/transfer/TreeSelection.h"
#include "otdr/ui/busy.h"
#include "base/Cp1252.h"
#include "base/Prompts.h"
#include "base/StringTable.h"

namespace kalviro {

namespace {


// Images: the base's closed folder 0, open folder 1, file 2; a drive 3.
constexpr int kClosed = 0, kOpen = 1, kFile = 2, kDrive = 3;

std::string Trimmed(std::string s, const char* chars) {
  const size_t first = s.find_first_not_of(chars);
  if (first == std::string::npos) return std::string();
  const size_t last = s.find_last_not_of(chars);
  return s.substr(first, last - first + 1);
}

// The instrument's folder text as a location: "/" turned into "\", a leading "\" ensured.
std::string LocationOf(const std::string& device, std::string folder) {
  // With device name "X:" and folder "/a/b" the result is "X:\a\b", the form GetItemPath gives. An
  // empty folder gives "X:\", which is why comparisons drop trailing backslashes.
  std::replace(folder.begin(), folder.end(), '/', '\\');
  if (folder.empty() || folder[0] != '\\') folder.insert(folder.begin(), '\\');
  return device + folder;
}

std::string WithoutTrailingBackslash(std::string s) {
  while (!s.empty() && s.back() == '\\') s.pop_back();
  return s;
}

std::string ParentOf(const std::string& path) {
  const size_t cut = path.rfind('\\');
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

std::vector<std::string> Components(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    const size_t cut = path.find('\\', start);
    const std::string part = path.substr(start, cut == std::string::npos ? std::string::npos : cut - start);
    if (!part.empty()) parts.push_back(part);
    if (cut == std::string::npos) break;
    start = cut + 1;
  }
  return parts;
}

}  // namespace

// The text is cut at each "[" and the rest of the brackets and dashes is stripped: "[-a-]\n[-b-]"
// gives the pieces "", "-a-]\n" and "-b-]", which become "a:" and "b:". The added colon marks a
// device, and PopulateFolder tests for it.
std::vector<std::string> ParseDeviceList(const std::string& text) {
  std::vector<std::string> names;
  size_t start = 0;
  for (int index = 0; start <= text.size(); ++index) {
    const size_t cut = text.find('[', start);
    std::string chunk = text.substr(start, cut == std::string::npos ? std::string::npos : cut - start);
    if (index > 0 && chunk.empty()) break;
    if (chunk.size() > 1) {
      while (!chunk.empty() && chunk.back() == '\n') chunk.pop_back();
      if (!chunk.empty() && chunk.back() == ']') chunk.pop_back();
      if (!chunk.empty() && chunk.back() == '-') chunk.pop_back();
      if (!chunk.empty() && chunk.front() == '[') chunk.erase(0, 1);
      if (!chunk.empty() && chunk.front() == '-') chunk.erase(0, 1);
      if (!chunk.empty()) names.push_back(chunk + ":");
    }
    if (cut == std::string::npos) break;
    start = cut + 1;
  }
  return names;
}

// Bracketed names are folders, remaining lines are files: "[.]\n[..]\n[b]\nx" gives folder "b" and
// file "x". Both lists replace what the arguments held and end up sorted ignoring case.
void SplitTreeCatalogue(std::string text, std::vector<std::string>& folders, std::vector<std::string>& files) {
  folders.clear();
  files.clear();
  while (!text.empty()) {
    text = Trimmed(text, "\n");
    const size_t open = text.find('[');
    if (open == std::string::npos) break;
    const size_t close = text.find(']', open + 1);
    if (close == std::string::npos) break;  // an unclosed bracket: the rest are file lines
    const std::string entry = text.substr(open + 1, close - open - 1);
    if (entry.empty()) break;
    if (entry != "." && entry != ".." &&
        std::find(folders.begin(), folders.end(), entry) == folders.end())
      folders.push_back(entry);
    const std::string bracketed = "[" + entry + "]";
    // Erasing the entry is what moves the loop on. All its copies go at once, so a name listed
    // twice cannot return as a file line.
    for (size_t at; (at = text.find(bracketed)) != std::string::npos;) text.erase(at, bracketed.size());
  }
  text = Trimmed(text, "\n");
  size_t start = 0;
  while (start < text.size()) {
    const size_t cut = text.find('\n', start);
    const std::string line = text.substr(start, cut == std::string::npos ? std::string::npos : cut - start);
    if (!line.empty()) files.push_back(line);
    if (cut == std::string::npos) break;
    start = cut + 1;
  }
  std::stable_sort(folders.begin(), folders.end(), LessNoCase);
  std::stable_sort(files.begin(), files.end(), LessNoCase);
}

COtdrFileTreeCtrl::COtdrFileTreeCtrl(QWidget* parent) : CCopyTreeCtrl(parent) {
  setHeaderHidden(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
}

COtdrFileTreeCtrl::~COtdrFileTreeCtrl() { Teardown(); }

// Tree texts are Unicode, while the instrument's names are Windows-1252. The empty child of an
// unlisted folder gives an empty name, which other methods test to pass over it.
std::string COtdrFileTreeCtrl::ItemName(TreeNode* item) const {
  return item ? Utf8ToCp1252(GetItemText(item).toStdString()) : std::string();
}

// A folder gets its empty child without asking the instrument, so it looks expandable until
// FillFolder finds it empty.
TreeNode* COtdrFileTreeCtrl::InsertNamed(TreeNode* parent, const std::string& name, bool folder) {
  const QString text = QString::fromStdString(Cp1252ToUtf8(name));
  TreeNode* item = folder ? InsertItem(parent, text, TVI_LAST, kClosed, kOpen, 0)
                          : InsertItem(parent, text, TVI_LAST, kFile, kFile, 0);
  if (folder) InsertItem(item, QString(), TVI_LAST, TreeNode::kCallback, TreeNode::kCallback, 0);
  return item;
}

// Returns true even when the instrument is busy or gives no device list; the tree is then empty.
bool COtdrFileTreeCtrl::Init() {
  otdr::ui::WaitCursor wait;
  DeleteAllItems();
  SetImageList({style()->standardIcon(QStyle::SP_DirClosedIcon), style()->standardIcon(QStyle::SP_DirOpenIcon),
                style()->standardIcon(QStyle::SP_FileIcon), style()->standardIcon(QStyle::SP_DriveHDIcon)});
  if (g_otdrConnection.IsBusy()) return true;
  char text[kDeviceListBytes + 1] = {};
  uint32_t length = kDeviceListBytes - 1;
  if (g_otdrConnection.GetStorageDeviceList(text, &length) != 0) return true;
  for (const std::string& name : ParseDeviceList(std::string(text, strnlen(text, sizeof text)))) {
    TreeNode* item = InsertItem(nullptr, QString::fromStdString(Cp1252ToUtf8(name)), TVI_LAST, kDrive, kDrive, 0);
    InsertItem(item, QString(), TVI_LAST, TreeNode::kCallback, TreeNode::kCallback, 0);
  }
  return true;
}

// Reads the folder the instrument is in, so the caller must have entered the wanted one. The text
// ends at the first zero byte or at the reported length, whichever comes first, and stays
// unchanged on failure.
bool COtdrFileTreeCtrl::ReadCatalogue(std::string& text) {
  std::vector<char> buffer(kCatalogueBytes + 1, 0);
  uint32_t length = kCatalogueBytes;
  if (g_otdrConnection.GetDirectoryList(buffer.data(), &length) != 0) return false;
  text.assign(buffer.data(), strnlen(buffer.data(), std::min<uint32_t>(length, kCatalogueBytes)));
  return true;
}

std::string COtdrFileTreeCtrl::GetItemPath(TreeNode* item) const {
  std::string path;
  for (TreeNode* i = item; i; i = i->Parent()) path = ItemName(i) + (path.empty() ? "" : "\\" + path);
  return WithoutTrailingBackslash(path);
}

std::string COtdrFileTreeCtrl::GetDeviceCode(TreeNode* item) const {
  TreeNode* root = item;
  while (root && root->Parent()) root = root->Parent();
  return root ? DeviceCodeOfName(ItemName(root)) : std::string();
}

// Appends the listing, so RefillFolder empties the item first, and on success leaves the
// instrument in the listed folder. Readiness is asked for devices alone.
bool COtdrFileTreeCtrl::PopulateFolder(TreeNode* item) {
  otdr::ui::WaitCursor wait;
  if (!item || ItemName(item).empty()) return false;
  const std::string code = GetDeviceCode(item);
  if (!item->Parent() && !g_otdrConnection.IsDeviceReady(code.c_str())) {
    // A device that is not ready goes back to one empty child and is closed, so that a later
    // expansion tries again.
    DeleteChildren(item);
    InsertItem(item, QString(), TVI_LAST, TreeNode::kCallback, TreeNode::kCallback, 0);
    suppressLazyFill = true;
    Expand(item, TreeExpand::Collapse);
    suppressLazyFill = false;
    return false;
  }
  if (code != lastDevice_) g_otdrConnection.SetStorageDevice(code.c_str());
  lastDevice_ = code;
  const std::string name = ItemName(item);
  // A device is listed from its root, so a folder left current by earlier work is dropped first.
  if (!name.empty() && name.back() == ':') {
    g_otdrConnection.SetCurrentDirectory("/");
    g_otdrConnection.SetStorageDevice(code.c_str());
  }
  const std::string path = GetItemPath(item);
  // The device part is cut off and the rest turned into the instrument's form: "X:\a\b" gives
  // "\a\b" and then "/a/b". For a device nothing remains, and no folder is entered.
  std::string folder = path.substr(std::min(path.size(), path.find(':') == std::string::npos ? 0 : path.find(':') + 1));
  if (!folder.empty()) {
    if (folder[0] != '\\') folder.insert(folder.begin(), '\\');
    std::replace(folder.begin(), folder.end(), '\\', '/');
    // A folder the instrument does not enter is not listed: its parent's content would show.
    if (g_otdrConnection.EnterFolder(folder) != 0) {
      MessageBoxText(kFolderRefused + Cp1252ToUtf8(path), "", MB_OK | MB_ICONEXCLAMATION);
      return false;
    }
  }
  std::string catalogue;
  if (!ReadCatalogue(catalogue) || catalogue.size() < 3) return false;
  std::vector<std::string> folders, files;
  SplitTreeCatalogue(catalogue, folders, files);
  for (const std::string& f : folders) InsertNamed(item, f, true);
  for (const std::string& f : files) InsertNamed(item, f, false);
  SetRedraw(true);
  return true;
}

// True says that a listing was attempted, not that it succeeded. Pointers to the former children
// are invalid afterwards.
bool COtdrFileTreeCtrl::RefillFolder(TreeNode* item, TreeExpand action) {
  if (!item) return false;
  m_hCurrent = item;
  if (action != TreeExpand::Expand) return false;
  DeleteChildren(item);
  PopulateFolder(item);
  SetItemSelected(item, true);
  return true;
}

// Lists the item first and then opens it with lazy filling held off, or the Expand would ask the
// instrument a second time.
void COtdrFileTreeCtrl::RefreshFolder(TreeNode* item) {
  if (!RefillFolder(item, TreeExpand::Expand)) return;
  suppressLazyFill = true;
  Expand(item, TreeExpand::Expand);
  suppressLazyFill = false;
  SetItemSelected(item, true);
  SetRedraw(true);
}

void COtdrFileTreeCtrl::FillFolder(TreeNode* item) {
  StartBusyAnimation();
  if (placeholderItem) {
    TreeNode* p = placeholderItem;
    placeholderItem = nullptr;
    DeleteItem(p);
  }
  RefillFolder(item, TreeExpand::Expand);
  StopBusyAnimation();
  if (item->Parent() && !ItemHasChildren(item)) {
    suppressLazyFill = true;
    Expand(item, TreeExpand::Collapse);
    suppressLazyFill = false;
  }
  SelectItem(item);
  SetItemSelected(item, true);
  SetRedraw(true);
}

std::string COtdrFileTreeCtrl::GetCurrentLocation() {
  char folder[COtdrConnection::kTextCapacity] = {};
  char device[20] = {};
  g_otdrConnection.GetCurrentDirectory(folder, sizeof folder);
  g_otdrConnection.GetStorageDevice(device, sizeof device);
  return LocationOf(DeviceNameOfCode(device), folder);
}

// Tries the shortest way first. From "X:\a", the target "X:\a\b" needs just "b" and "X:" just
// ".."; "X:\c" takes the long way: "/", the device, then "c".
bool COtdrFileTreeCtrl::EnterPath(const std::string& rawPath) {
  const std::string path = WithoutTrailingBackslash(rawPath);
  if (path.empty()) return false;
  const std::string current = WithoutTrailingBackslash(GetCurrentLocation());
  if (EqualNoCase(current, path)) return true;
  const std::string parent = ParentOf(path);
  if (!parent.empty() && EqualNoCase(WithoutTrailingBackslash(parent), current)) {
    g_otdrConnection.SetCurrentDirectory(path.substr(parent.size() + 1).c_str());
    return true;
  }
  if (EqualNoCase(path, WithoutTrailingBackslash(ParentOf(current)))) {
    g_otdrConnection.SetCurrentDirectory("..");
    return true;
  }
  const std::vector<std::string> parts = Components(path);
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i == 0) {
      g_otdrConnection.SetCurrentDirectory("/");
      const std::string code = DeviceCodeOfName(parts[0]);
      g_otdrConnection.SetStorageDevice(code.c_str());
      // Kept in step because PopulateFolder skips selecting a device that equals lastDevice_.
      lastDevice_ = code;
    } else {
      g_otdrConnection.SetCurrentDirectory(parts[i].c_str());
    }
  }
  // Whether the instrument went there: a refused step leaves it elsewhere.
  return EqualNoCase(WithoutTrailingBackslash(GetCurrentLocation()), path);
}

bool COtdrFileTreeCtrl::EnterFolder(TreeNode* item) {
  if (!item) return false;
  const std::string path = GetItemPath(item);
  return !path.empty() && EnterPath(path);
}

// Finds the answer in the parent's catalogue, where a folder stands as "[name]", compared in lower
// case. Answers, negative ones too, stay in folderCache_, so OnEndLabelEdit overwrites the entry
// of a folder it creates. The folder the instrument is in needs no reading.
bool COtdrFileTreeCtrl::IsRemoteFolder(const std::string& rawPath) {
  const std::string path = Lower(rawPath);
  if (const auto it = folderCache_.find(path); it != folderCache_.end()) return it->second;
  const std::string before = GetCurrentLocation();
  if (EqualNoCase(WithoutTrailingBackslash(before), WithoutTrailingBackslash(rawPath))) {
    folderCache_[path] = true;
    return true;
  }
  const std::vector<std::string> parts = Components(rawPath);
  if (parts.size() <= 1) return true;  // a storage device
  const std::string parent = ParentOf(WithoutTrailingBackslash(rawPath));
  // When the parent lies directly below the current folder one step is enough: from "X:\a",
  // testing "X:\a\b\c" sends "b".
  if (EqualNoCase(WithoutTrailingBackslash(ParentOf(parent)), WithoutTrailingBackslash(before)))
    g_otdrConnection.SetCurrentDirectory(parent.substr(parent.rfind('\\') + 1).c_str());
  else
    EnterPath(parent);
  std::string catalogue;
  const bool folder = ReadCatalogue(catalogue) && Lower(catalogue).find("[" + Lower(parts.back()) + "]") != std::string::npos;
  folderCache_[path] = folder;
  EnterPath(before);
  return folder;
}

// Devices are folders without asking and the empty child is not one; other items may cost a move
// to the parent and back.
bool COtdrFileTreeCtrl::IsFolderItem(TreeNode* item) {
  if (!item) return false;
  if (!item->Parent()) return true;
  if (ItemName(item).empty()) return false;
  return IsRemoteFolder(GetItemPath(item));
}

TreeNode* COtdrFileTreeCtrl::FolderOf(TreeNode* item) {
  if (!item) return nullptr;
  return IsFolderItem(item) ? item : item->Parent();
}

// Looks among items already in the tree and lists nothing, so a folder whose parent has not been
// expanded gives null. A busy instrument gives null without a message.
TreeNode* COtdrFileTreeCtrl::FindCurrentLocationItem() {
  if (g_otdrConnection.IsBusy()) return nullptr;
  char device[128] = {};
  char folder[COtdrConnection::kTextCapacity] = {};
  if (g_otdrConnection.GetStorageDevice(device, sizeof device) != 0 ||
      g_otdrConnection.GetCurrentDirectory(folder, sizeof folder) != 0) {
    MessageBoxId(IDS_NO_DEVICE_INFO, MB_OK | MB_ICONHAND, 200082);
    return nullptr;
  }
  const std::string wanted = WithoutTrailingBackslash(LocationOf(DeviceNameOfCode(device), folder));
  TreeNode* first = GetRootItem();
  for (TreeNode* item = GetNextTreeItem(first); item; item = GetNextTreeItem(item))
    if (EqualNoCase(GetItemPath(item), wanted)) return item;
  return nullptr;
}

// Lists the parent afresh before searching, so item pointers below it that the caller holds become
// invalid.
TreeNode* COtdrFileTreeCtrl::FindChildByName(TreeNode* parent, const std::string& name) {
  if (!parent) return nullptr;
  RefillFolder(parent, TreeExpand::Expand);
  for (TreeNode* child = GetChildItem(parent); child; child = GetNextSiblingItem(child))
    if (Lower(ItemName(child)) == Lower(name)) return child;
  return nullptr;
}

// The parent is entered first because the bare name is created in the instrument's current folder;
// of a path such as "a\b" just "b" is used. On success m_hCurrent points to the new folder's item.
TreeNode* COtdrFileTreeCtrl::CreateChildFolder(TreeNode* parent, const std::string& name) {
  if (!parent || !EnterFolder(parent)) return nullptr;
  const size_t cut = name.rfind('\\');
  const std::string folder = cut == std::string::npos ? name : name.substr(cut + 1);
  if (g_otdrConnection.MakeDirectory(folder.c_str()) != 0) {
    MessageBoxId(IDS_FOLDER_NOT_CREATED, MB_OK);
    return nullptr;
  }
  RefreshFolder(parent);
  SetRedraw(true);
  TreeNode* child = FindChildByName(parent, folder);
  if (!child || !EnterFolder(child)) return nullptr;
  m_hCurrent = child;
  return child;
}

// The top call is known by m_nDeleteWalk being 1, so the counter must be 0 before a deletion
// starts. That call takes one folder and leaves its siblings alone; nested calls get a first child
// and work along its whole level. A file or a device as top item is refused.
bool COtdrFileTreeCtrl::DeleteRecursive(TreeNode* item) {
  if (!item) return false;
  ++m_nDeleteWalk;
  const bool top = m_nDeleteWalk == 1;
  if (top && !IsFolderItem(item)) return false;
  if (!item->Parent()) return false;
  // Depth first: each item's content, then the item; a loop chains the siblings of a level.
  // Nothing is deleted where the instrument did not go, and the top folder counts as deleted
  // only when its parent no longer lists it.
  const std::string topName = ItemName(item);
  TreeNode* topParent = item->Parent();
  bool ok = true;
  for (TreeNode* next = nullptr; item; item = top ? nullptr : next) {
    next = GetNextSiblingItem(item);
    const std::string name = ItemName(item);
    if (name.empty()) continue;
    if (IsFolderItem(item)) {
      // Fetches the real content, since the folder may not have been expanded yet. This moves the
      // instrument into it, so the parent is entered again before the item is deleted.
      RefreshFolder(item);
      // The recursive call stands before "ok" so that it still runs after an earlier failure.
      if (TreeNode* child = GetChildItem(item)) ok = DeleteRecursive(child) && ok;
    }
    if (!EnterFolder(item->Parent())) {
      ok = false;
      continue;
    }
    g_otdrConnection.DeleteFile(name.c_str());
  }
  if (!top) return ok;
  std::string catalogue;
  return ok && EnterFolder(topParent) && ReadCatalogue(catalogue) &&
         Lower(catalogue).find("[" + Lower(topName) + "]") == std::string::npos;
}

uint16_t COtdrFileTreeCtrl::CountSelectedFiles() {
  otdr::ui::WaitCursor wait;
  uint16_t sum = 0;
  for (TreeNode* item : m_selection)
    if (item) sum = static_cast<uint16_t>(sum + (IsFolderItem(item) ? CountFolderFiles(GetItemPath(item)) : 1));
  return sum;
}

// A path that is no folder counts as 1. The catalogue is held in a local string, so recursing into
// subfolders, which moves the instrument, does not disturb the loop. Lines "[.]", "[..]", "[b]",
// "x", "y" with three files in "b" give 2 + 3 = 5.
uint16_t COtdrFileTreeCtrl::CountFolderFiles(const std::string& path) {
  if (!IsRemoteFolder(path)) return 1;
  const std::string before = GetCurrentLocation();
  EnterPath(path);
  std::string catalogue;
  if (!ReadCatalogue(catalogue)) {
    MessageBoxId(IDS_NO_CATALOGUE, MB_OK | MB_ICONHAND, 200080);
    return 0;
  }
  uint16_t sum = 0;
  catalogue = Trimmed(catalogue, " \t\r\n");
  size_t start = 0;
  while (start <= catalogue.size()) {
    const size_t cut = catalogue.find('\n', start);
    const std::string line = Trimmed(catalogue.substr(start, cut == std::string::npos ? std::string::npos : cut - start), "\n");
    if (!line.empty()) {
      if (line.find('[') == std::string::npos && line.find(']') == std::string::npos) {
        ++sum;
      } else {
        std::string name = line;
        name.erase(std::remove(name.begin(), name.end(), '['), name.end());
        name.erase(std::remove(name.begin(), name.end(), ']'), name.end());
        // The folder itself and its parent are skipped; following them would recurse without end.
        if (name != "." && name != "..") {
          std::string base = path;
          std::replace(base.begin(), base.end(), '/', '\\');
          if (base.empty() || base.back() != '\\') base += '\\';
          sum = static_cast<uint16_t>(sum + CountFolderFiles(base + name));
        }
      }
    }
    if (cut == std::string::npos) break;
    start = cut + 1;
  }
  EnterPath(before);
  return sum;
}

// ---- New folder by name edit -------------------------------------------------------------------

bool COtdrFileTreeCtrl::CreateFolderOnInstrument(TreeNode* item) {
  // A device has no parent and cannot be created here. The parent is entered because the calls
  // below take a bare name.
  if (!item || !item->Parent() || !EnterFolder(item->Parent())) return false;
  std::string catalogue;
  const std::string name = ItemName(item);
  // An unreadable catalogue counts as failure, and so does an existing folder whose name differs
  // at most in case, so an older folder is not taken for the new one.
  if (!ReadCatalogue(catalogue) || Lower(catalogue).find("[" + Lower(name) + "]") != std::string::npos) return false;
  if (g_otdrConnection.MakeDirectory(name.c_str()) != 0 || g_otdrConnection.SetCurrentDirectory(name.c_str()) != 0)
    return false;
  m_hCurrent = item;
  return true;
}

void COtdrFileTreeCtrl::OnEndLabelEdit(TreeNode* item, const std::optional<QString>& text) {
  if (!item) return;
  if (!text || text->isEmpty()) {
    DeleteItem(item);
    newFolderItem = nullptr;
    suppressLazyFill = false;
    return;
  }
  SetItemText(item, *text);
  ClearSelection();
  SelectItem(item);
  SetItemSelected(item, true);
  if (!CreateFolderOnInstrument(item)) {
    DeleteItem(item);
    MessageBoxId(IDS_FOLDER_NOT_CREATED, MB_OK);
  } else {
    // Replaces an earlier answer that this path was no folder, which would make IsFolderItem treat
    // the new item as a file.
    folderCache_[Lower(GetItemPath(item))] = true;
    InsertItem(item, QString(), TVI_LAST, TreeNode::kCallback, TreeNode::kCallback, 0);
  }
  newFolderItem = nullptr;
  suppressLazyFill = false;
}

// ---- Focus and selection -------------------------------------------------------------------------

}  // namespace kalviro
