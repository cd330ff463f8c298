// The program's one connection to an instrument: serial links through the instrument library
// (Portanel), USB and LAN links through the program's own link layer. Every operation on a
// closed connection returns -1 (the kind tests 0); on an open one it returns the road's
// status (0 success, negative failure). Texts are zero-terminated Windows-1252 bytes.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "instrument/link/OtdrLink.h"
#include "portanel.h"

namespace kalviro {

// What the measurement control reads of the instrument's measurement parameters.
struct OtdrInstrumentParameters {
  int32_t start = 0;           // mm
  int32_t end = 0;             // mm
  uint16_t pulseWidth = 0;     // ns
  uint16_t wavelength = 0;     // nm
  int32_t refractiveIndex = 0; // x 100,000
  int32_t scatterCoefficient = 0;
  int32_t reflectiveThreshold = 0;
  int32_t nonReflectiveThreshold = 0;
  int32_t frontConnectorThreshold = 0;
  int32_t endThreshold = 0;
  uint16_t averaging = 0;
  uint16_t pointCount = 0;
  uint16_t measurementMode = 0;
  uint8_t averagingMode = 0;
  uint8_t optimisationMode = 0;
};

// Asks the user which of several USB instruments to open: a number from lowest to highest,
// false when cancelled. The connection dialogs install one; without it the choice is cancelled.
using UsbDeviceChooser = std::function<bool(int lowest, int highest, int* chosen)>;

// Modifier bits of SendKey.
enum : uint32_t { kKeyShift = 1, kKeyControl = 2, kKeyCapsLock = 4, kKeyNumLock = 8 };

// The line speed a kept setting stands for: the settings keep 115200 baud as the code 65315.
inline int32_t LineSpeed(int32_t baud) { return baud == 65315 ? 115200 : baud; }

class COtdrConnection {
 public:
  static constexpr uint32_t kTextCapacity = 256;
  // CheckAlive's tries and the pause after a try without an answer.
  static constexpr int32_t kAliveTries = 3;
  static constexpr int32_t kAliveWaitMs = 1000;
  static constexpr uint32_t kMaxSendFileBytes = 524288;
  static constexpr uint32_t kSerialSettingsBytes = 2048000;

  // ---- Opening and closing ----
  int32_t OpenSerial(int32_t portIndex, int32_t connectBaud, int32_t transferBaud, char parity,
                     int32_t dataBits, int32_t stopBits, char handshake, int32_t* status,
                     char* text, uint32_t textCapacity = kTextCapacity);
  int32_t OpenUsb(uint32_t vendorId, uint32_t productId, int32_t* status, char* text,
                  uint32_t textCapacity = kTextCapacity);
  int32_t OpenTcp(const char* host, const char* port, int32_t* status, char* text,
                  uint32_t textCapacity = kTextCapacity);
  int32_t Close(int32_t switchBack);
  int32_t FreeIdlePort();

  // ---- Queries ----
  int32_t IsOpen() const;
  int32_t IsBusy() const;
  int32_t IsTivaOtdr();
  int32_t IsTivaFbl();
  int32_t IsPelorinMF();
  int32_t IsDeviceReady(const char* device);
  int32_t IsFirmwareAtLeast(double version);
  int32_t IsMeasurementComplete();
  int32_t CheckAlive();
  // The link as the user knows it: the serial device (or "COMn" without one), "USB", or
  // "TCP host:port"; empty while nothing was opened.
  const std::string& LinkName() const { return m_linkName; }
  // The device a serial port index stands for (a USB adapter, a pseudo-terminal).
  void SetSerialDevice(int32_t portIndex, const std::string& device);
  // One try of CheckAlive: 1 when the instrument answers *OPC? (on USB and LAN asked once,
  // without the request's further attempts), else 0.
  int32_t CheckAliveOnce();
  int32_t GetNumberOfTracePoints();
  int32_t GetStorageDeviceList(char* text, uint32_t* length);
  int32_t GetStorageDevice(char* text, uint32_t capacity = kTextCapacity);
  int32_t GetCurrentDirectory(char* text, uint32_t capacity = kTextCapacity);
  int32_t GetDirectoryList(char* text, uint32_t* length);
  int32_t GetPulseWidthLimits(uint16_t* lower, uint16_t* upper);
  int32_t GetParameters(OtdrInstrumentParameters* out);
  int32_t GetLatestSystemError(char* text, int32_t* number, uint32_t capacity = kTextCapacity);
  int32_t GetFreeSpace(int32_t* freeBytes, int32_t* totalBytes);
  int32_t CheckWavelength(const char* wavelength, int32_t refresh);
  // Fills at most capacity - 1 wavelengths and a closing 0.
  int32_t GetAvailableWavelengths(int32_t* wavelengths, uint32_t capacity = 8);

  // ---- Commands ----
  int32_t StartMeasurement();
  int32_t StopMeasurement();
  int32_t SetPulseWidth(uint16_t ns);
  int32_t SetAveragingTime(uint16_t value);
  int32_t SetDate(uint16_t year, uint16_t month, uint16_t day);
  int32_t SetTime(uint16_t hour, uint16_t minute, uint16_t second);
  int32_t RenameCurrentTrace(const char* name);
  int32_t ReadTraceData(uint16_t* count, uint16_t start, uint16_t step, uint16_t* samples);
  int32_t ResetInstrument();

  // ---- Storage and files ----
  int32_t SetStorageDevice(const char* device);
  int32_t SetCurrentDirectory(const char* folder);
  // Makes the instrument's current folder the slash path ("/A/B") on the current device:
  // the whole path in one command where it fits, else one level at a time from the current
  // folder. 0 only when the instrument then reports that folder; otherwise the status of
  // the step that failed, or -1 when the instrument stayed elsewhere (it refused a step).
  int32_t EnterFolder(const std::string& path);
  int32_t MakeDirectory(const char* folder);
  int32_t DeleteFile(const char* name);
  // An empty instrument name fetches the current trace (USB and LAN).
  int32_t GetFile(const char* name, const char* localPath);
  int32_t SendFile(const char* localPath, const char* name);
  int32_t SendSettings(const char* localPath);
  int32_t ReceiveSettings(const char* localPath);

  // ---- Keyboard mode and space (handheld OTDR on a serial link) ----
  int32_t BeginKeyboardMode();
  int32_t EndKeyboardMode();
  int32_t SendKey(uint32_t virtualKey, uint32_t repeat, uint32_t flags, uint32_t modifiers,
                  const char* terminalType);
  int32_t ReclaimSpace();

  void SetUsbDeviceChooser(UsbDeviceChooser chooser) { m_chooser = std::move(chooser); }

  // Fields other parts of the program read directly.
  OtdrPortSettings m_portSettings{};
  OTDRCOMHANDLE m_hComDev = 0;
  OtdrLink* m_pLink = nullptr;
  int32_t m_bViaLink = 0;
  int32_t m_nKind = 0;

 private:
  void DropLink();
  // Registers the serial port, opens its line at the connect (selector 0) or transfer speed
  // (1) and identifies the instrument into name; the identification's status. Any failure
  // releases the handle.
  int16_t OpenAndIdentify(const char* portName, uint32_t selector, char parity, int32_t dataBits,
                          int32_t stopBits, char handshake, uint32_t connectBaud, uint32_t transferBaud,
                          char* name, uint32_t nameCapacity);
  // The text, kind and status of a link that opened and identified.
  void LinkOpened(const char* road, int32_t* status, char* text, uint32_t textCapacity);
  bool NewSerialFirmware();
  int32_t SendText(const std::string& text);

  UsbDeviceChooser m_chooser;
  std::string m_linkName;
  int32_t m_serialDeviceIndex = -1;
  std::string m_serialDevice;
};

extern COtdrConnection g_otdrConnection;

// The text of a string id this subsystem shows.
const std::string& InstrumentText(int id);

// The bytes a VT100 terminal sends for one key press; empty for a key that sends nothing.
// oldFirmware: before 2.8, where '#' ends the keyboard mode.
std::string TranslateKey(uint32_t virtualKey, uint32_t modifiers, bool oldFirmware);

} // namespace kalviro
