// The terminal and the instrument utilities offscreen, without an instrument.
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "InstrumentUiFixture.h"
#include "instrument/remote/TerminalDlg.h"
#include "shell/windows/CommandIds.h"

using namespace kalviro;

namespace {

class RemoteDialogs : public InstrumentUiTest {
 protected:
  // The application believes it is connected, so no dialog tries to connect first.
  void StartWithoutConnecting() {
    StartProgram();
    app->m_bConnected = true;
  }
  void TearDown() override {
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
  profile().WriteString("Modem", "Init", "syst:date?");
  bool suspended = false;
  WhenDialog<CTerminalDlg>([&](CTerminalDlg* d) {
    suspended = app->m_bLinkCheckSuspended;
    EXPECT_EQ(d->windowTitle(), "Terminal OTDR");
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
  EXPECT_EQ(profile().GetString("Modem", "Dial"), "abort");
  EXPECT_EQ(profile().GetString("Modem", "Hangup"), "prog:expl:exec \"scan\"");
  EXPECT_EQ(profile().GetString("Modem", "Init"), "syst:date?");
}
