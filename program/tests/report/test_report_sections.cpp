// The section drawers: measuring and drawing agree, the forward layout follows the drawing
// pass, the tables and grids continue over pages, and the layout values of each section.
#include <QImage>

#include <ondrix.h>

#include "tests/report/ReportTestSupport.h"

namespace kalviro::test {
namespace {

using report::Dc;
using report::Rect;

class ReportSections : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    page_ = QImage(3900, 6200, QImage::Format_RGB32);
    page_.fill(Qt::white);
  }
  QImage page_;
};

TEST_F(ReportSections, TraceInformationMeasuresWhatItDraws) {
  CKLFile* hp = AddTrace("hp-e6000-rev1.sor");
  CKLFile* wavetek = AddTrace("wavetek-mts5100-je.sor", false, true);  // only in the table view
  if (!hp || !wavetek) GTEST_SKIP() << "test file absent";
  Dc dc(&page_, 600, 600);
  auto pd = PrintData(dc);
  const int32_t L = pd->lineHeight;
  for (CKLFile* f : {hp, wavetek}) {
    const int32_t measured = report::PrintTraceInformation(dc, *pd, Rect{}, f);
    EXPECT_EQ(report::PrintTraceInformation(dc, *pd, Rect{0, 0, 3900, measured}, f), measured);
    EXPECT_GT(measured, 9 * L);
    EXPECT_LT(measured, 16 * L);
  }
  EXPECT_EQ(wavetek->plotId, -1) << "the free plot index was only lent";
  // The parameter grid has a fifth row with a horizontal offset.
  EXPECT_EQ(report::PrintMeasurementParameters(dc, *pd, Rect{0, 0, 3900, 1000}, int16_t(hp->plotId)), 4 * L);
  hp->horizontalOffset = 1500000;
  EXPECT_EQ(report::PrintMeasurementParameters(dc, *pd, Rect{0, 0, 3900, 1000}, int16_t(hp->plotId)), 5 * L);
  // A damaged scatter coefficient adds the row that says the usual one is used.
  const int32_t stored = hp->parameters.ScatterCoeff;
  hp->parameters.ScatterCoeff = -50000;
  EXPECT_EQ(report::PrintMeasurementParameters(dc, *pd, Rect{0, 0, 3900, 1000}, int16_t(hp->plotId)), 6 * L);
  hp->parameters.ScatterCoeff = stored;
  // Without a time stamp the date line is left out, but a measured box still counts it.
  hp->horizontalOffset = 0;
  const int32_t withStamp = report::PrintTraceInformation(dc, *pd, Rect{}, hp);
  hp->Unload();
  hp->traceInfo.TimeDate = 0;
  EXPECT_EQ(report::PrintTraceInformation(dc, *pd, Rect{}, hp), withStamp);
  page_.save(QString::fromStdString(OutputDir() + "/section_trace_info.png"));
}

TEST_F(ReportSections, MarkerBlockAndTraceBox) {
  Dc dc(&page_, 600, 600);
  auto pd = PrintData(dc);
  const int32_t L = pd->lineHeight, p = pd->penWidth;
  const int32_t heading = 2 * L + int32_t(1.5 * p) - L;
  // No trace in the plot: the headings and the position only.
  EXPECT_EQ(report::PrintMarkerInfo(dc, *pd, Rect{}), heading + 4);
  EXPECT_EQ(report::PrintTraceBox(dc, *pd, Rect{}), heading + L + 3);
  if (!AddTrace("hp-e6000-rev1.sor")) GTEST_SKIP() << "test file absent";
  pd = PrintData(dc);
  EXPECT_EQ(report::PrintMarkerInfo(dc, *pd, Rect{}), heading + 5 * L + 4);
  EXPECT_EQ(report::PrintTraceBox(dc, *pd, Rect{}), heading + 4 * L + 3);
  EXPECT_EQ(QString::fromLatin1(host_.readings.ActiveLetter), QStringLiteral("A"));
}

TEST_F(ReportSections, EventTableForwardLayoutFollowsTheDrawing) {
  Dc dc(&page_, 600, 600);
  {
    auto pd = PrintData(dc);
    const int32_t L = pd->lineHeight, G = pd->penWidth;
    int32_t resume = 0;
    // Without lines: heading box, titles, units, their rule and the closing rule.
    EXPECT_EQ(report::PrintEventTable(&dc, *pd, Rect{0, 0, 3900, 6000}, nullptr, &resume),
              2 * G + 5 * L + 2 * (L / 2));
    EXPECT_EQ(resume, 0);
  }
  for (const char* f : {"hp-e6000-rev1.sor", "wavetek-mts5100-je.sor", "emulator-200000-points.sor"})
    if (!AddTrace(f)) GTEST_SKIP() << "test file absent";
  table_->Repaint(1);
  auto pd = PrintData(dc);
  const int32_t L = pd->lineHeight, G = pd->penWidth;
  const int32_t n = table_->GetEventLineCount();
  ASSERT_EQ(n, 5 + 13 + 12);
  const Rect outside{0, 0, 3900, L};
  int32_t resume = 0;
  EXPECT_EQ(report::PrintEventTable(&dc, *pd, outside, nullptr, &resume), (n + 6) * L + 3 * G);
  // Pages of 15 lines: the drawing and the forward pass stop at the same lines.
  std::vector<int32_t> drawn, laidOut;
  for (bool draw : {true, false}) {
    resume = 0;
    auto& stops = draw ? drawn : laidOut;
    do {
      report::PrintEventTable(draw ? &dc : nullptr, *pd, Rect{0, 0, 3900, 15 * L}, nullptr, &resume);
      stops.push_back(resume);
    } while (resume != 0 && stops.size() < 10);
  }
  EXPECT_EQ(drawn, laidOut);
  ASSERT_EQ(drawn.size(), 3u);
  EXPECT_GT(drawn[0], 0);
  EXPECT_EQ(drawn[1] - drawn[0], 11) << "a continuation page of 15 lines holds 11 below its title lines";
  // A table that shrank between pages ends at once.
  resume = n + 40;
  report::PrintEventTable(nullptr, *pd, Rect{0, 0, 3900, 20 * L}, nullptr, &resume);
  EXPECT_EQ(resume, 0);
  page_.save(QString::fromStdString(OutputDir() + "/section_event_table.png"));
}

TEST_F(ReportSections, TestTableRowsAndTitles) {
  CKLFile* f = AddTrace("hp-e6000-rev1.sor");
  if (!f) GTEST_SKIP() << "test file absent";
  Dc dc(&page_, 600, 600);
  auto pd = PrintData(dc);
  const int32_t L = pd->lineHeight, G = pd->penWidth;
  int32_t resume = 0;
  EXPECT_EQ(report::PrintTraceTestTable(&dc, *pd, Rect{0, 0, 3900, 6000}, f, &resume), L) << "no rows";
  testTable_->ShowTraceFile(f);  // three rows, the third hidden
  const int32_t expected = 2 * (G + L) + G / 2 + G + L + 2 * L + L / 2 + G;
  EXPECT_EQ(report::PrintTraceTestTable(&dc, *pd, Rect{0, 0, 3900, 6000}, f, &resume), expected);
  EXPECT_EQ(resume, 0);
  // A reordered page prints its own order; the cells follow their titles.
  testTable_->displayOrder = {7, 6, 5, 4, 3, 2, 1, 0};
  EXPECT_EQ(report::PrintTraceTestTable(&dc, *pd, Rect{0, 1000, 3900, 6000}, f, &resume), expected);
  page_.save(QString::fromStdString(OutputDir() + "/section_test_table.png"));
}

TEST_F(ReportSections, GridBlocksAndPages) {
  Dc dc(&page_, 600, 600);
  auto pd = PrintData(dc);
  const int32_t L = pd->lineHeight, C = pd->digitWidth;
  FixtureGrid grid(40, 12, 1, 4);
  host_.grids[report::ReportGridPage::EventGrid] = &grid;
  // Columns per block: 10 wished, but no column narrower than 14 digit widths.
  const int32_t A = 3900 - 28 * C;
  const int32_t B = A / std::max(A / 10, 14 * C);
  int32_t row = 0, col = 0;
  grid.reads.clear();
  const int32_t tall = report::PrintGridControl(&dc, pd.get(), Rect{0, 0, 3900, 60000}, false, &row, &col);
  EXPECT_EQ(row, 0);
  EXPECT_EQ(col, 0);
  std::vector<int32_t> blockStarts;  // first data column of each block, from the row-5 headings
  for (size_t i = 1; i < grid.reads.size(); ++i)
    if (grid.reads[i].first == 5 && grid.reads[i - 1] == std::pair<int32_t, int32_t>{5, 0})
      blockStarts.push_back(grid.reads[i].second - 1);
  std::vector<int32_t> expectedStarts;
  for (int32_t c = 0; c < 12 + 4; c += B) expectedStarts.push_back(c);
  EXPECT_EQ(blockStarts, expectedStarts);
  // A page of 30 lines: rows continue with the headings repeated; forward and drawing agree.
  for (bool draw : {true, false}) {
    row = col = 0;
    int pages = 0;
    grid.reads.clear();
    do {
      report::PrintGridControl(draw ? &dc : nullptr, pd.get(), Rect{0, 0, 3900, 30 * L}, false, &row, &col);
      ++pages;
    } while ((row != 0 || col != 0) && pages < 50);
    EXPECT_GT(pages, 2);
    EXPECT_LT(pages, 50);
    int headings = 0;
    for (const auto& rc : grid.reads) headings += rc.first == 0 && rc.second == 0;
    EXPECT_EQ(headings, draw ? pages : 0) << "every page of the block shows its heading rows";
  }
  // The last block ending with less than 4 lines left completes the grid at once.
  row = col = 0;
  EXPECT_EQ(report::PrintGridControl(nullptr, pd.get(), Rect{0, 0, 3900, tall + 3 * L}, false, &row, &col), tall);
  EXPECT_EQ(col, 0);
  // Without traces or location groups: one line, resume values untouched.
  FixtureGrid empty(0, 3, 1, 4);
  host_.grids[report::ReportGridPage::TestGrid] = &empty;
  row = 7;
  EXPECT_EQ(report::PrintGridControl(&dc, pd.get(), Rect{0, 0, 3900, 6000}, true, &row, &col), L);
  EXPECT_EQ(row, 7);
  // No window: nothing.
  grid.window = false;
  EXPECT_EQ(report::PrintGridControl(&dc, pd.get(), Rect{0, 0, 3900, 6000}, false, &row, &col), 0);
}

TEST_F(ReportSections, MicroBendingGroupsPerBlock) {
  Dc dc(&page_, 600, 600);
  FixtureGrid grid(8, 3, 7, 0);
  grid.colours[{7, 3}] = 0x0000FF;
  host_.grids[report::ReportGridPage::MicroBendGrid] = &grid;
  for (int32_t muffs : {1, 2}) {
    host_.env.settings.muffsPerPage = muffs;
    auto pd = PrintData(dc);
    int32_t row = 0, group = 0;
    grid.reads.clear();
    report::PrintMacroBendGrid(&dc, pd.get(), Rect{0, 0, 3900, 60000}, false, &row, &group);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(group, 0);
    std::vector<int32_t> titles;  // the group title cells of heading row 0
    for (const auto& rc : grid.reads)
      if (rc.first == 0 && rc.second != 0) titles.push_back(rc.second);
    EXPECT_EQ(titles, (std::vector<int32_t>{1, 8, 15})) << muffs;
  }
  // A pane without fibre rows prints nothing and clears its resume values.
  FixtureGrid none(0, 3, 7, 0);
  host_.grids[report::ReportGridPage::TechnicianSummary] = &none;
  auto pd = PrintData(dc);
  int32_t row = 3, group = 1;
  EXPECT_EQ(report::PrintMacroBendGrid(&dc, pd.get(), Rect{0, 0, 3900, 6000}, true, &row, &group), 0);
  EXPECT_EQ(row, 0);
  EXPECT_EQ(group, 0);
}

TEST_F(ReportSections, ProjectInformationLines) {
  Dc dc(&page_, 600, 600);
  CProjInfo& i = project_->info;
  auto count = [&] { return report::CountProjectInfoLines(*PrintData(dc)); };
  i = CProjInfo();
  i.StartTime = i.EndTime = 1000;
  EXPECT_EQ(count(), 0) << "equal dates are printed but not counted";
  i.ProjectName = "Rede Norte";
  i.EndTime = 2000;
  EXPECT_EQ(count(), 2);
  const struct {
    int filled;
    int lines;
  } contacts[] = {{1, 1}, {2, 1}, {3, 2}, {4, 2}};
  for (const auto& c : contacts) {
    i.ContactPhone = c.filled >= 1 ? "1" : "";
    i.ContactMobile = c.filled >= 2 ? "2" : "";
    i.ContactFax = c.filled >= 3 ? "3" : "";
    i.ContactEmail = c.filled >= 4 ? "4" : "";
    EXPECT_EQ(count(), 2 + c.lines) << c.filled;
  }
  i.LooseFibers = 0;
  i.NumBundles = 12;
  EXPECT_EQ(count(), 2 + 2 + 2);
  i.LooseFibers = 1;
  i.NumTotalFibers = 0;
  EXPECT_EQ(count(), 2 + 2) << "loose fibres count only with a number of fibres";
  host_.env.activeProject = nullptr;
  EXPECT_EQ(count(), 0);
}

TEST_F(ReportSections, ProjectInformationPage) {
  CProjInfo& i = project_->info;
  i.ProjectName = "Rede Norte - Anel 3";
  i.Operator = "J. Silva";
  i.StartTime = 1700000000;
  i.EndTime = 1700600000;
  std::string notes;
  for (int n = 1; n <= 90; ++n) notes += "Linha de nota " + std::to_string(n) + " com texto bem comprido para dobrar\r\n";
  i.GeneralNotes = notes;
  i.Company = "Orvanta Telecom";
  i.ContactName = "Maria";
  i.ContactAddress = "Rua das Fibras, 100\r\nSão Paulo";
  i.ContactPhone = "11 5555-0000";
  i.ContactEmail = "maria@example.com";
  i.CableManufacturer = "Cabos Brasil";
  i.CableType = "CFOA-SM-DD-G 36F";
  i.CableLength = 50728000;
  i.NumSplices = 12;
  i.LooseFibers = 0;
  i.NumFibersBundle = 12;
  i.NumBundles = 3;
  i.FiberAttn1550 = 0.21e-6f;
  i.MaxSpliceLoss = 0.1f;
  project_->filePath = "/dados/projetos/rede_norte.prv";
  // The project page only.
  report::ReportSettings& s = host_.env.settings;
  s.eventGrid = s.passFailGrid = s.microBendingGrid = s.techniciansSummary = false;
  EXPECT_EQ(PrintToPdf("section_project_info"), 1);
  EXPECT_TRUE(PdfToPng(lastPdf_, 90));
}

}  // namespace
}  // namespace kalviro::test
