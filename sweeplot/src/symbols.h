#pragma once
// The 15 monochrome event-bar symbols (10 x 13 pixels; the splice-box tab 16 x 18).

#include "dc.h"

#include <QImage>

#include <array>

namespace sweeplot {

inline constexpr int kSymbolCount = 15;
inline constexpr int kTabSymbol = 14;

// As loaded: black on white (white on black for the inverted ones).
const std::array<QImage, kSymbolCount>& LoadedSymbols();
// The loaded set with white mapped to a back colour (the screen set).
std::array<QImage, kSymbolCount> SymbolsOnBackColour(COLORREF back);

}  // namespace sweeplot
