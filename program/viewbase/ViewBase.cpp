/*
 * Enters each view in the application's slot for its kind and takes it out again on destruction,
 * then answers the document's updates. An update carries two separate bit sets: the hint can ask
 * for the default placement, and the activation bits are tested against the view's own mask before
 * its frame is brought forward. Captions, masks and rectangles are all chosen by the kind given at
 * construction.
 */
#include "viewbase/ViewBase.h"

#include <QMdiArea>

#include <algorithm>

#include "otdr/ui/frames.h"
#include "model/KLFile.h"
#include "model/Project.h"
#include "base/PathUtil.h"
#include "base/Prompts.h"
#include "base/StrUtil.h"
#include "base/StringTable.h"
#include "services/AppServices.h"
#include "services/DocumentState.h"
#include "viewbase/ViewHints.h"

namespace kalviro {
namespace {

struct ViewSlot {
  CViewBase** pointer;
  bool* exists;
};

// Answers addresses inside the application object, so writing through the slot changes its
// members. The constructor and destructor use the pointers unchecked, so a new kind needs its case
// here.
ViewSlot SlotOf(AppServices* app, ViewKind kind) {
  switch (kind) {
    case ViewKind::Project: return {&app->m_pProjectView, &app->m_bProjectViewExists};
    case ViewKind::Graph: return {&app->m_pGraphView, &app->m_bGraphViewExists};
    case ViewKind::Table: return {&app->m_pTabView, &app->m_bTableViewExists};
    case ViewKind::MiscA: return {&app->m_pMiscViewA, &app->m_bMiscViewAExists};
    case ViewKind::MiscB: return {&app->m_pMiscViewB, &app->m_bMiscViewBExists};
  }
  return {nullptr, nullptr};
}

} // namespace

CViewBase::CViewBase(ViewKind kind) : kind_(kind) {
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, pal.color(QPalette::Base));
  setPalette(pal);
  setMinimumSize(120, 80);
  if (AppServices* app = AppServices::Get()) {
    ViewSlot slot = SlotOf(app, kind);
    *slot.pointer = this;
    *slot.exists = true;
  }
}

CViewBase::~CViewBase() {
  if (AppServices* app = AppServices::Get()) {
    ViewSlot slot = SlotOf(app, kind_);
    // A newer view of the same kind may hold the slot by now; its entry must survive the end of
    // the older one.
    if (*slot.pointer == this) {
      *slot.pointer = nullptr;
      *slot.exists = false;
    }
  }
}

DocumentState* CViewBase::GetDoc() const { return static_cast<DocumentState*>(GetDocument()); }

QString CViewBase::Caption() const {
  switch (kind_) {
    case ViewKind::Project: return QString::fromStdString(LoadStr(123));
    case ViewKind::Graph: return QStringLiteral("Exibição de gráfico");
    case ViewKind::Table: return QStringLiteral("Exibição de tabela");
    case ViewKind::MiscA: return QStringLiteral("Exibição variada A");
    case ViewKind::MiscB: return QStringLiteral("Exibição variada B");
  }
  return QString();
}

uint32_t CViewBase::ActivationMask() const {
  switch (kind_) {
    case ViewKind::Project: return ACTIVATE_PROJECT_VIEW;
    case ViewKind::Graph: return ACTIVATE_GRAPH_TRACE | ACTIVATE_GRAPH_FM | ACTIVATE_GRAPH_PM;
    // Nine page bits, 0x1FF * 0x10 = 0x1FF0 for pages 0 to 8. The duplicates page lies outside
    // that run and is added by itself.
    case ViewKind::Table: return (0x1FFu * ACTIVATE_TABLE_FIRST) | ACTIVATE_TABLE_DUPLICATES;
    // Five bits, 0x2000 to 0x20000; the mask of misc view B starts at the next bit, 0x40000, so
    // the two never overlap.
    case ViewKind::MiscA: return 0x1Fu * ACTIVATE_MISC_A_FIRST;
    case ViewKind::MiscB: return 0x1Fu * ACTIVATE_MISC_B_FIRST;
  }
  return 0;
}

void CViewBase::OnInitialUpdate() {
  if (otdr::ui::ChildFrame* frame = GetParentFrame()) frame->SetViewCaption(Caption());
}

void CViewBase::OnUpdate(otdr::ui::View*, uint32_t hint, uint32_t activate) {
  if (hint & HINT_DEFAULT_PLACEMENT) DefaultPlacement();
  // Tested after the placement, so one update can do both and the activated frame is already in
  // its place.
  if (activate & ActivationMask()) BringForward();
}

void CViewBase::BringForward() {
  otdr::ui::ChildFrame* frame = GetParentFrame();
  if (!frame) return;
  if (otdr::ui::MainFrame* main = frame->GetMainFrame()) {
    if (frame->isMinimized() || frame->isMaximized()) frame->showNormal();
    main->MDIActivate(frame);
  }
}

void CViewBase::DefaultPlacement() {
  otdr::ui::ChildFrame* frame = GetParentFrame();
  if (!frame || !frame->mdiArea()) return;
  // Project tree on the left (300 pixels wide, as the project view places itself), the graph
  // above, table and the two misc views below.
  const QRect area = frame->mdiArea()->viewport()->rect();
  const int w = area.width(), h = area.height();
  // An area of 1000 x 600 gives left 300 and top 348; the table is then 350 wide and each misc
  // view 175. Below a width of 600 the project view takes half.
  const int left = std::min(300, w / 2), top = h * 58 / 100;
  QRect place;
  switch (kind_) {
    case ViewKind::Project: place = QRect(0, 0, left, h); break;
    case ViewKind::Graph: place = QRect(left, 0, w - left, top); break;
    case ViewKind::Table: place = QRect(left, top, (w - left) * 50 / 100, h - top); break;
    case ViewKind::MiscA:
      place = QRect(left + (w - left) * 50 / 100, top, (w - left) * 25 / 100, h - top);
      break;
    case ViewKind::MiscB:
      // Takes the width that remains instead of another 25 percent, so rounding leaves no gap at
      // the right edge.
      place = QRect(left + (w - left) * 75 / 100, top, w - left - (w - left) * 75 / 100, h - top);
      break;
  }
  // Restored first, so that the rectangle is given to a frame in its normal state.
  if (frame->isMinimized() || frame->isMaximized()) frame->showNormal();
  frame->setGeometry(place);
}

} // namespace kalviro
