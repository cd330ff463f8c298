/*
 * Runs the real application object inside a test. One QApplication serves the whole process, while
 * each test gets its own settings and data folders, prompts and dialog dismisser. SetUp prepares
 * these before Start creates the program, and Stop must end it while they still exist.
 */
#include "tests/app/AppFixture.h"

#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <clocale>
#include <cstdlib>

#include "model/AppContext.h"

QApplication* TestApp() {
  static QApplication* app = [] {
    // Sockets of the single-instance test in a folder of this run only.
    static QTemporaryDir sockets;
    qputenv("TMPDIR", sockets.path().toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", sockets.path().toLocal8Bit());
    // QApplication keeps references to argc and argv, so they must outlive this function.
    static int argc = 1;
    static char name[] = "app_window_tests";
    static char* argv[] = {name, nullptr};
    auto* a = new QApplication(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // Set after the constructor, because Qt takes the locale from the environment on Unix and a
    // decimal comma would change number texts.
    std::setlocale(LC_NUMERIC, "C");
    return a;
  }();
  return app;
}

DialogDismisser::DialogDismisser() {
  // The timer also fires inside a modal dialog's own event loop, which is how a blocked start gets
  // released.
  QObject::connect(&timer_, &QTimer::timeout, [this] {
    if (QWidget* w = QApplication::activeModalWidget()) {
      if (auto* d = qobject_cast<QDialog*>(w)) {
        ++dismissed;
        titles << d->windowTitle();
        d->reject();
      }
    }
  });
  timer_.start(20);
}

void AppFixture::SetUp() {
  TestApp();
  ASSERT_TRUE(dir_.isValid());
  kalviro::Profile::SetFolder(dir_.path().toStdString() + "/config");
  qputenv("XDG_DATA_HOME", (dir_.path() + "/data").toLocal8Bit());
  qputenv("XDG_CONFIG_HOME", (dir_.path() + "/xdgconfig").toLocal8Bit());
  kalviro::AppContext::Get().Reset();
  kalviro::SetPrompts(&prompts);
  dismisser = std::make_unique<DialogDismisser>();
}

void AppFixture::TearDown() {
  // Stop comes first so that the exit still has the scripted prompts, the private profile and the
  // dismisser.
  Stop();
  kalviro::SetPrompts(nullptr);
  kalviro::AppContext::Get().Reset();
  kalviro::Profile::SetFolder(std::string());
  dismisser.reset();
}

bool AppFixture::Start(const QStringList& args, bool checkRegistration) {
  // Must be stored before InitInstance runs.
  if (!checkRegistration) profile().WriteInt("File", "Check Registration", 0);
  app = std::make_unique<kalviro::COtdrApp>();
  const bool ok = app->InitInstance(args);
  Pump();
  return ok;
}

void AppFixture::Stop() {
  // Lets a test call Stop itself; the call from TearDown then does nothing.
  if (!app) return;
  app->ExitInstance();
  app.reset();
  Pump();
}

void AppFixture::Pump(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

std::string AppFixture::SampleTrace() {
  // One whose checksum is right, so no question comes up while it loads.
  const QString preferred = QString(OTDR_TESTDATA_DIR) + "/sor/noyes-ofl280-1550.sor";
  if (QFile::exists(preferred)) return preferred.toStdString();
  QDirIterator it(QString(OTDR_TESTDATA_DIR) + "/sor", {"*.sor", "*.SOR"}, QDir::Files);
  return it.hasNext() ? it.next().toStdString() : std::string();
}
