// The trace test parameters dialog: its checks, conversions, layouts, the template trace it
// stores into, the event mask it opens, and a picture of it.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QDir>
#include <QImage>
#include <QTimer>

#include "tests/document/DocumentFixture.h"
#include "document/TraceTestDlg.h"
#include "model/Project.h"
#include "model/LengthUnits.h"
#include "app/MainFrame.h"
#include "report/ReportDialogs.h"
#include "views/grids/GridHost.h"
#include "base/StringTable.h"

using namespace kalviro;
using F = CPassFailParamsDlg;

namespace {

// Tests the trace test parameters dialog, mostly by building it, presetting its fields and working
// its controls while DoModal runs. DoModal returns only when the dialog closes, so the clicks are
// queued beforehand with a zero timer and run inside its loop. A typed text passes through
// CheckValue into a float field, and ToRecord turns the fields into the stored whole numbers. When
// the project has a template trace A, its limits replace the presets and OK writes back into it,
// which is why tests of the presets set templateA to null.
class TraceTestDialogTest : public DocumentFixture {};

} // namespace

TEST_F(TraceTestDialogTest, ValuesAreCheckedAgainstTheirRanges) {
  // A message of 0 means the text is accepted; other numbers name the refusal. 0 and "--.--" both
  // stand for no limit and pass, although 0.005 is refused as too small. Reflectance is taken with
  // either sign and returned positive: -40 gives 40, while -9.9 and 66 fall outside its range.
  struct Case {
    F::Field field;
    const char* text;
    int message;
    float value;
  } cases[] = {
      {F::kAttenuation, "0.005", 706, 0},  {F::kAttenuation, "5", 0, 5.0f},
      {F::kAttenuation, "0", 0, 0},        {F::kAttenuation, "--.--", 0, 0},
      {F::kLinkLength, "500", 0, 500.0f},  {F::kLinkLength, "500.1", 707, 0},
      {F::kTotalLinkLoss, "0.05", 708, 0}, {F::kLinkTolerance, "0.001", 0, 0.001f},
      {F::kLinkTolerance, "51", 709, 0},   {F::kNonReflective, "5.01", 710, 0},
      {F::kConnectorLoss, "6", 716, 0},    {F::kReflective, "-40", 0, 40.0f},
      {F::kReflective, "-9.9", 711, 0},    {F::kReflective, "66", 711, 0},
  };
  for (const Case& c : cases) {
    // Starts at a value no accepted case expects, so an output left untouched cannot pass for 0.
    float v = -1;
    EXPECT_EQ(F::CheckValue(c.field, c.text, &v), c.message) << c.text;
    if (c.message == 0) {
      EXPECT_FLOAT_EQ(v, c.value) << c.text;
    }
  }
  EXPECT_EQ(F::HelpOf(F::kConnectorLoss), 0);
  EXPECT_EQ(F::HelpOf(F::kReflective), 200119);
}

TEST_F(TraceTestDialogTest, RecordConversionsFollowTheUnitTexts) {
  // Differs from the attenuation's unit text below on purpose: the conversion has to follow the
  // text, not this setting.
  AppContext::Get().lengthUnit = kUnitKft;
  F d;
  d.m_fLinkLength = 12.5f;
  d.m_strLengthUnit = "kft";
  d.m_fAttenuation = 0.35f;
  d.m_strAttenuationUnit = "db/km";
  d.m_fReflective = 40.0f;
  d.m_fLinkTolerance = 1.0f;
  d.m_strToleranceUnit = "furlong";
  const OtdrPassFailTestParameters p = d.ToRecord();
  // 12.5 kft is 12500 ft of 304.8 mm, which makes 3810000 mm. The attenuation is already per km
  // and only becomes thousandths, 0.35 to 350.
  EXPECT_EQ(p.LimitLinkLength, 3810000);
  EXPECT_EQ(p.LimitAttenuation, 350);
  EXPECT_EQ(p.LimitReflectiveEvents, 4000);
  EXPECT_EQ(p.LimitLinkDeviation, 0);  // a unit it does not know

  CKLFile file;
  file.passFailParameters = p;
  AppContext::Get().lengthUnit = kUnitKm;
  // Read back in km, the same length shows as 3.810, and the tolerance stored as 0 shows as no
  // limit.
  d.LoadFromTrace(&file);
  EXPECT_EQ(d.m_strLimit[F::kAttenuation], "0.350");
  EXPECT_EQ(d.m_strLimit[F::kLinkLength], "3.810");
  EXPECT_EQ(d.m_strLimit[F::kLinkTolerance], "--.--");
  EXPECT_EQ(d.m_strAttenuationUnit, "db/km");
  EXPECT_EQ(LimitText(0.0f), "--.--");
}

TEST_F(TraceTestDialogTest, RefusedValueKeepsTheDialogOpen) {
  StartDocument();
  F d(app->MainFrame());
  std::vector<int> seen;
  bool visibleAfterRefusal = false;
  std::string selected;
  QTimer::singleShot(0, &d, [&] {
    d.edit[F::kConnectorLoss]->setText("6");
    d.edit[F::kReflective]->setText("-40");
    // This OK is refused for the connector loss of 6. The dialog stays open with the refused text
    // selected, ready to be typed over; the second OK, with 0 for no limit, closes it.
    d.okButton->click();
    visibleAfterRefusal = d.isVisible();
    selected = d.edit[F::kConnectorLoss]->selectedText().toStdString();
    d.edit[F::kConnectorLoss]->setText("0");
    d.okButton->click();
  });
  ASSERT_EQ(d.DoModal(), IDOK);
  EXPECT_EQ(AskedIds(), (std::vector<int>{716}));
  EXPECT_EQ(prompts.boxes[0].helpId, 0);
  EXPECT_TRUE(visibleAfterRefusal);
  EXPECT_EQ(selected, "6");
  // The edit itself is rewritten without the sign, so text and field agree.
  EXPECT_EQ(d.edit[F::kReflective]->text(), "40");
  EXPECT_FLOAT_EQ(d.m_fReflective, 40.0f);
  EXPECT_FLOAT_EQ(d.m_fConnectorLoss, 0.0f);
  EXPECT_EQ(d.m_bCancelled, 0);
}

TEST_F(TraceTestDialogTest, LayoutsAndTwoWayResults) {
  StartDocument();
  OPEN_OR_SKIP(files, {"hp-e6000-rev1.sor"});
  files[0]->traceKind = 6;
  struct Shown {
    bool newEvents, newEventsEnabled, mask, applyToAll, applyToAllEnabled, runTests;
  };
  auto run = [&](uint8_t batch, uint8_t allowed) {
    F d(app->MainFrame());
    d.m_bBatchLayout = batch;
    d.m_bApplyToAllAllowed = allowed;
    // Preset to false, so a tick found afterwards was set by the dialog.
    d.m_bApplyToAll = false;
    Shown s{};
    QTimer::singleShot(0, &d, [&] {
      // Read while the dialog is open: once it has closed, isVisible is false for every control.
      s = {d.newEvents->isVisible(), d.newEvents->isEnabled(), d.maskButton->isVisible(),
           d.applyToAll->isVisible(), d.applyToAll->isEnabled(), d.runTests->isVisible()};
      d.cancelButton->click();
    });
    EXPECT_EQ(d.DoModal(), IDCANCEL);
    EXPECT_EQ(d.m_bCancelled, 1);
    EXPECT_FALSE(d.m_bNewEvents);
    return std::make_pair(s, d.applyToAll->isChecked());
  };
  auto [single, ticked] = run(0, 1);
  EXPECT_TRUE(single.newEvents);
  EXPECT_FALSE(single.newEventsEnabled);
  EXPECT_TRUE(single.mask);
  EXPECT_FALSE(single.applyToAll);
  EXPECT_FALSE(single.runTests);
  auto [batch, forced] = run(1, 0);
  EXPECT_FALSE(batch.newEvents);
  EXPECT_FALSE(batch.mask);
  EXPECT_TRUE(batch.applyToAll);
  EXPECT_FALSE(batch.applyToAllEnabled);
  EXPECT_TRUE(batch.runTests);
  // Where the choice is not allowed, the batch layout ticks the box itself and greys it.
  EXPECT_TRUE(forced);
}

TEST_F(TraceTestDialogTest, OkStoresIntoTemplateTraceA) {
  StartDocument();
  OPEN_OR_SKIP(files, {"hp-e6000-rev1.sor", "anritsu-mt9085.sor"});
  CProject* project = app->GetActiveProject();
  project->templateA = nullptr;
  F plain(app->MainFrame());
  plain.m_fNonReflective = 0.2f;
  QTimer::singleShot(0, &plain, [&] { plain.okButton->click(); });
  ASSERT_EQ(plain.DoModal(), IDOK);
  EXPECT_EQ(plain.edit[F::kNonReflective]->text(), "0.200");  // the preset, without a template

  CKLFile* templ = files[0];
  // 300 thousandths have to show as 0.300 and win over the preset of 0.2 that the first dialog
  // kept. An OK without an edit must then store the same 300 again.
  templ->passFailParameters.LimitNonReflectiveEvents = 300;
  templ->passFailParameters.EventMarks[0] = 1;
  project->templateA = templ;
  F d(app->MainFrame());
  d.m_fNonReflective = 0.2f;
  std::string shownText;
  QTimer::singleShot(0, &d, [&] {
    shownText = d.edit[F::kNonReflective]->text().toStdString();
    d.edit[F::kTotalLinkLoss]->setText("12.5");
    d.okButton->click();
  });
  ASSERT_EQ(d.DoModal(), IDOK);
  EXPECT_EQ(shownText, "0.300");
  EXPECT_EQ(templ->passFailParameters.LimitNonReflectiveEvents, 300);
  // Only this field was typed: 12.5 dB becomes 12500.
  EXPECT_EQ(templ->passFailParameters.LimitTotalLinkLoss, 12500);
  // OK stores the event marks along with the limits, so the mark set above does not outlive it.
  EXPECT_EQ(templ->passFailParameters.EventMarks[0], 0);
}

TEST_F(TraceTestDialogTest, MaskButtonTakesTheMarksOnlyOnOk) {
  StartDocument();
  OPEN_OR_SKIP(files, {"hp-e6000-rev1.sor"});
  app->GetActiveProject()->templateA = nullptr;
  F d(app->MainFrame());
  std::vector<std::string> texts;
  int masks = 0;
  auto mask = [&](bool ok) {
    // Queued before the click, because the click does not return until the mask dialog has closed.
    QTimer::singleShot(0, &d, [&, ok] {
      auto* m = qobject_cast<CEventMaskDlg*>(QApplication::activeModalWidget());
      // If some other window is modal the callback leaves it alone, and the count of masks shows
      // the miss.
      if (!m) return;
      ++masks;
      m->OnSelectAll();
      if (ok) m->accept(); else m->reject();
    });
    d.maskButton->click();
    texts.push_back(d.maskButton->text().toStdString());
  };
  QTimer::singleShot(0, &d, [&] {
    // Everything is selected both times, but the first mask dialog is cancelled. The button's text
    // therefore changes only after the second one.
    mask(false);
    mask(true);
    // Two clicks bring the box back to where it was; the marks taken over must still be there at
    // OK.
    d.applyToAll->click();
    d.applyToAll->click();
    d.okButton->click();
  });
  ASSERT_EQ(d.DoModal(), IDOK);
  EXPECT_EQ(masks, 2);
  EXPECT_EQ(texts, (std::vector<std::string>{LoadStr(95), LoadStr(94)}));
  EXPECT_EQ(d.m_bUseEventMarks, 1);
  EXPECT_EQ(d.m_EventMarks[0], 1);
  EXPECT_EQ(d.m_EventMarks[1], 1);
}

TEST_F(TraceTestDialogTest, ApplyToAllGreysTheMask) {
  StartDocument();
  F d(app->MainFrame());
  d.m_bBatchLayout = 1;
  std::vector<bool> enabled;
  QTimer::singleShot(0, &d, [&] {
    // In the batch layout the box starts ticked, so the first click frees the mask button and the
    // second greys it again.
    d.applyToAll->click();  // unticked
    enabled.push_back(d.maskButton->isEnabled());
    d.applyToAll->click();  // ticked
    enabled.push_back(d.maskButton->isEnabled());
    d.cancelButton->click();
  });
  d.DoModal();
  EXPECT_EQ(enabled, (std::vector<bool>{true, false}));
}

TEST_F(TraceTestDialogTest, Picture) {
  StartDocument();
  OPEN_OR_SKIP(files, {"hp-e6000-rev1.sor"});
  app->GetActiveProject()->templateA = files[0];
  files[0]->passFailParameters.LimitNonReflectiveEvents = 350;
  files[0]->passFailParameters.LimitReflectiveEvents = 4000;
  files[0]->passFailParameters.LimitAttenuation = 250;
  // 12500000 mm, or 12.5 km.
  files[0]->passFailParameters.LimitLinkLength = 12500000;
  for (uint8_t batch : {0, 1}) {
    F d(app->MainFrame());
    d.m_bBatchLayout = batch;
    QImage picture;
    QTimer::singleShot(0, &d, [&] {
      // Fits the dialog to its visible controls before the picture is taken, as the two layouts
      // show different ones.
      d.adjustSize();
      picture = d.grab().toImage();
      d.cancelButton->click();
    });
    d.DoModal();
    ASSERT_FALSE(picture.isNull());
    EXPECT_TRUE(picture.save(QString(SCREENSHOT_DIR) + (batch ? "/trace_test_dialog_batch.png" : "/trace_test_dialog.png")));
  }
}

TEST_F(TraceTestDialogTest, GridPagesGetTheBatchLayout) {
  StartDocument();
  app->GetActiveProject()->templateA = nullptr;
  PassFailDialogValues v;
  v.nonReflective = 0.5f;
  v.linkLength = 2.0f;
  v.attenuationUnit = "db/kft";
  v.lengthUnit = "kft";
  v.applyToAll = false;
  std::string shownLength, shownUnit;
  // Both start at the opposite of what is expected, so a callback that never ran would fail the
  // test.
  bool maskShown = true, runShown = false;
  WhenShown<F>([&](F& d) {
    shownLength = d.edit[F::kLinkLength]->text().toStdString();
    shownUnit = d.toleranceUnit->text().toStdString();
    maskShown = d.maskButton->isVisible();
    runShown = d.runTests->isVisible();
    d.edit[F::kNonReflective]->setText("0.25");
    // The box starts ticked, so this click clears it and v.runTest comes back false.
    d.runTests->click();
    d.okButton->click();
  });
  // The table view's grid pages reach the dialog through their host.
  ASSERT_EQ(GridHost().RunPassFailParamsDialog(v), IDOK);
  EXPECT_EQ(shownLength, "2.000");
  EXPECT_EQ(shownUnit, "kft");
  EXPECT_FALSE(maskShown);
  EXPECT_TRUE(runShown);
  EXPECT_FLOAT_EQ(v.nonReflective, 0.25f);
  EXPECT_FALSE(v.runTest);
  EXPECT_EQ(v.attenuationUnit, "db/kft");

  WhenShown<F>([](F& d) {
    d.edit[F::kNonReflective]->setText("1");
    d.cancelButton->click();
  });
  // The same dialog, opened directly. A cancel leaves v alone: it keeps the 0.25 from the first
  // run, not the 1 typed here.
  EXPECT_EQ(RunBatchTraceTestDialog(v, app->MainFrame()), IDCANCEL);
  EXPECT_FLOAT_EQ(v.nonReflective, 0.25f);
}

TEST_F(TraceTestDialogTest, LeavingAnEditChecksItUnlessCancelTakesTheFocus) {
  StartDocument();
  app->GetActiveProject()->templateA = nullptr;
  F d(app->MainFrame());
  std::string zeroShown, reflectiveShown;
  bool focusBack = false;
  QTimer::singleShot(0, &d, [&] {
    // Focus changes reach the edits only in an active window, and the checks hang on those
    // changes.
    QApplication::setActiveWindow(&d);
    d.edit[F::kAttenuation]->setFocus();
    d.edit[F::kAttenuation]->setText("0.005");
    d.cancelButton->setFocus();  // no check on the way to Cancel
    d.edit[F::kAttenuation]->setFocus();
    d.edit[F::kLinkLength]->setFocus();  // refused: the box, then the focus comes back
    // The focus returns to the refused edit only after the current event is done, so the test
    // waits 20 ms before it looks.
    QTimer::singleShot(20, &d, [&] {
      focusBack = d.edit[F::kAttenuation]->hasFocus();
      // Accepted on leaving and rewritten as "--.--", the sign for no limit; -12.5 in the next
      // edit loses its minus in the same way.
      d.edit[F::kAttenuation]->setText("0");
      d.edit[F::kReflective]->setFocus();
      zeroShown = d.edit[F::kAttenuation]->text().toStdString();
      d.edit[F::kReflective]->setText("-12.5");
      d.edit[F::kConnectorLoss]->setFocus();
      reflectiveShown = d.edit[F::kReflective]->text().toStdString();
      d.cancelButton->click();
    });
  });
  d.DoModal();
  // One box in all: the way to Cancel with the same bad text asked nothing.
  EXPECT_EQ(AskedIds(), (std::vector<int>{706}));
  EXPECT_EQ(prompts.boxes[0].helpId, 200114);
  EXPECT_TRUE(focusBack);
  EXPECT_EQ(zeroShown, "--.--");
  EXPECT_EQ(reflectiveShown, "12.5");
}
