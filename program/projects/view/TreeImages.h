// The pictures of the project tree's image list, drawn at 16 x 16: the 17 fixed images
// (projects, folders, modules, files shown nowhere) and the six images of a trace colour.
#pragma once
#include <QIcon>

#include <cstdint>

namespace kalviro {

inline constexpr int kFixedTreeImages = 17;

// Fixed image by index: 0 project, 1 active project, 2/3 folder, 4/5 location A,
// 6/7 location B, 8/9 two-way results (closed/open), 10 OTDR, 11 WDM, 12 FM, 13 PM, 14 PMD,
// 15 file in no view, 16 template file in no view.
QIcon FixedTreeImage(int index);

// Image variant of a trace colour (COLORREF): 0 shown in both views, 1 the same as template
// A, 2 table view only, 3 table only as template, 4 current trace, 5 current as template.
QIcon ColorTreeImage(uint32_t colorref, int variant);

} // namespace kalviro
