/*
 * Shows projects, modules, folders and files as a multi-selection tree whose nodes point to model
 * objects, which in turn keep a pointer to their node. Selection has three parts: the caret (Qt's
 * current item), a selected bit per node, and the anchor that ranges and type checks start from. A
 * drag runs from mouse press through the move threshold to release. Drag feedback keeps the drop
 * target current, and the drop copies each branch, rewrites the file's project, location, fibre
 * and module from its new ancestors, then deletes the original node. Label edits are written back
 * to the project and its files.
 */
#include "projects/view/ProjTreeCtrl.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>

#include "projects/view/TreeImages.h"
#include "otdr/io/clock.h"
#include "model/KLFile.h"
#include "model/Project.h"
#include "model/AppContext.h"
#include "base/PathUtil.h"
#include "base/Prompts.h"
#include "base/StrUtil.h"
#include "base/StringTable.h"

namespace kalviro {
namespace {

// String-table id of the message Drop shows, formatted with the item's label, when a move would
// take away a project's template A trace.
constexpr int kTemplateRemoval = 907;
// A press must be held longer than this, as well as moved far enough, before it becomes a drag, so
// a quick slip of the mouse stays a click.
constexpr int64_t kDragDelayMs = 200;

QString Q(const std::string& s) { return QString::fromStdString(s); }

} // namespace

// Locations A and B answer with fixed letters and not with the folder's label. Renaming those two
// folders therefore leaves the location stored in each file valid.
std::string FolderLocationCode(const CTreeFolderItem* folder) {
  switch (folder->folderKind) {
    case kFolderLocationA: return "A";
    case kFolderLocationB: return "B";
    default: return folder->Code();
  }
}

CProjViewTreeCtrl::CProjViewTreeCtrl(QWidget* parent)
    : CMultiSelTreeCtrl(parent),
      severalCursor_(Qt::DragCopyCursor),
      oneCursor_(Qt::DragMoveCursor) {
  // Qt's own selection is switched off because this class sets the selected bits itself. MoveCaret
  // relies on the same split between caret and selection.
  setSelectionMode(QAbstractItemView::NoSelection);
  // Without tracking, move events arrive only while a button is held, which is when mouseMoveEvent
  // has work to do.
  setMouseTracking(false);
  connect(this, &QTreeWidget::itemCollapsed, this, &CProjViewTreeCtrl::OnCollapsed);
}

CProjViewTreeCtrl::~CProjViewTreeCtrl() { Teardown(); }

// ---- items ----

TreeNode* CProjViewTreeCtrl::InsertTreeItem(CTreeItem* object, TreeNode* parent,
                                            TreeNode* insertAfter) {
  if (!object) return nullptr;
  // Files and projects get no stored text: CallbackText builds it on request, so the " *" of a
  // modified object appears without touching the node. Other items copy their label at insertion
  // and need SetItemText when it changes.
  const bool callback = dynamic_cast<CKLFile*>(object) || dynamic_cast<CProject*>(object);
  TreeNode* item = InsertItem(parent, callback ? QString() : Q(object->label), insertAfter,
                              TreeNode::kCallback, TreeNode::kCallback,
                              reinterpret_cast<uintptr_t>(object), callback);
  object->treeItem = item;
  return item;
}

// The stored integer must have been made from a CTreeItem pointer, as InsertTreeItem does. The
// cast back adjusts nothing, so a pointer to a derived class stored directly could come back
// wrong.
CTreeItem* CProjViewTreeCtrl::GetTreeItem(TreeNode* item) const {
  return item ? reinterpret_cast<CTreeItem*>(item->itemData) : nullptr;
}

// Returns the nearest project going upwards, starting with the item itself, or null when there is
// none above it.
CProject* CProjViewTreeCtrl::ProjectOfItem(TreeNode* item) const {
  for (; item; item = item->Parent())
    if (auto* project = ItemAs<CProject>(item)) return project;
  return nullptr;
}

QString CProjViewTreeCtrl::CallbackText(const TreeNode* item) const {
  CTreeItem* object = GetTreeItem(const_cast<TreeNode*>(item));
  if (auto* file = dynamic_cast<CKLFile*>(object))
    return Q(file->label + (file->IsModified() ? " *" : ""));
  if (auto* project = dynamic_cast<CProject*>(object))
    return Q(project->label + (project->IsModified() ? " *" : ""));
  return object ? Q(object->label) : QString();
}

int CProjViewTreeCtrl::CallbackImage(const TreeNode* item, bool expanded, bool selected) const {
  CTreeItem* object = GetTreeItem(const_cast<TreeNode*>(item));
  if (!object) return TreeNode::kCallback;
  if (auto* file = dynamic_cast<CKLFile*>(object)) {
    // A colour without images (all slots taken) shows the colourless file.
    if (file->image < TraceColorImages::kFirst) {
      // Template A of the active project gets its own picture, 16. Other colourless files, and all
      // of them while no project is active, get 15.
      const CProject* active = AppContext::Get().activeProject;
      return active && active->templateA == file ? 16 : 15;
    }
  }
  if (expanded) return selected ? object->GetExpandedSelectedImage() : object->GetExpandedImage();
  return selected ? object->GetSelectedImage() : object->GetImage();
}

// ---- images ----

void CProjViewTreeCtrl::CreateImageList() {
  // The fixed images are loaded once; a second call finds the list filled and leaves it alone.
  if (ImageCount() > 0) return;
  std::vector<QIcon> images;
  for (int i = 0; i < kFixedTreeImages; ++i) images.push_back(FixedTreeImage(i));
  SetImageList(std::move(images));
}

QIcon CProjViewTreeCtrl::ImageIcon(int index) const {
  if (index < TraceColorImages::kFirst) return CTreeCtrl::ImageIcon(index);
  const auto& colours = AppContext::Get().colorImages.colors();
  // Colour images follow the fixed ones in groups of kPerColor: the quotient is the colour slot,
  // the remainder the variant. With a group size of 4, for instance, offset 9 would be slot 2,
  // variant 1. A slot beyond the colour list yields an empty icon, which is not cached.
  const int slot = (index - TraceColorImages::kFirst) / TraceColorImages::kPerColor;
  if (slot >= static_cast<int>(colours.size())) return QIcon();
  // Each colour icon is drawn on first use and then served from the cache under its image index.
  auto it = colorIcons_.find(index);
  if (it == colorIcons_.end())
    it = colorIcons_
             .emplace(index, ColorTreeImage(colours[static_cast<size_t>(slot)],
                                            (index - TraceColorImages::kFirst) % TraceColorImages::kPerColor))
             .first;
  return it->second;
}

// ---- walks ----

TreeNode* CProjViewTreeCtrl::GetFirstSelected() const {
  // The walk covers visible rows, so a selected node inside a collapsed branch would be missed.
  // OnCollapsed clears such bits to keep this walk, GetNextSelected and the count complete.
  for (TreeNode* item = GetRootItem(); item; item = GetNextVisibleItem(item))
    if (IsItemSelected(item)) return item;
  return nullptr;
}

TreeNode* CProjViewTreeCtrl::GetNextSelected(TreeNode* item) const {
  for (item = GetNextVisibleItem(item); item; item = GetNextVisibleItem(item))
    if (IsItemSelected(item)) return item;
  return nullptr;
}

int CProjViewTreeCtrl::GetSelectedCount() const {
  int n = 0;
  for (TreeNode* item = GetFirstSelected(); item; item = GetNextSelected(item)) ++n;
  return n;
}

// Depth-first successor regardless of expansion: first child, else next sibling, else the next
// sibling of the nearest ancestor that has one. In P(A(x, y), B) the item after y is B, and after
// B comes null.
TreeNode* CProjViewTreeCtrl::GetNextItemInOrder(TreeNode* item) const {
  if (!item) return nullptr;
  if (TreeNode* child = GetChildItem(item)) return child;
  for (TreeNode* up = item; up; up = up->Parent())
    if (TreeNode* next = GetNextSiblingItem(up)) return next;
  return nullptr;
}

// The reverse of GetNextItemInOrder: the deepest last node under the previous sibling, or the
// parent for a first child. In P(A(x, y), B) the item before B is y.
TreeNode* CProjViewTreeCtrl::GetPrevItemInOrder(TreeNode* item) const {
  if (!item) return nullptr;
  if (TreeNode* previous = GetPrevSiblingItem(item)) return GetLastDescendant(previous);
  return item->Parent();
}

// A leaf returns itself, and null starts from the last top-level item. Stepping once past the
// result gives the first item outside the branch, which ExpandAll and OnCollapsed use as their
// stop mark.
TreeNode* CProjViewTreeCtrl::GetLastDescendant(TreeNode* item) const {
  if (!item) item = GetLastChildItem(nullptr);
  while (item && item->childCount()) item = GetLastChildItem(item);
  return item;
}

int CProjViewTreeCtrl::GetItemDepth(TreeNode* item) const {
  // Top-level items have depth 0; a null item gives 0 too.
  int depth = 0;
  for (TreeNode* up = item ? item->Parent() : nullptr; up; up = up->Parent()) ++depth;
  return depth;
}

TreeNode* CProjViewTreeCtrl::FindChildItem(const QString& text, int16_t mode, TreeNode* start) const {
  // Empty text finds nothing in every mode, even in mode 1, which otherwise returns the first
  // child without comparing its text.
  if (text.isEmpty() || !start) return nullptr;
  switch (mode) {
    case 0:
      for (TreeNode* child = GetChildItem(start); child; child = GetNextSiblingItem(child))
        if (GetItemText(child) == text) return child;
      return nullptr;
    case 1:
      return GetChildItem(start);
    case 2:
      // This walk is not limited to the children of start: it goes on in tree order through later
      // siblings and branches until a match or the end of the tree.
      for (TreeNode* item = GetNextItemInOrder(start); item; item = GetNextItemInOrder(item))
        if (GetItemText(item) == text) return item;
      return nullptr;
    default:
      return nullptr;
  }
}

void CProjViewTreeCtrl::ExpandAll(TreeNode* item) {
  SetRedraw(false);
  // The top row is remembered and brought back into view afterwards, since the expanded rows push
  // content down.
  TreeNode* first = GetFirstVisibleItem();
  if (item) {
    // The item and every descendant, up to the item after its last descendant.
    TreeNode* stop = GetNextItemInOrder(GetLastDescendant(item));
    for (TreeNode* it = item; it && it != stop; it = GetNextItemInOrder(it))
      Expand(it, TreeExpand::Expand);
  } else {
    // Each item is expanded before the step to the next visible one, so its children have become
    // visible and the walk reaches them as well.
    for (TreeNode* it = GetRootItem(); it; it = GetNextVisibleItem(it)) Expand(it, TreeExpand::Expand);
  }
  if (first) EnsureVisible(first);
  SetRedraw(true);
}

void CProjViewTreeCtrl::CollapseAll(TreeNode* item) {
  SetRedraw(false);
  if (item) {
    // Going backwards collapses children before their parent, so inner branches are closed too
    // when the item is opened again. The item itself comes last, after the loop.
    for (TreeNode* it = GetLastDescendant(item); it && it != item; it = GetPrevItemInOrder(it))
      Expand(it, TreeExpand::Collapse);
    Expand(item, TreeExpand::Collapse);
  } else {
    for (TreeNode* it = GetLastVisibleItem(); it; it = GetPrevVisibleItem(it))
      Expand(it, TreeExpand::Collapse);
  }
  SetRedraw(true);
}

void CProjViewTreeCtrl::DeleteAllItems() {
  CollapseAll(nullptr);
  CTreeCtrl::DeleteAllItems();
}

CInPlaceEdit* CProjViewTreeCtrl::EditLabel(TreeNode* item) {
  if (!item) return nullptr;
  EnsureVisible(item);
  QRect rect = GetItemTextRect(item);
  if (rect.isEmpty()) return nullptr;
  // The editor is a little larger than the text and is cut at the viewport's right edge. A text
  // from x 40 to 100 gets a box from 38 to 107, or to the last visible column if that is nearer.
  rect.adjust(-2, 1, 7, 2);
  rect.setRight(std::min(rect.right(), viewport()->rect().right()));
  auto* editor = new CInPlaceEdit(item, GetItemText(item));
  if (!editor->Create(this, rect)) {
    delete editor;
    return nullptr;
  }
  return editor;
}

void CProjViewTreeCtrl::NodeDestroyed(TreeNode* item) {
  // The back pointer is cleared only if it still names this node. During a drop the file already
  // points to its copy, and that link must survive the deletion of the original.
  if (CTreeItem* object = GetTreeItem(item); object && object->treeItem == item)
    object->treeItem = nullptr;
  // These three pointers outlive single events, so a destroyed node has to be removed from them
  // before a later click or release uses it.
  if (dropTarget_ == item) dropTarget_ = nullptr;
  if (clickedItem_ == item) clickedItem_ = nullptr;
  if (anchor_ == item) anchor_ = nullptr;
  CMultiSelTreeCtrl::NodeDestroyed(item);
}

// ---- selection ----

bool CProjViewTreeCtrl::MayJoin(TreeNode* item) const {
  // Before an anchor is set, the caret serves as the reference; with neither, anything may start a
  // selection.
  TreeNode* anchor = anchor_ ? anchor_ : GetSelectedItem();
  if (!anchor) return true;
  CTreeItem* a = GetTreeItem(anchor);
  CTreeItem* b = GetTreeItem(item);
  if (!a || !b) return false;
  // The exact classes must match and folders never join, so a multi-selection holds one kind of
  // object. With a file as anchor, another file may join but a project may not.
  return typeid(*a) == typeid(*b) && !dynamic_cast<CTreeFolderItem*>(b);
}

void CProjViewTreeCtrl::ClearAllSelected() {
  for (TreeNode* it = GetRootItem(); it; it = GetNextItemInOrder(it)) SetItemSelected(it, false);
}

void CProjViewTreeCtrl::MoveCaret(TreeNode* item) {
  // NoUpdate moves the current item without changing selected bits, which lets the caret travel
  // inside a multi-selection.
  selectionModel()->setCurrentIndex(item ? indexFromItem(item) : QModelIndex(),
                                    QItemSelectionModel::NoUpdate);
}

void CProjViewTreeCtrl::SelectByClick(TreeNode* item, Qt::KeyboardModifiers keys) {
  if (!item) return;
  if (keys & Qt::ShiftModifier) {
    // Read the anchor before MoveCaret: without a stored anchor it is the old caret, which the
    // move would replace.
    TreeNode* anchor = anchor_ ? anchor_ : GetSelectedItem();
    if (MayJoin(item)) MoveCaret(item);
    if (!anchor) anchor = item;
    bool inRange = false;
    for (TreeNode* it = GetRootItem(); it; it = GetNextVisibleItem(it)) {
      // The range may run in either direction, so the first edge met opens it and the second
      // closes it. With rows 1 to 5, anchor 4 and a click on 2, row 2 opens, 3 is inside, 4
      // closes, and 1 and 5 are deselected.
      const bool edge = it == anchor || it == item;
      if (edge && !inRange) {
        inRange = true;
        SetItemSelected(it, MayJoin(it));
        // When anchor and clicked item are the same row there is no second edge, so the range is
        // closed at once; otherwise it would run to the end of the tree.
        if (anchor == item) inRange = false;
        continue;
      }
      SetItemSelected(it, inRange && MayJoin(it));
      if (edge) inRange = false;
    }
  } else if (keys & Qt::ControlModifier) {
    if (MayJoin(item)) {
      const bool was = IsItemSelected(item);
      MoveCaret(item);
      SetItemSelected(item, !was);
      if (!anchor_) anchor_ = item;
    } else if (GetSelectedCount() < 2) {
      ClearAllSelected();
      SelectItem(nullptr);
      SelectItem(item);
      anchor_ = item;
    }
  } else {
    ClearAllSelected();
    SelectItem(nullptr);
    SelectItem(item);
    anchor_ = item;
  }
  emit selChanged(item);
}

void CProjViewTreeCtrl::OnCollapsed(QTreeWidgetItem* qitem) {
  auto* item = static_cast<TreeNode*>(qitem);
  // Deselects all descendants but not the collapsed item, as the selection walks go over visible
  // rows and would no longer find them.
  TreeNode* stop = GetNextItemInOrder(GetLastDescendant(item));
  for (TreeNode* it = GetNextItemInOrder(item); it && it != stop; it = GetNextItemInOrder(it))
    SetItemSelected(it, false);
}

// ---- mouse ----

void CProjViewTreeCtrl::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  unsigned flags = 0;
  TreeNode* item = HitTest(pos, &flags);
  if (event->button() == Qt::LeftButton) {
    if (item && (flags & (TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON))) {
      setFocus(Qt::MouseFocusReason);
      clickedItem_ = item;
      clickPoint_ = pos;
      clickKeys_ = event->modifiers();
      clickTime_ = otdr::io::nowMs();
      // A press on an already selected row waits for the release before it changes the selection.
      // Selecting at once would reduce a multi-selection to one row before it could be dragged.
      if (!IsItemSelected(item)) {
        SelectByClick(item, event->modifiers());
        selectOnRelease_ = false;
      } else {
        selectOnRelease_ = true;
      }
      event->accept();
      return;
    }
    setFocus(Qt::MouseFocusReason);
    if (flags & TVHT_ONITEMBUTTON) Expand(item, TreeExpand::Toggle);
    event->accept();
    return;
  }
  if (event->button() == Qt::RightButton) {
    setFocus(Qt::MouseFocusReason);
    if (item) {
      // A right click inside the selection keeps it and moves just the caret, so the context menu
      // can act on all selected rows. Outside it, the clicked row becomes the whole selection.
      if (IsItemSelected(item)) {
        MoveCaret(item);
      } else {
        ClearAllSelected();
        SelectItem(nullptr);
        SelectItem(item);
        anchor_ = item;
      }
    }
    // The context menu follows as its own event to the view.
    event->accept();
    return;
  }
  CMultiSelTreeCtrl::mousePressEvent(event);
}

void CProjViewTreeCtrl::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (dragging_) {
    DragFeedback(pos);
    return;
  }
  if (!clickedItem_ || !(event->buttons() & Qt::LeftButton)) return;
  const int dx = std::abs(pos.x() - clickPoint_.x()), dy = std::abs(pos.y() - clickPoint_.y());
  const int reach = QApplication::startDragDistance();
  // One axis must exceed the drag distance and the delay must have passed. With a distance of 10,
  // a move of 12 by 3 starts a drag after 250 ms but not after 150 ms.
  if ((dx <= reach && dy <= reach) || otdr::io::nowMs() - clickTime_ <= kDragDelayMs) return;
  // The press has turned into a drag, so the postponed click must not reduce the selection on
  // release.
  selectOnRelease_ = false;
  TreeNode* pressed = clickedItem_;
  // Cleared before the file test, so a press that cannot start a drag is not tried again on the
  // next move.
  clickedItem_ = nullptr;
  if (!ItemAs<CKLFile>(GetSelectedItem())) return;
  emit beginDrag(pressed);
  dragging_ = 1;
  severalDragged_ = GetSelectedCount() >= 2;
  MoveCaret(nullptr);  // the old caret keeps its selected bit
  scrollAllowed_ = true;
  DragFeedback(pos);
}

bool CProjViewTreeCtrl::MayReceiveDrop(TreeNode* item) const {
  if (!item || IsItemSelected(item)) return false;
  // A file takes the drop into its folder, after itself; a folder takes it when it holds
  // files or nothing (the lowest level).
  if (ItemAs<CKLFile>(item)) return item->Parent() != nullptr;
  // Looking at the first child is enough as long as a level holds either files or folders and not
  // a mixture.
  TreeNode* child = GetChildItem(item);
  return !child || ItemAs<CKLFile>(child);
}

void CProjViewTreeCtrl::DragFeedback(const QPoint& pos) {
  lastDragPos_ = pos;
  unsigned flags = 0;
  TreeNode* item = HitTest(pos, &flags);
  if (item) {
    if (MayReceiveDrop(item)) {
      dropTarget_ = item;
      SelectDropTarget(item);
      viewport()->setCursor(severalDragged_ ? severalCursor_ : oneCursor_);
    } else {
      dropTarget_ = nullptr;
      SelectDropTarget(nullptr);
      viewport()->setCursor(Qt::ForbiddenCursor);
    }
  } else {
    viewport()->setCursor(Qt::ForbiddenCursor);
  }
  AutoScrollStep(pos);
}

void CProjViewTreeCtrl::AutoScrollStep(const QPoint& pos) {
  // At most one scroll step per timer period: a step clears this flag and WindowProc sets it
  // again, otherwise each mouse move would scroll a row.
  if (!scrollAllowed_) return;
  TreeNode* first = GetFirstVisibleItem();
  if (!first) return;
  const int h = visualItemRect(first).height();
  if (h <= 0) return;
  TreeNode* show = nullptr;
  // The top zone is one row high, the bottom zone one and a half. With 20-pixel rows in a
  // 200-pixel viewport, y below 20 scrolls up and y above 170 scrolls down.
  if (pos.y() < h) {
    show = GetPrevVisibleItem(first);
  } else if (pos.y() > viewport()->height() - h * 3 / 2) {
    // Finds the last row that fits completely, so the row after it, cut off or hidden, is the one
    // to bring into view.
    TreeNode* last = first;
    for (TreeNode* it = first; it; it = GetNextVisibleItem(it)) {
      if (visualItemRect(it).bottom() >= viewport()->height()) break;
      last = it;
    }
    show = GetNextVisibleItem(last);
  }
  if (!show) return;
  EnsureVisible(show);
  // The scroll has put another row under a pointer that may not have moved, so the target is
  // determined again.
  unsigned flags = 0;
  TreeNode* under = HitTest(pos, &flags);
  if (under && MayReceiveDrop(under)) {
    dropTarget_ = under;
    SelectDropTarget(under);
  } else if (under) {
    dropTarget_ = nullptr;
    SelectDropTarget(nullptr);
  }
  viewport()->update();
  scrollAllowed_ = false;
  SetTimer(kScrollTimer, kScrollPeriod);
}

intptr_t CProjViewTreeCtrl::WindowProc(uint32_t msg, uintptr_t wParam, intptr_t) {
  if (msg == otdr::ui::WM_TIMER && wParam == kScrollTimer) {
    scrollAllowed_ = true;
    // Repeating the step with the last known position keeps the tree scrolling while the pointer
    // rests in an edge zone and sends no move events.
    if (dragging_) AutoScrollStep(lastDragPos_);
  }
  return 0;
}

void CProjViewTreeCtrl::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->accept();
    return;
  }
  const QPoint pos = event->position().toPoint();
  SelectDropTarget(nullptr);
  // Completes the click postponed by mousePressEvent, with the modifier keys held at the press and
  // not those at the release. A started drag has already cancelled it.
  if (selectOnRelease_ && clickedItem_) SelectByClick(clickedItem_, clickKeys_);
  selectOnRelease_ = false;
  clickedItem_ = nullptr;
  event->accept();
  if (!dragging_) return;
  // The drag state is reset before Drop, which deletes nodes and may show a message, so nothing in
  // between continues the finished drag.
  dragging_ = 0;
  viewport()->unsetCursor();
  TreeNode* target = dropTarget_;
  dropTarget_ = nullptr;
  if (!target || !viewport()->rect().contains(pos) || IsItemSelected(target)) return;
  Drop(target);
}

void CProjViewTreeCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint pos = event->position().toPoint();
  // The release that follows a double click must not act as a postponed single click.
  clickedItem_ = nullptr;
  selectOnRelease_ = false;
  // The view's handler goes first; when it returns true, the default toggling of the branch is
  // skipped.
  if (onDoubleClick && onDoubleClick(pos)) return;
  unsigned flags = 0;
  if (TreeNode* item = HitTest(pos, &flags); item && (flags & TVHT_ONITEM))
    Expand(item, TreeExpand::Toggle);
}

// ---- drop ----

TreeNode* CProjViewTreeCtrl::CopyBranch(TreeNode* item, TreeNode* parent, TreeNode* after, int* budget) {
  // The budget is shared by all branches of one drop and falls by one per copied node; children
  // are visited while it is above zero. With 3 left, a node with four children is copied with its
  // first two.
  --*budget;
  auto keep = [](int image) {
    // Images 0 to 9 and 15 become callbacks, so the copy asks its object for the picture; other
    // values are taken over unchanged.
    return (image >= 0 && image <= 9) || image == 15 ? TreeNode::kCallback : image;
  };
  TreeNode* copy = InsertItem(parent, item->text(0), after, keep(item->image),
                              keep(item->selectedImage), item->itemData, item->textCallback);
  // The file must point to the copy before Drop deletes the original, because NodeDestroyed clears
  // the pointer if it still names the old node.
  if (auto* file = ItemAs<CKLFile>(copy)) file->treeItem = copy;
  for (int i = 0; i < item->childCount() && *budget > 0; ++i)
    CopyBranch(static_cast<TreeNode*>(item->child(i)), copy, TVI_LAST, budget);
  return copy;
}

void CProjViewTreeCtrl::Drop(TreeNode* target) {
  // On a folder the branches are appended at its end; on a file they go into its parent, directly
  // behind that file.
  TreeNode* after = TVI_LAST;
  if (ItemAs<CKLFile>(target)) {
    after = target;
    target = target->Parent();
    if (!target) return;
  }
  std::vector<TreeNode*> moving;
  for (TreeNode* it = GetFirstSelected(); it && static_cast<int>(moving.size()) < kMaxDragged;
       it = GetNextSelected(it))
    moving.push_back(it);
  auto isAncestor = [](TreeNode* up, TreeNode* item) {
    for (TreeNode* p = item ? item->Parent() : nullptr; p; p = p->Parent())
      if (p == up) return true;
    return false;
  };
  // Keeps only the topmost selected nodes, since a child already travels with its selected
  // ancestor. The target and its own ancestors are left out because a branch cannot move into
  // itself.
  std::vector<TreeNode*> roots;
  for (TreeNode* it : moving) {
    const bool carried = std::any_of(moving.begin(), moving.end(),
                                     [&](TreeNode* other) { return other != it && isAncestor(other, it); });
    if (carried || it == target || isAncestor(it, target)) continue;
    roots.push_back(it);
  }
  const CProject* active = AppContext::Get().activeProject;
  // Outside the project view this stays null, so nodes move there without any change of owning
  // project.
  CProject* into = inProjectView ? ProjectOfItem(target) : nullptr;
  int budget = kCopyBudget;
  for (TreeNode* it : roots) {
    CTreeItem* object = GetTreeItem(it);
    auto* moved = dynamic_cast<CKLFile*>(object);
    CProject* from = moved ? moved->owner : nullptr;
    const bool otherProject = into && from && from != into;
    // Template A ends the whole loop, not just this item; branches handled before it stay moved.
    if ((active && object && object == active->templateA) ||
        (otherProject && moved == from->templateA)) {
      MessageBoxText(Format(LoadStr(kTemplateRemoval).c_str(), object->label.c_str()), "",
                     MB_OK | MB_ICONHAND);
      break;
    }
    if (otherProject) {
      // A project holds one object per path: a file it already has stays where it is.
      if (std::any_of(into->files.begin(), into->files.end(),
                      [&](const CKLFile* f) { return SamePath(f->path, moved->path); }))
        continue;
      // The file changes hands, so both projects save it where the tree shows it.
      from->files.erase(std::remove(from->files.begin(), from->files.end(), moved), from->files.end());
      // The old project must not keep a file it no longer owns as its template B.
      if (from->templateB == moved) from->ClearTemplateTrace(2);
      into->files.push_back(moved);
      moved->owner = into;
      from->SetModified(true);
    }
    TreeNode* copy = CopyBranch(it, target, after, &budget);
    // Each copy becomes the insertion point for the next, which keeps the order: X and Y dropped
    // on F give F, X, Y. With a fixed point they would end up as F, Y, X.
    if (after != TVI_LAST) after = copy;
    if (auto* file = ItemAs<CKLFile>(copy)) {
      // The file takes its fibre, location and module from its new place.
      for (TreeNode* up = copy->Parent(); up; up = up->Parent()) {
        if (auto* folder = ItemAs<CTreeFolderItem>(up)) {
          // The fibre number is what follows the label's first five characters, so five characters
          // and then "12" give 12. Shorter labels leave the old number. Bundle folders set
          // nothing, and with nested location folders the outermost wins because the walk goes
          // upwards.
          if (folder->folderKind == kFolderFiber && folder->label.size() > 5)
            file->fibre = AToI(std::string_view(folder->label).substr(5));
          else if (folder->folderKind != kFolderBundle && folder->folderKind != kFolderFiber)
            file->location = FolderLocationCode(folder);
        } else if (auto* module = ItemAs<CTreeModuleItem>(up)) {
          file->moduleKind = module->moduleKind;
        }
      }
    }
    DeleteItem(it);
  }
  if (into) into->SetModified(true);
  SelectItem(target);
}

// ---- keys ----

void CProjViewTreeCtrl::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers mods = event->modifiers();
  const bool shift = mods & Qt::ShiftModifier;
  const int key = event->key();
  if (event->matches(QKeySequence::Copy)) {
    // An ignored event passes on to the parent widget, where the copy command is handled.
    event->ignore();  // the view's copy command
    return;
  }
  if (shift && (key == Qt::Key_Plus || key == Qt::Key_Minus)) {
    if (key == Qt::Key_Plus) ExpandAll(nullptr);
    else CollapseAll(nullptr);
    return;
  }
  if ((mods & Qt::ControlModifier) && shift && (mods & Qt::AltModifier) && key == Qt::Key_I) {
    ShowDebugInfo(GetSelectedItem());
    return;
  }
  if ((key == Qt::Key_Up || key == Qt::Key_Down) && shift) {
    TreeNode* caret = GetSelectedItem();
    TreeNode* next = caret ? (key == Qt::Key_Up ? GetPrevVisibleItem(caret) : GetNextVisibleItem(caret))
                           : nullptr;
    // Extends by one row, and only onto an unselected row of the same kind. The caret stays put
    // otherwise, but keyDown is emitted in both cases.
    if (next && MayJoin(next) && !IsItemSelected(next)) {
      MoveCaret(next);
      SetItemSelected(next, true);
      scrollToItem(next);
    }
    emit keyDown(key);
    return;
  }
  TreeNode* caret = GetSelectedItem();
  // Up and down without Shift reduce the selection to the caret row first. Other keys skip this,
  // so only the caret's own bit follows the move below.
  if (key == Qt::Key_Up || key == Qt::Key_Down) {
    ClearAllSelected();
    SetItemSelected(caret, true);
  }
  // The tree's own handling moves the caret; the selected bit goes along.
  CMultiSelTreeCtrl::keyPressEvent(event);
  TreeNode* moved = GetSelectedItem();
  if (moved != caret) {
    SetItemSelected(caret, false);
    SetItemSelected(moved, true);
  }
}

void CProjViewTreeCtrl::ShowDebugInfo(TreeNode* item) {
  CTreeItem* object = GetTreeItem(item);
  std::string text;
  if (auto* file = dynamic_cast<CKLFile*>(object)) {
    text = Format("hItem\t\t=\t0x%x\nName\t\t=\t%s\nSweeplot Idx\t\t=\t%d (%s)\nEvtabula Idx\t\t=\t%d (%s)\nFilename\t\t=\t%s",
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(item)), file->label.c_str(),
                  static_cast<int>(file->plotId), file->inGraphView ? "true" : "false",
                  static_cast<int>(file->eventTableIndex), file->inTableView ? "true" : "false",
                  file->path.c_str());
  } else if (dynamic_cast<CProject*>(object)) {
    text = "Project";
  } else if (dynamic_cast<CTreeModuleItem*>(object)) {
    text = "Module";
  } else if (dynamic_cast<CTreeFolderItem*>(object)) {
    text = "Folder";
  }
  MessageBoxText(text, "OTDR Kalviro II Debug Info", MB_OK);
}

// ---- label editing ----

void CProjViewTreeCtrl::OnEndLabelEdit(TreeNode* item, const std::optional<QString>& text) {
  // No text means the edit was given up, and the old label stays.
  if (!item || !text) return;
  CTreeItem* object = GetTreeItem(item);
  const std::string value = text->toStdString();
  if (auto* project = dynamic_cast<CProject*>(object)) {
    // The renamed project is the one marked modified (not whichever is active).
    project->label = value;
    project->SetModified(true);
    viewport()->update();
    return;
  }
  SetItemText(item, *text);
  auto* folder = dynamic_cast<CTreeFolderItem*>(object);
  CProject* project = folder ? folder->project : nullptr;
  if (!folder || !project) return;
  switch (folder->folderKind) {
    case kFolderLocationA:
      project->locationAName = value;
      project->SetModified(true);
      break;
    case kFolderLocationB:
      project->locationBName = value;
      project->SetModified(true);
      break;
    case kFolderTwoWay:
    case kFolderCustom: {
      // The old code is needed after the label has changed, to find the table entry and the files
      // that still carry it.
      const std::string oldCode = folder->Code();
      auto& table = project->folderTables[kModuleOtdr];
      const auto it = table.find(oldCode);
      if (it == table.end()) return;
      // The kind is copied out first because erasing the entry invalidates the iterator.
      const int32_t kind = it->second;
      table.erase(it);
      const std::string code = CustomFolderCode(value);
      table.emplace(code, kind);
      folder->label = code;
      // The folder's traces go with it, so they keep their place in the tree.
      for (CKLFile* f : project->files)
        if (f && f->location == oldCode) f->location = code;
      project->SetModified(true);
      break;
    }
    default:
      break;
  }
}

} // namespace kalviro
