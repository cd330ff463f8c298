/*
 * Checks the INI calls against real files, comparing exact bytes, return values and folder
 * contents. Two tables drive string and integer reads over kFile, and a third runs one write per
 * entry from a given file state. The remaining tests cover missing files, odd paths, links,
 * permissions, multi-write edits and a write that fails part-way. The fixture gives each test a
 * fresh temporary folder, so counting its entries shows whether a temporary file stayed behind.
 */
#include "ini/private_profile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

class ini_PrivateProfile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "ini_test_XXXXXX").string();
    // mkdtemp replaces the X characters in templ itself, so dir_ is taken from it afterwards. The
    // ASSERT leaves SetUp before the paths are set if no folder was made.
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    path_ = (dir_ / "test.ini").string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Binary mode leaves the line ends untouched, and opening for output truncates the old contents,
  // so a case starts from exactly these bytes.
  void Put(const std::string& bytes) {
    std::ofstream(path_, std::ios::binary) << bytes;
  }
  // nullopt means that the file could not be opened, which lets a case tell an absent file from an
  // empty one.
  std::optional<std::string> Contents() const {
    std::ifstream in(path_, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  const char* path() const { return path_.c_str(); }

  fs::path dir_;
  std::string path_;
};

// Mixed CRLF and LF line ends, a duplicate section, a duplicate key and Windows-1252 names.
const std::string kFile =
    "; leading comment\r\n"
    "[Alpha]\r\n"
    "Key=plain\r\n"
    "key=second\n"
    "Spaced   =   padded value   \r\n"
    "Quoted=\"  inner  \"\n"
    "Single='x'\n"
    "Half=\"open\n"
    "Empty=\n"
    "Blank=   \t\n"
    "Long=0123456789\n"
    "Neg=-42\n"
    "Plus=+7\n"
    "Junk= 12abc\n"
    "NoDigits=abc\n"
    "Wrap=4294967297\n"
    "QuotedNum=\"15\"\n"
    ";Commented=1\n"
    "[ alpha ]\n"
    "Only=in the second Alpha\n"
    "[Beta]\r\n"
    "Wert=\xE9t\xE9\r\n"
    "[\xC9t\xE9]\r\n"
    "K=accented section\r\n";

struct StringCase {
  const char* what;
  const char* section;
  const char* key;
  const char* def;
  uint32_t size;
  std::string expected;  // bytes from the start of the buffer, terminators included
  // One less than the length of expected for a value or a complete list. It is two less for a list
  // that is cut or empty, if the buffer has two bytes: "Alpha" cut at size 8 stores 8 bytes and
  // returns 6.
  uint32_t result;
};

// The s suffix keeps embedded NULs, so terminators are compared too. The full section list is 6 +
// 6 + 5 + 4 = 21 bytes for four names with their terminators, plus a closing NUL that the result
// leaves out. Its second entry comes from the repeated header "[ alpha ]", trimmed.
const StringCase kStringCases[] = {
    {"key without case", "Alpha", "KEY", "d", 64, "plain\0"s, 5},
    {"section without case, first key wins", "ALPHA", "key", "d", 64, "plain\0"s, 5},
    {"names trimmed", " Alpha ", " Key\t", "d", 64, "plain\0"s, 5},
    {"first section wins", "alpha", "Only", "d", 64, "d\0"s, 1},
    {"value trimmed", "Alpha", "spaced", "d", 64, "padded value\0"s, 12},
    {"double quotes dropped", "Alpha", "Quoted", "d", 64, "  inner  \0"s, 9},
    {"single quotes dropped", "Alpha", "Single", "d", 64, "x\0"s, 1},
    {"unmatched quote kept", "Alpha", "Half", "d", 64, "\"open\0"s, 5},
    {"present empty value", "Alpha", "Empty", "d", 64, "\0"s, 0},
    {"blank value", "Alpha", "Blank", "d", 64, "\0"s, 0},
    {"missing key: default without trailing blanks", "Alpha", "Nope", " dflt  ", 64, " dflt\0"s, 5},
    {"missing key, null default", "Alpha", "Nope", nullptr, 64, "\0"s, 0},
    {"comment is no key", "Alpha", "Commented", "d", 64, "d\0"s, 1},
    {"missing section", "Gamma", "Key", "d", 64, "d\0"s, 1},
    {"fits exactly", "Alpha", "Long", "", 11, "0123456789\0"s, 10},
    {"cut by one", "Alpha", "Long", "", 10, "012345678\0"s, 9},
    {"cut short", "Alpha", "Long", "", 5, "0123\0"s, 4},
    {"buffer of one", "Alpha", "Long", "", 1, "\0"s, 0},
    {"default cut", "Alpha", "Nope", "default", 4, "def\0"s, 3},
    {"Windows-1252 value", "beta", "WERT", "", 64, "\xE9t\xE9\0"s, 3},
    {"Windows-1252 section without case", "\xE9T\xC9", "k", "", 64, "accented section\0"s, 16},
    {"key list", "Beta", nullptr, "d", 64, "Wert\0\0"s, 5},
    {"key list of a missing section", "Gamma", nullptr, "d", 64, "\0\0"s, 0},
    {"section list", nullptr, nullptr, "d", 64, "Alpha\0alpha\0Beta\0\xC9t\xE9\0\0"s, 21},
    {"section list, key ignored", nullptr, "Key", "d", 64, "Alpha\0alpha\0Beta\0\xC9t\xE9\0\0"s, 21},
    {"section list cut at a name", nullptr, nullptr, "d", 8, "Alpha\0\0\0"s, 6},
    {"section list cut inside a name", nullptr, nullptr, "d", 9, "Alpha\0a\0\0"s, 7},
    {"key list of one byte", "Beta", nullptr, "d", 1, "\0"s, 0},
};

TEST_F(ini_PrivateProfile, ReadsStrings) {
  Put(kFile);
  for (const StringCase& c : kStringCases) {
    SCOPED_TRACE(c.what);
    std::vector<char> buffer(c.size, 'X');  // exact size: ASan sees any overrun
    uint32_t n = ini::GetPrivateProfileString(c.section, c.key, c.def, buffer.data(), c.size, path());
    EXPECT_EQ(n, c.result);
    ASSERT_LE(c.expected.size(), buffer.size());
    EXPECT_EQ(std::string(buffer.data(), c.expected.size()), c.expected);
  }
}

TEST_F(ini_PrivateProfile, ZeroSizeBufferIsUntouched) {
  Put(kFile);
  char guard = 'X';
  EXPECT_EQ(ini::GetPrivateProfileString("Alpha", "Key", "d", &guard, 0, path()), 0u);
  EXPECT_EQ(ini::GetPrivateProfileString(nullptr, nullptr, "d", &guard, 0, path()), 0u);
  EXPECT_EQ(guard, 'X');
}

struct IntCase {
  const char* key;
  int32_t def;
  int32_t expected;
};

// A present but empty value (Empty, Blank) gives the default, while text without digits (Key,
// NoDigits) gives 0. Wrap holds 2^32 + 1 and so reads as 1.
const IntCase kIntCases[] = {
    {"Neg", 5, -42},       {"Plus", 5, 7},      {"Junk", 5, 12},     {"NoDigits", 5, 0},
    {"Key", 5, 0},         {"Empty", 5, 5},     {"Blank", 5, 5},     {"Nope", -1, -1},
    {"Wrap", 5, 1},        {"QuotedNum", 5, 15}, {"LONG", 5, 123456789},
};

TEST_F(ini_PrivateProfile, ReadsIntegers) {
  Put(kFile);
  for (const IntCase& c : kIntCases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(static_cast<int32_t>(ini::GetPrivateProfileInt("alpha", c.key, c.def, path())),
              c.expected);
  }
  EXPECT_EQ(ini::GetPrivateProfileInt("Alpha", "Neg", 0, path()), 0xFFFFFFD6u);
}

TEST_F(ini_PrivateProfile, MissingFileReadsDefaults) {
  char buffer[16];
  EXPECT_EQ(ini::GetPrivateProfileString("A", "k", "dflt", buffer, sizeof buffer, path()), 4u);
  EXPECT_STREQ(buffer, "dflt");
  EXPECT_EQ(ini::GetPrivateProfileString(nullptr, nullptr, "dflt", buffer, sizeof buffer, path()), 0u);
  // The buffer still held "dflt" from the read above, so two zero bytes show that the call itself
  // stored both terminators of the empty list.
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_EQ(buffer[1], '\0');
  EXPECT_EQ(static_cast<int32_t>(ini::GetPrivateProfileInt("A", "k", -7, path())), -7);
  EXPECT_FALSE(fs::exists(path_));
}

// The comment inside A and the blank line before B let the cases show what is kept and where a new
// key goes. It must stand before kWriteCases, whose entries copy it while the globals are
// initialised in order of definition.
const std::string kBase =
    "; top\r\n"
    "[A]\r\n"
    "x=1\r\n"
    "; note\r\n"
    "y=2\r\n"
    "\r\n"
    "[B]\r\n"
    "z=3\r\n";

struct WriteCase {
  const char* what;
  std::optional<std::string> before;  // nullopt: no file
  // Takes the path when it runs, since the fixture's folder does not exist yet when the table is
  // built.
  std::function<int32_t(const char*)> write;
  int32_t result;
  std::optional<std::string> after;  // nullopt: still no file
};

// The after strings give the whole file. Deleting A takes the blank line below it, while deleting
// B leaves that line, which lies in A's range. Lists such as "p=1\0q = 2\0" get their closing NUL
// from the end of the literal.
const WriteCase kWriteCases[] = {
    {"replace a value in place, keep the rest", kBase,
     [](const char* p) { return ini::WritePrivateProfileString("a", "X", "9", p); }, 1,
     "; top\r\n[A]\r\nx=9\r\n; note\r\ny=2\r\n\r\n[B]\r\nz=3\r\n"},
    {"new key after the section's last line", kBase,
     [](const char* p) { return ini::WritePrivateProfileString("A", "w", "4", p); }, 1,
     "; top\r\n[A]\r\nx=1\r\n; note\r\ny=2\r\nw=4\r\n\r\n[B]\r\nz=3\r\n"},
    {"new section at the end", kBase,
     [](const char* p) { return ini::WritePrivateProfileString("C", "k", "v", p); }, 1,
     kBase + "\r\n[C]\r\nk=v\r\n"},
    {"delete a key", kBase,
     [](const char* p) { return ini::WritePrivateProfileString("A", "x", nullptr, p); }, 1,
     "; top\r\n[A]\r\n; note\r\ny=2\r\n\r\n[B]\r\nz=3\r\n"},
    {"delete a missing key", kBase,
     [](const char* p) { return ini::WritePrivateProfileString("A", "q", nullptr, p); }, 1, kBase},
    {"delete a section", kBase,
     [](const char* p) { return ini::WritePrivateProfileString("a", nullptr, nullptr, p); }, 1,
     "; top\r\n[B]\r\nz=3\r\n"},
    {"replace a section", kBase,
     [](const char* p) { return ini::WritePrivateProfileSection("A", "p=1\0q = 2\0", p); }, 1,
     "; top\r\n[A]\r\np=1\r\nq = 2\r\n\r\n[B]\r\nz=3\r\n"},
    {"entries without '=' skipped", kBase,
     [](const char* p) { return ini::WritePrivateProfileSection("B", "junk\0n=5\0", p); }, 1,
     "; top\r\n[A]\r\nx=1\r\n; note\r\ny=2\r\n\r\n[B]\r\nn=5\r\n"},
    {"empty a section", kBase,
     [](const char* p) { return ini::WritePrivateProfileSection("A", "", p); }, 1,
     "; top\r\n[A]\r\n\r\n[B]\r\nz=3\r\n"},
    {"null key list deletes the section", kBase,
     [](const char* p) { return ini::WritePrivateProfileSection("B", nullptr, p); }, 1,
     "; top\r\n[A]\r\nx=1\r\n; note\r\ny=2\r\n\r\n"},
    {"only the first duplicate key changes, spelling kept", "[A]\r\nkEy=1\r\nKEY=2\r\n"s,
     [](const char* p) { return ini::WritePrivateProfileString("a", "key", "3", p); }, 1,
     "[A]\r\nkEy=3\r\nKEY=2\r\n"},
    {"LF file written back with CRLF", "[A]\nx=1\n; c\n[B]\ny=2"s,
     [](const char* p) { return ini::WritePrivateProfileString("B", "y", "3", p); }, 1,
     "[A]\r\nx=1\r\n; c\r\n[B]\r\ny=3\r\n"},
    {"writing creates the file", std::nullopt,
     [](const char* p) { return ini::WritePrivateProfileString("S", "k", "-5", p); }, 1,
     "[S]\r\nk=-5\r\n"},
    {"empty section creates the file", std::nullopt,
     [](const char* p) { return ini::WritePrivateProfileSection("S", "", p); }, 1, "[S]\r\n"},
    {"deleting in a missing file creates nothing", std::nullopt,
     [](const char* p) { return ini::WritePrivateProfileString("S", "k", nullptr, p); }, 1,
     std::nullopt},
    {"Windows-1252 bytes kept", std::nullopt,
     [](const char* p) { return ini::WritePrivateProfileString("S", "t", "\xC7\xE3o \x80", p); }, 1,
     "[S]\r\nt=\xC7\xE3o \x80\r\n"},
    {"flush returns 0 and changes nothing", kBase,
     [](const char* p) { return ini::WritePrivateProfileString(nullptr, nullptr, nullptr, p); }, 0,
     kBase},
    {"value with a line break refused", kBase,
     [](const char* p) { return ini::WritePrivateProfileString("A", "x", "1\r\n[C]", p); }, 0, kBase},
    {"key with '=' refused", kBase,
     [](const char* p) { return ini::WritePrivateProfileString("A", "a=b", "1", p); }, 0, kBase},
    {"empty key refused", kBase,
     [](const char* p) { return ini::WritePrivateProfileString("A", " ", "1", p); }, 0, kBase},
    {"key like a header refused", kBase,
     [](const char* p) { return ini::WritePrivateProfileString("A", "[C]", "1", p); }, 0, kBase},
    {"null section refused", kBase,
     [](const char* p) { return ini::WritePrivateProfileString(nullptr, "x", "1", p); }, 0, kBase},
    {"section entry with a line break refused", kBase,
     [](const char* p) { return ini::WritePrivateProfileSection("A", "p=1\0q=2\n\0", p); }, 0,
     kBase},
};

TEST_F(ini_PrivateProfile, Writes) {
  for (const WriteCase& c : kWriteCases) {
    SCOPED_TRACE(c.what);
    // Clears the previous case's result, so that nullopt really starts without a file; remove does
    // not fail when there is none.
    fs::remove(path_);
    if (c.before) Put(*c.before);
    EXPECT_EQ(c.write(path()), c.result);
    EXPECT_EQ(Contents(), c.after);
  }
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(ini_PrivateProfile, WrittenValuesReadBack) {
  ASSERT_TRUE(ini::WritePrivateProfileString("Landmarks", "NumberOfLandmarks", "2", path()));
  ASSERT_TRUE(ini::WritePrivateProfileString("Landmarks", "LandmarksPos0", "-1500", path()));
  ASSERT_TRUE(ini::WritePrivateProfileString("Landmarks", "LandmarkText0", "Caixa \xE9", path()));
  EXPECT_EQ(ini::GetPrivateProfileInt("LANDMARKS", "numberoflandmarks", 0, path()), 2u);
  EXPECT_EQ(static_cast<int32_t>(ini::GetPrivateProfileInt("Landmarks", "LandmarksPos0", 0, path())),
            -1500);
  char text[52];
  // "Caixa", a space and the byte 0xE9 make 7 bytes; the accented letter counts once because
  // nothing is converted.
  EXPECT_EQ(ini::GetPrivateProfileString("Landmarks", "LandmarkText0", "???", text, sizeof text,
                                         path()),
            7u);
  EXPECT_STREQ(text, "Caixa \xE9");
}

TEST_F(ini_PrivateProfile, PathThatIsNoFile) {
  const std::string folder = dir_.string();
  char buffer[8];
  // Opening the folder succeeds, but it is no regular file, so the read falls back to "d" and
  // returns its length, 1.
  EXPECT_EQ(ini::GetPrivateProfileString("A", "k", "d", buffer, sizeof buffer, folder.c_str()), 1u);
  EXPECT_EQ(ini::WritePrivateProfileString("A", "k", "v", folder.c_str()), 0);
  // The load reports a missing file and the edit is accepted; Save then fails because there is no
  // folder for its temporary file.
  EXPECT_EQ(ini::WritePrivateProfileString("A", "k", "v", (dir_ / "no/such.ini").c_str()), 0);
  EXPECT_TRUE(fs::is_directory(dir_));
}

TEST_F(ini_PrivateProfile, KeepsModeAndWritesThroughLinks) {
  Put("[A]\r\nx=1\r\n");
  ::chmod(path(), 0640);
  const fs::path link = dir_ / "link.ini";
  fs::create_symlink(path_, link);
  // Save resolves the link with realpath, so the rename lands on test.ini. Renaming onto the
  // link's own path would replace the link with a file.
  ASSERT_TRUE(ini::WritePrivateProfileString("A", "x", "2", link.c_str()));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Contents(), "[A]\r\nx=2\r\n");
  struct stat st {};
  ASSERT_EQ(::stat(path(), &st), 0);
  // The rename puts a new file in place, so 0640 has to be copied onto it; 0666 less a umask of
  // 022 would give 0644.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// Windows refuses to write a file with the read-only attribute; a rename would replace it anyway.
TEST_F(ini_PrivateProfile, ReadOnlyFileIsRefused) {
  // The lambdas run later, once the file is written and read-only. They go through both free
  // functions and ProfileEdit, and each must come back with 0.
  const std::vector<std::function<int32_t()>> writes = {
      [&] { return ini::WritePrivateProfileString("A", "x", "2", path()); },
      [&] { return ini::WritePrivateProfileString("A", "x", "1", path()); },  // no change either
      [&] { return ini::WritePrivateProfileString("A", nullptr, nullptr, path()); },
      [&] { return ini::WritePrivateProfileSection("A", "y=1\0", path()); },
      [&] {
        ini::ProfileEdit edit(path());
        return edit.WriteString("B", "k", "v") && edit.Commit() ? 1 : 0;
      },
  };
  const std::string old = "[A]\r\nx=1\r\n";
  Put(old);
  // 0444 has no write bit at all, so IsReadOnly refuses even when the tests run as root.
  ASSERT_EQ(::chmod(path(), 0444), 0);
  for (size_t i = 0; i < writes.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(writes[i](), 0);
    EXPECT_EQ(Contents(), old);
  }
  struct stat st {};
  ASSERT_EQ(::stat(path(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
  // Commit returns before it reaches Save, so no temporary file should appear.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

// Many writes land in the file together, or, when one is refused, none does.
TEST_F(ini_PrivateProfile, EditWritesAllOrNothing) {
  const std::string old = "; c\r\n[A]\r\nx=1\r\n";
  Put(old);
  {
    ini::ProfileEdit edit(path());
    // Emptying A and then adding to it shows that later writes see the earlier ones in memory.
    EXPECT_EQ(edit.WriteSection("A", ""), 1);
    EXPECT_EQ(edit.WriteString("A", "y", "2"), 1);
    EXPECT_EQ(edit.WriteString("B", "z", "3"), 1);
    EXPECT_EQ(Contents(), old);  // nothing before the commit
    EXPECT_TRUE(edit.Commit());
  }
  EXPECT_EQ(Contents(), "; c\r\n[A]\r\ny=2\r\n\r\n[B]\r\nz=3\r\n");
  {
    ini::ProfileEdit edit(path());
    // This accepted write must be lost with the refused one: the file keeps y=2, not y=9.
    EXPECT_EQ(edit.WriteString("A", "y", "9"), 1);
    EXPECT_EQ(edit.WriteString("A", "bad", "line\nbreak"), 0);
    EXPECT_FALSE(edit.Commit());
  }
  EXPECT_EQ(Contents(), "; c\r\n[A]\r\ny=2\r\n\r\n[B]\r\nz=3\r\n");
  fs::remove(path_);
  {
    // With the file gone, the edit's text is empty before and after the deletion, so Commit
    // returns true without saving.
    ini::ProfileEdit edit(path());
    EXPECT_EQ(edit.WriteString("A", "gone", nullptr), 1);
    EXPECT_TRUE(edit.Commit());  // a change that changes nothing creates no file
  }
  EXPECT_FALSE(fs::exists(path_));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 0);
}

// A write that fails half-way (here: the file size limit) leaves the old file whole.
TEST_F(ini_PrivateProfile, FailedWriteKeepsOldFile) {
  const std::string old = "[A]\r\nx=1\r\n";
  Put(old);
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Passing the size limit raises SIGXFSZ, which would end the process by default; when it is
  // ignored, write fails with an error instead.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // The new text has 5 bytes for the header line and 2 + 200 + 2 for the value line, 209 in all,
  // so a limit of 64 stops it part-way. Just the soft limit is lowered, so it can be raised again.
  small.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The result is kept and checked after the limit and the handler are restored, so that reporting
  // a failure is not affected by them.
  const int32_t ok = ini::WritePrivateProfileString("A", "x", std::string(200, 'v').c_str(), path());
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(Contents(), old);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

}  // namespace
