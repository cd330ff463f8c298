/*
 * Looks up texts by number in a table compiled into the program. The first LoadStr call copies it
 * into strings that live until exit, so the returned references stay valid.
 */
#include "StringTable.h"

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
#include "StringTableData.inc"
};

} // namespace

const std::string& LoadStr(int id) {
  static const std::string empty;
  static const auto texts = [] {
    std::vector<std::pair<int, std::string>> v;
    for (const Entry& e : kTable) v.emplace_back(e.id, e.text);
    return v;
  }();
  // The search needs StringTableData.inc in ascending id order; nothing sorts it here.
  const auto it = std::lower_bound(texts.begin(), texts.end(), id,
                                   [](const auto& e, int key) { return e.first < key; });
  return (it != texts.end() && it->first == id) ? it->second : empty;
}

} // namespace kalviro
