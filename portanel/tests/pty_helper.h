/*
 * Opens a pseudo-terminal for a test, hands out the path of its slave side, and lets the test read
 * what was written there and see the line speed that was set.
 */
#pragma once
// A pseudo-terminal whose master side the test holds, standing for a serial instrument
// that answers nothing.
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <string>

struct TestPty {
  int master = -1;
  std::string path;
  TestPty() {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    path = ptsname(master);
  }
  ~TestPty() {
    if (master >= 0) close(master);
  }
  // Returns after 20 reads in a row give nothing, about 20 ms; data restarts the count.
  std::string drain() {
    std::string s;
    char buf[512];
    for (int idle = 0; idle < 20;) {
      ssize_t n = read(master, buf, sizeof buf);
      if (n > 0) {
        s.append(buf, static_cast<size_t>(n));
        idle = 0;
      } else {
        ++idle;
        usleep(1000);
      }
    }
    return s;
  }
  speed_t speed() const {
    termios t{};
    tcgetattr(master, &t);
    return cfgetospeed(&t);
  }
};
