/*
 * Tests a trace file object from two sides: the event list it derives from a cached event table,
 * and its dealings with the disk, the trace library and the user. The first tests fill the table
 * by hand; BuildEventList must then run before marks and lookups, which work on the events it
 * makes. The loading tests compare the object's state with what the library reports for the same
 * handle. Projects, the current trace and the hooks are reached through the shared application
 * context, and scripted prompts answer the dialogs.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "tests/OwnTrace.h"
#include "tests/TestSupport.h"
#include "model/KLFile.h"
#include "model/OndrixImports.h"
#include "model/Project.h"
#include "model/AppContext.h"
#include "model/LengthUnits.h"
#include "base/PathUtil.h"
#include "base/Profile.h"

namespace kalviro {
namespace {

namespace fs = std::filesystem;

// With showBefore false the shown numbers are shifted by the events ahead of the horizontal
// offset; with true they start at 0 with the first event. A test can change the flag between two
// builds of the list.
struct ViewHooks : AppHooks {
  bool showBefore = false;
  bool ShowsEventsBeforeOffset() override { return showBefore; }
};

class program_KLFile : public test::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    // The context holds the address of a fixture member, so the pointer is good only for the life
    // of this test object. The base set-up runs first, so nothing it does to the context can
    // replace these hooks.
    AppContext::Get().hooks = &hooks_;
  }
  static void Entry(CKLFile& f, int i, int32_t pos, int16_t type, int16_t att = 0,
                    int32_t cumLoss = 0) {
    OtdrEventTableElement& e = f.eventTable.Entries[i];
    e.Position = pos;
    e.Type = type;
    e.Attenuation = att;
    e.CumulativeLoss = cumLoss;
    // The count only grows, to the highest index written plus one, so entries can be filled in any
    // order. Index 3 alone gives 4, and the untouched entries before it are counted too.
    f.eventTable.NumEntries = static_cast<uint16_t>(std::max<int>(f.eventTable.NumEntries, i + 1));
  }
  ViewHooks hooks_;
};

TEST_F(program_KLFile, EventListFromTheCachedTable) {
  CKLFile f;
  f.horizontalOffset = 1000;
  f.fibreEnd = 2500;
  Entry(f, 0, 500, OTDR_TYPE_NON_REFLECTIVE, 0, 100);
  Entry(f, 1, 700, OTDR_TYPE_LANDMARK, 3, 150);
  Entry(f, 2, 1000, OTDR_TYPE_REFLECTIVE, 4, 300);
  Entry(f, 3, 2000, OTDR_TYPE_FIBER_END, 0, 900);
  f.eventTable.NumEvents = 3;
  // The table stores one byte per character: 0xE7 is ç in Latin-1, and the list must hand it out
  // converted to the encoding of this source's literals.
  std::memcpy(f.eventTable.Entries[2].Reference, "Caixa \xe7", 7);
  std::memset(f.eventTable.Entries[2].SpliceBox, 'S', sizeof f.eventTable.Entries[2].SpliceBox);
  f.BuildEventList();
  ASSERT_EQ(f.events.size(), 4u);
  EXPECT_EQ(f.eventsBeforeOffset, 1);
  // Each number is the index less eventsBeforeOffset: 0 - 1 = -1 for the event at 500, and 3 - 1 =
  // 2 for the fibre end. The landmark takes a number like the others.
  const int shown[] = {-1, 0, 1, 2};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(f.events[i]->shownNumber, shown[i]) << i;
  // The first event has no predecessor, which is told by -1. For the last one the distances are
  // 2000 - 1000 = 1000 back and 2500 - 2000 = 500 to the fibre end.
  EXPECT_EQ(f.events[0]->distanceFromPrevious, -1);
  EXPECT_EQ(f.events[3]->distanceFromPrevious, 1000);
  EXPECT_EQ(f.events[3]->distanceToEnd, 500);
  EXPECT_EQ(f.events[2]->reference, "Caixa ç");
  EXPECT_EQ(f.events[2]->spliceBox, std::string(24, 'S'));  // unterminated field
  EXPECT_EQ(f.meanAttenuation, 3);  // (3 + 4) / 2 = 3, plus 0.5, truncated
  // Cumulative loss at the fibre end less that at the event on the offset: 900 - 300 = 600.
  EXPECT_EQ(f.lossAfterOffset, 600);
  EXPECT_EQ(f.landmarkCount, 1);
  hooks_.showBefore = true;
  // The numbers are worked out while the list is built, so a changed hook shows only after another
  // build.
  f.BuildEventList();
  EXPECT_EQ(f.events[0]->shownNumber, 0);
  EXPECT_EQ(f.events[3]->shownNumber, 3);
  // A table whose entry count is beyond its room is read only to its room.
  f.eventTable.NumEntries = 60000;
  f.BuildEventList();
  EXPECT_EQ(f.events.size(), 300u);
}

TEST_F(program_KLFile, FailedEventsAndLookups) {
  CKLFile f;
  Entry(f, 0, 1000, OTDR_TYPE_NON_REFLECTIVE);
  // The landmark and the reflective event share position 2000 on purpose: a lookup by position
  // alone cannot tell them apart.
  Entry(f, 1, 2000, OTDR_TYPE_LANDMARK);
  Entry(f, 2, 2000, OTDR_TYPE_REFLECTIVE);
  Entry(f, 3, 5000, OTDR_TYPE_FIBER_END);
  f.BuildEventList();
  f.passFailTable.RowCount = 3;
  // Row 0 has the same position as row 1 but -1 where row 1 has event index 0, and it must add
  // nothing to the mark. Rows 1 and 2 name indexes 0 and 2; their third values 11 and 12 lead to
  // marks 1 and 2.
  f.passFailTable.Rows[0] = OtdrPassFailRow{0, 0, 0, -1, -1, {0, 0}, 1000, 0, 0, 0};
  f.passFailTable.Rows[1] = OtdrPassFailRow{3, 250, 11, 0, -1, {0, 0}, 1000, 0, 0, 0};
  f.passFailTable.Rows[2] = OtdrPassFailRow{3, 250, 12, 2, -1, {0, 0}, 2000, 0, 0, 0};
  f.MarkFailedEvents();
  EXPECT_EQ(f.events[0]->passFailMarks, 1);
  EXPECT_EQ(f.events[2]->passFailMarks, 2);
  EXPECT_EQ(f.events[3]->passFailMarks, 0);
  f.passFailTable.RowCount = -4;  // a damaged count reads no rows
  // Marking starts by clearing the earlier marks, so with no rows to read event 0 goes back from 1
  // to 0.
  f.MarkFailedEvents();
  EXPECT_EQ(f.events[0]->passFailMarks, 0);
  // With false the first entry at the position wins, here the landmark; with true landmarks are
  // passed over. The match is exact, so 3000 finds nothing although events lie on both sides.
  EXPECT_EQ(f.FindEventAtPosition(2000, false), f.events[1].get());
  EXPECT_EQ(f.FindEventAtPosition(2000, true), f.events[2].get());
  EXPECT_EQ(f.FindEventAtPosition(3000, true), nullptr);
}

TEST_F(program_KLFile, MatchingEventsOfTheTemplate) {
  auto* project = new CProject();
  AppContext::Get().openProjects.push_back(project);
  AppContext::Get().activeProject = project;
  CKLFile f;
  EXPECT_EQ(f.FindMatchingEvent(1000, 1, false, false), nullptr);  // no template
  auto* templ = new CKLFile();
  project->files.push_back(templ);
  project->templateA = templ;
  templ->fibreEnd = 10000;
  // The tolerance is in the units of the positions. A search from 1300 is 300 away from the event
  // at 1000 and finds it; one from 1600 is 600 away and does not.
  Profile::App().WriteString("Global Settings", "EventFindToleranceDist", "500");
  Entry(f, 0, 1000, OTDR_TYPE_NON_REFLECTIVE);
  Entry(f, 1, 5200, OTDR_TYPE_FIBER_END);
  f.BuildEventList();
  struct Case { int32_t pos; int16_t type; bool mirror, either; int32_t found; };
  const Case cases[] = {
      {5000, 1, false, false, 5200},  // no reflective event: the end event stands in
      {5000, 1, false, true, 5200},
      {5000, 2, false, true, -1},     // either mode takes only types 1 and 4
      {1300, 2, false, false, 1000},
      {1600, 2, false, false, -1},    // beyond the tolerance
      {9000, 2, true, false, 1000},   // mirrored: 0 - 9000 + 10000 = 1000
      {5000, 3, false, false, -1},
  };
  for (const Case& c : cases) {
    CEvent* e = f.FindMatchingEvent(c.pos, c.type, c.mirror, c.either);
    EXPECT_EQ(e ? e->position : -1, c.found) << c.pos << " " << c.type;
  }
}

TEST_F(program_KLFile, LoadFailureLeavesNoHandle) {
  CKLFile f;
  f.path = Path("missing.sor");
  EXPECT_FALSE(f.Load(false));
  EXPECT_EQ(f.Handle(), 0u);
  EXPECT_FALSE(f.IsLoaded());
  // Asking for events without a loaded trace must not mark them as loaded, or a later successful
  // load could be taken to have its events already.
  f.LoadEvents(false);
  EXPECT_FALSE(f.EventsLoaded());
  // This file exists but holds no trace, so the failure comes after opening. The same object is
  // used again to show that an earlier failure leaves nothing behind.
  WriteBytes(Path("junk.sor"), std::string(300, 'j'));
  f.path = Path("junk.sor");
  EXPECT_FALSE(f.Load(false));
  EXPECT_EQ(f.Handle(), 0u);
}

TEST_F(program_KLFile, SaveAsDialogChoosesTheRevision) {
  Profile::App().WriteInt("File", "BellcoreRev", 11);
  CKLFile f;
  // One answer is queued for two calls: the first call takes it, and the second finds none and
  // counts as cancelled.
  prompts_.fileAnswers.push_back(FileDialogResult{Path("new.sor"), 3});
  EXPECT_FALSE(f.SaveAs());  // nothing loaded to write
  ASSERT_EQ(prompts_.fileDialogs.size(), 1u);
  // The stored revision 11 preselects filter 2. The user's choice of filter 3 is written back as
  // revision 200, and the new path and label are kept even though SaveAs returns false.
  EXPECT_EQ(prompts_.fileDialogs[0].filterIndex, 2);
  EXPECT_EQ(prompts_.fileDialogs[0].defaultExt, "sor");
  EXPECT_EQ(Profile::App().GetInt("File", "BellcoreRev", 0), 200);
  EXPECT_EQ(f.path, Path("new.sor"));
  EXPECT_EQ(f.label, "new.sor");
  EXPECT_FALSE(f.SaveAs());  // cancelled
  EXPECT_EQ(prompts_.fileDialogs.size(), 2u);
}

TEST_F(program_KLFile, LoadsRealTraceFiles) {
  const fs::path dir = fs::path(OTDR_TESTDATA_DIR) / "sor";
  if (!fs::exists(dir)) GTEST_SKIP() << "no trace files in " << dir;
  int loaded = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    CKLFile f;
    f.path = entry.path().string();
    prompts_.boxAnswers.push_back(IDYES);  // a wrong checksum is loaded anyway
    if (!f.Load(false)) {
      EXPECT_EQ(f.Handle(), 0u) << f.path;
      continue;
    }
    ++loaded;
    EXPECT_NE(f.Handle(), 0u);
    EXPECT_GT(f.parameters.WaveLength, 0) << f.path;
    EXPECT_TRUE(f.Load(false));  // cached
    f.LoadEvents(false);
    EXPECT_TRUE(f.EventsLoaded());
    EXPECT_EQ(static_cast<int>(f.events.size()), f.entryCount);
    EXPECT_LE(f.entryCount, OTDR_MAX_TABLE_ENTRIES);
    f.Unload();
    EXPECT_EQ(f.Handle(), 0u);
    // IsLoaded tells that the trace's data has been read, not that a library handle is held, so it
    // stays true after Unload.
    EXPECT_TRUE(f.IsLoaded());
  }
  // Refused files are skipped above, so without this check the test would pass even if no file
  // could be loaded.
  EXPECT_GT(loaded, 0);
}

// The fibre end is read again once the trace's own end has moved; an end set by hand stays
// while the trace is unchanged.
TEST_F(program_KLFile, FibreEndFollowsTheTrace) {
  const fs::path sor = fs::path(OTDR_TESTDATA_DIR) / "sor" / "noyes-ofl280-1550.sor";
  if (!fs::exists(sor)) GTEST_SKIP() << "no trace file " << sor;
  const fs::path copy = fs::path(Path("trace.sor"));
  fs::copy_file(sor, copy);
  CKLFile f;
  f.path = copy.string();
  ASSERT_TRUE(f.Load(false));
  f.LoadEvents(false);
  const int32_t first = f.fibreEnd;
  ASSERT_GT(first, 0);
  EXPECT_EQ(first, GetFiberEndPosition(f.Handle()));

  // Stands for an end set by hand. The trace's own end has not moved since the last reading, so
  // reading the events again must keep this value.
  f.fibreEnd = first - 1000;
  f.LoadEvents(true);
  EXPECT_EQ(f.fibreEnd, first - 1000);

  OtdrParameters p{};
  OTDRGetParameters(f.Handle(), &p);
  int32_t position = 0;
  uint32_t points = 0;
  // Refractive indexes are stored times 100000, so 3000 adds 0.03. A higher index means slower
  // light and shorter distances for the same echo times, which is why the new end must lie before
  // the first one.
  ASSERT_GE(OTDRAdjustRefractiveIndex(f.Handle(), nullptr, p.RefrIndex + 3000, &position, &points, 1), 0);
  f.LoadEvents(true);
  EXPECT_EQ(f.fibreEnd, GetFiberEndPosition(f.Handle()));
  EXPECT_LT(f.fibreEnd, first);
  for (const auto& ev : f.events) EXPECT_EQ(ev->distanceToEnd, f.fibreEnd - ev->position);
}

} // namespace
} // namespace kalviro

namespace kalviro {
namespace {

// A trace built through the library's exports, held by a file object of the active project.
class program_KLFileHandle : public test::ProgramTest {
 protected:
  // The handle is attached before Load, which then has a trace to read although no path is set.
  // The file becomes the current trace last, because calls with id -1 work on that one. A failed
  // assertion here keeps the test body from running.
  void SetUp() override {
    ProgramTest::SetUp();
    const OTDRHANDLE h = test::OwnTrace(std::vector<uint16_t>(4000, 20000));
    ASSERT_NE(h, 0u);
    auto* project = new CProject();
    AppContext::Get().openProjects.push_back(project);
    AppContext::Get().activeProject = project;
    file_ = new CKLFile();
    file_->owner = project;
    project->files.push_back(file_);
    file_->AttachHandle(h);
    ASSERT_TRUE(file_->Load(false));
    AppContext::Get().currentTrace = file_;
  }
  CKLFile* file_ = nullptr;
};

TEST_F(program_KLFileHandle, IndexesPositionsAndOffset) {
  CLengthUnits u;
  EXPECT_EQ(file_->parameters.WaveLength, 1550);
  const int32_t points = OTDRGetNumberOfPoints(file_->Handle());
  ASSERT_GT(points, 1);
  // Indexes and positions outside the trace are brought to its nearest limit: 65535 to the last of
  // the points, -5000 to position 0 and 99999999 to the stop value.
  EXPECT_EQ(u.IndexToPosition(65535),
            OTDRGetPositionFromIndex(file_->Handle(), static_cast<uint32_t>(points - 1)));
  EXPECT_EQ(u.PositionToIndex(-5000), OTDRGetIndexFromPosition(file_->Handle(), 0));
  EXPECT_EQ(u.PositionToIndex(99999999),
            OTDRGetIndexFromPosition(file_->Handle(), file_->parameters.StopValue));
  EXPECT_EQ(u.SetHorizontalOffset(-1, 20000000), -1);  // outside the range
  EXPECT_EQ(u.SetHorizontalOffset(-1, 2000000), 0);
  EXPECT_EQ(u.GetHorizontalOffset(-1), OTDRGetHorizontalOffset(file_->Handle()));
  EXPECT_TRUE(file_->IsModified());
  EXPECT_EQ(u.SetHorizontalOffset(-1, 0), 0);  // 0 clears
  EXPECT_EQ(u.GetHorizontalOffset(-1), 0);
  std::vector<uint16_t> few(10);
  EXPECT_EQ(u.GetTraceData(-1, few.data(), few.size()), 10);  // bounded by the buffer
  EXPECT_EQ(few[9], 20000);
}

} // namespace
// The question must follow the file, not the spelling of its path, and both answers are
// remembered: a yes loads the file again unasked, a no refuses it again unasked. Two copies are
// used because an answer given for one must not settle the other.
TEST_F(program_KLFile, TheChecksumQuestionComesOncePerFileInASession) {
  // A real trace whose checksum the library refuses, copied twice.
  const fs::path dir = fs::path(OTDR_TESTDATA_DIR) / "sor";
  if (!fs::exists(dir)) GTEST_SKIP() << "no trace files in " << dir;
  std::string wrong;
  for (const auto& entry : fs::directory_iterator(dir)) {
    int16_t err = 0;
    const OTDRHANDLE h = OTDRInitLib(&err);
    const int16_t r = OTDRLoadTrace(h, entry.path().string().c_str());
    OTDRFreeLib(h);
    if (r == OTDR_ERR_CHECKSUM) wrong = entry.path().string();
  }
  if (wrong.empty()) GTEST_SKIP() << "no trace with a wrong checksum";
  for (const char* name : {"yes.sor", "no.sor"}) fs::copy_file(wrong, Path(name));

  struct Case {
    const char* name;
    int answer;
    bool loaded;
  };
  for (const Case& c : {Case{"yes.sor", IDYES, true}, Case{"no.sor", IDNO, false}}) {
    // Counted anew for each file, so that asked + 1 after both loads proves that only the first
    // one put the question.
    const size_t asked = prompts_.boxes.size();
    prompts_.boxAnswers.push_back(c.answer);
    CKLFile first;
    first.path = Path(c.name);
    EXPECT_EQ(first.Load(false), c.loaded) << c.name;
    EXPECT_EQ(prompts_.boxes.size(), asked + 1) << c.name;
    // The same file under another spelling of its path: the answer stands, nobody is asked.
    CKLFile again;
    again.path = FolderOf(Path(c.name)) + "/./" + FileNameOf(Path(c.name));
    EXPECT_EQ(again.Load(false), c.loaded) << c.name;
    EXPECT_EQ(prompts_.boxes.size(), asked + 1) << c.name;
  }
}

// Letter case, doubled slashes, backslashes, a trailing slash and the steps . and .. make no
// difference: /d/q/../p/A.sor comes down to /d/p/A.sor. A different name or folder still does.
TEST(program_PathKey, SpellingsOfOnePathAreOnePath) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  for (const Case& c : {Case{"/d/p/A.sor", "/d/p/A.sor", true}, Case{"/d/p/A.sor", "/d/p/a.SOR", true},
                        Case{"/d/p/A.sor", "/d//p/./A.sor", true}, Case{"/d/p/A.sor", "/d/q/../p/A.sor", true},
                        Case{"/d/p/A.sor", "\\d\\p\\A.sor", true}, Case{"/d/p/", "/d/p", true},
                        Case{"/d/p/A.sor", "/d/p/B.sor", false}, Case{"/d/p/A.sor", "/d/A.sor", false}})
    EXPECT_EQ(SamePath(c.a, c.b), c.same) << c.a << " ~ " << c.b;
}

} // namespace kalviro
