// The graph view: the traces of the open projects as curves on the plot page, the list of
// shown trace files (newest first), their plot slots and the application's current trace,
// and the overview plots of the misc views kept on the trace shown last.
#pragma once
#include "views/GraphPlotHost.h"
#include "views/TabbedView.h"

namespace kalviro {

class CKLFile;

class CGraphView : public CShownTracesView {
  Q_OBJECT
 public:
  static constexpr const char* kSection = "Graph View";

  CGraphView();
  ~CGraphView() override;

  // The trace operations of the project view.
  bool AddTraceFile(CKLFile* file) override;
  bool RemoveTraceFile(CKLFile* file) override;
  bool RemoveAllTraceFiles() override;

  CGraphPlotHost& PlotPage() { return plotPage_; }

  void OnUpdate(otdr::ui::View* sender, uint32_t hint, uint32_t activate) override;
  void DefaultPlacement() override;

 protected:
  QString FrameCaptionOf(const CViewPane* page) const override;
  std::vector<CViewPane*> PagesToPlace() const override;
  void DropSlotOf(const std::string& path) override;

 private:
  // Deleting a slot moves the later ones: every listed file finds its slot again by path.
  void FindSlotsAgain();
  // Each overview plot shows only file (none when null).
  void ShowInOverviews(CKLFile* file);

  CGraphPlotHost plotPage_;
  CMicroscopeGraphPane microscopePage_;
  CPowerMeterGraphPane powerMeterPage_;
};

// Spreads the graph plot's traces vertically and widens its distance zoom to the farthest end
// (spread), or takes every vertical offset away.
void ShiftTraces(bool spread);
// The distance zoom's end for the farthest trace end (mm).
int32_t SpreadZoomEnd(int64_t farthest);

} // namespace kalviro
