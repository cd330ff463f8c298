// The list pages of the table view: the trace test overview, the trace test table and the
// duplicate files page.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QListWidget>
#include <QTreeWidget>

#include "tests/grids/GridTestSupport.h"
#include "otdr/ui/grid/flex_grid.h"
#include "model/AppContext.h"
#include "base/Profile.h"
#include "base/StrUtil.h"
#include "views/grids/DuplicateFilesPage.h"
#include "views/grids/PassFailOverviewPane.h"
#include "views/grids/PassFailTablePane.h"

namespace kalviro {
namespace {

using test::GridTest;

// Checks the list pages by adding built or copied traces to the fixture's project, filling in test
// rows or measurement times by hand, and reading back the texts a page shows. What a page asks of
// the rest of the program, such as showing a file, moving a marker or copying text, ends up in
// host_, where the tests inspect it. Settings pass through the application profile, so some tests
// end one pane and then read the profile or open another pane. The duplicate search is static and
// hands its result to the page through shared state, which the page's Refresh takes up and its
// OnDestroy releases.
class GridsListPages : public GridTest {
 protected:
  void SetUp() override {
    test::GridApp();
    GridTest::SetUp();
  }
  // Appends at RowCount and raises it, so successive calls fill successive rows. Values are raw
  // integers that the table scales for display: position 2000000 appears as 2.000 and value 350 as
  // 0.350. An event of -1 means the row belongs to no event.
  static void Row(CKLFile* f, uint16_t kind, int16_t event, uint32_t position, int32_t limit, int32_t value) {
    OtdrPassFailRow& r = f->passFailTable.Rows[f->passFailTable.RowCount++];
    r.Kind = kind;
    r.EventIndex = event;
    r.Position = position;
    r.Limit = limit;
    r.Value = value;
  }
  static std::vector<std::string> Items(const QListWidget* list) {
    std::vector<std::string> out;
    for (int i = 0; i < list->count(); ++i) out.push_back(list->item(i)->text().toStdString());
    return out;
  }
};

TEST_F(GridsListPages, OverviewListsPassedAndFailedFiles) {
  CKLFile* good = AddBuiltFile("good.sor", {{1000, 2}});
  CKLFile* bad = AddBuiltFile("bad.sor", {{1000, 2}});
  good->passFailTable.RowCount = 1;  // one row: the summary of a passed test
  // The row count alone decides here: two rows make a failed file although their contents are
  // never filled in.
  bad->passFailTable.RowCount = 2;
  // Stored before the pane is made, so that it starts with full paths.
  Profile::App().WriteInt("Pass/Fail Overview", "Show FileName", 0);
  {
    // The pane lives in its own scope and is gone before the profile is read at the end of the
    // test.
    CPassFailOverviewPane pane;
    ASSERT_TRUE(pane.CreatePage(nullptr));
    EXPECT_EQ(pane.caption, "Visão geral do teste de traço");
    pane.AddTraceFile(good);
    pane.AddTraceFile(bad);
    // A null file must add no item; the list below still holds two.
    pane.AddTraceFile(nullptr);
    pane.Refresh();
    // Full paths as stored, yet in list mode until a command switches.
    EXPECT_EQ(Items(pane.List()), (std::vector<std::string>{good->path, bad->path}));
    EXPECT_TRUE(pane.InListMode());
    pane.ExecuteCommand(CPassFailOverviewPane::kShowFileName);
    EXPECT_EQ(Items(pane.List()), (std::vector<std::string>{"good.sor", "bad.sor"}));
    pane.ExecuteCommand(CPassFailOverviewPane::kShowFailedOnly);
    EXPECT_EQ(Items(pane.List()), std::vector<std::string>{"bad.sor"});
    // The filter changes what is listed, not what is held: both rows remain, so kShowAll can bring
    // the passed file back.
    EXPECT_EQ(pane.Rows().GetCount(), 2);
    pane.ExecuteCommand(CPassFailOverviewPane::kShowAll);
    EXPECT_EQ(Items(pane.List()), (std::vector<std::string>{"good.sor", "bad.sor"}));
    pane.ExecuteCommand(CPassFailOverviewPane::kShowFullPath);
    EXPECT_FALSE(pane.InListMode());
    pane.ExecuteCommand(CPassFailOverviewPane::kShowFileName);
    const auto menu = pane.BuildContextMenu();
    EXPECT_TRUE(menu[0].checked);
    EXPECT_FALSE(menu[1].checked);
    EXPECT_TRUE(menu[3].checked);
    // A double click shows the project's file; the path is compared without case.
    pane.List()->item(1)->setSelected(true);
    // The name bad.sor has seven characters, so size() - 7 is the index of its first letter.
    bad->path[bad->path.size() - 7] = 'B';  // "./Bad.sor" still names the row's file
    pane.OnDblClick();
    ASSERT_EQ(host_.calls.size(), 1u);
    EXPECT_EQ(host_.calls[0], "AddFileToViews bad.sor 1 1 1");
    pane.Copy();
    // Copy takes the whole list in its order, one name to a line, and not just the item selected
    // above.
    EXPECT_EQ(host_.clipboard, "good.sor\r\nbad.sor\r\n");
    pane.RemoveAll();
    EXPECT_EQ(pane.List()->count(), 0);
    // With the list already empty, this command still changes the setting, which is read back
    // below as Show All = 0.
    pane.ExecuteCommand(CPassFailOverviewPane::kShowFailedOnly);
  }
  // The defaults passed here, 0 and then 1, are the opposite of the expected values, so a key that
  // was never written fails the check.
  EXPECT_EQ(Profile::App().GetInt("Pass/Fail Overview", "Show FileName", 0), 1);
  EXPECT_EQ(Profile::App().GetInt("Pass/Fail Overview", "Show All", 1), 0);
}

TEST_F(GridsListPages, TestTableRowsTextsAndCopy) {
  CKLFile* f = AddBuiltFile("trace1.sor", {{1000000, 2}, {2000000, 2}});
  // Event index 1 is shown as event 2, since indexes count from zero and the table from one.
  Row(f, 10, 1, 2000000, 200, 350);
  // The skipped row still uses up its number, so the items that follow are numbered 3 and 4 while
  // the list holds three items.
  Row(f, 0, -1, 0, 0, 0);  // no row
  Row(f, 21, -1, 0, 400, 350);
  Row(f, 1002, -1, 123, 5, 6);
  // The pane takes its rows from the current trace, so this must be set before CreatePage fills
  // the list.
  AppContext::Get().currentTrace = f;
  CPassFailTablePane pane;
  ASSERT_TRUE(pane.CreatePage(nullptr));
  const QTreeWidget* list = pane.List();
  ASSERT_EQ(list->topLevelItemCount(), 3);
  EXPECT_EQ(list->headerItem()->text(3).toStdString(), "Local (km)");
  auto cells = [list](int i) {
    std::vector<std::string> out;
    for (int c = 0; c < 8; ++c) out.push_back(list->topLevelItem(i)->text(c).toStdString());
    return out;
  };
  EXPECT_EQ(cells(0), (std::vector<std::string>{"trace1.sor", "1", "Perda de evento", "2.000", "0.350",
                                                 "0.200", "dB", "2"}));
  EXPECT_EQ(cells(1), (std::vector<std::string>{"trace1.sor", "3", "Atenuação", "0.000", "0.350", "0.400",
                                                 "dB/km", ""}));
  // This kind shows just its reason; the position, limit and value given above are left blank.
  EXPECT_EQ(cells(2), (std::vector<std::string>{"trace1.sor", "4", "Sem eventos!", "", "", "", "", ""}));
  pane.Copy();
  // The copied text begins with the first row, without a heading line. Adding 2 keeps the line end
  // in the comparison.
  EXPECT_EQ(host_.clipboard.substr(0, host_.clipboard.find("\r\n") + 2),
            Format("%-30s\t%4s\t%-20s\t%11s\t%10s\t%10s\t%5s\t%4s\r\n", "trace1.sor", "1", "Perda de evento",
                   "2.000", "0.350", "0.200", "dB", "2"));
  // The accented reason is padded by its single-byte length.
  const std::string second = host_.clipboard.substr(host_.clipboard.find("\r\n") + 2);
  // The reason has 9 letters but 11 bytes in UTF-8. Padding it to 20 by its single-byte length
  // needs 11 blanks; counting UTF-8 bytes would give 9 and shift the columns after it.
  EXPECT_EQ(second.substr(0, second.find("\r\n")),
            "trace1.sor                    \t   3\tAtenuação           \t      0.000\t     0.350\t     0.400\tdB/km\t    ");
  EXPECT_EQ(pane.ImageCount(), 1);
}

TEST_F(GridsListPages, TestTableSortingAndSavedColumns) {
  CKLFile* f = AddBuiltFile("t.sor", {{1000000, 2}});
  // The three rows lie at 3, 1 and 2 km with values 0.100, 0.300 and 0.200, so sorting by location
  // and sorting by value give different orders.
  Row(f, 10, -1, 3000000, 0, 100);
  Row(f, 12, -1, 1000000, 0, 300);
  Row(f, 24, -1, 2000000, 0, 200);
  AppContext::Get().currentTrace = f;
  auto numbers = [](const CPassFailTablePane& pane) {
    std::string out;
    for (int i = 0; i < pane.List()->topLevelItemCount(); ++i)
      out += pane.List()->topLevelItem(i)->text(1).toStdString();
    return out;
  };
  {
    CPassFailTablePane pane;
    ASSERT_TRUE(pane.CreatePage(nullptr));
    EXPECT_EQ(numbers(pane), "123");
    pane.OnColumnClick(3);  // by location
    // Ascending by location is 1 km, 2 km, 3 km, which are rows 2, 3 and 1.
    EXPECT_EQ(numbers(pane), "231");
    pane.OnColumnClick(3);  // again: reversed
    EXPECT_EQ(numbers(pane), "132");
    pane.OnColumnClick(4);  // another column: ascending
    EXPECT_EQ(numbers(pane), "132");
    // Ascending by value gives the same order, 132, as the reversed location sort before it, so
    // the flag is checked to show that the direction was really reset.
    EXPECT_EQ(pane.reverseSort, 0);
    QHeaderView* header = pane.List()->header();
    // moveSection works with places on screen, so logical column 3 is first turned into its
    // current place.
    header->moveSection(header->visualIndex(3), 0);
    header->resizeSection(2, 150);
    // The column order and the sorted column are stored by the time this returns; the profile is
    // read next.
    pane.OnDestroy();
  }
  // The text lists logical column numbers from left to right, three digits each, so the moved
  // column 3 comes first.
  EXPECT_EQ(Profile::App().GetString("PassFailTable", "Column Order Array", ""), "003 000 001 002 004 005 006 007");
  EXPECT_EQ(Profile::App().GetInt("PassFailTable", "SortedColumn", -1), 4);
  CPassFailTablePane again;
  ASSERT_TRUE(again.CreatePage(nullptr));
  EXPECT_EQ(again.List()->header()->visualIndex(3), 0);
  EXPECT_EQ(again.List()->header()->sectionSize(2), 150);
  EXPECT_EQ(numbers(again), "132");  // sorted by value, as stored
  // A stored order that does not name each column once is not applied.
  Profile::App().WriteString("PassFailTable", "Column Order Array", "009 000 001 002 004 005 006 007");
  // The table has eight columns, 0 to 7, so 12 names none of them; the page must still open with
  // such a setting.
  Profile::App().WriteInt("PassFailTable", "SortedColumn", 12);
  CPassFailTablePane third;
  ASSERT_TRUE(third.CreatePage(nullptr));
  // The stored order has 9 in place of 3, so the whole order is dropped and column 3 stands at its
  // default place.
  EXPECT_EQ(third.List()->header()->visualIndex(3), 3);
}

TEST_F(GridsListPages, TestTableClickGoesToTheEvent) {
  CKLFile* f = AddBuiltFile("t.sor", {{1000000, 2}, {2000000, 2}});
  Row(f, 10, 1, 2000000, 200, 350);
  // The plot and the event table get different numbers, so the recorded calls reveal which of the
  // two was passed on.
  f->plotId = 2;
  f->eventTableIndex = 5;
  AppContext::Get().currentTrace = f;
  CPassFailTablePane pane;
  ASSERT_TRUE(pane.CreatePage(nullptr));
  // OnItemClick works from the selected item, so one is selected before it is called.
  pane.List()->topLevelItem(0)->setSelected(true);
  pane.OnItemClick();
  EXPECT_TRUE(host_.calls.empty());  // without the controls nothing happens
  host_.controls = true;
  pane.OnItemClick();
  // The event table's slot of the trace (5), not the plot's (2).
  EXPECT_EQ(host_.calls, (std::vector<std::string>{"MoveMarkerToEvent -1 5 1", "HighlightClosestEvent 5 0 2"}));
}

TEST_F(GridsListPages, DuplicatesByMeasurementTime) {
  // The page object is made before the search runs. Once the page is destroyed, the search has no
  // map to fill and returns false, as the end of this test shows.
  CDuplicateFilesTabView page;
  const uint32_t t1 = 1592094230, t2 = 1600000000;
  // Files 0, 3 and 6 share t1, and files 1 and 4 share t2. The two zeros are equal as well but
  // mean no known time and are not paired, so five files are listed, which with the heading makes
  // six rows.
  const uint32_t stamps[] = {t1, t2, 0, t1, t2, 0, t1};
  std::vector<CKLFile*> files;
  for (size_t i = 0; i < std::size(stamps); ++i) {
    files.push_back(AddBuiltFile(Format("f%zu.sor", i), {{1000, 2}}));
    files.back()->traceInfo.TimeDate = stamps[i];
  }
  ASSERT_TRUE(CDuplicateFilesTabView::FindDuplicateTraceFiles());
  EXPECT_TRUE(host_.GetAppFlag(CGridHost::kDuplicatesFound));
  // Without a window the page asks the view to rebuild its pages.
  page.Refresh();
  EXPECT_EQ(host_.updates.back().first, 0x80000000u);
  ASSERT_TRUE(page.CreatePage(nullptr));
  page.Refresh();
  // A refresh with a window takes up the result and clears the flag that the search had raised.
  EXPECT_FALSE(host_.GetAppFlag(CGridHost::kDuplicatesFound));
  const otdr::ui::FlexGrid* g = page.Grid();
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->GetRows(), 6);
  EXPECT_EQ(g->GetCols(), 4);
  EXPECT_EQ(g->GetTextMatrix(0, 2).toStdString(), "Medição em:");
  // Time texts in their character order ("Sun Jun ..." before "Sun Sep ..."), files in the
  // project's order within each.
  const char* names[] = {"f0.sor", "f3.sor", "f6.sor", "f1.sor", "f4.sor"};
  // Row 0 holds the headings, so data row k belongs to names[k - 1].
  for (int k = 1; k <= 5; ++k) {
    EXPECT_EQ(g->GetTextMatrix(k, 0).toStdString(), std::to_string(k));
    EXPECT_EQ(g->GetTextMatrix(k, 1).toStdString(), Path(names[k - 1]));
    EXPECT_EQ(g->GetTextMatrix(k, 3).toStdString(), "0");  // no such file
    EXPECT_EQ(g->GetCell(otdr::ui::flexcpBackColor, k, 2).toUInt(), 0x00FFFFu);
  }
  // This is t1 written out in UTC, so the expected text does not depend on the time zone of the
  // machine.
  EXPECT_EQ(g->GetTextMatrix(1, 2).toStdString(), "Sun Jun 14 00:23:50 2020");
  EXPECT_EQ(g->GetCell(otdr::ui::flexcpBackColor, 0, 0).toUInt(), 0x00FFFFu);
  EXPECT_EQ(host_.TableFrameCaption(), "Arquivos duplicados");
  // A search without duplicates leaves the page as it was.
  for (CKLFile* f : files) f->traceInfo.TimeDate = 0;
  // True means that the search ran, not that it found something; HasNewResult tells whether there
  // is a new list to show.
  ASSERT_TRUE(CDuplicateFilesTabView::FindDuplicateTraceFiles());
  EXPECT_FALSE(CDuplicateFilesTabView::HasNewResult());
  page.Refresh();
  // The same grid pointer is still in use after the second refresh, and its six rows are those of
  // the first search.
  EXPECT_EQ(g->GetRows(), 6);
  page.OnDestroy();
  EXPECT_EQ(CDuplicateFilesTabView::Duplicates(), nullptr);
  EXPECT_FALSE(CDuplicateFilesTabView::FindDuplicateTraceFiles());  // the map is gone
}

TEST_F(GridsListPages, DuplicateRealFilesShowTheirChecksums) {
  const std::string a = TraceCopy("anritsu-mt9085.sor", "a.sor");
  if (a.empty()) GTEST_SKIP() << "test trace anritsu-mt9085.sor is absent";
  // The added landmark changes the file's contents but not its measurement time, so the copies
  // still count as duplicates while their checksums differ.
  const std::string b = TraceCopy("anritsu-mt9085.sor", "b.sor",
                                  [](OTDRHANDLE h) { OTDRSetLandmark(h, nullptr, 2000000, "Poste"); });
  AddFile(a, "A", 1);
  AddFile(b, "A", 2);
  CDuplicateFilesTabView page;
  ASSERT_TRUE(page.CreatePage(nullptr));
  ASSERT_TRUE(CDuplicateFilesTabView::FindDuplicateTraceFiles());
  page.Refresh();
  const otdr::ui::FlexGrid* g = page.Grid();
  ASSERT_EQ(g->GetRows(), 3);
  // The column shows the library's checksum of the file on disk as a decimal number, in the
  // project's file order.
  EXPECT_EQ(g->GetTextMatrix(1, 3).toStdString(), std::to_string(OTDRCalculateFileCRC(a.c_str())));
  EXPECT_EQ(g->GetTextMatrix(2, 3).toStdString(), std::to_string(OTDRCalculateFileCRC(b.c_str())));
  EXPECT_NE(g->GetTextMatrix(1, 3), g->GetTextMatrix(2, 3));
  // Without an active project there are no files to compare, and the search reports false even
  // though the page still exists.
  AppContext::Get().activeProject = nullptr;
  EXPECT_FALSE(CDuplicateFilesTabView::FindDuplicateTraceFiles());
}

} // namespace
} // namespace kalviro
