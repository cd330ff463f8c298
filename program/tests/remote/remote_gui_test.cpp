// The terminal and the instrument utilities offscreen, without an instrument.
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "tests/instrumentui/InstrumentUiFixture.h"
#include "instrument/remote/KeyboardModeDlg.h"
#include "instrument/remote/RemoteCommandDlg.h"
#include "instrument/remote/TerminalDlg.h"
#include "base/CommandIds.h"

using namespace kalviro;

namespace {

// No port is open in these tests. StartWithoutConnecting sets only the connected flag, so what
// depends on an open port, such as the terminal's Cancel button, still behaves as unconnected.
class RemoteDialogs : public InstrumentUiTest {
 protected:
  // The application believes it is connected, so no dialog tries to connect first.
  void StartWithoutConnecting() {
    StartProgram();
    app->m_bConnected = true;
  }
  void TearDown() override {
    // app can be null if the program was not started. The flag is taken back before the base class
    // teardown, since no real connection stands behind it.
    if (app) app->m_bConnected = false;
    InstrumentUiTest::TearDown();
  }
};

QPushButton* Button(QWidget* d, int id) { return DlgItem<QPushButton>(d, id); }

QStringList Items(const QComboBox* list) {
  QStringList items;
  for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
  return items;
}

}  // namespace

TEST(TerminalAnswer, EveryLineEndBecomesAPair) {
  // CR and LF are expanded one by one, not as a pair: CR LF turns into two CR LF, and a lone CR or
  // LF into one.
  const std::pair<std::string, std::string> cases[] = {
      {"A\r\nB", "A\r\n\r\nB"},
      {"A\rB\n", "A\r\nB\r\n"},
      {"plain", "plain"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(ExpandLineBreaks(in), out) << in;
}

TEST_F(RemoteDialogs, TerminalListsTheFixedAndTheStoredCommands) {
  StartWithoutConnecting();
  // Only Init is stored; Dial and Hangup are left unset, so the list has to use its defaults for
  // them.
  profile().WriteString("Modem", "Init", "syst:date?");
  bool suspended = false;
  WhenDialog<CTerminalDlg>([&](CTerminalDlg* d) {
    suspended = app->m_bLinkCheckSuspended;
    EXPECT_EQ(d->windowTitle(), "Terminal OTDR");
    // Five fixed commands come first, then the stored ones in the order Init, Dial, Hangup.
    EXPECT_EQ(Items(DlgItem<QComboBox>(d, CTerminalDlg::kCommandList)),
              QStringList({"*idn?", "*opc?", "*rst", "syst:err?", "syst:comm:ser:baud?", "syst:date?",
                           "abort", "prog:expl:exec \"scan\""}));
    EXPECT_FALSE(Button(d, otdr::ui::IDCANCEL)->isEnabled());  // nothing to close
    EXPECT_FALSE(d->HasTimer(CTerminalDlg::kTimerId));
    EXPECT_EQ(d->m_bConnectedHere, 1);  // it would have connected
    SavePicture(d, "remote_terminal.png");
    Button(d, otdr::ui::IDOK)->click();
  });
  Command(cmd::kTerminal);
  EXPECT_TRUE(suspended);
  EXPECT_FALSE(app->m_bLinkCheckSuspended);
  // OK writes all three back, so the defaults are now in the profile as well.
  EXPECT_EQ(profile().GetString("Modem", "Dial"), "abort");
  EXPECT_EQ(profile().GetString("Modem", "Hangup"), "prog:expl:exec \"scan\"");
  EXPECT_EQ(profile().GetString("Modem", "Init"), "syst:date?");
}

TEST(RemoteCommandList, SendsTheFixedCommandBytes) {
  struct Case {
    int index;
    bool newFirmware;
    std::string bytes;
  };
  // An index without a command gives an empty string, and so does -1, which is no index at all.
  // For 17 the firmware flag chooses between 0x1a and #.
  const Case cases[] = {
      {0, true, ""},  {7, true, ""},  {-1, true, ""}, {18, true, ""},
      {8, true, "MMEM:CDIR?\r\n"}, {11, true, "SYST:VERS?\r\n"}, {12, true, "*OPT?\n\r\n"},
      {13, false, "*IDN?\n\r\n"}, {14, true, "MMEM:FREE\r\n"}, {16, true, "KEYB\r\n"},
      {17, true, "\x1a\r\n"}, {17, false, "#\r\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RemoteCommandBytes(c.index, c.newFirmware), c.bytes) << c.index << " " << c.newFirmware;
  // Ties the numbers above to the names: a name inserted earlier in the list would shift them.
  EXPECT_STREQ(kRemoteCommandNames[13], "Get Unit Identity");
}

TEST_F(RemoteDialogs, UtilitiesNeedAConnection) {
  StartProgram();
  for (uint32_t id : {cmd::kScpiCommands, cmd::kFreeSpace, cmd::kKeyboardMode}) Command(id);
  EXPECT_EQ(Shown(306), 3);
  EXPECT_EQ(prompts.boxes.back().helpId, 200022);
}

TEST(KeyboardKeys, QtKeysBecomeVirtualKeys) {
  struct Case {
    int key;
    Qt::KeyboardModifiers modifiers;
    uint32_t vk;
  };
  // The modifiers separate keys with the same Qt code: slash is 111 on the keypad but 191 on the
  // main block, and 5 is 101 on the keypad, which is 96 + 5. A shifted character goes back to its
  // key, so ! gives '1'. A key with no match gives 0.
  const Case cases[] = {
      {Qt::Key_A, Qt::NoModifier, 'A'},        {Qt::Key_7, Qt::NoModifier, '7'},
      {Qt::Key_5, Qt::KeypadModifier, 101},    {Qt::Key_Slash, Qt::KeypadModifier, 111},
      {Qt::Key_Slash, Qt::NoModifier, 191},    {Qt::Key_Exclam, Qt::ShiftModifier, '1'},
      {Qt::Key_Colon, Qt::ShiftModifier, 186}, {Qt::Key_F1, Qt::NoModifier, 112},
      {Qt::Key_F12, Qt::NoModifier, 123},      {Qt::Key_Up, Qt::KeypadModifier, 38},
      {Qt::Key_Return, Qt::NoModifier, 13},    {Qt::Key_Escape, Qt::NoModifier, 27},
      {Qt::Key_Shift, Qt::ShiftModifier, 16},  {Qt::Key_Eacute, Qt::NoModifier, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(VirtualKeyOf(c.key, c.modifiers), c.vk) << std::hex << c.key;
}
