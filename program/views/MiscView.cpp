/*
 * Hosts five pages behind tabs that can be switched on and off one by one. pages_ keeps them in
 * fixed page order, while slots_ holds the shown ones in tab order; the shown flag and tabIndex of
 * a page link the two, and TogglePage keeps them in step. The first update restores the switches
 * from the profile and the destructor writes them back. In between, OnUpdate turns hint bits into
 * page refreshes and activation bits into a tab selection.
 */
#include "views/MiscView.h"

#include <QContextMenuEvent>
#include <QMenu>

#include "views/ViewsShared.h"
#include "base/Profile.h"
#include "base/StringTable.h"
#include "services/AppServices.h"
#include "viewbase/ViewHints.h"

namespace kalviro {
namespace {

// The five ids are consecutive, so an id minus this value is the page index: 108 toggles page 2.
constexpr uint32_t kFirstSwitch = 106;
// Texts of the page menu, pages 0-4.
constexpr int kSwitchTexts[CMiscView::kPages] = {113, 114, 540, 112, 890};

} // namespace

CMiscView::CMiscView(ViewKind kind)
    : CTabbedView(kind, kind == ViewKind::MiscB ? "MiscViewB" : "MiscViewA", kPages),
      pages_{&parameters_, &marker_, &fibre_, &overview_, &stats_},
      instanceA_(kind == ViewKind::MiscB ? 0 : 1) {
  // View A registers its overview page in slot 0 and view B in slot 1, where other code can reach
  // it.
  Views().overview[instanceA_ ? 0 : 1] = &overview_;
  currentTab_ = Profile::App().GetInt(section_, "CurrentTab", 0);
  OnCommandRange(kFirstSwitch, kFirstSwitch + kPages - 1,
                 [this](uint32_t id) { TogglePage(static_cast<int>(id - kFirstSwitch)); });
}

CMiscView::~CMiscView() {
  Profile& p = Profile::App();
  for (int i = 0; i < kPages; ++i) p.WriteInt(section_, kSwitchKeys[i], pages_[static_cast<size_t>(i)]->shown ? 1 : 0);
  for (CViewPane* page : pages_) page->DestroyPage();
  CTraceOverview*& registered = Views().overview[instanceA_ ? 0 : 1];
  // The entry is cleared only while it still points to this view's page, so a registration made
  // since by another view survives.
  if (registered == &overview_) registered = nullptr;
}

CViewPane* CMiscView::Page(int pageId) const {
  return pageId >= 0 && pageId < kPages ? pages_[static_cast<size_t>(pageId)] : nullptr;
}

QString CMiscView::FrameCaptionOf(const CViewPane* page) const {
  return QString::fromStdString(page->frameCaption);
}

bool CMiscView::IsPlaced(const CViewPane* page) const {
  return page && page->shown && page->HasWindow();
}

void CMiscView::OnInitialUpdate() {
  CViewBase::OnInitialUpdate();
  RestorePlacement();
  ReadFontInfo();
  const Profile& p = Profile::App();
  // A missing key counts as switched on, so with an empty profile all five pages appear.
  for (int i = 0; i < kPages; ++i)
    pages_[static_cast<size_t>(i)]->shown = p.GetInt(section_, kSwitchKeys[i], 1) != 0 ? 1 : 0;
  size_t slot = 0;
  for (CViewPane* page : pages_) {
    if (!page->shown) continue;
    // Hidden pages take no tab, so tab and page numbers can differ: with page 1 off, page 2 gets
    // tab 1.
    page->tabIndex = tabs_->InsertItem(tabs_->GetItemCount(), QString::fromStdString(page->caption));
    slots_[slot++] = page;
    // A page whose window cannot be made keeps its tab and slot but is neither placed nor given
    // the font.
    if (!MakePageWindow(page)) continue;
    PlacePage(page);
    if (font_) page->SetFont(&logFont_);
  }
  // The stored value is taken as a page id and has to be translated to a tab. If that page is
  // hidden, the tab control's own selection stands.
  const int32_t tab = FindTabOfPage(p.GetInt(section_, "CurrentTab", 0));
  if (tab >= 0) tabs_->SetCurSel(tab);
  currentTab_ = tabs_->GetCurSel();
  ShowCurrentPage(false);
}

void CMiscView::OnUpdate(otdr::ui::View*, uint32_t hint, uint32_t activate) {
  ApplyLayoutHints(hint, false);
  if (hint & HINT_REFRESH_PARAMETERS) parameters_.Refresh();
  if (hint & HINT_REFRESH_MARKER) marker_.Refresh();
  if (hint & HINT_REFRESH_FIBRE) fibre_.Refresh();
  if (hint & HINT_REFRESH_TRACE_OVERVIEW) overview_.Refresh();
  if (hint & HINT_REFRESH_PROJECT_STATS) stats_.Refresh();
  const uint32_t first = instanceA_ ? ACTIVATE_MISC_A_FIRST : ACTIVATE_MISC_B_FIRST;
  // The five activation bits are adjacent, so 0x1F times the first one masks them all. If several
  // are set, the loop below ends with the highest: bits for pages 1 and 3 select page 3.
  if (!(activate & (0x1Fu * first))) return;
  int pageId = -1;
  for (int i = 0; i < kPages; ++i)
    if (activate & (first << i)) pageId = i;
  ActivateTab(FindTabOfPage(pageId));
}

void CMiscView::DefaultPlacement() {
  const QRect c = MdiClientRect();
  if (!c.isValid()) return;
  // View A takes the third quarter of the height and view B the last. For a client area starting
  // at 0 with height 800, A covers rows 400 to 599 and B 600 to 799; the - 1 is there because
  // QRect corners are inclusive.
  const int h = c.height();
  const QRect normal = instanceA_ ? QRect(QPoint(c.left(), c.top() + h / 2), QPoint(c.left() + 300 - 1, c.top() + 3 * h / 4 - 1))
                                  : QRect(QPoint(c.left(), c.top() + 3 * h / 4), QPoint(c.left() + 300 - 1, c.bottom()));
  PlaceFrame(normal, false, false);
}

std::vector<PaneMenuEntry> CMiscView::PageMenuEntries() const {
  std::vector<PaneMenuEntry> entries;
  for (int i = 0; i < kPages; ++i)
    entries.push_back(PaneMenuEntry{kFirstSwitch + static_cast<uint32_t>(i), LoadStr(kSwitchTexts[i]), true,
                                    pages_[static_cast<size_t>(i)]->shown != 0});
  return entries;
}

void CMiscView::contextMenuEvent(QContextMenuEvent* event) {
  const QPoint inArea = tabs_->PageParent()->mapFromGlobal(event->globalPos());
  // Clicks on the page area do not open this menu. With no tabs left the whole area does, so that
  // a page can be switched on again.
  if (tabs_->DisplayRect().contains(inArea) && tabs_->GetItemCount() > 0) return;
  QMenu menu(this);
  for (const PaneMenuEntry& e : PageMenuEntries()) {
    QAction* a = menu.addAction(QString::fromStdString(e.text));
    a->setData(e.id);
    a->setCheckable(true);
    a->setChecked(e.checked);
  }
  if (QAction* chosen = menu.exec(event->globalPos())) DoCommand(chosen->data().toUInt());
}

void CMiscView::TogglePage(int pageId) {
  CViewPane* page = Page(pageId);
  if (!page) return;
  if (!page->shown) {
    const int tab = tabs_->InsertItem(tabs_->GetItemCount(), QString::fromStdString(page->caption));
    // The tab number is used as an index into slots_, so a failed insertion or a number past its
    // end stops here.
    if (tab < 0 || static_cast<size_t>(tab) >= slots_.size()) return;
    slots_[static_cast<size_t>(tab)] = page;
    page->tabIndex = tab;
    MakePageWindow(page);
    PlacePage(page);
    if (font_) page->SetFont(&logFont_);
    page->Refresh();
    page->shown = 1;
    tabs_->SetCurSel(tab);
    currentTab_ = tab;
    ShowCurrentPage(false);
    return;
  }
  const int removed = page->tabIndex;
  tabs_->DeleteItem(removed);
  page->DestroyPage();
  page->shown = 0;
  page->tabIndex = -1;
  // Closes the gap in slots_ and lowers the tab index of each page that moves. Removing tab 1 of
  // four moves the pages of tabs 2 and 3 to 1 and 2.
  for (size_t i = static_cast<size_t>(std::max(removed, 0)); i + 1 < slots_.size(); ++i) {
    slots_[i] = slots_[i + 1];
    if (slots_[i]) --slots_[i]->tabIndex;
  }
  slots_.back() = nullptr;
  const int count = tabs_->GetItemCount();
  // Selects the page that moved into the gap, or the new last one if the last was removed.
  // Removing tab 3 of four selects tab 2; removing the only tab gives -1.
  currentTab_ = removed < count ? removed : count - 1;
  tabs_->SetCurSel(currentTab_);
  ShowCurrentPage(false);
}

} // namespace kalviro
