// What the printed report reads from the views: the graph plot and the event table control,
// the table view's trace test table pane and its four grid pages, the zoom and marker state of
// the graph plot, and the marker readings. The graph view implements it; tests use fixtures.
#pragma once
#include <cstdint>
#include <string>

#include <QRect>

#include "report/ReportCore.h"
#include "sweeplot_ids.h"

class CSweeplotCtrl;
class QPainter;
namespace evtabula {
class CEvtabulaCtrl;
}

namespace kalviro {
class CKLFile;
}

namespace kalviro::report {

// One column of the trace test table pane.
struct TestTableColumn {
  std::string title;         // UTF-8
  int32_t width = 0;         // print width in digit widths
  bool leftAligned = true;
  int32_t indent = 0;        // in digit widths
  int32_t displayPosition = 0;
};

// One row of the trace test table pane, with the pane's formatted texts.
struct TestTableRow {
  int32_t number = 0;        // 1-based
  std::string reason;
  CKLFile* trace = nullptr;
  std::string location, value, limit, unit;
  int32_t eventNumber = -1;  // -1 no event, -2 hidden row, else the event index
};

// The trace test table page of the table view.
class IReportTestTable {
 public:
  virtual ~IReportTestTable() = default;
  // Fills the page with every trace of the table view, or with one trace.
  virtual void FillFromTableView() = 0;
  virtual void ShowTraceFile(CKLFile* file) = 0;
  virtual int32_t ColumnCount() const = 0;
  virtual TestTableColumn Column(int32_t index) const = 0;
  virtual int32_t RowCount() const = 0;
  // False when the row does not exist (any more).
  virtual bool Row(int32_t index, TestTableRow* row) const = 0;
};

// A grid page of the table view as its grid control shows it: the cell texts and text colours
// (0 black), the grid's size, and the lists the page built the grid from.
class IReportGrid {
 public:
  virtual ~IReportGrid() = default;
  virtual bool HasWindow() const = 0;
  virtual int32_t Rows() const = 0;
  virtual int32_t Cols() const = 0;
  virtual std::string CellText(int32_t row, int32_t col) const = 0;  // UTF-8
  virtual uint32_t CellTextColour(int32_t row, int32_t col) const = 0;
  // Event grids: traces and location groups. Micro-bending grids: fibre groups and locations.
  virtual int32_t ItemCount() const = 0;
  virtual int32_t GroupCount() const = 0;
  // The event type of group g; false when there is no such group.
  virtual bool GroupEventType(int32_t g, int16_t* type) const = 0;
};

enum class ReportGridPage { EventGrid, TestGrid, MicroBendGrid, TechnicianSummary };

// A block the driver placed on a page: the section state, the trace index within the
// section and the block's rectangle (printer units).
struct ReportBlock {
  uint32_t page = 0;
  int32_t state = 0;
  int32_t traceIndex = 0;
  Rect rect;
};

class IReportHost {
 public:
  virtual ~IReportHost() = default;
  // The application state a job reads (settings, flags, project, current trace, unit).
  virtual ReportEnvironment Environment() = 0;
  // The print failed flag of the application: set when a job's preparation fails.
  virtual void SetPrintFailed(bool failed) = 0;
  // The graph plot control and the table view's event table control; null without a window.
  virtual CSweeplotCtrl* Plot() = 0;
  virtual evtabula::CEvtabulaCtrl* EventTable() = 0;
  // The trace test table page; null without the table view.
  virtual IReportTestTable* TestTable() = 0;
  // A grid page; null when the page's grid control does not exist.
  virtual IReportGrid* Grid(ReportGridPage page) = 0;

  // Zoom and markers of the graph plot: remember the present ones, put the remembered ones
  // back (notify: tell the other views), apply a trace's own, the plot's present ones (after
  // the current trace changed) or the defaults (full zoom, marker A, plain marker).
  virtual void SaveDisplaySettings() = 0;
  virtual void RestoreDisplaySettings(bool notify) = 0;
  virtual void ApplyTraceDisplaySettings(CKLFile* trace) = 0;
  virtual void ApplyPresentDisplaySettings() = 0;
  virtual void ApplyDefaultDisplaySettings() = 0;

  // The marker readings the graph page copied from the plot's last marker move.
  virtual const MarkerInfo& MarkerReadings() = 0;
  // The document's current trace index (index in the graph plot).
  virtual int32_t DocCurrentTraceIndex() = 0;
  virtual void SetDocCurrentTraceIndex(int32_t index) = 0;
  // Rebuilds the document's title.
  virtual void UpdateTitle() = 0;
  // Draws the plot into the report painter inside bounds (printer units); false when the
  // plot cannot draw itself there.
  virtual bool DrawPlot(QPainter* painter, const QRect& bounds, bool preview) = 0;
  // Told of every block drawn, in page order (a progress display or a layout check).
  virtual void BlockPlaced(const ReportBlock& block) { (void)block; }
};

// The part of a host that the application object answers: its settings and flags (the print
// failed flag is the application's abort-printing flag), the document's title, and the plot
// drawing itself into the report. The graph view adds the views' part.
class CAppReportHost : public IReportHost {
 public:
  ReportEnvironment Environment() override;
  void SetPrintFailed(bool failed) override;
  void UpdateTitle() override;
  bool DrawPlot(QPainter* painter, const QRect& bounds, bool preview) override;
};

}  // namespace kalviro::report
