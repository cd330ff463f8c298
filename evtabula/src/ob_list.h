// The control's own copy of the base object with a key text and its sortable list of object
// pointers (the program keeps its own; the two do not share code).
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace evtabula {

class MyCObject {
 public:
  virtual ~MyCObject() = default;
  // The key used for sorting and searching; empty by default.
  virtual QString GetKey() const { return QString(); }
};

// Compare modes: case-sensitive, locale-aware, numeric (both keys read as decimal numbers, a
// text that does not start with a number reading as 0). With none of them the comparison is
// case-insensitive and by code unit, without locale.
struct CompareMode {
  bool caseSensitive = false;
  bool locale = false;
  bool numeric = false;
};

// Reads the decimal number at the start of a text (leading blanks skipped); 0 when none.
double KeyNumber(const QString& text);
int CompareKeys(const QString& a, const QString& b, CompareMode mode);

class MyCObList : public MyCObject {
 public:
  explicit MyCObList(bool ownsItems) : ownsItems_(ownsItems) {}
  ~MyCObList() override { RemoveAll(ownsItems_); }
  MyCObList(const MyCObList&) = delete;
  MyCObList& operator=(const MyCObList&) = delete;

  int32_t GetCount() const { return static_cast<int32_t>(items_.size()); }
  // Appends; the new count.
  int32_t Add(MyCObject* item);
  // The item at index; null at or beyond the count.
  MyCObject* GetAt(int32_t index) const;
  // Removes the item at index, deleting it when asked; the new count.
  int32_t RemoveAt(int32_t index, bool deleteItem);
  void RemoveAll(bool deleteItems);
  // Shell sort by key (not stable).
  void Sort(CompareMode mode);
  // Passes of adjacent exchanges of strictly greater neighbours until a pass exchanges nothing:
  // a stable sort, done here with a stable merge sort that gives the same order.
  void ExchangeSort(CompareMode mode);

 private:
  bool ownsItems_;
  std::vector<MyCObject*> items_;
};

}  // namespace evtabula
