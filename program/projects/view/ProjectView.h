// The project view: every open project as a tree of modules, fibres, locations and trace
// files in one of six categorization orders, and the operations through which the program
// adds trace files to projects and shows or hides them in the graph and table views.
#pragma once
#include <QPointer>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "projects/view/ProjTreeCtrl.h"
#include "views/TraceLists.h"
#include "base/ObList.h"
#include "widgets/LogFont.h"
#include "services/ProjectViewOps.h"
#include "viewbase/ViewBase.h"

class QComboBox;
class QLabel;
class QMenu;

namespace kalviro {

class CKLFile;
class CProject;
class CTreeItem;

// Command ids of the view's menu.
namespace pvcmd {
enum : uint32_t {
  kAddToProject = 33079,
  kAddToGraph = 33080,
  kAddToTable = 33081,
  kRemoveFromProject = 33082,
  kCopyMenuEntry = 33083,
  kFont = 33084,
  kRename = 33085,
  kAddCustomFolder = 33086,
  kRemoveCustomFolder = 33087,
  kAddFibre = 33088,
  kRemoveLastFibre = 33089,
  kNewProject = 33096,
  kNewProjectWizard = 33097,
  kOpenProject = 33098,
  kSaveProject = 33099,
  kSaveProjectAs = 33100,
  kCloseProject = 33101,
  kRemoveFromGraph = 33107,
  kRemoveFromTable = 33108,
  kRemoveEmptyFolders = 33109,
  kSetTemplate = 33200,
  kEditCopy = 57634,
};
}  // namespace pvcmd

class CProjectView : public CViewBase, public ProjectViewOps {
  Q_OBJECT
 public:
  static constexpr const char* kSection = "ProjectView";
  static constexpr int kOrders = 6;

  CProjectView();
  ~CProjectView() override;

  // ---- operations of the rest of the program ----
  CKLFile* AddFileToProject(const std::string& path, CProject* project, int16_t moduleKind,
                            const std::string& location, int32_t fibre, bool show,
                            bool update) override;
  bool AddFileToViews(CKLFile* file, bool graph, bool table, bool update) override;
  bool RemoveFileFromViews(CKLFile* file, bool graph, bool table, bool update) override;
  void InsertProject(CProject* project) override;
  void DeleteProjectItem(CProject* project) override;
  void SelectFileItem(CKLFile* file) override;
  void SetCleanAfterBuild(bool on) override { cleanAfterBuild_ = on; }
  void RedrawTreeItem(CTreeItem* item) override;
  void InvalidateTree() override;
  void SetTreeItemText(CTreeItem* item, const std::string& text) override;
  void TreeItemDestroyed(CTreeItem* item) override;

  void RemoveAllFromViews(bool graph, bool table) override;
  void ShowOnlyCurrentFile(bool graph, bool table);
  void ApplyFilters(bool graph, bool table) override;
  bool RemoveFileFromProject(CKLFile* file) override;
  // Runs the trace file dialog with the module kind, location and fibre to start with; the
  // chosen paths sorted and the dialog's choices. False when nothing was chosen.
  bool BrowseForTraceFiles(CProject* project, std::vector<std::string>& paths,
                           int16_t& moduleKind, std::string& location, int32_t& fibre);
  // One project's branch again (null: the active project), or every project's.
  void RebuildTree(CProject* which);
  void RebuildAllProjects();
  CProject* GetProjectOfItem(TreeNode* item) const;
  void RemoveEmptyFolders();
  void SetTreeFont(const LogFont* font);

  // ---- tree building ----
  bool AddProjectToTree(CProject* project, TreeNode* insertAfter);
  bool AddFileItem(CKLFile* file);
  std::string AddTwoWayResultFolder(CProject* project);
  std::string AddSubtractionResultFolder(CProject* project);
  void AddResultFolderOf(CProject* project, const std::string& code, int32_t kind) override {
    AddResultFolder(project, code, kind);
  }
  void AddModuleItem(TreeNode* parent, CProject* project);
  void AddLocationFolders(TreeNode* parent, CProject* project);
  void AddFibreFolders(TreeNode* parent, CProject* project);

  // ---- the view ----
  void OnUpdate(otdr::ui::View* sender, uint32_t hint, uint32_t activate) override;
  void OnInitialUpdate() override;
  CProjViewTreeCtrl* Tree() const { return tree_; }
  QComboBox* CategorizationBox() const { return box_; }
  int Order() const { return order_; }
  // Chooses an order as the categorization box does: stored, every project rebuilt.
  void SetOrder(int index);
  const LogFont& TreeFont() const { return fontDesc_; }
  bool AutoRemoveEmptyDirs() const override { return removeEmptyFolders_; }
  void SetAutoRemoveEmptyDirs(bool on) override { removeEmptyFolders_ = on; }
  bool AutoOpenLastProject() const override { return openLastProject_; }
  void SetAutoOpenLastProject(bool on) override { openLastProject_ = on; }
  // The tree as text: one line per item, four blanks per ancestor, CR LF after each.
  std::string TreeText() const;
  // The context menu as it would open now (its entries greyed by the rules); the caller
  // owns it.
  QMenu* BuildContextMenu();
  // The double-click at a point of the tree's viewport; true when handled.
  bool OnDoubleClick(const QPoint& pos);
  // Whether the current trace may stay when file leaves a view or the project: otherwise
  // another shown trace, or none, becomes current.
  void ReplaceCurrentTrace(CKLFile* leaving);
  TraceListView* GraphList();
  TraceListView* TableList();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  friend class ProjectViewCommands;
  void RegisterCommands();
  void LayoutControls();
  void OnOrderChanged(int index);
  void SavePlacement();
  void RestorePlacement();
  void DefaultProjectViewPlacement();
  std::string AddResultFolder(CProject* project, const std::string& code, int32_t value);
  TreeNode* InsertOwned(std::unique_ptr<CTreeItem> object, TreeNode* parent);
  void InsertOwnedItems(std::vector<std::unique_ptr<CTreeItem>> items, TreeNode* parent);
  void ForgetFreedItems();
  void RestoreCaret(CTreeItem* object);
  void UpdateViews();
  void SetCurrent(CKLFile* file);
  // Takes a file out of the views and its project and deletes it.
  void DeleteFile(CKLFile* file);
  // The selected items whose objects are T.
  template <class T>
  std::vector<T*> SelectedObjects() const;
  // Offers the modified ones of these files for saving; false when the caller must stop.
  bool SaveBeforeRemoval(const std::vector<CKLFile*>& files);

  // Commands.
  void OnAddToProject();
  void OnRemoveFromProject();
  void OnRename();
  void OnCopyTree();
  void OnFont();
  void OnAddCustomFolder();
  void OnRemoveCustomFolder();
  void OnAddFibre();
  void OnRemoveLastFibre();
  void OnSetTemplate();

  QComboBox* box_ = nullptr;
  QLabel* label_ = nullptr;
  CProjViewTreeCtrl* tree_ = nullptr;
  std::vector<std::unique_ptr<CTreeItem>> owned_;
  bool removeEmptyFolders_ = true;
  bool openLastProject_ = true;
  std::unique_ptr<QFont> font_;
  LogFont fontDesc_{};
  TreeNode* contextItem_ = nullptr;
  int order_ = 0;
  bool cleanAfterBuild_ = false;
  TraceList graphList_;
  TraceList tableList_;
};

} // namespace kalviro
