// Processing of one trace with values from a template: trace information, offsets, event
// scan and copy by direction, trace test, index and scatter, exports.
#include "tests/batch/BatchFixture.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "batch/BatchProcess.h"
#include "model/KLFile.h"
#include "model/Project.h"
#include "model/AppContext.h"

using namespace kalviro;
using namespace kalviro::test;

namespace {

constexpr const char* kSample = "hp-e6000-rev1.sor";

// Template and trace are copies of the same sample and therefore equal at first. A test has to
// change one of them before a copied value can be told from the trace's own.
class ProcessTraceTest : public BatchTest {
 protected:
  void SetUp() override {
    BatchTest::SetUp();
    templ_ = AddTrace(kSample, "templ.sor", "A", 1);
    trace_ = AddTrace(kSample, "line7.b.sor", "A", 7);
    // A skip in SetUp also keeps the test body from running, so the tests may use both pointers
    // unchecked.
    if (!templ_ || !trace_) GTEST_SKIP() << kSample << " is not in the test data";
  }
  // The entry shares the handle of the file, so the result of a run can be read back through the
  // file itself.
  CTraceListEntry* EntryFor(CKLFile* file) {
    auto* e = new CTraceListEntry;
    e->path = file->path;
    e->handle = file->Handle();
    e->file = file;
    list_.Add(e);
    return e;
  }
  // Clears the whole field and copies at most size - 1 characters, so the text always ends with a
  // zero: a label of 16 bytes holds up to 15 characters.
  static void Put(char* field, size_t size, const char* text) {
    std::memset(field, 0, size);
    std::strncpy(field, text, size - 1);
  }
  MyCObList list_{true};
  CKLFile* templ_ = nullptr;
  CKLFile* trace_ = nullptr;
};

// Two kinds of refusal are told apart: 0 when the template or the entry is missing, -1 when the
// entry has no trace behind it or no project is active.
TEST_F(ProcessTraceTest, RefusesWithoutTemplateEntryOrProject) {
  CTraceListEntry* entry = EntryFor(trace_);
  EXPECT_EQ(ProcessTraceBatch(nullptr, entry, nullptr), 0);
  EXPECT_EQ(ProcessTraceBatch(templ_, nullptr, nullptr), 0);
  GetProcMultOptions().steps = kStepTraceInfo;
  CTraceListEntry empty;
  empty.path = "elsewhere.sor";
  EXPECT_EQ(ProcessTraceBatch(templ_, &empty, nullptr), -1);
  // Only the active pointer is cleared. The project stays in the list of open projects, where
  // TearDown finds and deletes it.
  AppContext::Get().activeProject = nullptr;
  EXPECT_EQ(ProcessTraceBatch(templ_, entry, nullptr), -1);
}

// Each bit of the mask stands for one pair of label and comment, and a pair is copied as a whole
// or left alone.
TEST_F(ProcessTraceTest, CommentMaskChoosesThePairsThatAreCopied) {
  for (int i = 0; i < 5; ++i) {
    Put(templ_->traceInfo.Labels[i], 16, ("TL" + std::to_string(i)).c_str());
    Put(templ_->traceInfo.Comments[i], 42, ("template comment " + std::to_string(i)).c_str());
    Put(trace_->traceInfo.Labels[i], 16, ("OWN" + std::to_string(i)).c_str());
    Put(trace_->traceInfo.Comments[i], 42, ("own comment " + std::to_string(i)).c_str());
  }
  GetProcMultOptions().steps = kStepTraceInfo;
  // 5 is binary 101, so pairs 0 and 2 come from the template and 1, 3 and 4 stay the trace's own.
  GetProcMultOptions().commentMask = 5;
  EXPECT_EQ(ProcessTraceBatch(templ_, EntryFor(trace_), nullptr), 1);
  OtdrTraceInfo info{};
  // Read from the library and not from the cached copy, to show that the texts reached the trace
  // itself.
  OTDRGetTraceInfo(trace_->Handle(), &info);
  const char* expected[5] = {"template comment 0", "own comment 1", "template comment 2",
                             "own comment 3", "own comment 4"};
  for (int i = 0; i < 5; ++i) EXPECT_STREQ(info.Comments[i], expected[i]) << i;
  EXPECT_STREQ(info.Labels[0], "TL0");
  EXPECT_STREQ(info.Labels[1], "OWN1");
  EXPECT_TRUE(trace_->IsModified());
}

TEST_F(ProcessTraceTest, TheTemplateItselfKeepsItsOwnValues) {
  // Only the cached value is raised; the library still has the old one. If the scatter step ran on
  // the template, the library value would move by 1000.
  templ_->parameters.ScatterCoeff += 1000;
  OtdrParameters before{};
  OTDRGetParameters(templ_->Handle(), &before);
  GetProcMultOptions().steps = kStepTraceInfo | kStepScatter | kStepEventTable;
  GetProcMultOptions().eventSource = 1;
  EXPECT_EQ(ProcessTraceBatch(templ_, EntryFor(templ_), nullptr), 1);
  OtdrParameters after{};
  OTDRGetParameters(templ_->Handle(), &after);
  EXPECT_EQ(after.ScatterCoeff, before.ScatterCoeff);
  EXPECT_TRUE(templ_->IsModified()) << "copy mode marks the template all the same";
}

// The template gets the trace's path in capitals. If the two were compared without regard to case,
// the trace would be taken for the template and keep its own scatter value.
TEST_F(ProcessTraceTest, PathsThatDifferOnlyInCaseAreDifferentTraces) {
  templ_->parameters.ScatterCoeff = 40000;
  CTraceListEntry* entry = EntryFor(trace_);
  entry->path = trace_->path;
  templ_->path = trace_->path;
  for (char& c : templ_->path)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  GetProcMultOptions().steps = kStepScatter;
  ProcessTraceBatch(templ_, entry, nullptr);
  OtdrParameters p{};
  OTDRGetParameters(trace_->Handle(), &p);
  EXPECT_EQ(p.ScatterCoeff, 40000);
}

TEST_F(ProcessTraceTest, IndexScatterAndOffsetComeFromTheTemplate) {
  OtdrParameters own{};
  OTDRGetParameters(trace_->Handle(), &own);
  // Derived from the trace's own index, so that the expected value surely differs from the one it
  // starts with.
  templ_->parameters.RefrIndex = own.RefrIndex + 500;
  templ_->parameters.ScatterCoeff = 42000;
  GetProcMultOptions().steps = kStepRefractiveIndex | kStepScatter;
  ProcessTraceBatch(templ_, EntryFor(trace_), nullptr);
  OtdrParameters p{};
  OTDRGetParameters(trace_->Handle(), &p);
  EXPECT_EQ(p.RefrIndex, own.RefrIndex + 500);
  EXPECT_EQ(p.ScatterCoeff, 42000);
}

TEST_F(ProcessTraceTest, ScanTakesTheTemplateThresholdsButNotOnTheTemplate) {
  OtdrParameters own{};
  OTDRGetParameters(trace_->Handle(), &own);
  // The trace starts with the template's thresholds, being a copy of the same sample. Moving them
  // away first makes it visible that the scan puts the template's values back.
  own.NonReflThreshold += 50;
  own.EndThreshold += 500;
  OTDRSetParameters(trace_->Handle(), &own);
  GetProcMultOptions().steps = kStepEventTable;
  GetProcMultOptions().useTemplateThresholds = 1;
  ProcessTraceBatch(templ_, EntryFor(trace_), nullptr);
  OtdrParameters p{};
  OTDRGetParameters(trace_->Handle(), &p);
  EXPECT_EQ(p.NonReflThreshold, templ_->parameters.NonReflThreshold);
  EXPECT_EQ(p.EndThreshold, templ_->parameters.EndThreshold);
  EXPECT_EQ(p.FCThreshold, own.FCThreshold) << "the front-connector threshold stays";
  EXPECT_TRUE(trace_->IsModified());

  templ_->parameters.EndThreshold += 1000;  // the cache differs from the trace now
  ProcessTraceBatch(templ_, EntryFor(templ_), nullptr);
  OTDRGetParameters(templ_->Handle(), &p);
  // The library still holds the value from before the cache was raised by 1000, so the cached
  // threshold was not written to the template.
  EXPECT_EQ(p.EndThreshold, templ_->parameters.EndThreshold - 1000);
}

// Copy mode: which traces get the template's events, by the template's and the trace's
// locations.
struct DirectionCase {
  const char* templLocation;
  const char* traceLocation;
  bool copied;
};

// Joins the pair of loaded traces with a parameter, so every location case starts from freshly
// copied files.
class CopyDirectionTest : public ProcessTraceTest,
                          public ::testing::WithParamInterface<DirectionCase> {};

TEST_P(CopyDirectionTest, TraceGetsTheTemplateEventOnlyWhereItsDirectionAllows) {
  const DirectionCase c = GetParam();
  const int32_t length = templ_->fibreEnd;
  // The event is placed at a third of the length, and the fibre must be long enough to keep it
  // well away from both ends.
  ASSERT_GT(length, 100000);
  templ_->location = c.templLocation;
  trace_->location = c.traceLocation;
  // The library moves an event to a sample point. Taking such a point from the start allows the
  // exact comparison below.
  const int32_t at = Snap(templ_->Handle(), length / 3);
  SetEvents(templ_, {{2, at}});
  // The trace keeps a single event at its end, so one found at a third of the length can only come
  // from the template.
  SetEvents(trace_, {{4, length}});
  // Set by hand after the events were reloaded, so that the cached end is exactly the template's
  // length.
  trace_->fibreEnd = length;
  GetProcMultOptions().steps = kStepEventTable;
  GetProcMultOptions().eventSource = 1;
  ProcessTraceBatch(templ_, EntryFor(trace_), nullptr);
  bool found = false;
  for (const auto& e : Entries(trace_->Handle())) found |= e.Position == at;
  EXPECT_EQ(found, c.copied);
  // Holds for the refused direction as well: copy mode marks the trace even when it gets no event.
  EXPECT_TRUE(trace_->IsModified());
}

// The project's locations are "A" and "B". A template at A serves a trace at A but not one at C,
// while a trace at B also takes events from a template at B or at some other place.
INSTANTIATE_TEST_SUITE_P(Directions, CopyDirectionTest,
                         ::testing::Values(DirectionCase{"A", "A", true},
                                           DirectionCase{"A", "C", false},
                                           DirectionCase{"X", "B", true},
                                           DirectionCase{"B", "B", true}));

TEST_F(ProcessTraceTest, TraceTestRunsWithTheTemplatesLimits) {
  templ_->passFailParameters = OtdrPassFailTestParameters{};
  templ_->passFailParameters.LimitTotalLinkLoss = 1;  // 0.001 dB: every real fibre fails
  GetProcMultOptions().steps = kStepPassFail;
  ProcessTraceBatch(templ_, EntryFor(trace_), nullptr);
  // More than one row shows that the test has really run; a verdict of 0 alone could also come
  // from a table nobody filled.
  EXPECT_GT(trace_->passFailTable.RowCount, 1);
  EXPECT_EQ(trace_->passFailTable.Passed, 0);
}

TEST_F(ProcessTraceTest, FibreNumberGoesIntoTheSecondComment) {
  GetProcMultOptions().fibreNumberComment = 1;
  ProcessTraceBatch(templ_, EntryFor(trace_), nullptr);
  // The number is padded to four digits, so fibre 7 gives "Fibra0007". Index 1 is the second
  // comment.
  EXPECT_STREQ(trace_->traceInfo.Comments[1], "Fibra0007");
  // The text is found in the cached trace information, and this alone does not mark the trace as
  // modified.
  EXPECT_FALSE(trace_->IsModified());
}

struct TargetCase {
  uint8_t oneFile;
  const char* fileName;
  const char* folder;
  const char* trace;
  const char* expected;
};

// With one file per trace the name is the output folder plus the trace's name, its extension
// replaced by ".txt" or the ending added when there is none. With one common file the folder is
// put in front only if the file name has no folder of its own.
TEST(AsciiTarget, NamesOfTheExportFiles) {
  const TargetCase cases[] = {
      {0, "", "E:\\exp\\", "C:\\data\\line7.b.sor", "E:\\exp\\line7.b.txt"},
      {0, "", "/exp/", "/data/noext", "/exp/noext.txt"},
      {1, "all.txt", "/exp/", "/data/a.sor", "/exp/all.txt"},
      {1, "/other/all.txt", "/exp/", "/data/a.sor", "/other/all.txt"},
      // No output folder: the trace's own folder, never the root.
      {0, "", "", "/data/line7.b.sor", "/data/line7.b.txt"},
      {1, "/other/all.txt", "", "/data/a.sor", "/other/all.txt"},
  };
  for (const TargetCase& c : cases) {
    ProcMultOptions o;
    o.oneOutputFile = c.oneFile;
    o.fileName = c.fileName;
    o.outputFolder = c.folder;
    EXPECT_EQ(AsciiTargetFor(o, c.trace), c.expected) << c.trace;
  }
}

// Only a common file without a folder in its name can lack a place. An output folder made of
// blanks counts as none, and one file per trace always has the trace's folder to fall back on.
TEST(AsciiTarget, OneFileNamedWithoutFolderHasNoPlace) {
  EXPECT_TRUE(AsciiTargetUnplaced(true, "all.txt", ""));
  EXPECT_TRUE(AsciiTargetUnplaced(true, "all.txt", "  "));
  EXPECT_FALSE(AsciiTargetUnplaced(true, "/exp/all.txt", ""));
  EXPECT_FALSE(AsciiTargetUnplaced(true, "all.txt", "/exp"));
  EXPECT_FALSE(AsciiTargetUnplaced(false, "", ""));
}

TEST_F(ProcessTraceTest, FailedExportIsKeptForTheRun) {
  ProcMultOptions& o = GetProcMultOptions();
  o.steps = kStepAscii;
  o.outputFolder = Path("");
  o.asciiSections = 1 | 2;
  o.separator = ',';
  std::filesystem::create_directories(Path("line7.b.txt"));  // a folder in the way
  ProcessTraceBatch(templ_, EntryFor(trace_), nullptr);
  EXPECT_EQ(Batch().asciiFailed, Path("line7.b.txt"));
  ProcessTraceBatch(templ_, EntryFor(templ_), nullptr);
  // The next export that succeeds clears the path, so a caller who wants to report every failure
  // has to look after each trace.
  EXPECT_TRUE(Batch().asciiFailed.empty());
}

// The length correction scales by the fibre ends as the traces stand when it runs, after the
// index step of the same run has moved them.
TEST_F(ProcessTraceTest, LengthCorrectionUsesTheEndsAfterTheIndexStep) {
  OtdrParameters own{};
  OTDRGetParameters(trace_->Handle(), &own);
  // A changed refractive index shifts all positions, the fibre end included. Both traces have the
  // same end before the run, so a factor taken from the old ends would be about 1 and leave the
  // shift uncorrected.
  templ_->parameters.RefrIndex = own.RefrIndex + 2000;
  trace_->LoadEvents(true);
  const int32_t templEnd = templ_->fibreEnd;
  ASSERT_GT(templEnd, 0);
  GetProcMultOptions().steps = kStepRefractiveIndex | kStepFibreLength;
  GetProcMultOptions().lengthMode = 1;
  ProcessTraceBatch(templ_, EntryFor(trace_), nullptr);
  // The cache is reloaded so that the comparison uses the end the library has now.
  trace_->LoadEvents(true);
  EXPECT_EQ(trace_->fibreEnd, GetFiberEndPosition(trace_->Handle()));
  // One part in a thousand is allowed, for positions fall on sample points: an end at 5000000 may
  // be off by 5000.
  EXPECT_NEAR(trace_->fibreEnd, templEnd, templEnd / 1000);
}

// A trace fails when a fit section is shorter than the given number of samples or when the slopes
// differ by more than the given percentage. The first calls push each limit to an extreme, so that
// the result does not depend on the sample.
TEST_F(ProcessTraceTest, AuxiliaryMarkerCriteria) {
  const OTDRHANDLE h = trace_->Handle();
  EXPECT_TRUE(AuxMarkersFailCriteria(h, 100000000, 17.5)) << "no fit section is that long";
  EXPECT_FALSE(AuxMarkersFailCriteria(h, 0, 1e9)) << "nothing can fail";
  EXPECT_FALSE(AuxMarkersFailCriteria(0, 100000000, 0)) << "no trace, no verdict";

  // Scanned real traces with the default preferences (20 samples, 17.5 %): the launch event
  // has no fibre before it and does not count; fit sections of a few samples do, as the
  // stretch between noyes-ofl280's reflection and the loss 51 samples behind it.
  const struct {
    const char* sample;
    bool fails;
  } cases[] = {{"emulator-200000-points.sor", false},
               {"noyes-ofl280-1550.sor", true},
               {"wavetek-mts5100-je.sor", true}};
  for (const auto& c : cases) {
    CKLFile* f = AddTrace(c.sample, std::string("aux-") + c.sample, "A", 9);
    // A missing sample is passed over and the others are still tested.
    if (!f) continue;
    // The scan has to come first, because the markers are placed around the events it finds. They
    // are then calculated with the same limits the check uses.
    ASSERT_GE(OTDRScanTrace(f->Handle(), nullptr), 0) << c.sample;
    OTDRRecalculateAuxMarkers(f->Handle(), 20, 17.5, 0);
    EXPECT_EQ(AuxMarkersFailCriteria(f->Handle(), 20, 17.5), c.fails) << c.sample;
  }
}

TEST_F(ProcessTraceTest, OneOutputFileKeepsWhatWasThereAndAppendsEveryTrace) {
  const std::string out = Path("out");
  std::filesystem::create_directories(out);
  // Content from before the run shows whether the file is opened for appending or started anew.
  WriteBytes(out + "/all.txt", "earlier run\r\n");
  ProcMultOptions& o = GetProcMultOptions();
  o.steps = kStepAscii;
  o.oneOutputFile = 1;
  o.fileName = "all.txt";
  o.outputFolder = out;
  o.asciiSections = 1 | 2;
  o.separator = '\t';
  ProcessTraceBatch(templ_, EntryFor(templ_), nullptr);
  ProcessTraceBatch(templ_, EntryFor(trace_), nullptr);
  // The run completes the folder in the shared options themselves, so the second trace already
  // finds it with its closing slash.
  EXPECT_EQ(o.outputFolder, out + "/");
  const std::string text = ReadBytes(out + "/all.txt");
  // A reverse search limited to position 0 gives 0 only if the text begins with the earlier
  // content.
  EXPECT_EQ(text.rfind("earlier run\r\n", 0), 0u);
  EXPECT_NE(text.find("templ.sor"), std::string::npos);
  EXPECT_NE(text.find("line7.b.sor"), std::string::npos);
}

TEST_F(ProcessTraceTest, PerTraceExportCutsAtTheLastPoint) {
  // "line7.b.sor" gives "line7.b.txt": only the extension goes, never "line7.txt".
  const std::string out = Path("out");
  std::filesystem::create_directories(out);
  ProcMultOptions& o = GetProcMultOptions();
  o.steps = kStepAscii;
  o.outputFolder = out;
  o.asciiSections = 1 | 2 | 4;
  o.separator = ',';
  EXPECT_EQ(ProcessTraceBatch(templ_, EntryFor(trace_), nullptr), 1);
  EXPECT_TRUE(Batch().asciiFailed.empty());
  std::vector<std::string> written;
  for (const auto& e : std::filesystem::directory_iterator(out))
    written.push_back(e.path().filename().string());
  // The whole folder is compared, so an additional file under a wrongly shortened name fails the
  // test too.
  EXPECT_EQ(written, std::vector<std::string>{"line7.b.txt"});
  const std::string text = ReadBytes(out + "/line7.b.txt");
  EXPECT_NE(text.find("line7.b.sor"), std::string::npos) << "the trace's name is in its file";
}

} // namespace
