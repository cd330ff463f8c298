/*
 * Builds project files of the old binary format in memory and checks what CProject::Open makes of
 * them. OldHeader fills the fixed-offset header, InfoBytes archives a CProjInfo, and Build joins
 * the two and appends the text lines for entries and folders. The first test covers the archive
 * form alone, the others write whole files to disk and open them, with prompts_ recording the
 * message boxes that opening raises.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "tests/TestSupport.h"
#include "model/Archive.h"
#include "model/KLFile.h"
#include "model/Project.h"
#include "model/AppContext.h"

namespace kalviro {
namespace {

// The earlier generation's project file: 2,094-byte header, the project information in
// archive form, then text lines.
std::string OldHeader(const std::string& name, const std::string& version) {
  // The zero fill ends each text copied in below, since none brings its own terminator. A project
  // name must stay under 256 bytes, because it starts at 24 and the number words start at 280.
  std::string h(2094, '\0');
  std::memcpy(&h[0], "DL OTDRKL32 PRJFILE", 19);
  std::memcpy(&h[24], name.data(), name.size());
  // Copied as they lie in memory, two bytes each, into offsets 280 to 297. The 12 comes back as
  // totalFibers, while the 99 differs from the real number of entries on purpose of the test
  // below.
  const int16_t words[] = {17, 5, 2001, 9, 45, 30, 12, 99, 2};  // day .. TotalFolders
  std::memcpy(&h[280], words, sizeof words);
  std::memcpy(&h[558], "Pasta", 5);
  h[814] = 'N';
  h[1071] = 'S';
  std::memcpy(&h[1838], version.data(), version.size());
  return h;
}

CProjInfo SampleInfo() {
  CProjInfo i;
  i.ProjectName = "Antigo";
  i.Operator = "Zé";
  i.StartTime = 1000000000;
  i.EndTime = 1000003600;
  i.ContactAddress = std::string(300, 'r');  // a text above 254 characters
  // This is 2^24 + 1, the first whole number a 32-bit float cannot hold, so storing it shows that
  // the length passes through a float.
  i.CableLength = 16777217;
  i.NumSplices = 4;
  i.LooseFibers = 1;
  i.NumTotalFibers = 48;
  i.LeadInLength = 1000;
  i.LeadOutLength = 2000;
  i.FiberAttn1550 = 0.25f / 1000000;
  i.MaxSpliceLoss = 0.1f;
  i.MaxNumSplices = 9;
  return i;
}

std::string InfoBytes(const CProjInfo& i) {
  ArchiveWriter w;
  i.Store(w);
  return w.data();
}

TEST(program_ProjInfoArchive, RoundTripAndLayout) {
  const CProjInfo in = SampleInfo();
  const std::string bytes = InfoBytes(in);
  // Adds up the length prefixes alone: 17 short texts at one byte and the address at three give
  // 20. With the characters, 6 + 2 + 300, and 62 bytes for the other fields, the archive has 390
  // bytes.
  size_t texts = 0;
  for (const std::string* t : {&in.ProjectName, &in.Operator, &in.GeneralNotes, &in.Company,
                               &in.InternalProjId, &in.OrderNumber, &in.ContactName,
                               &in.ContactAddress, &in.ContactPhone, &in.ContactMobile,
                               &in.ContactFax, &in.ContactEmail, &in.ContactNotes,
                               &in.CableManufacturer, &in.CableType, &in.LocationStart,
                               &in.LocationStop, &in.CableNotes})
    texts += (t->size() < 255 ? 1 : 3);
  // "Zé" is two bytes in Windows-1252; the 300-character address needs 0xFF and a 16-bit size.
  EXPECT_EQ(bytes.size(), texts + 6 + 2 + 300 + 62);
  ArchiveReader r(bytes);
  CProjInfo out;
  ASSERT_TRUE(out.Load(r));
  CProjInfo expected = in;
  expected.CableLength = 16777216;  // the nearest 32-bit float
  EXPECT_EQ(out, expected);
  // Load must use up exactly what Store wrote; in a project file the text lines begin right at
  // this position.
  EXPECT_EQ(r.position(), bytes.size());
  // No data, a few bytes, and all but the last byte: Load has to report each shortage.
  for (size_t cut : {size_t{0}, size_t{3}, bytes.size() - 1}) {
    ArchiveReader shortData(std::string_view(bytes).substr(0, cut));
    CProjInfo x;
    EXPECT_FALSE(x.Load(shortData)) << cut;
  }
  // MFC archives put these three bytes before wide text. Read as a plain size, 0xFF would announce
  // a 16-bit length of 0xFFFE, or 65534, with only ten bytes behind it.
  const std::string wide = std::string("\xFF\xFE\xFF", 3) + std::string(10, 'x');
  ArchiveReader w(wide);
  std::string t;
  EXPECT_FALSE(w.Text(t));
}

class program_OldProject : public test::ProgramTest {
 protected:
  // An entry takes two of the lines, a single letter and then four pieces split by commas. Folder
  // lines follow the entries.
  std::string Build(const std::vector<std::string>& lines, const std::string& tail = "") {
    std::string data = OldHeader("Projeto velho", "2.7.0.0") + InfoBytes(SampleInfo());
    for (const std::string& l : lines) data += l + "\r\n";
    return data + tail;
  }
};

// The direction names are the old way of saying A and B; a folder of the project's own that
// contains one keeps its name.
TEST_F(program_OldProject, OwnFolderNamesAreNotDirections) {
  WriteBytes(Path("a.sor"), "x");
  const std::string trace = Path("a.sor");
  // The folder line comes after the entries that use it, so whether "Direction Bravo" is a
  // direction can only be settled once the folders are known. Replacing "Direction B" as a mere
  // prefix would yield "Bravo".
  WriteBytes(Path("old.prv"), Build({"T", "X,Direction Bravo,Fiber 001," + trace, "T",
                                     "X,Direction B,Fiber 001," + trace, "1,Direction Bravo"}));
  CProject p;
  ASSERT_TRUE(p.Open(Path("old.prv"), nullptr));
  ASSERT_EQ(p.files.size(), 2u);
  EXPECT_EQ(p.files[0]->location, "Direction Bravo");
  EXPECT_EQ(p.files[1]->location, "B");
  EXPECT_EQ(p.folderTables[kModuleOtdr].count("Direction Bravo"), 1u);
}

TEST_F(program_OldProject, ReadsEntriesFoldersAndMissingFiles) {
  WriteBytes(Path("P7.sor"), "x");
  std::vector<std::string> lines = {"T", "X,Direction B,Fiber 007,<ProjDir>\\P7.sor"};
  for (int i = 0; i < 12; ++i) {
    lines.push_back("F");
    lines.push_back("X,Direction A,Fiber 0" + std::to_string(10 + i) + ",C:\\gone\\m" +
                    std::to_string(i) + ".sor");
  }
  lines.push_back("1,TwoWay");
  lines.push_back("1,Cliente");
  lines.push_back("1,Cliente");
  // The empty line ends the folder list, so "Ignored" must not show up among the folders.
  lines.push_back("");
  lines.push_back("1,Ignored");
  const std::string prv = Path("old.prv");
  WriteBytes(prv, Build(lines));
  CProject p;
  ASSERT_TRUE(p.Open(prv, nullptr));
  EXPECT_TRUE(p.oldFormat);
  EXPECT_EQ(p.label, "Projeto velho");
  EXPECT_EQ(p.versionText, "2.7.0.0");
  EXPECT_EQ(p.totalFibers, 12);
  EXPECT_EQ(p.totalTraces, 13);  // the number of entries, not the stored 99
  EXPECT_EQ(p.directionIdA, "N");
  EXPECT_EQ(p.defaultFolderName, "Pasta");
  EXPECT_EQ(p.info.Operator, "Zé");
  ASSERT_EQ(p.files.size(), 13u);
  EXPECT_EQ(p.files[0]->location, "B");
  EXPECT_EQ(p.files[0]->fibre, 7);
  // <ProjDir> is replaced by the project's directory and the stored backslash stays; FileExists
  // must find the file all the same.
  EXPECT_EQ(p.files[0]->path, dir_.string() + "\\P7.sor");
  EXPECT_EQ(p.files[0]->label, "P7.sor");
  EXPECT_TRUE(p.files[0]->FileExists());
  EXPECT_EQ(p.files[5]->location, "A");
  // Entry 5 was made with i = 4, hence "Fiber 014".
  EXPECT_EQ(p.files[5]->fibre, 14);
  // "Cliente" is listed twice but gives one folder.
  EXPECT_EQ(p.folderTables[kModuleOtdr].size(), 2u);
  EXPECT_EQ(p.folderTables[kModuleOtdr].at("TwoWay"), 2);
  EXPECT_EQ(p.folderTables[kModuleOtdr].at("Cliente"), 5);
  EXPECT_EQ(p.templateA, p.files[0]);
  // "P7.sor" is no trace, so loading template A adds its own messages after the list of
  // missing files.
  ASSERT_FALSE(prompts_.boxes.empty());
  const auto& missing = prompts_.boxes.front();
  EXPECT_EQ(missing.text.rfind("O arquivo :\nC:\\gone\\m0.sor\n", 0), 0u);
  // Twelve files are missing; ten are named, m0 to m9, and dotted lines follow.
  EXPECT_NE(missing.text.find("m9.sor\n. . .\n. . .\n não foi encontrado"), std::string::npos);
  EXPECT_EQ(missing.helpId, 200017);
}

TEST_F(program_OldProject, DamagedFilesAreRefused) {
  const std::string full = Build({"T", "X,Direction A,Fiber 001,C:\\a.sor"});
  const std::string cases[] = {
      full.substr(0, 1000),                                      // short header
      OldHeader("x", "1") + InfoBytes(SampleInfo()).substr(0, 40),  // information cut
      OldHeader("x", "1") + InfoBytes(SampleInfo()),              // nothing after it
      Build({"T"}),                                              // entry without its line
      Build({"T", "X,Direction A"}),                             // entry with two pieces
      Build({"T", "X,A,Fiber 001,C:\\a.sor", "Only"}),           // folder line of one piece
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    WriteBytes(Path("bad.prv"), cases[i]);
    prompts_.boxes.clear();
    CProject p;
    EXPECT_FALSE(p.Open(Path("bad.prv"), nullptr)) << i;
    // The last case holds a complete entry before its bad folder line, so entries already read
    // must not remain after a refusal.
    EXPECT_TRUE(p.files.empty()) << i;
    ASSERT_EQ(prompts_.boxes.size(), 1u) << i;
    EXPECT_NE(prompts_.boxes[0].text.find("danificado"), std::string::npos);
  }
  // The signature matches, but an X stands where OldHeader leaves a zero byte.
  WriteBytes(Path("other.bin"), std::string("DL OTDRKL32 PRJFILEX", 20) + std::string(4, '\0'));
  EXPECT_FALSE(CProject().Open(Path("other.bin"), nullptr));
}

} // namespace
} // namespace kalviro
