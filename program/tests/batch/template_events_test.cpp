// Template event operations on real traces: same-direction copy (matching, ties, end events,
// insertion before the fibre end), mirrored copy and the mirrored splice-box copy.
#include "tests/batch/BatchFixture.h"

#include "batch/TemplateEvents.h"
#include "model/KLFile.h"
#include "model/Project.h"
#include "base/Profile.h"

using namespace kalviro;
using namespace kalviro::test;

namespace {

// Checks how event entries, comments and splice boxes pass from a template trace to a target,
// either in the same direction or as seen from the far end of the fibre. A copy case writes both
// event tables as {type, position} pairs, runs a copy function and reads the target's entries back
// through its handle. Both traces come from one sample file, so a position computed on the
// template also holds on the target. Type 1 is a reflective event, 2 a non-reflective one and 4
// the fibre end.
constexpr const char* kSample = "hp-e6000-rev1.sor";

class TemplateEventsTest : public BatchTest {
 protected:
  void SetUp() override {
    BatchTest::SetUp();
    templ_ = AddTrace(kSample, "templ.sor", "A", 1);
    target_ = AddTrace(kSample, "target.sor", "A", 2);
    if (!templ_ || !target_) GTEST_SKIP() << kSample << " is not in the test data";
    length_ = S(templ_->fibreEnd);
    ASSERT_GT(length_, 400000) << "the sample's fibre is too short for these cases";
  }
  // At compares positions for equality, so an expected position that is off the sample grid would
  // miss its entry; such positions go through here first.
  int32_t S(int32_t p) const { return Snap(templ_->Handle(), p); }
  // The entry of h at exactly position, or null.
  static const OtdrEventTableElement* At(const std::vector<OtdrEventTableElement>& v, int32_t p) {
    for (const auto& e : v)
      if (e.Position == p) return &e;
    return nullptr;
  }
  CKLFile* templ_ = nullptr;
  CKLFile* target_ = nullptr;
  int32_t length_ = 0;
};

TEST_F(TemplateEventsTest, EntryBetweenTwoTargetEntriesGoesToTheLowerIndex) {
  // Three samples at equal distances (the sample spacing is not a whole number of mm).
  const OTDRHANDLE h = templ_->Handle();
  const int32_t mid = OTDRGetIndexFromPosition(h, length_ / 2);
  int32_t p = 0, d = 0;
  // Tries up to 200 samples for one whose neighbours 20 samples away are equally far in whole
  // position units. Rounding could otherwise make one side nearer by a unit, and the case would no
  // longer be a tie.
  for (int32_t i = mid; i < mid + 200 && d == 0; ++i) {
    const int32_t a = OTDRGetPositionFromIndex(h, i - 20), b = OTDRGetPositionFromIndex(h, i),
                  c = OTDRGetPositionFromIndex(h, i + 20);
    if (b - a == c - b) p = b, d = b - a;
  }
  ASSERT_GT(d, 0);
  SetEvents(target_, {{2, p - d}, {2, p + d}, {4, length_}});
  SetEvents(templ_, {{2, p}, {4, length_}});
  // Comments are addressed from 1 and splice boxes from 0, so this call and the next both mean the
  // template's first entry.
  ASSERT_EQ(OTDRSetEventComment(templ_->Handle(), nullptr, 1, "muff 7"), 0);
  OTDRSetEventSpliceBox(templ_->Handle(), 0, "SB7");
  // The tolerance equals the distance to both neighbours, so the limit itself still counts as a
  // match.
  CopyTemplateEvents(target_, templ_, d);
  const auto entries = Entries(target_->Handle());
  ASSERT_NE(At(entries, p - d), nullptr);
  ASSERT_NE(At(entries, p + d), nullptr);
  EXPECT_EQ(CommentOf(*At(entries, p - d)), "muff 7");
  EXPECT_EQ(BoxOf(*At(entries, p - d)), "SB7");
  EXPECT_EQ(CommentOf(*At(entries, p + d)), "");
  EXPECT_EQ(BoxOf(*At(entries, p + d)), "");
}

TEST_F(TemplateEventsTest, TemplateEndTurnsAMatchedReflectiveIntoTheFibreEnd) {
  // The template's end lies a quarter of the tolerance past q: for a length of 500000, d is 25000
  // and the offset 6250. The target entry keeps its own position and takes only the type, and
  // fibreEnd follows that position, not the template's.
  const int32_t q = S(length_ * 3 / 4), d = length_ / 20;
  SetEvents(target_, {{1, q}});
  SetEvents(templ_, {{4, q + d / 4}});
  CopyTemplateEvents(target_, templ_, d);
  const auto entries = Entries(target_->Handle());
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].Type, 4);
  EXPECT_EQ(entries[0].Position, q);
  EXPECT_EQ(target_->fibreEnd, q);
}

TEST_F(TemplateEventsTest, UnmatchedEntriesAreInsertedOnlyBeforeAKnownFibreEnd) {
  const int32_t p = S(length_ / 3);
  SetEvents(templ_, {{2, p}, {2, length_ - 1000}});
  OTDRSetEventComment(templ_->Handle(), nullptr, 1, "new splice");
  SetEvents(target_, {});
  // With -1 the target's fibre end is unknown. Nothing can then be judged to lie before it, so the
  // first copy must leave the table empty.
  target_->fibreEnd = -1;
  CopyTemplateEvents(target_, templ_, 1000);
  EXPECT_TRUE(Entries(target_->Handle()).empty());

  target_->fibreEnd = S(length_ / 2);
  CopyTemplateEvents(target_, templ_, 1000);
  const auto entries = Entries(target_->Handle());
  ASSERT_EQ(entries.size(), 1u);  // the second lies beyond the target's fibre end
  EXPECT_EQ(entries[0].Position, p);
  EXPECT_EQ(entries[0].Type, 2);
  EXPECT_EQ(CommentOf(entries[0]), "new splice");
}

TEST_F(TemplateEventsTest, CommentsReachTheirEventWhenAFreeLandmarkComesFirst) {
  // The landmark stands at about a twentieth of the length, well ahead of the event at the half.
  // The event is therefore not the first entry, and a copy that took the template's entry number
  // for the target's would put the comment on the wrong one.
  const int32_t p = S(length_ / 2), d = p - S(p - length_ / 20);
  SetEvents(target_, {{2, p}, {4, length_}});
  ASSERT_EQ(OTDRSetLandmark(target_->Handle(), nullptr, d, "poste"), 0);
  SetEvents(templ_, {{2, p}});
  OTDRSetEventComment(templ_->Handle(), nullptr, 1, "caixa");
  CopyTemplateEvents(target_, templ_, d / 2);
  const auto entries = Entries(target_->Handle());
  ASSERT_NE(At(entries, p), nullptr);
  EXPECT_EQ(CommentOf(*At(entries, p)), "caixa");
  ASSERT_NE(At(entries, d), nullptr);
  EXPECT_EQ(CommentOf(*At(entries, d)), "poste");
}

TEST_F(TemplateEventsTest, MirroredCopyPlacesEventsFromTheOtherEnd) {
  const int32_t x = S(length_ / 5), y = S(length_ / 2);
  templ_->location = "A";
  target_->location = "B";
  // An event at p is expected at length - p. For a length of 500000, x = 100000 has no partner and
  // is inserted at 400000, while y = 250000 meets the target's entry at 250000 and only hands over
  // its comment.
  SetEvents(templ_, {{2, x}, {2, y}, {4, length_}});
  OTDRSetEventComment(templ_->Handle(), nullptr, 2, "mirror");
  templ_->fibreEnd = length_;
  SetEvents(target_, {{2, S(length_ - y)}, {4, length_}});
  CopyTemplateEventsMirrored(target_, templ_);
  const auto entries = Entries(target_->Handle());
  ASSERT_NE(At(entries, S(length_ - x)), nullptr) << "the unmatched event is mirrored";
  EXPECT_EQ(At(entries, S(length_ - x))->Type, 2);
  ASSERT_NE(At(entries, S(length_ - y)), nullptr);
  EXPECT_EQ(CommentOf(*At(entries, S(length_ - y))), "mirror");
}

TEST_F(TemplateEventsTest, MirroredCopyWithoutAnyFibreEndDoesNothing) {
  SetEvents(templ_, {{2, length_ / 2}});
  // Both the template's own end and the project's template A are taken away, because mirroring
  // needs a length to subtract from.
  templ_->fibreEnd = -1;
  project_->templateA = nullptr;
  SetEvents(target_, {});
  CopyTemplateEventsMirrored(target_, templ_);
  EXPECT_TRUE(Entries(target_->Handle()).empty());
}

TEST_F(TemplateEventsTest, MirroredSpliceBoxesMatchReflectiveAndEndEntries) {
  // For a length of 500000, x is 125000 and d is 10000. CX-1 mirrors to 375000 and finds the end
  // entry at 380000, 5000 away. CX-2 stays at 250000, 30000 from the reflective entry at 280000,
  // so it is dropped.
  const int32_t x = length_ / 4, d = length_ / 50;
  SetEvents(templ_, {{1, x}, {2, length_ / 2}, {4, length_}});
  OTDRSetEventSpliceBox(templ_->Handle(), 0, "CX-1");
  OTDRSetEventSpliceBox(templ_->Handle(), 1, "CX-2");
  templ_->fibreEnd = length_;
  // The reflective template entry finds the target's end entry; the non-reflective one finds
  // nothing of its type within the tolerance.
  SetEvents(target_, {{1, length_ / 2 + 3 * d}, {4, length_ - x + d / 2}});
  CopyTemplateSpliceBoxes(target_, templ_, d);
  const auto entries = Entries(target_->Handle());
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(BoxOf(entries[1]), "CX-1");
  EXPECT_EQ(BoxOf(entries[0]), "");
}

TEST_F(TemplateEventsTest, FirstEndEvent) {
  // A null handle gives the same -1 as a table without an end entry; otherwise the result is the
  // entry's position, not its index.
  EXPECT_EQ(FindFirstEndEvent(0), -1);
  SetEvents(target_, {{2, length_ / 4}});
  EXPECT_EQ(FindFirstEndEvent(target_->Handle()), -1);
  SetEvents(target_, {{2, length_ / 4}, {4, S(length_ / 2)}});
  EXPECT_EQ(FindFirstEndEvent(target_->Handle()), S(length_ / 2));
}

} // namespace
