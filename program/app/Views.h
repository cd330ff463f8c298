// The five views of the document (project, graph, table, misc A and B): their common base,
// which keeps the application's view pointer and exists flag and takes part in the document's
// hints (activation, default placement). The graph, table and misc views are in views/; the
// project view (projects/view) carries the operations through which the
// rest of the program adds files to a project.
#pragma once
#include <cstdint>
#include <string>

#include <QWidget>

#include "otdr/ui/document.h"

namespace kalviro {

class CKLFile;
class CProject;
class COtdrDoc;
class CTreeItem;

enum class ViewKind { Project, Graph, Table, MiscA, MiscB };

class CViewBase : public QWidget, public otdr::ui::View {
  Q_OBJECT
 public:
  explicit CViewBase(ViewKind kind);
  ~CViewBase() override;

  QWidget* Widget() override { return this; }
  ViewKind Kind() const { return kind_; }
  COtdrDoc* GetDoc() const;
  // The caption of the view's frame.
  QString Caption() const;

  // The page with this identifier has a window and is among the view's tabs.
  virtual bool HasShownPage(int /*page*/) const { return false; }

  void OnUpdate(otdr::ui::View* sender, uint32_t hint, uint32_t activate) override;
  void OnInitialUpdate() override;

 protected:
  // The activation bits that address this view, and the page of a bit (-1 none).
  uint32_t ActivationMask() const;
  // Restores and activates the frame.
  void BringForward();
  // Moves the frame to its default place in the main window's client area.
  void DefaultPlacement();

 private:
  ViewKind kind_;
};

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
};

} // namespace kalviro
