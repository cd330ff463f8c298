// The view's operations for the rest of the program: showing and hiding traces with the view
// rule, adding and removing files, the current trace, placement, the tree font.
#include <QMdiArea>
#include <QMdiSubWindow>

#include "tests/projectview/ProjectViewFixture.h"
#include "base/StringTable.h"
#include "app/OtdrDoc.h"
#include "viewbase/ViewHints.h"

using namespace kalviro;

namespace {
class ProjectViewOpsTest : public ProjectViewFixture {};
}  // namespace

TEST_F(ProjectViewOpsTest, TheGraphViewImpliesTheTableView) {
  StartView();
  CProject* p = SampleProject(2, 0);
  CKLFile* f = AddLoadedFile(p, "real.sor", "A", 1);
  if (!f) GTEST_SKIP() << "no readable trace in " << OTDR_TESTDATA_DIR;
  View()->AddFileItem(f);
  // Graph alone also shows it in the table view.
  EXPECT_TRUE(View()->AddFileToViews(f, true, false, false));
  EXPECT_TRUE(f->inGraphView);
  EXPECT_TRUE(f->inTableView);
  EXPECT_EQ(f->plotId, 0);
  EXPECT_EQ(AppContext::Get().currentTrace, f);
  EXPECT_EQ(app->RecentFiles()[0].toStdString(), f->path);
  // The table view's first trace of location A became the template.
  EXPECT_EQ(p->templateA, f);
  // Table alone also hides it from the graph view.
  EXPECT_TRUE(View()->RemoveFileFromViews(f, false, true, false));
  EXPECT_FALSE(f->inGraphView);
  EXPECT_FALSE(f->inTableView);
  EXPECT_EQ(f->plotId, -1);
  EXPECT_EQ(AppContext::Get().currentTrace, nullptr);
  // Only OTDR files of a project are ever shown.
  CKLFile* wdm = AddLoadedFile(p, "wdm.sor", "A", 1);
  wdm->moduleKind = kModuleWdm;
  EXPECT_FALSE(View()->AddFileToViews(wdm, true, true, false));
  EXPECT_FALSE(wdm->inTableView);
  EXPECT_TRUE(View()->AddFileToViews(wdm, false, false, false));  // nothing asked
  EXPECT_FALSE(View()->AddFileToViews(nullptr, true, true, false));
}

TEST_F(ProjectViewOpsTest, AddingAFileByPathFindsItWhateverItsLetters) {
  StartView();
  const std::string trace = SampleTrace();
  if (trace.empty()) GTEST_SKIP() << "no trace files in " << OTDR_TESTDATA_DIR;
  CProject* p = SampleProject(2, 0);
  CKLFile* f = View()->AddFileToProject(trace, nullptr, kModuleOtdr, "B", 2, false, false);
  ASSERT_NE(f, nullptr) << "the trace library cannot read " << trace;
  EXPECT_EQ(f->owner, p);
  EXPECT_TRUE(p->IsModified());
  EXPECT_NE(f->treeItem, nullptr);
  EXPECT_EQ(f->location, "B");
  const size_t count = p->files.size();
  const std::string upper = QString::fromStdString(trace).toUpper().toStdString();
  EXPECT_EQ(View()->AddFileToProject(upper, p, kModuleWdm, "A", 1, false, false), f);
  EXPECT_EQ(p->files.size(), count);
  EXPECT_EQ(f->moduleKind, kModuleOtdr);
  // Without a path or location nothing is made; an unreadable file is reported.
  EXPECT_EQ(View()->AddFileToProject("", p, 0, "A", 1, false, false), nullptr);
  EXPECT_EQ(View()->AddFileToProject(trace, p, 0, "", 1, false, false), nullptr);
  const std::string junk = Folder().toStdString() + "/junk.sor";
  QFile out(QString::fromStdString(junk));
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(QByteArray(200, 'j'));
  out.close();
  EXPECT_EQ(View()->AddFileToProject(junk, p, 0, "A", 1, true, true), nullptr);
  ASSERT_FALSE(prompts.boxes.empty());
  EXPECT_EQ(prompts.boxes.back().stringId, 301);
  EXPECT_EQ(p->files.size(), count);
}

TEST_F(ProjectViewOpsTest, RemovingTheCurrentTraceLeavesNoDanglingCurrentTrace) {
  StartView();
  CProject* p = SampleProject(2, 0);
  CKLFile* graph = AddLoadedFile(p, "g.sor", "B", 1);
  CKLFile* table = AddLoadedFile(p, "t.sor", "B", 2);
  if (!graph || !table) GTEST_SKIP() << "no readable trace in " << OTDR_TESTDATA_DIR;
  View()->AddFileToViews(graph, true, true, false);
  View()->AddFileToViews(table, false, true, false);
  app->SetCurrentTrace(table);  // the table view can make it current
  // Hidden from the table view, the current trace gives way to a shown one.
  View()->RemoveFileFromViews(table, false, true, false);
  EXPECT_EQ(AppContext::Get().currentTrace, graph);
  View()->AddFileToViews(table, false, true, false);
  app->SetCurrentTrace(table);
  EXPECT_TRUE(View()->RemoveFileFromProject(table));
  EXPECT_EQ(AppContext::Get().currentTrace, graph);
  EXPECT_EQ(std::count(p->files.begin(), p->files.end(), table), 0);
  EXPECT_TRUE(View()->RemoveFileFromProject(graph));
  EXPECT_EQ(AppContext::Get().currentTrace, nullptr);
  EXPECT_FALSE(View()->RemoveFileFromProject(nullptr));
  // A file object deleted elsewhere leaves no item and no current trace behind.
  CKLFile* loose = AddLoadedFile(p, "l.sor", "A", 1);
  View()->AddFileItem(loose);
  View()->AddFileToViews(loose, true, true, false);
  std::erase(p->files, loose);
  delete loose;
  EXPECT_EQ(AppContext::Get().currentTrace, nullptr);
  EXPECT_EQ(View()->GraphList()->GetTraceFileCount(), 0);
  EXPECT_EQ(Item("Rota */OTDR/Fibra001/Localização A/l.sor"), nullptr);
}

TEST_F(ProjectViewOpsTest, ShowOnlyTheCurrentFileAndEmptyTheViews) {
  StartView();
  CProject* p = SampleProject(2, 0);
  CKLFile* a = AddLoadedFile(p, "x.sor", "A", 1);
  CKLFile* b = AddLoadedFile(p, "y.sor", "B", 1);
  if (!a || !b) GTEST_SKIP() << "no readable trace in " << OTDR_TESTDATA_DIR;
  View()->AddFileToViews(a, true, true, false);
  View()->AddFileToViews(b, true, true, false);
  ASSERT_EQ(AppContext::Get().currentTrace, b);
  View()->ShowOnlyCurrentFile(false, true);
  EXPECT_FALSE(a->inTableView);
  EXPECT_TRUE(b->inGraphView);
  EXPECT_EQ(View()->GraphList()->GetTraceFileCount(), 1);
  View()->RemoveAllFromViews(true, true);
  EXPECT_FALSE(b->inGraphView || b->inTableView);
  EXPECT_EQ(AppContext::Get().currentTrace, nullptr);
}

TEST_F(ProjectViewOpsTest, PlacementIsSavedAndRestored) {
  StartView();
  otdr::ui::ChildFrame* frame = View()->GetParentFrame();
  frame->showNormal();
  frame->setGeometry(10, 20, 250, 300);
  app->m_pDoc->UpdateAllViews(nullptr, HINT_SAVE_PLACEMENT, 0);
  EXPECT_EQ(profile().GetString("ProjectView", "Rect", ""), "0010 0020 0260 0320");
  EXPECT_EQ(profile().GetInt("ProjectView", "Icon", -1), 0);
  EXPECT_EQ(profile().GetInt("ProjectView", "Max", -1), 0);
  // The default placement: the client's top left, 300 wide, half the client high.
  app->m_pDoc->UpdateAllViews(nullptr, HINT_DEFAULT_PLACEMENT, 0);
  const QRect client = frame->mdiArea()->viewport()->rect();
  EXPECT_EQ(frame->geometry(), QRect(0, 0, 300, client.height() / 2));
  Stop();
  // "Icon" 1 and "Max" 0: minimised, not restoring to maximised.
  profile().WriteInt("ProjectView", "Icon", 1);
  profile().WriteInt("ProjectView", "Max", 0);
  profile().WriteInt("Mainframe", "WindowPosSaved", 1);  // no arrangement at start-up
  ASSERT_TRUE(Start());
  frame = View()->GetParentFrame();
  EXPECT_TRUE(frame->windowState() & Qt::WindowMinimized);
  EXPECT_FALSE(frame->windowState() & Qt::WindowMaximized);
}

TEST_F(ProjectViewOpsTest, TheTreeFontIsStoredAndTheFontHintAppliesTheDisplayFont) {
  StartView();
  LogFont lf;
  lf.lfHeight = -15;
  lf.lfWeight = 700;
  SetFaceName(lf, "Liberation Serif");
  View()->SetTreeFont(&lf);
  const auto bytes = profile().GetBinary("ProjectView", "Font Info");
  ASSERT_TRUE(bytes.has_value());
  ASSERT_EQ(bytes->size(), sizeof(LogFont));
  EXPECT_EQ(std::memcmp(bytes->data(), &lf, sizeof lf), 0);
  EXPECT_EQ(Tree()->font().pixelSize(), 15);
  EXPECT_TRUE(Tree()->font().bold());
  View()->SetTreeFont(nullptr);  // nothing happens
  EXPECT_EQ(View()->TreeFont().lfHeight, -15);
  app->m_lfApp.lfHeight = -11;
  app->m_pDoc->UpdateAllViews(nullptr, HINT_FONT, 0);
  EXPECT_EQ(View()->TreeFont().lfHeight, -11);
}
