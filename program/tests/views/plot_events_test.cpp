// The graph plot's events: marker readings to the application and the marker pane (hint
// 0x400), the overview markers, zoom state, unit changes and markers kept with the trace.
#include <QKeyEvent>
#include <QTest>

#include "tests/views/ViewsFixture.h"
#include "app/OtdrDoc.h"
#include "viewbase/ViewHints.h"
#include "views/TraceDisplaySettings.h"
#include "views/TraceOverview.h"

using namespace kalviro;

using PlotEventsTest = ViewsFixture;

TEST_F(PlotEventsTest, MarkerMoveReachesTheMarkerPanesAndOverviews) {
  StartViews();
  OPEN_OR_SKIP(files, {"noyes-ofl280-1550.sor"});
  // A point inside the trace that is unlikely to coincide with a default marker place, so a match
  // below comes from this move.
  const int32_t position = (files[0]->parameters.StartValue + files[0]->parameters.StopValue) / 3;
  MoveActiveMarker(position);
  const MarkerReadings& r = Views().markers;
  EXPECT_EQ(r.activePosition, position);
  EXPECT_FALSE(r.Text(MarkerReadings::kDistance).empty());
  for (bool a : {true, false}) {
    CMarkerInfoPane& pane = Misc(a)->MarkerInfo();
    ASSERT_EQ(pane.RowCount(), 8);
    EXPECT_EQ(pane.CellText(0, 1), r.Text(MarkerReadings::kDistance));
    EXPECT_EQ(pane.CellText(7, 1), r.Text(MarkerReadings::kCumulativeLoss));
    // Plot marker 1 is A and marker 0 is B; the pane's label follows whichever is active.
    const std::string marker = Plot().GetActiveMarker() ? " A:" : " B:";
    EXPECT_EQ(pane.CellText(5, 0), "Ins. Perda em" + marker);
  }
  const int32_t active = Plot().GetActiveMarker();
  // The overviews use the same marker numbers as the graph plot, so the index needs no conversion.
  EXPECT_EQ(OverviewPlot(0)->GetMarkerPosition(active), position);
  EXPECT_EQ(OverviewPlot(1)->GetMarkerPosition(active), position);
  EXPECT_EQ(Views().previousMarker, active ? 1 : 0);
}

TEST_F(PlotEventsTest, CoupledMarkersMoveBothOverviewMarkers) {
  StartViews();
  OPEN_OR_SKIP(files, {"noyes-ofl280-1550.sor"});
  app->Doc()->m_bCoupledMarkers = true;
  const OtdrParameters& p = files[0]->parameters;
  Plot().MoveMarker(1, p.StartValue + (p.StopValue - p.StartValue) / 5);
  Plot().MoveMarker(0, p.StartValue + (p.StopValue - p.StartValue) / 2);
  // MoveMarker is called on the plot directly here, so the readings are sent by hand. One send
  // must carry both markers, not just the active one.
  Plot().SendMarkerInformation();
  for (int32_t marker : {0, 1}) EXPECT_EQ(OverviewPlot(0)->GetMarkerPosition(marker), Plot().GetMarkerPosition(marker));
}

TEST_F(PlotEventsTest, ZoomStateReachesTheDocumentAndOverviews) {
  StartViews();
  OPEN_OR_SKIP(files, {"noyes-ofl280-1550.sor"});
  CGraphPlotHost& host = Graph()->PlotPage();
  const int16_t current = Plot().GetCurrentTraceIndex();
  // The offset makes the levels of the two plots differ. Going to the overview it is subtracted:
  // 10000 - 2000 = 8000 and 30000 - 2000 = 28000. The document keeps the levels as the graph plot
  // reported them.
  Plot().SetVerticalOffsetEx(current, 2000);
  // The first argument tells which plot reports: 0 is the graph plot, 1 an overview.
  host.OnZoomStateChanged(0, 1, 1000000, 3000000, 10000, 30000);
  COtdrDoc* doc = app->Document();
  EXPECT_TRUE(doc->m_bZoomed);
  EXPECT_EQ(doc->m_zoomRegion, (std::array<int32_t, 4>{1000000, 3000000, 10000, 30000}));
  int32_t zoomed = 0, start = 0, stop = 0, bottom = 0, top = 0;
  OverviewPlot(0)->GetZoomRegion(&zoomed, &start, &stop, &bottom, &top);
  EXPECT_EQ(zoomed, 1);
  EXPECT_EQ(bottom, 8000);  // the overview has no vertical offset
  EXPECT_EQ(top, 28000);
  EXPECT_EQ(Views().ChangeMark(current), 1);
  OtdrDisplaySettings ds{};
  // Read back through the library's handle, which shows that the zoom was stored with the trace
  // and not only in the document.
  ASSERT_EQ(OTDRGetDisplaySettings(files[0]->Handle(), &ds), 0);
  EXPECT_EQ(ds.Zoomed, 1);
  EXPECT_EQ(ds.ZoomStart, 1000000);
  // A zoom reported by an overview plot changes nothing here.
  host.OnZoomStateChanged(1, 0, 0, 5, 0, 5);
  EXPECT_TRUE(doc->m_bZoomed);
  EXPECT_EQ(doc->m_zoomRegion[1], 3000000);
}

TEST_F(PlotEventsTest, OverviewZoomDragZoomsTheGraphPlot) {
  StartViews();
  OPEN_OR_SKIP(files, {"noyes-ofl280-1550.sor"});
  // The opposite direction of the test above: here the offset is added, so 5000 becomes 6500 and
  // 25000 becomes 26500.
  Plot().SetVerticalOffsetEx(Plot().GetCurrentTraceIndex(), 1500);
  Misc(true)->Overview().OnZoomStateChanged(1, 1, 2000000, 4000000, 5000, 25000);
  int32_t zoomed = 0, start = 0, stop = 0, bottom = 0, top = 0;
  Plot().GetZoomRegion(&zoomed, &start, &stop, &bottom, &top);
  EXPECT_EQ(zoomed, 1);
  EXPECT_EQ(start, 2000000);
  EXPECT_EQ(bottom, 6500);
  EXPECT_EQ(top, 26500);
  // The document keeps the levels as the overview gave them.
  EXPECT_EQ(app->Doc()->m_zoomRegion[2], 5000);
}

TEST_F(PlotEventsTest, MarkersAreKeptWithTheTraceOnlyWhenAsked) {
  StartViews();
  OPEN_OR_SKIP(files, {"noyes-ofl280-1550.sor"});
  CKLFile* f = files[0];
  const OtdrParameters& p = f->parameters;
  // Cleared first, so that a set flag can only come from the marker moves below.
  f->SetModified(false);
  app->m_bZoomFromFile = false;
  MoveActiveMarker(p.StartValue + (p.StopValue - p.StartValue) / 4);
  EXPECT_FALSE(f->IsModified());
  app->m_bZoomFromFile = true;
  // Marker 0 is moved, made active and only then sent, so the stored settings must name it as the
  // active one as well as hold its position.
  Plot().MoveMarker(0, p.StartValue + (p.StopValue - p.StartValue) / 2);
  Plot().SetActiveMarker(0);
  Plot().SendMarkerInformation();
  EXPECT_TRUE(f->IsModified());
  // Three notations for the same marker B: index 0 in the plot, 2 in the stored settings and
  // activeIsA = 0 in the record. Code that passes a marker between them has to convert.
  EXPECT_EQ(f->displaySettings.ActiveMarker, 2);
  EXPECT_EQ(f->displaySettings.MarkerB, Plot().GetMarkerPosition(0));
  CTraceDisplaySettings record;
  record.LoadFromTraceFile(f);
  EXPECT_EQ(record.activeIsA, 0);
  EXPECT_EQ(record.positionB, Plot().GetMarkerPosition(0));
}

TEST_F(PlotEventsTest, DisplaySettingsSnapshotRoundTrips) {
  StartViews();
  OPEN_OR_SKIP(files, {"exfo-maxtester730c.sor"});
  const int32_t position = Events().GetEventPosition(0, 1);
  Table()->EventTablePage().MoveMarkerToEvent(0, 0, 1);
  // The region ends at twice the event's position, which puts the event in its middle.
  Plot().SetZoomRegion(0, position * 2, 0, 40000);
  CTraceDisplaySettings before;
  before.ReadFromPlot();
  // The zoom and the marker type are disturbed after the snapshot; otherwise the comparison below
  // would hold even if ApplyToPlot did nothing.
  Plot().ZoomOutFull();
  Plot().SetMarkerType(Plot().GetActiveMarker(), 0);
  before.ApplyToPlot(false);
  CTraceDisplaySettings after;
  after.ReadFromPlot();
  EXPECT_EQ(after.zoomed, before.zoomed);
  EXPECT_EQ(after.mmStop, before.mmStop);
  EXPECT_EQ(after.activeIsA, before.activeIsA);
  EXPECT_EQ(after.markerType, before.markerType);
  EXPECT_EQ(after.positionA, before.positionA);
  EXPECT_EQ(after.positionB, before.positionB);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(after.splice[i], before.splice[i]);
  // The overview plots get plain markers at the same places.
  EXPECT_EQ(OverviewPlot(0)->IsMarkerReflex(before.activeIsA) + OverviewPlot(0)->IsMarkerSplice(before.activeIsA), 0);
  EXPECT_EQ(OverviewPlot(0)->GetMarkerPosition(1), before.positionA);
  // Default state of a trace without settings of its own.
  CTraceDisplaySettings fresh;
  fresh.Reset();
  EXPECT_EQ(fresh.positionA, 2000000);
  EXPECT_EQ(fresh.positionB, 4000000);
}

TEST_F(PlotEventsTest, UnitChangeOfThePlotReachesDocumentAndTable) {
  StartViews();
  OPEN_OR_SKIP(files, {"noyes-ofl280-1550.sor"});
  // Called as the plot would report a change by the user. The one call has to reach the document,
  // the profile, the event table and the overviews; the profile is read before the views stop, so
  // it is written at once.
  Graph()->PlotPage().OnUnitsChanged(2);
  EXPECT_EQ(app->Doc()->LengthUnit(), 2);
  EXPECT_EQ(profile().GetInt("Global Settings", "LengthUnits", -1), 2);
  EXPECT_EQ(Events().GetLengthUnits(), 2);
  EXPECT_EQ(OverviewPlot(1)->GetLengthUnits(), 2);
}

namespace {

// The text of every row of the event table control.
std::vector<std::string> TableRows(CEvtabulaX& table) {
  std::vector<std::string> rows;
  // Rows count from 1. The loop has no limit of its own and ends when the control has no text for
  // a line.
  for (int16_t line = 1;; ++line) {
    // Cleared for each row, so a cell the control leaves untouched reads as empty and not as the
    // text of the row before.
    char cells[13][evtabula::kLineTextCellSize] = {};
    char* out[13];
    for (int k = 0; k < 13; ++k) out[k] = cells[k];
    if (!table.GetEventLineText(line, out)) break;
    std::string row;
    // The separator keeps cell borders in the comparison: "ab", "c" and "a", "bc" would otherwise
    // give the same row.
    for (const auto& cell : cells) row += std::string(cell) + "|";
    rows.push_back(row);
  }
  return rows;
}

}  // namespace

TEST_F(PlotEventsTest, LandmarkDraggedOnTheEventBarMovesItsTableRow) {
  StartViews();
  OPEN_OR_SKIP(files, {"hp-e6000-rev1.sor"});
  CKLFile* f = files[0];
  // A landmark between the first two events, placed with the plot's command.
  const int32_t between = (Events().GetEventPosition(0, 1) + Events().GetEventPosition(0, 2)) / 2;
  MoveActiveMarker(between);
  // Stands in for the text dialog, which would wait for a user. It is needed only while the
  // message below is handled, so the default dialogs are put back right after it.
  Views().dialogs.referenceText = [](std::string& text, const std::string&) {
    text = "Poste 7";
    return IDOK;
  };
  otdr::ui::SendMessage(app->m_hGraphPlotPage, WM_EVENT_EDIT, EDIT_LANDMARK, 0);
  Views().dialogs = EventEditDialogs{};
  ASSERT_EQ(OTDRGetNumberOfLandmarks(f->Handle()), 1);
  // The markers out of the way of the landmark's symbol.
  const OtdrParameters& p = f->parameters;
  Plot().MoveMarker(1, p.StartValue + (p.StopValue - p.StartValue) / 20);
  Plot().MoveMarker(0, p.StartValue + (p.StopValue - p.StartValue) / 10);
  // Taken after the landmark was placed and the markers moved, so that a difference later is due
  // to the drag alone.
  const std::vector<std::string> before = TableRows(Events());
  ASSERT_FALSE(before.empty());

  // Dragged 60 pixels to the right along the event bar of the real plot window.
  CSweeplotCtrl* plot = Plot().Control();
  ASSERT_NE(plot, nullptr);
  // repaint() draws at once instead of waiting for the event loop, so the landmark and the moved
  // markers are on the screen before the mouse goes down.
  plot->viewport()->repaint();
  int32_t landmark = -1;
  for (int16_t i = 0; landmark < 0; ++i) {
    OtdrEventTableElement e{};
    // Also ends the search: past the last element the call no longer returns 1 or more, and the
    // test stops instead of looping on.
    ASSERT_GE(OTDRGetEventTableElement(f->Handle(), &e, i), 1);
    if (e.Type == OTDR_TYPE_LANDMARK) landmark = e.Position;
  }
  int32_t start = 0, stop = 0;
  Plot().GetZoomRegion(nullptr, &start, &stop, nullptr, nullptr);
  QWidget* view = plot->viewport();
  const int width = view->width() - 16, bottom = view->height();
  // The curve area has a margin of 8 pixels on each side. With a view 816 wide, 800 remain, and a
  // landmark a quarter into the region lies at 8 + 200 = 208. The product is taken in double
  // because 3000000 * 800 would overflow 32 bits.
  const int x = 8 + int(double(landmark - start) * width / double(stop - start));
  int moved = 0;
  QObject::connect(plot, &CSweeplotCtrl::LandmarkMoved, [&moved](int32_t, int32_t) { ++moved; });
  QTest::mousePress(view, Qt::LeftButton, {}, QPoint(x, bottom - 5));
  QTest::mouseMove(view, QPoint(x + 30, bottom - 5));
  QTest::mouseMove(view, QPoint(x + 60, bottom - 5));
  QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(x + 60, bottom - 5));
  // One signal for the whole drag, though the mouse moved twice. None means that the press missed
  // the symbol, and the checks below would say nothing.
  ASSERT_EQ(moved, 1) << "the landmark was not grabbed at x " << x;

  // The table shows the landmark where it now is, as a fresh build of its rows does.
  const std::vector<std::string> after = TableRows(Events());
  EXPECT_NE(after, before);
  // Builds the rows again from the trace. If the drag had changed only the displayed row, or left
  // its sorting or distances stale, the two texts would differ.
  Events().ReloadEvents(Events().GetTraceNameByIndex(Events().GetCurrentTraceIndex()));
  EXPECT_EQ(TableRows(Events()), after);
  EXPECT_EQ(Views().ChangeMark(Events().GetCurrentTraceIndex()), 1);
}

// X11 and Wayland repeat a held key as release/press pairs marked auto-repeat; the page passes
// the presses on and keeps the repeated releases from resetting the plot's marker step.
TEST_F(PlotEventsTest, HeldShiftArrowOnThePlotPageKeepsAccelerating) {
  StartViews();
  OPEN_OR_SKIP(files, {"noyes-ofl280-1550.sor"});
  CGraphPlotHost& page = Graph()->PlotPage();
  const OtdrParameters& p = files[0]->parameters;
  ASSERT_EQ(Plot().MoveMarker(1, p.StartValue + (p.StopValue - p.StartValue) / 3), 1);
  Plot().SetActiveMarker(1);
  // Counted in data points, not in length, so that the steps below come out as whole numbers.
  const int32_t first = Plot().Control()->GetMarkerIndex(1);
  auto send = [&](QEvent::Type type, int key, bool repeat) {
    // The last argument is Qt's auto-repeat mark, the only thing that sets a repeated release
    // apart from a real one.
    QKeyEvent e(type, key, Qt::ShiftModifier, QString(), repeat);
    QApplication::sendEvent(&page, &e);
    QApplication::processEvents();
  };
  send(QEvent::KeyPress, Qt::Key_Shift, false);
  send(QEvent::KeyPress, Qt::Key_Right, false);
  std::vector<int32_t> seen{Plot().Control()->GetMarkerIndex(1)};
  for (int i = 0; i < 5; ++i) {
    send(QEvent::KeyRelease, Qt::Key_Right, true);
    send(QEvent::KeyPress, Qt::Key_Right, true);
    seen.push_back(Plot().Control()->GetMarkerIndex(1));
  }
  // The step doubles with each press: 1, 2, 4, 8, 16, 32, which adds up to 1, 3, 7, 15, 31, 63.
  // Had a repeated release reset it, the marker would advance by 1 each time.
  EXPECT_EQ(seen, (std::vector<int32_t>{first + 1, first + 3, first + 7, first + 15, first + 31, first + 63}));
  send(QEvent::KeyRelease, Qt::Key_Right, false);
  send(QEvent::KeyPress, Qt::Key_Right, false);
  // The real release puts the step back to 1, so 63 + 1 = 64; without the reset the next step of
  // 64 would lead to 127.
  EXPECT_EQ(Plot().Control()->GetMarkerIndex(1), first + 64);
  send(QEvent::KeyRelease, Qt::Key_Shift, false);
}
