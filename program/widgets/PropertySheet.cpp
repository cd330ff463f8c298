/*
 * Runs a set of pages inside one dialog, as tabs or as wizard steps. Tab clicks, wizard buttons
 * and the first display all go through SetActivePage, which asks the old page to let go, builds
 * the new one on first use, shows it and then asks whether it accepts. active_ is the index that
 * tab bar, stack and heading follow, and syncingTabs_ marks tab changes the sheet makes itself.
 * Pages have to be added before the dialog initialises, because OnInitDialog fails on an empty
 * sheet.
 */
#include "widgets/PropertySheet.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include "base/StringTable.h"
#include "widgets/DialogUtil.h"

namespace kalviro {

CPropertyPage::CPropertyPage(int dialogId, const QString& caption)
    : dialogId_(dialogId), caption_(caption) {
  setObjectName(QString::number(dialogId));
}

CPropertyPage::~CPropertyPage() = default;

bool CPropertyPage::Create() {
  // A later call neither rebuilds the controls nor runs OnInitDialog again.
  if (created_) return true;
  BuildControls();
  StripLabelMnemonics(this);
  created_ = true;
  return OnInitDialog();
}

CPropertySheet::CPropertySheet(const QString& caption, QWidget* parent, bool wizard)
    : otdr::ui::Dialog(parent), wizard_(wizard) {
  setWindowTitle(caption);
  auto* layout = new QVBoxLayout(this);
  heading_ = new QLabel(this);
  QFont f = heading_->font();
  f.setBold(true);
  heading_->setFont(f);
  heading_->setVisible(wizard);
  layout->addWidget(heading_);
  tabs_ = new QTabBar(this);
  tabs_->setUsesScrollButtons(false);
  tabs_->setVisible(!wizard);
  layout->addWidget(tabs_);
  stack_ = new QStackedWidget(this);
  layout->addWidget(stack_, 1);
  if (wizard) {
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);
  }
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  back_ = new QPushButton(QString::fromUtf8("< &Voltar"), this);
  next_ = new QPushButton(QString::fromUtf8("&Avançar >"), this);
  finish_ = new QPushButton(QString::fromUtf8("Concluir"), this);
  ok_ = new QPushButton(QStringLiteral("OK"), this);
  cancel_ = new QPushButton(QStringLiteral("Cancelar"), this);
  for (QPushButton* b : {back_, next_, finish_, ok_, cancel_}) {
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  back_->setVisible(wizard);
  next_->setVisible(wizard);
  finish_->setVisible(false);
  ok_->setVisible(!wizard);
  ok_->setDefault(!wizard);
  layout->addLayout(buttons);
  connect(back_, &QPushButton::clicked, this, [this] { Back(); });
  connect(next_, &QPushButton::clicked, this, [this] { Next(); });
  connect(finish_, &QPushButton::clicked, this, [this] { Finish(); });
  connect(ok_, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { OnCancel(); });
  connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
    // The signal also comes for changes made by AddPage and ShowPage; only a change to a page that
    // is not yet active goes on.
    if (syncingTabs_ || index == active_) return;
    if (!SetActivePage(index)) {
      syncingTabs_ = true;
      // The tab bar has already moved when a page refuses, so it is set back to the page still
      // active.
      tabs_->setCurrentIndex(active_);
      syncingTabs_ = false;
    }
  });
}

CPropertySheet::~CPropertySheet() {
  // The pages are the caller's: take them out before the widgets go.
  for (CPropertyPage* p : pages_) {
    if (!p) continue;
    p->sheet_ = nullptr;
    stack_->removeWidget(p);
    // removeWidget leaves the page a child of the stack, so without this the stack would delete a
    // page the caller owns.
    p->setParent(nullptr);
  }
}

void CPropertySheet::AddPage(CPropertyPage* page) {
  page->sheet_ = this;
  pages_.push_back(page);
  stack_->addWidget(page);
  // The first tab added becomes current at once and signals it; the flag keeps that from showing
  // the page before the dialog initialises.
  syncingTabs_ = true;
  tabs_->addTab(page->Title());
  syncingTabs_ = false;
  // A page destroyed early leaves a null entry instead of shortening the list, so the indices of
  // the other pages still match their tabs.
  connect(page, &QObject::destroyed, this, [this, page] {
    for (CPropertyPage*& p : pages_)
      if (p == page) p = nullptr;
  });
}

CPropertyPage* CPropertySheet::GetPage(int index) const {
  return index >= 0 && index < GetPageCount() ? pages_[static_cast<size_t>(index)] : nullptr;
}

int CPropertySheet::PageIndexOf(int dialogId) const {
  for (int i = 0; i < GetPageCount(); ++i)
    if (pages_[static_cast<size_t>(i)] && pages_[static_cast<size_t>(i)]->DialogId() == dialogId)
      return i;
  return -1;
}

void CPropertySheet::ShowPage(int index) {
  CPropertyPage* page = GetPage(index);
  // Needs an index with a live page behind it.
  active_ = index;
  stack_->setCurrentWidget(page);
  heading_->setText(page->Title());
  syncingTabs_ = true;
  // Read again at each showing, so a title set after AddPage reaches the tab here.
  tabs_->setTabText(index, page->Title());
  tabs_->setCurrentIndex(index);
  syncingTabs_ = false;
}

bool CPropertySheet::SetActivePage(int index) {
  CPropertyPage* page = GetPage(index);
  if (!page) return false;
  // Selecting the active page again skips OnKillActive but still runs OnSetActive.
  if (CPropertyPage* current = GetActivePage(); current && index != active_) {
    if (!current->OnKillActive()) return false;
  }
  if (!page->IsCreated() && !page->Create()) return false;
  const int previous = active_;
  // Shown before OnSetActive, so that GetActivePage already returns this page while it runs.
  ShowPage(index);
  if (!page->OnSetActive()) {
    // The earlier page comes back without its own OnSetActive being run again.
    if (previous >= 0 && previous != index) ShowPage(previous);
    return false;
  }
  return true;
}

void CPropertySheet::SetWizardButtons(unsigned flags) {
  // The flags are the full state, not a change: PSWIZB_BACK | PSWIZB_FINISH (5) enables Back and
  // puts an enabled Finish in the place of Next, PSWIZB_BACK | PSWIZB_DISABLEDFINISH (9) shows
  // Finish disabled.
  wizardButtons_ = flags;
  if (!wizard_) return;
  back_->setEnabled(flags & PSWIZB_BACK);
  const bool finish = flags & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH);
  next_->setVisible(!finish);
  next_->setEnabled(flags & PSWIZB_NEXT);
  finish_->setVisible(finish);
  finish_->setEnabled(flags & PSWIZB_FINISH);
  (finish ? finish_ : next_)->setDefault(true);
}

QPushButton* CPropertySheet::Button(SheetButton button) const {
  switch (button) {
    case PSBTN_BACK: return back_;
    case PSBTN_NEXT: return next_;
    case PSBTN_FINISH: return finish_;
    case PSBTN_OK: return ok_;
    case PSBTN_CANCEL: return cancel_;
  }
  return nullptr;
}

bool CPropertySheet::PressButton(SheetButton button) {
  QPushButton* b = Button(button);
  if (!b || b->isHidden() || !b->isEnabled()) return false;
  b->click();
  return true;
}

bool CPropertySheet::OnInitDialog() {
  if (pages_.empty()) return false;
  resize(sizeHint().expandedTo(QSize(480, 360)));
  return SetActivePage(0);
}

void CPropertySheet::Back() {
  CPropertyPage* page = GetActivePage();
  if (!page) return;
  const int target = page->OnWizardBack();
  if (target < 0) return;
  // From page 2 a target of 0 leads to page 1. From page 0 it gives -1, as does an unknown dialog
  // id, and the page stays.
  const int index = target == 0 ? active_ - 1 : PageIndexOf(target);
  if (index >= 0) SetActivePage(index);
}

void CPropertySheet::Next() {
  CPropertyPage* page = GetActivePage();
  if (!page) return;
  const int target = page->OnWizardNext();
  if (target < 0) return;
  const int index = target == 0 ? active_ + 1 : PageIndexOf(target);
  // On the last page active_ + 1 equals the page count, so Next does nothing there.
  if (index >= 0 && index < GetPageCount()) SetActivePage(index);
}

void CPropertySheet::Finish() {
  CPropertyPage* page = GetActivePage();
  if (!page || !page->OnWizardFinish()) return;
  EndDialog(otdr::ui::IDOK);
}

void CPropertySheet::OnOK() {
  if (wizard_) {
    // In a wizard OK stands for whichever forward button is visible and enabled, and does nothing
    // when neither is.
    if (finish_->isVisible() && finish_->isEnabled()) Finish();
    else if (next_->isVisible() && next_->isEnabled()) Next();
    return;
  }
  CPropertyPage* current = GetActivePage();
  // Only the active page can refuse. After that OnOK runs on the created pages in the order they
  // were added, before the dialog ends.
  if (current && !current->OnKillActive()) return;
  for (CPropertyPage* p : pages_)
    if (p && p->IsCreated()) p->OnOK();
  EndDialog(otdr::ui::IDOK);
}

void CPropertySheet::OnCancel() {
  for (CPropertyPage* p : pages_)
    if (p && p->IsCreated()) p->OnCancel();
  EndDialog(otdr::ui::IDCANCEL);
}

CWizardSheet::CWizardSheet(int captionId, QWidget* parent)
    : CPropertySheet(Q(LoadStr(captionId)), parent, true) {}

void CWizardSheet::SetPageTitle(int index) {
  // The page keeps a pointer to the array element, so later changes to PageTitles show in Title()
  // too; tab and heading take them over at the next ShowPage.
  if (CPropertyPage* page = GetPage(index)) page->SetTitle(&PageTitles[static_cast<size_t>(index)]);
}

} // namespace kalviro
