// The tree bases: range selection, the lazily filled tree with its new folders, placeholder,
// drag start and busy ticks, and the in-place label editor.
#include <QApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>

#include <map>

#include "tests/app/AppFixture.h"
#include "widgets/TreeCtrl.h"

using namespace kalviro;

namespace {

// A lazy tree over an invented disk: a folder's content is read again at each expansion.
class DiskTree : public CLazyTreeCtrl {
 public:
  // Maps a folder's label to the names in it. The key is the label and not a path, so folders with
  // equal labels share their content, and an unknown label reads as empty.
  std::map<QString, QStringList> disk;
  // One entry per finished label edit; an empty optional stands for a cancelled one.
  std::vector<std::optional<QString>> edits;
  std::vector<bool> ticks;
  int starts = 0, stops = 0;

  void FillFolder(TreeNode* item) override {
    // Removes the placeholder and the names of an earlier expansion, which would otherwise appear
    // twice.
    DeleteChildren(item);
    for (const QString& name : disk[GetItemText(item)])
      InsertTreeItem(item, name, TVI_LAST, 1, 0, 0);
    SetRedraw(true);
  }
  void OnEndLabelEdit(TreeNode*, const std::optional<QString>& text) override { edits.push_back(text); }
  void OnBusyStart(TreeNode*) override { ++starts; }
  void OnBusyTick(bool timer, int32_t, int32_t) override { ticks.push_back(timer); }
  void OnBusyStop() override { ++stops; }
};

std::vector<QString> Children(CTreeCtrl& tree, TreeNode* item) {
  std::vector<QString> out;
  for (TreeNode* c = tree.GetChildItem(item); c; c = tree.GetNextSiblingItem(c)) out.push_back(tree.GetItemText(c));
  return out;
}

struct NamingCase {
  QStringList existing;
  const char* expected;
};

}  // namespace

// A digit is added to the last name tried instead of replacing its digit: with "Nova pasta" and
// "Nova pasta1" taken, 2 is added to the latter and gives "Nova pasta12". Upper and lower case
// count as equal, and the order of the siblings does not matter.
TEST(TreeBase, NewFoldersAreNamedWithoutDoublingASibling) {
  TestApp();
  const NamingCase cases[] = {
      {{}, "Nova pasta"},
      {{"Nova pasta", "Nova pasta1"}, "Nova pasta12"},
      {{"x", "Nova pasta"}, "Nova pasta1"},
      {{"NOVA PASTA"}, "Nova pasta1"},
      {{"Nova pasta1", "Nova pasta"}, "Nova pasta12"},
  };
  for (const NamingCase& c : cases) {
    SCOPED_TRACE(c.expected);
    DiskTree tree;
    // Has to be set before NewFolder: the root starts without children, so the taken names can
    // only come from here.
    tree.disk["C:"] = c.existing;
    TreeNode* root = tree.InsertTreeItem(nullptr, "C:", CTreeCtrl::TVI_LAST, 1, 0, 0);
    TreeNode* made = tree.NewFolder(root);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(tree.GetItemText(made), c.expected);
    EXPECT_EQ(tree.GetChildItem(root), made);  // inserted first
    EXPECT_EQ(tree.newFolderName, c.expected);
    EXPECT_EQ(tree.newFolderItem, made);
    // Only the first child of a folder becomes the caret and stops the lazy filling.
    EXPECT_EQ(tree.suppressLazyFill, c.existing.isEmpty());
    EXPECT_EQ(tree.GetSelectedItem() == made, c.existing.isEmpty());
  }
}

// A range covers siblings only. Going from c1 to c3 selects c1, c2 and c3 and clears c4, which was
// selected outside it. Below c2 nothing changes: g0 keeps its selection and g1 gains none.
TEST(TreeBase, ARangeIsTheSameBothWaysAndLeavesOtherBranchesAlone) {
  TestApp();
  for (bool upwards : {false, true}) {
    CMultiSelTreeCtrl tree;
    tree.setSelectionMode(QAbstractItemView::NoSelection);
    std::vector<TreeNode*> top;
    for (int i = 0; i < 5; ++i)
      top.push_back(tree.InsertItem(nullptr, QString("c%1").arg(i), CTreeCtrl::TVI_LAST, 0, 0, 0));
    TreeNode* g0 = tree.InsertItem(top[2], "g0", CTreeCtrl::TVI_LAST, 0, 0, 0);
    TreeNode* g1 = tree.InsertItem(top[2], "g1", CTreeCtrl::TVI_LAST, 0, 0, 0);
    tree.Expand(top[2], TreeExpand::Expand);
    tree.SetItemSelected(g0, true);
    tree.SetItemSelected(top[4], true);
    ASSERT_TRUE(upwards ? tree.SelectRange(top[3], top[1]) : tree.SelectRange(top[1], top[3]));
    std::vector<bool> selected;
    for (TreeNode* t : top) selected.push_back(tree.IsItemSelected(t));
    EXPECT_EQ(selected, (std::vector<bool>{false, true, true, true, false}));
    EXPECT_TRUE(tree.IsItemSelected(g0));
    EXPECT_FALSE(tree.IsItemSelected(g1));
    // The caret ends on the second argument, so it is the one thing that differs between the two
    // directions.
    EXPECT_EQ(tree.GetSelectedItem(), upwards ? top[1] : top[3]);
    // Ends with different parents, or a null end, are refused.
    EXPECT_FALSE(tree.SelectRange(top[1], g1));
    EXPECT_FALSE(tree.SelectRange(nullptr, top[1]));
    // The pre-order walk goes into collapsed branches.
    tree.Expand(top[2], TreeExpand::Collapse);
    EXPECT_EQ(tree.GetNextTreeItem(top[2]), g0);
    EXPECT_EQ(tree.GetNextTreeItem(g1), top[3]);
    EXPECT_EQ(tree.GetNextTreeItem(top[4]), nullptr);
  }
}

TEST(TreeBase, FoldersAreFilledWhenExpandedAndEmptiedWhenCollapsed) {
  TestApp();
  CLazyTreeCtrl tree;  // nothing fills it: the placeholder stays
  TreeNode* folder = tree.InsertTreeItem(nullptr, "D:", CTreeCtrl::TVI_LAST, 1, 0, 0);
  // An item without text gives the folder something to expand. Expanding turns it into
  // "Carregando...", and collapsing leaves one empty child again.
  tree.InsertItem(folder, QString(), CTreeCtrl::TVI_LAST, 0, 0, 0);
  tree.Expand(folder, TreeExpand::Expand);
  EXPECT_EQ(Children(tree, folder), (std::vector<QString>{"Carregando..."}));
  EXPECT_EQ(tree.expandingItem, folder);
  EXPECT_EQ(tree.placeholderItem, tree.GetChildItem(folder));
  EXPECT_EQ(tree.tickArgument1, 1);
  tree.Expand(folder, TreeExpand::Collapse);
  EXPECT_EQ(Children(tree, folder), (std::vector<QString>{QString()}));
  EXPECT_EQ(tree.placeholderItem, nullptr);

  DiskTree disk;
  disk.disk["E:"] = {"a", "b"};
  TreeNode* e = disk.InsertTreeItem(nullptr, "E:", CTreeCtrl::TVI_LAST, 1, 0, 0);
  disk.InsertItem(e, QString(), CTreeCtrl::TVI_LAST, 0, 0, 0);
  disk.Expand(e, TreeExpand::Expand);
  EXPECT_EQ(Children(disk, e), (std::vector<QString>{"a", "b"}));
  // Changed while the folder is open. The new content shows up because the next expansion calls
  // FillFolder again.
  disk.disk["E:"] = {"c"};
  disk.Expand(e, TreeExpand::Collapse);
  disk.Expand(e, TreeExpand::Expand);
  EXPECT_EQ(Children(disk, e), (std::vector<QString>{"c"}));
  // For an item in a folder this gives the folder, and for a folder the folder itself.
  EXPECT_EQ(disk.GetFolderItem(disk.GetChildItem(e)), e);
  EXPECT_EQ(disk.GetFolderItem(e), e);
}

TEST(TreeBase, ADragRemovesItsItemOnlyWhenMoved) {
  TestApp();
  CLazyTreeCtrl tree;
  TreeNode* a = tree.InsertTreeItem(nullptr, "a", CTreeCtrl::TVI_LAST, 2, 2, 0);
  TreeNode* b = tree.InsertTreeItem(nullptr, "b", CTreeCtrl::TVI_LAST, 2, 2, 0);
  Qt::DropAction answer = Qt::CopyAction;
  Qt::DropActions offered;
  // Stands in for the real drag loop, which would wait for the mouse. The runner owns the data it
  // is given, hence the delete.
  tree.dragRunner = [&](QMimeData* data, Qt::DropActions actions) {
    offered = actions;
    EXPECT_EQ(tree.GetDropHilightItem(), tree.GetSelectedItem());
    delete data;
    return answer;
  };
  tree.OnBeginDrag(a);
  EXPECT_EQ(offered, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);
  EXPECT_EQ(tree.topLevelItemCount(), 2);
  EXPECT_EQ(tree.GetDropHilightItem(), nullptr);
  // The runner holds answer by reference, so it now reports a move, and b goes from the tree where
  // the copied a stayed.
  answer = Qt::MoveAction;
  tree.OnBeginDrag(b);
  EXPECT_EQ(tree.topLevelItemCount(), 1);
  EXPECT_EQ(tree.GetRootItem(), a);
}

TEST(TreeBase, TheLabelEditorReportsTheTextOrNothing) {
  TestApp();
  DiskTree tree;
  tree.resize(300, 200);
  tree.show();
  TreeNode* root = tree.InsertTreeItem(nullptr, "F:", CTreeCtrl::TVI_LAST, 1, 0, 0);
  // Filling calls FillFolder, which deletes the children, so it has to stay off while the new
  // folder is being edited.
  tree.suppressLazyFill = true;
  ASSERT_TRUE(tree.NewFolderAndEdit(root));
  ASSERT_TRUE(tree.labelEditor);
  EXPECT_EQ(tree.labelEditor->text(), "Nova pasta");
  // The whole name starts out selected, so the typing below replaces it instead of adding to it.
  EXPECT_EQ(tree.labelEditor->selectedText(), "Nova pasta");
  const int width = tree.labelEditor->width();
  QTest::keyClicks(tree.labelEditor, "Medidas de campo longas");
  EXPECT_GT(tree.labelEditor->width(), width);  // it grows with its text
  QTest::keyClick(tree.labelEditor, Qt::Key_Return);
  ASSERT_EQ(tree.edits.size(), 1u);
  EXPECT_EQ(tree.edits[0], std::optional<QString>("Medidas de campo longas"));
  ASSERT_TRUE(tree.NewFolderAndEdit(root));
  QTest::keyClicks(tree.labelEditor, "x");
  QTest::keyClick(tree.labelEditor, Qt::Key_Escape);
  ASSERT_EQ(tree.edits.size(), 2u);
  // Escape reports no text at all, although "x" had been typed.
  EXPECT_FALSE(tree.edits[1].has_value());
  QApplication::processEvents();
}

TEST(TreeBase, TheBusyAnimationTicksOnlyWhileItRuns) {
  TestApp();
  DiskTree tree;
  tree.StartBusyAnimation();
  QTest::qWait(20);
  EXPECT_EQ(tree.starts, 1);
  EXPECT_EQ(tree.ticks, (std::vector<bool>{true, false}));  // the two first ticks
  tree.StopBusyAnimation();
  EXPECT_EQ(tree.stops, 1);
  tree.animationPeriod = 5;
  tree.ticks.clear();
  tree.StartBusyAnimation();
  QTest::qWait(60);
  // A 5 ms period over 60 ms makes about 12 ticks; the low bound leaves room for a slow machine.
  EXPECT_GT(tree.ticks.size(), 3u);
  tree.StopBusyAnimation();
  // Counted after the stop, so that any later tick would show as a difference.
  const size_t seen = tree.ticks.size();
  QTest::qWait(30);
  EXPECT_EQ(tree.ticks.size(), seen);
  // A stop right after the start delivers none of the first ticks.
  tree.animationPeriod = 0;
  // Both calls run before the event loop gets control again, so the first ticks are still pending
  // and the stop has to drop them.
  tree.StartBusyAnimation();
  tree.StopBusyAnimation();
  QTest::qWait(10);
  EXPECT_EQ(tree.ticks.size(), seen);
}
