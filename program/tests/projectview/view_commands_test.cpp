// The view's context menu with its greyed entries and its commands: copying the tree,
// fibres, custom folders, the template trace, removing files (with the save question),
// saving projects and adding files through the file dialog.
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <map>

#include "tests/projectview/ProjectViewFixture.h"
#include "projects/dialogs/SorFileDlg.h"
#include "projects/view/ProjectDialogs.h"
#include "base/CommandIds.h"
#include "app/MainFrame.h"
#include "base/PathUtil.h"
#include "base/StringTable.h"
#include "widgets/Clipboard.h"

using namespace kalviro;

namespace {

class ProjectViewCommands : public ProjectViewFixture {
 protected:
  // Runs a command of the context menu opened on the caret item.
  void FromMenu(uint32_t id) {
    delete View()->BuildContextMenu();
    View()->DoCommand(id);
  }
  // The enabled state of every command of the context menu opened on the view now.
  std::map<uint32_t, bool> MenuStates() {
    std::map<uint32_t, bool> states;
    QTimer::singleShot(0, [&states] {
      QWidget* popup = QApplication::activePopupWidget();
      auto* menu = qobject_cast<QMenu*>(popup);
      if (!menu) return;
      std::function<void(QMenu*)> walk = [&](QMenu* m) {
        for (QAction* a : m->actions()) {
          if (a->menu()) walk(a->menu());
          else if (!a->isSeparator()) states[a->data().toUInt()] = a->isEnabled();
        }
      };
      walk(menu);
      menu->close();
    });
    const QPoint at = Tree()->viewport()->mapToGlobal(QPoint(5, 5));
    QContextMenuEvent event(QContextMenuEvent::Mouse, View()->mapFromGlobal(at), at);
    QApplication::sendEvent(View(), &event);
    return states;
  }
};

using States = std::map<uint32_t, bool>;

bool On(const States& s, uint32_t id) { return s.at(id); }

}  // namespace

TEST_F(ProjectViewCommands, ContextMenuGreysByTheContextItem) {
  StartView();
  CProject* p = SampleProject(2, 0);
  CKLFile* shown = AddLoadedFile(p, "real.sor", "B", 2);
  Rebuild();

  // No caret: the project commands and rename are greyed; the unsaved project greys "new".
  Tree()->SelectItem(nullptr);
  States s = MenuStates();
  ASSERT_EQ(s.size(), 21u);
  EXPECT_FALSE(On(s, pvcmd::kNewProject));
  EXPECT_FALSE(On(s, pvcmd::kSaveProject) || On(s, pvcmd::kSaveProjectAs) || On(s, pvcmd::kCloseProject) ||
               On(s, pvcmd::kRename));
  EXPECT_TRUE(On(s, pvcmd::kAddToGraph) && On(s, pvcmd::kSetTemplate) && On(s, pvcmd::kRemoveCustomFolder));

  // The project: its commands on, the view commands greyed.
  Click(Item("Rota"));
  s = MenuStates();
  EXPECT_TRUE(On(s, pvcmd::kSaveProject) && On(s, pvcmd::kCloseProject) && On(s, pvcmd::kRename));
  EXPECT_FALSE(On(s, pvcmd::kAddToGraph) || On(s, pvcmd::kRemoveFromTable) || On(s, pvcmd::kSetTemplate));
  EXPECT_FALSE(On(s, pvcmd::kRemoveCustomFolder));

  // One file shown nowhere: add to both views, set as template; no rename.
  Click(Item("Rota/OTDR/Fibra001/Localização B/b1.sor"));
  s = MenuStates();
  EXPECT_TRUE(On(s, pvcmd::kAddToGraph) && On(s, pvcmd::kAddToTable) && On(s, pvcmd::kSetTemplate));
  EXPECT_FALSE(On(s, pvcmd::kRemoveFromGraph) || On(s, pvcmd::kRemoveFromTable) || On(s, pvcmd::kRename));
  EXPECT_FALSE(On(s, pvcmd::kSaveProject));

  // Two files: all four add and remove entries, and rename stays on.
  Click(Item("Rota/OTDR/Fibra001/Localização A/a1.sor"), Qt::ControlModifier);
  s = MenuStates();
  EXPECT_TRUE(On(s, pvcmd::kAddToGraph) && On(s, pvcmd::kRemoveFromGraph) && On(s, pvcmd::kAddToTable) &&
              On(s, pvcmd::kRemoveFromTable) && On(s, pvcmd::kRename));
  EXPECT_FALSE(On(s, pvcmd::kSetTemplate));

  // A custom folder: rename and its removal.
  Click(Item("Rota/OTDR/Fibra002/Cliente"));
  s = MenuStates();
  EXPECT_TRUE(On(s, pvcmd::kRename) && On(s, pvcmd::kRemoveCustomFolder));

  if (!shown) GTEST_SKIP() << "no readable trace in " << OTDR_TESTDATA_DIR;
  View()->AddFileToViews(shown, true, true, true);
  p->templateA = shown;
  Click(Item("Rota */OTDR/Fibra002/Localização B/real.sor"));
  s = MenuStates();
  EXPECT_TRUE(On(s, pvcmd::kRemoveFromGraph) && On(s, pvcmd::kRemoveFromTable));
  EXPECT_FALSE(On(s, pvcmd::kAddToGraph) || On(s, pvcmd::kAddToTable) || On(s, pvcmd::kSetTemplate));
}

TEST_F(ProjectViewCommands, TheTreeIsCopiedAsIndentedLines) {
  StartView();
  CProject* p = Active();
  p->label = "P";
  p->totalFibers = 0;
  AppContext::Get().moduleShown[0] = false;
  View()->SetAutoRemoveEmptyDirs(true);
  View()->RebuildAllProjects();
  View()->RemoveEmptyFolders();
  EXPECT_EQ(View()->TreeText(), "P\r\n");
  AppContext::Get().moduleShown[0] = true;
  p->totalFibers = 1;
  AddFile(p, "f.sor", "A", 1);
  View()->SetOrder(4);
  View()->RemoveEmptyFolders();
  // One project, its location folder, its fibre, the module and the file.
  Clipboard::SetText("");
  QTest::keyClick(Tree(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(Clipboard::GetText(),
            "P\r\n    Localização A\r\n        Fibra001\r\n            OTDR\r\n                f.sor\r\n");
  // The menu entry copies as well.
  Clipboard::SetText("");
  View()->DoCommand(pvcmd::kCopyMenuEntry);
  EXPECT_EQ(Clipboard::GetText().substr(0, 3), "P\r\n");
  // A clipboard that cannot be opened is reported and nothing is copied.
  Clipboard::SetBusy(true);
  View()->DoCommand(pvcmd::kEditCopy);
  Clipboard::SetBusy(false);
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_EQ(prompts.boxes[0].stringId, 300);
  EXPECT_EQ(prompts.boxes[0].helpId, 200018);
}

TEST_F(ProjectViewCommands, FibresAreAddedAndRemovedFromTheEnd) {
  StartView();
  CProject* p = SampleProject(3, 0);
  Click(Item("Rota"));
  FromMenu(pvcmd::kAddFibre);
  EXPECT_EQ(p->totalFibers, 4);
  EXPECT_TRUE(p->IsModified());
  // The last fibre without traces goes without a question.
  FromMenu(pvcmd::kRemoveLastFibre);
  EXPECT_EQ(p->totalFibers, 3);
  EXPECT_TRUE(prompts.boxes.empty());
  // Fibre 3 holds b3: No keeps everything, Yes removes the trace with the fibre.
  prompts.boxAnswers = {IDNO, IDYES};
  FromMenu(pvcmd::kRemoveLastFibre);
  EXPECT_EQ(p->totalFibers, 3);
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_EQ(prompts.boxes[0].stringId, 62);
  FromMenu(pvcmd::kRemoveLastFibre);
  EXPECT_EQ(p->totalFibers, 2);
  for (CKLFile* f : p->files) EXPECT_NE(f->label, "b3.sor");
  // Nothing stops it at zero.
  for (CKLFile* f : std::vector<CKLFile*>(p->files)) View()->RemoveFileFromProject(f);
  FromMenu(pvcmd::kRemoveLastFibre);
  FromMenu(pvcmd::kRemoveLastFibre);
  FromMenu(pvcmd::kRemoveLastFibre);
  FromMenu(pvcmd::kRemoveLastFibre);
  EXPECT_EQ(p->totalFibers, -2);
}

TEST_F(ProjectViewCommands, CustomFoldersAreAddedAndRemoved) {
  StartView();
  CProject* p = SampleProject(2, 0);
  Click(Item("Rota/OTDR/Fibra001"));
  // The dialog: a reserved code gets "_".
  WhenDialog([](QDialog* d) {
    auto* dialog = qobject_cast<CAddCustomFolderDlg*>(d);
    ASSERT_NE(dialog, nullptr);
    QTest::keyClicks(dialog->NameEdit(), "S");
    dialog->Button(otdr::ui::IDOK)->click();
  });
  FromMenu(pvcmd::kAddCustomFolder);
  EXPECT_EQ(p->folderTables[kModuleOtdr].count("S_"), 1u);
  EXPECT_TRUE(p->IsModified());
  Tree()->ExpandAll(nullptr);
  EXPECT_NE(Item("Rota */OTDR/Fibra001/S_"), nullptr);

  // Removing "Cliente", which holds c2: No keeps it, Yes removes folder and trace.
  Click(Item("Rota */OTDR/Fibra002/Cliente"));
  prompts.boxAnswers = {IDNO};
  FromMenu(pvcmd::kRemoveCustomFolder);
  EXPECT_EQ(p->folderTables[kModuleOtdr].count("Cliente"), 1u);
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_EQ(prompts.boxes[0].stringId, 58);
  EXPECT_EQ(prompts.boxes[0].helpId, 200012);
  prompts.boxAnswers = {IDYES};
  FromMenu(pvcmd::kRemoveCustomFolder);
  EXPECT_EQ(p->folderTables[kModuleOtdr].count("Cliente"), 0u);
  for (CKLFile* f : p->files) EXPECT_NE(f->location, "Cliente");
  Tree()->ExpandAll(nullptr);
  EXPECT_EQ(Item("Rota */OTDR/Fibra002/Cliente"), nullptr);
  // An empty folder goes without a question.
  Click(Item("Rota */OTDR/Fibra001/S_"));
  FromMenu(pvcmd::kRemoveCustomFolder);
  EXPECT_EQ(p->folderTables[kModuleOtdr].count("S_"), 0u);
  EXPECT_EQ(prompts.boxes.size(), 2u);
}

TEST_F(ProjectViewCommands, TheTemplateTraceFollowsTheLocation) {
  StartView();
  CProject* p = SampleProject(2, 0);
  Click(Item("Rota/OTDR/Fibra002/Localização A/a2.sor"));
  View()->DoCommand(pvcmd::kSetTemplate);
  EXPECT_EQ(p->templateA->label, "a2.sor");
  Click(Item("Rota */OTDR/Fibra001/Localização B/b1.sor"));
  View()->DoCommand(pvcmd::kSetTemplate);
  EXPECT_EQ(p->templateB->label, "b1.sor");
  EXPECT_TRUE(prompts.boxes.empty());
  // A file of neither direction is refused with a message.
  Click(Item("Rota */OTDR/Fibra002/Cliente/c2.sor"));
  View()->DoCommand(pvcmd::kSetTemplate);
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_NE(prompts.boxes[0].text.find("c2.sor"), std::string::npos);
  EXPECT_EQ(p->templateA->label, "a2.sor");
}

TEST_F(ProjectViewCommands, RemovingFilesAsksToSaveAndKeepsWhatIsNotSaved) {
  StartView();
  CProject* p = SampleProject(3, 0);
  CKLFile* b1 = p->files[1];
  b1->SetModified(true);
  Click(Item("Rota/OTDR/Fibra001/Localização B/b1.sor"));
  // Cancel: nothing leaves.
  prompts.boxAnswers = {IDCANCEL};
  View()->DoCommand(pvcmd::kRemoveFromProject);
  EXPECT_EQ(std::count(p->files.begin(), p->files.end(), b1), 1);
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_EQ(prompts.boxes[0].stringId, 302);
  // Yes, but the save fails (the trace is not open): reported, and the file stays.
  prompts.boxAnswers = {IDYES};
  View()->DoCommand(pvcmd::kRemoveFromProject);
  EXPECT_EQ(std::count(p->files.begin(), p->files.end(), b1), 1);
  ASSERT_EQ(prompts.boxes.size(), 3u);
  EXPECT_NE(prompts.boxes[2].text.find(b1->path), std::string::npos);
  EXPECT_TRUE(b1->IsModified());
  // No: removed without saving.
  prompts.boxAnswers = {IDNO};
  View()->DoCommand(pvcmd::kRemoveFromProject);
  EXPECT_EQ(std::count(p->files.begin(), p->files.end(), b1), 0);
  EXPECT_EQ(Item("Rota */OTDR/Fibra001/Localização B/b1.sor"), nullptr);

  // The template trace A stays while other traces remain.
  CKLFile* a1 = p->files[0];
  p->templateA = a1;
  Click(Item("Rota */OTDR/Fibra001/Localização A/a1.sor"));
  Click(Item("Rota */OTDR/Fibra002/Localização A/a2.sor"), Qt::ControlModifier);
  View()->DoCommand(pvcmd::kRemoveFromProject);
  EXPECT_EQ(p->files.size(), 3u);  // a1, c2, b3
  EXPECT_EQ(p->templateA, a1);
  EXPECT_EQ(prompts.boxes.back().text.find("Você está tentando remover o traço modelo (" + a1->path + ")"), 0u);
  // When it is the last trace it goes, and both template marks are cleared.
  for (CKLFile* f : std::vector<CKLFile*>(p->files))
    if (f != a1) View()->RemoveFileFromProject(f);
  p->templateB = a1;
  Click(Item("Rota */OTDR/Fibra001/Localização A/a1.sor"));
  View()->DoCommand(pvcmd::kRemoveFromProject);
  EXPECT_TRUE(p->files.empty());
  EXPECT_EQ(p->templateA, nullptr);
  EXPECT_EQ(p->templateB, nullptr);
}

TEST_F(ProjectViewCommands, ACancelledSaveAsKeepsTheProjectFile) {
  StartView();
  CProject* p = SampleProject(2, 0);
  const std::string first = Folder().toStdString() + "/first.prv";
  ASSERT_TRUE(p->Save(first));
  Click(Item("first"));
  View()->DoCommand(pvcmd::kSaveProjectAs);  // dialog cancelled
  EXPECT_EQ(p->filePath, first);
  EXPECT_EQ(p->label, "first");
  const std::string second = Folder().toStdString() + "/second.prv";
  prompts.fileAnswers.push_back(FileDialogResult{second, 1});
  View()->DoCommand(pvcmd::kSaveProjectAs);
  EXPECT_EQ(p->filePath, second);
  EXPECT_TRUE(QFile::exists(QString::fromStdString(second)));
  EXPECT_EQ(Text(Tree()->GetRootItem()), "second");
  // Saving in place does not ask.
  p->SetModified(true);
  View()->DoCommand(pvcmd::kSaveProject);
  EXPECT_FALSE(p->IsModified());
  EXPECT_EQ(prompts.fileDialogs.size(), 2u);
}

TEST_F(ProjectViewCommands, FilesAreAddedWhereTheContextMenuWasOpened) {
  StartView();
  const std::string trace = SampleTrace();
  if (trace.empty()) GTEST_SKIP() << "no trace files in " << OTDR_TESTDATA_DIR;
  CProject* p = SampleProject(2, 0);
  Click(Item("Rota/OTDR/Fibra002/Localização B"));
  bool offered = false;
  WhenDialog([&](QDialog* d) {
    auto* dialog = qobject_cast<CSorFileDlg*>(d);
    ASSERT_NE(dialog, nullptr);
    // The dialog starts at the place the menu was opened on.
    offered = dialog->location == LoadStr(IDS_LOCATION_B) && dialog->fibre == 2 &&
              dialog->moduleKind == kModuleOtdr && dialog->project == p;
    dialog->SetFolder(FolderOf(trace));
    dialog->SetFileName(FileNameOf(trace));
    dialog->accept();
  });
  FromMenu(pvcmd::kAddToProject);
  EXPECT_TRUE(offered);
  CKLFile* added = nullptr;
  for (CKLFile* f : p->files)
    if (f->path == trace) added = f;
  ASSERT_NE(added, nullptr) << "the trace library cannot read " << trace;
  EXPECT_EQ(added->fibre, 2);
  EXPECT_EQ(added->location, "B");
  EXPECT_EQ(added->moduleKind, kModuleOtdr);
  EXPECT_FALSE(added->inGraphView || added->inTableView);
  EXPECT_EQ(Tree()->GetSelectedItem(), added->treeItem);
  EXPECT_NE(Item("Rota */OTDR/Fibra002/Localização B/" + FileNameOf(trace)), nullptr);
}

TEST_F(ProjectViewCommands, OpenedTracesJoinTheActiveProjectAndTheLastIsShown) {
  StartView();
  const std::string trace = SampleTrace();
  if (trace.empty()) GTEST_SKIP() << "no trace files in " << OTDR_TESTDATA_DIR;
  CProject* p = SampleProject(2, 0);
  WhenDialog([&](QDialog* d) {
    auto* dialog = qobject_cast<CSorFileDlg*>(d);
    ASSERT_NE(dialog, nullptr);
    dialog->SetFolder(FolderOf(trace));
    dialog->SetFileName(FileNameOf(trace));
    dialog->accept();
  });
  otdr::ui::CommandRouter& r = app->MainFrame()->Router();
  ASSERT_TRUE(r.Update(cmd::kFileOpen).enabled());
  r.Execute(cmd::kFileOpen);
  CKLFile* added = nullptr;
  for (CKLFile* f : p->files)
    if (f->path == trace) added = f;
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->location, "A");
  EXPECT_EQ(added->fibre, 1);
  EXPECT_TRUE(added->inGraphView && added->inTableView);
  EXPECT_EQ(Tree()->GetSelectedItem(), added->treeItem);
  // While browsing traces, opening is off.
  app->m_bBrowseMode = true;
  EXPECT_FALSE(r.Update(cmd::kFileOpen).enabled());
  app->m_bBrowseMode = false;
}
