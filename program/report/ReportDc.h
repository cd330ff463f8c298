// The report draws with the GDI-like device context the plot control uses.
#pragma once
#include <otdr/ui/dc.h>

namespace kalviro::report {

using otdr::ui::COLORREF;
using otdr::ui::Dc;
using otdr::ui::LogFont;
using otdr::ui::MakeFont;
using otdr::ui::Point;
using otdr::ui::Rect;
using otdr::ui::Rgb;
using otdr::ui::TextMetrics;
using otdr::ui::ToQColor;
using otdr::ui::OPAQUE;
using otdr::ui::PS_SOLID;
using otdr::ui::TA_BASELINE;
using otdr::ui::TA_BOTTOM;
using otdr::ui::TA_CENTER;
using otdr::ui::TA_LEFT;
using otdr::ui::TA_RIGHT;
using otdr::ui::TA_TOP;
using otdr::ui::TRANSPARENT;

}  // namespace kalviro::report
