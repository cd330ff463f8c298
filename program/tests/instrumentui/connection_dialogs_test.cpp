// The connection dialogs driven through their controls, without an instrument.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <vector>

#include "tests/instrumentui/InstrumentUiFixture.h"
#include "instrument/ui/ConnectionDialogs.h"
#include "instrument/ui/InstrumentWait.h"
#include "base/CommandIds.h"

using namespace kalviro;

namespace {

// Adds nothing to the fixture; it only gives these tests a suite name of their own.
class ConnectionDialogs : public InstrumentUiTest {};

QPushButton* Button(QWidget* d, int id) { return DlgItem<QPushButton>(d, id); }

}  // namespace

TEST(RecentEntries, KeepFiveWithoutRepeats) {
  struct Case {
    std::array<std::string, 5> before;
    std::string text;
    std::array<std::string, 5> after;
  };
  // A new text takes the first empty place, so c lands behind a and b. With all five places taken
  // it goes to the front and the last entry, e, drops out. A text already listed leaves even the
  // order alone.
  const Case cases[] = {
      {{"a", "b", "", "", ""}, "c", {"a", "b", "c", "", ""}},
      {{"a", "b", "c", "d", "e"}, "f", {"f", "a", "b", "c", "d"}},
      {{"a", "b", "c", "d", "e"}, "c", {"a", "b", "c", "d", "e"}},
  };
  for (const Case& c : cases) {
    auto list = c.before;
    AddRecentEntry(list, c.text);
    EXPECT_EQ(list, c.after) << c.text;
  }
}

TEST_F(ConnectionDialogs, SettingsDialogShowsAndTakesTheApplicationsSettings) {
  StartProgram();
  // Ports count from 0, so 2 is shown as COM3: and choosing index 0 below stores 0.
  app->m_nComPort = 2;
  app->m_nConnectBaud = 38400;
  app->m_nTransferBaud = 115200;
  app->m_bTcpActive = true;
  app->m_strHostNames = {"h1", "h2", "h3", "h4", "h5"};
  app->m_strActiveHost = "h2";
  WhenDialog<CConnectionSettingsDlg>([](CConnectionSettingsDlg* d) {
    EXPECT_EQ(d->windowTitle(), "Configurações de conexão");
    EXPECT_EQ(DlgItem<QComboBox>(d, 1143)->currentText(), "COM3:");
    EXPECT_EQ(DlgItem<QComboBox>(d, 1139)->currentText(), "38400");
    EXPECT_EQ(DlgItem<QComboBox>(d, 1158)->count(), 5);
    EXPECT_TRUE(DlgItem<QCheckBox>(d, 1151)->isChecked());
    // While TCP is ticked the speed list is locked and the host list is open; unticking the box
    // below must free the speed list again.
    EXPECT_FALSE(DlgItem<QComboBox>(d, 1139)->isEnabled());
    EXPECT_TRUE(DlgItem<QComboBox>(d, 1158)->isEnabled());
    SavePicture(d, "instrumentui_connection_settings.png");
    // Back to RS232 with another port, speed and parity, and a sixth host.
    DlgItem<QCheckBox>(d, 1151)->click();
    EXPECT_TRUE(DlgItem<QComboBox>(d, 1139)->isEnabled());
    DlgItem<QComboBox>(d, 1143)->setCurrentIndex(0);
    DlgItem<QComboBox>(d, 1154)->setCurrentText("9600");
    DlgItem<QRadioButton>(d, 1145)->click();
    DlgItem<QComboBox>(d, 1158)->setEditText("h6");
    Button(d, otdr::ui::IDOK)->click();
  });
  // Returns only when the dialog has closed, so the checks below see what OK stored.
  Command(cmd::kCommSettings);
  EXPECT_FALSE(app->m_bTcpActive);
  EXPECT_EQ(app->m_nComPort, 0);
  EXPECT_EQ(app->m_nTransferBaud, 9600);
  EXPECT_EQ(app->m_cParity, 'O');
  // The typed host is stored although TCP was switched off in the same visit. The five places were
  // full, so h6 goes to the front and h5 falls off.
  EXPECT_EQ(app->m_strActiveHost, "h6");
  EXPECT_EQ(app->m_strHostNames, (std::array<std::string, 5>{"h6", "h1", "h2", "h3", "h4"}));
}

TEST_F(ConnectionDialogs, ConnectDialogOffersUsbOnlyWhereItExists) {
  StartProgram();
  for (bool offered : {true, false}) {
    SCOPED_TRACE(offered);
    app->m_bUsbActive = true;
    app->m_bTcpActive = false;
    // Built here instead of through the menu command, so that the test itself decides whether USB
    // is offered.
    CConnectDlg dialog(Frame());
    // The application's choice, USB, is loaded first; in the second pass SetUsbOffered then
    // withdraws it, and the button may not stay checked.
    dialog.FromApp(*app);
    dialog.SetUsbOffered(offered);
    WhenDialog<CConnectDlg>([offered](CConnectDlg* d) {
      EXPECT_EQ(DlgItem<QRadioButton>(d, 4457)->isEnabled(), offered);
      EXPECT_EQ(DlgItem<QRadioButton>(d, 4457)->isChecked(), offered);
      EXPECT_EQ(DlgItem<QRadioButton>(d, 1005)->isEnabled(), !offered);
      if (!offered) SavePicture(d, "instrumentui_connect.png");
      Button(d, otdr::ui::IDCANCEL)->click();
    });
    EXPECT_EQ(dialog.DoModal(), otdr::ui::IDCANCEL);
    // Cancel keeps the USB choice where USB is offered. Where it is not, the application's flag is
    // cleared even though the dialog was cancelled.
    EXPECT_EQ(app->m_bUsbActive, offered);
  }
}

TEST_F(ConnectionDialogs, Rs232WithOtherStoresTheSettingsAndDoesNotConnect) {
  StartProgram();
  app->m_bTcpActive = true;
  WhenDialog<CConnectDlg>([this](CConnectDlg* d) {
    EXPECT_TRUE(DlgItem<QRadioButton>(d, 4456)->isChecked());
    EXPECT_FALSE(DlgItem<QRadioButton>(d, 1004)->isEnabled());
    // RS232 has to be chosen before 1004: that button is disabled while TCP is selected, and a
    // click on a disabled button does nothing.
    DlgItem<QRadioButton>(d, 4455)->click();
    DlgItem<QRadioButton>(d, 1004)->click();
    WhenDialog<CRs232SettingsDlg>([](CRs232SettingsDlg* r) {
      EXPECT_EQ(r->windowTitle(), "RS232 Settings");
      DlgItem<QComboBox>(r, 4245)->setCurrentIndex(1);
      DlgItem<QComboBox>(r, 4246)->setCurrentText("2400");  // raised to 9600
      DlgItem<QRadioButton>(r, 4592)->click();
      Button(r, otdr::ui::IDOK)->click();
    });
    // Opens the RS232 dialog and blocks until the handler armed above has confirmed it, so the OK
    // below comes after its values are taken.
    Button(d, 32852)->click();
    Button(d, otdr::ui::IDOK)->click();
  });
  Command(cmd::kConnectDialog);
  EXPECT_FALSE(app->m_bTcpActive);
  EXPECT_EQ(app->m_nComPort, 1);
  EXPECT_EQ(app->m_nConnectBaud, 9600);
  EXPECT_EQ(app->m_cParity, 'E');
  EXPECT_FALSE(app->m_bConnected);
  EXPECT_TRUE(prompts.boxes.empty());  // no connect was tried
}

TEST_F(ConnectionDialogs, TcpSettingsCheckHostAndPort) {
  StartProgram();
  app->m_strActiveHost = "otdr.local";
  CTcpIpSettingsDlg dialog(Frame());
  // A port that must not show up: the dialog opens with 7001 in the field all the same.
  dialog.m_strPort = "8000";
  struct Try {
    const char* host;
    const char* port;
    int message;  // 0: accepted
  };
  // An empty host gives one message; port 0, 70000 (above the limit of 65535) and a text that is
  // no number give the other. 40000 is accepted, which a port held in a signed 16-bit number would
  // not survive. The accepted try has to be last, because it closes the dialog.
  const Try tries[] = {{"", "7001", 61227}, {"h", "0", 61228}, {"h", "70000", 61228},
                       {"h", "x", 61228},   {"h", "40000", 0}};
  WhenDialog<CTcpIpSettingsDlg>([this, &tries](CTcpIpSettingsDlg* d) {
    EXPECT_EQ(DlgItem<QLineEdit>(d, 4588)->text(), "otdr.local");
    EXPECT_EQ(DlgItem<QLineEdit>(d, 4585)->text(), "7001");  // whatever was used before
    for (const Try& t : tries) {
      // Emptied for each try, so that Shown counts only the message of this one.
      prompts.boxes.clear();
      DlgItem<QLineEdit>(d, 4588)->setText(t.host);
      DlgItem<QLineEdit>(d, 4585)->setText(t.port);
      Button(d, otdr::ui::IDOK)->click();
      EXPECT_EQ(Shown(t.message), t.message ? 1 : 0) << t.host << ":" << t.port;
      // A refused try leaves the dialog open for the next. An accepted one hides it at once, but
      // the object lives on the test's stack, so it can still be asked here.
      EXPECT_EQ(d->isVisible(), t.message != 0);
    }
  });
  EXPECT_EQ(dialog.DoModal(), otdr::ui::IDOK);
  EXPECT_EQ(dialog.m_strHost, "h");
  EXPECT_EQ(dialog.m_strPort, "40000");
}

TEST_F(ConnectionDialogs, UsbChoiceStaysWithinTheRange) {
  StartProgram();
  CUsbDeviceSelectDlg dialog(Frame());
  dialog.SetRange(1, 3);
  WhenDialog<CUsbDeviceSelectDlg>([this](CUsbDeviceSelectDlg* d) {
    EXPECT_EQ(d->windowTitle(), "USB device selection:");
    EXPECT_EQ(DlgItem<QLabel>(d, 1116)->text(), "Select one between 1 - 3:");
    // 4 is the first number past the range: it brings one message and the dialog stays open. 3,
    // the upper end, belongs to the range and is taken.
    DlgItem<QLineEdit>(d, 1117)->setText("4");
    Button(d, otdr::ui::IDOK)->click();
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(prompts.boxes.size(), 1u);
    DlgItem<QLineEdit>(d, 1117)->setText("3");
    Button(d, otdr::ui::IDOK)->click();
  });
  EXPECT_EQ(dialog.DoModal(), otdr::ui::IDOK);
  EXPECT_EQ(dialog.Chosen(), 3);
}

namespace {

// Gives the texts in the order shown, so that callers can compare the first entries as well as
// count a single one.
std::vector<std::string> Items(const QComboBox* list) {
  std::vector<std::string> out;
  for (int i = 0; i < list->count(); ++i) out.push_back(list->itemText(i).toStdString());
  return out;
}

}  // namespace

// The serial device kept in the settings is offered beside the COM ports and stays chosen
// until a COM port is chosen; both dialogs offer only speeds the line takes.
TEST_F(ConnectionDialogs, SerialDevicesAreOfferedBesideTheComPorts) {
  StartProgram();
  const std::string device = "/dev/otdr-test-adapter";  // kept from a session when it was plugged in
  // Port and device are both set. The device decides what the list shows, while the port number
  // has to come through unchanged.
  app->m_nComPort = 2;
  app->m_strSerialDevice = device;
  // The handlers may capture by reference because Command returns only after both dialogs have
  // closed.
  WhenDialog<CConnectDlg>([&](CConnectDlg* d) {
    DlgItem<QRadioButton>(d, 4455)->click();
    DlgItem<QRadioButton>(d, 1004)->click();  // store only
    WhenDialog<CRs232SettingsDlg>([&](CRs232SettingsDlg* r) {
      QComboBox* ports = DlgItem<QComboBox>(r, 4245);
      const auto items = Items(ports);
      // Four COM ports and at least the kept device. The check stops here on a shorter list, since
      // the next one reads up to begin() + 4.
      ASSERT_GE(items.size(), 5u);
      EXPECT_EQ(std::vector<std::string>(items.begin(), items.begin() + 4),
                (std::vector<std::string>{"COM1:", "COM2:", "COM3:", "COM4:"}));
      EXPECT_EQ(ports->currentText().toStdString(), device);
      for (int id : {4246, 4589}) {
        const auto speeds = Items(DlgItem<QComboBox>(r, id));
        EXPECT_EQ(std::count(speeds.begin(), speeds.end(), "14400"), 0) << "the line has no 14400";
        EXPECT_EQ(std::count(speeds.begin(), speeds.end(), "19200"), 1);
      }
      // Confirmed without touching the port list, so the device has to survive a plain OK.
      Button(r, otdr::ui::IDOK)->click();
    });
    Button(d, 32852)->click();
    Button(d, otdr::ui::IDOK)->click();
  });
  Command(cmd::kConnectDialog);
  EXPECT_EQ(app->m_strSerialDevice, device);
  EXPECT_EQ(app->m_nComPort, 2) << "the device is reached as the port kept";

  WhenDialog<CConnectionSettingsDlg>([](CConnectionSettingsDlg* d) {
    QComboBox* ports = DlgItem<QComboBox>(d, 1143);
    EXPECT_EQ(ports->currentText().toStdString(), "/dev/otdr-test-adapter");
    // Choosing a COM port drops the device name and stores the port's index, 1 for COM2:.
    ports->setCurrentText("COM2:");
    Button(d, otdr::ui::IDOK)->click();
  });
  Command(cmd::kCommSettings);
  EXPECT_EQ(app->m_strSerialDevice, "");
  EXPECT_EQ(app->m_nComPort, 1);
}

// A port that cannot be opened is told at once, with what to do.
TEST_F(ConnectionDialogs, APortThatCannotBeOpenedIsToldAtOnce) {
  StartProgram();
  // With both flags off, the connect command goes to the serial line.
  app->m_bTcpActive = app->m_bUsbActive = false;
  app->m_nComPort = 0;
  app->m_strSerialDevice = "/dev/otdr-no-such-adapter";
  Command(cmd::kConnect);
  // No wait for the instrument: one that lasted would have put up the wait dialog.
  EXPECT_EQ(instrument_wait::Dialog(), nullptr);
  EXPECT_FALSE(app->m_bConnected);
  // Must stop the test on an empty list, because back() below needs an entry.
  ASSERT_FALSE(prompts.boxes.empty());
  EXPECT_NE(prompts.boxes.back().text.find("/dev/otdr-no-such-adapter não existe"), std::string::npos)
      << prompts.boxes.back().text;
  // This path exists and can be opened but is no terminal, so it leads to a different message than
  // the missing device.
  app->m_strSerialDevice = "/dev/null";
  Command(cmd::kConnect);
  EXPECT_NE(prompts.boxes.back().text.find("não é uma porta serial"), std::string::npos) << prompts.boxes.back().text;
  // A speed kept from an older version that the line cannot take.
  app->m_nTransferBaud = 14400;
  // The device is still /dev/null, yet the newest message is about the speed: the speed is refused
  // before the device is complained about.
  Command(cmd::kConnect);
  EXPECT_NE(prompts.boxes.back().text.find("não aceita a velocidade 14400"), std::string::npos)
      << prompts.boxes.back().text;
}
