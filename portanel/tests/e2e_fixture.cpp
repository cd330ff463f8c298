/*
 * Connects the library to a simulated instrument over TCP or a pseudo-terminal for end-to-end
 * tests. Starting comes before opening, because it sets the transport and handle that opening
 * uses.
 */
#include "e2e_fixture.h"

#include <cstdio>

std::string transportName(const ::testing::TestParamInfo<Transport>& info) {
  return info.param == Transport::Tcp ? "Tcp" : "Pty";
}

std::string printable(const std::string& bytes) {
  std::string s;
  // The unsigned type keeps bytes from 0x80 up positive, so 0xff prints as \xff.
  for (unsigned char c : bytes) {
    if (c == '\r') s += "\\r";
    else if (c == '\n') s += "\\n";
    else if (c < 0x20 || c >= 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      s += hex;
    } else s += static_cast<char>(c);
  }
  return s;
}

void PortanelInstrument::start(const std::string& kind, Transport t, std::vector<std::string> extra) {
  transport = t;
  otdrsim::SimProcess::Options o;
  o.kind = kind;
  o.tcp = t == Transport::Tcp;
  o.pty = t == Transport::Pty;
  o.extra = std::move(extra);
  std::string error;
  ASSERT_TRUE(sim.start(o, &error)) << error;
  // Starts nonzero so that a call which never writes the status fails the check below.
  int16_t st = 1;
  if (t == Transport::Tcp) {
    h = OTDRCOMInitPort(&st, "COM9", 1, "127.0.0.1", sim.tcpPortText().c_str());
  } else {
    ASSERT_EQ(OTDRCOMSetPortDevice(3, sim.ptyPath().c_str()), 0);
    h = OTDRCOMInitPort(&st, "COM3", 0, nullptr, nullptr);
  }
  ASSERT_EQ(st, 0);
  ASSERT_NE(h, 0u);
}

void PortanelInstrument::open() {
  OtdrPortSettings s{'N', 'R', 1, 8, 15000, 19200, 57600, 0};
  if (transport == Transport::Pty) {
    ASSERT_EQ(OTDRCOMSetupPort(h, s), 0);
  }
  ASSERT_EQ(OTDRCOMOpenPort(h, &s), 0);
  // Opening must send exactly two CR LF pairs on either transport.
  EXPECT_EQ(received(), "\r\n\r\n");
}

std::string PortanelInstrument::received() { return sim.take(); }

void PortanelInstrument::answerWith(const std::string& bytes, int times) {
  // Issues one control command per answer, so a zero count sends none.
  for (int i = 0; i < times; ++i) sim.control("answer " + otdrsim::SimProcess::hex(bytes));
}

void PortanelInstrument::TearDown() {
  // The handle is still zero if starting failed early; otherwise it is freed while the simulator
  // is still running.
  if (h) OTDRCOMFreePort(h);
  h = 0;
  OTDRCOMSetIdleProc(nullptr, nullptr);
  sim.stop();
}
