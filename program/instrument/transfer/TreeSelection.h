// The multi-selection clicks and the focus stamp that both copy trees share.
#pragma once
#include "shell/widgets/TreeCtrl.h"

class QMouseEvent;

namespace kalviro {

// (10,000,000,000 - milliseconds since start) x 0.000000001: a smaller stamp is later.
double FocusStamp();

// A left click on an item: Ctrl toggles it, Shift selects the range from the anchor (only
// among siblings), a plain click makes it the only selected item and the anchor. False when
// the click is not one of these (the tree handles it itself).
bool HandleSelectionClick(CLazyTreeCtrl* tree, QMouseEvent* event, TreeNode*& anchor);

}  // namespace kalviro
