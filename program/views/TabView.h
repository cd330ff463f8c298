// The table view: the traces of the open projects as tables. Its pages are the event table
// (the event table control) and the placeholder pages of the fibre microscope and the power
// meter; it keeps the list of shown trace files (newest first) and their slots in the event
// table control.
#pragma once
#include "EventTablePane.h"
#include "TabbedView.h"

namespace kalviro {

class CKLFile;

class CTabView : public CShownTracesView {
  Q_OBJECT
 public:
  static constexpr const char* kSection = "Tab View";
  static constexpr size_t kSlots = 11;

  CTabView();
  ~CTabView() override;

  // The trace operations of the project view.
  bool AddTraceFile(CKLFile* file) override;
  bool RemoveTraceFile(CKLFile* file) override;
  bool RemoveAllTraceFiles() override;

  CEventTablePane& EventTablePage() { return eventTablePage_; }

  void OnUpdate(otdr::ui::View* sender, uint32_t hint, uint32_t activate) override;
  void DefaultPlacement() override;

 protected:
  QString FrameCaptionOf(const CViewPane* page) const override;
  std::vector<CViewPane*> PagesToPlace() const override;

 private:
  CEventTablePane eventTablePage_;
  CMicroscopeTablePane microscopePage_;
  CPowerMeterTablePane powerMeterPage_;
};

} // namespace kalviro
