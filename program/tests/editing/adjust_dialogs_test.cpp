// The trace adjustment dialogs: the coupled index and distance with their bounds and messages,
// the scan thresholds with their steps and ranges, the coupled scatter coefficient and
// reflectance, and what their OK buttons do to a real trace.
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cmath>
#include <cstdlib>

#include "tests/editing/EditingFixture.h"
#include "editing/AdjustDialogs.h"
#include "base/CommandIds.h"
#include "model/LengthUnits.h"

using namespace kalviro;

namespace {

class AdjustDialogsTest : public EditingFixture {
 protected:
  // An index dialog on a marker 10 km along a 0..50 km trace of index 1.468, no offset.
  static void Prepare(CAdjustIndexDistDlg& dlg) {
    // The expected numbers rest on the product of the two values, 10.000 x 1.46800 = 14.68. When
    // one value changes, the other becomes this product divided by it, so index 2 puts the
    // position at 7.340 km and index 1 at 14.680 km.
    dlg.m_strDistance = "10.000";
    dlg.m_strIndex = "1.46800";
    // Positions count 1000000 to the kilometre, so the stop of 50000000 lies at 50 km.
    dlg.m_dUnitLength = 1000000;
    dlg.m_nStart = 0;
    dlg.m_nStop = 50000000;
  }
  // Runs the dialog modally and does the action inside it; the result.
  template <class D, class F>
  static int Inside(D& dlg, F action) {
    // The action runs inside the event loop of DoModal, so the locals it refers to are still
    // alive. The reject after it ends that loop. A failed EXPECT does not leave the action, so the
    // dialog still closes.
    OnNextDialog([&dlg, action](QDialog*) {
      action();
      dlg.reject();
    });
    return dlg.DoModal();
  }
};

} // namespace

TEST_F(AdjustDialogsTest, IndexOutsideOneToTwoIsReplacedAndMovesTheDistance) {
  StartViews();
  CAdjustIndexDistDlg dlg;
  Prepare(dlg);
  Inside(dlg, [&] {
    dlg.indexEdit->setText(QStringLiteral("2.5"));
    EXPECT_FALSE(dlg.Check());
  });
  // Comparing the whole list also proves that no second message came up, for instance one about
  // the distance that moved along with the index.
  EXPECT_EQ(AskedIds(), (std::vector<int>{476}));
  EXPECT_EQ(prompts.boxes[0].helpId, 200075);
  EXPECT_EQ(dlg.m_strIndex, "2.00000");
  // The position for index 2.0 (7.340 km), held 0.001 km inside its bound.
  EXPECT_EQ(dlg.m_strDistance, "7.341");
}

TEST_F(AdjustDialogsTest, DistanceBeyondTheUpperBoundBecomesTheBound) {
  StartViews();
  CAdjustIndexDistDlg dlg;
  Prepare(dlg);
  Inside(dlg, [&] {
    dlg.distanceEdit->setText(QStringLiteral("20"));
    EXPECT_FALSE(dlg.Check());
  });
  EXPECT_EQ(AskedIds(), (std::vector<int>{477}));
  EXPECT_EQ(dlg.m_strDistance, "14.679");  // below the position for index 1.0 (14.680)
  // The index is recalculated from the distance as held: 14.68 / 14.679 = 1.00007, a little above
  // the limit of 1.
  EXPECT_EQ(dlg.m_strIndex, "1.00007");
}

TEST_F(AdjustDialogsTest, StepsAndEnterKeepTheTwoValuesCoupled) {
  StartViews();
  CAdjustIndexDistDlg dlg;
  Prepare(dlg);
  Inside(dlg, [&] {
    dlg.StepIndex(1);
    EXPECT_EQ(dlg.m_strIndex, "1.46810");
    // 14.68 / 1.46810 = 9.9993, shown with three decimals.
    EXPECT_EQ(dlg.m_strDistance, "9.999");
    dlg.StepDistance(1);
    EXPECT_EQ(dlg.m_strDistance, "10.000");
    // The index does not return to 1.46800, because the step starts from the rounded values:
    // 1.46810 x 9.999 / 10.000 = 1.46795. Expected values further down must therefore be worked
    // out from the previous pair and not from the starting one.
    EXPECT_EQ(dlg.m_strIndex, "1.46795");
    dlg.indexEdit->setText(QStringLiteral("1.5"));
    QTest::keyClick(&dlg, Qt::Key_Return);
    // Enter takes over the typed value and recalculates the other one without closing the dialog,
    // so a user can try several values before pressing OK.
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.indexEdit->text().toStdString(), "1.50000");
    EXPECT_EQ(dlg.distanceEdit->text().toStdString(), "9.786");  // 10 x 1.46795 / 1.5
    SavePicture(&dlg, "adjust-index-distance-dialog.png");
  });
  EXPECT_TRUE(prompts.boxes.empty());
}

TEST_F(AdjustDialogsTest, IndexOkRescalesTheCurrentTrace) {
  StartViews();
  OPEN_OR_SKIP(files, {"hp-e6000-rev1.sor"});
  CKLFile* f = files[0];
  const int32_t at = Events().GetEventPosition(0, 1);
  MoveActiveMarker(at);
  CLengthUnits units;
  double scale = 0;
  std::string unit;
  CAdjustIndexDistDlg dlg;
  // The dialog is filled from the open trace. The call also delivers the scale between positions
  // and the displayed distance, which the dialog needs as its unit length.
  dlg.m_strDistance = units.FormatDistanceParts(at, &scale, &unit, true);
  dlg.m_strIndex = units.FormatRefractiveIndex(-1);
  dlg.m_dUnitLength = scale;
  units.GetTraceRange(-1, &dlg.m_nStart, &dlg.m_nStop);
  const double index = std::atof(dlg.m_strIndex.c_str()) + 0.01;
  // The trace stores the index times 100000, so 1.47800 becomes 147800. Rounding is needed because
  // the product of a binary fraction can fall just below the whole number, and a plain cast would
  // then lose one.
  const auto expected = static_cast<int32_t>(std::llround(index * 100000));
  // Queued before the dialog opens, since DoModal returns after the OK has been dealt with.
  prompts.boxAnswers = {IDYES};
  OnNextDialog([&dlg, index](QDialog*) {
    dlg.indexEdit->setText(QString::number(index, 'f', 5));
    dlg.okButton->click();
  });
  ASSERT_EQ(dlg.DoModal(), IDOK);
  OtdrParameters p{};
  OTDRGetParameters(f->Handle(), &p);
  // The index exists twice, in the library behind the handle and in the file object's own
  // parameters. Both are checked because OK has to keep them equal.
  EXPECT_EQ(p.RefrIndex, expected);
  EXPECT_EQ(f->parameters.RefrIndex, expected);
  // The active marker stays on the same point of the fibre: the distance shrinks.
  EXPECT_LT(Plot().GetMarkerPosition(Plot().GetActiveMarker()), at);
}

TEST_F(AdjustDialogsTest, ThresholdStepsTurnTheReflectiveThresholdOffAndOn) {
  StartViews();
  CScanThresholdsDlg dlg;
  // The thresholds are held in thousandths and start at the edges of their ranges: 14000 shows as
  // 14.0, 10 stands for 0.01 and 20000 shows as 20.00. One step is then enough to reach the off
  // state or to run into the upper limit.
  dlg.m_nReflective = 14000;
  dlg.m_nNonReflective = 10;
  dlg.m_nEnd = 20000;
  Inside(dlg, [&] {
    EXPECT_EQ(dlg.reflectiveEdit->text().toStdString(), "14.0");
    EXPECT_EQ(dlg.windowTitle().toStdString(), "Scan current trace");
    // Stepping down from the lowest value switches the threshold off, shown as dashes, and
    // stepping up from there brings back the lowest value.
    dlg.Step(1107, -1);
    EXPECT_EQ(dlg.reflectiveEdit->text().toStdString(), "--.-");
    dlg.Step(1107, 1);
    EXPECT_EQ(dlg.reflectiveEdit->text().toStdString(), "14.0");
    dlg.Step(1110, -1);
    EXPECT_EQ(dlg.nonReflectiveEdit->text().toStdString(), "-.--");
    // The end threshold is already at its maximum, so a step up leaves it alone and raises no
    // message.
    dlg.Step(1099, 1);
    EXPECT_EQ(dlg.endEdit->text().toStdString(), "20.00");
    // A typed value beyond the range is treated differently from a step: the check fails, message
    // 713 comes up and the edit gets the upper limit of 5.00. It is the one message expected in
    // this test.
    dlg.nonReflectiveEdit->setText(QStringLiteral("7"));
    EXPECT_FALSE(dlg.CheckEdit(1109));
    EXPECT_EQ(dlg.nonReflectiveEdit->text().toStdString(), "5.00");
    SavePicture(&dlg, "scan-thresholds-dialog.png");
  });
  EXPECT_EQ(AskedIds(), (std::vector<int>{713}));
}

TEST_F(AdjustDialogsTest, ScanButtonKeepsTheValuesAndTheProfile) {
  StartViews();
  CScanThresholdsDlg dlg;
  dlg.m_nMode = 0;
  dlg.m_bReadProfile = 1;
  OnNextDialog([&dlg](QDialog*) {
    // No threshold member is set here. With the profile flag on, the dialog finds its own starting
    // values, and mode 0 gives the button its text for all traces.
    EXPECT_EQ(dlg.reflectiveEdit->text().toStdString(), "50.0");
    EXPECT_EQ(dlg.nonReflectiveEdit->text().toStdString(), "-.--");
    EXPECT_EQ(dlg.endEdit->text().toStdString(), "3.00");
    EXPECT_EQ(dlg.scanButton->text().toStdString(), "Scan all traces");
    dlg.nonReflectiveEdit->setText(QStringLiteral("1.15"));
    dlg.scanButton->click();
  });
  // The scan button ends the dialog with a result of its own, which lets the caller tell it from
  // OK.
  ASSERT_EQ(dlg.DoModal(), CScanThresholdsDlg::kScanResult);
  EXPECT_EQ(dlg.m_nNonReflective, 1150);
  // The fallback of 0 differs from both expected numbers, so a missing entry fails the test. The
  // reflective threshold is written too, although nobody edited it.
  EXPECT_EQ(profile().GetInt("ScanTraceThresholds", "Non-Reflective", 0), 1150);
  EXPECT_EQ(profile().GetInt("ScanTraceThresholds", "Reflective", 0), 50000);
}

TEST_F(AdjustDialogsTest, ThresholdOkSetsTheCurrentTracesThresholds) {
  StartViews();
  OPEN_OR_SKIP(files, {"hp-e6000-rev1.sor"});
  CScanThresholdsDlg dlg;
  dlg.m_nReflective = 40000;
  dlg.m_nNonReflective = 200;
  dlg.m_nEnd = 5000;
  OnNextDialog([&dlg](QDialog*) { dlg.okButton->click(); });
  // With OK the values go to the current trace, here the one just opened, in the same thousandths
  // as the members hold.
  ASSERT_EQ(dlg.DoModal(), IDOK);
  OtdrParameters p{};
  OTDRGetParameters(files[0]->Handle(), &p);
  EXPECT_EQ(p.ReflectThreshold, 40000);
  EXPECT_EQ(p.NonReflThreshold, 200);
  EXPECT_EQ(p.EndThreshold, 5000);
}

// Traces whose stored reflective threshold lies outside what the dialog takes: the scan with
// thresholds from the menu shows it within the range and scans without refusing it.
TEST_F(AdjustDialogsTest, ScanWithThresholdsTakesAStoredThresholdOutsideTheRange) {
  struct Case {
    const char* file;
    const char* shown;
    int32_t scanned;
  };
  // The stored thresholds lie beyond opposite ends of the range, so one file opens at the upper
  // limit of 65.0 and the other at the lower limit of 14.0. The scan then uses the value shown,
  // times 1000.
  const Case cases[] = {{"exfo-maxtester730c.sor", "65.0", 65000}, {"wavetek-mts5100-je.sor", "14.0", 14000}};
  StartViews();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    OPEN_OR_SKIP(files, {c.file});
    // Chosen explicitly, because from the second pass on more than one trace has been opened.
    app->SetCurrentTrace(files[0]);
    prompts.boxes.clear();
    std::string shown;
    OnNextDialog([&](QDialog* d) {
      auto* dlg = qobject_cast<CScanThresholdsDlg*>(d);
      ASSERT_NE(dlg, nullptr);
      // The text is copied out while the dialog is up, since the command owns the dialog and the
      // pointer must not be used after Run.
      shown = dlg->reflectiveEdit->text().toStdString();
      dlg->scanButton->click();
    });
    ASSERT_TRUE(Run(cmd::kScanWithThresholds));
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(AskedIds(), std::vector<int>{});
    OtdrParameters p{};
    OTDRGetParameters(files[0]->Handle(), &p);
    EXPECT_EQ(p.ReflectThreshold, c.scanned);
    EXPECT_TRUE(files[0]->IsModified());
  }
}

TEST_F(AdjustDialogsTest, ScatterAndReflectanceMoveTogetherWithinNarrowedLimits) {
  StartViews();
  CAdjustScatterReflDlg dlg;
  dlg.m_strReflectance = "10.00";
  dlg.m_strScatter = "50.0";
  Inside(dlg, [&] {
    // Both values move by the same amount, so each one's limits depend on the room left to the
    // other. Reflectance can fall by 10 to 0, which takes the scatter coefficient from 50 to 40.
    // The coefficient can rise by 10 to 60, which takes reflectance from 10 to 20.
    EXPECT_DOUBLE_EQ(dlg.m_dScatterLower, 40.0);
    EXPECT_DOUBLE_EQ(dlg.m_dReflUpper, 20.0);
    // Steps of 0.01 need 1000 calls to get from 10.00 to 0.00. The surplus calls show that both
    // values stop at the limit together.
    for (int i = 0; i < 1100; ++i) dlg.StepReflectance(-1);
    EXPECT_EQ(dlg.reflectanceEdit->text().toStdString(), "0.00");
    EXPECT_EQ(dlg.scatterEdit->text().toStdString(), "40.0");
    dlg.StepScatter(-1);
    EXPECT_EQ(dlg.scatterEdit->text().toStdString(), "40.0");
    dlg.reflectanceEdit->setText(QStringLiteral("5"));
    QTest::keyClick(&dlg, Qt::Key_Return);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.reflectanceEdit->text().toStdString(), "5.00");
    // Typing 5 raises reflectance by 5 from 0.00, and the coefficient follows from 40.0 to 45.0.
    EXPECT_EQ(dlg.scatterEdit->text().toStdString(), "45.0");
    SavePicture(&dlg, "adjust-scatter-reflectance-dialog.png");
  });
}

TEST_F(AdjustDialogsTest, ScatterOkStoresTheCoefficientOfTheCurrentTrace) {
  StartViews();
  OPEN_OR_SKIP(files, {"hp-e6000-rev1.sor"});
  CAdjustScatterReflDlg dlg;
  dlg.m_strReflectance = "40.00";
  dlg.m_strScatter = "50.0";
  OnNextDialog([&dlg](QDialog*) {
    dlg.StepScatter(3);
    dlg.okButton->click();
  });
  ASSERT_EQ(dlg.DoModal(), IDOK);
  OtdrParameters p{};
  OTDRGetParameters(files[0]->Handle(), &p);
  // Three steps of 0.1 turn 50.0 into 50.3, which the trace stores in thousandths.
  EXPECT_EQ(p.ScatterCoeff, 50300);
  EXPECT_EQ(files[0]->parameters.ScatterCoeff, 50300);
}

TEST_F(AdjustDialogsTest, AnalysisCommandsOpenTheAdjustmentDialogs) {
  StartViews();
  OPEN_OR_SKIP(files, {"hp-e6000-rev1.sor"});
  struct Case {
    uint32_t command;
    std::function<bool(QDialog*)> isExpected;
  };
  const Case cases[] = {
      {cmd::kScanWithThresholds, [](QDialog* d) { return qobject_cast<CScanThresholdsDlg*>(d) != nullptr; }},
      {cmd::kAdjustIndex, [](QDialog* d) { return qobject_cast<CAdjustIndexDistDlg*>(d) != nullptr; }},
  };
  for (const Case& c : cases) {
    bool opened = false;
    OnNextDialog([&](QDialog* d) {
      opened = c.isExpected(d);
      // Cancelling leaves the trace as it was, so the next command starts from the same state.
      d->reject();
    });
    EXPECT_TRUE(Run(c.command)) << c.command;
    EXPECT_TRUE(opened) << c.command;
  }
}

// OK without an edit keeps each threshold as the trace holds it, though the edits show two
// decimals; a changed text is taken as typed.
TEST_F(AdjustDialogsTest, ThresholdOkKeepsValuesNobodyChanged) {
  StartViews();
  OPEN_OR_SKIP(files, {"hp-e6000-rev1.sor"});
  struct Case {
    const char* endText;  // null: left as shown
    int32_t end;
  };
  // Reading 14464 back from its text 14.46 would store 14460, so an untouched edit has to keep the
  // original number. The second pass changes the text, and 14.47 then becomes 14470. The 215 of
  // the other threshold also has a digit that two decimals cannot show.
  for (const Case& c : {Case{nullptr, 14464}, Case{"14.47", 14470}}) {
    CScanThresholdsDlg dlg;
    dlg.m_nReflective = 40000;
    dlg.m_nNonReflective = 215;
    dlg.m_nEnd = 14464;
    OnNextDialog([&dlg, &c](QDialog*) {
      EXPECT_EQ(dlg.endEdit->text().toStdString(), "14.46");
      if (c.endText) dlg.endEdit->setText(QString::fromLatin1(c.endText));
      dlg.okButton->click();
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    OtdrParameters p{};
    OTDRGetParameters(files[0]->Handle(), &p);
    EXPECT_EQ(p.EndThreshold, c.end);
    EXPECT_EQ(p.NonReflThreshold, 215);
    EXPECT_EQ(p.ReflectThreshold, 40000);
  }
}

// A trace may hold a reflectance or coefficient beyond the dialog's ranges: it opens with the
// nearest values it takes, and an edit is accepted.
TEST_F(AdjustDialogsTest, ScatterDialogOpensWithValuesItTakes) {
  StartViews();
  struct Case {
    const char *reflectance, *scatter, *shownReflectance, *shownScatter;
  };
  // Reflectance is brought into 0 to 65 and the coefficient into 20 to 60, one independently of
  // the other: in the first two cases the value already in range stays as it is.
  const Case cases[] = {{"75.31", "50.0", "65.00", "50.0"},
                        {"40.00", "81.0", "40.00", "60.0"},
                        {"-3.00", "10.0", "0.00", "20.0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reflectance);
    CAdjustScatterReflDlg dlg;
    dlg.m_strReflectance = c.reflectance;
    dlg.m_strScatter = c.scatter;
    prompts.boxes.clear();
    Inside(dlg, [&] {
      EXPECT_EQ(dlg.reflectanceEdit->text().toStdString(), c.shownReflectance);
      EXPECT_EQ(dlg.scatterEdit->text().toStdString(), c.shownScatter);
      EXPECT_GE(dlg.m_dReflUpper, dlg.m_dReflLower);
      EXPECT_GE(dlg.m_dScatterUpper, dlg.m_dScatterLower);
      // A step into the range moves the value: edits are taken.
      dlg.StepReflectance(dlg.m_dReflectance > dlg.m_dReflLower ? -1 : 1);
      // The step goes down from 65.00 and 40.00 but up from 0.00, which sits on its lower limit. A
      // step down there would leave the text unchanged and the check would fail.
      EXPECT_NE(dlg.reflectanceEdit->text().toStdString(), c.shownReflectance);
      QTest::keyClick(&dlg, Qt::Key_Return);
      EXPECT_TRUE(dlg.isVisible());
    });
    EXPECT_EQ(AskedIds(), std::vector<int>{});
  }
}
