// The Process Multiple wizard's pages driven offscreen: the project page's filter and number
// ranges, the locations dialog, the page flow, the stored settings and the file list.
#include "tests/batch/BatchFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include "batch/BatchProcess.h"
#include "batch/ProcMultPages.h"
#include "model/KLFile.h"
#include "model/Project.h"
#include "widgets/DialogUtil.h"
#include "widgets/PropertySheet.h"
#include "model/AppContext.h"
#include "base/Profile.h"

using namespace kalviro;
using namespace kalviro::test;

namespace {

using Numbers = std::vector<int32_t>;

// Drives the wizard's pages through their control ids and checks what they show, collect and
// store. A test builds the wizard or a sheet of its own, calls Create before it looks up controls,
// then clicks or types and reads the page's members, the built trace list or the stored profile
// values. Settings pass from one wizard to the next through the profile, so some tests write them
// before building a wizard and others read them after it is gone. Modal dialogs are answered by a
// script registered before the call that opens them.
std::vector<int32_t> Span(int32_t a, int32_t b) {
  std::vector<int32_t> v;
  for (int32_t k = a; k <= b; ++k) v.push_back(k);
  return v;
}

class WizardPagesTest : public BatchTest {
 protected:
  void SetUp() override {
    BatchTest::SetUp();
    // All three traces are fibre 1 and differ in location, so a number filter passes all or none
    // of them while a location filter can separate them.
    a1_ = AddTrace("hp-e6000-rev1.sor", "a1.sor", "A", 1);
    b1_ = AddTrace("hp-e6000-rev1.sor", "b1.sor", "B", 1);
    ab_ = AddTrace("noyes-ofl280-1550.sor", "ab1.sor", "AB", 1);
    if (!a1_ || !b1_ || !ab_) GTEST_SKIP() << "the sample traces are not in the test data";
    // AB stands in both tables, and Extra and Sul share the number 3. The locations dialog must
    // therefore merge by name: merging by number would lose one of the two.
    project_->folderTables[0] = {{"A", 0}, {"B", 1}, {"AB", 2}, {"Extra", 3}};
    project_->folderTables[1] = {{"AB", 2}, {"Sul", 3}};
  }
  CKLFile *a1_ = nullptr, *b1_ = nullptr, *ab_ = nullptr;
};

TEST_F(WizardPagesTest, ProjectPageShowsTheFilterOnlyForTheFilterChoice) {
  ProcMultWizard w(nullptr);
  ASSERT_TRUE(w.sheet->Create());
  // Qt reports isVisible as false for children of a window that has not been shown, so the checks
  // for true below depend on this call.
  w.sheet->show();
  EXPECT_EQ(w.sheet->GetActivePage(), &w.proj);
  EXPECT_FALSE(w.sheet->Button(PSBTN_BACK)->isEnabled());
  auto* filter = Ctl<QRadioButton>(&w.proj, 4484);
  ASSERT_NE(filter, nullptr);
  EXPECT_FALSE(Ctl<QCheckBox>(&w.proj, 4441)->isVisible());
  filter->click();
  EXPECT_EQ(Profile::App().GetInt("Process Multiple", "ProjectSource", 0), 3) << "written at once";
  EXPECT_TRUE(Ctl<QCheckBox>(&w.proj, 4441)->isVisible());
  // This location box stays hidden until the location filter 4441 is ticked as well; the filter
  // choice alone does not bring it up.
  EXPECT_FALSE(Ctl<QCheckBox>(&w.proj, 4509)->isVisible());
  Ctl<QCheckBox>(&w.proj, 4441)->click();
  Ctl<QCheckBox>(&w.proj, 4443)->click();
  Ctl<QCheckBox>(&w.proj, 4260)->click();
  EXPECT_TRUE(Ctl<QCheckBox>(&w.proj, 4509)->isVisible());
  EXPECT_TRUE(Ctl<QComboBox>(&w.proj, 4258)->isVisible());
  EXPECT_EQ(Ctl<QComboBox>(&w.proj, 4245)->count(), 1) << "a project without bundles";
  Picture(w.sheet, "procmult_project_page");
}

TEST_F(WizardPagesTest, FilterOfWavelengthsLocationsAndFibres) {
  ProcMultWizard w(nullptr);
  ASSERT_TRUE(w.sheet->Create());
  CProcMultPage2_Proj& p = w.proj;
  Ctl<QRadioButton>(&p, 4484)->click();
  Ctl<QCheckBox>(&p, 4443)->click();
  // The indices count from 850 nm at 0, so 2 is 1310 and 3 is 1550. The limits are inclusive:
  // traces at both ends of the range stay in the list.
  Ctl<QComboBox>(&p, 4258)->setCurrentIndex(3);  // 1550 nm
  Ctl<QComboBox>(&p, 1023)->setCurrentIndex(2);  // 1310 nm
  p.CollectTraces();
  EXPECT_EQ(p.m_nWaveMin, 1310);
  EXPECT_EQ(p.m_nWaveMax, 1550);
  MyCObList list(true);
  p.BuildTraceList(&list);
  EXPECT_EQ(list.GetCount(), 3) << "1310 and 1550 nm pass";

  Ctl<QCheckBox>(&p, 4441)->click();  // location filter with no location chosen
  MyCObList none(true);
  // Called straight after the click, without CollectTraces, so the list has to reflect the
  // controls as they stand now. An active filter with nothing chosen passes nothing; it does not
  // mean every location.
  p.BuildTraceList(&none);
  EXPECT_EQ(none.GetCount(), 0);

  Ctl<QCheckBox>(&p, 4254)->click();  // two-way folders
  Ctl<QCheckBox>(&p, 4509)->click();  // location A
  p.CollectTraces();
  EXPECT_EQ(p.m_Locations, (std::vector<std::string>{"A", "AB"}));
  MyCObList some(true);
  p.BuildTraceList(&some);
  // Asserted, not just expected, because the GetAt calls below need two entries. The B trace drops
  // out and the other two keep their project order.
  ASSERT_EQ(some.GetCount(), 2);
  EXPECT_EQ(static_cast<CTraceListEntry*>(some.GetAt(0))->file, a1_);
  EXPECT_EQ(static_cast<CTraceListEntry*>(some.GetAt(1))->file, ab_);

  Ctl<QCheckBox>(&p, 4260)->click();  // fibre numbers 2..13: none of these traces
  Ctl<QLineEdit>(&p, 4435)->setText("2");
  MyCObList numbered(true);
  p.BuildTraceList(&numbered);
  EXPECT_EQ(numbered.GetCount(), 0);
}

TEST_F(WizardPagesTest, FibreNumbersFromStepsAndFreeRanges) {
  // Set before the wizard is built, so that the page finds a project with bundles and offers two
  // number types instead of one.
  project_->fibersPerBundle = 12;
  ProcMultWizard w(nullptr);
  ASSERT_TRUE(w.sheet->Create());
  CProcMultPage2_Proj& p = w.proj;
  Ctl<QRadioButton>(&p, 4484)->click();
  Ctl<QCheckBox>(&p, 4260)->click();
  ASSERT_EQ(Ctl<QComboBox>(&p, 4245)->count(), 2) << "the project has bundles";
  Ctl<QLineEdit>(&p, 4435)->setText("5");
  // The second field is a count, not a last number: start 5 with count 3 gives 5, 6 and 7.
  Ctl<QLineEdit>(&p, 4436)->setText("3");
  p.CollectTraces();
  EXPECT_EQ(p.m_Fibres, (Numbers{5, 6, 7}));

  Ctl<QRadioButton>(&p, 4445)->click();
  struct Case { int type; const char* text; Numbers fibres; };
  // In the second text, "-3" starts at 1 and gives 1 to 3, and "5-6-9" uses only its first two
  // numbers. The reversed "12-7", the 0 and the open "4-" give nothing. Type 1 counts bundles:
  // bundle 2 of 12 fibres runs from (2 - 1) * 12 + 1 = 13 to 24, and blanks around the number are
  // ignored.
  const Case cases[] = {
      {0, "1, 3, 7-9", {1, 3, 7, 8, 9}},
      {0, "-3, 12-7, 0, 4-, 5-6-9", {1, 2, 3, 5, 6}},
      {1, " 2 ", Span(13, 24)},
      {0, "", {}},
  };
  for (const Case& c : cases) {
    Ctl<QComboBox>(&p, 4245)->setCurrentIndex(c.type);
    Ctl<QLineEdit>(&p, 4446)->setText(QString::fromUtf8(c.text));
    p.CollectTraces();
    EXPECT_EQ(p.m_Fibres, c.fibres) << c.text;
  }
  Ctl<QComboBox>(&p, 4245)->setCurrentIndex(0);
  Ctl<QLineEdit>(&p, 4446)->setText("1");
  MyCObList first(true);
  p.BuildTraceList(&first);
  EXPECT_EQ(first.GetCount(), 3) << "every trace is fibre 1";
  // "-0" means 1 to 0, which holds no number. The empty result must block every trace and not
  // switch the filter off.
  Ctl<QLineEdit>(&p, 4446)->setText("-0");
  MyCObList none(true);
  p.BuildTraceList(&none);
  EXPECT_EQ(none.GetCount(), 0);
}

TEST_F(WizardPagesTest, PulseAndWavelengthListsFollowTheFilterTables) {
  ProcMultWizard w(nullptr);
  ASSERT_TRUE(w.sheet->Create());
  CProcMultPage2_Proj& p = w.proj;
  QComboBox* pulses = Ctl<QComboBox>(&p, 4259);
  QComboBox* waves = Ctl<QComboBox>(&p, 1023);
  ASSERT_EQ(pulses->count(), 8);
  ASSERT_EQ(waves->count(), 6);
  EXPECT_EQ(pulses->itemText(4), "300 ns");
  EXPECT_EQ(pulses->itemText(5), QString::fromUtf8("1 µs"));
  EXPECT_EQ(pulses->itemText(7), QString::fromUtf8("10 µs"));
  EXPECT_EQ(waves->itemText(0), "850 nm");
  Ctl<QRadioButton>(&p, 4484)->click();
  Ctl<QCheckBox>(&p, 4444)->click();
  // The lists show mixed units but the limits are kept in nanoseconds: index 7, 10 µs, becomes
  // 10000 and index 5, 1 µs, becomes 1000.
  pulses->setCurrentIndex(7);
  Ctl<QComboBox>(&p, 1024)->setCurrentIndex(5);
  p.CollectTraces();
  EXPECT_EQ(p.m_nPulseMin, 1000);
  EXPECT_EQ(p.m_nPulseMax, 10000);
}

TEST_F(WizardPagesTest, LocationsDialogOffersTheFoldersButTwoWayOnes) {
  ProcMultWizard w(nullptr);
  ASSERT_TRUE(w.sheet->Create());
  // Sul comes from the second folder table and is the last name offered, so row 3 must open
  // already checked.
  w.proj.m_MoreLocations = {"Sul"};
  std::vector<std::string> offered;
  OnNextModal([&](QWidget* dlg) {
    auto* d = qobject_cast<CLocationSelectDlg*>(dlg);
    ASSERT_NE(d, nullptr);
    offered = d->offered;
    EXPECT_EQ(d->List()->item(3)->checkState(), Qt::Checked);
    Picture(d, "procmult_locations");
    Ctl<QPushButton>(d, 4356)->click();  // uncheck all
    // Row 2 is checked before row 0, yet the result is expected in list order, A before Extra.
    d->List()->item(2)->setCheckState(Qt::Checked);
    d->List()->item(0)->setCheckState(Qt::Checked);
    d->accept();
  });
  w.proj.ChooseLocations();
  EXPECT_EQ(offered, (std::vector<std::string>{"A", "B", "Extra", "Sul"}));
  EXPECT_EQ(w.proj.m_MoreLocations, (std::vector<std::string>{"A", "Extra"}));
}

TEST_F(WizardPagesTest, PageFlowFollowsTheSourceType) {
  {
    ProcMultWizard w(nullptr);
    ASSERT_TRUE(w.sheet->Create());
    ASSERT_TRUE(w.sheet->PressButton(PSBTN_NEXT));
    EXPECT_EQ(w.sheet->GetActivePage(), &w.page3) << "the file page is skipped forward";
    EXPECT_TRUE(w.sheet->Button(PSBTN_BACK)->isEnabled());
    w.sheet->PressButton(PSBTN_BACK);
    EXPECT_EQ(w.sheet->GetActivePage(), &w.proj);
  }
  // The first wizard is already destroyed by the end of its block; the second one then starts with
  // source type 1 in the profile.
  Profile::App().WriteInt("Process Multiple", "SourceType", 1);
  ProcMultWizard w(nullptr);
  ASSERT_TRUE(w.sheet->Create());
  w.sheet->show();
  w.sheet->PressButton(PSBTN_NEXT);
  // The page reached by Next is the same kind of step as above, but Back now leads to the file
  // page, where a project source led to the project page.
  w.sheet->PressButton(PSBTN_BACK);
  EXPECT_EQ(w.sheet->GetActivePage(), &w.fileSys);
  Picture(w.sheet, "procmult_files_page");
  w.sheet->PressButton(PSBTN_NEXT);
  w.sheet->PressButton(PSBTN_NEXT);
  EXPECT_EQ(w.sheet->GetActivePage(), &w.page4);
  EXPECT_FALSE(Ctl<QCheckBox>(&w.page4, 1104)->isVisible()) << "no length correction for files";
  w.sheet->PressButton(PSBTN_NEXT);
  EXPECT_EQ(w.sheet->Button(PSBTN_NEXT)->text(), QString::fromUtf8("Processar !!"));
  w.sheet->PressButton(PSBTN_BACK);
  EXPECT_EQ(w.sheet->GetActivePage(), &w.page4);
  // The run caption belongs to the last page only, so going back has to restore the usual text.
  EXPECT_NE(w.sheet->Button(PSBTN_NEXT)->text(), QString::fromUtf8("Processar !!"));
}

TEST_F(WizardPagesTest, ToleranceIsStoredInPositionUnitsAndShownInTheDocumentUnit) {
  project_->templateA = a1_;
  // Label and comment of template A are joined with " : " as the check box text, so they must be
  // filled in before the wizard is built.
  std::strcpy(a1_->traceInfo.Labels[0], "Cabo");
  std::strcpy(a1_->traceInfo.Comments[0], "CFOA-SM 12");
  {
    ProcMultWizard w(nullptr);
    ASSERT_TRUE(w.sheet->Create());
    w.sheet->show();
    w.sheet->PressButton(PSBTN_NEXT);
    EXPECT_EQ(Ctl<QCheckBox>(&w.page3, 4487)->text(), QString("Cabo : CFOA-SM 12"));
    EXPECT_FALSE(Ctl<QLineEdit>(&w.page3, 4490)->isVisible());
    Ctl<QCheckBox>(&w.page3, 4489)->click();
    Ctl<QCheckBox>(&w.page3, 4486)->click();
    EXPECT_TRUE(Ctl<QLineEdit>(&w.page3, 4490)->isVisible());
    EXPECT_TRUE(Ctl<QCheckBox>(&w.page3, 4487)->isVisible());
    // Typed as 0.1 km and stored as 100000, in mm. With length unit 2 the next wizard divides by
    // 1.609344 km per mile: 0.1 becomes 0.0621 with four decimals.
    Ctl<QLineEdit>(&w.page3, 4490)->setText("0.1");
    Picture(w.sheet, "procmult_page3");
    w.sheet->PressButton(PSBTN_NEXT);
    Ctl<QCheckBox>(&w.page4, 4491)->click();
    Ctl<QRadioButton>(&w.page4, 4493)->click();
    Ctl<QCheckBox>(&w.page4, 4495)->click();
    EXPECT_TRUE(Ctl<QRadioButton>(&w.page4, 1004)->isVisible());
    EXPECT_FALSE(Ctl<QCheckBox>(&w.page4, 4494)->isVisible()) << "no thresholds when copying";
    EXPECT_TRUE(Ctl<QPushButton>(&w.page4, 4363)->isVisible());
    Picture(w.sheet, "procmult_page4");
    w.sheet->PressButton(PSBTN_NEXT);
    Ctl<QCheckBox>(&w.page5, 1146)->click();
    Ctl<QCheckBox>(&w.page5, 4498)->click();
    EXPECT_TRUE(Ctl<QLineEdit>(&w.page5, 4342)->isVisible());
    Picture(w.sheet, "procmult_page5");
  }
  // Read once the wizard is gone. Page 5 was never left with Next, so its export choice must reach
  // the profile without that step.
  EXPECT_EQ(Profile::App().GetString("Process Multiple", "Horz Offset Tolerance"), "100000");
  EXPECT_EQ(Profile::App().GetInt("Process Multiple", "ScanOrCurrent", 0), 1);
  EXPECT_EQ(Profile::App().GetInt("Process Multiple", "AsciiExport", 0), 1);
  AppContext::Get().lengthUnit = 2;
  ProcMultWizard w(nullptr);
  ASSERT_TRUE(w.sheet->Create());
  w.sheet->PressButton(PSBTN_NEXT);
  EXPECT_EQ(Ctl<QLineEdit>(&w.page3, 4490)->text(), QString("0.0621"));
  EXPECT_EQ(Ctl<QLabel>(&w.page3, 4485)->text(), QString("mi"));
}

TEST_F(WizardPagesTest, FileListAddsEveryChoiceAndRemovesTheFirstSelectedRow) {
  ProcMultWizard w(nullptr);
  ASSERT_TRUE(w.sheet->Create());
  w.sheet->SetActivePage(1);
  // One answer is queued for each of the two dialogs opened below; both return the same pair,
  // giving the rows a1, b1, a1, b1.
  for (int i = 0; i < 2; ++i) {
    FileDialogResult r;
    r.path = a1_->path;
    r.paths = {a1_->path, b1_->path};
    prompts_.fileAnswers.push_back(r);
  }
  Ctl<QPushButton>(&w.fileSys, 1055)->click();
  Ctl<QPushButton>(&w.fileSys, 1055)->click();
  QListWidget* list = w.fileSys.List();
  ASSERT_EQ(list->count(), 4) << "the same file twice gives two rows";
  EXPECT_EQ(prompts_.fileDialogs.back().flags & OFN_ALLOWMULTISELECT, OFN_ALLOWMULTISELECT);
  // Rows 1 to 3 are selected but one click removes only row 1, a b1. The second a1 moves up into
  // its place and stays selected, so repeated clicks work through the selection.
  for (int i : {1, 2, 3}) list->item(i)->setSelected(true);
  Ctl<QPushButton>(&w.fileSys, 4499)->click();
  ASSERT_EQ(list->count(), 3);
  EXPECT_EQ(list->item(1)->text().toStdString(), a1_->path);
  EXPECT_TRUE(list->item(1)->isSelected());
  Ctl<QPushButton>(&w.fileSys, 4500)->click();
  EXPECT_EQ(list->count(), 0);
  EXPECT_FALSE(Ctl<QPushButton>(&w.fileSys, 4500)->isEnabled());
}

TEST_F(WizardPagesTest, CancelledExportOptionsStillRebuildTheMask) {
  Profile& p = Profile::App();
  p.WriteInt("Export", "Header", 0);
  p.WriteInt("Export", "Param", 1);
  p.WriteInt("Export", "Trace", 0);
  p.WriteInt("Export", "Table", 1);
  p.WriteInt("Export", "Points", 2);
  p.WriteInt("Export", "Separator", 2);
  ProcMultWizard w(nullptr);
  ASSERT_TRUE(w.sheet->Create());
  w.sheet->SetActivePage(4);
  // 271 is 256 + 15, which does not match the export settings written above: they have no effect
  // on the mask until ExportOptions runs.
  EXPECT_EQ(w.page5.m_nAsciiOptions, 271u);
  OnNextModal([](QWidget* dlg) { dlg->close(); });
  w.page5.ExportOptions();
  // Points 2 counts as 256 * (2 + 1) = 768, and the two switches set to 1, Param and Table, add 2
  // and 4, making 774. The dialog was closed without accepting, so this comes from the stored
  // settings.
  EXPECT_EQ(w.page5.m_nAsciiOptions, 2u + 4u + 256u * 3u);
  EXPECT_EQ(w.page5.m_nAsciiSep, ' ');
}

TEST_F(WizardPagesTest, SourcePageStoresTheChoiceAndLeadsToItsPage) {
  // The pages are declared before the sheet, so they are destroyed after it and outlive the sheet
  // that refers to them.
  CProcMultPage1 first;
  CProcMultPage2_Proj proj;
  CProcMultPage2_FileSys files;
  CWizardSheet sheet(899, nullptr);
  for (CPropertyPage* page : std::initializer_list<CPropertyPage*>{&first, &proj, &files})
    sheet.AddPage(page);
  ASSERT_TRUE(sheet.Create());
  EXPECT_TRUE(Ctl<QRadioButton>(&first, 4299)->isChecked());
  EXPECT_FALSE(sheet.Button(PSBTN_BACK)->isEnabled());
  Ctl<QRadioButton>(&first, 1004)->setChecked(true);
  // Next has to pass over the project page, which comes second in the sheet, and store the choice
  // as source type 1.
  sheet.PressButton(PSBTN_NEXT);
  EXPECT_EQ(sheet.GetActivePage(), &files);
  EXPECT_EQ(ProcMultSourceType(), 1);
}

TEST_F(WizardPagesTest, SourceDialogKeepsTheChoice) {
  CProcMultSourceDlg dlg;
  dlg.m_nPrinting = 1;
  // DoModal does not return until the dialog ends, so the script that accepts it is registered
  // first.
  OnNextModal([](QWidget* d) {
    auto* s = qobject_cast<CProcMultSourceDlg*>(d);
    EXPECT_TRUE(s->ProjectRadio()->isChecked());
    EXPECT_EQ(s->windowTitle(), QString::fromUtf8("Imprimir vários traços"));
    Picture(s, "procmult_source");
    s->FilesRadio()->setChecked(true);
    s->accept();
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
}

} // namespace
