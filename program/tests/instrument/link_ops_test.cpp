// The link's instrument operations against a scripted transport on a mainframe whose MF
// application is 1 and OTDR application 2.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/instrument/fakes.h"
#include "instrument/link/OtdrLink.h"

using namespace kalviro;
using kalviro::test::FakeTransport;
namespace fs = std::filesystem;

namespace {

// Checks the link functions one at a time against a fake transport that hands out queued answers
// and blocks and records what is written. The fixture assembles a link by hand, and the routing
// built from its application list decides the APPL prefix of each command. A test fills the queue,
// calls a function, then compares the return code, the output values and the recorded lines.
// Commands that end with an error query use up one answer for it, and this constant is the one
// that means success; with an empty queue a read ends as a timeout.
const FakeTransport::Answer kNoError{0, "0,\"No error\""};

class LinkOpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(LinkCreateUsb(&link), 0);
    // Replaces the transport that LinkCreateUsb made. The link owns the fake from here on, and the
    // raw pointer below is only a view of it that ends with the link.
    link->transport = std::make_unique<FakeTransport>(kTransportUsb);
    fake = static_cast<FakeTransport*>(link->transport.get());
    // No opening takes place, so the state and identity that it would have filled in are set by
    // hand.
    link->state->open = 1;
    // Input of LinkBuildCommandRouting, so it has to be in place before that call. The numbers in
    // the text become the prefixes APPL1 for MF and APPL2 for OTDR.
    std::strcpy(link->identity->applications, "1 - MF,2 - OTDR");
    link->identity->kind = OTDR_KIND_MAINFRAME;
    ASSERT_EQ(LinkBuildCommandRouting(link), 0);
    dir = fs::temp_directory_path() / ("linkops-" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override {
    LinkClose(link);
    fs::remove_all(dir);
  }
  std::string Path(const char* name) const { return (dir / name).string(); }
  static std::string Read(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }

  OtdrLink* link = nullptr;
  FakeTransport* fake = nullptr;
  fs::path dir;
};

TEST_F(LinkOpsTest, CommandsWithErrorCheck) {
  // One answer is enough: the clear and the command are only written, and the error query alone
  // reads.
  fake->answers = {kNoError};
  EXPECT_EQ(LinkInit(link), 0);
  EXPECT_EQ(fake->written, "APPL2:*CLS\nAPPL2:INIT\nSYST:ERR?\n");

  // Lambdas without captures convert to plain function pointers, which brings calls with different
  // parameters under one signature. The prefixes differ by case: the date goes to APPL1, but the
  // time goes to APPL0.
  struct Case {
    int16_t (*run)(OtdrLink*);
    const char* line;
  } cases[] = {
      {[](OtdrLink* l) { return LinkAbort(l); }, "APPL2:ABOR"},
      {[](OtdrLink* l) { return LinkSetAveraging(l, 30); }, "APPL2:SENS:AVER:COUN 30"},
      {[](OtdrLink* l) { return LinkSetPulseWidth(l, 100); }, "APPL2:PULS:WIDT 100"},
      {[](OtdrLink* l) { return LinkRenameCurrentTrace(l, "CURRENT.SOR"); }, "APPL2:MMEM:NAME \"CURRENT.SOR\""},
      {[](OtdrLink* l) { return LinkMakeDirectory(l, "JOB1"); }, "APPL1:MMEM:MDIR \"JOB1\""},
      {[](OtdrLink* l) { return LinkDeleteFile(l, "A.SOR"); }, "APPL1:MMEM:DEL \"A.SOR\""},
      {[](OtdrLink* l) { return LinkSetDate(l, 2024, 5, 17); }, "APPL1:SYST:DATE 2024,5,17"},
      {[](OtdrLink* l) { return LinkSetTime(l, 10, 20, 30); }, "APPL0:SYST:TIME 10,20,30"},
  };
  for (const Case& c : cases) {
    // Cleared for each case so that the three recorded lines are its own: clear, command, error
    // query.
    fake->written.clear();
    fake->answers = {{0, "-222,\"Data out of range\""}};
    // The instrument's -222 is not passed on; these functions report any such refusal as -1.
    EXPECT_EQ(c.run(link), -1) << c.line;  // an instrument error
    const auto lines = fake->Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], c.line);
  }
}

TEST_F(LinkOpsTest, NamesThatCannotGoIntoACommand) {
  EXPECT_EQ(LinkDeleteFile(link, "A\".SOR"), OTDRCOM_ERR_INVALID_COMMAND);
  // Sent as it stands, this name would end its line at the newline, and the rest would reach the
  // instrument as a second command that deletes Y.
  EXPECT_EQ(LinkMakeDirectory(link, "X\nMMEM:DEL \"Y\""), OTDRCOM_ERR_INVALID_COMMAND);
  EXPECT_EQ(LinkRenameCurrentTrace(link, "A\r"), OTDRCOM_ERR_INVALID_COMMAND);
  EXPECT_EQ(LinkSetCurrentDirectory(link, "[A\"B]"), OTDRCOM_ERR_INVALID_COMMAND);
  // One pair of quotes around the whole name is accepted, as GetFileWritesTheBlock shows; the
  // refusal here comes from the quote inside.
  EXPECT_EQ(LinkGetFile(link, "\"A\"B\"", Path("x").c_str(), "MF"), OTDRCOM_ERR_INVALID_COMMAND);
  EXPECT_EQ(LinkSetStorageDevice(link, "FLAS\nINIT"), OTDRCOM_ERR_INVALID_COMMAND);
  EXPECT_EQ(LinkDeleteFile(link, ""), kLinkBadArgument);
  // Holds for all the calls above: a refused name stops the command before even the clear is
  // written.
  EXPECT_EQ(fake->written, "");
}

TEST_F(LinkOpsTest, FolderInBracketsAndItsErrorIsNotExamined) {
  fake->answers = {{0, "-256,\"File name not found\""}};
  // The brackets are stripped for the command. A return of 0 means that the command went out, not
  // that the folder exists.
  EXPECT_EQ(LinkSetCurrentDirectory(link, "[TRACES]"), 0);
  EXPECT_EQ(fake->Lines()[1], "APPL1:MMEM:CDIR \"TRACES\"");
}

TEST_F(LinkOpsTest, Queries) {
  // Starts at a value that no outcome produces, so a flag left unwritten would show.
  int32_t flag = 5;
  fake->answers = {{0, "0"}};
  EXPECT_EQ(LinkQueryOpc(link, &flag), 0);
  // The flag is the reverse of the answer: 1 while a measurement runs, 0 when it is complete, and
  // -1 when no answer came.
  EXPECT_EQ(flag, 1);  // 0: a measurement runs
  fake->answers = {{0, "1"}};
  EXPECT_EQ(LinkQueryOpc(link, &flag), 0);
  EXPECT_EQ(flag, 0);
  fake->answers = {};
  EXPECT_EQ(LinkQueryOpc(link, &flag), OTDRCOM_ERR_TIMEOUT);
  EXPECT_EQ(flag, -1);

  // The answers carry their unit, and the result is in nanoseconds. The fraction has to survive
  // until the scaling: 2.5US is 2.5 * 1000 = 2500.
  struct Pulse {
    const char* answer;
    int32_t ns;
  } pulses[] = {{"1US", 1000}, {"100NS", 100}, {"2.5US", 2500}, {"3NS", 3}};
  for (const Pulse& p : pulses) {
    fake->answers = {{0, p.answer}};
    int32_t ns = 0;
    EXPECT_EQ(LinkGetPulseWidthLower(link, &ns), 0);
    EXPECT_EQ(ns, p.ns) << p.answer;
  }

  int32_t points = 0;
  fake->answers = {{0, "16000"}};
  EXPECT_EQ(LinkGetTracePoints(link, &points), 0);
  EXPECT_EQ(points, 16000);
  fake->answers = {{0, ""}};
  // An empty answer is an error and leaves the caller's value as it was, here the 16000 from the
  // query before.
  EXPECT_EQ(LinkGetTracePoints(link, &points), -1);
  EXPECT_EQ(points, 16000);

  // Room for seven characters and the terminator: /A/B fits, the 17 characters of the next folder
  // do not.
  char folder[8] = "";
  fake->answers = {{0, "\"/A/B\""}};
  EXPECT_EQ(LinkGetCurrentDirectory(link, folder, sizeof folder), 0);
  EXPECT_STREQ(folder, "/A/B");
  fake->answers = {{0, "\"/VERY/LONG/FOLDER\""}};  // does not fit: the text stays
  EXPECT_EQ(LinkGetCurrentDirectory(link, folder, sizeof folder), 0);
  EXPECT_STREQ(folder, "/A/B");
  // Emptied so that the slash below can only come from the call, which reports an empty folder
  // name as the root.
  folder[0] = 0;
  fake->answers = {{0, "\"\""}};
  EXPECT_EQ(LinkGetCurrentDirectory(link, folder, sizeof folder), 0);
  EXPECT_STREQ(folder, "/");
}

TEST_F(LinkOpsTest, StorageDeviceAlreadySelected) {
  fake->answers = {{0, "FLOP"}};
  EXPECT_EQ(LinkSetStorageDevice(link, "flop"), 0);
  // The comparison ignores case, and since the device is already the current one, neither a
  // selection nor an error query follows. The index is recorded all the same.
  EXPECT_EQ(fake->Lines(), (std::vector<std::string>{"*CLS", "APPL1:MMEM:MSIS?"}));
  EXPECT_EQ(link->identity->storageIndex, 2);
}

TEST_F(LinkOpsTest, StorageDeviceSelection) {
  // The first answer is the current device, the second belongs to the error query after the
  // selection.
  fake->answers = {{0, "FLAS"}, {0, "0,\"No error\""}};
  EXPECT_EQ(LinkSetStorageDevice(link, "PCMCIA"), 0);
  EXPECT_EQ(fake->Lines()[2], "APPL1:MMEM:MSIS PCMCIA");
  EXPECT_EQ(link->identity->storageIndex, 1);
  fake->answers = {{0, "FLAS"}, {0, "-224,\"Illegal parameter value\""}};
  // Unlike the commands checked for -1 above, this one returns the instrument's own error number.
  EXPECT_EQ(LinkSetStorageDevice(link, "FLOP"), -224);
  EXPECT_EQ(LinkIsStorageReady(link, "FLOP"), 0);
}

TEST_F(LinkOpsTest, TraceLineTakesTheSamplesTheBlockHolds) {
  std::string data;
  // Sample i has the value i, so the position of each sample can be checked by its content. The
  // block holds 400 samples of two bytes, 800 bytes in all.
  for (uint16_t i = 0; i < 400; ++i) data.append(reinterpret_cast<const char*>(&i), 2);
  fake->blocks = {{0, data}};
  std::vector<uint16_t> samples(500, 0xFFFF);
  uint16_t count = 500;
  EXPECT_EQ(LinkReadTraceLine(link, &count, 0, 1, samples.data()), 0);
  // 500 were asked for and 800 / 2 = 400 came, so the count is lowered. The 0xFFFF filling shows
  // that nothing was written behind the last sample.
  EXPECT_EQ(count, 400);
  EXPECT_EQ(samples[399], 399);
  EXPECT_EQ(samples[400], 0xFFFF);
  EXPECT_EQ(fake->Lines()[0], "APPL2:TRAC:DATA:LINE? 0,500,1,MAX");
  // Bytes expected behind the data: <END> and a newline make 6. A file block is read with 7.
  EXPECT_EQ(fake->trailers[0], 6u);
}

TEST_F(LinkOpsTest, CatalogueIsRetriedAfterAFlush) {
  // The first block fails on its length and the second is whole. The flush in between removes
  // leftovers of the broken one, which would otherwise be read as the start of the next.
  fake->blocks = {{kTransportLengthMismatch, ""}, {0, "[.]\n[..]\nA.SOR\n"}};
  char buffer[64];
  uint32_t length = sizeof buffer;
  EXPECT_EQ(LinkGetCatalogue(link, buffer, &length, 5), 0);
  // 4 + 5 + 6 bytes for the three lines.
  EXPECT_EQ(length, 15u);
  EXPECT_EQ(fake->flushes, 1);
  EXPECT_EQ(fake->Lines(), (std::vector<std::string>{"APPL1:MMEM:CAT?", "APPL1:MMEM:CAT?"}));

  fake->blocks = {{kTransportLost, ""}};
  length = sizeof buffer;
  EXPECT_EQ(LinkGetCatalogue(link, buffer, &length, 5), OTDRCOM_ERR_DISCONNECTED);
  // Set to 0 on failure, so the old capacity is not mistaken for the size of a list.
  EXPECT_EQ(length, 0u);
}

TEST_F(LinkOpsTest, GetFileWritesTheBlock) {
  // The explicit length keeps the zero byte and what follows it; without it the string would end
  // after SOR.
  fake->blocks = {{0, std::string("SOR\0DATA", 8)}};
  const std::string local = Path("a.sor");
  EXPECT_EQ(LinkGetFile(link, "\"A.SOR\"", local.c_str(), "MF"), 0);
  EXPECT_EQ(fake->Lines()[0], "APPL1:MMEM:LOAD:FILE? \"A.SOR\"");
  EXPECT_EQ(fake->trailers[0], 7u);
  EXPECT_EQ(Read(local), std::string("SOR\0DATA", 8));

  fake->written.clear();
  fake->blocks = {{0, "TRACE"}};
  EXPECT_EQ(LinkGetFile(link, "", local.c_str(), "OTDR"), 0);  // the current trace
  EXPECT_EQ(fake->Lines()[0], "APPL2:MMEM:LOAD:FILE? \"\"");
  // A name of 256 characters is too long and is turned down with -1.
  EXPECT_EQ(LinkGetFile(link, std::string(256, 'n').c_str(), local.c_str(), "MF"), -1);
}

TEST_F(LinkOpsTest, SendFileFramesTheData) {
  const std::string local = Path("up.sor");
  std::ofstream(local, std::ios::binary) << "hello";
  fake->answers = {kNoError};
  EXPECT_EQ(LinkSendFile(link, local.c_str(), "UP.SOR", "MF"), 0);
  // The data goes out as a counted block: '#', the number of length digits, the length, then the
  // bytes. For hello that is 1 digit and length 5, hence #15hello; 70000 bytes would begin with
  // #570000.
  EXPECT_EQ(fake->written, "APPL1:*CLS\nAPPL1:MMEM:SAVE:FILE \"UP.SOR\",#15hello\nSYST:ERR?\n");
  EXPECT_EQ(link->lastApp, 1);

  fake->written.clear();
  fake->answers = {kNoError};
  EXPECT_EQ(LinkSendSettings(link, local.c_str(), "OTDR"), 0);
  // Settings use the same framing but carry no file name, and OTDR routes them to application 2.
  EXPECT_EQ(fake->written, "APPL2:*CLS\nAPPL2:SYST:SET #15hello\nSYST:ERR?\n");

  EXPECT_EQ(LinkSendFile(link, local.c_str(), "UP.SOR", "PMD"), -1);  // unknown application
}

TEST_F(LinkOpsTest, LocalFileLimits) {
  const std::string big = Path("big.bin");
  std::ofstream(big).close();
  // Resizing gives the file its size without writing that much data. The limit is exclusive: a
  // file of kLinkBufferSize bytes is refused before anything is sent, one byte less is read.
  fs::resize_file(big, kLinkBufferSize);
  fake->written.clear();
  EXPECT_EQ(LinkSendFile(link, big.c_str(), "BIG", "MF"), OTDRCOM_ERR_BUFFER_TOO_SMALL);
  EXPECT_EQ(fake->written, "");
  fs::resize_file(big, kLinkBufferSize - 1);
  EXPECT_EQ(LinkReadLocalFile(link, big.c_str()), kLinkBufferSize - 1);
  EXPECT_EQ(link->lastStatus, 0);
  // 0 bytes alone does not tell a failure from its cause, so callers look at lastStatus.
  EXPECT_EQ(LinkReadLocalFile(link, Path("missing").c_str()), 0u);
  EXPECT_EQ(link->lastStatus, OTDRCOM_ERR_FILE_OPEN);
  EXPECT_EQ(LinkWriteLocalFile(link, (dir / "no" / "such" / "f").string().c_str(), 3), 0u);
  EXPECT_EQ(link->lastStatus, OTDRCOM_ERR_FILE_OPEN);
}

TEST_F(LinkOpsTest, SettingsDownloadThatAlwaysTimesOut) {
  const std::string local = Path("settings.set");
  // No block is queued, so each of the five permitted attempts times out and is followed by a
  // flush. The local file is not created for a download that brought nothing.
  EXPECT_EQ(LinkReceiveSettings(link, local.c_str(), "OTDR", 5), OTDRCOM_ERR_TIMEOUT);
  EXPECT_EQ(fake->Lines().size(), 5u);
  EXPECT_EQ(fake->flushes, 5);
  EXPECT_FALSE(fs::exists(local));

  fake->blocks = {{0, "[Settings]\r\n"}};
  EXPECT_EQ(LinkReceiveSettings(link, local.c_str(), "OTDR", 5), 0);
  EXPECT_EQ(Read(local), "[Settings]\r\n");
  // The last line is compared because the five earlier requests are still in the record.
  EXPECT_EQ(fake->Lines().back(), "APPL2:SYST:SET?");
}

} // namespace
