// Answer framings and faults: the three answer modes with their edge cases, retries,
// silence, late answers, short blocks, abort and the error queue.
#include <unistd.h>

#include <chrono>
#include <string>

#include "e2e_fixture.h"

namespace {

class PortanelFraming : public PortanelBothTransports {
 protected:
  void SetUp() override {
    start("handheld", GetParam());
    open();
  }
  static std::string times(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  }
};

}  // namespace

TEST_P(PortanelFraming, EndMarkerAnswers) {
  char text[64];
  answerWith(std::string("0\n<END>\n"));  // the answer's own line end stays
  ASSERT_EQ(OTDRCOMGetCommentString(h, 1, text, sizeof text), 0);
  EXPECT_EQ(std::string(text), "0\n");
  EXPECT_EQ(printable(received()), printable("DISP:TEXT:DATA? 1\r\n"));

  answerWith("123456\n");  // six characters need no end marker
  ASSERT_EQ(OTDRCOMGetCommentString(h, 1, text, sizeof text), 0);
  EXPECT_STREQ(text, "123456");

  answerWith("1\n", 5);  // too short without its marker, every time
  EXPECT_EQ(OTDRCOMGetCommentString(h, 1, text, sizeof text), -114);
  EXPECT_EQ(printable(received()), printable(times("DISP:TEXT:DATA? 1\r\n", 6)));

  int32_t running = -1;
  answerWith("0\n<END>\n");  // *OPC? goes through the end-marker read
  ASSERT_EQ(OTDRCOMIsMeasurementInProgress(h, &running), 0);
  EXPECT_EQ(running, 1);
}

TEST_P(PortanelFraming, DefiniteLengthBlocks) {
  std::string data;
  for (int i = 0; i < 123; ++i) data += static_cast<char>('A' + i % 26);
  answerWith("#3123" + data + "\n");
  static char list[4096];
  ASSERT_EQ(OTDRCOMGetCurrentDirectoryList(h, list, sizeof list), 0);
  EXPECT_EQ(std::string(list), data);

  answerWith("#9123456789x\n", 5);  // nine length digits is no block
  EXPECT_EQ(OTDRCOMGetCurrentDirectoryList(h, list, sizeof list), -112);
  answerWith("#0x\n", 5);
  EXPECT_EQ(OTDRCOMGetCurrentDirectoryList(h, list, sizeof list), -112);
  received();

  // A block longer than the buffer is refused whole, never cut.
  answerWith("10<END>\n");
  int32_t size = 0;
  ASSERT_EQ(OTDRCOMRecommendedTraceDataArraySize(h, &size), 0);
  EXPECT_EQ(size, 40);
  answerWith("10<END>\n");
  answerWith("#3100" + std::string(100, 'x') + "<END>\n", 5);
  static char samples[4096];
  EXPECT_EQ(OTDRCOMGetTraceData(h, samples, sizeof samples), -115);
}

TEST_P(PortanelFraming, ReadUntilSilence) {
  char answer[256];
  uint32_t len = sizeof answer;
  ASSERT_EQ(OTDRCOMSendMessageAndGetResponse(h, "*IDN?\r\n", 7, answer, &len), 0);
  EXPECT_STREQ(answer, "DL R7210 OTDR,SN 100234,SW_Rev.:2.80");
  EXPECT_EQ(len, 36u);

  len = 10;  // an answer that does not fit is reported, not cut silently
  EXPECT_EQ(OTDRCOMSendMessageAndGetResponse(h, "*IDN?\r\n", 7, answer, &len), -115);
  EXPECT_LT(len, 10u);

  sim.control("send " + otdrsim::SimProcess::hex("HELLO\r\n"));
  len = sizeof answer;
  ASSERT_EQ(OTDRCOMReadPortDirect(h, answer, &len), 0);
  EXPECT_STREQ(answer, "HELLO\r");
  len = sizeof answer;
  EXPECT_EQ(OTDRCOMReadPortDirect(h, answer, &len), -112);
}

TEST_P(PortanelFraming, DroppedAnswersAreAskedAgain) {
  sim.control("drop 2");
  int32_t value = 0;
  ASSERT_EQ(OTDRCOMGetBrightness(h, &value), 0);
  EXPECT_EQ(value, 50);
  EXPECT_EQ(printable(received()), printable(times("DISP:BRIG?\r\n", 3)));
}

TEST_P(PortanelFraming, SilenceEndsAfterFiveAttempts) {
  sim.control("silent on");
  int32_t value = -1;
  EXPECT_EQ(OTDRCOMGetBrightness(h, &value), -112);
  EXPECT_EQ(value, -1);
  EXPECT_EQ(printable(received()), printable(times("DISP:BRIG?\r\n", 5)));
  EXPECT_EQ(OTDRCOMIsPortBusy(h), 0);
  EXPECT_STREQ(OTDRCOMStatusMessage(h), "No response from the OTDR.");
}

TEST_P(PortanelFraming, LateAnswers) {
  int32_t value = 0;
  sim.control("late 3000");  // within the first-character time
  ASSERT_EQ(OTDRCOMGetBrightness(h, &value), 0);
  EXPECT_EQ(printable(received()), printable("DISP:BRIG?\r\n"));
  sim.control("late 8000");  // too late: the command goes again, the late answer serves it
  ASSERT_EQ(OTDRCOMGetBrightness(h, &value), 0);
  EXPECT_EQ(value, 50);
  EXPECT_EQ(printable(received()), printable(times("DISP:BRIG?\r\n", 2)));
}

// An answer that comes after its read timed out is not taken for the next query's.
TEST_P(PortanelFraming, LateAnswerIsNotTakenByTheNextQuery) {
  const struct {
    const char* fault;
    int brightnessSends, enableSends;
  } rows[] = {
      {"late 8000 1", 2, 1},  // one answer late: the retry's answer comes first
      {"late 8000", 2, 2},    // every answer late
  };
  for (const auto& row : rows) {
    sim.control(row.fault);
    int32_t brightness = 0, enable = -1;
    ASSERT_EQ(OTDRCOMGetBrightness(h, &brightness), 0) << row.fault;
    EXPECT_EQ(brightness, 50) << row.fault;
    ASSERT_EQ(OTDRCOMGetDisplayEnable(h, &enable), 0) << row.fault;
    EXPECT_EQ(enable, 1) << row.fault;
    EXPECT_EQ(printable(received()),
              printable(times("DISP:BRIG?\r\n", row.brightnessSends) + times("DISP:ENAB?\r\n", row.enableSends)))
        << row.fault;
    sim.control("late 0");
    ASSERT_EQ(OTDRCOMGetWavelength(h, &enable), 0) << row.fault;
    EXPECT_EQ(enable, 1550) << row.fault;
    received();
  }
}

TEST_P(PortanelFraming, PendingInputIsDroppedBeforeACommand) {
  sim.control("send " + otdrsim::SimProcess::hex("99<END>\n"));  // nobody asked for it
  sim.received();
  usleep(100000);  // a small segment may wait in the sender for the last one's acknowledgement
  int32_t value = 0;
  ASSERT_EQ(OTDRCOMGetBrightness(h, &value), 0);
  EXPECT_EQ(value, 50);
}

TEST_P(PortanelFraming, ShortBlocks) {
  static char list[4096];
  sim.control("short 3");
  ASSERT_EQ(OTDRCOMGetCurrentDirectoryList(h, list, sizeof list), 0);  // the next attempt is whole
  EXPECT_STREQ(list, "[.]\n[..]\n");
  EXPECT_EQ(printable(received()), printable(times("MMEM:CAT?\r\n", 2)));
  sim.control("short 3 5");
  EXPECT_EQ(OTDRCOMGetCurrentDirectoryList(h, list, sizeof list), -114);
}

TEST_P(PortanelFraming, AbortFromTheIdleProcedureEndsAWait) {
  sim.control("silent on");
  static OTDRCOMHANDLE handle;
  static int calls;
  handle = h;
  calls = 0;
  OTDRCOMSetIdleProc(
      [](void*) -> int32_t {
        if (++calls == 20) OTDRCOMAbortComm(handle);
        return 0;
      },
      nullptr);
  int32_t value = -1;
  EXPECT_EQ(OTDRCOMGetBrightness(h, &value), 0);  // an abort ends the routine without error
  // Waits call it once a 10 ms nominal slice (less often on a busy machine): five silent
  // attempts, 32 s nominal, would be 3,200 calls; the abort's own drain some 500.
  EXPECT_GE(calls, 20);
  EXPECT_LT(calls, 1600) << "the abort ended the wait";
  EXPECT_EQ(OTDRCOMIsPortBusy(h), 0);
  OTDRCOMSetIdleProc(nullptr, nullptr);
  sim.control("silent off");
  ASSERT_EQ(OTDRCOMGetBrightness(h, &value), 0);
  EXPECT_EQ(value, 50);
}

TEST_P(PortanelFraming, ErrorQueue) {
  ASSERT_EQ(OTDRCOMSendMessage(h, "FOO:BAR 1\r\n", 11), 0);
  int32_t number = 0;
  char text[256];
  ASSERT_EQ(OTDRCOMGetLatestSystemError(h, &number, text, sizeof text), 0);
  EXPECT_EQ(number, -113);
  EXPECT_STREQ(text, "-113,\"Undefined header\"");
  ASSERT_EQ(OTDRCOMGetLatestSystemError(h, &number, text, sizeof text), 0);
  EXPECT_EQ(number, 0);
  EXPECT_STREQ(text, "0,\"No error\"");
}

INSTANTIATE_TEST_SUITE_P(, PortanelFraming, ::testing::Values(Transport::Tcp, Transport::Pty), transportName);

TEST_P(PortanelBothTransports, ReadFailureOnAPortNotHeldOpen) {
  start("handheld", GetParam());
  sim.control("silent on");
  char answer[64];
  uint32_t len = sizeof answer;
  EXPECT_EQ(OTDRCOMSendMessageAndGetResponse(h, "*IDN?\r\n", 7, answer, &len), -112);
  EXPECT_EQ(OTDRCOMIsPortOpen(h), 0);
  EXPECT_EQ(len, 0u);
}
