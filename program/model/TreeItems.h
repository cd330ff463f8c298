// Nodes of the project tree: projects, folders, modules and trace files. The tree control
// asks them for text and images; the builders here make a level of folder or module items.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/ObList.h"

namespace kalviro {

class CProject;

enum ModuleKind : int16_t { kModuleOtdr = 0, kModuleWdm = 1, kModulePmd = 2, kModuleFm = 3,
                            kModulePm = 4 };
enum FolderKind : int16_t { kFolderLocationA = 0, kFolderLocationB = 1, kFolderTwoWay = 2,
                            kFolderFiber = 3, kFolderBundle = 4, kFolderCustom = 5 };
inline constexpr int kModuleKinds = 5;

// Module name of a kind ("OTDR", "WDM", "PMD", "FM", "PM"); empty for any other kind.
std::string ModuleName(int kind);

class CTreeItem : public MyCObject {
 public:
  CTreeItem() = default;
  ~CTreeItem() override;  // tells the windows, which drop the object's tree item

  virtual int GetImage() const { return image; }
  virtual int GetExpandedImage() const { return expandedImage; }
  virtual int GetSelectedImage() const { return selectedImage; }
  virtual int GetExpandedSelectedImage() const { return expandedSelectedImage; }
  void SetImages(int closed, int open) {
    image = selectedImage = closed;
    expandedImage = expandedSelectedImage = open;
  }

  std::string label;
  void* treeItem = nullptr;  // the node's handle in the tree, null while not in a tree
  int image = -1, expandedImage = -1, selectedImage = -1, expandedSelectedImage = -1;
};

class CTreeFileItem : public CTreeItem {
 public:
  std::string GetFibreText();   // "Fibra%03d"; a fibre 0 is first changed to 1
  int GetBundleNumber() const;  // 0 without owner or bundles
  std::string GetBundleText() const;
  std::string GetModuleName() const;
  bool FileExists() const;
  bool SetModified(bool modified);  // returns the previous value
  bool IsModified() const { return modified; }

  std::string path;
  int16_t moduleKind = -1;
  std::string location;
  int32_t fibre = -1;
  CProject* owner = nullptr;
  bool inTableView = false;
  bool inGraphView = false;
  int32_t savedViewState = 0;  // 2 graph, 1 table, 0 none, as the project file had it

 protected:
  bool modified = false;
};

class CTreeFolderItem : public CTreeItem {
 public:
  CTreeFolderItem(std::string name, CProject* project, int16_t kind);
  // The module items under this folder (the caller owns and inserts them).
  std::vector<std::unique_ptr<CTreeItem>> AddModuleItems() const;
  // The location code of a result or custom folder: its label, with the labels of the
  // two-way and subtraction folders standing for "AB" and "S".
  std::string Code() const;

  int16_t folderKind;
  CProject* project;
};

class CTreeModuleItem : public CTreeItem {
 public:
  CTreeModuleItem(int16_t kind, CProject* project);
  // The location folders under this module (the caller owns and inserts them).
  std::vector<std::unique_ptr<CTreeItem>> AddLocationFolders() const;

  int16_t moduleKind;
  CProject* project;
};

// Image indices of folder kinds: closed and open.
void FolderImages(int16_t kind, int* closed, int* open);
// Label of a location code ("A" -> string 30, "B" -> 31, "AB" -> 53, "S" -> 883, else the code).
std::string LocationLabel(const std::string& code);

} // namespace kalviro
