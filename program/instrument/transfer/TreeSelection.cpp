/*
 * Applies mouse selection to a multi-selection tree and records what the tree held when it lost
 * the focus. Each press goes to HandleSelectionClick first, together with the tree's own anchor,
 * and falls back to the base class when refused. Losing the focus takes the snapshot and its
 * stamp; a destroyed node is cleared from both the snapshot and the anchor.
 */
#include "instrument/transfer/TreeSelection.h"

#include <algorithm>

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QItemSelectionModel>
#include <QMouseEvent>

namespace kalviro {

double FocusStamp() {
  // The clock starts at the first call. After 2,500 ms the result is 9.9999975, far below the
  // 10000000000.0 a tree starts with, so a tree that never lost the focus ranks earliest.
  static QElapsedTimer sinceStart = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return (10000000000.0 - static_cast<double>(sinceStart.elapsed())) * 0.000000001;
}

bool HandleSelectionClick(CLazyTreeCtrl* tree, QMouseEvent* event, TreeNode*& anchor) {
  unsigned flags = 0;
  TreeNode* item = tree->HitTest(event->position().toPoint(), &flags);
  if (!item || event->button() != Qt::LeftButton || (flags & TVHT_ONITEMBUTTON)) return false;
  TreeNode* caret = tree->GetSelectedItem();
  if (event->modifiers() & Qt::ControlModifier) {
    const bool caretSelected = caret && tree->IsItemSelected(caret);
    const bool was = tree->IsItemSelected(item);
    // NoUpdate moves the caret without touching the selection, so the toggle below works on the
    // state read before the move.
    tree->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
    tree->SetItemSelected(item, !was);
    if (caret && caret != item) tree->SetItemSelected(caret, caretSelected);
    anchor = nullptr;
  } else if (event->modifiers() & Qt::ShiftModifier) {
    if (!anchor) anchor = caret;
    if (anchor && tree->HaveSameParent(anchor, item)) {
      tree->SelectRange(anchor, item);
      tree->SetItemSelected(item, true);
    }
    anchor = nullptr;
  } else {
    tree->ClearSelection();
    tree->SelectItem(item);
    tree->SetItemSelected(item, true);
    anchor = item;
  }
  event->accept();
  return true;
}

void CCopyTreeCtrl::NodeDestroyed(TreeNode* item) {
  if (m_hCurrent == item) m_hCurrent = nullptr;
  if (anchor_ == item) anchor_ = nullptr;
  // Entries become null instead of being erased, so readers of the snapshot must expect nulls.
  std::replace(m_selection.begin(), m_selection.end(), item, static_cast<TreeNode*>(nullptr));
  CLazyTreeCtrl::NodeDestroyed(item);
}

void CCopyTreeCtrl::focusOutEvent(QFocusEvent* event) {
  m_focusStamp = FocusStamp();
  // Without a caret the previous m_hCurrent stays.
  if (TreeNode* caret = GetSelectedItem()) m_hCurrent = caret;
  m_selection.clear();
  GetSelectedItems(m_selection);
  SetRedraw(true);
  CLazyTreeCtrl::focusOutEvent(event);
}

void CCopyTreeCtrl::mousePressEvent(QMouseEvent* event) {
  if (!HandleSelectionClick(this, event, anchor_)) CLazyTreeCtrl::mousePressEvent(event);
}

void CCopyTreeCtrl::keyPressEvent(QKeyEvent* event) {
  CLazyTreeCtrl::keyPressEvent(event);
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape)
    event->accept();
}

}  // namespace kalviro
