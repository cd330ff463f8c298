// The two bit sets the document's UpdateAllViews carries, and the private window messages
// that go straight to a page window. The one definition for the whole program.
#pragma once
#include <cstdint>

#include "otdr/ui/messages.h"

namespace kalviro {

// What to refresh (the hint value).
enum ViewUpdateHint : uint32_t {
  HINT_REFRESH_PROJECT_TREE = 0x1,
  HINT_REFRESH_GRAPH_OTDR = 0x2,
  HINT_REFRESH_EVENT_TABLE = 0x4,
  HINT_REFRESH_TEST_TABLE = 0x8,
  HINT_REFRESH_EVENT_GRID = 0x10,
  HINT_REFRESH_TEST_GRID = 0x20,
  HINT_REFRESH_MACROBENDING = 0x40,
  HINT_REFRESH_TEST_OVERVIEW = 0x100,
  HINT_REFRESH_PARAMETERS = 0x200,
  HINT_REFRESH_MARKER = 0x400,
  HINT_REFRESH_FIBRE = 0x800,
  HINT_REFRESH_TRACE_OVERVIEW = 0x1000,
  HINT_REFRESH_PROJECT_STATS = 0x2000,
  HINT_REFRESH_DUPLICATES = 0x4000,
  HINT_ALL = 0xFFFFFF,
  HINT_MISC_PAGES = 0x1F00,
  HINT_ALL_PAGES = 0x1FFE,
  HINT_GRAPH_TABLE_MARKER = 0x406,
  HINT_GRIDS = 0x30,
  HINT_SAVE_PLACEMENT = 0x10000000,
  HINT_DEFAULT_PLACEMENT = 0x20000000,
  HINT_FONT = 0x40000000,
  HINT_REBUILD_PAGES = 0x80000000,
};

// Which view and page to bring forward (the hint object, a number). Exactly one bit.
enum ViewActivateHint : uint32_t {
  ACTIVATE_PROJECT_VIEW = 0x1,
  ACTIVATE_GRAPH_TRACE = 0x2,   // graph page 0
  ACTIVATE_GRAPH_FM = 0x4,      // graph page 3
  ACTIVATE_GRAPH_PM = 0x8,      // graph page 4
  ACTIVATE_TABLE_FIRST = 0x10,  // 0x10 << n: table page n, n = 0..8
  ACTIVATE_TABLE_DUPLICATES = 0x1000000,  // table page 126
  ACTIVATE_MISC_A_FIRST = 0x2000,   // 0x2000 << n: misc view A page n, n = 0..4
  ACTIVATE_MISC_B_FIRST = 0x40000,  // 0x40000 << n: misc view B page n
};

inline constexpr int kTablePageDuplicates = 126;

// Private messages (both arguments 32-bit).
enum : uint32_t {
  WM_OVERVIEW_MARKER = otdr::ui::WM_USER + 7,  // sent: wParam marker (non-zero A), lParam mm
  WM_ACTIVATE_PLOT = otdr::ui::WM_USER + 11,   // posted to the graph plot page, wParam 1
  WM_SELECT_EVENT = otdr::ui::WM_USER + 13,    // sent: wParam plot index, lParam position mm
  WM_EVENT_EDIT = otdr::ui::WM_USER + 15,      // wParam event-edit code
};

// Event-edit codes of WM_EVENT_EDIT.
enum EventEditCode : uint32_t {
  EDIT_DELETE_COMMENT = 20,
  EDIT_SPLICE_BOX = 21,
  EDIT_REFLECTIVE = 32772,
  EDIT_NON_REFLECTIVE = 32773,
  EDIT_COMMENT = 32774,
  EDIT_DELETE_EVENT = 32775,
  EDIT_DECLARE_END = 32776,
  EDIT_LANDMARK = 32777,
  EDIT_DELETE_LANDMARK = 32778,
};

} // namespace kalviro
