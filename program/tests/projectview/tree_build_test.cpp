// The branches of projects in the six categorization orders, compared as the tree's
// clipboard text, and the edge cases of building and of the result folders.
#include <QComboBox>
#include <QFile>

#include "tests/projectview/ProjectViewFixture.h"
#include "base/StringTable.h"
#include "widgets/Clipboard.h"
#include "base/CommandIds.h"
#include "app/MainFrame.h"

using namespace kalviro;

namespace {

class ProjectViewBuild : public ProjectViewFixture {
 protected:
  void SetOrder(int order) {
    QComboBox* box = View()->CategorizationBox();
    box->setCurrentIndex(order);
    emit box->activated(order);
    Tree()->ExpandAll(nullptr);
  }
  // The tree through the copy command, as the clipboard holds it.
  std::string Copied() {
    Clipboard::SetText(std::string());
    View()->DoCommand(pvcmd::kEditCopy);
    return Clipboard::GetText();
  }
  static std::string Lines(std::string text) {
    std::string out;
    for (char c : text) {
      if (c == '\n') out += '\r';
      out += c;
    }
    return out;
  }
  static std::string ReadAll(const std::string& path) {
    QFile in(QString::fromStdString(path));
    return in.open(QIODevice::ReadOnly) ? in.readAll().toStdString() : std::string();
  }
  int Count(const QString& label) const {
    int n = 0;
    for (TreeNode* it = Tree()->GetRootItem(); it; it = Tree()->GetNextItemInOrder(it))
      if (Text(it) == label) ++n;
    return n;
  }
};

struct OrderCase {
  int order;
  const char* text;
};

const OrderCase kOrders[] = {
    {0, R"(Rota
    OTDR
        Fibra001
            Localização A
                a1.sor
            Localização B
                b1.sor
            Cliente
        Fibra002
            Localização A
                a2.sor
            Localização B
            Cliente
                c2.sor
)"},
    {1, R"(Rota
    OTDR
        Localização A
            Fibra001
                a1.sor
            Fibra002
                a2.sor
        Localização B
            Fibra001
                b1.sor
            Fibra002
        Cliente
            Fibra001
            Fibra002
                c2.sor
)"},
    {2, R"(Rota
    Fibra001
        OTDR
            Localização A
                a1.sor
            Localização B
                b1.sor
            Cliente
    Fibra002
        OTDR
            Localização A
                a2.sor
            Localização B
            Cliente
                c2.sor
)"},
    {3, R"(Rota
    Fibra001
        Localização A
            OTDR
                a1.sor
        Localização B
            OTDR
                b1.sor
        Cliente
            OTDR
    Fibra002
        Localização A
            OTDR
                a2.sor
        Localização B
            OTDR
        Cliente
            OTDR
                c2.sor
)"},
    {4, R"(Rota
    Localização A
        Fibra001
            OTDR
                a1.sor
        Fibra002
            OTDR
                a2.sor
    Localização B
        Fibra001
            OTDR
                b1.sor
        Fibra002
            OTDR
    Cliente
        Fibra001
            OTDR
        Fibra002
            OTDR
                c2.sor
)"},
    {5, R"(Rota
    Localização A
        OTDR
            Fibra001
                a1.sor
            Fibra002
                a2.sor
    Localização B
        OTDR
            Fibra001
                b1.sor
            Fibra002
    Cliente
        OTDR
            Fibra001
            Fibra002
                c2.sor
)"},
};

}  // namespace

TEST_F(ProjectViewBuild, EveryOrderBuildsTheBranchAndPlacesEveryFile) {
  StartView();
  SampleProject(2, 0);
  for (const OrderCase& c : kOrders) {
    SCOPED_TRACE(c.order);
    SetOrder(c.order);
    EXPECT_EQ(Copied(), Lines(c.text));
    EXPECT_EQ(profile().GetInt("ProjectView", "CurrentCategoriztion", -1), c.order);
  }
}

TEST_F(ProjectViewBuild, BundlesSitAboveTheFibresInEveryOrder) {
  StartView();
  SampleProject(3, 2);
  for (int order = 0; order < CProjectView::kOrders; ++order) {
    SCOPED_TRACE(order);
    SetOrder(order);
    const std::string text = Copied();
    // Feixe001 holds fibres 1 and 2, Feixe002 fibre 3, wherever the fibre level is.
    const size_t f1 = text.find("Feixe001"), f2 = text.find("Feixe002");
    ASSERT_NE(f1, std::string::npos);
    ASSERT_NE(f2, std::string::npos);
    const size_t fibre1 = text.find("Fibra001", f1), fibre2 = text.find("Fibra002", f1),
                 fibre3 = text.find("Fibra003", f1);
    EXPECT_LT(fibre1, f2);
    EXPECT_LT(fibre2, f2);
    EXPECT_GT(fibre3, f2);
    for (const char* file : {"a1.sor", "b1.sor", "a2.sor", "c2.sor", "b3.sor"})
      EXPECT_NE(text.find(file), std::string::npos) << file;
  }
  SetOrder(0);
  EXPECT_NE(Item("Rota/OTDR/Feixe002/Fibra003/Localização B/b3.sor"), nullptr);
}

TEST_F(ProjectViewBuild, EdgeCasesOfBuilding) {
  StartView();
  CProject* p = SampleProject(2, 0);
  // A file of fibre 0 goes into Fibra001 (and is counted as fibre 1).
  CKLFile* zero = AddFile(p, "z0.sor", "B", 0);
  // A custom folder whose name sorts before "A" still follows the A and B folders.
  p->folderTables[kModuleOtdr]["1x"] = kFolderCustom;
  Rebuild();
  EXPECT_NE(Item("Rota/OTDR/Fibra001/Localização B/z0.sor"), nullptr);
  EXPECT_EQ(zero->fibre, 1);
  TreeNode* fibre = Item("Rota/OTDR/Fibra002");
  std::vector<QString> folders;
  for (TreeNode* c = Tree()->GetChildItem(fibre); c; c = Tree()->GetNextSiblingItem(c)) folders.push_back(Text(c));
  EXPECT_EQ(folders, (std::vector<QString>{"Localização A", "Localização B", "1x", "Cliente"}));

  // No fibres at all: in no order does any file find its place.
  p->totalFibers = 0;
  for (int order = 0; order < CProjectView::kOrders; ++order) {
    SetOrder(order);
    for (CKLFile* f : p->files) EXPECT_EQ(f->treeItem, nullptr) << order;
  }
  // With the OTDR module hidden there are no module items, so no file has an item.
  p->totalFibers = 2;
  AppContext::Get().moduleShown[0] = false;
  SetOrder(4);
  EXPECT_EQ(Count("OTDR"), 0);
  for (CKLFile* f : p->files) EXPECT_EQ(f->treeItem, nullptr);
  AppContext::Get().moduleShown[0] = true;
  // The trace browse project has no location B folder.
  p->label = LoadStr(IDS_BROWSE_PROJECT);
  SetOrder(4);
  EXPECT_EQ(Count("Localização B"), 0);
  EXPECT_EQ(Count("Localização A"), 1);
}

TEST_F(ProjectViewBuild, ResultFoldersAreAddedOnceInEveryOrder) {
  StartView();
  for (int order = 0; order < CProjectView::kOrders; ++order) {
    SCOPED_TRACE(order);
    CProject* p = SampleProject(2, 0);
    p->folderTables[kModuleOtdr].erase("AB");
    p->folderTables[kModuleOtdr].erase("S");
    SetOrder(order);
    const QString twoWay = QString::fromStdString(LoadStr(IDS_TWOWAY_RESULTS));
    const QString subtracted = QString::fromStdString(LoadStr(IDS_SUBTRACTED));
    EXPECT_EQ(View()->AddTwoWayResultFolder(nullptr), "AB");
    const int made = Count(twoWay);
    // One folder per fibre where it goes below the fibres, else one.
    constexpr int kMade[CProjectView::kOrders] = {2, 1, 2, 2, 1, 1};
    EXPECT_EQ(made, kMade[order]);
    EXPECT_EQ(View()->AddTwoWayResultFolder(p), "AB");
    EXPECT_EQ(Count(twoWay), made);
    EXPECT_EQ(p->folderTables[kModuleOtdr].at("AB"), kFolderTwoWay);
    EXPECT_EQ(View()->AddSubtractionResultFolder(p), "S");
    EXPECT_EQ(Count(subtracted), made);
    EXPECT_EQ(p->folderTables[kModuleOtdr].at("S"), kFolderCustom);
    // A result file added now finds its folder.
    CKLFile* avg = AddFile(p, "avg.sor", "AB", 1);
    EXPECT_TRUE(View()->AddFileItem(avg));
    for (CKLFile* f : std::vector<CKLFile*>(p->files)) View()->RemoveFileFromProject(f);
  }
}

TEST_F(ProjectViewBuild, EmptyFoldersGoButNeverTheProject) {
  StartView();
  CProject* p = SampleProject(3, 0);
  for (CKLFile* f : std::vector<CKLFile*>(p->files))
    if (f->fibre != 2) View()->RemoveFileFromProject(f);
  View()->DoCommand(pvcmd::kRemoveEmptyFolders);
  EXPECT_EQ(View()->TreeText(), "Rota *\r\n    OTDR\r\n        Fibra002\r\n            Localização A\r\n"
                                "                a2.sor\r\n            Cliente\r\n                c2.sor\r\n");
  for (CKLFile* f : std::vector<CKLFile*>(p->files)) View()->RemoveFileFromProject(f);
  View()->RemoveEmptyFolders();
  EXPECT_EQ(View()->TreeText(), "Rota *\r\n");  // removing traces changed the project
}

TEST_F(ProjectViewBuild, AProjectReadFromAFileLosesItsEmptyFoldersOnce) {
  StartView();
  CProject* p = SampleProject(3, 0);
  const std::string prv = Folder().toStdString() + "/rota.prv";
  // Files of the project must exist to be read back.
  for (CKLFile* f : p->files) {
    QFile out(QString::fromStdString(f->path));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  }
  ASSERT_TRUE(p->Save(prv));
  ASSERT_TRUE(app->CloseProject(p));
  app->OpenProject(prv);
  CProject* read = Active();
  ASSERT_EQ(read->filePath, prv);
  Tree()->ExpandAll(nullptr);
  // Fibre 3 kept only b3; Cliente only in fibre 2: the empty folders are gone.
  EXPECT_EQ(Item("rota/OTDR/Fibra001/Cliente"), nullptr);
  EXPECT_NE(Item("rota/OTDR/Fibra002/Cliente/c2.sor"), nullptr);
  EXPECT_EQ(Item("rota/OTDR/Fibra003/Localização A"), nullptr);
  // A later rebuild shows every folder again.
  Rebuild();
  EXPECT_NE(Item("rota/OTDR/Fibra001/Cliente"), nullptr);
}

TEST_F(ProjectViewBuild, AStoredOrderOutsideTheListBuildsAsOrderZero) {
  profile().WriteInt("ProjectView", "CurrentCategoriztion", 9);
  StartView();
  EXPECT_EQ(View()->CategorizationBox()->currentIndex(), -1);
  EXPECT_EQ(View()->CategorizationBox()->count(), 6);
  SampleProject(2, 0);
  EXPECT_NE(Item("Rota/OTDR/Fibra002/Cliente/c2.sor"), nullptr);
}

TEST_F(ProjectViewBuild, ChangingTheOrderKeepsTheSelectedFile) {
  StartView();
  SampleProject(2, 0);
  Click(Item("Rota/OTDR/Fibra002/Cliente/c2.sor"));
  SetOrder(5);
  TreeNode* caret = Tree()->GetSelectedItem();
  ASSERT_NE(caret, nullptr);
  EXPECT_EQ(caret, Item("Rota/Cliente/OTDR/Fibra002/c2.sor"));
}

// Custom folders named like places, a trace whose location names no folder and paths the
// code page cannot hold: saved and reopened through the main window, the tree is the same
// and saving again writes the same bytes.
TEST_F(ProjectViewBuild, CustomFoldersComeBackThroughSaveAndReopen) {
  StartView();
  CProject* p = Active();
  p->label = "Obra";
  p->totalFibers = 2;
  for (const char* name : {"Trecho Sul", "Rota 2", "Cliente B", "Enlace"})
    p->folderTables[kModuleOtdr][name] = kFolderCustom;
  const std::string folder = Folder().toStdString();
  struct F { const char* name; const char* location; int fibre; };
  const F traces[] = {{"a1.sor", "A", 1},          {"s1.sor", "Trecho Sul", 1}, {"r1.sor", "Rota 2", 1},
                      {"c2.sor", "Cliente B", 2},  {"e2.sor", "Enlace", 2},     {"x2.sor", "Sem pasta", 2},
                      {"Трасса.sor", "B", 2}};
  for (const F& f : traces) {
    const std::string path = folder + "/" + f.name;
    QFile out(QString::fromStdString(path));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    AddFile(p, f.name, f.location, f.fibre, kModuleOtdr, path);
  }
  p->templateA = p->files[0];  // opening names the first file otherwise
  Rebuild();
  // The trace whose location names no folder is shown in its fibre, under that name.
  EXPECT_NE(Item("Obra/OTDR/Fibra002/Sem pasta/x2.sor"), nullptr);
  otdr::ui::CommandRouter& r = app->MainFrame()->Router();
  const std::string prv = folder + "/obra.prv";
  prompts.fileAnswers.push_back(FileDialogResult{prv, 1});
  r.Execute(cmd::kSaveProject);
  ASSERT_EQ(p->filePath, prv);
  const std::string first = ReadAll(prv);
  Rebuild();
  const std::string before = View()->TreeText();

  r.Execute(cmd::kCloseProject);
  prompts.fileAnswers.push_back(FileDialogResult{prv, 1});
  r.Execute(cmd::kOpenProject);
  CProject* q = Active();
  ASSERT_NE(q, nullptr);
  ASSERT_EQ(q->filePath, prv);
  Rebuild();
  EXPECT_EQ(View()->TreeText(), before);
  EXPECT_NE(Item("obra/OTDR/Fibra001/Trecho Sul/s1.sor"), nullptr);
  EXPECT_NE(Item("obra/OTDR/Fibra002/Localização B/Трасса.sor"), nullptr);
  q->SetModified(true);
  r.Execute(cmd::kSaveProject);
  EXPECT_FALSE(q->IsModified());
  EXPECT_EQ(ReadAll(prv), first);
}
