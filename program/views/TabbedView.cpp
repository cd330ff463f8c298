/*
 * Runs a view made of pages behind a tab bar, one page visible at a time, and stores its font,
 * frame placement and last page in the profile. Pages sit in a fixed row of slots; RebuildPages
 * fills them and makes the page windows and tabs, and ShowCurrentPage shows the page in the slot
 * numbered currentTab_. The tab bar reports changes made at the bar itself, while code that moves
 * the selection calls ShowCurrentPage afterwards. The trace view part lists files by pointer and
 * drops those that no open project holds before it hands out the list.
 */
#include "views/TabbedView.h"

#include <QEvent>
#include <QMdiArea>
#include <QResizeEvent>
#include <QTabBar>

#include <algorithm>
#include <cstring>
#include <set>

#include "otdr/ui/frames.h"
#include "views/ViewsShared.h"
#include "model/KLFile.h"
#include "model/Project.h"
#include "model/AppContext.h"
#include "base/Profile.h"
#include "base/StrUtil.h"
#include "widgets/FontDlg.h"
#include "services/AppServices.h"
#include "viewbase/ViewHints.h"

namespace kalviro {

LogFont DefaultViewFont() {
  LogFont lf{};
  lf.lfHeight = 16;
  lf.lfWidth = 6;
  SetFaceName(lf, "Arial");
  return lf;
}

// ---- tab control ----------------------------------------------------------------------------

CPageTabs::CPageTabs(QWidget* parent)
    : QWidget(parent), bar_(new QTabBar(this)), area_(new QFrame(this)) {
  setObjectName(QStringLiteral("4364"));
  bar_->setExpanding(false);
  bar_->setDrawBase(false);
  area_->setFrameShape(QFrame::StyledPanel);
  area_->setFrameShadow(QFrame::Plain);
  area_->setAutoFillBackground(true);
  // quiet_ is set while this class changes the bar itself, so such changes emit no selChange.
  connect(bar_, &QTabBar::currentChanged, this, [this](int) {
    if (!quiet_) emit selChange();
  });
  Layout();
}

void CPageTabs::Layout() {
  const int h = bar_->count() > 0 ? bar_->sizeHint().height() : 0;
  bar_->setGeometry(0, 0, width(), h);
  bar_->setVisible(h > 0);
  const QRect before = area_->geometry();
  // The area starts one pixel above the bar's end, so they overlap: a bar of 24 in a height of 300
  // gives top 23 and height 277.
  area_->setGeometry(0, h > 0 ? h - 1 : 0, width(), std::max(0, height() - (h > 0 ? h - 1 : 0)));
  if (area_->geometry() != before) emit displayResized();
}

void CPageTabs::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Layout();
}

int CPageTabs::InsertItem(int index, const QString& text) {
  quiet_ = true;
  const int selected = bar_->currentIndex();
  // With tab 1 selected, an insert at 0 pushes that tab to 2, and the selection follows it. In an
  // empty bar Qt selects the new tab itself.
  const int at = bar_->insertTab(index, text);
  // Inserting never changes the selection by itself.
  if (selected >= 0) bar_->setCurrentIndex(selected >= at ? selected + 1 : selected);
  quiet_ = false;
  Layout();
  return at;
}

// Qt moves the selection when the selected tab goes, and quiet_ keeps that from being reported, so
// the caller must bring the shown page up to date.
bool CPageTabs::DeleteItem(int index) {
  if (index < 0 || index >= bar_->count()) return false;
  quiet_ = true;
  bar_->removeTab(index);
  quiet_ = false;
  Layout();
  return true;
}

void CPageTabs::DeleteAllItems() {
  quiet_ = true;
  while (bar_->count() > 0) bar_->removeTab(0);
  quiet_ = false;
  Layout();
}

int CPageTabs::GetItemCount() const { return bar_->count(); }
QString CPageTabs::ItemText(int index) const { return bar_->tabText(index); }
int CPageTabs::GetCurSel() const { return bar_->currentIndex(); }

// Returns the earlier selection, or -1 for an index out of range, which changes nothing. -1 also
// comes back when no tab was selected before.
int CPageTabs::SetCurSel(int index) {
  const int previous = bar_->currentIndex();
  if (index < 0 || index >= bar_->count()) return -1;
  quiet_ = true;
  bar_->setCurrentIndex(index);
  quiet_ = false;
  return previous;
}

QRect CPageTabs::DisplayRect() const { return area_->contentsRect(); }

void CPageTabs::SetTabFont(const QFont& font) {
  bar_->setFont(font);
  setFont(font);
  Layout();
}

// ---- tabbed view ----------------------------------------------------------------------------

CTabbedView::CTabbedView(ViewKind kind, std::string section, size_t slotCount)
    : CViewBase(kind), tabs_(new CPageTabs(this)), section_(std::move(section)),
      slots_(slotCount, nullptr) {
  tabs_->setGeometry(rect());
  connect(tabs_, &CPageTabs::selChange, this, [this] { ShowCurrentPage(true); });
  // A hidden tab control gets its size only when it is shown, after this view was resized.
  connect(tabs_, &CPageTabs::displayResized, this, [this] { PlacePages(); });
  OnCommand(32846, [this] { FontCommand(); });
  OnCommand(57634, [this] { CopyCommand(); });
}

CTabbedView::~CTabbedView() {
  if (watchedFrame_) watchedFrame_->removeEventFilter(this);
}

CViewPane* CTabbedView::CurrentPage() const {
  if (currentTab_ < 0 || static_cast<size_t>(currentTab_) >= slots_.size()) return nullptr;
  return slots_[static_cast<size_t>(currentTab_)];
}

bool CTabbedView::IsPlaced(const CViewPane* page) const {
  return page && page->HasWindow() && page->shown;
}

int32_t CTabbedView::FindTabOfPage(int32_t pageId) const {
  for (CViewPane* page : slots_)
    if (page && page->pageId == pageId && IsPlaced(page)) return page->tabIndex;
  return -1;
}

bool CTabbedView::HasShownPage(int page) const { return FindTabOfPage(page) >= 0; }

// A notification means the bar has already moved, so its selection is taken over. Otherwise the
// caller has set currentTab_, and the bar is not touched.
void CTabbedView::ShowCurrentPage(bool fromNotification) {
  const int32_t index = fromNotification ? tabs_->GetCurSel() : currentTab_;
  currentTab_ = index;
  for (CViewPane* page : slots_)
    if (page && index >= 0 && page->tabIndex == index && IsPlaced(page)) {
      // The page id is stored instead of the tab number, since tab numbers depend on which pages
      // are placed.
      Profile::App().WriteInt(section_, "CurrentTab", page->pageId);
      break;
    }
  // Painting is off while pages are hidden and shown, so the steps in between are not seen; it
  // must be switched on again below.
  setUpdatesEnabled(false);
  for (CViewPane* page : slots_)
    if (IsPlaced(page)) {
      page->hide();
      page->setEnabled(false);
    }
  CViewPane* current = CurrentPage();
  if (IsPlaced(current)) {
    PlacePage(current);
    current->setEnabled(true);
    current->show();
    if (otdr::ui::ChildFrame* frame = GetParentFrame()) frame->SetViewCaption(FrameCaptionOf(current));
  }
  setUpdatesEnabled(true);
  update();
}

void CTabbedView::PlacePage(CViewPane* page) const {
  if (page && page->HasWindow()) page->setGeometry(tabs_->DisplayRect());
}

// A window made earlier is reused, so a rebuild can call this for pages it had before. The caption
// is set before the window is made, and OnPageCreated runs only after success.
bool CTabbedView::MakePageWindow(CViewPane* page) {
  if (!page) return false;
  if (page->HasWindow()) return true;
  page->InitCaption();
  if (!page->CreatePage(tabs_->PageParent())) return false;
  page->OnPageCreated();
  return true;
}

void CTabbedView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  tabs_->setGeometry(rect());
  PlacePages();
}

void CTabbedView::PlacePages() const {
  for (CViewPane* page : slots_)
    if (IsPlaced(page)) PlacePage(page);
}

void CTabbedView::SetFont(const LogFont* lf) {
  // A font that cannot be drawn is neither shown nor stored.
  if (!lf || !IsDrawable(*lf)) return;
  logFont_ = *lf;
  font_ = std::make_unique<QFont>(ToQFont(*lf));
  tabs_->SetTabFont(*font_);
  for (CViewPane* page : slots_)
    if (page && page->HasWindow()) page->SetFont(&logFont_);
  // The structure is stored as raw bytes, so a change to its layout alters how ReadFontInfo reads
  // fonts stored before.
  std::vector<uint8_t> bytes(sizeof logFont_);
  std::memcpy(bytes.data(), &logFont_, sizeof logFont_);
  Profile::App().WriteBinary(section_, "Font Info", bytes);
}

void CTabbedView::ReadFontInfo() {
  const auto stored = Profile::App().GetBinary(section_, "Font Info");
  LogFont lf{};
  if (stored && !stored->empty()) {
    // Shorter stored data leaves the remaining fields zero and longer data is cut; the name is
    // then terminated whatever the bytes were.
    std::memcpy(&lf, stored->data(), std::min(stored->size(), sizeof lf));
    lf.lfFaceName[sizeof lf.lfFaceName - 1] = '\0';
  }
  // A stored font that cannot be drawn is passed over: the view starts with its own.
  if (stored && !stored->empty() && IsDrawable(lf)) {
    logFont_ = lf;
    font_ = std::make_unique<QFont>(ToQFont(lf));
    tabs_->SetTabFont(*font_);
  } else {
    // font_ stays unset here, so RebuildPages leaves the pages their own fonts.
    logFont_ = ToLogFont(tabs_->font());
  }
}

void CTabbedView::ApplyLayoutHints(uint32_t hint, bool rebuild) {
  // Default placement comes before saving, so a hint with both bits stores the default position.
  if (hint & HINT_DEFAULT_PLACEMENT) DefaultPlacement();
  if (hint & HINT_SAVE_PLACEMENT) SavePlacement();
  if (hint & HINT_FONT)
    if (AppServices* app = App()) SetFont(&app->m_lfApp);
  if (rebuild && (hint & HINT_REBUILD_PAGES)) RebuildPages();
}

void CTabbedView::ActivateTab(int32_t tab) {
  BringForward();
  // A tab of -1 keeps the selection, yet the view still comes forward.
  if (tab != -1) tabs_->SetCurSel(tab);
  currentTab_ = tabs_->GetCurSel();
  ShowCurrentPage(false);
}

void CTabbedView::FontCommand() {
  if (const std::optional<LogFont> lf = ChooseFont(logFont_, 0, DefaultViewFont(), this)) SetFont(&*lf);
}

void CTabbedView::CopyCommand() {
  CViewPane* page = CurrentPage();
  if (page && page->HasWindow()) page->Copy();
}

QRect CTabbedView::MdiClientRect() const {
  otdr::ui::ChildFrame* frame = GetParentFrame();
  if (!frame || !frame->mdiArea()) return QRect();
  return frame->mdiArea()->viewport()->rect();
}

bool CTabbedView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == watchedFrame_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
    auto* frame = static_cast<QWidget*>(watched);
    // SavePlacement falls back on this while the frame is minimised or maximised, when its own
    // geometry is not the normal one.
    if (!frame->isMinimized() && !frame->isMaximized()) lastNormal_ = frame->geometry();
  }
  return false;
}

void CTabbedView::SavePlacement() {
  otdr::ui::ChildFrame* frame = GetParentFrame();
  if (!frame) return;
  Profile& profile = Profile::App();
  const bool minimised = frame->isMinimized();
  // A minimised frame can still carry the maximised flag; both values are then 1, and PlaceFrame
  // sets both states again.
  const bool maximised = frame->isMaximized() ||
                         (minimised && (frame->windowState() & Qt::WindowMaximized));
  QRect normal = (!minimised && !frame->isMaximized()) ? frame->geometry() : lastNormal_;
  if (!normal.isValid()) normal = frame->geometry();
  profile.WriteInt(section_, "Icon", minimised ? 1 : 0);
  profile.WriteInt(section_, "Max", maximised ? 1 : 0);
  // Right and bottom are written as left + width and top + height, because QRect::right() is one
  // less. A frame at 402,89 of size 200 by 89 gives "0402 0089 0602 0178".
  profile.WriteString(section_, "Rect",
                      Format("%04d %04d %04d %04d", normal.left(), normal.top(),
                             normal.left() + normal.width(), normal.top() + normal.height()));
}

void CTabbedView::RestorePlacement() {
  Profile& profile = Profile::App();
  const std::string rect = profile.GetString(section_, "Rect", "0402 0089 0602 0178");
  QRect normal;
  if (!rect.empty()) {
    auto at = [&rect](size_t i) { return i < rect.size() ? AToI(std::string_view(rect).substr(i)) : 0; };
    // Numbers are read at the fixed offsets 0, 5, 10 and 15, which fits four characters and a
    // space each. The default text gives 402,89 and a size of 602 - 402 = 200 by 178 - 89 = 89.
    normal = QRect(QPoint(at(0), at(5)), QSize(at(10) - at(0), at(15) - at(5)));
  }
  PlaceFrame(normal, profile.GetInt(section_, "Icon", 0) != 0, profile.GetInt(section_, "Max", 0) != 0);
}

void CTabbedView::PlaceFrame(const QRect& normal, bool minimised, bool maximised) {
  otdr::ui::ChildFrame* frame = GetParentFrame();
  if (!frame) return;
  if (!watchedFrame_) {
    watchedFrame_ = frame;
    frame->installEventFilter(this);
  }
  // The frame goes back to normal first, so the rectangle set next is the normal one.
  if (frame->isMinimized() || frame->isMaximized()) frame->showNormal();
  if (normal.isValid() && !normal.isEmpty()) {
    frame->setGeometry(normal);
    lastNormal_ = normal;
  }
  if (minimised) {
    frame->setWindowState((maximised ? Qt::WindowMaximized : Qt::WindowNoState) | Qt::WindowMinimized);
  } else if (maximised) {
    frame->showMaximized();
  }
}

// ---- views of shown trace files ----------------------------------------------------------------

int CShownTracesView::GetTraceFileCount() const {
  PruneVanished();
  return static_cast<int>(shown_.size());
}

bool CShownTracesView::Lists(const CKLFile* file) const {
  PruneVanished();
  return std::find(shown_.begin(), shown_.end(), file) != shown_.end();
}

CKLFile* CShownTracesView::FirstTraceFile() const {
  PruneVanished();
  return shown_.empty() ? nullptr : shown_.front();
}

const std::deque<CKLFile*>& CShownTracesView::ShownFiles() const {
  PruneVanished();
  return shown_;
}

// Erasing first keeps a file from being listed twice. The path is copied because PruneVanished
// needs it when the file object may no longer exist.
void CShownTracesView::MoveToFront(CKLFile* file) {
  std::erase(shown_, file);
  shown_.push_front(file);
  shownPaths_[file] = file->path;
}

void CShownTracesView::Unlist(const CKLFile* file) {
  std::erase(shown_, file);
  shownPaths_.erase(file);
}

void CShownTracesView::UnlistAll() {
  shown_.clear();
  shownPaths_.clear();
}

// Compares pointers without following them, as a file in the list may already be deleted. Const
// methods run it too, hence the cast in the last line.
void CShownTracesView::PruneVanished() const {
  std::set<const CKLFile*> held;
  for (const CProject* project : AppContext::Get().openProjects)
    if (project) held.insert(project->files.begin(), project->files.end());
  // Paths are collected first and their slots dropped after the loop, since DropSlotOf may walk
  // shown_ itself.
  std::vector<std::string> vanished;
  for (auto it = shown_.begin(); it != shown_.end();) {
    if (held.count(*it)) {
      ++it;
      continue;
    }
    vanished.push_back(shownPaths_[*it]);
    shownPaths_.erase(*it);
    it = shown_.erase(it);
  }
  for (const std::string& path : vanished) const_cast<CShownTracesView*>(this)->DropSlotOf(path);
}

void CShownTracesView::OnInitialUpdate() {
  CViewBase::OnInitialUpdate();
  RestorePlacement();
  // The font must be read before the pages are built, as RebuildPages passes it to them.
  ReadFontInfo();
  RebuildPages();
}

// Windows of earlier pages are hidden but kept; the slots and tabs are started afresh.
void CShownTracesView::RebuildPages() {
  for (CViewPane*& page : slots_) {
    if (page && page->HasWindow() && page->shown) {
      page->hide();
      page->setEnabled(false);
    }
    if (page) {
      page->shown = 0;
      page->tabIndex = -1;
    }
    page = nullptr;
  }
  tabs_->DeleteAllItems();
  const std::vector<CViewPane*> pages = PagesToPlace();
  for (size_t i = 0; i < pages.size() && i < slots_.size(); ++i) slots_[i] = pages[i];
  for (CViewPane* page : slots_) {
    if (!page || !MakePageWindow(page)) continue;
    page->tabIndex = tabs_->InsertItem(tabs_->GetItemCount(), QString::fromStdString(page->caption));
    page->shown = 1;
    PlacePage(page);
    if (font_) page->SetFont(&logFont_);
  }
  currentTab_ = 0;
  ShowCurrentPage(false);
}

} // namespace kalviro
