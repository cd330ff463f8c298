// The spreadsheet export: the grid files and the three parameter files byte for byte, the
// order of its steps, and the start of the spreadsheet program with an argument list.
#include <gtest/gtest.h>

#include <QFile>

#include <unistd.h>

#include <cstring>

#include <filesystem>
#include <fstream>
#include <memory>

#include "tests/processing/ProcessingFixture.h"
#include "processing/ExcelExport.h"
#include "model/KLFile.h"
#include "model/Project.h"
#include "model/AppContext.h"
#include "base/Profile.h"

namespace kalviro::test {
namespace {

// Grid pane with a fixed text and separately set row and group counts, so a test can claim a 4 by
// 3 grid while supplying two short lines. A '|' in the text marks a cell boundary and becomes
// whatever separator the export passes in, so the written file shows which one was used.
class FakeGrid : public GridExportSource {
 public:
  FakeGrid(int32_t rows, int32_t groups, std::string text)
      : rows_(rows), groups_(groups), text_(std::move(text)) {}
  bool WindowExists() const override { return exists; }
  void GetGridText(std::string& text, char sep) const override {
    // Appends to the caller's string without clearing it. With ',' as separator, "a|b|c" arrives
    // as "a,b,c".
    for (char c : text_) text += c == '|' ? sep : c;
  }
  int32_t RowCount() const override { return rows_; }
  int32_t GroupCount() const override { return groups_; }
  bool exists = true;

 private:
  int32_t rows_, groups_;
  std::string text_;
};

class ExcelExportTest : public ProcessingTest {
 protected:
  void SetUp() override {
    ProcessingTest::SetUp();
    dataDir_ = Path("data");
    std::filesystem::create_directories(dataDir_);
    Profile::App().WriteString("Global Settings", "DataDir", dataDir_);
    // The export asks for the workbook when this file is missing, so it has to exist for the runs
    // that should end without a prompt.
    WriteBytes(dataDir_ + "/VO2ruroz.xls", "workbook");
    project_ = std::make_unique<CProject>();
    project_->info.ProjectName = "Rota Norte";
    project_->info.LocationStart = "Central";
    project_->info.LocationStop = "Estação ß";
    project_->info.OrderNumber = "OS-17";
    project_->info.CableLength = 12345678;
    AppContext::Get().activeProject = project_.get();
    // Records the program, the argument list and the folder and reports success, so no process is
    // started. The lambda captures this fixture, which is why TearDown has to take it out again.
    SetSpreadsheetStarter([this](const std::string& program, const std::vector<std::string>& args,
                                 const std::string& folder) {
      started_.push_back(program);
      args_ = args;
      startFolder_ = folder;
      return true;
    });
    Profile::App().WriteString("Global Settings", "SpreadsheetProgram", "/bin/true");
    choice_.folder = Path("out/");
    choice_.folderChosen = true;
    std::filesystem::create_directories(Path("out"));
  }
  void TearDown() override {
    // Passing nullptr brings the real start back, which two of the tests below use on purpose. The
    // context's raw pointers are cleared before the project is destroyed, so nothing can reach it
    // through them afterwards.
    SetSpreadsheetStarter(nullptr);
    AppContext::Get().activeProject = nullptr;
    AppContext::Get().currentTrace = nullptr;
    project_.reset();
    ProcessingTest::TearDown();
  }
  // Adds a trace file to the project and makes it template A, without which the export does
  // nothing. The values are picked to be recognisable in the output: a refraction index of 146750
  // is expected as 1.467500, and the limits 100000, 4500 and 750 as about 100, 45 and 0.75.
  CKLFile* AddTemplate() {
    auto* f = new CKLFile;
    f->owner = project_.get();
    f->passFailParameters.LimitNonReflectiveEvents = 100000;
    f->passFailParameters.LimitReflectiveEvents = 4500;
    f->passFailParameters.LimitConnectorLoss = 750;
    f->parameters.PulseWidth = 100;
    f->parameters.RefrIndex = 146750;
    // Three events but two named boxes: the empty name is left out of the expected "Number of
    // splices: ,2".
    for (const char* box : {"Caixa 1", "", "Caixa 2"}) {
      auto e = std::make_unique<CEvent>();
      e->spliceBox = box;
      f->events.push_back(std::move(e));
    }
    std::strcpy(f->traceInfo.ModuleType, "MOD");
    std::strcpy(f->traceInfo.ModuleNum, "42");
    std::strcpy(f->traceInfo.Instrument, "OTDR-X");
    std::strcpy(f->traceInfo.Serial, "S1");
    std::strcpy(f->traceInfo.FirmRev, "2.9");
    project_->files.push_back(f);
    project_->templateA = f;
    return f;
  }
  std::string Out(const std::string& name) { return ReadBytes(Path("out/" + name)); }

  std::string dataDir_;
  std::unique_ptr<CProject> project_;
  SpreadsheetChoice choice_;
  SpreadsheetPanes panes_;
  std::vector<std::string> started_, args_;
  std::string startFolder_;
};

// The limits are scaled by single-precision 0.001 and 0.01: 100,000 reads 100.000005 and
// 4,500 hundredths 44.999999, as the workbook has always been given them.
TEST_F(ExcelExportTest, ParameterFilesByteForByte) {
  PfLimits l;
  l.wavelength1 = 1310;
  l.wavelength2 = 1550;
  l.nonReflective = 100000;
  l.reflective = 4500;
  l.connectorLoss = 750;
  l.eventGrid[0] = 9;
  l.eventGrid[1] = 10;
  l.microBend[0] = 15;
  l.microBend[1] = 8;
  EXPECT_EQ(PfLimitsText(l),
            "1310\r\n100.000005\r\n44.999999\r\n0.750000\r\n1550\r\n0.000000\r\n0.000000\r\n"
            "0.000000\r\n0.300000\r\n9\r\n10\r\n0\r\n0\r\n15\r\n8\r\n0\r\n0");
  l.wavelength2 = 1310;  // equal wavelengths: no second wavelength and no delta limit
  EXPECT_NE(PfLimitsText(l).find("\r\n0\r\n0.000000\r\n0.000000\r\n0.000000\r\n0.000000\r\n9\r\n"),
            std::string::npos);
  EXPECT_EQ(PfLimitsText(l).rfind("1310\r\n100.000005\r\n44.999999\r\n0.750000\r\n0\r\n", 0), 0u);
  l.wavelength2 = 0;  // one wavelength known: line 5 is 0, line 9 keeps the limit
  EXPECT_NE(PfLimitsText(l).find("\r\n0\r\n0.000000\r\n0.000000\r\n0.000000\r\n0.300000\r\n"),
            std::string::npos);
}

TEST_F(ExcelExportTest, ProjectInfoWithTemplateAndCurrentTrace) {
  CKLFile* a = AddTemplate();
  AppContext::Get().currentTrace = a;
  AppContext::Get().lengthUnit = 0;
  // The project holds UTF-8, but the file is expected in a single-byte encoding: ç, ã and ß become
  // the bytes e7, e3 and df. The cable length 12345678 comes out as 12.345700, so the digits after
  // the fourth decimal are dropped.
  EXPECT_EQ(ProjectInfoText(*project_),
            "Project name: ,Rota Norte\r\nStart: ,Central\r\nEnd: ,Esta\xe7\xe3o \xdf\r\n"
            "Order Nbr.: ,OS-17\r\nCable length: ,12.345700\r\nPulsewidth: ,100\r\n"
            "Refraction Index: ,1.467500\r\nNumber of splices: ,2\r\nModule: ,MOD, 42\r\n"
            "Mainframe: ,OTDR-X, S1, 2.9");
  // Without a current trace the two texts are empty; without a document the lines go.
  AppContext::Get().currentTrace = nullptr;
  EXPECT_EQ(ProjectInfoText(*project_).substr(ProjectInfoText(*project_).find("\r\nModule")),
            "\r\nModule: ,\r\nMainframe: ,");
  AppContext::Get().hasDocument = false;
  const std::string text = ProjectInfoText(*project_);
  // The compared tail is 23 characters: the line break, the 20 of "Number of splices: ," and the
  // digit. A match therefore also proves that no module or mainframe line follows.
  EXPECT_EQ(text.substr(text.size() - 23), "\r\nNumber of splices: ,2");
  EXPECT_NE(text.find("Cable length: ,0.000000"), std::string::npos);
}

// The micro-bending pane is available here but not ticked, so its file must be absent and its
// extents 0.
TEST_F(ExcelExportTest, OnlyEventGridChosen) {
  AddTemplate();
  FakeGrid events(4, 3, "a|b|c\r\n1|2|3\r\n");
  FakeGrid micro(2, 2, "m\r\n");
  panes_.eventGrid = &events;
  panes_.microBend = &micro;
  panes_.wavelength1 = 1550;
  choice_.allTables = false;
  choice_.eventGrid = true;
  // The result counts the files written: one grid, the two parameter files in the output folder
  // and "macparam.csv" in the data folder make 4.
  EXPECT_EQ(RunSpreadsheetExport(choice_, panes_), 4);
  EXPECT_EQ(Out("evntgrid.csv"), "a,b,c\r\n1,2,3\r\n");
  EXPECT_FALSE(std::filesystem::exists(Path("out/micrbend.csv")));
  EXPECT_EQ(Out("_pflims_.csv").substr(Out("_pflims_.csv").find("0.300000")),
            "0.300000\r\n9\r\n10\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0");
  EXPECT_EQ(ReadBytes(dataDir_ + "/macparam.csv"), Path("out/"));
  ASSERT_EQ(args_.size(), 1u);
  EXPECT_EQ(args_[0], dataDir_ + "/VO2ruroz.xls");
  EXPECT_EQ(startFolder_, Path("out/"));
}

TEST_F(ExcelExportTest, AllTablesSkipEmptyMicroBendingGridsAndSwitchSpliceMode) {
  AddTemplate();
  // The last grid has groups but no rows, which is enough for its file to be skipped.
  FakeGrid events(4, 3, "e\r\n"), test(4, 3, "t\r\n"), micro(2, 2, "m|x\r\n"), tech(0, 5, "s\r\n");
  bool spliceOnly = false;
  std::vector<bool> modes;
  // Filled by position: the four grids, the reader and the setter of the splice mode, then the two
  // wavelengths. The setter logs each call, so the order of the switches can be checked as well as
  // the final state.
  panes_ = {&events, &test, &micro, &tech, [&] { return spliceOnly; },
            [&](bool on) { spliceOnly = on; modes.push_back(on); }, 1310, 1550};
  choice_.spliceBoxesOnlyAll = true;
  // Three grids with content plus the three parameter files make 6.
  EXPECT_EQ(RunSpreadsheetExport(choice_, panes_), 6);
  EXPECT_EQ(Out("micrbend.csv"), "m,x\r\n");
  EXPECT_FALSE(std::filesystem::exists(Path("out/techssum.csv")));
  EXPECT_EQ(Out("pfgrid.csv"), "t\r\n");
  EXPECT_NE(Out("_pflims_.csv").find("\r\n9\r\n10\r\n9\r\n10\r\n15\r\n8\r\n0\r\n0"),
            std::string::npos);
  // The mode goes on once for the export and back off once, so the user's view ends as it began.
  EXPECT_EQ(modes, (std::vector<bool>{true, false}));
  EXPECT_FALSE(spliceOnly);
}

TEST_F(ExcelExportTest, NothingWithoutTemplateAndModeRestored) {
  FakeGrid events(4, 3, "e\r\n");
  bool spliceOnly = false;
  panes_.eventGrid = &events;
  panes_.spliceBoxesOnly = [&] { return spliceOnly; };
  panes_.setSpliceBoxesOnly = [&](bool on) { spliceOnly = on; };
  choice_.spliceBoxesOnlyAll = true;
  EXPECT_EQ(RunSpreadsheetExport(choice_, panes_), 0);
  EXPECT_TRUE(std::filesystem::is_empty(Path("out")));
  // Holds whether the mode was never touched or was switched and put back; the check is on the
  // final state.
  EXPECT_FALSE(spliceOnly);
  EXPECT_TRUE(started_.empty());
  EXPECT_TRUE(prompts_.boxes.empty());
}

TEST_F(ExcelExportTest, MissingWorkbookCancelledKeepsGridsOnly) {
  AddTemplate();
  std::filesystem::remove(dataDir_ + "/VO2ruroz.xls");
  FakeGrid events(1, 1, "e\r\n");
  panes_.eventGrid = &events;
  // An empty answer stands for a cancelled file dialog. The grid file is there and the limits file
  // is not, which shows the order of the steps: grids first, then the workbook question, then the
  // parameter files.
  prompts_.fileAnswers.push_back(std::nullopt);
  EXPECT_EQ(RunSpreadsheetExport(choice_, panes_), 1);
  ASSERT_EQ(prompts_.boxes.size(), 1u);
  EXPECT_EQ(prompts_.boxes[0].stringId, 803);
  EXPECT_EQ(prompts_.fileDialogs[0].filter, "Excel Files *.xls|*.xls|All files *.*|*.*|");
  EXPECT_TRUE(std::filesystem::exists(Path("out/evntgrid.csv")));
  EXPECT_FALSE(std::filesystem::exists(Path("out/_pflims_.csv")));
  EXPECT_TRUE(started_.empty());
}

// The panes are empty in the default-folder test too, yet that run writes 3 files. The 0 here
// therefore comes from having nothing ticked, not from having no grids.
TEST_F(ExcelExportTest, NoneTickedEndsSilently) {
  AddTemplate();
  choice_.allTables = false;
  EXPECT_EQ(RunSpreadsheetExport(choice_, panes_), 0);
  EXPECT_TRUE(std::filesystem::is_empty(Path("out")));
}

TEST_F(ExcelExportTest, UnwritableGridIsReported) {
  AddTemplate();
  FakeGrid events(1, 1, "e\r\n");
  panes_.eventGrid = &events;
  std::filesystem::create_directories(Path("out/evntgrid.csv/x"));  // a folder in the way
  // Known old contents, so that an overwritten file can be told from one left alone.
  WriteBytes(dataDir_ + "/macparam.csv", "earlier/");
  EXPECT_EQ(RunSpreadsheetExport(choice_, panes_), 2) << "the output folder's parameter files only";
  // One message names the file; no workbook question, "macparam.csv" left as it was.
  ASSERT_EQ(prompts_.boxes.size(), 1u);
  EXPECT_EQ(prompts_.boxes[0].text, "Não foi possível salvar o arquivo.\n" + Path("out/evntgrid.csv"));
  EXPECT_TRUE(prompts_.fileDialogs.empty());
  EXPECT_EQ(ReadBytes(dataDir_ + "/macparam.csv"), "earlier/");
  // The grid that was not written has no extent, and the workbook is not opened.
  const std::string limits = Out("_pflims_.csv");
  // Skips the seven characters of the last ".000000", which leaves the eight extents after the
  // decimal numbers.
  EXPECT_EQ(limits.substr(limits.rfind(".000000") + 7), "\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0");
  EXPECT_TRUE(started_.empty());
}

TEST_F(ExcelExportTest, NoSpreadsheetProgramIsToldToTheUser) {
  AddTemplate();
  // The real start has to run here, since the recording starter would report success for a program
  // that does not exist.
  SetSpreadsheetStarter(nullptr);
  Profile::App().WriteString("Global Settings", "SpreadsheetProgram", Path("no-such-program"));
  RunSpreadsheetExport(choice_, panes_);
  ASSERT_EQ(prompts_.boxes.size(), 1u);
  EXPECT_NE(prompts_.boxes[0].text.find("Nenhum programa de planilha"), std::string::npos);
  EXPECT_NE(prompts_.boxes[0].text.find(Path("out/")), std::string::npos);
}

// The real start: the workbook path reaches the program as one argument, quotes and blanks
// included, with no shell in between.
TEST_F(ExcelExportTest, ProgramGetsTheWorkbookAsOneArgument) {
  SetSpreadsheetStarter(nullptr);
  const std::string script = Path("sheet.sh");
  // The script writes the number of its arguments and then the first one. A shell in between would
  // split or expand the quotes, the semicolon and the $(...) in the workbook name, and either line
  // would differ.
  WriteBytes(script, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"" + Path("args.txt") + "\"\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  Profile::App().WriteString("Global Settings", "SpreadsheetProgram", script);
  const std::string workbook = Path("a \"b\"; $(rm x).xls");
  ASSERT_TRUE(StartSpreadsheet(workbook, Path("out")));
  // The start does not wait for the program, so the test polls for up to 200 times 10 ms, or 2
  // seconds. The redirection creates the file before printf fills it, hence the further 50 ms
  // before reading.
  for (int i = 0; i < 200 && !std::filesystem::exists(Path("args.txt")); ++i) ::usleep(10000);
  ::usleep(50000);
  EXPECT_EQ(ReadBytes(Path("args.txt")), "1\n" + workbook + "\n");
}

TEST_F(ExcelExportTest, DefaultFolderIsMadeAndReused) {
  AddTemplate();
  qputenv("TMPDIR", QByteArray::fromStdString(Path("tmp")));
  std::filesystem::create_directories(Path("tmp"));
  // With no folder chosen, the path still in choice_.folder is ignored and the folder is made
  // under TMPDIR. The second round covers the case where it already exists.
  choice_.folderChosen = false;
  for (int run = 0; run < 2; ++run) {
    EXPECT_EQ(RunSpreadsheetExport(choice_, panes_), 3);
    EXPECT_EQ(startFolder_, Path("tmp/OTDR Kalviro III+/"));
  }
  EXPECT_TRUE(std::filesystem::exists(Path("tmp/OTDR Kalviro III+/projectinfo.csv")));
  // The variable belongs to the whole process and would otherwise send later tests to this test's
  // folder.
  qunsetenv("TMPDIR");
}

} // namespace
} // namespace kalviro::test
