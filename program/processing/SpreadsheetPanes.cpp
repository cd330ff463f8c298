#include "processing/SpreadsheetPanes.h"

#include <utility>

#include "views/TabView.h"
#include "views/ViewsShared.h"
#include "views/grids/EventGridPane.h"
#include "views/grids/MicroBendGridPane.h"

namespace kalviro {
namespace {

// What differs between the two kinds of page: the event grid and the test grid have a trace
// per row and a location per group; the micro-bending grid and the technician summary a fibre
// per row and a location of seven columns per group, written in the workbook's layout.
CEventGridPane& PageOf(CTabView& t, CEventGridPane*, bool second) { return t.EventGridPage(second); }
CMicroBendGridPane& PageOf(CTabView& t, CMicroBendGridPane*, bool second) { return t.MicroBendPage(second); }
void AppendText(const CEventGridPane& p, std::string& text, char sep) { p.GetGridText(text, sep); }
void AppendText(const CMicroBendGridPane& p, std::string& text, char sep) { text += p.GridToSpreadsheetText(sep); }
int32_t Rows(CEventGridPane& p) { return p.TraceGroup().GetTraceCount(); }
int32_t Rows(const CMicroBendGridPane& p) { return p.FibreGroupCount(); }
int32_t Groups(CEventGridPane& p) { return p.TraceGroup().GetLocationCount(); }
int32_t Groups(const CMicroBendGridPane& p) { return p.LocationRowCount(); }

// One grid page of the table view, found again at every use (the view may be closed).
template <class Pane>
class PaneSource : public GridExportSource {
 public:
  explicit PaneSource(bool second) : second_(second) {}
  Pane* Get() const {
    CTabView* table = TableView();
    return table ? &PageOf(*table, static_cast<Pane*>(nullptr), second_) : nullptr;
  }
  bool WindowExists() const override {
    Pane* p = Get();
    return p && p->HasWindow() && p->Grid();
  }
  void GetGridText(std::string& text, char separator) const override {
    if (WindowExists()) AppendText(*Get(), text, separator);
  }
  int32_t RowCount() const override {
    Pane* p = Get();
    return p ? Rows(*p) : 0;
  }
  int32_t GroupCount() const override {
    Pane* p = Get();
    return p ? Groups(*p) : 0;
  }

 private:
  bool second_;
};

} // namespace

SpreadsheetPanes TableViewSpreadsheetPanes() {
  static PaneSource<CEventGridPane> eventGrid(false), testGrid(true);
  static PaneSource<CMicroBendGridPane> microBend(false), summary(true);
  SpreadsheetPanes panes;
  if (!TableView()) return panes;
  panes.eventGrid = &eventGrid;
  panes.testGrid = &testGrid;
  panes.microBend = &microBend;
  panes.techSummary = &summary;
  panes.spliceBoxesOnly = [] {
    CMicroBendGridPane* p = microBend.Get();
    return p && p->spliceBoxesOnly != 0;
  };
  // The two filters exclude each other: the one left off for the export comes back with it.
  panes.setSpliceBoxesOnly = [](bool on) {
    static uint8_t savedNonSplice = 0;
    CMicroBendGridPane* p = microBend.Get();
    if (!p) return;
    if (on) savedNonSplice = std::exchange(p->nonSpliceOnly, uint8_t{0});
    else p->nonSpliceOnly = std::exchange(savedNonSplice, uint8_t{0});
    p->spliceBoxesOnly = on ? 1 : 0;
    p->Refresh();
  };
  panes.wavelength1 = CMicroBendGridPane::wavelength1;
  panes.wavelength2 = CMicroBendGridPane::wavelength2;
  return panes;
}

} // namespace kalviro
