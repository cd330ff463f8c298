// The program as the opener of .prv, .sor and .trc files in the user's desktop.
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "tests/app/AppFixture.h"
#include "base/StringTable.h"
#include "app/Associations.h"
#include "base/PathUtil.h"
#include "app/MainFrame.h"

using namespace kalviro;

namespace {

class AppAssociations : public AppFixture {
 protected:
  std::string Program() const { return QCoreApplication::applicationFilePath().toStdString(); }
  // rel: a path under the data folder, or "mimeapps.list" for the user's list.
  static QString PathOf(const QString& rel) {
    // Both places are asked from the code under test, which finds them through the XDG variables
    // set in AppFixture::SetUp, so the files lie in the test's own folder.
    if (rel == "mimeapps.list") return QString::fromStdString(DefaultApplicationsList());
    return QString::fromStdString(AssociationRoot()) + rel;
  }
  QByteArray Read(const QString& rel) {
    QFile f(PathOf(rel));
    // A file that cannot be opened reads as empty, so the checks for its content fail without a
    // crash.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  void Write(const QString& rel, const QByteArray& bytes) {
    const QString path = PathOf(rel);
    // A test may write the list before anything has created the config folder.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    // A failed assertion leaves only this helper; the calling test goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
};

}  // namespace

TEST_F(AppAssociations, AssociateTestAndRemove) {
  TestApp();
  // Stops the test before anything is written if the association folder is not the private one.
  ASSERT_EQ(AssociationRoot(), (Folder() + "/data").toStdString());
  const std::string prog = Program();
  EXPECT_FALSE(IsAssociated(".sor", kTraceProgId, prog));
  ASSERT_TRUE(Associate(".prv", kProjectProgId, prog));
  ASSERT_TRUE(Associate(".sor", kTraceProgId, prog));
  ASSERT_TRUE(Associate(".trc", kTraceProgId, prog));
  EXPECT_TRUE(IsAssociated(".prv", kProjectProgId, prog));
  EXPECT_TRUE(IsAssociated(".sor", kTraceProgId, prog));
  EXPECT_TRUE(IsAssociated(".trc", kTraceProgId, prog));
  // The description must match exactly; the program path without regard to case.
  EXPECT_FALSE(IsAssociated(".sor", "orvanta OTDR Kalviro III Bellcore Trace", prog));
  EXPECT_TRUE(IsAssociated(".sor", kTraceProgId, QString::fromStdString(prog).toUpper().toStdString()));
  EXPECT_FALSE(IsAssociated(".sor", kTraceProgId, "/usr/bin/other"));
  const QByteArray desktop = Read("/applications/otdrkalviro.desktop");
  // The quotes keep a program path with spaces in one piece; %f stands for the single file to
  // open.
  EXPECT_TRUE(desktop.contains("Exec=\"" + QByteArray::fromStdString(prog) + "\" %f\n"));
  EXPECT_TRUE(Read("/mime/packages/otdrkalviro.xml").contains("<glob pattern=\"*.trc\"/>"));

  EXPECT_TRUE(RemoveAssociation(".trc"));
  // The second removal finds nothing left to remove and reports false.
  EXPECT_FALSE(RemoveAssociation(".trc"));
  EXPECT_FALSE(IsAssociated(".trc", kTraceProgId, prog));
  // ".sor" and ".trc" share kTraceProgId, so removing one extension must leave the other in place.
  EXPECT_TRUE(IsAssociated(".sor", kTraceProgId, prog));
}

TEST_F(AppAssociations, AnotherDefaultApplicationMeansNotAssociatedAndOtherLinesAreKept) {
  TestApp();
  const std::string prog = Program();
  // The list starts with another program as the opener of traces, plus lines for unrelated types
  // that must survive each Associate call.
  Write("mimeapps.list",
        "[Added Associations]\ntext/plain=editor.desktop;\n\n[Default Applications]\n"
        "application/x-otdrkalviro-trace=viewer.desktop;\nimage/png=eog.desktop;\n");
  ASSERT_TRUE(Associate(".prv", kProjectProgId, prog));
  EXPECT_TRUE(IsAssociated(".prv", kProjectProgId, prog));
  // ".sor" is ours in the package, but its type opens with another program.
  ASSERT_TRUE(Associate(".sor", kTraceProgId, prog));
  // Plays a user who picks another viewer after the association was made. The replacement matches
  // only the exact entry, semicolon included; if Associate wrote it differently, the list would
  // stay as it was and the next check would fail.
  Write("mimeapps.list",
        Read("mimeapps.list")
            .replace("application/x-otdrkalviro-trace=otdrkalviro.desktop;",
                     "application/x-otdrkalviro-trace=viewer.desktop;"));
  EXPECT_FALSE(IsAssociated(".sor", kTraceProgId, prog));
  ASSERT_TRUE(Associate(".sor", kTraceProgId, prog));
  EXPECT_TRUE(IsAssociated(".sor", kTraceProgId, prog));
  const QByteArray list = Read("mimeapps.list");
  EXPECT_TRUE(list.contains("text/plain=editor.desktop;"));
  EXPECT_TRUE(list.contains("image/png=eog.desktop;"));
  // Associating again must replace the viewer's line, not add a second one for the same type.
  EXPECT_EQ(list.count("application/x-otdrkalviro-trace="), 1);
  // The list is the user's config folder's, not the deprecated one in the data folder.
  EXPECT_EQ(DefaultApplicationsList(), (Folder() + "/xdgconfig/mimeapps.list").toStdString());
  EXPECT_FALSE(QFile::exists(QString::fromStdString(AssociationRoot()) + "/applications/mimeapps.list"));
}

TEST_F(AppAssociations, StartUpTestAndItsDialog) {
  // Everything associated: no dialog at start-up.
  for (auto [ext, id] : {std::pair{".prv", kProjectProgId}, {".sor", kTraceProgId}, {".trc", kTraceProgId}})
    ASSERT_TRUE(Associate(ext, id, Program()));
  // With true, Start leaves the stored setting alone instead of writing 0, so the start-up check
  // is not switched off by the fixture.
  ASSERT_TRUE(Start({}, /*checkRegistration=*/true));
  EXPECT_EQ(dismisser->dismissed, 0);

  // From the menu: the dialog shows the states; OK with ".trc" cleared and "never" checked.
  dismisser.reset();
  // The dismisser had to go first, as its 20 ms timer would reject this dialog too.
  CFileAssocDlg dlg(false, app->MainFrame());
  dlg.SetNeverCheck(false);
  // DoModal blocks, so the checks are queued beforehand and run once its event loop starts.
  QTimer::singleShot(0, &dlg, [&dlg] {
    EXPECT_EQ(dlg.Prompt()->text().toStdString(), LoadStr(86));
    EXPECT_EQ(dlg.StateText(2)->text().toStdString(), LoadStr(87));
    EXPECT_TRUE(dlg.Box(1)->isChecked());
    // Box 2 belongs to ".trc": clearing it and accepting must remove that association, while
    // ".sor", left alone, stays.
    dlg.Box(2)->setChecked(false);
    dlg.NeverBox()->setChecked(true);
    dlg.accept();
  });
  EXPECT_EQ(dlg.DoModal(), otdr::ui::IDOK);
  // The "never" box reaches the running application's flag, not just the dialog.
  EXPECT_FALSE(app->m_bCheckRegistration);
  EXPECT_FALSE(IsAssociated(".trc", kTraceProgId, Program()));
  EXPECT_TRUE(IsAssociated(".sor", kTraceProgId, Program()));
}

TEST_F(AppAssociations, FolderHelpers) {
  TestApp();
  const std::string base = Folder().toStdString();
  // The last part of the path counts as a file name: the folders down to b are made, fibra.sor is
  // not.
  EXPECT_TRUE(MakeDirectoryPath(base + "/dados/a/b/fibra.sor"));
  EXPECT_TRUE(QDir(Folder() + "/dados/a/b").exists());
  EXPECT_FALSE(QDir(Folder() + "/dados/a/b/fibra.sor").exists());
  QFile f(Folder() + "/dados/a/b/lido.sor");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  f.setPermissions(QFileDevice::ReadOwner);
  // Without write permission on a, its subfolder b cannot be removed on a POSIX system, so the
  // deletion has to restore rights on the way. The read-only file inside b is a second obstacle.
  QFile::setPermissions(Folder() + "/dados/a", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  EXPECT_EQ(DeleteDirectoryTree(base + "/dados"), 1);
  EXPECT_FALSE(QDir(Folder() + "/dados").exists());
  // The tree is already gone, so the answer is 0 where the successful deletion gave 1.
  EXPECT_EQ(DeleteDirectoryTree(base + "/dados"), 0);

  // A level that cannot be made is named in a message.
  QFile blocker(Folder() + "/arquivo");
  // A plain file now holds the name that the path below needs for a folder.
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  EXPECT_FALSE(MakeDirectoryPath(base + "/arquivo/sub/x.sor"));
  // An assertion, because the next line indexes the first box.
  ASSERT_EQ(prompts.boxes.size(), 1u);
  // The message names the level that failed, arquivo, and not the deeper sub or the full path.
  EXPECT_EQ(prompts.boxes[0].text, base + "/arquivo: Directory does not exist.");
}
