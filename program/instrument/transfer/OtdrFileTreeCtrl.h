// The instrument's storage devices, folders and files as a lazily filled tree: devices are
// read when the tree starts, a folder is listed from the instrument's catalogue when it is
// expanded and emptied when collapsed. It walks the instrument's current folder to any item,
// tells folders from files (cached), creates folders by editing a new item's name, counts the
// files below a selection and deletes folder trees. Item paths look like
// INTERNAL:\MEDIDAS\2005.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "instrument/transfer/TreeSelection.h"

namespace kalviro {

class COtdrFileTreeCtrl : public CCopyTreeCtrl {
  Q_OBJECT
 public:
  explicit COtdrFileTreeCtrl(QWidget* parent = nullptr);
  ~COtdrFileTreeCtrl() override;

  bool Init();
  bool PopulateFolder(TreeNode* item);
  bool RefillFolder(TreeNode* item, TreeExpand action);
  void RefreshFolder(TreeNode* item);
  std::string GetItemPath(TreeNode* item) const;
  std::string GetDeviceCode(TreeNode* item) const;
  std::string GetCurrentLocation();
  bool EnterPath(const std::string& path);
  bool EnterFolder(TreeNode* item);
  bool IsRemoteFolder(const std::string& path);
  bool IsFolderItem(TreeNode* item);
  TreeNode* FolderOf(TreeNode* item);
  TreeNode* FindCurrentLocationItem();
  TreeNode* FindChildByName(TreeNode* parent, const std::string& name);
  TreeNode* CreateChildFolder(TreeNode* parent, const std::string& name);
  bool DeleteRecursive(TreeNode* item);
  uint16_t CountSelectedFiles();
  uint16_t CountFolderFiles(const std::string& path);
  // The item's text in the instrument's bytes (Windows-1252).
  std::string ItemName(TreeNode* item) const;

  int32_t m_nDeleteWalk = 0;

  void FillFolder(TreeNode* item) override;
  void OnEndLabelEdit(TreeNode* item, const std::optional<QString>& text) override;

 private:
  bool CreateFolderOnInstrument(TreeNode* item);
  // The catalogue of the instrument's current folder; false when it cannot be read.
  static bool ReadCatalogue(std::string& text);
  TreeNode* InsertNamed(TreeNode* parent, const std::string& name, bool folder);

  std::map<std::string, bool> folderCache_;
  std::string lastDevice_;
};

// A catalogue split as the instrument tree lists it: folders (without "." and "..") and file
// lines, each sorted without case. A "[" without its "]" ends the folder scan.
void SplitTreeCatalogue(std::string text, std::vector<std::string>& folders, std::vector<std::string>& files);
// The storage devices of a device list text ("\n[-FLOPPY-]\n[-INTERNAL-]\n" gives "FLOPPY:"
// and "INTERNAL:").
std::vector<std::string> ParseDeviceList(const std::string& text);

}  // namespace kalviro
