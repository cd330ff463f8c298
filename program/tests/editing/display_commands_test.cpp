// The document's display, marker and event-edit commands on real traces: their effect on the
// trace, on its events and on the graph plot, the overview plots and the event table.
#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "tests/editing/EditingFixture.h"
#include "editing/DisplayCommands.h"
#include "editing/EventPrompts.h"
#include "base/CommandIds.h"
#include "app/OtdrDoc.h"

using namespace kalviro;

namespace {

class DisplayCommandsTest : public EditingFixture {
 protected:
  COtdrDoc* TheDoc() const { return app->Document(); }
};

} // namespace

TEST_F(DisplayCommandsTest, LengthUnitDialogStoresAndShowsTheNewUnit) {
  StartViews();
  OPEN_OR_SKIP(files, {"hp-e6000-rev1.sor"});
  ASSERT_EQ(TheDoc()->LengthUnit(), 0);
  // Counts the dialogs, because a unit that stays at 0 would also result if the command had opened
  // nothing.
  int shown = 0;
  OnNextDialog([&shown](QDialog* d) {
    ++shown;
    d->reject();
  });
  Run(cmd::kLengthUnit);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(TheDoc()->LengthUnit(), 0);

  OnNextDialog([](QDialog* d) {
    auto* dlg = static_cast<CLengthUnitsDlg*>(d);
    // The button ids equal the unit numbers of the document, so button 0 is checked for unit 0 and
    // clicking button 1 selects unit 1.
    EXPECT_TRUE(dlg->units->button(0)->isChecked());
    dlg->units->button(1)->click();
    SavePicture(d, "length-units-dialog.png");
    // The OK button is found by its object name. The click closes the dialog, so the picture has
    // to be taken before it.
    dlg->findChild<QPushButton*>("1")->click();
  });
  Run(cmd::kLengthUnit);
  EXPECT_EQ(TheDoc()->LengthUnit(), 1);
  // A new unit has to reach the document, the profile, the plot and the marker readings, and each
  // of them is checked by itself.
  EXPECT_EQ(profile().GetInt("Global Settings", "LengthUnits", 0), 1);
  EXPECT_EQ(Plot().GetLengthUnits(), 1);
  EXPECT_EQ(Views().markers.Text(MarkerReadings::kDistance).find("km"), std::string::npos);
}

TEST_F(DisplayCommandsTest, CouplingLocksTheMainAndTheOverviewPlots) {
  StartViews();
  OPEN_OR_SKIP(files, {"hp-e6000-rev1.sor"});
  EXPECT_TRUE(Enabled(cmd::kCoupleMarkers));
  Run(cmd::kCoupleMarkers);
  EXPECT_TRUE(TheDoc()->m_bCoupledMarkers);
  EXPECT_EQ(Checked(cmd::kCoupleMarkers), 1);
  EXPECT_NE(Plot().IsMarkerLocked(), 0);
  for (int i = 0; i < 2; ++i) {
    // An overview plot may be absent, and its lock is then not checked.
    if (CSweeplotX* ov = OverviewPlot(i)) {
      EXPECT_NE(ov->IsMarkerLocked(), 0) << i;
    }
  }
  Run(cmd::kCoupleMarkers);
  EXPECT_FALSE(TheDoc()->m_bCoupledMarkers);
  EXPECT_EQ(Plot().IsMarkerLocked(), 0);
}

TEST_F(DisplayCommandsTest, AnalysisMarkersToggleAndUncouple) {
  StartViews();
  EXPECT_FALSE(Enabled(cmd::kReflectance));  // no current trace
  OPEN_OR_SKIP(files, {"hp-e6000-rev1.sor"});
  MoveActiveMarker(Events().GetEventPosition(0, 1));
  Run(cmd::kCoupleMarkers);
  ASSERT_TRUE(TheDoc()->m_bCoupledMarkers);
  const int32_t active = Plot().GetActiveMarker();

  Run(cmd::kReflectance);
  EXPECT_NE(Plot().IsMarkerReflex(active), 0);
  EXPECT_EQ(Checked(cmd::kReflectance), 1);
  // Turning a marker into an analysis marker also ends the coupling, in the document's flag and in
  // the plot's lock alike.
  EXPECT_FALSE(TheDoc()->m_bCoupledMarkers);
  EXPECT_EQ(Plot().IsMarkerLocked(), 0);

  Run(cmd::kInsertionLoss);
  EXPECT_NE(Plot().IsMarkerSplice(active), 0);
  // The two kinds exclude each other: choosing insertion loss takes the reflectance kind off the
  // same marker.
  EXPECT_EQ(Plot().IsMarkerReflex(active), 0);
  EXPECT_EQ(Checked(cmd::kReflectance), 0);
  EXPECT_EQ(Checked(cmd::kInsertionLoss), 1);

  Run(cmd::kInsertionLoss);  // back to plain: the coupling does not come back
  EXPECT_EQ(Plot().IsMarkerSplice(active), 0);
  EXPECT_FALSE(TheDoc()->m_bCoupledMarkers);
  // The other marker of the pair must not have been changed along the way.
  EXPECT_EQ(Plot().IsMarkerReflex(active ? 0 : 1), 0);
}

TEST_F(DisplayCommandsTest, ZoomCommandsFollowTheZoomedFlag) {
  StartViews();
  OPEN_OR_SKIP(files, {"hp-e6000-rev1.sor"});
  // The commands' state follows this flag of the document, so the test sets it by hand instead of
  // relying on what opening a trace left behind.
  TheDoc()->m_bZoomed = false;
  EXPECT_FALSE(Enabled(cmd::kZoomOut));
  EXPECT_FALSE(Enabled(cmd::kFullTrace));
  Plot().SetZoomRegion(1000000, 3000000, 0, 20000);
  TheDoc()->m_bZoomed = true;  // as the plot reports a zoom of the user
  EXPECT_TRUE(Enabled(cmd::kZoomOut));
  EXPECT_TRUE(Run(cmd::kFullTrace));
  EXPECT_FALSE(TheDoc()->m_bZoomed);
  // Starts at 1 so that the check below fails if the call does not fill it in.
  int32_t zoomed = 1, a = 0, b = 0, c = 0, d = 0;
  Plot().GetZoomRegion(&zoomed, &a, &b, &c, &d);
  EXPECT_EQ(zoomed, 0);
}

TEST_F(DisplayCommandsTest, HorizontalOffsetAtTheActiveMarkerAndCleared) {
  StartViews();
  OPEN_OR_SKIP(files, {"hp-e6000-rev1.sor"});
  CKLFile* f = files[0];
  // Cleared first, so that the flag seen below can come from the offset command alone.
  f->SetModified(false);
  const int32_t at = Events().GetEventPosition(0, 1);
  MoveActiveMarker(at);
  Run(cmd::kSetHorizontalOffset);
  // Compared with the marker as read back, so the test does not depend on the marker landing
  // exactly on the event.
  EXPECT_EQ(OTDRGetHorizontalOffset(f->Handle()), Plot().GetMarkerPosition(Plot().GetActiveMarker()));
  EXPECT_EQ(f->horizontalOffset, OTDRGetHorizontalOffset(f->Handle()));
  // Without this, an offset that was never set could pass the two comparisons above as 0 equal to
  // 0.
  EXPECT_NE(f->horizontalOffset, 0);
  EXPECT_TRUE(f->IsModified());
  Run(cmd::kClearHorizontalOffset);
  EXPECT_EQ(OTDRGetHorizontalOffset(f->Handle()), 0);
  EXPECT_EQ(f->horizontalOffset, 0);
}

TEST_F(DisplayCommandsTest, SpreadNeedsTwoTracesAndIsUndone) {
  StartViews();
  OPEN_OR_SKIP(one, {"hp-e6000-rev1.sor"});
  EXPECT_FALSE(Enabled(cmd::kSpreadTraces));
  OPEN_OR_SKIP(two, {"anritsu-mt9085.sor"});
  ASSERT_EQ(Plot().GetTraceCount(), 2);
  EXPECT_TRUE(Enabled(cmd::kSpreadTraces));
  EXPECT_TRUE(Enabled(cmd::kUnspreadTraces));
  // Starts from unspread traces, so that the offsets below come from a single spread.
  Run(cmd::kUnspreadTraces);
  // One division of the scale on the screen when spreading (the window then fits the spread traces).
  const double level = std::atof(Plot().GetZoomStateStr().toStdString().c_str());
  Run(cmd::kSpreadTraces);
  // Offsets are in thousandths of the displayed scale. If the zoom state reads 5.0, the step is
  // 5000, the first trace moves to -5000 and the second stays at 0. The level must be read before
  // spreading, which changes the window.
  const int32_t step = static_cast<int32_t>(level * 1000) * 2 / 2;
  EXPECT_EQ(Plot().GetVerticalOffset(0), -step);
  EXPECT_EQ(Plot().GetVerticalOffset(1), 0);
  Run(cmd::kUnspreadTraces);
  EXPECT_EQ(Plot().GetVerticalOffset(0), 0);
  Plot().SetVerticalOffset(1500);
  Run(cmd::kClearVerticalOffset);
  EXPECT_EQ(Plot().GetVerticalOffset(Plot().GetCurrentTraceIndex()), 0);
}

TEST_F(DisplayCommandsTest, EventMenuEditsReachThePlotPage) {
  StartViews();
  OPEN_OR_SKIP(files, {"hp-e6000-rev1.sor"});
  CKLFile* f = files[0];
  const int16_t before = OTDRGetNumberOfEvents(f->Handle());
  MoveActiveMarker(Events().GetEventPosition(0, 1));
  prompts.boxAnswers = {IDYES};
  Run(cmd::kDeleteEvent);
  // Deleting asks question 356 first, and the Yes queued above lets it go ahead.
  EXPECT_EQ(AskedIds(), (std::vector<int>{356}));
  EXPECT_EQ(OTDRGetNumberOfEvents(f->Handle()), before - 1);
  EXPECT_TRUE(f->IsModified());
}

TEST_F(DisplayCommandsTest, NewEventAtATypedPosition) {
  StartViews();
  OPEN_OR_SKIP(files, {"hp-e6000-rev1.sor"});
  CKLFile* f = files[0];
  const int16_t before = OTDRGetNumberOfEvents(f->Handle());
  // Halfway between the second and third event, where none is near.
  const int32_t where = (Events().GetEventPosition(0, 1) + Events().GetEventPosition(0, 2)) / 2;
  std::string caption, label;
  OnNextDialog([&](QDialog* d) {
    auto* dlg = static_cast<CNewEventPosDlg*>(d);
    caption = dlg->windowTitle().toStdString();
    label = dlg->positionLabel->text().toStdString();
    // Six decimals of a kilometre keep every position unit: 12345678 is typed as 12.345678.
    dlg->positionEdit->setText(QString::number(where / 1e6, 'f', 6));
    SavePicture(d, "new-event-position-dialog.png");
    dlg->accept();
  });
  Run(cmd::kNonReflectiveAtPos);
  EXPECT_EQ(caption, "Adic. evento não-reflexivo");
  EXPECT_EQ(label, "Posição do novo evento (km):");
  EXPECT_NEAR(Plot().GetMarkerPosition(Plot().GetActiveMarker()), where, 10);
  // The plot page opened the step window for the splice markers; its OK stores the event.
  CEventStepDlg* step = CEventStepDlg::Current();
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(step->okButton->text().toStdString(), "Terminar");
  step->okButton->click();
  Pump(5);
  EXPECT_EQ(OTDRGetNumberOfEvents(f->Handle()), before + 1);
  EXPECT_GT(Plot().IsMarkerNearEvent(Plot().GetActiveMarker()), 0);
  EXPECT_EQ(CEventStepDlg::Current(), nullptr);
}

TEST_F(DisplayCommandsTest, DeleteAllLandmarks) {
  StartViews();
  OPEN_OR_SKIP(files, {"hp-e6000-rev1.sor"});
  CKLFile* f = files[0];
  const int32_t at = (Events().GetEventPosition(0, 0) + Events().GetEventPosition(0, 1)) / 2;
  Events().AddLandmark(0, at, QStringLiteral("poste 12"));
  ASSERT_GT(OTDRGetNumberOfLandmarks(f->Handle()), 0);
  // Cleared after the landmark is added, so that the flag checked below belongs to the deletion.
  f->SetModified(false);
  Run(cmd::kLandmarkDeleteAll);
  EXPECT_EQ(OTDRGetNumberOfLandmarks(f->Handle()), 0);
  EXPECT_EQ(f->landmarkCount, 0);
  EXPECT_TRUE(f->IsModified());
}

TEST_F(DisplayCommandsTest, DeleteEventTableAsksByName) {
  StartViews();
  OPEN_OR_SKIP(files, {"hp-e6000-rev1.sor"});
  CKLFile* f = files[0];
  const int16_t before = OTDRGetNumberOfEvents(f->Handle());
  ASSERT_GT(before, 0);
  // Gives the pass/fail table some rows, so that the check for 0 after the deletion means
  // something.
  f->passFailTable.RowCount = 3;
  // One answer for each of the two runs: the No must leave the events alone, the Yes empties the
  // table.
  prompts.boxAnswers = {IDNO, IDYES};
  Run(cmd::kDeleteEventTable);
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_EQ(prompts.boxes[0].text, "Excluir os itens da tabela de eventos de  " + f->label + "?");
  EXPECT_EQ(prompts.boxes[0].type, unsigned{MB_YESNO | MB_ICONEXCLAMATION});
  EXPECT_EQ(OTDRGetNumberOfEvents(f->Handle()), before);
  Run(cmd::kDeleteEventTable);
  EXPECT_EQ(OTDRGetNumberOfEvents(f->Handle()), 0);
  EXPECT_EQ(f->passFailTable.RowCount, 0);
  EXPECT_EQ(f->eventCount, 0);
  EXPECT_TRUE(f->IsModified());
}

TEST_F(DisplayCommandsTest, NewEventOffTheTraceIsNotAddedAtTheOldMarker) {
  StartViews();
  OPEN_OR_SKIP(files, {"hp-e6000-rev1.sor"});
  const int16_t before = OTDRGetNumberOfEvents(files[0]->Handle());
  const int32_t marker = Plot().GetMarkerPosition(Plot().GetActiveMarker());
  OnNextDialog([](QDialog* d) {
    static_cast<CNewEventPosDlg*>(d)->positionEdit->setText(QStringLiteral("9999"));
    d->accept();
  });
  Run(cmd::kReflectiveAtPos);
  // The typed 9999 km lies beyond the trace, so the marker cannot go there. The command has to end
  // at that point, because going on would add the event wherever the marker happened to stand.
  // Hence the marker, the step window and the event count are all checked.
  EXPECT_EQ(Plot().GetMarkerPosition(Plot().GetActiveMarker()), marker);
  EXPECT_EQ(CEventStepDlg::Current(), nullptr);
  EXPECT_EQ(OTDRGetNumberOfEvents(files[0]->Handle()), before);
}
