/*
 * Keeps a table of text cells in one row-major vector, paints it in four regions and turns mouse,
 * wheel, keys and scroll bars into moves. A new current cell goes through MoveTo and a new scroll
 * position through ScrollTo, which emit the signals that can cancel them. Changes of size, widths,
 * heights or fixed counts go to ClampState instead, which brings the indexes back into range
 * silently. Sizes are stored in twips and converted to whole pixels one row or column at a time,
 * and painting, hit testing and scrolling share those pixel sizes so that they agree.
 */
#include "otdr/ui/grid/flex_grid.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <functional>

namespace otdr::ui {
namespace {

// 64 pixels at 96 dpi.
constexpr int32_t kDefaultColWidth = 960;  // twips
constexpr int kTextMargin = 2;             // pixels
constexpr int kResizeGrip = 3;             // pixels either side of a column border
constexpr ColorRef kGridLineColor = 0xC0C0C0;
constexpr ColorRef kOutsideColor = 0x808080;

// Letters of the Symbol face: the Latin letter shown as its Greek counterpart.
QString SymbolText(const QString& text) {
  // The two strings are matched by position, so they need the same length and order: 'c' at index
  // 2 becomes the third Greek letter. Characters not in the Latin string, such as digits, stay as
  // they are.
  static const QString latin = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
  static const QString greek = QString::fromUtf8(
      "αβχδεφγηιϕκλμνοπθρστυϖωξψζΑΒΧΔΕΦΓΗΙϑΚΛΜΝΟΠΘΡΣΤΥςΩΞΨΖ");
  QString out = text;
  for (QChar& ch : out) {
    const qsizetype i = latin.indexOf(ch);
    if (i >= 0) ch = greek.at(i);
  }
  return out;
}

bool LooksNumeric(const QString& text) {
  bool ok = false;
  text.trimmed().toDouble(&ok);
  return ok;
}

}  // namespace

ColorRef PaletteSysColor(int index) {
  // The values are in COLORREF order, blue byte first: 0x6A240A is red 0x0A, green 0x24, blue
  // 0x6A, a dark blue.
  if (!qApp) {
    switch (index) {
      case COLOR_WINDOWTEXT: return 0x000000;
      case COLOR_HIGHLIGHT: return 0x6A240A;
      case COLOR_HIGHLIGHTTEXT: return 0xFFFFFF;
      case COLOR_MENU: case COLOR_BTNFACE: case COLOR_INACTIVEBORDER: return 0xC8D0D4;
      default: return 0xFFFFFF;
    }
  }
  const QPalette pal = QApplication::palette();
  switch (index) {
    case COLOR_MENU: return ToColorRef(pal.color(QPalette::Window));
    case COLOR_WINDOWTEXT: return ToColorRef(pal.color(QPalette::Text));
    case COLOR_INACTIVEBORDER: return ToColorRef(pal.color(QPalette::Midlight));
    case COLOR_HIGHLIGHT: return ToColorRef(pal.color(QPalette::Highlight));
    case COLOR_HIGHLIGHTTEXT: return ToColorRef(pal.color(QPalette::HighlightedText));
    case COLOR_BTNFACE: return ToColorRef(pal.color(QPalette::Button));
    case COLOR_WINDOW:
    default: return ToColorRef(pal.color(QPalette::Base));
  }
}

FlexGrid::FlexGrid(QWidget* parent) : QAbstractScrollArea(parent) {
  // The palette is read once, here; a later change of the application palette does not reach these
  // members.
  backColor_ = PaletteSysColor(COLOR_WINDOW);
  backColorFixed_ = PaletteSysColor(COLOR_BTNFACE);
  foreColor_ = PaletteSysColor(COLOR_WINDOWTEXT);
  backColorSel_ = PaletteSysColor(COLOR_HIGHLIGHT);
  foreColorSel_ = PaletteSysColor(COLOR_HIGHLIGHTTEXT);
  gridColor_ = kGridLineColor;
  // Without tracking Qt reports moves just while a button is down, and the resize cursor and the
  // remembered mouse position would not follow the pointer.
  viewport()->setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  verticalScrollBar()->setSingleStep(1);
  horizontalScrollBar()->setSingleStep(1);
  UpdateScrollBars();
}

FlexGrid::~FlexGrid() = default;

// ---- size ----------------------------------------------------------------------------------

void FlexGrid::Resize(int32_t rows, int32_t cols) {
  rows = std::max(rows, 0);
  cols = std::max(cols, 0);
  if (rows == rows_ && cols == cols_) return;
  // The column count is the stride of the vector, so cells are moved with the old and the new
  // stride: cell (1,0) lies at index 3 with three columns and at index 5 with five.
  std::vector<Cell> cells(size_t(rows) * cols);
  for (int32_t r = 0; r < std::min(rows, rows_); ++r)
    for (int32_t c = 0; c < std::min(cols, cols_); ++c)
      cells[size_t(r) * cols + c] = std::move(cells_[size_t(r) * cols_ + c]);
  cells_ = std::move(cells);
  // Added rows start with -1, the default height, and no merging. These arrays need their new
  // sizes before ClampState, which measures rows and columns.
  rowHeights_.resize(rows, -1);
  mergeRow_.resize(rows, 0);
  colWidths_.resize(cols, -1);
  mergeCol_.resize(cols, 0);
  rows_ = rows;
  cols_ = cols;
  ClampState();
}

// Puts the state in order after a change of size or geometry. Fixed counts come first, since the
// default current cell and the scroll limits depend on them. No signal is emitted, even when the
// current cell moves.
void FlexGrid::ClampState() {
  fixedRows_ = std::min(fixedRows_, rows_);
  fixedCols_ = std::min(fixedCols_, cols_);
  // With count 5 and firstFree 1, -1 becomes 1 and 9 becomes 4. If all rows are fixed, -1 becomes
  // 0; in an empty grid the result is -1, meaning no current cell.
  auto clampIndex = [](int32_t v, int32_t count, int32_t firstFree) {
    if (count == 0) return -1;
    if (v < 0) v = firstFree < count ? firstFree : 0;
    return std::min(v, count - 1);
  };
  row_ = clampIndex(row_, rows_, fixedRows_);
  col_ = clampIndex(col_, cols_, fixedCols_);
  rowSel_ = row_ < 0 ? -1 : std::clamp(rowSel_ < 0 ? row_ : rowSel_, 0, rows_ - 1);
  colSel_ = col_ < 0 ? -1 : std::clamp(colSel_ < 0 ? col_ : colSel_, 0, cols_ - 1);
  topRow_ = std::clamp(topRow_, fixedRows_, std::max(fixedRows_, MaxTopRow()));
  leftCol_ = std::clamp(leftCol_, fixedCols_, std::max(fixedCols_, MaxLeftCol()));
  UpdateScrollBars();
  viewport()->update();
}

void FlexGrid::SetRows(int32_t rows) { Resize(rows, cols_); }
void FlexGrid::SetCols(int32_t cols) { Resize(rows_, cols); }

void FlexGrid::SetFixedRows(int32_t rows) {
  fixedRows_ = std::clamp(rows, 0, rows_);
  // A current row that falls inside the new fixed rows moves to the first scrollable one and takes
  // the selection with it. If no scrollable row is left, it stays where it is.
  if (row_ < fixedRows_ && fixedRows_ < rows_) row_ = rowSel_ = fixedRows_;
  ClampState();
}

void FlexGrid::SetFixedCols(int32_t cols) {
  fixedCols_ = std::clamp(cols, 0, cols_);
  if (col_ < fixedCols_ && fixedCols_ < cols_) col_ = colSel_ = fixedCols_;
  ClampState();
}

// ---- current cell, selection, scrolling ------------------------------------------------------

void FlexGrid::SetRow(int32_t row) {
  // col_ is -1 just when the grid has no columns; then column 0 is not valid either and MoveTo
  // does nothing. The move does not scroll the cell into view.
  if (row >= 0 && row < rows_) MoveTo(row, std::max(col_, 0), false, false);
}

void FlexGrid::SetCol(int32_t col) {
  if (col >= 0 && col < cols_) MoveTo(std::max(row_, 0), col, false, false);
}

// Moves the far corner of the selection without touching the current cell, so no signal is sent.
void FlexGrid::SetColSel(int32_t col) {
  if (col < 0 || col >= cols_) return;
  colSel_ = col;
  viewport()->update();
}

void FlexGrid::SetTopRow(int32_t row) { ScrollTo(row, leftCol_); }

void FlexGrid::SetLeftCol(int32_t col) { ScrollTo(topRow_, col); }

// Counts back from the last row while whole rows fit. With 10 rows of 20 px, one of them fixed,
// and a viewport of 110 px, 90 px are free: rows 9 to 6 fit, so the result is 6. The final min
// keeps the last row reachable when even that row does not fit.
int32_t FlexGrid::MaxTopRow() const {
  if (rows_ <= fixedRows_) return fixedRows_;
  const int available = viewport()->height() - FixedHeightPx();
  int used = 0;
  int32_t r = rows_ - 1;
  while (r >= fixedRows_ && used + RowPx(r) <= available) used += RowPx(r--);
  return std::min(std::max(fixedRows_, r + 1), rows_ - 1);
}

int32_t FlexGrid::MaxLeftCol() const {
  if (cols_ <= fixedCols_) return fixedCols_;
  const int available = viewport()->width() - FixedWidthPx();
  int used = 0;
  int32_t c = cols_ - 1;
  while (c >= fixedCols_ && used + ColPx(c) <= available) used += ColPx(c--);
  return std::min(std::max(fixedCols_, c + 1), cols_ - 1);
}

// The bar values are row and column indexes. Setting a range or value calls scrollContentsBy at
// once; syncingBars_ stops that call from going back into ScrollTo and announcing a scroll that
// the user did not make.
void FlexGrid::UpdateScrollBars() {
  syncingBars_ = true;
  QScrollBar* v = verticalScrollBar();
  QScrollBar* h = horizontalScrollBar();
  v->setRange(fixedRows_, std::max(fixedRows_, MaxTopRow()));
  v->setValue(topRow_);
  h->setRange(fixedCols_, std::max(fixedCols_, MaxLeftCol()));
  h->setValue(leftCol_);
  syncingBars_ = false;
}

void FlexGrid::scrollContentsBy(int, int) {
  if (syncingBars_) return;
  // The bars have already moved by now. If the scroll is cancelled, ScrollTo sets them back to the
  // position still in force.
  ScrollTo(verticalScrollBar()->value(), horizontalScrollBar()->value());
}

bool FlexGrid::ScrollTo(int32_t topRow, int32_t leftCol) {
  topRow = std::clamp(topRow, fixedRows_, std::max(fixedRows_, MaxTopRow()));
  leftCol = std::clamp(leftCol, fixedCols_, std::max(fixedCols_, MaxLeftCol()));
  // A request that clamps to the present position sends no signal, but the bars are still set,
  // since they may have been moved.
  if (topRow == topRow_ && leftCol == leftCol_) {
    UpdateScrollBars();
    return true;
  }
  bool cancel = false;
  emit BeforeScroll(topRow_, leftCol_, topRow, leftCol, &cancel);
  if (!cancel) {
    topRow_ = topRow;
    leftCol_ = leftCol;
  }
  UpdateScrollBars();
  viewport()->update();
  return !cancel;
}

// The first scrollable row that shows row r with as little scrolling as possible.
static int32_t FirstToShow(int32_t r, int32_t first, int32_t fixedCount, int available,
                           const std::function<int(int32_t)>& size) {
  // A fixed row is in view at any scroll position, so nothing needs to move; a row above the first
  // shown one simply becomes the first.
  if (r < fixedCount) return first;
  if (r < first) return r;
  int used = 0;
  for (int32_t i = first; i <= r; ++i) used += size(i);
  if (used <= available) return first;
  // Walks back from r while rows still fit. With rows of 20 px, first 3, r 9 and 100 px available,
  // rows 3 to 9 need 140 px, so it takes 9, 8, 7, 6 and 5 and returns 5. Row r is taken before the
  // check, so a row taller than the space still comes to the top.
  int32_t top = r;
  used = size(r);
  while (top - 1 >= fixedCount && used + size(top - 1) <= available) used += size(--top);
  return top;
}

void FlexGrid::ShowCell(int32_t row, int32_t col) {
  if (Valid(row, col)) EnsureVisible(row, col);
}

void FlexGrid::EnsureVisible(int32_t row, int32_t col) {
  const int32_t top = FirstToShow(row, topRow_, fixedRows_, viewport()->height() - FixedHeightPx(),
                                  [this](int32_t r) { return RowPx(r); });
  const int32_t left = FirstToShow(col, leftCol_, fixedCols_, viewport()->width() - FixedWidthPx(),
                                   [this](int32_t c) { return ColPx(c); });
  // Both directions go in one call, so the listener gets a single BeforeScroll.
  ScrollTo(top, left);
}

bool FlexGrid::MoveTo(int32_t row, int32_t col, bool extend, bool show) {
  if (!Valid(row, col)) return false;
  // Neither extending the selection nor moving to the same cell changes the current cell, so no
  // change signal is sent. Moving to the same cell also shrinks a selected range to that cell.
  if (extend || (row == row_ && col == col_)) {
    rowSel_ = row;
    colSel_ = col;
    if (show) EnsureVisible(row, col);
    viewport()->update();
    return true;
  }
  const int32_t oldRow = row_, oldCol = col_;
  bool cancel = false;
  // Sent while row_ and col_ still hold the old cell, so a cancel needs nothing undone.
  emit BeforeRowColChange(oldRow, oldCol, row, col, &cancel);
  if (cancel) return false;
  row_ = rowSel_ = row;
  col_ = colSel_ = col;
  // This may emit BeforeScroll; cancelling the scroll there does not take back the move.
  if (show) EnsureVisible(row, col);
  viewport()->update();
  // Comes last, so a listener that reads the grid finds the new cell and the scroll position
  // settled.
  emit AfterRowColChange(oldRow, oldCol, row, col);
  return true;
}

// ---- colours and settings ---------------------------------------------------------------------

void FlexGrid::SetBackColor(ColorRef c) { backColor_ = c; viewport()->update(); }
void FlexGrid::SetBackColorSel(ColorRef c) { backColorSel_ = c; viewport()->update(); }
void FlexGrid::SetForeColorSel(ColorRef c) { foreColorSel_ = c; viewport()->update(); }
void FlexGrid::SetMergeCells(int32_t mode) { mergeCells_ = mode; viewport()->update(); }
void FlexGrid::SetFocusRect(int32_t v) { focusRect_ = v; viewport()->update(); }
void FlexGrid::SetGridLines(int32_t v) { gridLines_ = v; viewport()->update(); }
void FlexGrid::SetHighLight(int32_t v) { highLight_ = v; viewport()->update(); }
void FlexGrid::SetGridLinesFixed(int32_t v) { gridLinesFixed_ = v; viewport()->update(); }
// Repaints because the selection colours and the focus rectangle are drawn just when selection is
// allowed.
void FlexGrid::SetAllowSelection(bool v) { allowSelection_ = v; viewport()->update(); }
void FlexGrid::SetAllowUserResizing(int32_t v) { allowUserResizing_ = v; }

void FlexGrid::SetCellBackColor(ColorRef c) {
  // Without a current cell At gives null and nothing is stored. The value 0xFFFFFFFF equals kUnset
  // and returns the cell to the grid's own colour.
  if (Cell* cell = At(row_, col_)) cell->back = c;
  viewport()->update();
}

ColorRef FlexGrid::GetCellForeColor() const {
  const Cell* cell = At(row_, col_);
  return cell && cell->fore != kUnset ? cell->fore : foreColor_;
}

void FlexGrid::SetCellForeColor(ColorRef c) {
  if (Cell* cell = At(row_, col_)) cell->fore = c;
  viewport()->update();
}

void FlexGrid::SetCellAlignment(int32_t a) {
  // -1 is kept for "never set" and cannot be stored from here: a negative argument becomes 0, left
  // top.
  if (Cell* cell = At(row_, col_)) cell->align = static_cast<int8_t>(std::clamp(a, 0, 9));
  viewport()->update();
}

// ---- widths, heights, merging ---------------------------------------------------------------

int FlexGrid::TwipsToPixelsX(int32_t twips) const {
  // Adding 720, half of 1440, rounds to the nearest pixel: 100 twips at 96 dpi are 6.67 pixels and
  // give 7. The 64-bit product cannot overflow for large sizes.
  return static_cast<int>((int64_t(twips) * logicalDpiX() + 720) / 1440);
}

int FlexGrid::TwipsToPixelsY(int32_t twips) const {
  return static_cast<int>((int64_t(twips) * logicalDpiY() + 720) / 1440);
}

int32_t FlexGrid::GetColWidth(int32_t col) const {
  if (col < 0 || col >= cols_) return 0;
  // Zero is a width of its own and hides the column; a negative entry stands for the default.
  return colWidths_[col] >= 0 ? colWidths_[col] : kDefaultColWidth;
}

void FlexGrid::SetColWidth(int32_t col, int32_t twips) {
  if (col == -1) std::fill(colWidths_.begin(), colWidths_.end(), twips < 0 ? -1 : twips);
  else if (col >= 0 && col < cols_) colWidths_[col] = twips < 0 ? -1 : twips;
  // New widths change how many columns fit, so the scroll limits have to be worked out again.
  ClampState();
}

int32_t FlexGrid::GetRowHeight(int32_t row) const {
  if (row < 0 || row >= rows_) return 0;
  if (rowHeights_[row] >= 0) return rowHeights_[row];
  // Follows the widget's font: a line of 16 px plus 4 px at 96 dpi makes 300 twips, which converts
  // back to 20 px.
  return static_cast<int32_t>((fontMetrics().height() + 4) * 1440 / std::max(1, logicalDpiY()));
}

void FlexGrid::SetRowHeight(int32_t row, int32_t twips) {
  if (row == -1) std::fill(rowHeights_.begin(), rowHeights_.end(), twips < 0 ? -1 : twips);
  else if (row >= 0 && row < rows_) rowHeights_[row] = twips < 0 ? -1 : twips;
  ClampState();
}

// The flag is stored whatever the merge mode is; MergeRange looks at both when the grid is
// painted.
void FlexGrid::SetMergeCol(int32_t col, bool merge) {
  if (col == -1) std::fill(mergeCol_.begin(), mergeCol_.end(), merge ? 1 : 0);
  else if (col >= 0 && col < cols_) mergeCol_[col] = merge ? 1 : 0;
  viewport()->update();
}

void FlexGrid::SetMergeRow(int32_t row, bool merge) {
  if (row == -1) std::fill(mergeRow_.begin(), mergeRow_.end(), merge ? 1 : 0);
  else if (row >= 0 && row < rows_) mergeRow_[row] = merge ? 1 : 0;
  viewport()->update();
}

// ---- texts and cell properties --------------------------------------------------------------

QString FlexGrid::GetTextMatrix(int32_t row, int32_t col) const {
  const Cell* cell = At(row, col);
  return cell ? cell->text : QString();
}

void FlexGrid::SetTextMatrix(int32_t row, int32_t col, const QString& text) {
  if (Cell* cell = At(row, col)) {
    cell->text = text;
    viewport()->update();
  }
}

void FlexGrid::Clear(int32_t where, int32_t what) {
  // Both ends are inclusive, so in an empty grid the last index is -1 and the loops do not run.
  int32_t r1 = 0, c1 = 0, r2 = rows_ - 1, c2 = cols_ - 1;
  if (where == flexClearScrollable) {
    r1 = fixedRows_;
    c1 = fixedCols_;
  } else if (where == flexClearSelection) {
    // The selection may run up or left from the current cell, so its corners are put in order
    // first.
    r1 = std::min(row_, rowSel_);
    r2 = std::max(row_, rowSel_);
    c1 = std::min(col_, colSel_);
    c2 = std::max(col_, colSel_);
  }
  for (int32_t r = std::max(r1, 0); r <= r2; ++r)
    for (int32_t c = std::max(c1, 0); c <= c2; ++c) {
      Cell* cell = At(r, c);
      if (!cell) continue;
      if (what == flexClearText) {
        cell->text.clear();
      } else {
        // The text is copied before the cell is reset and put back afterwards, empty unless
        // formatting alone is cleared. Widths, heights and merge flags are not touched.
        const QString text = what == flexClearFormatting ? cell->text : QString();
        *cell = Cell{};
        cell->text = text;
      }
    }
  viewport()->update();
}

// Adds up heights already rounded to pixels. Rounding the sum of the twips instead could differ by
// some pixels from where the rows are painted.
int FlexGrid::FixedHeightPx() const {
  int h = 0;
  for (int32_t r = 0; r < fixedRows_; ++r) h += RowPx(r);
  return h;
}

int FlexGrid::FixedWidthPx() const {
  int w = 0;
  for (int32_t c = 0; c < fixedCols_; ++c) w += ColPx(c);
  return w;
}

int FlexGrid::RowTopPx(int32_t r) const {
  int y = 0;
  if (r < fixedRows_) {
    for (int32_t i = 0; i < r; ++i) y += RowPx(i);
    return y;
  }
  y = FixedHeightPx();
  // With a fixed height of 20, topRow_ 5 and rows of 20 px, row 7 starts at 20 + 20 + 20 = 60 and
  // row 3 at 20 - 20 - 20 = -20. A row scrolled away can thus lie under the fixed rows, which is
  // why painting clips.
  if (r >= topRow_)
    for (int32_t i = topRow_; i < r; ++i) y += RowPx(i);
  else
    for (int32_t i = r; i < topRow_; ++i) y -= RowPx(i);
  return y;
}

int FlexGrid::ColLeftPx(int32_t c) const {
  int x = 0;
  if (c < fixedCols_) {
    for (int32_t i = 0; i < c; ++i) x += ColPx(i);
    return x;
  }
  x = FixedWidthPx();
  if (c >= leftCol_)
    for (int32_t i = leftCol_; i < c; ++i) x += ColPx(i);
  else
    for (int32_t i = c; i < leftCol_; ++i) x -= ColPx(i);
  return x;
}

int32_t FlexGrid::GetRowPos(int32_t row) const {
  if (row < 0 || row >= rows_) return 0;
  return static_cast<int32_t>(int64_t(RowTopPx(row)) * 1440 / std::max(1, logicalDpiY()));
}

int32_t FlexGrid::GetColPos(int32_t col) const {
  if (col < 0 || col >= cols_) return 0;
  return static_cast<int32_t>(int64_t(ColLeftPx(col)) * 1440 / std::max(1, logicalDpiX()));
}

QVariant FlexGrid::GetCell(int32_t setting, int32_t row1, int32_t col1, int32_t, int32_t) const {
  const Cell* cell = At(row1, col1);
  if (!cell) return QVariant();
  const bool fixed = row1 < fixedRows_ || col1 < fixedCols_;
  // Settings never made read as the value in use: general alignment, the grid's colours or the
  // widget's font family. Selection colours are not taken into account.
  switch (setting) {
    case flexcpText: return cell->text;
    case flexcpAlignment: return cell->align >= 0 ? int(cell->align) : int(flexAlignGeneral);
    case flexcpBackColor:
      return static_cast<uint32_t>(cell->back != kUnset ? cell->back
                                                        : (fixed ? backColorFixed_ : backColor_));
    case flexcpForeColor: return static_cast<uint32_t>(cell->fore != kUnset ? cell->fore : foreColor_);
    case flexcpFontName: return cell->font.isEmpty() ? font().family() : cell->font;
    default: return QVariant();
  }
}

void FlexGrid::SetCell(int32_t setting, int32_t row1, int32_t col1, int32_t row2, int32_t col2,
                       const QVariant& value) {
  // A negative second corner means the row or column of the first.
  if (row2 < 0) row2 = row1;
  if (col2 < 0) col2 = col1;
  // The corners may come in either order, and the range is cut to the grid; At therefore cannot
  // give null inside the loops and is used unchecked.
  for (int32_t r = std::max(0, std::min(row1, row2)); r <= std::min(std::max(row1, row2), rows_ - 1); ++r)
    for (int32_t c = std::max(0, std::min(col1, col2)); c <= std::min(std::max(col1, col2), cols_ - 1); ++c) {
      Cell* cell = At(r, c);
      switch (setting) {
        case flexcpText: cell->text = value.toString(); break;
        case flexcpAlignment: cell->align = static_cast<int8_t>(std::clamp(value.toInt(), 0, 9)); break;
        case flexcpBackColor: cell->back = value.toUInt(); break;
        case flexcpForeColor: cell->fore = value.toUInt(); break;
        case flexcpFontName: cell->font = value.toString(); break;
        default: break;
      }
    }
  viewport()->update();
}

// ---- mouse position ------------------------------------------------------------------------

bool FlexGrid::HitTest(const QPoint& pos, int32_t* row, int32_t* col) const {
  int32_t r = -1, c = -1;
  if (pos.y() >= 0) {
    const int fixedH = FixedHeightPx();
    int y = 0;
    // Below the fixed rows the search starts at topRow_ and skips the rows scrolled away. With a
    // fixed height of 20, topRow_ 5 and rows of 20 px, y 45 is past row 5, which ends at 40, and
    // gives row 6. A row of height 0 is never hit.
    int32_t i = pos.y() < fixedH ? 0 : topRow_;
    if (pos.y() >= fixedH) y = fixedH;
    const int32_t end = pos.y() < fixedH ? fixedRows_ : rows_;
    for (; i < end; ++i) {
      if (pos.y() < y + RowPx(i)) {
        r = i;
        break;
      }
      y += RowPx(i);
    }
  }
  if (pos.x() >= 0) {
    const int fixedW = FixedWidthPx();
    int x = pos.x() < fixedW ? 0 : fixedW;
    int32_t i = pos.x() < fixedW ? 0 : leftCol_;
    const int32_t end = pos.x() < fixedW ? fixedCols_ : cols_;
    for (; i < end; ++i) {
      if (pos.x() < x + ColPx(i)) {
        c = i;
        break;
      }
      x += ColPx(i);
    }
  }
  // Row and column are found independently, so one may be set although the result is false. Either
  // pointer may be null.
  if (row) *row = r;
  if (col) *col = c;
  return r >= 0 && c >= 0;
}

int32_t FlexGrid::GetMouseRow() const {
  int32_t r = -1;
  if (mouseValid_) HitTest(mouse_, &r, nullptr);
  return r;
}

int32_t FlexGrid::GetMouseCol() const {
  int32_t c = -1;
  if (mouseValid_) HitTest(mouse_, nullptr, &c);
  return c;
}

int FlexGrid::ColumnBorderAt(const QPoint& pos) const {
  // Borders can be grabbed in the fixed rows alone, so a drag that starts in the body still
  // selects cells.
  if (allowUserResizing_ < 1 || pos.y() >= FixedHeightPx()) return -1;
  for (int32_t c = 0; c < cols_; ++c) {
    // Columns scrolled away have positions under the fixed columns, where their borders must not
    // be found.
    if (c >= fixedCols_ && c < leftCol_) continue;
    const int right = ColLeftPx(c) + ColPx(c);
    if (right > viewport()->width() + kResizeGrip) break;
    // A border at x 100 is taken from 97 to 103. If two borders are that close, the lower column
    // wins.
    if (std::abs(pos.x() - right) <= kResizeGrip) return c;
  }
  return -1;
}

// ---- user input --------------------------------------------------------------------------

void FlexGrid::mousePressEvent(QMouseEvent* event) {
  // Stored before the button is checked, so GetMouseRow and GetMouseCol are right for other
  // buttons too.
  mouse_ = event->position().toPoint();
  mouseValid_ = true;
  if (event->button() != Qt::LeftButton) return;
  setFocus(Qt::MouseFocusReason);
  const int border = ColumnBorderAt(mouse_);
  // A border is tested before any cell, so columns can be resized even when selecting is not
  // allowed.
  if (border >= 0) {
    resizingCol_ = border;
    resizeStartX_ = mouse_.x();
    resizeStartWidth_ = ColPx(border);
    return;
  }
  int32_t r, c;
  if (!allowSelection_ || !HitTest(mouse_, &r, &c)) return;
  if (r < fixedRows_ || c < fixedCols_) return;  // titles never become the current cell
  MoveTo(r, c, (event->modifiers() & Qt::ShiftModifier) != 0, true);
  selecting_ = true;
}

void FlexGrid::mouseMoveEvent(QMouseEvent* event) {
  mouse_ = event->position().toPoint();
  mouseValid_ = true;
  if (resizingCol_ >= 0) {
    // Reckoned from the width and position at the press, so rounding does not add up during the
    // drag: 64 px pressed at x 164 and dragged to 180 give 80 px, 1200 twips at 96 dpi. At least
    // one pixel is left.
    const int px = std::max(1, resizeStartWidth_ + mouse_.x() - resizeStartX_);
    colWidths_[resizingCol_] = static_cast<int32_t>(int64_t(px) * 1440 / std::max(1, logicalDpiX()));
    ClampState();
    return;
  }
  viewport()->setCursor(ColumnBorderAt(mouse_) >= 0 ? Qt::SplitHCursor : Qt::ArrowCursor);
  int32_t r, c;
  // Dragging extends the selection and leaves the current cell alone; over the fixed cells it has
  // no effect.
  if (selecting_ && (event->buttons() & Qt::LeftButton) && HitTest(mouse_, &r, &c) &&
      r >= fixedRows_ && c >= fixedCols_)
    MoveTo(r, c, true, true);
}

void FlexGrid::mouseReleaseEvent(QMouseEvent* event) {
  mouse_ = event->position().toPoint();
  selecting_ = false;
  resizingCol_ = -1;
}

void FlexGrid::mouseDoubleClickEvent(QMouseEvent* event) {
  mouse_ = event->position().toPoint();
  mouseValid_ = true;
  // The current cell is not moved here; the position is stored first, so a listener can ask for
  // the row and column under the mouse.
  if (event->button() == Qt::LeftButton) emit DblClick();
}

void FlexGrid::wheelEvent(QWheelEvent* event) {
  // An angle of 120 is one notch of a usual wheel: turned up once, row 10 at the top becomes row
  // 7. ScrollTo keeps the result in range.
  const int steps = event->angleDelta().y() / 120;
  if (steps != 0) ScrollTo(topRow_ - 3 * steps, leftCol_);
  event->accept();
}

void FlexGrid::keyPressEvent(QKeyEvent* event) {
  // Goes on just with a current cell and at least one scrollable cell, which also keeps the bounds
  // of the clamps below in order.
  if (rows_ <= fixedRows_ || cols_ <= fixedCols_ || row_ < 0 || col_ < 0) {
    QAbstractScrollArea::keyPressEvent(event);
    return;
  }
  const bool extend = (event->modifiers() & Qt::ShiftModifier) != 0;
  // With Shift the keys move on from the far corner of the selection, not from the current cell.
  int32_t r = extend ? rowSel_ : row_, c = extend ? colSel_ : col_;
  // A page is 10 rows when the grid can scroll; otherwise it is the whole row count, so the key
  // reaches the first or last row.
  const int32_t page = std::max(1, MaxTopRow() > fixedRows_ ? 10 : rows_);
  switch (event->key()) {
    case Qt::Key_Up: --r; break;
    case Qt::Key_Down: ++r; break;
    case Qt::Key_Left: --c; break;
    case Qt::Key_Right: ++c; break;
    case Qt::Key_PageUp: r -= page; break;
    case Qt::Key_PageDown: r += page; break;
    case Qt::Key_Home: c = fixedCols_; break;
    case Qt::Key_End: c = cols_ - 1; break;
    default: QAbstractScrollArea::keyPressEvent(event); return;
  }
  // Up in the first scrollable row ends in the same cell, so MoveTo sends no change signal.
  r = std::clamp(r, fixedRows_, rows_ - 1);
  c = std::clamp(c, fixedCols_, cols_ - 1);
  MoveTo(r, c, extend, true);
  event->accept();
}

void FlexGrid::contextMenuEvent(QContextMenuEvent* event) {
  // A menu opened from the keyboard has no mouse position, so the last one stays.
  if (event->reason() == QContextMenuEvent::Mouse) {
    mouse_ = event->pos();
    mouseValid_ = true;
  }
  event->ignore();  // the page owning the grid builds the menu
}

void FlexGrid::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // A new size changes how many rows fit: when the grid grows at the end of the table, the first
  // shown row moves back to fill the space.
  ClampState();
}

// ---- painting ------------------------------------------------------------------------------

bool FlexGrid::InSelection(int32_t r, int32_t c) const {
  // A selection of one cell is not highlighted, and within a larger one the current cell keeps its
  // own colours so that it stands out.
  if (row_ < 0 || col_ < 0 || (row_ == rowSel_ && col_ == colSel_)) return false;
  if (r == row_ && c == col_) return false;
  return r >= std::min(row_, rowSel_) && r <= std::max(row_, rowSel_) &&
         c >= std::min(col_, colSel_) && c <= std::max(col_, colSel_);
}

ColorRef FlexGrid::DrawnBack(int32_t r, int32_t c) const {
  const bool fixed = r < fixedRows_ || c < fixedCols_;
  // The selection goes before the cell's own colour, and that before the grid's. Fixed cells never
  // show the selection.
  if (!fixed && highLight_ && allowSelection_ && InSelection(r, c)) return backColorSel_;
  const Cell* cell = At(r, c);
  if (cell && cell->back != kUnset) return cell->back;
  return fixed ? backColorFixed_ : backColor_;
}

ColorRef FlexGrid::DrawnFore(int32_t r, int32_t c) const {
  const bool fixed = r < fixedRows_ || c < fixedCols_;
  if (!fixed && highLight_ && allowSelection_ && InSelection(r, c)) return foreColorSel_;
  const Cell* cell = At(r, c);
  return cell && cell->fore != kUnset ? cell->fore : foreColor_;
}

FlexGrid::Range FlexGrid::MergeRange(int32_t r, int32_t c) const {
  Range range{r, c, r, c};
  const Cell* cell = At(r, c);
  if (mergeCells_ == flexMergeNever || !cell || cell->text.isEmpty()) return range;
  const QString& text = cell->text;
  // Keeps a merged block from crossing between fixed and scrollable cells, which are painted in
  // separate regions and scroll apart.
  auto sameSide = [](int32_t a, int32_t b, int32_t fixed) { return (a < fixed) == (b < fixed); };
  // A run along the row is tried first and wins if it has at least two cells; otherwise the column
  // is tried. In a flagged row "A", "A", "B" the first two cells give columns 0 to 1.
  if (mergeRow_[r]) {
    int32_t c1 = c, c2 = c;
    while (c1 > 0 && sameSide(c1 - 1, c, fixedCols_) && At(r, c1 - 1)->text == text) --c1;
    while (c2 + 1 < cols_ && sameSide(c2 + 1, c, fixedCols_) && At(r, c2 + 1)->text == text) ++c2;
    if (c2 > c1) {
      range.c1 = c1;
      range.c2 = c2;
      return range;
    }
  }
  if (mergeCol_[c]) {
    const bool restrict = mergeCells_ == flexMergeRestrictRows || mergeCells_ == flexMergeRestrictAll;
    // a is the row to add and b its neighbour already in the run. With restriction, two equal
    // texts in column 1 do not join when column 0 beside them holds "A" and "B". The callers check
    // the row bounds first, so At does not give null.
    auto joins = [&](int32_t a, int32_t b) {
      if (At(a, c)->text != text || !sameSide(a, r, fixedRows_)) return false;
      return !restrict || c == 0 || At(a, c - 1)->text == At(b, c - 1)->text;
    };
    int32_t r1 = r, r2 = r;
    while (r1 > 0 && joins(r1 - 1, r1)) --r1;
    while (r2 + 1 < rows_ && joins(r2 + 1, r2)) ++r2;
    range.r1 = r1;
    range.r2 = r2;
  }
  return range;
}

void FlexGrid::GetMergedRange(int32_t row, int32_t col, int32_t* row1, int32_t* col1,
                              int32_t* row2, int32_t* col2) const {
  const Range m = Valid(row, col) ? MergeRange(row, col) : Range{row, col, row, col};
  *row1 = m.r1;
  *col1 = m.c1;
  *row2 = m.r2;
  *col2 = m.c2;
}

void FlexGrid::PaintCellRange(QPainter& p, const Range& range, const QRect& rect) {
  // A merged block takes its colours, font and alignment from its top left cell.
  const int32_t r = range.r1, c = range.c1;
  const bool fixed = r < fixedRows_ || c < fixedCols_;
  p.fillRect(rect, ToQColor(DrawnBack(r, c)));
  const QRect edge = rect.adjusted(0, 0, -1, -1);
  if (fixed && gridLinesFixed_ >= 2) {
    // Light lines at the top and left and dark ones at the bottom and right make the cell look
    // raised.
    p.setPen(Qt::white);
    p.drawLine(edge.topLeft(), edge.topRight());
    p.drawLine(edge.topLeft(), edge.bottomLeft());
    p.setPen(ToQColor(kOutsideColor));
    p.drawLine(edge.bottomLeft(), edge.bottomRight());
    p.drawLine(edge.topRight(), edge.bottomRight());
  } else if ((fixed && gridLinesFixed_ == 1) || (!fixed && gridLines_ != 0)) {
    p.setPen(ToQColor(gridColor_));
    // The bottom and right lines are enough, as the cells above and to the left draw theirs.
    p.drawLine(edge.bottomLeft(), edge.bottomRight());
    p.drawLine(edge.topRight(), edge.bottomRight());
  }
  const Cell* cell = At(r, c);
  if (cell && !cell->text.isEmpty()) {
    QString text = cell->text;
    QFont f = font();
    // The letters are replaced by Greek characters and drawn in the grid's own font, so no Symbol
    // font has to be installed.
    if (cell->font.compare(QLatin1String("Symbol"), Qt::CaseInsensitive) == 0)
      text = SymbolText(text);
    else if (!cell->font.isEmpty())
      f.setFamily(cell->font);
    int32_t align = cell->align >= 0 ? cell->align : int32_t{flexAlignGeneral};
    if (align == flexAlignGeneral) align = LooksNumeric(text) ? flexAlignRightCenter : flexAlignLeftCenter;
    // The quotient by 3 is the horizontal part and the remainder the vertical one: 7 gives 2 and
    // 1, right and centred.
    const Qt::Alignment h = align / 3 == 0 ? Qt::AlignLeft : align / 3 == 1 ? Qt::AlignHCenter : Qt::AlignRight;
    const Qt::Alignment v = align % 3 == 0 ? Qt::AlignTop : align % 3 == 1 ? Qt::AlignVCenter : Qt::AlignBottom;
    p.setFont(f);
    p.setPen(ToQColor(DrawnFore(r, c)));
    p.drawText(rect.adjusted(kTextMargin, 1, -kTextMargin - 1, -2), int(h | v) | Qt::TextSingleLine,
               text);
  }
  // A merged block gets the rectangle when the current cell lies anywhere in it, not just at its
  // top left.
  if (focusRect_ != 0 && !fixed && row_ >= range.r1 && row_ <= range.r2 && col_ >= range.c1 &&
      col_ <= range.c2 && allowSelection_) {
    QPen pen(ToQColor(DrawnFore(r, c)));
    pen.setStyle(Qt::DotLine);
    p.setPen(pen);
    p.drawRect(rect.adjusted(1, 1, -2, -2));
  }
}

void FlexGrid::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  const QRect all = viewport()->rect();
  // What no cell covers afterwards, to the right of the last column and below the last row, keeps
  // this colour.
  p.fillRect(all, ToQColor(kOutsideColor));
  const int fixedW = FixedWidthPx(), fixedH = FixedHeightPx();
  // Lists the indexes from first on whose start lies before limit, so a last row or column that is
  // partly cut off is included.
  auto visible = [](int32_t first, int32_t end, int start, int limit, auto size) {
    std::vector<int32_t> list;
    int pos = start;
    for (int32_t i = first; i < end && pos < limit; ++i) {
      list.push_back(i);
      pos += size(i);
    }
    return list;
  };
  auto rowSize = [this](int32_t r) { return RowPx(r); };
  auto colSize = [this](int32_t c) { return ColPx(c); };
  const std::vector<int32_t> fixedRows = visible(0, fixedRows_, 0, all.height(), rowSize);
  const std::vector<int32_t> scrollRows = visible(topRow_, rows_, fixedH, all.height(), rowSize);
  const std::vector<int32_t> fixedCols = visible(0, fixedCols_, 0, all.width(), colSize);
  const std::vector<int32_t> scrollCols = visible(leftCol_, cols_, fixedW, all.width(), colSize);
  auto paintRegion = [&](const std::vector<int32_t>& rows, const std::vector<int32_t>& cols,
                         const QRect& clip) {
    if (clip.isEmpty()) return;
    p.save();
    // A merged block may begin above topRow_ or left of leftCol_; the clip keeps that part from
    // covering the fixed cells.
    p.setClipRect(clip);
    std::vector<Range> drawn;
    for (int32_t r : rows)
      for (int32_t c : cols) {
        const Range m = MergeRange(r, c);
        const bool merged = m.r1 != m.r2 || m.c1 != m.c2;
        // Each shown cell of a block leads to the same range, so the block is painted at its first
        // cell and skipped at the others.
        if (merged && std::any_of(drawn.begin(), drawn.end(), [&](const Range& d) {
              return d.r1 == m.r1 && d.c1 == m.c1 && d.r2 == m.r2 && d.c2 == m.c2;
            }))
          continue;
        if (merged) drawn.push_back(m);
        int w = 0, h = 0;
        for (int32_t i = m.c1; i <= m.c2; ++i) w += ColPx(i);
        for (int32_t i = m.r1; i <= m.r2; ++i) h += RowPx(i);
        PaintCellRange(p, m, QRect(ColLeftPx(m.c1), RowTopPx(m.r1), w, h));
      }
    p.restore();
  };
  paintRegion(fixedRows, fixedCols, QRect(0, 0, fixedW, fixedH).intersected(all));
  paintRegion(fixedRows, scrollCols, QRect(fixedW, 0, all.width() - fixedW, fixedH).intersected(all));
  paintRegion(scrollRows, fixedCols, QRect(0, fixedH, fixedW, all.height() - fixedH).intersected(all));
  paintRegion(scrollRows, scrollCols,
              QRect(fixedW, fixedH, all.width() - fixedW, all.height() - fixedH).intersected(all));
}

}  // namespace otdr::ui
