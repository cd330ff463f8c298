// The trace test table section: the rows of the table view's trace test table page in the
// page's column order, with a heading box, continued over pages.
#include <algorithm>
#include <numeric>

#include "model/KLFile.h"
#include "report/ReportHost.h"
#include "report/ReportSections.h"

namespace kalviro::report {

namespace {

// Prints the trace test table of the host's table view and returns the height used, or an estimate
// when the rectangle has no room for the heading line. Column layout and rows are read afresh from
// the pane on each call, so the only state carried from page to page is the caller's resume row. A
// null device context runs the same steps without drawing, which keeps height and resume row in
// step with a printed page.
enum : int {
  kCombinedTitle = 704, kTitle = 705, kTraceName = 93, kNumber = 67, kReason = 68, kLocation = 69,
  kValue = 70, kLimit = 71, kUnit = 72, kEvent = 73,
};

// The cell of a row in the column with that title.
QString CellText(const QString& title, const TestTableRow& row) {
  // Cells are chosen by comparing the column title with the loaded string, so the column order
  // does not matter and a title that matches none of them gives an empty cell.
  if (title == LoadResourceString(kTraceName)) return row.trace ? Q(row.trace->label) : QString();
  if (title == LoadResourceString(kNumber)) return QString::asprintf("%d.", int(row.number));
  if (title == LoadResourceString(kReason)) return Q(row.reason);
  // Matched by prefix, so text may follow the word in the column title.
  if (title.startsWith(LoadResourceString(kLocation))) return Q(row.location);
  if (title == LoadResourceString(kValue)) return Q(row.value);
  if (title == LoadResourceString(kLimit)) return Q(row.limit);
  if (title == LoadResourceString(kUnit)) return Q(row.unit);
  // Event numbers are stored from zero and printed from one: 0 prints "1.", and -1 leaves the cell
  // empty.
  if (title == LoadResourceString(kEvent))
    return row.eventNumber == -1 ? QString() : QString::asprintf("%d.", int(row.eventNumber) + 1);
  return QString();
}

}  // namespace

// Starts at row *resume. A page break leaves the row to continue with in *resume; the end of the
// table sets it back to 0.
int32_t PrintTraceTestTable(Dc* dc, CReportPrintData& pd, Rect r, CKLFile* trace, int32_t* resume) {
  const int32_t L = pd.lineHeight, C = pd.digitWidth, G = pd.penWidth;
  IReportTestTable* pane = pd.host ? pd.host->TestTable() : nullptr;
  const int32_t rows = pane ? std::max<int32_t>(0, pane->RowCount()) : 0;
  // Covers a missing pane too, which is why pane is used without a check further down.
  if (rows == 0) return L;
  // Measuring only: an upper estimate that leaves *resume alone. With 10 rows, L = 50 and G = 4 it
  // gives 812, while drawing them takes 693.
  if (!r.Contains({r.left, r.top + L})) return (rows + 6) * L + 3 * G;
  int32_t y;
  if (*resume == 0) {
    if (dc) {
      const ReportSettings& s = pd.env.settings;
      const QString title =
          s.passFailTableOptions == 0 && pd.tableTraces.size() > 1
              ? LoadResourceString(kCombinedTitle)
              : LoadResourceString(kTitle) + QStringLiteral(" (") + (trace ? Q(trace->path) : QString()) +
                    QStringLiteral(")");
      PrintTableHeading(*dc, pd, r, trace, !pd.env.currentTraceOnly && s.passFailTableOptions == 1, title);
    }
    // y is a text baseline. The first page leaves room for the heading box even when nothing is
    // drawn; later pages begin one line down.
    y = r.top + 2 * (G + L);
  } else {
    y = r.top + L;
  }
  // Columns in display order with their left edges.
  const int32_t count = std::max<int32_t>(0, pane->ColumnCount());
  std::vector<TestTableColumn> cols;
  for (int32_t i = 0; i < count; ++i) cols.push_back(pane->Column(i));
  // Stable, so columns with equal display positions keep the pane's order.
  std::stable_sort(cols.begin(), cols.end(),
                   [](const TestTableColumn& a, const TestTableColumn& b) { return a.displayPosition < b.displayPosition; });
  std::vector<int32_t> xs;
  int32_t x = r.left;
  for (const TestTableColumn& c : cols) {
    xs.push_back(x);
    // Two digit widths separate the columns: width 8 with C = 10 puts the next column 100 further
    // right.
    x += (c.width + 2) * C;
  }
  if (dc) {
    for (size_t i = 0; i < cols.size(); ++i) {
      const QString title = Q(cols[i].title);
      if (cols[i].leftAligned) TextAt(*dc, xs[i] + cols[i].indent * C, y, TA_LEFT | TA_BOTTOM, title);
      else TextAt(*dc, xs[i] + cols[i].width * C, y, TA_RIGHT | TA_BOTTOM, title);
    }
    dc->SetTextAlign(TA_LEFT | TA_BOTTOM);
  }
  y += G / 2;
  if (dc) HLine(*dc, r.left, r.right, y);
  y += G + L;
  *resume = std::max<int32_t>(0, *resume);
  while (*resume < rows) {
    TestTableRow row;
    // Unreadable rows and those with event number -2 take no line, but *resume must still move
    // past them or the loop would not end.
    if (!pane->Row(*resume, &row) || row.eventNumber == -2) {
      ++*resume;
      continue;
    }
    // Tested before drawing, so *resume still names this row and the next page begins with it.
    if (r.bottom - y < L) {
      if (dc) dc->SetTextAlign(TA_LEFT | TA_BOTTOM);
      return y - r.top;
    }
    if (dc) {
      for (size_t i = 0; i < cols.size(); ++i) {
        const QString text = CellText(Q(cols[i].title), row);
        // The indent works the opposite way to the titles: it moves a left-aligned title right,
        // but pulls right-aligned cells in from the column edge.
        if (cols[i].leftAligned) TextAt(*dc, xs[i], y, TA_LEFT | TA_BOTTOM, text);
        else TextAt(*dc, xs[i] + (cols[i].width - cols[i].indent) * C, y, TA_RIGHT | TA_BOTTOM, text);
      }
      dc->SetTextAlign(TA_LEFT | TA_BOTTOM);
    }
    y += L;
    ++*resume;
  }
  y += L / 2;
  if (dc) HLine(*dc, r.left, r.right, y);
  y += G;
  *resume = 0;
  return y - r.top;
}

}  // namespace kalviro::report
