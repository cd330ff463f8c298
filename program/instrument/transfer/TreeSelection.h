// What both copy trees share: the multi-selection clicks, the focus stamp, and their base.
#pragma once
#include <vector>

#include "widgets/TreeCtrl.h"

class QMouseEvent;

namespace kalviro {

// (10,000,000,000 - milliseconds since start) x 0.000000001: a smaller stamp is later.
double FocusStamp();

// A left click on an item: Ctrl toggles it, Shift selects the range from the anchor (only
// among siblings), a plain click makes it the only selected item and the anchor. False when
// the click is not one of these (the tree handles it itself).
bool HandleSelectionClick(CLazyTreeCtrl* tree, QMouseEvent* event, TreeNode*& anchor);

// The base of the instrument's and the computer's copy trees: selection by clicks, the item
// and selection kept when the focus leaves, and Enter and Escape kept from the dialog around.
class CCopyTreeCtrl : public CLazyTreeCtrl {
  Q_OBJECT
 public:
  using CLazyTreeCtrl::CLazyTreeCtrl;

  // What the copy dialogs read: the caret item and the selection at the last loss of focus,
  // and when that was (a smaller stamp is later).
  TreeNode* m_hCurrent = nullptr;
  double m_focusStamp = 10000000000.0;
  std::vector<TreeNode*> m_selection;

  void NodeDestroyed(TreeNode* item) override;

 protected:
  void focusOutEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  TreeNode* anchor_ = nullptr;
};

}  // namespace kalviro
