// Instrument names, catalogue lines, device names and the local folder service.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "instrument/transfer/OtdrFileTreeCtrl.h"
#include "instrument/transfer/TransferNames.h"

using namespace kalviro;
namespace fs = std::filesystem;

// The base name is held to eight characters and the extension to three. A part that is too long is
// cut to make room for an underscore and a number: dados.html keeps one letter of its extension
// and becomes dados.h_1. Characters such as space, hyphen, plus and brackets turn into underscores
// first, so fibra-12 norte is cut to fibra_ and ends as fibra__1. A name that fits after this
// replacement, like a+b=c[1].txt with its eight characters, gets no number.
TEST(ShortFileName, BuildsDosNames) {
  struct Case {
    const char* name;
    const char* expected;
  } cases[] = {
      {"fibra-12 norte.sor", "fibra__1.sor"},
      {"FIBRA-12 NORTE.SOR", "FIBRA__1.SOR"},
      {".cfg", "_.cfg"},
      {"dados.html", "dados.h_1"},
      {"medicao_norte.sor", "medica_1.sor"},
      {"short.sor", "short.sor"},
      {"README", "README"},
      {"a+b=c[1].txt", "a_b_c_1_.txt"},
      {"verylongname", "verylo_1"},
  };
  for (const Case& c : cases) {
    std::string out;
    ASSERT_TRUE(MakeShortFileName(c.name, out, nullptr)) << c.name;
    EXPECT_EQ(out, c.expected) << c.name;
  }
  std::string out = "kept";
  // An empty name is reported by the return value; no name is made up for it.
  EXPECT_FALSE(MakeShortFileName("", out, nullptr));
}

// The list is both read and extended: a shortened name already in it pushes the number up, and the
// name picked is appended so that the next call sees it as taken.
TEST(ShortFileName, UsedNamesPickTheNextFreeNumber) {
  std::vector<std::string> used = {"FIBRA__1.SOR"};
  std::string out;
  MakeShortFileName("FIBRA-12 NORTE.SOR", out, &used);
  EXPECT_EQ(out, "FIBRA__2.SOR");
  EXPECT_EQ(used.back(), "FIBRA__2.SOR");
  // With 3 to 9 added, all nine one-digit numbers are taken and the next call has to go to two
  // digits.
  for (int i = 3; i <= 9; ++i) used.push_back("FIBRA__" + std::to_string(i) + ".SOR");
  MakeShortFileName("FIBRA-12 NORTE.SOR", out, &used);
  // FIBRA plus _10 is again eight characters.
  EXPECT_EQ(out, "FIBRA_10.SOR");  // five characters from 10 on
  const size_t before = used.size();
  MakeShortFileName("SHORT.SOR", out, &used);
  EXPECT_EQ(used.size(), before);  // a name not shortened is not recorded
}

// The test is on the whole name for the dot entries, so .. is refused while ..x and x.. pass. A
// slash, a backslash, a colon or a control character refuses the name wherever it stands.
TEST(LocalNames, InstrumentNamesThatWouldLeaveTheFolderAreRefused) {
  for (const char* bad : {"", ".", "..", "../x.sor", "..\\x.sor", "a/b", "C:x.sor", "/etc", "a\nb", "a\x7f"})
    EXPECT_FALSE(IsSafeLocalName(bad)) << bad;
  for (const char* good : {"A1.SOR", "..x", "x..", "fibra 12.sor", "-INTERNAL-"})
    EXPECT_TRUE(IsSafeLocalName(good)) << good;
}

// Each line needs its line feed to count, so an unfinished tail is dropped. One line feed or blank
// directly after a line end is skipped: of the three line feeds after A, the first ends A, the
// second is skipped and the third ends an empty line, which gives A, an empty entry and B.
TEST(CatalogueLines, SplitAsTheListsShowThem) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"[.]\n[..]\n[TRACES]\nA1.SOR\n", {"[.]", "[..]", "[TRACES]", "A1.SOR"}},
      {"\nA  \n\nB\ntail", {"A", "B"}},  // leading LF skipped, blanks cut, no last line
      {"A\n\n\nB\n", {"A", "", "B"}},
      {" X\n Y\n", {"X", "Y"}},              // a blank after a line feed is skipped
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitCatalogueLines(c.text), c.lines) << c.text;
  // An overlong line is cut to the limit, and its excess does not become a second entry.
  const auto lines = SplitCatalogueLines(std::string(600, 'x') + "\n");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].size(), kMaxCatalogueLine);
}

// Names and codes are matched without regard to case, and an unknown name gives an empty code. The
// bracketed entries are coarser than the names: PCMCIA1 and PCMCIA2 both lead to PCMC, whereas the
// name PCMCIA2: keeps its own code.
TEST(Devices, NamesCodesLabelsAndEntryLetters) {
  EXPECT_EQ(DeviceCodeOfName("internal:"), "FLAS");
  EXPECT_EQ(DeviceCodeOfName("PCMCIA2:"), "PCMCIA2");
  EXPECT_EQ(DeviceCodeOfName("CDROM:"), "");
  EXPECT_EQ(DeviceNameOfCode("flas"), "INTERNAL:");
  EXPECT_EQ(DeviceNameOfCode("HARD"), "HARDDISK:");
  EXPECT_EQ(DeviceLabelOfCode("FLAS"), "INTERNAL");
  EXPECT_EQ(DeviceLabelOfCode("PCMC"), "PCMC");
  EXPECT_EQ(DeviceCodeOfEntry("[-PCMCIA1-]"), "PCMC");
  EXPECT_EQ(DeviceCodeOfEntry("[-PCMCIA2-]"), "PCMC");
  EXPECT_EQ(DeviceCodeOfEntry("[-HARDDISK-]"), "HARD");
  EXPECT_EQ(DeviceCodeOfEntry("[-FLOPPY-]"), "FLOP");
  EXPECT_EQ(DeviceCodeOfEntry("[-INTERNAL-]"), "FLAS");
}

TEST(LocalFolder, ListsAndMovesWithoutTouchingTheProcessFolder) {
  // The process id keeps two test runs at the same time out of each other's folder.
  const fs::path root = fs::temp_directory_path() / ("xfer-names-" + std::to_string(::getpid()));
  fs::create_directories(root / "zeta");
  fs::create_directories(root / "Alfa");
  std::ofstream(root / "b.txt") << "b";
  std::ofstream(root / "A.sor") << "a";
  std::ofstream(root / "README") << "r";
  std::ofstream(root / ".hidden") << "h";
  // Kept for the comparison near the end: the service has a current folder of its own and must
  // leave the one of the process alone.
  const fs::path processFolder = fs::current_path();

  ASSERT_TRUE(SetLocalCurrentFolder(root.string()));
  std::vector<std::string> entries;
  ASSERT_TRUE(ListLocalFolder(LocalCurrentFolder(), kListDrives | kListFolders | kListFiles, entries));
  // The order is drives, the parent entry, folders, then files, with folders and files each sorted
  // without case. The hidden file is left out, and a name without extension is listed with a
  // closing dot.
  EXPECT_EQ(entries, (std::vector<std::string>{"[-/-]", "[..]", "[Alfa]", "[zeta]", "A.sor", "b.txt", "README."}));
  // A relative name is resolved against the service's current folder, here root, and not against
  // the process folder.
  EXPECT_TRUE(SetLocalCurrentFolder("zeta"));
  EXPECT_EQ(LocalCurrentFolder(), (root / "zeta").string());
  EXPECT_TRUE(SetLocalCurrentFolder(".."));
  EXPECT_EQ(LocalCurrentFolder(), root.string());
  // A failed change leaves the current folder as it was.
  EXPECT_FALSE(SetLocalCurrentFolder("missing"));
  EXPECT_EQ(LocalCurrentFolder(), root.string());
  EXPECT_EQ(fs::current_path(), processFolder);
  EXPECT_FALSE(ListLocalFolder((root / "missing").string(), kListFiles, entries));
  fs::remove_all(root);
}

TEST(TreeCatalogue, FoldersThenFilesEachSortedWithoutCase) {
  std::vector<std::string> folders, files;
  // The entries for the folder itself and its parent are dropped, and the brackets are taken off
  // the folder names.
  SplitTreeCatalogue("[.]\n[..]\n[TRACES]\n[ABC]\nZ1.SOR\na2.sor\n", folders, files);
  EXPECT_EQ(folders, (std::vector<std::string>{"ABC", "TRACES"}));
  EXPECT_EQ(files, (std::vector<std::string>{"a2.sor", "Z1.SOR"}));
  SplitTreeCatalogue("[.]\n[OPEN\nX.SOR\n", folders, files);  // an unclosed bracket ends the scan
  EXPECT_TRUE(folders.empty());
  EXPECT_EQ(files, (std::vector<std::string>{"[OPEN", "X.SOR"}));
  // Both lists are replaced on each call: files still held two names from the call before and must
  // come back empty.
  SplitTreeCatalogue("\n\n", folders, files);
  EXPECT_TRUE(folders.empty() && files.empty());
}

// The line feed before the first entry is optional. The entry with a doubled bracket yields no
// root, while the well-formed one before it is kept.
TEST(TreeDevices, DeviceListBecomesRootNames) {
  EXPECT_EQ(ParseDeviceList("\n[-FLOPPY-]\n[-HARDDISK-]\n"), (std::vector<std::string>{"FLOPPY:", "HARDDISK:"}));
  EXPECT_EQ(ParseDeviceList("[-FLOPPY-]\n[-HARDDISK-]\n"), (std::vector<std::string>{"FLOPPY:", "HARDDISK:"}));
  EXPECT_EQ(ParseDeviceList("\n[-INTERNAL-]\n[[-PCMCIA-]\n"), (std::vector<std::string>{"INTERNAL:"}));
  EXPECT_TRUE(ParseDeviceList("").empty());
}
