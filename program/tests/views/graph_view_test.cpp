// The graph view with real traces: plot slots, the shown-files list, the current trace, the
// overview plots, hints, display settings, placement and the vertical spread.
#include <QDir>
#include <QMdiSubWindow>

#include "tests/views/ViewsFixture.h"
#include "model/Project.h"
#include "model/AppContext.h"
#include "base/StrUtil.h"
#include "app/ChildFrame.h"
#include "app/MainFrame.h"
#include "app/OtdrDoc.h"
#include "viewbase/ViewHints.h"

using namespace kalviro;

namespace {

// The order matters to the tests: the file opened last becomes the current one and heads the list
// of shown files.
const std::vector<std::string> kThree = {"noyes-ofl280-1550.sor", "hp-e6000-rev1.sor",
                                         "exfo-maxtester730c.sor"};

// An overview is meant to hold just the current trace, so a missing plot or a count other than one
// gives an empty name, which matches no file path.
QString OverviewName(int which) {
  CSweeplotX* ov = OverviewPlot(which);
  return ov && ov->GetTraceCount() == 1 ? ov->GetTraceNameByIndex(0) : QString();
}

} // namespace

using GraphViewTest = ViewsFixture;

TEST_F(GraphViewTest, ShowsOpenedTracesInPlotAndOverviews) {
  StartViews();
  OPEN_OR_SKIP(files, kThree);
  EXPECT_EQ(Plot().GetTraceCount(), 3);
  for (CKLFile* f : files) {
    EXPECT_TRUE(f->inGraphView);
    // The file's plotId is the index of its slot in the plot, and the slot's name is the path;
    // comparing the two shows that files and slots have not been mixed up.
    EXPECT_EQ(Plot().GetTraceNameByIndex(static_cast<int16_t>(f->plotId)).toStdString(), f->path);
  }
  EXPECT_EQ(Paths(Graph()), (std::vector<std::string>{files[2]->path, files[1]->path, files[0]->path}));
  EXPECT_EQ(Current(), files[2]);
  EXPECT_EQ(Plot().GetCurrentTraceIndex(), files[2]->plotId);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(OverviewName(i).toStdString(), files[2]->path);
}

// Adding a file again must not take a second slot. It moves to the front of the list and becomes
// current in the plot and in the overviews.
TEST_F(GraphViewTest, ShowingAShownFileOnlyMakesItCurrent) {
  StartViews();
  OPEN_OR_SKIP(files, kThree);
  ASSERT_TRUE(Graph()->AddTraceFile(files[0]));
  EXPECT_EQ(Plot().GetTraceCount(), 3);
  EXPECT_EQ(Current(), files[0]);
  EXPECT_EQ(Graph()->FirstTraceFile(), files[0]);
  EXPECT_EQ(Plot().GetCurrentTraceIndex(), files[0]->plotId);
  EXPECT_EQ(OverviewName(0).toStdString(), files[0]->path);
}

TEST_F(GraphViewTest, RemovingFilesFindsTheSlotsAgain) {
  StartViews();
  OPEN_OR_SKIP(files, kThree);
  // The middle slot: the later ones move and are found again by path.
  ASSERT_TRUE(Graph()->RemoveTraceFile(files[1]));
  // A file that is no longer shown is reported as not removed.
  EXPECT_FALSE(Graph()->RemoveTraceFile(files[1]));
  EXPECT_EQ(files[1]->plotId, -1);
  EXPECT_FALSE(files[1]->inGraphView);
  EXPECT_EQ(Plot().GetTraceCount(), 2);
  for (CKLFile* f : {files[0], files[2]})
    EXPECT_EQ(Plot().GetTraceNameByIndex(static_cast<int16_t>(f->plotId)).toStdString(), f->path);
  // The current file: the one shown most recently becomes current everywhere.
  ASSERT_TRUE(Graph()->AddTraceFile(files[0]));
  // The file was just added again and so stood in front of files[2]; with it gone, files[2] is the
  // next in the list and becomes current.
  ASSERT_TRUE(Graph()->RemoveTraceFile(files[0]));
  EXPECT_EQ(Current(), files[2]);
  EXPECT_EQ(Plot().GetCurrentTraceIndex(), files[2]->plotId);
  EXPECT_EQ(OverviewName(1).toStdString(), files[2]->path);
  // All of them.
  ASSERT_TRUE(Graph()->RemoveAllTraceFiles());
  // With nothing shown there is nothing to remove, and the result says so.
  EXPECT_FALSE(Graph()->RemoveAllTraceFiles());
  EXPECT_EQ(Plot().GetTraceCount(), 0);
  EXPECT_EQ(Current(), nullptr);
  EXPECT_TRUE(OverviewName(0).isEmpty());
}

TEST_F(GraphViewTest, ActivationHintsBringPagesForward) {
  StartViews();
  CMainFrame* main = app->Frame();
  // The hint is 0 in this test, so the views get the activation part alone.
  Update(0, ACTIVATE_TABLE_FIRST);
  EXPECT_EQ(main->MDIGetActive(), Table()->GetParentFrame());
  EXPECT_EQ(Table()->CurrentPage(), &Table()->EventTablePage());
  Update(0, ACTIVATE_GRAPH_TRACE);
  EXPECT_EQ(main->MDIGetActive(), Graph()->GetParentFrame());
  EXPECT_EQ(Graph()->CurrentPage(), &Graph()->PlotPage());
  // A page that is not placed selects nothing.
  Update(0, ACTIVATE_GRAPH_FM);
  EXPECT_EQ(Graph()->CurrentTab(), 0);
  // The activation values are bits counted from the first page: shifted by 3 it picks the page
  // with index 3, the number then found in the settings.
  Update(0, ACTIVATE_MISC_A_FIRST << 3);
  EXPECT_EQ(Misc(true)->CurrentPage(), &Misc(true)->Overview());
  EXPECT_EQ(profile().GetInt("MiscViewA", "CurrentTab", -1), 3);
  Update(0, ACTIVATE_MISC_B_FIRST << 1);
  EXPECT_EQ(Misc(false)->CurrentPage(), &Misc(false)->MarkerInfo());
  // Both small views receive the same update, and a bit meant for B must leave the page of A
  // alone.
  EXPECT_EQ(Misc(true)->CurrentPage(), &Misc(true)->Overview());
}

TEST_F(GraphViewTest, RefreshHintAppliesDisplaySettings) {
  StartViews();
  OPEN_OR_SKIP(files, {"noyes-ofl280-1550.sor"});
  app->m_bGrid = false;
  app->m_bDottedTrace = true;
  app->m_nCurrentTraceThickness = 5;
  app->Doc()->m_bCoupledMarkers = true;
  // The settings above are plain fields; this hint is what carries them to the plot and to the
  // overview.
  Update(HINT_REFRESH_GRAPH_OTDR);
  EXPECT_EQ(Plot().GetGrid(), 0);
  EXPECT_EQ(Plot().GetDotted(), 1);
  EXPECT_EQ(Plot().GetCurrentTraceHighlighted(), 5);
  EXPECT_EQ(Plot().IsMarkerLocked(), 1);
  EXPECT_EQ(OverviewPlot(0)->IsMarkerLocked(), 1);
}

TEST_F(GraphViewTest, PlotSettingsAreReadAndWrittenWithoutSection) {
  // Written before the start, because the program reads them while it comes up. A stored thickness
  // of 11 is not taken over: the program runs with 2 and writes 2 back when it stops.
  profile().WriteInt("", "CurrentTraceThickness", 11);
  profile().WriteInt("", "Grid", 0);
  StartViews();
  EXPECT_EQ(app->m_nCurrentTraceThickness, 2);
  EXPECT_EQ(Plot().GetGrid(), 0);
  EXPECT_EQ(Plot().GetCurrentTraceHighlighted(), 2);
  app->m_bEventBar = false;
  // The settings are written on the way out, so the profile is read after this call.
  Stop();
  EXPECT_EQ(profile().GetInt("", "EventBar", -1), 0);
  EXPECT_EQ(profile().GetInt("", "CurrentTraceThickness", -1), 2);
  EXPECT_EQ(profile().GetInt("", "ZoomLoadFromView", -1), 1);
}

TEST_F(GraphViewTest, PlacementComesFromTheSettings) {
  // A saved layout: the program does not arrange the windows at start.
  profile().WriteInt("Mainframe", "WindowPosSaved", 1);
  // The four numbers are left, top, right and bottom: 602 - 402 gives the width 200 and 178 - 89
  // the height 89.
  profile().WriteString("Graph View", "Rect", "0402 0089 0602 0178");
  // Started directly and not through StartViews, which would arrange the windows and overwrite the
  // saved placement.
  ASSERT_TRUE(Start());
  ASSERT_NE(Graph(), nullptr);
  EXPECT_EQ(Graph()->GetParentFrame()->geometry(), QRect(402, 89, 200, 89));
  Graph()->GetParentFrame()->setGeometry(10, 20, 300, 200);
  Update(HINT_SAVE_PLACEMENT);
  // Right and bottom are sums again, 10 + 300 and 20 + 200, each padded to four digits.
  EXPECT_EQ(profile().GetString("Graph View", "Rect"), "0010 0020 0310 0220");
  EXPECT_EQ(profile().GetInt("Graph View", "Max", -1), 0);
  EXPECT_EQ(profile().GetInt("Graph View", "Icon", -1), 0);
}

TEST_F(GraphViewTest, SpreadPlacesTracesAroundTheMiddleOne) {
  StartViews();
  OPEN_OR_SKIP(files, {"noyes-ofl280-1550.sor", "hp-e6000-rev1.sor", "exfo-maxtester730c.sor",
                       "anritsu-mt9085.sor"});
  const double level = AToF(Trim(Plot().GetZoomStateStr().toStdString()));
  ASSERT_GT(level, 0);
  ShiftTraces(true);
  // Twice the zoom level in thousandths, shared among the four traces. A level of 5 gives a step
  // of 2500 and the offsets -5000, -2500, 0 and 2500, so the third trace stays where it is.
  const int32_t step = static_cast<int32_t>(level * 1000) * 2 / 4;
  for (int16_t i = 0; i < 4; ++i) EXPECT_EQ(Plot().GetVerticalOffset(i), (i - 2) * step) << i;
  ShiftTraces(false);
  for (int16_t i = 0; i < 4; ++i) EXPECT_EQ(Plot().GetVerticalOffset(i), 0);
}

// The end is rounded up in steps of the value's leading digit and lies beyond the farthest point:
// 12345678 goes to 20000000, and 100000, already a round number, still goes on to 200000. An empty
// range gets 5000. The pair 4499 and 4500 marks the place where the result jumps from 5000 to
// 6000.
TEST(GraphViewSpread, ZoomEndRoundsTheFarthestEndUp) {
  struct Case {
    int64_t farthest;
    int32_t end;
  };
  for (const Case& c : {Case{12345678, 20000000}, Case{4500, 6000}, Case{4499, 5000}, Case{0, 5000},
                        Case{99999, 110000}, Case{100000, 200000}})
    EXPECT_EQ(SpreadZoomEnd(c.farthest), c.end) << c.farthest;
}

TEST_F(GraphViewTest, AFileDeletedWhileShownLeavesBothViews) {
  StartViews();
  OPEN_OR_SKIP(files, {"noyes-ofl280-1550.sor", "hp-e6000-rev1.sor"});
  CProject* project = files[0]->owner;
  // The file is taken out of its project before it is deleted, so the project does not keep a
  // pointer to freed memory. The views are not told by the test: the deletion itself must take the
  // trace out of both.
  std::erase(project->files, files[0]);
  delete files[0];
  EXPECT_EQ(Graph()->GetTraceFileCount(), 1);
  EXPECT_EQ(Plot().GetTraceCount(), 1);
  // The remaining file moves down to index 0 in the plot and in the event table.
  EXPECT_EQ(files[1]->plotId, 0);
  EXPECT_EQ(Table()->GetTraceFileCount(), 1);
  EXPECT_EQ(Events().GetTraceCount(), 1);
  EXPECT_EQ(files[1]->eventTableIndex, 0);
}

// Every real trace opened alone shows both default markers on the trace, short ones included.
TEST_F(GraphViewTest, DefaultMarkersStandInsideEveryRealTrace) {
  StartViews();
  const QDir folder(QStringLiteral(OTDR_TESTDATA_DIR "/sor"));
  const QStringList names = folder.entryList({"*.sor", "*.SOR", "*.trc"}, QDir::Files);
  if (names.isEmpty()) GTEST_SKIP() << "test traces absent in " OTDR_TESTDATA_DIR;
  for (const QString& name : names) {
    SCOPED_TRACE(name.toStdString());
    const std::vector<CKLFile*> files = Open({name.toStdString()});
    ASSERT_EQ(files.size(), 1u) << "the real file must load";
    const CKLFile* f = files[0];
    // The limits come from the trace itself, so a short trace has to pull its default markers in.
    const int32_t start = f->parameters.StartValue, stop = f->parameters.StopValue;
    // The value 1 stands for marker A and 0 for marker B.
    for (int32_t isA : {1, 0}) {
      const int32_t position = Plot().GetMarkerPosition(isA);
      EXPECT_GE(position, start) << (isA ? "A" : "B");
      EXPECT_LE(position, stop) << (isA ? "A" : "B");
    }
    EXPECT_LT(Plot().GetMarkerPosition(1), Plot().GetMarkerPosition(0)) << "A before B";
    // Emptied after each file, so that the next one is again opened alone and gets its markers
    // from its own range.
    ASSERT_TRUE(Graph()->RemoveAllTraceFiles());
  }
}
