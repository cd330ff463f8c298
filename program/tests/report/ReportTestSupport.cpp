/*
 * Gives each report test a small world to print from and ways to look at the result. SetUp builds
 * a project, the plot and table controls, and a host that hands them to the report printer.
 * AddTrace then loads a trace file and enters it in the project, the controls and the list behind
 * the test table. PrintToPdf runs a report job, during which the host notes the blocks placed and
 * pictures drawn for the test to read back. The grid and table fixtures answer with texts computed
 * from row and column, so expected values can be worked out by hand.
 */
#include "tests/report/ReportTestSupport.h"

#include <QPrinter>
#include <QProcess>

#include <clocale>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "model/AppContext.h"
#include "base/StringTable.h"

namespace kalviro::test {

QApplication* ReportApp() {
  // QApplication keeps references to argc and argv for as long as it lives, so these must be
  // static rather than locals of the call.
  static int argc = 1;
  static char name[] = "report_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    auto* a = new QApplication(argc, argv);
    // On Unix the QApplication constructor takes the locale from the environment. Resetting the
    // numeric part afterwards keeps "." as the decimal point in snprintf and the like; before the
    // constructor it would be overwritten.
    std::setlocale(LC_NUMERIC, "C");
    return a;
  }();
  return app;
}

std::string SorFile(const char* name) { return std::string(OTDR_TESTDATA_DIR) + "/sor/" + name; }

bool FileReadable(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

std::string OutputDir() { return REPORT_OUTPUT_DIR; }

// ---- grid page -------------------------------------------------------------------------

FixtureGrid::FixtureGrid(int32_t n, int32_t groups, int32_t colsPerGroup, int32_t leadingCols)
    : items(n), rows(n + 6), cols(1 + leadingCols + groups * colsPerGroup) {
  // Even groups get type 2 and odd groups type 1, so six groups read 2, 1, 2, 1, 2, 1 and both
  // types occur as soon as there are two groups.
  for (int32_t g = 0; g < groups; ++g) types.push_back(int16_t(g % 2 == 0 ? 2 : 1));
}

std::string FixtureGrid::CellText(int32_t row, int32_t col) const {
  // Logged before the lookup, so cells with a text set by the test count as read too. The list is
  // mutable because drawing reads the grid through a const method.
  reads.emplace_back(row, col);
  const auto it = texts.find({row, col});
  if (it != texts.end()) return it->second;
  static const char* const kHeadings[6] = {"Local (km)", "Tipo", "Caixa", "Média", "Desvio", "Evento"};
  // Adding 1000 and dropping the first digit pads the number to three places: row 6 gives 1001,
  // then "001", so the first item is "Fibra001".
  if (col == 0) return row < 6 ? kHeadings[row] : "Fibra" + std::to_string(1000 + row - 5).substr(1);
  // Row 0 holds a location of three decimals, since the added 100 keeps the number at three
  // digits: column 1 gives 100 + 37, "1.137". Row 5 holds the column number and rows 1 to 4 stay
  // blank.
  if (row < 6) return row == 5 ? std::to_string(col) : row == 0 ? "1." + std::to_string(100 + col * 37 % 900) : "";
  char buf[16];
  // Values run from 0.000 to 0.499 and depend on the position alone: row 6, column 1 gives (186 +
  // 17) % 500 = 203, "0.203".
  std::snprintf(buf, sizeof buf, "%.3f", ((row * 31 + col * 17) % 500) / 1000.0);
  return buf;
}

uint32_t FixtureGrid::CellTextColour(int32_t row, int32_t col) const {
  const auto it = colours.find({row, col});
  return it == colours.end() ? 0 : it->second;
}

// Outside the groups it returns false and leaves *type as it was.
bool FixtureGrid::GroupEventType(int32_t g, int16_t* type) const {
  if (g < 0 || g >= int32_t(types.size())) return false;
  *type = types[size_t(g)];
  return true;
}

// ---- trace test table page -------------------------------------------------------------

void FixtureTestTable::AddRows(CKLFile* file) {
  for (int32_t i = 0; i < rowsPerTrace; ++i) {
    report::TestTableRow r;
    r.number = i + 1;
    r.trace = file;
    r.reason = i % 3 == 1 ? "Perda total do enlace" : "Perda do evento";
    r.location = i % 3 == 1 ? "" : "1.234";
    r.value = "0.512";
    r.limit = "0.300";
    r.unit = "dB";
    // Rows repeat in threes: an event row with its own index, a row for the whole link with -1 and
    // no location, and a row with -2. Three rows per trace thus give 0, -1, -2, one of each kind.
    r.eventNumber = i % 3 == 0 ? i : i % 3 == 1 ? -1 : -2;
    rows.push_back(r);
  }
}

void FixtureTestTable::FillFromTableView() {
  ++fills;
  rows.clear();
  // Read through the pointer at each fill, so traces that AddTrace appends after this table was
  // built show up at the next call.
  for (CKLFile* f : *traces_) AddRows(f);
}

void FixtureTestTable::ShowTraceFile(CKLFile* file) {
  ++shows;
  rows.clear();
  AddRows(file);
}

report::TestTableColumn FixtureTestTable::Column(int32_t index) const {
  static const struct {
    int id;
    int32_t width;
    bool left;
    int32_t indent;
  } kCols[8] = {{93, 28, true, 1}, {67, 5, false, 2}, {68, 20, true, 1}, {69, 14, false, 2},
                {70, 10, false, 0}, {71, 10, false, 0}, {72, 8, true, 0}, {73, 6, false, 1}};
  report::TestTableColumn c;
  // The unit is part of the title of column 3 alone; the other titles are the plain resource
  // strings.
  c.title = LoadStr(kCols[index].id) + (index == 3 ? " (km)" : "");
  c.width = kCols[index].width;
  c.leftAligned = kCols[index].left;
  c.indent = kCols[index].indent;
  // displayOrder may be changed by a test to move columns on the page while their index, and so
  // their data, stays the same. It needs an entry for each of the eight columns.
  c.displayPosition = displayOrder[size_t(index)];
  return c;
}

bool FixtureTestTable::Row(int32_t index, report::TestTableRow* row) const {
  if (index < 0 || index >= int32_t(rows.size())) return false;
  *row = rows[size_t(index)];
  return true;
}

// ---- host --------------------------------------------------------------------------------

report::IReportGrid* FixtureHost::Grid(report::ReportGridPage page) {
  // Looked up with find, since operator[] would add a null entry for a page that was not set.
  const auto it = grids.find(page);
  return it == grids.end() ? nullptr : it->second;
}

void FixtureHost::SaveDisplaySettings() {
  if (plot) plot->GetZoomRegion(&savedZoom[0], &savedZoom[1], &savedZoom[2], &savedZoom[3], &savedZoom[4]);
}

void FixtureHost::RestoreDisplaySettings(bool notify) {
  // Noted before the plot is checked, so the call is recorded even for a host without a plot.
  restores.push_back(notify);
  if (!plot) return;
  // The first value says whether a zoom region was set, the other four are the region. With
  // nothing saved it is 0, and the plot goes back to the full view.
  if (savedZoom[0]) plot->SetZoomRegion(savedZoom[1], savedZoom[2], savedZoom[3], savedZoom[4]);
  else plot->ZoomOutFull();
}

void FixtureHost::ApplyTraceDisplaySettings(CKLFile*) {
  if (plot) plot->ZoomOutFull();
}

void FixtureHost::ApplyDefaultDisplaySettings() {
  if (plot) plot->ZoomOutFull();
}

bool FixtureHost::DrawPlot(QPainter* painter, const QRect& bounds, bool preview) {
  pictures.push_back(bounds);
  return report::RenderPlotControl(plot, painter, bounds, preview);
}

// ---- fixture -----------------------------------------------------------------------------

void ReportTest::SetUp() {
  // Qt widgets need a QApplication, so this comes before the controls below are built.
  ReportApp();
  ProgramTest::SetUp();
  AppContext& ctx = AppContext::Get();
  project_ = new CProject;
  project_->SetDefaults();
  project_->info.ProjectName = "Rede Norte";
  ctx.openProjects.push_back(project_);
  ctx.activeProject = project_;
  ctx.lengthUnit = 0;
  plot_ = std::make_unique<CSweeplotCtrl>();
  plot_->resize(800, 400);
  table_ = std::make_unique<evtabula::CEvtabulaCtrl>();
  table_->resize(1000, 320);
  testTable_ = std::make_unique<FixtureTestTable>(&tableList_);
  host_.plot = plot_.get();
  host_.table = table_.get();
  host_.testTable = testTable_.get();
  // Two pages share one grid object, so reads made for either page end up in the same log.
  host_.grids[report::ReportGridPage::EventGrid] = &eventGrid_;
  host_.grids[report::ReportGridPage::TestGrid] = &eventGrid_;
  host_.grids[report::ReportGridPage::MicroBendGrid] = &microGrid_;
  host_.grids[report::ReportGridPage::TechnicianSummary] = &microGrid_;
  host_.env = report::ReadReportEnvironment(nullptr);
  printer_ = std::make_unique<report::CReportPrinter>(&host_);
  // Keeps the host's marker readings in step with the plot. A signal without data leaves the last
  // readings in place.
  QObject::connect(plot_.get(), &CSweeplotCtrl::MarkerMove,
                   [this](int16_t, int32_t, int32_t, const MarkerInfo* info) {
                     if (info) host_.readings = *info;
                   });
}

void ReportTest::TearDown() {
  // The printer goes before the controls its host points to, and the controls go before the
  // project whose trace handles they were given.
  printer_.reset();
  table_.reset();
  plot_.reset();
  ProgramTest::TearDown();  // deletes the project and its files
}

CKLFile* ReportTest::AddTrace(const char* name, bool graph, bool table) {
  const std::string path = SorFile(name);
  if (!FileReadable(path)) return nullptr;
  auto* f = new CKLFile;
  f->path = path;
  f->label = name;
  f->owner = project_;
  f->fibre = int32_t(project_->files.size()) + 1;
  f->location = "A";
  f->inGraphView = graph;
  f->inTableView = table;
  prompts_.boxAnswers.push_back(IDYES);  // load files whose checksum is wrong all the same
  const bool loaded = f->Load(true);
  // Drops the answer if loading did not ask for it; left queued, it would answer a later,
  // unrelated question.
  prompts_.boxAnswers.clear();
  if (!loaded) {
    // A missing file may skip the test; one that is there must load.
    ADD_FAILURE() << "the trace library cannot load " << path;
    // The trace is not in the project yet, so it has to be freed here.
    delete f;
    return nullptr;
  }
  f->LoadEvents(true);
  static const uint32_t kColours[] = {0x0000C0, 0xC00000, 0x008000, 0x800080, 0x008080};
  // The file count is taken before the trace is added, so the first gets colour 0 and the sixth
  // starts over with it.
  f->color = kColours[project_->files.size() % 5];
  project_->files.push_back(f);
  if (graph) {
    plot_->SetOndrixPointer(-1, int32_t(f->Handle()), QString::fromStdString(path));
    // The plot index is read back directly after the add and relies on the new trace being the
    // plot's current one.
    f->plotId = plot_->GetCurrentTraceIndex();
    plot_->SetTraceColourByIndex(int16_t(f->plotId), int32_t(f->color));
  }
  if (table) {
    int32_t h = int32_t(f->Handle());
    f->eventTableIndex = table_->SetOndrixPointer(-1, &h, QString::fromStdString(path));
    table_->SetTraceColourByIndex(int16_t(f->eventTableIndex), int32_t(f->color));
    tableList_.push_back(f);
  }
  AppContext::Get().currentTrace = f;
  // The host has its own environment, filled in SetUp, so the current trace must be set here as
  // well as in AppContext.
  host_.env.currentTrace = f;
  plot_->SendMarkerInformation();
  return f;
}

int ReportTest::PrintToPdf(const std::string& name, uint32_t fromPage, uint32_t toPage) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  lastPdf_ = OutputDir() + "/" + name + ".pdf";
  printer.setOutputFileName(QString::fromStdString(lastPdf_));
  printer.setPageSize(QPageSize(QPageSize::A4));
  printer.setPageMargins(QMarginsF(6, 6, 6, 6), QPageLayout::Millimeter);
  // Emptied before the job so that BlocksOnPage and the picture count speak of this print alone.
  host_.blocks.clear();
  host_.pictures.clear();
  return report::RunReportJob(*printer_, printer, false, true, fromPage, toPage);
}

int ReportTest::PdfPageCount(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  const std::string pdf = s.str();
  int pages = 0;
  // "/Type /Page" is 11 characters long, and an "s" right after it marks a "/Type /Pages" tree
  // node, which is skipped. One tree node and three pages give 3; a file that cannot be read gives
  // 0.
  for (size_t at = pdf.find("/Type /Page"); at != std::string::npos; at = pdf.find("/Type /Page", at + 1))
    if (at + 11 >= pdf.size() || pdf[at + 11] != 's') ++pages;
  return pages;
}

bool ReportTest::PdfToPng(const std::string& pdf, int dpi) {
  // Cuts the four characters of ".pdf"; pdftoppm adds the page number and ".png" to the stem.
  std::string stem = pdf.substr(0, pdf.size() - 4);
  return QProcess::execute(QStringLiteral("pdftoppm"),
                           {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"),
                            QString::fromStdString(pdf), QString::fromStdString(stem)}) == 0;
}

std::unique_ptr<report::CReportPrintData> ReportTest::PrintData(report::Dc& dc) {
  auto pd = std::make_unique<report::CReportPrintData>();
  pd->env = host_.env;
  pd->host = &host_;
  // 7 points at 600 dpi are 7 * 600 / 72, about 58 dots. The minus sign follows the Windows
  // LOGFONT rule for a character height.
  pd->normalFont = report::LogFont{-58, 400, QStringLiteral("Arial")};
  pd->boldFont = report::LogFont{-58, 700, QStringLiteral("Arial")};
  pd->penWidth = 4;
  pd->currentTrace = host_.env.currentTrace;
  for (CKLFile* f : project_->files) {
    if (f->inGraphView) pd->graphTraces.push_back(f);
    if (f->inTableView) pd->tableTraces.push_back(f);
  }
  // Fonts and pen width must be set before these two calls, which put them into dc. The result
  // points to this fixture's host and must not outlive it.
  pd->SelectPrintFont(dc, pd->normalFont);
  pd->SelectReportPen(dc);
  return pd;
}

std::vector<report::ReportBlock> ReportTest::BlocksOnPage(uint32_t page) const {
  std::vector<report::ReportBlock> out;
  for (const auto& b : host_.blocks)
    if (b.page == page) out.push_back(b);
  return out;
}

}  // namespace kalviro::test
