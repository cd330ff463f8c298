#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sys/stat.h>

#include "tests/TestSupport.h"
#include "projects/KLFile.h"
#include "projects/Project.h"
#include "projects/AppContext.h"
#include "base/KeyFile.h"

namespace kalviro {
namespace {

namespace fs = std::filesystem;

int64_t LocalTime(int y, int mo, int d, int h, int mi, int s) {
  struct tm tm {};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  tm.tm_isdst = -1;
  return static_cast<int64_t>(mktime(&tm));
}

struct RecordingHooks : AppHooks {
  int views = 0;
  std::vector<std::string> recent;
  void UpdateAllViews(uint32_t hint) override { views += hint == 1; }
  void AddRecentProject(const std::string& p) override { recent.push_back(p); }
};

class program_ProjectFile : public test::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    AppContext::Get().hooks = &hooks_;
    AppContext::Get().versionText = "3.0.0.0";
  }
  // A project with traces in locations A and B, fibres, bundles and custom folders.
  void Fill(CProject& p, const std::string& traceDir) {
    p.SetDefaults();
    p.label = "Cabo Norte";
    p.totalFibers = 24;
    p.totalTraces = 4;
    p.fibersPerBundle = 12;
    p.leadoutA = 1500;
    p.leadoutB = -20;
    p.info.StartTime = LocalTime(2023, 5, 17, 10, 30, 0);
    p.info.EndTime = LocalTime(2023, 5, 18, 16, 5, 9);
    p.info.Operator = "João";
    p.info.Company = "Fibra; Cia";  // ';' survives
    p.info.ContactAddress = "Rua 1\r\nCentro";
    p.info.CableLength = 12345678;
    p.info.FiberAttn1550 = 0.25f;
    p.info.MaxSpliceLoss = 0.0004f;  // written as 0
    p.info.GeneralNotes = "linha 1\nlinha 2";
    p.folderTables[kModuleOtdr]["AB"] = 2;
    p.folderTables[kModuleOtdr]["Cliente, Sul"] = 5;
    p.folderTables[kModuleWdm]["S"] = 5;
    p.filter.graph.ranges = true;
    p.filter.graph.freeRanges = "1-12";
    struct F { const char* name; const char* loc; int fibre; int16_t kind; bool t, g; };
    const F files[] = {{"A/t1.sor", "A", 1, 0, true, true},
                       {"B/t1,b.sor", "B", 13, 0, true, false},
                       {"AB/avg.sor", "AB", 1, 0, false, false},
                       {"C/c1.sor", "Cliente, Sul", 2, 0, false, false}};
    for (const F& f : files) {
      auto* k = new CKLFile();
      k->path = traceDir + "/" + f.name;
      k->label = fs::path(k->path).filename().string();
      k->location = f.loc;
      k->fibre = f.fibre;
      k->moduleKind = f.kind;
      k->inTableView = f.t;
      k->inGraphView = f.g;
      k->owner = &p;
      p.files.push_back(k);
    }
    p.templateA = p.files[0];
    p.templateB = p.files[1];
  }
  void MakeTraceFiles(const std::string& traceDir) {
    for (const char* n : {"A/t1.sor", "B/t1,b.sor", "AB/avg.sor", "C/c1.sor"}) {
      fs::create_directories(fs::path(traceDir + "/" + n).parent_path());
      WriteBytes(traceDir + "/" + n, "not a trace");
    }
  }
  RecordingHooks hooks_;
};

TEST_F(program_ProjectFile, SavedProjectReloadsEqual) {
  const std::string traces = Path("traces");
  MakeTraceFiles(traces);
  CProject p;
  Fill(p, traces);
  p.SetModified(true);
  const std::string prv = Path("norte.prv");
  ASSERT_TRUE(p.Save(prv));
  EXPECT_FALSE(p.IsModified());
  EXPECT_EQ(p.label, "norte");
  EXPECT_EQ(hooks_.views, 1);
  EXPECT_EQ(hooks_.recent, std::vector<std::string>{prv});

  CProject q;
  ASSERT_TRUE(q.Open(prv, nullptr));
  EXPECT_EQ(q.label, "norte");
  EXPECT_EQ(q.filePath, prv);
  EXPECT_EQ(q.totalFibers, 24);
  EXPECT_EQ(q.fibersPerBundle, 12);
  EXPECT_EQ(q.leadoutA, 1500);
  EXPECT_EQ(q.leadoutB, -20);
  EXPECT_EQ(q.creationTime, p.info.StartTime);
  EXPECT_EQ(q.folderTables, p.folderTables);
  CProjInfo expected = p.info;
  expected.MaxSpliceLoss = 0;
  expected.ProjectName = q.info.ProjectName;  // not stored in the key file
  expected.ContactFax = q.info.ContactFax;
  expected.GeneralNotes = "linha 1\r\nlinha 2";  // lines come back with CR LF
  EXPECT_EQ(q.info, expected);
  ASSERT_EQ(q.files.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(q.files[i]->path, p.files[i]->path);
    EXPECT_EQ(q.files[i]->location, p.files[i]->location);
    EXPECT_EQ(q.files[i]->fibre, p.files[i]->fibre);
    EXPECT_EQ(q.files[i]->GetColor(), AppContext::Get().PaletteColor(static_cast<int>(i)));
  }
  EXPECT_EQ(q.files[0]->savedViewState, 2);
  EXPECT_EQ(q.files[1]->savedViewState, 1);
  EXPECT_EQ(q.templateA, q.files[0]);
  EXPECT_EQ(q.templateB, q.files[1]);
  EXPECT_TRUE(q.filter.graph.ranges);
  EXPECT_EQ(q.filter.graph.freeRanges, "1-12");
  EXPECT_FALSE(q.IsModified());
}

TEST_F(program_ProjectFile, GoldenFile) {
  CProject p;
  Fill(p, "/dados/tracos");
  p.filePath = "/dados/norte.prv";
  CKeyFile kf;
  kf.Create(Path("out.prv"), true);
  p.WriteKeys(kf);
  ASSERT_EQ(kf.Write(false), "");
  const std::string golden = std::string(PROGRAM_TEST_DATA) + "/golden.prv";
  if (std::getenv("KALVIRO_WRITE_GOLDEN")) WriteBytes(golden, ReadBytes(Path("out.prv")));
  EXPECT_EQ(ReadBytes(Path("out.prv")), ReadBytes(golden));
}

TEST_F(program_ProjectFile, ReadingCorrectsValuesAndFindsMovedFiles) {
  fs::create_directories(dir_ / "proj" / "moved");
  for (const char* n : {"moved/m.sor", "b.sor", "r.sor", "t.sor", "c.sor", "s.sor"})
    WriteBytes((dir_ / "proj" / n).string(), "x");
  const std::string here = (dir_ / "proj").string();
  const std::string prv = here + "/p.prv";
  WriteBytes(prv,
             "[Orvanta_KLIII_PrjFile]\nProj_Name=P\nProj_File_Name=C:\\OLD\\P.PRV\n"
             "[Internal_Use]\nLocation_A=X\nTotalFibers=0\n"
             "[Files]\n"
             "File0=0,A,1,C:\\gone\\m.sor,0\n"
             "File1=0,Direction B,2," + here + "/b.sor,1\n"
             "File2=0,Rota,3," + here + "/r.sor,0\n"
             "File3=0,Teste,4," + here + "/t.sor,0\n"
             "File4=0,nowhere,5,C:\\gone\\none.sor,0\n"
             "File5=0,Cliente,6," + here + "/c.sor,0\n"
             "File6=0,S,7," + here + "/s.sor,0\n"
             "File8=0,A,8," + here + "/b.sor,0\n"
             "[Custom_Folders]\nOTDR0=TwoWay,5\nOTDR1=AB,2\nOTDR2=Cliente,5\n");
  CProject p;
  ASSERT_TRUE(p.Open(prv, nullptr));
  EXPECT_EQ(p.filePath, prv);
  EXPECT_EQ(p.locationAName, "A");
  EXPECT_EQ(p.totalFibers, 3);
  ASSERT_EQ(p.files.size(), 6u);  // File4 exists nowhere; File7 is missing, so File8 is not read
  EXPECT_EQ(p.files[0]->path, here + "/moved/m.sor");
  const char* locations[] = {"A", "B", "AB", "AB", "Cliente", "S"};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(p.files[i]->location, locations[i]);
  EXPECT_EQ(p.files[4]->GetColor(), AppContext::Get().PaletteColor(5));  // colours by entry
  EXPECT_EQ(p.folderTables[kModuleOtdr].at("AB"), 5);  // "TwoWay" came first
  EXPECT_EQ(p.templateA, p.files[0]);  // none named: the first file
}

TEST_F(program_ProjectFile, StoredPathWinsOverSameNamedFileBelowTheProject) {
  fs::create_directories(dir_ / "proj" / "copy");
  fs::create_directories(dir_ / "real");
  WriteBytes((dir_ / "real" / "t.sor").string(), "x");
  WriteBytes((dir_ / "proj" / "copy" / "t.sor").string(), "x");
  const std::string prv = (dir_ / "proj" / "p.prv").string();
  WriteBytes(prv, "[Orvanta_KLIII_PrjFile]\nProj_File_Name=p\n[Files]\nFile0=0,A,1," +
                      (dir_ / "real" / "t.sor").string() + ",0\n");
  CProject p;
  ASSERT_TRUE(p.Open(prv, nullptr));
  ASSERT_EQ(p.files.size(), 1u);
  EXPECT_EQ(p.files[0]->path, (dir_ / "real" / "t.sor").string());
}

TEST_F(program_ProjectFile, DamagedFilesAreRefusedWithAMessage) {
  const char* bodies[] = {
      "[Orvanta_KLIII_PrjFile]\nProj_File_Name=x\n[Files]\nFile0=0,A,1\n",
      "[Orvanta_KLIII_PrjFile]\nProj_File_Name=x\nProj_Creation_Time=2023,5\n",
      "[Orvanta_KLIII_PrjFile]\nProj_File_Name=x\n[Custom_Folders]\nOTDR0=TwoWay\n",
  };
  for (const char* body : bodies) {
    WriteBytes(Path("d.prv"), body);
    prompts_.boxes.clear();
    CProject p;
    EXPECT_FALSE(p.Open(Path("d.prv"), nullptr)) << body;
    ASSERT_EQ(prompts_.boxes.size(), 1u) << body;
    EXPECT_NE(prompts_.boxes[0].text.find("danificado"), std::string::npos);
    EXPECT_TRUE(p.files.empty());
  }
  // Without a file name the project is damaged too.
  prompts_.boxes.clear();
  WriteBytes(Path("d.prv"), "[Orvanta_KLIII_PrjFile]\nProj_Name=x\n");
  EXPECT_FALSE(CProject().Open(Path("d.prv"), nullptr));
  EXPECT_EQ(prompts_.boxes.size(), 1u);
  // Not recognised (a blank before the bracket): refused without a message.
  prompts_.boxes.clear();
  WriteBytes(Path("d.prv"), " [Orvanta_KLIII_PrjFile]\nProj_File_Name=x\n");
  EXPECT_FALSE(CProject().Open(Path("d.prv"), nullptr));
  EXPECT_TRUE(prompts_.boxes.empty());
  CProject missing;
  EXPECT_FALSE(missing.Open(Path("none.prv"), nullptr));
}

TEST_F(program_ProjectFile, FailedSaveKeepsTheOldFileAndRetries) {
  CProject p;
  Fill(p, Path("traces"));
  const std::string prv = Path("keep.prv");
  WriteBytes(prv, "old contents");
  ::chmod(prv.c_str(), 0444);
  p.filePath = prv;
  p.SetModified(true);
  prompts_.boxAnswers = {IDCANCEL};
  EXPECT_FALSE(p.Save(""));
  EXPECT_EQ(ReadBytes(prv), "old contents");
  EXPECT_TRUE(p.IsModified());
  ASSERT_EQ(prompts_.boxes.size(), 1u);
  EXPECT_EQ(prompts_.boxes[0].caption, "File IO Error");
  EXPECT_EQ(prompts_.boxes[0].text, "Could not write to a file:\n" + prv +
                                        "\nPlease check if the file is not read only.");
  // Retry after the cause is removed succeeds.
  struct FixOnAsk : ScriptedPrompts {
    std::string path;
    int MessageBox(const MessageBoxRequest& r) override {
      ScriptedPrompts::MessageBox(r);
      ::chmod(path.c_str(), 0644);
      return IDRETRY;
    }
  } fixer;
  fixer.path = prv;
  SetPrompts(&fixer);
  EXPECT_TRUE(p.Save(""));
  EXPECT_EQ(fixer.boxes.size(), 1u);
  EXPECT_FALSE(p.IsModified());
  EXPECT_EQ(ReadBytes(prv).rfind("[Orvanta_KLIII_PrjFile]\r\n", 0), 0u);
  SetPrompts(&prompts_);
}

TEST_F(program_ProjectFile, SaveAsDialogAndOldFormatQuestion) {
  CProject p;
  Fill(p, Path("traces"));
  EXPECT_FALSE(p.Save(""));  // dialog cancelled
  ASSERT_EQ(prompts_.fileDialogs.size(), 1u);
  EXPECT_EQ(prompts_.fileDialogs[0].defaultExt, "prv");
  prompts_.fileAnswers.push_back(FileDialogResult{Path("chosen.prv"), 1});
  EXPECT_TRUE(p.Save(""));
  EXPECT_EQ(p.filePath, Path("chosen.prv"));
  p.oldFormat = true;
  prompts_.boxAnswers = {IDNO, IDYES};
  EXPECT_FALSE(p.Save(""));  // in place: asked, No
  EXPECT_TRUE(p.Save(""));   // asked again, Yes
  EXPECT_EQ(prompts_.boxes.size(), 2u);
  EXPECT_TRUE(p.Save(Path("other.prv")));  // a new path is not asked about
  EXPECT_EQ(prompts_.boxes.size(), 2u);
  EXPECT_TRUE(p.oldFormat);
}

} // namespace
} // namespace kalviro
