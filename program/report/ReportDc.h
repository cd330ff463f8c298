// The report draws with the plot control's GDI-like device context, compiled into the report
// library from the control's sources (one copy of the code; the control's library keeps its
// own symbols hidden).
#pragma once
#include "../../sweeplot/src/dc.h"

namespace kalviro::report {

using sweeplot::COLORREF;
using sweeplot::Dc;
using sweeplot::LogFont;
using sweeplot::MakeFont;
using sweeplot::Point;
using sweeplot::Rect;
using sweeplot::Rgb;
using sweeplot::TextMetrics;
using sweeplot::ToQColor;
using sweeplot::OPAQUE;
using sweeplot::PS_SOLID;
using sweeplot::TA_BASELINE;
using sweeplot::TA_BOTTOM;
using sweeplot::TA_CENTER;
using sweeplot::TA_LEFT;
using sweeplot::TA_RIGHT;
using sweeplot::TA_TOP;
using sweeplot::TRANSPARENT;

}  // namespace kalviro::report
