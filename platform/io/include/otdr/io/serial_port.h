#pragma once
// A serial port on a termios device (a real UART, a USB adapter or a pseudo-terminal).
// Every operation returns 0 or a non-negative count on success and a negative layer code
// on failure, and keeps the last failure in status(). Reads and writes never block:
// waiting routines poll with the idle function of the clock (clock.h).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace otdr::io {

namespace comm {
constexpr int kOk = 0;
constexpr int kSystemError = -1;
constexpr int kInvalidPort = -2;       // not a terminal device
constexpr int kPortInUse = -3;         // held by another program, or access denied
constexpr int kNoMemory = -5;
constexpr int kNothingReceived = -8;   // nothing within the time-out
constexpr int kOutputFull = -9;        // output queue full, not everything written
constexpr int kPortNotPresent = -14;   // no such device
constexpr int kNotSupported = -24;
constexpr int kBadBaud = -25;
constexpr int kBadParity = -26;
constexpr int kBadWordLength = -27;
constexpr int kBadStopBits = -28;
constexpr int kHandshakeBlocked = -36;  // treated like kOutputFull

// Modem status bits.
constexpr int kCts = 0x10;
constexpr int kDsr = 0x20;
constexpr int kRing = 0x40;
constexpr int kCarrier = 0x80;

constexpr int32_t kMaxBaud = 115200;
}  // namespace comm

// Queue sizes for the next open (default 1050 each); bound the room a write may fill.
void setQueueSizes(int32_t input, int32_t output);

// Speeds a line can be set to, ascending (termios has no 14400 or 28800).
const std::vector<int32_t>& serialSpeeds();
bool isSerialSpeed(int32_t baud);

// A serial device of this machine as a user picks it: USB adapters by their stable names
// in <devRoot>/serial/by-id where present, else by their kernel names (ttyUSB*, ttyACM*).
struct SerialDevice {
  std::string path;    // what to open: the stable name when there is one
  std::string target;  // the kernel device it leads to (same as path without a stable name)
  std::string label;   // "usb-FTDI_FT232R_A1-if00-port0 (ttyUSB0)"
};
std::vector<SerialDevice> listSerialDevices(const std::string& devRoot = "/dev");

// Why a device cannot be used, found before an open so the user can be told.
enum class SerialDeviceProblem { kNone, kAbsent, kNoPermission, kNotATerminal, kInUse };
SerialDeviceProblem diagnoseSerialDevice(const std::string& path);

class SerialPort {
 public:
  // Opens the device for exclusive use and applies the line settings. On failure returns
  // null and stores the layer code in *status (kPortInUse when another holder has it).
  static std::unique_ptr<SerialPort> open(const std::string& device, int32_t baud, char parity,
                                          int dataBits, int stopBits, int* status);
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  int status() const { return status_; }
  const std::string& device() const { return device_; }

  // Line settings: baud up to 115200, parity letter E/M/N/O/S (either case), 5..8 data
  // bits, 1 or 2 stop bits.
  int setLine(int32_t baud, char parity, int dataBits, int stopBits);
  int setXonXoff(bool on);  // software handshake with characters 17 and 19
  int setRtsCts(bool on);   // hardware handshake
  int setDtr(bool on);
  int setRts(bool on);

  int txCount();  // bytes still queued for output
  int txFree();   // room left in the output queue
  int rxCount();  // bytes waiting to be read

  int write(const uint8_t* bytes, int length);  // count taken, or kOutputFull when not all fit
  int writeChar(uint8_t c);
  int read(uint8_t* buffer, int length);  // count read, or kNothingReceived
  int readChar();                         // 0..255, or kNothingReceived
  int purgeTx();
  // Low byte: kCts, kDsr, kRing, kCarrier. A device without modem lines (a pseudo-terminal)
  // reports CTS and DSR present.
  int modemStatus();
  int close();

  // Waiting routines; ms < 0 means no limit.
  int writeBuffer(const uint8_t* bytes, int length, int64_t ms);
  int putChar(uint8_t c, int64_t ms);
  int getChar(int64_t ms);  // 0..255, kNothingReceived, or a negative idle result
  int drainInput();
  bool isInputEmpty();
  bool isDsrSet();

 private:
  SerialPort(int fd, std::string device, int32_t outQueue);
  int fail(int code);
  int applyLine(int32_t baud, char parity, int dataBits, int stopBits);

  int fd_;
  std::string device_;
  int32_t outQueue_;
  int status_ = 0;
  int lastCount_ = 0;
};

}  // namespace otdr::io
