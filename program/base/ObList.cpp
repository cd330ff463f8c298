/*
 * Keeps object pointers in fixed-size blocks and orders or finds them by their key text. An index
 * splits into block and slot by dividing by kBlockSize, which works only while every block but the
 * last is full, so adding, inserting and removing all preserve that. CompareKey is the one
 * ordering behind searching and sorting; FindKey and AddSorted halve the range and therefore need
 * a list already sorted with the same three flags they are given.
 */
#include "base/ObList.h"

#include <QCollator>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <cstring>

#include "base/StrUtil.h"

namespace kalviro {

int CompareKey(std::string_view key, const MyCObject* item, bool caseSensitive,
               bool localeCompare, bool numeric) {
  const char* other = item ? item->GetKey() : "";
  if (!other) other = "";
  if (numeric) {
    const double a = AToF(key), b = AToF(other);
    if (a < b) return -1;
    if (a > b) return 1;
    return 0;  // equal or unordered
  }
  if (localeCompare) {
    QCollator coll(QLocale::system());
    coll.setCaseSensitivity(caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
    const int r = coll.compare(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())),
                               QString::fromUtf8(other));
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
  }
  if (caseSensitive) return StrCmpBytes(key, other);
  return StrICmp(key, other);
}

// Returns the new count, not the item's index. A count at a multiple of 15,000 means every block
// is full, so a new one is started.
int32_t MyCObList::Add(MyCObject* item) {
  const int32_t slot = count_ % kBlockSize;
  if (slot == 0) {
    blocks_.emplace_back(kGrowStep, nullptr);
  } else if (slot % kGrowStep == 0) {
    auto& block = blocks_[count_ / kBlockSize];
    // After removals the block may still have the slots: going from 150 items down to 100 leaves
    // 200, and nothing needs to grow.
    if (static_cast<int32_t>(block.size()) < slot + kGrowStep) block.resize(slot + kGrowStep);
  }
  blocks_[count_ / kBlockSize][slot] = item;
  return ++count_;
}

int32_t MyCObList::InsertAt(MyCObject* item, int32_t index) {
  if (index < 0) return count_;
  if (index >= count_) return Add(item);
  // The empty item makes room at the end, including a new block if needed, and raises count_, on
  // which the used sizes below depend.
  Add(nullptr);
  const int32_t first = index / kBlockSize;
  // Blocks are shifted from the back so that the last slot of the block before is still unmoved
  // when it is carried over. Inserting at 14,999 into 15,000 items moves the old last item to slot
  // 0 of a second block.
  for (int32_t b = BlockCount() - 1; b > first; --b) {
    auto& blk = blocks_[b];
    const int32_t used = (b == BlockCount() - 1) ? (count_ - 1) % kBlockSize + 1 : kBlockSize;
    std::memmove(&blk[1], &blk[0], sizeof(MyCObject*) * static_cast<size_t>(used - 1));
    blk[0] = blocks_[b - 1][kBlockSize - 1];
  }
  auto& blk = blocks_[first];
  const int32_t used = (first == BlockCount() - 1) ? (count_ - 1) % kBlockSize + 1 : kBlockSize;
  const int32_t at = index % kBlockSize;
  std::memmove(&blk[at + 1], &blk[at], sizeof(MyCObject*) * static_cast<size_t>(used - 1 - at));
  blk[at] = item;
  return count_;
}

MyCObject* MyCObList::GetAt(int32_t index) const {
  if (index < 0 || index >= count_) return nullptr;
  return blocks_[index / kBlockSize][index % kBlockSize];
}

int32_t MyCObList::RemoveAt(int32_t index, bool deleteItem) {
  if (index < 0 || index >= count_) return count_;
  // Here the argument alone decides about deletion; ownsItems_ plays no part.
  if (deleteItem) delete Slot(index);
  for (int32_t i = index; i < count_ - 1; ++i) Slot(i) = Slot(i + 1);
  --count_;
  // An emptied last block must go, because Add appends a block at this count and then addresses it
  // by count_ / kBlockSize.
  if (count_ % kBlockSize == 0) blocks_.pop_back();
  else Slot(count_) = nullptr;
  return count_;
}

void MyCObList::RemoveAll(bool deleteItems) {
  if (deleteItems)
    for (int32_t i = 0; i < count_; ++i) delete Slot(i);
  blocks_.clear();
  blocks_.shrink_to_fit();
  count_ = 0;
}

int32_t MyCObList::Search(std::string_view key, bool cs, bool lc, bool num, int32_t* loOut,
                          int32_t* hiOut) const {
  int32_t lo = 1, hi = count_;
  int32_t found = -1;
  while (lo <= hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    const int c = CompareKey(key, GetAt(mid - 1), cs, lc, num);
    if (c == 0) { found = mid - 1; break; }
    if (c > 0) lo = mid + 1;
    else hi = mid - 1;
  }
  // The halving may hit any item of a run of equal keys, so step back to its first.
  if (found >= 0)
    while (found > 0 && CompareKey(key, GetAt(found - 1), cs, lc, num) == 0) --found;
  if (loOut) *loOut = lo;
  if (hiOut) *hiOut = hi;
  return found;
}

int32_t MyCObList::FindKey(std::string_view key, bool caseSensitive, bool localeCompare,
                           bool numeric) const {
  if (count_ == 0) return -1;
  return Search(key, caseSensitive, localeCompare, numeric, nullptr, nullptr);
}

// An item whose key is already present goes in front of the equal ones. Adding "c" to b, d, f ends
// the search with lo 2 and hi 1; index 1 holds "d", so "c" is inserted there.
int32_t MyCObList::AddSorted(MyCObject* item, bool cs, bool lc, bool num) {
  const std::string_view key = item ? item->GetKey() : "";
  int32_t lo = 1, hi = 0;
  int32_t at = count_ ? Search(key, cs, lc, num, &lo, &hi) : -1;
  if (at < 0 && count_) {
    // After a failed search lo = hi + 1 (1-based); the candidates are 0-based hi and hi + 1.
    for (int32_t i : {hi, hi + 1}) {
      if (i >= 0 && i < count_ && GetAt(i) && CompareKey(key, GetAt(i), cs, lc, num) <= 0) {
        at = i;
        break;
      }
    }
  }
  return at >= 0 ? InsertAt(item, at) : Add(item);
}

// Shell sort with gaps from 1, 4, 13, 40 and so on; 100 items use 13, 4, 1. Items with equal keys
// may change their relative order, which SortStable avoids.
void MyCObList::Sort(bool cs, bool lc, bool num) {
  if (count_ < 2) return;
  int32_t h = 1;
  while (h <= count_ / 9) h = 3 * h + 1;
  for (; h > 0; h /= 3) {
    for (int32_t i = h + 1; i <= count_; ++i) {  // 1-based positions
      MyCObject* v = GetAt(i - 1);
      int32_t j = i;
      while (j > h) {
        // Compare the earlier item's key with the taken item.
        MyCObject* earlier = GetAt(j - h - 1);
        const char* ek = earlier ? earlier->GetKey() : "";
        if (CompareKey(ek, v, cs, lc, num) <= 0) break;
        Slot(j - 1) = earlier;
        j -= h;
      }
      Slot(j - 1) = v;
    }
  }
}

// Exchanges neighbours until a pass makes no swap. Only a strictly greater key moves, so equal
// ones keep their order, at a cost that can grow with the square of the count.
void MyCObList::SortStable(bool cs, bool lc, bool num) {
  if (count_ < 2) return;
  bool swapped = true;
  while (swapped) {
    swapped = false;
    for (int32_t i = 0; i + 1 < count_; ++i) {
      MyCObject* a = GetAt(i);
      MyCObject* b = GetAt(i + 1);
      if (CompareKey(a ? a->GetKey() : "", b, cs, lc, num) > 0) {
        Slot(i) = b;
        Slot(i + 1) = a;
        swapped = true;
      }
    }
  }
}

} // namespace kalviro
