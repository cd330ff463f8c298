/*
 * Checks key files and the settings profile by writing real files into the test's folder and
 * comparing either the values read back or the exact bytes on disk. The key file tests open or
 * create a file, change it with SetString, save it with Write and often read it again through a
 * second object. Write answers with an empty string, the path of the backup it made, or kError.
 * The profile test has to flush before it sets the folder again, because its later reads are to
 * come from the file.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/TestSupport.h"
#include "base/KeyFile.h"
#include "base/Profile.h"
#include "base/TextFile.h"

namespace kalviro {
namespace {

using program_KeyFile = test::ProgramTest;

TEST_F(program_KeyFile, EntriesKeepTheirBlanksAndCommentsAreCut) {
  const std::string p = Path("k.ini");
  // Lines before the first header belong to the section with the empty name, and blanks around '='
  // stay part of key and value.
  WriteBytes(p, "Key = Value\r\n[S]\nKey=a;b;c\nPlain=abc\nK=1\nK=2\nnote\n");
  CKeyFile kf;
  ASSERT_TRUE(kf.Open(p, false, false, false, false));
  struct Case { const char* section; const char* key; const char* value; };
  // A comment starts at the last ';', so "a;b;c" reads as "a;b". Of two equal keys the later one
  // wins, and a line without '=' is a key with an empty value.
  const Case cases[] = {
      {"", "Key ", " Value"}, {"", "Key", "<default>"}, {"S", "Key", "a;b"},
      {"S", "Plain", "abc"},  {"S", "K", "2"},          {"S", "note", ""},
      {"s", "Plain", "<default>"},  // exact comparison without ignoreCase
  };
  for (const Case& c : cases)
    EXPECT_EQ(kf.GetString(c.section, c.key, "<default>"), c.value) << c.section << "/" << c.key;
  EXPECT_EQ(kf.GetInt("S", "Plain", 7), 0);  // present but not a number
  EXPECT_EQ(kf.GetInt("S", "Missing", 7), 7);
}

TEST_F(program_KeyFile, WriteBackKeepsEveryLineInPlace) {
  const std::string p = Path("k.ini");
  WriteBytes(p, "top=1\n[Empty]\n[A]\nK=1\nnote\n\nK=2\n[A]\nX=1\n[]\nnameless=1\n");
  CKeyFile kf;
  ASSERT_TRUE(kf.Open(p, false, true, true, false));
  kf.SetString("A", "K", "3");       // the last of the two K lines
  kf.SetString("a", "New", "v");     // a new key at the end of the first "A"
  kf.SetString("Empty", "E", "1");   // a header without entries: a second section at the end
  kf.SetString("Fresh", "F", "x;y"); // a ';' in the value is kept
  EXPECT_EQ(kf.Write(false), "");
  // The rewrite ends every line with CR LF and turns "note" into "note=". The value x;y gets a
  // closing ';' because reading cuts at the last one; without it only "x" would come back.
  EXPECT_EQ(ReadBytes(p),
            "top=1\r\n[A]\r\nK=1\r\nnote=\r\n\r\nK=3\r\nNew=v\r\n[A]\r\nX=1\r\n[]\r\nnameless=1\r\n"
            "[Empty]\r\nE=1\r\n[Fresh]\r\nF=x;y;\r\n");
  CKeyFile again;
  ASSERT_TRUE(again.Open(p, false, false, false, false));
  EXPECT_EQ(again.GetString("Fresh", "F", ""), "x;y");
}

TEST_F(program_KeyFile, SameValueIgnoringCaseIsNoChange) {
  const std::string p = Path("k.ini");
  WriteBytes(p, "[filters]\nV=ABC\n");
  CKeyFile kf;
  ASSERT_TRUE(kf.Open(p, false, true, true, false));
  EXPECT_EQ(kf.GetString("Filters", "v", ""), "ABC");
  // Differs from the stored ABC in case only, so the entry is left alone.
  kf.SetString("Filters", "V", "abc");
  EXPECT_FALSE(kf.modified());
  EXPECT_EQ(kf.Write(false), "");
  // The bare line feeds prove that the file was not rewritten, since a rewrite would have made
  // them CR LF.
  EXPECT_EQ(ReadBytes(p), "[filters]\nV=ABC\n");
}

TEST_F(program_KeyFile, NumberedBackupAndFailedWrites) {
  const std::string p = Path("p.prv");
  WriteBytes(p, "[S]\nK=old\n");
  WriteBytes(Path("p.001"), "");
  // The new number is one above the highest found, 7 + 1 = 8; the gap from 002 to 006 is not
  // filled.
  WriteBytes(Path("p.007"), "");
  CKeyFile kf;
  ASSERT_TRUE(kf.Open(p, false, true, true, true));
  kf.SetString("S", "K", "new");
  EXPECT_EQ(kf.Write(true), Path("p.008"));
  EXPECT_EQ(ReadBytes(Path("p.008")), "[S]\nK=old\n");
  EXPECT_EQ(kf.Write(true), Path("p.008"));  // the same copy is reused

  ::chmod(p.c_str(), 0444);
  CKeyFile ro;
  ASSERT_TRUE(ro.Open(p, false, false, true, false));  // opened read-only
  ro.SetString("S", "K", "changed");
  EXPECT_EQ(ro.Write(false), CKeyFile::kError);
  // The CR LF endings come from the successful write above; the refused one left no trace.
  EXPECT_EQ(ReadBytes(p), "[S]\r\nK=new\r\n");  // unchanged on disk
  EXPECT_FALSE(CKeyFile().Open(Path("missing.ini"), false, false, false, false));
}

TEST_F(program_KeyFile, LineBreaksInsideAValueCannotStartALine) {
  const std::string p = Path("k.ini");
  CKeyFile kf;
  kf.Create(p, true);
  kf.SetString("S", "K", "a\r\n[Evil]\nX=1");
  ASSERT_EQ(kf.Write(false), "");
  CKeyFile back;
  ASSERT_TRUE(back.Open(p, false, false, false, false));
  EXPECT_EQ(back.GetString("Evil", "X", "none"), "none");
  // CR and LF each become one blank, so the pair after "a" gives two and the single LF before X
  // gives one.
  EXPECT_EQ(back.GetString("S", "K", ""), "a  [Evil] X=1");
}

TEST_F(program_KeyFile, TextIsWindows1252OnDisk) {
  const std::string p = Path("k.ini");
  CKeyFile kf;
  kf.Create(p, true);
  kf.SetString("Notas", "Texto", "Localização");
  ASSERT_EQ(kf.Write(false), "");
  // One byte for each accented letter, e7 and e3, where UTF-8 would take two.
  EXPECT_EQ(ReadBytes(p), "[Notas]\r\nTexto=Localiza\xe7\xe3o\r\n");
}

using program_Profile = test::ProgramTest;

TEST_F(program_Profile, RegistryRules) {
  Profile& p = Profile::App();
  // The backslash is part of the section name and does not nest, which the lookup of "Modules"
  // with key "OTDR" confirms below.
  ASSERT_TRUE(p.WriteInt("Modules\\OTDR", "Active", 0));
  ASSERT_TRUE(p.WriteString("Toolbars/State", "Bar", "x"));
  ASSERT_TRUE(p.WriteString("Serial", "Connect Baud", " 19200 baud"));
  ASSERT_TRUE(p.WriteString("Aux. Markers", "Rel. Slope Diff. (%)", "17.5"));
  // A zero byte and a line feed would break a plain text entry, so they show that binary data is
  // stored in a form that survives the file.
  ASSERT_TRUE(p.WriteBinary("Printer", "FontSettings", {0, 1, 0xFF, '\n'}));
  ASSERT_TRUE(p.WriteString("Files", "Path", "a,b;c"));
  ASSERT_TRUE(p.Flush());
  Profile::SetFolder((dir_ / "settings").string());  // read back from the file
  Profile& q = Profile::App();
  EXPECT_EQ(q.GetInt("modules\\otdr", "ACTIVE", 1), 0);
  EXPECT_EQ(q.GetInt("Modules", "OTDR", 5), 5);  // not a section "Modules" with key "OTDR"
  EXPECT_EQ(q.GetString("Toolbars/State", "Bar"), "x");
  EXPECT_EQ(q.GetString("Toolbars", "State/Bar", "none"), "none");
  // The number is read past the leading blank and ends at the first character that is no digit, so
  // " 19200 baud" gives 19200.
  EXPECT_EQ(q.GetInt("Serial", "Connect Baud", 0), 19200);
  EXPECT_DOUBLE_EQ(q.GetDouble("Aux. Markers", "Rel. Slope Diff. (%)", 0), 17.5);
  EXPECT_EQ(q.GetBinary("Printer", "FontSettings"), (std::vector<uint8_t>{0, 1, 0xFF, '\n'}));
  EXPECT_EQ(q.GetString("Files", "Path"), "a,b;c");
  EXPECT_EQ(q.GetString("Files", "Missing", "def"), "def");
  q.WriteInt("MODULES\\otdr", "active", 1);  // same value, written under the stored names
  // The entry held 0 before, so reading 1 under the first spelling shows that the write reached
  // that entry and did not add a second one.
  EXPECT_EQ(q.GetInt("Modules\\OTDR", "Active", 0), 1);
}

} // namespace
} // namespace kalviro
