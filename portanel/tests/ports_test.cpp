/*
 * Checks how handles, port records and device paths work together, with pseudo-terminals in place
 * of serial lines. A test maps a COM number to a terminal's path, initialises handles by name, and
 * then opens, closes and frees them while watching status codes, the line's speed and the bytes
 * written to it. Handles of one serial port share a record, and some tests read that internal
 * state directly through Library::get(). The library is one object for the whole process, so
 * whatever a test registers must be undone at its end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "otdr/io/serial_port.h"
#include "portanel.h"
#include "pty_helper.h"
#include "state.h"

using namespace portanel;

namespace {

class PortanelPorts : public ::testing::Test {
 protected:
  // Handles go first and the mappings after them: freeing a port that was opened and closed opens
  // its line again, which must still find the mapped device.
  void TearDown() override {
    EXPECT_EQ(OTDRCOMFreeAllPorts(), 0);
    for (uint32_t n = 1; n <= 12; ++n) OTDRCOMSetPortDevice(n, nullptr);
  }
  OTDRCOMHANDLE init(const char* name, int16_t expected = 0) {
    // Starts at 1, which no test expects, so a call that leaves the status unset fails.
    int16_t st = 1;
    OTDRCOMHANDLE h = OTDRCOMInitPort(&st, name, 0, nullptr, nullptr);
    EXPECT_EQ(st, expected) << name;
    return h;
  }
  // The selector picks the speed for opening: 0 takes the connect rate, 1 the transfer rate.
  static OtdrPortSettings settings(uint32_t connect = 19200, uint32_t transfer = 57600, uint32_t selector = 0) {
    return OtdrPortSettings{'N', 'R', 1, 8, 15000, connect, transfer, selector};
  }
  // The result of find() is used unchecked here and in record(), so both need a live handle.
  static uint16_t sequence(OTDRCOMHANDLE h) { return Library::get().find(h)->sequence; }
  static const PortRecord* record(OTDRCOMHANDLE h) { return Library::get().find(h)->record.get(); }

  // Outlive the handles, which are freed in TearDown.
  TestPty pty;
  TestPty other;
};

}  // namespace

// Case does not matter, a device path is accepted as a name, and the 15 characters of
// "COM123456789012" are too many. "COMX" passes although it has no number; that is noticed only
// when the port is opened.
TEST_F(PortanelPorts, NamesAreChecked) {
  const struct {
    const char* name;
    bool ok;
  } cases[] = {{"COM1", true},     {"com2", true},       {"/dev/ttyUSB0", true}, {"COM", false},
               {"LPT1", false},    {"COM123456789012", false}, {"", false},    {"COMX", true}};
  for (const auto& c : cases) {
    int16_t st = 1;
    OTDRCOMHANDLE h = OTDRCOMInitPort(&st, c.name, 0, nullptr, nullptr);
    EXPECT_EQ(h != 0, c.ok) << c.name;
    EXPECT_EQ(st, c.ok ? 0 : -101) << c.name;
  }
  int16_t st = 1;
  EXPECT_EQ(OTDRCOMInitPort(&st, nullptr, 0, nullptr, nullptr), 0u);
  EXPECT_EQ(st, -101);
  // A name that names no port number opens nothing: the library cannot detect a port.
  OTDRCOMHANDLE h = init("COMX");
  OtdrPortSettings s = settings();
  EXPECT_EQ(OTDRCOMOpenPort(h, &s), -253);
}

TEST_F(PortanelPorts, FreshSerialSettingsAndSocketRefusal) {
  OTDRCOMHANDLE h = init("COM5");
  OtdrPortSettings s{};
  ASSERT_EQ(OTDRCOMGetPortSettings(h, &s), 0);
  EXPECT_EQ(s.Parity, 'N');
  EXPECT_EQ(s.Handshake, 'R');
  EXPECT_EQ(s.StopBits, 1);
  EXPECT_EQ(s.DataBits, 8);
  // A fresh record has a timeout of 0, unlike the 15000 that settings() fills in.
  EXPECT_EQ(s.TimeOut, 0);
  EXPECT_EQ(s.ConnectBaud, 19200u);
  EXPECT_EQ(s.TransferBaud, 57600u);
  EXPECT_EQ(s.BaudSelector, 0u);

  int16_t st = 1;
  OTDRCOMHANDLE sock = OTDRCOMInitPort(&st, "COM5", 1, "127.0.0.1", "7001");
  ASSERT_NE(sock, 0u);
  EXPECT_NE(record(sock), record(h));  // a socket gets a record of its own
  OtdrPortSettings got{};
  EXPECT_EQ(OTDRCOMGetPortSettings(sock, &got), -255);
  EXPECT_EQ(got.TransferBaud, 57600u);  // copied all the same
  EXPECT_EQ(OTDRCOMSetupPort(sock, settings(9600)), -255);
  EXPECT_EQ(OTDRCOMUseDSR(sock, 0), -255);
  // A socket needs a port name too; the address alone is not enough.
  EXPECT_EQ(OTDRCOMInitPort(&st, "", 1, "127.0.0.1", "7001"), 0u);
  EXPECT_EQ(st, -101);
}

TEST_F(PortanelPorts, HandlesOfOnePortShareItAndOnlyTheOpenerCloses) {
  ASSERT_EQ(OTDRCOMSetPortDevice(2, pty.path.c_str()), 0);
  OTDRCOMHANDLE first = init("COM2");
  OTDRCOMHANDLE second = init("com2");
  ASSERT_NE(first, second);
  EXPECT_EQ(record(first), record(second));
  EXPECT_EQ(sequence(first), 1);
  EXPECT_EQ(sequence(second), 2);

  OtdrPortSettings s = settings();
  ASSERT_EQ(OTDRCOMOpenPort(first, &s), 0);
  // Opening sends two empty lines. Draining them also leaves the terminal empty for later checks.
  EXPECT_EQ(pty.drain(), "\r\n\r\n");
  EXPECT_EQ(OTDRCOMIsPortOpen(second), 1);
  // Closing through a handle that did not open the port reports success but leaves the line open.
  EXPECT_EQ(OTDRCOMClosePort(second), 0);
  EXPECT_EQ(OTDRCOMIsPortOpen(first), 1) << "the second handle must not close the first one's port";

  int status = 0;
  // Opening the same path directly, past the library's handles, shows that the line itself is
  // locked while the port is open.
  EXPECT_FALSE(otdr::io::SerialPort::open(pty.path, 19200, 'N', 8, 1, &status));
  EXPECT_EQ(status, otdr::io::comm::kPortInUse);

  EXPECT_EQ(OTDRCOMFreePort(first), 0);
  EXPECT_EQ(OTDRCOMIsPortOpen(second), 1);
  EXPECT_EQ(OTDRCOMFreePort(second), 0);  // the last user closes the line
  EXPECT_TRUE(otdr::io::SerialPort::open(pty.path, 19200, 'N', 8, 1, &status));
}

// "COM1" is the beginning of "COM10", so names must be compared whole; otherwise both handles
// would share a record and the bytes would reach the wrong terminal.
TEST_F(PortanelPorts, ComTenIsItsOwnPort) {
  OTDRCOMSetPortDevice(1, other.path.c_str());
  OTDRCOMSetPortDevice(10, pty.path.c_str());
  OTDRCOMHANDLE h1 = init("COM1");
  OTDRCOMHANDLE h10 = init("COM10");
  EXPECT_NE(record(h1), record(h10));
  OtdrPortSettings s = settings();
  ASSERT_EQ(OTDRCOMOpenPort(h10, &s), 0);
  EXPECT_EQ(pty.drain(), "\r\n\r\n");
  EXPECT_EQ(other.drain(), "");
}

TEST_F(PortanelPorts, OpenWritesTheStatusLineFromTheCallersSettings) {
  OTDRCOMSetPortDevice(1, pty.path.c_str());
  OTDRCOMHANDLE h = init("COM1");
  OtdrPortSettings s = settings(19200, 57600, 1);
  // The same settings go to both calls because they serve different ends: the line takes its speed
  // from the setup, the status text its figures from the settings passed to open.
  ASSERT_EQ(OTDRCOMSetupPort(h, s), 0);
  ASSERT_EQ(OTDRCOMOpenPort(h, &s), 0);
  EXPECT_STREQ(OTDRCOMStatusMessage(h), "COM1 open at 57600:N,8,1.");
  EXPECT_EQ(pty.speed(), B57600);
  ASSERT_EQ(OTDRCOMClosePort(h), 0);
  EXPECT_STREQ(OTDRCOMStatusMessage(h), "COM1 closed.");
  EXPECT_EQ(OTDRCOMOpenPort(h, nullptr), -101);
  EXPECT_STREQ(OTDRCOMStatusMessage(h), "The supplied i/o port name is invalid.");
}

TEST_F(PortanelPorts, SpeedsAtOpen) {
  OTDRCOMSetPortDevice(1, pty.path.c_str());
  OTDRCOMHANDLE h = init("COM1");
  // Selector 1 picks the transfer rate of 65315. The settings passed to open below say 19200 and
  // do not change the speed.
  ASSERT_EQ(OTDRCOMSetupPort(h, settings(19200, 65315, 1)), 0);
  OtdrPortSettings s = settings();
  ASSERT_EQ(OTDRCOMOpenPort(h, &s), 0);
  EXPECT_EQ(pty.speed(), B115200) << "65315 is opened as 115200";
  ASSERT_EQ(OTDRCOMClosePort(h), 0);

  // Setups after the first open reach the line only through a baud switch or a reset.
  ASSERT_EQ(OTDRCOMSetupPort(h, settings(9600, 9600, 0)), 0);
  ASSERT_EQ(OTDRCOMOpenPort(h, &s), 0);
  EXPECT_EQ(pty.speed(), B115200);
  ASSERT_EQ(OTDRCOMClosePort(h), 0);

  // Setup accepts an impossible rate without complaint; the error comes from the next open.
  ASSERT_EQ(OTDRCOMSetupPort(h, settings(0xFFFFFFFFu, 57600, 0)), 0);
  EXPECT_EQ(OTDRCOMOpenPort(h, &s), -253);
}

// Two COM numbers lead to one terminal, so there are two separate records and the conflict appears
// at the device, not in the library's table.
TEST_F(PortanelPorts, APortHeldElsewhereCannotBeOpened) {
  OTDRCOMSetPortDevice(3, pty.path.c_str());
  OTDRCOMSetPortDevice(4, pty.path.c_str());
  OTDRCOMHANDLE a = init("COM3");
  OTDRCOMHANDLE b = init("COM4");
  OtdrPortSettings s = settings();
  ASSERT_EQ(OTDRCOMOpenPort(a, &s), 0);
  EXPECT_EQ(OTDRCOMOpenPort(b, &s), -102);
  EXPECT_STREQ(OTDRCOMStatusMessage(b),
               "Unable to open the i/o port. Check if it is in use by another device or application.");
  EXPECT_EQ(OTDRCOMClosePort(a), 0);
  EXPECT_EQ(OTDRCOMOpenPort(b, &s), 0);
  // COM3 was opened and closed before, so freeing its last handle tries to open the line again,
  // which COM4 now holds.
  EXPECT_EQ(OTDRCOMFreePort(a), -107) << "the last user cannot reopen a line another holds";
  EXPECT_EQ(OTDRCOMClosePort(b), 0);
}

TEST_F(PortanelPorts, FreedAndUnknownHandles) {
  OTDRCOMSetPortDevice(1, pty.path.c_str());
  OTDRCOMHANDLE h = init("COM1");
  ASSERT_EQ(OTDRCOMFreePort(h), 0);
  EXPECT_EQ(OTDRCOMFreePort(h), -105);
  EXPECT_STREQ(OTDRCOMStatusMessage(h), "Invalid device handle supplied. Make sure the port has been initialised.");
  OtdrPortSettings s{};
  // A freed handle, zero and a made-up number are treated alike: functions that need the port
  // return -105, while the yes-or-no questions, the sleep and the abort return 0. A sleep that
  // really waited would add 100 seconds for each handle.
  for (OTDRCOMHANDLE bad : {h, 0u, 0xdeadbeefu}) {
    EXPECT_EQ(OTDRCOMGetPortSettings(bad, &s), -105);
    EXPECT_EQ(OTDRCOMOpenPort(bad, &s), -105);
    EXPECT_EQ(OTDRCOMIsPortOpen(bad), 0);
    EXPECT_EQ(OTDRCOMIsPortBusy(bad), 0);
    EXPECT_EQ(OTDRCOMIsThisDeviceATivaOTDR(bad), 0);
    EXPECT_EQ(OTDRCOMIsDeviceReady(bad, "INTERNAL"), 0);
    EXPECT_EQ(OTDRCOMSleepMilliseconds(bad, 100000), 0);
    EXPECT_EQ(OTDRCOMAbortComm(bad), 0);
  }
  OTDRCOMHANDLE again = init("COM1");
  EXPECT_NE(again, h) << "a freed handle's id is never given out again";
}

TEST_F(PortanelPorts, TablesHaveTheirLimits) {
  OTDRCOMSetPortDevice(1, pty.path.c_str());
  // All 32 handles share the one record of COM1, so the limit met by the next call is that of
  // handles.
  for (int i = 0; i < 32; ++i) ASSERT_NE(init("COM1"), 0u) << i;
  int16_t st = 0;
  EXPECT_EQ(OTDRCOMInitPort(&st, "COM1", 0, nullptr, nullptr), 0u);
  EXPECT_EQ(st, -103);
  ASSERT_EQ(OTDRCOMFreeAllPorts(), 0);

  // Each socket gets its own record, so this fills 32 records as well, even under one name. It
  // also needs the places that the call above released.
  for (int i = 0; i < 32; ++i) ASSERT_NE(OTDRCOMInitPort(&st, "COM9", 1, "127.0.0.1", "9"), 0u);
  EXPECT_EQ(OTDRCOMFreeAllPorts(), 0);
  EXPECT_EQ(OTDRCOMFreeAllPorts(), 0);  // none left
}

TEST_F(PortanelPorts, FreeingAPortThatCannotBeReopenedStillReleasesTheHandle) {
  OTDRCOMSetPortDevice(7, pty.path.c_str());
  OTDRCOMHANDLE h = init("COM7");
  OtdrPortSettings s = settings();
  ASSERT_EQ(OTDRCOMOpenPort(h, &s), 0);
  ASSERT_EQ(OTDRCOMClosePort(h), 0);
  // The path changes while the port is closed, so the opening that goes with the last free fails
  // with -107. The second free then gives -105, which proves the handle is gone.
  OTDRCOMSetPortDevice(7, "/dev/otdr-no-such-port");
  EXPECT_EQ(OTDRCOMFreePort(h), -107);
  EXPECT_EQ(OTDRCOMFreePort(h), -105);
}

// Without an earlier open there is nothing to reopen, so the bad path is not noticed and the
// result is 0.
TEST_F(PortanelPorts, FreeingAPortNeverOpenedTouchesNoDevice) {
  OTDRCOMSetPortDevice(7, "/dev/otdr-no-such-port");
  EXPECT_EQ(OTDRCOMFreePort(init("COM7")), 0);
}

// Port numbers run from 1 to 255 and an overlong path is refused. A null path brings back the
// default, which counts from zero: COM1 is /dev/ttyS0 and COM12 is /dev/ttyS11.
TEST_F(PortanelPorts, DevicePathsAreChecked) {
  EXPECT_EQ(OTDRCOMSetPortDevice(0, "/dev/ttyS0"), -101);
  EXPECT_EQ(OTDRCOMSetPortDevice(256, "/dev/ttyS0"), -101);
  EXPECT_EQ(OTDRCOMSetPortDevice(1, std::string(300, 'x').c_str()), -101);
  EXPECT_EQ(OTDRCOMSetPortDevice(1, "/dev/ttyUSB0"), 0);
  EXPECT_EQ(Library::get().devicePathFor(1), "/dev/ttyUSB0");
  EXPECT_EQ(OTDRCOMSetPortDevice(1, nullptr), 0);
  EXPECT_EQ(Library::get().devicePathFor(1), "/dev/ttyS0");
  EXPECT_EQ(Library::get().devicePathFor(12), "/dev/ttyS11");
}

TEST_F(PortanelPorts, SleepWaitsThroughTheIdleProcedure) {
  OTDRCOMHANDLE h = init("COM6");
  // Static because the procedure is a plain function pointer and cannot capture a local; it is set
  // to 0 separately so that a repeated run starts afresh.
  static int calls;
  calls = 0;
  OTDRCOMSetIdleProc([](void*) -> int32_t { return ++calls; }, nullptr);
  EXPECT_EQ(OTDRCOMSleepMilliseconds(h, 2000), 0);
  // The procedure belongs to the library and not to the handle, so it is taken out before other
  // tests run.
  OTDRCOMSetIdleProc(nullptr, nullptr);
  // A loose bound, since the number of calls depends on how busy the machine is. The procedure
  // returns a growing non-zero value, which does not end the sleep.
  EXPECT_GT(calls, 2);
}
