// Landmark files: writing the free landmarks, reading them back, renaming against adding.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/handles.h"
#include "core/landmarks.h"
#include "core/settings_file.h"
#include "ondrix.h"
#include "test_rename_counter.h"

namespace ondrix {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Gives each test its own directory and one registered trace. r points at the library's own record
// for h, so tests can set up and inspect state directly.
class LandmarkFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the generated name over the X characters, so this has to be a writable array.
    char tmpl[] = "/tmp/ondrix_lmk_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    path = dir + "/a.lmk";
    int16_t error;
    h = OTDRInitLib(&error);
    r = LookupHandle(h);
    // Positions are in millimetres, so the trace stops at 50 km, beyond every landmark the tests
    // place.
    r->Element.Parameters.StopValue = 50000000;
  }
  void TearDown() override {
    OTDRFreeAll();
    std::string cmd = "rm -rf '" + dir + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  // Goes through the store, which keeps the list sorted by position. The text is copied without a
  // terminator: shorter texts end in the zeroed record, while one of 52 characters fills the
  // field.
  void AddLandmark(int32_t position, const char* text, int16_t linked = -1) {
    CLandmarkObj store(r);
    LandmarkRecord l{};
    l.Position = position;
    std::memcpy(l.Text, text, strnlen(text, sizeof l.Text));
    l.LinkedEvent = linked;
    ASSERT_EQ(store.InsertLandmark(l), 0);
  }
  // Appends straight to the event table without sorting, so tests with several events must add
  // them in order of position. n is a reference, and raising it updates the trace's own count.
  void AddEvent(int32_t position) {
    uint16_t& n = r->Element.DataPoints.NumberOfEvents;
    r->Element.Events[n] = EventRecord{};
    r->Element.Events[n].Position = position;
    r->Element.Events[n].Code = 2;
    ++n;
  }
  // The temporary stream is closed at the end of the statement, so a following Load() sees the
  // complete text. Binary mode keeps the line endings as given.
  void Write(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  // SaveLandmarks receives only a path; the CDataObj built from r beforehand selects the trace.
  int16_t Save() {
    CDataObj bind(r);
    return CSettingsFile().SaveLandmarks(path.c_str());
  }
  int16_t Load() {
    CDataObj bind(r);
    return CSettingsFile().LoadLandmarks(path.c_str());
  }
  // Lists the landmarks in store order. One linked to an event gets a negated position, so a
  // comparison tells {-7000000, "comment"} from a free landmark at 7000000. Position 0 would not
  // show the difference.
  std::vector<std::pair<int32_t, std::string>> Landmarks() const {
    std::vector<std::pair<int32_t, std::string>> out;
    for (int i = 0; i < r->Element.DataPoints.NumberOfLandmarks; ++i) {
      const LandmarkRecord& l = r->Element.Landmarks[i];
      out.emplace_back(l.LinkedEvent == -1 ? l.Position : -l.Position,
                       std::string(l.Text, strnlen(l.Text, sizeof l.Text)));
    }
    return out;
  }

  std::string dir, path;
  OTDRHANDLE h = 0;
  TraceRecord* r = nullptr;
};

using List = std::vector<std::pair<int32_t, std::string>>;

// The comment linked to event 0 is skipped and uses up no number, so the landmark at 3000000
// becomes entry 1.
TEST_F(LandmarkFile, WritesOnlyFreeLandmarksNumberedInOrder) {
  AddEvent(2000000);
  AddLandmark(1000000, "Poste 12");
  AddLandmark(2000000, "comment", 0);
  AddLandmark(3000000, "Caixa \xE7\xE3o");  // Windows-1252 bytes stay bytes
  ASSERT_EQ(Save(), 0);
  EXPECT_EQ(ReadAll(path),
            "[Landmarks]\r\nNumberOfLandmarks=2\r\nLandmarkText0=Poste 12\r\nLandmarksPos0=1000000\r\n"
            "LandmarkText1=Caixa \xE7\xE3o\r\nLandmarksPos1=3000000\r\n");

  // Loading into a second, empty trace proves that the landmarks come from the file. Pointing r at
  // it redirects Load() and Landmarks().
  int16_t error;
  OTDRHANDLE other = OTDRInitLib(&error);
  r = LookupHandle(other);
  ASSERT_EQ(Load(), 0);
  EXPECT_EQ(Landmarks(), (List{{1000000, "Poste 12"}, {3000000, "Caixa \xE7\xE3o"}}));
}

// The section and its count are written even when there is nothing to list, and a linked landmark
// does not raise the count.
TEST_F(LandmarkFile, CountsWithoutFreeLandmarks) {
  ASSERT_EQ(Save(), 0);
  EXPECT_EQ(ReadAll(path), "[Landmarks]\r\nNumberOfLandmarks=0\r\n");
  AddEvent(2000000);
  AddLandmark(2000000, "comment", 0);
  ASSERT_EQ(Save(), 0);
  EXPECT_EQ(ReadAll(path), "[Landmarks]\r\nNumberOfLandmarks=0\r\n");
}

// Lowering the count leaves five entries in the file from the first save. The second save must
// drop entries 3 and 4, not just overwrite 0 to 2.
TEST_F(LandmarkFile, ShorterListReplacesALongerOne) {
  for (int i = 0; i < 5; ++i) AddLandmark(1000000 * (i + 1), "x");
  ASSERT_EQ(Save(), 0);
  r->Element.DataPoints.NumberOfLandmarks = 3;
  ASSERT_EQ(Save(), 0);
  std::string text = ReadAll(path);
  EXPECT_NE(text.find("LandmarksPos2="), std::string::npos);
  EXPECT_EQ(text.find("LandmarksPos3"), std::string::npos);
  EXPECT_EQ(text.find("LandmarkText4"), std::string::npos);
}

// Entry 0 matches nothing and is added. Entry 1 finds the free landmark at 5000000 and changes its
// text. Entry 2 meets only a linked comment, which is never renamed, so a new landmark goes in
// ahead of it at the same position.
TEST_F(LandmarkFile, EntriesRenameFreeLandmarksAndAddTheRest) {
  AddEvent(7000000);
  AddLandmark(5000000, "old");
  AddLandmark(7000000, "comment", 0);
  Write("[Landmarks]\nNumberOfLandmarks=3\nLandmarkText0=new\nLandmarksPos0=1000000\n"
        "LandmarkText1=renamed\nLandmarksPos1=5000000\n"
        "LandmarkText2=beside the comment\nLandmarksPos2=7000000\n");
  ASSERT_EQ(Load(), 0);
  EXPECT_EQ(Landmarks(), (List{{1000000, "new"},
                               {5000000, "renamed"},
                               {7000000, "beside the comment"},
                               {-7000000, "comment"}}));
}

TEST_F(LandmarkFile, ReadRules) {
  struct Case { const char* name; const char* file; int16_t result; List landmarks; } cases[] = {
      {"no file", nullptr, 1, {}},
      {"count 0", "[Landmarks]\nNumberOfLandmarks=0\nLandmarksPos0=5\n", 1, {}},
      {"missing count", "[Landmarks]\nLandmarksPos0=5\n", 1, {}},
      {"count larger than the entries", "[Landmarks]\nNumberOfLandmarks=3\nLandmarksPos0=5\n"
       "LandmarkText0=a\nLandmarksPos2=9\n", 2, {{5, "a"}}},
      {"negative position", "[Landmarks]\nNumberOfLandmarks=1\nLandmarksPos0=-5\n", 2, {}},
      {"missing text", "[Landmarks]\nNumberOfLandmarks=1\nLandmarksPos0=7\n", 0, {{7, "???"}}},
      {"text cut to 51", "[Landmarks]\nNumberOfLandmarks=1\nLandmarksPos0=7\nLandmarkText0="
       "0123456789012345678901234567890123456789012345678901234\n", 0,
       {{7, "012345678901234567890123456789012345678901234567890"}}},
      {"count in 16 bits", "[Landmarks]\nNumberOfLandmarks=65537\nLandmarksPos0=7\n"
       "LandmarkText0=a\n", 0, {{7, "a"}}},
  };
  for (const auto& c : cases) {
    // All cases share one trace and one path, so both are reset; otherwise landmarks or a file
    // from the previous case would change the result.
    r->Element.DataPoints.NumberOfLandmarks = 0;
    unlink(path.c_str());
    if (c.file) Write(c.file);
    EXPECT_EQ(Load(), c.result) << c.name;
    EXPECT_EQ(Landmarks(), c.landmarks) << c.name;
  }
}

// With 100 landmarks stored, the entry at 500 matches none and is dropped without an error.
// Reading goes on, and the entry at 3000 still renames index 2. Index 0 staying at 1000 shows that
// nothing was inserted or pushed out.
TEST_F(LandmarkFile, FullStoreOnlyRenames) {
  for (int i = 0; i < 100; ++i) AddLandmark(1000 * (i + 1), "x");
  Write("[Landmarks]\nNumberOfLandmarks=2\nLandmarksPos0=500\nLandmarkText0=dropped\n"
        "LandmarksPos1=3000\nLandmarkText1=third\n");
  ASSERT_EQ(Load(), 0);
  EXPECT_EQ(r->Element.DataPoints.NumberOfLandmarks, 100);
  EXPECT_STREQ(r->Element.Landmarks[2].Text, "third");
  EXPECT_EQ(r->Element.Landmarks[0].Position, 1000);
}

// A raw line break would split the entry in the file. CR and LF are replaced one by one, hence two
// blanks between the words.
TEST_F(LandmarkFile, LineBreaksInTextsBecomeBlanks) {
  AddLandmark(1000, "two\r\nlines");
  ASSERT_EQ(Save(), 0);
  EXPECT_NE(ReadAll(path).find("LandmarkText0=two  lines\r\n"), std::string::npos);
  // A 52-character text fills the field without a terminator and is written whole.
  r->Element.DataPoints.NumberOfLandmarks = 0;
  std::string full(52, 'k');
  AddLandmark(2000, full.c_str());
  ASSERT_EQ(Save(), 0);
  EXPECT_NE(ReadAll(path).find("LandmarkText0=" + full + "\r\n"), std::string::npos);
}

TEST_F(LandmarkFile, HundredLandmarksReplaceTheFileOnce) {
  for (int i = 0; i < kMaxLandmarks; ++i) AddLandmark(1000 * (i + 1), "mark");
  Write("[Other]\r\nkept=1\r\n[Landmarks]\r\nLandmarkText150=old\r\n");
  // Created after the file is prepared, so that it watches only the save. One hundred landmarks
  // must still cost a single rename, not one for each key.
  RenameCounter renames(dir);
  ASSERT_TRUE(renames.Ready());
  ASSERT_EQ(OTDRSaveLandmarks(h, 0, path.c_str()), 0);
  EXPECT_EQ(renames.Count("a.lmk"), 1);
  const std::string text = ReadAll(path);
  // rfind with start 0 can match only at the very beginning, which makes this a prefix test: the
  // other section stays in front, unchanged.
  EXPECT_EQ(text.rfind("[Other]\r\nkept=1\r\n[Landmarks]\r\nNumberOfLandmarks=100\r\n", 0), 0u);
  EXPECT_NE(text.find("LandmarksPos99=100000\r\n"), std::string::npos);
  EXPECT_EQ(text.find("LandmarkText150"), std::string::npos);
}

TEST_F(LandmarkFile, Exports) {
  AddLandmark(1000000, "a");
  ASSERT_EQ(OTDRSaveLandmarks(h, 0, path.c_str()), 0);
  std::string first = ReadAll(path);
  // The middle argument has no influence on the file written.
  ASSERT_EQ(OTDRSaveLandmarks(h, 12345, path.c_str()), 0);
  EXPECT_EQ(ReadAll(path), first);

  AddEvent(3000000);
  static OtdrEventTable table;
  Write("[Landmarks]\nNumberOfLandmarks=1\nLandmarksPos0=2000000\nLandmarkText0=b\n");
  // The return value is the number of table entries: one event, the landmark already stored at
  // 1000000 and the one loaded at 2000000. Without a table, success is 0.
  EXPECT_EQ(OTDRLoadLandmarks(h, &table, path.c_str()), 3);
  EXPECT_EQ(table.NumEntries, 3);
  EXPECT_EQ(OTDRLoadLandmarks(h, nullptr, path.c_str()), 0);

  std::string missing = dir + "/none.lmk";
  EXPECT_EQ(OTDRLoadLandmarks(h, nullptr, missing.c_str()), OTDR_ERR_FILE);
  std::string unwritable = dir + "/no/such/dir.lmk";
  EXPECT_EQ(OTDRSaveLandmarks(h, 0, unwritable.c_str()), OTDR_ERR_FILE);
  // h + 50 was never registered, so the handle error is reported although the path is usable.
  EXPECT_EQ(OTDRSaveLandmarks(h + 50, 0, path.c_str()), OTDR_ERR_HANDLE);
  EXPECT_EQ(OTDRLoadLandmarks(h + 50, nullptr, path.c_str()), OTDR_ERR_HANDLE);
}

}  // namespace
}  // namespace ondrix
