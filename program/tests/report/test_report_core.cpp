// Shared routines of the report drawers, the page header and the small formatters.
#include <QImage>

#include "tests/report/ReportTestSupport.h"
#include "app/OtdrApp.h"

namespace kalviro::test {
namespace {

using report::Dc;
using report::LogFont;

// A measuring print state with the report's 7-point font at 600 dpi.
struct Metrics {
  Dc dc;
  report::CReportPrintData pd;
  // SelectPrintFont also fills lineHeight and digitWidth, from which the tests derive their column
  // widths. The application has to exist before fonts are measured.
  Metrics() {
    ReportApp();
    pd.normalFont = LogFont{-58, 400, QStringLiteral("Arial")};
    pd.boldFont = LogFont{-58, 700, QStringLiteral("Arial")};
    pd.penWidth = 4;
    pd.SelectPrintFont(dc, pd.normalFont);
  }
};

TEST(ReportCore, LengthUnits) {
  struct Case {
    int16_t unit;
    double factor;
    const char* name;
  } cases[] = {{0, 1.0, "km"}, {1, 0.3048, "kft"}, {2, 1.60934, "mi"}, {3, 1.0, "??"}, {-1, 1.0, "??"}};
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(report::LengthUnitFactor(c.unit), c.factor) << c.unit;
    EXPECT_EQ(report::LengthUnitName(c.unit), QString::fromLatin1(c.name)) << c.unit;
  }
}

TEST(ReportCore, PrintFontMetrics) {
  Metrics m;
  // The line height depends on the font the machine puts in for Arial, so the test holds it to a
  // range above the 58-dot character height and not to one value.
  EXPECT_GT(m.pd.lineHeight, 58);
  EXPECT_LT(m.pd.lineHeight, 80);
  EXPECT_EQ(m.pd.digitWidth, m.dc.GetTextExtent(QStringLiteral("0")).width());
}

TEST(ReportCore, FitPathToWidth) {
  Metrics m;
  const QString path = QStringLiteral("C:\\dados\\projeto\\norte\\fibra001.sor");
  // Each limit is the measured width of the text expected for it, the tightest width that still
  // fits, so the cases hold with different fonts.
  auto width = [&](const char* s) { return report::TextWidth(m.dc, QString::fromLatin1(s)); };
  struct Case {
    int32_t maxWidth;
    int result;
    const char* text;
  } cases[] = {
      {width("C:\\dados\\projeto\\norte\\fibra001.sor"), 0, "C:\\dados\\projeto\\norte\\fibra001.sor"},
      {width("C:\\...\\norte\\fibra001.sor"), 1, "C:\\...\\norte\\fibra001.sor"},
      {width("C:\\...\\fibra001.sor"), 1, "C:\\...\\fibra001.sor"},
      {width("C:\\...\\fibr..."), 1, "C:\\...\\fibr..."},
      {width("..") , -1, nullptr},
  };
  // The result is 0 for an unchanged path, 1 for a shortened one and -1 when even the shortest
  // form is too wide. Folders go first, from the left, and then the file name is cut. After -1 the
  // text is not compared.
  for (const Case& c : cases) {
    QString text = path;
    EXPECT_EQ(report::FitPathToWidth(m.dc, text, c.maxWidth), c.result) << c.maxWidth;
    if (c.text) {
      EXPECT_EQ(text, QString::fromLatin1(c.text));
    }
  }
  // A path with forward slashes keeps its own separator and its leading slash.
  QString unix = QStringLiteral("/work/shared/testdata/sor/hp-e6000-rev1.sor");
  EXPECT_EQ(report::FitPathToWidth(m.dc, unix, width("/.../hp-e6000-rev1.sor")), 1);
  EXPECT_EQ(unix, QStringLiteral("/.../hp-e6000-rev1.sor"));
}

TEST(ReportCore, TimeFormatsAndVersion) {
  // The expected texts are in UTC, so the result does not hang on the machine's time zone. The
  // second value lies 48374 seconds after midnight, which is 13:26:14 and prints as 01:26:14 PM.
  EXPECT_EQ(report::FormatReportTime(QStringLiteral("%d/%m/%Y %I:%M:%S %p"), 0, true),
            QStringLiteral("01/01/1970 12:00:00 AM"));
  EXPECT_EQ(report::FormatReportTime(QStringLiteral("%d/%m/%Y %I:%M:%S %p"), 886'771'574, true),
            QStringLiteral("06/02/1998 01:26:14 PM"));
  EXPECT_DOUBLE_EQ(report::ProgramVersionNumber("3.0.0.0"), 3.0);
  EXPECT_DOUBLE_EQ(report::ProgramVersionNumber("2.9.1.0"), 2.9);
  EXPECT_DOUBLE_EQ(report::ProgramVersionNumber(""), 0.0);
}

TEST(ReportCore, CurrentTraceIndexOfTheLists) {
  report::CReportPrintData pd;
  CKLFile a, b, c;
  pd.graphTraces = {&a, &b};
  pd.tableTraces = {&b};
  pd.currentTrace = &b;
  // The same trace has a different index in each list: b is second in the graph list and first in
  // the table list.
  EXPECT_EQ(pd.GetCurrentTraceIndex(true), 1);
  EXPECT_EQ(pd.GetCurrentTraceIndex(false), 0);
  pd.currentTrace = &c;  // absent: the first trace
  EXPECT_EQ(pd.GetCurrentTraceIndex(true), 0);
  // An index past the end gives null, which callers can use to stop.
  EXPECT_EQ(pd.GetTrace(true, 2), nullptr);
  EXPECT_EQ(pd.GetTrace(false, 0), &b);
}

TEST(ReportCore, SettingsOfTheApplicationAreHeldToTheirRanges) {
  ReportApp();
  COtdrApp app;
  app.m_nTraceBoxOptions = 3;
  app.m_nEventTableOptions = -1;
  app.m_nPassFailTableOptions = 2;
  app.m_nGridColsPerPage = 16;
  app.m_nMuffsPerPage = 0;
  report::ReportSettings s = report::ReportSettingsFromApp(app);
  // Options beyond their choices, above or below, fall back to 0, while the valid 2 is kept. For
  // the grid columns both 16 here and 0 further down give 10, so 10 is a fallback and not the
  // nearer end of the range.
  EXPECT_EQ(s.traceBoxOptions, 0);
  EXPECT_EQ(s.eventTableOptions, 0);
  EXPECT_EQ(s.passFailTableOptions, 2);
  EXPECT_EQ(s.gridColsPerPage, 10);
  EXPECT_EQ(s.muffsPerPage, 1);
  s.gridColsPerPage = 0;
  s.muffsPerPage = 2;
  s.marker = false;
  report::StoreReportSettings(s, app);
  // The limits hold on the way back too: 0 was set in the settings, and 10 is what reaches the
  // application.
  EXPECT_EQ(app.m_nGridColsPerPage, 10);
  EXPECT_EQ(app.m_nMuffsPerPage, 2);
  EXPECT_FALSE(app.m_bReport[COtdrApp::kMarker]);
}

TEST(ReportCore, PageAreaIsCentredOnTheSheet) {
  struct Case {
    int32_t width, height, offsetX, offsetY, drawRight, drawBottom;
    report::Rect area;
  } cases[] = {
      {5100, 6600, 0, 0, 5100, 6600, {600, 210, 4500, 6390}},   // Letter, no margins
      {5100, 6600, 100, 50, 4900, 6500, {500, 160, 4400, 6340}},
      {4961, 7016, 142, 142, 4677, 6732, {388, 276, 4288, 6456}},  // A4 with 6 mm margins
      {3000, 4000, 0, 0, 3000, 4000, {0, 0, 3000, 4000}},         // small paper: the printable area
  };
  for (const Case& c : cases) {
    // The area is 3900 by 6180 dots, centred on the sheet and then moved by the printer's offset.
    // For A4, (4961 - 3900) / 2 = 530, less the offset of 142, gives a left edge of 388. The 142
    // is 6 mm at 600 dpi. Paper narrower than the area yields the printable rectangle as it is.
    const report::Rect r = report::ReportPageArea(600, 600, c.width, c.height, c.offsetX, c.offsetY,
                                                  report::Rect{0, 0, c.drawRight, c.drawBottom});
    EXPECT_EQ(r, c.area) << c.width << "x" << c.height;
  }
}

TEST(ReportCore, PageHeaderHeight) {
  ReportApp();
  QImage page(4000, 1200, QImage::Format_RGB32);
  page.fill(Qt::white);
  for (bool logo : {true, false}) {
    Dc dc(&page, 600, 600);
    report::CPrintInfo info;
    info.userData = std::make_unique<report::CReportPrintData>();
    report::CReportPrintData& pd = *info.userData;
    pd.env.settings.logo = logo;
    pd.SelectPrintFont(dc, LogFont{-58, 400, QStringLiteral("Arial")});
    // The top edge of 10 is not part of the expected value: PrintPageFrame returns a height and
    // not a position.
    info.rectDraw = report::Rect{0, 10, 3900, 1200};
    info.currentPage = 7;
    const int32_t L = pd.lineHeight;
    const int32_t expected = logo ? L / 2 + 3 * L + L + L / 2 + 3 * L : L / 2 + L + L / 2 + 3 * L;
    EXPECT_EQ(report::PrintPageFrame(dc, info), expected) << logo;
    // Two halves of an odd line height each lose half a dot, so the sum can be one less than 8 or
    // 5 lines. With L = 67 the logo form is 535, against 536.
    EXPECT_NEAR(expected, (logo ? 8 : 5) * L, 2);
  }
  // The number is padded to four places, so page 7 has three blanks more than the one after
  // "Page".
  EXPECT_EQ(QString::asprintf("Page %4hu", static_cast<unsigned short>(7)), QStringLiteral("Page    7"));
}

TEST(ReportCore, DistanceLabels) {
  struct Case {
    int32_t distance, limit;
    int16_t unit;
    const char* text;
  } cases[] = {
      {5000, INT32_MAX, 0, "  5.0 m"},
      {2500000, INT32_MAX, 0, "  2.5000 km"},
      {8, INT32_MAX, 0, " 1 cm"},
      {100000, INT32_MAX, 1, "328.1 ft"},
      {609600, INT32_MAX, 1, "  2.0000 kft"},
      {1609340, INT32_MAX, 2, "  1.0000 mi"},
      {2500000, 1000000, 0, "1.0000 - 2.5000 km"},
      {5000, INT32_MAX, 3, ""},
  };
  // Distances are in millimetres: 5000 is 5.0 m and 609600 is 2000 ft, written as 2.0000 kft. The
  // unit shrinks with the distance, and 8 mm rounds up to 1 cm. INT32_MAX stands for no second
  // end; with a real limit the smaller value is written first. An unknown unit gives an empty
  // text.
  for (const Case& c : cases)
    EXPECT_EQ(report::FormatDistanceRange(c.distance, c.limit, c.unit), QString::fromLatin1(c.text)) << c.text;
}

TEST(ReportCore, EventTableColumnOrder) {
  const std::array<int, 13> defaults{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const std::array<int, 13> moved{1, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 11};
  EXPECT_EQ(report::ParseColumnOrder(QStringLiteral("0,1,2,3,4,5,6,7,8,9,10,11,12")), defaults);
  EXPECT_EQ(report::ParseColumnOrder(QStringLiteral("1, 0,2,3,4,5,6,7,8,9,10,12,11")), moved);
  // An order is taken whole or not at all: too few numbers, one above 12 or an empty text each
  // bring back the default order. Blanks after a comma do no harm.
  EXPECT_EQ(report::ParseColumnOrder(QStringLiteral("1,0,2")), defaults);
  EXPECT_EQ(report::ParseColumnOrder(QStringLiteral("0,1,2,3,4,5,6,7,8,9,10,11,13")), defaults);
  EXPECT_EQ(report::ParseColumnOrder(QString()), defaults);
}

TEST(ReportCore, CellTextsAreShortenedFromTheMiddle) {
  Metrics m;
  const int32_t w = 12 * m.pd.digitWidth;
  EXPECT_EQ(report::ShortenCellText(m.dc, QStringLiteral("Emenda"), w), QStringLiteral("Emenda"));
  const QString comment = QStringLiteral("Emenda na caixa subterrânea 17");
  const QString s = report::ShortenCellText(m.dc, comment, w);
  // The result is the first four characters, two dots and as much of the end as still fits.
  // Skipping those six characters leaves a tail that must be the end of the original.
  EXPECT_TRUE(s.startsWith(QStringLiteral("Emen.."))) << s.toStdString();
  EXPECT_TRUE(comment.endsWith(s.mid(6))) << s.toStdString();
  EXPECT_LE(report::TextWidth(m.dc, s), w);
  // Four characters and the dots are the least that is returned, even where they are wider than
  // the column.
  EXPECT_EQ(report::ShortenCellText(m.dc, QStringLiteral("WWWWWW"), m.pd.digitWidth), QStringLiteral("WWWW.."));
}

TEST(ReportCore, TextsWrapToTheValueColumn) {
  Metrics m;
  const int32_t w = report::TextWidth(m.dc, QStringLiteral("0123456789"));
  QStringList lines;
  EXPECT_EQ(report::WrapTextToLines(QString(), w, m.dc, lines), 0);
  // Both CR LF and a lone LF end a line, and the empty line between "um" and "dois" is dropped,
  // which leaves three.
  EXPECT_EQ(report::WrapTextToLines(QStringLiteral("um\r\n\r\ndois\nsete"), w, m.dc, lines), 3);
  EXPECT_EQ(lines, (QStringList{QStringLiteral("um"), QStringLiteral("dois"), QStringLiteral("sete")}));
  report::WrapTextToLines(QStringLiteral("abcdefghijklmnopqrst"), w, m.dc, lines);
  ASSERT_GE(lines.size(), 2);
  EXPECT_TRUE(lines[0].endsWith(QLatin1Char('-')));
  // Where the word is cut depends on the font. Taking off the hyphen and joining the pieces shows
  // that no letter is lost or doubled at the cut.
  EXPECT_EQ((lines[0].chopped(1) + lines[1]).left(12), QStringLiteral("abcdefghijkl"));
  report::WrapTextToLines(QStringLiteral("000000000 000"), w, m.dc, lines);
  // Cut after the blank: the blank stays, no hyphen.
  EXPECT_EQ(lines, (QStringList{QStringLiteral("000000000 "), QStringLiteral("000")}));
}

TEST(ReportCore, Pictures) {
  ReportApp();
  const QImage strip = report::EventTypePictures();
  EXPECT_EQ(strip.size(), QSize(50, 10));
  for (int t = 0; t < 5; ++t) {
    int ink = 0;
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x) ink += qGray(strip.pixel(t * 10 + x, y)) < 128;
    // Each picture is a cell of 10 by 10 pixels; more than five dark ones show that something was
    // drawn in it.
    EXPECT_GT(ink, 5) << t;
  }
  const struct {
    int32_t type;
    int index;
  } types[] = {{0, 0}, {1, 1}, {4, 4}, {999, 2}, {5, -1}, {-1, -1}};
  // Type 999 shares picture 2. Types without a picture give -1, which must be checked before it is
  // used as a place in the strip.
  for (const auto& t : types) EXPECT_EQ(report::EventPictureIndex(t.type), t.index) << t.type;
  const QImage logo = report::BuiltInLogo();
  EXPECT_EQ(logo.width(), 3 * logo.height());
}

TEST(ReportCore, FibreKinds) {
  const struct {
    const char* instrument;
    uint8_t type;
    int id;
  } cases[] = {{"E6000A", 2, 627}, {"OTDR 6390", 2, 628}, {"MTS 8610", 2, 628}, {"E6000A", 3, 626},
               {"E6000A", 1, 628}, {"E6000A", 0, 628}};
  // The instrument matters for type 2, where "E6000A" gives text 627 and the other two names give
  // 628. Types 0 and 1 read 628 even for the E6000A, and type 3 reads 626.
  for (const auto& c : cases)
    EXPECT_EQ(report::FibreKindText(QString::fromLatin1(c.instrument), c.type), report::LoadResourceString(c.id))
        << c.instrument << int(c.type);
}

}  // namespace
}  // namespace kalviro::test
