// Help ids, the help file fallback, the program version and the About box.
#include "tests/projectdialogs/DialogsFixture.h"

#include <QLabel>

#include "widgets/Help.h"

using namespace kalviro;

namespace {

// The offset 0x30000 comes off when the rest is a known help id: 200200 is still reduced, 200201
// keeps its offset. The last check shows that command 2 yields 0 for an id that command 1 passes
// through.
TEST(HelpTest, FrameworkOffsetsAreTakenOff) {
  const std::pair<uint32_t, uint32_t> cases[] = {
      {200097, 200097}, {0x30000 + 200000, 200000}, {0x30000 + 200200, 200200},
      {0x30000 + 200201, 0x30000 + 200201}, {0x30000 + 400002, 400002}, {4117, 4117}};
  for (const auto& [in, out] : cases) EXPECT_EQ(HelpContextOf(in, 1), out) << in;
  EXPECT_EQ(HelpContextOf(4117, 2), 0u);
}

TEST_F(DialogsTest, ContextTheFirstFileLacksSwitchesToTheSecond) {
  TestApp();
  std::vector<std::tuple<std::string, uint32_t, int>> calls;
  // Refuses the first help file and accepts the second, which forces the switch.
  SetHelpOpener([&](const std::string& file, uint32_t id, int command) {
    calls.emplace_back(file, id, command);
    return file.find("Help_OTDRKalviro.chm") != std::string::npos;
  });
  // The file in use is remembered between calls, so the test starts from a fresh choice and resets
  // it again at the end.
  ResetHelpFile();
  AppWinHelp(0x30000 + 200097, 1);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_NE(std::get<0>(calls[0]).find("OTDRKalviroHelpDesk.chm"), std::string::npos);
  EXPECT_EQ(std::get<1>(calls[0]), 200097u);
  EXPECT_EQ(std::get<2>(calls[0]), 15);
  ShowHtmlHelp(0xFFFFFFFFu, 2);  // the index comes from the second file from now on
  EXPECT_NE(std::get<0>(calls.back()).find("Help_OTDRKalviro.chm"), std::string::npos);
  EXPECT_EQ(std::get<2>(calls.back()), 2);
  // The opener refers to the local list of calls and has to go before that list does.
  SetHelpOpener(nullptr);
  ResetHelpFile();
}

TEST_F(DialogsTest, VersionAndAbout) {
  std::string text;
  const double v = GetProgramVersion(text);
  EXPECT_EQ(text, "3.0.0.0");
  EXPECT_DOUBLE_EQ(v, 3.0);
  CAboutDlg about(nullptr);
  ASSERT_TRUE(about.Create());
  bool found = false;
  for (QLabel* l : about.findChildren<QLabel*>()) found |= l->text().contains("3.0.0.0");
  EXPECT_TRUE(found);
  Picture(&about, "about_box");
}

}  // namespace
