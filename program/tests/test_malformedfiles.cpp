// Files from others that once broke the readers: each case is a file that was read wrongly or
// took unbounded time, with what reading it must give now.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "tests/TestSupport.h"
#include "model/Archive.h"
#include "ondrix.h"
#include "model/KLFile.h"
#include "model/Project.h"
#include "base/KeyFile.h"
#include "base/StrUtil.h"

namespace kalviro {
namespace {

using program_MalformedFiles = test::ProgramTest;

// The sizes are such that the readers that once went quadratic took minutes on them; the
// test's own time limit stops such a reader, with no clock read here.

std::string Repeat(const std::function<std::string(int)>& line, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += line(i);
  return out;
}

// Key files: read, changed (so the whole file is written again) and read back.
TEST_F(program_MalformedFiles, KeyFilesSurviveWritingBack) {
  struct Case {
    const char* name;
    std::string text;
    std::function<void(const CKeyFile&)> check;
  };
  const Case cases[] = {
      {"entries under [] stay in their section",
       "[A]\r\nK=1\r\n[]\r\nK=2\r\n",
       [](const CKeyFile& kf) {
         EXPECT_EQ(kf.GetString("A", "K", "?"), "1");
         EXPECT_EQ(kf.GetString("", "K", "?"), "2");
       }},
      {"an entry with an empty key keeps its value",
       "=value\r\n[S]\r\n=other\r\n",
       [](const CKeyFile& kf) {
         EXPECT_EQ(kf.GetString("", "", "?"), "value");
         EXPECT_EQ(kf.GetString("S", "", "?"), "other");
         EXPECT_EQ(kf.GetString("S", "other", "?"), "?");
       }},
      {"many keys are looked up in linear time",
       "[Many]\r\n" + Repeat([](int i) { return Format("Key%d=%d\r\n", i, i); }, 60000),
       [](const CKeyFile& kf) {
         int found = 0;
         for (int i = 0; i < 60000; ++i) found += kf.GetInt("many", Format("KEY%d", i), -1) == i;
         EXPECT_EQ(found, 60000);
       }},
      {"many sections are looked up in linear time",
       Repeat([](int i) { return Format("[S%d]\r\nK=%d\r\n", i, i); }, 60000),
       [](const CKeyFile& kf) {
         int found = 0;
         for (int i = 0; i < 60000; ++i) found += kf.GetInt(Format("s%d", i), "k", -1) == i;
         EXPECT_EQ(found, 60000);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string p = Path("k.ini");
    WriteBytes(p, c.text);
    {
      CKeyFile kf;
      ASSERT_TRUE(kf.Open(p, false, false, true, false));
      c.check(kf);
      kf.SetString("Added", "A", "1");
      ASSERT_EQ(kf.Write(false), "");
    }
    CKeyFile again;
    ASSERT_TRUE(again.Open(p, false, false, true, false));
    c.check(again);
    EXPECT_EQ(again.GetString("Added", "A", "?"), "1");
  }
}

// Paths that open but hold no readable key file of a sane size.
TEST_F(program_MalformedFiles, KeyFilesThatCannotBeReadWholeAreRefused) {
  std::filesystem::create_directories(dir_ / "folder.ini");
  const std::string paths[] = {Path("folder.ini"), "/dev/zero"};  // a device without end
  for (const std::string& p : paths) {
    if (!std::filesystem::exists(p)) continue;
    CKeyFile kf;
    EXPECT_FALSE(kf.Open(p, false, false, false, false)) << p;
    EXPECT_FALSE(kf.Open(p, false, true, true, false)) << p;
  }
}

// Project files: read in bounded time with the entries they hold; more trace entries than a
// project can count are refused before any file object is made.
TEST_F(program_MalformedFiles, ProjectFilesReadInLinearTime) {
  WriteBytes(Path("t.sor"), "x");
  const std::string head = "[Orvanta_KLIII_PrjFile]\r\nProj_File_Name=p.prv\r\n";
  struct Case {
    const char* name;
    std::string body;
    bool read;
    std::function<void(const CProject&)> check;
  };
  const Case cases[] = {
      {"a trace entry of many commas and no known location",
       "[Files]\r\nFile0=0,Pasta" + std::string(100000, ',') + "1,/gone/t.sor,2\r\n", true,
       [this](const CProject& p) {
         ASSERT_EQ(p.files.size(), 1u);
         EXPECT_EQ(p.files[0]->location, "Pasta");
         EXPECT_EQ(p.files[0]->path, Path("t.sor"));  // found by name below the project
       }},
      {"many custom folders",
       "[Custom_Folders]\r\n" + Repeat([](int i) { return Format("OTDR%d=F%d,5\r\n", i, i); },
                                       60000),
       true,
       [](const CProject& p) {
         EXPECT_EQ(p.folderTables[kModuleOtdr].size(), 60000u);
         EXPECT_EQ(p.folderTables[kModuleOtdr].at("F59999"), 5);
       }},
      {"more trace entries than a project counts",
       "[Files]\r\n" + Repeat([](int i) { return Format("File%d=0,A,1,/gone/t.sor,0\r\n", i); },
                              int(kMaxProjectTraces) + 1),
       false, [](const CProject& p) { EXPECT_TRUE(p.files.empty()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(Path("p.prv"), head + c.body);
    prompts_.boxes.clear();
    CProject p;
    EXPECT_EQ(p.ReadKeyFile(Path("p.prv"), nullptr), c.read);
    EXPECT_EQ(prompts_.boxes.size(), c.read ? 0u : 1u);  // a refusal says the file is damaged
    c.check(p);
  }
}

// Earlier-generation project files: the 2,094-byte header, the project information, then
// entry lines.
TEST_F(program_MalformedFiles, OldProjectFilesAreBounded) {
  std::string header(2094, '\0');
  std::memcpy(&header[0], "DL OTDRKL32 PRJFILE", 19);
  ArchiveWriter info;
  CProjInfo().Store(info);
  const auto entries = [](int n, size_t pathSize) {
    return Repeat([pathSize](int i) { return Format("T\r\n0,A,%d,/gone/", i) +
                                             std::string(pathSize, 'p') + ".sor\r\n"; }, n);
  };
  struct Case {
    const char* name;
    std::string lines;
    bool read;
    size_t files;
    int listed;  // missing paths the message names (then ". . ." three times)
  };
  const Case cases[] = {
      {"long missing paths before many entries", entries(10, 1 << 20) + entries(2000, 1), true,
       2010, 10},
      {"more trace entries than a project counts", entries(int(kMaxProjectTraces) + 1, 1), false,
       0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(Path("old.prv"), header + info.data() + c.lines);
    prompts_.boxes.clear();
    CProject p;
    EXPECT_EQ(p.ReadOldFormat(Path("old.prv"), nullptr), c.read);
    EXPECT_EQ(p.files.size(), c.files);
    ASSERT_EQ(prompts_.boxes.size(), 1u);  // the missing files, or the damaged file
    if (!c.read) continue;
    const std::string& text = prompts_.boxes[0].text;
    int listed = 0, more = 0;
    for (size_t at = 0; (at = text.find(".sor\n", at)) != std::string::npos; ++at) ++listed;
    for (size_t at = 0; (at = text.find(". . .\n", at)) != std::string::npos; ++at) ++more;
    EXPECT_EQ(listed, c.listed);
    EXPECT_EQ(more, 3);
  }
}

// Landmark files, read into a trace handle.
TEST_F(program_MalformedFiles, LandmarkFilesReadInBoundedTime) {
  struct Case {
    const char* name;
    std::string text;
    int16_t result;
    int16_t landmarks;
  };
  const auto entries = [](int n) {
    return Repeat(
        [](int i) { return Format("LandmarkText%d=L%d\r\nLandmarksPos%d=%d\r\n", i, i, i, i * 10); },
        n);
  };
  const Case cases[] = {
      {"more entries than the store takes",
       "[Landmarks]\r\nNumberOfLandmarks=5000\r\n" + entries(5000),
       OTDR_MAX_LANDMARKS, OTDR_MAX_LANDMARKS},  // the answer is the event table's size
      {"a count far above the entries present (those read are kept)",
       "[Landmarks]\r\nNumberOfLandmarks=65535\r\n" + entries(3),
       OTDR_ERR_FILE, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(Path("l.lmk"), c.text);
    int16_t error = 0;
    OTDRHANDLE h = OTDRInitLib(&error);
    ASSERT_NE(h, 0);
    OtdrEventTable table{};
    EXPECT_EQ(OTDRLoadLandmarks(h, &table, Path("l.lmk").c_str()), c.result);
    EXPECT_EQ(OTDRGetNumberOfLandmarks(h), c.landmarks);
    OTDRFreeLib(h);
  }
}

}  // namespace
}  // namespace kalviro
