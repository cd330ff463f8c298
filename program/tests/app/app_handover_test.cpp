// A second start of the real program hands its file to the running copy and ends without
// touching the settings.
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include "tests/app/AppFixture.h"
#include "projects/KLFile.h"
#include "projects/Project.h"

using namespace kalviro;

namespace {

class AppHandOver : public AppFixture {
 protected:
  // Runs the program as a second copy in folder with args; its exit code, -1 when it hangs.
  int RunSecondCopy(const QString& folder, const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", Folder() + "/second-config");
    env.insert("XDG_DATA_HOME", Folder() + "/second-data");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(folder);
    QEventLoop loop;
    QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    p.start(KALVIRO_EXE, args);
    loop.exec();
    if (p.state() != QProcess::NotRunning) {
      p.kill();
      p.waitForFinished();
      return -1;
    }
    Pump(50);
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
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

TEST_F(AppHandOver, ATraceFileOfASecondStartJoinsTheActiveProject) {
  const std::string trace = SampleTrace();
  if (trace.empty()) GTEST_SKIP() << "no trace files in " << OTDR_TESTDATA_DIR;
  ASSERT_TRUE(Start());
  EXPECT_EQ(RunSecondCopy(Folder(), {QString::fromStdString(trace)}), 0);
  CProject* p = app->GetActiveProject();
  if (p->files.empty()) {
    // The path arrived: the load was tried and refused by the trace library.
    ASSERT_FALSE(prompts.boxes.empty());
    GTEST_SKIP() << "the trace library cannot load " << trace << " yet";
  }
  ASSERT_EQ(p->files.size(), 1u);
  EXPECT_EQ(p->files[0]->path, QFileInfo(QString::fromStdString(trace)).absoluteFilePath().toStdString());
}
