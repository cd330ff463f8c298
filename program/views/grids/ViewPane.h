// The base of the table view's pages is the views' pane base (viewbase/ViewPane.h); this header
// keeps the grid pages' include of it.
#pragma once
#include "viewbase/ViewPane.h"
