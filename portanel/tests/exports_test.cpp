/*
 * Looks at the built shared library from outside. One test runs nm as a child process, collects
 * its output through a pipe and checks which names the library defines for others. The other tests
 * call functions that need no instrument and compare their texts and status codes. When no symbol
 * list can be had, the export test is skipped, not failed.
 */
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <sstream>
#include <string>

#include "portanel.h"

extern char** environ;

namespace {

// The dynamic symbols the shared library defines, as nm lists them.
std::set<std::string> exportedSymbols() {
  int fds[2];
  if (pipe(fds) != 0) return {};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  const char* argv[] = {"nm", "-D", "--defined-only", PORTANEL_LIBRARY, nullptr};
  pid_t pid;
  int r = posix_spawnp(&pid, "nm", &fa, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&fa);
  // The parent's own write end must go before the loop below: read() returns 0 only once no copy
  // of that end is open, so keeping it would hang the test.
  close(fds[1]);
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  if (r != 0) return {};
  int status;
  // Waiting comes after the pipe is read to its end; a child blocked on a full pipe would never
  // exit.
  waitpid(pid, &status, 0);
  std::set<std::string> names;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string address, type, name;
    // A defined symbol gives three fields, address, type letter and name; a line with fewer adds
    // nothing.
    if (fields >> address >> type >> name) names.insert(name);
  }
  return names;
}

}  // namespace

TEST(PortanelExports, OnlyOtdrcomFunctionsLeaveTheLibrary) {
  auto names = exportedSymbols();
  if (names.empty()) GTEST_SKIP() << "nm is not available to list " PORTANEL_LIBRARY;
  for (const auto& n : names) EXPECT_EQ(n.rfind("OTDRCOM", 0), 0u) << n;
  for (const char* expected : {"OTDRCOMVersion", "OTDRCOMInitPort", "OTDRCOMAbortComm", "OTDRCOMIsDeviceReady",
                               "OTDRCOMIsThisDeviceATivaFBL", "OTDRCOMIsThisDeviceAPelorinMF",
                               "OTDRCOMReadPortDirect", "OTDRCOMGetEventTable", "OTDRCOMSetParameters"})
    EXPECT_TRUE(names.count(expected)) << expected;
  // A lower bound, so new exports do not break the test.
  EXPECT_GE(names.size(), 140u);
}

TEST(PortanelExports, LibraryTexts) {
  EXPECT_STREQ(OTDRCOMVersion(), "0.95f (32-bit) - Feb 24 2005(08:02:14)");
  EXPECT_EQ(OTDRCOMInitLib(0x1234), 0);
  EXPECT_EQ(OTDRCOMFreeAllPorts(), 0);
}

TEST(PortanelExports, NullOutputsAreRefused) {
  int16_t st;
  // The handle has to be a live one: an unknown handle would give -105 and hide the null check.
  OTDRCOMHANDLE h = OTDRCOMInitPort(&st, "COM8", 0, nullptr, nullptr);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(OTDRCOMGetPortSettings(h, nullptr), -101);
  EXPECT_EQ(OTDRCOMGetBrightness(h, nullptr), -101);
  EXPECT_EQ(OTDRCOMGetNameOfOTDR(h, nullptr, 10), -101);
  EXPECT_EQ(OTDRCOMGetParameters(h, nullptr), -101);
  EXPECT_EQ(OTDRCOMReceiveMessageResponse(h, nullptr, nullptr), -101);
  // Empty texts and lengths send nothing and keep the last status.
  EXPECT_EQ(OTDRCOMSetCurrentPrinterName(h, ""), -101);
  EXPECT_EQ(OTDRCOMSendMessage(h, "x", 0), -101);
  EXPECT_EQ(OTDRCOMFreePort(h), 0);
}
