// The trace picture drawn by the plot control, the marker information block and the trace
// box with the readings at the active marker.
#include <QPainter>

#include <climits>
#include <cstring>

#include <sweeplot/sweeplot_ctrl.h>

#include "model/KLFile.h"
#include "report/ReportHost.h"
#include "report/ReportSections.h"

namespace kalviro::report {

namespace {

enum : int {
  kMarkersTitle = 619, kMarkerTitle = 620, kPosition = 621, kDistanceAB = 147, kLoss2pt = 148,
  kAttenuation2pt = 149, kAttenuationLsa = 150, kOrl2pt = 160, kInsertionLossAt = 151,
  kReflectanceAt = 152, kCumulativeLossTo = 153,
};

// Taking the array by reference keeps its size, so FieldText gets the full 28 bytes as its limit;
// a field of another length does not compile.
QString Reading(const char (&text)[28]) { return FieldText(text, sizeof text); }

// The trace whose colour the marker headings take.
const CKLFile* HeadingTrace(const CReportPrintData& pd) {
  // Without traces the result is null. A single trace is used whatever the current index says;
  // with several, the current one decides.
  if (pd.graphTraces.empty()) return nullptr;
  if (pd.graphTraces.size() > 1) return pd.GetTrace(true, size_t(pd.GetCurrentTraceIndex(true)));
  return pd.graphTraces.front();
}

// -1 stands for no host, no plot or no current trace. Any other value proves that pd.host and its
// Plot() are not null, which PrintTraceBox relies on.
int16_t PlotCurrentTrace(const CReportPrintData& pd) {
  CSweeplotCtrl* plot = pd.host ? pd.host->Plot() : nullptr;
  return plot ? plot->GetCurrentTraceIndex() : int16_t(-1);
}

}  // namespace

bool RenderPlotControl(CSweeplotCtrl* plot, QPainter* painter, const QRect& bounds, bool preview) {
  if (!plot || !painter || !painter->isActive() || bounds.width() <= 0 || bounds.height() <= 0)
    return false;
  const QPaintDevice* dev = painter->device();
  // A missing device, or one that reports no resolution, counts as 96 dpi, so DrawTo does not get
  // a zero.
  const int dpiX = dev && dev->logicalDpiX() > 0 ? dev->logicalDpiX() : 96;
  const int dpiY = dev && dev->logicalDpiY() > 0 ? dev->logicalDpiY() : 96;
  // The flags must be set before DrawTo and cleared after it, because the same control also serves
  // the screen.
  plot->SetPrepareOlePrinting(1);
  if (preview) plot->SetPrepareOlePreview(1);
  plot->DrawTo(painter, bounds, dpiX, dpiY);
  // The print path clears both; the screen picture is drawn again.
  plot->SetPrepareOlePrinting(0);
  plot->SetPrepareOlePreview(0);
  plot->viewport()->update();
  return true;
}

void PrintTracePicture(Dc& dc, CReportPrintData& pd, Rect r, bool preview) {
  // The frame below is drawn after the plot, so it lies on top, and it is drawn even without a
  // host or painter.
  if (pd.host && dc.Painter()) pd.host->DrawPlot(dc.Painter(), r.ToQRect(), preview);
  pd.SelectReportPen(dc);
  dc.MoveTo(r.left, r.top);
  dc.LineTo(r.right, r.top);
  dc.LineTo(r.right, r.bottom);
  dc.LineTo(r.left, r.bottom);
  dc.LineTo(r.left, r.top);
}

int32_t PrintMarkerInfo(Dc& dc, CReportPrintData& pd, Rect r) {
  const int32_t L = pd.lineHeight, p = pd.penWidth, d = pd.digitWidth;
  // y is the bottom edge of the first row, since the text is aligned with TA_BOTTOM. With L = 40
  // and p = 3 it is r.top + 80 + 4, the 4.5 being cut to 4.
  int32_t y = r.top + 2 * L + int32_t(1.5 * p);
  if (r.Contains({r.left, y}))
    PrintSectionHeading(dc, pd, &r, LoadResourceString(kMarkersTitle), HeadingTrace(pd), false);
  const Rect n{r.left + d / 2, r.top + p / 2, r.right - d / 2, r.bottom - p / 2};
  if (PlotCurrentTrace(pd) != -1 && pd.host) {
    const MarkerInfo& m = pd.host->MarkerReadings();
    const std::pair<int, QString> rows[5] = {
        {kDistanceAB, Reading(m.Distance)},          {kLoss2pt, Reading(m.TwoPointLoss)},
        {kAttenuation2pt, Reading(m.TwoPointAttenuation)}, {kAttenuationLsa, Reading(m.LsaAttenuation)},
        {kOrl2pt, Reading(m.OpticalReturnLoss)},
    };
    for (const auto& [label, value] : rows) {
      // A row outside the box is left out, but y still advances, so the returned height counts the
      // rows that did not fit.
      if (n.Contains({n.left, y})) {
        TextAt(dc, n.left, y, TA_LEFT | TA_BOTTOM, LoadResourceString(label));
        TextAt(dc, n.right, y, TA_RIGHT | TA_BOTTOM, value);
      }
      y += L;
    }
  }
  dc.SetTextAlign(TA_LEFT | TA_BOTTOM);
  // The height used. With L = 40 and p = 3, five rows give 84 + 200 - 40 + 4 = 248; without a
  // current trace no row is added and it is 48.
  return y - r.top - L + 4;
}

int32_t PrintTraceBox(Dc& dc, CReportPrintData& pd, Rect r) {
  const int32_t L = pd.lineHeight, p = pd.penWidth, d = pd.digitWidth;
  static const MarkerInfo kNone = [] {
    MarkerInfo m{};
    // A zeroed entry number would read as entry 0 and print " #0"; -1 makes the tag fall back to
    // the marker letter.
    m.NearestEntry = -1;
    return m;
  }();
  const MarkerInfo& m = pd.host ? pd.host->MarkerReadings() : kNone;
  const QString letter = Reading(m.ActiveLetter);
  // Entry 3 gives " #3"; with no entry near, marker A gives " A".
  const QString tag = m.NearestEntry != -1 ? QString::asprintf(" #%d", int(m.NearestEntry))
                                           : QStringLiteral(" ") + letter;
  int32_t y = r.top + 2 * L + int32_t(1.5 * p);
  if (r.Contains({r.left, y}))
    PrintSectionHeading(dc, pd, &r, LoadResourceString(kMarkerTitle) + letter, HeadingTrace(pd), false);
  const Rect n{r.left + d / 2, r.top + p / 2, r.right - d / 2, r.bottom - p / 2};
  const int16_t current = PlotCurrentTrace(pd);
  const int32_t offset = current != -1 ? pd.host->Plot()->GetHorizontalOffset(current) : 0;
  std::vector<std::pair<QString, QString>> rows;
  // The position is printed even without a trace. The subtraction runs in 64 bits before it is
  // narrowed, and INT_MAX as the second end selects the single-value format.
  rows.emplace_back(LoadResourceString(kPosition),
                    FormatDistanceRange(int32_t(int64_t(m.ActivePosition) - offset), INT_MAX, pd.env.lengthUnit));
  if (current != -1) {
    rows.emplace_back(LoadResourceString(kInsertionLossAt) + tag, Reading(m.InsertionLoss));
    rows.emplace_back(LoadResourceString(kReflectanceAt) + tag, Reading(m.Reflectance));
    rows.emplace_back(LoadResourceString(kCumulativeLossTo) + tag, Reading(m.CumulativeLoss));
  }
  for (const auto& [label, value] : rows) {
    if (n.Contains({n.left, y})) {
      TextAt(dc, n.left, y, TA_LEFT | TA_BOTTOM, label);
      TextAt(dc, n.right, y, TA_RIGHT | TA_BOTTOM, value);
    }
    y += L;
  }
  dc.SetTextAlign(TA_LEFT | TA_BOTTOM);
  return y - r.top - L + 3;
}

// Formats a alone when b is at least a, otherwise the range from b up to a. A unit outside 0 to 2
// gives an empty string.
QString FormatDistanceRange(int32_t a, int32_t b, int16_t unit) {
  struct Kind {
    double factor;
    const char* single;
    const char* range;
  };
  static const Kind kCm{100000, "%2.0f cm", "%.0f - %.0f cm"}, kM{1000, "%5.1f m", "%.1f - %.1f m"},
      kKm{1, "%8.4f km", "%.4f - %.4f km"}, kFt{1000, "%5.1f ft", "%.1f - %.1f ft"},
      kKft{1, "%8.4f kft", "%.4f - %.4f kft"}, kMi{1, "%8.4f mi", "%.4f - %.4f mi"};
  if (unit < 0 || unit > 2) return QString();
  const double v = a / LengthUnitFactor(unit);
  const Kind* k = nullptr;
  // The larger end, a, picks the format for both ends, so a range never mixes units. In unit 0, v
  // = 5 gives 0.5 cm, 250000 gives 250.0 m and 25000000 gives 25.0000 km.
  if (unit == 0) k = v < 10 ? &kCm : v < 1000000 ? &kM : &kKm;
  else if (unit == 1) k = v < 1000000 ? &kFt : &kKft;
  else k = &kMi;
  const double value = k->factor * v * 0.000001;
  if (b >= a) return QString::asprintf(k->single, value);
  const double low = k->factor * (b / LengthUnitFactor(unit)) * 0.000001;
  return QString::asprintf(k->range, low, value);
}

}  // namespace kalviro::report
