// Files dropped on the main window.
#include <QDir>
#include <QFile>

#include "tests/app/AppFixture.h"
#include "model/Project.h"
#include "app/MainFrame.h"

using namespace kalviro;

namespace {

// Sorts dropped names into openable paths, projects, traces and unrecognised files, and checks
// what the main frame does with each mix. ClassifyDroppedFiles is tested alone first; the later
// tests go through OnDropFiles, where the outcome shows as message boxes or as a change in the
// open projects. The files come from Touch and hold a single byte, so sorting has just the name to
// go by, and a load that is tried must fail.
class AppDrop : public AppFixture {
 protected:
  std::string Touch(const std::string& name) {
    const QString path = Folder() + "/" + QString::fromStdString(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    return path.toStdString();
  }
  // mkpath also succeeds when the folder is already there, so a test may ask for the same name
  // again.
  std::string Dir(const std::string& name) {
    QDir(Folder()).mkpath(QString::fromStdString(name));
    return (Folder() + "/" + QString::fromStdString(name)).toStdString();
  }
};

}  // namespace

TEST_F(AppDrop, Classification) {
  TestApp();
  const std::string folder = Dir("pasta"), sor = Touch("a.sor"), trc = Touch("b.TRC"),
                    prv = Touch("p.PRV"), prv2 = Touch("q.prv"), txt = Touch("n.txt"),
                    bare = Touch("semextensao");
  struct Case {
    std::vector<std::string> names;
    size_t paths;
    int projects;
    bool traces;
    // Each new name goes in front of the earlier ones: n.txt followed by semextensao gives the
    // line of semextensao first. Folders, empty names and missing files are left out without being
    // listed.
    std::string unrecognised;
  } cases[] = {
      {{folder, sor, trc}, 2, 0, true, ""},
      {{folder}, 0, 0, false, ""},
      {{prv, sor}, 2, 1, true, ""},
      {{prv, prv2}, 2, 2, false, ""},
      {{txt}, 0, 0, false, "\t" + txt + "\n"},
      {{txt, sor, bare}, 1, 0, true, "\t" + bare + "\n\t" + txt + "\n"},
      {{"", Folder().toStdString() + "/missing.sor"}, 0, 0, false, ""},
  };
  for (const Case& c : cases) {
    DroppedFiles d = ClassifyDroppedFiles(c.names);
    EXPECT_EQ(d.paths.size(), c.paths);
    EXPECT_EQ(d.projects, c.projects);
    EXPECT_EQ(d.traces, c.traces);
    EXPECT_EQ(d.unrecognised, c.unrecognised);
  }
}

TEST_F(AppDrop, MessagesForDropsThatAreRefusedOrPartlyUnknown) {
  ASSERT_TRUE(Start());
  CMainFrame* main = app->Frame();
  struct Case {
    std::vector<std::string> names;
    int stringId;
    int helpId;
  } cases[] = {
      {{Touch("p.PRV"), Touch("a.sor")}, 89, 200107},
      {{Touch("p.prv"), Touch("q.prv")}, 90, 200108},
      {{Touch("n.txt")}, 92, 200110},
      {{Touch("n.txt"), Touch("a.sor")}, 91, 200109},
  };
  for (const Case& c : cases) {
    prompts.boxes.clear();
    // No answer is scripted in this loop, so the question 91 ends as No and a.sor is not loaded.
    main->OnDropFiles(c.names);
    ASSERT_FALSE(prompts.boxes.empty());
    EXPECT_EQ(prompts.boxes[0].stringId, c.stringId);
    EXPECT_EQ(prompts.boxes[0].helpId, c.helpId);
  }
  EXPECT_TRUE(app->GetActiveProject()->files.empty());  // 91 was answered No

  // Yes goes on with the trace file: its load is tried.
  prompts.boxes.clear();
  prompts.boxAnswers.push_back(IDYES);
  main->OnDropFiles({Touch("n.txt"), Touch("a.sor")});
  // The trace library may first ask whether to load it despite its checksum.
  ASSERT_GE(prompts.boxes.size(), 2u);
  EXPECT_EQ(prompts.boxes.back().stringId, 301);  // "a.sor" is no trace
  // A folder alone opens nothing and says nothing.
  prompts.boxes.clear();
  main->OnDropFiles({Dir("pasta")});
  EXPECT_TRUE(prompts.boxes.empty());
}

TEST_F(AppDrop, ADroppedProjectOpensOrBecomesActive) {
  ASSERT_TRUE(Start());
  const std::string path = Folder().toStdString() + "/rota.prv";
  {
    // The inner block destroys this project before the drop, so what opens afterwards must come
    // from the file.
    CProject p;
    p.SetDefaults();
    ASSERT_TRUE(p.Save(path));
  }
  app->Frame()->OnDropFiles({path});
  ASSERT_EQ(AppContext::Get().openProjects.size(), 1u);  // it replaced the unsaved start project
  CProject* opened = app->GetActiveProject();
  EXPECT_EQ(opened->filePath, path);
  app->MainFrame()->Router().Execute(33090);  // a new empty project
  ASSERT_NE(app->GetActiveProject(), opened);
  app->Frame()->OnDropFiles({path});
  EXPECT_EQ(app->GetActiveProject(), opened);
  // The path matches a project that is already open, so it is only made active: the opened one and
  // the new empty one make 2, not 3.
  EXPECT_EQ(AppContext::Get().openProjects.size(), 2u);
  // An unreadable project file opens nothing.
  app->Frame()->OnDropFiles({Touch("quebrado.prv")});
  EXPECT_EQ(AppContext::Get().openProjects.size(), 2u);
}
