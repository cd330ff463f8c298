// The section drawers of the printed report. Rectangles are in printer units (y downwards);
// a drawer that returns a height measures from the rectangle's top. Drawers that measure draw
// a line only when its anchor lies in the rectangle, so an empty rectangle only measures; the
// table and grid drawers take a null device context for the forward layout of pages that are
// not printed and keep their place in the resume values.
#pragma once
#include <cstdint>
#include <string>

#include <QImage>
#include <QRect>
#include <QStringList>

#include "report/ReportCore.h"

class CSweeplotCtrl;
class QPainter;

namespace kalviro {
class CKLFile;
}

namespace kalviro::report {

// Page header and title block.
int32_t PrintPageFrame(Dc& dc, CPrintInfo& info);
void PrintTitleBlock(Dc& dc, const Rect* block, CReportPrintData& pd);
// The built-in logo (drawn, 3:1) and the picture strip of the event types 0 to 4 (50 x 10,
// monochrome: five 10 x 10 pictures).
QImage BuiltInLogo();
QImage EventTypePictures();
// Square of a location group's event type in the strip: 0..4, 999 counts as 2; -1 none.
int EventPictureIndex(int32_t type);

// Project information page.
void PrintProjectInformation(Dc& dc, CReportPrintData& pd, Rect r);
int CountProjectInfoLines(const CReportPrintData& pd);
int WrapTextToLines(const QString& text, int32_t width, const Dc& dc, QStringList& lines);

// Trace information.
int32_t PrintTraceInformation(Dc& dc, CReportPrintData& pd, Rect r, CKLFile* trace);
int32_t PrintInstrumentData(Dc& dc, CReportPrintData& pd, const Rect* r, CKLFile* trace);
int32_t PrintMeasurementParameters(Dc& dc, CReportPrintData& pd, Rect r, int32_t plotIndex);
// The fibre kind of the module row: 2 multimode (single-mode for the instruments "6390" and
// "8610"), 3 step-index, anything else single-mode.
QString FibreKindText(const QString& instrument, uint8_t fibreType);
int32_t PrintFibreSummary(Dc& dc, CReportPrintData& pd, Rect r, CKLFile* trace);

// Trace picture, marker information and trace box.
void PrintTracePicture(Dc& dc, CReportPrintData& pd, Rect r, bool preview);
int32_t PrintMarkerInfo(Dc& dc, CReportPrintData& pd, Rect r);
int32_t PrintTraceBox(Dc& dc, CReportPrintData& pd, Rect r);
// A distance (mm) in the unit's label form; a limit below it gives a range "limit - distance".
QString FormatDistanceRange(int32_t distance, int32_t limit, int16_t unit);

// Event table.
int32_t PrintEventTable(Dc* dc, CReportPrintData& pd, Rect r, CKLFile* trace, int32_t* resume);
// Column layout of the printed event table.
struct EventTableColumn {
  int titleId;
  int32_t width;  // digit widths
  int align;      // 0 left, 1 right, 2 centred
  int unit;       // 0 none, 1 length unit, 2 "dB", 3 "dB/" + length unit
};
// The display order from the control's order text; positions the text does not give keep
// their own column.
std::array<int, 13> ParseColumnOrder(const QString& text);
void PrintEventTableTitles(Dc& dc, CReportPrintData& pd, Rect r, int32_t y,
                           const std::array<int, 13>& order);
void PrintEventTableUnits(Dc& dc, CReportPrintData& pd, Rect r, int32_t y,
                          const std::array<int, 13>& order, int16_t unit);
void PrintEventTableRow(Dc& dc, CReportPrintData& pd, Rect r, int32_t y, const QString* texts,
                        const std::array<int, 13>& order);
// The text shortened to width: first four characters, "..", and the longest tail that fits.
QString ShortenCellText(const Dc& dc, const QString& text, int32_t width);

// Trace test table.
int32_t PrintTraceTestTable(Dc* dc, CReportPrintData& pd, Rect r, CKLFile* trace, int32_t* resume);

// Event grid and test grid; micro-bending grid and technician summary.
int32_t PrintGridControl(Dc* dc, CReportPrintData* pd, Rect r, bool testGrid, int32_t* rowResume,
                         int32_t* colResume);
int32_t PrintMacroBendGrid(Dc* dc, CReportPrintData* pd, Rect r, bool techSummary,
                           int32_t* rowResume, int32_t* groupResume);

// The drawing of the trace picture through the plot control: renders the control, set for
// printing (and preview), into bounds of the painter. False without a control.
bool RenderPlotControl(CSweeplotCtrl* plot, QPainter* painter, const QRect& bounds, bool preview);

}  // namespace kalviro::report
