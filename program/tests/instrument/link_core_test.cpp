// The link's framing, routing, requests and error queries against a scripted transport.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/instrument/fakes.h"
#include "instrument/link/OtdrLink.h"
#include "otdr/io/clock.h"

using namespace kalviro;
using kalviro::test::FakeTransport;

namespace {

const char* const kApplications = "1 - MF,2 - OTDR,3 - PM";

// Puts a FakeTransport into a LAN link and marks the link open by hand, so no connection is made.
// Tests script the fake, call the link functions and compare the bytes written.
class LinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(LinkCreateLan(&link), 0);
    link->transport = std::make_unique<FakeTransport>();
    // A borrowed pointer: the link owns the transport. Once a test resets link->transport, fake
    // dangles and must not be used again.
    fake = static_cast<FakeTransport*>(link->transport.get());
    link->state->open = 1;
  }
  void TearDown() override { LinkClose(link); }

  // A mainframe whose applications answer gives MF 1 and OTDR 2.
  void Mainframe() {
    // The routing is built from this text and the kind, so both are set before the build.
    std::strcpy(link->identity->applications, kApplications);
    link->identity->kind = OTDR_KIND_MAINFRAME;
    ASSERT_EQ(LinkBuildCommandRouting(link), 0);
  }

  OtdrLink* link = nullptr;
  FakeTransport* fake = nullptr;
};

TEST_F(LinkTest, CreationSetsTheConnectionKind) {
  EXPECT_EQ(link->connectionKind, kTransportTcp);
  OtdrLink* usb = nullptr;
  ASSERT_EQ(LinkCreateUsb(&usb), 0);
  EXPECT_EQ(usb->connectionKind, kTransportUsb);
  EXPECT_EQ(usb->identity->storageIndex, -1);
  EXPECT_EQ(usb->identity->apps[4].number, -1);
  LinkClose(usb);
  EXPECT_EQ(LinkCreateLan(nullptr), kLinkBadArgument);
  int16_t status = 1;
  OtdrLink* wrapped = LinkCreateLanWrapper(&status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(wrapped, nullptr);
  LinkClose(wrapped);
}

// A null link reports busy and not open, so a caller that checks either one first holds back.
TEST_F(LinkTest, NullLink) {
  EXPECT_EQ(LinkIsBusy(nullptr), 1);
  EXPECT_EQ(LinkIsOpen(nullptr), 0);
  EXPECT_EQ(LinkSendCommand(nullptr, "X", -1, "UNKNOWN"), OTDRCOM_ERR_BAD_HANDLE);
  EXPECT_EQ(LinkRequest(nullptr, "X", LinkBuffer(), 10, 3, -1, 1, 1), OTDRCOM_ERR_BAD_HANDLE);
  EXPECT_EQ(LinkClose(nullptr), OTDRCOM_ERR_BAD_HANDLE);
  EXPECT_EQ(LinkFindApplication(nullptr, "MF"), -1);
}

// Checks which application number a command gets. Commands starting with "*" or APPL and the error
// query stay unrouted, and letter case does not matter. One command family can split: MMEM:CAT?
// goes to MF as 1, MMEM:NAME to OTDR as 2.
TEST_F(LinkTest, RoutingOnAMainframe) {
  Mainframe();
  EXPECT_EQ(link->identity->appCount, 3);
  EXPECT_EQ(LinkFindApplication(link, "OTDR"), 2);
  EXPECT_EQ(LinkFindApplication(link, "PM"), 3);
  EXPECT_EQ(LinkFindApplication(link, "FM"), -1);
  EXPECT_EQ(LinkFindApplication(link, ""), -1);
  struct Case {
    const char* command;
    int32_t routed;
    int32_t number;
  } cases[] = {
      {"INIT", 1, 2},          {"*OPC?", 0, -1},       {"APPL2:INIT", 0, -1},
      {"appl?", 0, -1},        {"Syst:Err?", 0, -1},   {"SYST:ERR?", 0, -1},
      {"WAV:AVA?", 1, 2},      {"MMEM:CAT?", 1, 1},    {"MMEM:LOAD:FILE? \"A\"", 1, 1},
      {"MMEM:NAME \"X\"", 1, 2}, {"TRAC:POIN?", 1, 2},  {"SYST:DATE 2024,1,2", 1, 1},
      {"sens:aver:coun 3", 1, 2}, {"*IDN?", 0, -1},
  };
  for (const Case& c : cases) {
    // Starts at 7, a value no row expects, so the check also proves that an unrouted command sets
    // -1.
    int32_t number = 7;
    EXPECT_EQ(LinkFindRoute(link, c.command, &number), c.routed) << c.command;
    EXPECT_EQ(number, c.number) << c.command;
  }
}

TEST_F(LinkTest, CommandFraming) {
  Mainframe();
  EXPECT_EQ(LinkSendCommand(link, "INIT", -1, "UNKNOWN"), 0);
  EXPECT_EQ(LinkSendCommand(link, "*OPC?", -1, "UNKNOWN"), 0);
  // By its route this command would go to application 1; naming OTDR turns the prefix into APPL2.
  EXPECT_EQ(LinkSendCommand(link, "MMEM:CAT?", -1, "OTDR"), 0);  // named application wins
  EXPECT_EQ(fake->written, "APPL2:INIT\n*OPC?\nAPPL2:MMEM:CAT?\n");
  EXPECT_EQ(link->lastApp, 2);
  fake->writeFailures = 1;
  EXPECT_EQ(LinkSendCommand(link, "ABOR", -1, "UNKNOWN"), kTransportLost);
  EXPECT_EQ(link->lastStatus, OTDRCOM_ERR_DISCONNECTED);
  // The busy mark must be gone after a failed send too, or the link would stay blocked.
  EXPECT_EQ(LinkIsBusy(link), 0);
}

// Without a routing map the command goes out with no APPL prefix.
TEST_F(LinkTest, UnroutedWithoutMainframe) {
  EXPECT_EQ(LinkSendCommand(link, "INIT", -1, "UNKNOWN"), 0);
  EXPECT_EQ(fake->written, "INIT\n");
}

// Three applications build a map in the fixture, but a list with all six is refused and leaves no
// map. An empty list gives -1 instead.
TEST_F(LinkTest, AllSixApplicationsFailTheMap) {
  std::strcpy(link->identity->applications, "1 - MF,2 - OTDR,3 - FM,4 - PM,5 - WDM,6 - PMD");
  EXPECT_EQ(LinkBuildCommandRouting(link), kLinkBadArgument);
  EXPECT_EQ(link->identity->map, nullptr);
  link->identity->applications[0] = 0;
  EXPECT_EQ(LinkBuildCommandRouting(link), -1);
}

// A retry flushes the input and sends the whole command again, hence one flush and two equal
// lines.
TEST_F(LinkTest, RequestRetriesAfterATimeOut) {
  fake->answers = {{kTransportTimeout, ""}, {0, "42"}};
  char buffer[64];
  EXPECT_EQ(LinkRequest(link, "TRAC:POIN?", buffer, sizeof buffer, 3, -1, 3000, 1000), 0);
  EXPECT_STREQ(buffer, "42");
  EXPECT_EQ(fake->flushes, 1);
  EXPECT_EQ(fake->Lines(), (std::vector<std::string>{"TRAC:POIN?", "TRAC:POIN?"}));
}

// With three attempts allowed, each time-out or overrun is followed by a flush, the last one
// included, which makes 3 sends and 3 flushes. An answer that is too large is retried as well: the
// second attempt succeeds after 2 sends and 1 flush.
TEST_F(LinkTest, RequestStatuses) {
  struct Case {
    std::vector<FakeTransport::Answer> answers;
    int writeFailures;
    int16_t status;
    int sends;
    int flushes;
  } cases[] = {
      {{{kTransportTimeout, ""}, {kTransportTimeout, ""}, {kTransportTimeout, ""}}, 0, OTDRCOM_ERR_TIMEOUT, 3, 3},
      {{{kTransportOverrun, ""}, {kTransportOverrun, ""}, {kTransportOverrun, ""}}, 0, OTDRCOM_ERR_INCOMPLETE, 3, 3},
      {{{kTransportLost, ""}}, 0, OTDRCOM_ERR_DISCONNECTED, 1, 0},  // a lost line is not retried
      {{}, 1, OTDRCOM_ERR_DISCONNECTED, 0, 0},                       // nor a failed send
      {{{kTransportTooSmall, ""}, {0, "1"}}, 0, 0, 2, 1},
  };
  for (const Case& c : cases) {
    // The link takes ownership in reset; t stays valid for the checks until the next row replaces
    // it.
    FakeTransport* t = new FakeTransport;
    link->transport.reset(t);
    t->answers.assign(c.answers.begin(), c.answers.end());
    t->writeFailures = c.writeFailures;
    char buffer[64];
    const int64_t before = otdr::io::nowMs();
    EXPECT_EQ(LinkRequest(link, "*OPC?", buffer, sizeof buffer, 3, -1, 3000, 1000), c.status);
    // A failed write records nothing in the fake, so the row with a failed send counts 0 lines.
    EXPECT_EQ(static_cast<int>(t->Lines().size()), c.sends);
    EXPECT_EQ(t->flushes, c.flushes);
    if (c.status != 0) {
      EXPECT_EQ(link->lastStatus, c.status);
      // Only a lower bound is checked, as a loaded machine may take longer. The four failing rows
      // really wait, which makes this test take at least two seconds.
      EXPECT_GE(otdr::io::nowMs() - before, 500);  // a pause after the failed attempt
    }
  }
}

// In SCPI, reading SYST:ERR? removes the entry from the instrument's queue, so sending it again
// after a late answer could lose an error. Only the read is repeated.
TEST_F(LinkTest, SystemErrorIsReadUpToThreeTimesWithoutResending) {
  fake->answers = {{kTransportTimeout, ""}, {0, "-113,\"Undefined header\""}};
  int32_t number = 0;
  // Room for 15 characters and the terminator, which cuts the text right after "Undefined". The
  // number is still complete.
  char text[16];
  EXPECT_EQ(LinkGetSystemError(link, &number, text, 3000, 1000, sizeof text), 0);
  EXPECT_EQ(number, -113);
  EXPECT_STREQ(text, "-113,\"Undefined");  // cut to the caller's room
  EXPECT_EQ(fake->Lines(), (std::vector<std::string>{"SYST:ERR?"}));
  EXPECT_EQ(LinkGetSystemError(link, nullptr, text, 1, 1), kLinkBadArgument);
  // With no answers left, every read times out, and the number becomes -1 instead of keeping the
  // earlier -113.
  fake->answers.clear();
  EXPECT_EQ(LinkGetSystemError(link, &number, text, 3000, 1000, sizeof text), OTDRCOM_ERR_TIMEOUT);
  EXPECT_EQ(number, -1);
}

TEST_F(LinkTest, ClearStatus) {
  EXPECT_EQ(LinkClearStatus(link, 2, -1), 0);
  // -1 is what LinkFindApplication returns for a name it cannot find, so that result can be passed
  // on and is refused here. The refused calls write nothing.
  EXPECT_EQ(LinkClearStatus(link, -1, -1), kLinkBadArgument);  // an unknown application
  EXPECT_EQ(LinkClearStatus(link, 8, -1), kLinkBadArgument);
  EXPECT_EQ(fake->written, "APPL2:*CLS\n");
}

// repeats counts the extra tries after a busy flush: 1 allows two calls, 0 allows one. Still busy
// at the end gives -1, while a lost line is reported at once.
TEST_F(LinkTest, FlushResults) {
  struct Case {
    std::vector<int32_t> codes;
    uint32_t repeats;
    int16_t result;
    int calls;
  } cases[] = {
      {{0}, 50, 0, 1},
      {{kTransportFlushBusy, kTransportFlushBusy, 0}, 50, 0, 3},
      {{kTransportFlushBusy, kTransportFlushBusy}, 1, -1, 2},
      {{kTransportLost}, 0, OTDRCOM_ERR_DISCONNECTED, 1},
  };
  for (const Case& c : cases) {
    FakeTransport* t = new FakeTransport;
    link->transport.reset(t);
    t->flushCodes.assign(c.codes.begin(), c.codes.end());
    EXPECT_EQ(LinkFlushInput(link, c.repeats), c.result);
    EXPECT_EQ(t->flushes, c.calls);
  }
}

// Asks for the applications, then selects MF by the number found in the answer. An empty line
// follows each command.
TEST_F(LinkTest, SelectsTheMainframeApplication) {
  fake->answers = {{0, kApplications}};
  EXPECT_EQ(LinkSelectMainframeApp(link), 0);
  EXPECT_EQ(fake->written, "APPL?\n\nAPPL1\n\n");
  EXPECT_STREQ(link->identity->applications, kApplications);
  fake->written.clear();
  // The script is used up by now, so a second APPL? would only time out; APPL1 alone shows that
  // the stored list was used.
  EXPECT_EQ(LinkSelectMainframeApp(link), 0);  // the kept answer is used again
  EXPECT_EQ(fake->written, "APPL1\n\n");
}

// An empty answer is no error: the instrument simply has no applications. A list is accepted only
// with a number in front of MF, so "2 - OTDR" alone fails.
TEST_F(LinkTest, ApplicationAnswers) {
  struct Case {
    const char* answer;
    int16_t status;
  } cases[] = {
      {"", 0},
      {"ERR_NRD_LAN_ACTIVE", OTDRCOM_ERR_MF_HELD_BY_LAN},
      {"ERR_NRD_USB_ACTIVE", OTDRCOM_ERR_MF_HELD_BY_USB},
      {"ERR_NRD_RS232_ACTIVE", OTDRCOM_ERR_MF_HELD_BY_RS232},
      {"MF,OTDR", OTDRCOM_ERR_RECEIVE},
      {"xx - MF", OTDRCOM_ERR_RECEIVE},  // no digit before the name
      {"2 - OTDR", OTDRCOM_ERR_RECEIVE},
  };
  for (const Case& c : cases) {
    // Clears the stored list, which would otherwise be used in place of this row's answer.
    link->identity->applications[0] = 0;
    fake->answers = {{0, c.answer}};
    EXPECT_EQ(LinkSelectMainframeApp(link), c.status) << c.answer;
  }
}

TEST_F(LinkTest, IdentifiesAMainframe) {
  // The order matters: the applications query takes the first answer, the identity query the
  // second.
  fake->answers = {{0, kApplications},
                   {0, "DL NRD5000 Netrondel, Mainframe,SN 400001,SW_Rev: 3.20"}};
  EXPECT_EQ(LinkIdentify(link), 0);
  EXPECT_EQ(link->identity->kind, OTDR_KIND_MAINFRAME);
  EXPECT_DOUBLE_EQ(link->identity->revision, 3.20);
  ASSERT_NE(link->identity->map, nullptr);
  // The display text takes the identity up to its first comma and adds the revision in brackets;
  // LinkGetName returns the whole identity.
  EXPECT_STREQ(link->text, "LAN open to 'DL NRD5000 Netrondel(3.20)'");
  char name[200];
  LinkGetName(link, name, sizeof name);
  EXPECT_STREQ(name, "DL NRD5000 Netrondel, Mainframe,SN 400001,SW_Rev: 3.20");
}

TEST_F(LinkTest, IdentityOfAnotherInstrument) {
  const std::string longName = "ACME Meter " + std::string(200, 'z');
  fake->answers = {{0, ""}, {0, longName}};
  EXPECT_EQ(LinkIdentify(link), 0);
  EXPECT_EQ(link->identity->kind, 0);
  EXPECT_EQ(link->identity->map, nullptr);
  // The scripted name has 211 characters, 11 and 200, and is cut to 128.
  EXPECT_EQ(std::strlen(link->identity->identity), 128u);
  fake->written.clear();
  LinkSendCommand(link, "INIT", -1, "UNKNOWN");
  EXPECT_EQ(fake->written, "INIT\n");

  // An empty applications answer is accepted, but an empty identity means that nobody responded.
  fake->answers = {{0, ""}, {0, ""}};
  EXPECT_EQ(LinkIdentify(link), OTDRCOM_ERR_NO_RESPONSE);
}

// Shutdown writes BYE, closes the transport once and marks the link closed. The link object itself
// stays usable, and TearDown still closes it.
TEST_F(LinkTest, ShutdownSaysGoodbye) {
  EXPECT_EQ(LinkShutdown(link), 0);
  EXPECT_EQ(fake->written, "BYE\n");
  EXPECT_EQ(fake->closes, 1);
  EXPECT_EQ(LinkIsOpen(link), 0);
}

// Header and data go out back to back with nothing added; the line feed here belongs to the data
// and is counted in the 5 bytes. An empty header or null data is refused with 1.
TEST_F(LinkTest, TwoParts) {
  EXPECT_EQ(LinkSendTwoParts(link, "HDR,", "data\n", 5, -1), 0);
  EXPECT_EQ(fake->written, "HDR,data\n");
  EXPECT_EQ(LinkSendTwoParts(link, "", "x", 1, -1), 1);
  EXPECT_EQ(LinkSendTwoParts(link, "H", nullptr, 1, -1), 1);
}

// The transport's code is returned unchanged, while lastStatus holds its translation for the user
// of the link; a length mismatch has no code of its own and becomes -1.
TEST_F(LinkTest, BlockReadStatuses) {
  struct Case {
    int32_t code;
    int16_t lastStatus;
  } cases[] = {{kTransportTimeout, OTDRCOM_ERR_TIMEOUT}, {kTransportLost, OTDRCOM_ERR_DISCONNECTED},
               {kTransportTooSmall, OTDRCOM_ERR_BUFFER_TOO_SMALL}, {kTransportLengthMismatch, -1}};
  for (const Case& c : cases) {
    fake->blocks = {{c.code, ""}};
    // length carries the buffer's room in and the data size out, so it is set again for each row.
    // A failed read must leave 0, not the old 100.
    uint32_t length = 100;
    char buffer[100];
    EXPECT_EQ(LinkReadBlock(link, buffer, &length, 6, 1, 1), c.code);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(link->lastStatus, c.lastStatus);
  }
  fake->blocks = {{0, "abc"}};
  uint32_t length = 100;
  char buffer[100];
  EXPECT_EQ(LinkReadBlock(link, buffer, &length, 6, 1, 1), 0);
  // Only the three data bytes are counted, and lastStatus returns to 0 after the failures above.
  EXPECT_EQ(length, 3u);
  EXPECT_EQ(link->lastStatus, 0);
}

} // namespace
