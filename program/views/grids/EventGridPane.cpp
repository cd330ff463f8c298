/*
 * Shows a grid with one row per trace and one column per event location, framed by heading rows,
 * per-trace statistics and a few trailing trace details. Refresh drives the work: BuildTraceGroup
 * collects the filtered traces and aligns their events, BuildGrid turns that group into cell text
 * and colours, and ScrollToLast brings back the remembered view. Grid signals move the highlight
 * and record the scroll position, while mouse moves over the viewport produce cell tips from the
 * same trace group. The tracking flag keeps the highlight handlers quiet during a rebuild, and
 * savedTextColour carries the current cell's own colour between them.
 */
#include "views/grids/EventGridPane.h"

#include <QContextMenuEvent>
#include <QMouseEvent>

#include <algorithm>

#include "views/grids/GridCommon.h"
#include "views/grids/GridStrings.h"
#include "otdr/ui/busy.h"
#include "otdr/ui/grid/flex_grid.h"
#include "model/KLFile.h"
#include "model/Project.h"
#include "model/AppContext.h"
#include "model/LengthUnits.h"
#include "base/Profile.h"
#include "base/StrUtil.h"

namespace kalviro {

using otdr::ui::FlexGrid;

namespace {

constexpr uint32_t kBlack = 0x000000;
// Red sits in the low byte, so these values are not in the 0xRRGGBB order used by QRgb.
constexpr uint32_t kRed = 0x0000FF;
constexpr int32_t kFirstColWidth = 2500, kColWidth = 1200;  // twips
constexpr int32_t kTwoWayAverage = 6;

bool IsReflectiveOrEnd(int16_t t) { return t == OTDR_TYPE_REFLECTIVE || t == OTDR_TYPE_FIBER_END; }

} // namespace

CEventGridPane::CEventGridPane(bool testGrid_, QWidget* parent)
    : CViewPane(kTemplateId, testGrid_ ? kTestGridPage : kEventGridPage, parent),
      testGrid(testGrid_ ? 1 : 0) {
  grid_ = new FlexGrid(this);
  // Mouse moves arrive at the grid's viewport, not at this pane, so the tip code has to listen
  // there through eventFilter.
  grid_->viewport()->installEventFilter(this);
  connect(grid_, &FlexGrid::BeforeRowColChange, this, &CEventGridPane::OnBeforeRowColChange);
  connect(grid_, &FlexGrid::AfterRowColChange, this, &CEventGridPane::OnAfterRowColChange);
  connect(grid_, &FlexGrid::BeforeScroll, this, &CEventGridPane::OnBeforeScroll);
  connect(grid_, &FlexGrid::DblClick, this, &CEventGridPane::OnGridDblClick);
  RegisterCommands();
}

// Saves the two options under the keys that InitCaption reads, so both spellings must stay in
// step. Both kinds of pane use the same section, so the one destroyed last decides the stored
// values.
CEventGridPane::~CEventGridPane() {
  Profile& profile = Profile::App();
  profile.WriteInt(section, "Stats Fixed", statisticsFixed);
  profile.WriteInt(section, "AverageAll", averageAll);
}

void CEventGridPane::InitCaption() {
  // The section has to be set before the profile reads below, and the destructor writes to it
  // again. A missing key reads as 0, and a nonzero stored number such as 5 counts as on.
  section = "Event Grid";
  caption = frameCaption = GridStr(testGrid ? 772 : 771);
  pageId = testGrid ? kTestGridPage : kEventGridPage;
  const Profile& profile = Profile::App();
  statisticsFixed = profile.GetInt(section, "Stats Fixed", 0) != 0;
  averageAll = profile.GetInt(section, "AverageAll", 0) != 0;
  spliceBoxesOnly = nonSpliceBoxesOnly = 0;
}

bool CEventGridPane::OnInitDialog() {
  ResetGrid();
  grid_->setGeometry(rect());
  return true;
}

void CEventGridPane::resizeEvent(QResizeEvent* event) {
  CViewPane::resizeEvent(event);
  grid_->setGeometry(rect());
}

void CEventGridPane::SetFont(const LogFont* lf) {
  if (lf) KeepFont(*lf, section);
}

// ---- building ------------------------------------------------------------------------------

void CEventGridPane::Refresh() {
  // Without a window the call is dropped, so neither the trace group nor the grid changes.
  if (!HasWindow()) return;
  otdr::ui::WaitCursor wait;
  BuildTraceGroup();
  if (testGrid) {
    BuildGrid();
    ScrollToLast();
    if (grid_->GetRow() >= 0 && grid_->GetCol() >= 0) savedTextColour = grid_->GetCellForeColor();
    return;
  }
  int32_t row = grid_->GetRow(), col = grid_->GetCol();
  // The handlers return at once while this is 0, so the rebuild neither gets moves refused nor
  // paints highlight colours into cells. The old row and column are read first because the rebuild
  // may change them.
  tracking = 0;
  BuildGrid();
  // The cell the build left current keeps its own colour when the highlight moves on.
  if (grid_->GetRow() >= 0 && grid_->GetCol() >= 0) savedTextColour = grid_->GetCellForeColor();
  tracking = 1;
  // The upper limit is applied last, so it wins when the grid has fewer rows than kFixedRows, as
  // the no-items layout may. Otherwise a cell that has dropped off the end becomes the last row or
  // column.
  row = std::min(std::max(row, kFixedRows), grid_->GetRows() - 1);
  col = std::min(std::max(col, kFirstLocationCol), grid_->GetCols() - 1);
  grid_->SetRow(row);
  grid_->SetCol(col);
  ScrollToLast();
}

void CEventGridPane::BuildTraceGroup() {
  traceGroup_.Reset(testGrid, spliceBoxesOnly, nonSpliceBoxesOnly, averageAll);
  CProject* project = AppContext::Get().activeProject;
  if (!project) return;
  CKLFile* templ = project->templateA;
  const CTraceFilter& filter = project->filter;
  // The table has its own criteria unless the filter is shared by both views, in which case the
  // graph's criteria apply here too.
  const FilterCriteria& set = filter.bothViews ? filter.graph : filter.table;
  // The B template replaces the A template only when the location filter admits B alone. With A or
  // two-way traces also admitted, the A template stays the reference.
  if (set.location && !set.locationA && set.locationB && !set.twoWay) templ = project->templateB;
  if (!templ) return;
  std::deque<CKLFile*>& shown = GridHost().ShownFiles();
  // The list is held by reference, so this reorders the host's own list and not a copy. Traces
  // with equal keys keep their relative order.
  std::stable_sort(shown.begin(), shown.end(), &CKLFile::CompareSortKeys);
  std::vector<CKLFile*> files;
  for (CKLFile* f : shown)
    if (f) files.push_back(f);
  if (!files.empty()) {
    traceGroup_.SetTraces(files, templ);
    traceGroup_.Build();
  }
}

void CEventGridPane::ResetGrid() { ResetFlexGrid(grid_); }

void CEventGridPane::ShowNoItems() {
  ShowNoItemsLayout(grid_);
  // A value of -1 makes ScrollToLast return early, so a position from an earlier, filled grid is
  // not applied to a later one.
  lastTopRow = lastLeftCol = -1;
}

// The location group's type, not the event's own, picks which figure is shown, so a column keeps
// one kind of value. Stored figures are thousandths: an insertion loss of 250 prints as "0.250".
std::string CEventGridPane::EventCellText(const CEvent* ev, const CEventLocationGroup* g,
                                          const CKLFile* f) const {
  switch (g->type) {
    case OTDR_TYPE_LANDMARK: return ev->reference;
    case OTDR_TYPE_REFLECTIVE:
    case OTDR_TYPE_FIBER_END:
      // The minus sign is part of the format, so a stored 45000 prints as "-45.000". Zero means no
      // figure and prints dashes.
      return ev->reflectance != 0 ? Format("-%.3f", ev->reflectance * 0.001) : "--.-----";
    case OTDR_TYPE_NON_REFLECTIVE:
    case kCompanionType: {
      const CProject* project = AppContext::Get().activeProject;
      // A fibre end in a loss column stays blank when the project has no leadout at that trace's
      // side. This test comes before the formatting, so such a cell shows neither a number nor
      // dashes.
      if (ev->type == OTDR_TYPE_FIBER_END && project &&
          ((f->location == "A" && project->leadoutA == 0) ||
           (f->location == "B" && project->leadoutB == 0)))
        return std::string();
      if (g->type == kCompanionType && ev->insertionLoss == 0) return "--.-----";
      // Negative losses on two-way averages are set in brackets with their sign kept: -120 prints
      // as "(-0.120)".
      if (f->traceKind == kTwoWayAverage && ev->insertionLoss < 0)
        return Format("(%.3f)", ev->insertionLoss * 0.001);
      return Format("%.3f", ev->insertionLoss * 0.001);
    }
    default: return std::string();
  }
}

uint32_t CEventGridPane::EventCellColour(const CEvent* ev, const CEventLocationGroup* g) {
  // Reflective and end columns test bit 2 of the marks and the others test bit 1, matching the
  // figure shown. Marks of 2 therefore turn a reflectance cell red but leave a loss cell black.
  const bool failed = IsReflectiveOrEnd(g->type) ? (ev->passFailMarks & 2) != 0
                                                 : (ev->passFailMarks & 1) != 0;
  return failed ? kRed : kBlack;
}

void CEventGridPane::BuildGrid() {
  grid_->Clear(0, 0);
  const int32_t T = traceGroup_.GetTraceCount(), L = traceGroup_.GetLocationCount();
  if (L == 0 || T == 0) {
    ShowNoItems();
    return;
  }
  ResetGrid();
  grid_->SetAllowUserResizing(1);
  grid_->SetRows(T + kFixedRows);
  // Five leading columns (label and four statistics) and three trailing ones surround the L
  // locations. With L = 10 there are 18 columns, and the trailing ones are 15, 16 and 17.
  grid_->SetCols(L + 8);
  grid_->SetFixedRows(kFixedRows);
  // Freezing the statistics keeps them in view during sideways scrolling; otherwise just the label
  // column is frozen.
  grid_->SetFixedCols(statisticsFixed ? kFirstLocationCol : 1);
  builtFixedRows = grid_->GetFixedRows();
  builtFixedCols = grid_->GetFixedCols();
  // Column -1 stands for all columns, so the wider first column must be set afterwards or it would
  // be overwritten.
  grid_->SetColWidth(-1, kColWidth);
  grid_->SetColWidth(0, kFirstColWidth);
  grid_->SetHighLight(0);

  // Cells are formatted by address: moving the current cell through them would run the test
  // grid's highlight rule, which refuses moves into the statistics columns.
  grid_->SetMergeCells(grid_->GetMergeCellsDefault());
  grid_->SetCell(otdr::ui::flexcpAlignment, 1, 0, 1, 0, int(otdr::ui::flexAlignLeftTop));
  auto put = [this](int32_t r, int32_t c, const std::string& text) { grid_->SetTextMatrix(r, c, Q(text)); };
  const std::string unit = GetLengthUnitName();
  put(1, 0, Format(GridStr(918).c_str(), unit.c_str()));
  put(2, 0, GridStr(915));
  put(3, 0, GridStr(916));
  put(4, 0, GridStr(917));
  put(5, 0, GridStr(751));
  put(0, 1, GridStr(912));
  put(0, 2, GridStr(913));
  put(0, 3, Format(GridStr(919).c_str(), GetAttenuationUnitName().c_str()));
  put(0, 4, GridStr(914));
  put(0, L + 5, GridStr(33) + "#");
  put(0, L + 6, GridStr(731));
  put(0, L + 7, GridStr(164));

  const CKLFile* templ = traceGroup_.reference;
  // Positions are shown relative to the reference trace's offset, so without one the grid keeps
  // its headings and no data is filled in.
  if (!templ) return;
  for (int32_t j = 0; j < L; ++j) {
    const CEventLocationGroup* g = traceGroup_.GetLocationGroup(j);
    const int32_t c = kFirstLocationCol + j;
    put(0, c, g->title);
    // The subtraction is done in 64 bits so that it cannot overflow before the result is narrowed
    // again. A position of 12000 with an offset of 2000 is converted as 10000.
    put(1, c, Format("%.3f", LengthToUnits(static_cast<int32_t>(int64_t(g->position) - templ->horizontalOffset))));
    put(2, c, g->distanceFromPrevious ? Format("%.3f", LengthToUnits(g->distanceFromPrevious)) : "");
    put(3, c, g->distanceToLast ? Format("%.3f", LengthToUnits(g->distanceToLast)) : "");
    put(4, c, Format("%.3f", g->mean * 0.001));
    put(5, c, g->eventCount ? Format("%d", g->eventCount) : "");
  }
  const uint32_t menuColour = otdr::ui::PaletteSysColor(otdr::ui::COLOR_MENU);
  for (int32_t i = 0; i < T; ++i) {
    CKLFile* f = traceGroup_.GetTraceFile(i);
    const int32_t r = kFixedRows + i;
    const TraceFigures fig = traceGroup_.FiguresOf(f);
    put(r, 0, f->label);
    grid_->SetCell(otdr::ui::flexcpAlignment, r, 1, r, 1, int(otdr::ui::flexAlignRightCenter));
    put(r, 1, Format("%.3f", f->lossAfterOffset * 0.001));
    put(r, 2, Format("%.3f", fig.largestReflectance * 0.001));
    put(r, 3, Format("%.3f", AttenuationToUnits(f->meanAttenuation) * 1e-9));
    put(r, 4, Format("%.3f", fig.meanInsertionLoss * 0.001));
    grid_->SetCell(otdr::ui::flexcpBackColor, r, 1, r, 4, menuColour);
    put(r, L + 5, Format("%d", f->fibre));
    put(r, L + 6, Format("%d", f->parameters.WaveLength));
    put(r, L + 7, (f->location == "A" || f->location == "B" || f->location == "AB") ? f->location : "");
    for (int32_t j = 0; j < L; ++j) {
      const CEvent* ev = traceGroup_.GetEventAt(i, j);
      // A trace may have no event at a location; its cell is then left empty and uncoloured.
      if (!ev) continue;
      const CEventLocationGroup* g = traceGroup_.GetLocationGroup(j);
      const int32_t c = kFirstLocationCol + j;
      put(r, c, EventCellText(ev, g, f));
      grid_->SetCell(otdr::ui::flexcpAlignment, r, c, r, c, int(otdr::ui::flexAlignRightCenter));
      // After the loops this holds the colour of the last event painted, which need not belong to
      // the current cell. Refresh therefore reads the colour again from the grid.
      savedTextColour = EventCellColour(ev, g);
      grid_->SetCell(otdr::ui::flexcpForeColor, r, c, r, c, savedTextColour);
    }
  }
}

void CEventGridPane::ScrollToLast() {
  const int32_t T = traceGroup_.GetTraceCount(), L = traceGroup_.GetLocationCount();
  const int32_t r = lastTopRow, c = lastLeftCol;
  const CProject* project = AppContext::Get().activeProject;
  if (L <= 0 || T <= 0 || r <= 0 || c <= 0 || !project || project->files.empty() ||
      GridHost().ShownFiles().empty())
    return;
  // R and C count the rows and columns from the remembered corner to the end of the data area.
  // With more than three left the target lies two further on, so r = 10 gives row 12; with three
  // or fewer, r itself is used. A row past the end fails the range check below and nothing
  // scrolls.
  const int32_t R = T + kFixedRows - r, C = L + kFirstLocationCol - c;
  const int32_t row = R > 3 ? r + 2 : (R >= 0 ? r : T + kFixedRows);
  const int32_t col = C > 3 ? c + 2 : (C >= 0 ? c : L - 1);
  if (row >= 0 && row <= T + kFixedRows - 1 && col >= 0 && col <= L + kFirstLocationCol - 1)
    grid_->ShowCell(row, col);
}

// ---- grid notifications -------------------------------------------------------------------

void CEventGridPane::OnBeforeRowColChange(int32_t, int32_t, int32_t newRow, int32_t newCol,
                                          bool* cancel) {
  if (!tracking) return;
  // Headings and leading statistics cannot become the current cell while tracking is on. The
  // cancel returns before the colours are restored, so the present cell keeps its highlight.
  if (newRow < kFixedRows || newCol < kFirstLocationCol) {
    *cancel = true;
    return;
  }
  // Runs while the old cell is still current, so the colour calls act on the cell being left. A
  // current cell outside the event area was never highlighted and is not touched.
  if (grid_->GetRow() >= kFixedRows && grid_->GetCol() >= kFirstLocationCol) {
    grid_->SetCellBackColor(otdr::ui::PaletteSysColor(otdr::ui::COLOR_WINDOW));
    grid_->SetCellForeColor(savedTextColour);
  }
}

void CEventGridPane::OnAfterRowColChange(int32_t, int32_t, int32_t newRow, int32_t newCol) {
  if (!tracking || newRow < kFixedRows || newCol < kFirstLocationCol) return;
  // The cell's own colour must be saved before the highlight is painted; in the reverse order the
  // highlight text colour would be restored on leaving.
  savedTextColour = grid_->GetCellForeColor();
  grid_->SetCellBackColor(otdr::ui::PaletteSysColor(otdr::ui::COLOR_HIGHLIGHT));
  grid_->SetCellForeColor(otdr::ui::PaletteSysColor(otdr::ui::COLOR_HIGHLIGHTTEXT));
}

void CEventGridPane::OnBeforeScroll(int32_t oldTopRow, int32_t oldLeftCol, int32_t newTopRow,
                                    int32_t newLeftCol, bool* cancel) {
  // Positions are remembered only while the statistics are frozen. What is stored is the corner
  // before the scroll, and it is stored even when the scroll is cancelled.
  if (!statisticsFixed) return;
  if (newTopRow < kFixedRows || newLeftCol < kFirstLocationCol) *cancel = true;
  lastTopRow = oldTopRow;
  lastLeftCol = oldLeftCol;
}

// ---- cell tips -------------------------------------------------------------------------------

bool CEventGridPane::eventFilter(QObject* watched, QEvent* event) {
  if (watched == grid_->viewport() && event->type() == QEvent::MouseMove)
    UpdateCellTip(static_cast<QMouseEvent*>(event)->position().toPoint());
  // The event is passed on after the tip is updated, so the grid still handles its own mouse
  // moves.
  return CViewPane::eventFilter(watched, event);
}

void CEventGridPane::UpdateCellTip(const QPoint& pos) {
  // A repeated event at the same point is ignored, which avoids rebuilding the tip when the mouse
  // has not moved.
  if (pos == LastTipPosition()) return;
  LastTipPosition() = pos;
  if (!tip_.Owner()) tip_.Create(this);
  int32_t row = -1, col = -1;
  grid_->HitTest(pos, &row, &col);
  // Cells outside the event area get an empty tip text. Inside it, the fixed rows and leading
  // columns are subtracted to give the trace and location indexes GetCellTip expects.
  const bool data = row >= kFixedRows && col >= kFirstLocationCol;
  ShowGridCellTip(tip_, grid_, row, col, pos,
                  data ? GetCellTip(row - kFixedRows, col - kFirstLocationCol) : std::string());
}

std::string CEventGridPane::GetCellTip(int32_t i, int32_t j) {
  if (i < 0 || j < 0) return std::string();
  CKLFile* f = traceGroup_.GetTraceFile(i);
  const CEventLocationGroup* g = traceGroup_.GetLocationGroup(j);
  const CEvent* ev = traceGroup_.GetEventAt(i, j);
  if (!f || !g || !ev || ev->tableIndex < 0 || ev->eventNumber < 0) return std::string();
  const std::string unit = GetLengthUnitName();
  std::vector<std::string> lines;
  // Event numbers are stored from zero and shown from one, so a stored 0 appears as 1.
  lines.push_back(GridStr(768) + Format("%d", ev->shownNumber + 1));
  lines.push_back(GridStr(765) + Format("%.4f %s", LengthToUnits(static_cast<int32_t>(
                                                       int64_t(ev->position) - f->horizontalOffset)),
                                        unit.c_str()));
  lines.push_back(GridStr(767) + Format("%.4f %s", LengthToUnits(ev->distanceFromPrevious), unit.c_str()));
  // Landmarks have no pass/fail limit line. For other events the column's type picks the limit,
  // and the scales differ: 5500 gives 55.0000 dB for a reflective column but 300 gives 0.3000 dB
  // for a loss column. A limit of 0 shows dashes.
  if (ev->type != OTDR_TYPE_LANDMARK) {
    const OtdrPassFailTestParameters& p = f->passFailParameters;
    double limit = 0;
    if (IsReflectiveOrEnd(g->type)) limit = p.LimitReflectiveEvents * 0.01;
    else if (g->type == OTDR_TYPE_NON_REFLECTIVE) limit = p.LimitNonReflectiveEvents * 0.001;
    else if (g->type == kCompanionType) limit = p.LimitConnectorLoss * 0.001;
    lines.push_back(GridStr(766) + (limit != 0 ? Format("%.4f dB", limit) : std::string("--.---")));
  }
  if (!ev->reference.empty()) lines.push_back(GridStr(770) + ev->reference);
  // The first matching flag wins, so flags of 0x3 produce just the 0x1 text.
  if (ev->flags & 0x1) lines.push_back(GridStr(769) + GridStr(754));
  else if (ev->flags & 0x2) lines.push_back(GridStr(769) + GridStr(755));
  else if (ev->flags & 0x10) lines.push_back(GridStr(769) + GridStr(756));
  if (!ev->spliceBox.empty()) lines.push_back(GridStr(779) + ": " + ev->spliceBox);
  std::string text;
  for (size_t k = 0; k < lines.size(); ++k) text += (k ? "\r\n" : "") + lines[k];
  return text;
}

void CEventGridPane::contextMenuEvent(QContextMenuEvent* event) {
  OnContextMenu(event->globalPos());
  // Accepting the event stops Qt from offering it to the parent widget, which could open a second
  // menu.
  event->accept();
}

} // namespace kalviro
