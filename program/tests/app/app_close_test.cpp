// Closing the program with changes asks before it discards them; view windows close only
// with the main window.
#include "tests/app/AppFixture.h"
#include "model/KLFile.h"
#include "model/Project.h"
#include "base/CommandIds.h"
#include "app/MainFrame.h"
#include "viewbase/ViewBase.h"

using namespace kalviro;

using AppClose = AppFixture;

TEST_F(AppClose, ViewWindowsCloseOnlyWithTheMainWindow) {
  ASSERT_TRUE(Start());
  otdr::ui::ChildFrame* frame = app->m_pGraphView->GetParentFrame();
  frame->close();
  Pump();
  EXPECT_TRUE(app->m_bGraphViewExists);
  EXPECT_EQ(app->MainFrame()->ChildFrames().size(), 5u);
}

TEST_F(AppClose, WithoutChangesNothingIsAsked) {
  ASSERT_TRUE(Start());
  EXPECT_TRUE(app->MainFrame()->close());
  EXPECT_TRUE(prompts.boxes.empty());
}

TEST_F(AppClose, ChangesAreNotDiscardedWithoutAsking) {
  ASSERT_TRUE(Start());
  CProject* p = app->GetActiveProject();
  auto* f = new CKLFile;
  f->label = "rota.sor";
  f->owner = p;
  p->files.push_back(f);
  f->SetModified(true);
  p->SetModified(true);
  CMainFrame* main = app->Frame();

  // Cancel: the program stays, and its view windows still refuse to close.
  prompts.boxAnswers.push_back(IDCANCEL);
  EXPECT_FALSE(main->close());
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_NE(prompts.boxes[0].text.find("rota.sor"), std::string::npos);
  EXPECT_NE(prompts.boxes[0].text.find(p->label), std::string::npos);
  EXPECT_EQ(prompts.boxes[0].type & 0xF, MB_YESNOCANCEL);
  EXPECT_FALSE(main->IsClosing());
  app->m_pGraphView->GetParentFrame()->close();
  Pump();
  EXPECT_TRUE(app->m_bGraphViewExists);

  // Yes with a save that cannot be done (the trace has no file; the dialog is cancelled).
  prompts.boxAnswers.push_back(IDYES);
  EXPECT_FALSE(main->close());
  EXPECT_EQ(prompts.fileDialogs.size(), 1u);
  EXPECT_TRUE(f->IsModified());

  // No: discarded, the program closes.
  prompts.boxAnswers.push_back(IDNO);
  EXPECT_TRUE(main->close());
}

TEST_F(AppClose, ReplacingTheUnsavedProjectAsksForItsModifiedTraces) {
  ASSERT_TRUE(Start());
  CProject* start = app->GetActiveProject();
  auto* f = new CKLFile;
  f->label = "editado.sor";
  f->owner = start;
  start->files.push_back(f);
  f->SetModified(true);
  auto* other = new CProject;
  other->SetDefaults();
  prompts.boxAnswers.push_back(IDCANCEL);
  EXPECT_EQ(app->SetActiveProject(other), nullptr);  // refused: the edits stay
  EXPECT_EQ(app->GetActiveProject(), start);
  prompts.boxAnswers.push_back(IDNO);
  EXPECT_EQ(app->SetActiveProject(other), other);
  EXPECT_EQ(app->GetActiveProject(), other);
  EXPECT_EQ(AppContext::Get().openProjects.size(), 1u);
}

TEST_F(AppClose, ExitKillsTheLinkWatchdogAndClosesTheProgram) {
  ASSERT_TRUE(Start());
  int closed = 0;
  app->onMainWindowClosed = [&closed] { ++closed; };
  CMainFrame* main = app->Frame();
  main->SetTimer(3, 10000);
  main->Router().Execute(cmd::kAppExit);
  Pump();
  EXPECT_FALSE(main->HasTimer(3));
  EXPECT_FALSE(main->isVisible());
  EXPECT_EQ(closed, 1);
}
