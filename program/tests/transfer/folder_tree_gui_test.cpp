// The local folder tree offscreen on a private folder: roots, sorted listing, expanding down
// to a path, folder tests, counting and new folders by name edit.
#include <sys/stat.h>

#include <QTest>

#include <filesystem>

#include "tests/transfer/TransferFixture.h"
#include "instrument/transfer/FolderTreeCtrl.h"
#include "instrument/transfer/TransferNames.h"

using namespace kalviro;
namespace fs = std::filesystem;

namespace {

// Exercises CFolderTreeCtrl on its own, with files made under localRoot before Init reads them. A
// folder's children become nodes when it is listed, so the tests expand a folder before looking
// for nodes inside it. Expected results cover the tree, the disk and, for refused names, the
// recorded prompts. The tests that look up file nodes pass true as the second argument of Init.
class FolderTreeGui : public TransferTest {
 protected:
  // Goes one level deep and keeps the tree's order, so comparing the result checks the sorting
  // too.
  static std::vector<std::string> Children(CFolderTreeCtrl& t, TreeNode* item) {
    std::vector<std::string> out;
    for (TreeNode* c = t.GetChildItem(item); c; c = t.GetNextSiblingItem(c)) out.push_back(t.GetItemText(c).toStdString());
    return out;
  }
};

TEST_F(FolderTreeGui, ListsFoldersBeforeFilesEachSortedWithoutCase) {
  Local("b.txt");
  Local("A.sor");
  Local("zeta/in.sor");
  fs::create_directories(localRoot / "Alfa");
  CFolderTreeCtrl tree;
  ASSERT_TRUE(tree.Init(localRoot.string(), true));
  TreeNode* root = tree.GetRootItem();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(tree.GetItemPath(root), localRoot.string());
  // Folders form their own group in front: zeta stands before A.sor although its name sorts later.
  EXPECT_EQ(Children(tree, root), (std::vector<std::string>{"Alfa", "zeta", "A.sor", "b.txt"}));
  // The lookup ignores case, so ZETA finds the folder zeta.
  TreeNode* zeta = tree.FindChildItem(root, "ZETA");
  ASSERT_NE(zeta, nullptr);
  EXPECT_TRUE(tree.ItemHasChildren(zeta));                      // a placeholder: it holds a file
  EXPECT_FALSE(tree.ItemHasChildren(tree.FindChildItem(root, "Alfa")));  // empty: no button
  EXPECT_TRUE(tree.IsFolderItem(zeta));
  TreeNode* file = tree.FindChildItem(root, "A.sor");
  EXPECT_FALSE(tree.IsFolderItem(file));
  // For a file this gives the folder that holds it, and for a folder the folder itself.
  EXPECT_EQ(tree.FolderOf(file), root);
  EXPECT_EQ(tree.FolderOf(zeta), zeta);

  // Expanding lists the folder and makes it the current local folder.
  tree.Expand(zeta, TreeExpand::Expand);
  // The placeholder has to be gone after the expansion, leaving the real file as the only child.
  EXPECT_EQ(Children(tree, zeta), (std::vector<std::string>{"in.sor"}));
  EXPECT_EQ(LocalCurrentFolder(), (localRoot / "zeta").string());
}

TEST_F(FolderTreeGui, StartsAtTheRootAndExpandsDownToAPath) {
  Local("medidas/2005/x.sor");
  CFolderTreeCtrl tree;
  // An empty path makes "/" the single top item, instead of the private folder used by the other
  // tests.
  ASSERT_TRUE(tree.Init("", true));
  TreeNode* root = tree.GetRootItem();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(tree.GetItemText(root).toStdString(), "/");
  EXPECT_EQ(tree.GetNextSiblingItem(root), nullptr);
  EXPECT_TRUE(tree.ItemHasChildren(root));

  const fs::path target = localRoot / "medidas" / "2005";
  // Lists one level after another from "/" down to the target and leaves the target as the current
  // item.
  ASSERT_TRUE(tree.ExpandToPath(target.string()));
  TreeNode* caret = tree.GetSelectedItem();
  ASSERT_NE(caret, nullptr);
  EXPECT_EQ(tree.GetItemPath(caret), target.string());
  EXPECT_EQ(tree.FindPathItem(target.string()), caret);
  EXPECT_EQ(tree.FindPathItem((target / "x.sor").string()), tree.FindChildItem(caret, "x.sor"));
  // The parent folder exists here, but a missing last part is enough to make the call fail.
  EXPECT_FALSE(tree.ExpandToPath((localRoot / "missing").string()));
  EXPECT_EQ(tree.FindPathItem((localRoot / "missing").string()), nullptr);
}

TEST_F(FolderTreeGui, CountsFilesOfFoldersAndSelections) {
  Local("data/a.sor");
  Local("data/b.sor");
  Local("data/deep/c.sor");
  Local("single.sor");
  ::chmod((localRoot / "data").c_str(), 0555);  // a read-only folder still counts its files
  CFolderTreeCtrl tree;
  ASSERT_TRUE(tree.Init(localRoot.string(), true));
  TreeNode* root = tree.GetRootItem();
  // The count goes into subfolders: a.sor and b.sor plus deep/c.sor make 3. It does not need the
  // nodes, as data has not been expanded.
  EXPECT_EQ(tree.CountFiles((localRoot / "data").string()), 3);
  EXPECT_EQ(tree.CountFiles((localRoot / "single.sor").string()), 1);
  EXPECT_EQ(tree.CountFiles(""), 0);
  // The null entry must be skipped: 3 files in data, 1 for single.sor and 0 for the null give 4.
  tree.m_selection = {tree.FindChildItem(root, "data"), tree.FindChildItem(root, "single.sor"), nullptr};
  EXPECT_EQ(tree.CountSelectedFiles(), 4);
  ::chmod((localRoot / "data").c_str(), 0755);
}

TEST_F(FolderTreeGui, NewFolderByNameEdit) {
  fs::create_directories(localRoot / "exists");
  CFolderTreeCtrl tree;
  ASSERT_TRUE(tree.Init(localRoot.string(), false));
  TreeNode* root = tree.GetRootItem();
  // An empty typed stands for an edit that was abandoned, which differs from a name that was
  // entered and refused.
  struct Case {
    std::optional<QString> typed;
    bool made;
  } cases[] = {
      {std::nullopt, false},          // Escape
      {QString("novo"), true},
      {QString("EXISTS-not"), true},
      {QString("exists"), false},     // already there
      {QString("../fora"), false},    // not a single name
  };
  int failures = 0;
  for (const Case& c : cases) {
    // Taken anew for each case because made folders stay: the tree starts with 1 child and has 3
    // after novo and EXISTS-not.
    const size_t before = Children(tree, root).size();
    ASSERT_TRUE(tree.NewFolderAndEdit(root));
    // Ends the edit directly with the case's text in place of keyboard input; newFolderItem is the
    // node that NewFolderAndEdit has just added.
    tree.OnEndLabelEdit(tree.newFolderItem, c.typed);
    // A cancelled or refused name also removes the provisional node, so the count returns to its
    // earlier value.
    EXPECT_EQ(Children(tree, root).size(), before + (c.made ? 1 : 0));
    if (c.typed) {
      const std::string name = c.typed->toStdString();
      if (c.made) {
        EXPECT_TRUE(fs::is_directory(localRoot / name));
        EXPECT_EQ(tree.m_strLastCreated, (localRoot / name).string());
      }
      // Sits inside the test for typed text, so Escape adds nothing. The names exists and ../fora
      // make 2, the number of messages expected after the loop.
      failures += c.made ? 0 : 1;
    }
    EXPECT_EQ(tree.FindChildItem(root, "Nova pasta"), nullptr);
  }
  EXPECT_EQ(prompts.Count(537), failures);
  // If ../fora were taken as a path, the folder would appear beside localRoot, so the check looks
  // there.
  EXPECT_FALSE(fs::exists(localRoot.parent_path() / "fora"));
}

}  // namespace

namespace {

TEST_F(FolderTreeGui, CtrlAndShiftClicksSelectAmongSiblingsOnly) {
  Local("one/a.sor");
  Local("one/b.sor");
  Local("two/c.sor");
  CFolderTreeCtrl tree;
  // Real clicks need a laid-out widget, with the item rectangles inside the visible viewport.
  tree.resize(300, 400);
  tree.show();
  ASSERT_TRUE(tree.Init(localRoot.string(), true));
  TreeNode* root = tree.GetRootItem();
  TreeNode* one = tree.FindChildItem(root, "one");
  TreeNode* two = tree.FindChildItem(root, "two");
  tree.Expand(one, TreeExpand::Expand);
  tree.Expand(two, TreeExpand::Expand);
  TreeNode* a = tree.FindChildItem(one, "a.sor");
  TreeNode* b = tree.FindChildItem(one, "b.sor");
  TreeNode* c = tree.FindChildItem(two, "c.sor");
  auto click = [&](TreeNode* item, Qt::KeyboardModifiers mods) {
    // Aims at the middle of the item's text, so the click lands on the label and not on the expand
    // button.
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, mods, tree.GetItemTextRect(item).center());
  };
  click(a, Qt::NoModifier);
  click(c, Qt::ControlModifier);  // another folder's file joins the selection
  std::vector<TreeNode*> selected;
  tree.GetSelectedItems(selected);
  // Ctrl is not bound to one folder: a.sor from one and c.sor from two are selected together. The
  // limit to siblings applies to Shift.
  EXPECT_EQ(selected, (std::vector<TreeNode*>{a, c}));
  // A plain click reduces the selection to a again and gives the following Shift click its
  // starting point.
  click(a, Qt::NoModifier);
  click(c, Qt::ShiftModifier);  // across folders: nothing new
  selected.clear();
  tree.GetSelectedItems(selected);
  // The Shift click on c neither extends the selection nor moves it, so a alone remains.
  EXPECT_EQ(selected, (std::vector<TreeNode*>{a}));
  click(a, Qt::NoModifier);
  click(b, Qt::ShiftModifier);
  selected.clear();
  tree.GetSelectedItems(selected);
  // Both ends lie in the same folder, so the range from a to b is selected, ends included.
  EXPECT_EQ(selected, (std::vector<TreeNode*>{a, b}));
  SavePicture(&tree, "folder_tree.png");
}

}  // namespace
