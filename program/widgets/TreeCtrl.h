// Tree controls of the program: a QTreeWidget with the operations and the item model of the
// Windows tree the program's trees are written against (items with a number as data, text and
// images given or asked for when drawn, a caret item and selected bits kept apart, a drop
// highlight, hit tests by item part), the multiple-selection base, the lazily filled tree and
// the in-place label editor.
#pragma once
#include <QIcon>
#include <QLineEdit>
#include <QPointer>
#include <QTreeWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QMimeData;
class QStyleOptionViewItem;
class QTimer;

namespace kalviro {

class CTreeCtrl;

// One item. The tree deletes it (with its children) when it is deleted from the tree.
class TreeNode : public QTreeWidgetItem {
 public:
  static constexpr int kCallback = -1;  // text or image asked of the tree when drawn

  explicit TreeNode(CTreeCtrl* tree);
  ~TreeNode() override;
  QVariant data(int column, int role) const override;

  TreeNode* Parent() const { return static_cast<TreeNode*>(parent()); }
  CTreeCtrl* Tree() const { return tree_; }

  uintptr_t itemData = 0;
  bool textCallback = false;
  int image = kCallback;
  int selectedImage = kCallback;

 private:
  CTreeCtrl* tree_;
};

// Hit-test results of the Windows tree.
enum : unsigned {
  TVHT_NOWHERE = 0x1,
  TVHT_ONITEMICON = 0x2,
  TVHT_ONITEMLABEL = 0x4,
  TVHT_ONITEMINDENT = 0x8,
  TVHT_ONITEMBUTTON = 0x10,
  TVHT_ONITEMRIGHT = 0x20,
  TVHT_ONITEMSTATEICON = 0x40,
  TVHT_ONITEM = 0x46,
};

enum class TreeExpand { Expand, Collapse, Toggle };

class CTreeCtrl : public QTreeWidget {
  Q_OBJECT
 public:
  // Insert positions besides an item: first and last among the siblings.
  static TreeNode* const TVI_FIRST;
  static TreeNode* const TVI_LAST;

  explicit CTreeCtrl(QWidget* parent = nullptr);
  ~CTreeCtrl() override;

  // Inserts an item under parent (null: at the root) after the item named (or TVI_FIRST,
  // TVI_LAST). A callback text or image is asked of the tree when the item is drawn.
  TreeNode* InsertItem(TreeNode* parent, const QString& text, TreeNode* after, int image,
                       int selectedImage, uintptr_t data, bool textCallback = false);
  void DeleteItem(TreeNode* item);
  virtual void DeleteAllItems();

  TreeNode* GetRootItem() const;
  // The first child; for null the first root item.
  TreeNode* GetChildItem(TreeNode* item) const;
  TreeNode* GetLastChildItem(TreeNode* item) const;
  TreeNode* GetNextSiblingItem(TreeNode* item) const;
  TreeNode* GetPrevSiblingItem(TreeNode* item) const;
  TreeNode* GetParentItem(TreeNode* item) const { return item ? item->Parent() : nullptr; }
  // Items of expanded branches in the order they are drawn.
  TreeNode* GetNextVisibleItem(TreeNode* item) const;
  TreeNode* GetPrevVisibleItem(TreeNode* item) const;
  // The item drawn at the top of the window, and the last item of the expanded tree.
  TreeNode* GetFirstVisibleItem() const;
  TreeNode* GetLastVisibleItem() const;
  bool ItemHasChildren(TreeNode* item) const { return item && item->childCount() > 0; }
  // The text shown (a callback text asked for now).
  QString GetItemText(TreeNode* item) const;
  // Sets a fixed text (the callback is given up).
  void SetItemText(TreeNode* item, const QString& text);
  void Expand(TreeNode* item, TreeExpand code);
  bool IsExpanded(TreeNode* item) const { return item && item->isExpanded(); }
  void EnsureVisible(TreeNode* item);

  // The caret: selecting it moves the selected bit from the old caret to the new one and
  // brings it into view; null removes the caret.
  TreeNode* GetSelectedItem() const;
  void SelectItem(TreeNode* item);
  bool IsItemSelected(const TreeNode* item) const { return item && item->isSelected(); }
  void SetItemSelected(TreeNode* item, bool selected);
  TreeNode* GetDropHilightItem() const { return dropTarget_; }
  void SelectDropTarget(TreeNode* item);
  // Redrawing off and on (switching it on repaints).
  void SetRedraw(bool on);
  // The item at a point of the viewport with the part hit.
  TreeNode* HitTest(const QPoint& pos, unsigned* flags) const;
  // The rectangle of the item's label, in viewport coordinates; empty when not shown.
  QRect GetItemTextRect(TreeNode* item) const;
  QRect GetItemIconRect(TreeNode* item) const;

  // The image list: the icon of an index (none for an index without one).
  virtual QIcon ImageIcon(int index) const;
  void SetImageList(std::vector<QIcon> images) { images_ = std::move(images); }
  int ImageCount() const { return static_cast<int>(images_.size()); }

  // Text and images of callback items.
  virtual QString CallbackText(const TreeNode* item) const;
  virtual int CallbackImage(const TreeNode* item, bool expanded, bool selected) const;
  // The label editor ended: the typed text, or nothing when it was cancelled.
  virtual void OnEndLabelEdit(TreeNode* item, const std::optional<QString>& text);
  // An item is being deleted: pointers kept to it are forgotten.
  virtual void NodeDestroyed(TreeNode* item);
  // Everybody else who keeps item pointers is told here.
  std::function<void(TreeNode*)> onNodeDestroyed;

 protected:
  void Teardown();  // deletes every item while the derived tree is whole (its destructor)

 private:
  QModelIndex IndexOf(TreeNode* item) const { return indexFromItem(item); }
  // The drawing options of a shown item; false when it is not shown.
  bool ItemOption(TreeNode* item, QStyleOptionViewItem* option) const;
  std::vector<QIcon> images_;
  TreeNode* dropTarget_ = nullptr;
};

// Range selection by shift-click and the walks of the selection bases.
class CMultiSelTreeCtrl : public CTreeCtrl {
  Q_OBJECT
 public:
  explicit CMultiSelTreeCtrl(QWidget* parent = nullptr);
  ~CMultiSelTreeCtrl() override;

  bool SelectRange(TreeNode* anchor, TreeNode* target);
  // Pre-order successor over every item, collapsed branches included.
  TreeNode* GetNextTreeItem(TreeNode* item) const;
  bool HaveSameParent(TreeNode* a, TreeNode* b) const;
};

class CInPlaceEdit;

// A tree whose folders are filled when expanded and emptied when collapsed.
class CLazyTreeCtrl : public CMultiSelTreeCtrl {
  Q_OBJECT
 public:
  explicit CLazyTreeCtrl(QWidget* parent = nullptr);
  ~CLazyTreeCtrl() override;

  virtual TreeNode* GetFirstSelectedItem() const;
  virtual void ClearSelection();
  virtual TreeNode* GetFolderItem(TreeNode* item) const;
  virtual TreeNode* NewFolder(TreeNode* parent);
  virtual bool NewFolderAndEdit(TreeNode* parent);
  virtual TreeNode* InsertTreeItem(TreeNode* parent, const QString& text, TreeNode* after,
                                   int selectedImage, int image, uintptr_t data);
  virtual void OnBusyStart(TreeNode* placeholder);
  virtual void OnBusyTick(bool timerTick, int32_t argument1, int32_t argument2);
  virtual void OnBusyStop();
  virtual bool CanRepopulate(TreeNode* item);
  virtual bool QueryItemFlag(TreeNode* item);

  TreeNode* GetNextSelectedItem(TreeNode* item) const;
  void GetSelectedItems(std::vector<TreeNode*>& items) const;
  void StartBusyAnimation();
  void StopBusyAnimation();
  void DrawBusyIcon();
  bool GetBusyIconRect(TreeNode* item, QRect* rect) const;
  void SetBusyText(const QString& text, const QIcon& icon);
  void PopulateItem(TreeNode* item);
  void DeleteChildren(TreeNode* item);
  bool ItemHasNoChildren(TreeNode* item) const { return !GetChildItem(item); }

  // The drag itself; the default runs a QDrag. Answers the action the drop took.
  std::function<Qt::DropAction(QMimeData*, Qt::DropActions)> dragRunner;

  bool suppressLazyFill = false;
  QString newFolderName;
  TreeNode* newFolderItem = nullptr;
  QPointer<CInPlaceEdit> labelEditor;
  bool derivedFlag = false;
  TreeNode* expandingItem = nullptr;
  TreeNode* placeholderItem = nullptr;
  uint32_t animationPeriod = 0;
  QString busyText;
  QIcon busyIcon;
  int32_t tickArgument2 = 0;
  int32_t tickArgument1 = 0;

  // Called after PopulateItem has put in the placeholder: the derived tree fills the folder.
  // The base leaves the placeholder and switches redrawing on again.
  virtual void FillFolder(TreeNode* item);
  void OnBeginDrag(TreeNode* item);
  QIcon ImageIcon(int index) const override;
  int CallbackImage(const TreeNode* item, bool expanded, bool selected) const override;
  void NodeDestroyed(TreeNode* item) override;

 protected:
  void startDrag(Qt::DropActions supportedActions) override;

 private:
  void OnItemExpanding(QTreeWidgetItem* item);
  void OnItemCollapsed(QTreeWidgetItem* item);
  QTimer* tickTimer_ = nullptr;
  bool busyRunning_ = false;
  bool busyIconShown_ = false;
  uint64_t busyGeneration_ = 0;
};

// The label editor over a tree item: grows with its text, ends when it loses the focus and
// tells the tree with the text, or without one when Escape cancelled it.
class CInPlaceEdit : public QLineEdit {
  Q_OBJECT
 public:
  CInPlaceEdit(TreeNode* item, const QString& text);
  // Places the editor over rect of the tree's viewport and takes the focus.
  bool Create(CTreeCtrl* tree, const QRect& rect);
  TreeNode* Item() const { return item_; }
  void ForgetItem() { item_ = nullptr; }
  bool Cancelled() const { return cancelled_; }

 protected:
  // Enter, Delete, Escape and Control chords go to the editor, not to shortcuts.
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void Finish();
  TreeNode* item_;
  QString initialText_;
  bool cancelled_ = false;
  bool finished_ = false;
  QPointer<CTreeCtrl> tree_;
};

} // namespace kalviro
