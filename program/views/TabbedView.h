// What the graph, table and misc views share: a tab control whose pages sit in its display
// area, the page slots in tab order, the view's font with its "Font Info" value, the frame's
// placement under "Rect", "Icon" and "Max", and the current page with "CurrentTab".
#pragma once
#include <QFrame>
#include <QPointer>
#include <QRect>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "viewbase/ViewPane.h"
#include "views/TraceLists.h"
#include "widgets/LogFont.h"
#include "viewbase/ViewBase.h"

class QTabBar;

namespace kalviro {

// The tab control: a strip of tabs over a framed area in which the pages are placed.
class CPageTabs : public QWidget {
  Q_OBJECT
 public:
  explicit CPageTabs(QWidget* parent = nullptr);

  int InsertItem(int index, const QString& text);  // the tab's index
  bool DeleteItem(int index);
  void DeleteAllItems();
  int GetItemCount() const;
  QString ItemText(int index) const;
  int GetCurSel() const;
  // Selects a tab without notification; the previous selection (-1 none).
  int SetCurSel(int index);
  // The display area, in the coordinates of PageParent().
  QRect DisplayRect() const;
  QWidget* PageParent() const { return area_; }
  QTabBar* Bar() const { return bar_; }
  void SetTabFont(const QFont& font);

 signals:
  // The user chose another tab.
  void selChange();
  // The display area has its new size: the pages are laid out again.
  void displayResized();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Layout();
  QTabBar* bar_;
  QFrame* area_;
  bool quiet_ = false;
};

class CTabbedView : public CViewBase {
  Q_OBJECT
 public:
  CTabbedView(ViewKind kind, std::string section, size_t slotCount);
  ~CTabbedView() override;

  CPageTabs* Tabs() const { return tabs_; }
  const std::string& Section() const { return section_; }
  int32_t CurrentTab() const { return currentTab_; }
  // The page in the slot of the current tab, null when none.
  CViewPane* CurrentPage() const;
  // Tab index of the placed page with that id, -1 when none.
  int32_t FindTabOfPage(int32_t pageId) const;
  bool HasShownPage(int page) const override;
  const LogFont& ViewLogFont() const { return logFont_; }

  // The view's font: kept, given to the tab control and the pages, stored as "Font Info".
  void SetFont(const LogFont* lf);
  void SavePlacement();
  void RestorePlacement();
  virtual void DefaultPlacement() = 0;
  void ShowCurrentPage(bool fromNotification);

 protected:
  // The frame's caption while page is current.
  virtual QString FrameCaptionOf(const CViewPane* page) const = 0;
  // The pages that ShowCurrentPage hides and shows: created and inserted (graph and table
  // views) or switched on (misc view).
  virtual bool IsPlaced(const CViewPane* page) const;
  // Reads "Font Info" into the view's font, or takes the tab control's own.
  void ReadFontInfo();
  // The layout hints in their order: default placement, save placement, the application's
  // font, and (graph and table views) the rebuild of the pages.
  void ApplyLayoutHints(uint32_t hint, bool rebuild);
  virtual void RebuildPages() {}
  // An activation hint for this view: the frame comes forward and tab (-1: none) is selected.
  void ActivateTab(int32_t tab);
  // Normal rectangle and states of the frame.
  void PlaceFrame(const QRect& normal, bool minimised, bool maximised);
  QRect MdiClientRect() const;
  // Moves a page into the display area.
  void PlacePage(CViewPane* page) const;
  // Every placed page onto the display area.
  void PlacePages() const;
  // The view's commands: font (32846) and copy (57634).
  void FontCommand();
  void CopyCommand();
  // A page gets its window under the tab control: InitCaption, creation, OnPageCreated.
  bool MakePageWindow(CViewPane* page);
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

  CPageTabs* tabs_;
  std::string section_;
  std::unique_ptr<QFont> font_;
  LogFont logFont_{};
  int32_t currentTab_ = -1;
  std::vector<CViewPane*> slots_;
  QRect lastNormal_;
  QPointer<QWidget> watchedFrame_;
};

// A view that shows trace files (graph and table): the list of shown files, newest first, and
// the pages it places in its tabs.
class CShownTracesView : public CTabbedView, public TraceListView {
  Q_OBJECT
 public:
  using CTabbedView::CTabbedView;

  // Every answer leaves out files that no open project holds any more (see PruneVanished).
  int GetTraceFileCount() const override;
  bool Lists(const CKLFile* file) const override;
  CKLFile* FirstTraceFile() const override;
  const std::deque<CKLFile*>& ShownFiles() const;

  void OnInitialUpdate() override;
  // Every page out of the tabs, then the pages the modules allow placed in tab order.
  void RebuildPages() override;

 protected:
  // The pages the installed modules place, in tab order.
  virtual std::vector<CViewPane*> PagesToPlace() const = 0;
  // The control slot named path goes, for a file that vanished without leaving the view.
  virtual void DropSlotOf(const std::string& path) = 0;
  void MoveToFront(CKLFile* file);
  void Unlist(const CKLFile* file);
  void UnlistAll();
  // A file deleted while shown (its project no longer holds it) leaves the list and its
  // control slot, found by the path it was shown under; it is never touched.
  void PruneVanished() const;

  mutable std::deque<CKLFile*> shown_;

 private:
  mutable std::map<const CKLFile*, std::string> shownPaths_;
};

// The default LOGFONT of the views' default-font answer: height 16, width 6, "Arial".
LogFont DefaultViewFont();

} // namespace kalviro
