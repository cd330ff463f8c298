// The "Visão geral" page of a misc view: the current trace whole in a second plot control in
// overview mode, with the graph plot's markers; a zoom window dragged here zooms the graph plot.
#pragma once
#include <cstdint>

#include "views/SweeplotX.h"
#include "viewbase/ViewPane.h"

namespace kalviro {

class CTraceOverview : public CViewPane {
  Q_OBJECT
 public:
  static constexpr int kPlotId = 4410;

  CTraceOverview();
  ~CTraceOverview() override;

  CSweeplotX& Plot() { return plot_; }
  void Refresh() override;
  void Copy() override;

  void OnZoomStateChanged(int16_t overviewFlag, int16_t zoomed, int32_t mmStart, int32_t mmStop,
                          int32_t mdbStart, int32_t mdbStop);

 protected:
  bool OnInitDialog() override;
  void OnDestroy() override;
  intptr_t OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  CSweeplotX plot_;
  std::string section_ = "TraceOverview";
};

} // namespace kalviro
