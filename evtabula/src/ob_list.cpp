/*
 * Holds plain object pointers and orders them by the text each object returns from GetKey. Both
 * sorts read the keys once up front and hand them to CompareKeys, which turns the mode flags into
 * -1, 0 or 1 and goes through KeyNumber for numeric order. A null pointer may sit in the list and
 * sorts like an empty key. Objects are deleted only when the caller or the owning destructor asks
 * for it.
 */
#include "ob_list.h"

#include <algorithm>
#include <charconv>

namespace evtabula {

// The sign is taken by hand because std::from_chars rejects a leading plus. " +1.5 km" gives 1.5,
// and a dash placeholder such as "--.--" gives 0, since a second dash follows the sign.
double KeyNumber(const QString& text) {
  const QByteArray bytes = text.toLatin1();
  const char* p = bytes.constData();
  const char* end = p + bytes.size();
  while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\v' ||
                     *p == '\f'))
    ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  // Only a digit or a decimal point starts a number ("inf" and "nan" do not).
  if (p >= end || !((*p >= '0' && *p <= '9') || *p == '.')) return 0.0;
  double value = 0.0;
  const auto result = std::from_chars(p, end, value, std::chars_format::general);
  // A lone point and a number beyond the range of double both end here as 0.
  if (result.ec != std::errc()) return 0.0;
  return negative ? -value : value;
}

int CompareKeys(const QString& a, const QString& b, CompareMode mode) {
  // Numeric mode wins over the other two flags, which are then ignored.
  if (mode.numeric) {
    const double x = KeyNumber(a), y = KeyNumber(b);
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  int r;
  if (mode.locale)
    r = QString::localeAwareCompare(mode.caseSensitive ? a : a.toLower(),
                                    mode.caseSensitive ? b : b.toLower());
  else
    r = QString::compare(a, b, mode.caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

namespace {
QString KeyOf(const MyCObject* item) { return item ? item->GetKey() : QString(); }
}  // namespace

int32_t MyCObList::Add(MyCObject* item) {
  items_.push_back(item);
  return GetCount();
}

MyCObject* MyCObList::GetAt(int32_t index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return items_[static_cast<size_t>(index)];
}

int32_t MyCObList::RemoveAt(int32_t index, bool deleteItem) {
  if (index < 0 || index >= GetCount()) return GetCount();
  MyCObject* item = items_[static_cast<size_t>(index)];
  // The pointer leaves the list before the object is deleted, so a destructor that looks at the
  // list no longer finds it.
  items_.erase(items_.begin() + index);
  if (deleteItem) delete item;
  return GetCount();
}

void MyCObList::RemoveAll(bool deleteItems) {
  std::vector<MyCObject*> items;
  // Swapping first leaves the list empty while the destructors run.
  items.swap(items_);
  if (deleteItems)
    for (MyCObject* item : items) delete item;
}

void MyCObList::Sort(CompareMode mode) {
  const int32_t n = GetCount();
  if (n < 2) return;
  std::vector<QString> keys(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) keys[static_cast<size_t>(i)] = KeyOf(items_[static_cast<size_t>(i)]);
  // Gaps follow 1, 4, 13, 40 and so on. With n = 100 the limit is 11, so h stops at 13 and the
  // passes use 13, 4 and 1.
  int32_t h = 1;
  while (h <= n / 9) h = 3 * h + 1;
  for (; h > 0; h /= 3) {
    for (int32_t i = h; i < n; ++i) {
      MyCObject* v = items_[static_cast<size_t>(i)];
      QString vk = keys[static_cast<size_t>(i)];
      int32_t j = i;
      while (j >= h && CompareKeys(keys[static_cast<size_t>(j - h)], vk, mode) > 0) {
        items_[static_cast<size_t>(j)] = items_[static_cast<size_t>(j - h)];
        // Keys move in step with their items; otherwise later comparisons would use another item's
        // key.
        keys[static_cast<size_t>(j)] = keys[static_cast<size_t>(j - h)];
        j -= h;
      }
      items_[static_cast<size_t>(j)] = v;
      keys[static_cast<size_t>(j)] = vk;
    }
  }
}

void MyCObList::ExchangeSort(CompareMode mode) {
  const size_t n = items_.size();
  if (n < 2) return;
  std::vector<std::pair<QString, MyCObject*>> keyed(n);
  for (size_t i = 0; i < n; ++i) keyed[i] = {KeyOf(items_[i]), items_[i]};
  std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
    return CompareKeys(a.first, b.first, mode) < 0;
  });
  for (size_t i = 0; i < n; ++i) items_[i] = keyed[i].second;
}

}  // namespace evtabula
