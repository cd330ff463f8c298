// The printed trace report: texts, blocks, page layout and the print job to a PDF file.
#include "sweeplot_test_support.h"

#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>

#include <cmath>

using namespace sweeplot;

namespace {

using Placed = std::vector<std::pair<uint32_t, int>>;

// The result of laying out a report without a printer. Layout fills it by running the page layout
// on a measuring device, and the tests read the order of the blocks, the page breaks and the page
// starts from it. Other tests call the text and row functions directly, and the last ones run the
// whole job through PrintTrace with the dialog replaced by a function. Each placed pair holds a
// page and a block code: 10 to 19 trace information, 20 the graph, 30 the marker band, 40 to 49
// the event tables.
struct LayoutRun {
  Placed placed;
  uint32_t pages = 0;
  // Entry 1 belongs to page 2. The bits above 16 hold the row at which a table continues, bits 8
  // to 15 the block code.
  std::vector<uint32_t> starts;
};

// Lays out a whole report on a measuring device of the given resolution, page by page.
LayoutRun Layout(CSweeplotCtrl& c, int16_t options, int dpi = 100, uint32_t firstPage = 1, uint32_t lastPage = 500) {
  auto& d = SweeplotTestAccess::D(c);
  d.SetReportOptions(options);
  Dc dc(static_cast<QPaintDevice*>(nullptr), dpi, dpi);
  dc.SetPrinting(true);
  ReportPrintContext ctx;
  // The fonts come first because the layout takes its line height and character width from this
  // context.
  d.ReportCreateFonts(dc, ctx);
  ReportPrintInfo info;
  info.context = &ctx;
  // A page of 8.5 by 11 inches, 850 by 1100 dots at 100 dpi. Multiplying before halving keeps the
  // half inch in whole numbers.
  info.physicalWidth = dpi * 17 / 2;
  info.physicalHeight = dpi * 11;
  info.pageRect = Rect{0, 0, info.physicalWidth, info.physicalHeight};
  LayoutRun run;
  // The layout ends the loop by clearing continuePrinting; the default limit of 500 pages keeps a
  // layout that never finishes from hanging the test.
  for (uint32_t page = firstPage; page <= lastPage && info.continuePrinting; ++page) {
    info.currentPage = page;
    d.LayoutReportPages(dc, info);
    // Counts layout calls, not page numbers: a run from page 2 to page 3 gives 2.
    ++run.pages;
  }
  run.placed = ctx.placed;
  run.starts = ctx.pageStarts;
  return run;
}

std::vector<int> States(const Placed& placed) {
  std::vector<int> s;
  for (const auto& p : placed) s.push_back(p.second);
  return s;
}

// Holds a control with one synthetic trace. Handles made by AddTraces are collected so that
// TearDown can free them, since the control is only given the handle.
class SweeplotReport : public ::testing::Test {
 protected:
  void SetUp() override {
    trace_ = BuildTrace();
    c_.SetOndrixPointer(-1, int32_t(trace_.handle), QStringLiteral("synthetic"));
  }
  void TearDown() override {
    for (OTDRHANDLE h : extra_) OTDRFreeLib(h);
    OTDRFreeLib(trace_.handle);
    // Both functions are stored outside the fixture and may capture locals of a test, so leaving
    // them set would let a later test call into variables that are gone.
    SetPrintDialogFunction(nullptr);
    SetPrintPageHook(nullptr);
  }
  void AddTraces(int n) {
    for (int i = 0; i < n; ++i) {
      BuiltTrace t = BuildTrace();
      extra_.push_back(t.handle);
      c_.SetOndrixPointer(-1, int32_t(t.handle), QStringLiteral("extra %1").arg(i));
    }
  }
  SweeplotPrivate& D() { return SweeplotTestAccess::D(c_); }
  // The device is needed only while the fonts are created. The block functions are then called
  // with a null device and return just their height.
  ReportPrintContext Context(int dpi = 600) {
    Dc dc(static_cast<QPaintDevice*>(nullptr), dpi, dpi);
    ReportPrintContext ctx;
    D().ReportCreateFonts(dc, ctx);
    return ctx;
  }
  SweeplotAppGuard app_;
  BuiltTrace trace_;
  CSweeplotCtrl c_;
  std::vector<OTDRHANDLE> extra_;
};

}  // namespace

TEST(SweeplotReportTexts, RangeTexts) {
  // The second number is the upper end of the range and the third the lower. When they are equal a
  // single value is printed, otherwise both: 2000000 and 12000000 give "2.0000 - 12.0000 km". A
  // unit without a name gives an empty text.
  struct Case {
    int32_t units, value, low;
    const char* text;
  } cases[] = {
      {0, 7, 7, " 1 cm"},          // 0.7 cm
      {0, 5000, 5000, "  5.0 m"},
      {0, 2500000, 2500000, "  2.5000 km"},
      {0, 12000000, 2000000, "2.0000 - 12.0000 km"},
      {1, 3048000, 3048000, " 10.0000 kft"},
      {1, 3048, 3048, " 10.0 ft"},
      {2, 1609340, 1609340, "  1.0000 mi"},
      {2, 100, 100, "  0.0001 mi"},
      {7, 1000, 1000, ""},
      {0, 9000000, -1000000, "-1.0000 - 9.0000 km"},
  };
  for (const Case& k : cases)
    EXPECT_EQ(FormatRangeText(k.units, k.value, k.low).toStdString(), k.text) << k.units << " " << k.value;
  EXPECT_EQ(UnitNameForLength(1).toStdString(), "kft");
  EXPECT_EQ(UnitNameForLength(3).toStdString(), "??");
  EXPECT_DOUBLE_EQ(ConvertDistanceUnit(2), 1.60934);
  EXPECT_TRUE(ReportUnitHeaderText(1).endsWith(QStringLiteral("dB/kft      dB")));
  EXPECT_TRUE(ReportUnitHeaderText(5).isEmpty());
}

TEST(SweeplotReportTexts, MeasurementDateIsUtcAndBoundedInTime) {
  EXPECT_EQ(ReportMeasurementDateText(1000000000).toStdString(),
            "Measurement Date and Time:  09/09/2001  01:46:40 AM");
  // 3000000000 is above 2147483647, the largest signed 32-bit time, and prints as the start of
  // 1970 instead of a date in 2065.
  EXPECT_EQ(ReportMeasurementDateText(3000000000u).toStdString(),
            "Measurement Date and Time:  01/01/1970  12:00:00 AM");
}

TEST(SweeplotReportTexts, TableWordsFollowTheirColumns) {
  // Header: "Refl." gets a blank so the reflectance column lines up.
  auto header = ReportTableWords(LoadString(2153), 0xFF);
  ASSERT_EQ(header.size(), 8u);
  EXPECT_EQ(header[3].second.toStdString(), "Refl. ");
  // The mask has one bit for each column. 0x7C sets bits 2 to 6, so the five words land in columns
  // 2 to 6.
  auto units = ReportTableWords(ReportUnitHeaderText(0), 0x7C);
  ASSERT_EQ(units.size(), 5u);
  EXPECT_EQ(units[0].first, 2);
  EXPECT_EQ(units[1].second.toStdString(), "dB ");
  EXPECT_EQ(units[4].first, 6);
  // A reflective row: the "_" of the reflectance becomes a blank; a zero loss prints dashes.
  auto row = ReportTableWords(QStringLiteral("   3 Reflect 6.0000 -45.123_ 0.500 0.000 0.000 "), 0xFF);
  ASSERT_EQ(row.size(), 7u);
  EXPECT_EQ(row[3].second.toStdString(), "-45.123 ");
  EXPECT_EQ(row[5].second.toStdString(), "-.---");
  EXPECT_EQ(row[6].second.toStdString(), "-.---");
  // A non-reflective row skips the reflectance column.
  auto nr = ReportTableWords(QStringLiteral("   1 Non-Reflect 3.0000 0.500 0.350 1.550"), 0xF7);
  ASSERT_EQ(nr.size(), 6u);
  EXPECT_EQ(nr[3].first, 4);
  // A lone "-" prints as a blank.
  auto dash = ReportTableWords(QStringLiteral("   2 Reflect 6.0000 - 0.100 0.350 1.550"), 0xFF);
  EXPECT_EQ(dash[3].second.toStdString(), " ");
}

// Two labels at 100 with a gap of 20 are pushed apart evenly to 90 and 110. At the edges they can
// only give way inwards: -5 and 3 become 0 and 20, while 990 and 995 become 960 and 980 under a
// limit of 980.
TEST(SweeplotReportTexts, LabelsSpreadApartInsideTheColumn) {
  std::vector<int32_t> same{100, 100};
  SpreadLabels(same, 20, 0, 1000);
  EXPECT_EQ(same[1] - same[0], 20);
  EXPECT_EQ(same[0], 90);
  std::vector<int32_t> top{-5, 3, 50};
  SpreadLabels(top, 20, 0, 1000);
  EXPECT_EQ(top, (std::vector<int32_t>{0, 20, 50}));
  std::vector<int32_t> bottom{900, 990, 995};
  SpreadLabels(bottom, 20, 0, 980);
  EXPECT_EQ(bottom.back(), 980);
  EXPECT_EQ(bottom[1], 960);
  EXPECT_LE(bottom[0], 940);
}

// The page layout has to know how much room a block needs before placing it, so a null device with
// an empty or a large box must give the same height.
TEST_F(SweeplotReport, ReadingBlockHeightsDoNotDependOnTheBox) {
  ReportPrintContext ctx = Context();
  const int32_t lh = ctx.lh, pw = ctx.pw;
  EXPECT_EQ(D().ReportDrawTotalFiberBlock(nullptr, ctx, Rect{}, -1), 6 * lh + int32_t(1.5 * pw) + 4);
  EXPECT_EQ(D().ReportDrawMarkerBlock(nullptr, ctx, Rect{0, 0, 3000, 3000}), 6 * lh + int32_t(1.5 * pw) + 4);
  EXPECT_EQ(D().ReportDrawMarkerEventBlock(nullptr, ctx, Rect{}), 4 * lh + int32_t(1.5 * pw) + 3);
  // The trace information: no labels or comments -> the two instrument rows only.
  Rect empty{};
  EXPECT_EQ(D().ReportDrawInstrumentBlock(nullptr, ctx, &empty, 0), 2 * lh);
  c_.SetTraceComment(0, 1, QStringLiteral("Site"), QStringLiteral("North"));
  c_.SetTraceComment(0, 3, QString(), QStringLiteral("comment only"));
  // Two instrument rows plus one for each comment given make four; a comment without a label still
  // takes a row.
  EXPECT_EQ(D().ReportDrawInstrumentBlock(nullptr, ctx, &empty, 0), 4 * lh);
  EXPECT_EQ(D().ReportDrawParameterBlock(nullptr, ctx, Rect{}, 0), 4 * lh);
  c_.SetHorizontalOffset(1000000);
  // A horizontal offset adds one row to the parameter block.
  EXPECT_EQ(D().ReportDrawParameterBlock(nullptr, ctx, Rect{}, 0), 5 * lh);
}

TEST_F(SweeplotReport, ParameterTexts) {
  struct Case {
    int16_t pulse;
    const char* text;
  } pulses[] = {{500, "500 ns"}, {1000, "1 \xb5s"}, {2500, "2.500 \xb5s"}, {10000, "10 \xb5s"}};
  // Below 1000 the pulse prints in nanoseconds, from there in microseconds, with decimals only
  // when it is not a whole number: 2500 gives 2.500 and 10000 gives 10.
  for (const Case& k : pulses) {
    c_.SetTraceParameterData(0, 0, 10000000, 146800, 51500, 16000, k.pulse, 1310, 1);
    EXPECT_EQ(D().ReportParameterRows(0)[1][1], QString::fromLatin1(k.text)) << k.pulse;
  }
  c_.SetMeasurementData(0, 180, 16, 1, 0, 0);
  auto rows = D().ReportParameterRows(0);
  // 180 seconds of averaging print as minutes and seconds.
  EXPECT_EQ(rows[2][3].toStdString(), "  3:00");
  EXPECT_EQ(rows[0][3].toStdString(), "Standard");
  EXPECT_EQ(rows[0][1].toStdString(), "0.0-10.0 km");
  // The index is stored times 100000 and the scatter coefficient in thousandths of a dB, so 146800
  // prints as 1.46800 and 51500 as 51.500dB.
  EXPECT_EQ(rows[3][3].toStdString(), "1.46800");
  EXPECT_EQ(rows[3][1].toStdString(), "51.500dB");
  c_.SetTraceParameterData(0, 0, 10000000, 146800, 51500, 16000, 100, 1310, 3);
  EXPECT_EQ(D().ReportParameterRows(0)[0][3].toStdString(), "Dynamic");
}

// The coefficient printed is the one the measurements use: a stored one more than 8 dB from the
// usual one for the wavelength is replaced by the usual one.
TEST_F(SweeplotReport, ScatterCoefficientPrintsTheOneTheMeasurementsUse) {
  struct Case {
    int32_t stored;
    int16_t wavelength;
    const char* text;
  } cases[] = {
      {51500, 1310, "51.500dB"},   // near the usual 49.4 dB: as stored
      {57400, 1310, "57.400dB"},   // exactly 8 dB above: as stored
      {57401, 1310, "49.400dB"},   // further: the usual one
      {41399, 1310, "49.400dB"},   // further below
      {20000, 1550, "51.700dB"},   // far below at 1550 nm
      {70000, 850, "38.000dB"},    // multimode
  };
  // Around the usual 49400 at 1310 nm the limits are 57400 and 41400. 57400 is therefore kept,
  // while 57401 and 41399, one step outside, print as 49.400dB.
  for (const Case& k : cases) {
    ASSERT_EQ(c_.SetTraceParameterData(0, 0, 10000000, 146800, k.stored, 16000, 100, k.wavelength, 1), 1);
    EXPECT_EQ(D().ReportParameterRows(0)[3][1].toStdString(), k.text) << k.stored << " at " << k.wavelength;
  }
}

// A damaged coefficient from a file (-50 dB stored, 1310 nm) prints the usual one.
TEST_F(SweeplotReport, DamagedScatterCoefficientOfAFilePrintsTheUsualOne) {
  const std::string damaged = SorPath("emulator-200000-points.sor");
  SWEEPLOT_REQUIRE_FILE(damaged);
  ASSERT_EQ(c_.AddTraceIgnoreCRC(QString::fromStdString(damaged)), 0);
  int32_t stored = 0;
  ASSERT_EQ(c_.GetTraceParameterData(c_.GetCurrentTraceIndex(), nullptr, nullptr, nullptr, &stored, nullptr, nullptr,
                                     nullptr, nullptr),
            1);
  // The getter still returns the damaged value: the replacement is made for the output and leaves
  // the stored parameter unchanged.
  EXPECT_EQ(stored, -50000);
  EXPECT_EQ(D().ReportParameterRows(c_.GetCurrentTraceIndex())[3][1].toStdString(), "49.400dB");
}

TEST_F(SweeplotReport, MarkerReadingsOfTheReport) {
  c_.MoveMarker(1, 3000000);
  c_.MoveMarker(0, 3000000);
  auto rows = D().ReportMarkerRows();
  // With both markers on one spot there is no distance to divide by, so dashes are printed instead
  // of a number.
  EXPECT_EQ(rows[2].second.toStdString(), "-.--- dB/km");
  EXPECT_EQ(rows[3].second.toStdString(), "-.--- dB/km");
  EXPECT_EQ(rows[4].second.toStdString(), "-.--- dB");
  // B before A: the library is asked with B first; the distance is positive.
  c_.MoveMarker(1, 6000000);
  c_.MoveMarker(0, 2000000);
  rows = D().ReportMarkerRows();
  EXPECT_EQ(rows[0].second.toStdString(), "  4.0000 km");
  EXPECT_EQ(rows[1].second, QString::asprintf("%.3f dB", OTDRTwoPointLoss(trace_.handle, 2000000, 6000000) * 0.001));
  c_.SetLengthUnits(2);
  // The library gives thousandths of a dB per km. Dividing by 1000 and multiplying by 1.60934
  // gives dB per mile, and the sign is turned for the report.
  rows = D().ReportMarkerRows();
  EXPECT_EQ(rows[3].second, QString::asprintf("%.3f dB/mi", -OTDRLsaAttenuation(trace_.handle, 2000000, 6000000) *
                                                                1.60934 / 1000.0));
}

TEST_F(SweeplotReport, EventAtTheMarkerCountsFromTheOffset) {
  c_.SetHorizontalOffset(1000000);
  c_.MoveMarker(1, 3000000);
  auto [title, rows] = D().ReportMarkerEventRows();
  EXPECT_EQ(title.toStdString(), "Marker A");
  // The marker at 3000000 is 2 km from the offset at 1000000. The cumulative loss is likewise the
  // difference between the two places.
  EXPECT_EQ(rows[0].second.toStdString(), "  2.0000 km");
  const double cumulative =
      (OTDRCumlativeLoss(trace_.handle, 3000000) - OTDRCumlativeLoss(trace_.handle, 1000000)) * 0.001;
  EXPECT_EQ(rows[3].second, QString::asprintf("%.3f dB", cumulative));
  EXPECT_TRUE(rows[1].first.startsWith(QStringLiteral("Ins. Loss at #")));
  c_.MoveMarker(1, 500000);
  // At 500000 the marker lies before the offset, where no cumulative loss can be counted, so
  // dashes are printed.
  EXPECT_EQ(D().ReportMarkerEventRows().second[3].second.toStdString(), "-.--- dB");
  c_.SetMarkerType(1, 1);
  auto analysis = D().ReportMarkerEventRows().second;
  // With marker type 1 the rows name the marker instead of the number of an event.
  EXPECT_EQ(analysis[1].first.toStdString(), "Ins. Loss at A:");
  EXPECT_EQ(analysis[2].first.toStdString(), "Reflectance at A:");
}

TEST_F(SweeplotReport, EventRowTexts) {
  OtdrEventTableElement e{};
  e.Type = OTDR_TYPE_REFLECTIVE;
  e.Position = 6000000;
  e.Reflectance = 45123;
  e.InsertionLoss = 500;
  e.Attenuation = 350;
  e.CumulativeLoss = 2600;
  ReportRow row = D().ReportEventRowText(e, 3, 0, trace_.handle);
  // The reflectance is stored positive and printed negative. The trailing "_" holds its place in
  // the text until ReportTableWords turns it into a blank.
  EXPECT_EQ(row.text.toStdString(), "   3 Reflect 6.0000 -45.123_ 0.500 0.350 2.600 ");
  EXPECT_EQ(row.mask, 0xFF);
  e.Flags = 0x10;
  // This flag puts the reflectance in brackets and replaces the three losses with dashes, although
  // the element still holds their values.
  EXPECT_EQ(D().ReportEventRowText(e, 3, 0, trace_.handle).text.toStdString(),
            "   3 Reflect 6.0000 (-45.123) -.--- -.--- -.--- Out-of-Range");
  e.Type = OTDR_TYPE_FIBER_END;
  e.Flags = 0;
  e.Reflectance = 0;
  e.CumulativeLoss = 0;
  row = D().ReportEventRowText(e, 4, 0, trace_.handle);
  EXPECT_EQ(row.text.toStdString(), "   4 End 6.0000 0.000");
  // 0x47 has bits 0, 1, 2 and 6: number, type, position and cumulative loss. Without the right
  // mask the last word would land in the reflectance column.
  EXPECT_EQ(row.mask, 0x47);
  EXPECT_EQ(ReportTableWords(row.text, row.mask).back().second.toStdString(), "-.---");
  e.Type = 9;
  EXPECT_EQ(D().ReportEventRowText(e, 12, 0, trace_.handle).text.toStdString(), "  12 ???");
}

TEST_F(SweeplotReport, NoOptionsGiveOneFramedPage) {
  const LayoutRun run = Layout(c_, 0);
  // Even with nothing selected the layout makes one page, so the job is never empty.
  EXPECT_EQ(run.pages, 1u);
  EXPECT_TRUE(run.placed.empty());
}

TEST_F(SweeplotReport, AllOptionsPlaceEveryBlockInOrder) {
  // 127 sets all seven option bits.
  const LayoutRun run = Layout(c_, 127);
  EXPECT_EQ(States(run.placed), (std::vector<int>{10, 20, 30, 40, 50}));
  EXPECT_GE(run.pages, 1u);
}

TEST_F(SweeplotReport, OnlyTenTracesGetTheirOwnBlocks) {
  // Together with the trace from SetUp there are twelve, two more than the report gives blocks to.
  AddTraces(11);
  const LayoutRun run = Layout(c_, REPORT_TRACE_INFO | REPORT_EVENT_TABLES);
  std::vector<int> info, tables;
  for (int s : States(run.placed)) (s < 20 ? info : tables).push_back(s);
  EXPECT_EQ(info, (std::vector<int>{10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
  // A table that runs over a page break is placed again under the same code. These repeats are
  // neighbours, which is what std::unique needs to drop them.
  tables.erase(std::unique(tables.begin(), tables.end()), tables.end());
  EXPECT_EQ(tables, (std::vector<int>{40, 41, 42, 43, 44, 45, 46, 47, 48, 49}));
}

TEST_F(SweeplotReport, MarkerBandGoesFirstWhenOnlyItFitsBeforeTheGraph) {
  bool bandFirstSeen = false;
  // Each round adds a trace, so the information above the graph grows and the free space shrinks.
  // At some count the graph no longer fits on the page but the marker band still does.
  for (int n = 0; n < 8; ++n) {
    const LayoutRun run = Layout(c_, REPORT_GRAPH | REPORT_TRACE_INFO | REPORT_MARKERS);
    uint32_t graphPage = 0, bandPage = 0;
    size_t graphAt = 0, bandAt = 0;
    for (size_t i = 0; i < run.placed.size(); ++i) {
      if (run.placed[i].second == 20) graphPage = run.placed[i].first, graphAt = i;
      if (run.placed[i].second == 30) bandPage = run.placed[i].first, bandAt = i;
    }
    ASSERT_NE(graphPage, 0u);
    ASSERT_NE(bandPage, 0u);
    if (bandAt < graphAt) {
      bandFirstSeen = true;
      EXPECT_EQ(graphPage, bandPage + 1) << "the graph starts the next page";
    } else {
      // While the graph still fits, the band follows it directly, with no other block between
      // them.
      EXPECT_EQ(bandAt, graphAt + 1);
    }
    AddTraces(1);
  }
  // Makes sure the loop really reached the case; otherwise the checks inside the first branch
  // could pass without ever running.
  EXPECT_TRUE(bandFirstSeen);
}

TEST_F(SweeplotReport, LongEventTablesContinueWithTheirRowCursor) {
  std::vector<EntryRow> rows;
  for (int i = 0; i < 60; ++i) rows.push_back({OTDR_TYPE_NON_REFLECTIVE, 100000 + i * 100000});
  // The landmarks lie 50000 behind the events, so the two kinds alternate by position and give 120
  // entries, enough for at least three pages.
  for (int i = 0; i < 60; ++i) rows.push_back({OTDR_TYPE_LANDMARK, 150000 + i * 100000, 0, 0, "mark"});
  SetEntries(trace_.handle, rows);
  const LayoutRun run = Layout(c_, REPORT_EVENT_TABLES);
  EXPECT_GE(run.pages, 3u);
  ASSERT_GE(run.starts.size(), 2u);
  EXPECT_NE(run.starts[1] >> 16, 0u) << "page 2 continues the table";
  EXPECT_EQ((run.starts[1] >> 8) & 0xFF, 40u);
  // Printing from page 2 lays out page 1 once without drawing and then goes on the same way.
  const LayoutRun later = Layout(c_, REPORT_EVENT_TABLES, 100, 2, 3);
  Placed expected;
  for (const auto& p : run.placed)
    if (p.first <= 3) expected.push_back(p);
  EXPECT_EQ(later.placed, expected);
}

TEST_F(SweeplotReport, RangeBeyondTheLastPagePrintsOnlyTheFrame) {
  const LayoutRun run = Layout(c_, REPORT_GRAPH, 100, 5, 9);
  EXPECT_EQ(run.pages, 1u);
  EXPECT_EQ(run.placed.size(), 1u) << "page 1 is laid out to find where page 5 starts";
  EXPECT_EQ(run.placed[0].first, 1u);
}

TEST_F(SweeplotReport, PrintsToAPdfFile) {
  const std::string path = SorPath("exfo-maxtester730c.sor");
  SWEEPLOT_REQUIRE_FILE(path);
  CSweeplotCtrl c;
  ASSERT_EQ(c.AddTraceIgnoreCRC(QString::fromStdString(path)), 0);
  // Added second, so the trace from the file has index 0 and the synthetic one index 1, as the
  // colour calls below expect.
  c.SetOndrixPointer(-1, int32_t(trace_.handle), QStringLiteral("synthetic"));
  c.SetCurrentTraceIndex(0);
  c.SetTraceColourByIndex(0, 0xC00000);
  c.SetTraceColourByIndex(1, 0x008000);
  c.SetCurrentTraceHighlighted(1);
  c.SetScaleVisible(1);
  c.resize(700, 450);
  const QString pdf = QStringLiteral(SWEEPLOT_PICTURE_DIR "/sweeplot_report.pdf");
  // Removes the file of an earlier run, so that finding it afterwards proves this job wrote it.
  QFile::remove(pdf);
  SetPrintDialogFunction([&](QPrinter& printer) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setPageSize(QPageSize(QPageSize::Letter));
    return true;
  });
  std::vector<uint32_t> pages;
  SetPrintPageHook([&](uint32_t page) { pages.push_back(page); });
  EXPECT_EQ(c.PrintTrace(QStringLiteral("Acceptance test"), QStringLiteral("Route 7"), 127), 0);
  ASSERT_TRUE(QFile::exists(pdf));
  QFile f(pdf);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  EXPECT_TRUE(bytes.startsWith("%PDF"));
  // The first pattern also matches "/Type /Pages", the page tree, so those hits are taken off.
  // What remains must equal the number of calls to the page hook.
  EXPECT_EQ(bytes.count("/Type /Page") - bytes.count("/Type /Pages"), qsizetype(pages.size()));
  EXPECT_GE(pages.size(), 2u);
  EXPECT_EQ(pages.front(), 1u);
  // The screen picture is back as before.
  EXPECT_EQ(SweeplotTestAccess::D(c).plot.margin, 8);
}

TEST_F(SweeplotReport, CancelledDialogAndCancelledJob) {
  SetPrintDialogFunction([](QPrinter&) { return false; });
  // Cancelling the dialog is not an error: the call returns 0, just as after a finished print.
  EXPECT_EQ(c_.PrintTrace(QString(), QString(), 1), 0);
  QTemporaryDir dir;
  SetPrintDialogFunction([&](QPrinter& printer) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("x.pdf")));
    return true;
  });
  std::vector<uint32_t> pages;
  SetPrintPageHook([&](uint32_t page) {
    pages.push_back(page);
    // Set while page 1 is being printed. The job stops before it asks for page 2 and still returns
    // 0.
    PrintAbortFlag() = true;  // Cancel in the printing dialog
  });
  // More traces lengthen the report, so that a single page in the list shows the cancel and not a
  // short report.
  AddTraces(3);
  EXPECT_EQ(c_.PrintTrace(QString(), QString(), 127), 0);
  EXPECT_EQ(pages, (std::vector<uint32_t>{1}));
}

TEST_F(SweeplotReport, TitlesKeepTheLastGivenTexts) {
  SetPrintDialogFunction([](QPrinter&) { return false; });
  EXPECT_EQ(D().reportTitle1.toStdString(), "Orvanta Sweeplot Control");
  EXPECT_EQ(D().reportTitle2.toStdString(), "1,0,7,0");
  // The dialog is refused, yet the titles and options are stored. A title given empty keeps its
  // previous text, so the second call leaves "First" in place.
  c_.PrintTrace(QStringLiteral("First"), QString(), 8);
  c_.PrintTrace(QString(), QStringLiteral("Second"), 8);
  EXPECT_EQ(D().reportTitle1.toStdString(), "First");
  EXPECT_EQ(D().reportTitle2.toStdString(), "Second");
  // The array does not follow the bit numbers: option 8 is bit 3 but sets the entry at index 1.
  EXPECT_EQ(D().reportOptions, (std::array<int32_t, 7>{0, 1, 0, 0, 0, 0, 0}));
}
