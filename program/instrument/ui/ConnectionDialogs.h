// The dialogs that choose how and with which settings the program connects to an instrument:
// the communication settings (124), the connect dialog (798) with its RS232 (836) and LAN
// (835) settings, and the choice among several USB instruments (837). They edit the
// connection settings of the application object; only the connect dialog starts a
// connection, by sending the connect command to the main window.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "otdr/ui/dialogs.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;

namespace kalviro {

class AppServices;

class CConnectionSettingsDlg : public otdr::ui::Dialog {
  Q_OBJECT
 public:
  explicit CConnectionSettingsDlg(QWidget* parent = nullptr);

  char m_cParity = 'N';     // 'N', 'E' or 'O'
  char m_cHandshake = 'R';  // 'R' hardware, 'N' none
  int32_t m_nComPort = 0;   // 0-based; -1 automatic
  std::string m_strSerialDevice;  // the device COM<index + 1> stands for; empty: its own
  int32_t m_nConnectBaud = 19200, m_nTransferBaud = 57600;
  int32_t m_nDataBits = 8, m_nStopBits = 1;
  int32_t m_bTcpIp = 0;
  std::string m_strHost;  // at most 256 characters
  std::string m_strPort;  // at most 6 characters
  std::array<std::string, 5> m_strRecentHosts, m_strRecentPorts;
  std::string m_strComPort = "COMn:", m_strConnectBaud, m_strTransferBaud;

  // Copies the application's settings in and, after OK, back.
  void FromApp(const AppServices& app);
  void ToApp(AppServices& app) const;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  void EnableGroups();
  void CheckLetters();

  QComboBox* port_;
  QComboBox* connectBaud_;
  QComboBox* transferBaud_;
  QComboBox* hosts_;
  QComboBox* ports_;
  QCheckBox* tcp_;
};

// A kept list of five recent texts: a text already kept changes nothing; otherwise it goes
// into the first empty entry, or the entries move down (the last is dropped) and it becomes
// the first.
void AddRecentEntry(std::array<std::string, 5>& list, const std::string& text);

class CTcpIpSettingsDlg : public otdr::ui::Dialog {
  Q_OBJECT
 public:
  explicit CTcpIpSettingsDlg(QWidget* parent = nullptr);
  int32_t m_bSafeSpeed = 0;  // kept inside the dialog only
  std::string m_strPort, m_strHost;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  QLineEdit* host_;
  QLineEdit* port_;
  QCheckBox* safe_;
};

class CRs232SettingsDlg : public otdr::ui::Dialog {
  Q_OBJECT
 public:
  explicit CRs232SettingsDlg(QWidget* parent = nullptr);
  char m_cParity = 'N';
  char m_cHandshake = 'R';
  int32_t m_nComPort = 0;
  std::string m_strSerialDevice;
  int32_t m_nConnectBaud = 19200, m_nTransferBaud = 115200;
  int32_t m_bSafeSpeed = 1;  // kept inside the dialog only
  std::string m_strComPort, m_strConnectBaud, m_strTransferBaud;  // at most 30 characters

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  QComboBox* port_;
  QComboBox* connectBaud_;
  QComboBox* transferBaud_;
  QCheckBox* safe_;
};

class CConnectDlg : public otdr::ui::Dialog {
  Q_OBJECT
 public:
  explicit CConnectDlg(QWidget* parent = nullptr);

  enum Road { kRs232, kLan, kUsb };
  // The application's settings shown (active host and port, LAN flag, serial settings).
  void FromApp(const AppServices& app);
  // Whether this computer offers the USB road; without it a stored USB choice is cleared.
  void SetUsbOffered(bool offered) { usbOffered_ = offered; }

  int32_t m_bRs232 = 0, m_bLan = 0, m_bUsb = 0;
  int32_t m_bTiva = 1, m_bOther = 0;  // the RS232 instrument type
  std::string m_strHost, m_strPort;
  int32_t m_nComPort = 0, m_nDataBits = 8, m_nStopBits = 1;
  std::string m_strSerialDevice;
  int32_t m_nConnectBaud = 19200, m_nTransferBaud = 57600;
  char m_cParity = 'N', m_cHandshake = 'R';


 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  void Choose(Road road);
  void OnLanSettings();
  void OnRs232Settings();

  bool usbOffered_ = true;
  CTcpIpSettingsDlg lan_;
  CRs232SettingsDlg rs232_;
  QRadioButton* rs232Button_;
  QRadioButton* lanButton_;
  QRadioButton* usbButton_;
  QRadioButton* tivaButton_;
  QRadioButton* otherButton_;
};

class CUsbDeviceSelectDlg : public otdr::ui::Dialog {
  Q_OBJECT
 public:
  explicit CUsbDeviceSelectDlg(QWidget* parent = nullptr);
  void SetRange(int lowest, int highest);
  int Chosen() const { return m_nChosen; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  int m_nChosen = 1, m_nLowest = 1, m_nHighest = 127;
  QLineEdit* number_;
};

// Lets the connection object ask which of several USB instruments to open.
void InstallUsbDeviceChooser();

}  // namespace kalviro
