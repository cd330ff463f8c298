/*
 * Drives an otdrsim::Instrument in-process with SCPI command lines and compares the exact answer
 * bytes, including the trailing <END> marker. The storage tests share a fixture whose config
 * points at a temporary directory, and they check both the answers and the directories that appear
 * on disk. One test goes further: it unpacks a block answer, writes it to a file and reads it back
 * through the OTDR library calls, so simulator and library must agree on the trace format.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "instrument.h"
#include "ondrix.h"

namespace {

otdrsim::Command Line(const std::string& text) {
  otdrsim::Command c;
  c.text = text;
  return c;
}

// The data of a block answer "#<d><length><data>\n<END>\n".
std::string BlockData(const std::string& bytes) {
  // An answer that is not a block gives an empty string, which callers must check before using the
  // data.
  if (bytes.size() < 2 || bytes[0] != '#') return {};
  // For "#13SOR\n<END>\n" the digit count is 1, the length is 3 and the data starts at offset 3,
  // giving "SOR"; the terminator is left out.
  const size_t digits = static_cast<size_t>(bytes[1] - '0');
  const size_t length = std::stoul(bytes.substr(2, digits));
  return bytes.substr(2 + digits, length);
}

class OtdrsimStorage : public ::testing::Test {
 protected:
  void SetUp() override {
    // Runs before the test body, so a test can still adjust config, but must do so before it
    // constructs its Instrument.
    config.storageRoot = root.string();
    config.points = 500;
  }
  void TearDown() override { std::filesystem::remove_all(root); }
  std::string Ask(otdrsim::Instrument& instrument, const std::string& line) {
    return instrument.handle(session, Line(line), 0).bytes;
  }
  // The process id keeps test processes running at the same time out of each other's directories.
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("otdrsim-inst-" + std::to_string(::getpid()));
  otdrsim::Config config;
  otdrsim::Session session;
};

TEST_F(OtdrsimStorage, EmptyFileNameSendsTheCurrentTraceAsATraceFile) {
  otdrsim::Instrument instrument(config);
  const std::string file = BlockData(Ask(instrument, "MMEM:LOAD:FILE? \"\""));
  ASSERT_FALSE(file.empty());
  const auto path = root / "current.sor";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the library opens it.
  std::ofstream(path, std::ios::binary).write(file.data(), static_cast<std::streamsize>(file.size()));
  int16_t error = 0;
  OTDRHANDLE h = OTDRInitLib(&error);
  ASSERT_NE(h, 0u);
  ASSERT_EQ(OTDRLoadTrace(h, path.c_str()), 0);
  ASSERT_EQ(OTDRGetNumberOfPoints(h), 500);
  std::vector<uint16_t> samples(500);
  OTDRGetTrace(h, samples.data());
  // Checking both the first and last sample catches a shifted or truncated trace.
  EXPECT_EQ(samples[0], otdrsim::simulatedSample(0));
  EXPECT_EQ(samples[499], otdrsim::simulatedSample(499));
  OtdrParameters p{};
  ASSERT_EQ(OTDRGetParameters(h, &p), 0);
  EXPECT_EQ(p.WaveLength, 1550);
  OTDRFreeLib(h);

  // A stored file of the current trace's name is sent as it is.
  Ask(instrument, "MMEM:NAME \"CURRENT.SOR\"");
  otdrsim::Command save = Line("MMEM:SAVE:FILE \"CURRENT.SOR\",");
  save.block = "SOR";
  save.hasBlock = true;
  // Calls handle directly because Ask builds a command from text alone and cannot carry a block.
  instrument.handle(session, save, 0);
  EXPECT_EQ(Ask(instrument, "MMEM:LOAD:FILE? \"\""), "#13SOR\n<END>\n");
}

TEST_F(OtdrsimStorage, StorageDevicesAreKnownByTheirCodes) {
  otdrsim::Instrument instrument(config);
  EXPECT_EQ(Ask(instrument, "MMEM:MSIS?"), "FLAS<END>\n");
  EXPECT_TRUE(std::filesystem::is_directory(root / "FLAS"));
  Ask(instrument, "MMEM:MSIS pcmc");
  EXPECT_EQ(Ask(instrument, "MMEM:MSIS?"), "PCMC<END>\n");
  // Shows that no error is pending, so the -224 read in the loop comes from the refused selection.
  EXPECT_EQ(Ask(instrument, "SYST:ERR?"), "0,\"No error\"<END>\n");
  // Devices that are not fitted, or not known, are refused and the selection stays.
  for (const char* refused : {"FLOP", "INTERNAL", "PCMCIA", "X"}) {
    Ask(instrument, std::string("MMEM:MSIS ") + refused);
    EXPECT_EQ(Ask(instrument, "MMEM:MSIS?"), "PCMC<END>\n") << refused;
    // rfind with position 0 matches only at the start, making this a prefix test that ignores the
    // message text.
    EXPECT_EQ(Ask(instrument, "SYST:ERR?").rfind("-224,", 0), 0u) << refused;
  }
  EXPECT_FALSE(std::filesystem::exists(root / "FLOP"));
  EXPECT_FALSE(std::filesystem::exists(root / "X"));
}

TEST_F(OtdrsimStorage, FittedDevicesFollowTheConfiguration) {
  config.devices = {"FLAS", "FLOP"};
  otdrsim::Instrument instrument(config);
  Ask(instrument, "MMEM:MSIS FLOP");
  EXPECT_EQ(Ask(instrument, "MMEM:MSIS?"), "FLOP<END>\n");
  Ask(instrument, "MMEM:MSIS PCMC");
  EXPECT_EQ(Ask(instrument, "MMEM:MSIS?"), "FLOP<END>\n");
  EXPECT_TRUE(std::filesystem::is_directory(root / "FLOP"));
}

TEST(OtdrsimInstrument, AnswersTheScpiVersion) {
  otdrsim::Config config;
  const auto root = std::filesystem::temp_directory_path() / ("otdrsim-vers-" + std::to_string(::getpid()));
  config.storageRoot = root.string();
  {
    // The inner scope destroys the instrument before its storage directory is removed.
    otdrsim::Instrument instrument(config);
    otdrsim::Session session;
    EXPECT_EQ(instrument.handle(session, Line("SYST:VERS?"), 0).bytes, "1999.0<END>\n");
  }
  std::filesystem::remove_all(root);
}

} // namespace
