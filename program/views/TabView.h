// The table view: the traces of the open projects as tables. Its pages are the event table
// (the event table control), the trace test table, the event and test grids, the micro-bending
// grid and technician summary, the trace test overview, the duplicate files page and the
// placeholder pages of the fibre microscope and the power meter; it keeps the list of shown
// trace files (newest first) and their slots in the event table control.
#pragma once
#include "views/EventTablePane.h"
#include "views/TabbedView.h"
#include "views/TableGridHost.h"
#include "views/grids/DuplicateFilesPage.h"
#include "views/grids/EventGridPane.h"
#include "views/grids/MicroBendGridPane.h"
#include "views/grids/PassFailOverviewPane.h"
#include "views/grids/PassFailTablePane.h"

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
  CPassFailTablePane& TestTablePage() { return testTablePage_; }
  CEventGridPane& EventGridPage(bool testGrid) { return testGrid ? testGridPage_ : eventGridPage_; }
  CMicroBendGridPane& MicroBendPage(bool summary) { return summary ? summaryPage_ : microBendPage_; }
  CPassFailOverviewPane& TestOverviewPage() { return testOverviewPage_; }
  CDuplicateFilesTabView& DuplicatesPage() { return duplicatesPage_; }
  // The page object with that id, null for none.
  CViewPane* Page(int32_t pageId);
  // The shown files as the grid pages read (and sort) them.
  std::deque<CKLFile*>& ShownFilesForPages();
  // After a trace's horizontal offset changed: the event and test grids again, the trace test
  // table's list refilled.
  void RefreshAfterOffsetChange();

  void OnUpdate(otdr::ui::View* sender, uint32_t hint, uint32_t activate) override;
  void DefaultPlacement() override;

 protected:
  QString FrameCaptionOf(const CViewPane* page) const override;
  std::vector<CViewPane*> PagesToPlace() const override;
  void DropSlotOf(const std::string& path) override;

 private:
  // Deleting a slot moves the later ones: every listed file finds its slot again by path.
  void FindSlotsAgain();
  // Hint 0x4000: the duplicate files page gets its tab once duplicates were found.
  void AddDuplicatesPage();

  // Before the pages: they may reach it until the view is gone.
  CTableGridHost gridHost_;
  CEventTablePane eventTablePage_;
  CPassFailTablePane testTablePage_;
  CEventGridPane eventGridPage_;
  CEventGridPane testGridPage_{true};
  CMicroBendGridPane microBendPage_;
  CMicroBendGridPane summaryPage_{true};
  CPassFailOverviewPane testOverviewPage_;
  CDuplicateFilesTabView duplicatesPage_;
  CMicroscopeTablePane microscopePage_;
  CPowerMeterTablePane powerMeterPage_;
};

} // namespace kalviro
