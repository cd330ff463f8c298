/*
 * Builds the dialogs that choose how to reach the instrument, over RS232, TCP/IP or USB, and moves
 * their settings to and from the application. A dialog's members are filled first, OnInitDialog
 * shows them in the controls, and OnOK reads the controls back before ending with IDOK.
 * CConnectDlg owns a LAN and an RS232 dialog, copies its values into one before opening it and
 * takes them back only on IDOK; its own OnOK updates the application and sends the connect
 * command. Parity and handshake letters change at the click, so the members of a cancelled dialog
 * may differ from what it was given.
 */
#include "instrument/ui/ConnectionDialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>

#include "instrument/ui/DialogItems.h"
#include "otdr/io/serial_port.h"
#include "instrument/ui/InstrumentUi.h"
#include "instrument/OtdrConnection.h"
#include "base/Prompts.h"
#include "base/StrUtil.h"
#include "base/StringTable.h"
#include "base/CommandIds.h"
#include "services/MainWindow.h"
#include "services/AppServices.h"
#include "widgets/AppIcon.h"
#include "widgets/DialogUtil.h"

namespace kalviro {
namespace {

constexpr const char* kComPorts[] = {"COM1:", "COM2:", "COM3:", "COM4:"};
// Must equal the length of kComPorts: entries below this index are COM ports, those from it on are
// serial devices. FillSerialDevices and DeviceOf both rely on that split.
constexpr int kComPortCount = 4;
constexpr int kSettingsBauds[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
constexpr int kRs232Bauds[] = {2400, 4800, 9600, 14400, 19200, 38400, 57600, 115200};

// Only the speeds the serial line can take are offered.
template <size_t N>
QComboBox* BaudList(QWidget* parent, int id, const int (&bauds)[N]) {
  auto* list = WithId(new QComboBox(parent), id);
  // A saved speed that is filtered out here has no entry to select, so SelectExact leaves nothing
  // selected and OnOK takes its default speed.
  for (int baud : bauds)
    if (otdr::io::isSerialSpeed(baud)) list->addItem(QString::number(baud));
  return list;
}

// The ports: COM1: to COM4:, then the machine's serial devices (USB adapters by their stable
// names), each carrying its path. A kept device that is not plugged in stays on the list
// under its path.
QComboBox* PortList(QWidget* parent, int id) {
  auto* list = WithId(new QComboBox(parent), id);
  for (const char* port : kComPorts) list->addItem(Qs(port));
  return list;
}

// Drops the devices of an earlier showing and adds those present now, so opening a dialog again
// does not duplicate them. kept is the path of the saved device; when it is not among those found,
// it is added with the path as both label and data, so ShowPort can still find it.
void FillSerialDevices(QComboBox* list, const std::string& kept) {
  while (list->count() > kComPortCount) list->removeItem(kComPortCount);
  bool listed = false;
  for (const otdr::io::SerialDevice& d : otdr::io::listSerialDevices()) {
    list->addItem(QString::fromStdString(d.label), QString::fromStdString(d.path));
    listed = listed || d.path == kept;
  }
  if (!kept.empty() && !listed) list->addItem(QString::fromStdString(kept), QString::fromStdString(kept));
}

// The device of the chosen entry; empty for a COM port.
std::string DeviceOf(const QComboBox* list) {
  // An empty selection has index -1 and therefore also counts as no device.
  return list->currentIndex() < kComPortCount ? std::string() : list->currentData().toString().toStdString();
}

// A label whose mnemonic moves the focus to its control.
QLabel* Label(QWidget* parent, int id, const char* text, QWidget* buddy) {
  auto* label = WithId(new QLabel(Qs(text), parent), id);
  label->setBuddy(buddy);
  return label;
}

QRadioButton* Radio(QWidget* parent, int id, const char* text) {
  return WithId(new QRadioButton(Qs(text), parent), id);
}

// The parity and handshake radio buttons: each sets its letter when clicked.
struct Letter {
  int id;
  const char* text;
  char letter;
  bool parity;
};
// Parity and handshake buttons get different group boxes as parents, which makes each set
// exclusive by itself. The click handlers keep the two char pointers, so these must point into
// something that lives as long as owner; both callers pass members of the dialog itself.
void AddLetterButtons(QObject* owner, QGroupBox* parity, QGroupBox* handshake,
                      std::initializer_list<Letter> letters, char* parityLetter, char* handshakeLetter) {
  auto* parityColumn = new QVBoxLayout(parity);
  auto* handshakeColumn = new QVBoxLayout(handshake);
  for (const Letter& l : letters) {
    QRadioButton* r = Radio(l.parity ? parity : handshake, l.id, l.text);
    (l.parity ? parityColumn : handshakeColumn)->addWidget(r);
    char* target = l.parity ? parityLetter : handshakeLetter;
    // Copied by value, because the initializer list is gone once the dialog is built.
    const char letter = l.letter;
    // setChecked does not emit clicked, so showing a saved letter does not write it back.
    QObject::connect(r, &QRadioButton::clicked, owner, [target, letter] { *target = letter; });
  }
}

QPushButton* Button(QWidget* parent, int id, const char* text) {
  auto* b = WithId(new QPushButton(Qs(text), parent), id);
  b->setAutoDefault(false);
  return b;
}

// A baud rate from a list entry: nothing selected gives the default, an entry beginning with
// 'A' (automatic) -1, else its number.
int32_t BaudOf(const QComboBox* list, int32_t fallback) {
  const QString text = SelectedText(list);
  if (text.isEmpty()) return fallback;
  if (text.startsWith('A')) return -1;
  return AToL(text.toStdString());
}

// A port index from "COMn:": the fourth character less '1'. A serial device is reached
// under the port number kept (current).
int32_t PortIndexOf(const QComboBox* list, bool automatic, int32_t current) {
  // For a device a kept 2 stays 2, while the automatic -1 becomes 0.
  if (!DeviceOf(list).empty()) return current >= 0 ? current : 0;
  const QString text = SelectedText(list);
  if (text.isEmpty()) return 0;
  if (automatic && text.startsWith('A')) return -1;
  // "COM3:" gives '3' - '1' = 2, the zero-based index that ShowPort turns back into COM3.
  return text.size() > 3 ? text.at(3).toLatin1() - '1' : 0;
}

// The serial settings, between the application and a dialog (the fields share their names).
template <class From, class To>
void CopySerialSettings(const From& from, To& to) {
  // Both directions use this one list, so a field added here must exist in AppServices and in both
  // dialogs that call it. CRs232SettingsDlg is not one of them: CConnectDlg::OnRs232Settings
  // copies its fields by hand.
  to.m_nComPort = from.m_nComPort;
  to.m_strSerialDevice = from.m_strSerialDevice;
  to.m_nConnectBaud = from.m_nConnectBaud;
  to.m_nTransferBaud = from.m_nTransferBaud;
  to.m_cParity = from.m_cParity;
  to.m_nDataBits = from.m_nDataBits;
  to.m_nStopBits = from.m_nStopBits;
  to.m_cHandshake = from.m_cHandshake;
}

void SelectExact(QComboBox* list, const QString& text) { list->setCurrentIndex(list->findText(text)); }

// Lists the devices and selects the kept one, else the port COM<index + 1>.
void ShowPort(QComboBox* list, int32_t index, const std::string& device) {
  FillSerialDevices(list, device);
  if (!device.empty()) {
    // FillSerialDevices has made sure of an entry with this path, so the search succeeds even with
    // the device unplugged.
    list->setCurrentIndex(list->findData(QString::fromStdString(device)));
    return;
  }
  // A QComboBox selects its first entry by itself when filled, so that choice is cleared before
  // searching. Index 0 looks for COM1; the automatic -1 looks for COM0, which is none of the fixed
  // ports.
  list->setCurrentIndex(-1);
  SelectItemStartingWith(list, QString::asprintf("COM%d", index + 1));
}

}  // namespace

// Adds a text to a list of five without duplicates. A text already present leaves the order as it
// is, and a free slot is filled before anything is moved. With a, b, c, d, e stored, adding f
// gives f, a, b, c, d and drops e.
void AddRecentEntry(std::array<std::string, 5>& list, const std::string& text) {
  for (const std::string& kept : list)
    if (kept == text) return;
  for (std::string& kept : list)
    if (kept.empty()) {
      kept = text;
      return;
    }
  // Runs from the end to the front, so each entry is copied before it is overwritten.
  for (size_t i = list.size() - 1; i > 0; --i) list[i] = list[i - 1];
  list[0] = text;
}

// ---- communication settings (124) -----------------------------------------------------------

CConnectionSettingsDlg::CConnectionSettingsDlg(QWidget* parent) : Dialog(parent) {
  setWindowTitle(Qs("Configurações de conexão"));
  auto* layout = new QVBoxLayout(this);

  auto* serial = WithId(new QGroupBox(Qs("Configurações RS232"), this), 1152);
  auto* grid = new QGridLayout(serial);
  port_ = PortList(serial, 1143);
  connectBaud_ = BaudList(serial, 1139, kSettingsBauds);
  transferBaud_ = BaudList(serial, 1154, kSettingsBauds);
  grid->addWidget(Label(serial, 1134, "&Porta:", port_), 0, 0);
  grid->addWidget(port_, 0, 1);
  grid->addWidget(Label(serial, 1138, "Veloc. &conexão:", connectBaud_), 1, 0);
  grid->addWidget(connectBaud_, 1, 1);
  grid->addWidget(Label(serial, 1132, "&Veloc. transf.:", transferBaud_), 2, 0);
  grid->addWidget(transferBaud_, 2, 1);
  auto* parity = WithId(new QGroupBox(Qs("Pa&ridade"), serial), 1135);
  auto* handshake = WithId(new QGroupBox(Qs("H&andshake"), serial), 1133);
  AddLetterButtons(this, parity, handshake,
                   {{1144, "Par", 'E', true}, {1145, "Ímpar", 'O', true}, {1146, "Nenhuma", 'N', true},
                    {1141, "Hardware", 'R', false}, {1142, "Nenhum", 'N', false}},
                   &m_cParity, &m_cHandshake);
  grid->addWidget(parity, 0, 2, 3, 1);
  grid->addWidget(handshake, 0, 3, 3, 1);
  layout->addWidget(serial);

  tcp_ = WithId(new QCheckBox(Qs("C&onectar com config. TCP/IP"), this), 1151);
  layout->addWidget(tcp_);
  // The member, not the check box, is the state: a click flips it and the box is then set from it,
  // which keeps both alike. setChecked does not emit clicked, so the handler does not set itself
  // off again.
  connect(tcp_, &QCheckBox::clicked, this, [this] {
    m_bTcpIp = m_bTcpIp ? 0 : 1;
    tcp_->setChecked(m_bTcpIp != 0);
    EnableGroups();
  });

  auto* lan = WithId(new QGroupBox(Qs("Configurações TCP/IP"), this), 1153);
  auto* lanGrid = new QGridLayout(lan);
  hosts_ = WithId(new QComboBox(lan), 1158);
  hosts_->setEditable(true);
  hosts_->lineEdit()->setMaxLength(256);
  ports_ = WithId(new QComboBox(lan), 1159);
  ports_->setEditable(true);
  ports_->lineEdit()->setMaxLength(6);
  lanGrid->addWidget(Label(lan, 1160, "&Host", hosts_), 0, 0);
  lanGrid->addWidget(hosts_, 0, 1);
  lanGrid->addWidget(Label(lan, 1161, "&Porta", ports_), 1, 0);
  lanGrid->addWidget(ports_, 1, 1);
  layout->addWidget(lan);
  layout->addLayout(OkCancelRow(this, Qs("OK"), Qs("Cancelar")));
}

// Loads the dialog from the application and must run before it is shown, since OnInitDialog reads
// only the members.
void CConnectionSettingsDlg::FromApp(const AppServices& app) {
  m_bTcpIp = app.m_bTcpActive ? 1 : 0;
  CopySerialSettings(app, *this);
  m_strRecentHosts = app.m_strHostNames;
  m_strRecentPorts = app.m_strHostPorts;
  m_strHost = app.m_strActiveHost;
  m_strPort = app.m_strActivePort;
}

// Counterpart of FromApp, meant for after the dialog has ended with IDOK. It also carries back the
// recent lists that OnOK extends.
void CConnectionSettingsDlg::ToApp(AppServices& app) const {
  app.m_bTcpActive = m_bTcpIp != 0;
  CopySerialSettings(*this, app);
  app.m_strHostNames = m_strRecentHosts;
  app.m_strHostPorts = m_strRecentPorts;
  app.m_strActiveHost = m_strHost;
  app.m_strActivePort = m_strPort;
}

void CConnectionSettingsDlg::CheckLetters() {
  auto check = [this](int id, bool on) {
    if (auto* r = DlgItem<QRadioButton>(this, id)) r->setChecked(on);
  };
  check(1144, m_cParity == 'E');
  check(1145, m_cParity == 'O');
  check(1146, m_cParity == 'N');
  check(1141, m_cHandshake == 'R');
  check(1142, m_cHandshake == 'N');
}

void CConnectionSettingsDlg::EnableGroups() {
  const bool tcp = m_bTcpIp != 0;
  for (int id : {1132, 1133, 1134, 1135, 1138, 1139, 1141, 1142, 1144, 1145, 1146, 1154})
    if (QWidget* w = DlgItem(this, id)) w->setEnabled(!tcp);
  for (int id : {1158, 1159, 1160, 1161})
    if (QWidget* w = DlgItem(this, id)) w->setEnabled(tcp);
}

bool CConnectionSettingsDlg::OnInitDialog() {
  CheckLetters();
  tcp_->setChecked(m_bTcpIp != 0);
  EnableGroups();
  hosts_->clear();
  ports_->clear();
  for (const std::string& h : m_strRecentHosts)
    if (!h.empty()) hosts_->addItem(Qs(h));
  for (const std::string& p : m_strRecentPorts)
    if (!p.empty()) ports_->addItem(Qs(p));
  // Has to follow the filling: adding the first entry to an empty combo box selects it and would
  // replace the text of the active host.
  hosts_->setEditText(Qs(m_strHost));
  ports_->setEditText(Qs(m_strPort));
  ShowPort(port_, m_nComPort, m_strSerialDevice);
  SelectExact(connectBaud_, QString::asprintf("%ld", static_cast<long>(m_nConnectBaud)));
  SelectExact(transferBaud_, QString::asprintf("%ld", static_cast<long>(m_nTransferBaud)));
  return true;
}

void CConnectionSettingsDlg::OnOK() {
  // The limit works only from above, so the -1 for an automatic speed passes through; nothing
  // selected gives 19200.
  m_nConnectBaud = std::min<int32_t>(BaudOf(connectBaud_, 19200), 115200);
  m_nTransferBaud = std::min<int32_t>(BaudOf(transferBaud_, 57600), 115200);
  m_nComPort = PortIndexOf(port_, true, m_nComPort);
  m_strSerialDevice = DeviceOf(port_);
  m_strComPort = port_->currentText().toStdString();
  m_strConnectBaud = connectBaud_->currentText().toStdString();
  m_strTransferBaud = transferBaud_->currentText().toStdString();
  m_strHost = hosts_->currentText().left(256).toStdString();
  m_strPort = ports_->currentText().left(6).toStdString();
  CheckLetters();
  EndDialog(otdr::ui::IDOK);
  // Extends the dialog's own copies only; the application gets the new entries through ToApp.
  AddRecentEntry(m_strRecentHosts, m_strHost);
  AddRecentEntry(m_strRecentPorts, m_strPort);
}

// ---- TCP/IP settings (835) -----------------------------------------------------------------

CTcpIpSettingsDlg::CTcpIpSettingsDlg(QWidget* parent) : Dialog(parent) {
  setWindowTitle(Qs("TCP/IP Settings"));
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  host_ = WithId(new QLineEdit(this), 4588);
  port_ = WithId(new QLineEdit(this), 4585);
  grid->addWidget(Label(this, 4587, "&Host", host_), 0, 0);
  grid->addWidget(host_, 0, 1);
  grid->addWidget(Label(this, 4586, "&Port", port_), 1, 0);
  grid->addWidget(port_, 1, 1);
  layout->addLayout(grid);
  safe_ = WithId(new QCheckBox(Qs("&Safe speed"), this), 4593);
  layout->addWidget(safe_);
  // The member follows by flipping, so it must agree with the box beforehand; OnInitDialog sets
  // the box from it at each opening.
  connect(safe_, &QCheckBox::clicked, this, [this] { m_bSafeSpeed = m_bSafeSpeed ? 0 : 1; });
  layout->addLayout(OkCancelRow(this, Qs("&OK"), Qs("&Cancel")));
}

bool CTcpIpSettingsDlg::OnInitDialog() {
  // The port always starts at the instrument's LAN port.
  port_->setText(QString::asprintf("%d", 7001));
  safe_->setChecked(m_bSafeSpeed != 0);
  // A host given by the caller wins; the application's active host fills in only for an empty one.
  std::string host = m_strHost;
  if (host.empty())
    if (AppServices* app = iui::App()) host = app->m_strActiveHost;
  host_->setText(Qs(host));
  return true;
}

void CTcpIpSettingsDlg::OnOK() {
  const std::string host = host_->text().toStdString();
  if (host.empty()) {
    iui::Message(61227, MB_OK | MB_ICONEXCLAMATION, 0);
    host_->setFocus();
    return;
  }
  // The host is stored even if the port is refused below. CConnectDlg is unaffected, as it takes
  // the values only after IDOK and sets them afresh before each opening.
  m_strHost = host;
  const QString port = port_->text().trimmed();
  bool number = false;
  // toUInt reports failure for an empty text, letters or a minus sign, so the flag is tested
  // before the value.
  const uint value = port.toUInt(&number);
  // Every port from 1 to 65535 is a port; anything else is refused.
  if (!number || value < 1 || value > 65535) {
    iui::Message(61228, MB_OK | MB_ICONEXCLAMATION, 0);
    port_->setFocus();
    return;
  }
  m_strPort = port.toStdString();
  EndDialog(otdr::ui::IDOK);
}

// ---- RS232 settings (836) ------------------------------------------------------------------

CRs232SettingsDlg::CRs232SettingsDlg(QWidget* parent) : Dialog(parent) {
  setWindowTitle(Qs("RS232 Settings"));
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  port_ = PortList(this, 4245);
  connectBaud_ = BaudList(this, 4246, kRs232Bauds);
  transferBaud_ = BaudList(this, 4589, kRs232Bauds);
  grid->addWidget(new QLabel(Qs("Port"), this), 0, 0);
  grid->addWidget(port_, 0, 1);
  grid->addWidget(new QLabel(Qs("Connect speed"), this), 1, 0);
  grid->addWidget(connectBaud_, 1, 1);
  grid->addWidget(new QLabel(Qs("Transfer speed"), this), 2, 0);
  grid->addWidget(transferBaud_, 2, 1);
  layout->addLayout(grid);
  auto* groups = new QHBoxLayout;
  auto* parity = new QGroupBox(Qs("Pa&rity"), this);
  auto* handshake = new QGroupBox(Qs("H&andshake"), this);
  AddLetterButtons(this, parity, handshake,
                   {{1003, "None", 'N', true}, {4592, "Even", 'E', true}, {4590, "Odd", 'O', true},
                    {4591, "Hardware", 'R', false}, {4422, "None", 'N', false}},
                   &m_cParity, &m_cHandshake);
  groups->addWidget(parity);
  groups->addWidget(handshake);
  layout->addLayout(groups);
  safe_ = WithId(new QCheckBox(Qs("&Safe Speed"), this), 4593);
  layout->addWidget(safe_);
  connect(safe_, &QCheckBox::clicked, this, [this] { m_bSafeSpeed = m_bSafeSpeed ? 0 : 1; });
  layout->addLayout(OkCancelRow(this, Qs("&OK"), Qs("&Cancel")));
}

bool CRs232SettingsDlg::OnInitDialog() {
  safe_->setChecked(m_bSafeSpeed != 0);
  auto check = [this](int id, bool on) { DlgItem<QRadioButton>(this, id)->setChecked(on); };
  check(1003, m_cParity == 'N');
  check(4592, m_cParity == 'E');
  check(4590, m_cParity == 'O');
  check(4591, m_cHandshake == 'R');
  check(4422, m_cHandshake == 'N');
  ShowPort(port_, m_nComPort, m_strSerialDevice);
  SelectExact(connectBaud_, QString::asprintf("%ld", static_cast<long>(m_nConnectBaud)));
  SelectExact(transferBaud_, QString::asprintf("%ld", static_cast<long>(m_nTransferBaud)));
  return true;
}

void CRs232SettingsDlg::OnOK() {
  m_nComPort = PortIndexOf(port_, false, m_nComPort);
  m_strSerialDevice = DeviceOf(port_);
  // An empty choice gives the default; a number is forced into the range 9600 to 115200, so 4800
  // is kept as 9600.
  auto limited = [](const QComboBox* list, int32_t fallback) {
    const QString text = SelectedText(list);
    if (text.isEmpty()) return fallback;
    return std::clamp<int32_t>(AToL(text.toStdString()), 9600, 115200);
  };
  m_nConnectBaud = limited(connectBaud_, 19200);
  m_nTransferBaud = limited(transferBaud_, 115200);
  m_strComPort = port_->currentText().left(30).toStdString();
  m_strConnectBaud = connectBaud_->currentText().left(30).toStdString();
  m_strTransferBaud = transferBaud_->currentText().left(30).toStdString();
  m_bSafeSpeed = safe_->isChecked() ? 1 : 0;
  EndDialog(otdr::ui::IDOK);
}

// ---- connect (798) -------------------------------------------------------------------------

CConnectDlg::CConnectDlg(QWidget* parent) : Dialog(parent), lan_(this), rs232_(this) {
  setWindowTitle(Qs("Ponto inicial da conexão"));
  auto* layout = new QHBoxLayout(this);
  auto* picture = WithId(new QLabel(this), 801);
  picture->setPixmap(AppIcon().pixmap(64, 64));
  picture->setAlignment(Qt::AlignTop);
  layout->addWidget(picture);

  auto* column = new QVBoxLayout;
  auto* roads = new QGroupBox(Qs("Conectar usando:"), this);
  auto* roadGrid = new QGridLayout(roads);
  rs232Button_ = Radio(roads, 4455, "RS 233");
  lanButton_ = Radio(roads, 4456, "LAN");
  usbButton_ = Radio(roads, 4457, "USB");
  tivaButton_ = Radio(roads, 1005, "Tiva");
  otherButton_ = Radio(roads, 1004, "Other");
  roadGrid->addWidget(rs232Button_, 0, 0);
  roadGrid->addWidget(tivaButton_, 0, 1);
  roadGrid->addWidget(otherButton_, 0, 2);
  roadGrid->addWidget(lanButton_, 1, 0);
  roadGrid->addWidget(usbButton_, 2, 0);
  // Two groups: the road and the RS232 instrument type.
  auto* roadGroup = new QButtonGroup(this);
  for (QRadioButton* r : {rs232Button_, lanButton_, usbButton_}) roadGroup->addButton(r);
  auto* typeGroup = new QButtonGroup(this);
  typeGroup->addButton(tivaButton_);
  typeGroup->addButton(otherButton_);
  column->addWidget(roads);

  auto* settings = new QHBoxLayout;
  QPushButton* rs232Settings = Button(this, 32852, "Ajustes RS232...");
  QPushButton* lanSettings = Button(this, 4459, "Ajustes LAN...");
  settings->addWidget(rs232Settings);
  settings->addWidget(lanSettings);
  column->addLayout(settings);
  column->addLayout(OkCancelRow(this, Qs("OK"), Qs("Cancelar")));
  layout->addLayout(column);

  connect(rs232Button_, &QRadioButton::clicked, this, [this] { Choose(kRs232); });
  connect(lanButton_, &QRadioButton::clicked, this, [this] { Choose(kLan); });
  connect(usbButton_, &QRadioButton::clicked, this, [this] { Choose(kUsb); });
  // setChecked on the RS232 button does not emit clicked, so Choose does not run here. Nothing is
  // lost by that: the type buttons are enabled only while Choose has RS232 selected.
  connect(tivaButton_, &QRadioButton::clicked, this, [this] {
    m_bTiva = 1;
    m_bOther = 0;
    rs232Button_->setChecked(true);
  });
  connect(otherButton_, &QRadioButton::clicked, this, [this] {
    m_bTiva = 0;
    m_bOther = 1;
    rs232Button_->setChecked(true);
  });
  connect(rs232Settings, &QPushButton::clicked, this, [this] { OnRs232Settings(); });
  connect(lanSettings, &QPushButton::clicked, this, [this] { OnLanSettings(); });
}

// m_bLan from here counts only when there is no application object at opening; otherwise
// OnInitDialog reads the LAN and USB flags from the application itself.
void CConnectDlg::FromApp(const AppServices& app) {
  m_strHost = app.m_strActiveHost;
  m_strPort = app.m_strActivePort;
  m_bLan = app.m_bTcpActive ? 1 : 0;
  CopySerialSettings(app, *this);
}

bool CConnectDlg::OnInitDialog() {
  AppServices* app = iui::App();
  usbButton_->setEnabled(usbOffered_);
  if (!usbOffered_ && app) app->m_bUsbActive = false;
  const bool lan = app ? app->m_bTcpActive : m_bLan != 0;
  const bool usb = app && app->m_bUsbActive && usbOffered_;
  // The instrument type keeps its choice; it is offered only for RS232.
  tivaButton_->setChecked(m_bTiva != 0 || m_bOther == 0);
  // Of the flag pairs, only Tiva 0 with Other 1 gives Other; 0 and 0, as well as 1 and 1, give
  // Tiva.
  otherButton_->setChecked(m_bTiva == 0 && m_bOther != 0);
  // LAN comes before USB if both are marked, and RS232 is what remains. Choose also sets the road
  // flags, so OnOK finds them right even if the user clicks nothing.
  Choose(lan ? kLan : usb ? kUsb : kRs232);
  return true;
}

// The one place where the road changes: it sets exactly one of the three flags, checks the
// matching button and offers the types only for RS232. The clicked handlers can call it without a
// loop, because setChecked emits no clicked.
void CConnectDlg::Choose(Road road) {
  m_bRs232 = road == kRs232;
  m_bLan = road == kLan;
  m_bUsb = road == kUsb;
  (road == kRs232 ? rs232Button_ : road == kLan ? lanButton_ : usbButton_)->setChecked(true);
  const bool typeOffered = road == kRs232;
  tivaButton_->setEnabled(typeOffered);
  otherButton_->setEnabled(typeOffered);
}

void CConnectDlg::OnLanSettings() {
  // The members are overwritten before each opening, since an earlier attempt that was cancelled
  // may have left another host in lan_.
  lan_.m_strHost = m_strHost;
  lan_.m_strPort = m_strPort;
  if (lan_.DoModal() != otdr::ui::IDOK) return;
  m_strHost = lan_.m_strHost;
  m_strPort = lan_.m_strPort;
}

void CConnectDlg::OnRs232Settings() {
  // Needed before each opening: the letter buttons change rs232_ at the click, so after a cancel
  // it may hold letters that were not accepted.
  rs232_.m_nComPort = m_nComPort;
  rs232_.m_strSerialDevice = m_strSerialDevice;
  rs232_.m_nConnectBaud = m_nConnectBaud;
  rs232_.m_nTransferBaud = m_nTransferBaud;
  rs232_.m_cParity = m_cParity;
  rs232_.m_cHandshake = m_cHandshake;
  if (rs232_.DoModal() != otdr::ui::IDOK) return;
  m_nComPort = rs232_.m_nComPort;
  m_strSerialDevice = rs232_.m_strSerialDevice;
  m_nConnectBaud = rs232_.m_nConnectBaud;
  m_nTransferBaud = rs232_.m_nTransferBaud;
  m_cParity = rs232_.m_cParity;
  m_cHandshake = rs232_.m_cHandshake;
  // The RS232 dialog has no controls for these, so accepting it sets 8 data bits and 1 stop bit;
  // cancelling leaves the values as they were.
  m_nDataBits = 8;
  m_nStopBits = 1;
}

void CConnectDlg::OnOK() {
  // Read from the buttons rather than the flags, since the default type that OnInitDialog checks
  // does not set m_bTiva.
  m_bTiva = tivaButton_->isChecked() ? 1 : 0;
  m_bOther = otherButton_->isChecked() ? 1 : 0;
  bool connect = false;
  if (AppServices* app = iui::App()) {
    if (m_bRs232) {
      // Each branch leaves one road active at most and stores only its own settings: the serial
      // one does not touch the host and port, and the other two do not touch the serial values.
      app->m_bTcpActive = app->m_bUsbActive = false;
      CopySerialSettings(*this, *app);
      connect = m_bTiva != 0;
    } else if (m_bLan) {
      app->m_bTcpActive = true;
      app->m_bUsbActive = false;
      app->m_strActiveHost = m_strHost;
      app->m_strActivePort = m_strPort;
      connect = true;
    } else if (m_bUsb) {
      app->m_bUsbActive = true;
      app->m_bTcpActive = false;
      connect = true;
    }
    app->WriteConnectionSettings();
  }
  // Without an application object nothing is stored and no command is sent, yet the dialog still
  // ends with IDOK.
  EndDialog(otdr::ui::IDOK);
  // RS232 with another instrument type stores the settings only.
  if (connect)
    if (MainWindow* frame = iui::Frame())
      otdr::ui::SendMessage(frame->hwnd(), otdr::ui::WM_COMMAND, cmd::kConnectToggle, 0);
}

// ---- USB device selection (837) ------------------------------------------------------------

CUsbDeviceSelectDlg::CUsbDeviceSelectDlg(QWidget* parent) : Dialog(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(WithId(new QLabel(this), 1115));
  layout->addWidget(WithId(new QLabel(this), 1116));
  number_ = WithId(new QLineEdit(this), 1117);
  layout->addWidget(number_);
  layout->addLayout(OkCancelRow(this, Qs("OK"), Qs("Cancel")));
}

// Must be called before DoModal: OnInitDialog shows the limits and OnOK checks against them.
void CUsbDeviceSelectDlg::SetRange(int lowest, int highest) {
  m_nLowest = lowest;
  m_nHighest = highest;
}

bool CUsbDeviceSelectDlg::OnInitDialog() {
  DlgItem<QLabel>(this, 1116)->setText(
      Qs(LoadStr(61221) + Format("%d", m_nLowest) + " - " + Format("%d", m_nHighest) + ":"));
  setWindowTitle(Qs(LoadStr(61222)));
  DlgItem<QLabel>(this, 1115)->setText(Qs(LoadStr(61223)));
  number_->setText(QString::number(m_nChosen));
  return true;
}

void CUsbDeviceSelectDlg::OnOK() {
  bool number = false;
  const uint value = number_->text().trimmed().toUInt(&number);
  // The limits are compared as unsigned numbers, so they must not be negative: a lowest of -1
  // would turn into the largest value and refuse nearly every entry. A typed minus sign already
  // fails in toUInt.
  if (!number || value < static_cast<uint>(m_nLowest) || value > static_cast<uint>(m_nHighest)) {
    // The framework's range refusal.
    MessageBoxText(Format(LoadStr(61714).c_str(), m_nLowest, m_nHighest), "", MB_OK | MB_ICONEXCLAMATION);
    number_->setFocus();
    number_->selectAll();
    return;
  }
  m_nChosen = static_cast<int>(value);
  EndDialog(otdr::ui::IDOK);
}

void InstallUsbDeviceChooser() {
  // The chooser captures nothing and builds a fresh dialog for each question, with the main frame
  // of that moment as its parent.
  g_otdrConnection.SetUsbDeviceChooser([](int lowest, int highest, int* chosen) {
    CUsbDeviceSelectDlg dialog(iui::Frame());
    dialog.SetRange(lowest, highest);
    // On cancel the chosen number is left untouched, so the caller has to go by the returned
    // false.
    if (dialog.DoModal() != otdr::ui::IDOK) return false;
    *chosen = dialog.Chosen();
    return true;
  });
}

}  // namespace kalviro
