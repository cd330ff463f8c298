#include "TreeSelection.h"

#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QMouseEvent>

namespace kalviro {

double FocusStamp() {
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

}  // namespace kalviro
