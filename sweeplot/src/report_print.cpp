// The printed trace report: print job, page layout, printed graph and event tables.
#include "report.h"
#include "sweeplot_private.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sweeplot {

namespace {

// The hooks live in function-local statics, so they exist whenever a setter is first called, even
// during static initialisation of another source file.
PrintDialogFn& PrintDialogHook() {
  static PrintDialogFn fn;
  return fn;
}
PrintPageHook& PageHook() {
  static PrintPageHook fn;
  return fn;
}

// The printing-status dialog of a job: document, printer, port and page, and Cancel.
class CPrintAbortDlg : public QDialog {
 public:
  explicit CPrintAbortDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QApplication::applicationName().isEmpty() ? LoadString(1) : QApplication::applicationName());
    auto* layout = new QVBoxLayout(this);
    // Field ids 201 to 204 map to fields_[0] to fields_[3] and are also the labels' object names.
    // SetField does no range check, so this list, the array size and the ids used by the job must
    // agree.
    for (int id : {201, 202, 203, 204}) {
      auto* label = new QLabel(this);
      label->setObjectName(QString::number(id));
      layout->addWidget(label);
      fields_[id - 201] = label;
    }
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("2"));
    layout->addWidget(cancel);
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
  }
  void SetField(int id, const QString& text) { fields_[id - 201]->setText(text); }
  // Cancel, the Escape key and closing the window all end up here. The flag only asks for a stop:
  // the job tests it between pages, so the page being laid out is still completed.
  void reject() override {
    PrintAbortFlag() = true;
    QDialog::reject();
  }

 private:
  QLabel* fields_[4] = {};
};

bool PrintAbortProc() {
  // Pumps the thread's messages so the printing dialog's Cancel can be pressed.
  if (!PrintAbortFlag()) QApplication::processEvents(QEventLoop::AllEvents, 50);
  return !PrintAbortFlag();
}

}  // namespace

// An empty function brings back the built-in print dialog, because PrintTraceImpl tests the hook
// before using it.
void SetPrintDialogFunction(PrintDialogFn fn) { PrintDialogHook() = std::move(fn); }
void SetPrintPageHook(PrintPageHook fn) { PageHook() = std::move(fn); }

// A reference is returned so that the status dialog, a page hook and the job share one flag. It
// stays set after a cancelled job until the next job clears it.
bool& PrintAbortFlag() {
  static bool flag = false;
  return flag;
}

// ---- job --------------------------------------------------------------------------------------

void SweeplotPrivate::ReportCreateFonts(Dc& dc, ReportPrintContext& ctx) {
  // The factors are 7/72 and 10/72 inch, so the text is 7 or 10 points high. At 600 dpi the
  // heights are -58 and -83, and the pen below is 4 units wide.
  const double factor = ReportOption(RF_SMALL_PRINT) ? 0.09722222222222221 : 0.1388888888888889;
  const int32_t height = -int32_t(dc.LogPixelsY() * factor);
  ctx.normalFont = LogFont{height, 400, QStringLiteral("Arial")};
  ctx.boldFont = LogFont{height, 700, QStringLiteral("Arial")};
  ctx.pw = std::max(1, dc.LogPixelsY() / 150);
  // Page starts, measured heights and hidden-row counts belong to one job and are reset here.
  // 0x0A00 decodes to table row 0, state 10 and no previous group, which is where page 1 begins.
  ctx.pageStarts = {0x0A00};
  ctx.totalFiberHeight = -1;
  ctx.markerBandHeight = -1;
  ctx.printTime = std::time(nullptr);
  ctx.listed.clear();
  for (int s = 0; s < count; ++s) ctx.listed.push_back(s);
  ctx.listedCount = uint32_t(ctx.listed.size());
  ctx.currentPosition = -1;
  // currentPosition is an index into the list, not a slot. It stays -1 if the current slot is not
  // listed, and the layout then leaves out the marker band.
  for (size_t i = 0; i < ctx.listed.size(); ++i)
    if (ctx.listed[i] == current) ctx.currentPosition = int16_t(i);
  // The entries are indexed by slot number and not by list position, hence the size of kMaxSlots.
  ctx.hiddenRows.assign(size_t(kMaxSlots), 0);
  ctx.ReportMeasureText(dc, ctx.normalFont);
}

void SweeplotPrivate::SetReportOptions(int16_t options) {
  // Bits above the low byte are ignored. The initialiser follows the order of ReportFlag, which
  // differs from the order of the option bits, so the two must be changed together. Options 9
  // switch on just the graph and the title header.
  const int bits = options & 0xFF;
  reportOptions = {bits & REPORT_SMALL_PRINT ? 1 : 0, bits & REPORT_TITLE_HEADER ? 1 : 0,
                   bits & REPORT_TRACE_INFO ? 1 : 0,  bits & REPORT_MARKERS ? 1 : 0,
                   bits & REPORT_TOTAL_FIBER ? 1 : 0, bits & REPORT_EVENT_TABLES ? 1 : 0,
                   bits & REPORT_GRAPH ? 1 : 0};
}

int16_t SweeplotPrivate::PrintTraceImpl(const QString& title1, const QString& title2, int16_t options) {
  // An empty title keeps the one from an earlier call. The method returns 0 for a finished,
  // cancelled or stopped job, and -1 when painting on the printer cannot start.
  if (!title1.isEmpty()) reportTitle1 = title1;
  if (!title2.isEmpty()) reportTitle2 = title2;
  SetReportOptions(options);

  QPrinter printer(QPrinter::HighResolution);
  printer.setResolution(kReportResolution);
  printer.setFromTo(1, 65535);
  printer.setDocName(reportTitle1.left(127));
  ReportPrintContext ctx;
  bool accepted;
  if (PrintDialogHook()) {
    accepted = PrintDialogHook()(printer);
  } else {
    QPrintDialog dialog(&printer, q);
    dialog.setMinMax(1, 65535);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    accepted = dialog.exec() == QDialog::Accepted;
  }
  if (!accepted) return 0;
  // The dialog may have changed the resolution, while the layout counts in dots of
  // kReportResolution, so it is set again. This has to happen before the Dc below starts painting
  // on the printer.
  printer.setResolution(kReportResolution);

  Dc dc(&printer, kReportResolution, kReportResolution);
  if (!dc.Painter() || !dc.Painter()->isActive()) {
    ShowMessage(q, QStringLiteral("Unable to start the print job."), MB_ICONEXCLAMATION);
    return -1;
  }
  dc.SetPrinting(true);
  ReportCreateFonts(dc, ctx);

  // Cleared after the dialog was accepted, so that a Cancel from an earlier job does not stop this
  // one after its first page.
  PrintAbortFlag() = false;
  CPrintAbortDlg status(q);
  status.SetField(201, title1);
  status.SetField(202, printer.printerName());
  status.SetField(203, printer.outputFileName().isEmpty() ? QStringLiteral("on %1").arg(printer.printerName())
                                                          : QStringLiteral("to file"));
  status.show();

  const int32_t minPage = 1, maxPage = 65535;
  int32_t first = printer.fromPage() > 0 ? printer.fromPage() : minPage;
  int32_t end = printer.toPage() > 0 ? printer.toPage() : maxPage;
  first = std::clamp(first, minPage, maxPage);
  end = std::clamp(end, minPage, maxPage);
  const int32_t step = end < first ? -1 : 1;
  // end becomes exclusive: pages 2 to 4 give end 5 with step 1, and 4 to 2 give end 1 with step
  // -1. 65535 stands for an open range and is not advanced; such a job normally ends through
  // continuePrinting.
  if (end != 65535) end += step;

  ReportPrintInfo info;
  info.context = &ctx;
  const QRect paper = printer.paperRect(QPrinter::DevicePixel).toRect();
  const QRect page = printer.pageRect(QPrinter::DevicePixel).toRect();
  info.physicalWidth = paper.width();
  info.physicalHeight = paper.height();
  info.offsetX = page.left() - paper.left();
  info.offsetY = page.top() - paper.top();
  bool firstPage = true;
  for (int32_t number = first; number != end; number += step) {
    // LayoutReportPages clears this on the page that completes the report. Testing it before
    // newPage avoids a blank sheet at the end.
    if (!info.continuePrinting) break;
    status.SetField(204, QStringLiteral("Page %1").arg(number));
    info.currentPage = uint32_t(number);
    info.pageRect = Rect{0, 0, printer.width(), printer.height()};
    // Painting on the printer already opens the first page, so newPage is called only between
    // pages.
    if (!firstPage && !printer.newPage()) {
      printer.abort();
      break;
    }
    firstPage = false;
    LayoutReportPages(dc, info);
    // The hook runs before the abort check, so a hook that sets PrintAbortFlag stops the job right
    // after the page it was told about.
    if (PageHook()) PageHook()(info.currentPage);
    if (!PrintAbortProc()) {
      printer.abort();
      break;
    }
  }
  status.hide();
  InvalidateIfAuto();
  return 0;
}

// ---- page layout --------------------------------------------------------------------------------

void SweeplotPrivate::LayoutReportPages(Dc& dc, ReportPrintInfo& info) {
  // The report is laid out by a state machine: 10 to 19 are the measurement blocks, 20 the graph,
  // 30 the marker band, 40 to 49 the event tables, 50 to 59 the total fibre blocks, and 60 the
  // end. Within a group the last digit is the list index.
  ReportPrintContext& ctx = *info.context;
  // 1. A 6.5 by 10.3 inch content area centred on the sheet, inside the printable area.
  const int32_t W = int32_t(dc.LogPixelsX() * 6.5), H = int32_t(dc.LogPixelsY() * 10.3);
  Rect content = info.pageRect;
  // Coordinates count from the printable area, so its offset is subtracted from the centred
  // position. For a sheet 5100 wide with offset 100 at 600 dpi, W is 3900 and left is 500. A sheet
  // smaller than the content area starts at 0.
  content.left = std::max(0, (info.physicalWidth - W) / 2 - info.offsetX);
  content.right = std::min(content.right, content.left + W);
  content.top = std::max(0, (info.physicalHeight - H) / 2 - info.offsetY);
  content.bottom = std::min(content.bottom, content.top + H);
  ReportPrintInfo framed = info;
  framed.pageRect = content;
  const Rect R = content;

  // 2. Where this page starts.
  size_t k = std::min<size_t>(info.currentPage, ctx.pageStarts.size()) - 1;
  uint32_t entry = ctx.pageStarts[k];
  int32_t cursor = int32_t(entry >> 16);
  int state = int((entry >> 8) & 0xFF);
  int previous = int(entry & 0xFF);

  // 3. Normal font, pen, transparent text, left and bottom.
  ctx.ReportMeasureText(dc, ctx.normalFont);
  dc.SetPen(PS_SOLID, ctx.pw, Rgb(0, 0, 0));
  dc.SetBkMode(TRANSPARENT);
  dc.SetRop2(R2_COPYPEN);
  dc.SetTextAlign(TA_LEFT | TA_BOTTOM);
  dc.SetTextColor(Rgb(0, 0, 0));
  const int32_t lh = ctx.lh, cw = ctx.cw;

  // 4. Heights measured once per job.
  if (ctx.markerBandHeight == -1)
    ctx.markerBandHeight = ReportOption(RF_MARKERS) && ctx.currentPosition >= 0
                               ? ReportDrawMarkerBlock(&dc, ctx, Rect{})
                               : 0;
  // An empty Rect contains no row position, so these calls return a height and draw nothing. A
  // height of 0 means the block is switched off.
  if (ctx.totalFiberHeight == -1)
    ctx.totalFiberHeight =
        ReportOption(RF_TOTAL_FIBER) ? ReportDrawTotalFiberBlock(&dc, ctx, Rect{}, ctx.currentPosition) : 0;

  // 5. The frame.
  const int32_t ytop = R.top + ReportDrawPageFrame(dc, framed);
  int32_t y = ytop;
  bool measuring = k + 1 < info.currentPage;
  // The two marker boxes stand side by side. Limiting each to half the width less one character
  // keeps a gap of at least two characters between them.
  const int32_t bandWidth = std::min(35 * cw, (R.right - R.left) / 2 - cw);
  const uint32_t listed = ctx.listedCount;
  bool bandBeforeGraph = false;

  // Stores where the next page starts and moves k to it. Row 12 of the table in state 41 with
  // previous group 30 is stored as 0x000C291E. The row has 16 bits and the state and group 8 bits
  // each.
  auto pageBreak = [&](int atState) {
    const uint32_t next = (uint32_t(cursor) << 16) | (uint32_t(atState & 0xFF) << 8) | uint32_t(previous & 0xFF);
    if (ctx.pageStarts.size() <= k + 1) ctx.pageStarts.resize(k + 2, 0);
    ctx.pageStarts[k + 1] = next;
    ++k;
  };

  for (;;) {
    bool broke = false;
    int breakState = state;
    if (state >= 60) {
      info.continuePrinting = false;
      info.maxPage = uint32_t(k + 1);
      break;
    }
    if (state >= 10 && state <= 19) {
      const int i = state - 10;
      if (uint32_t(i) >= listed) {
        previous = 10;
        state = 20;
        continue;
      }
      const int32_t h = ReportDrawMeasurementBlock(&dc, ctx, Rect{}, i);
      // A block that does not fit moves to the next page unless it is already first on this one.
      // Without the ytop test, a block taller than a page would cause page breaks without end. The
      // other groups follow the same rule.
      if (y + h > R.bottom && y != ytop) {
        broke = true;
      } else {
        if (!measuring) ReportDrawMeasurementBlock(&dc, ctx, Rect{R.left, y, R.right, y + h}, i);
        if (ReportOption(RF_TRACE_INFO)) ctx.placed.push_back({uint32_t(k + 1), state});
        ++state;
        if (state == 20) previous = 10;
        if (ReportOption(RF_TRACE_INFO)) y += h + 2 * lh;
      }
    } else if (state == 20) {
      if (!ReportOption(RF_GRAPH) || listed == 0) {
        previous = 20;
        state = 30;
        continue;
      }
      // The graph's height is its width divided by the square root of 2, or half its width in
      // small print: a width of 3900 gives 2757 or 1950.
      const int32_t h = int32_t((R.right - R.left) * (ReportOption(RF_SMALL_PRINT) ? 0.5 : 0.7071067811865));
      const bool fits = y + h <= R.bottom;
      if (!fits && y != ytop) {
        // When the graph does not fit, the marker band is tried first to fill the rest of the
        // page. A previous group of 30 means the band is already placed, so the graph has to go to
        // the next page.
        if (previous == 30) {
          broke = true;
        } else {
          bandBeforeGraph = true;  // the marker band goes first, here
          state = 30;
          continue;
        }
      } else {
        const int32_t bottom = y == ytop ? std::min(y + h, R.bottom) : y + h;
        if (!measuring) ReportDrawGraph(dc, ctx, Rect{R.left, y, R.right, bottom});
        ctx.placed.push_back({uint32_t(k + 1), 20});
        y = bottom + 2 * lh;
        // Coming from the measurement blocks, the marker band is still due. Otherwise it was
        // placed before the graph, and the event tables follow.
        state = previous == 10 ? 30 : 40;
        previous = 20;
      }
    } else if (state >= 30 && state <= 39) {
      const int32_t m = ctx.markerBandHeight;
      if (m > 0 && y + m > R.bottom && y != ytop) {
        broke = true;
        // The band was brought forward but does not fit either. The next page therefore starts
        // with the graph again, and since previous is still 10 the band follows it in the normal
        // order.
        if (bandBeforeGraph) breakState = 20;
      } else {
        if (m > 0) {
          if (!measuring) {
            ReportDrawMarkerBlock(&dc, ctx, Rect{R.left, y, R.left + bandWidth, y + m});
            ReportDrawMarkerEventBlock(&dc, ctx, Rect{R.right - bandWidth, y, R.right, y + m});
          }
          y += m + 2 * lh;
          ctx.placed.push_back({uint32_t(k + 1), 30});
        }
        state = previous == 20 ? 40 : 20;
        previous = 30;
        bandBeforeGraph = false;
      }
    } else if (state >= 40 && state <= 49) {
      const int i = state - 40;
      if (!ReportOption(RF_EVENT_TABLES) || uint32_t(i) >= listed) {
        ++state;
        previous = 50;
        continue;
      }
      // A table starts only where ten lines are left, and its box is at least that high. This
      // leaves room for the headings and a first row, so a table that breaks has moved its cursor
      // past row 0.
      const Rect box{R.left, y, R.right, std::max(R.bottom, y + 10 * lh)};
      if (y + 10 * lh > R.bottom && y != ytop) {
        broke = true;
      } else {
        // On measured pages the table runs with a null dc, so it goes through the same rows and
        // stops at the same one as when drawn. A cursor other than 0 on return means that rows
        // remain, and the state is kept for the next page.
        const int32_t t = ReportDrawEventTable(measuring ? nullptr : &dc, ctx, box, i, &cursor);
        ctx.placed.push_back({uint32_t(k + 1), state});
        if (cursor != 0) {
          broke = true;
        } else {
          y += t + 2 * lh;
          ++state;
        }
      }
    } else if (state >= 50 && state <= 59) {
      const int i = state - 50;
      const int32_t f = ctx.totalFiberHeight;
      if (f <= 0 || uint32_t(i) >= listed) {
        ++state;
        previous = 50;
        continue;
      }
      if (y + f > R.bottom && y != ytop) {
        broke = true;
      } else {
        const int32_t t =
            ReportDrawTotalFiberBlock(measuring ? nullptr : &dc, ctx, Rect{R.left, y, R.left + bandWidth, y + f}, i);
        ctx.placed.push_back({uint32_t(k + 1), state});
        y += t + 2 * lh;
        ++state;
      }
    } else {
      // States 21..29 and 31..39 are never entered; anything else ends the report.
      state = 60;
      continue;
    }
    // A break ends the method if the page was being drawn. If it was only measured, the layout
    // goes on at the top of the next page, and drawing starts once k reaches the requested page.
    if (!broke) continue;
    const bool wasMeasuring = measuring;
    pageBreak(breakState);
    state = breakState;
    bandBeforeGraph = false;
    if (!wasMeasuring) break;
    y = ytop;
    measuring = k + 1 < info.currentPage;
  }
  dc.SelectFont(ctx.normalFont);
  dc.SetTextAlign(TA_LEFT | TA_BOTTOM);
}

// ---- graph ------------------------------------------------------------------------------------

void SweeplotPrivate::ReportDrawGraph(Dc& dc, ReportPrintContext& ctx, Rect box) {
  const int32_t lh = ctx.lh, cw = ctx.cw, pw = ctx.pw;
  // The control's own drawing code is reused for the printout, so its plot area and bounds are
  // replaced for the time being. They are put back at the end, and the screen picture is rebuilt.
  const Rect savedBounds = bounds;
  const PlotArea savedPlot = plot;
  const bool labels = ctx.listedCount > 1;
  // The lowest pw + lh units of the box hold the scale legend. With more than one trace, a column
  // one character wide on the left holds the trace numbers.
  const int32_t gb = box.bottom - (pw + lh);
  const int32_t pl = labels ? box.left + cw + pw : box.left;

  // Frame and legend strip on the page.
  dc.SetPen(PS_SOLID, pw, Rgb(0, 0, 0));
  dc.SetBrush(Rgb(255, 255, 255));
  dc.Rectangle(Rect{box.left, box.top, box.right, gb});
  dc.MoveTo(box.left, box.bottom - 1);
  dc.LineTo(box.right - 1, box.bottom - 1);
  dc.MoveTo(box.left, gb - 1);
  dc.LineTo(box.left, box.bottom - 1);
  dc.MoveTo(box.right - 1, gb - 1);
  dc.LineTo(box.right - 1, box.bottom - 1);
  if (labels) {
    dc.MoveTo(pl, box.top);
    dc.LineTo(pl, gb);
  }

  // The control draws the picture as on the screen, into a bitmap at the printer's resolution.
  const Rect P{pl, box.top, box.right - 2, gb - 2};
  if (!P.IsEmpty()) {
    QImage image(P.Width(), P.Height(), QImage::Format_RGB32);
    image.fill(Qt::white);
    // The cached screen picture is dropped so that OnDraw cannot reuse it at the wrong size. It is
    // dropped again afterwards, so that the print-sized one does not reach the screen.
    picture = QImage();
    bitmapsCreated = 0;
    plot.margin = 2;
    plot.SetRect(P);
    pictureValid = 0;
    bounds = P;
    {
      Dc memory(&image, dc.LogPixelsX(), dc.LogPixelsY());
      // P is in page coordinates while the image starts at 0,0. The shift lets OnDraw work with
      // the same coordinates that the markers and labels use on the page.
      memory.Translate(-P.left, -P.top);
      printedPicture = true;
      OnDraw(memory, P);
      printedPicture = false;
    }
    dc.DrawImage(P.left, P.top, image);
    // The markers again on the page, at printer size, clipped to the plot.
    bounds = plot.bounds;
    if (numPoints > 0 && markerA && markerB && active && other) {
      dc.SetClipRect(bounds);
      dc.SetBkMode(OPAQUE);
      active->Draw(dc, plot, lengthUnitsDraw, true, true);
      other->Draw(dc, plot, lengthUnitsDraw, true, true);
      dc.ClearClip();
    }
    picture = QImage();
    bitmapsCreated = 0;
  }

  dc.SelectFont(ctx.normalFont);
  dc.SetPen(PS_SOLID, pw, Rgb(0, 0, 0));
  dc.SetBkMode(TRANSPARENT);
  dc.SetRop2(R2_COPYPEN);
  dc.SetTextAlign(TA_LEFT | TA_BOTTOM);
  const Rect strip{box.left + cw / 2, gb - 2 + pw / 2, box.right - cw / 2, gb - 2 + pw / 2 + lh};
  // The labels and the legend read the scales that OnDraw left in plot, so both must be drawn
  // before the saved plot area is restored below.
  if (labels) ReportDrawTraceLabels(dc, ctx, Rect{box.left, box.top, box.left + cw + pw, gb - 2});
  ReportDrawScaleLegend(dc, strip);

  plot = savedPlot;
  bounds = savedBounds;
  pictureValid = 0;
  Invalidate();
}

void SweeplotPrivate::ReportDrawScaleLegend(Dc& dc, const Rect& strip) {
  const int32_t start = plot.distanceBase;
  const double step = plot.distancePerDivision;
  int32_t offset = 0;
  if (sampleSlot >= 0 && numPoints > 0) offset = std::max(0, OTDRGetHorizontalOffset(handle[size_t(sampleSlot)]));
  dc.SetTextAlign(TA_LEFT | TA_BOTTOM);
  dc.TextOut(strip.left, strip.bottom, QString::asprintf("%.2f dB", plot.levelPerDivision * 0.001) + LoadString(2096));
  // The plot is ten divisions wide. With start 0, 5000000 per division and no offset, the range
  // reads 0.0000 - 50.0000 km. The offset is subtracted from both ends.
  const int32_t stop = Trunc32(double(start) + double(Trunc32(10.0 * step + 0.5)) - offset);
  dc.SetTextAlign(TA_CENTER | TA_BOTTOM);
  dc.TextOut((strip.left + strip.right) / 2, strip.bottom,
             FormatRangeText(lengthUnitsDraw, stop, Trunc32(double(start) - offset)));
  dc.SetTextAlign(TA_RIGHT | TA_BOTTOM);
  dc.TextOut(strip.right, strip.bottom,
             FormatRangeText(lengthUnitsDraw, Trunc32(step), 2147483647) + LoadString(2096));
  dc.SetTextAlign(TA_LEFT | TA_BOTTOM);
}

void SpreadLabels(std::vector<int32_t>& tops, int32_t H, int32_t top, int32_t lowest) {
  if (tops.empty()) return;
  // If the first label lies above the limit, it is moved down and pushes the following ones along,
  // up to the first that is already far enough away.
  if (tops[0] < top) {
    tops[0] = top;
    for (size_t j = 1; j < tops.size() && tops[j] < tops[j - 1] + H; ++j) tops[j] = tops[j - 1] + H;
  }
  for (size_t j = 0; j + 1 < tops.size(); ++j) {
    const int32_t distance = tops[j + 1] - tops[j];
    if (distance >= H) continue;
    // Two labels that are too close share the correction: tops 100 and 105 with H 20 become 93 and
    // 113. Moving the upper one can bring it too near its predecessors, so the next loop pushes
    // those up in turn.
    tops[j] -= (H - distance) / 2;
    for (size_t u = j; u > 0 && tops[u] - tops[u - 1] < H; --u) tops[u - 1] = tops[u] - H;
    // The upward push went past the limit, so the labels up to j are stacked from the top without
    // gaps.
    if (tops[0] < top) {
      tops[0] = top;
      for (size_t u = 1; u <= j; ++u) tops[u] = tops[u - 1] + H;
    }
    tops[j + 1] = tops[j] + H;
  }
  // The last label is pulled up to the limit and pushes its predecessors: 470 and 490 with lowest
  // 480 and H 20 become 460 and 480.
  if (tops.back() > lowest) {
    tops.back() = lowest;
    for (size_t u = tops.size() - 1; u > 0 && tops[u] - tops[u - 1] < H; --u) tops[u - 1] = tops[u] - H;
  }
}

void SweeplotPrivate::ReportDrawTraceLabels(Dc& dc, ReportPrintContext& ctx, const Rect& column) {
  const int32_t lh = ctx.lh, pw = ctx.pw, H = lh + pw;
  struct Label {
    int32_t top;
    int32_t slot;
  };
  std::vector<Label> list;
  // The list is walked backwards and a label is inserted before others of equal height, so traces
  // at the same level are listed in slot order from top to bottom.
  for (int i = int(ctx.listed.size()) - 1; i >= 0; --i) {
    const int32_t s = ctx.listed[size_t(i)];
    const std::vector<uint16_t> samples = ReadSamples(handle[size_t(s)]);
    OtdrParameters p{};
    if (samples.empty() || OTDRGetParameters(handle[size_t(s)], &p) != 0) continue;
    const int64_t n = int64_t(samples.size());
    // These plot fields are overwritten for each trace. That does no lasting harm because
    // ReportDrawGraph restores the whole plot area afterwards.
    plot.sampleDistance = p.SampleDistance;
    plot.startPosition = p.StartValue;
    plot.verticalOffset = vOffset[size_t(s)];
    const int32_t x = std::max(visStart, p.StartValue);
    if (x > p.StopValue || x > visStop) continue;
    int64_t a = 0, b = 0;
    if (p.SampleDistance != 0) {
      // Converts a position to a sample index; the sample distance is in thousandths of a position
      // unit. A position 10000 past the start with a distance of 500000 gives index 20. With a
      // pulse width of 100, b is then 50.
      const double av = (double(x) - p.StartValue) * 1000.0 / p.SampleDistance;
      a = av > 0 ? int64_t(Trunc32(av)) : 0;
      b = int64_t(Trunc32((double(x) + p.PulseWidth * 150.0 - p.StartValue) * 1000.0 / p.SampleDistance));
    }
    b = std::min(b, n);
    if (a >= n) continue;  // the span starts beyond the last sample
    uint16_t m = samples[size_t(a)];
    // The label takes the highest level between a and b, so it sits at the peak of that stretch.
    // The max keeps at least sample a in the range when b is not beyond it.
    for (int64_t j = a; j <= std::max(a, b - 1) && j < n; ++j) m = std::max(m, samples[size_t(j)]);
    const int64_t divisor = int64_t(plot.levelPerDivision) * plot.levelDivisions;
    const int32_t y = divisor == 0 ? 0
                                   : int32_t(plot.bottom - (int64_t(plot.verticalOffset) - plot.levelBase + m) *
                                                               plot.height / divisor);
    // The label is centred on its level: its top lies half a line and half a pen above y. The list
    // stays sorted by top, as SpreadLabels requires.
    const Label label{y - lh / 2 - pw / 2, s};
    auto at = std::find_if(list.begin(), list.end(), [&](const Label& l) { return l.top >= label.top; });
    list.insert(at, label);
  }
  if (list.empty()) return;
  std::vector<int32_t> tops;
  for (const Label& l : list) tops.push_back(l.top);
  SpreadLabels(tops, H, column.top, column.bottom - lh - pw - 1);
  for (size_t j = 0; j < list.size(); ++j) list[j].top = tops[j];
  const bool colourPrinter = dc.NumColors() < 0 || dc.NumColors() > 2;
  dc.SetTextAlign(TA_LEFT | TA_BOTTOM);
  for (const Label& l : list) {
    const COLORREF c = colourPrinter ? colour[size_t(l.slot)] : Rgb(0, 0, 0);
    dc.SetPen(PS_SOLID, pw, c);
    dc.SetTextColor(c);
    dc.TextOut(column.left, l.top + pw / 2 + lh, QString::number(l.slot + 1));
    dc.MoveTo(column.left, l.top);
    dc.LineTo(column.right, l.top);
    dc.MoveTo(column.left, l.top + lh + pw);
    dc.LineTo(column.right, l.top + lh + pw);
  }
  dc.SetPen(PS_SOLID, pw, Rgb(0, 0, 0));
  dc.SetTextColor(Rgb(0, 0, 0));
}

// ---- event table ------------------------------------------------------------------------------

int32_t SweeplotPrivate::ReportEventColumnX(const ReportPrintContext& ctx, int column) const {
  // Distances in characters: columns 0 and 1 count from the left edge of the table, columns 2 to 7
  // from its right edge. Column 1 is where its text begins; in the other columns it is where the
  // text ends.
  static constexpr int anchors[8] = {4, 6, 55, 45, 37, 28, 19, 1};
  if (column < 0 || column > 7) return 0;
  return anchors[column] * ctx.cw;
}

ReportRow SweeplotPrivate::ReportEventRowText(const OtdrEventTableElement& e, int rowNumber, int32_t offset,
                                              OTDRHANDLE h) const {
  // The row is built as one text whose words ReportTableWords hands out to the columns in the
  // mask, in order. Words and mask bits must correspond: a name containing a blank would shift the
  // values after it by one column.
  const double unit = ConvertDistanceUnit(lengthUnitsDraw);
  const QString head = QString::asprintf("%4hu ", static_cast<unsigned short>(rowNumber));
  const double D = (double(e.Position) - offset) * 1e-6 / unit;
  const double A = e.Attenuation * unit / 1000.0;
  const double F = -double(e.Reflectance) * 0.001;
  double C = 0.0;
  // Before the offset the cumulative loss stays 0, which the table prints as dashes. With an
  // offset, the loss up to it is subtracted.
  if (int64_t(e.Position) - offset >= 0)
    C = offset > 0 ? (double(e.CumulativeLoss) - OTDRCumlativeLoss(h, offset)) * 0.001 : e.CumulativeLoss * 0.001;
  const double I = e.InsertionLoss * 0.001;
  const uint16_t flags = uint16_t(e.Flags) & 0xFF;
  QString flag;
  int flagKind = 0;  // 1 added/modified, 16 out of range
  // Only one flag is printed, and the first match wins: bit 1, then 2, then 16.
  if (flags & 1) {
    flag = LoadString(2156);
    flagKind = 1;
  } else if (flags & 2) {
    flag = LoadString(2157);
    flagKind = 1;
  } else if (flags & 16) {
    flag = LoadString(2158);
    flagKind = 16;
  }
  switch (e.Type) {
    case OTDR_TYPE_LANDMARK:
      // A landmark prints its position without subtracting the offset, and takes just the number,
      // name and distance columns.
      return {head + LoadString(2154) + QString::asprintf(" %.4f", e.Position * 1e-6 / unit), 0x07};
    case OTDR_TYPE_REFLECTIVE:
      if (F < 0) {
        if (flagKind == 1)
          return {head + LoadString(2160) + QString::asprintf(" %.4f %.3f_ %.3f %.3f %.3f ", D, F, I, A, C) + flag, 0xFF};
        if (flagKind == 16)
          return {head + LoadString(2160) + QString::asprintf(" %.4f (%.3f) -.--- -.--- -.--- ", D, F) + flag, 0xFF};
        return {head + LoadString(2160) + QString::asprintf(" %.4f %.3f_ %.3f %.3f %.3f ", D, F, I, A, C), 0xFF};
      }
      // The lone dash holds the reflectance column's place, so the following values do not move
      // left. ReportTableWords turns it into a blank.
      return {head + LoadString(2160) + QString::asprintf(" %.4f ", D) + QStringLiteral(" - ") +
                  QString::asprintf(" %.3f %.3f %.3f ", I, A, C),
              0xFF};
    case OTDR_TYPE_NON_REFLECTIVE:
      if (flagKind == 1)
        return {head + LoadString(2155) + QString::asprintf(" %.4f %.3f %.3f %.3f ", D, I, A, C) + flag, 0xF7};
      if (flagKind == 16)
        return {head + LoadString(2155) + QString::asprintf(" %.4f -.--- -.--- -.--- ", D) + flag, 0xF7};
      return {head + LoadString(2155) + QString::asprintf(" %.4f %.3f %.3f %.3f", D, I, A, C), 0xF7};
    case OTDR_TYPE_FIBER_END: {
      const double c = std::max(C, 0.0);
      if (flagKind != 0) {
        if (F != 0.0) {
          const QString body = flagKind == 16 ? QString::asprintf(" %.4f (%.3f)  %.3f ", D, F, c)
                                              : QString::asprintf(" %.4f %.3f_ %.3f ", D, F, c);
          return {head + LoadString(2161) + body + flag, 0xCF};
        }
        return {head + LoadString(2161) + QString::asprintf(" %.4f %.3f ", D, c) + flag, 0xC7};
      }
      // Mask 0xCF selects columns 0 to 3, 6 and 7, and 0x47 selects 0 to 2 and 6, so the insertion
      // loss and attenuation columns stay empty at a fibre end.
      if (F != 0.0) return {head + LoadString(2161) + QString::asprintf(" %.4f %.3f_ %.3f", D, F, c), 0xCF};
      return {head + LoadString(2161) + QString::asprintf(" %.4f %.3f", D, c), 0x47};
    }
    case OTDR_TYPE_OUT_OF_RANGE:
      return {head + LoadString(2162) + QString::asprintf(" %.4f %.3f", D, std::max(C, 0.0)), 0x47};
    case 64: return {head + LoadString(2159) + QString::asprintf(" %.4f %.3f %.3f %.3f", D, I, A, C), 0x77};
    default: return {QString::asprintf("%4hu ???", static_cast<unsigned short>(rowNumber)), 0x03};
  }
}

std::vector<std::pair<int, QString>> ReportTableWords(const QString& text, uint16_t mask) {
  QStringList words = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
  if (words.size() > 8) words = words.mid(0, 8);
  for (QString& w : words) w = w.left(31);
  if (words.size() > 3) {
    // The underscore marks where a trailing blank belongs. A real blank would be lost when the
    // text is split, so it is put in only now.
    if (words[3].endsWith(QLatin1Char('_'))) words[3][words[3].size() - 1] = QLatin1Char(' ');
    if (words[3].endsWith(QLatin1Char('.'))) words[3] += QLatin1Char(' ');
    if (words[1].endsWith(QLatin1Char('B'))) words[1] += QLatin1Char(' ');
  }
  std::vector<std::pair<int, QString>> out;
  int next = 0;
  for (int c = 0; c < 8 && next < words.size(); ++c) {
    if (!(mask & (1u << c))) continue;
    QString w = words[next++];
    // A zero attenuation or cumulative loss prints as dashes.
    if ((c == 5 || c == 6) && !w.isEmpty() &&
        std::all_of(w.begin(), w.end(), [](QChar ch) { return ch == QLatin1Char('.') || ch == QLatin1Char('0'); })) {
      // Only a text made up of zeros and points is replaced: 0.000 becomes -.--- while 0.010
      // stays.
      QString dashes(w.size(), QLatin1Char('-'));
      if (dashes.size() > 1) dashes[1] = QLatin1Char('.');
      w = dashes;
    }
    if (w == QStringLiteral("-")) w = QStringLiteral(" ");
    out.push_back({c, w});
  }
  return out;
}

void SweeplotPrivate::ReportDrawTableRow(Dc& dc, ReportPrintContext& ctx, const Rect& box, int32_t y,
                                         const QString& text, uint16_t mask) {
  // The caller must have selected right-bottom alignment. Column 1 changes to left alignment for
  // its name and sets the right alignment again for the columns after it.
  for (const auto& [c, w] : ReportTableWords(text, mask)) {
    const int32_t x = c <= 1 ? box.left + ReportEventColumnX(ctx, c) : box.right - ReportEventColumnX(ctx, c);
    if (c == 1) {
      dc.SetTextAlign(TA_LEFT | TA_BOTTOM);
      dc.TextOut(x, y, w);
      dc.SetTextAlign(TA_RIGHT | TA_BOTTOM);
    } else {
      dc.TextOut(x, y, w);
    }
  }
}

int32_t SweeplotPrivate::ReportDrawEventTable(Dc* dc, ReportPrintContext& ctx, Rect box, int listIndex,
                                              int32_t* cursor) {
  const int32_t lh = ctx.lh, cw = ctx.cw, pw = ctx.pw;
  const int32_t slot = ctx.listed[size_t(listIndex)];
  const OTDRHANDLE h = handle[size_t(slot)];
  // A reference into the context, so the count of hidden rows survives a page break and the
  // numbering goes on correctly on the next page.
  int32_t& hidden = ctx.hiddenRows[size_t(slot)];
  int32_t n = 0;
  OtdrEventTableElement e{};
  if (OTDRGetNumberOfEvents(h) > 0 || OTDRGetNumberOfLandmarks(h) > 0) n = std::max<int32_t>(0, OTDRGetEventTableElement(h, &e, 0));
  int32_t c = *cursor;
  const bool firstPage = c == 0;
  if (firstPage && dc) {
    dc->SetPen(PS_SOLID, pw, Rgb(0, 0, 0));
    dc->SetTextAlign(TA_CENTER | TA_BOTTOM);
    dc->MoveTo(box.left, box.top);
    dc->LineTo(box.right, box.top);
    if (ctx.listedCount > 1) {
      dc->MoveTo(box.left + 2 * cw, box.top);
      dc->LineTo(box.left + 2 * cw, box.top + lh + pw);
      if (dc->NumColors() < 0 || dc->NumColors() > 2) dc->SetTextColor(colour[size_t(slot)]);
      dc->TextOut(box.left + cw, box.top + pw / 2 + lh, QString::number(slot + 1));
    }
    dc->SelectFont(ctx.boldFont);
    dc->TextOut((box.left + box.right) / 2, box.top + pw / 2 + lh, LoadString(2148));
    dc->SelectFont(ctx.normalFont);
    dc->SetTextColor(Rgb(0, 0, 0));
    dc->MoveTo(box.left, box.top + lh + pw);
    dc->LineTo(box.right, box.top + lh + pw);
    OtdrParameters p{};
    OTDRGetParameters(h, &p);
    const QString nonRefl = p.NonReflThreshold == 0 ? QStringLiteral("-.--") : QString::asprintf("%.2f", p.NonReflThreshold * 0.001);
    const QString refl = p.ReflectThreshold == 0 ? QStringLiteral("-.-") : QString::asprintf("%.1f", p.ReflectThreshold * 0.001);
    const QString end = p.EndThreshold == 0 ? QStringLiteral("-.-") : QString::asprintf("%.1f", p.EndThreshold * 0.001);
    dc->TextOut((box.left + box.right) / 2, box.top + 2 * lh + pw + pw / 2,
                LoadString(2149) + QStringLiteral(":  ") + LoadString(2150) + QStringLiteral(": ") + nonRefl +
                    QStringLiteral(" dB, ") + LoadString(2151) + QStringLiteral(": ") + refl + QStringLiteral(" dB, ") +
                    LoadString(2152) + QStringLiteral(": ") + end + QStringLiteral(" dB"));
    dc->MoveTo(box.left, box.top + 2 * lh + 2 * pw);
    dc->LineTo(box.right, box.top + 2 * lh + 2 * pw);
  }
  // The first page leaves room for the title and threshold lines above the column headings. A
  // continued page starts with the column headings.
  int32_t y = firstPage ? box.top + lh / 2 + 2 * pw + 3 * lh : box.top + lh;
  if (dc) dc->SetTextAlign(TA_RIGHT | TA_BOTTOM);
  if (dc && box.Contains(Point{box.left, y})) ReportDrawTableRow(*dc, ctx, box, y, LoadString(2153), 0xFF);
  y += lh;
  if (dc) ReportDrawTableRow(*dc, ctx, box, y, ReportUnitHeaderText(lengthUnitsDraw), 0x7C);
  y += lh;
  if (dc && box.Contains(Point{box.left, y})) {
    dc->MoveTo(box.left, y - lh / 2);
    dc->LineTo(box.right, y - lh / 2);
  }
  if (dc) dc->SetTextAlign(TA_RIGHT | TA_BOTTOM);

  auto finish = [&]() {
    if (dc) dc->SetTextAlign(TA_LEFT | TA_BOTTOM);
    y += lh / 2;
    if (dc) {
      dc->MoveTo(box.left, y);
      dc->LineTo(box.right, y);
    }
    *cursor = 0;
    return y - box.top;
  };
  if (n == 0) return finish();
  c = std::min(c, n - 1);
  int32_t offset = OTDRGetHorizontalOffset(h);
  if (offset < 0) offset = 0;
  if (c == 0) hidden = 0;
  while (c < n) {
    OtdrEventTableElement x{};
    OTDRGetEventTableElement(h, &x, int16_t(c));
    // Rows before the offset are left out and counted, except landmarks, which are printed. If the
    // first two rows are hidden, row index 2 gets number 1.
    if (int64_t(x.Position) - offset < 0 && !showEventsBeforeHOffset && x.Type != OTDR_TYPE_LANDMARK) {
      ++hidden;
      ++c;
      continue;
    }
    y += lh;
    // A row with a landmark number is printed only if a second line fits too, so its reference
    // text is not parted from it. Otherwise the cursor keeps this row for the next page.
    if ((x.LandmarkNumber != 0 && y + lh >= box.bottom) || !box.Contains(Point{box.left, y})) {
      if (dc) dc->SetTextAlign(TA_LEFT | TA_BOTTOM);
      *cursor = c;
      return box.bottom - box.top;
    }
    const ReportRow row = ReportEventRowText(x, c - hidden + 1, offset, h);
    if (dc) ReportDrawTableRow(*dc, ctx, box, y, row.text, row.mask);
    // The buffer is one byte longer than the field and starts zeroed, so the text is terminated
    // even when the field is completely filled.
    char reference[OTDR_REFERENCE_LEN + 1] = {};
    std::memcpy(reference, x.Reference, OTDR_REFERENCE_LEN);
    if (x.Type == OTDR_TYPE_LANDMARK || reference[0] != '\0') {
      y += lh;
      if (dc) {
        dc->SetTextAlign(TA_LEFT | TA_BOTTOM);
        dc->TextOut(box.left + 7 * cw, y, FromWindows1252(reference, OTDR_REFERENCE_LEN));
        dc->SetTextAlign(TA_RIGHT | TA_BOTTOM);
      }
    }
    ++c;
  }
  return finish();
}

}  // namespace sweeplot

using namespace sweeplot;

int16_t CSweeplotCtrl::PrintTrace(const QString& szTitleStr1, const QString& szTitleStr2, int16_t sOptions) {
  return d_->PrintTraceImpl(szTitleStr1, szTitleStr2, sOptions);
}
