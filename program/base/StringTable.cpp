/*
 * Finds a text by its number in a table that is compiled in and checked for order at build time.
 * The first LoadStr call copies the table into strings, and later calls search that copy.
 */
#include "base/StringTable.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

namespace kalviro {
namespace {

struct Entry {
  int id;
  const char* text;
};

constexpr Entry kTable[] = {
#include "base/StringTableData.inc"
};

constexpr bool StrictlyIncreasing() {
  for (size_t i = 1; i < std::size(kTable); ++i)
    if (kTable[i - 1].id >= kTable[i].id) return false;
  return true;
}
// Looked up by binary search: a text added out of order or twice would be lost.
static_assert(StrictlyIncreasing(), "string table ids must be unique and in increasing order");

} // namespace

const std::string& LoadStr(int id) {
  static const std::string empty;
  // Built once and not changed afterwards, so returned references stay valid until the program's
  // statics are destroyed.
  static const auto texts = [] {
    std::vector<std::pair<int, std::string>> v;
    for (const Entry& e : kTable) v.emplace_back(e.id, e.text);
    return v;
  }();
  const auto it = std::lower_bound(texts.begin(), texts.end(), id,
                                   [](const auto& e, int key) { return e.first < key; });
  // lower_bound stops at the next higher id when the wanted one is absent, hence the second test.
  return (it != texts.end() && it->first == id) ? it->second : empty;
}

} // namespace kalviro
