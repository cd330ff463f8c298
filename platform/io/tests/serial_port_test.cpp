/*
 * Exercises opening, line settings, transfer, waiting and device discovery of the serial code
 * without hardware. The fixture makes a new pseudo-terminal pair for each of its tests; SerialPort
 * opens the slave by name while the test reads and writes the master descriptor. Nominal time runs
 * a hundred times faster than real time, so long waits cost little. The time scale and the idle
 * function outlive the fixture object, so TearDown has to put them back. The discovery test needs
 * no terminal and builds a directory of its own that looks like /dev.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "otdr/io/clock.h"
#include "otdr/io/serial_port.h"

using namespace otdr::io;

namespace {

// A pseudo-terminal pair: the test plays the instrument on the master side.
class IoSerialPort : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saved before the first assertion, because TearDown runs even when SetUp fails and would
    // otherwise restore the wrong scale.
    saved_ = timeScale();
    setTimeScale(0.01);
    // O_NONBLOCK lets readMaster poll, and O_NOCTTY keeps the pair from becoming the controlling
    // terminal of the test process.
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    slave_ = ptsname(master_);
    termios tio{};
    tcgetattr(master_, &tio);
    // Raw mode lets bytes pass unchanged; the usual terminal settings would echo input and
    // translate carriage returns.
    cfmakeraw(&tio);
    tcsetattr(master_, TCSANOW, &tio);
  }
  void TearDown() override {
    setIdleFunction(nullptr, nullptr);
    setTimeScale(saved_);
    if (master_ >= 0) close(master_);
  }
  std::unique_ptr<SerialPort> openSlave(int* status) {
    return SerialPort::open(slave_, 19200, 'N', 8, 1, status);
  }
  // Returns what has come up to the first empty read after some data. While nothing has come it
  // tries 50 times, 1 ms of real time apart, and then gives an empty string. Write everything
  // expected before calling it.
  std::string readMaster() {
    std::string s;
    char buf[256];
    for (int i = 0; i < 50; ++i) {
      ssize_t n = read(master_, buf, sizeof buf);
      if (n > 0) s.append(buf, static_cast<size_t>(n));
      else if (!s.empty()) break;
      else usleep(1000);
    }
    return s;
  }

  double saved_ = 1.0;
  int master_ = -1;
  std::string slave_;
};

}  // namespace

TEST_F(IoSerialPort, MovesBytesBothWays) {
  int status = 1;
  auto port = openSlave(&status);
  ASSERT_TRUE(port) << status;
  EXPECT_EQ(status, 0);
  const uint8_t msg[] = {'*', 'I', 'D', 'N', '?', '\r', '\n'};
  EXPECT_EQ(port->writeBuffer(msg, sizeof msg, 1000), 0);
  EXPECT_EQ(port->putChar(0x00, 1000), 0);
  // The length is given because the text ends in a zero byte: seven bytes from writeBuffer and one
  // from putChar make 8.
  EXPECT_EQ(readMaster(), std::string("*IDN?\r\n\0", 8));

  ASSERT_EQ(write(master_, "A\xff", 2), 2);
  EXPECT_EQ(port->getChar(1000), 'A');
  // The byte has to come back as 255, its unsigned value, and not sign-extended to -1.
  EXPECT_EQ(port->getChar(1000), 0xff);
  EXPECT_EQ(port->getChar(50), comm::kNothingReceived);
}

TEST_F(IoSerialPort, ReadWithNothingWaitingFailsAtOnce) {
  int status;
  auto port = openSlave(&status);
  ASSERT_TRUE(port);
  uint8_t buf[4];
  EXPECT_EQ(port->read(buf, 4), comm::kNothingReceived);
  // No wait at all: a wait would call the idle function at least once.
  static int calls;
  // Static so that the lambda can reach it without a capture; a lambda with captures does not
  // convert to the plain function pointer. The reset keeps repeated runs independent.
  calls = 0;
  setIdleFunction([](void*) { return ++calls, 0; }, nullptr);
  EXPECT_EQ(port->getChar(0), comm::kNothingReceived);
  EXPECT_EQ(calls, 0);
}

// A pseudo-terminal has no modem lines, so the port has to report DSR as set for it.
TEST_F(IoSerialPort, PseudoTerminalCountsAsDsrPresent) {
  int status;
  auto port = openSlave(&status);
  ASSERT_TRUE(port);
  EXPECT_TRUE(port->isDsrSet());
}

TEST_F(IoSerialPort, SecondOpenOfAHeldPortIsRefusedAsInUse) {
  int status;
  auto first = openSlave(&status);
  ASSERT_TRUE(first);
  auto second = openSlave(&status);
  EXPECT_FALSE(second);
  EXPECT_EQ(status, comm::kPortInUse);
  // Destroys the sole owner of the port; the third open then shows that the refusal came from the
  // first holder and not from the second attempt.
  first.reset();
  auto third = openSlave(&status);
  EXPECT_TRUE(third) << "closing must release the port, status " << status;
}

TEST_F(IoSerialPort, LineSettingsAreChecked) {
  int status;
  auto port = openSlave(&status);
  ASSERT_TRUE(port);
  // Each failing row has a single wrong value, so the expected code can come from that value
  // alone. 115201 is one above an accepted speed.
  struct Case {
    int32_t baud;
    char parity;
    int data, stop, expected;
  } cases[] = {
      {115200, 'N', 8, 1, 0},
      {57600, 'n', 8, 1, 0},  // either case
      {9600, 'e', 7, 2, 0},
      {19200, 'O', 8, 1, 0},
      {19200, 'M', 8, 1, 0},
      {19200, 's', 8, 1, 0},
      {115201, 'N', 8, 1, comm::kBadBaud},
      {230400, 'N', 8, 1, comm::kBadBaud},
      {0, 'N', 8, 1, comm::kBadBaud},
      {19200, 'X', 8, 1, comm::kBadParity},
      {19200, 'N', 8, 3, comm::kBadStopBits},
      {19200, 'N', 9, 1, comm::kBadWordLength},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(port->setLine(c.baud, c.parity, c.data, c.stop), c.expected)
        << c.baud << " " << c.parity << " " << c.data << " " << c.stop;
  }
  ASSERT_EQ(port->setLine(57600, 'E', 7, 2), 0);
  termios tio{};
  // The master sees the slave's settings; a pseudo-terminal forces 8 bits without parity.
  ASSERT_EQ(tcgetattr(master_, &tio), 0);
  // Speed and stop bits are therefore the two of the four settings that can be compared here.
  EXPECT_EQ(cfgetospeed(&tio), B57600);
  EXPECT_TRUE(tio.c_cflag & CSTOPB);
}

TEST_F(IoSerialPort, OpenFailuresAreMapped) {
  int status = 0;
  EXPECT_FALSE(SerialPort::open("/dev/otdr-no-such-port", 19200, 'N', 8, 1, &status));
  EXPECT_EQ(status, comm::kPortNotPresent);
  // The path exists and can be opened but is no terminal, which has to be told apart from a
  // missing device.
  EXPECT_FALSE(SerialPort::open("/dev/null", 19200, 'N', 8, 1, &status));
  EXPECT_EQ(status, comm::kInvalidPort);
  EXPECT_FALSE(SerialPort::open(slave_, 250000, 'N', 8, 1, &status));
  EXPECT_EQ(status, comm::kBadBaud);
}

TEST_F(IoSerialPort, WaitingForACharacterCallsTheIdleFunction) {
  int status;
  auto port = openSlave(&status);
  ASSERT_TRUE(port);
  static int calls;
  calls = 0;
  // The first five calls return 0 and let the wait go on; the sixth returns -99, which getChar
  // passes on without calling again.
  setIdleFunction([](void*) { return ++calls > 5 ? -99 : 0; }, nullptr);
  EXPECT_EQ(port->getChar(60000), -99);
  EXPECT_EQ(calls, 6);
}

TEST_F(IoSerialPort, DrainInputDiscardsWaitingBytes) {
  int status;
  auto port = openSlave(&status);
  ASSERT_TRUE(port);
  ASSERT_EQ(write(master_, "garbage", 7), 7);
  // Bytes may take a moment to cross the pair. Without this wait the drain could find nothing and
  // the test would prove nothing.
  for (int i = 0; i < 100 && port->rxCount() < 7; ++i) usleep(1000);
  EXPECT_EQ(port->rxCount(), 7);
  EXPECT_EQ(port->drainInput(), 0);
  EXPECT_TRUE(port->isInputEmpty());
}

TEST(IoSerialSpeeds, OnlySpeedsTheLineTakesAreOffered) {
  const auto& speeds = serialSpeeds();
  ASSERT_FALSE(speeds.empty());
  EXPECT_TRUE(std::is_sorted(speeds.begin(), speeds.end()));
  EXPECT_EQ(speeds.back(), comm::kMaxBaud);
  for (int32_t baud : {9600, 19200, 38400, 57600, 115200}) EXPECT_TRUE(isSerialSpeed(baud)) << baud;
  // 14400 and 28800 have no termios speed constant on Linux, so they are refused although they lie
  // below the maximum.
  for (int32_t baud : {14400, 28800, 0, -1, 230400}) EXPECT_FALSE(isSerialSpeed(baud)) << baud;
}

TEST(IoSerialDevices, StableNamesStandForTheirDevices) {
  namespace fs = std::filesystem;
  // The process id keeps test runs going on at the same time out of each other's directory.
  const fs::path root = fs::temp_directory_path() / ("io-dev-" + std::to_string(getpid()));
  fs::create_directories(root / "serial" / "by-id");
  for (const char* name : {"ttyUSB0", "ttyACM1", "ttyS0", "tty1"}) std::ofstream(root / name) << "";
  // A relative link is resolved from the folder it lies in, so "../../ttyUSB0" leads from
  // serial/by-id back to root. The four files and two links give two entries: ttyUSB0 under its
  // stable name and ttyACM1 under its own.
  fs::create_symlink("../../ttyUSB0", root / "serial" / "by-id" / "usb-FTDI_FT232R_A1-if00-port0");
  fs::create_symlink("../../ttyUSB7", root / "serial" / "by-id" / "usb-gone-if00");  // unplugged
  const auto devices = listSerialDevices(root.string());
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0].path, (root / "serial" / "by-id" / "usb-FTDI_FT232R_A1-if00-port0").string());
  EXPECT_EQ(devices[0].target, (root / "ttyUSB0").string());
  EXPECT_EQ(devices[0].label, "usb-FTDI_FT232R_A1-if00-port0 (ttyUSB0)");
  EXPECT_EQ(devices[1].path, (root / "ttyACM1").string());
  EXPECT_EQ(devices[1].label, "ttyACM1");
  EXPECT_TRUE(listSerialDevices((root / "none").string()).empty());
  fs::remove_all(root);
}

TEST_F(IoSerialPort, ProblemsOfADeviceAreTold) {
  EXPECT_EQ(diagnoseSerialDevice("/dev/otdr-no-such-port"), SerialDeviceProblem::kAbsent);
  EXPECT_EQ(diagnoseSerialDevice(""), SerialDeviceProblem::kAbsent);
  EXPECT_EQ(diagnoseSerialDevice("/dev/null"), SerialDeviceProblem::kNotATerminal);
  EXPECT_EQ(diagnoseSerialDevice(slave_), SerialDeviceProblem::kNone);
  int status;
  auto port = openSlave(&status);
  ASSERT_TRUE(port);
  EXPECT_EQ(diagnoseSerialDevice(slave_), SerialDeviceProblem::kInUse);
  port.reset();
  // A second look at the free device also shows that the earlier diagnoses did not keep it open.
  EXPECT_EQ(diagnoseSerialDevice(slave_), SerialDeviceProblem::kNone);
  if (geteuid() != 0) {  // root may open anything
    const std::string locked = std::filesystem::temp_directory_path() / ("io-locked-" + std::to_string(getpid()));
    std::ofstream(locked) << "";
    // Mode 0 denies the file even to its owner.
    chmod(locked.c_str(), 0);
    EXPECT_EQ(diagnoseSerialDevice(locked), SerialDeviceProblem::kNoPermission);
    std::filesystem::remove(locked);
  }
}
