/*
 * Runs simulated instruments of each kind through identification and checks both what the library
 * reports and the exact bytes it sent. Reading the received bytes also empties them, so each
 * traffic check covers what was sent since the check before, and a bare received() discards
 * traffic a test does not care about. Later tests use the result of identification: a mainframe's
 * commands are preceded by the selection of the application that serves them. Some tests leave out
 * open() on purpose, to see a command open and close the port itself.
 */
#include <cstring>
#include <string>
#include <tuple>

#include "e2e_fixture.h"

// One simulated instrument with the answers the library must give for it. The three flags are the
// expected results of the three device questions; a bench instrument answers 0 to each.
struct KindCase {
  const char* kind;
  const char* name;
  const char* type;
  const char* version;
  int16_t tiva, fbl, mainframe;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// KindCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const KindCase& k, std::ostream* os) { *os << k.kind; }

namespace {

// The bench and FBL rows share the type text "6390 OTDR", so the type alone does not tell them
// apart; the flags do.
const KindCase kKinds[] = {
    {"handheld", "DL R7210 OTDR", "Tiva OTDR", "2.80", 1, 0, 0},
    {"bench", "DL 6390 OTDR Bench", "6390 OTDR", "3.05", 0, 0, 0},
    {"fbl", "Orvanta R7220 FBL", "6390 OTDR", "1.40", 0, 1, 0},
    {"mainframe", "DL NRD5000 Netrondel", "Pelorin MF", "3.20", 0, 0, 1},
};

class PortanelIdentify : public PortanelInstrument, public ::testing::WithParamInterface<std::tuple<KindCase, Transport>> {};

}  // namespace

TEST_P(PortanelIdentify, NameTypeRevisionAndStatusLine) {
  const KindCase& k = std::get<0>(GetParam());
  start(k.kind, std::get<1>(GetParam()));
  open();
  char name[128];
  ASSERT_EQ(OTDRCOMGetNameOfOTDR(h, name, sizeof name), 0);
  EXPECT_STREQ(name, k.name);
  const bool mainframe = std::strcmp(k.kind, "mainframe") == 0;
  // A mainframe names its applications and gets its own selected; the others stay silent
  // to "APPL?", which costs the five attempts of the exchange.
  std::string appl;
  for (int i = 0; i < 5; ++i) appl += "APPL?\n";
  EXPECT_EQ(printable(received()), printable(mainframe ? "APPL?\nAPPL1\n*IDN?\r\n" : appl + "*IDN?\r\n"));

  // The transport decides the form of the status line: a socket shows its address, a serial line
  // its port name and baud rate. Name and revision in it come from the identification above.
  char expected[256];
  if (transport == Transport::Tcp)
    std::snprintf(expected, sizeof expected, "Open to '%s(%s)' via 127.0.0.1.", k.name, k.version);
  else
    std::snprintf(expected, sizeof expected, "COM3 open to '%s(%s)' at 19200 baud.", k.name, k.version);
  EXPECT_STREQ(OTDRCOMStatusMessage(h), expected);

  EXPECT_EQ(OTDRCOMIsThisDeviceATivaOTDR(h), k.tiva);
  EXPECT_EQ(OTDRCOMIsThisDeviceATivaFBL(h), k.fbl);
  EXPECT_EQ(OTDRCOMIsThisDeviceAPelorinMF(h), k.mainframe);
  char text[64];
  ASSERT_EQ(OTDRCOMGetSoftwareVersionOfOTDR(h, text, sizeof text), 0);
  EXPECT_STREQ(text, k.version);
  EXPECT_EQ(received(), "") << "known kind and revision need no new identification";
  if (mainframe) {
    ASSERT_EQ(OTDRCOMGetTypeOfOTDR(h, text, sizeof text), 0);  // identifies every time
    EXPECT_STREQ(text, k.type);
    // The kept applications answer selects the mainframe's own application again.
    EXPECT_EQ(printable(received()), printable("APPL1\n*IDN?\r\n"));
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, PortanelIdentify,
                         ::testing::Combine(::testing::ValuesIn(kKinds),
                                            ::testing::Values(Transport::Tcp, Transport::Pty)),
                         [](const auto& info) {
                           // Test names must be unique and free of punctuation, so kind and
                           // transport are joined directly, as in "handheldTcp".
                           return std::string(std::get<0>(info.param).kind) +
                                  (std::get<1>(info.param) == Transport::Tcp ? "Tcp" : "Pty");
                         });

TEST_P(PortanelBothTransports, TypeOfAnUnknownInstrumentAndAShortName) {
  // The name ends at the first comma, which leaves the six characters "DL R72".
  start("unknown", GetParam(), {"--idn", "DL R72,SW_Rev.:3.5"});
  open();
  char text[64];
  ASSERT_EQ(OTDRCOMGetTypeOfOTDR(h, text, sizeof text), 0);
  EXPECT_STREQ(text, "Tiva OTDR");
  // "DL R72" is a handheld by its identity, but a name under ten characters is refused.
  EXPECT_EQ(OTDRCOMGetNameOfOTDR(h, text, sizeof text), -251);
  // The buffer held "Tiva OTDR" before, so this shows that the refused call still wrote the name.
  EXPECT_STREQ(text, "DL R72");
}

TEST_P(PortanelBothTransports, MainframeRoutesCommandsToItsApplications) {
  start("mainframe", GetParam());
  open();
  char name[128];
  // Identification has to come first, since it asks "APPL?" and so learns the application numbers
  // that routing needs.
  ASSERT_EQ(OTDRCOMGetNameOfOTDR(h, name, sizeof name), 0);
  received();

  double index = 0;
  ASSERT_EQ(OTDRCOMGetRefractiveIndex(h, &index), 0);
  EXPECT_DOUBLE_EQ(index, 1.468);
  // Fibre settings belong to application 2 and storage to application 1, so the selection changes
  // between this query and the next.
  EXPECT_EQ(printable(received()), printable("APPL2\nSENS:FIB:REFR?\r\n"));

  char device[32];
  ASSERT_EQ(OTDRCOMGetCurrentStorageDevice(h, device, sizeof device), 0);
  EXPECT_STREQ(device, "FLAS");
  EXPECT_EQ(printable(received()), printable("APPL1\nMMEM:MSIS?\r\n"));

  int32_t y, m, d, number;
  ASSERT_EQ(OTDRCOMGetSystemDate(h, &y, &m, &d), 0);
  char error[256];
  ASSERT_EQ(OTDRCOMGetLatestSystemError(h, &number, error, sizeof error), 0);
  EXPECT_EQ(number, 0);
  EXPECT_EQ(printable(received()), printable("SYST:DATE?\r\nSYST:ERR?\r\n"));  // never routed

  char answer[256];
  uint32_t len = sizeof answer;
  ASSERT_EQ(OTDRCOMSendMessageAndGetResponse(h, "*IDN?\r\n", 7, answer, &len), 0);
  EXPECT_EQ(printable(received()), printable("*IDN?\r\n"));

  ASSERT_EQ(OTDRCOMClosePort(h), 0);
  // The length is given because the goodbye ends in a zero byte, at which a plain C string would
  // stop: four characters and the zero make 5.
  EXPECT_EQ(printable(received()), printable(std::string("BYE\n\0", 5)));
}

// Each case needs an instrument of its own, hence the TearDown() call at the end of the loop body;
// googletest calls it once more after the last case, so it must bear being run twice.
TEST_F(PortanelInstrument, MainframeHeldByAnotherInterface) {
  const struct {
    const char* held;
    int16_t status;
  } cases[] = {{"lan", -120}, {"usb", -121}, {"rs232", -122}};
  for (const auto& c : cases) {
    start("mainframe", Transport::Tcp, {"--held", c.held});
    char name[128];
    EXPECT_EQ(OTDRCOMGetNameOfOTDR(h, name, sizeof name), c.status) << c.held;
    // The three held statuses share the general text, so a caller can tell them apart only by
    // number.
    EXPECT_STREQ(OTDRCOMStatusMessage(h), "Unknown error. Contact your DL representative if this causes problems.");
    EXPECT_EQ(OTDRCOMIsThisDeviceAPelorinMF(h), 1) << "held means a mainframe";
    // Identification opened the port and closes it again: the mainframe hears goodbye.
    EXPECT_EQ(printable(received()), printable(std::string("APPL?\nBYE\n\0", 11)));
    TearDown();
  }
}

// There is no open() here, so each of the three commands makes its own connection. The brightness
// of 70 is kept by the instrument and outlives the connection that set it.
TEST_F(PortanelInstrument, CommandsOpenAndCloseAPortNotHeldOpen) {
  start("handheld", Transport::Tcp);
  int32_t value = 0;
  ASSERT_EQ(OTDRCOMGetBrightness(h, &value), 0);
  EXPECT_EQ(value, 50);
  ASSERT_EQ(OTDRCOMSetBrightness(h, 70), 0);
  ASSERT_EQ(OTDRCOMGetBrightness(h, &value), 0);
  EXPECT_EQ(value, 70);
  EXPECT_EQ(OTDRCOMIsPortOpen(h), 0);
  EXPECT_EQ(sim.control("conns"), "3 0");  // one connection per command, all closed
  EXPECT_EQ(printable(received()), printable("DISP:BRIG?\r\nDISP:BRIG 70\r\nDISP:BRIG?\r\n"));
}

// An instantiation covers the suite's tests from other sources of the same program too, which is
// why framing_test.cpp adds a test to this suite without instantiating it. A second one with the
// same empty prefix would clash.
INSTANTIATE_TEST_SUITE_P(, PortanelBothTransports, ::testing::Values(Transport::Tcp, Transport::Pty), transportName);
