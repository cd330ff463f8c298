// The document: its views and hints, view activation, the title, the window layout and the
// way a path becomes a project or a trace.
#include <QFile>
#include <QMdiArea>
#include <QToolBar>

#include "tests/app/AppFixture.h"
#include "model/KLFile.h"
#include "model/Project.h"
#include "base/StringTable.h"
#include "app/ChildFrame.h"
#include "base/CommandIds.h"
#include "app/MainFrame.h"
#include "app/OtdrDoc.h"
#include "viewbase/ViewHints.h"
#include "viewbase/ViewBase.h"

using namespace kalviro;
using otdr::ui::ChildFrame;

using AppDocument = AppFixture;

namespace {
// Drives the started program through its document, command router and window messages, then reads
// back the state these share: the view pointers and exists flags on app, the frames' geometry, the
// title and the profile. Each test calls Start() first, since all it checks hangs off the started
// app. FrameOf leads from a view pointer to the child frame that is moved, activated or deleted,
// and gives null for a null view. Deleting such a frame is how a test takes a view away before an
// activation or a command makes it again.
ChildFrame* FrameOf(CViewBase* v) { return v ? v->GetParentFrame() : nullptr; }
}  // namespace

TEST_F(AppDocument, TheFiveViewsAreAttachedInOrderAndHintsActSynchronously) {
  ASSERT_TRUE(Start());
  COtdrDoc* doc = app->Document();
  std::vector<ViewKind> kinds;
  // The cast is unchecked: it relies on each view attached to this document being a CViewBase.
  for (otdr::ui::View* v : doc->Views()) kinds.push_back(static_cast<CViewBase*>(v)->Kind());
  EXPECT_EQ(kinds, (std::vector<ViewKind>{ViewKind::Project, ViewKind::Graph, ViewKind::Table,
                                          ViewKind::MiscA, ViewKind::MiscB}));

  // The arrange command's hint has moved every frame when the call returns.
  for (ChildFrame* f : app->MainFrame()->ChildFrames()) f->setGeometry(0, 0, 50, 50);
  // Nothing is pumped between this call and the checks, so a layout put off to a queued event
  // would still show the 50 by 50 frames and fail.
  doc->UpdateAllViews(nullptr, HINT_DEFAULT_PLACEMENT, 0);
  const QRect project = FrameOf(app->m_pProjectView)->geometry();
  const QRect graph = FrameOf(app->m_pGraphView)->geometry();
  EXPECT_EQ(project.topLeft(), QPoint(0, 0));
  EXPECT_GT(project.height(), 100);
  // QRect::right() is left + width - 1. A project frame 200 wide at x 0 has right() 199, so the
  // graph must start at 200, with neither gap nor overlap.
  EXPECT_EQ(graph.left(), project.right() + 1);

  // An activation bit brings its view forward; hint value 0 moves nothing.
  doc->UpdateAllViews(nullptr, 0, ACTIVATE_TABLE_FIRST << 2);
  EXPECT_EQ(app->MainFrame()->MDIGetActive(), FrameOf(app->m_pTabView));
  // The shift picks the view: the table's activation value sits 2 bits up in the hint, that of the
  // MiscB view 4 bits up.
  doc->UpdateAllViews(nullptr, 0, ACTIVATE_MISC_B_FIRST << 4);
  EXPECT_EQ(app->MainFrame()->MDIGetActive(), FrameOf(app->m_pMiscViewB));
  EXPECT_EQ(FrameOf(app->m_pProjectView)->geometry(), project);
}

TEST_F(AppDocument, ActivationRecreatesMissingViews) {
  ASSERT_TRUE(Start());
  COtdrDoc* doc = app->Document();
  // Deleting the frame takes the view with it, which close() would refuse to do. The flag and the
  // pointer must be reset by the time delete returns, as no events run in between.
  delete FrameOf(app->m_pGraphView);
  EXPECT_FALSE(app->m_bGraphViewExists);
  EXPECT_EQ(app->m_pGraphView, nullptr);
  doc->ActivateGraphView(1);  // made again, no page chosen
  ASSERT_TRUE(app->m_bGraphViewExists);
  // A view made again goes to the end of the list, not back to its second place, so a position in
  // Views() does not identify a view for good.
  EXPECT_EQ(doc->Views().back(), app->m_pGraphView);

  ChildFrame* before = app->MainFrame()->MDIGetActive();
  doc->ActivateTableView(127);  // exists, unknown page: nothing
  EXPECT_EQ(app->MainFrame()->MDIGetActive(), before);

  delete FrameOf(app->m_pMiscViewA);
  delete FrameOf(app->m_pMiscViewB);
  ASSERT_FALSE(app->m_bMiscViewAExists || app->m_bMiscViewBExists);
  doc->ActivateMiscView(false, 0);
  EXPECT_TRUE(app->m_bMiscViewBExists);
  EXPECT_FALSE(app->m_bMiscViewAExists);
  // The graph frame is back by now, so the count is 5, less the two deleted, plus MiscB made
  // again: 4.
  EXPECT_EQ(app->MainFrame()->ChildFrames().size(), 4u);
}

TEST_F(AppDocument, WindowMenuItemsFollowTheViewsAndPages) {
  ASSERT_TRUE(Start());
  otdr::ui::CommandRouter& r = app->MainFrame()->Router();
  EXPECT_TRUE(r.Update(cmd::kActivateProjectView).enabled());
  // A page's item follows the page: the fibre microscope's table page is not placed without
  // its module.
  EXPECT_TRUE(r.Update(cmd::kActivateGraphFirst).enabled());
  EXPECT_TRUE(r.Update(cmd::kActivateTableFirst + 6).enabled());
  EXPECT_FALSE(r.Update(cmd::kActivateTableFirst + 7).enabled());
  EXPECT_TRUE(r.Update(cmd::kActivateMiscBFirst + 4).enabled());
  delete FrameOf(app->m_pProjectView);
  EXPECT_FALSE(r.Update(cmd::kActivateProjectView).enabled());
  // Update has just reported this command as disabled, yet Execute with false as its second
  // argument runs it, and that brings the missing view back.
  EXPECT_TRUE(r.Execute(cmd::kActivateProjectView, false));
  EXPECT_TRUE(app->m_bProjectViewExists);

  // A command whose handler is not built is greyed, never run.
  for (uint32_t id : {cmd::kContextHelp, cmd::kHelpUsing})
    EXPECT_FALSE(r.Update(id).enabled()) << id;
  EXPECT_TRUE(r.Update(cmd::kAppExit).enabled());
  EXPECT_TRUE(r.Update(cmd::kNewProject).enabled());

  EXPECT_EQ(r.Update(cmd::kJumpToEvent).checked(), 0);
  r.Execute(cmd::kJumpToEvent);
  EXPECT_EQ(r.Update(cmd::kJumpToEvent).checked(), 1);
  EXPECT_EQ(r.Update(cmd::kViewToolBar).checked(), 1);
  r.Execute(cmd::kViewToolBar);
  EXPECT_FALSE(app->MainFrame()->MainToolBar()->isVisible());
  EXPECT_EQ(r.Update(cmd::kViewToolBar).checked(), 0);
}

TEST_F(AppDocument, APostedCommandRunsAfterTheCurrentOneASentOneBeforeItReturns) {
  ASSERT_TRUE(Start());
  std::vector<std::string> log;
  const otdr::ui::Hwnd main = app->MainFrame()->hwnd();
  // The handlers sit on the document while the messages go to the main window, so the test also
  // needs the frame to route WM_COMMAND on to its document.
  app->m_pDoc->OnCommand(40001, [&] { log.push_back("posted"); });
  app->m_pDoc->OnCommand(40002, [&] { log.push_back("sent"); });
  app->m_pDoc->OnCommand(40000, [&] {
    // Posted first but logged last: 40001 waits in the queue until Pump(), while 40002 runs nested
    // inside this handler, before "returns" is logged.
    otdr::ui::PostMessage(main, otdr::ui::WM_COMMAND, 40001, 0);
    otdr::ui::SendMessage(main, otdr::ui::WM_COMMAND, 40002, 0);
    log.push_back("returns");
  });
  otdr::ui::SendMessage(main, otdr::ui::WM_COMMAND, 40000, 0);
  EXPECT_EQ(log, (std::vector<std::string>{"sent", "returns"}));
  Pump();
  EXPECT_EQ(log, (std::vector<std::string>{"sent", "returns", "posted"}));
}

TEST_F(AppDocument, TitleNamesTheActiveProjectAndTheCurrentTrace) {
  ASSERT_TRUE(Start());
  COtdrDoc* doc = app->Document();
  CProject* p = app->GetActiveProject();
  auto* f = new CKLFile;
  f->label = "rota.sor";
  f->owner = p;
  p->files.push_back(f);
  app->SetCurrentTrace(f);
  const std::string name = LoadStr(IDS_DEFAULT_PROJECT);
  EXPECT_EQ(doc->GetTitle().toStdString(), "[" + name + "] - (rota.sor)");
  p->SetModified(true);
  f->SetModified(true);
  // Setting the flags is followed by an explicit UpdateTitle(), whereas SetCurrentTrace(f) above
  // renewed the title by itself. Each flag adds " *" to its own part of the title.
  doc->UpdateTitle();
  EXPECT_EQ(doc->GetTitle().toStdString(), "[" + name + " *] - (rota.sor *)");
  EXPECT_TRUE(app->MainFrame()->windowTitle().endsWith(doc->GetTitle()));
  // No current trace: the title stays as it was until the next change.
  EXPECT_EQ(app->SetCurrentTrace(nullptr), nullptr);
  EXPECT_EQ(doc->GetTitle().toStdString(), "[" + name + " *] - (rota.sor *)");
  doc->UpdateTitle();
  EXPECT_EQ(doc->GetTitle().toStdString(), "[" + name + " *] - " + LoadStr(130));
  f->SetModified(false);
  p->SetModified(false);
}

TEST_F(AppDocument, APathIsAProjectByItsExtensionOnly) {
  ASSERT_TRUE(Start());
  struct Case {
    const char* name;
    bool trace;  // taken as a trace file: its load is tried (and fails here: message 301)
  } cases[] = {{"proj.PRV", false}, {"proj.Prv", false}, {"semponto", true},
               {"a.prv.sor", true}, {"fibra.", true},    {"x.trc", true}};
  for (const Case& c : cases) {
    const QString path = Folder() + "/" + c.name;
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a trace, not a project");
    f.close();
    // Boxes left from the case before would let a 301 of that case count as a load tried in this
    // one.
    prompts.boxes.clear();
    app->Document()->OnOpenDocument(path.toStdString());
    // Message 301 as the last box is the sign that the path went the trace way. Only the last
    // extension counts: "a.prv.sor" is a trace, and so is a name with no extension or a bare final
    // dot.
    const bool loadTried = !prompts.boxes.empty() && prompts.boxes.back().stringId == 301;
    EXPECT_EQ(loadTried, c.trace) << c.name;
  }
  EXPECT_TRUE(app->GetActiveProject()->files.empty());
}

TEST_F(AppDocument, SavePositionsWritesTheLayout) {
  ASSERT_TRUE(Start());
  app->MainFrame()->showNormal();
  app->MainFrame()->setGeometry(30, 40, 700, 500);
  app->MainFrame()->Router().Execute(cmd::kSavePositions);
  Profile& p = profile();
  // The default of -1 tells a key that was never written from a stored 0.
  EXPECT_EQ(p.GetInt("Windows", "TabView", -1), 1);
  EXPECT_EQ(p.GetInt("Mainframe", "Icon", -1), 0);
  EXPECT_EQ(p.GetInt("Mainframe", "Max", -1), 0);
  // The four numbers are left, top, right and bottom, padded to four digits. Right and bottom are
  // exclusive: 30 + 700 = 730 and 40 + 500 = 540, one more than QRect::right() and bottom() give.
  EXPECT_EQ(p.GetString("Mainframe", "Rect", ""), "0030 0040 0730 0540");
  EXPECT_EQ(p.GetInt("Mainframe", "Toolbar", -1), 1);
  EXPECT_EQ(p.GetInt("Mainframe", "Statusbar", -1), 1);
  EXPECT_EQ(p.GetInt("Mainframe", "WindowPosSaved", -1), 1);
  Stop();
  // The next start restores the rectangle and does not arrange the windows.
  ASSERT_TRUE(Start());
  EXPECT_EQ(app->MainFrame()->geometry(), QRect(30, 40, 700, 500));
}

TEST_F(AppDocument, CommunicationBusyLocksInputWithoutDisablingTheWindow) {
  ASSERT_TRUE(Start());
  CMainFrame* main = app->Frame();
  app->SetCommBusy(true);
  EXPECT_TRUE(main->IsBusy());
  EXPECT_TRUE(main->isEnabled());
  app->SetCommBusy(false);
  EXPECT_FALSE(main->IsBusy());
  // A modal settings dialog of the instrument keeps the frame as it is.
  app->m_bModalSettingsDlg = true;
  app->SetCommBusy(true);
  // The frame's lock and the app's flag can differ: the flag follows the call even while the
  // dialog holds the lock back.
  EXPECT_FALSE(main->IsBusy());
  EXPECT_TRUE(app->m_bCommBusy);
}

TEST_F(AppDocument, MacroBendingGridRefreshCommands) {
  ASSERT_TRUE(Start());
  otdr::ui::CommandRouter& r = app->MainFrame()->Router();
  EXPECT_EQ(r.Update(cmd::kMacroBendAlways).checked(), 1);
  EXPECT_FALSE(r.Update(cmd::kMacroBendRefresh).enabled());  // nothing outdated yet
  r.Execute(cmd::kMacroBendAlways);
  EXPECT_FALSE(app->m_bAlwaysUpdateMacroBending);
  EXPECT_FALSE(app->m_bMacroBendingUpdate);  // switched off: no refresh asked
  r.Execute(cmd::kMacroBendAlways);
  EXPECT_TRUE(app->m_bAlwaysUpdateMacroBending);
  // Switching the setting on asks for a refresh at once, although the test has not yet marked the
  // grid as outdated.
  EXPECT_TRUE(app->m_bMacroBendingUpdate);
  app->m_bMacroBendingOutdated = true;
  EXPECT_TRUE(r.Update(cmd::kMacroBendRefresh).enabled());
}
