// What the table view's grid and list pages reach through their host: the table view's shown
// files and pages, its frame caption and font command, the event table control with its page,
// and the graph plot.
#pragma once
#include "views/grids/GridHost.h"

namespace kalviro {

class CTabView;

class CTableGridHost : public CGridHost {
 public:
  explicit CTableGridHost(CTabView* view) : view_(view) {}

  std::deque<CKLFile*>& ShownFiles() override;
  CViewPane* TablePage(int32_t pageId) override;
  void SetTableFrameCaption(const std::string& caption) override;
  void TableFontCommand() override;

  bool EventTableControlExists() const override;
  bool ShowEventsBeforeHOffset() const override;
  int32_t EvtGetHorizontalOffset(CKLFile* file) override;
  int16_t EvtAddEvent(CKLFile* file, int32_t position, int16_t type, const int32_t markers[7]) override;
  void HighlightClosestEvent(int32_t traceIndex, int32_t position, int32_t mode) override;
  bool EventTablePageExists() const override;
  void ZoomToEvent(int32_t item, int32_t trace, int32_t element) override;
  void MoveMarkerToEvent(int32_t item, int32_t trace, int32_t element) override;

  bool PlotControlExists() const override;
  void ReloadEventBarItems() override;
  void ZoomOutFull() override;
  int32_t GetCurrentTraceIndex() const override;
  void SetCurrentTraceIndex(int32_t index) override;
  bool PlotShowsEventsBeforeOffset() const override;
  int32_t PlotCurrentHorizontalOffset() const override;

  int RunPassFailParamsDialog(PassFailDialogValues& values) override;
  int RunSpliceBoxNaming(CTraceGroup* group, int32_t trace, int32_t location, bool clear) override;

 private:
  CTabView* view_;
};

} // namespace kalviro
