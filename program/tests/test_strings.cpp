/*
 * Pins down the text helpers that other code relies on: splitting and replacing, C-style number
 * reading, comparison, conversion between UTF-8 and code page 1252, and texts looked up by id. The
 * cases are plain calls without a fixture, mostly at the edges, such as empty text, overflow and
 * characters that cannot be converted.
 */
#include <gtest/gtest.h>

#include <list>

#include "base/Cp1252.h"
#include "base/StrUtil.h"
#include "base/StringTable.h"

namespace kalviro {
namespace {

// Copies the list into a vector so that it compares with the expected pieces.
std::vector<std::string> Split(const std::string& text, char sep, bool trim) {
  std::list<std::string> l;
  StrSplit(text, l, sep, trim);
  return {l.begin(), l.end()};
}

TEST(program_StrSplit, PiecesAndTrim) {
  struct Case { const char* text; bool trim; std::vector<std::string> pieces; };
  // A separator at the end adds an empty piece, but an empty text gives none. Trimming removes
  // inner blanks as well: " a b " becomes "ab".
  const Case cases[] = {
      {"a,,b", false, {"a", "", "b"}},
      {"a,", false, {"a", ""}},
      {"", false, {}},
      {" a b ,c", true, {"ab", "c"}},
      {" a b ,c", false, {" a b ", "c"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Split(c.text, ',', c.trim), c.pieces) << c.text;
}

TEST(program_StrText, ReplaceRemoveCount) {
  std::string s = "aXbX";
  // Inserted text is not searched again, or replacing X by XX would never end.
  StrReplaceAll(s, "X", "XX");
  EXPECT_EQ(s, "aXXbXX");
  std::string e;
  StrReplaceAll(e, "X", "Y");
  EXPECT_EQ(e, "");
  std::string r = "a;b;;c";
  StrRemoveChar(r, ';');
  EXPECT_EQ(r, "abc");
  EXPECT_EQ(StrCountChar("a;b;c", ';'), 2);
  EXPECT_EQ(StrCountChar("abc", ';'), 0);
}

TEST(program_StrNumbers, CLibraryReading) {
  struct Case { const char* text; int32_t value; };
  // Values out of range stop at the 32-bit limits instead of wrapping.
  const Case cases[] = {{"  42abc", 42}, {"-7", -7}, {"abc", 0}, {"", 0},
                        {"99999999999", 2147483647}, {"-99999999999", -2147483647 - 1}};
  for (const Case& c : cases) EXPECT_EQ(AToI(c.text), c.value) << c.text;
  EXPECT_DOUBLE_EQ(AToF("17.5"), 17.5);
  EXPECT_DOUBLE_EQ(AToF("x"), 0.0);
}

TEST(program_StrCompare, CaseFoldingLikeStricmp) {
  EXPECT_EQ(StrICmp("Filters", "filters"), 0);
  // The underscore lies between the capitals and the small letters, so folding to capitals would
  // reverse this result.
  EXPECT_LT(StrICmp("_", "a"), 0);  // compared after folding to lower case
  EXPECT_LT(StrICmp("abc", "abd"), 0);
  EXPECT_GT(StrCmpBytes("a", "B"), 0);
}

TEST(program_Cp1252, RoundTripOfEveryByte) {
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  // Starts as true to show that a clean conversion resets it.
  bool lossy = true;
  EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all), &lossy), all);
  EXPECT_FALSE(lossy);
  EXPECT_EQ(Cp1252ToUtf8("\x80\xe7"), "€ç");
  EXPECT_EQ(Utf8ToCp1252("Ω", &lossy), "?");
  EXPECT_TRUE(lossy);
}

TEST(program_StringTable, TextsById) {
  EXPECT_EQ(LoadStr(IDS_LOCATION_A), "Localização A");
  EXPECT_EQ(LoadStr(IDS_LOCATION_B), "Localização B");
  EXPECT_EQ(LoadStr(IDS_FILE_IO_ERROR), "File IO Error");
  EXPECT_EQ(LoadStr(IDS_CRC_WRONG), "\n\nO CRC do arquivo está errado!\nCarregar assim mesmo?");
  EXPECT_EQ(LoadStr(IDS_FILTER_LANDMARKS).back(), '|');
  EXPECT_EQ(LoadStr(999999), "");
}

} // namespace
} // namespace kalviro
