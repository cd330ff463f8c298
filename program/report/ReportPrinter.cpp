/*
 * Runs a report job from the print dialog to the last page, for a printer, a PDF file or the
 * preview. RunReportJob drives CReportPrinter through OnPreparePrinting, OnBeginPrinting, OnPrint
 * for each page and OnEndPrinting; this order matters, because the first creates the userData that
 * the next two dereference and the last frees it. Compose is a state machine that fills one page
 * and leaves its position in a plan entry, from which the next page starts. The sections move the
 * views' own plot and table, so their state is saved at the start and put back at the end. A
 * ReportJobSession lets several jobs share one painter.
 */
#include "report/ReportPrinter.h"

#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <ctime>
#include <memory>

#include <evtabula/evtabula_ctrl.h>
#include <sweeplot/sweeplot_ctrl.h>

#include "model/KLFile.h"
#include "model/Project.h"
#include "services/AppServices.h"
#include "report/ReportHost.h"
#include "report/ReportSections.h"
#include "base/Prompts.h"

namespace kalviro::report {

namespace {

// Windows print dialog flags. OnPreparePrinting only records them in info.dialogFlags;
// SystemPrintDialog switches off selection and page ranges through Qt options of its own.
constexpr uint32_t PD_NOSELECTION = 0x4;
constexpr uint32_t PD_NOPAGENUMS = 0x8;
constexpr uint32_t PD_USEDEVMODECOPIESANDCOLLATE = 0x40000;
// String resource of the word that begins each trace picture's title.
constexpr int kTraceWord = 100;

// Modal; accepting it writes the user's choices into the printer passed in, so the job that
// follows uses them directly.
bool SystemPrintDialog(QPrinter& printer) {
  QPrintDialog dialog(&printer);
  dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
  dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace

ReportEnvironment CAppReportHost::Environment() { return ReadReportEnvironment(AppServices::Get()); }

void CAppReportHost::SetPrintFailed(bool failed) {
  // Without an application object the call does nothing, so a host can run before one exists.
  if (AppServices* app = AppServices::Get()) app->m_bAbortPrinting = failed;
}

void CAppReportHost::UpdateTitle() {
  if (AppServices* app = AppServices::Get()) app->UpdateTitle();
}

bool CAppReportHost::DrawPlot(QPainter* painter, const QRect& bounds, bool preview) {
  // Plot() is virtual and is answered by the derived host, which is why the drawing can live here
  // without knowing the view.
  return RenderPlotControl(Plot(), painter, bounds, preview);
}

// Centres a 6.5 x 10.3 inch area on the paper and converts it to coordinates that start at the
// printable area's corner, hence the subtracted offsets. At 600 dpi on 5100 x 6600 paper with
// offsets of 100, the area is 3900 x 6180, left is 600 - 100 = 500, top is 210 - 100 = 110, right
// is 4400 and bottom is 6290. Small paper is handled by clamping: left and top do not go below 0,
// and right and bottom stay inside drawRect.
Rect ReportPageArea(int32_t dpiX, int32_t dpiY, int32_t physicalWidth, int32_t physicalHeight,
                    int32_t offsetX, int32_t offsetY, const Rect& drawRect) {
  const int32_t w = int32_t(dpiX * 6.5), h = int32_t(dpiY * 10.3);
  Rect r;
  r.left = std::max(0, (physicalWidth - w) / 2 - offsetX);
  r.right = std::min(drawRect.right, r.left + w);
  r.top = std::max(0, (physicalHeight - h) / 2 - offsetY);
  r.bottom = std::min(drawRect.bottom, r.top + h);
  return r;
}

// Returns false when the job must not start; userData is then gone and the print failed flag is
// set. On success userData holds a snapshot of the environment, so later setting changes do not
// reach the sections that read it.
bool CReportPrinter::OnPreparePrinting(CPrintInfo& info) {
  const ReportEnvironment env = host_->Environment();
  const bool markPreview = env.batchPrinting && !info.preview;
  // A batch job poses as a preview just long enough to skip the dialog below. The flag is cleared
  // again before the successful return, because drawing also looks at it.
  if (markPreview) info.preview = true;
  info.userData = std::make_unique<CReportPrintData>();
  info.userData->env = env;
  info.userData->host = host_;
  host_->UpdateTitle();
  info.dialogFlags |= PD_USEDEVMODECOPIESANDCOLLATE | PD_NOSELECTION | PD_NOPAGENUMS;
  bool ok = info.printer != nullptr;
  // An ordinary job asks the user. A preview or direct job asks only when its printer is invalid,
  // and then goes on only if the dialog leaves a valid one. A null printer fails without a dialog.
  if (ok && !info.preview && !info.direct) {
    info.fromPage = info.minPage;
    info.toPage = info.maxPage;
    ok = printDialog ? printDialog(*info.printer) : SystemPrintDialog(*info.printer);
  } else if (ok && !info.printer->isValid()) {
    ok = printDialog ? printDialog(*info.printer) : SystemPrintDialog(*info.printer);
    ok = ok && info.printer->isValid();
  }
  if (!ok) {
    info.userData.reset();
    host_->SetPrintFailed(true);
    return false;
  }
  host_->SetPrintFailed(false);
  if (markPreview) info.preview = false;
  return true;
}

// Needs the userData from OnPreparePrinting. Sets up what stays the same for the whole job: the
// plan's first entry, fonts, pen width, trace lists and the display mode of the controls.
void CReportPrinter::OnBeginPrinting(Dc& dc, CPrintInfo& info) {
  CReportPrintData& pd = *info.userData;
  pd.pagePlan.assign(1, PagePlanEntry{});
  pd.pagePlan[0].State() = kStateProjectInfo;
  // Negative means not measured yet; OnPrint replaces it with the real height, or with 0 when
  // there is no marker block.
  pd.markerBlockHeight = -1;
  pd.printTime = int32_t(std::time(nullptr));
  // Must come before any page is composed, since the picture section changes zoom and markers and
  // OnEndPrinting restores what is saved here.
  host_->SaveDisplaySettings();
  const int ppiY = dc.LogPixelsY();
  // 0.0972222 inch is 7 points. At 600 dpi this gives -58, and the pen width below becomes 600 /
  // 150 = 4; under 300 dpi the pen stays at 1.
  const int32_t height = -int32_t(ppiY * 0.0972222);
  pd.normalFont = LogFont{height, 400, QStringLiteral("Arial")};
  pd.boldFont = LogFont{height, 700, QStringLiteral("Arial")};
  pd.penWidth = ppiY / 150 > 1 ? ppiY / 150 : 1;
  pd.currentTrace = pd.env.currentTrace;
  // Without a current trace the lists are not filled, so the sections that walk them are passed
  // over.
  if (!pd.currentTrace) return;
  pd.graphTraces.clear();
  pd.tableTraces.clear();
  if (CProject* project = pd.env.activeProject) {
    for (CKLFile* f : project->files) {
      if (f->inGraphView) pd.graphTraces.push_back(f);
      if (f->inTableView) pd.tableTraces.push_back(f);
    }
  }
  const ReportSettings& s = pd.env.settings;
  evtabula::CEvtabulaCtrl* table = host_->EventTable();
  CSweeplotCtrl* plot = host_->Plot();
  // Option 0 combines all traces in one table or picture; the other options show one trace at a
  // time, so the control must hide the rest.
  if (table) table->SetShowOnlyCurrentTrace(s.eventTableOptions != 0 ? 1 : 0);
  if (plot) plot->SetShowOnlyCurrentTrace(s.traceBoxOptions != 0 ? 1 : 0);
  // The combined test table is filled once here. With the other options Compose refills the pane
  // for each trace.
  if (s.passFailTableOptions == 0)
    if (IReportTestTable* pane = host_->TestTable()) pane->FillFromTableView();
  if (table) {
    // Kept for OnEndPrinting, which gives the user's sort setting back after the job has forced
    // sorting on.
    savedAlwaysSort_ = table->GetAlwaysSortEvents();
    table->SetAlwaysSortEvents(1);
    table->Repaint(1);
  }
}

// Places blocks from e onwards until the page is full or the report ends. True means a page break,
// with e holding the place to continue; false means the end. With draw false it makes the same
// decisions without drawing, which is how skipped pages are paginated. A section that breaks the
// page leaves its state unchanged, so the next page re-enters it.
bool CReportPrinter::Compose(Dc& dc, CPrintInfo& info, PagePlanEntry& e, int32_t bodyTop, bool draw) {
  CReportPrintData& pd = *info.userData;
  const ReportSettings& s = pd.env.settings;
  const Rect& R = info.rectDraw;
  const int32_t L = pd.lineHeight, C = pd.digitWidth;
  const int32_t left = R.left, right = R.right, bottom = R.bottom;
  int32_t y = bodyTop;
  int32_t& state = e.State();
  int32_t& index = e.TraceIndex();
  bool rightColumn = false;  // pictures in two columns start in the left one on every page
  // A block at the top of the body is accepted even if it is too tall. Otherwise it would be
  // pushed from page to page and the report would not end.
  auto fits = [&](int32_t b) { return y + b <= bottom || y == bodyTop; };
  // The same test for sections that can split over pages: they need only n lines to begin.
  auto roomFor = [&](int32_t n) { return y + n * L <= bottom || y == bodyTop; };
  // Counts layout passes as well as drawn blocks; the project page relies on this count to learn
  // whether anything follows it. The host hears of drawn blocks only.
  auto placed = [&](const Rect& r) {
    ++blocksComposed_;
    if (draw) host_->BlockPlaced(ReportBlock{info.currentPage, state, index, r});
  };
  evtabula::CEvtabulaCtrl* table = host_->EventTable();
  CSweeplotCtrl* plot = host_->Plot();
  for (;;) {
    switch (state) {
      case kStateProjectInfo:
        // The state moves on first, so the entry already points past the project page when this
        // case ends the page.
        state = kStateTraceInfo;
        if (s.projectInformation) {
          ++blocksComposed_;
          if (draw) {
            PrintProjectInformation(dc, pd, Rect{left, y, right, bottom});
            host_->BlockPlaced(ReportBlock{info.currentPage, kStateProjectInfo, 0, Rect{left, y, right, bottom}});
          }
          // The project page stands alone; when nothing follows it, the report ends with it
          // rather than with an empty page.
          PagePlanEntry next = e;
          // Trial run on a copy of the entry, without drawing. If it reaches the end and the count
          // has not risen, nothing follows. A page break or a higher count means there is more to
          // print.
          const int32_t before = blocksComposed_;
          if (!Compose(dc, info, next, bodyTop, false) && blocksComposed_ == before) {
            state = kStateEnd;
            return false;
          }
          return true;
        }
        break;

      case kStateTraceInfo: {
        const bool graph = s.locForParams == 0;
        const auto& list = graph ? pd.graphTraces : pd.tableTraces;
        // Set again on each pass, so a page break cannot make the section go on to another trace.
        if (pd.env.currentTraceOnly) index = pd.GetCurrentTraceIndex(graph);
        if (!s.parameter || list.empty() || index < 0 || size_t(index) >= list.size()) {
          state = kStateTracePicture;
          index = 0;
          break;
        }
        CKLFile* trace = list[size_t(index)];
        // The call with an empty rectangle only measures; the height must be known before deciding
        // on a page break.
        const int32_t h = PrintTraceInformation(dc, pd, Rect{}, trace);
        if (!fits(h)) return true;
        if (draw) {
          PrintTraceInformation(dc, pd, Rect{left, y, right, y + h}, trace);
          placed(Rect{left, y, right, y + h});
        }
        y += h + 2 * L;
        ++index;
        if (pd.env.currentTraceOnly) {
          state = kStateTracePicture;
          index = 0;
        }
        break;
      }

      case kStateTracePicture: {
        const auto& list = pd.graphTraces;
        if (!s.trace || list.empty() || index < 0 || size_t(index) >= list.size()) {
          state = kStateMarkerBox;
          index = 0;
          break;
        }
        const int32_t option = s.traceBoxOptions;
        // Options other than 1 print a single picture, that of the current trace.
        if (option != 1) index = pd.GetCurrentTraceIndex(true);
        CKLFile* trace = list[size_t(index)];
        // Two columns only for separate pictures of at least four traces. With a body 3900 wide,
        // each column is 1872, leaving a gap of 156, and each picture is 936 high because height
        // is half the width.
        const bool columns = option == 1 && list.size() >= 4;
        const int32_t columnWidth = int32_t(0.48 * (right - left));
        Rect pic{left, y, right, y};
        if (columns) {
          if (rightColumn) pic.left = right - columnWidth;
          else pic.right = left + columnWidth;
        }
        pic.bottom = y + (pic.right - pic.left) / 2;
        // A picture taller than the page body is drawn at the body top all the same, so the
        // report always moves on.
        if (pic.bottom > bottom && y != bodyTop) return true;
        if (draw) {
          if (plot) {
            // The plot must show this trace before its zoom and markers are applied, as those
            // settings belong to the current trace.
            if (plot->GetCurrentTraceIndex() != trace->plotId) plot->SetCurrentTraceIndex(int16_t(trace->plotId));
            // Stored settings of the trace win over the view's present ones; with neither option
            // the plot goes back to its defaults.
            if (pd.env.zoomLoad) host_->ApplyTraceDisplaySettings(trace);
            else if (pd.env.zoomLoadFromView) host_->ApplyPresentDisplaySettings();
            else host_->ApplyDefaultDisplaySettings();
          }
          const QString title =
              option == 0 && list.size() > 1
                  ? QStringLiteral("Current ") + LoadResourceString(kTraceWord) + QStringLiteral(": ") +
                        Q(pd.currentTrace ? pd.currentTrace->path : std::string())
                  : LoadResourceString(kTraceWord) + QStringLiteral(": ") + Q(trace->path);
          PrintSectionHeading(dc, pd, &pic, title, trace, true);
          PrintTracePicture(dc, pd, Rect{pic.left, pic.top + pd.penWidth + L, pic.right, pic.bottom},
                            info.preview);
          placed(pic);
        }
        const bool last = size_t(index) + 1 >= list.size();
        // y stays put after a left picture so that its right neighbour shares the row. It advances
        // after a right picture, in single-column layout, and after the last picture, which may
        // stand alone on the left. With five traces the rows are 2, 2 and 1.
        if (!(columns && !rightColumn && !last)) y = pic.bottom + 2 * L;
        if (columns) rightColumn = !rightColumn;
        if (option != 1) {
          state = kStateMarkerBox;
          index = 0;
        } else {
          ++index;
        }
        break;
      }

      case kStateMarkerBox: {
        // The block is left out when its height is 0, and when traces have separate pictures.
        if (pd.markerBlockHeight <= 0 || s.traceBoxOptions == 1) {
          state = kStateEventTable;
          index = 0;
          break;
        }
        if (!fits(pd.markerBlockHeight)) return true;
        // Each half is at most 35 digits wide; on a narrow body it shrinks to half the width less
        // one digit, which keeps the two boxes apart.
        const int32_t hw = std::min(35 * C, (right - left) / 2 - C);
        if (draw) {
          PrintMarkerInfo(dc, pd, Rect{left, y, left + hw, y + pd.markerBlockHeight});
          PrintTraceBox(dc, pd, Rect{right - hw, y, right, y + pd.markerBlockHeight});
          placed(Rect{left, y, right, y + pd.markerBlockHeight});
        }
        y += pd.markerBlockHeight + 2 * L;
        state = kStateEventTable;
        index = 0;
        break;
      }

      case kStateEventTable:
      case kStateTestTable: {
        const bool events = state == kStateEventTable;
        const bool on = events ? s.eventTable : s.passFailTable;
        const int32_t option = events ? s.eventTableOptions : s.passFailTableOptions;
        const auto& list = pd.tableTraces;
        const int32_t next = events ? kStateTestTable : kStateEventGrid;
        if (!on || list.empty() || index < 0 || size_t(index) >= list.size()) {
          state = next;
          index = 0;
          break;
        }
        if (option == 2) index = pd.GetCurrentTraceIndex(false);
        if (!roomFor(10)) return true;
        CKLFile* trace = list[size_t(index)];
        // The area is at least ten lines high even if the body is shorter, so a table begun at the
        // top has room for some rows.
        const Rect area{left, y, right, std::max(bottom, y + 10 * L)};
        int32_t h = 0;
        if (events) {
          if (table) {
            // Done in layout passes too, so the control shows the same trace whether or not the
            // page is drawn.
            table->SetCurrentTraceIndex(int16_t(trace->eventTableIndex));
            table->Repaint(1);
          }
          // A null device means layout only. The resume value carries the table's position over a
          // page break: nonzero keeps state and index for the next page, zero means this table is
          // complete.
          h = PrintEventTable(draw ? &dc : nullptr, pd, area, trace, &e.Resume(2));
          placed(Rect{left, y, right, y + h});
          if (e.Resume(2) != 0) return true;
        } else {
          if (option != 0)
            if (IReportTestTable* pane = host_->TestTable()) pane->ShowTraceFile(trace);
          h = PrintTraceTestTable(draw ? &dc : nullptr, pd, area, trace, &e.Resume(3));
          placed(Rect{left, y, right, y + h});
          if (e.Resume(3) != 0) return true;
        }
        y += h + 2 * L;
        if (option == 1) {
          ++index;
        } else {
          state = next;
          index = 0;
        }
        break;
      }

      case kStateEventGrid:
      case kStateTestGrid:
      case kStateMicroBendGrid:
      case kStateTechSummary: {
        // The event and test grids read the event grid page's control; each section needs
        // its setting and its page's control.
        struct GridSection {
          bool on;
          ReportGridPage control;
          int32_t lines;  // room needed to begin
          int resume;     // first of its two resume values
          int32_t next;
        };
        // Indexed by state - kStateEventGrid, so the four states must stay consecutive and in this
        // order. Two sections can share a pair of resume values because a section is left only
        // when both are 0, and the next one therefore starts clean.
        const GridSection sections[] = {
            {s.eventGrid, ReportGridPage::EventGrid, 10, 4, kStateTestGrid},
            {s.passFailGrid, ReportGridPage::EventGrid, 10, 4, kStateMicroBendGrid},
            {s.microBendingGrid, ReportGridPage::MicroBendGrid, 12, 6, kStateTechSummary},
            {s.techniciansSummary, ReportGridPage::TechnicianSummary, 12, 6, kStateEnd},
        };
        const GridSection& g = sections[state - kStateEventGrid];
        IReportGrid* grid = host_->Grid(g.control);
        if (!g.on || !grid || !grid->HasWindow()) {
          state = g.next;
          break;
        }
        if (!roomFor(g.lines)) return true;
        const Rect area{left, y, right, std::max(bottom, y + g.lines * L)};
        int32_t* a = &e.Resume(g.resume);
        int32_t* b = &e.Resume(g.resume + 1);
        const int32_t h = g.resume == 4
                              ? PrintGridControl(draw ? &dc : nullptr, &pd, area, state == kStateTestGrid, a, b)
                              : PrintMacroBendGrid(draw ? &dc : nullptr, &pd, area, state == kStateTechSummary, a, b);
        placed(Rect{left, y, right, y + h});
        if (*a != 0 || *b != 0) return true;
        y += h + 2 * L;
        state = g.next;
        break;
      }

      default:
        state = kStateEnd;
        return false;
    }
  }
}

// Prints page info.currentPage. Pages may be asked for out of order: the plan remembers where each
// known page begins, and gaps are filled by layout passes.
void CReportPrinter::OnPrint(Dc& dc, CPrintInfo& info) {
  CReportPrintData& pd = *info.userData;
  // 1. The centred 6.5 x 10.3 inch page area.
  if (info.printer) {
    const QRect paper = info.printer->paperRect(QPrinter::DevicePixel).toRect();
    const QRect page = info.printer->pageRect(QPrinter::DevicePixel).toRect();
    // The page rectangle lies inside the paper rectangle; the difference of their corners is the
    // unprintable margin.
    info.rectDraw = ReportPageArea(dc.LogPixelsX(), dc.LogPixelsY(), paper.width(), paper.height(),
                                   page.left() - paper.left(), page.top() - paper.top(), info.rectDraw);
  }
  // 2. The plan entry to start from.
  const uint32_t page = std::max<uint32_t>(1, info.currentPage);
  // With two planned pages and page 5 asked for, p starts at 1; pages 2, 3 and 4 are laid out,
  // then page 5 is drawn.
  size_t p = std::min<size_t>(page, pd.pagePlan.size()) - 1;
  PagePlanEntry entry = pd.pagePlan[p];
  // 3. Drawing state of every page.
  const QFont oldFont = pd.SelectPrintFont(dc, pd.normalFont);
  pd.SelectReportPen(dc);
  dc.SetBkMode(TRANSPARENT);
  dc.SetRop2(otdr::ui::R2_COPYPEN);
  dc.SetTextAlign(TA_BOTTOM);
  // 4. The marker block's height, measured once per job.
  if (pd.markerBlockHeight < 0)
    pd.markerBlockHeight = pd.env.settings.marker && pd.currentTrace ? PrintMarkerInfo(dc, pd, Rect{}) : 0;
  // 5. Header; the body starts below it on every page.
  const int32_t bodyTop = info.rectDraw.top + PrintPageFrame(dc, info);
  // 6. The user's current trace, read before any section of this job moved the controls.
  if (p == 0)
    if (evtabula::CEvtabulaCtrl* table = host_->EventTable())
      host_->SetDocCurrentTraceIndex(table->GetCurrentTraceIndex());
  // 7-9. Pages before the asked one are laid out without drawing.
  for (;;) {
    const bool draw = p + 1 >= page;
    const bool pageBreak = Compose(dc, info, entry, bodyTop, draw);
    if (!pageBreak) {
      dc.SelectFont(oldFont);
      pd.SelectReportPen(dc);
      // The end of the report fixes the page count, which stops the loop in RunReportJob.
      info.continuePrinting = false;
      info.maxPage = uint32_t(p + 1);
      return;
    }
    if (pd.pagePlan.size() <= p + 1) pd.pagePlan.resize(p + 2);
    // The entry is stored by value, so the same page can be composed again later from the same
    // start.
    pd.pagePlan[p + 1] = entry;
    ++p;
    if (draw) break;
  }
  dc.SelectFont(oldFont);
  pd.SelectReportPen(dc);
}

// Undoes what the job did to the views. The trace index comes from the document, where OnPrint
// stored it on the first page before any section moved the controls.
void CReportPrinter::OnEndPrinting(Dc& dc, CPrintInfo& info) {
  (void)dc;
  host_->RestoreDisplaySettings(true);
  host_->UpdateTitle();
  evtabula::CEvtabulaCtrl* table = host_->EventTable();
  CSweeplotCtrl* plot = host_->Plot();
  const int16_t current = int16_t(host_->DocCurrentTraceIndex());
  if (table) table->SetCurrentTraceIndex(current);
  if (plot) {
    plot->SetCurrentTraceIndex(current);
    plot->Repaint();
  }
  // userData is freed only at the end of this method because its environment is still needed here.
  const ReportEnvironment env = info.userData ? info.userData->env : host_->Environment();
  if (table) table->SetShowOnlyCurrentTrace(env.showAllEventTables ? 0 : 1);
  if (plot) plot->SetShowOnlyCurrentTrace(0);
  if (table) {
    table->SetAlwaysSortEvents(savedAlwaysSort_);
    table->Repaint(1);
    table->RestoreSortMode();
  }
  info.userData.reset();
}

// Returns the number of pages printed, or -1 when the job could not be prepared or started. Pages
// run from fromPage (at least 1) to toPage or the end of the report, whichever comes first.
int RunReportJob(CReportPrinter& report, QPrinter& printer, bool preview, bool direct, uint32_t fromPage,
                 uint32_t toPage) {
  CPrintInfo info;
  info.printer = &printer;
  info.preview = preview;
  info.direct = direct;
  if (!report.OnPreparePrinting(info)) return -1;
  // In a session the jobs draw through the document's painter; otherwise a job has its own.
  ReportJobSession* session = ReportJobSession::Of(printer);
  // Set before a painter opens the printer, since Qt does not change the resolution of a running
  // job. In a session, Begin does this.
  if (!session) printer.setResolution(kReportDpi);
  const std::unique_ptr<Dc> device = session
      ? std::make_unique<Dc>(session->Begin(), kReportDpi, kReportDpi)
      : std::make_unique<Dc>(&printer, kReportDpi, kReportDpi);
  Dc& dc = *device;
  // Checked before OnBeginPrinting, so a job that fails here has not touched the views and needs
  // no OnEndPrinting.
  if (!dc.HasDevice() || !dc.Painter()->isActive()) {
    // The printer could not start the job (no device, or a file that cannot be written).
    info.userData.reset();
    report.Host()->SetPrintFailed(true);
    // Printing to a file the user chose: say that nothing was written.
    if (!preview && printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
      FileWriteFailedBox(printer.outputFileName().toStdString());
    return -1;
  }
  dc.SetPrinting(true);
  // Two colours tell the drawing code that the output is not in colour.
  if (printer.colorMode() == QPrinter::GrayScale) dc.SetNumColors(2);
  report.OnBeginPrinting(dc, info);
  const QRect page = printer.pageRect(QPrinter::DevicePixel).toRect();
  int printed = 0;
  for (uint32_t n = std::max<uint32_t>(1, fromPage); n <= toPage && n <= info.maxPage && info.continuePrinting; ++n) {
    // Called at the first page only, so a job that prints nothing adds no page to the document.
    if (printed == 0 && session) session->StartJob();
    // A painter starts on an open page; a new one is needed only between pages.
    if (printed > 0) printer.newPage();
    info.currentPage = n;
    info.rectDraw = Rect{0, 0, page.width(), page.height()};
    report.OnPrint(dc, info);
    ++printed;
  }
  report.OnEndPrinting(dc, info);
  return printed;
}

namespace {
// The one active session, found by RunReportJob through Of. It is a plain global without locking.
ReportJobSession* g_session = nullptr;
}  // namespace

ReportJobSession::ReportJobSession(QPrinter& printer) : printer_(printer) {
  // The first session wins. One created while another is active is not registered, and Of will not
  // find it.
  if (!g_session) g_session = this;
}

ReportJobSession::~ReportJobSession() { End(); }

// The painter must end before it is destroyed and while the printer still exists. Calling this
// twice does no harm, and the pointer is cleared only by the session that owns it.
void ReportJobSession::End() {
  if (painter_ && painter_->isActive()) painter_->end();
  painter_.reset();
  if (g_session == this) g_session = nullptr;
}

// Empty until a job has really started a page, even if the file is already open.
std::string ReportJobSession::OutputFile() const { return jobs_ > 0 ? outputFile_ : std::string(); }

ReportJobSession* ReportJobSession::Of(const QPrinter& printer) {
  // Compares addresses: a job on another printer object, such as the preview's, gets a painter of
  // its own.
  return g_session && &g_session->printer_ == &printer ? g_session : nullptr;
}

QPainter* ReportJobSession::Begin() {
  // Later jobs get the painter that is already open. After a failed begin it stays inactive, so
  // each later job also gets null and returns -1.
  if (painter_) return painter_->isActive() ? painter_.get() : nullptr;
  printer_.setResolution(kReportDpi);
  painter_ = std::make_unique<QPainter>();
  if (!painter_->begin(&printer_)) return nullptr;
  painter_->setRenderHint(QPainter::TextAntialiasing, true);
  if (printer_.outputFormat() == QPrinter::PdfFormat)
    outputFile_ = printer_.outputFileName().toStdString();
  return painter_.get();
}

void ReportJobSession::StartJob() {
  // A later report begins on a page of its own.
  if (jobs_++ > 0) printer_.newPage();
}

QPrinter& ReportApplicationPrinter() {
  // Created at the first call and kept until the program exits, so the user's printer choices last
  // from one report to the next.
  static QPrinter printer(QPrinter::HighResolution);
  return printer;
}

bool ShowReportPreview(CReportPrinter& report, QWidget* parent) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setResolution(kReportDpi);
  bool started = true;
  QPrintPreviewDialog dialog(&printer, parent);
  QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter* p) {
    // Qt may emit paintRequested several times, for example after a change of paper, and each time
    // the whole job runs again. The job is called before started is tested, so it runs even after
    // a failure, but one failure makes the result false.
    started = RunReportJob(report, *p, true, true) >= 0 && started;
  });
  dialog.exec();
  return started;
}

}  // namespace kalviro::report
