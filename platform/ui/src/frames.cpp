/*
 * Builds a multiple-document window on QMdiArea, with child frames that each hold a view of a
 * document. DocTemplate creates the frame and view, joins them to the document and adds the frame
 * to the main window; InitialUpdateFrame must follow to fill and show it. Commands enter through
 * MainFrame::WindowProc and travel along Route, which is worked out from the active child. Title
 * changes in a document or activation changes flow back into the window captions.
 */
#include "otdr/ui/frames.h"

#include <QCloseEvent>
#include <QMdiArea>

namespace otdr::ui {

ChildFrame::ChildFrame(QWidget* parent) : QMdiSubWindow(parent) {
  setAttribute(Qt::WA_DeleteOnClose);
}

// The view's back pointer is cleared here, before the base class destructor deletes the contained
// widget.
ChildFrame::~ChildFrame() {
  if (view_) view_->frame_ = nullptr;
}

// The title is computed last because it reads the document through the view. CreateNewFrame
// therefore attaches the document before calling this.
void ChildFrame::SetView(View* view) {
  view_ = view;
  if (!view) return;
  view->frame_ = this;
  setWidget(view->Widget());
  UpdateFrameTitle();
}

Document* ChildFrame::GetActiveDocument() const { return view_ ? view_->GetDocument() : nullptr; }

// Inside an MDI area the area's window is asked, otherwise the frame's own; the result is null if
// that window is not a MainFrame.
MainFrame* ChildFrame::GetMainFrame() const {
  return qobject_cast<MainFrame*>(mdiArea() ? mdiArea()->window() : window());
}

void ChildFrame::SetViewCaption(const QString& caption) {
  viewCaption_ = caption;
  UpdateFrameTitle();
}

void ChildFrame::UpdateFrameTitle() {
  Document* doc = GetActiveDocument();
  QString docTitle = doc ? doc->GetTitle() : QString();
  if (viewCaption_.isEmpty())
    setWindowTitle(docTitle);
  else if (docTitle.isEmpty())
    setWindowTitle(viewCaption_);
  else
    setWindowTitle(viewCaption_ + " - " + docTitle);
}

// A refusal from CanCloseFrame keeps the window open. Otherwise the base class accepts the close,
// and WA_DeleteOnClose then deletes the frame.
void ChildFrame::closeEvent(QCloseEvent* event) {
  if (!CanCloseFrame()) {
    event->ignore();
    return;
  }
  QMdiSubWindow::closeEvent(event);
}

MainFrame::MainFrame(CommandTarget* app, QWidget* parent)
    : QMainWindow(parent), app_(app), mdi_(new QMdiArea(this)) {
  actions_ = new CommandActions(&router_, this);
  // The router gets a function rather than a list, so the targets follow the child that is active
  // when it asks.
  router_.SetRoute([this] { return Route(); });
  setCentralWidget(mdi_);
  connect(mdi_, &QMdiArea::subWindowActivated, this, &MainFrame::OnSubWindowActivated);
}

MainFrame::~MainFrame() {
  // The route must not reach a half-destroyed frame from a late update, nor the MDI area's
  // activation signal while the child windows close.
  router_.SetRoute(nullptr);
  disconnect(mdi_, nullptr, this, nullptr);
}

ChildFrame* MainFrame::MDIGetActive() const {
  // The current window stays current while the application is not active.
  return qobject_cast<ChildFrame*>(mdi_->currentSubWindow());
}

void MainFrame::MDIActivate(ChildFrame* frame) {
  if (!frame) return;
  if (frame->isMinimized()) frame->showNormal();
  mdi_->setActiveSubWindow(frame);
}

std::vector<ChildFrame*> MainFrame::ChildFrames() const {
  std::vector<ChildFrame*> frames;
  for (QMdiSubWindow* w : mdi_->subWindowList(QMdiArea::CreationOrder))
    if (auto* c = qobject_cast<ChildFrame*>(w)) frames.push_back(c);
  return frames;
}

// Targets run from the innermost to the outermost: view, document, child frame, main frame,
// application. Absent ones are left out, so the list holds no null pointers.
std::vector<CommandTarget*> MainFrame::Route() const {
  std::vector<CommandTarget*> route;
  if (ChildFrame* child = MDIGetActive()) {
    if (View* view = child->GetActiveView()) {
      route.push_back(view);
      if (Document* doc = view->GetDocument()) route.push_back(doc);
    }
    route.push_back(child);
  }
  route.push_back(const_cast<MainFrame*>(this));
  if (app_) route.push_back(app_);
  return route;
}

intptr_t MainFrame::WindowProc(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  if (msg == WM_COMMAND) {
    // The command id is the low 16 bits of wParam: 0x10064 runs command 0x64.
    bool done = router_.Execute(static_cast<uint32_t>(wParam & 0xFFFF));
    // Queued, so the widgets refresh after control is back in the event loop and show the state
    // the command left behind.
    QMetaObject::invokeMethod(actions_, &CommandActions::UpdateIdleWidgets, Qt::QueuedConnection);
    return done ? 0 : 1;
  }
  return OnMessage(msg, wParam, lParam);
}

void MainFrame::SetFrameTitle(const QString& title) {
  frameTitle_ = title;
  UpdateFrameTitle();
}

void MainFrame::UpdateFrameTitle() {
  QString caption = frameTitle_;
  ChildFrame* child = MDIGetActive();
  Document* doc = child ? child->GetActiveDocument() : nullptr;
  if (doc && !doc->GetTitle().isEmpty()) caption += " - " + doc->GetTitle();
  setWindowTitle(AdjustCaption(caption));
}

void MainFrame::WatchDocument(Document* doc) {
  if (!doc) return;
  // The document may outlive this frame, so the callback holds a guarded pointer. A document has
  // one such callback: watching it from a second frame replaces the first.
  QPointer<MainFrame> self(this);
  doc->onTitleChanged = [self] {
    if (!self) return;
    for (ChildFrame* c : self->ChildFrames()) c->UpdateFrameTitle();
    self->UpdateFrameTitle();
  };
}

void MainFrame::OnSubWindowActivated(QMdiSubWindow* window) {
  auto* now = qobject_cast<ChildFrame*>(window);
  if (!now) return;  // the application lost the activation: the current child stays
  // The same child can be reported again after the application regains the focus; views are told
  // only about real changes.
  if (now == lastActive_) return;
  ChildFrame* before = lastActive_;
  lastActive_ = now;
  // The old view and frame are told before the new ones, so two views are never both active in
  // between.
  if (before) {
    if (View* v = before->GetActiveView()) v->OnActivateView(false);
    before->OnMDIActivate(false);
  }
  if (View* v = now->GetActiveView()) v->OnActivateView(true);
  UpdateFrameTitle();
  now->OnMDIActivate(true);
}

DocTemplate::DocTemplate(FrameFactory frames, ViewFactory views)
    : frames_(std::move(frames)), views_(std::move(views)) {}

ChildFrame* DocTemplate::CreateNewFrame(Document* doc, MainFrame* main) const {
  if (!main || !frames_ || !views_) return nullptr;
  ChildFrame* frame = frames_();
  if (!frame) return nullptr;
  View* view = views_();
  if (!view) {
    // The frame has no owner until addSubWindow, so it must be deleted here by hand.
    delete frame;
    return nullptr;
  }
  if (doc) doc->AddView(view);
  frame->SetView(view);
  main->MdiArea()->addSubWindow(frame);
  return frame;
}

void DocTemplate::InitialUpdateFrame(ChildFrame* frame, Document* doc, bool visible) const {
  if (!frame) return;
  // The view is initialised before the frame is shown, so its first paint already has its data.
  if (View* v = frame->GetActiveView()) v->OnInitialUpdate();
  frame->UpdateFrameTitle();
  if (visible) {
    frame->show();
    if (MainFrame* main = frame->GetMainFrame()) main->MDIActivate(frame);
  }
}

}  // namespace otdr::ui
