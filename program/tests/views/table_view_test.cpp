// The table view with real traces: the event table control's slots and rows, the shown-files
// list, the pane's saved settings, WM_SELECT_EVENT and the two ways to an event in the plot.
#include "tests/views/ViewsFixture.h"
#include "app/OtdrDoc.h"
#include "viewbase/ViewHints.h"

using namespace kalviro;

using TableViewTest = ViewsFixture;

TEST_F(TableViewTest, EventTableListsTheEventsOfTheCurrentTrace) {
  StartViews();
  OPEN_OR_SKIP(files, {"hp-e6000-rev1.sor"});
  CKLFile* f = files[0];
  EXPECT_TRUE(f->inTableView);
  EXPECT_EQ(f->eventTableIndex, 0);
  EXPECT_EQ(Events().GetTraceCount(), 1);
  EXPECT_EQ(Events().GetTraceNameByIndex(0).toStdString(), f->path);
  // Guards the loop below, which would pass without a single check on an empty table.
  ASSERT_GT(f->entryCount, 0);
  EXPECT_EQ(Events().GetEventLineCount(), f->entryCount);
  // The control numbers its events in the order of the file's own entries, so an entry's index can
  // be used in both.
  for (int16_t i = 0; i < f->entryCount; ++i)
    EXPECT_EQ(Events().GetEventPosition(0, i), f->eventTable.Entries[i].Position) << i;
  EXPECT_EQ(Table()->FirstTraceFile(), f);
  EXPECT_EQ(Table()->GetParentFrame()->windowTitle().contains("Tabela de eventos"), true);
}

TEST_F(TableViewTest, RemovingAFileFindsTheOtherSlotsByPath) {
  StartViews();
  OPEN_OR_SKIP(files, {"noyes-ofl280-1550.sor", "hp-e6000-rev1.sor", "exfo-maxtester730c.sor"});
  EXPECT_EQ(Events().GetTraceCount(), 3);
  // The view lists the newest file first, while the control's slots follow the order of opening:
  // files[0] is last here but has slot 0. The two orders must not be mixed up.
  EXPECT_EQ(Paths(Table()), (std::vector<std::string>{files[2]->path, files[1]->path, files[0]->path}));
  ASSERT_TRUE(Table()->RemoveTraceFile(files[0]));
  EXPECT_FALSE(files[0]->inTableView);
  EXPECT_EQ(files[0]->eventTableIndex, -1);
  // The control closes the gap, so each later slot moves down by one: 1 to 0 and 2 to 1. The index
  // kept in each file has to follow, or it would point at another file's trace; the removed file
  // gets -1.
  EXPECT_EQ(files[1]->eventTableIndex, 0);
  EXPECT_EQ(files[2]->eventTableIndex, 1);
  EXPECT_EQ(Events().GetTraceNameByIndex(1).toStdString(), files[2]->path);
  ASSERT_TRUE(Table()->RemoveAllTraceFiles());
  // The result tells whether there was anything to remove, so a second call on the empty view is
  // false.
  EXPECT_FALSE(Table()->RemoveAllTraceFiles());
  EXPECT_EQ(Events().GetTraceCount(), 0);
}

TEST_F(TableViewTest, PaneSettingsAreRestoredAndSaved) {
  // The settings have to be in the profile before the views start, since the pane reads them then.
  // The text holds the column and the direction, each padded to six digits: column 7, not
  // ascending.
  profile().WriteString("EventTable", "Sorting", "000007 000000");
  profile().WriteString("EventTable", "ColumnSize1", "123");
  profile().WriteString("EventTable", "ColumnSize4", "-1");
  profile().WriteInt("EventTable", "ShowAllEventTables", 1);
  StartViews();
  int16_t column = -1;
  int32_t ascending = -1;
  Events().GetSortingMethod(&column, &ascending);
  EXPECT_EQ(column, 7);
  EXPECT_EQ(ascending, 0);
  int32_t width = 0;
  Events().GetColumnSizing(0, &width);
  // The profile keys count columns from 1, the control from 0: ColumnSize1 is column 0.
  EXPECT_EQ(width, 123);
  EXPECT_TRUE(app->m_bShowAllEventTables);
  EXPECT_EQ(app->m_hEventTablePage, Table()->EventTablePage().hwnd());
  // Changed after the start, so the text read after Stop must come from the control and not be the
  // one written above.
  Events().SetSortingMethod(3, 1);
  Stop();
  EXPECT_EQ(profile().GetString("EventTable", "Sorting"), "000003 000001");
  EXPECT_EQ(profile().GetString("EventTable", "ColumnSize1"), "123");
  EXPECT_EQ(profile().GetInt("EventTable", "ShowAllEventTables", -1), 1);
}

TEST_F(TableViewTest, SelectEventMessageSelectsTheRowAtThePosition) {
  StartViews();
  OPEN_OR_SKIP(files, {"hp-e6000-rev1.sor"});
  CKLFile* f = files[0];
  ASSERT_GE(f->entryCount, 3);
  const int32_t position = f->eventTable.Entries[2].Position;
  // The message carries a position, not a row, and it need not be exact: 5 off still finds the
  // event.
  otdr::ui::SendMessage(app->m_hEventTablePage, WM_SELECT_EVENT, 0, position + 5);
  int16_t trace = -1, number = -1;
  ASSERT_GE(Events().GetSelectedItem(-1, &trace, &number), 0);
  EXPECT_EQ(trace, 0);
  // Rows count from 1 and entries from 0, so entry 2 is row 3.
  EXPECT_EQ(number, 3);  // the entry's own row
  // Nothing within 10 mm: the selection stays.
  otdr::ui::SendMessage(app->m_hEventTablePage, WM_SELECT_EVENT, 0, position + 5000);
  Events().GetSelectedItem(-1, &trace, &number);
  EXPECT_EQ(number, 3);
}

TEST_F(TableViewTest, SelectingARowMovesOrZoomsThePlot) {
  StartViews();
  OPEN_OR_SKIP(files, {"exfo-maxtester730c.sor"});
  CKLFile* f = files[0];
  ASSERT_GE(f->entryCount, 2);
  CEventTablePane& pane = Table()->EventTablePage();
  const int32_t position = Events().GetEventPosition(0, 1);
  pane.OnEventSelectionChange(1, 0, 1);
  EXPECT_EQ(Plot().GetMarkerPosition(Plot().GetActiveMarker()), position);
  EXPECT_EQ(OverviewPlot(0)->GetMarkerPosition(Plot().GetActiveMarker()), position);
  // Without the jump setting a selection moves only the markers and leaves the zoom alone.
  EXPECT_FALSE(app->Doc()->m_bZoomed);

  app->Doc()->m_bJumpToEvent = true;
  // The same selection again; only the setting differs, so the zoom is its effect.
  pane.OnEventSelectionChange(1, 0, 1);
  EXPECT_TRUE(app->Doc()->m_bZoomed);
  int32_t zoomed = 0, start = 0, stop = 0, bottom = 0, top = 0;
  Plot().GetZoomRegion(&zoomed, &start, &stop, &bottom, &top);
  EXPECT_EQ(zoomed, 1);
  // The exact borders are left open; what counts is that the event lies inside the region and that
  // the levels are in order.
  EXPECT_LE(start, position);
  EXPECT_GE(stop, position);
  EXPECT_LT(bottom, top);
  EXPECT_EQ(app->Doc()->m_zoomRegion[0], start);
}

TEST_F(TableViewTest, MenuCommandsOfTheTableGoToThePlot) {
  StartViews();
  OPEN_OR_SKIP(files, {"hp-e6000-rev1.sor"});
  // "Delete Event" in the table: the plot's delete command runs once the message arrives.
  MoveActiveMarker(Events().GetEventPosition(0, 1));
  // The answer is queued before the command, because the question comes up while the message is
  // being delivered.
  prompts.boxAnswers.push_back(IDNO);
  Table()->EventTablePage().OnMenuSelection(evtabula::ID_DELETE_EVENT, QString());
  // The table posts the command instead of sending it, so nothing is asked until the posted
  // messages are delivered.
  EXPECT_TRUE(prompts.boxes.empty());
  otdr::ui::DeliverPostedMessages();
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_EQ(prompts.boxes[0].stringId, 356);
  // The answer was No, so all five events are still there.
  EXPECT_EQ(OTDRGetNumberOfEvents(files[0]->Handle()), 5);
}

TEST_F(TableViewTest, HostsTheGridPagesInTabOrder) {
  StartViews();
  CPageTabs* tabs = Table()->Tabs();
  ASSERT_EQ(tabs->GetItemCount(), 7);
  // Each of the pages 0 to 6 sits at the tab of its own number. Page 7, the duplicates, has no tab
  // yet and gives -1.
  for (int32_t page = 0; page <= 6; ++page) EXPECT_EQ(Table()->FindTabOfPage(page), page);
  EXPECT_EQ(Table()->FindTabOfPage(7), -1);
  EXPECT_EQ(tabs->ItemText(2).toStdString(), "Grade de eventos");
  // The later bit wins.
  Update(0, ACTIVATE_TABLE_FIRST | (ACTIVATE_TABLE_FIRST << 5));
  EXPECT_EQ(Table()->CurrentPage(), &Table()->MicroBendPage(true));
  // A page that is not placed selects nothing, even after a placed one.
  Update(0, ACTIVATE_TABLE_FIRST | (ACTIVATE_TABLE_FIRST << 7));
  EXPECT_EQ(Table()->CurrentPage(), &Table()->MicroBendPage(true));

  // The duplicate files page comes only once duplicates were found.
  Update(HINT_REFRESH_DUPLICATES);
  EXPECT_EQ(tabs->GetItemCount(), 7);
  EXPECT_EQ(Table()->CurrentPage(), &Table()->MicroBendPage(true));
  app->m_bDuplicatesFound = true;
  // The tab is added and activated in the same update, so the hint has to be handled before the
  // activation bits; the other way round the page would not be found.
  Update(HINT_REFRESH_DUPLICATES, ACTIVATE_TABLE_DUPLICATES);
  EXPECT_EQ(tabs->GetItemCount(), 8);
  EXPECT_EQ(Table()->CurrentPage(), &Table()->DuplicatesPage());
}

TEST_F(TableViewTest, GridPagesReadTheShownFilesAndControls) {
  StartViews();
  OPEN_OR_SKIP(files, {"noyes-ofl280-1550.sor", "hp-e6000-rev1.sor"});
  CGridHost& host = GridHost();
  EXPECT_EQ(host.ShownFiles().size(), 2u);
  EXPECT_TRUE(host.EventTableControlExists());
  EXPECT_TRUE(host.PlotControlExists());
  EXPECT_EQ(host.GetCurrentTraceIndex(), Plot().GetCurrentTraceIndex());
  EXPECT_EQ(host.TablePage(CEventGridPane::kEventGridPage), &Table()->EventGridPage(false));
  // The host takes a file and looks up its slot by eventTableIndex, while the control wants the
  // slot itself, as a 16-bit number.
  EXPECT_EQ(host.EvtGetHorizontalOffset(files[1]), Events().GetHorizontalOffset(static_cast<int16_t>(files[1]->eventTableIndex)));
  Update(HINT_ALL);
  EXPECT_TRUE(Table()->EventGridPage(false).HasWindow());
}
