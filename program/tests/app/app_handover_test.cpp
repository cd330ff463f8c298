// A second start of the real program hands its file to the running copy and ends without
// touching the settings.
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

#include "base/StringTable.h"
#include "tests/app/AppFixture.h"
#include "model/KLFile.h"
#include "model/Project.h"
#include "ondrix.h"
#include "tests/OwnTrace.h"

using namespace kalviro;

namespace {

// Handles events until done() or the time is up; done() at the end.
bool PumpUntil(const std::function<bool()>& done, int ms = 30000) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < ms) {
    QEventLoop loop;
    QTimer::singleShot(10, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return done();
}

// A user who leaves each question up until `answerWhen` holds, as one who answers late. A
// second copy gives up waiting for its answer after 30 s: what a question waits for must come
// well before that, or the copy was kept waiting for the question.
class LatePrompts : public ScriptedPrompts {
 public:
  std::function<bool()> answerWhen;
  std::vector<std::string> log;  // "ask <text>" and "answer <text>" in the order they happen
  int waitedInVain = 0;

  int MessageBox(const MessageBoxRequest& request) override {
    log.push_back("ask " + request.text);
    if (answerWhen && !PumpUntil(answerWhen, 15000)) ++waitedInVain;
    log.push_back("answer " + request.text);
    return ScriptedPrompts::MessageBox(request);
  }
};

class AppHandOver : public AppFixture {
 protected:
  // Starts the program as a second copy in folder with args.
  std::unique_ptr<QProcess> StartSecondCopy(const QString& folder, const QStringList& args) {
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", Folder() + "/second-config");
    env.insert("XDG_DATA_HOME", Folder() + "/second-data");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p->setProcessEnvironment(env);
    p->setWorkingDirectory(folder);
    p->start(KALVIRO_EXE, args);
    return p;
  }
  // Its exit code once it has ended, -1 when it hangs or crashes.
  static int ExitOf(QProcess& p, int ms = 30000) {
    if (!PumpUntil([&p] { return p.state() == QProcess::NotRunning; }, ms)) {
      p.kill();
      p.waitForFinished();
      return -1;
    }
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  }
  // Runs the program as a second copy in folder with args; its exit code, -1 when it hangs.
  int RunSecondCopy(const QString& folder, const QStringList& args) {
    auto p = StartSecondCopy(folder, args);
    const int code = ExitOf(*p);
    Pump(50);
    return code;
  }
  // A trace file of our own whose checksum is wrong, so that opening it asks a question.
  std::string TraceWithWrongChecksum(const QString& name) {
    const OTDRHANDLE h = test::OwnTrace(std::vector<uint16_t>(4000, 20000));
    const std::string path = (Folder() + "/" + name).toStdString();
    const bool made = h && OTDRSaveTraceWithRevision(h, path.c_str(), 200) == 0;
    if (h) OTDRFreeLib(h);
    QFile f(QString::fromStdString(path));
    if (!made || !f.open(QIODevice::ReadWrite) || !f.seek(f.size() - 1)) return std::string();
    char last = 0;
    f.getChar(&last);
    f.seek(f.size() - 1);
    f.putChar(static_cast<char>(last ^ 0x5A));
    return path;
  }
  QByteArray SettingsBytes() {
    profile().Flush();
    QFile f(QString::fromStdString(profile().path()));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
};

}  // namespace

TEST_F(AppHandOver, TheFileOfASecondStartOpensInTheRunningCopy) {
  ASSERT_TRUE(Start());
  QDir(Folder()).mkpath("obra");
  const std::string path = (Folder() + "/obra/rota.prv").toStdString();
  {
    CProject p;
    p.SetDefaults();
    ASSERT_TRUE(p.Save(path));
  }
  const QByteArray settings = SettingsBytes();
  // A relative name: the second copy makes it absolute in its own folder.
  EXPECT_EQ(RunSecondCopy(Folder() + "/obra", {"rota.prv"}), 0);
  ASSERT_NE(app->GetActiveProject(), nullptr);
  EXPECT_EQ(app->GetActiveProject()->filePath, path);
  EXPECT_EQ(SettingsBytes(), settings);
  EXPECT_FALSE(QDir(Folder() + "/second-config").exists());
}

// The questions of a handed-over file come up after the second copy has had its answer; a
// second copy may end, and another file come, while they are up: nothing crashes, and the
// later file waits until the questions of the first are answered.
TEST_F(AppHandOver, QuestionsOfAHandedOverFileOutliveTheSecondCopy) {
  ASSERT_TRUE(Start());
  const std::string first = TraceWithWrongChecksum("first.sor");
  const std::string second = TraceWithWrongChecksum("second.sor");
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  LatePrompts late;
  late.boxAnswers = {IDYES, IDYES};
  SetPrompts(&late);

  auto copy1 = StartSecondCopy(Folder(), {QString::fromStdString(first)});
  std::unique_ptr<QProcess> copy2;
  int exit2 = -2;
  late.answerWhen = [&] {
    // The first question stays up until the copy that brought it has ended and another copy
    // has handed over its file and ended as well.
    if (copy1->state() != QProcess::NotRunning) return false;
    if (!copy2) copy2 = StartSecondCopy(Folder(), {QString::fromStdString(second)});
    if (copy2->state() != QProcess::NotRunning) return false;
    if (exit2 == -2) exit2 = copy2->exitStatus() == QProcess::NormalExit ? copy2->exitCode() : -1;
    return true;
  };
  EXPECT_EQ(ExitOf(*copy1), 0);
  ASSERT_TRUE(PumpUntil([&] { return late.log.size() >= 4; }));
  EXPECT_EQ(late.waitedInVain, 0);
  EXPECT_EQ(exit2, 0);
  const std::vector<std::string> expected = {
      "ask " + first + LoadStr(IDS_CRC_WRONG), "answer " + first + LoadStr(IDS_CRC_WRONG),
      "ask " + second + LoadStr(IDS_CRC_WRONG), "answer " + second + LoadStr(IDS_CRC_WRONG)};
  EXPECT_EQ(late.log, expected);
  SetPrompts(&prompts);
  CProject* p = app->GetActiveProject();
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->files.size(), 2u);
  EXPECT_EQ(p->files[0]->path, first);
  EXPECT_EQ(p->files[1]->path, second);
}

TEST_F(AppHandOver, ATraceFileOfASecondStartJoinsTheActiveProject) {
  const std::string trace = SampleTrace();
  if (trace.empty()) GTEST_SKIP() << "no trace files in " << OTDR_TESTDATA_DIR;
  ASSERT_TRUE(Start());
  EXPECT_EQ(RunSecondCopy(Folder(), {QString::fromStdString(trace)}), 0);
  CProject* p = app->GetActiveProject();
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->files.size(), 1u) << "the trace library cannot load " << trace;
  EXPECT_EQ(p->files[0]->path, QFileInfo(QString::fromStdString(trace)).absoluteFilePath().toStdString());
}
