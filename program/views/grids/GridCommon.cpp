/*
 * Provides what the grid pages have in common: preparing a grid, turning its cells into separated
 * text, and sending that text to the clipboard or a CSV file. AppendGridRows builds each line and
 * leaves its ending to EndTextLine; the finished UTF-8 text then suits both CopyTextToClipboard
 * and SaveTextAsCsv. Menus and the clipboard go through GridHost, file names through the prompts,
 * so the helpers keep no state except the one shared tip position.
 */
#include "views/grids/GridCommon.h"

#include <QPoint>
#include <QRect>

#include "views/grids/GridStrings.h"
#include "views/grids/ViewPane.h"
#include "widgets/TitleTip.h"
#include "otdr/ui/grid/flex_grid.h"
#include "base/Cp1252.h"
#include "base/Prompts.h"
#include "base/TextFile.h"

namespace kalviro {
namespace {

constexpr int kClipboardHelp = 200018;

} // namespace

void ResetFlexGrid(otdr::ui::FlexGrid* grid) {
  // The fixed counts go to 0 before the totals, so the grid never has fewer rows or columns than
  // fixed ones.
  grid->SetFixedRows(0);
  grid->SetFixedCols(0);
  grid->SetRows(0);
  grid->SetCols(0);
  grid->SetMergeCells(otdr::ui::flexMergeRestrictRows);
  grid->SetAllowSelection(true);
  grid->SetAllowUserResizing(0);
  grid->SetFocusRect(0);
  grid->SetGridLinesFixed(4);
  SetSystemColours(grid);
  grid->SetGridLines(1);
}

void SetSystemColours(otdr::ui::FlexGrid* grid) {
  grid->SetBackColorSel(otdr::ui::PaletteSysColor(otdr::ui::COLOR_HIGHLIGHT));
  grid->SetForeColorSel(otdr::ui::PaletteSysColor(otdr::ui::COLOR_HIGHLIGHTTEXT));
  grid->SetBackColor(otdr::ui::PaletteSysColor(otdr::ui::COLOR_WINDOW));
}

void ShowNoItemsLayout(otdr::ui::FlexGrid* grid) {
  SetSystemColours(grid);
  grid->Clear(0, 0);
  grid->SetRows(3);
  grid->SetCols(3);
  grid->SetColWidth(-1, 3250);
  grid->SetRowHeight(-1, 833);
  grid->SetAllowUserResizing(0);
  grid->SetMergeCells(otdr::ui::flexMergeNever);
  grid->SetAllowSelection(false);
  for (int32_t k = 0; k < 3; ++k) {
    grid->SetMergeCol(k, true);
    grid->SetMergeRow(k, true);
  }
  grid->SetTextMatrix(1, 1, Q(GridStr(180)));
}

void EndTextLine(std::string line, std::string& text) {
  // Exactly one character is dropped, which must be the trailing separator: "a;b;" becomes "a;b"
  // plus CR LF. An empty line, from a grid without columns, still yields a bare CR LF.
  if (!line.empty()) line.pop_back();
  text += line + "\r\n";
}

void AppendGridRows(const otdr::ui::FlexGrid* grid, int32_t firstRow, char separator, std::string& text) {
  for (int32_t r = firstRow; r < grid->GetRows(); ++r) {
    std::string line;
    for (int32_t c = 0; c < grid->GetCols(); ++c) line += grid->GetTextMatrix(r, c).toStdString() + separator;
    EndTextLine(std::move(line), text);
  }
}

// Both options may be off, but this call never leaves both on: (0, 1) becomes (1, 0), while
// switching off (1, 0) gives (0, 0) and does not touch the other.
void ToggleExclusive(uint8_t& option, uint8_t& other) {
  option = !option;
  if (option) other = 0;
}

QPoint& LastTipPosition() {
  // The start value lies outside the viewport, so it matches no real mouse position. The reference
  // lets callers store the new position through it.
  static QPoint last(-1, -1);
  return last;
}

void ShowGridCellTip(CTitleTip& tip, const otdr::ui::FlexGrid* grid, int32_t row, int32_t col,
                     const QPoint& pos, const std::string& text) {
  if (text.empty()) {
    tip.Hide();
    return;
  }
  // Grid positions and sizes are in twips and viewport-relative; the tip wants pixels on the
  // screen, hence the conversion here and the mapping to global coordinates below.
  const QRect cell(grid->TwipsToPixelsX(grid->GetColPos(col)), grid->TwipsToPixelsY(grid->GetRowPos(row)),
                   grid->TwipsToPixelsX(grid->GetColWidth(col)), grid->TwipsToPixelsY(grid->GetRowHeight(row)));
  const QPoint mouse = grid->viewport()->mapToGlobal(pos);
  // The tip breaks its lines at line feeds; the cell texts end their lines with CR LF.
  QString lines = Q(text);
  lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  tip.Show(QRect(grid->viewport()->mapToGlobal(cell.topLeft()), cell.size()), mouse.x(), mouse.y(), lines);
}

void RunPaneMenu(CViewPane* pane, const std::vector<PaneMenuItem>& items, const QPoint& screen) {
  // An id of 0 means that the menu was closed without a choice, so no command may use 0 as its id.
  if (const uint32_t id = GridHost().TrackPopupMenu(items, screen, pane)) pane->ExecuteCommand(id);
}

PaneMenuItem MenuItem(uint32_t id, const std::string& text, bool enabled, bool checked) {
  PaneMenuItem m;
  m.id = id;
  m.text = text;
  m.enabled = enabled;
  m.checked = checked;
  return m;
}

PaneMenuItem MenuSeparator() {
  PaneMenuItem m;
  m.separator = true;
  return m;
}

void CopyTextToClipboard(const std::string& text) {
  if (!GridHost().SetClipboardText(text)) GridMessage(300, MB_OK | MB_ICONEXCLAMATION, kClipboardHelp);
}

bool SaveTextAsCsv(const std::string& text) {
  FileDialogRequest req;
  req.save = true;
  req.defaultExt = "csv";
  req.filter = GridStr(758);
  req.flags = OFN_OVERWRITEPROMPT | OFN_READONLY_HIDDEN;
  const auto chosen = GetPrompts().FileDialog(req);
  if (!chosen || chosen->path.empty()) return false;
  // Cancelling returns false silently above; only a failed write reaches the message below.
  if (ReplaceFileContents(chosen->path, Utf8ToCp1252(text))) return true;
  GridMessage(759, MB_OK);
  return false;
}

} // namespace kalviro
