// What the project view does for the rest of the program: adding files to a project and to
// the views, inserting and removing projects in the tree, and keeping the tree's items in step
// with the model. The project view implements it.
#pragma once
#include <cstdint>
#include <string>

namespace kalviro {

class CKLFile;
class CProject;
class CTreeItem;

// The project view's operations on files and projects.
class ProjectViewOps {
 public:
  virtual ~ProjectViewOps() = default;
  // The project's file object for path (compared without regard to case), made and loaded
  // when needed; null on failure (reported). A null project is the active one.
  virtual CKLFile* AddFileToProject(const std::string& path, CProject* project, int16_t moduleKind,
                                    const std::string& location, int32_t fibre, bool show,
                                    bool update) = 0;
  virtual bool AddFileToViews(CKLFile* file, bool graph, bool table, bool update) = 0;
  virtual bool RemoveFileFromViews(CKLFile* file, bool graph, bool table, bool update) = 0;
  // The project as the last item of the tree; its item is deleted.
  virtual void InsertProject(CProject* project) = 0;
  virtual void DeleteProjectItem(CProject* project) = 0;
  // Makes the file's item visible and selects it.
  virtual void SelectFileItem(CKLFile* file) = 0;
  // The tree's side (an implementation without a tree has nothing to do): the next project
  // inserted is cleaned of empty folders once (a project read from a file); an object's item
  // is drawn again, relabelled, or dropped when the object goes.
  virtual void SetCleanAfterBuild(bool /*on*/) {}
  virtual void RedrawTreeItem(CTreeItem* /*item*/) {}
  virtual void InvalidateTree() {}
  virtual void SetTreeItemText(CTreeItem* /*item*/, const std::string& /*text*/) {}
  virtual void TreeItemDestroyed(CTreeItem* /*item*/) {}
  // Gives the project the result folder of code ("AB" two-way, "S" subtraction) in its OTDR
  // folder table and, with a tree, in the tree; an implementation without a tree leaves the
  // table to the caller.
  virtual void AddResultFolderOf(CProject* /*project*/, const std::string& /*code*/,
                                 int32_t /*kind*/) {}
  // Takes every file out of the graph view, the table view or both.
  virtual void RemoveAllFromViews(bool /*graph*/, bool /*table*/) {}
  // Shows in the views again what the active project's filter lets through.
  virtual void ApplyFilters(bool /*graph*/, bool /*table*/) {}
  // Takes the file out of its project and of the views; false when nothing was taken.
  virtual bool RemoveFileFromProject(CKLFile* /*file*/) { return false; }
  // The project preferences the tree keeps: the last project opened at the start, empty
  // folders removed from a project read.
  virtual bool AutoOpenLastProject() const { return false; }
  virtual void SetAutoOpenLastProject(bool /*on*/) {}
  virtual bool AutoRemoveEmptyDirs() const { return false; }
  virtual void SetAutoRemoveEmptyDirs(bool /*on*/) {}
};

} // namespace kalviro
