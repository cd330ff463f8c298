// The list: columns, sorting, rebuilding, selection and highlight, reading lines back, icons.
#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>

#include <cstring>

#include "support.h"

using evtest::CtrlTest;

namespace {

// Fills a control with one or two built traces and checks what its list shows, through the
// control's own getters and through the QTreeWidget underneath. Entries first become rows with
// finished texts, and a rebuild then puts those rows into the list in sorted order; several tests
// depend on these being separate steps. Line calls count from 1 and follow the display order of
// the columns, while tree items, selection results and signal arguments count from 0. Tests that
// need exact control over rebuilds switch automatic reloading off and call Repaint(1) themselves.
class EvtabulaList : public CtrlTest {
 protected:
  // Trace "a": events at 1, 2 and 6 km, a landmark "zeta" at 4 km.
  OTDRHANDLE TraceA() {
    return evtest::MakeTableTrace({{1000000, 1, 300, 400, 40000, 100},
                                   {2000000, 2, 300, 150, 0, 600},
                                   {4000000, 3, 0, 0, 0, 0, "zeta"},
                                   {6000000, 4, 0, 0, 15000, 900}});
  }
  // Trace "b": events at 1.5 and 3 km, a landmark "alpha" at 5 km.
  OTDRHANDLE TraceB() {
    return evtest::MakeTableTrace({{1500000, 2, 300, 220, 0, 250},
                                   {3000000, 2, 300, 130, 0, 380},
                                   {5000000, 3, 0, 0, 0, 0, "alpha"}});
  }
  // (trace name, number) of every list line.
  QStringList Order() {
    // Cells 0 and 1 are the trace name and the number only while those columns stand first, so
    // this helper is of no use after a header move.
    QStringList out;
    for (int i = 1; i <= ctrl_->GetEventLineCount(); ++i) {
      const QStringList line = Line(i);
      out << line[0] + QLatin1Char('#') + line[1];
    }
    return out;
  }
  // Emits the header's signal directly, so no shown window or mouse position is needed.
  void ClickHeader(int column) { emit List()->header()->sectionClicked(column); }
  // Takes a row counted from 0, and the rectangle is meaningful only once the list has been built.
  QRect RowRect(int row) { return List()->visualItemRect(List()->topLevelItem(row)); }
};

TEST_F(EvtabulaList, ColumnTitlesWidthsAndAlignment) {
  Adopt(TraceA(), QStringLiteral("a"));
  ctrl_->Repaint(1);
  const char* titles[] = {"Trace Name", "No.", "Event Type", "Location (km)", "Refl. (dB)",
                          "Ins.L. (dB)", "Attn. (dB/km)", "Cum.L. (dB)", "Comment",
                          "Information", "Dist.Prev.", "Splice-Box", "Dist. End"};
  const int widths[] = {121, 34, 76, 76, 60, 80, 78, 68, 90, 100, 60, 70, 59};
  QTreeWidget* list = List();
  ASSERT_EQ(list->columnCount(), 13);
  for (int c = 0; c < 13; ++c) {
    EXPECT_EQ(list->headerItem()->text(c), QString::fromLatin1(titles[c]));
    int32_t width = 0;
    EXPECT_EQ(ctrl_->GetColumnSizing(int16_t(c), &width), 0);
    // Qt does not make a section narrower than the style's minimum, so the expected width is the
    // larger of the two; a minimum of 40 would turn 34 into 40.
    EXPECT_EQ(width, std::max(widths[c], int(list->header()->minimumSectionSize())));
  }
  QTreeWidgetItem* item = list->topLevelItem(0);
  // The role also holds vertical alignment bits, so these are masked off before comparing.
  EXPECT_EQ(item->data(3, Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask, int(Qt::AlignRight));
  EXPECT_EQ(item->data(1, Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask, int(Qt::AlignHCenter));
  EXPECT_EQ(item->data(8, Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask, int(Qt::AlignLeft));
}

TEST_F(EvtabulaList, HeaderClicksSortAndReverse) {
  Adopt(TraceA(), QStringLiteral("a"));
  Adopt(TraceB(), QStringLiteral("b"));
  ctrl_->Repaint(1);
  EXPECT_EQ(Order(), QStringList({"a#1", "a#2", "a#3", "a#4", "b#1", "b#2", "b#3"}))
      << "by trace name, then by number";
  ClickHeader(3);
  // Rows of both traces are merged by kilometre: 1, 1.5, 2, 3, 4, 5, 6. A second click on the same
  // header reverses this.
  EXPECT_EQ(Order(), QStringList({"a#1", "b#1", "a#2", "b#2", "a#3", "b#3", "a#4"}));
  ClickHeader(3);
  EXPECT_EQ(Order(), QStringList({"a#4", "b#3", "a#3", "b#2", "a#2", "b#1", "a#1"}))
      << "by decreasing location";
  int16_t column = -1;
  int32_t ascending = -1;
  ctrl_->GetSortingMethod(&column, &ascending);
  EXPECT_EQ(column, 3);
  EXPECT_EQ(ascending, 0);
  // A click on another column starts ascending again, even though column 3 was left descending.
  ClickHeader(8);
  EXPECT_EQ(Order(), QStringList({"a#1", "a#2", "a#4", "b#1", "b#2", "b#3", "a#3"}))
      << "by comment ascending: empty ones first, then alpha, zeta";
  // Either output may be null, so each value can be fetched alone.
  ctrl_->GetSortingMethod(&column, nullptr);
  ctrl_->GetSortingMethod(nullptr, &ascending);
  EXPECT_EQ(column, 8);
  EXPECT_EQ(ascending, 1);
}

TEST_F(EvtabulaList, PlaceholdersAndEmptyCellsSortAsZero) {
  Adopt(TraceA(), QStringLiteral("a"));
  Adopt(TraceB(), QStringLiteral("b"));
  // The dash counts as 0 and so comes before every real distance; the two rows tie and fall back
  // to the trace name.
  ctrl_->SetSortingMethod(10, 1);  // Dist.Prev.: the first rows of both traces show the dash
  EXPECT_EQ(Order().mid(0, 2), QStringList({"a#1", "b#1"}));
  // The comparison is by number. As text "-15.000" would come before "-40.000", but a#1 with -40
  // must be first.
  ctrl_->SetSortingMethod(4, 1);  // Refl.: -40, -15, then the empty cells as 0
  EXPECT_EQ(Order(), QStringList({"a#1", "a#4", "a#2", "a#3", "b#1", "b#2", "b#3"}));
  ctrl_->SetSortingMethod(2, 0);  // Event Type descending
  EXPECT_EQ(Order().first(), QStringLiteral("a#1")) << "Reflect sorts last ascending";
}

TEST_F(EvtabulaList, EqualKeysKeepTraceNameThenNumberOrder) {
  const OTDRHANDLE h1 = evtest::MakeTableTrace({{1000000, 2, 300, 100}, {2000000, 2, 300, 100}});
  const OTDRHANDLE h2 = evtest::MakeTableTrace({{1000000, 2, 300, 100}, {3000000, 2, 300, 100}});
  // Both names end in the same file name and the list shows them without the directory, so the
  // name can't separate these traces. The trace adopted first holds the farther event, so plain
  // adoption order would put 3 km before 2 km.
  Adopt(h2, QStringLiteral("d2\\same.sor"));
  Adopt(h1, QStringLiteral("d1\\same.sor"));
  ctrl_->SetSortingMethod(3, 1);
  // Equal names: the number order decides; both number 1 rows stand at 1 km.
  EXPECT_EQ(Line(1)[3], QStringLiteral("  1.000"));
  EXPECT_EQ(Line(2)[3], QStringLiteral("  1.000"));
  EXPECT_EQ(Line(3)[3], QStringLiteral("  2.000"));
  EXPECT_EQ(Line(4)[3], QStringLiteral("  3.000"));
}

TEST_F(EvtabulaList, ShowOnlyCurrentTrace) {
  Adopt(TraceA(), QStringLiteral("a"));
  Adopt(TraceB(), QStringLiteral("b"));
  ctrl_->SetShowOnlyCurrentTrace(1);
  ctrl_->Repaint(1);
  // The trace adopted last is the current one, so b is shown.
  EXPECT_EQ(Order(), QStringList({"b#1", "b#2", "b#3"}));
  ctrl_->SetCurrentTraceIndex(0);
  // Changing the current trace rebuilds the list without a Repaint.
  EXPECT_EQ(ctrl_->GetEventLineCount(), 4);
  ctrl_->DeleteAllTraces();  // the current index stays 0, naming no trace
  EXPECT_EQ(ctrl_->GetEventLineCount(), 0);
  EXPECT_EQ(List()->columnCount(), 13);
}

TEST_F(EvtabulaList, AutoReloadOffWaitsForRepaint) {
  const OTDRHANDLE h = TraceA();
  Adopt(h, QStringLiteral("a"));
  ctrl_->SetAutoReload(0);
  ctrl_->Repaint(1);
  ASSERT_EQ(ctrl_->SetListItemSelected(0, 4, 1), 1);
  // The edit replaces the rows behind the list but not the list itself: four lines remain visible,
  // yet the selection made above is lost because it belonged to the old rows.
  EXPECT_EQ(ctrl_->AddLandmark(0, 7000000, QStringLiteral("late")), 0);
  EXPECT_EQ(ctrl_->GetEventLineCount(), 4) << "the list waits";
  int16_t trace = 0, event = 0;
  EXPECT_EQ(ctrl_->GetSelectedItem(-1, &trace, &event), -1) << "its rows were rebuilt";
  EXPECT_EQ(trace, -1);
  ctrl_->SetPrecision(1);
  ctrl_->SetSortingMethod(3, 0);
  EXPECT_EQ(ctrl_->GetEventLineCount(), 4);
  // Repaint(0) also answers 1 but leaves the list as it is. Only Repaint(1) brings in the fifth
  // line, along with the sorting set meanwhile: descending by location puts the 7 km landmark
  // first.
  EXPECT_EQ(ctrl_->Repaint(0), 1);
  EXPECT_EQ(ctrl_->GetEventLineCount(), 4);
  EXPECT_EQ(ctrl_->Repaint(1), 1);
  EXPECT_EQ(ctrl_->GetEventLineCount(), 5);
  EXPECT_EQ(Line(1)[8], QStringLiteral("late"));
}

TEST_F(EvtabulaList, ColumnOrderTakesEffectOnlyInTheFirstTwoRebuilds) {
  Adopt(TraceA(), QStringLiteral("a"));
  // Automatic reloading would add rebuilds of its own and use up the two in which a column order
  // is still taken.
  ctrl_->SetAutoReload(0);
  ctrl_->SetColumnOrder(QStringLiteral("2,0,1,3,4,5,6,7,8,9,10,11,12"));
  ctrl_->Repaint(1);
  // The text lists column numbers from left to right, so a leading 2 puts Event Type in front of
  // the trace name and the number.
  EXPECT_EQ(ctrl_->GetColumnOrder(), QStringLiteral("2,0,1,3,4,5,6,7,8,9,10,11,12"));
  EXPECT_EQ(Line(1).mid(0, 3), QStringList({"Reflect", "a", "1"}));
  ctrl_->Repaint(1);
  // Two rebuilds have passed by now, so this order is stored too late and the third rebuild keeps
  // the old one.
  ctrl_->SetColumnOrder(QStringLiteral("0,1,2,3,4,5,6,7,8,9,10,11,12"));
  ctrl_->Repaint(1);
  EXPECT_EQ(ctrl_->GetColumnOrder(), QStringLiteral("2,0,1,3,4,5,6,7,8,9,10,11,12"));
  // The order made by dragging headers lasts across rebuilds.
  List()->header()->moveSection(List()->header()->visualIndex(12), 0);
  ctrl_->Repaint(1);
  EXPECT_EQ(ctrl_->GetColumnOrder(), QStringLiteral("12,2,0,1,3,4,5,6,7,8,9,10,11"));
}

TEST_F(EvtabulaList, ColumnOrderThatIsNoPermutationIsIgnored) {
  Adopt(TraceA(), QStringLiteral("a"));
  // The repeated 1 and the non-numeric x both break the permutation, and the default order stays.
  ctrl_->SetColumnOrder(QStringLiteral("1,1,x"));
  ctrl_->Repaint(1);
  EXPECT_EQ(ctrl_->GetColumnOrder(), QStringLiteral("0,1,2,3,4,5,6,7,8,9,10,11,12"));
}

TEST_F(EvtabulaList, ColumnSizing) {
  Adopt(TraceA(), QStringLiteral("a"));
  ctrl_->Repaint(1);
  int32_t width = 5;
  EXPECT_EQ(ctrl_->SetColumnSizing(13, 50), -1);
  EXPECT_EQ(ctrl_->SetColumnSizing(-1, 50), -1);
  EXPECT_EQ(ctrl_->GetColumnSizing(13, &width), -1);
  EXPECT_EQ(width, 5) << "nothing written for a bad column";
  EXPECT_EQ(ctrl_->SetColumnSizing(8, 150), 0);
  EXPECT_EQ(ctrl_->GetColumnSizing(8, &width), 0);
  EXPECT_EQ(width, 90) << "the new width waits for the next rebuild";
  ctrl_->Repaint(1);
  EXPECT_EQ(ctrl_->GetColumnSizing(8, &width), 0);
  EXPECT_EQ(width, 150);
  // A width below the text "WW" stops there, and the record follows.
  const int minimum = List()->fontMetrics().horizontalAdvance(QStringLiteral("WW"));
  // Resizing the section directly imitates a drag by the user. The minimum depends on the font, so
  // it is measured rather than written as a number.
  List()->header()->resizeSection(5, 3);
  EXPECT_EQ(List()->header()->sectionSize(5), minimum);
  ctrl_->Repaint(1);
  EXPECT_EQ(ctrl_->GetColumnSizing(5, &width), 0);
  EXPECT_EQ(width, minimum);
  ctrl_->SetColumns(20);
  // With 20 columns set, column 15 is answered with -2 and a width of 0, unlike column 13 earlier,
  // which gave -1 and left the width untouched.
  EXPECT_EQ(ctrl_->GetColumnSizing(15, &width), -2);
  EXPECT_EQ(width, 0);
}

TEST_F(EvtabulaList, SetPrecisionByColumn) {
  Adopt(TraceA(), QStringLiteral("a"));
  EXPECT_EQ(ctrl_->SetPrecisionByColumn(3, 1), 1);
  // A precision of 9 and column numbers outside 0 to 12 are refused with 0.
  EXPECT_EQ(ctrl_->SetPrecisionByColumn(3, 9), 0);
  EXPECT_EQ(ctrl_->SetPrecisionByColumn(13, 2), 0);
  EXPECT_EQ(ctrl_->SetPrecisionByColumn(-1, 2), 0);
  // Repaint refills the list from texts that already exist, so it still shows three decimals. The
  // next call builds the rows anew and picks up the precision; the cell stays seven characters
  // wide, and column 4 keeps its own precision.
  ctrl_->Repaint(1);
  EXPECT_EQ(Line(1)[3], QStringLiteral("  1.000")) << "taken at the next row build";
  ctrl_->SetShowEventsBeforeHOffset(1);
  EXPECT_EQ(Line(1)[3], QStringLiteral("    1.0"));
  EXPECT_EQ(Line(1)[4], QStringLiteral("-40.000"));
}

TEST_F(EvtabulaList, SelectingFromTheContainerFiresOneSelectionChange) {
  Adopt(TraceA(), QStringLiteral("a"));
  Adopt(TraceB(), QStringLiteral("b"));
  ctrl_->SetShowOnlyCurrentTrace(1);
  ctrl_->SetCurrentTraceIndex(0);
  QSignalSpy spy(ctrl_.get(), &evtabula::CEvtabulaCtrl::EventSelectionChange);
  EXPECT_EQ(ctrl_->SetListItemSelected(0, 3, 1), 1);
  ASSERT_EQ(spy.count(), 1);
  // The signal gives the event as 2, counted from 0, while GetSelectedItem below gives the same
  // event as 3.
  EXPECT_EQ(spy[0], QVariantList({QVariant::fromValue<int16_t>(2), QVariant::fromValue<int16_t>(0),
                                  QVariant::fromValue<int16_t>(2)}));
  int16_t trace = -5, event = -5;
  EXPECT_EQ(ctrl_->GetSelectedItem(-1, &trace, &event), 2);
  EXPECT_EQ(trace, 0);
  EXPECT_EQ(event, 3);
  // The search starts after the given row, and -1 starts at the top. Feeding back each result
  // walks through the selected rows.
  EXPECT_EQ(ctrl_->GetSelectedItem(2, &trace, &event), -1) << "no selected item after it";
  EXPECT_EQ(ctrl_->SetListItemSelected(0, 9, 1), 0);
  EXPECT_EQ(ctrl_->SetListItemSelected(1, 1, 1), 0) << "trace b has no shown rows";
  EXPECT_EQ(ctrl_->SetListItemSelected(2, 1, 1), 0);
  EXPECT_EQ(ctrl_->GetSelectedItem(-1, nullptr, nullptr), 2) << "unchanged";
  EXPECT_EQ(ctrl_->SetListItemSelected(0, 3, 0), 1);
  EXPECT_EQ(ctrl_->GetSelectedItem(-1, &trace, &event), -1);
  // Clearing the selection sends no signal, so the count stays at 1.
  EXPECT_EQ(spy.count(), 1);
  // A negative number stands for the event count (3 here; the landmark is entry 3).
  EXPECT_EQ(ctrl_->SetListItemSelected(0, -4, 1), 1);
  EXPECT_EQ(ctrl_->GetSelectedItem(-1, &trace, &event), 2);
}

TEST_F(EvtabulaList, MouseSelectionAndDoubleClick) {
  Adopt(TraceA(), QStringLiteral("a"));
  ctrl_->SetTraceLoadedState(0, 1);
  ctrl_->show();
  // The rows have to exist before RowRect can tell where to click.
  ctrl_->Repaint(1);
  QSignalSpy selections(ctrl_.get(), &evtabula::CEvtabulaCtrl::EventSelectionChange);
  QSignalSpy doubles(ctrl_.get(), &evtabula::CEvtabulaCtrl::EventDblClck);
  QWidget* viewport = List()->viewport();
  QTest::mouseClick(viewport, Qt::LeftButton, {}, RowRect(1).center());
  ASSERT_EQ(selections.count(), 1);
  EXPECT_EQ(selections[0][0].value<int16_t>(), 1);
  EXPECT_EQ(selections[0][2].value<int16_t>(), 1);
  QTest::mouseDClick(viewport, Qt::LeftButton, {}, RowRect(2).center());
  ASSERT_EQ(doubles.count(), 1);
  EXPECT_EQ(doubles[0], QVariantList({QVariant::fromValue<int16_t>(2), QVariant::fromValue<int16_t>(0),
                                      QVariant::fromValue<int16_t>(2)}));
  QTest::mouseDClick(viewport, Qt::LeftButton, {}, QPoint(5, viewport->height() - 3));
  EXPECT_EQ(doubles.count(), 1) << "no item under the cursor";
  // The Delete key must not remove lines, so all four are still there.
  QTest::keyClick(List(), Qt::Key_Delete);
  EXPECT_EQ(ctrl_->GetEventLineCount(), 4);
}

TEST_F(EvtabulaList, HighlightClosestEvent) {
  Adopt(TraceA(), QStringLiteral("a"));
  ctrl_->Repaint(1);
  // An unmarked item has no background set and yields an invalid value, so validity alone tells
  // which rows are marked.
  auto highlighted = [this] {
    QList<int> rows;
    for (int i = 0; i < List()->topLevelItemCount(); ++i)
      if (List()->topLevelItem(i)->data(0, Qt::BackgroundRole).isValid()) rows << i;
    return rows;
  };
  // The result is a row counted from 0. Mode 0 moves the mark, so at most one row carries it: 1.9
  // km is nearest to the entry at 2 km, which is row 1.
  EXPECT_EQ(ctrl_->HighlightClosestEvent(0, 1900000, 0), 1);
  EXPECT_EQ(highlighted(), QList<int>({1}));
  EXPECT_EQ(ctrl_->HighlightClosestEvent(0, 2100000, 0), 1) << "already marked";
  EXPECT_EQ(ctrl_->HighlightClosestEvent(0, 5900000, 0), 3);
  EXPECT_EQ(highlighted(), QList<int>({3}));
  ctrl_->SetListItemSelected(0, 1, 1);
  // Mode 3 marks as mode 0 does and also clears the selection of rows other than the one found.
  EXPECT_EQ(ctrl_->HighlightClosestEvent(0, 1000000, 3), 0);
  EXPECT_EQ(highlighted(), QList<int>({0}));
  EXPECT_EQ(ctrl_->GetSelectedItem(-1, nullptr, nullptr), 0) << "the found item keeps its selection";
  ctrl_->SetListItemSelected(0, 2, 1);
  EXPECT_EQ(ctrl_->HighlightClosestEvent(0, 4100000, 3), 2);
  EXPECT_EQ(ctrl_->GetSelectedItem(-1, nullptr, nullptr), -1) << "others lose the selection";
  // Mode 1 still reports the nearest row but takes the mark away.
  EXPECT_EQ(ctrl_->HighlightClosestEvent(0, 2000000, 1), 1);
  EXPECT_EQ(highlighted(), QList<int>());
  // Sets a mark again so that mode 2, which clears it and answers -1, has something to remove.
  ctrl_->HighlightClosestEvent(0, 2000000, 0);
  EXPECT_EQ(ctrl_->HighlightClosestEvent(0, 0, 2), -1);
  EXPECT_EQ(highlighted(), QList<int>());
  EXPECT_EQ(ctrl_->HighlightClosestEvent(1, 0, 0), -1);
  Adopt(evtest::MakeTableTrace({}), QStringLiteral("empty"));
  EXPECT_EQ(ctrl_->HighlightClosestEvent(1, 0, 0), -1) << "an empty table";
}

TEST_F(EvtabulaList, EventLineTextIsInDisplayOrderAndBounded) {
  const QString longName = QString(200, QLatin1Char('n'));
  Adopt(TraceA(), longName);
  ctrl_->Repaint(1);
  EXPECT_EQ(ctrl_->GetEventLineCount(), 4);
  EXPECT_TRUE(Line(0).isEmpty());
  EXPECT_TRUE(Line(5).isEmpty());
  const QStringList line = Line(1);
  EXPECT_EQ(line[0], QString(127, QLatin1Char('n'))) << "a cell holds 127 bytes and its end";
  List()->header()->moveSection(List()->header()->visualIndex(4), 0);
  EXPECT_EQ(Line(1)[0], QStringLiteral("-40.000"));
  EXPECT_EQ(Line(1)[1], QString(127, QLatin1Char('n')));
  char cell[evtabula::kLineTextCellSize];
  // The filler makes a missing terminator visible: without it the comparison would run on into the
  // x characters.
  std::memset(cell, 'x', sizeof cell);
  // Outputs may be null when a cell is not wanted. After the move the order is 4, 0, 1, so the
  // third output receives column 1, the number.
  EXPECT_EQ(ctrl_->GetEventLineText(1, nullptr, nullptr, cell, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            1);
  EXPECT_STREQ(cell, "1");
}

TEST_F(EvtabulaList, IconsTakeTheTraceColour) {
  const OTDRHANDLE h = TraceA();
  ASSERT_EQ(int16_t(OTDRSetEventFlag(h, nullptr, 2000000, 0x10)), 0);
  Adopt(h, QStringLiteral("a"));
  // The red part is the lowest byte of the value, so 0x0000FF is red and not blue as it would be
  // in a QRgb.
  ctrl_->SetTraceColourByIndex(0, 0x0000FF);  // red
  ctrl_->Repaint(1);
  auto image = [this](int row, int column) {
    const QIcon icon = List()->topLevelItem(row)->data(column, Qt::DecorationRole).value<QIcon>();
    return icon.pixmap(16, 16).toImage();
  };
  const QRgb red = qRgb(255, 0, 0);
  // Counts exact matches only, so pixels blended with the background are left out.
  auto count = [&](const QImage& img) {
    int n = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) n += img.pixel(x, y) == red;
    return n;
  };
  const QImage reflective = image(0, 2);
  ASSERT_FALSE(reflective.isNull());
  EXPECT_GT(count(reflective), 0);
  EXPECT_NE(reflective.pixel(0, 0), red) << "the background takes the window colour";
  const QImage flagged = image(1, 2);
  EXPECT_EQ(flagged.pixel(0, 0), red) << "an out-of-range entry shows a block of the trace colour";
  const QImage notLoaded = image(0, 0);
  // The icon changes without a Repaint, which is why the earlier image is taken before this call.
  ctrl_->SetTraceLoadedState(0, 2);
  const QImage loaded = image(0, 0);
  EXPECT_NE(notLoaded, loaded);
  EXPECT_GT(count(loaded), count(notLoaded));
}

}  // namespace
