// Starts as a second copy would: hands argv[2] (or nothing) to the copy listening under the
// key argv[1]. Exit status: 10 no copy runs, 11 handed over and accepted, 12 refused.
// With "--raw N" the payload is N bytes of 'x' without a terminator.
// With "--start FILE" it starts as the program does: it hands FILE over, or, when no copy runs,
// listens itself for two seconds; it then ends with 20 plus the number of files it was given
// (13 when it can neither hand over nor listen).
#include <QCoreApplication>
#include <QTimer>

#include <cstring>

#include "otdr/ui/single_instance.h"

namespace {

QByteArray PathPayload(const char* path) {
  QByteArray payload(2048, '\0');
  std::strncpy(payload.data(), path, 2047);
  return payload;
}

int Start(QCoreApplication& app, const char* key, const char* path) {
  using otdr::ui::SingleInstance;
  SingleInstance instance(key);
  int received = 0;
  instance.onCopyData = [&received](const otdr::ui::CopyData&) { return ++received > 0; };
  switch (instance.HandOverOrListen(1, PathPayload(path))) {
    case SingleInstance::Start::kHandedOver:
      return 11;
    case SingleInstance::Start::kFailed:
      return 13;
    case SingleInstance::Start::kListening:
      break;
  }
  QTimer::singleShot(2000, &app, &QCoreApplication::quit);
  app.exec();
  return 20 + received;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2) return 2;
  if (argc >= 4 && std::strcmp(argv[2], "--start") == 0) return Start(app, argv[1], argv[3]);
  QByteArray payload;
  if (argc >= 4 && std::strcmp(argv[2], "--raw") == 0) {
    payload = QByteArray(std::atoi(argv[3]), 'x');
  } else if (argc >= 3) {
    payload = PathPayload(argv[2]);
  }
  int r = otdr::ui::SingleInstance::HandOver(argv[1], 1, payload, 10000);
  return r < 0 ? 10 : r == 1 ? 11 : 12;
}
