// The grid control: size and contents, cell properties, current cell and scrolling with their
// cancelable notifications, merged cells, positions in twips.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QTest>

#include "tests/grids/GridTestSupport.h"
#include "otdr/ui/grid/flex_grid.h"

namespace {

using otdr::ui::FlexGrid;

// Drives a shown grid of 30 rows by 10 columns, with two fixed rows and one fixed column, and
// reads the outcome back through its getters. Handlers on the grid's signals append the old and
// new cell, or the old and new top left corner, to before, after and scrolls, which the tests
// compare with the moves they expect. Setting cancelMoves or cancelScrolls makes the matching
// handler refuse the change after recording it. Clicks are sent to the viewport at pixel positions
// worked out from the grid's twips, so the cell aimed at must be scrolled into view.
class GridsFlexGrid : public ::testing::Test {
 protected:
  void SetUp() override {
    kalviro::test::GridApp();
    grid = std::make_unique<FlexGrid>();
    grid->resize(400, 200);
    grid->SetRows(30);
    grid->SetCols(10);
    grid->SetFixedRows(2);
    grid->SetFixedCols(1);
    // Connected after the grid is sized, so notifications raised by the sizing calls above stay
    // out of the lists and a test starts with them empty.
    QObject::connect(grid.get(), &FlexGrid::BeforeRowColChange,
                     [this](int32_t r0, int32_t c0, int32_t r1, int32_t c1, bool* cancel) {
                       before.push_back({r0, c0, r1, c1});
                       // The move is recorded before it is refused, so a cancelled move still
                       // counts in before but has no partner in after.
                       if (cancelMoves) *cancel = true;
                     });
    QObject::connect(grid.get(), &FlexGrid::AfterRowColChange,
                     [this](int32_t r0, int32_t c0, int32_t r1, int32_t c1) { after.push_back({r0, c0, r1, c1}); });
    QObject::connect(grid.get(), &FlexGrid::BeforeScroll,
                     [this](int32_t r0, int32_t c0, int32_t r1, int32_t c1, bool* cancel) {
                       scrolls.push_back({r0, c0, r1, c1});
                       if (cancelScrolls) *cancel = true;
                     });
    grid->show();
  }
  // Position and size are in twips and converted separately, and half the pixel size is then
  // added. Row and column positions follow the scrolling, so the point must be computed afresh
  // after a scroll.
  QPoint CellCentre(int32_t r, int32_t c) const {
    return QPoint(grid->TwipsToPixelsX(grid->GetColPos(c)) + grid->TwipsToPixelsX(grid->GetColWidth(c)) / 2,
                  grid->TwipsToPixelsY(grid->GetRowPos(r)) + grid->TwipsToPixelsY(grid->GetRowHeight(r)) / 2);
  }
  void Click(int32_t r, int32_t c, Qt::KeyboardModifiers mods = {}) {
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, mods, CellCentre(r, c));
  }
  using Move = std::array<int32_t, 4>;
  std::unique_ptr<FlexGrid> grid;
  std::vector<Move> before, after, scrolls;
  bool cancelMoves = false, cancelScrolls = false;
};

TEST_F(GridsFlexGrid, SizeKeepsContentsAndClampsFixedCounts) {
  grid->SetTextMatrix(3, 4, "x");
  grid->SetRows(5);
  grid->SetCols(5);
  EXPECT_EQ(grid->GetTextMatrix(3, 4), "x");
  // Three rows leave indexes 0 to 2, so the text in row 3 is discarded with its row.
  grid->SetRows(3);
  EXPECT_EQ(grid->GetTextMatrix(3, 4), "");  // outside: empty, never read past the cells
  grid->SetRows(5);
  EXPECT_EQ(grid->GetTextMatrix(3, 4), "");  // the cut row does not come back
  // Nine fixed rows are asked for but there are five rows, so the count is cut to 5.
  grid->SetFixedRows(9);
  EXPECT_EQ(grid->GetFixedRows(), 5);
  // With no rows left, both the fixed count and the current row must follow: 0 fixed rows, and -1
  // for no current row.
  grid->SetRows(0);
  EXPECT_EQ(grid->GetFixedRows(), 0);
  EXPECT_EQ(grid->GetRow(), -1);
  grid->SetRows(8);
  grid->SetFixedRows(6);
  EXPECT_EQ(grid->GetRow(), 6);  // the current cell leaves the fixed rows
  grid->SetTextMatrix(99, 0, "ignored");
  EXPECT_EQ(grid->GetTextMatrix(99, 0), "");
}

TEST_F(GridsFlexGrid, CellPropertiesOverRangesAndClear) {
  // The range runs from its first row and column to its last, both ends included: rows 3 to 4 and
  // columns 2 to 3. Cell (4, 3) is therefore coloured, while (5, 3) still reads as the grid's own
  // text colour.
  grid->SetCell(otdr::ui::flexcpForeColor, 3, 2, 4, 3, 0x0000FFu);
  grid->SetCell(otdr::ui::flexcpText, 3, 2, 3, 2, "a");
  EXPECT_EQ(grid->GetCell(otdr::ui::flexcpForeColor, 4, 3).toUInt(), 0x0000FFu);
  EXPECT_EQ(grid->GetCell(otdr::ui::flexcpForeColor, 5, 3).toUInt(), grid->GetForeColor());
  // Unset back colours read as drawn: fixed cells in the fixed colour.
  EXPECT_EQ(grid->GetCell(otdr::ui::flexcpBackColor, 0, 5).toUInt(), grid->GetBackColorFixed());
  EXPECT_EQ(grid->GetCell(otdr::ui::flexcpBackColor, 5, 5).toUInt(), grid->GetBackColor());
  // GetCellForeColor and SetCellAlignment work on the current cell, so row and column are set
  // first.
  grid->SetRow(3);
  grid->SetCol(2);
  EXPECT_EQ(grid->GetCellForeColor(), 0x0000FFu);
  grid->SetCellAlignment(otdr::ui::flexAlignRightCenter);
  EXPECT_EQ(grid->GetCell(otdr::ui::flexcpAlignment, 3, 2).toInt(), 7);
  // Clearing the formatting alone must keep the text; the colour falls back to the grid's default.
  grid->Clear(otdr::ui::flexClearEverywhere, otdr::ui::flexClearFormatting);
  EXPECT_EQ(grid->GetTextMatrix(3, 2), "a");
  EXPECT_EQ(grid->GetCellForeColor(), grid->GetForeColor());
  // This form takes the text as well, which the clear above left in place.
  grid->Clear(0, 0);
  EXPECT_EQ(grid->GetTextMatrix(3, 2), "");
}

TEST_F(GridsFlexGrid, MovesAreNotifiedAndCancelable) {
  // Two fixed rows and one fixed column make (2, 1) the starting cell.
  EXPECT_EQ(grid->GetRow(), 2);  // the first scrollable cell
  EXPECT_EQ(grid->GetCol(), 1);
  grid->SetRow(2);
  EXPECT_TRUE(before.empty());  // no change, no notification
  Click(3, 2);
  ASSERT_EQ(before.size(), 1u);
  // Row and column change together in one notification, not one for each: from (2, 1) to (3, 2).
  EXPECT_EQ(before[0], (Move{2, 1, 3, 2}));
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0], (Move{2, 1, 3, 2}));
  EXPECT_EQ(grid->GetRow(), 3);
  // Both attempts below are announced and refused, so before grows from 1 to 3 while after stays
  // at 1 and the current cell remains (3, 2).
  cancelMoves = true;
  Click(4, 4);
  grid->SetCol(0);  // the program's moves are cancelable too
  EXPECT_EQ(before.size(), 3u);
  EXPECT_EQ(after.size(), 1u);
  EXPECT_EQ(grid->GetRow(), 3);
  EXPECT_EQ(grid->GetCol(), 2);
  cancelMoves = false;
  // Clicks on fixed cells are dropped before any notification, so before stays at 3 although
  // cancelling is now off.
  Click(0, 4);  // a title cell
  Click(5, 0);
  EXPECT_EQ(before.size(), 3u);
  EXPECT_EQ(grid->GetCol(), 2);
  grid->SetCol(0);  // the program may make a title cell current
  EXPECT_EQ(after.back(), (Move{3, 2, 3, 0}));
  // Puts the current cell back to (3, 2), the start that the arrow key check below expects.
  grid->SetCol(2);
  // Shift extends the selection without moving the current cell.
  Click(6, 5, Qt::ShiftModifier);
  EXPECT_EQ(grid->GetRow(), 3);
  EXPECT_EQ(grid->GetColSel(), 5);
  EXPECT_EQ(grid->GetRowSel(), 6);
  // The arrow key starts from the current cell in row 3, not from the selection's far end in row
  // 6, and so lands in row 4.
  QTest::keyClick(grid.get(), Qt::Key_Down);
  EXPECT_EQ(after.back(), (Move{3, 2, 4, 2}));
  // With selection off, a click no longer moves the current cell, which stays in row 4.
  grid->SetAllowSelection(false);
  Click(7, 7);
  EXPECT_EQ(grid->GetRow(), 4);
}

TEST_F(GridsFlexGrid, ScrollingIsNotifiedAndCancelable) {
  EXPECT_EQ(grid->GetTopRow(), 2);
  // The scroll bar counts in rows and its value is the top row itself, so 5 gives a move from
  // corner (2, 1) to (5, 1).
  grid->verticalScrollBar()->setValue(5);
  ASSERT_EQ(scrolls.size(), 1u);
  EXPECT_EQ(scrolls[0], (Move{2, 1, 5, 1}));
  EXPECT_EQ(grid->GetTopRow(), 5);
  cancelScrolls = true;
  grid->verticalScrollBar()->setValue(8);
  EXPECT_EQ(grid->GetTopRow(), 5);
  // A refused scroll must also set the bar back, or its thumb would disagree with the rows shown.
  EXPECT_EQ(grid->verticalScrollBar()->value(), 5);
  grid->ShowCell(25, 9);
  EXPECT_EQ(grid->GetTopRow(), 5);
  cancelScrolls = false;
  // Refused scrolls are recorded too, so the count is taken here. ShowCell then changes top row
  // and left column in one notification.
  const size_t seen = scrolls.size();
  grid->ShowCell(25, 9);
  EXPECT_EQ(scrolls.size(), seen + 1);
  EXPECT_GT(grid->GetTopRow(), 5);
  EXPECT_GE(grid->GetLeftCol(), 2);
  int32_t r = -1, c = -1;
  ASSERT_TRUE(grid->HitTest(CellCentre(25, 9), &r, &c));
  EXPECT_EQ(r, 25);
  EXPECT_EQ(c, 9);
  // Fixed rows and columns stay where they are.
  ASSERT_TRUE(grid->HitTest(CellCentre(0, 0), &r, &c));
  EXPECT_EQ(r, 0);
  EXPECT_EQ(c, 0);
  // Row 3 lies above the top row, and its position is reported as negative instead of being
  // clamped to zero.
  EXPECT_LT(grid->GetRowPos(3), 0);  // scrolled away above the client area
}

TEST_F(GridsFlexGrid, MouseRowAndColumnAndPositions) {
  EXPECT_EQ(grid->GetMouseRow(), -1);
  QTest::mouseMove(grid->viewport(), CellCentre(4, 3));
  EXPECT_EQ(grid->GetMouseRow(), 4);
  EXPECT_EQ(grid->GetMouseCol(), 3);
  // Column -1 stands for all columns, so column 0 has to be narrowed afterwards. Column 2 then
  // starts after one narrow and one wide column, at 720 + 1440 = 2160 twips.
  grid->SetColWidth(-1, 1440);
  grid->SetColWidth(0, 720);
  EXPECT_EQ(grid->GetColWidth(5), 1440);
  EXPECT_EQ(grid->GetColPos(2), 720 + 1440);
  // An inch has 1440 twips, so the result must equal the screen's dots per inch.
  EXPECT_EQ(grid->TwipsToPixelsX(1440), grid->logicalDpiX());
}

TEST_F(GridsFlexGrid, MergedCellsOfFlaggedRowsAndColumns) {
  for (int32_t c = 1; c <= 4; ++c) grid->SetTextMatrix(0, c, "Title ");
  grid->SetTextMatrix(0, 5, "Title  ");  // one blank more: a neighbour of its own
  // Blanks count as text, so these two cells can merge down the flagged column, where the range
  // found below is rows 3 to 4.
  grid->SetTextMatrix(3, 0, "   ");
  grid->SetTextMatrix(4, 0, "   ");
  grid->SetMergeRow(0, true);
  grid->SetMergeCol(0, true);
  int32_t r1, c1, r2, c2;
  grid->GetMergedRange(0, 2, &r1, &c1, &r2, &c2);
  EXPECT_EQ(c1, 2);  // merging is off until the mode is set
  EXPECT_EQ(c2, 2);
  grid->SetMergeCells(otdr::ui::flexMergeRestrictRows);
  // Columns 1 to 4 hold the same text in a flagged row, so asking for column 2 returns the whole
  // run. Column 5 differs by one trailing blank and stays alone.
  grid->GetMergedRange(0, 2, &r1, &c1, &r2, &c2);
  EXPECT_EQ(c1, 1);
  EXPECT_EQ(c2, 4);
  grid->GetMergedRange(0, 5, &r1, &c1, &r2, &c2);
  EXPECT_EQ(c1, 5);
  EXPECT_EQ(c2, 5);
  grid->GetMergedRange(4, 0, &r1, &c1, &r2, &c2);
  EXPECT_EQ(r1, 3);
  EXPECT_EQ(r2, 4);
  grid->GetMergedRange(6, 6, &r1, &c1, &r2, &c2);  // empty cells never merge
  EXPECT_EQ(r1, 6);
  EXPECT_EQ(r2, 6);
}

} // namespace
