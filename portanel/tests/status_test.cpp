/*
 * Checks the text for each status code, the single fallback text for codes without one, and the
 * log file of a connection. The first two tests only call statusText(). The third takes a port
 * through init, open and free on a pseudo-terminal, with the log folder named in an environment
 * variable, and then searches the file left behind.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "portanel.h"
#include "pty_helper.h"

#include "status.h"

using namespace portanel;

TEST(PortanelStatus, TableTexts) {
  const struct {
    int code;
    const char* text;
  } expected[] = {
      {0, "No problems here"},
      {-100, "Unable to initialse the Portanel."},
      {-101, "The supplied i/o port name is invalid."},
      {-102, "Unable to open the i/o port. Check if it is in use by another device or application."},
      {-103, "There are no more available device handles."},
      {-104, "Too many i/o ports open at once."},
      {-105, "Invalid device handle supplied. Make sure the port has been initialised."},
      {-106, "The port has not been opened."},
      {-107, "The port has not been closed."},
      {-108, "Transmission error."},
      {-109, "Recieve error."},
      {-110, "The communications port is busy at present, try again later."},
      {-111, "Timed-out. The message took too long."},
      {-112, "No response from the OTDR."},
      {-113, "The OTDR appears to be disconnected."},
      {-114, "Not all of the data was recieved - check your cables."},
      {-115, "Data buffer size is too small, data was truncated."},
      {-150, "Invalid command request."},
      {-201, "File open error. Check if it is in use by another application."},
      {-202, "Error reading file."},
      {-203, "Error writing file. Check if the disk is full."},
      {-204, "File close error. Check if it is in use by another application."},
      {-205, "No such directory."},
      {-206, "No such file."},
      {-207, "A required temporary file could not be created."},
      {-250, "Out of memory! Close some applications."},
      {-251, "Operation not permited on this OTDR."},
      {-252, "Maximum limit of trace buffers reached."},
      {-253, "Cannot auto-detect the OTDR - Algorithm not yet operational"},
      {-254, "The COMDEV handle has been corrupted."},
      {-300, "Invalid parameter: Start or Span value"},
      {-301, "Invalid parameter: Refractive index"},
      {-302, "Invalid parameter: Scater coefficient"},
      {-303, "Invalid parameter: Pulsewidth"},
      {-304, "Invalid parameter: Wavelength"},
      {-305, "Invalid parameter: Auto-measurement"},
      {-306, "Invalid parameter: Optimisation mode"},
      {-307, "Invalid parameter: Reflective event threshold"},
      {-308, "Invalid parameter: Non-reflective event threshold"},
      {-309, "Invalid parameter: End reflective event threshold"},
      {-310, "Invalid parameter: Front connector threshold"},
  };
  // The array above also has 41 entries, so a row added to the library's table fails here until
  // its text is listed too.
  ASSERT_EQ(kStatusTableRows, 41);
  // EXPECT_STREQ compares every character, so a change of wording or spelling in the table has to
  // be repeated here.
  for (const auto& row : expected) EXPECT_STREQ(statusText(row.code), row.text) << row.code;
}

TEST(PortanelStatus, CodesWithoutARowGiveTheUnknownText) {
  const char* unknown = "Unknown error. Contact your DL representative if this causes problems.";
  // The codes lie just past a group (-255), in the gap between -115 and -150, near zero on both
  // sides, and far out at -1113.
  for (int code : {-255, -120, -121, -122, -1, 5, -113 - 1000}) EXPECT_STREQ(statusText(code), unknown) << code;
}

TEST(PortanelStatus, ConnectionLogWhenAFolderIsGiven) {
  // A writable array, because mkdtemp replaces the X characters in place.
  char folder[] = "/tmp/portanel-log-XXXXXX";
  ASSERT_TRUE(mkdtemp(folder));
  TestPty pty;
  OTDRCOMSetPortDevice(1, pty.path.c_str());
  // Set before OTDRCOMInitPort and removed after OTDRCOMFreePort, because the lines expected below
  // run from registration to release.
  setenv("OTDR_PORTANEL_LOG_DIR", folder, 1);
  int16_t st;
  OTDRCOMHANDLE h = OTDRCOMInitPort(&st, "COM1", 0, nullptr, nullptr);
  OtdrPortSettings s{'N', 'R', 1, 8, 0, 19200, 57600, 0};
  EXPECT_EQ(OTDRCOMOpenPort(h, &s), 0);
  EXPECT_EQ(OTDRCOMFreePort(h), 0);
  unsetenv("OTDR_PORTANEL_LOG_DIR");
  // Undoes the device mapping, so later tests in this process do not get the path of a closed
  // pseudo-terminal.
  OTDRCOMSetPortDevice(1, nullptr);

  std::ifstream in(std::string(folder) + "/com1log.txt");
  // The extra parentheses keep this from being parsed as a function declaration.
  std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The text is already in log, so the folder can go before the checks and is removed even if they
  // fail.
  std::filesystem::remove_all(folder);
  EXPECT_NE(log.find("ConnectionID(1:COM1) - COMDEV registered\n"), std::string::npos) << log;
  EXPECT_NE(log.find("ConnectionID(1:COM1) - Communication port 'COM1' initialised\n"), std::string::npos);
  EXPECT_NE(log.find("ConnectionID(1:COM1) - I/O port opened\n"), std::string::npos);
  EXPECT_NE(log.find("ConnectionID(1:COM1) - TX request: '\n"), std::string::npos) << "cut at its first CR LF";
  EXPECT_NE(log.find("ConnectionID(1:COM1) - COMDEV released\n"), std::string::npos);
}
