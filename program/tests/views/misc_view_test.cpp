// The misc views: the list panes with a real trace, their copies, the page switches and the
// project statistics.
#include "tests/views/ViewsFixture.h"
#include "model/Project.h"
#include "base/StrUtil.h"
#include "base/StringTable.h"
#include "widgets/Clipboard.h"
#include "viewbase/ViewHints.h"

using namespace kalviro;

using MiscViewTest = ViewsFixture;

// With no file open the three panes have no rows at all, not rows with blank cells. A running
// measurement is the exception: it alone gives the parameters pane two rows, with the message in
// the second.
TEST_F(MiscViewTest, PanesStayEmptyWithoutTraces) {
  StartViews();
  Update(HINT_ALL);
  for (bool a : {true, false}) {
    EXPECT_EQ(Misc(a)->Parameters().RowCount(), 0);
    EXPECT_EQ(Misc(a)->MarkerInfo().RowCount(), 0);
    EXPECT_EQ(Misc(a)->FibreSummary().RowCount(), 0);
  }
  app->m_bMeasuring = true;
  Update(HINT_REFRESH_PARAMETERS);
  ASSERT_EQ(Misc(true)->Parameters().RowCount(), 2);
  EXPECT_EQ(Misc(true)->Parameters().CellText(1, 0), "Medição em andamento");
  app->m_bMeasuring = false;
}

TEST_F(MiscViewTest, ParametersAndFibreSummaryOfTheCurrentTrace) {
  StartViews();
  OPEN_OR_SKIP(files, {"noyes-ofl280-1550.sor"});
  CParametersPane& parameters = Misc(true)->Parameters();
  ASSERT_EQ(parameters.RowCount(), 10);
  EXPECT_EQ(parameters.CellText(0, 0), "Medido(mm/dd/aa):");
  EXPECT_NE(parameters.CellText(3, 1).find("1550"), std::string::npos);
  EXPECT_EQ(parameters.CellText(9, 0), "Desvio horizontal:");
  parameters.Copy();
  const std::string copied = Clipboard::GetText();
  // rfind from position 0 can match only at the very start, so this is a starts-with test. The
  // label is padded to 25 columns: "Medido(mm/dd/aa):" has 17 characters and gets 8 blanks before
  // the colon.
  EXPECT_EQ(copied.rfind(Format("%-25s: ", parameters.CellText(0, 0).c_str()), 0), 0u);
  // Ten rows and nine line breaks: a break stands between rows, none after the last.
  EXPECT_EQ(std::count(copied.begin(), copied.end(), '\n'), 9);

  CFibreSummaryPane& fibre = Misc(false)->FibreSummary();
  ASSERT_EQ(fibre.RowCount(), 5);
  // The count is right-aligned in seven columns, so the blanks are part of the expected text: 5
  // would read as six blanks and a 5.
  EXPECT_EQ(fibre.CellText(4, 1), Format("%7d", Events().GetNumberOfEventItems(0, 0)));
  EXPECT_FALSE(fibre.Texts()[0].empty());

  // A clipboard that cannot be opened: the message.
  Clipboard::SetBusy(true);
  fibre.Copy();
  // Released before the checks, because a failing ASSERT returns at once and would leave the
  // clipboard busy.
  Clipboard::SetBusy(false);
  ASSERT_FALSE(prompts.boxes.empty());
  EXPECT_EQ(prompts.boxes.back().stringId, 300);
  EXPECT_EQ(prompts.boxes.back().helpId, 200018);
}

// A trace whose stored scatter coefficient is damaged: the pane says the analysis takes the
// usual one; a normal one shows its value alone.
TEST_F(MiscViewTest, ParametersSayWhenTheUsualScatterCoefficientIsUsed) {
  StartViews();
  OPEN_OR_SKIP(files, {"noyes-ofl280-1550.sor"});
  CParametersPane& parameters = Misc(true)->Parameters();
  ASSERT_EQ(parameters.RowCount(), 10);
  // The checks below use the fixed row 5, so its label is pinned first.
  ASSERT_EQ(parameters.CellText(5, 0), LoadStr(623));
  const std::string note = Format(LoadStr(IDS_USUAL_SCATTER_COEF).c_str(), 51.7);
  EXPECT_EQ(parameters.CellText(5, 1).find(note), std::string::npos) << parameters.CellText(5, 1);
  // The values are changed in memory only, and the file on disk keeps its own. The expected 51.7
  // belongs to 1550, so the wavelength is set along with the coefficient.
  files[0]->parameters.WaveLength = 1550;
  files[0]->parameters.ScatterCoeff = -50000;
  Update(HINT_ALL);
  ASSERT_EQ(parameters.RowCount(), 10);
  // The stored number is in thousandths: -50000 shows as -50.00. The damaged value stays visible,
  // with the note behind it.
  EXPECT_EQ(parameters.CellText(5, 1), "-50.00 dB " + note);
  parameters.Copy();
  EXPECT_NE(Clipboard::GetText().find(note), std::string::npos);
}

TEST_F(MiscViewTest, SwitchingPagesRenumbersTheTabs) {
  StartViews();
  CMiscView* view = Misc(true);
  ASSERT_EQ(view->Tabs()->GetItemCount(), 5);
  // Page 0 goes and the later tabs move up by one: the marker page from 1 to 0, the statistics
  // from 4 to 3.
  view->TogglePage(0);
  ASSERT_EQ(view->Tabs()->GetItemCount(), 4);
  EXPECT_FALSE(view->Parameters().HasWindow());
  EXPECT_EQ(view->MarkerInfo().tabIndex, 0);
  EXPECT_EQ(view->ProjectStats().tabIndex, 3);
  // The profile holds the page's id, not its tab position, which shifts with each switch.
  EXPECT_EQ(profile().GetInt("MiscViewA", "CurrentTab", -1), view->CurrentPage()->pageId);
  view->TogglePage(0);
  // A page switched on again is appended as the last tab, not put back at 0, and becomes the
  // current one.
  EXPECT_EQ(view->Parameters().tabIndex, 4);
  EXPECT_EQ(view->CurrentPage(), &view->Parameters());
  std::vector<PaneMenuEntry> menu = view->PageMenuEntries();
  ASSERT_EQ(menu.size(), 5u);
  EXPECT_EQ(menu[3].text, "Visão geral do traço");
  view->DoCommand(107);
  // The entries are fetched anew, since the vector above is an earlier copy. The menu keeps the
  // order of the pages: the marker page is entry 1 although its tab stood at 0.
  EXPECT_FALSE(view->PageMenuEntries()[1].checked);
  Stop();
  // The default of -1 tells a missing key from a saved 0.
  EXPECT_EQ(profile().GetInt("MiscViewA", "Marker Tab", -1), 0);
  EXPECT_EQ(profile().GetInt("MiscViewA", "Parameters Tab", -1), 1);
}

TEST_F(MiscViewTest, AViewStartsWithoutItsSwitchedOffPage) {
  // Written before the views start, as the view reads its pages then. The section name limits it
  // to the second view; the first keeps five tabs.
  profile().WriteInt("MiscViewB", "Marker Tab", 0);
  StartViews();
  EXPECT_EQ(Misc(false)->Tabs()->GetItemCount(), 4);
  EXPECT_EQ(Misc(true)->Tabs()->GetItemCount(), 5);
  // A refresh meant for the marker page must not bring its window into being.
  Update(HINT_REFRESH_MARKER);
  EXPECT_FALSE(Misc(false)->MarkerInfo().HasWindow());
}

TEST_F(MiscViewTest, ProjectStatisticsCountTheActiveProject) {
  StartViews();
  OPEN_OR_SKIP(files, {"noyes-ofl280-1550.sor", "hp-e6000-rev1.sor", "exfo-maxtester730c.sor"});
  // Taken out of the graph view only: the project and the table view still count 3, the graph view
  // 2.
  Graph()->RemoveTraceFile(files[0]);
  Update(HINT_REFRESH_PROJECT_STATS);
  CProjStatsPane& stats = Misc(true)->ProjectStats();
  ASSERT_EQ(stats.RowCount(), CProjStatsPane::kRows);
  EXPECT_EQ(stats.Count(0, 1), 3);
  EXPECT_EQ(stats.Count(4, 1), 2);  // graph view
  EXPECT_EQ(stats.Count(8, 1), 3);  // table view
  EXPECT_EQ(stats.ColumnTitle(0), Format("%dnm", files[0]->parameters.WaveLength));
  // Only a bound, as the split over the columns depends on the wavelengths in the files.
  EXPECT_EQ(stats.Count(0, 2) + stats.Count(0, 3) <= 3, true);
  EXPECT_EQ(stats.CellText(4, 0), "Exibição de gráfico");
  EXPECT_EQ(stats.CellText(0, 1), "3");
}
