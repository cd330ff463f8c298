#pragma once
// The control draws through the shared GDI-like device context.
#include <otdr/ui/dc.h>

namespace sweeplot {
using namespace otdr::ui;
}  // namespace sweeplot
