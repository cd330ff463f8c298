// The program's base object with a key text, its sortable list of object pointers, and a path
// entry for such lists.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kalviro {

class MyCObject {
 public:
  virtual ~MyCObject() = default;
  // The item's sort key, valid while the item lives; the base answers the empty text.
  virtual const char* GetKey() const { return ""; }
};

// Key comparison used by the list: negative, zero or positive (key text against the item's key).
int CompareKey(std::string_view key, const MyCObject* item, bool caseSensitive,
               bool localeCompare, bool numeric);

// Indexed list of MyCObject pointers kept in blocks of 15,000 slots, each block grown in steps
// of 100 slots. The list may own its items (deleted by the destructor) and may hold NULLs.
class MyCObList : public MyCObject {
 public:
  static constexpr int32_t kBlockSize = 15000;
  static constexpr int32_t kGrowStep = 100;

  explicit MyCObList(bool ownsItems) : ownsItems_(ownsItems) {}
  ~MyCObList() override { RemoveAll(ownsItems_); }
  MyCObList(const MyCObList&) = delete;
  MyCObList& operator=(const MyCObList&) = delete;

  int32_t GetCount() const { return count_; }
  int32_t Add(MyCObject* item);
  // Inserts before index; an index at or beyond the count appends. Negative: changes nothing.
  int32_t InsertAt(MyCObject* item, int32_t index);
  int32_t AddSorted(MyCObject* item, bool caseSensitive, bool localeCompare, bool numeric);
  MyCObject* GetAt(int32_t index) const;
  int32_t RemoveAt(int32_t index, bool deleteItem);
  void RemoveAll(bool deleteItems);
  void Sort(bool caseSensitive, bool localeCompare, bool numeric);
  void SortStable(bool caseSensitive, bool localeCompare, bool numeric);
  int32_t FindKey(std::string_view key, bool caseSensitive, bool localeCompare,
                  bool numeric) const;

  // Storage figures, for checks of the block layout.
  int32_t BlockCount() const { return static_cast<int32_t>(blocks_.size()); }
  int32_t BlockSlots(int32_t block) const { return static_cast<int32_t>(blocks_[block].size()); }

 private:
  MyCObject*& Slot(int32_t index) { return blocks_[index / kBlockSize][index % kBlockSize]; }
  // Binary search; returns the first index of the run of equal keys, or -1 and the final
  // (1-based) bounds.
  int32_t Search(std::string_view key, bool cs, bool lc, bool num, int32_t* lo, int32_t* hi) const;

  bool ownsItems_;
  std::vector<std::vector<MyCObject*>> blocks_;  // each inner vector's size is its slot count
  int32_t count_ = 0;
};

// One path in a sortable object list (its key is the path).
class CPathEntry : public MyCObject {
 public:
  explicit CPathEntry(std::string p) : path(std::move(p)) {}
  const char* GetKey() const override { return path.c_str(); }
  std::string path;
};

} // namespace kalviro
