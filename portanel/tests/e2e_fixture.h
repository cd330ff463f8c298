#pragma once
// End-to-end fixture: one test instrument per test, reached through the library over TCP
// (127.0.0.1, an ephemeral port) or over a pseudo-terminal mapped to COM3.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "portanel.h"
#include "sim_process.h"

enum class Transport { Tcp, Pty };

std::string transportName(const ::testing::TestParamInfo<Transport>& info);

class PortanelInstrument : public ::testing::Test {
 protected:
  void TearDown() override;

  // Starts the instrument and registers a handle for it; fails the test when it cannot.
  void start(const std::string& kind, Transport transport, std::vector<std::string> extra = {});
  // Opens the port at 19200 baud (transfer 57600) and forgets what the open sent.
  void open();
  // Bytes the instrument received since the last call (or start).
  std::string received();
  // Queues raw answers: the next `times` answers are these bytes.
  void answerWith(const std::string& bytes, int times = 1);

  otdrsim::SimProcess sim;
  OTDRCOMHANDLE h = 0;
  Transport transport = Transport::Tcp;
};

class PortanelBothTransports : public PortanelInstrument, public ::testing::WithParamInterface<Transport> {};

std::string printable(const std::string& bytes);
