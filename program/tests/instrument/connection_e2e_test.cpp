// The connection object's serial road: the instrument library on a pseudo-terminal served by
// the test instrument (mapped to COM3, port index 2).
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "instrument/OtdrConnection.h"
#include "sim_process.h"

using namespace kalviro;
namespace fs = std::filesystem;

namespace {

// Each test drives the global g_otdrConnection, so connection state would leak into the next test
// if TearDown did not close it.
class SerialConnectionTest : public ::testing::Test {
 protected:
  // Closes the connection while the simulator still serves the pseudo-terminal, then stops the
  // simulator. GoogleTest also runs this after a failed ASSERT, and the empty check on local
  // covers tests that never made a directory.
  void TearDown() override {
    g_otdrConnection.Close(0);
    sim.stop();
    if (!local.empty()) fs::remove_all(local);
  }

  // A failing ASSERT here returns from Start only; the test body carries on and then fails at its
  // own Open. Port number 3 in the mapping is the port that OpenSerial addresses as index 2.
  void Start(const std::string& kind, std::vector<std::string> extra = {}) {
    otdrsim::SimProcess::Options o;
    o.kind = kind;
    o.tcp = false;
    o.pty = true;
    o.extra = std::move(extra);
    std::string error;
    ASSERT_TRUE(sim.start(o, &error)) << error;
    ASSERT_EQ(OTDRCOMSetPortDevice(3, sim.ptyPath().c_str()), 0);
  }
  // Connects at 19200 baud and passes transferBaud as the speed to change to afterwards. The text
  // comes back even on failure, so tests can print or compare it.
  int32_t Open(std::string* text, int32_t* status, int32_t transferBaud = 57600) {
    char line[256];
    const int32_t r = g_otdrConnection.OpenSerial(2, 19200, transferBaud, 'N', 8, 1, 'R', status, line);
    *text = line;
    return r;
  }

  otdrsim::SimProcess sim;
  fs::path local;
};

TEST_F(SerialConnectionTest, OpensAHandheldAtTheTransferSpeed) {
  Start("handheld");
  std::string text;
  int32_t status = 1;
  // The odd request of 65315 must come out as 115200 in the text, in the port settings and on both
  // speeds the simulator reports.
  ASSERT_EQ(Open(&text, &status, 65315), 1) << text;
  EXPECT_EQ(status, 0);
  // rfind with position 0 matches only at the start, so this is a prefix test that leaves the
  // instrument's name open.
  EXPECT_EQ(text.rfind("COM3: 115200, 8, 1, N, R to ", 0), 0u) << text;
  EXPECT_EQ(g_otdrConnection.m_nKind, OTDR_KIND_HANDHELD);
  EXPECT_EQ(g_otdrConnection.m_bViaLink, 0);
  EXPECT_EQ(g_otdrConnection.m_portSettings.TransferBaud, 115200u);
  EXPECT_EQ(g_otdrConnection.m_portSettings.TimeOut, 15000);
  EXPECT_EQ(sim.control("baud"), "115200 115200");
  EXPECT_EQ(g_otdrConnection.IsTivaOtdr(), 1);
  // Together the two checks place the simulated firmware at 2.8 or later but below 3.0.
  EXPECT_EQ(g_otdrConnection.IsFirmwareAtLeast(2.8), 1);
  EXPECT_EQ(g_otdrConnection.IsFirmwareAtLeast(3.0), 0);

  EXPECT_EQ(g_otdrConnection.Close(1), 1);  // back to the connect speed first
  EXPECT_EQ(sim.control("baud"), "19200 19200");
  EXPECT_EQ(g_otdrConnection.m_hComDev, 0u);
}

TEST_F(SerialConnectionTest, MainframeHeldByLan) {
  Start("mainframe", {"--held", "lan"});
  std::string text;
  int32_t status = 0;
  EXPECT_EQ(Open(&text, &status), 0);
  EXPECT_EQ(status, -1);
  EXPECT_EQ(text, InstrumentText(560));
  // The kind is already known although the open was refused.
  EXPECT_EQ(g_otdrConnection.m_nKind, OTDR_KIND_MAINFRAME);
  EXPECT_EQ(g_otdrConnection.FreeIdlePort(), 1);
}

TEST_F(SerialConnectionTest, KeyboardModeAndKeys) {
  Start("handheld");
  std::string text;
  int32_t status = 0;
  ASSERT_EQ(Open(&text, &status), 1) << text;
  // Drops what the opening sent, so the comparison at the end covers keyboard traffic alone.
  sim.take();
  EXPECT_EQ(g_otdrConnection.BeginKeyboardMode(), 0);
  EXPECT_EQ(g_otdrConnection.SendKey('3', 2, 0, kKeyShift, "VT100"), 0);
  EXPECT_EQ(g_otdrConnection.SendKey(45, 1, 0, 0, "VT100"), 1);  // Insert is ignored
  // A repeat count of 1000 is expected to yield only 512 arrows.
  EXPECT_EQ(g_otdrConnection.SendKey(38, 1000, 0, 0, "VT100"), 0);
  EXPECT_EQ(g_otdrConnection.EndKeyboardMode(), 0);
  std::string arrows;
  for (int i = 0; i < 512; ++i) arrows += "\x1b[A";
  // Shift+3 twice gives "##", Insert leaves no trace, and the byte 0x1a closes the mode.
  EXPECT_EQ(sim.take(), "KEYB\r\n\r\n##" + arrows + "\x1a\r\n\r\n");
}

TEST_F(SerialConnectionTest, QueriesAndTransfers) {
  Start("handheld", {"--points", "50"});
  std::string text;
  int32_t status = 0;
  ASSERT_EQ(Open(&text, &status), 1) << text;
  // The process id keeps test runs going on at the same time out of each other's directory.
  local = fs::temp_directory_path() / ("sere2e-" + std::to_string(::getpid()));
  fs::create_directories(local);

  int32_t freeBytes = -1, total = -1;
  EXPECT_EQ(g_otdrConnection.GetFreeSpace(&freeBytes, &total), 0);
  EXPECT_EQ(total, 8000000);
  EXPECT_GT(freeBytes, 0);

  std::vector<uint16_t> samples(80);
  // count goes in as the number of samples wanted and comes back as the number read: 80 wanted
  // from point 10 of 50 leaves 40. The first sample, 1070, belongs to point 10.
  uint16_t count = 80;
  EXPECT_EQ(g_otdrConnection.ReadTraceData(&count, 10, 1, samples.data()), 0);
  EXPECT_EQ(count, 40);  // the trace ends at 50 points
  EXPECT_EQ(samples[0], 1000 + 7 * 10);

  const std::string out = (local / "out.set").string();
  std::ofstream(out, std::ios::binary) << "[Settings]\r\nPulse=300\r\n";
  EXPECT_EQ(g_otdrConnection.SendSettings(out.c_str()), 0);
  const std::string in = (local / "in.set").string();
  EXPECT_EQ(g_otdrConnection.ReceiveSettings(in.c_str()), 0);
  std::ifstream f(in, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), "[Settings]\r\nPulse=300\r\n");

  EXPECT_EQ(g_otdrConnection.MakeDirectory("A\"B"), OTDRCOM_ERR_INVALID_COMMAND);
  const std::string big = (local / "big.sor").string();
  std::ofstream(big).close();
  // Resizing gives a file one byte over the limit without writing its contents. Too large is -4,
  // while a missing file is -3.
  fs::resize_file(big, COtdrConnection::kMaxSendFileBytes + 1);
  EXPECT_EQ(g_otdrConnection.SendFile(big.c_str(), "BIG.SOR"), -4);
  EXPECT_EQ(g_otdrConnection.SendFile((local / "none").string().c_str(), "X.SOR"), -3);
}

} // namespace
