/*
 * Checks that the first copy of a program listens on a local socket and that later copies hand it
 * their files or just bring it forward. The listener mostly lives in the test process, while the
 * client is a helper program whose exit code tells the outcome: 11 for a file taken over, 12 for
 * no file taken, 22 for the copy that became the listener. Because the listener is served by this
 * process's event loop, waiting is done in nested loops. Each test takes a new key, so no socket
 * is shared between tests.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "otdr/ui/single_instance.h"
#include "qt_app.h"

using namespace otdr::ui;

namespace {

// The process id keeps test runs going on at the same time apart, the counter keeps the tests
// within one run apart.
QString UniqueKey() {
  static int n = 0;
  return QString("ui-test-%1-%2").arg(::getpid()).arg(++n);
}

struct Received {
  int activations = 0;
  std::vector<std::string> paths;
  std::vector<uint32_t> tags;
};

// The callbacks hold r by reference, so it must live for as long as si handles events. The path is
// read up to its first zero byte, which is why a payload without a terminator must not get this
// far.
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
  // A blocking wait here would stop the listener in this process from answering, and the client
  // would wait in vain. The timer bounds the loop at 20 s; a client still running then is reported
  // as -1.
  loop.exec();
  return p.state() == QProcess::NotRunning ? p.exitCode() : -1;
}

// Handles events until done() or the time is up.
bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < ms) {
    QEventLoop loop;
    QTimer::singleShot(10, &loop, &QEventLoop::quit);
    loop.exec();
  }
  // Asked once more, so that a condition met during the last round still counts.
  return done();
}

// Sets environment variables for as long as it lives; null unsets.
class ScopedEnv {
 public:
  ScopedEnv(std::initializer_list<std::pair<const char*, const char*>> values) {
    for (const auto& [name, value] : values) {
      // The flag keeps an unset variable apart from an empty one, since qgetenv returns an empty
      // array for both. The name is kept as a pointer and must outlive this object; the tests pass
      // literals.
      saved_.push_back({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
      if (value)
        qputenv(name, value);
      else
        qunsetenv(name);
    }
  }
  ~ScopedEnv() {
    for (const Saved& s : saved_) {
      if (s.set)
        qputenv(s.name, s.value);
      else
        qunsetenv(s.name);
    }
  }

 private:
  struct Saved {
    const char* name;
    bool set;
    QByteArray value;
  };
  std::vector<Saved> saved_;
};

}  // namespace

TEST(ui_SingleInstance, WithoutARunningCopyTheHandOverReportsNone) {
  TestApp();
  // -1 means that nobody listens; a refused payload gives 0 instead, as the oversize test shows.
  EXPECT_EQ(SingleInstance::HandOver(UniqueKey(), 1, QByteArray("x\0", 2)), -1);
}

TEST(ui_SingleInstance, EachDesktopSessionHasItsOwnCopy) {
  TestApp();
  QTemporaryDir runtime;
  ASSERT_TRUE(runtime.isValid());
  const QString uid = QString::number(::getuid());
  const QString key = UniqueKey();
  // Declared outside the blocks so that the first copy is still listening when the environment
  // changes to the other display.
  std::unique_ptr<SingleInstance> first, second;
  {
    ScopedEnv env{{"XDG_RUNTIME_DIR", runtime.path().toLocal8Bit().constData()},
                  {"DISPLAY", ":1"}, {"WAYLAND_DISPLAY", nullptr}};
    // The name is made of key, user id and display, with the colon turned into an underscore: ":1"
    // becomes "_1". A Wayland display, when set, is appended as a further part.
    EXPECT_EQ(SingleInstance::ServerName("OTDRKalviroIII"),
              runtime.path() + "/OTDRKalviroIII-" + uid + "-_1");
    first = std::make_unique<SingleInstance>(key);
    ASSERT_TRUE(first->Listen());
  }
  {
    // Another display of the same user: nobody to hand over to, a copy of its own.
    ScopedEnv env{{"XDG_RUNTIME_DIR", runtime.path().toLocal8Bit().constData()},
                  {"DISPLAY", ":2"}, {"WAYLAND_DISPLAY", "wayland-0"}};
    EXPECT_EQ(SingleInstance::ServerName("K"), runtime.path() + "/K-" + uid + "-_2-wayland-0");
    EXPECT_EQ(SingleInstance::HandOver(key, 1, QByteArray("a.sor\0", 6)), -1);
    second = std::make_unique<SingleInstance>(key);
    EXPECT_TRUE(second->Listen());
  }
  {
    // Without a runtime folder the socket lies in the temporary folder.
    ScopedEnv env{{"XDG_RUNTIME_DIR", nullptr}, {"DISPLAY", ":1"}, {"WAYLAND_DISPLAY", nullptr}};
    EXPECT_EQ(SingleInstance::ServerName("K"), QDir(QDir::tempPath()).filePath("K-" + uid + "-_1"));
  }
}

// The handler runs a dialog's nested event loop, in which the waiting copy gives up and goes:
// the listener neither crashes nor stops serving.
TEST(ui_SingleInstance, TheClientMayGoWhileTheHandlerRunsADialog) {
  TestApp();
  const QString key = UniqueKey();
  SingleInstance first(key);
  ASSERT_TRUE(first.Listen());
  auto client = std::make_unique<QLocalSocket>();
  int handled = 0;
  first.onCopyData = [&](const CopyData& cd) {
    EXPECT_STREQ(static_cast<const char*>(cd.lpData), "a.sor");
    // Dropping the connection inside the handler makes the disconnect arrive while the nested loop
    // below runs, when the listener is still in the middle of serving this very socket.
    client->abort();
    QEventLoop dialog;
    QTimer::singleShot(300, &dialog, &QEventLoop::quit);
    dialog.exec();
    ++handled;
    return true;
  };
  client->connectToServer(SingleInstance::ServerName(key));
  ASSERT_TRUE(client->waitForConnected(1000));
  const QByteArray path("a.sor\0", 6);
  // The header is built by hand: four bytes of signature, then the tag and the payload length as
  // little-endian 32-bit numbers. The length here is 6, five characters and the terminator.
  char head[12] = {'O', 'K', 'H', '1'};
  qToLittleEndian<uint32_t>(1, head + 4);
  qToLittleEndian<uint32_t>(static_cast<uint32_t>(path.size()), head + 8);
  client->write(QByteArray(head, 12) + path);
  client->flush();
  ASSERT_TRUE(WaitFor([&] { return handled == 1; }));

  Received r;
  // Replaces the dialog handler, so the second client shows that the listener still serves after
  // the broken connection.
  Attach(first, r);
  EXPECT_EQ(RunClient({key, "b.sor"}), 11);
  EXPECT_EQ(r.paths, std::vector<std::string>{"b.sor"});
}

// Copies started at the same moment: one listens, the others hand their files to it.
TEST(ui_SingleInstance, CopiesStartedTogetherFindOneAnother) {
  TestApp();
  const QString key = UniqueKey();
  std::vector<std::unique_ptr<QProcess>> copies;
  for (int i = 0; i < 3; ++i) {
    copies.push_back(std::make_unique<QProcess>());
    copies.back()->start(UI_HANDOVER_CLIENT, {key, "--start", QString("f%1.sor").arg(i)});
  }
  ASSERT_TRUE(WaitFor([&] {
    return std::all_of(copies.begin(), copies.end(),
                       [](const auto& p) { return p->state() == QProcess::NotRunning; });
  }, 20000));
  std::vector<int> codes;
  for (const auto& p : copies) codes.push_back(p->exitCode());
  // Which copy wins the start is left to chance, so the codes are compared in sorted order.
  std::sort(codes.begin(), codes.end());
  EXPECT_EQ(codes, (std::vector<int>{11, 11, 22}));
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
  // Handing over a file also activates the running copy, so the count is 1 here and 2 after the
  // call without a file.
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
  // Announces about 2 GB but sends none of it: the listener has to close the connection on the
  // strength of the header alone.
  qToLittleEndian<uint32_t>(0x7FFFFFFF, head + 8);
  s.write(head, 12);
  s.flush();
  QEventLoop loop;
  QObject::connect(&s, &QLocalSocket::disconnected, &loop, &QEventLoop::quit);
  QTimer::singleShot(3000, &loop, &QEventLoop::quit);
  loop.exec();
  // Tells a real disconnect from the loop having ended by its 3 s timer.
  EXPECT_EQ(s.state(), QLocalSocket::UnconnectedState);
  EXPECT_EQ(r.activations, 0);
}

TEST(ui_SingleInstance, ASocketLeftByADeadCopyIsReplaced) {
  TestApp();
  QString key = UniqueKey();
  QByteArray path = SingleInstance::ServerName(key).toLocal8Bit();
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // Strictly smaller, because the zeroed rest of sun_path must still hold the terminator.
  ASSERT_LT(static_cast<size_t>(path.size()), sizeof addr.sun_path);
  std::memcpy(addr.sun_path, path.constData(), static_cast<size_t>(path.size()));
  // Binding creates the socket file; without a listen call, and with the descriptor closed,
  // connecting to it is refused, just as after a crash.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(fd);  // the file stays, nobody listens

  SingleInstance first(key);
  EXPECT_TRUE(first.Listen());
  Received r;
  Attach(first, r);
  // A true result from Listen is not enough: the client proves that the new socket can be reached
  // under the same name.
  EXPECT_EQ(RunClient({key, "a.sor"}), 11);
  EXPECT_EQ(r.paths, std::vector<std::string>{"a.sor"});
}
