/*
 * Checks MyCObList, a list of object pointers, and the free function CompareKey. Item serves as
 * the element: its key drives searching and sorting, and its optional counter lets a test see how
 * often items were destroyed. The tests pass through block growth, insertion, ownership, lookup
 * and sorting, and compare either the returned pointers or the key texts that Keys collects.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/ObList.h"

namespace kalviro {
namespace {

struct Item : MyCObject {
  explicit Item(std::string k, int* deaths = nullptr) : key(std::move(k)), deaths(deaths) {}
  ~Item() override {
    if (deaths) ++*deaths;
  }
  const char* GetKey() const override { return key.c_str(); }
  std::string key;
  int* deaths;
};

// Calls GetKey on each entry without a null check, so it suits only lists without null entries.
std::vector<std::string> Keys(const MyCObList& l) {
  std::vector<std::string> out;
  for (int i = 0; i < l.GetCount(); ++i) out.push_back(l.GetAt(i)->GetKey());
  return out;
}

TEST(program_ObList, BlocksGrowAndShrinkAtTheirBoundaries) {
  MyCObList l(true);
  for (int i = 0; i < 15000; ++i) l.Add(new Item("x"));
  EXPECT_EQ(l.BlockCount(), 1);
  EXPECT_EQ(l.BlockSlots(0), 15000);
  l.Add(new Item("last"));
  EXPECT_EQ(l.BlockCount(), 2);
  EXPECT_EQ(l.BlockSlots(1), 100);
  // Index 15000 is the only item in the second block, so removing it has to drop that block.
  l.RemoveAt(15000, true);
  EXPECT_EQ(l.BlockCount(), 1);
  while (l.GetCount()) l.RemoveAt(l.GetCount() - 1, true);
  EXPECT_EQ(l.BlockCount(), 0);
  // Add returns the new count, not the index. The emptied list starts again with a block of 100
  // slots.
  EXPECT_EQ(l.Add(new Item("again")), 1);
  EXPECT_EQ(l.BlockSlots(0), 100);
}

TEST(program_ObList, InsertAtTheEndsOfThirtyThousandItems) {
  MyCObList l(true);
  std::vector<Item*> items;
  for (int i = 0; i < 30000; ++i) {
    items.push_back(new Item(std::to_string(i)));
    l.Add(items.back());
  }
  auto* front = new Item("front");
  EXPECT_EQ(l.InsertAt(front, 0), 30001);
  EXPECT_EQ(l.GetAt(0), front);
  EXPECT_EQ(l.GetAt(15000), items[14999]);  // carried into the second block's first slot
  EXPECT_EQ(l.GetAt(30000), items[29999]);
  EXPECT_EQ(l.BlockCount(), 3);
  auto* back = new Item("back");
  EXPECT_EQ(l.InsertAt(back, l.GetCount()), 30002);  // at the count: appended
  EXPECT_EQ(l.GetAt(30001), back);
  EXPECT_EQ(l.GetAt(30002), nullptr);
  // The insertion at the front moved each item up by one. ASSERT stops at the first mismatch
  // instead of reporting thousands.
  for (int i = 0; i < 30000; ++i) ASSERT_EQ(l.GetAt(i + 1), items[i]) << i;
}

TEST(program_ObList, OwnershipAndNullEntries) {
  int deaths = 0;
  {
    MyCObList owning(true);
    auto* a = new Item("a", &deaths);
    owning.Add(a);
    // This null entry is still in the list when the scope ends, so destroying an owning list must
    // cope with it.
    owning.Add(nullptr);
    owning.RemoveAt(0, false);  // not deleted: the argument decides
    EXPECT_EQ(deaths, 0);
    delete a;
  }
  EXPECT_EQ(deaths, 1);
  deaths = 0;
  // Lives on the stack, so a delete by the list would be an error; the count must still be 0 after
  // the scope.
  Item kept("k", &deaths);
  {
    MyCObList borrowing(false);
    borrowing.Add(&kept);
    EXPECT_EQ(borrowing.RemoveAt(5, true), 1);  // beyond the count: nothing
  }
  EXPECT_EQ(deaths, 0);
  MyCObList l(false);
  l.Add(new Item("d", &deaths));
  // Deletes the item although the list was built with false.
  l.RemoveAll(true);
  EXPECT_EQ(deaths, 1);
}

TEST(program_ObList, FindKeyAnswersTheFirstOfEqualKeys) {
  MyCObList l(true);
  for (const char* k : {"A", "b", "B", "c"}) l.Add(new Item(k));
  // Without case, "b" at 1 and "B" at 2 are equal, and the lower index is the answer.
  EXPECT_EQ(l.FindKey("B", false, false, false), 1);
  EXPECT_EQ(l.FindKey("c", false, false, false), 3);
  EXPECT_EQ(l.FindKey("d", false, false, false), -1);
  MyCObList empty(true);
  EXPECT_EQ(empty.FindKey("A", false, false, false), -1);
}

TEST(program_ObList, AddSortedPutsTheNewItemBeforeEqualKeys) {
  MyCObList l(true);
  for (const char* k : {"m", "c", "x", "a", "m"}) l.AddSorted(new Item(k), false, false, false);
  EXPECT_EQ(Keys(l), (std::vector<std::string>{"a", "c", "m", "m", "x"}));
  auto* second = new Item("M");
  l.AddSorted(second, false, false, false);
  // "M" equals both "m" entries at 2 and 3, so it takes index 2.
  EXPECT_EQ(l.GetAt(2), second);
  l.AddSorted(new Item("z"), false, false, false);
  EXPECT_EQ(Keys(l).back(), "z");
}

TEST(program_ObList, SortByTextAndByNumber) {
  struct Case { std::vector<std::string> keys; bool numeric; std::vector<std::string> sorted; };
  const Case cases[] = {
      {{"10", "9", "x", "2"}, true, {"x", "2", "9", "10"}},   // not a number counts as 0
      {{"10", "9", "2"}, false, {"10", "2", "9"}},
      {{"b", "C", "a"}, false, {"a", "b", "C"}},
  };
  for (const Case& c : cases) {
    MyCObList l(true);
    for (const auto& k : c.keys) l.Add(new Item(k));
    l.Sort(false, false, c.numeric);
    EXPECT_EQ(Keys(l), c.sorted);
  }
  // A hundred items go through the gaps 13, 4 and 1.
  MyCObList big(true);
  // 37 and 100 share no factor, so the keys are 0 to 99 once each, and after sorting each key
  // equals its index.
  for (int i = 0; i < 100; ++i) big.Add(new Item(std::to_string((i * 37) % 100)));
  big.Sort(false, false, true);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(std::string(big.GetAt(i)->GetKey()), std::to_string(i));
}

TEST(program_ObList, SortStableKeepsTheOrderOfEqualKeys) {
  MyCObList l(true);
  std::vector<Item*> items;
  for (const char* k : {"b", "a", "b", "a"}) {
    items.push_back(new Item(k));
    l.Add(items.back());
  }
  l.SortStable(false, false, false);
  EXPECT_EQ(l.GetAt(0), items[1]);
  EXPECT_EQ(l.GetAt(1), items[3]);
  EXPECT_EQ(l.GetAt(2), items[0]);
  EXPECT_EQ(l.GetAt(3), items[2]);
}

TEST(program_ObList, CaseSensitiveComparisonIsByteOrder) {
  Item lower("a");
  // 'B' is 0x42 and 'a' is 0x61, so byte order puts "B" first; ignoring case, "b" follows "a".
  EXPECT_LT(CompareKey("B", &lower, true, false, false), 0);
  EXPECT_GT(CompareKey("B", &lower, false, false, false), 0);
  EXPECT_EQ(CompareKey("A", &lower, false, false, false), 0);
}

} // namespace
} // namespace kalviro
