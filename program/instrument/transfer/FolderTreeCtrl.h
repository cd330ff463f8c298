// The computer's folders (and optionally files) as a lazily filled tree: the root folder, or
// one root for a start path; a folder is listed when expanded and emptied when collapsed.
// It gives item paths, folder tests, a walk that expands the tree down to a path, recursive
// file counts and new folders by editing a new item's name. Listing a folder makes it the
// current local folder of the copy dialogs.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "instrument/transfer/TreeSelection.h"

namespace kalviro {

class CFolderTreeCtrl : public CCopyTreeCtrl {
  Q_OBJECT
 public:
  explicit CFolderTreeCtrl(QWidget* parent = nullptr);
  ~CFolderTreeCtrl() override;

  bool Init(const std::string& start, bool filesShown);
  bool ListDrives();
  TreeNode* InsertPathItem(TreeNode* parent, const std::string& path);
  void PopulateFolder(TreeNode* item, const std::string& path);
  bool HasChildren(const std::string& path) const;
  void RefillFolder(TreeNode* item, TreeExpand action);
  std::string GetItemPath(TreeNode* item) const;
  bool ExpandToPath(const std::string& path);
  TreeNode* FindPathItem(const std::string& path);
  TreeNode* FindChildItem(TreeNode* parent, const std::string& name) const;
  bool IsFolderItem(TreeNode* item) const;
  TreeNode* FolderOf(TreeNode* item) const;
  uint16_t CountSelectedFiles() const;
  uint16_t CountFiles(const std::string& path) const;
  bool MakeFolder(TreeNode* item);
  void DeleteFolderTree(const std::string& path);

  std::string m_strLastCreated;
  int32_t m_nWalk = 0;
  bool m_bFilesShown = false;
  std::string m_strError;
  std::string m_strStart;

  void FillFolder(TreeNode* item) override;
  void OnEndLabelEdit(TreeNode* item, const std::optional<QString>& text) override;

};

}  // namespace kalviro
