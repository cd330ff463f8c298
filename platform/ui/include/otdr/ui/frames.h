#pragma once
// The main frame (a QMainWindow around a QMdiArea), the child frames that carry one view each,
// and the document template that makes a child frame with its view for a document.
//
// Command route: the active child frame's view, that view's document, the child frame, the
// main frame, the application.

#include <QMainWindow>
#include <QMdiSubWindow>
#include <QPointer>

#include <functional>

#include "otdr/ui/commands.h"
#include "otdr/ui/document.h"
#include "otdr/ui/messages.h"

class QMdiArea;

namespace otdr::ui {

class MainFrame;

class ChildFrame : public QMdiSubWindow, public CommandTarget {
  Q_OBJECT
 public:
  explicit ChildFrame(QWidget* parent = nullptr);
  ~ChildFrame() override;

  void SetView(View* view);
  View* GetActiveView() const { return view_; }
  Document* GetActiveDocument() const;
  MainFrame* GetMainFrame() const;

  // The caption: the view's caption and the document's title.
  void SetViewCaption(const QString& caption);
  void UpdateFrameTitle();

 protected:
  // Asked before the frame closes; false keeps it open.
  virtual bool CanCloseFrame() { return true; }
  // The frame became (or stopped being) the active child.
  virtual void OnMDIActivate(bool /*active*/) {}
  void closeEvent(QCloseEvent* event) override;

 private:
  friend class MainFrame;
  View* view_ = nullptr;
  QString viewCaption_;
};

class MainFrame : public QMainWindow, public CommandTarget, public MessageWindow {
  Q_OBJECT
 public:
  // app: the last target of the command route (may be null).
  explicit MainFrame(CommandTarget* app, QWidget* parent = nullptr);
  ~MainFrame() override;

  QMdiArea* MdiArea() const { return mdi_; }
  ChildFrame* MDIGetActive() const;
  void MDIActivate(ChildFrame* frame);
  std::vector<ChildFrame*> ChildFrames() const;

  CommandRouter& Router() { return router_; }
  CommandActions& Actions() { return *actions_; }
  std::vector<CommandTarget*> Route() const;

  // WM_COMMAND runs the command (when its update rule enables it); other messages go to
  // OnMessage.
  intptr_t WindowProc(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;

  // The caption: the frame title, then " - " and the active document's title.
  void SetFrameTitle(const QString& title);
  void UpdateFrameTitle();
  // Keeps the captions of the frames on the document's title.
  void WatchDocument(Document* doc);

 protected:
  virtual intptr_t OnMessage(uint32_t /*msg*/, uintptr_t /*wParam*/, intptr_t /*lParam*/) { return 0; }
  // Last say on a caption before it is shown.
  virtual QString AdjustCaption(const QString& caption) const { return caption; }

 private:
  void OnSubWindowActivated(QMdiSubWindow* window);
  CommandTarget* app_;
  QMdiArea* mdi_;
  CommandRouter router_;
  CommandActions* actions_;
  QString frameTitle_;
  QPointer<ChildFrame> lastActive_;
};

// Makes child frames with their views for a document.
class DocTemplate {
 public:
  using FrameFactory = std::function<ChildFrame*()>;
  using ViewFactory = std::function<View*()>;
  DocTemplate(FrameFactory frames, ViewFactory views);

  // The new frame holds a new view attached to doc; null when either could not be made.
  ChildFrame* CreateNewFrame(Document* doc, MainFrame* main) const;
  // The view's first refresh; with visible, shows and activates the frame.
  void InitialUpdateFrame(ChildFrame* frame, Document* doc, bool visible = true) const;

 private:
  FrameFactory frames_;
  ViewFactory views_;
};

}  // namespace otdr::ui
