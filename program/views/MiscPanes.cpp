/*
 * Fills four list pages with text about the current trace, its markers and the active project.
 * Each Refresh does nothing while its page has no window and otherwise builds the rows anew from
 * state kept elsewhere: the graph plot, the shared marker readings, the event table or the
 * project's files. The first three pages add label and value rows inside a Rebuild callback. The
 * project page instead counts files into a table of its own and writes the tree itself. The menus
 * carry command ids, and the ones that act on the program are forwarded to the main window.
 */
#include "views/MiscPanes.h"

#include <QHeaderView>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>

#include "views/EvtabulaX.h"
#include "views/SweeplotX.h"
#include "views/ViewsShared.h"
#include "model/KLFile.h"
#include "model/Project.h"
#include "model/AppContext.h"
#include "model/LengthUnits.h"
#include "base/StrUtil.h"
#include "base/StringTable.h"
#include "services/AppServices.h"
#include "services/DocumentState.h"

namespace kalviro {
namespace {

// The graph plot when it shows at least one trace.
CSweeplotX* PlotWithTraces() {
  CSweeplotX* plot = GraphPlotWindow();
  // Null covers both a missing plot and an empty one, so callers need a single test.
  return plot && plot->GetTraceCount() > 0 ? plot : nullptr;
}

PaneMenuEntry Item(uint32_t id, int stringId, bool enabled = true, bool checked = false) {
  return PaneMenuEntry{id, LoadStr(stringId), enabled, checked};
}
PaneMenuEntry Separator() { return PaneMenuEntry{}; }

} // namespace

// ---- parameters ---------------------------------------------------------------------------

CParametersPane::CParametersPane() : CListPane(0, 827, 113, 115236) {
  // The main window's commands, as the document handles them.
  OnCommand(32860, [] { SendMainCommand(32860); });
}

void CParametersPane::Refresh() {
  if (!HasWindow()) return;
  Rebuild([this] {
    AppServices* app = App();
    if (app && app->m_bMeasuring) {
      SetTwoColumnWidths(3 * HalfWidth(), HalfWidth());
      AddRow(std::string(), std::string());
      AddRow(LoadStr(403), std::string());
      // This leaves only the callback, so Rebuild still completes its own work after it.
      return;
    }
    CSweeplotX* plot = GraphPlotWindow();
    // The value -1 stands for no plot as well as no current trace. Past the next test the plot is
    // therefore not null, which the offset row at the end relies on.
    const int16_t current = plot ? plot->GetCurrentTraceIndex() : -1;
    if (current == -1) return;
    SetTwoColumnWidths(HalfWidth(), HalfWidth());
    CLengthUnits units;
    // The unit is set before the first row because the formatter lives for this one rebuild. A
    // change of unit shows up at the next Refresh.
    units.lengthUnit = DocUnit();
    AddRow(LoadStr(726) + LoadStr(115) + ":", units.FormatMeasuredDate(-1));
    AddRow(LoadStr(141), units.FormatRange(-1));
    AddRow(LoadStr(142), units.FormatPulseWidth(-1));
    AddRow(LoadStr(146), units.FormatWavelength(-1));
    AddRow(LoadStr(144), units.FormatRefractiveIndex(-1));
    AddRow(LoadStr(623), units.FormatScatterCoef(-1));
    AddRow(LoadStr(145), units.FormatSampleDistance(-1));
    AddRow(LoadStr(143), units.FormatOptimization(-1));
    AddRow(LoadStr(156), units.FormatAveragingTime(-1));
    AddRow(LoadStr(391) + ":", units.FormatDistance(plot->GetHorizontalOffset(current), false));
  });
}

void CParametersPane::Copy() { PutOnClipboard(LabelValueText(9)); }

std::vector<PaneMenuEntry> CParametersPane::MenuEntries() const {
  AppServices* app = App();
  // Without the application services the page counts as not busy. Only the first menu entry
  // depends on this; the others stay enabled.
  const bool busy = app && (app->m_bMeasuring || app->m_bCommBusy);
  return {Item(32860, 2092, !busy), Separator(), Item(32782, 2082), Item(32846, 2088), Separator(),
          Item(57634, 2083)};
}

// ---- marker readings ----------------------------------------------------------------------

CMarkerInfoPane::CMarkerInfoPane() : CListPane(1, 828, 828, 115237) {
  // The id is captured by value, so each handler still forwards its own command after the loop has
  // ended.
  for (uint32_t id : {32841u, 32843u, 32884u}) OnCommand(id, [id] { SendMainCommand(id); });
}

void CMarkerInfoPane::Refresh() {
  if (!HasWindow()) return;
  Rebuild([this] {
    CSweeplotX* plot = PlotWithTraces();
    if (!plot) return;
    // A nonzero active marker is A and zero is B. The suffix goes on the last three rows, whose
    // readings belong to one marker and not to the pair.
    const std::string marker = plot->GetActiveMarker() ? " A:" : " B:";
    // Nothing is measured here: the readings must already be in the shared state when the marker
    // refresh is requested.
    const MarkerReadings& r = Views().markers;
    AddRow(LoadStr(147), r.Text(MarkerReadings::kDistance));
    AddRow(LoadStr(148), r.Text(MarkerReadings::kTwoPointLoss));
    AddRow(LoadStr(149), r.Text(MarkerReadings::kTwoPointAttenuation));
    AddRow(LoadStr(150), r.Text(MarkerReadings::kLsaAttenuation));
    AddRow(LoadStr(160), r.Text(MarkerReadings::kReturnLoss));
    AddRow(LoadStr(151) + marker, r.Text(MarkerReadings::kInsertionLoss));
    AddRow(LoadStr(152) + marker, r.Text(MarkerReadings::kReflectance));
    AddRow(LoadStr(153) + marker, r.Text(MarkerReadings::kCumulativeLoss));
  });
}

void CMarkerInfoPane::Copy() { PutOnClipboard(LabelValueText(8)); }

std::vector<PaneMenuEntry> CMarkerInfoPane::MenuEntries() const {
  CSweeplotX* plot = GraphPlotWindow();
  const int32_t active = plot ? plot->GetActiveMarker() : 0;
  DocumentState* doc = Doc();
  // The check marks mirror the type of the active marker. Without a plot, the 0 used for the
  // active marker is never looked at.
  return {Item(32841, 2094, true, plot && plot->IsMarkerSplice(active)),
          Item(32843, 2095, true, plot && plot->IsMarkerReflex(active)),
          Separator(),
          Item(32884, 2090, true, doc && doc->m_bCoupledMarkers),
          Item(32782, 2082),
          Item(32846, 2088),
          Separator(),
          Item(57634, 2083)};
}

// ---- fibre summary ------------------------------------------------------------------------

CFibreSummaryPane::CFibreSummaryPane() : CListPane(2, 829, 540, 115238) {}

void CFibreSummaryPane::Refresh() {
  if (!HasWindow()) return;
  Rebuild([this] {
    CSweeplotX* plot = PlotWithTraces();
    if (!plot) return;
    // texts_ is written only beyond the early exits above, so Texts() gives the result of the last
    // refresh that found a trace.
    int32_t handle = 0;
    plot->GetOndrixPointer(plot->GetCurrentTraceIndex(), &handle);
    QString t[4];
    plot->GetTotalFiberInfo(handle, &t[0], &t[1], &t[2], &t[3], nullptr);
    for (int i = 0; i < 4; ++i) texts_[static_cast<size_t>(i)] = t[i].toStdString();
    const CEvtabulaX* table = Views().eventTable;
    // The count uses the event table's own current index, as the plot numbers its traces
    // separately. A table without a window counts as 0 events.
    const int16_t events =
        table && table->HasWindow() ? table->GetNumberOfEventItems(table->GetCurrentTraceIndex(), 0) : 0;
    texts_[4] = Format("%7d", events);
    // The order of texts_ is tied to the string table: label 541 + i belongs to entry i, so 545
    // labels the event count.
    for (int i = 0; i < 5; ++i) AddRow(LoadStr(541 + i), texts_[static_cast<size_t>(i)]);
  });
}

void CFibreSummaryPane::Copy() { PutOnClipboard(LabelValueText(5)); }

std::vector<PaneMenuEntry> CFibreSummaryPane::MenuEntries() const {
  return {Item(32782, 2082), Item(32846, 2088), Separator(), Item(57634, 2083)};
}

// ---- project statistics -------------------------------------------------------------------

CProjStatsPane::CProjStatsPane() : CListPane(4, 891, 890, 115240) {
  // Until the first Count every cell reads -1, since table_ has no initial value in the class.
  for (auto& row : table_) row.fill(-1);
}

bool CProjStatsPane::OnInitDialog() {
  CListPane::OnInitDialog();
  list_->clear();
  // With no columns yet, SizeColumns returns at once, so a resize before the first Refresh leaves
  // the widths alone.
  list_->setColumnCount(0);
  // Grid lines between the cells.
  list_->setStyleSheet(QStringLiteral("QTreeView::item { border-right: 1px solid #d4d4d4; "
                                      "border-bottom: 1px solid #d4d4d4; }"));
  return true;
}

// Fills 12 rows as three groups of four: all files, those in the graph view, those in the table
// view. Within a group come all files, location A, location B and trace kind 6. Column 0 stays -1,
// column 1 counts files, columns 2 and 3 count the two wavelengths. A file at location A that is
// only in the graph view raises rows 0, 1, 4 and 5.
void CProjStatsPane::Count() {
  for (auto& row : table_) row = {-1, 0, 0, 0};
  titles_ = {};
  CProject* project = AppContext::Get().activeProject;
  if (!project) return;
  // The first pass finds the first two distinct wavelengths in file order. Files with 1310, 1310,
  // 1550 and 1625 give w1 = 1310 and w2 = 1550; the last file is then counted in column 1 only.
  bool haveFirst = false, haveSecond = false;
  uint16_t w1 = 0, w2 = 0;
  for (CKLFile* f : project->files) {
    if (!f) continue;
    const uint16_t w = f->parameters.WaveLength;
    if (!haveFirst) {
      haveFirst = true;
      w1 = w;
    } else if (!haveSecond && w != w1) {
      haveSecond = true;
      w2 = w;
    }
  }
  for (CKLFile* f : project->files) {
    if (!f) continue;
    const uint16_t w = f->parameters.WaveLength;
    const bool groups[3] = {true, f->inGraphView, f->inTableView};
    const bool rows[4] = {true, f->location == project->locationAName, f->location == project->locationBName,
                          f->traceKind == 6};
    for (int g = 0; g < 3; ++g) {
      if (!groups[g]) continue;
      for (int r = 0; r < 4; ++r) {
        if (!rows[r]) continue;
        auto& cells = table_[static_cast<size_t>(g * 4 + r)];
        ++cells[1];
        if (haveFirst && w == w1) ++cells[2];
        // The flag matters because w2 starts at 0: without it, a file with wavelength 0 would be
        // counted here although no second wavelength exists.
        if (haveSecond && w == w2) ++cells[3];
      }
    }
  }
  if (haveFirst) titles_[0] = Format("%dnm", w1);
  if (haveSecond) titles_[1] = Format("%dnm", w2);
}

// Shares the width between the label column and three equal count columns, leaving room for a
// vertical scroll bar. With a client width of 320 and a bar of 17, w0 is 301 / 3 = 100 and w is
// 200 / 3 = 66, together 298.
void CProjStatsPane::SizeColumns() {
  if (!list_ || list_->columnCount() < 4) return;
  const int scroll = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  const int client = list_->width() - 2 * list_->frameWidth();
  const int w0 = (client - scroll - 2) / 3;
  const int w = (client - w0 - scroll - 3) / 3;
  // Setting a width makes the header report a resize; the flag marks those reports as caused by
  // this code.
  sizing_ = true;
  list_->setColumnWidth(0, std::max(w0, 0));
  for (int i = 1; i < 4; ++i) list_->setColumnWidth(i, std::max(w, 0));
  sizing_ = false;
}

void CProjStatsPane::Refresh() {
  if (!HasWindow()) return;
  list_->setUpdatesEnabled(false);
  list_->clear();
  // Count has to run before the header is set, because it also fills the two wavelength titles.
  Count();
  list_->setColumnCount(4);
  list_->setHeaderLabels({QString(), QString::fromStdString(LoadStr(898)), QString::fromStdString(titles_[0]),
                          QString::fromStdString(titles_[1])});
  for (int i = 1; i < 4; ++i) list_->headerItem()->setTextAlignment(i, Qt::AlignRight);
  SizeColumns();
  // The order must match the row index g * 4 + r in Count. The labels 893 to 895 repeat because
  // each group has the same three subrows.
  static constexpr int kLabels[kRows] = {892, 893, 894, 895, 896, 893, 894, 895, 897, 893, 894, 895};
  for (int r = 0; r < kRows; ++r) {
    // The constructor appends the item to the tree, which owns it; the clear() of the next Refresh
    // deletes it.
    auto* item = new QTreeWidgetItem(list_);
    item->setText(0, QString::fromStdString(LoadStr(kLabels[r])));
    for (int c = 1; c < 4; ++c) {
      item->setText(c, QString::fromStdString(Format("%d", table_[static_cast<size_t>(r)][static_cast<size_t>(c)])));
      item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    }
  }
  list_->setUpdatesEnabled(true);
  list_->update();
}

void CProjStatsPane::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (!list_) return;
  list_->setGeometry(rect());
  // The columns follow the window only as long as columnsSized_ is not set.
  if (!columnsSized_) SizeColumns();
}

void CProjStatsPane::Copy() {
  std::string text;
  // The cells are read back from the list and not from table_, so the clipboard holds what the
  // page shows.
  for (int r = 0; r < RowCount(); ++r)
    text += Format("%-25s: %10s%10s%10s\r\n", CellText(r, 0).c_str(), CellText(r, 1).c_str(),
                   CellText(r, 2).c_str(), CellText(r, 3).c_str());
  PutOnClipboard(text);
}

std::vector<PaneMenuEntry> CProjStatsPane::MenuEntries() const {
  return {Item(32846, 2088), Item(57634, 2083)};
}

} // namespace kalviro
