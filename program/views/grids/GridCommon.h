// Helpers the grid and list pages share: text conversion at the widget boundary, the grid
// reset, menu items, and the clipboard and CSV outputs.
#pragma once
#include <cstdint>
#include <string>

#include <QString>

#include "views/grids/GridHost.h"

class QPoint;

namespace otdr::ui {
class FlexGrid;
}

namespace kalviro {

class CTitleTip;

inline QString Q(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// The layout every grid page starts from: no cells, merging of flagged rows, selection
// allowed, no user resizing, no focus rectangle, raised titles, the system's selection and
// window colours, flat grid lines.
void ResetFlexGrid(otdr::ui::FlexGrid* grid);
// The system's selection, selection text and window colours.
void SetSystemColours(otdr::ui::FlexGrid* grid);

// The message layout: a 3 x 3 grid of large cells with "Nenhum item para exibir" in the
// middle, no merging, no selection, no resizing.
void ShowNoItemsLayout(otdr::ui::FlexGrid* grid);

// Appends every cell of the rows from firstRow on, each followed by the separator, the row's
// last separator replaced by CR LF.
void AppendGridRows(const otdr::ui::FlexGrid* grid, int32_t firstRow, char separator, std::string& text);
// Ends a line of cells each followed by the separator: the last separator becomes CR LF.
void EndTextLine(std::string line, std::string& text);

// Sets option to its opposite; when it became set, other is cleared.
void ToggleExclusive(uint8_t& option, uint8_t& other);

// Where the mouse was when a grid page last asked for a cell tip (one for all pages).
QPoint& LastTipPosition();
// Shows text in the title tip of a grid cell at the mouse position pos (viewport coordinates);
// an empty text hides the tip.
void ShowGridCellTip(CTitleTip& tip, const otdr::ui::FlexGrid* grid, int32_t row, int32_t col,
                     const QPoint& pos, const std::string& text);

PaneMenuItem MenuItem(uint32_t id, const std::string& text, bool enabled = true, bool checked = false);
PaneMenuItem MenuSeparator();

// Puts text on the clipboard; when the clipboard cannot be opened, message 300.
void CopyTextToClipboard(const std::string& text);
// Asks for a CSV file name and writes text (Windows-1252) to it; message 759 when it cannot
// be written. False when cancelled or not written.
bool SaveTextAsCsv(const std::string& text);
// Shows a page's popup menu at a screen point and runs the chosen command.
void RunPaneMenu(class CViewPane* pane, const std::vector<PaneMenuItem>& items, const QPoint& screen);

} // namespace kalviro
