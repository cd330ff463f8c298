// The trace information box: heading, date and time of the measurement, the trace's texts and
// instrument, the measurement parameters and the whole-fibre summary.
#include <array>
#include <cstring>

#include <ondrix.h>
#include <sweeplot/sweeplot_ctrl.h>

#include "model/KLFile.h"
#include "model/OndrixImports.h"
#include "model/LengthUnits.h"
#include "report/ReportHost.h"
#include "report/ReportSections.h"

namespace kalviro::report {

namespace {

// Prints the trace information box from the top down: heading, measuring time, the trace's own
// texts with its instrument rows, then the measurement parameters on the left beside the
// whole-fibre summary on the right. Each drawer moves a baseline y down line by line and draws
// where its anchor lies in the rectangle, so the same code also measures the box. Trace data comes
// from the open trace handle when there is one, otherwise from the copies kept in the trace
// object. The parameter texts are looked up by plot index, so the trace must hold a valid index
// while they are formatted.
enum : int {
  kTraceInfoTitle = 171, kMeasuredAt = 629, kDateFormat = 634, kTimeFormat = 635,
  kMainframe = 624, kModule = 625, kStepIndex = 626, kMultimode = 627, kSingleMode = 628,
  kRange = 141, kPulseWidth = 142, kOptimisation = 143, kRefractiveIndex = 144,
  kSampleDistance = 145, kWavelength = 146, kAveragingTime = 622, kScatter = 623,
  kHorizontalOffset = 391, kTotalLength = 541, kTotalLoss = 542, kTotalAttenuation = 543,
  kTotalReturnLoss = 544, kEventCount = 545,
};

// Begins with the stored copy and lets the library fill it from the open handle; a trace without a
// handle keeps the stored values.
OtdrTraceInfo TraceInfoOf(const CKLFile* trace) {
  OtdrTraceInfo info = trace->traceInfo;
  if (trace->Handle()) OTDRGetTraceInfo(trace->Handle(), &info);
  return info;
}

// Same fallback as for the trace information; the byte returned is the selector that FibreKindText
// switches on.
uint8_t FibreTypeOf(const CKLFile* trace) {
  OtdrHardwareInfo hw = trace->hardwareInfo;
  if (trace->Handle()) OTDRGetHardwareInfo(trace->Handle(), &hw);
  return hw.HwByte30;
}

// Non-empty parts joined with ", ".
QString JoinParts(std::initializer_list<QString> parts) {
  // The separator goes in only once something has been written, so "A", "", "C" gives "A, C" with
  // no stray comma.
  QString out;
  for (const QString& p : parts) {
    if (p.isEmpty()) continue;
    if (!out.isEmpty()) out += QStringLiteral(", ");
    out += p;
  }
  return out;
}

// The length formatters find a trace by its plot index. A trace that the graph plot does not
// show (the table view's list) gets a free index for the time of the call, so its own
// parameters are printed rather than those of the current trace.
class PlotIdForFormatters {
 public:
  // Leaves the index alone when the lookup already leads to this trace. Otherwise it takes the
  // highest unused index, searching down from 32767 because the formatters take a 16-bit index; if
  // none is free the old one stays.
  explicit PlotIdForFormatters(CKLFile* trace) : trace_(trace), saved_(trace->plotId) {
    if (CLengthUnits::FindTraceFileById(int16_t(saved_)) == trace) return;
    for (int32_t id = 32767; id >= 0; --id)
      if (!CLengthUnits::FindTraceFileById(int16_t(id))) {
        trace_->plotId = id;
        break;
      }
  }
  // Puts the old index back at the end of the scope, so the borrowed one must not be kept for
  // later use.
  ~PlotIdForFormatters() { trace_->plotId = saved_; }
  int16_t Id() const { return int16_t(trace_->plotId); }

 private:
  CKLFile* trace_;
  int32_t saved_;
};

// The size comes from sizeof, so f has to be a character array member; with a pointer it would be
// the size of the pointer.
#define FIELD(info, f) FieldText((info).f, sizeof((info).f))

}  // namespace

// The instrument is matched by substring, so a longer name containing one of the numbers counts as
// well. It matters only for type 2.
QString FibreKindText(const QString& instrument, uint8_t fibreType) {
  switch (fibreType) {
    case 2:
      return LoadResourceString(instrument.contains(QStringLiteral("6390")) || instrument.contains(QStringLiteral("8610"))
                                    ? kSingleMode
                                    : kMultimode);
    case 3: return LoadResourceString(kStepIndex);
    default: return LoadResourceString(kSingleMode);
  }
}

// Prints up to five label and comment pairs, then the mainframe and module rows, and returns their
// height. r->top is the baseline of the first row, not the upper edge of its text.
int32_t PrintInstrumentData(Dc& dc, CReportPrintData& pd, const Rect* r, CKLFile* trace) {
  const int32_t L = pd.lineHeight, d = pd.digitWidth;
  const int32_t x0 = r->left;
  const OtdrTraceInfo info = TraceInfoOf(trace);
  std::array<QString, 5> labels, comments;
  for (int i = 0; i < 5; ++i) {
    labels[size_t(i)] = FIELD(info, Labels[i]);
    comments[size_t(i)] = FIELD(info, Comments[i]);
  }
  const QString mainframe = LoadResourceString(kMainframe), module = LoadResourceString(kModule);
  int32_t w = 0;
  // The widest label sets a common column for the colons. Skipped when only measuring, since no
  // text is placed then.
  if (r->Contains({x0, r->top})) {
    for (const QString& l : labels) w = std::max(w, TextWidth(dc, l));
    w = std::max({w, TextWidth(dc, mainframe), TextWidth(dc, module)});
  }
  int32_t y = r->top;
  for (int i = 0; i < 5; ++i) {
    const QString& label = labels[size_t(i)];
    const QString& comment = comments[size_t(i)];
    // A pair with both texts empty takes no line, in measuring as in drawing, so the height
    // depends on the trace.
    if (label.isEmpty() && comment.isEmpty()) continue;
    if (r->Contains({x0, y})) {
      TextAt(dc, x0, y, TA_LEFT | TA_BOTTOM, label);
      if (w > 0) {
        // A comment without a label gets no colon but still lines up with the other comments.
        if (!label.isEmpty()) TextAt(dc, x0 + w, y, TA_LEFT | TA_BOTTOM, QStringLiteral(":"));
        TextAt(dc, x0 + w + 2 * d, y, TA_LEFT | TA_BOTTOM, comment);
      } else {
        TextAt(dc, x0, y, TA_LEFT | TA_BOTTOM, comment);
      }
    }
    y += L;
  }
  const QString instrument = FIELD(info, Instrument);
  const QString kind = FibreKindText(instrument, FibreTypeOf(trace));
  // The module text is never empty because the fibre kind in brackets is always appended; the
  // mainframe text is empty when all three of its fields are.
  const std::array<std::pair<QString, QString>, 2> rows{{
      {mainframe, JoinParts({instrument, FIELD(info, Serial), FIELD(info, FirmRev)})},
      {module, JoinParts({FIELD(info, ModuleType), FIELD(info, ModuleNum), FIELD(info, BoardRev)}) +
                   QStringLiteral(" (") + kind + QStringLiteral(")")},
  }};
  for (const auto& [label, text] : rows) {
    if (!r->Contains({x0, y})) {
      y += L;  // measuring: the row always counts
      continue;
    }
    // When drawing, an empty row closes up, so the drawn height can be one line less than the
    // measured one: with two pairs and L = 50, 150 instead of 200.
    if (text.isEmpty()) continue;
    TextAt(dc, x0, y, TA_LEFT | TA_BOTTOM, label);
    TextAt(dc, x0 + w, y, TA_LEFT | TA_BOTTOM, QStringLiteral(":"));
    TextAt(dc, x0 + w + 2 * d, y, TA_LEFT | TA_BOTTOM, text);
    y += L;
  }
  return y - r->top;
}

// Prints the parameters as two label and value pairs per row and returns the height of all rows,
// drawn or not. plotIndex must lead to the trace being printed, as every value is looked up
// through it.
int32_t PrintMeasurementParameters(Dc& dc, CReportPrintData& pd, Rect r, int32_t plotIndex) {
  const int32_t L = pd.lineHeight;
  const int32_t W = r.right - r.left;
  // Values are right-aligned at their x. For a width of 1000 the labels start at 0 and 350 and the
  // values end at 300 and 650, which leaves the right part free for the fibre summary.
  const int32_t label1 = r.left, value1 = r.left + int32_t(0.3 * W);
  const int32_t label2 = r.left + int32_t(0.35 * W), value2 = r.left + int32_t(0.65 * W);
  CLengthUnits units;
  units.lengthUnit = pd.env.lengthUnit;
  const int16_t id = int16_t(plotIndex);
  const std::string scatter = units.FormatScatterCoefShort(id);
  struct Row {
    int l1;
    std::string v1;
    int l2;
    std::string v2;
  };
  // An l1 of 0 marks a row of plain text without a label, and an l2 of 0 a row without a second
  // pair. The four fixed rows can grow to six with the note and the horizontal offset.
  std::vector<Row> rows = {
      {kRange, units.FormatRange(id), kOptimisation, units.FormatOptimization(id)},
      {kPulseWidth, units.FormatPulseWidth(id), kSampleDistance, units.FormatSampleDistance(id)},
      {kWavelength, units.FormatWavelength(id), kAveragingTime, units.FormatAveragingTime(id)},
      {kScatter, scatter.empty() ? scatter : scatter + " dB", kRefractiveIndex, units.FormatRefractiveIndex(id)},
  };
  // A row of its own: the note does not fit beside the value.
  if (const std::string note = units.ScatterCoefNote(id); !note.empty()) rows.push_back({0, note, 0, {}});
  const int32_t offset = units.GetHorizontalOffset(id);
  // An offset of zero gets no row.
  if (offset != 0) rows.push_back({kHorizontalOffset, units.FormatDistance(offset, false), 0, {}});
  int32_t y = r.top;
  for (const Row& row : rows) {
    if (r.Contains({r.left, y}) && row.l1 == 0) {
      TextAt(dc, label1, y, TA_LEFT | TA_BOTTOM, Q(row.v1));
    } else if (r.Contains({r.left, y})) {
      QString first = LoadResourceString(row.l1);
      if (row.l1 == kHorizontalOffset) first += QStringLiteral(":");
      TextAt(dc, label1, y, TA_LEFT | TA_BOTTOM, first);
      TextAt(dc, value1, y, TA_RIGHT | TA_BOTTOM, Q(row.v1));
      if (row.l2) {
        TextAt(dc, label2, y, TA_LEFT | TA_BOTTOM, LoadResourceString(row.l2));
        TextAt(dc, value2, y, TA_RIGHT | TA_BOTTOM, Q(row.v2));
      }
    }
    y += L;
  }
  dc.SetTextAlign(TA_LEFT | TA_BOTTOM);
  return int32_t(rows.size()) * L;
}

// Prints five lines, labels at the left edge and values at the right, and returns the height. The
// first baseline lies L + 1.5 p below the top, so the caller passes a top one line higher than
// where the text belongs.
int32_t PrintFibreSummary(Dc& dc, CReportPrintData& pd, Rect r, CKLFile* trace) {
  const int32_t L = pd.lineHeight, p = pd.penWidth;
  int32_t y = r.top + L + int32_t(1.5 * p);
  // The plot control's texts for the printed trace (its own number of events).
  char texts[5][SWP_TOTALFIBER_OUT + 1] = {};
  // The texts start zeroed, so without a plot control or an open handle the labels are printed
  // with empty values.
  if (CSweeplotCtrl* plot = pd.host ? pd.host->Plot() : nullptr; plot && trace->Handle())
    plot->GetTotalFiberInfo(int32_t(trace->Handle()), texts[0], texts[1], texts[2], texts[3], texts[4]);
  const int labels[5] = {kTotalLength, kTotalLoss, kTotalAttenuation, kTotalReturnLoss, kEventCount};
  // Decided once at the first line: either all five lines are drawn or none.
  const bool draw = r.Contains({r.left, y});
  for (int i = 0; i < 5; ++i) {
    if (draw) {
      TextAt(dc, r.left, y, TA_LEFT | TA_BOTTOM, LoadResourceString(labels[i]));
      TextAt(dc, r.right, y, TA_RIGHT | TA_BOTTOM, FieldText(texts[i], SWP_TOTALFIBER_OUT));
    }
    y += L;
  }
  dc.SetTextAlign(TA_LEFT | TA_BOTTOM);
  // Takes off the line added at the start and adds a small margin: L = 50 and p = 4 give 262.
  return y - r.top - L + p / 2 + 4;
}

// Prints the whole box and returns its height; with an empty rectangle it only measures. The order
// of the steps matters, as each part starts at the y the one before it left.
int32_t PrintTraceInformation(Dc& dc, CReportPrintData& pd, Rect r, CKLFile* trace) {
  const int32_t L = pd.lineHeight, d = pd.digitWidth, p = pd.penWidth;
  const int32_t cx = (r.left + r.right) / 2;
  int32_t y = r.top + 2 * L + int32_t(1.5 * p);
  if (r.Contains({cx, y}))
    PrintSectionHeading(dc, pd, &r, LoadResourceString(kTraceInfoTitle) + QStringLiteral(": ") + Q(trace->path),
                        trace, false);
  // Everything below the heading is laid out in this inner rectangle, half a digit in at the sides
  // and half a pen width at top and bottom, which keeps the text off the frame.
  const Rect n{r.left + d / 2, r.top + p / 2, r.right - d / 2, r.bottom - p / 2};
  const OtdrTraceInfo info = TraceInfoOf(trace);
  const int32_t stamp = int32_t(info.TimeDate);
  // Measuring reserves the line for the time in any case; drawing uses it only for a positive time
  // stamp.
  if (!n.Contains({cx, y})) {
    y += L;
  } else if (stamp > 0) {
    const QString text = LoadResourceString(kMeasuredAt) + QStringLiteral("  ") +
                         FormatReportTime(LoadResourceString(kDateFormat), stamp, true) + QStringLiteral("  ") +
                         FormatReportTime(LoadResourceString(kTimeFormat), stamp, true);
    TextAt(dc, n.left, y, TA_LEFT | TA_BOTTOM, text);
    y += L;
  }
  const Rect texts{n.left, y, n.right, n.bottom};
  y += PrintInstrumentData(dc, pd, &texts, trace);
  if (n.Contains({cx, y})) HLine(dc, n.left, n.right, y);
  {
    // The block limits the borrowed plot index to this one call; the trace has its own index again
    // before the summary is printed.
    const PlotIdForFormatters id(trace);
    PrintMeasurementParameters(dc, pd, Rect{n.left, y + L + 2 * p, n.right, n.bottom}, id.Id());
  }
  y += 2 * p + L;
  // Begins at 70 % of the width, to the right of the second value column, which ends at 65 %.
  // Passing y - L offsets the line the summary adds itself, so both parts start at nearly the same
  // height.
  y += PrintFibreSummary(dc, pd, Rect{n.left + int32_t(0.7 * (n.right - n.left)), y - L, n.right, n.bottom}, trace);
  // The p / 2 cancels the one in n.top, so the result is y - r.top - L + 3, measured from the
  // outer rectangle.
  return y - n.top - L + p / 2 + 3;
}

}  // namespace kalviro::report
