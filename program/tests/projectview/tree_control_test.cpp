// The project tree driven with real mouse and key events: selection and the join rule, keys,
// dragging trace files onto folders and files, label editing, the debug box, double-clicks.
#include <QApplication>

#include <algorithm>
#include <QLineEdit>
#include <QTest>

#include "tests/projectview/ProjectViewFixture.h"
#include "base/StringTable.h"

using namespace kalviro;
using Labels = std::vector<std::string>;

namespace {
class ProjectViewTree : public ProjectViewFixture {};
}  // namespace

TEST_F(ProjectViewTree, ClicksSelectAndOnlyItemsOfOneKindJoin) {
  StartView();
  SampleProject(3, 0);
  TreeNode* a1 = Item("Rota/OTDR/Fibra001/Localização A/a1.sor");
  TreeNode* b1 = Item("Rota/OTDR/Fibra001/Localização B/b1.sor");
  TreeNode* a2 = Item("Rota/OTDR/Fibra002/Localização A/a2.sor");
  TreeNode* folder = Item("Rota/OTDR/Fibra002/Localização B");
  Click(a1);
  EXPECT_EQ(SelectedLabels(), (Labels{"a1.sor"}));
  EXPECT_EQ(Tree()->GetSelectedItem(), a1);
  Click(b1, Qt::ControlModifier);
  EXPECT_EQ(SelectedLabels(), (Labels{"a1.sor", "b1.sor"}));
  // A folder does not join files: with two selected nothing changes.
  Click(folder, Qt::ControlModifier);
  EXPECT_EQ(SelectedLabels(), (Labels{"a1.sor", "b1.sor"}));
  // Ctrl on a selected file takes it out (at the button's release).
  Click(b1, Qt::ControlModifier);
  EXPECT_EQ(SelectedLabels(), (Labels{"a1.sor"}));
  // With one file selected a folder replaces the selection.
  Click(folder, Qt::ControlModifier);
  EXPECT_EQ(SelectedLabels(), (Labels{"Localização B"}));
  EXPECT_EQ(Tree()->Anchor(), folder);
  // Shift from a file selects the files in between, never the folders.
  Click(a1);
  Click(a2, Qt::ShiftModifier);
  EXPECT_EQ(SelectedLabels(), (Labels{"a1.sor", "b1.sor", "a2.sor"}));
  Click(Item("Rota/OTDR/Fibra001/Localização B/b1.sor"));
  EXPECT_EQ(SelectedLabels(), (Labels{"b1.sor"}));
  // Projects join projects only.
  RightClick(Item("Rota"));
  EXPECT_EQ(SelectedLabels(), (Labels{"Rota"}));
}

TEST_F(ProjectViewTree, KeysMoveExtendExpandAndCollapse) {
  StartView();
  SampleProject(3, 0);
  TreeNode* a1 = Item("Rota/OTDR/Fibra001/Localização A/a1.sor");
  Click(a1);
  Key(Qt::Key_Down);  // onto "Localização B"
  EXPECT_EQ(SelectedLabels(), (Labels{"Localização B"}));
  Key(Qt::Key_Down);
  EXPECT_EQ(SelectedLabels(), (Labels{"b1.sor"}));
  // Shift+Up only takes items that may join: the folder above does not.
  Key(Qt::Key_Up, Qt::ShiftModifier);
  EXPECT_EQ(SelectedLabels(), (Labels{"b1.sor"}));
  Click(a1);
  // Collapse and expand everything with Shift and the keypad's minus and plus.
  Key(Qt::Key_Minus, Qt::ShiftModifier);
  EXPECT_FALSE(Tree()->IsExpanded(Item("Rota")));
  EXPECT_EQ(Tree()->GetSelectedCount(), 0);  // the selected file is inside a collapsed branch
  Key(Qt::Key_Plus, Qt::ShiftModifier);
  EXPECT_TRUE(Tree()->IsExpanded(Item("Rota/OTDR/Fibra003/Localização B")));
  // Collapsing a folder takes the selection of what it hides.
  Click(a1);
  Tree()->Expand(Item("Rota/OTDR/Fibra001"), TreeExpand::Collapse);
  EXPECT_FALSE(Tree()->IsItemSelected(a1));
}

TEST_F(ProjectViewTree, DroppedFilesTakeTheirNewPlace) {
  StartView();
  CProject* p = SampleProject(3, 0);
  p->SetModified(false);
  CKLFile* a1 = p->files[0];
  Click(Item("Rota/OTDR/Fibra001/Localização A/a1.sor"));
  Drag(Item("Rota/OTDR/Fibra001/Localização A/a1.sor"), Item("Rota/OTDR/Fibra002/Localização B"));
  EXPECT_EQ(a1->fibre, 2);
  EXPECT_EQ(a1->location, "B");
  EXPECT_TRUE(p->IsModified());
  EXPECT_NE(Item("Rota/OTDR/Fibra002/Localização B/a1.sor"), nullptr);
  EXPECT_EQ(Item("Rota/OTDR/Fibra001/Localização A/a1.sor"), nullptr);
  EXPECT_EQ(Tree()->GetSelectedItem(), Item("Rota/OTDR/Fibra002/Localização B"));
  // The rebuilt tree agrees: the file is stored with the folder's code.
  Rebuild();
  EXPECT_NE(Item("Rota/OTDR/Fibra002/Localização B/a1.sor"), nullptr);

  // Two files dropped onto a file go into its folder, right after it.
  Click(Item("Rota/OTDR/Fibra001/Localização B/b1.sor"));
  Click(Item("Rota/OTDR/Fibra003/Localização B/b3.sor"), Qt::ControlModifier);
  Drag(Item("Rota/OTDR/Fibra003/Localização B/b3.sor"), Item("Rota/OTDR/Fibra002/Cliente/c2.sor"));
  TreeNode* custom = Item("Rota/OTDR/Fibra002/Cliente");
  std::vector<QString> order;
  for (TreeNode* c = Tree()->GetChildItem(custom); c; c = Tree()->GetNextSiblingItem(c)) order.push_back(Text(c));
  EXPECT_EQ(order, (std::vector<QString>{"c2.sor", "b1.sor", "b3.sor"}));
  for (CKLFile* f : p->files)
    if (f->label == "b1.sor" || f->label == "b3.sor") {
      EXPECT_EQ(f->location, "Cliente");
      EXPECT_EQ(f->fibre, 2);
    }
  // A folder that holds folders takes no drop.
  Click(Item("Rota/OTDR/Fibra002/Cliente/c2.sor"));
  Drag(Item("Rota/OTDR/Fibra002/Cliente/c2.sor"), Item("Rota/OTDR/Fibra003"));
  EXPECT_NE(Item("Rota/OTDR/Fibra002/Cliente/c2.sor"), nullptr);
}

TEST_F(ProjectViewTree, DroppingTheTemplateStopsWithTheMessage) {
  StartView();
  CProject* p = SampleProject(3, 0);
  p->templateA = p->files[2];  // a2
  Click(Item("Rota/OTDR/Fibra001/Localização A/a1.sor"));
  Click(Item("Rota/OTDR/Fibra002/Localização A/a2.sor"), Qt::ControlModifier);
  Click(Item("Rota/OTDR/Fibra003/Localização B/b3.sor"), Qt::ControlModifier);
  Drag(Item("Rota/OTDR/Fibra003/Localização B/b3.sor"), Item("Rota/OTDR/Fibra001/Cliente"));
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_NE(prompts.boxes[0].text.find("(a2.sor)"), std::string::npos);
  // a1 went before the template stopped the drop; b3 stays.
  EXPECT_NE(Item("Rota/OTDR/Fibra001/Cliente/a1.sor"), nullptr);
  EXPECT_NE(Item("Rota/OTDR/Fibra002/Localização A/a2.sor"), nullptr);
  EXPECT_NE(Item("Rota/OTDR/Fibra003/Localização B/b3.sor"), nullptr);
}

TEST_F(ProjectViewTree, ADropIntoAnotherProjectMovesTheFileBetweenTheirLists) {
  StartView();
  CProject* rota = SampleProject(3, 0);
  const std::string folder = Folder().toStdString();
  ASSERT_TRUE(rota->Save(folder + "/rota.prv"));
  {
    CProject other;
    other.SetDefaults();
    ASSERT_TRUE(other.Save(folder + "/outro.prv"));
  }
  ASSERT_TRUE(app->OpenProject(folder + "/outro.prv"));
  CProject* outro = Active();
  ASSERT_NE(outro, rota);
  Rebuild();
  CKLFile* a1 = rota->files[0];
  Click(Item("rota/OTDR/Fibra001/Localização A/a1.sor"));
  Drag(Item("rota/OTDR/Fibra001/Localização A/a1.sor"), Item("outro/OTDR/Fibra002/Localização B"));
  EXPECT_EQ(a1->owner, outro);
  EXPECT_EQ(std::count(rota->files.begin(), rota->files.end(), a1), 0);
  EXPECT_EQ(std::count(outro->files.begin(), outro->files.end(), a1), 1);
  EXPECT_TRUE(rota->IsModified());
  EXPECT_TRUE(outro->IsModified());
  EXPECT_EQ(a1->fibre, 2);
  EXPECT_EQ(a1->location, "B");
  // A rebuild shows it where it was dropped, and the project file holds it.
  Rebuild();
  EXPECT_NE(Item("outro/OTDR/Fibra002/Localização B/a1.sor"), nullptr);
  EXPECT_EQ(Item("rota/OTDR/Fibra001/Localização A/a1.sor"), nullptr);
  ASSERT_TRUE(outro->Save(""));
  CProject reread;
  ASSERT_TRUE(reread.Open(folder + "/outro.prv", nullptr));
  ASSERT_EQ(reread.files.size(), 1u);
  EXPECT_EQ(reread.files[0]->path, a1->path);

  // The other project's template A stays where it is, with the message.
  rota->templateA = rota->files[0];  // b1
  prompts.boxes.clear();
  Click(Item("rota/OTDR/Fibra001/Localização B/b1.sor"));
  Drag(Item("rota/OTDR/Fibra001/Localização B/b1.sor"), Item("outro/OTDR/Fibra001/Localização B"));
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_NE(prompts.boxes[0].text.find("(b1.sor)"), std::string::npos);
  EXPECT_EQ(rota->files[0]->owner, rota);
  EXPECT_NE(Item("rota/OTDR/Fibra001/Localização B/b1.sor"), nullptr);
}

TEST_F(ProjectViewTree, AtMost255FilesMoveInOneDrop) {
  StartView();
  CProject* p = SampleProject(2, 0);
  for (int i = 0; i < 300; ++i) AddFile(p, QString::asprintf("m%03d.sor", i).toStdString(), "A", 1);
  Rebuild();
  Tree()->CollapseAll(Item("Rota/OTDR/Fibra002"));
  TreeNode* first = Item("Rota/OTDR/Fibra001/Localização A/m000.sor");
  Click(first);
  Click(Item("Rota/OTDR/Fibra001/Localização A/m299.sor"), Qt::ShiftModifier);
  EXPECT_EQ(Tree()->GetSelectedCount(), 300);
  Tree()->scrollToItem(first);
  Tree()->ExpandAll(Item("Rota/OTDR/Fibra002"));
  Drag(Item("Rota/OTDR/Fibra001/Localização A/m000.sor"), Item("Rota/OTDR/Fibra002/Localização B"));
  int moved = 0;
  for (CKLFile* f : p->files)
    if (f->label[0] == 'm' && f->fibre == 2) ++moved;
  EXPECT_EQ(moved, CProjViewTreeCtrl::kMaxDragged);
  EXPECT_NE(Item("Rota/OTDR/Fibra002/Localização B/m254.sor"), nullptr);
  EXPECT_NE(Item("Rota/OTDR/Fibra001/Localização A/m255.sor"), nullptr);
}

TEST_F(ProjectViewTree, LabelsAreEditedInPlace) {
  StartView();
  CProject* p = SampleProject(2, 0);
  p->SetModified(false);
  // A project takes its new name; Enter ends the edit.
  Click(Item("Rota"));
  View()->DoCommand(pvcmd::kRename);
  auto* editor = Tree()->viewport()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->text(), "Rota");
  editor->selectAll();
  QTest::keyClicks(editor, "Cabo 7");
  QTest::keyClick(editor, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(p->label, "Cabo 7");
  EXPECT_TRUE(p->IsModified());
  EXPECT_EQ(Text(Item("Cabo 7 *")), "Cabo 7 *");
  // Escape keeps the old name.
  Click(Item("Cabo 7 *"));
  View()->DoCommand(pvcmd::kRename);
  editor = Tree()->viewport()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  QTest::keyClicks(editor, "x");
  QTest::keyClick(editor, Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_EQ(p->label, "Cabo 7");
  // A custom folder is renamed in the project's folder table and its traces go with it.
  Click(Item("Cabo 7 */OTDR/Fibra002/Cliente"));
  View()->DoCommand(pvcmd::kRename);
  editor = Tree()->viewport()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  QTest::keyClicks(editor, "Loja");
  QTest::keyClick(editor, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(p->folderTables[kModuleOtdr].count("Cliente"), 0u);
  EXPECT_EQ(p->folderTables[kModuleOtdr].at("Loja"), kFolderCustom);
  Rebuild();
  EXPECT_NE(Item("Cabo 7 */OTDR/Fibra002/Loja/c2.sor"), nullptr);
  // Location folders are not renamed by the command.
  Click(Item("Cabo 7 */OTDR/Fibra002/Localização A"));
  View()->DoCommand(pvcmd::kRename);
  EXPECT_EQ(Tree()->viewport()->findChild<QLineEdit*>(), nullptr);
}

TEST_F(ProjectViewTree, TheDebugBoxTellsWhereAFileIsShown) {
  StartView();
  SampleProject(2, 0);
  Click(Item("Rota/OTDR/Fibra001/Localização B/b1.sor"));
  Key(Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_EQ(prompts.boxes[0].caption, "OTDR Kalviro II Debug Info");
  const std::string& text = prompts.boxes[0].text;
  EXPECT_NE(text.find("Name\t\t=\tb1.sor"), std::string::npos);
  EXPECT_NE(text.find("Sweeplot Idx\t\t=\t-1 (false)"), std::string::npos);
  EXPECT_NE(text.find("Evtabula Idx\t\t=\t-1 (false)"), std::string::npos);
  Click(Item("Rota/OTDR"));
  Key(Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
  EXPECT_EQ(prompts.boxes.back().text, "Module");
}

TEST_F(ProjectViewTree, DoubleClicksShowActivateAndUnfold) {
  StartView();
  CProject* p = SampleProject(2, 0);
  p->filePath = Folder().toStdString() + "/rota.prv";  // a saved project stays open
  CKLFile* shown = AddLoadedFile(p, "real.sor", "B", 2);
  if (!shown) GTEST_SKIP() << "no readable trace in " << OTDR_TESTDATA_DIR;
  Rebuild();
  DoubleClick(Item("Rota/OTDR/Fibra002/Localização B/real.sor"));
  EXPECT_TRUE(shown->inGraphView);
  EXPECT_TRUE(shown->inTableView);
  EXPECT_EQ(AppContext::Get().currentTrace, shown);
  // Double-clicking the active project folds and unfolds its whole branch.
  DoubleClick(Item("Rota *"));
  EXPECT_FALSE(Tree()->IsExpanded(Item("Rota */OTDR")));
  DoubleClick(Item("Rota *"));
  EXPECT_TRUE(Tree()->IsExpanded(Item("Rota */OTDR/Fibra002/Localização B")));
  // Another project becomes the active one.
  auto* other = new CProject;
  other->SetDefaults();
  other->filePath = Folder().toStdString() + "/o.prv";
  View()->InsertProject(other);
  app->SetActiveProject(other);
  DoubleClick(Item("Rota *"));
  EXPECT_EQ(Active(), p);
}
