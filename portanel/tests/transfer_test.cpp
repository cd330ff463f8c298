// Files, trace data, event table, parameters, measurement, storage and the baud switch.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "e2e_fixture.h"

namespace {

// A missing or unreadable file gives an empty string, not an error, so a comparison with the
// expected content fails by itself. Binary mode and the stream buffer iterators keep line ends and
// blanks as they are on disk.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes the
// file, so the next line of a test can already hand the path to the driver.
void writeFile(const std::string& path, const std::string& data) {
  std::ofstream(path, std::ios::binary) << data;
}

// 37 is odd, so i * 37 + 11 runs through all 256 byte values before it repeats: 11, 48, 85 and so
// on. From 256 bytes up the data therefore holds CR, LF, quotes and zero bytes, which a transfer
// that stops at line ends or zeros would cut.
std::string binary(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += static_cast<char>((i * 37 + 11) & 0xFF);  // every byte value
  return s;
}

// Base of the transfer tests: each starts with a running simulated instrument, an open port and an
// empty-handed PC side folder. kind() is called from SetUp, not from a constructor, so a derived
// fixture can override it to test another instrument.
class PortanelTransfer : public PortanelBothTransports {
 protected:
  void SetUp() override {
    start(kind(), GetParam());
    open();
    // The PC side folder sits beside the instrument's storage, not in it, so a local file never
    // passes for one that was transferred.
    local = sim.storage() + "/../local";
    std::filesystem::create_directories(local);
  }
  virtual const char* kind() const { return "handheld"; }
  std::string local;
};

}  // namespace

TEST_P(PortanelTransfer, FilesGoBothWaysAsBlocks) {
  // 1234 bytes give the block header #41234: one digit saying that four length digits follow, then
  // the length itself.
  const std::string data = binary(1234);
  writeFile(local + "/up.sor", data);
  // The name is passed with its own quotes here and without them in the download below. Both must
  // reach the wire with exactly one pair.
  ASSERT_EQ(OTDRCOMSendOTDRFile(h, (local + "/up.sor").c_str(), "\"A.SOR\""), 0);
  // SYST:ERR? follows the block because the instrument's own verdict on the save becomes the
  // result of the call. The next received() expects only the load query, so each call must hand
  // over just the bytes that came since the one before.
  EXPECT_EQ(printable(received()),
            printable("MMEM:SAVE:FILE \"A.SOR\",#41234" + data + "\r\nSYST:ERR?\r\n"));
  EXPECT_EQ(readFile(sim.storage() + "/FLAS/A.SOR"), data);

  ASSERT_EQ(OTDRCOMGetOTDRFile(h, "A.SOR", (local + "/down.sor").c_str()), 0);
  EXPECT_EQ(printable(received()), printable("MMEM:LOAD:FILE? \"A.SOR\"\r\n"));
  EXPECT_EQ(readFile(local + "/down.sor"), data);

  // A length of five digits, and far more data than the first file. Only the round trip is
  // compared, not the wire.
  const std::string big = binary(20000);
  writeFile(local + "/big.sor", big);
  ASSERT_EQ(OTDRCOMSendOTDRFile(h, (local + "/big.sor").c_str(), "BIG.SOR"), 0);
  ASSERT_EQ(OTDRCOMGetOTDRFile(h, "BIG.SOR", (local + "/big2.sor").c_str()), 0);
  EXPECT_EQ(readFile(local + "/big2.sor"), big);
}

TEST_P(PortanelTransfer, FileFailures) {
  writeFile(local + "/f.sor", "x");
  const std::string path = local + "/f.sor";
  // The local file is looked at before anything is sent: the empty received() further down covers
  // this call as well as the refused names.
  EXPECT_EQ(OTDRCOMSendOTDRFile(h, (local + "/missing").c_str(), "A.SOR"), -201);
  // A quote or a line end inside a name would close the quoted argument early and let the rest run
  // as a command of its own, as *RST would in the next call.
  EXPECT_EQ(OTDRCOMSendOTDRFile(h, path.c_str(), "A\"B.SOR"), -150);
  EXPECT_EQ(OTDRCOMSendOTDRFile(h, path.c_str(), "A.SOR\r\n*RST"), -150);
  EXPECT_EQ(OTDRCOMSendOTDRFile(h, path.c_str(), std::string(32, 'N').c_str()), -150);
  EXPECT_EQ(OTDRCOMGetOTDRFile(h, "A\nB", path.c_str()), -150);
  EXPECT_EQ(OTDRCOMDeleteFile(h, "X\".SOR"), -150);
  // The 19 letters make 9 + 1 + 19 + 1 + 2 = 32 bytes with MMEM:DEL, its blank, both quotes and CR
  // LF, which leaves no room for a terminating zero. A name of 18 letters is the longest that fits
  // with one.
  EXPECT_EQ(OTDRCOMDeleteFile(h, "ABCDEFGHIJKLMNOPQRS"), -150) << "the command would not fit its 32 bytes";
  EXPECT_EQ(received(), "") << "refused names reach no command";
  // The instrument refuses the name: its error number is the result.
  EXPECT_EQ(OTDRCOMSendOTDRFile(h, path.c_str(), "A*B.SOR"), -256);
  EXPECT_EQ(OTDRCOMGetOTDRFile(h, "A.SOR", (local + "/no/such/folder").c_str()), -112)
      << "the instrument has no A.SOR and answers an empty block";
  // *CLS empties the instrument's error queue. An error left there by the refused requests above
  // could otherwise be read as the result of the upload that follows.
  ASSERT_EQ(OTDRCOMSendMessage(h, "*CLS\r\n", 6), 0);
  ASSERT_EQ(OTDRCOMSendOTDRFile(h, path.c_str(), "A.SOR"), 0);
  // Same call as before, but now the instrument does have the file, so the failure is the local
  // one: -201 for a folder that cannot be written.
  EXPECT_EQ(OTDRCOMGetOTDRFile(h, "A.SOR", (local + "/no/such/folder").c_str()), -201);
}

TEST_P(PortanelTransfer, TraceData) {
  int32_t points = 0, size = 0;
  ASSERT_EQ(OTDRCOMGetNumberOfTraceDataPoints(h, &points), 0);
  EXPECT_EQ(points, 2000);
  // The size is in bytes: 2000 samples of two bytes make 4000, and the recommendation adds 20.
  // Hence the division by two for the vector below.
  ASSERT_EQ(OTDRCOMRecommendedTraceDataArraySize(h, &size), 0);
  EXPECT_EQ(size, 4020);
  std::vector<uint16_t> samples(size / 2);
  // Drops the two size queries, so that the next check sees only what OTDRCOMGetTraceData sends.
  // It asks for the point count itself before the data.
  received();
  ASSERT_EQ(OTDRCOMGetTraceData(h, samples.data(), static_cast<uint32_t>(size)), 0);
  EXPECT_EQ(printable(received()), printable("TRAC:POIN?\r\nTRAC:DATA?\r\n"));
  // The simulated trace is a ramp, so a lost, doubled or byte-swapped sample shows at its index.
  // The last value is 1000 + 7 * 1999 = 14993, which still fits 16 bits.
  for (int i = 0; i < points; ++i) ASSERT_EQ(samples[i], static_cast<uint16_t>(1000 + 7 * i)) << i;
  // 3000 bytes hold 1500 samples, fewer than the 2000 of the trace, and the call must refuse the
  // array.
  EXPECT_EQ(OTDRCOMGetTraceData(h, samples.data(), 3000), -115);

  // The program reads decimated lines as raw blocks.
  char answer[256];
  // In and out: the capacity of the buffer on entry, the length of the answer on return.
  uint32_t len = sizeof answer;
  // Start 10, four points, step 3: samples 10, 13, 16 and 19, so 1070, 1091, 1112 and 1133. Eight
  // data bytes after the header #18 make the 11 bytes asked for below.
  const char* line = "TRAC:DATA:LINE? 10,4,3,MAX\r\n\r\n";
  ASSERT_EQ(OTDRCOMSendMessageAndGetResponse(h, line, static_cast<uint32_t>(std::strlen(line)), answer, &len), 0);
  ASSERT_GE(len, 11u);
  EXPECT_EQ(std::string(answer, 3), "#18");
  for (int k = 0; k < 4; ++k) {
    // Low byte first. The casts to uint8_t come before the shift because a plain char may be
    // signed, and a byte of 0x80 or more would then fill the upper bits with ones.
    uint16_t v = static_cast<uint16_t>(static_cast<uint8_t>(answer[3 + 2 * k]) | static_cast<uint8_t>(answer[4 + 2 * k]) << 8);
    EXPECT_EQ(v, 1000 + 7 * (10 + 3 * k));
  }
}

TEST_P(PortanelTransfer, EventTable) {
  static OtdrEventTable table;
  ASSERT_EQ(OTDRCOMGetEventTable(h, &table), 0);
  // The unary plus makes a promoted temporary of each field, so EXPECT_EQ binds no reference to
  // the field itself and a char-sized one would print as a number.
  EXPECT_EQ(+table.NumEvents, 3);
  EXPECT_EQ(+table.NumLandmarks, 1);
  // Landmarks share the entry array with events: 3 + 1 = 4.
  EXPECT_EQ(+table.NumEntries, 4);
  EXPECT_EQ(+table.Entries[0].Reflectance, -45200);
  EXPECT_EQ(+table.Entries[1].Type, OTDR_TYPE_NON_REFLECTIVE);
  EXPECT_EQ(+table.Entries[1].Position, 2500000);
  EXPECT_EQ(+table.Entries[1].CumulativeLoss, 1300);
  EXPECT_STREQ(table.Entries[1].Reference, "Splice tray 3");
  EXPECT_EQ(+table.Entries[2].Type, OTDR_TYPE_FIBER_END);
  EXPECT_EQ(+table.Entries[2].Attenuation, 340);
}

TEST_P(PortanelTransfer, ParametersRoundTrip) {
  // The record holds scaled integers: 146820 goes out as 1.468200 and 52500 as 52.500000. The stop
  // value is sent as a span, 11000000 - 1000000 = 10000000.
  OtdrComParameters p{};
  p.StartValue = 1000000;
  p.StopValue = 11000000;
  p.RefrIndex = 146820;
  p.ScatterCoeff = 52500;
  p.MaxSamples = 6000;
  p.PulseWidth = 1000;
  p.WaveLength = 1310;
  p.Optimization = 3;
  p.ReflectThreshold = 600;
  p.NonReflThreshold = 150;
  p.FCThreshold = 100;
  p.EndThreshold = 2500;
  p.AverageTime = 45;
  p.MeasureMode = 1;
  p.AutoMeas = 1;
  ASSERT_EQ(OTDRCOMSetParameters(h, &p), 0);
  // The call writes back into the record: the 6000 samples asked for have become 8000.
  EXPECT_EQ(+p.MaxSamples, 8000);
  // The order of the commands is part of the check. FCThreshold has no command here and reads back
  // as 0 below, and AutoMeas 1 travels as AUTO 0 yet reads back as 1.
  EXPECT_EQ(printable(received()), printable("RANGE:START 1000000 mm\r\n"
                                             "RANGE:SPAN 10000000 mm\r\n"
                                             "SENS:FIB:REFR 1.468200\r\n"
                                             "SENS:FIB:SCAT 52.500000DB\r\n"
                                             "PULS:WIDT 1000\r\n"
                                             "WAV 1310\r\n"
                                             "SENS:DET:OPT DYN\r\n"
                                             "PROG:EXPL:NUMB REFL, 600\r\n"
                                             "PROG:EXPL:NUMB NONR, 150\r\n"
                                             "PROG:EXPL:NUMB END, 2500\r\n"
                                             "SENS:AVER:COUN 45\r\n"
                                             "SENS:DET REAL\r\n"
                                             "SENS:DET:AUTO 0\r\n"));
  OtdrComParameters q{};
  ASSERT_EQ(OTDRCOMGetParameters(h, &q), 0);
  EXPECT_EQ(+q.StartValue, 1000000);
  EXPECT_EQ(+q.StopValue, 11000000);
  EXPECT_EQ(+q.RefrIndex, 146820);
  EXPECT_EQ(+q.ScatterCoeff, 52500);
  // The sample count read from the instrument is its own and need not equal the 8000 that the set
  // call left in p.
  EXPECT_EQ(+q.MaxSamples, 16000);
  EXPECT_EQ(+q.PulseWidth, 1000);
  EXPECT_EQ(+q.WaveLength, 1310);
  EXPECT_EQ(+q.Optimization, 3);
  EXPECT_EQ(+q.ReflectThreshold, 600);
  EXPECT_EQ(+q.NonReflThreshold, 150);
  EXPECT_EQ(+q.FCThreshold, 0);
  EXPECT_EQ(+q.EndThreshold, 2500);
  EXPECT_EQ(+q.AverageTime, 45);
  EXPECT_EQ(+q.MeasureMode, 1);
  EXPECT_EQ(+q.AutoMeas, 1);
  EXPECT_EQ(+q.SampleDistance, 250000);
  EXPECT_EQ(+q.SampleSpacing, 25);

  received();
  // One bad field in an otherwise accepted record. RANGE:START is the first command of the
  // sequence, so its absence shows that the record is checked before sending begins.
  p.WaveLength = 1490;
  EXPECT_EQ(OTDRCOMSetParameters(h, &p), -304);
  EXPECT_EQ(received().find("RANGE"), std::string::npos) << "a refused record sends nothing";
}

TEST_P(PortanelTransfer, MeasurementStartStatusAndStop) {
  // Starts at a value that is neither answer, so a call that returns 0 without writing the status
  // is noticed.
  int32_t running = -1;
  ASSERT_EQ(OTDRCOMStartMeasurement(h), 0);
  ASSERT_EQ(OTDRCOMIsMeasurementInProgress(h, &running), 0);
  EXPECT_EQ(running, 1);
  // Long enough for the simulated measurement to end by itself. The wait sends nothing, as the
  // wire check at the end confirms.
  ASSERT_EQ(OTDRCOMSleepMilliseconds(h, 5500), 0);
  ASSERT_EQ(OTDRCOMIsMeasurementInProgress(h, &running), 0);
  EXPECT_EQ(running, 0);
  // The second run is cut short by ABOR, so the idle status after it comes from the stop and not
  // from time passing.
  ASSERT_EQ(OTDRCOMStartMeasurement(h), 0);
  ASSERT_EQ(OTDRCOMStopMeasurement(h), 0);
  ASSERT_EQ(OTDRCOMIsMeasurementInProgress(h, &running), 0);
  EXPECT_EQ(running, 0);
  EXPECT_EQ(printable(received()), printable("INIT\r\n*OPC?\r\n*OPC?\r\nINIT\r\nABOR\r\n*OPC?\r\n"));
}

TEST_P(PortanelTransfer, SettingsUploadAndDownloadAsRawBlocks) {
  // The block holds a CR LF of its own after abc. A reader that ends at the first line end,
  // instead of counting the length in the header, would return only that part.
  const std::string upload = "SYST:SET #210abc\r\ndefg\r\n";
  ASSERT_EQ(OTDRCOMSendMessage(h, upload.data(), static_cast<uint32_t>(upload.size())), 0);
  // 9 characters of query and two CR LF pairs make the 13 bytes.
  ASSERT_EQ(OTDRCOMSendMessage(h, "SYST:SET?\r\n\r\n", 13), 0);
  char answer[256];
  uint32_t len = sizeof answer;
  ASSERT_EQ(OTDRCOMReceiveMessageResponse(h, answer, &len), 0);
  EXPECT_EQ(printable(std::string(answer, len)), printable("#210abc\r\ndefg\r\n"));
}

TEST_P(PortanelTransfer, StorageDevicesAndFolders) {
  ASSERT_EQ(OTDRCOMSetCurrentStorageDevice(h, "PCMC"), 0);
  // The current device is asked for first and the change is sent only when it differs. The second
  // call, in lower case, compares equal and stops after the query.
  EXPECT_EQ(printable(received()), printable("*CLS\r\nMMEM:MSIS?\r\nMMEM:MSIS PCMC\r\n"));
  ASSERT_EQ(OTDRCOMSetCurrentStorageDevice(h, "pcmc"), 0);
  EXPECT_EQ(printable(received()), printable("*CLS\r\nMMEM:MSIS?\r\n"));
  EXPECT_EQ(OTDRCOMIsDeviceReady(h, "PCMC"), 1);
  EXPECT_EQ(OTDRCOMSetCurrentStorageDevice(h, "X\r\n*RST"), -150);

  const char* mkdir = "MMEM:MDIR \"TRACES\"\r\n\r\n";
  ASSERT_EQ(OTDRCOMSendMessage(h, mkdir, static_cast<uint32_t>(std::strlen(mkdir))), 0);
  received();
  // Folders stand in brackets in the directory list, and the same form is accepted here: the
  // brackets are taken off before the command is built.
  ASSERT_EQ(OTDRCOMSetCurrentDirectory(h, "[TRACES]"), 0);
  EXPECT_EQ(printable(received()), printable("MMEM:CDIR \"TRACES\"\r\n"));
  char dir[64];
  ASSERT_EQ(OTDRCOMGetCurrentDirectory(h, dir, sizeof dir), 0);
  EXPECT_STREQ(dir, "/TRACES");
  writeFile(local + "/t.sor", "trace");
  ASSERT_EQ(OTDRCOMSendOTDRFile(h, (local + "/t.sor").c_str(), "T1.SOR"), 0);
  // The upload names no folder, so the file must land in the current folder of the current device.
  EXPECT_EQ(readFile(sim.storage() + "/PCMC/TRACES/T1.SOR"), "trace");
  static char list[4096];
  ASSERT_EQ(OTDRCOMGetCurrentDirectoryList(h, list, sizeof list), 0);
  EXPECT_STREQ(list, "[.]\n[..]\nT1.SOR\n");
  received();
  ASSERT_EQ(OTDRCOMDeleteFile(h, "T1.SOR"), 0);
  EXPECT_EQ(printable(received()), printable("MMEM:DEL \"T1.SOR\"\r\n"));
  EXPECT_FALSE(std::filesystem::exists(sim.storage() + "/PCMC/TRACES/T1.SOR"));
  EXPECT_EQ(OTDRCOMIsDeviceReady(h, "PCMC"), 1);
  // Devices that are not fitted, or names that are not device codes, are refused.
  EXPECT_EQ(OTDRCOMIsDeviceReady(h, "FLOP"), 0);
  EXPECT_EQ(OTDRCOMIsDeviceReady(h, "PCMCIA"), 0);
  EXPECT_EQ(OTDRCOMIsDeviceReady(h, "FLAS"), 1);
}

// A folder whose path does not fit the command buffer is reached one level at a time.
TEST_P(PortanelTransfer, DeepFolderIsReachedOneLevelAtATime) {
  const std::string deep = "/MEDIDAS_2024/CABO_NORTE/FIBRAS_01_12";  // 37 characters
  // The folders are made straight on the simulator's disk, so only the change of folder is under
  // test.
  std::filesystem::create_directories(sim.storage() + "/FLAS" + deep);
  writeFile(sim.storage() + "/FLAS" + deep + "/F1.SOR", "x");
  EXPECT_EQ(OTDRCOMSetCurrentDirectory(h, deep.c_str()), -150);
  EXPECT_EQ(received(), "") << "a path that does not fit is refused, not cut";
  // The level names that follow are relative, so the walk has to begin at the root.
  ASSERT_EQ(OTDRCOMSetCurrentDirectory(h, "/"), 0);
  for (const char* level : {"MEDIDAS_2024", "CABO_NORTE", "FIBRAS_01_12"})
    ASSERT_EQ(OTDRCOMSetCurrentDirectory(h, level), 0) << level;
  char dir[64];
  ASSERT_EQ(OTDRCOMGetCurrentDirectory(h, dir, sizeof dir), 0);
  EXPECT_EQ(std::string(dir), deep);
  static char list[4096];
  ASSERT_EQ(OTDRCOMGetCurrentDirectoryList(h, list, sizeof list), 0);
  EXPECT_STREQ(list, "[.]\n[..]\nF1.SOR\n");
  ASSERT_EQ(OTDRCOMDeleteFile(h, "F1.SOR"), 0);
  // The folder is left before it is deleted, and its only file is already gone. Deleting a folder
  // goes through the same call as deleting a file.
  ASSERT_EQ(OTDRCOMSetCurrentDirectory(h, ".."), 0);
  ASSERT_EQ(OTDRCOMDeleteFile(h, "FIBRAS_01_12"), 0);
  received();  // the instrument has taken every command
  EXPECT_FALSE(std::filesystem::exists(sim.storage() + "/FLAS" + deep));
  EXPECT_TRUE(std::filesystem::exists(sim.storage() + "/FLAS/MEDIDAS_2024/CABO_NORTE"));
}

// Runs each test of the fixture once over TCP and once over a pseudo-terminal, with transportName
// supplying the name of the variant.
INSTANTIATE_TEST_SUITE_P(, PortanelTransfer, ::testing::Values(Transport::Tcp, Transport::Pty), transportName);

// The baud switch: the line speed changes in step with the instrument's.
TEST_F(PortanelInstrument, BaudSwitchOfABenchInstrument) {
  start("bench", Transport::Pty);
  open();
  // Selector 1 picks the transfer speed and 0 the connect speed. They are the 57600 and 19200 in
  // the settings record further down.
  ASSERT_EQ(OTDRCOMSetBaudRate(h, 1), 0);
  std::string wire = received();
  const std::string appl = "APPL?\nAPPL?\nAPPL?\nAPPL?\nAPPL?\n*IDN?\r\n";
  // Switch, identify at the new speed (kind unknown yet), reset, identify again: a known
  // bench instrument is not asked APPL? any more.
  EXPECT_EQ(printable(wire), printable("SYST:COMM:SER:BAUD 57600\r\n" + appl + "\r\n\r\n*RST\r\n\r\n*IDN?\r\n"));
  // The instrument's speed first, the line's second. They differ after the reset below, where the
  // instrument is already at 19200 and the open line still at 57600.
  EXPECT_EQ(sim.control("baud"), "57600 57600");
  EXPECT_STREQ(OTDRCOMStatusMessage(h), "COM3 open at 57600:N,8,1.");
  int32_t value = 0;
  ASSERT_EQ(OTDRCOMGetBrightness(h, &value), 0) << "the instrument hears the new speed";
  ASSERT_EQ(OTDRCOMClosePort(h), 0);
  ASSERT_EQ(OTDRCOMGetBrightness(h, &value), 0) << "a reopened port keeps the transfer speed";
  OtdrPortSettings s{};
  ASSERT_EQ(OTDRCOMGetPortSettings(h, &s), 0);
  EXPECT_EQ(s.BaudSelector, 1u);

  // A reset takes the instrument and, from the next open, the line back to the connect
  // speed. (The port stays open for it: a pseudo-terminal has no transmission time, so a
  // line reprogrammed at once on close could overtake the command.)
  OtdrPortSettings connect{'N', 'R', 1, 8, 15000, 19200, 57600, 0};
  ASSERT_EQ(OTDRCOMOpenPort(h, &connect), 0);
  ASSERT_EQ(OTDRCOMResetOTDR(h), 0);
  EXPECT_EQ(sim.control("baud"), "19200 57600");
  ASSERT_EQ(OTDRCOMClosePort(h), 0);
  // The port was just closed, so this call opens it again, and that open is what brings the line
  // to 19200.
  ASSERT_EQ(OTDRCOMGetBrightness(h, &value), 0);
  EXPECT_EQ(sim.control("baud"), "19200 19200");
}

TEST_F(PortanelInstrument, BaudSwitchOfAKnownHandheldSendsNoReset) {
  start("handheld", Transport::Pty);
  open();
  // Makes the instrument's kind known before the switch, so no APPL? probing and no *RST follow
  // it. The answer itself is not needed.
  OTDRCOMIsThisDeviceATivaOTDR(h);
  received();
  ASSERT_EQ(OTDRCOMSetBaudRate(h, 1), 0);
  EXPECT_EQ(printable(received()), printable("SYST:COMM:SER:BAUD 57600\r\n*IDN?\r\n"));
  EXPECT_EQ(sim.control("baud"), "57600 57600");
}

TEST_F(PortanelInstrument, BaudSwitchToASpeedTheLineCannotTakeIsRefused) {
  start("handheld", Transport::Pty);
  // Here the transfer speed is 14400, which the line cannot take. The switch must find that out
  // before it tells the instrument, or the two would end at different speeds.
  OtdrPortSettings s{'N', 'R', 1, 8, 15000, 19200, 14400, 0};
  ASSERT_EQ(OTDRCOMSetupPort(h, s), 0);
  ASSERT_EQ(OTDRCOMOpenPort(h, &s), 0);
  received();
  EXPECT_EQ(OTDRCOMSetBaudRate(h, 1), -150);
  EXPECT_EQ(received(), "") << "the instrument is not told to change";
  EXPECT_EQ(sim.control("baud"), "19200 19200");
  OtdrPortSettings now{};
  ASSERT_EQ(OTDRCOMGetPortSettings(h, &now), 0);
  EXPECT_EQ(now.BaudSelector, 0u);
  int32_t value = 0;
  EXPECT_EQ(OTDRCOMGetBrightness(h, &value), 0) << "the line still works at the old speed";
}

TEST_F(PortanelInstrument, BaudSwitchOnASocketOnlyIdentifies) {
  start("mainframe", Transport::Tcp);
  open();
  EXPECT_EQ(OTDRCOMSetBaudRate(h, 1), -255);
  // A socket has no line speed: no BAUD command goes out and the result is -255, yet the
  // instrument is still identified. One APPL? is enough here, against five for the bench
  // instrument.
  EXPECT_EQ(printable(received()), printable("APPL?\nAPPL1\n*IDN?\r\n"));
}
