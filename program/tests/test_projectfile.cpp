/*
 * Saves and opens CProject in its text format, made of sections and keys. Fill and AddTrace set up
 * a project in memory, and the round trips save it, open it in a second CProject and compare the
 * two. Other tests write the file text by hand to reach corrected values, damaged entries, moved
 * traces and files cut short. The fixture replaces the user interface: prompts_ supplies scripted
 * answers and records what was asked, and hooks_ records view updates and recent projects.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sys/stat.h>

#include "tests/TestSupport.h"
#include "model/KLFile.h"
#include "model/Project.h"
#include "model/AppContext.h"
#include "base/KeyFile.h"

namespace kalviro {
namespace {

namespace fs = std::filesystem;

// Turns a local calendar time into seconds. The file holds times as local calendar numbers, so
// expected values built this way hold in whatever time zone the test runs.
int64_t LocalTime(int y, int mo, int d, int h, int mi, int s) {
  struct tm tm {};
  // struct tm counts years from 1900 and months from 0, so May 2023 becomes 123 and 4.
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  // A negative value lets mktime work out itself whether daylight saving time applies on that
  // date.
  tm.tm_isdst = -1;
  return static_cast<int64_t>(mktime(&tm));
}

struct RecordingHooks : AppHooks {
  int views = 0;
  std::vector<std::string> recent;
  // Counts only updates with hint 1; other hints leave the number alone.
  void UpdateAllViews(uint32_t hint) override { views += hint == 1; }
  void AddRecentProject(const std::string& p) override { recent.push_back(p); }
};

class program_ProjectFile : public test::ProgramTest {
 protected:
  void SetUp() override {
    // The base set-up runs first, then the context gets a pointer to a member of this fixture,
    // which is valid only as long as the test object lives.
    ProgramTest::SetUp();
    AppContext::Get().hooks = &hooks_;
    AppContext::Get().versionText = "3.0.0.0";
  }
  // Appends the trace at the end of p.files, and its index there becomes the number N of its FileN
  // entry when the project is saved. Nothing is loaded from the path.
  static CKLFile* AddTrace(CProject& p, const std::string& path, const std::string& location,
                           int32_t fibre) {
    auto* k = new CKLFile();
    k->path = path;
    k->label = fs::path(path).filename().string();
    k->location = location;
    k->fibre = fibre;
    k->owner = &p;
    p.files.push_back(k);
    return k;
  }
  // A project with traces in locations A and B, fibres, bundles and custom folders.
  void Fill(CProject& p, const std::string& traceDir) {
    // Only sets up memory; a test that reopens the project calls MakeTraceFiles with the same
    // directory, so that the stored paths exist.
    p.SetDefaults();
    p.label = "Cabo Norte";
    p.totalFibers = 24;
    p.totalTraces = 4;
    p.fibersPerBundle = 12;
    p.leadoutA = 1500;
    p.leadoutB = -20;
    p.info.StartTime = LocalTime(2023, 5, 17, 10, 30, 0);
    p.info.EndTime = LocalTime(2023, 5, 18, 16, 5, 9);
    p.info.ProjectName = "Rota Norte – lote 2";
    p.info.Operator = "João";
    p.info.Company = "Fibra; Cia";  // ';' survives
    p.info.ContactAddress = "Rua 1\r\nCentro";
    p.info.CableLength = 12345678;
    p.info.FiberAttn1550 = 0.25f;
    p.info.MaxSpliceLoss = 0.0004f;  // 0 in the thousandths, exact in its real key
    p.info.ContactFax = "+55 11 5555-0101";
    p.info.LooseFibers = 1;
    p.info.GeneralNotes = "linha 1\nlinha 2";
    p.folderTables[kModuleOtdr]["AB"] = 2;
    // The comma in this name, like the one in "t1,b.sor" below, is also the separator within a
    // file entry, so both must survive saving and reading.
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
      CKLFile* k = AddTrace(p, traceDir + "/" + f.name, f.loc, f.fibre);
      k->moduleKind = f.kind;
      k->inTableView = f.t;
      k->inGraphView = f.g;
    }
    p.templateA = p.files[0];
    p.templateB = p.files[1];
  }
  // The contents are not valid traces. That is enough here, because the tests look at the entries
  // and paths and not at curves.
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
  // Saving renames the project after its file: "Cabo Norte" becomes "norte".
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
  // Fill stores this note with a bare LF, so the expected value has to differ from what was saved.
  expected.GeneralNotes = "linha 1\r\nlinha 2";  // lines come back with CR LF
  EXPECT_EQ(q.info, expected);
  ASSERT_EQ(q.files.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(q.files[i]->path, p.files[i]->path);
    EXPECT_EQ(q.files[i]->location, p.files[i]->location);
    EXPECT_EQ(q.files[i]->fibre, p.files[i]->fibre);
    // Colours follow the position in the list: entry 0 gets palette colour 0, entry 3 gets colour
    // 3.
    EXPECT_EQ(q.files[i]->GetColor(), AppContext::Get().PaletteColor(static_cast<int>(i)));
  }
  // Entry 0 was in both the table and the graph view and reads back as 2; entry 1 was in the table
  // only and reads back as 1.
  EXPECT_EQ(q.files[0]->savedViewState, 2);
  EXPECT_EQ(q.files[1]->savedViewState, 1);
  EXPECT_EQ(q.templateA, q.files[0]);
  EXPECT_EQ(q.templateB, q.files[1]);
  EXPECT_TRUE(q.filter.graph.ranges);
  EXPECT_EQ(q.filter.graph.freeRanges, "1-12");
  // Filling in the values while opening must not mark the project as changed.
  EXPECT_FALSE(q.IsModified());
}

TEST_F(program_ProjectFile, GoldenFile) {
  CProject p;
  // Trace and project paths are fixed texts here, not the test directory, because they end up in
  // the output and it is compared byte for byte. WriteKeys is called directly, so nothing has to
  // exist under /dados.
  Fill(p, "/dados/tracos");
  p.filePath = "/dados/norte.prv";
  CKeyFile kf;
  kf.Create(Path("out.prv"), true);
  p.WriteKeys(kf);
  // Write returns an error text; empty means success.
  ASSERT_EQ(kf.Write(false), "");
  const std::string golden = std::string(PROGRAM_TEST_DATA) + "/golden.prv";
  // With the variable set, the golden file is replaced by the new output before the comparison, so
  // such a run only records. The check has force only in a run without it, after the recorded
  // difference has been looked over.
  if (std::getenv("KALVIRO_WRITE_GOLDEN")) WriteBytes(golden, ReadBytes(Path("out.prv")));
  EXPECT_EQ(ReadBytes(Path("out.prv")), ReadBytes(golden));
}

TEST_F(program_ProjectFile, ReadingCorrectsValuesAndFindsMovedFiles) {
  fs::create_directories(dir_ / "proj" / "moved");
  for (const char* n : {"moved/m.sor", "b.sor", "r.sor", "t.sor", "c.sor", "s.sor"})
    WriteBytes((dir_ / "proj" / n).string(), "x");
  const std::string here = (dir_ / "proj").string();
  const std::string prv = here + "/p.prv";
  // Each entry triggers a different correction: a path that no longer exists, old location names,
  // a location unknown to the project, and a gap in the numbering after File6.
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
  // The path the file was opened from replaces the stored C:\OLD\P.PRV.
  EXPECT_EQ(p.filePath, prv);
  EXPECT_EQ(p.locationAName, "A");
  EXPECT_EQ(p.totalFibers, 3);
  ASSERT_EQ(p.files.size(), 7u);  // File7 is missing, so File8 is not read
  // C:\gone\m.sor does not exist, so the file of the same name in a folder below the project is
  // taken. The name has to be split off at the backslash.
  EXPECT_EQ(p.files[0]->path, here + "/moved/m.sor");
  EXPECT_EQ(p.files[4]->path, "C:\\gone\\none.sor");  // exists nowhere: kept as stored
  // "Direction B" becomes B, while "Rota" and "Teste" become AB. "Cliente" is a custom folder and
  // stays, and the unknown "nowhere" stays as well.
  const char* locations[] = {"A", "B", "AB", "AB", "nowhere", "Cliente", "S"};
  for (size_t i = 0; i < 7; ++i) EXPECT_EQ(p.files[i]->location, locations[i]);
  EXPECT_EQ(p.files[5]->GetColor(), AppContext::Get().PaletteColor(5));  // colours by entry
  // The missing file is named once, before the traces load.
  ASSERT_FALSE(prompts_.boxes.empty());
  EXPECT_NE(prompts_.boxes[0].text.find("não foi encontrado"), std::string::npos);
  EXPECT_NE(prompts_.boxes[0].text.find(":\nC:\\gone\\none.sor\n"), std::string::npos);
  // "TwoWay" is also turned into AB, so OTDR0 and OTDR1 name the same folder; the first one's 5 is
  // kept and the later 2 is dropped.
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
  // Searching below the project is only for stored paths that do not exist; otherwise the copy
  // would silently take the place of the real trace.
  EXPECT_EQ(p.files[0]->path, (dir_ / "real" / "t.sor").string());
}

TEST_F(program_ProjectFile, DamagedFilesAreRefusedWithAMessage) {
  // The first body has a file entry with three pieces, the second a folder without its number.
  const char* bodies[] = {
      "[Orvanta_KLIII_PrjFile]\nProj_File_Name=x\n[Files]\nFile0=0,A,1\n",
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
  // The section name must be at the very start of the file for it to count as a project at all;
  // only after that can it be called damaged.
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
  // With a file path set, Save with an empty argument writes in place instead of opening the
  // dialog.
  p.filePath = prv;
  p.SetModified(true);
  prompts_.boxAnswers = {IDCANCEL};
  EXPECT_FALSE(p.Save(""));
  EXPECT_EQ(ReadBytes(prv), "old contents");
  // A failed save must leave the project marked as changed, or the user's edits could be lost
  // without a question.
  EXPECT_TRUE(p.IsModified());
  ASSERT_EQ(prompts_.boxes.size(), 1u);
  EXPECT_EQ(prompts_.boxes[0].caption, "File IO Error");
  EXPECT_EQ(prompts_.boxes[0].text, "Could not write to a file:\n" + prv +
                                        "\nPlease check if the file is not read only.");
  // Retry after the cause is removed succeeds.
  struct FixOnAsk : ScriptedPrompts {
    std::string path;
    int MessageBox(const MessageBoxRequest& r) override {
      // Called only to record the box; its scripted answer is ignored in favour of IDRETRY.
      ScriptedPrompts::MessageBox(r);
      ::chmod(path.c_str(), 0644);
      return IDRETRY;
    }
  } fixer;
  fixer.path = prv;
  SetPrompts(&fixer);
  EXPECT_TRUE(p.Save(""));
  // One box means the second attempt succeeded.
  EXPECT_EQ(fixer.boxes.size(), 1u);
  EXPECT_FALSE(p.IsModified());
  EXPECT_EQ(ReadBytes(prv).rfind("[Orvanta_KLIII_PrjFile]\r\n", 0), 0u);
  // fixer is a local object, so the fixture's prompts must be back in place before it goes out of
  // scope.
  SetPrompts(&prompts_);
}

TEST_F(program_ProjectFile, SaveAsDialogAndOldFormatQuestion) {
  CProject p;
  Fill(p, Path("traces"));
  // The project has no file path yet, so Save asks for one; with no answer scripted, the dialog
  // counts as cancelled.
  EXPECT_FALSE(p.Save(""));  // dialog cancelled
  ASSERT_EQ(prompts_.fileDialogs.size(), 1u);
  EXPECT_EQ(prompts_.fileDialogs[0].defaultExt, "prv");
  prompts_.fileAnswers.push_back(FileDialogResult{Path("chosen.prv"), 1});
  EXPECT_TRUE(p.Save(""));
  EXPECT_EQ(p.filePath, Path("chosen.prv"));
  p.oldFormat = true;
  // Answers are used in order: No for the first save, Yes for the second.
  prompts_.boxAnswers = {IDNO, IDYES};
  EXPECT_FALSE(p.Save(""));  // in place: asked, No
  EXPECT_TRUE(p.Save(""));   // asked again, Yes
  EXPECT_EQ(prompts_.boxes.size(), 2u);
  EXPECT_TRUE(p.Save(Path("other.prv")));  // a new path is not asked about
  EXPECT_EQ(prompts_.boxes.size(), 2u);
  // Saving does not clear the flag, so a later save in place would ask again.
  EXPECT_TRUE(p.oldFormat);
}

// Custom folders named like real places, every information field set, paths, a folder and
// texts the code page cannot hold: saved, reopened and saved again, nothing changes.
TEST_F(program_ProjectFile, RoundTripKeepsFoldersFieldsAndPaths) {
  const std::string here = Path("obra");
  CProject p;
  p.SetDefaults();
  p.totalFibers = 4;
  for (const char* name : {"Trecho Sul", "Rota 2", "Cliente B", "Enlace", "Трасса Юг"})
    p.folderTables[kModuleOtdr][name] = kFolderCustom;
  struct F { const char* name; const char* loc; int fibre; };
  // "Sa\xCC\x83o" spells its ã as a plain a and a combining tilde. Together with the Cyrillic
  // names it needs the exact form, whereas A/a1.sor does not.
  const F traces[] = {{"A/a1.sor", "A", 1},           {"B/b1.sor", "B", 1},
                      {"Sul/s1.sor", "Trecho Sul", 2}, {"R2/r1.sor", "Rota 2", 2},
                      {"CB/c1.sor", "Cliente B", 3},   {"E/e1.sor", "Enlace", 3},
                      {"Трасса/т1.sor", "A", 4},        {"Sa\xCC\x83o/x1.sor", "B", 4},
                      {"Юг/ю1.sor", "Трасса Юг", 1}};
  for (const F& f : traces) {
    fs::create_directories(fs::path(here + "/" + f.name).parent_path());
    WriteBytes(here + "/" + f.name, "not a trace");
    AddTrace(p, here + "/" + f.name, f.loc, f.fibre);
  }
  // Both templates are chosen from paths that need the exact form, so the template keys are tested
  // along with the entries.
  p.templateA = p.files[6];
  p.templateB = p.files[7];
  CProjInfo& i = p.info;
  i.Operator = "Оператор";
  i.StartTime = LocalTime(2024, 2, 3, 4, 5, 6);
  i.EndTime = LocalTime(2024, 3, 4, 5, 6, 7);
  i.GeneralNotes = "geral\r\nmais";
  i.Company = "Empresa";
  i.InternalProjId = "P-7";
  i.OrderNumber = "4711";
  i.ContactName = "Ana";
  i.ContactAddress = "Rua 1\r\nCentro";
  i.ContactPhone = "11 5555-0000";
  i.ContactMobile = "11 95555-0000";
  i.ContactFax = "11 5555-0001";
  i.ContactEmail = "ana@example.com";
  i.ContactNotes = "contato";
  i.CableManufacturer = "Fabricante";
  i.CableType = "CFOA-SM";
  i.CableLength = 12345;
  i.NumSplices = 7;
  i.NumConnectors = 2;
  i.LocationStart = "Central";
  i.LocationStop = "Torre";
  i.CableNotes = "кабель\r\nлиния";
  i.LooseFibers = 1;
  i.NumFibersBundle = 12;
  i.NumBundles = 6;
  i.NumTotalFibers = 72;
  i.LeadInLength = 1000;
  i.LeadOutLength = 2000;
  i.FiberAttn1550 = static_cast<float>(0.25 / 1e6);  // 0.25 dB/km
  i.MaxSpliceLoss = 0.251f;
  i.MaxNumSplices = 9;
  const std::string prv = here + "/obra.prv";
  ASSERT_TRUE(p.Save(prv));
  const std::string first = ReadBytes(prv);
  // The entries keep the form older readers know; the exact paths follow in their section.
  const size_t exact = first.find("[Unicode_Paths]\r\nTemplateTraceA=");
  ASSERT_NE(exact, std::string::npos);
  // %D0%A2 is the UTF-8 form of the Cyrillic Т that begins the folder name.
  EXPECT_NE(first.find("File6=" + here + "/%D0%A2", exact), std::string::npos);
  EXPECT_NE(first.find("File7=" + here + "/Sa%CC%83o/x1.sor\r\n", exact), std::string::npos);
  EXPECT_EQ(first.find("File0=", exact), std::string::npos);  // only where needed
  // Eight Cyrillic letters leave eight question marks under the ordinary key; [Unicode_Texts]
  // carries what they replaced.
  EXPECT_NE(first.find("Operator=????????\r\n"), std::string::npos);
  EXPECT_NE(first.find("[Unicode_Texts]"), std::string::npos);
  // The limit is written in thousandths, so 0.251 becomes 251.
  EXPECT_NE(first.find("Max_Splice_Loss=251\r\n"), std::string::npos);

  CProject q;
  ASSERT_TRUE(q.Open(prv, nullptr));
  EXPECT_EQ(q.folderTables, p.folderTables);
  CProjInfo expected = p.info;
  EXPECT_EQ(q.info, expected);
  ASSERT_EQ(q.files.size(), p.files.size());
  for (size_t n = 0; n < q.files.size(); ++n) {
    EXPECT_EQ(q.files[n]->path, p.files[n]->path);
    EXPECT_EQ(q.files[n]->location, p.files[n]->location);
    EXPECT_EQ(q.files[n]->fibre, p.files[n]->fibre);
  }
  EXPECT_EQ(q.templateA, q.files[6]);
  EXPECT_EQ(q.templateB, q.files[7]);
  ASSERT_TRUE(q.Save(""));
  // The second save must give the same bytes, so repeated opening and saving does not change the
  // file bit by bit.
  EXPECT_EQ(ReadBytes(prv), first);
}

// The exact form of a path counts only while it agrees with its entry, and never decodes to
// a control character.
TEST_F(program_ProjectFile, ExactPathsAreCheckedAgainstTheirEntries) {
  // File0 agrees, because Ж turns into the ? of its entry. File1 says b where the exact form has
  // Ж, so the entry wins. File2 would decode to the control character 1, so its ? stays.
  WriteBytes(Path("t.prv"), "[Orvanta_KLIII_PrjFile]\r\nProj_File_Name=x\r\n[Files]\r\n"
                            "File0=0,A,1,/d/?.sor,0\r\nFile1=0,A,1,/d/b.sor,0\r\n"
                            "File2=0,A,1,/d/?.sor,0\r\n"
                            "[Unicode_Paths]\r\nFile0=/d/%D0%96.sor\r\nFile1=/d/%D0%96.sor\r\n"
                            "File2=/d/%01.sor\r\n");
  CProject p;
  ASSERT_TRUE(p.Open(Path("t.prv"), nullptr));
  ASSERT_EQ(p.files.size(), 3u);
  EXPECT_EQ(p.files[0]->path, "/d/Ж.sor");
  EXPECT_EQ(p.files[1]->path, "/d/b.sor");
  EXPECT_EQ(p.files[2]->path, "/d/?.sor");
}

// A project made on Windows and moved: same-named traces of A and B, one file gone.
TEST_F(program_ProjectFile, MovedProjectKeepsEachEntrysOwnFile) {
  const std::string here = Path("movido");
  for (const char* n : {"Medido/A/F001.sor", "Medido/B/F001.sor", "Medido/A/F002.sor"}) {
    fs::create_directories(fs::path(here + "/" + n).parent_path());
    WriteBytes(here + "/" + n, "x");
  }
  const std::string prv = here + "/obra.prv";
  // The project used to lie in C:\Obra. The part of a stored path below that folder tells the two
  // F001.sor files apart, which the file name alone could not do.
  WriteBytes(prv,
             "[Orvanta_KLIII_PrjFile]\r\nProj_File_Name=C:\\Obra\\obra.prv\r\n[Files]\r\n"
             "File0=0,B,1,C:\\Obra\\Medido\\B\\F001.sor,0\r\n"
             "File1=0,A,1,C:\\Obra\\Medido\\A\\F001.sor,0\r\n"
             "File2=0,B,2,C:\\Obra\\Medido\\B\\F002.sor,0\r\n"
             "File3=0,A,2,C:\\Obra\\Medido\\A\\F002.sor,0\r\n"
             "File4=0,A,3,D:\\Outro\\F001.sor,0\r\n");
  CProject p;
  ASSERT_TRUE(p.Open(prv, nullptr));
  ASSERT_EQ(p.files.size(), 5u);
  EXPECT_EQ(p.files[0]->path, here + "/Medido/B/F001.sor");
  EXPECT_EQ(p.files[1]->path, here + "/Medido/A/F001.sor");
  // Medido/A/F002.sor has the same name but belongs to File3, so it must not stand in for the
  // missing B trace.
  EXPECT_EQ(p.files[2]->path, "C:\\Obra\\Medido\\B\\F002.sor");  // gone: kept as stored
  EXPECT_EQ(p.files[3]->path, here + "/Medido/A/F002.sor");
  EXPECT_EQ(p.files[4]->path, "D:\\Outro\\F001.sor");  // both F001 files have their entries
  ASSERT_FALSE(prompts_.boxes.empty());
  EXPECT_EQ(prompts_.boxes[0].text.find("O arquivo :\nC:\\Obra\\Medido\\B\\F002.sor\n"
                                        "D:\\Outro\\F001.sor\n"),
            0u);
  // Saving writes missing entries back with their stored paths, so a file that turns up later can
  // still be matched.
  ASSERT_TRUE(p.Save(""));
  const std::string saved = ReadBytes(prv);
  EXPECT_NE(saved.find("File2=0,B,2,C:\\Obra\\Medido\\B\\F002.sor,0\r\n"), std::string::npos);
  EXPECT_NE(saved.find("File4=0,A,3,D:\\Outro\\F001.sor,0\r\n"), std::string::npos);
  CProject q;
  ASSERT_TRUE(q.Open(prv, nullptr));
  ASSERT_EQ(q.files.size(), 5u);
  for (size_t n = 0; n < 5; ++n) EXPECT_EQ(q.files[n]->path, p.files[n]->path);
}

// A file cut short opens with what it holds and says so; a complete one says nothing.
TEST_F(program_ProjectFile, AFileCutShortKeepsWhatWasReadAndSaysSo) {
  const std::string traces = Path("traces");
  MakeTraceFiles(traces);
  CProject p;
  Fill(p, traces);
  const std::string prv = Path("cut.prv");
  ASSERT_TRUE(p.Save(prv));
  const std::string whole = ReadBytes(prv);
  auto at = [&](const std::string& text) { return whole.find(text); };
  struct Case {
    const char* name;
    size_t length;
    size_t files;
  };
  // An entry cut in the middle is dropped, so both cuts at File2 leave entries 0 and 1. Losing
  // just the final CR LF leaves all four entries but still counts as cut short.
  const Case cases[] = {
      {"whole", whole.size(), 4},
      {"inside an entry", at("File2=") + 12, 2},
      {"after an entry", at("File2="), 2},
      {"before the notes", at("[Notes]"), 4},
      {"without the last line break", whole.size() - 2, 4},
  };
  for (const Case& c : cases) {
    WriteBytes(prv, whole.substr(0, c.length));
    prompts_.boxes.clear();
    CProject q;
    ASSERT_TRUE(q.Open(prv, nullptr)) << c.name;
    EXPECT_EQ(q.files.size(), c.files) << c.name;
    // Holds even for the cut right before File2, so the project information has to be written
    // ahead of the file entries.
    EXPECT_EQ(q.info.Operator, p.info.Operator) << c.name;
    size_t told = 0;
    // The dummy traces may raise boxes of their own, so only those with this phrase are counted.
    for (const auto& box : prompts_.boxes) told += box.text.find("termina antes do fim") != std::string::npos;
    EXPECT_EQ(told, c.length == whole.size() ? 0u : 1u) << c.name;
  }
}

TEST_F(program_ProjectFile, AnUnreadableTimeTakesTheDefault) {
  // The creation time has two numbers where the end time has six. It is replaced without a
  // message, and the good end time is still read.
  WriteBytes(Path("t.prv"), "[Orvanta_KLIII_PrjFile]\nProj_File_Name=x\nProj_Creation_Time=2023,5\n"
                            "Proj_End_Time=2023,5,18,16,5,9\n");
  // Taken before opening, so the current time used as the default cannot be smaller.
  const int64_t before = static_cast<int64_t>(std::time(nullptr));
  CProject p;
  ASSERT_TRUE(p.Open(Path("t.prv"), nullptr));
  EXPECT_TRUE(prompts_.boxes.empty());
  EXPECT_GE(p.info.StartTime, before);
  EXPECT_EQ(p.creationTime, p.info.StartTime);
  EXPECT_EQ(p.info.EndTime, LocalTime(2023, 5, 18, 16, 5, 9));
}

} // namespace
} // namespace kalviro
