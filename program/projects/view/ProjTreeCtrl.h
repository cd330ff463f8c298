// The tree of the project view: items carry their project, folder, module or trace file
// object, which gives text and images when the item is drawn. Multiple selection holds only
// items of one kind; selected trace files are dragged between folders with automatic
// scrolling; labels are edited in place.
#pragma once
#include <QCursor>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <typeinfo>

#include "otdr/ui/messages.h"
#include "widgets/TreeCtrl.h"

namespace kalviro {

class CProject;
class CTreeFolderItem;
class CTreeItem;

// The location code that the trace files of a location folder carry ("A", "B", or the
// result or custom folder's code).
std::string FolderLocationCode(const CTreeFolderItem* folder);

class CProjViewTreeCtrl : public CMultiSelTreeCtrl, public otdr::ui::MessageWindow {
  Q_OBJECT
 public:
  static constexpr uint32_t kScrollTimer = 1638;
  static constexpr uint32_t kScrollPeriod = 70;
  static constexpr int kMaxDragged = 255;
  static constexpr int kCopyBudget = 10000;

  explicit CProjViewTreeCtrl(QWidget* parent = nullptr);
  ~CProjViewTreeCtrl() override;

  // An item for object under parent (null: root) after insertAfter; its handle is kept in the
  // object. Null for a null object.
  TreeNode* InsertTreeItem(CTreeItem* object, TreeNode* parent, TreeNode* insertAfter);
  CTreeItem* GetTreeItem(TreeNode* item) const;
  // The item's object as T, null when it is of another class.
  template <class T>
  T* ItemAs(TreeNode* item) const {
    return dynamic_cast<T*>(GetTreeItem(item));
  }
  // The run-time class of the item's object; null for a null item or object.

  // The selection among the visible items (collapsed branches are never reported).
  TreeNode* GetFirstSelected() const;
  TreeNode* GetNextSelected(TreeNode* item) const;
  int GetSelectedCount() const;

  TreeNode* GetNextItemInOrder(TreeNode* item) const;
  TreeNode* GetPrevItemInOrder(TreeNode* item) const;
  TreeNode* GetLastDescendant(TreeNode* item) const;
  int GetItemDepth(TreeNode* item) const;
  // Mode 0: a direct child of start labelled text; 2: the next item after start in the whole
  // tree so labelled; 1: the first child of start.
  TreeNode* FindChildItem(const QString& text, int16_t mode, TreeNode* start) const;
  void ExpandAll(TreeNode* item);
  void CollapseAll(TreeNode* item);
  void DeleteAllItems() override;
  CInPlaceEdit* EditLabel(TreeNode* item);

  void CreateImageList();
  QIcon ImageIcon(int index) const override;

  // The project whose branch holds the item (the item or its nearest project ancestor).
  CProject* ProjectOfItem(TreeNode* item) const;
  // Set when the tree sits in the project view: a drop marks the target's project modified.
  bool inProjectView = false;

  TreeNode* Anchor() const { return anchor_; }

  // The double-click on the tree: the owner answers true when it handled it; otherwise the
  // item under the pointer is expanded or collapsed.
  std::function<bool(const QPoint& pos)> onDoubleClick;

  QString CallbackText(const TreeNode* item) const override;
  int CallbackImage(const TreeNode* item, bool expanded, bool selected) const override;
  void OnEndLabelEdit(TreeNode* item, const std::optional<QString>& text) override;
  void NodeDestroyed(TreeNode* item) override;
  intptr_t WindowProc(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;

 signals:
  void selChanged(TreeNode* item);
  void beginDrag(TreeNode* item);
  void keyDown(int key);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  bool MayJoin(TreeNode* item) const;
  bool MayReceiveDrop(TreeNode* item) const;
  void SelectByClick(TreeNode* item, Qt::KeyboardModifiers keys);
  void ClearAllSelected();
  // Moves the caret without touching any selected bit.
  void MoveCaret(TreeNode* item);
  void DragFeedback(const QPoint& pos);
  void AutoScrollStep(const QPoint& pos);
  void Drop(TreeNode* target);
  TreeNode* CopyBranch(TreeNode* item, TreeNode* parent, TreeNode* after, int* budget);
  void ShowDebugInfo(TreeNode* item);
  void OnCollapsed(QTreeWidgetItem* item);

  TreeNode* dropTarget_ = nullptr;
  int dragging_ = 0;
  bool selectOnRelease_ = false;
  QPoint clickPoint_;
  TreeNode* clickedItem_ = nullptr;
  Qt::KeyboardModifiers clickKeys_;
  TreeNode* anchor_ = nullptr;
  int64_t clickTime_ = 0;
  QCursor severalCursor_;
  QCursor oneCursor_;
  bool severalDragged_ = false;
  bool scrollAllowed_ = true;
  QPoint lastDragPos_;
  mutable std::map<int, QIcon> colorIcons_;
};

} // namespace kalviro
