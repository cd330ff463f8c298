// The event grid and the test grid pages of the table view: the events of every shown trace
// compared location by location. Rows are traces, columns are locations; statistics rows and
// columns give per-location and per-trace figures. The test grid shows only the events that
// failed the trace test, failed values in red.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "views/grids/GridHost.h"
#include "views/grids/TraceGroup.h"
#include "views/grids/ViewPane.h"
#include "widgets/TitleTip.h"

namespace otdr::ui {
class FlexGrid;
}

namespace kalviro {

// The contribution of a two-way average trace: its two source traces and the indices of the
// contributing entries in their merged tables (-1 none). Kept per trace file path.
struct TwoWayContribution {
  std::string pathA, pathB;
  int32_t indexA = -1, indexB = -1;
};
TwoWayContribution& ContributionOf(const CKLFile* file);

class CEventGridPane : public CViewPane {
  Q_OBJECT
 public:
  static constexpr int16_t kTemplateId = 4110;
  static constexpr int32_t kEventGridPage = 2;
  static constexpr int32_t kTestGridPage = 3;
  static constexpr int32_t kFixedRows = 6;
  static constexpr int32_t kFirstLocationCol = 5;

  // Commands of the context menu.
  enum Command : uint32_t {
    kRecalculate = 107, kTolerance = 108, kCopyEventToAll = 109, kSaveCsv = 110,
    kTestLimits = 111, kTraceFilters = 112, kDeleteFromTrace = 113, kDeleteFromAll = 114,
    kContribution = 115, kShowContributionA = 116, kShowContributionB = 117,
    kNameSpliceBox = 118, kRemoveSpliceBox = 127, kSpliceBoxesOnly = 129,
    kNonSpliceBoxesOnly = 130, kAssignSpliceBoxToAll = 131, kRemoveAllSpliceBoxes = 178,
    kEditCopy = 57634, kFont = 32846,
  };

  explicit CEventGridPane(bool testGrid = false, QWidget* parent = nullptr);
  ~CEventGridPane() override;

  void InitCaption() override;
  void Refresh() override;
  void Copy() override;
  void SetFont(const LogFont* lf) override;

  void BuildTraceGroup();
  void BuildGrid();
  void ShowNoItems();
  void ResetGrid();
  void ScrollToLast();
  // Tip of trace row i and location column j; empty when there is none.
  std::string GetCellTip(int32_t i, int32_t j);
  // Appends the whole grid: cells followed by the separator, the row's last separator
  // replaced by CR LF.
  void GetGridText(std::string& text, char separator) const;
  void ComputeContribution(CEvent* ev, std::string& textA, std::string& textB);
  void FormatContribution(CEvent* ev, std::string& textA, std::string& textB);

  // The context menu for the grid cell (r, c); the cell becomes the right-clicked cell.
  std::vector<PaneMenuItem> BuildContextMenu(int32_t r, int32_t c);
  void OnContextMenu(const QPoint& screen);
  void OnGridDblClick();
  // Grid notifications.
  void OnBeforeRowColChange(int32_t oldRow, int32_t oldCol, int32_t newRow, int32_t newCol,
                            bool* cancel);
  void OnAfterRowColChange(int32_t oldRow, int32_t oldCol, int32_t newRow, int32_t newCol);
  void OnBeforeScroll(int32_t oldTopRow, int32_t oldLeftCol, int32_t newTopRow,
                      int32_t newLeftCol, bool* cancel);
  void UpdateCellTip(const QPoint& gridPos);

  otdr::ui::FlexGrid* Grid() const { return grid_; }
  CTraceGroup& TraceGroup() { return traceGroup_; }
  const CTitleTip& CellTip() const { return tip_; }

  int32_t lastTopRow = -1, lastLeftCol = -1;
  uint8_t testGrid;
  uint8_t spliceBoxesOnly = 0;
  uint8_t nonSpliceBoxesOnly = 0;
  uint8_t averageAll = 0;
  uint8_t statisticsFixed = 0;
  std::string section = "Event Grid";
  uint32_t savedTextColour = 0;
  uint8_t tracking = 1;
  int32_t rightRow = -1, rightCol = -1;
  int32_t builtFixedCols = 0, builtFixedRows = 0;

 protected:
  bool OnInitDialog() override;
  void resizeEvent(QResizeEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void RegisterCommands();
  // Commands.
  void OnTolerance();
  void OnCopyEventToAll();
  void OnSaveCsv();
  void OnTestLimits();
  void OnDeleteFromTrace();
  void OnDeleteFromAll();
  void OnContributionDialog();
  void ShowContributingTrace(bool sideA);
  // Deletes the events of trace row i in the columns first..last (right to left; a
  // companion column stands for its main location); true when the row was walked.
  void DeleteRowEvents(int32_t i, int32_t first, int32_t last);
  void ColumnRange(int32_t j, int32_t* first, int32_t* last) const;
  // The graph view goes to element of the plot's trace plotIndex (zoomed or with the markers).
  void GoToEvent(int32_t plotIndex, int32_t element);
  std::string EventCellText(const CEvent* ev, const CEventLocationGroup* g, const CKLFile* f) const;
  static uint32_t EventCellColour(const CEvent* ev, const CEventLocationGroup* g);

  otdr::ui::FlexGrid* grid_ = nullptr;
  CTraceGroup traceGroup_;
  CTitleTip tip_;
};

} // namespace kalviro
