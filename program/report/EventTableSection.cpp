// The event table section: the lines the event table control lists, with a heading box, the
// analysis thresholds, column titles and units, continued over pages.
#include <QStringList>

#include <evtabula/evtabula_ctrl.h>

#include "model/KLFile.h"
#include "report/ReportHost.h"
#include "report/ReportSections.h"

namespace kalviro::report {

namespace {

enum : int {
  kCombinedTitle = 102, kTitle = 111, kThresholds = 630, kReflective = 631, kNonReflective = 632,
  kFibreEnd = 633,
};

enum Align { kLeft = 0, kRight = 1, kCentred = 2 };
enum Unit { kNoUnit = 0, kLengthUnit = 1, kDb = 2, kDbPerLength = 3 };

// Each entry holds title id, width, alignment and unit; its index is the column number used in a
// column order. Widths count digit widths: with a digitWidth of 10, the first column takes 180
// units and a gap of 10. All 13 columns with their gaps need 123 digit widths, and the print
// functions do not check this against r.right.
constexpr EventTableColumn kColumns[13] = {
    {161, 18, kLeft, kNoUnit},  {162, 3, kRight, kNoUnit},     {163, 10, kLeft, kNoUnit},
    {164, 7, kRight, kLengthUnit}, {165, 8, kRight, kDb},       {166, 6, kRight, kDb},
    {167, 6, kRight, kDbPerLength}, {168, 6, kRight, kDb},      {169, 12, kLeft, kNoUnit},
    {170, 8, kLeft, kNoUnit},   {99, 9, kRight, kLengthUnit},  {779, 8, kCentred, kNoUnit},
    {818, 9, kRight, kLengthUnit},
};

bool Inside(const Rect& r, int32_t x, int32_t y) { return r.Contains({x, y}); }

// Thresholds come in thousandths, so 250 with "%.2f" prints 0.25. Zero means not set and prints
// the dashes given in unset.
QString ThresholdText(int32_t value, const char* format, const char* unset) {
  return value == 0 ? QString::fromLatin1(unset) : QString::asprintf(format, value / 1000.0);
}

}  // namespace

// Reads a comma separated list of column numbers. The natural order 0 to 12 is returned unless
// there are exactly 13 entries, each a number from 0 to 12. Repeated numbers are not refused, so
// the result need not be a permutation, but it can always index kColumns.
std::array<int, 13> ParseColumnOrder(const QString& text) {
  std::array<int, 13> order{};
  for (int i = 0; i < 13; ++i) order[size_t(i)] = i;
  const QStringList parts = text.split(QLatin1Char(','));
  if (parts.size() != 13) return order;
  // Filled apart from the default order, so that a bad entry late in the list cannot leave a
  // half-changed order.
  std::array<int, 13> parsed{};
  for (int i = 0; i < 13; ++i) {
    bool ok = false;
    const int c = parts[i].trimmed().toInt(&ok);
    if (!ok || c < 0 || c > 12) return order;
    parsed[size_t(i)] = c;
  }
  return parsed;
}

// Writes the titles with their baseline at y. Each column advances x by its width and one digit;
// the units and the rows use the same steps, and all three must stay alike or the columns no
// longer line up. A centred column gets a left-aligned title here.
void PrintEventTableTitles(Dc& dc, CReportPrintData& pd, Rect r, int32_t y, const std::array<int, 13>& order) {
  const int32_t C = pd.digitWidth;
  int32_t x = r.left;
  for (int c : order) {
    const EventTableColumn& col = kColumns[c];
    const int32_t w = col.width * C;
    const QString title = LoadResourceString(col.titleId);
    if (col.align == kRight) TextAt(dc, x + w, y, TA_RIGHT | TA_BOTTOM, title);
    else TextAt(dc, x, y, TA_LEFT | TA_BOTTOM, title);
    x += w + C;
  }
  dc.SetTextAlign(TA_LEFT | TA_BOTTOM);
}

void PrintEventTableUnits(Dc& dc, CReportPrintData& pd, Rect r, int32_t y, const std::array<int, 13>& order,
                          int16_t unit) {
  const int32_t C = pd.digitWidth;
  int32_t x = r.left;
  for (int c : order) {
    const EventTableColumn& col = kColumns[c];
    const int32_t w = col.width * C;
    QString text;
    switch (col.unit) {
      case kLengthUnit: text = LengthUnitName(unit); break;
      case kDb: text = QStringLiteral("dB"); break;
      case kDbPerLength: text = QStringLiteral("dB/") + LengthUnitName(unit); break;
      // A column without a unit prints empty text but still takes its width.
      default: break;
    }
    if (col.align == kRight) TextAt(dc, x + w, y, TA_RIGHT | TA_BOTTOM, text);
    else TextAt(dc, x, y, TA_LEFT | TA_BOTTOM, text);
    x += w + C;
  }
  dc.SetTextAlign(TA_LEFT | TA_BOTTOM);
}

// Keeps the first four characters and "..", then as much of the tail as fits in w. "ABCDEFGHIJ" is
// tried as "ABCD..GHIJ", then "ABCD..HIJ", and so on. If nothing fits, the last try, with one tail
// character, is returned although it is wider than w.
QString ShortenCellText(const Dc& dc, const QString& text, int32_t w) {
  if (TextWidth(dc, text) <= w) return text;
  const QString head = text.left(4) + QStringLiteral("..");
  if (text.size() <= 6) return head;
  QString candidate;
  for (qsizetype start = 6; start < text.size(); ++start) {
    candidate = head + text.mid(start);
    if (TextWidth(dc, candidate) <= w) return candidate;
  }
  return candidate;
}

// texts[i] belongs to the i-th printed position, not to column i; only width and alignment are
// looked up through order. The caller must therefore pass 13 texts already in print order.
void PrintEventTableRow(Dc& dc, CReportPrintData& pd, Rect r, int32_t y, const QString* texts,
                        const std::array<int, 13>& order) {
  const int32_t C = pd.digitWidth;
  int32_t x = r.left;
  for (size_t i = 0; i < order.size(); ++i) {
    const EventTableColumn& col = kColumns[order[i]];
    const int32_t w = col.width * C;
    const QString text = ShortenCellText(dc, texts[i], w);
    if (col.align == kRight) TextAt(dc, x + w, y, TA_RIGHT | TA_BOTTOM, text);
    else if (col.align == kCentred) TextAt(dc, x + int32_t(uint32_t(w) / 2), y, TA_CENTER | TA_BOTTOM, text);
    else TextAt(dc, x, y, TA_LEFT | TA_BOTTOM, text);
    x += w + C;
  }
  dc.SetTextAlign(TA_LEFT | TA_BOTTOM);
}

// Lays out the table from row *resume and returns the height used. With a null dc it only
// measures, through the same steps. When a row no longer fits, it returns the full height of r and
// leaves *resume at that row for the next page; after the last row *resume goes back to 0.
int32_t PrintEventTable(Dc* dc, CReportPrintData& pd, Rect r, CKLFile* trace, int32_t* resume) {
  const int32_t L = pd.lineHeight, G = pd.penWidth;
  evtabula::CEvtabulaCtrl* ctrl = pd.host ? pd.host->EventTable() : nullptr;
  const int32_t n = ctrl ? std::max<int32_t>(0, ctrl->GetEventLineCount()) : 0;
  // Not even one line fits: nothing is drawn, *resume is left alone, and the result estimates the
  // whole table. Ten rows give 16 line heights and 3 pen widths.
  if (!Inside(r, r.left, r.top + L)) return (n + 6) * L + 3 * G;
  const int32_t cx = (r.left + r.right) / 2;
  int32_t yT;
  if (*resume == 0) {
    if (dc) {
      const ReportSettings& s = pd.env.settings;
      const bool mark = !pd.env.currentTraceOnly && (s.eventTableOptions != 0 || pd.tableTraces.size() <= 1);
      // With options 0 and two or more table traces the table is a combined one: it takes the
      // combined title and no mark.
      const int title = s.eventTableOptions == 0 && pd.tableTraces.size() > 1 ? kCombinedTitle : kTitle;
      PrintTableHeading(*dc, pd, r, trace, mark, LoadResourceString(title));
      const int32_t y1 = r.top + G + L;
      int32_t fc = 0, refl = 0, nonRefl = 0, end = 0;
      // Without a control the thresholds stay 0 and print as dashes.
      if (ctrl) ctrl->GetScanTraceThresholds(ctrl->GetCurrentTraceIndex(), &fc, &refl, &nonRefl, &end);
      const QString line = LoadResourceString(kThresholds) + QStringLiteral(":  ") +
                           LoadResourceString(kNonReflective) + QStringLiteral(": ") +
                           ThresholdText(nonRefl, "%.2f", "-.--") + QStringLiteral(" dB, ") +
                           LoadResourceString(kReflective) + QStringLiteral(": ") +
                           ThresholdText(refl, "%.1f", "-.-") + QStringLiteral(" dB, ") +
                           LoadResourceString(kFibreEnd) + QStringLiteral(": ") +
                           ThresholdText(end, "%.1f", "-.-") + QStringLiteral(" dB");
      TextAt(*dc, cx, y1 + G / 2 + L, TA_CENTER | TA_BOTTOM, line);
      HLine(*dc, r.left, r.right, y1 + G + L);
    }
    // Computed outside the drawing branch so that measuring and printing agree. A continued page
    // has no heading box and starts one line below the top.
    yT = r.top + 2 * G + 3 * L + L / 2;
  } else {
    yT = r.top + L;
  }
  if (dc) dc->SetTextAlign(TA_LEFT | TA_BOTTOM);
  const std::array<int, 13> order = ParseColumnOrder(ctrl ? ctrl->GetColumnOrder() : QString());
  const int16_t unit = ctrl ? ctrl->GetLengthUnits() : int16_t(0);
  if (dc && Inside(r, r.left, yT)) PrintEventTableTitles(*dc, pd, r, yT, order);
  if (dc && Inside(r, r.left, yT + L)) PrintEventTableUnits(*dc, pd, r, yT + L, order, unit);
  int32_t y = yT + 2 * L;
  // The rule lies halfway between the units' baseline and y, with the first row one line below y.
  if (dc && Inside(r, r.left, y)) HLine(*dc, r.left, r.right, y - L / 2);
  if (n > 0) {
    *resume = std::clamp(*resume, 0, n);
    // After the clamp to 0..n, a *resume beyond the present list ends the loop at once.
    while (*resume < n) {
      y += L;
      if (!Inside(r, r.left, y)) {
        if (dc) dc->SetTextAlign(TA_LEFT | TA_BOTTOM);
        return r.bottom - r.top;
      }
      if (dc) {
        char buffers[13][128] = {};
        QString texts[13];
        if (ctrl->GetEventLineText(int16_t(*resume + 1), buffers[0], buffers[1], buffers[2], buffers[3],
                                   buffers[4], buffers[5], buffers[6], buffers[7], buffers[8], buffers[9],
                                   buffers[10], buffers[11], buffers[12])) {
          for (int i = 0; i < 13; ++i) texts[i] = FieldText(buffers[i], sizeof buffers[i]);
        }
        PrintEventTableRow(*dc, pd, r, y, texts, order);
      }
      // A measuring pass advances this too, so a caller must restore its value before printing the
      // same page.
      ++*resume;
    }
  }
  y += L / 2;
  if (dc) HLine(*dc, r.left, r.right, y);
  *resume = 0;
  return y - r.top;
}

}  // namespace kalviro::report
