#pragma once
// The program's grid control: a table of text cells with fixed (frozen) rows and columns,
// per-cell colours, alignment and font face, merged cells, the current cell and a selection,
// and the notifications before the current cell changes, after it changed and before the
// grid scrolls. Members are named after the properties and methods of the grid control the
// pages were written for; the dispatch ids are kept as constants so callers can name them.
//
// Sizes are twips (1440 per inch of the widget's logical resolution); colours are COLORREF
// (0x00BBGGRR). A change of the current cell (Row, Col, mouse, keys) and of the first shown
// row or column (TopRow, LeftCol, ShowCell, scroll bars, wheel) is announced before it happens
// and can be cancelled there; a changed current cell is announced again afterwards. Changes
// that follow from the grid's size or fixed counts are silent.

#include <QAbstractScrollArea>
#include <QColor>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <vector>

#include "otdr/ui/dc.h"

namespace otdr::ui {

using ColorRef = COLORREF;

inline ColorRef ToColorRef(const QColor& c) { return FromQColor(c); }

// System colours by their Windows index, read from the application palette (fixed
// fixed colours when there is no application).
ColorRef PaletteSysColor(int index);

// Dispatch ids of the members and events the pages use.
enum FlexGridDispId : int32_t {
  DISPID_FG_BeforeScroll = 6,          // event
  DISPID_FG_Rows = 7,
  DISPID_FG_Cols = 8,
  DISPID_FG_BeforeRowColChange = 8,    // event
  DISPID_FG_AfterRowColChange = 9,     // event
  DISPID_FG_FixedRows = 11,
  DISPID_FG_FixedCols = 12,
  DISPID_FG_ColSel = 16,
  DISPID_FG_Row = 17,
  DISPID_FG_Col = 18,
  DISPID_FG_BackColorSel = 22,
  DISPID_FG_ForeColorSel = 23,
  DISPID_FG_BackColor = 24,
  DISPID_FG_MouseRow = 33,
  DISPID_FG_MouseCol = 34,
  DISPID_FG_MergeCells = 41,
  DISPID_FG_MergeCellsDefault = 42,
  DISPID_FG_CellBackColor = 45,
  DISPID_FG_CellForeColor = 46,
  DISPID_FG_CellAlignment = 47,
  DISPID_FG_FocusRect = 61,
  DISPID_FG_GridLines = 62,
  DISPID_FG_HighLight = 65,
  DISPID_FG_GridLinesFixed = 66,
  DISPID_FG_AllowSelection = 84,
  DISPID_FG_AllowUserResizing = 103,
  DISPID_FG_ColWidth = 120,
  DISPID_FG_RowHeight = 121,
  DISPID_FG_MergeCol = 122,
  DISPID_FG_MergeRow = 123,
  DISPID_FG_TextMatrix = 130,
  DISPID_FG_Clear = 131,
  DISPID_FG_RowPos = 141,
  DISPID_FG_ColPos = 142,
  DISPID_FG_Cell = 158,
  DISPID_FG_ShowCell = 198,
  DISPID_FG_DblClick = -601,           // event
};

// Cell alignment: horizontal x 3 + vertical, and 9 general (text left, numbers right).
enum FlexAlignment : int32_t {
  flexAlignLeftTop = 0, flexAlignLeftCenter = 1, flexAlignLeftBottom = 2,
  flexAlignCenterTop = 3, flexAlignCenterCenter = 4, flexAlignCenterBottom = 5,
  flexAlignRightTop = 6, flexAlignRightCenter = 7, flexAlignRightBottom = 8,
  flexAlignGeneral = 9,
};

// Settings of the Cell member.
enum FlexCellSetting : int32_t {
  flexcpText = 0,
  flexcpAlignment = 2,
  flexcpBackColor = 6,
  flexcpForeColor = 7,
  flexcpFontName = 11,
};

// MergeCells: which flagged rows (MergeRow) and columns (MergeCol) join neighbouring cells of
// equal, non-empty text.
enum FlexMergeMode : int32_t {
  flexMergeNever = 0,
  flexMergeFree = 1,           // rows and columns merge freely
  flexMergeRestrictRows = 2,   // a column run also needs equal texts in the column to its left
  flexMergeRestrictColumns = 3,
  flexMergeRestrictAll = 4,
};

// Clear: where and what.
enum FlexClearWhere : int32_t { flexClearEverywhere = 0, flexClearScrollable = 1,
                                flexClearSelection = 2 };
enum FlexClearWhat : int32_t { flexClearEverything = 0, flexClearText = 1,
                               flexClearFormatting = 2 };

class FlexGrid : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit FlexGrid(QWidget* parent = nullptr);
  ~FlexGrid() override;

  // Size. Cells keep their contents when the grid grows or shrinks.
  int32_t GetRows() const { return rows_; }
  void SetRows(int32_t rows);
  int32_t GetCols() const { return cols_; }
  void SetCols(int32_t cols);
  int32_t GetFixedRows() const { return fixedRows_; }
  void SetFixedRows(int32_t rows);
  int32_t GetFixedCols() const { return fixedCols_; }
  void SetFixedCols(int32_t cols);

  // Current cell and selection (RowSel/ColSel: the other corner of the selection).
  int32_t GetRow() const { return row_; }
  void SetRow(int32_t row);
  int32_t GetCol() const { return col_; }
  void SetCol(int32_t col);
  int32_t GetRowSel() const { return rowSel_; }
  int32_t GetColSel() const { return colSel_; }
  void SetColSel(int32_t col);

  // First scrollable row and column shown.
  int32_t GetTopRow() const { return topRow_; }
  void SetTopRow(int32_t row);
  int32_t GetLeftCol() const { return leftCol_; }
  void SetLeftCol(int32_t col);

  // Colours of the grid.
  ColorRef GetBackColor() const { return backColor_; }
  void SetBackColor(ColorRef c);
  ColorRef GetBackColorFixed() const { return backColorFixed_; }
  ColorRef GetForeColor() const { return foreColor_; }
  void SetBackColorSel(ColorRef c);
  void SetForeColorSel(ColorRef c);

  // Row and column under the mouse at its last position over the grid; -1 outside the cells.
  int32_t GetMouseRow() const;
  int32_t GetMouseCol() const;
  // Row and column at a point of the grid's viewport; false outside the cells.
  bool HitTest(const QPoint& viewportPos, int32_t* row, int32_t* col) const;

  // Display settings.
  void SetMergeCells(int32_t mode);
  // The merge mode the grid starts with (never).
  int32_t GetMergeCellsDefault() const { return flexMergeNever; }
  void SetFocusRect(int32_t v);
  void SetGridLines(int32_t v);
  void SetHighLight(int32_t v);  // 0 never, else the selection is drawn in its colours
  void SetGridLinesFixed(int32_t v);  // 0 none, 1 flat, 2 and above raised
  void SetAllowSelection(bool v);     // false: clicks do not move the current cell
  void SetAllowUserResizing(int32_t v);  // 0 none, 1 columns by dragging in the fixed rows

  // The current cell's formatting; a colour never set reads as the colour the cell is drawn in.
  void SetCellBackColor(ColorRef c);
  ColorRef GetCellForeColor() const;
  void SetCellForeColor(ColorRef c);
  void SetCellAlignment(int32_t a);

  // Widths and heights; index -1 sets every column or row. A value below 0 restores the
  // default.
  int32_t GetColWidth(int32_t col) const;
  void SetColWidth(int32_t col, int32_t twips);
  int32_t GetRowHeight(int32_t row) const;
  void SetRowHeight(int32_t row, int32_t twips);
  void SetMergeCol(int32_t col, bool merge);  // -1: every column
  void SetMergeRow(int32_t row, bool merge);  // -1: every row

  QString GetTextMatrix(int32_t row, int32_t col) const;
  void SetTextMatrix(int32_t row, int32_t col, const QString& text);
  void Clear(int32_t where = flexClearEverywhere, int32_t what = flexClearEverything);

  // Top of a row and left of a column in the grid's client area, twips (scrolled rows and
  // columns lie outside it).
  int32_t GetRowPos(int32_t row) const;
  int32_t GetColPos(int32_t col) const;

  // A property of a range of cells; the get form reads the first cell.
  QVariant GetCell(int32_t setting, int32_t row1, int32_t col1, int32_t row2 = -1,
                   int32_t col2 = -1) const;
  void SetCell(int32_t setting, int32_t row1, int32_t col1, int32_t row2, int32_t col2,
               const QVariant& value);

  // Scrolls the grid so the cell is in view.
  void ShowCell(int32_t row, int32_t col);
  // The range of cells the cell is merged with (the cell itself when it is not merged).
  void GetMergedRange(int32_t row, int32_t col, int32_t* row1, int32_t* col1, int32_t* row2,
                      int32_t* col2) const;

  // Twips to pixels and back at the widget's logical resolution.
  int TwipsToPixelsX(int32_t twips) const;
  int TwipsToPixelsY(int32_t twips) const;

 signals:
  void BeforeScroll(int32_t oldTopRow, int32_t oldLeftCol, int32_t newTopRow,
                    int32_t newLeftCol, bool* cancel);
  void BeforeRowColChange(int32_t oldRow, int32_t oldCol, int32_t newRow, int32_t newCol,
                          bool* cancel);
  void AfterRowColChange(int32_t oldRow, int32_t oldCol, int32_t newRow, int32_t newCol);
  void DblClick();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  struct Cell {
    QString text;
    ColorRef back = kUnset;
    ColorRef fore = kUnset;
    int8_t align = -1;
    QString font;
  };
  struct Range {
    int32_t r1, c1, r2, c2;
  };
  static constexpr ColorRef kUnset = 0xFFFFFFFF;

  bool Valid(int32_t r, int32_t c) const { return r >= 0 && c >= 0 && r < rows_ && c < cols_; }
  Cell* At(int32_t r, int32_t c) { return Valid(r, c) ? &cells_[size_t(r) * cols_ + c] : nullptr; }
  const Cell* At(int32_t r, int32_t c) const {
    return Valid(r, c) ? &cells_[size_t(r) * cols_ + c] : nullptr;
  }
  void Resize(int32_t rows, int32_t cols);
  void ClampState();
  int RowPx(int32_t r) const { return TwipsToPixelsY(GetRowHeight(r)); }
  int ColPx(int32_t c) const { return TwipsToPixelsX(GetColWidth(c)); }
  int FixedHeightPx() const;
  int FixedWidthPx() const;
  int RowTopPx(int32_t r) const;   // viewport y of a row's top (scrolled rows: negative)
  int ColLeftPx(int32_t c) const;
  int32_t MaxTopRow() const;
  int32_t MaxLeftCol() const;
  void UpdateScrollBars();
  ColorRef DrawnBack(int32_t r, int32_t c) const;
  ColorRef DrawnFore(int32_t r, int32_t c) const;
  bool InSelection(int32_t r, int32_t c) const;
  Range MergeRange(int32_t r, int32_t c) const;
  void PaintCellRange(QPainter& p, const Range& range, const QRect& rect);
  // Moves the current cell (or, with extend, the selection's other corner) with the
  // notifications; with show the cell is scrolled into view. False when cancelled.
  bool MoveTo(int32_t row, int32_t col, bool extend, bool show);
  bool ScrollTo(int32_t topRow, int32_t leftCol);
  void EnsureVisible(int32_t row, int32_t col);
  int ColumnBorderAt(const QPoint& pos) const;  // column whose right border is near pos, -1

  int32_t rows_ = 0, cols_ = 0, fixedRows_ = 0, fixedCols_ = 0;
  std::vector<Cell> cells_;
  std::vector<int32_t> rowHeights_, colWidths_;  // twips, -1 default
  std::vector<uint8_t> mergeRow_, mergeCol_;
  int32_t row_ = -1, col_ = -1, rowSel_ = -1, colSel_ = -1;
  int32_t topRow_ = 0, leftCol_ = 0;
  ColorRef backColor_, backColorFixed_, foreColor_, backColorSel_, foreColorSel_, gridColor_;
  int32_t mergeCells_ = flexMergeNever;
  int32_t focusRect_ = 1, gridLines_ = 1, highLight_ = 1, gridLinesFixed_ = 2;
  bool allowSelection_ = true;
  int32_t allowUserResizing_ = 0;
  QPoint mouse_{-1, -1};
  bool mouseValid_ = false;
  bool selecting_ = false;
  int resizingCol_ = -1;
  int resizeStartX_ = 0, resizeStartWidth_ = 0;
  bool syncingBars_ = false;
};

}  // namespace otdr::ui
