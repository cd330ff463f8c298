#include <gtest/gtest.h>

#include <QDir>
#include <QEventLoop>
#include <QLocalSocket>
#include <QProcess>
#include <QTimer>
#include <QtEndian>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "otdr/ui/single_instance.h"
#include "qt_app.h"

using namespace otdr::ui;

namespace {

QString UniqueKey() {
  static int n = 0;
  return QString("ui-test-%1-%2").arg(::getpid()).arg(++n);
}

struct Received {
  int activations = 0;
  std::vector<std::string> paths;
  std::vector<uint32_t> tags;
};

void Attach(SingleInstance& si, Received& r) {
  si.onActivate = [&r] { ++r.activations; };
  si.onCopyData = [&r](const CopyData& cd) {
    r.paths.emplace_back(static_cast<const char*>(cd.lpData));
    r.tags.push_back(cd.dwData);
    return true;
  };
}

// Runs the client as a second process while this process keeps handling events.
int RunClient(const QStringList& args) {
  QProcess p;
  QEventLoop loop;
  QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
  QTimer::singleShot(20000, &loop, &QEventLoop::quit);
  p.start(UI_HANDOVER_CLIENT, args);
  loop.exec();
  return p.state() == QProcess::NotRunning ? p.exitCode() : -1;
}

}  // namespace

TEST(ui_SingleInstance, WithoutARunningCopyTheHandOverReportsNone) {
  TestApp();
  EXPECT_EQ(SingleInstance::HandOver(UniqueKey(), 1, QByteArray("x\0", 2)), -1);
  EXPECT_TRUE(SingleInstance::ServerName("OTDRKalviroIII").startsWith("OTDRKalviroIII-"));
}

TEST(ui_SingleInstance, ASecondProcessHandsItsFileToTheFirst) {
  TestApp();
  QString key = UniqueKey();
  SingleInstance first(key);
  ASSERT_TRUE(first.Listen());
  Received r;
  Attach(first, r);

  EXPECT_EQ(RunClient({key, "/home/u/traces/fibra 01.sor"}), 11);
  ASSERT_EQ(r.paths.size(), 1u);
  EXPECT_EQ(r.paths[0], "/home/u/traces/fibra 01.sor");
  EXPECT_EQ(r.tags[0], 1u);
  EXPECT_EQ(r.activations, 1);

  // No argument: the running copy only comes forward.
  EXPECT_EQ(RunClient({key}), 12);
  EXPECT_EQ(r.paths.size(), 1u);
  EXPECT_EQ(r.activations, 2);

  // A payload without a terminator never reaches the handler.
  EXPECT_EQ(RunClient({key, "--raw", "100"}), 12);
  EXPECT_EQ(r.paths.size(), 1u);

  // A second listener under the same key is refused.
  SingleInstance second(key);
  EXPECT_FALSE(second.Listen());
}

TEST(ui_SingleInstance, AnOversizedHeaderIsDroppedUnread) {
  TestApp();
  QString key = UniqueKey();
  SingleInstance first(key);
  ASSERT_TRUE(first.Listen());
  Received r;
  Attach(first, r);
  EXPECT_EQ(SingleInstance::HandOver(key, 1, QByteArray(SingleInstance::kMaxPayload + 1, 'x')), 0);

  QLocalSocket s;
  s.connectToServer(SingleInstance::ServerName(key));
  ASSERT_TRUE(s.waitForConnected(1000));
  char head[12] = {'O', 'K', 'H', '1'};
  qToLittleEndian<uint32_t>(1, head + 4);
  qToLittleEndian<uint32_t>(0x7FFFFFFF, head + 8);
  s.write(head, 12);
  s.flush();
  QEventLoop loop;
  QObject::connect(&s, &QLocalSocket::disconnected, &loop, &QEventLoop::quit);
  QTimer::singleShot(3000, &loop, &QEventLoop::quit);
  loop.exec();
  EXPECT_EQ(s.state(), QLocalSocket::UnconnectedState);
  EXPECT_EQ(r.activations, 0);
}

TEST(ui_SingleInstance, ASocketLeftByADeadCopyIsReplaced) {
  TestApp();
  QString key = UniqueKey();
  QByteArray path = QDir(QDir::tempPath()).filePath(SingleInstance::ServerName(key)).toLocal8Bit();
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  ASSERT_LT(static_cast<size_t>(path.size()), sizeof addr.sun_path);
  std::memcpy(addr.sun_path, path.constData(), static_cast<size_t>(path.size()));
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(fd);  // the file stays, nobody listens

  SingleInstance first(key);
  EXPECT_TRUE(first.Listen());
  Received r;
  Attach(first, r);
  EXPECT_EQ(RunClient({key, "a.sor"}), 11);
  EXPECT_EQ(r.paths, std::vector<std::string>{"a.sor"});
}
