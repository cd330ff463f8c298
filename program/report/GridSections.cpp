// The grid sections: the event grid and the test grid in blocks of location columns, and the
// micro-bending grid and the technician summary in blocks of one or two splice-box groups,
// copied from the grid controls' cell texts and colours and continued over pages.
#include "report/ReportHost.h"
#include "report/ReportSections.h"

namespace kalviro::report {

namespace {

// Prints the report's four grids from the cell texts and colours of their grid controls, in blocks
// across the columns and row by row down each block. PrintGridControl and PrintMacroBendGrid share
// one scheme: they return the height used and leave in two resume values the row and the first
// column or group to go on with, which the next call reads to reprint the headings and continue
// there. Both values at 0 ask for a fresh start with the section title. A null dc runs the same
// layout without drawing.
enum : int { kEventGridTitle = 771, kTestGridTitle = 772, kMicroBendTitle = 752, kTechSummaryTitle = 797 };

// A cell outside the grid reads as empty, so the loops can compute row and column numbers without
// checking the grid's size first.
QString Cell(const IReportGrid& g, int32_t row, int32_t col) {
  if (row < 0 || col < 0 || row >= g.Rows() || col >= g.Cols()) return QString();
  return Q(g.CellText(row, col));
}

// 0 means no colour of its own, and is also the answer for a cell outside the grid; ColouredCell
// then draws plain text.
uint32_t CellColour(const IReportGrid& g, int32_t row, int32_t col) {
  if (row < 0 || col < 0 || row >= g.Rows() || col >= g.Cols()) return 0;
  return g.CellTextColour(row, col);
}

// A cell drawn in its colour on a colour device, in bold on others.
void ColouredCell(Dc& dc, const CReportPrintData& pd, const IReportGrid& g, int32_t row, int32_t col,
                  int32_t x, int32_t y, unsigned align) {
  // The whole value is tested but only its low 24 bits are used, so 0xFF000000 counts as a colour:
  // black on a colour device, bold on others.
  const uint32_t colour = CellColour(g, row, col);
  const QFont previous = dc.Font();
  if (colour != 0) {
    if (HasColours(dc)) dc.SetTextColor(colour & 0x00FFFFFFu);
    else dc.SelectFont(pd.boldFont);
  }
  TextAt(dc, x, y, align, Cell(g, row, col));
  // Colour and font both go back, or the texts after this cell would inherit them.
  dc.SetTextColor(Rgb(0, 0, 0));
  dc.SelectFont(previous);
}

// Square t of the strip, side s, with its top-left corner at (x, y).
void DrawEventPicture(Dc& dc, const QImage& strip, int t, int32_t s, int32_t x, int32_t y) {
  // EventPictureIndex gives -1 for a type without a picture, and nothing is drawn then. Otherwise
  // picture t starts at pixel 10 * t of the strip, so t = 3 is copied from x = 30 and scaled to
  // side s.
  if (t < 0 || s <= 0 || !dc.Painter()) return;
  dc.Painter()->drawImage(QRect(x, y, s, s), strip, QRect(t * 10, 0, 10, 10));
}

// Closes a block with a rule half a pen below its last row's baseline; the y below it.
int32_t CloseBlock(Dc* dc, const Rect& r, int32_t y, int32_t L, int32_t G) {
  // The caller's y is already one line past the last row. With y = 1000, L = 100 and G = 4 the
  // last row stands at 900, the rule goes to 902 and 1004 is returned.
  y = y - L + G / 2;
  if (dc) HLine(*dc, r.left, r.right, y);
  return y + G / 2 + L;
}

// The grid is complete: both resume values back to 0.
int32_t Completed(Dc* dc, const Rect& r, int32_t y, int32_t* a, int32_t* b) {
  *a = 0;
  *b = 0;
  if (dc) dc->SetTextAlign(TA_LEFT | TA_BOTTOM);
  return y - r.top;
}

// Returns no height: the callers step over the title themselves with L + G, and must do so with a
// null dc too, when this is not called.
void SectionTitle(Dc& dc, const CReportPrintData& pd, const Rect& r, int titleId) {
  HLine(dc, r.left, r.right, r.top);
  const QFont previous = dc.Font();
  dc.SelectFont(pd.boldFont);
  TextAt(dc, (r.left + r.right) / 2, r.top + pd.penWidth / 2 + pd.lineHeight, TA_CENTER | TA_BOTTOM,
         LoadResourceString(titleId) + QStringLiteral("  (dB)"));
  dc.SelectFont(previous);
  dc.SetTextColor(Rgb(0, 0, 0));
}

}  // namespace

// Both resume pointers must be valid. The values have to reach the next call unchanged, together
// with the same settings, since the block width is worked out anew each time.
int32_t PrintGridControl(Dc* dc, CReportPrintData* pd, Rect r, bool testGrid, int32_t* rowResume,
                         int32_t* colResume) {
  if (!pd || !pd->host) return 0;
  IReportGrid* g = pd->host->Grid(testGrid ? ReportGridPage::TestGrid : ReportGridPage::EventGrid);
  if (!g || !g->HasWindow()) return 0;
  const int32_t L = pd->lineHeight, C = pd->digitWidth, G = pd->penWidth;
  const int32_t P = pd->env.settings.gridColsPerPage >= 1 && pd->env.settings.gridColsPerPage <= 15
                        ? pd->env.settings.gridColsPerPage
                        : 10;
  const int32_t Nt = std::max<int32_t>(0, g->ItemCount()), Ng = std::max<int32_t>(0, g->GroupCount());
  // With no items or no location groups nothing is drawn and one line of height is reported.
  if (Nt == 0 || Ng == 0) return L;
  // Without room for even one line the result is an estimate of the whole grid's height, and the
  // resume values stay as they are. With 15 columns, P = 10 and 12 rows it is (2 * 13 + 7) * L + 4
  // * G.
  if (!r.Contains({r.left, r.top + L})) return ((g->Cols() / P + 1) * (g->Rows() + 1) + 7) * L + 4 * G;
  int32_t y;
  if (*rowResume == 0 && *colResume == 0) {
    if (dc) SectionTitle(*dc, *pd, r, testGrid ? kTestGridTitle : kEventGridTitle);
    y = r.top + L + G;
  } else {
    y = r.top + L;
  }
  // Four fixed columns come before the location groups. Index j leaves out the label column, so it
  // reads grid column j + 1, and from j = 4 on it belongs to group j - 4.
  const int32_t D = Ng + 4;
  const int32_t A = r.right - 28 * C - r.left;
  // The setting gives way when columns would be narrower than 14 digits. With A = 1000, C = 10 and
  // P = 10 a tenth would be 100, so W becomes 140 and B is 7 columns.
  const int32_t W = std::max(A / P, 14 * C);
  // The minimum of 1 also keeps the outer loop moving, as colResume advances by B.
  const int32_t B = std::max(1, W > 0 ? A / W : 1);  // at least one column per block
  const QImage strip = EventTypePictures();
  *rowResume = std::max<int32_t>(0, *rowResume);
  *colResume = std::max<int32_t>(0, *colResume);
  while (*colResume < D) {
    const int32_t c0 = *colResume;
    const int32_t c1 = std::min(c0 + B, D);
    auto right = [&](int32_t j) { return r.left + 28 * C + (j - c0 + 1) * W; };
    if (dc) HLine(*dc, r.left, r.right, y);
    y += L + G;
    const int32_t y0 = y;
    if (dc) {
      // Grid rows 0 to 5 are headings and are repeated in every block; the items start at grid row
      // 6.
      for (int32_t h = 0; h < 6; ++h) {
        TextAt(*dc, r.left, y0 + h * L, TA_LEFT | TA_BOTTOM, Cell(*g, h, 0));
        for (int32_t j = c0; j < c1; ++j) TextAt(*dc, right(j), y0 + h * L, TA_RIGHT | TA_BOTTOM, Cell(*g, h, j + 1));
      }
      for (int32_t h = 0; h <= 4; ++h) HLine(*dc, r.left, r.right, y0 + h * L - 1);
    }
    y = y0 + 5 * L + G;
    if (dc) {
      const int32_t s = 3 * L / 4;
      // The pictures stand beside the texts of heading row 5, so the loop skips the four fixed
      // columns, which have no group to ask for a type.
      for (int32_t j = std::max(c0, int32_t(4)); j < c1; ++j) {
        int16_t type = 0;
        if (!g->GroupEventType(j - 4, &type)) continue;
        const QString text = Cell(*g, 5, j + 1);
        const int32_t R = right(j);
        const int32_t x = text.size() <= 3 ? R - 5 * C : R - int32_t(text.size()) * C - C / 2;
        DrawEventPicture(*dc, strip, EventPictureIndex(type), s, x, y - 8 * L / 9);
      }
    }
    y += G / 2;
    if (dc) HLine(*dc, r.left, r.right, y);
    y += L + G;
    for (int32_t t = *rowResume; t < Nt; ++t) {
      // The page is full: row t is kept for the next call, while colResume still holds this
      // block's first column, so the same columns go on under new headings.
      if (r.bottom - y < L) {
        *rowResume = t;
        return y - r.top;
      }
      if (dc) {
        TextAt(*dc, r.left, y, TA_LEFT | TA_BOTTOM, Cell(*g, 6 + t, 0));
        for (int32_t j = c0; j < c1; ++j) ColouredCell(*dc, *pd, *g, 6 + t, j + 1, right(j), y, TA_RIGHT | TA_BOTTOM);
      }
      y += L;
    }
    y = CloseBlock(dc, r, y, L, G);
    *rowResume = 0;
    *colResume = c0 + B;
    // A next block that does not find 4 lines of room starts on the next page.
    if (*colResume < D && r.bottom - y < 4 * L) return y - r.top;
  }
  return Completed(dc, r, y, rowResume, colResume);
}

// Follows PrintGridControl's scheme with groups of seven grid columns in place of single ones:
// group gi owns grid columns 7 * gi + 1 to 7 * gi + 7, after the label column 0.
int32_t PrintMacroBendGrid(Dc* dc, CReportPrintData* pd, Rect r, bool techSummary, int32_t* rowResume,
                           int32_t* groupResume) {
  if (!pd || !pd->host) return 0;
  IReportGrid* g = pd->host->Grid(techSummary ? ReportGridPage::TechnicianSummary : ReportGridPage::MicroBendGrid);
  if (!g || !g->HasWindow()) return 0;
  const int32_t L = pd->lineHeight, C = pd->digitWidth, G = pd->penWidth;
  const int32_t M = pd->env.settings.muffsPerPage == 2 ? 2 : 1;
  const int32_t Nr = std::max<int32_t>(0, g->ItemCount()), Ng = std::max<int32_t>(0, g->GroupCount());
  if (Nr == 0) {
    *rowResume = *groupResume = 0;
    return 0;
  }
  if (!r.Contains({r.left, r.top + L})) return ((Ng / M + 6) * (Nr + 1) + 7) * L + 4 * G;
  // u is a seventh of a group, and the group width is built back from it so that separators and
  // texts share the same rounding. From 0 to 1900 with C = 10 and M = 2, 1720 / 2 = 860 gives u =
  // 122 and a group of 854.
  const int32_t u = ((r.right - 18 * C - r.left) / M) / 7;
  const int32_t gw = 7 * u;
  const int32_t X0 = r.left + 18 * C;
  // Gap between a value and its column's right edge: half a digit when two groups share the width,
  // four digits when one group has it all.
  const int32_t off = M == 2 ? C / 2 : 4 * C;
  int32_t y;
  if (*rowResume == 0 && *groupResume == 0) {
    if (dc) SectionTitle(*dc, *pd, r, techSummary ? kTechSummaryTitle : kMicroBendTitle);
    y = r.top + L + G;
  } else {
    y = r.top + L;
  }
  const QImage strip = EventTypePictures();
  // Separator positions after heading rows 0-3, 4 and 5 (and the fibre rows), for M groups.
  std::vector<int32_t> sepTop{r.left, r.left + 18 * C}, sepRow4 = sepTop, sepRow5 = sepTop;
  // Row 4 has three captions over 3, 3 and 1 columns, hence its separators at 3, 6 and 7; row 5
  // and the items have one per column. They are set for M groups, so a last block with a single
  // group keeps the empty frame of the second.
  for (int32_t m = 0; m < M; ++m) {
    const int32_t gx = X0 + m * gw;
    sepTop.push_back(gx + gw);
    for (int32_t k : {3, 6, 7}) sepRow4.push_back(gx + k * u);
    for (int32_t k = 1; k <= 7; ++k) sepRow5.push_back(gx + k * u);
  }
  auto separators = [&](const std::vector<int32_t>& xs, int32_t y0, int32_t y1) {
    if (!dc) return;
    for (int32_t x : xs) VLine(*dc, x, y0, y1);
  };
  *rowResume = std::max<int32_t>(0, *rowResume);
  *groupResume = std::max<int32_t>(0, *groupResume);
  // With no groups the loop is skipped and a fresh start prints the title alone.
  while (*groupResume < Ng) {
    const int32_t g0 = *groupResume;
    const int32_t g1 = std::min(g0 + M, Ng);
    auto xg = [&](int32_t gi) { return X0 + (gi - g0) * gw; };
    // Takes y from the bottom of one heading text to that of the next. With y = 500, L = 100 and G
    // = 4 the separators run from 398 to 502, the rule lies at 502 and y becomes 606.
    auto endRow = [&](const std::vector<int32_t>& xs) {
      y += G / 2;
      separators(xs, y - L - G, y);
      if (dc) HLine(*dc, r.left, r.right, y);
      y += L + G;
    };
    if (dc) HLine(*dc, r.left, r.right, y);
    y += L + G;
    // Row 0: labels, pictures and the group titles.
    if (dc) {
      TextAt(*dc, r.left + C, y, TA_LEFT | TA_BOTTOM, Cell(*g, 0, 0));
      for (int32_t gi = g0; gi < g1; ++gi) {
        int16_t type = 0;
        if (g->GroupEventType(gi, &type))
          DrawEventPicture(*dc, strip, EventPictureIndex(type), 3 * L / 4, xg(gi) - 10 * C, y - 8 * L / 9);
        TextAt(*dc, xg(gi) + gw / 2, y, TA_CENTER | TA_BOTTOM, Cell(*g, 0, 7 * gi + 1));
      }
    }
    endRow(sepTop);
    if (dc) {
      TextAt(*dc, r.left + C, y, TA_LEFT | TA_BOTTOM, Cell(*g, 1, 0));
      for (int32_t gi = g0; gi < g1; ++gi)
        TextAt(*dc, xg(gi) + gw / 2, y, TA_CENTER | TA_BOTTOM, Cell(*g, 1, 7 * gi + 1));
    }
    endRow(sepTop);
    if (dc) {
      TextAt(*dc, r.left + C, y, TA_LEFT | TA_BOTTOM, Cell(*g, 2, 0));
      for (int32_t gi = g0; gi < g1; ++gi) TextAt(*dc, xg(gi), y, TA_LEFT | TA_BOTTOM, Cell(*g, 2, 7 * gi + 1));
    }
    endRow(sepTop);
    if (dc) {
      TextAt(*dc, r.left + C, y, TA_LEFT | TA_BOTTOM, Cell(*g, 3, 0));
      for (int32_t gi = g0; gi < g1; ++gi)
        TextAt(*dc, xg(gi) + gw, y, TA_RIGHT | TA_BOTTOM, Cell(*g, 3, 7 * gi + 1));
    }
    endRow(sepTop);
    if (dc) {
      TextAt(*dc, r.left, y, TA_LEFT | TA_BOTTOM, Cell(*g, 4, 0));
      for (int32_t gi = g0; gi < g1; ++gi) {
        const int32_t x = xg(gi);
        TextAt(*dc, x + 3 * C + 3 * u / 2, y, TA_CENTER | TA_BOTTOM, Cell(*g, 4, 7 * gi + 1));
        TextAt(*dc, x + 3 * u + 3 * C + 3 * u / 2, y, TA_CENTER | TA_BOTTOM, Cell(*g, 4, 7 * gi + 4));
        TextAt(*dc, x + 7 * u - 3 * C, y, TA_RIGHT | TA_BOTTOM, Cell(*g, 4, 7 * gi + 7));
      }
    }
    endRow(sepRow4);
    if (dc) {
      TextAt(*dc, r.left, y, TA_LEFT | TA_BOTTOM, Cell(*g, 5, 0));
      for (int32_t gi = g0; gi < g1; ++gi)
        for (int32_t k = 0; k < 7; ++k)
          TextAt(*dc, xg(gi) + (k + 1) * u - off - 2 * C, y, TA_RIGHT | TA_BOTTOM, Cell(*g, 5, 7 * gi + 1 + k));
    }
    endRow(sepRow5);
    for (int32_t t = *rowResume; t < Nr; ++t) {
      if (r.bottom - y < L) {
        *rowResume = t;
        return y - r.top;
      }
      if (dc) {
        TextAt(*dc, r.left + C, y, TA_LEFT | TA_BOTTOM, Cell(*g, 6 + t, 0));
        for (int32_t gi = g0; gi < g1; ++gi)
          for (int32_t k = 0; k < 7; ++k)
            ColouredCell(*dc, *pd, *g, 6 + t, 7 * gi + 1 + k, xg(gi) + (k + 1) * u - off, y, TA_RIGHT | TA_BOTTOM);
      }
      // Item rows have no rule between them, so each draws its own piece of the separators, half a
      // pen longer at both ends, and the pieces join into unbroken lines.
      separators(sepRow5, y - G / 2 - L, y + G / 2);
      y += L;
    }
    y = CloseBlock(dc, r, y, L, G);
    *rowResume = 0;
    *groupResume = g0 + M;
    // A next block that does not find 12 lines of room starts on the next page.
    if (*groupResume < Ng && r.bottom - y < 12 * L) return y - r.top;
  }
  return Completed(dc, r, y, rowResume, groupResume);
}

}  // namespace kalviro::report
