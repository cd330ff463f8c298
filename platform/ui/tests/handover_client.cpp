// Starts as a second copy would: hands argv[2] (or nothing) to the copy listening under the
// key argv[1]. Exit status: 10 no copy runs, 11 handed over and accepted, 12 refused.
// With "--raw N" the payload is N bytes of 'x' without a terminator.
#include <QCoreApplication>

#include <cstring>

#include "otdr/ui/single_instance.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2) return 2;
  QByteArray payload;
  if (argc >= 4 && std::strcmp(argv[2], "--raw") == 0) {
    payload = QByteArray(std::atoi(argv[3]), 'x');
  } else if (argc >= 3) {
    payload = QByteArray(2048, '\0');
    std::strncpy(payload.data(), argv[2], 2047);
  }
  int r = otdr::ui::SingleInstance::HandOver(argv[1], 1, payload, 10000);
  return r < 0 ? 10 : r == 1 ? 11 : 12;
}
