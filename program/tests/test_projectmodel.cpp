/*
 * Drives the project tree model directly: images and labels of tree items, default values,
 * template choice, partner search, sorting and the recursive file search. The fixture puts
 * counting hooks into the shared AppContext before a test runs, so title refreshes can be read as
 * numbers, and AddFile hangs hand-filled trace files on a project without reading any from disk.
 * Steps inside a test build on each other: flags, colours, files and the shown modules left by one
 * step are the input of the next, so their order matters.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/TestSupport.h"
#include "model/KLFile.h"
#include "model/Project.h"
#include "model/AppContext.h"
#include "base/StringTable.h"

namespace kalviro {
namespace {

// Takes the place of the user interface: a callback only adds one, so a test can tell a refresh
// that happened once from one that was repeated.
struct CountingHooks : AppHooks {
  int titles = 0;
  int redraws = 0;
  void UpdateTitle() override { ++titles; }
  void RedrawTreeItem(CTreeItem*) override { ++redraws; }
};

class program_ProjectModel : public test::ProgramTest {
 protected:
  // The hooks go in after the base set-up, so nothing it does to the context can replace them. The
  // context holds the address of a fixture member, which is valid only as long as the test object
  // lives.
  void SetUp() override {
    ProgramTest::SetUp();
    AppContext::Get().hooks = &hooks_;
  }
  // Links both ways, owner pointer and project list, because the file looks up its owner while the
  // project searches its list. The default wavelength lets two files match unless a test sets them
  // apart.
  CKLFile* AddFile(CProject* p, const std::string& path, const std::string& location, int fibre,
                   uint16_t wavelength = 1550) {
    auto* f = new CKLFile();
    f->path = path;
    f->label = path;
    f->location = location;
    f->fibre = fibre;
    f->owner = p;
    f->parameters.WaveLength = wavelength;
    p->files.push_back(f);
    return f;
  }
  CountingHooks hooks_;
};

TEST_F(program_ProjectModel, FolderAndModuleImages) {
  struct Folder { int16_t kind; int closed, open; };
  // Selection never changes the image, only expansion does. Kinds 3 to 5 share one pair, 2 closed
  // and 3 open.
  for (const Folder& c : {Folder{0, 4, 5}, Folder{1, 6, 7}, Folder{2, 8, 9}, Folder{3, 2, 3},
                          Folder{4, 2, 3}, Folder{5, 2, 3}}) {
    CTreeFolderItem f("x", nullptr, c.kind);
    EXPECT_EQ(f.GetImage(), c.closed) << c.kind;
    EXPECT_EQ(f.GetSelectedImage(), c.closed);
    EXPECT_EQ(f.GetExpandedImage(), c.open);
    EXPECT_EQ(f.GetExpandedSelectedImage(), c.open);
  }
  struct Module { int16_t kind; int image; const char* name; };
  // The images do not follow the kind number: kind 2 has 14, while 3 and 4 have 12 and 13.
  for (const Module& c : {Module{0, 10, "OTDR"}, Module{1, 11, "WDM"}, Module{2, 14, "PMD"},
                          Module{3, 12, "FM"}, Module{4, 13, "PM"}}) {
    CTreeModuleItem m(c.kind, nullptr);
    EXPECT_EQ(m.GetImage(), c.image);
    EXPECT_EQ(m.GetExpandedSelectedImage(), c.image);
    EXPECT_EQ(m.label, c.name);
  }
  // A kind outside 0 to 4 gives an empty label and image -1, not an error.
  CTreeModuleItem none(7, nullptr);
  EXPECT_EQ(none.label, "");
  EXPECT_EQ(none.GetImage(), -1);
}

TEST_F(program_ProjectModel, FileItemTexts) {
  CProject p;
  CKLFile f;
  struct Fibre { int32_t fibre; const char* text; int32_t after; };
  // GetFibreText also writes: fibre 0 becomes 1 and is shown as "Fibra001". The number is padded
  // to three places with the minus sign counted, so -1 gives "-01", and longer numbers are not
  // cut.
  for (const Fibre& c : {Fibre{0, "Fibra001", 1}, Fibre{-1, "Fibra-01", -1},
                         Fibre{123, "Fibra123", 123}, Fibre{1234, "Fibra1234", 1234}}) {
    f.fibre = c.fibre;
    EXPECT_EQ(f.GetFibreText(), c.text);
    EXPECT_EQ(f.fibre, c.after);
  }
  EXPECT_EQ(f.GetBundleNumber(), 0);  // no owner
  f.owner = &p;
  p.fibersPerBundle = 12;
  struct Bundle { int32_t fibre; int number; };
  // Bundles count from 1, as (fibre - 1) / 12 + 1: fibre 12 gives 11 / 12 + 1 = 1 and fibre 13
  // gives 12 / 12 + 1 = 2.
  for (const Bundle& c : {Bundle{1, 1}, Bundle{12, 1}, Bundle{13, 2}}) {
    f.fibre = c.fibre;
    EXPECT_EQ(f.GetBundleNumber(), c.number);
  }
  // The fibre is still 13 from the last case, hence bundle 2.
  EXPECT_EQ(f.GetBundleText(), "Feixe002");
  // Zero fibres per bundle gives bundle 0 and must not reach a division.
  p.fibersPerBundle = 0;
  EXPECT_EQ(f.GetBundleNumber(), 0);
  f.moduleKind = 3;
  EXPECT_EQ(f.GetModuleName(), "FM");
  f.moduleKind = 9;
  EXPECT_EQ(f.GetModuleName(), "");
}

TEST_F(program_ProjectModel, ModifiedFlagRefreshesTheTitleOnce) {
  CKLFile f;
  // SetModified returns the flag as it was before the call. The title is refreshed only when the
  // flag changes, so the second call leaves the count at 1.
  EXPECT_FALSE(f.SetModified(true));
  EXPECT_TRUE(f.SetModified(true));
  EXPECT_EQ(hooks_.titles, 1);
  CProject p;
  EXPECT_FALSE(p.SetModified(false));
  EXPECT_EQ(hooks_.titles, 1);
  p.SetModified(true);
  EXPECT_EQ(hooks_.titles, 2);
}

TEST_F(program_ProjectModel, FileImagesByViewCurrentAndTemplate) {
  AppContext& app = AppContext::Get();
  // On the heap, since the context still holds the pointer in openProjects when this body ends.
  auto* p = new CProject();
  app.openProjects.push_back(p);
  app.activeProject = p;
  CKLFile* f = AddFile(p, "/t/a.sor", "A", 1);
  f->SetColor(0x0000FF);
  const int base = f->image;
  EXPECT_EQ(base, 17);
  struct Case { bool table, graph, current, templ; int image; };
  // A colour owns six images from its base: +0 in both views, +2 in the table only, +4 for the
  // current trace, and one more for a template. Current and template with base 17 gives 17 + 4 + 1
  // = 22. In neither view the image is 15 or 16 whatever the colour, and graph without table has
  // none.
  const Case cases[] = {
      {false, false, false, false, 15}, {false, false, false, true, 16},
      {true, false, false, false, base + 2}, {true, false, false, true, base + 3},
      {true, true, false, false, base}, {true, true, false, true, base + 1},
      {true, true, true, false, base + 4}, {true, false, true, true, base + 5},
      {false, true, false, false, -1},
  };
  for (const Case& c : cases) {
    f->inTableView = c.table;
    f->inGraphView = c.graph;
    app.currentTrace = c.current ? f : nullptr;
    p->templateA = c.templ ? f : nullptr;
    EXPECT_EQ(f->GetImage(), c.image);
    EXPECT_EQ(f->GetExpandedSelectedImage(), c.image);
  }
  EXPECT_EQ(p->GetImage(), 1);
  CProject other;
  EXPECT_EQ(other.GetImage(), 0);
  CKLFile g;
  g.SetColor(0x0000FF);  // the colour has its images already
  EXPECT_EQ(g.image, base);
  // A new colour takes the next block of six, 17 + 6 = 23.
  g.SetColor(0x00FF00);
  EXPECT_EQ(g.image, base + 6);
  // 0xFFFFFFFF is no colour but a request to ask the user. A cancelled dialog returns the same
  // value and leaves the colour alone; an accepted one returns the previous colour.
  prompts_.colorAnswers.push_back(std::nullopt);
  EXPECT_EQ(g.SetColor(0xFFFFFFFF), 0xFFFFFFFFu);  // dialog cancelled
  EXPECT_EQ(g.GetColor(), 0x00FF00u);
  prompts_.colorAnswers.push_back(0x123456u);
  EXPECT_EQ(g.SetColor(0xFFFFFFFF), 0x00FF00u);
  EXPECT_EQ(g.GetColor(), 0x123456u);
}

TEST_F(program_ProjectModel, LevelBuilders) {
  CProject p;
  p.SetDefaults();
  // Folders are registered per module under a name or a short code. The codes "AB" and "S" come
  // out as readable labels below, while "Cliente" is shown as written.
  p.folderTables[kModuleOtdr]["AB"] = 2;
  p.folderTables[kModuleOtdr]["Cliente"] = 5;
  p.folderTables[kModuleOtdr]["S"] = 5;
  CTreeModuleItem otdr(kModuleOtdr, &p);
  auto folders = otdr.AddLocationFolders();
  std::vector<std::string> labels;
  for (auto& f : folders) labels.push_back(f->label);
  EXPECT_EQ(labels, (std::vector<std::string>{"Localização A", "Localização B",
                                              "Resultados da média bidirecional", "Cliente",
                                              "Traços subtraídos"}));
  auto* twoWay = static_cast<CTreeFolderItem*>(folders[2].get());
  EXPECT_EQ(twoWay->folderKind, 2);
  EXPECT_EQ(twoWay->AddModuleItems().size(), 1u);  // found through the code "AB"
  auto* location = static_cast<CTreeFolderItem*>(folders[0].get());
  EXPECT_EQ(location->AddModuleItems().size(), 1u);
  // Fibre folders hold no modules, and neither does a custom folder whose name is in no module's
  // table.
  CTreeFolderItem fibre("Fibra001", &p, kFolderFiber);
  EXPECT_TRUE(fibre.AddModuleItems().empty());
  CTreeFolderItem unknown("Outro", &p, kFolderCustom);
  EXPECT_TRUE(unknown.AddModuleItems().empty());
  // Hiding the module empties the same folder that gave one item above.
  AppContext::Get().moduleShown[0] = false;
  EXPECT_TRUE(location->AddModuleItems().empty());

  CProject browse;
  browse.SetBrowserDefaults();
  browse.folderTables[kModuleOtdr]["Cliente"] = 5;
  CTreeModuleItem browseModule(kModuleOtdr, &browse);
  // A browser project has one browser folder where a normal one has locations A and B; its own
  // folders still follow.
  auto bf = browseModule.AddLocationFolders();
  ASSERT_EQ(bf.size(), 2u);
  EXPECT_EQ(bf[0]->label, "Navegador de traço");
  EXPECT_EQ(bf[1]->label, "Cliente");
  CTreeModuleItem wdm(kModuleWdm, &p);
  // The three extra folders were registered for OTDR only, so they do not appear under this
  // module.
  EXPECT_EQ(wdm.AddLocationFolders().size(), 2u);
}

TEST_F(program_ProjectModel, NewProjectDefaults) {
  CProject p;
  p.SetDefaults();
  EXPECT_EQ(p.label, "Projeto padrão");
  EXPECT_EQ(p.totalFibers, 3);
  EXPECT_EQ(p.totalFolders, 2);
  EXPECT_EQ(p.directionIdA, "A");
  EXPECT_EQ(p.directionIdB, "B");
  EXPECT_EQ(p.locationAName, "A");
  EXPECT_EQ(p.locationBName, "B");
  EXPECT_EQ(p.defaultFolderName, "Pasta padrão");
  EXPECT_EQ(p.versionText, AppContext::Get().versionText);
  // Filling in the defaults does not count as a change.
  EXPECT_FALSE(p.IsModified());
}

TEST_F(program_ProjectModel, TemplateTraces) {
  CProject p;
  p.SetDefaults();
  CKLFile* b1 = AddFile(&p, "/t/b1.sor", "B", 1);
  // Null lets the project pick a file itself. The only file lies in B, so A stays without a
  // template.
  EXPECT_EQ(p.SetTemplateTraceA(nullptr), nullptr);
  EXPECT_EQ(p.templateA, nullptr);
  CKLFile* a1 = AddFile(&p, "/t/a1.sor", "A", 1);
  // The return value is the template before the call, so it is null here although a1 has just been
  // chosen; the next call hands a1 back.
  EXPECT_EQ(p.SetTemplateTraceA(nullptr), nullptr);
  EXPECT_EQ(p.templateA, a1);
  EXPECT_EQ(p.SetTemplateTraceA(b1), a1);
  EXPECT_EQ(p.SetTemplateTraceB(nullptr), nullptr);
  EXPECT_EQ(p.SetTemplateTraceB(a1), nullptr);
  p.ClearTemplateTrace(3);
  EXPECT_EQ(p.templateA, nullptr);
  EXPECT_EQ(p.templateB, nullptr);
}

TEST_F(program_ProjectModel, PartnerFiles) {
  CProject p;
  CKLFile* a = AddFile(&p, "/t/a.sor", "a", 5);
  AddFile(&p, "/t/b1310.sor", "B", 5, 1310);
  CKLFile* b = AddFile(&p, "/t/b.sor", "b", 5);
  CKLFile* ab = AddFile(&p, "/t/ab.sor", "AB", 5);
  CKLFile* unset = AddFile(&p, "/t/u.sor", "A", -1);
  // The 1310 file comes earlier in the list and has the same fibre, but a partner must share the
  // wavelength too. Locations in small letters pair as well.
  EXPECT_EQ(p.FindPartnerFile(a), b);
  EXPECT_EQ(p.FindPartnerFile(b), a);
  EXPECT_EQ(p.FindPartnerFile(ab), nullptr);
  // A two-way file pairs with a file whose location is empty, so ab gains a partner only now.
  CKLFile* empty = AddFile(&p, "/t/e.sor", "", 5);
  EXPECT_EQ(p.FindPartnerFile(ab), empty);
  EXPECT_EQ(p.FindPartnerFile(empty), nullptr);  // never the file itself
  EXPECT_EQ(p.FindPartnerFile(unset), nullptr);
  EXPECT_EQ(p.FindPartnerFile(nullptr), nullptr);
}

TEST_F(program_ProjectModel, SortFilesByKind) {
  CProject p;
  AddFile(&p, "/t/z.sor", "B", 10);
  AddFile(&p, "/t/y.sor", "A", 2);
  // Fibres sort by number: 2 comes before 10, which plain text order would reverse.
  p.SortFiles(9);
  EXPECT_EQ(p.files[0]->fibre, 2);
  p.SortFiles(1);
  EXPECT_EQ(p.files[0]->path, "/t/y.sor");
  p.SortFiles(10);
  EXPECT_EQ(p.files[0]->location, "A");
  // The sort kind is a static field shared by all files; a kind without a key gives an empty text.
  CKLFile::sortKind = 7;
  EXPECT_EQ(p.files[0]->GetSortKey(), "");
}

TEST_F(program_ProjectModel, FindFileRecursive) {
  namespace fs = std::filesystem;
  const fs::path root = dir_ / "proj";
  fs::create_directories(root / "sub");
  WriteBytes((root / "sub" / "T1.SOR").string(), "x");
  std::string found = "keep";
  // Only the name after the last backslash counts, compared without regard to case. The result has
  // the spelling found on disk.
  CProject::FindFileRecursive(found, root.string(), "C:\\old\\t1.sor");
  EXPECT_EQ(found, (root / "sub" / "T1.SOR").string());
  found = "keep";
  CProject::FindFileRecursive(found, root.string(), "C:\\old\\none.sor");
  EXPECT_EQ(found, "keep");
  // A path that ends in a backslash has an empty name, and this clears the result; a plain miss or
  // a missing folder leaves it untouched.
  CProject::FindFileRecursive(found, root.string(), "C:\\old\\");
  EXPECT_EQ(found, "");
  found = "keep";
  CProject::FindFileRecursive(found, (dir_ / "missing").string(), "t1.sor");
  EXPECT_EQ(found, "keep");
  // A link back to a parent folder is not followed (it would never end).
  fs::create_directory_symlink(root, root / "sub" / "loop");
  fs::remove(root / "sub" / "T1.SOR");
  // This file lies beside root and can be reached from there only through a link, so an unchanged
  // result shows that links to folders are not entered.
  WriteBytes((dir_ / "elsewhere.sor").string(), "x");
  fs::create_directory_symlink(dir_, root / "outside");
  found = "keep";
  CProject::FindFileRecursive(found, root.string(), "elsewhere.sor");
  EXPECT_EQ(found, "keep");
}

} // namespace
} // namespace kalviro
