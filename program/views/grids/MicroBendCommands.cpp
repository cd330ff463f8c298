// The user side of the micro-bending grid and the technician summary: context menu, current
// cell highlight, navigation to events, cell tips, texts for the clipboard, CSV files and the
// spreadsheet export, and the font.
#include <QContextMenuEvent>
#include <QMouseEvent>

#include "views/grids/GridCommon.h"
#include "views/grids/GridDialogs.h"
#include "views/grids/GridStrings.h"
#include "views/grids/MicroBendGridPane.h"
#include "otdr/ui/busy.h"
#include "otdr/ui/grid/flex_grid.h"
#include "model/KLFile.h"
#include "model/AppContext.h"
#include "model/LengthUnits.h"
#include "base/PathUtil.h"
#include "base/StrUtil.h"
#include "viewbase/ViewHints.h"

namespace kalviro {
namespace {

// Full red in a colour value that keeps red in its lowest byte.
constexpr uint32_t kRed = 255;

// The event of cell j (0 to 5) of a fibre row.
CEvent* CellEvent(const CMicroBendRow* r, int32_t j) {
  // The order must follow the columns that FillGrid writes for a location: A, B and two-way of the
  // first wavelength, then the same three of the second. Any other index, such as 6 for the delta
  // column, has no single event and gives null.
  switch (j) {
    case 0: return r->eventA1;
    case 1: return r->eventB1;
    case 2: return r->eventTwoWay1;
    case 3: return r->eventA2;
    case 4: return r->eventB2;
    case 5: return r->eventTwoWay2;
    default: return nullptr;
  }
}

// The pair a delta cell stands for: both two-way events, else both A events.
bool DeltaPair(const CMicroBendRow* r, CEvent** first, CEvent** second) {
  // Uses the same precedence as ComputeDeltas, so the tip and the double click refer to the two
  // events whose difference the cell shows. When neither pair is complete the outputs stay
  // untouched, so callers preset them to null.
  if (r->eventTwoWay1 && r->eventTwoWay2) {
    *first = r->eventTwoWay1;
    *second = r->eventTwoWay2;
    return true;
  }
  if (r->eventA1 && r->eventA2) {
    *first = r->eventA1;
    *second = r->eventA2;
    return true;
  }
  return false;
}

} // namespace

// Binds the menu ids to their actions. Commands that change what the grid shows end in Refresh,
// which rebuilds fibres, locations and cells from the start.
void CMicroBendGridPane::RegisterCommands() {
  OnCommand(kRecalculate, [this] { Refresh(); });
  OnCommand(kTolerance, [this] {
    CEventToleranceDlg dlg(this);
    // A cancelled dialog leaves the grid as it is and saves the cost of a rebuild.
    if (GridHost().RunModal(dlg) == otdr::ui::IDOK) Refresh();
  });
  // The filters dialog reports no result, so the grid is refreshed whether or not something was
  // changed.
  OnCommand(kTraceFilters, [this] {
    GridHost().ShowFiltersDialog();
    Refresh();
  });
  // The two filter commands hand over the same pair of flags in opposite order, the chosen one
  // first.
  OnCommand(kSpliceBoxesOnly, [this] {
    ToggleExclusive(spliceBoxesOnly, nonSpliceOnly);
    Refresh();
  });
  OnCommand(kNonSpliceBoxesOnly, [this] {
    ToggleExclusive(nonSpliceOnly, spliceBoxesOnly);
    Refresh();
  });
  OnCommand(kEditCopy, [this] { Copy(); });
  OnCommand(kSaveCsv, [this] { OnSaveCsv(); });
  // Passed on to the main window under the same id, since the preferences are not handled by this
  // page.
  OnCommand(kPreferences, [] { GridHost().SendMainCommand(kPreferences); });
  OnCommand(kFont, [] { GridHost().TableFontCommand(); });
}

std::vector<PaneMenuItem> CMicroBendGridPane::BuildContextMenu() const {
  // Copying and saving need at least one fibre and one location; without them GridToText returns
  // an empty text, so both items are greyed.
  const bool data = fibreGroups.GetCount() > 0 && locationRows.GetCount() > 0;
  return {MenuItem(kRecalculate, GridStr(745)), MenuSeparator(),
          MenuItem(kSpliceBoxesOnly, GridStr(781), true, spliceBoxesOnly != 0),
          MenuItem(kNonSpliceBoxesOnly, GridStr(839), true, nonSpliceOnly != 0), MenuSeparator(),
          MenuItem(kTolerance, GridStr(746)), MenuItem(kTestLimits, GridStr(763), false),
          MenuItem(kDeltaLimits, GridStr(783), false), MenuItem(kTraceFilters, GridStr(764)),
          MenuSeparator(), MenuItem(kEditCopy, GridStr(2083), data), MenuItem(kSaveCsv, GridStr(757), data),
          MenuSeparator(), MenuItem(kPreferences, GridStr(908)), MenuSeparator(),
          MenuItem(kFont, GridStr(2088))};
}

// Marks the cell under the mouse red while the menu is open, then restores its colours and runs
// the chosen command. The cell is remembered in contextRow and contextColumn; -1 in either means
// the mouse was not over a cell, and nothing is coloured.
void CMicroBendGridPane::OnContextMenu(const QPoint& screen) {
  tip_.Hide();
  contextRow = grid_->GetMouseRow();
  contextColumn = grid_->GetMouseCol();
  const bool cell = contextRow != -1 && contextColumn != -1;
  QVariant back, fore;
  if (cell) {
    // The old colours are read before painting, because a failed value's red text colour has to
    // come back afterwards.
    back = grid_->GetCell(otdr::ui::flexcpBackColor, contextRow, contextColumn);
    fore = grid_->GetCell(otdr::ui::flexcpForeColor, contextRow, contextColumn);
    grid_->SetCell(otdr::ui::flexcpBackColor, contextRow, contextColumn, contextRow, contextColumn, kRed);
    grid_->SetCell(otdr::ui::flexcpForeColor, contextRow, contextColumn, contextRow, contextColumn, 0u);
  }
  const uint32_t chosen = GridHost().TrackPopupMenu(BuildContextMenu(), screen, this);
  // Restoring comes before ExecuteCommand: a command may refresh the grid, and the remembered row
  // and column could then belong to another cell or to none.
  if (cell) {
    grid_->SetCell(otdr::ui::flexcpBackColor, contextRow, contextColumn, contextRow, contextColumn, back);
    grid_->SetCell(otdr::ui::flexcpForeColor, contextRow, contextColumn, contextRow, contextColumn, fore);
  }
  if (chosen) ExecuteCommand(chosen);
}

void CMicroBendGridPane::contextMenuEvent(QContextMenuEvent* event) {
  OnContextMenu(event->globalPos());
  event->accept();
}

// ---- current cell ---------------------------------------------------------------------------

void CMicroBendGridPane::OnGridAfterCellChange(int32_t, int32_t, int32_t, int32_t) {
  // Does nothing while gridFilled is 0, that is while Refresh fills the cells, and nothing for
  // heading rows or the fibre name column.
  if (!gridFilled || grid_->GetRow() < kFixedRows || grid_->GetCol() < 1) return;
  // Must be read before the highlight overwrites it. It is what OnGridBeforeCellChange puts back,
  // including the red of a failed value.
  savedCellColour = grid_->GetCellForeColor();
  grid_->SetCellBackColor(otdr::ui::PaletteSysColor(otdr::ui::COLOR_HIGHLIGHT));
  grid_->SetCellForeColor(otdr::ui::PaletteSysColor(otdr::ui::COLOR_HIGHLIGHTTEXT));
}

// Undoes the highlight of the cell being left. Only the text colour was saved, because FillGrid
// gives the value cells no background of their own and the window colour can simply be set again.
void CMicroBendGridPane::OnGridBeforeCellChange(int32_t, int32_t, int32_t, int32_t, bool*) {
  if (!gridFilled || grid_->GetRow() < kFixedRows || grid_->GetCol() < 1) return;
  grid_->SetCellBackColor(otdr::ui::PaletteSysColor(otdr::ui::COLOR_WINDOW));
  grid_->SetCellForeColor(savedCellColour);
}

// ---- navigation ------------------------------------------------------------------------------

void CMicroBendGridPane::OnGridDblClick() {
  otdr::ui::WaitCursor wait;
  tip_.Hide();
  // Headings and the fibre name column give a negative index and end here. With seven columns per
  // location, grid column 10 gives column 9, hence location 1 and cell 2, the two-way event of the
  // first wavelength.
  const int32_t fibreIndex = grid_->GetRow() - kFixedRows, column = grid_->GetCol() - 1;
  if (fibreIndex < 0 || column < 0) return;
  CMicroBendFibreGroup* g = FibreGroup(fibreIndex);
  const CEventLocationGroup* loc = LocationRow(column / kColumnsPerLocation);
  if (!g || !loc) return;
  // Searched by position and type, not by index: a fibre may have fewer rows than there are
  // locations.
  const CMicroBendRow* r = FindFibreRow(g, loc->position, loc->type);
  if (!r) return;
  CEvent* first = nullptr;
  CEvent* second = nullptr;
  const int32_t j = column % kColumnsPerLocation;
  if (j < 6) first = CellEvent(r, j);
  else DeltaPair(r, &first, &second);
  if (!first || !first->owner) return;
  // Showing a file rebuilds its events and the views refresh this grid: keep what the
  // navigation needs before that.
  CKLFile* firstFile = first->owner;
  CKLFile* secondFile = second ? second->owner : nullptr;
  const int32_t shownNumber = first->shownNumber;
  CGridHost& host = GridHost();
  // For a delta cell both files are brought into the graph, but the navigation below goes to the
  // event of the first.
  for (CKLFile* f : {firstFile, secondFile})
    if (f && !f->inGraphView) host.AddFileToViews(f, true, true, true);
  // Read after the files were added, since a file that was not yet in the graph may get its plot
  // index there. An index of -1 means it is still not plotted, and there is nothing to go to.
  const int32_t plotIndex = firstFile->plotId;
  if (plotIndex == -1 || (secondFile && secondFile->plotId == -1)) return;
  host.SetCurrentTraceIndex(plotIndex);
  // With hidden events before the offset, shownNumber counts from the first shown event while the
  // event table index counts the hidden ones too. For shownNumber 2 and 3 hidden events the index
  // is 5; when they are shown it stays 2.
  const int32_t tableIndex =
      shownNumber + (host.ShowEventsBeforeHOffset() ? 0 : firstFile->eventsBeforeOffset);
  host.GoToEvent(firstFile->eventTableIndex, tableIndex);
  host.UpdateAllViews(HINT_GRAPH_TABLE_MARKER);
}

// ---- cell tips -------------------------------------------------------------------------------

bool CMicroBendGridPane::eventFilter(QObject* watched, QEvent* event) {
  // Watches the grid's viewport, on which the constructor installed this filter. The event is
  // still passed on, so the grid goes on handling the mouse itself.
  if (watched == grid_->viewport() && event->type() == QEvent::MouseMove)
    UpdateCellTip(static_cast<QMouseEvent*>(event)->position().toPoint());
  return CViewPane::eventFilter(watched, event);
}

void CMicroBendGridPane::UpdateCellTip(const QPoint& pos) {
  // A move event at an unchanged position would rebuild the same tip, so it is dropped.
  if (pos == LastTipPosition()) return;
  LastTipPosition() = pos;
  if (!tip_.Owner()) tip_.Create(this);
  int32_t row = -1, col = -1;
  // Row and column are preset to -1, so a point outside the cells leads to negative indices and an
  // empty tip text.
  grid_->HitTest(pos, &row, &col);
  const int32_t fibreIndex = row - kFixedRows, column = col - 1;
  ShowGridCellTip(tip_, grid_, row, col, pos,
                  fibreIndex >= 0 && column >= 0 ? GetCellTipText(fibreIndex, column) : std::string());
}

std::string CMicroBendGridPane::GetEventInfoText(const CEvent* ev) {
  if (!ev) return std::string();
  // The first matching bit decides: flags 0x12 report the text for 0x2, not the one for 0x10.
  if (ev->flags & 0x1) return GridStr(769) + GridStr(754);
  if (ev->flags & 0x2) return GridStr(769) + GridStr(755);
  if (ev->flags & 0x10) return GridStr(769) + GridStr(756);
  return std::string();
}

// Builds the tip from lines that are added only when they have content. An empty result means no
// tip: no such fibre or location, no row for the pair, or a cell without event.
std::string CMicroBendGridPane::GetCellTipText(int32_t fibreIndex, int32_t column) {
  CMicroBendFibreGroup* g = FibreGroup(fibreIndex);
  const CEventLocationGroup* loc = column >= 0 ? LocationRow(column / kColumnsPerLocation) : nullptr;
  if (!g || !loc) return std::string();
  const CMicroBendRow* r = FindFibreRow(g, loc->position, loc->type);
  if (!r) return std::string();
  const int32_t j = column % kColumnsPerLocation;
  std::vector<std::string> lines;
  auto add = [&lines](const std::string& line) {
    if (!line.empty()) lines.push_back(line);
  };
  if (j < 6) {
    const CEvent* ev = CellEvent(r, j);
    const CKLFile* file = ev ? ev->owner : nullptr;
    if (!ev || !file) return std::string();
    if (!file->path.empty()) add(Format(GridStr(786).c_str(), FileNameOf(file->path).c_str()));
    // Measured from the offset of the event's own file, whereas the column heading uses the
    // template's offset. The subtraction runs in 64 bits so that it cannot overflow before the
    // conversion.
    if (ev->position != -1)
      add(Format(GridStr(785).c_str(),
                 LengthToUnits(static_cast<int32_t>(int64_t(ev->position) - file->horizontalOffset)),
                 GetLengthUnitName().c_str()));
    // The row's type picks the value, not the event's: a companion row is matched to the same
    // event as its reflective row but shows the loss. Values are thousandths, so a loss of 250
    // reads 0.250. A reflectance of 0 stands for no value.
    if (r->type == OTDR_TYPE_REFLECTIVE || r->type == OTDR_TYPE_FIBER_END)
      add(ev->reflectance == 0 ? std::string("-.---") : Format(GridStr(787).c_str(), ev->reflectance * 0.001));
    else
      add(Format(GridStr(787).c_str(), ev->insertionLoss * 0.001));
    // Stored from 0, shown from 1; -1 means the event has no number.
    if (ev->shownNumber != -1) add(Format(GridStr(788).c_str(), ev->shownNumber + 1));
    if (!ev->reference.empty()) add(Format(GridStr(790).c_str(), ev->reference.c_str()));
    const std::string info = GetEventInfoText(ev);
    if (!info.empty()) add(Format(GridStr(791).c_str(), info.c_str()));
  } else if (r->delta != -1) {
    CEvent* first = nullptr;
    CEvent* second = nullptr;
    if (DeltaPair(r, &first, &second) && first->owner && second->owner)
      add(GridStr(817) + " " + first->owner->label + " + " + second->owner->label);
    // The delta is kept in thousandths of a dB, like the losses it comes from. The limit line
    // follows only for a limit other than 0, which means no limit.
    add(Format(GridStr(793).c_str(), r->delta * 0.001));
    if (deltaLimit != 0) add(Format(GridStr(792).c_str(), deltaLimit * 0.001));
  }
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  if (!text.empty()) text.pop_back();
  return text;
}

// ---- texts -----------------------------------------------------------------------------------

std::string CMicroBendGridPane::GridToText(char separator) const {
  // Compact text for clipboard and CSV. Heading rows 0 to 3 repeat one text over a location's
  // seven columns, so one cell per location is written. With two locations there are 15 columns,
  // and (15 - 1) / 7 gives back the 2.
  if (HasNoData()) return std::string();
  const int32_t locations = (grid_->GetCols() - 1) / kColumnsPerLocation;
  auto cell = [this](int32_t r, int32_t c) { return grid_->GetTextMatrix(r, c).toStdString(); };
  std::string text;
  for (int32_t r = 0; r <= 3; ++r) {
    std::string line = cell(r, 0) + separator;
    for (int32_t i = 0; i < locations; ++i) line += cell(r, kColumnsPerLocation * i + 1) + separator;
    EndTextLine(std::move(line), text);
  }
  std::string line(1, separator);
  for (int32_t i = 0; i < locations; ++i)
    for (int32_t k : {1, 4, 7}) line += cell(4, kColumnsPerLocation * i + k) + separator;
  EndTextLine(std::move(line), text);
  AppendGridRows(grid_, 5, separator, text);
  return text;
}

// Unlike GridToText this writes a cell for every grid column, so headings line up with the values
// below. Rows 0 to 3 put their text in the location's last column and row 4 in the last column of
// each heading group; the others stay empty. For column 0, j is -1 and matches none of them.
std::string CMicroBendGridPane::GridToSpreadsheetText(char separator) const {
  if (HasNoData()) return std::string();
  std::string text;
  for (int32_t r = 0; r <= 4; ++r) {
    std::string line;
    for (int32_t c = 0; c < grid_->GetCols(); ++c) {
      const int32_t j = (c - 1) % kColumnsPerLocation;
      const bool shown = r < 4 ? (c == 0 || j == 6) : (c > 0 && (j == 2 || j == 5 || j == 6));
      line += (shown ? grid_->GetTextMatrix(r, c).toStdString() : std::string()) + separator;
    }
    EndTextLine(std::move(line), text);
  }
  AppendGridRows(grid_, 5, separator, text);
  return text;
}

void CMicroBendGridPane::Copy() { CopyTextToClipboard(GridToText('\t')); }

void CMicroBendGridPane::OnSaveCsv() { SaveTextAsCsv(GridToText(',')); }

void CMicroBendGridPane::SetFont(const LogFont* lf) {
  if (lf) KeepFont(*lf, section);
}

} // namespace kalviro
