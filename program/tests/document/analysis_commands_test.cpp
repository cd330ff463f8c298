// The document's analysis commands on real traces: scans, thresholds, the trace test with its
// dialog, the adjustment refusals, landmark files, printing and Process Multiple.
#include <QMainWindow>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>

#include <cstring>

#include "tests/document/DocumentFixture.h"
#include "base/StrUtil.h"
#include "widgets/PropertySheet.h"
#include "document/TraceTestDlg.h"
#include "model/Project.h"
#include "model/LengthUnits.h"
#include "app/MainFrame.h"
#include "base/StringTable.h"
#include "app/MainFrame.h"

using namespace kalviro;

namespace {

// Runs the document's analysis commands through the fixture's Run or the main frame's router, then
// checks the file's own record, the library's record behind its handle, the event table, the boxes
// asked and the status bar. Dialogs are met in two ways: hooks on DocDialogs() stand in for the
// threshold, index and scatter dialogs, while the trace test dialog and the wizard really open and
// are worked by a WhenShown callback. Callbacks and queued prompt answers must be in place before
// the command starts, since it runs its dialogs before returning. The counters for shown dialogs
// and asked boxes add up over a test unless it clears them.
class AnalysisCommandsTest : public DocumentFixture {
 protected:
  std::string Status() const { return app->MainFrame()->statusBar()->currentMessage().toStdString(); }
  // The first entry of the event table control of that type, -1 when none.
  int16_t EntryOfType(int16_t type) {
    // A position of -1 marks the end of the table, so no count is needed. The index found is a
    // table row and also fits OTDRGetEventTableElement, as the scatter test uses it.
    for (int16_t i = 0; Events().GetEventPosition(0, i) != -1; ++i) {
      int16_t t = 0;
      Events().GetEventType(0, i, &t);
      if (t == type) return i;
    }
    return -1;
  }
  static OtdrPassFailTestParameters Limits(const CKLFile* f) {
    OtdrPassFailTestParameters p;
    // Cleared as a whole, so bytes the library does not fill are the same in each read and two
    // records can be compared with memcmp.
    std::memset(&p, 0, sizeof p);
    OTDRGetPassFailTestParameters(f->Handle(), &p);
    return p;
  }
  // Runs the trace test with the limit texts typed in (by field) and OK.
  void TraceTest(const std::vector<std::pair<CPassFailParamsDlg::Field, const char*>>& typed) {
    // The callback keeps its own copy of the list. Fields not listed keep the text the dialog
    // opened with.
    WhenShown<CPassFailParamsDlg>([typed](CPassFailParamsDlg& d) {
      for (const auto& [field, text] : typed) d.edit[field]->setText(text);
      d.okButton->click();
    });
    Run(cmd::kTraceTest);
  }
};

} // namespace

TEST_F(AnalysisCommandsTest, WithoutCurrentTraceNothingHappens) {
  StartDocument();
  int called = 0;
  // Answers 6, the value the threshold test uses for going ahead, so a scan started by mistake
  // would not be hidden behind a cancel.
  DocDialogs().scanThresholds = [&called](DocumentDialogs::Thresholds&) { return ++called, 6; };
  // Each command still counts as handled; the checks after the loop show that none of them got as
  // far as a dialog, a box or a file prompt.
  for (uint32_t id : {cmd::kScan, cmd::kScanWithThresholds, cmd::kTraceTest, cmd::kAdjustIndex,
                      cmd::kAdjustScatter, cmd::kLandmarkLoad, cmd::kLandmarkSave, cmd::kPrint})
    EXPECT_TRUE(Run(id)) << id;
  EXPECT_EQ(called, 0);
  EXPECT_TRUE(prompts.boxes.empty());
  EXPECT_TRUE(prompts.fileDialogs.empty());
  EXPECT_EQ(shown, 0);
}

TEST_F(AnalysisCommandsTest, ScanRebuildsTheFileFromTheTrace) {
  StartDocument();
  OPEN_OR_SKIP(files, {"hp-e6000-rev1.sor"});
  CKLFile* f = files[0];
  ASSERT_GT(f->eventCount, 1);
  // Lowered first, so a raised flag at the end can only come from the scan.
  f->SetModified(false);
  const int16_t result = ScanCurrentTrace();
  // The library analyses only its own makers' traces; a refused scan leaves no events.
  const int16_t found = OTDRGetNumberOfEvents(f->Handle());
  // The file's counters must match the library after the rebuild. An entry is an event or a
  // landmark: 5 events and 2 landmarks would make an entryCount of 7 and a landmarkCount of 2.
  EXPECT_EQ(f->eventCount, found);
  EXPECT_EQ(f->entryCount, found + OTDRGetNumberOfLandmarks(f->Handle()));
  EXPECT_EQ(f->landmarkCount, OTDRGetNumberOfLandmarks(f->Handle()));
  EXPECT_EQ(f->fibreEnd, GetFiberEndPosition(f->Handle()));
  // A second argument of 1 is expected to give the events alone; with 0, the landmark test sees
  // one row more once a landmark is loaded.
  EXPECT_EQ(Events().GetNumberOfEventItems(0, 1), found);
  // The modified flag and the status text are the same whether the scan worked or was refused.
  // Only the box depends on the sign of the result.
  EXPECT_TRUE(f->IsModified());
  EXPECT_EQ(Status(), LoadStr(419));
  EXPECT_EQ(AskedIds(), result < 0 ? std::vector<int>{453} : std::vector<int>{});
}

TEST_F(AnalysisCommandsTest, FailedScanStillEndsAndTells) {
  StartDocument();
  OPEN_OR_SKIP(files, {"hp-e6000-rev1.sor"});
  // Without its data points the trace cannot be analysed, so here the negative result is certain,
  // where the test above accepts either outcome.
  ASSERT_EQ(OTDRNullifyDataPointsPointer(files[0]->Handle()), 0);
  EXPECT_LT(ScanCurrentTrace(), 0);
  EXPECT_EQ(AskedIds(), (std::vector<int>{453}));
  EXPECT_EQ(prompts.boxes[0].helpId, 200071);
  EXPECT_EQ(prompts.boxes[0].type, unsigned{MB_OK | MB_ICONEXCLAMATION});
  EXPECT_EQ(Status(), LoadStr(419));
}

TEST_F(AnalysisCommandsTest, ThresholdsGoIntoTheTraceBeforeTheScan) {
  StartDocument();
  OPEN_OR_SKIP(files, {"hp-e6000-rev1.sor"});
  CKLFile* f = files[0];
  OtdrParameters p{};
  OTDRGetParameters(f->Handle(), &p);
  DocumentDialogs::Thresholds seen;
  int answer = 2;
  // answer is captured by reference, so one hook serves both runs: 2 cancels, 6 goes ahead. It
  // changes the thresholds both times, which shows that a cancel drops the edited values.
  DocDialogs().scanThresholds = [&](DocumentDialogs::Thresholds& t) {
    seen = t;
    t.reflective = 30000;
    t.nonReflective = 150;
    t.end = 4000;
    return answer;
  };
  f->SetModified(false);
  Run(cmd::kScanWithThresholds);  // cancelled
  // seen was copied before the hook's edits, so it holds what the dialog starts from: the trace's
  // own thresholds.
  EXPECT_EQ(seen.flag, 1);
  EXPECT_EQ(seen.reflective, p.ReflectThreshold);
  EXPECT_EQ(seen.nonReflective, p.NonReflThreshold);
  EXPECT_EQ(seen.end, p.EndThreshold);
  EXPECT_FALSE(f->IsModified());

  answer = 6;
  Run(cmd::kScanWithThresholds);
  OtdrParameters q{};
  OTDRGetParameters(f->Handle(), &q);
  // The thresholds are kept twice, in the library's record and in the file's own parameters, and
  // both have to carry the new values.
  EXPECT_EQ(q.ReflectThreshold, 30000);
  EXPECT_EQ(q.NonReflThreshold, 150);
  EXPECT_EQ(q.EndThreshold, 4000);
  EXPECT_EQ(f->parameters.NonReflThreshold, 150);
  EXPECT_TRUE(f->IsModified());
  EXPECT_EQ(Status(), LoadStr(419));
}

TEST_F(AnalysisCommandsTest, TightLimitsFailAndShowTheTestTable) {
  StartDocument();
  OPEN_OR_SKIP(files, {"anritsu-mt9085.sor", "hp-e6000-rev1.sor"});
  // Opening the files may have asked something; from here on only boxes of the trace tests count.
  prompts.boxes.clear();
  const std::vector<std::pair<CPassFailParamsDlg::Field, const char*>> tight = {
      {CPassFailParamsDlg::kNonReflective, "0.01"}, {CPassFailParamsDlg::kAttenuation, "0.01"},
      {CPassFailParamsDlg::kTotalLinkLoss, "0.1"}};
  // The other file is tested first so that it has a result of its own. Otherwise the check that
  // the rows belong to one file would hold without any filtering.
  app->SetCurrentTrace(files[0]);
  TraceTest(tight);
  CKLFile* f = files[1];
  app->SetCurrentTrace(f);
  f->SetModified(false);
  TraceTest(tight);
  ASSERT_EQ(shown, 2);
  const OtdrPassFailTestParameters p = Limits(f);
  // Limits in dB are stored as whole thousandths: 0.01 becomes 10 and 0.1 becomes 100.
  EXPECT_EQ(p.LimitNonReflectiveEvents, 10);
  EXPECT_EQ(p.LimitAttenuation, 10);
  EXPECT_EQ(p.LimitTotalLinkLoss, 100);
  EXPECT_TRUE(f->IsModified());
  EXPECT_EQ(f->passFailTable.Passed, 0);
  EXPECT_GT(f->passFailTable.RowCount, 1);
  EXPECT_TRUE(f->failed);
  // The failed test brings its table page to the front by itself, and no box is shown for it.
  EXPECT_EQ(Table()->CurrentPage(), &Table()->TestTablePage());
  // Only the tested file's rows are listed.
  const MyCObList& rows = Table()->TestTablePage().Rows();
  ASSERT_GT(rows.GetCount(), 0);
  for (int i = 0; i < rows.GetCount(); ++i)
    EXPECT_EQ(static_cast<CPassFailTableRow*>(rows.GetAt(i))->file, f);
  EXPECT_TRUE(prompts.boxes.empty());
}

TEST_F(AnalysisCommandsTest, NoLimitsPassAndSayItOnce) {
  StartDocument();
  OPEN_OR_SKIP(files, {"hp-e6000-rev1.sor"});
  using F = CPassFailParamsDlg;
  // A limit of 0 means no limit, so with all seven at 0 there is nothing the trace could fail.
  TraceTest({{F::kNonReflective, "0"}, {F::kReflective, "0"}, {F::kConnectorLoss, "0"},
             {F::kTotalLinkLoss, "0"}, {F::kAttenuation, "0"}, {F::kLinkLength, "0"},
             {F::kLinkTolerance, "0"}});
  ASSERT_EQ(shown, 1);
  ASSERT_EQ(files[0]->passFailTable.Passed, 1);
  EXPECT_EQ(AskedIds(), (std::vector<int>{83}));
  EXPECT_EQ(prompts.boxes[0].helpId, 200105);
  EXPECT_EQ(Table()->TestTablePage().Rows().GetCount(), 0);
}

TEST_F(AnalysisCommandsTest, TraceTestStoresInTheDocumentsUnit) {
  StartDocument();
  OPEN_OR_SKIP(files, {"hp-e6000-rev1.sor"});
  CKLFile* f = files[0];
  // Set before the dialog opens, because the dialog takes its unit label and its conversions from
  // it.
  app->Doc()->SetLengthUnit(kUnitMi);
  std::string unit;
  WhenShown<CPassFailParamsDlg>([&unit](CPassFailParamsDlg& d) {
    unit = d.lengthUnit->text().toStdString();
    d.edit[CPassFailParamsDlg::kLinkLength]->setText("1");
    d.edit[CPassFailParamsDlg::kLinkTolerance]->setText("0.5");
    d.edit[CPassFailParamsDlg::kReflective]->setText("-40");
    d.edit[CPassFailParamsDlg::kAttenuation]->setText("0.5");
    d.okButton->click();
  });
  Run(cmd::kTraceTest);
  EXPECT_EQ(unit, "mi");
  const OtdrPassFailTestParameters p = Limits(f);
  // Lengths are stored in millimetres: 1 mi is 1609.34 m, hence 1609340, and the tolerance of 0.5
  // mi is half of that.
  EXPECT_EQ(p.LimitLinkLength, 1609340);
  EXPECT_EQ(p.LimitLinkDeviation, 804670);
  // The sign is dropped and the value kept in hundredths, unlike the other dB limits: -40 gives
  // 4000.
  EXPECT_EQ(p.LimitReflectiveEvents, 4000);
  // A loss per mile is divided by the length of the mile: 0.5 / 1.60934 = 0.3107 dB/km, or 310.7
  // thousandths, rounded to 311.
  EXPECT_EQ(p.LimitAttenuation, 311);  // 0.5 dB/mi
}

TEST_F(AnalysisCommandsTest, CancelledTraceTestChangesNothing) {
  StartDocument();
  OPEN_OR_SKIP(files, {"hp-e6000-rev1.sor"});
  CKLFile* f = files[0];
  f->SetModified(false);
  const OtdrPassFailTestParameters before = Limits(f);
  WhenShown<CPassFailParamsDlg>([](CPassFailParamsDlg& d) {
    d.edit[CPassFailParamsDlg::kNonReflective]->setText("1");
    d.cancelButton->click();
  });
  Run(cmd::kTraceTest);
  ASSERT_EQ(shown, 1);
  const OtdrPassFailTestParameters after = Limits(f);
  // Compares the whole record, so a change to a limit this test never typed would show as well.
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
  EXPECT_FALSE(f->IsModified());
}

TEST_F(AnalysisCommandsTest, StoredLimitValuesRoundAlikeBothWays) {
  // Values go to the nearest whole number on both sides of zero. Cutting off the fraction would
  // turn -3999.6 into -3999 and 349.99997 into 349, and a limit would drift each time it is shown
  // and stored. The exact half 0.5 gives 0.
  struct Case { double shown; int32_t stored; } cases[] = {
      {-4000.0, -4000}, {-3999.6, -4000}, {4000.0, 4000}, {349.99997, 350}, {1609340.0, 1609340}, {0.5, 0}};
  for (const Case& c : cases) EXPECT_EQ(TestLimitValue(c.shown), c.stored) << c.shown;
}

TEST_F(AnalysisCommandsTest, IndexAdjustmentNeedsTheMarkerAwayFromTheOffset) {
  StartDocument();
  OPEN_OR_SKIP(files, {"hp-e6000-rev1.sor"});
  CKLFile* f = files[0];
  DocumentDialogs::IndexDistance seen;
  int called = 0;
  DocDialogs().adjustIndexDistance = [&](const DocumentDialogs::IndexDistance& in) {
    seen = in;
    ++called;
    return IDOK;
  };
  // At position 0 the command stops with a box before it reaches the hook, so called stays 0.
  MoveActiveMarker(0);
  Run(cmd::kAdjustIndex);
  EXPECT_EQ(AskedIds(), (std::vector<int>{439}));
  EXPECT_EQ(prompts.boxes[0].helpId, 200063);
  EXPECT_EQ(called, 0);

  f->SetModified(false);
  const int32_t e = Events().GetEventPosition(0, 1);
  MoveActiveMarker(e);
  Run(cmd::kAdjustIndex);
  ASSERT_EQ(called, 1);
  // The label is compared exactly, both blanks before the bracket included.
  EXPECT_EQ(seen.unitLabel, "Marcador  (km):");
  EXPECT_GT(std::atof(seen.distanceText.c_str()), 0.0);
  EXPECT_GT(seen.mmPerUnit, 0.0);
  EXPECT_FALSE(seen.indexText.empty());
  EXPECT_EQ(seen.rangeStop, f->parameters.StopValue);
  // The hook gets a const record and only answers IDOK, so it is the command that marks the trace
  // as modified.
  EXPECT_TRUE(f->IsModified());
}

TEST_F(AnalysisCommandsTest, ScatterAdjustmentOnlyAtReflectiveOrEndEvents) {
  StartDocument();
  OPEN_OR_SKIP(files, {"hp-e6000-rev1.sor"});
  const int16_t splice = EntryOfType(OTDR_TYPE_NON_REFLECTIVE);
  const int16_t end = EntryOfType(OTDR_TYPE_FIBER_END);
  ASSERT_GE(splice, 0) << "the trace has a splice";
  ASSERT_GE(end, 0) << "the trace has an end";
  std::string reflectance, scatter;
  // Keeps the two texts the dialog would open with and cancels, so the trace stays as it is for
  // the next run.
  DocDialogs().adjustScatterReflectance = [&](const std::string& r, const std::string& s, int16_t) {
    reflectance = r;
    scatter = s;
    return IDCANCEL;
  };
  const int32_t between = (Events().GetEventPosition(0, 0) + Events().GetEventPosition(0, 1)) / 2;
  MoveActiveMarker(between);
  // Where the first two entries lie close together, even the midpoint may count as near an event.
  // The refusal is therefore checked only when the plot finds no event there.
  if (Plot().IsMarkerNearEvent(Plot().GetActiveMarker()) < 1) {
    Run(cmd::kAdjustScatter);
    EXPECT_EQ(AskedIds(), (std::vector<int>{367}));
  }
  prompts.boxes.clear();
  MoveActiveMarker(Events().GetEventPosition(0, splice));
  Run(cmd::kAdjustScatter);
  EXPECT_EQ(AskedIds(), (std::vector<int>{449}));
  EXPECT_EQ(prompts.boxes[0].helpId, 200069);
  // Still empty, so the refusal at the splice came before the hook.
  EXPECT_TRUE(reflectance.empty());

  prompts.boxes.clear();
  MoveActiveMarker(Events().GetEventPosition(0, end));
  Run(cmd::kAdjustScatter);
  EXPECT_TRUE(prompts.boxes.empty());
  OtdrEventTableElement el{};
  OTDRGetEventTableElement(files[0]->Handle(), &el, end);
  char text[32];
  // The library keeps the reflectance in thousandths of a dB; the dialog gets it in dB with two
  // decimals, and the scatter coefficient with one.
  std::snprintf(text, sizeof text, "%.02lf", el.Reflectance * 0.001);
  EXPECT_EQ(reflectance, text);
  EXPECT_EQ(scatter, Format("%.1lf", files[0]->parameters.ScatterCoeff * 0.001));
  // A damaged stored coefficient: the dialog starts from the usual one the reflectance was
  // measured with.
  files[0]->parameters.ScatterCoeff = -50000;
  // Taken over unchanged, the stored -50000 would appear as -50.0.
  Run(cmd::kAdjustScatter);
  EXPECT_EQ(scatter,
            Format("%.1lf", OndrixUsualScatterCoeff(files[0]->parameters.WaveLength) * 0.001));
}

TEST_F(AnalysisCommandsTest, LandmarksGoToAFileAndComeBack) {
  StartDocument();
  OPEN_OR_SKIP(files, {"hp-e6000-rev1.sor"});
  CKLFile* f = files[0];
  // Set through the library alone; the save needs no reload of the file's entries first.
  ASSERT_EQ(OTDRSetLandmark(f->Handle(), nullptr, Events().GetEventPosition(0, 1), "Poste 12"), 0);
  const std::string path = Folder().toStdString() + "/marcos.lmk";
  prompts.fileAnswers.push_back(FileDialogResult{path});
  Run(cmd::kLandmarkSave);
  ASSERT_TRUE(QFile::exists(QString::fromStdString(path)));

  while (OTDRGetNumberOfLandmarks(f->Handle()) > 0) OTDRDelLandmark(f->Handle(), nullptr, 1);
  // The loop deletes behind the file's back, so its entries are stale until they are loaded again.
  // The rows are counted only after that, as the base for the comparison at the end.
  f->LoadEvents(true);
  const int16_t rows = Events().GetNumberOfEventItems(0, 0);
  prompts.fileAnswers.push_back(std::nullopt);
  Run(cmd::kLandmarkLoad);  // cancelled
  EXPECT_EQ(OTDRGetNumberOfLandmarks(f->Handle()), 0);

  prompts.fileAnswers.push_back(FileDialogResult{path});
  Run(cmd::kLandmarkLoad);
  EXPECT_EQ(OTDRGetNumberOfLandmarks(f->Handle()), 1);
  EXPECT_EQ(f->landmarkCount, 1);
  EXPECT_TRUE(f->IsModified());
  // The loaded landmark takes a row of its own in the event table, with no further reload by the
  // test.
  EXPECT_EQ(Events().GetNumberOfEventItems(0, 0), rows + 1);
}

// A landmark file asked for in a folder that is gone: the user is told nothing was written.
TEST_F(AnalysisCommandsTest, LandmarksThatCannotBeWrittenAreReported) {
  StartDocument();
  OPEN_OR_SKIP(files, {"hp-e6000-rev1.sor"});
  ASSERT_EQ(OTDRSetLandmark(files[0]->Handle(), nullptr, Events().GetEventPosition(0, 1), "Poste 12"), 0);
  const std::string path = Folder().toStdString() + "/sumiu/marcos.lmk";
  // Cleared so that the count of one below covers only the save.
  prompts.boxes.clear();
  prompts.fileAnswers.push_back(FileDialogResult{path});
  Run(cmd::kLandmarkSave);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
  ASSERT_EQ(prompts.boxes.size(), 1u);
  // The path stands between the two fixed texts, so the user sees which file was not written.
  EXPECT_EQ(prompts.boxes[0].text, LoadStr(IDS_FILE_WRITE_FAILED) + path + LoadStr(IDS_FILE_READ_ONLY_HINT));
  EXPECT_EQ(prompts.boxes[0].caption, LoadStr(IDS_FILE_IO_ERROR));
}

TEST_F(AnalysisCommandsTest, PrintingIsTheGraphViewsAndNeedsATrace) {
  StartDocument();
  std::vector<uint32_t> printed;
  // These handlers only record the command. id is captured by value because the loop variable is
  // gone when they run.
  for (uint32_t id : {cmd::kPrint, cmd::kPrintPreview})
    app->m_pGraphView->OnCommand(id, [&printed, id] { printed.push_back(id); });
  // The handler is already in place, so an empty list means the command was held back for want of
  // a trace.
  Run(cmd::kPrint);
  EXPECT_TRUE(printed.empty());
  OPEN_OR_SKIP(files, {"hp-e6000-rev1.sor"});
  Run(cmd::kPrint);
  Run(cmd::kPrintPreview);
  EXPECT_EQ(printed, (std::vector<uint32_t>{cmd::kPrint, cmd::kPrintPreview}));
}

TEST_F(AnalysisCommandsTest, ProcessMultipleAsksUnlessTheTemplateIsCurrent) {
  StartDocument();
  OPEN_OR_SKIP(files, {"hp-e6000-rev1.sor", "anritsu-mt9085.sor"});
  CProject* project = app->GetActiveProject();
  prompts.boxes.clear();
  const auto cancelWizard = [](CWizardSheet& sheet) { sheet.reject(); };
  // The template is the first file while the second one is current, and this mismatch is what
  // brings up the question.
  project->templateA = files[0];
  app->SetCurrentTrace(files[1]);
  // Taken in order: No for the first command, Yes for the second.
  prompts.boxAnswers = {IDNO, IDYES};
  app->MainFrame()->Router().Execute(cmd::kProcessMultiple);  // No: a wizard would stay open and the test would hang
  WhenShown<CWizardSheet>(cancelWizard);
  app->MainFrame()->Router().Execute(cmd::kProcessMultiple);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(AskedIds(), (std::vector<int>{61229, 61229}));
  EXPECT_EQ(prompts.boxes[0].type, unsigned{MB_YESNO | MB_ICONEXCLAMATION});

  prompts.boxes.clear();
  // Now the current trace is the template itself, so the wizard opens without a question. shown
  // counts on from the first wizard to 2.
  app->SetCurrentTrace(files[0]);
  WhenShown<CWizardSheet>(cancelWizard);
  app->MainFrame()->Router().Execute(cmd::kProcessMultiple);
  EXPECT_TRUE(prompts.boxes.empty());
  EXPECT_EQ(shown, 2);
}

TEST_F(AnalysisCommandsTest, ProjectInformationIsGreyedWhileMeasuring) {
  StartDocument();
  // Asks the router afresh at each call, so a changed flag shows at once. Each flag is raised
  // alone, which proves that either one is enough to grey the command.
  auto enabled = [this] { return app->MainFrame()->Router().Update(cmd::kProjectInfo).enabled(); };
  EXPECT_TRUE(enabled());
  app->m_bMeasuring = true;
  EXPECT_FALSE(enabled());
  app->m_bMeasuring = false;
  app->m_bStatusPolling = true;
  EXPECT_FALSE(enabled());
  app->m_bStatusPolling = false;
}
