// A misc view (two of them, A and B): information about the current trace and project on five
// pages that the user switches on and off: parameters, marker readings, fibre summary, trace
// overview and project statistics.
#pragma once
#include <array>

#include "views/MiscPanes.h"
#include "views/TabbedView.h"
#include "views/TraceOverview.h"

namespace kalviro {

class CMiscView : public CTabbedView {
  Q_OBJECT
 public:
  static constexpr int kPages = 5;

  // kind MiscA or MiscB (the identity the document asked for).
  explicit CMiscView(ViewKind kind);
  ~CMiscView() override;

  CViewPane* Page(int pageId) const;
  CParametersPane& Parameters() { return parameters_; }
  CMarkerInfoPane& MarkerInfo() { return marker_; }
  CFibreSummaryPane& FibreSummary() { return fibre_; }
  CTraceOverview& Overview() { return overview_; }
  CProjStatsPane& ProjectStats() { return stats_; }

  void OnInitialUpdate() override;
  void OnUpdate(otdr::ui::View* sender, uint32_t hint, uint32_t activate) override;
  void DefaultPlacement() override;
  // Commands 106-110: page 0-4 switched on or off.
  void TogglePage(int pageId);
  // The five-item page menu as it would open now.
  std::vector<PaneMenuEntry> PageMenuEntries() const;

 protected:
  QString FrameCaptionOf(const CViewPane* page) const override;
  bool IsPlaced(const CViewPane* page) const override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  static constexpr const char* kSwitchKeys[kPages] = {"Parameters Tab", "Marker Tab", "Fiber Tab",
                                                      "Overview Tab", "ProjStats Tab"};
  CParametersPane parameters_;
  CMarkerInfoPane marker_;
  CFibreSummaryPane fibre_;
  CTraceOverview overview_;
  CProjStatsPane stats_;
  std::array<CViewPane*, kPages> pages_;
  uint8_t instanceA_ = 0;
};

} // namespace kalviro
