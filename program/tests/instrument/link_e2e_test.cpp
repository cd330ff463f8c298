// The LAN link and the connection object against the test instrument's mainframe over TCP.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "instrument/OtdrConnection.h"
#include "instrument/link/OtdrLink.h"
#include "ondrix.h"
#include "sim_process.h"

using namespace kalviro;
namespace fs = std::filesystem;

namespace {

// Drives the global connection object over loopback TCP against a simulated mainframe in its own
// process, checking both the results and the exact bytes that arrived there. A test calls Start,
// then Open when it needs a link that is already identified. From there sim.control sets up faults
// or reads instrument values, and sim.take() returns the bytes received since the last take, so
// tests empty it before the stretch they compare. The connection object outlives each test, so
// TearDown has to close it.
class LanLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    local = fs::temp_directory_path() / ("lane2e-" + std::to_string(::getpid()));
    fs::create_directories(local);
  }
  // Closes while the simulator still runs, since closing sends BYE. Tests that stopped the
  // simulator themselves pass through here too, so both calls can come a second time.
  void TearDown() override {
    g_otdrConnection.Close(0);
    sim.stop();
    fs::remove_all(local);
  }

  // ASSERT_TRUE can only stand in a function returning void, which is why the start error is
  // streamed out here instead of being returned.
  void Start(std::vector<std::string> extra = {}) {
    otdrsim::SimProcess::Options o;
    o.kind = "mainframe";
    o.extra = std::move(extra);
    std::string error;
    ASSERT_TRUE(sim.start(o, &error)) << error;
  }
  // Opens the connection object's LAN link and forgets what the opening sent.
  void Open() {
    // Starts at 1 so that the check for 0 proves OpenTcp wrote it.
    int32_t status = 1;
    char text[256];
    ASSERT_EQ(g_otdrConnection.OpenTcp("127.0.0.1", sim.tcpPortText().c_str(), &status, text), 1) << text;
    ASSERT_EQ(status, 0);
    // Borrowed from the connection object for tests that call the Link functions directly; the
    // fixture never frees it.
    link = g_otdrConnection.m_pLink;
    sim.take();
  }
  std::string Path(const char* name) const { return (local / name).string(); }
  // Gives an empty string when the file cannot be opened, so a missing download shows up as a
  // difference in content.
  static std::string Read(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }

  otdrsim::SimProcess sim;
  OtdrLink* link = nullptr;
  fs::path local;
};

TEST_F(LanLinkTest, OpensSelectsTheMainframeAndIdentifies) {
  Start();
  int32_t status = 1;
  char text[256];
  ASSERT_EQ(g_otdrConnection.OpenTcp("127.0.0.1", sim.tcpPortText().c_str(), &status, text), 1);
  EXPECT_EQ(std::string(text), "TCP Opened to DL NRD5000 Netrondel, Mainframe,SN 400001,SW_Rev.:3.20");
  // Two empty lines go first, then the question for the applications, then the selection of
  // application 1; the identity is asked only after that.
  EXPECT_EQ(sim.take(), "\r\n\r\nAPPL?\n\nAPPL1\n\n*IDN?\n");
  EXPECT_EQ(g_otdrConnection.m_nKind, OTDR_KIND_MAINFRAME);
  EXPECT_STREQ(g_otdrConnection.m_pLink->text, "LAN open to 'DL NRD5000 Netrondel(0.00)'");
  EXPECT_EQ(g_otdrConnection.IsOpen(), 1);
  EXPECT_EQ(g_otdrConnection.IsBusy(), 0);
  EXPECT_EQ(g_otdrConnection.Close(0), 1);
  EXPECT_EQ(sim.take(), "BYE\n");
}

TEST_F(LanLinkTest, RoutedCommandsAndErrorChecks) {
  Start();
  Open();
  EXPECT_EQ(g_otdrConnection.SetPulseWidth(100), 0);
  // The clear and the command itself carry the application prefix, while the closing error query
  // goes out without one.
  EXPECT_EQ(sim.take(), "APPL2:*CLS\nAPPL2:PULS:WIDT 100\nSYST:ERR?\n");
  EXPECT_EQ(sim.control("value PULS:WIDT"), "100");
  EXPECT_EQ(g_otdrConnection.SetPulseWidth(1), -1);  // the instrument refuses it
  EXPECT_EQ(LinkSetDate(link, 2024, 6, 1), 0);
  EXPECT_EQ(sim.control("value SYST:DATE"), "2024,6,1");
  EXPECT_EQ(LinkSetTime(link, 8, 9, 10), 0);
  // Empties the record of the date and time commands so that the next comparison begins at
  // StartMeasurement.
  sim.take();
  g_otdrConnection.StartMeasurement();
  EXPECT_EQ(g_otdrConnection.IsMeasurementComplete(), 0);
  EXPECT_EQ(sim.take(), "APPL2:*CLS\nAPPL2:INIT\nSYST:ERR?\n*OPC?\n");
  g_otdrConnection.StopMeasurement();
  EXPECT_EQ(g_otdrConnection.IsMeasurementComplete(), 1);
}

TEST_F(LanLinkTest, RequestRetriedAfterADroppedAnswer) {
  Start();
  Open();
  // One answer is swallowed. The same query must then appear twice in the record, and the caller
  // still gets its value.
  sim.control("drop 1");
  // 2000 is the simulator's point count when Start passes no --points.
  EXPECT_EQ(g_otdrConnection.GetNumberOfTracePoints(), 2000);
  EXPECT_EQ(sim.take(), "APPL2:TRAC:POIN?\nAPPL2:TRAC:POIN?\n");
}

// An answer that comes after its read gave up is not taken for the next query's.
TEST_F(LanLinkTest, LateAnswerIsNotTakenByTheNextQuery) {
  Start();
  Open();
  sim.control("late 15000 1");  // later than the read waits: the request goes again
  EXPECT_EQ(g_otdrConnection.GetNumberOfTracePoints(), 2000);
  // The first query gave up somewhere between 8000 and 15000, so the storage query is still
  // waiting for its slow answer when the abandoned 2000 turns up. The device must nevertheless
  // read FLAS.
  sim.control("late 8000");  // the next answers are slow, but within the read
  char device[32] = {};
  g_otdrConnection.GetStorageDevice(device, sizeof device);
  EXPECT_STREQ(device, "FLAS");
  sim.control("late 0");
  EXPECT_EQ(g_otdrConnection.GetNumberOfTracePoints(), 2000);
  EXPECT_EQ(sim.take(), "APPL2:TRAC:POIN?\nAPPL2:TRAC:POIN?\nAPPL1:MMEM:MSIS?\nAPPL2:TRAC:POIN?\n");
}

TEST_F(LanLinkTest, PendingInputIsDroppedBeforeACommand) {
  Start();
  Open();
  // A complete answer with its end marker: left in the socket, it would make the point query
  // return 77 instead of 2000.
  sim.control("send " + otdrsim::SimProcess::hex("77<END>\n"));  // nobody asked for it
  sim.take();
  usleep(100000);  // a small segment may wait in the sender for the last one's acknowledgement
  EXPECT_EQ(g_otdrConnection.GetNumberOfTracePoints(), 2000);
}

TEST_F(LanLinkTest, StorageFoldersAndFiles) {
  Start();
  Open();
  EXPECT_EQ(g_otdrConnection.SetStorageDevice("PCMC"), 0);
  char device[32] = {};
  g_otdrConnection.GetStorageDevice(device, sizeof device);
  EXPECT_STREQ(device, "PCMC");
  EXPECT_EQ(g_otdrConnection.IsDeviceReady("PCMC"), 1);
  EXPECT_EQ(g_otdrConnection.IsDeviceReady("PCMCIA"), 0);  // not a device code
  EXPECT_EQ(g_otdrConnection.MakeDirectory("JOB1"), 0);
  // The folder goes in with brackets and is reported back as a path with a leading slash.
  EXPECT_EQ(g_otdrConnection.SetCurrentDirectory("[JOB1]"), 0);
  char folder[256] = {};
  EXPECT_EQ(g_otdrConnection.GetCurrentDirectory(folder), 0);
  EXPECT_STREQ(folder, "/JOB1");

  const std::string up = Path("up.sor");
  std::string bytes;
  // The factor 7 is odd, so the pattern runs through all 256 byte values, including zero, newline,
  // '#' and '<'. The size lies above 65535, so a 16-bit length would not carry it.
  for (int i = 0; i < 70000; ++i) bytes += static_cast<char>(i * 7);
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before SendFile reads it.
  std::ofstream(up, std::ios::binary) << bytes;
  EXPECT_EQ(g_otdrConnection.SendFile(up.c_str(), "TRACE1.SOR"), 0);
  EXPECT_EQ(g_otdrConnection.GetFile("TRACE1.SOR", Path("down.sor").c_str()), 0);
  EXPECT_EQ(Read(Path("down.sor")), bytes);

  char list[2048];
  uint32_t length = sizeof list;
  EXPECT_EQ(g_otdrConnection.GetDirectoryList(list, &length), 0);
  EXPECT_EQ(std::string(list, length), "[.]\n[..]\nTRACE1.SOR\n");

  sim.control("short 10");  // the first catalogue comes cut short: read again after a flush
  // The length is capacity on the way in and byte count on the way out. The previous call left 20
  // in it (4 + 5 + 11), so it must be set again.
  length = sizeof list;
  EXPECT_EQ(g_otdrConnection.GetDirectoryList(list, &length), 0);
  EXPECT_EQ(std::string(list, length), "[.]\n[..]\nTRACE1.SOR\n");

  EXPECT_EQ(g_otdrConnection.DeleteFile("TRACE1.SOR"), 0);
  EXPECT_EQ(g_otdrConnection.DeleteFile("TRACE1.SOR"), -1);  // gone
  // A quote would end the quoted name early, so the name is refused with its own code and not the
  // -1 of an instrument error.
  EXPECT_EQ(g_otdrConnection.DeleteFile("A\"B"), OTDRCOM_ERR_INVALID_COMMAND);
}

TEST_F(LanLinkTest, SettingsBothWays) {
  Start();
  Open();
  const std::string out = Path("out.set");
  std::ofstream(out, std::ios::binary) << "[Settings]\r\nWavelength=1310\r\n";
  EXPECT_EQ(g_otdrConnection.SendSettings(out.c_str()), 0);
  const std::string in = Path("in.set");
  EXPECT_EQ(g_otdrConnection.ReceiveSettings(in.c_str()), 0);
  EXPECT_EQ(Read(in), "[Settings]\r\nWavelength=1310\r\n");
}

TEST_F(LanLinkTest, TraceDataWavelengthsAndDevices) {
  Start({"--points", "300"});
  Open();
  std::vector<uint16_t> samples(500);
  uint16_t count = 500;
  // Asks for 500 samples from point 100 in steps of 1. Only points 100 to 299 exist, so the count
  // comes back as 200 and samples[199] is point 299, with the value 1000 + 7 * 299 = 3093.
  EXPECT_EQ(g_otdrConnection.ReadTraceData(&count, 100, 1, samples.data()), 0);
  EXPECT_EQ(count, 200);  // the trace ends at 300 points
  EXPECT_EQ(samples[199], 1000 + 7 * 299);
  sim.take();
  // An empty name stands for the current trace and is routed to application 2, not to the
  // mainframe's file storage.
  EXPECT_EQ(g_otdrConnection.GetFile("", Path("current.sor").c_str()), 0);  // the current trace
  EXPECT_EQ(sim.take(), "APPL2:MMEM:LOAD:FILE? \"\"\n");
  // A trace file of the 300 points.
  int16_t error = 0;
  const OTDRHANDLE trace = OTDRInitLib(&error);
  ASSERT_NE(trace, 0u);
  EXPECT_EQ(OTDRLoadTrace(trace, Path("current.sor").c_str()), 0);
  EXPECT_EQ(OTDRGetNumberOfPoints(trace), 300);
  OTDRFreeLib(trace);

  EXPECT_EQ(g_otdrConnection.CheckWavelength("1310", 1), 1);
  // Emptied between the two checks so that the empty record below proves the second one sent
  // nothing.
  sim.take();
  EXPECT_EQ(g_otdrConnection.CheckWavelength("1625", 0), 0);
  EXPECT_EQ(sim.take(), "");  // answered from the kept list
  int32_t wavelengths[8];
  EXPECT_EQ(g_otdrConnection.GetAvailableWavelengths(wavelengths), 1);
  EXPECT_EQ(wavelengths[0], 1310);
  EXPECT_EQ(wavelengths[1], 1550);
  // The list ends with a 0, so the caller's array needs one entry more than there are wavelengths.
  EXPECT_EQ(wavelengths[2], 0);

  char devices[64];
  // The list is cut to these ten characters, newline included, and a terminator follows at index
  // 10, so the buffer must be larger than the length passed.
  uint32_t length = 10;
  EXPECT_EQ(g_otdrConnection.GetStorageDeviceList(devices, &length), 0);
  EXPECT_EQ(length, 10u);
  EXPECT_STREQ(devices, "\n[-INTERNA");
}

TEST_F(LanLinkTest, MainframeHeldByUsb) {
  Start({"--held", "usb"});
  int32_t status = 0;
  char text[256];
  EXPECT_EQ(g_otdrConnection.OpenTcp("127.0.0.1", sim.tcpPortText().c_str(), &status, text), 0);
  EXPECT_EQ(status, OTDRCOM_ERR_MF_HELD_BY_USB);
  EXPECT_EQ(std::string(text), InstrumentText(486));
  EXPECT_EQ(g_otdrConnection.m_pLink, nullptr);
  EXPECT_EQ(sim.control("conns"), "1 0");  // the connection was closed again
}

TEST_F(LanLinkTest, NoInstrumentThere) {
  Start();
  // Taken while the simulator runs: after the stop this is a port that nobody listens on.
  const std::string port = sim.tcpPortText();
  sim.stop();
  int32_t status = 0;
  char text[256];
  EXPECT_EQ(g_otdrConnection.OpenTcp("127.0.0.1", port.c_str(), &status, text), 0);
  EXPECT_EQ(status, OTDRCOM_ERR_NOT_OPEN);
}

TEST_F(LanLinkTest, LostConnection) {
  Start();
  Open();
  sim.stop();
  EXPECT_EQ(g_otdrConnection.GetNumberOfTracePoints(), 0);
  // The count of 0 alone does not tell why; the link object outlives the lost connection and keeps
  // the reason.
  EXPECT_EQ(link->lastStatus, OTDRCOM_ERR_DISCONNECTED);
  EXPECT_EQ(g_otdrConnection.CheckAlive(), 0);
}

} // namespace
