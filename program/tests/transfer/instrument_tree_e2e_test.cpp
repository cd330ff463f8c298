// The instrument file tree against the test instrument (a mainframe over TCP): devices,
// lazy listing, paths and locations, folder tests, counting, folder creation and deletion.
#include <filesystem>
#include <fstream>

#include "instrument/OtdrConnection.h"
#include "tests/transfer/TransferFixture.h"
#include "instrument/transfer/OtdrFileTreeCtrl.h"

using namespace kalviro;
namespace fs = std::filesystem;

namespace {

class InstrumentTreeE2e : public TransferTest {
 protected:
  // A file on the internal storage (the instrument keeps it under its code FLAS).
  fs::path Internal(const std::string& relative, const std::string& bytes = "x") {
    const fs::path p = fs::path(sim.storage()) / "FLAS" / relative;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  static std::vector<std::string> Children(COtdrFileTreeCtrl& t, TreeNode* item) {
    std::vector<std::string> out;
    for (TreeNode* c = t.GetChildItem(item); c; c = t.GetNextSiblingItem(c)) out.push_back(t.ItemName(c));
    return out;
  }
  static TreeNode* Child(COtdrFileTreeCtrl& t, TreeNode* item, const std::string& name) {
    for (TreeNode* c = t.GetChildItem(item); c; c = t.GetNextSiblingItem(c))
      if (t.ItemName(c) == name) return c;
    return nullptr;
  }
  static int Catalogues(const std::string& received) {
    int n = 0;
    for (size_t at = 0; (at = received.find("MMEM:CAT?", at)) != std::string::npos; ++at) ++n;
    return n;
  }
};

TEST_F(InstrumentTreeE2e, ListsDevicesAndFoldersLazily) {
  StartSim("mainframe", false);
  Internal("TRACES/SUB/C.SOR");
  Internal("ABC/keep.sor");
  Internal("Z1.SOR");
  Internal("a2.sor");
  Open();
  COtdrFileTreeCtrl tree;
  ASSERT_TRUE(tree.Init());
  std::vector<std::string> roots;
  for (TreeNode* r = tree.GetRootItem(); r; r = tree.GetNextSiblingItem(r)) roots.push_back(tree.ItemName(r));
  EXPECT_EQ(roots, (std::vector<std::string>{"INTERNAL:", "PCMCIA:"}));
  TreeNode* internal = tree.GetRootItem();
  ASSERT_TRUE(tree.ItemHasChildren(internal));  // the placeholder

  sim.clear();
  tree.Expand(internal, TreeExpand::Expand);
  EXPECT_EQ(Children(tree, internal), (std::vector<std::string>{"ABC", "TRACES", "a2.sor", "Z1.SOR"}));
  TreeNode* traces = Child(tree, internal, "TRACES");
  ASSERT_NE(traces, nullptr);
  tree.Expand(traces, TreeExpand::Expand);
  TreeNode* sub = Child(tree, traces, "SUB");
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(tree.GetItemPath(sub), "INTERNAL:\\TRACES\\SUB");
  EXPECT_EQ(tree.GetDeviceCode(sub), "FLAS");
  const int before = Catalogues(sim.received());
  tree.Expand(traces, TreeExpand::Collapse);
  tree.Expand(traces, TreeExpand::Expand);
  EXPECT_EQ(Catalogues(sim.received()), before + 1);  // listed again after a collapse
  sub = Child(tree, traces, "SUB");
  ASSERT_NE(sub, nullptr);

  // Locations, entering and folder tests.
  EXPECT_TRUE(tree.EnterFolder(sub));
  EXPECT_EQ(tree.GetCurrentLocation(), "INTERNAL:\\TRACES\\SUB");
  EXPECT_EQ(tree.FindCurrentLocationItem(), sub);
  EXPECT_TRUE(tree.EnterPath("INTERNAL:\\TRACES"));  // one step up
  EXPECT_EQ(tree.GetCurrentLocation(), "INTERNAL:\\TRACES");
  EXPECT_TRUE(tree.EnterPath("INTERNAL:\\ABC"));      // the whole walk
  EXPECT_EQ(tree.GetCurrentLocation(), "INTERNAL:\\ABC");
  EXPECT_TRUE(tree.IsFolderItem(traces));
  EXPECT_TRUE(tree.IsFolderItem(internal));
  EXPECT_FALSE(tree.IsFolderItem(Child(tree, internal, "Z1.SOR")));
  EXPECT_EQ(tree.GetCurrentLocation(), "INTERNAL:\\ABC");  // the test put the instrument back
  EXPECT_EQ(tree.FolderOf(Child(tree, internal, "a2.sor")), internal);
  EXPECT_EQ(tree.FolderOf(traces), traces);

  // Counting: a folder counts every file of its tree.
  tree.m_selection = {traces, Child(tree, internal, "Z1.SOR"), Child(tree, internal, "ABC")};
  EXPECT_EQ(tree.CountSelectedFiles(), 3);
}

TEST_F(InstrumentTreeE2e, CreatesAndDeletesFolders) {
  StartSim("mainframe", false);
  Internal("OLD/IN/A.SOR");
  Internal("OLD/B.SOR");
  Internal("KEEP.SOR");
  Open();
  COtdrFileTreeCtrl tree;
  ASSERT_TRUE(tree.Init());
  TreeNode* internal = tree.GetRootItem();
  tree.Expand(internal, TreeExpand::Expand);
  const fs::path flas = fs::path(sim.storage()) / "FLAS";

  TreeNode* made = tree.CreateChildFolder(internal, "JOB1");
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(fs::is_directory(flas / "JOB1"));
  EXPECT_EQ(tree.GetCurrentLocation(), "INTERNAL:\\JOB1");

  // A new folder by name edit; Escape removes it; a second one of the same name fails.
  ASSERT_TRUE(tree.NewFolderAndEdit(internal));
  TreeNode* edited = tree.newFolderItem;
  ASSERT_NE(edited, nullptr);
  tree.OnEndLabelEdit(edited, std::nullopt);
  EXPECT_EQ(Child(tree, internal, "Nova pasta"), nullptr);
  ASSERT_TRUE(tree.NewFolderAndEdit(internal));
  tree.OnEndLabelEdit(tree.newFolderItem, QString("NEWDIR"));
  EXPECT_TRUE(fs::is_directory(flas / "NEWDIR"));
  EXPECT_NE(Child(tree, internal, "NEWDIR"), nullptr);
  ASSERT_TRUE(tree.NewFolderAndEdit(internal));
  tree.OnEndLabelEdit(tree.newFolderItem, QString("newdir"));
  EXPECT_EQ(prompts.Count(537), 1);
  EXPECT_EQ(Children(tree, internal).size(), 4u);  // JOB1, NEWDIR, OLD, KEEP.SOR: no second NEWDIR

  // Deleting a folder tree: its content first, then the folder; its siblings stay.
  TreeNode* old = Child(tree, internal, "OLD");
  ASSERT_NE(old, nullptr);
  tree.m_nDeleteWalk = 0;
  EXPECT_TRUE(tree.DeleteRecursive(old));
  EXPECT_FALSE(fs::exists(flas / "OLD"));
  EXPECT_TRUE(fs::exists(flas / "KEEP.SOR"));
  EXPECT_TRUE(fs::exists(flas / "NEWDIR"));
  tree.m_nDeleteWalk = 0;
  EXPECT_FALSE(tree.DeleteRecursive(Child(tree, internal, "KEEP.SOR")));  // not a folder
}

// A folder whose path does not fit one command (the serial road's 32 bytes) is entered one
// level at a time: it lists its own content and is deleted whole. LAN and serial.
TEST_F(InstrumentTreeE2e, DeepFoldersListAndDeleteWhole) {
  const std::string deep = "MEDIDAS_2024/CABO_NORTE_07/FIBRAS_01_12";  // "/" + this: 40 characters
  for (const bool serial : {false, true}) {
    SCOPED_TRACE(serial ? "serial" : "LAN");
    StartSim(serial ? "handheld" : "mainframe", serial);
    Internal(deep + "/F1.SOR");
    Internal(deep + "/F2.SOR");
    Internal(deep + "/SUB/F3.SOR");
    Open();
    COtdrFileTreeCtrl tree;
    ASSERT_TRUE(tree.Init());
    TreeNode* item = tree.GetRootItem();
    for (const char* level : {"MEDIDAS_2024", "CABO_NORTE_07", "FIBRAS_01_12"}) {
      tree.Expand(item, TreeExpand::Expand);
      item = Child(tree, item, level);
      ASSERT_NE(item, nullptr) << level;
    }
    tree.Expand(item, TreeExpand::Expand);
    EXPECT_EQ(Children(tree, item), (std::vector<std::string>{"SUB", "F1.SOR", "F2.SOR"}));
    EXPECT_EQ(tree.GetCurrentLocation(), "INTERNAL:\\MEDIDAS_2024\\CABO_NORTE_07\\FIBRAS_01_12");
    TreeNode* sub = Child(tree, item, "SUB");
    ASSERT_NE(sub, nullptr);
    tree.Expand(sub, TreeExpand::Expand);
    EXPECT_EQ(Children(tree, sub), (std::vector<std::string>{"F3.SOR"}));

    tree.m_nDeleteWalk = 0;
    EXPECT_TRUE(tree.DeleteRecursive(item));
    const fs::path flas = fs::path(sim.storage()) / "FLAS";
    EXPECT_FALSE(fs::exists(flas / deep));
    EXPECT_TRUE(fs::is_directory(flas / "MEDIDAS_2024" / "CABO_NORTE_07"));
    EXPECT_TRUE(prompts.boxes.empty()) << prompts.Texts();
    g_otdrConnection.Close(0);
    sim.stop();
  }
}

// A folder the instrument does not enter is refused, not listed with its parent's content.
TEST_F(InstrumentTreeE2e, AFolderTheInstrumentRefusesIsNotListed) {
  StartSim("handheld", true);
  Internal("GONE/A.SOR");
  Internal("KEEP.SOR");
  Open();
  COtdrFileTreeCtrl tree;
  ASSERT_TRUE(tree.Init());
  TreeNode* internal = tree.GetRootItem();
  tree.Expand(internal, TreeExpand::Expand);
  TreeNode* gone = Child(tree, internal, "GONE");
  ASSERT_NE(gone, nullptr);
  fs::remove_all(fs::path(sim.storage()) / "FLAS" / "GONE");  // removed at the instrument meanwhile
  tree.Expand(gone, TreeExpand::Expand);
  EXPECT_EQ(Child(tree, gone, "KEEP.SOR"), nullptr) << "the parent's content is not shown inside";
  EXPECT_EQ(Child(tree, gone, "GONE"), nullptr);
  ASSERT_FALSE(prompts.boxes.empty());
  EXPECT_EQ(prompts.boxes.back().text, "O instrumento recusou a pasta\nINTERNAL:\\GONE");
}

}  // namespace
