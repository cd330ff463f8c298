/*
 * Covers the trace filter from its text form to its verdict. Range texts become lists of fibre
 * numbers, settings go through a key file and back, and Prepare turns list indexes and range texts
 * into the limits and lists that Test compares with a file. Changes to those inputs therefore need
 * a new Prepare before Test. Test answers 2 for the graph, 1 for the table only and 0 for neither,
 * and the graph and table each have their own set of conditions.
 */
#include <gtest/gtest.h>

#include "tests/TestSupport.h"
#include "model/KLFile.h"
#include "model/Project.h"
#include "model/TraceFilter.h"
#include "model/AppContext.h"
#include "base/KeyFile.h"

namespace kalviro {
namespace {

// Both ends are included; a start above the end gives an empty list.
std::vector<int32_t> Range(int from, int to) {
  std::vector<int32_t> v;
  for (int i = from; i <= to; ++i) v.push_back(i);
  return v;
}

TEST(program_FiberRanges, FreeRangesAndBundles) {
  // With perBundle 0 the text names fibres, otherwise bundles: bundle 2 of 4 fibres gives (2 - 1)
  // * 4 + 1 = 5 up to 2 * 4 = 8. A negative size gives nothing.
  struct Case { int32_t perBundle; const char* text; std::vector<int32_t> list; };
  std::vector<int32_t> mixed{1, 3, 7, 8, 9, 10, 11, 12, 15};
  for (int i = 20; i <= 30; ++i) mixed.push_back(i);
  const Case cases[] = {
      {0, "1, 3, 7-12, 15, 20-30", mixed},
      {0, "1 2, 0, 5-3, , 4", {12, 4}},  // blank removed, 0 and high-to-low add nothing
      {0, "", {}},
      {0, "x, 2-2", {2}},
      {4, "2", {5, 6, 7, 8}},
      {0, "1-2000000000", Range(1, kMaxFibreNumber)},  // bounded by the fibre numbers
      {100000, "1-3", Range(1, kMaxFibreNumber)},
      {0, "-3", Range(1, 3)},      // an empty first end reads 0, and there is no fibre 0
      {4, "-1", Range(1, 4)},      // nor a bundle 0
      {0, "3-", {}},
      {0, "1,3-5", {1, 3, 4, 5}},
      {0, "12-7", {}},
      {0, "0", {}},
      {0, "5-6-9", {5, 6}},        // further ends are ignored
      {0, " 1 0 , , 7 - 8 ,", {10, 7, 8}},
      {12, " 2 ", Range(13, 24)},
      {0, "3, 3, 1", {3, 3, 1}},   // written order, duplicates kept
      {0, "abc, 4x, x4, ;", {4}},  // a decimal prefix only
      {0, "40000, 32766-40000, 99999", {32766, 32767}},
      {-2, "1-3", {}},
  };
  for (const Case& c : cases) {
    // The 99 must be gone afterwards: parsing replaces the list and does not append to it.
    std::vector<int32_t> list{99};
    ParseFreeRanges(c.perBundle, c.text, &list);
    EXPECT_EQ(list, c.list) << c.text;
  }
  std::vector<int32_t> list;
  // Size, first bundle and count: bundles 3 and 4 of four fibres run from 2 * 4 + 1 = 9 to 4 * 4 =
  // 16. The old contents are replaced here too, so a count of 0 leaves the list empty.
  AddFiberRange(4, 3, 2, &list);
  EXPECT_EQ(list, Range(9, 16));
  AddFiberRange(0, 5, 0, &list);
  EXPECT_TRUE(list.empty());
  AddFiberRange(-1, 1, 3, &list);
  EXPECT_TRUE(list.empty());
  AddFiberRange(0, 2147483647, 2147483647, &list);  // no overflow, nothing to list
  EXPECT_TRUE(list.empty());
}

class program_TraceFilter : public test::ProgramTest {
 protected:
  // The project is both open and active in the context, and its own filter member is the one most
  // view tests use.
  void SetUp() override {
    ProgramTest::SetUp();
    project_ = new CProject();
    project_->SetDefaults();
    AppContext::Get().openProjects.push_back(project_);
    AppContext::Get().activeProject = project_;
  }
  // Sets just the fields the filter looks at. By default a file has not failed and is of kind 1.
  CKLFile* File(const std::string& location, int fibre, uint16_t wavelength, uint16_t pulse,
                bool failed = false, int16_t kind = 1) {
    auto* f = new CKLFile();
    f->owner = project_;
    f->location = location;
    f->fibre = fibre;
    f->parameters.WaveLength = wavelength;
    f->parameters.PulseWidth = pulse;
    f->failed = failed;
    f->traceKind = kind;
    project_->files.push_back(f);
    return f;
  }
  CProject* project_ = nullptr;
};

TEST_F(program_TraceFilter, ReadFromFilesWithAndWithoutSections) {
  CKeyFile none;
  CTraceFilter f;
  // A key file without the sections still gives a complete filter with default values.
  f.Load(none);
  EXPECT_TRUE(f.bothViews);
  EXPECT_FALSE(f.retain);
  EXPECT_EQ(f.loadOption, 0);
  EXPECT_FALSE(f.graph.steps);
  EXPECT_EQ(f.graph.stepSize, 6);
  EXPECT_EQ(f.graph.start, 1);
  EXPECT_EQ(f.table.wavelengthFrom, 0);

  const std::string p = Path("f.prv");
  // The two sections differ in the ranges flag, on which steps depend, and their step sizes lie
  // outside both limits: -5 is raised to 0 and 999999 lowered to the highest fibre number.
  WriteBytes(p, "[Filters_OTDR_Graph]\nSteps=1\nFiber/Bundle Ranges=0\nStep Size=-5\n"
                "[Filters_OTDR_Tab]\nSteps=1\nFiber/Bundle Ranges=1\nStep Size=999999\n");
  CKeyFile kf;
  ASSERT_TRUE(kf.Open(p, false, false, false, false));
  f.Load(kf);
  EXPECT_FALSE(f.graph.steps);  // steps without ranges reads as off
  EXPECT_EQ(f.graph.stepSize, 0);
  EXPECT_TRUE(f.table.steps);
  EXPECT_EQ(f.table.stepSize, kMaxFibreNumber);
}

TEST_F(program_TraceFilter, SavedKeysReadBackEqual) {
  CTraceFilter f;
  f.SetDefaults();
  f.bothViews = false;
  f.loadOption = 2;
  f.lastModule = "OTDR";
  f.graph.location = f.graph.locationB = true;
  f.graph.wavelengthFrom = 4;
  f.graph.wavelengthTo = 1;
  f.table.ranges = true;
  // The text holds a comma and a semicolon, which must both survive the key file.
  f.table.freeRanges = "1, 3; 5";
  CKeyFile kf;
  kf.Create(Path("f.prv"), true);
  f.Save(kf);
  // Write reports success as an empty text.
  ASSERT_EQ(kf.Write(false), "");
  CKeyFile back;
  ASSERT_TRUE(back.Open(Path("f.prv"), false, false, false, false));
  CTraceFilter g;
  g.Load(back);
  EXPECT_FALSE(g.bothViews);
  EXPECT_EQ(g.loadOption, 2);
  EXPECT_EQ(g.lastModule, "OTDR");
  EXPECT_TRUE(g.graph.locationB);
  EXPECT_EQ(g.graph.wavelengthFrom, 4);
  EXPECT_EQ(g.table.freeRanges, "1, 3; 5");
  // Index 4 is 1625 nm and index 1 is 1300 nm, so the range is reversed. Only the derived limits
  // are put in order; the indexes stay as the user chose them.
  g.Prepare();
  EXPECT_EQ(g.graph.wavelengthFromNm, 1300);  // limits swapped, indices kept
  EXPECT_EQ(g.graph.wavelengthToNm, 1625);
  EXPECT_EQ(g.graph.wavelengthFrom, 4);
}

TEST_F(program_TraceFilter, ListIndexesOutsideTheTablesKeepTheLimits) {
  EXPECT_EQ(WavelengthAt(0), 850);
  EXPECT_EQ(WavelengthAt(5), 1650);
  EXPECT_EQ(PulseWidthAt(7), 10000);
  for (int32_t index : {-1, 8}) EXPECT_FALSE(PulseWidthAt(index).has_value()) << index;
  for (int32_t index : {-1, 6}) EXPECT_FALSE(WavelengthAt(index).has_value()) << index;
  CTraceFilter f;
  f.SetDefaults();
  f.graph.wavelengthFromNm = 1310;
  f.graph.wavelengthToNm = 1550;
  // Index 6 is just past the last wavelength, so the 1310 set above stays. The pulse index -1
  // likewise keeps 100, while index 0 gives 5.
  f.graph.wavelengthFrom = 6;
  f.graph.wavelengthTo = 3;
  f.graph.pulseWidthFrom = -1;
  f.graph.pulseWidthTo = 0;
  f.graph.pulseWidthFromNs = 100;
  f.Prepare();
  EXPECT_EQ(f.graph.wavelengthFromNm, 1310);
  EXPECT_EQ(f.graph.wavelengthToNm, 1550);
  EXPECT_EQ(f.graph.pulseWidthFromNs, 5);  // 100 kept, then the limits swapped
  EXPECT_EQ(f.graph.pulseWidthToNs, 100);
}

TEST_F(program_TraceFilter, TestDecidesTheViews) {
  CKLFile* a1550 = File("A", 1, 1550, 100);
  CKLFile* b1310 = File("B", 2, 1310, 1000, true);
  CKLFile* twoWay = File("AB", 3, 1550, 100, false, 6);
  CTraceFilter& f = project_->filter;
  f.SetDefaults();
  // The graph now takes only location A and the table only failed files, so a1550 passes the
  // first, b1310 the second and twoWay neither.
  f.graph.location = true;
  f.graph.locationA = true;
  f.table.failedOnly = true;
  f.Prepare();
  struct Case { CKLFile* file; bool both; bool g; bool t; int16_t result; };
  // With bothViews on, the graph conditions decide alone: b1310 gets 0 although the table would
  // take it. A view that is not asked for cannot be the answer, and a null file gives 0.
  const Case cases[] = {
      {a1550, false, true, true, 2},   {b1310, false, true, true, 1},
      {twoWay, false, true, true, 0},  {a1550, false, true, false, 2},
      {b1310, false, true, false, 0},  {b1310, false, false, true, 1},
      {b1310, true, true, true, 0},    {a1550, true, true, true, 2},
      {nullptr, false, true, true, 0},
  };
  for (const Case& c : cases) {
    f.bothViews = c.both;
    EXPECT_EQ(f.Test(c.file, c.g, c.t), c.result) << (c.file ? c.file->location : "null");
  }
  // Location on with none of A, B and two-way: nothing passes that set.
  f.bothViews = false;
  // Test reads the location flags directly, so this change works without another Prepare.
  f.graph.locationA = false;
  EXPECT_EQ(f.Test(a1550, true, false), 0);
  f.graph.twoWay = true;
  EXPECT_EQ(f.Test(twoWay, true, false), 2);
  // Another module: nothing is examined.
  f.moduleIndex = 1;
  // The answer then depends only on the views asked for, with the graph ahead of the table.
  EXPECT_EQ(f.Test(a1550, true, true), 2);
  EXPECT_EQ(f.Test(a1550, false, true), 1);
}

TEST_F(program_TraceFilter, WavelengthPulseAndRanges) {
  CKLFile* f850 = File("A", 4, 850, 5);
  CKLFile* f1625 = File("A", 7, 1625, 10000);
  CTraceFilter& f = project_->filter;
  f.SetDefaults();
  f.graph.wavelength = true;
  // Indexes 0 and 1 span 850 to 1300 nm, and a value equal to a limit passes.
  f.graph.wavelengthFrom = 0;
  f.graph.wavelengthTo = 1;
  f.Prepare();
  EXPECT_EQ(f.Test(f850, true, false), 2);
  EXPECT_EQ(f.Test(f1625, true, false), 0);
  f.graph.wavelength = false;
  f.graph.pulseWidth = true;
  // Given from high to low on purpose: unless Prepare swaps the limits, no pulse width could lie
  // between them.
  f.graph.pulseWidthFrom = 7;
  f.graph.pulseWidthTo = 5;
  f.Prepare();
  EXPECT_EQ(f.Test(f850, true, false), 0);
  EXPECT_EQ(f.Test(f1625, true, false), 2);
  f.graph.pulseWidth = false;
  f.graph.ranges = true;
  f.graph.freeRanges = "5-7";
  // Builds the list 5, 6, 7 from the text, so fibre 4 fails and fibre 7 passes.
  f.Prepare();
  EXPECT_EQ(f.Test(f850, true, false), 0);
  EXPECT_EQ(f.Test(f1625, true, false), 2);
  // Bundle numbers: four fibres per bundle, bundle 1 holds fibre 4.
  project_->fibersPerBundle = 4;
  // The text now names bundles, and Prepare expands it with the project's bundle size: bundle 1
  // becomes fibres 1 to 4.
  f.graph.fibreNumbers = false;
  f.graph.freeRanges = "1";
  f.Prepare();
  EXPECT_EQ(f.Test(f850, true, false), 2);
  f.graph.freeRanges = "";
  f.Prepare();
  EXPECT_EQ(f.Test(f850, true, false), 0);  // an empty list fails every file
}

} // namespace
} // namespace kalviro
