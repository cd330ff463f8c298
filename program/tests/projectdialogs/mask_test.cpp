// The file-mask language of the automatic assignment: search pattern, fibre and direction read
// from a name, the mask test and the example name.
#include "tests/projectdialogs/DialogsFixture.h"

#include "model/Project.h"
#include "widgets/DialogUtil.h"
#include "projects/dialogs/WizardPages.h"

using namespace kalviro;

namespace {

// Holds one manual page and changes the mask under it. The masks live in the global view settings
// and the identifiers in the page, so Mask() sets both, and the page follows each new mask without
// being rebuilt.
class MaskTest : public DialogsTest {
 protected:
  void Mask(const std::string& name, const std::string& ext, const std::string& a = "A",
            const std::string& b = "B") {
    GetProjectViewSettings().fileMask = name;
    GetProjectViewSettings().extMask = ext;
    page.DirectionIdA = a;
    page.DirectionIdB = b;
  }
  CProjectWizardPage2_Manual page;
};

TEST_F(MaskTest, SearchPatternOfTheDefaultsAndOfShortMasks) {
  Mask(">????????", "%%%");
  // Nine mask characters give nine question marks and a star, so longer names are found too. The
  // seven of the next mask get no star and demand the exact length.
  EXPECT_EQ(page.BuildSearchPattern(), "?????????*.???");
  Mask(">??????", "%%%");
  EXPECT_EQ(page.BuildSearchPattern(), "???????.???");
  EXPECT_TRUE(WildcardMatch("???????.???", "ATRACE1.012"));
  // ATRACE12 has eight characters against seven question marks.
  EXPECT_FALSE(WildcardMatch("???????.???", "ATRACE12.012"));
  EXPECT_TRUE(WildcardMatch("?????????*.???", "aotdr0001.012"));
  EXPECT_TRUE(WildcardMatch("?????????*.???", "AOTDR0001xyz.012"));
  // The star belongs to the name part; a fourth character in the extension still fails.
  EXPECT_FALSE(WildcardMatch("?????????*.???", "AOTDR0001.0123"));
}

TEST_F(MaskTest, DefaultMaskReadsDirectionAndFibre) {
  Mask(">????????", "%%%");
  struct Case { const char* name; bool matches; const char* direction; int fibre; };
  // Direction and fibre are read even from names that fail the mask: an unknown letter falls back
  // to A, and "1x3" yields 1 because reading stops at the first character that is no digit. The
  // results count for a file only together with MatchesMask.
  const Case cases[] = {
      {"AOTDR0001.012", true, "A", 12},
      {"BOTDR0001.012", true, "B", 12},
      {"bOTDR0001.012", true, "B", 12},
      {"COTDR0001.012", false, "A", 12},
      {"AOTDR0001.000", true, "A", -1},  // no fibre: recorded as 0, made 1 by the command
      {"AOTDR0001.1x3", false, "A", 1},
      {"AOTDR0001", true, "A", -1},       // no extension: no fibre, the extension is not tested
      {"", false, "A", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(page.MatchesMask(c.name), c.matches);
    EXPECT_EQ(page.DirectionFromName(c.name), c.direction);
    EXPECT_EQ(page.FiberFromName(c.name), c.fibre);
  }
}

TEST_F(MaskTest, FibreInTheNameAndIdentifiersOfSeveralCharacters) {
  Mask(">>?%%%", "sor", "up", "dn");
  EXPECT_TRUE(page.MatchesMask("upx007.sor"));
  // "DN" matches the identifier "dn" without regard to case and gives direction B, whatever the
  // identifier itself is called.
  EXPECT_EQ(page.DirectionFromName("DNx007.sor"), "B");
  EXPECT_EQ(page.FiberFromName("upx007.sor"), 7);
  EXPECT_FALSE(page.MatchesMask("abx007.sor"));
  // Each digit sign needs a digit, so the letter in "0a7" fails the test.
  EXPECT_FALSE(page.MatchesMask("upx0a7.sor"));
  // An identifier longer than its run never matches.
  Mask(">?%%%", "sor", "up", "dn");
  EXPECT_FALSE(page.MatchesMask("upx007.sor"));
}

TEST_F(MaskTest, MaskWithoutDirectionPutsEverythingInA) {
  Mask("????%%", "sor");
  // The leading B means nothing here, since the mask has no place for a direction.
  EXPECT_EQ(page.DirectionFromName("BBBB12.sor"), "A");
  EXPECT_EQ(page.FiberFromName("BBBB12.sor"), 12);
  EXPECT_TRUE(page.MatchesMask("BBBB12.sor"));
}

TEST_F(MaskTest, DirectionInTheExtension) {
  Mask("%%%??", ">");
  EXPECT_TRUE(page.MatchesMask("012ab.B"));
  EXPECT_FALSE(page.MatchesMask("012ab.C"));
  EXPECT_EQ(page.DirectionFromName("012ab.B"), "B");
  // No "." in the name: no place for the identifier.
  EXPECT_EQ(page.DirectionFromName("012ab"), "A");
}

TEST(MaskExampleTest, ExampleNames) {
  // The number equals the length of the digit run: 003, 02 and 1 in these cases. The free text
  // starts over after the eight letters of "TraceDat", so ten characters give "TraceDatTr".
  EXPECT_EQ(MaskExample(">????????", "%%%", "A", "B"), "ATraceDat.003");
  EXPECT_EQ(MaskExample(">>%%?", "???", "A", "BB"), "BB02x.SOR");
  EXPECT_EQ(MaskExample("??????????", "%", "A", "B"), "TraceDatTr.1");
  std::string name, ext;
  // The split is at the last dot, so earlier ones stay in the name.
  SplitMask("abc.def.%%", &name, &ext);
  EXPECT_EQ(name, "abc.def");
  EXPECT_EQ(ext, "%%");
  // Without a dot the extension is emptied, which replaces the "%%" left by the call before.
  SplitMask("noext", &name, &ext);
  EXPECT_EQ(name, "noext");
  EXPECT_EQ(ext, "");
}

}  // namespace
