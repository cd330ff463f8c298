/*
 * Builds the program's trees on QTreeWidget in layers: item access and drawing, range selection,
 * and folders filled on demand. A TreeNode asks its tree for callback texts and images and reports
 * its destruction there, so that stored item pointers are cleared; the tree destructors therefore
 * empty the tree first. In the lazy tree an expand replaces the children with a placeholder and
 * calls FillFolder, and a collapse leaves one empty child. CInPlaceEdit edits a label over the
 * tree, reports through OnEndLabelEdit and deletes itself.
 */
#include "widgets/TreeCtrl.h"

#include <QApplication>
#include <QDrag>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>

#include <algorithm>

#include "base/StringTable.h"

namespace kalviro {
namespace {

// The delegate's option set-up, reachable for hit tests and label rectangles.
class NodeDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void Init(QStyleOptionViewItem* option, const QModelIndex& index) const {
    initStyleOption(option, index);
  }
};

constexpr int kNewFolderName = 124;  // "Nova pasta"
constexpr int kLoading = 556;        // "Carregando..."

} // namespace

// Markers, not addresses: InsertItem compares them with its after argument, and they must not be
// dereferenced.
TreeNode* const CTreeCtrl::TVI_FIRST = reinterpret_cast<TreeNode*>(static_cast<uintptr_t>(-0xFFFF));
TreeNode* const CTreeCtrl::TVI_LAST = reinterpret_cast<TreeNode*>(static_cast<uintptr_t>(-0xFFFE));

// ---- TreeNode ----

TreeNode::TreeNode(CTreeCtrl* tree) : tree_(tree) {}

TreeNode::~TreeNode() {
  // The base destructor deletes the children afterwards, so a deleted branch is reported from the
  // top down, one call for each node.
  if (tree_) tree_->NodeDestroyed(this);
}

QVariant TreeNode::data(int column, int role) const {
  if (column == 0 && tree_) {
    switch (role) {
      case Qt::DisplayRole:
        if (textCallback) return tree_->CallbackText(this);
        break;
      case Qt::DecorationRole: {
        const bool selected = isSelected();
        int index = selected ? selectedImage : image;
        // An image of kCallback is settled at each query, so it can change without the node being
        // touched.
        if (index == kCallback) index = tree_->CallbackImage(this, isExpanded(), selected);
        const QIcon icon = tree_->ImageIcon(index);
        // An empty variant keeps the delegate from setting HasDecoration, on which GetItemIconRect
        // relies, and from reserving room for an image.
        return icon.isNull() ? QVariant() : QVariant(icon);
      }
      case Qt::BackgroundRole:
        // The drop target is coloured through the data roles, so the selection stays untouched.
        if (tree_->GetDropHilightItem() == this) return tree_->palette().brush(QPalette::Highlight);
        break;
      case Qt::ForegroundRole:
        if (tree_->GetDropHilightItem() == this)
          return tree_->palette().brush(QPalette::HighlightedText);
        break;
      default:
        break;
    }
  }
  return QTreeWidgetItem::data(column, role);
}

// ---- CTreeCtrl ----

CTreeCtrl::CTreeCtrl(QWidget* parent) : QTreeWidget(parent) {
  setColumnCount(1);
  header()->hide();
  // ItemOption casts the delegate back to NodeDelegate; setting one of another type would break
  // the label rectangles and hit tests.
  setItemDelegate(new NodeDelegate(this));
  setIconSize(QSize(16, 16));
  setUniformRowHeights(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setExpandsOnDoubleClick(false);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The column follows its widest row rather than the viewport, which lets the horizontal scroll
  // bar appear.
  header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  header()->setStretchLastSection(false);
}

CTreeCtrl::~CTreeCtrl() { Teardown(); }

// Runs in each destructor of the class chain; after the first call the tree is already empty.
void CTreeCtrl::Teardown() {
  // Items are deleted while the tree that they report to is whole.
  clear();
  dropTarget_ = nullptr;
}

TreeNode* CTreeCtrl::InsertItem(TreeNode* parent, const QString& text, TreeNode* after,
                                int image, int selectedImage, uintptr_t data, bool textCallback) {
  auto* node = new TreeNode(this);
  node->setText(0, text);
  node->image = image;
  node->selectedImage = selectedImage;
  node->itemData = data;
  node->textCallback = textCallback;
  QTreeWidgetItem* p = parent ? static_cast<QTreeWidgetItem*>(parent) : invisibleRootItem();
  // Appending is the default: it also holds for a null after and for one that is not a child of
  // this parent. With children A, B, C and after = A the node gets index 1.
  int index = p->childCount();
  if (after == TVI_FIRST) {
    index = 0;
  } else if (after && after != TVI_LAST) {
    const int at = p->indexOfChild(after);
    if (at >= 0) index = at + 1;
  }
  // Inserted last, so the first query from the view finds the fields filled in.
  p->insertChild(index, node);
  return node;
}

// The item's destructor takes it out of its parent, and null is accepted.
void CTreeCtrl::DeleteItem(TreeNode* item) { delete item; }

void CTreeCtrl::DeleteAllItems() {
  clear();
  dropTarget_ = nullptr;
}

TreeNode* CTreeCtrl::GetRootItem() const {
  return topLevelItemCount() ? static_cast<TreeNode*>(topLevelItem(0)) : nullptr;
}

TreeNode* CTreeCtrl::GetChildItem(TreeNode* item) const {
  // Null stands for the level above the top items, so the walk over a tree can start with it.
  if (!item) return GetRootItem();
  return item->childCount() ? static_cast<TreeNode*>(item->child(0)) : nullptr;
}

TreeNode* CTreeCtrl::GetLastChildItem(TreeNode* item) const {
  const QTreeWidgetItem* p = item ? static_cast<QTreeWidgetItem*>(item) : invisibleRootItem();
  const int n = p->childCount();
  return n ? static_cast<TreeNode*>(p->child(n - 1)) : nullptr;
}

TreeNode* CTreeCtrl::GetNextSiblingItem(TreeNode* item) const {
  if (!item) return nullptr;
  // A top-level item has a null parent in Qt; its siblings hang under the invisible root.
  const QTreeWidgetItem* p = item->parent() ? item->parent() : invisibleRootItem();
  const int at = p->indexOfChild(item);
  return at >= 0 && at + 1 < p->childCount() ? static_cast<TreeNode*>(p->child(at + 1)) : nullptr;
}

TreeNode* CTreeCtrl::GetPrevSiblingItem(TreeNode* item) const {
  if (!item) return nullptr;
  const QTreeWidgetItem* p = item->parent() ? item->parent() : invisibleRootItem();
  const int at = p->indexOfChild(item);
  return at > 0 ? static_cast<TreeNode*>(p->child(at - 1)) : nullptr;
}

TreeNode* CTreeCtrl::GetNextVisibleItem(TreeNode* item) const {
  return item ? static_cast<TreeNode*>(itemBelow(item)) : nullptr;
}

TreeNode* CTreeCtrl::GetPrevVisibleItem(TreeNode* item) const {
  return item ? static_cast<TreeNode*>(itemAbove(item)) : nullptr;
}

TreeNode* CTreeCtrl::GetFirstVisibleItem() const {
  // The row at the top edge of the viewport, so the answer changes with scrolling.
  auto* item = static_cast<TreeNode*>(itemAt(QPoint(0, 0)));
  return item ? item : GetRootItem();
}

TreeNode* CTreeCtrl::GetLastVisibleItem() const {
  // Visible means here that all parents are expanded; the row may well be scrolled out of the
  // viewport.
  TreeNode* item = GetLastChildItem(nullptr);
  while (item && item->isExpanded() && item->childCount()) item = GetLastChildItem(item);
  return item;
}

QString CTreeCtrl::GetItemText(TreeNode* item) const {
  // Asked through data(), so a callback text is resolved as well.
  return item ? item->data(0, Qt::DisplayRole).toString() : QString();
}

void CTreeCtrl::SetItemText(TreeNode* item, const QString& text) {
  if (!item) return;
  // With the flag still set, data() would go on returning the callback's text and the new one
  // would not show.
  item->textCallback = false;
  item->setText(0, text);
}

void CTreeCtrl::Expand(TreeNode* item, TreeExpand code) {
  if (!item) return;
  switch (code) {
    case TreeExpand::Expand: item->setExpanded(true); break;
    case TreeExpand::Collapse: item->setExpanded(false); break;
    case TreeExpand::Toggle: item->setExpanded(!item->isExpanded()); break;
  }
}

void CTreeCtrl::EnsureVisible(TreeNode* item) {
  if (item) scrollToItem(item);
}

TreeNode* CTreeCtrl::GetSelectedItem() const { return static_cast<TreeNode*>(currentItem()); }

void CTreeCtrl::SelectItem(TreeNode* item) {
  TreeNode* old = GetSelectedItem();
  // Only the former current item loses its selection; other selected items of a multiple selection
  // keep theirs.
  if (old && old != item) old->setSelected(false);
  if (!item) {
    selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    return;
  }
  item->setSelected(true);
  // NoUpdate moves the current item alone, as setSelected has already dealt with the selection.
  selectionModel()->setCurrentIndex(IndexOf(item), QItemSelectionModel::NoUpdate);
  scrollToItem(item);
}

void CTreeCtrl::SetItemSelected(TreeNode* item, bool selected) {
  if (item && item->isSelected() != selected) item->setSelected(selected);
}

void CTreeCtrl::SelectDropTarget(TreeNode* item) {
  if (dropTarget_ == item) return;
  TreeNode* old = dropTarget_;
  // Changed before the rows are redrawn, because data() compares each node with it to choose the
  // colours.
  dropTarget_ = item;
  if (old) viewport()->update(visualItemRect(old));
  if (item) viewport()->update(visualItemRect(item));
}

void CTreeCtrl::SetRedraw(bool on) {
  // Calls are not counted: one SetRedraw(true) ends any number of SetRedraw(false).
  setUpdatesEnabled(on);
  if (on) viewport()->update();
}

bool CTreeCtrl::ItemOption(TreeNode* item, QStyleOptionViewItem* option) const {
  const QModelIndex index = item ? IndexOf(item) : QModelIndex();
  const QRect row = index.isValid() ? visualRect(index) : QRect();
  // Null and items under a collapsed parent have no row, so callers get false and answer with an
  // empty rectangle.
  if (row.isEmpty()) return false;
  initViewItemOption(option);
  option->rect = row;
  // The view's general settings and the row come first; the delegate then adds this item's text,
  // icon and features.
  static_cast<NodeDelegate*>(itemDelegate())->Init(option, index);
  return true;
}

QRect CTreeCtrl::GetItemIconRect(TreeNode* item) const {
  QStyleOptionViewItem option;
  if (!ItemOption(item, &option) || !(option.features & QStyleOptionViewItem::HasDecoration)) return QRect();
  return style()->subElementRect(QStyle::SE_ItemViewItemDecoration, &option, this);
}

QRect CTreeCtrl::GetItemTextRect(TreeNode* item) const {
  QStyleOptionViewItem option;
  if (!ItemOption(item, &option)) return QRect();
  QRect text = style()->subElementRect(QStyle::SE_ItemViewItemText, &option, this);
  const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
  // The style's rectangle can run to the end of the row, so the width is taken from the text: 50
  // pixels of text with a focus margin of 2 give 50 + 2 * 3 = 56.
  text.setWidth(option.fontMetrics.horizontalAdvance(option.text) + 2 * margin);
  return text;
}

TreeNode* CTreeCtrl::HitTest(const QPoint& pos, unsigned* flags) const {
  unsigned f = TVHT_NOWHERE;
  const QModelIndex index = indexAt(pos);
  auto* item = index.isValid() ? static_cast<TreeNode*>(itemFromIndex(index)) : nullptr;
  if (item) {
    const QRect row = visualRect(index);
    // The row's rectangle starts after the indentation. With row.left() 40 and an indentation of
    // 20, x from 20 to 39 is the button if the item has children; smaller x, or no children, is
    // indent.
    if (pos.x() < row.left()) {
      f = pos.x() >= row.left() - indentation() && item->childCount() ? TVHT_ONITEMBUTTON
                                                                     : TVHT_ONITEMINDENT;
    } else if (GetItemIconRect(item).contains(pos)) {
      f = TVHT_ONITEMICON;
    } else {
      const QRect label = GetItemTextRect(item);
      // What is not icon counts as label up to the text's right edge, the gap after the icon
      // included.
      f = pos.x() <= label.right() ? TVHT_ONITEMLABEL : TVHT_ONITEMRIGHT;
    }
  }
  if (flags) *flags = f;
  return item;
}

QIcon CTreeCtrl::ImageIcon(int index) const {
  return index >= 0 && index < static_cast<int>(images_.size()) ? images_[static_cast<size_t>(index)]
                                                                 : QIcon();
}

QString CTreeCtrl::CallbackText(const TreeNode*) const { return QString(); }

int CTreeCtrl::CallbackImage(const TreeNode*, bool, bool) const { return TreeNode::kCallback; }

void CTreeCtrl::OnEndLabelEdit(TreeNode*, const std::optional<QString>&) {}

void CTreeCtrl::NodeDestroyed(TreeNode* item) {
  if (dropTarget_ == item) dropTarget_ = nullptr;
  // An editor open on this node has to let go of it, as Finish reports only while it has an item.
  for (CInPlaceEdit* editor : viewport()->findChildren<CInPlaceEdit*>())
    if (editor->Item() == item) editor->ForgetItem();
  if (onNodeDestroyed) onNodeDestroyed(item);
}

// ---- CMultiSelTreeCtrl ----

CMultiSelTreeCtrl::CMultiSelTreeCtrl(QWidget* parent) : CTreeCtrl(parent) {}
CMultiSelTreeCtrl::~CMultiSelTreeCtrl() { Teardown(); }

// Selects the siblings from anchor to target, whichever of them stands higher. False when they are
// not siblings or neither is met on the walk down the visible rows.
bool CMultiSelTreeCtrl::SelectRange(TreeNode* anchor, TreeNode* target) {
  if (!anchor || !target || !HaveSameParent(anchor, target)) return false;
  // Everything above the range loses its selection.
  TreeNode* item = GetRootItem();
  while (item && item != anchor && item != target) {
    SetItemSelected(item, false);
    item = GetNextVisibleItem(item);
  }
  // Neither end was met, for example because both lie in a collapsed branch; the rows passed have
  // lost their selection by then.
  if (!item) return false;
  SetItemSelected(item, false);
  TreeNode* start = item;
  TreeNode* end = start == anchor ? target : anchor;
  if (!HaveSameParent(start, end)) return false;
  const QModelIndex caret = indexFromItem(target);
  // The target becomes current even when it is the upper end, and NoUpdate leaves the selection to
  // the loop below.
  selectionModel()->setCurrentIndex(caret, QItemSelectionModel::NoUpdate);
  bool inRange = true;
  // With siblings A, B, C, D, anchor D and target B, start is B and end is D: B and C are
  // selected, D switches inRange off and is deselected.
  for (TreeNode* it = start; it; it = GetNextVisibleItem(it)) {
    // Rows inside expanded siblings lie in between but keep their selection.
    if (it->Parent() != start->Parent()) continue;
    if (it == end) inRange = false;
    SetItemSelected(it, inRange);
  }
  // The loop has just deselected end, so the toggle selects it. This also makes anchor == target
  // select that one item.
  SetItemSelected(end, !IsItemSelected(end));
  return true;
}

TreeNode* CMultiSelTreeCtrl::GetNextTreeItem(TreeNode* item) const {
  if (!item) return nullptr;
  // Children first, then the next sibling of the item or of its nearest ancestor that has one: A
  // with a1 and a2, then B, gives A, a1, a2, B. Collapsed branches are entered too, unlike with
  // GetNextVisibleItem.
  if (TreeNode* child = GetChildItem(item)) return child;
  for (TreeNode* up = item; up; up = up->Parent())
    if (TreeNode* next = GetNextSiblingItem(up)) return next;
  return nullptr;
}

bool CMultiSelTreeCtrl::HaveSameParent(TreeNode* a, TreeNode* b) const {
  return a && b && a->Parent() == b->Parent();
}

// ---- CLazyTreeCtrl ----

CLazyTreeCtrl::CLazyTreeCtrl(QWidget* parent) : CMultiSelTreeCtrl(parent) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  setDragEnabled(true);
  // The system's folder images: 0 closed, 1 open, 2 a file.
  SetImageList({style()->standardIcon(QStyle::SP_DirClosedIcon),
                style()->standardIcon(QStyle::SP_DirOpenIcon),
                style()->standardIcon(QStyle::SP_FileIcon)});
  connect(this, &QTreeWidget::itemExpanded, this, &CLazyTreeCtrl::OnItemExpanding);
  connect(this, &QTreeWidget::itemCollapsed, this, &CLazyTreeCtrl::OnItemCollapsed);
  // QDrag takes ownership of the mime data, so a function put in place of this one has to take it
  // over as well.
  dragRunner = [this](QMimeData* data, Qt::DropActions actions) {
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    return drag->exec(actions);
  };
}

CLazyTreeCtrl::~CLazyTreeCtrl() {
  // A virtual call from here reaches OnBusyStop of this class at most; a subclass that needs its
  // own must stop the animation in its own destructor.
  StopBusyAnimation();
  // The nodes go while this class's NodeDestroyed and the members it clears still exist; in the
  // base destructor it would be too late.
  Teardown();
}

TreeNode* CLazyTreeCtrl::GetFirstSelectedItem() const {
  for (TreeNode* item = GetRootItem(); item; item = GetNextTreeItem(item))
    if (item->isSelected()) return item;
  return nullptr;
}

TreeNode* CLazyTreeCtrl::GetNextSelectedItem(TreeNode* item) const {
  for (item = GetNextTreeItem(item); item; item = GetNextTreeItem(item))
    if (item->isSelected()) return item;
  return nullptr;
}

// Appends in tree order and does not empty the vector first.
void CLazyTreeCtrl::GetSelectedItems(std::vector<TreeNode*>& items) const {
  for (TreeNode* item = GetFirstSelectedItem(); item; item = GetNextSelectedItem(item))
    items.push_back(item);
}

void CLazyTreeCtrl::ClearSelection() {
  for (TreeNode* item = GetRootItem(); item; item = GetNextTreeItem(item))
    SetItemSelected(item, false);
}

TreeNode* CLazyTreeCtrl::GetFolderItem(TreeNode* item) const {
  if (!item) return nullptr;
  // Having children is what makes a folder. The empty child left by OnItemCollapsed lets a
  // collapsed folder qualify, and a childless top-level item gives null.
  return ItemHasChildren(item) ? item : item->Parent();
}

TreeNode* CLazyTreeCtrl::InsertTreeItem(TreeNode* parent, const QString& text, TreeNode* after,
                                        int selectedImage, int image, uintptr_t data) {
  // The image arguments change places: this method takes the selected image first, InsertItem the
  // normal one.
  return InsertItem(parent, text, after, image, selectedImage, data);
}

TreeNode* CLazyTreeCtrl::NewFolder(TreeNode* parent) {
  QString name = QString::fromStdString(LoadStr(kNewFolderName));
  constexpr int kClosed = 0, kOpen = 1;
  // An expansion that takes effect runs OnItemExpanding first, so the test for children below sees
  // what that has inserted.
  if (parent) Expand(parent, TreeExpand::Expand);
  TreeNode* folder = nullptr;
  if (!GetChildItem(parent)) {
    // From here on expanding and collapsing leave the children alone; a refill would delete the
    // new node with the others.
    suppressLazyFill = true;
    folder = InsertTreeItem(parent, name, TVI_FIRST, kOpen, kClosed, 0);
    SelectItem(folder);
  } else {
    // A number is appended for every sibling of the same name; the walk is repeated until
    // no sibling has the name, so the new folder never doubles one.
    int counter = 0;
    for (bool clash = true; clash;) {
      clash = false;
      for (TreeNode* child = GetChildItem(parent); child; child = GetNextSiblingItem(child))
        if (GetItemText(child).compare(name, Qt::CaseInsensitive) == 0) {
          // The numbers pile up on the name: with "Nova pasta" and "Nova pasta1" present in that
          // order, the name becomes "Nova pasta1" and then "Nova pasta12". The next pass finds no
          // clash and ends the loop.
          name += QString::number(++counter);
          clash = true;
        }
    }
    folder = InsertTreeItem(parent, name, TVI_FIRST, kOpen, kClosed, 0);
  }
  EnsureVisible(folder);
  newFolderName = name;
  newFolderItem = folder;
  return folder;
}

bool CLazyTreeCtrl::NewFolderAndEdit(TreeNode* parent) {
  TreeNode* folder = NewFolder(parent);
  QRect rect = GetItemTextRect(folder);
  // Makes room for the frame and the first typed characters: a label from (40, 100) to (119, 115)
  // becomes (38, 101) to (126, 117), then is cut at the viewport's right edge.
  rect.adjust(-2, 1, 7, 2);
  rect.setRight(std::min(rect.right(), viewport()->rect().right()));
  auto* editor = new CInPlaceEdit(folder, GetItemText(folder));
  labelEditor = editor;
  return editor->Create(this, rect);
}

void CLazyTreeCtrl::OnBusyStart(TreeNode*) {}
void CLazyTreeCtrl::OnBusyTick(bool, int32_t, int32_t) {}
void CLazyTreeCtrl::OnBusyStop() {}
bool CLazyTreeCtrl::CanRepopulate(TreeNode*) { return true; }
bool CLazyTreeCtrl::QueryItemFlag(TreeNode*) { return false; }

void CLazyTreeCtrl::OnItemExpanding(QTreeWidgetItem* item) {
  if (suppressLazyFill) return;
  PopulateItem(static_cast<TreeNode*>(item));
}

void CLazyTreeCtrl::OnItemCollapsed(QTreeWidgetItem* qitem) {
  if (suppressLazyFill) return;
  auto* item = static_cast<TreeNode*>(qitem);
  // Pointers to nodes below this folder end here; NodeDestroyed is called for each of them.
  DeleteChildren(item);
  // One empty child keeps the expand button, so the folder is read again when expanded.
  InsertItem(item, QString(), TVI_LAST, TreeNode::kCallback, TreeNode::kCallback, 0);
}

void CLazyTreeCtrl::PopulateItem(TreeNode* item) {
  if (!item) return;
  if (ItemHasChildren(item)) {
    // A refusal leaves the present children as they are and starts no filling.
    if (!CanRepopulate(item)) {
      expandingItem = nullptr;
      return;
    }
    DeleteChildren(item);
  }
  expandingItem = item;
  // Stays off until FillFolder switches it on. An override has to do that too, or the tree remains
  // frozen.
  SetRedraw(false);
  SetBusyText(QString::fromStdString(LoadStr(kLoading)), style()->standardIcon(QStyle::SP_BrowserReload));
  // Inserted after DeleteChildren, which would have removed it with the rest.
  placeholderItem = InsertItem(item, busyText, TVI_LAST, TreeNode::kCallback, TreeNode::kCallback, 0);
  tickArgument1 = 1;
  tickArgument2 = 0;
  FillFolder(item);
}

// The base adds no children and leaves the placeholder in place.
void CLazyTreeCtrl::FillFolder(TreeNode*) { SetRedraw(true); }

// Deleting a child also takes it out of the parent's list, which is what ends the loop.
void CLazyTreeCtrl::DeleteChildren(TreeNode* item) {
  if (!item) return;
  while (item->childCount()) delete item->child(0);
}

void CLazyTreeCtrl::SetBusyText(const QString& text, const QIcon& icon) {
  busyText = text;
  busyIcon = icon;
}

void CLazyTreeCtrl::StartBusyAnimation() {
  OnBusyStart(placeholderItem);
  busyRunning_ = true;
  // Identifies this run. If the animation is stopped, or stopped and started again, before the
  // queued call comes, the numbers differ and the old ticks are dropped.
  const uint64_t generation = ++busyGeneration_;
  // The first two ticks come at once: one as from the timer, one as from the stop event.
  QTimer::singleShot(0, this, [this, generation] {
    if (busyRunning_ && generation == busyGeneration_) OnBusyTick(true, tickArgument1, tickArgument2);
    // Tested again because the first tick may have stopped the animation.
    if (busyRunning_ && generation == busyGeneration_) OnBusyTick(false, tickArgument1, tickArgument2);
  });
  // With a period of 0 the two first ticks are the only ones.
  if (animationPeriod > 0) {
    if (!tickTimer_) {
      tickTimer_ = new QTimer(this);
      connect(tickTimer_, &QTimer::timeout, this, [this] {
        if (busyRunning_) OnBusyTick(true, tickArgument1, tickArgument2);
      });
    }
    tickTimer_->start(static_cast<int>(animationPeriod));
  }
}

void CLazyTreeCtrl::StopBusyAnimation() {
  // OnBusyStop therefore runs once for each run, however often this is called.
  if (!busyRunning_) return;
  if (tickTimer_) tickTimer_->stop();
  busyRunning_ = false;
  ++busyGeneration_;
  busyIconShown_ = false;
  OnBusyStop();
}

bool CLazyTreeCtrl::GetBusyIconRect(TreeNode* item, QRect* rect) const {
  const QRect label = GetItemTextRect(item);
  if (label.isEmpty()) return false;
  // With a label starting at x 60, its centre at y 50 and icons of 16, the square lies at (41,
  // 42), 3 pixels left of the label.
  const int size = iconSize().width();
  *rect = QRect(label.left() - size - 3, label.center().y() - size / 2, size, size);
  return true;
}

void CLazyTreeCtrl::DrawBusyIcon() {
  QRect rect;
  if (!placeholderItem || !GetBusyIconRect(placeholderItem, &rect)) return;
  // Drawn by the placeholder's image on the next paint.
  busyIconShown_ = true;
  viewport()->update(rect);
}

QIcon CLazyTreeCtrl::ImageIcon(int index) const {
  // CallbackImage returns -2 for the placeholder once DrawBusyIcon has set its flag. It is caught
  // here because the base takes it for out of range and gives a null icon.
  if (index == -2) return busyIcon;
  return CTreeCtrl::ImageIcon(index);
}

int CLazyTreeCtrl::CallbackImage(const TreeNode* item, bool, bool) const {
  return item == placeholderItem && busyIconShown_ ? -2 : TreeNode::kCallback;
}

void CLazyTreeCtrl::NodeDestroyed(TreeNode* item) {
  // Cleared before the base runs onNodeDestroyed, so that callback already finds them null.
  if (newFolderItem == item) newFolderItem = nullptr;
  if (expandingItem == item) expandingItem = nullptr;
  if (placeholderItem == item) placeholderItem = nullptr;
  CMultiSelTreeCtrl::NodeDestroyed(item);
}

void CLazyTreeCtrl::startDrag(Qt::DropActions) { OnBeginDrag(GetSelectedItem()); }

void CLazyTreeCtrl::OnBeginDrag(TreeNode* item) {
  if (!item) return;
  SelectItem(item);
  SelectDropTarget(item);
  // The drag carries no data and no window of the program takes it.
  auto* data = new QMimeData;
  const Qt::DropAction done = dragRunner(data, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);
  SelectDropTarget(nullptr);
  // A move means the receiver has taken the item over; after any other result the tree keeps it.
  if (done == Qt::MoveAction) DeleteItem(item);
}

// ---- CInPlaceEdit ----

CInPlaceEdit::CInPlaceEdit(TreeNode* item, const QString& text) : item_(item), initialText_(text) {}

bool CInPlaceEdit::Create(CTreeCtrl* tree, const QRect& rect) {
  if (!tree) return false;
  tree_ = tree;
  // As a child of the viewport the editor shares the coordinates of the item rectangles, and
  // NodeDestroyed can find it.
  setParent(tree->viewport());
  setGeometry(rect);
  setFont(tree->font());
  setText(initialText_);
  setTextMargins(1, 0, 1, 0);
  show();
  setFocus(Qt::OtherFocusReason);
  selectAll();
  return true;
}

bool CInPlaceEdit::event(QEvent* event) {
  // Accepting the override makes Qt deliver the key to the editor as a normal key press. Otherwise
  // Delete or a Ctrl combination could set off a shortcut of the window during typing.
  if (event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
      case Qt::Key_Delete:
      case Qt::Key_Escape:
        event->accept();
        return true;
      default:
        if (key->modifiers() & Qt::ControlModifier) {
          event->accept();
          return true;
        }
        break;
    }
  }
  return QLineEdit::event(event);
}

void CInPlaceEdit::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape:
      // Set before the focus moves, because setFocus calls focusOutEvent, and with it Finish,
      // straight away.
      cancelled_ = true;
      [[fallthrough]];
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Giving the focus back ends the edit.
      if (tree_) tree_->setFocus(Qt::OtherFocusReason);
      // Covers the case that the focus did not move; after a focus change this call returns at
      // once.
      Finish();
      return;
    default:
      break;
  }
  const QString typed = event->text();
  if (!typed.isEmpty() && typed.at(0).isPrint() && tree_) {
    const QFontMetrics metrics(tree_->font());
    // Measured with the new character before it is inserted. At x 40, width 100 and wanted 120, a
    // viewport of 200 gives width 120, one of 150 only 110; the box does not shrink.
    const int wanted = metrics.horizontalAdvance(text() + typed) + 5;
    if (wanted > width()) {
      const int right = std::min(x() + wanted, tree_->viewport()->width());
      resize(std::max(width(), right - x()), height());
    }
  }
  QLineEdit::keyPressEvent(event);
}

void CInPlaceEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  Finish();
}

void CInPlaceEdit::Finish() {
  if (finished_) return;
  // Set first, since hide() can take the focus away and so lead back into this method.
  finished_ = true;
  // No value means cancelled, while an empty string means that the user cleared the text.
  std::optional<QString> result;
  if (!cancelled_) result = text();
  hide();
  if (tree_ && item_) tree_->OnEndLabelEdit(item_, result);
  // Deferred because this runs inside the editor's own event handlers.
  deleteLater();
}

} // namespace kalviro
