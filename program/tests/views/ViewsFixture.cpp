/*
 * Brings the program up in a window of fixed size and gives the view tests their means to drive
 * it. StartViews has to run first, because the other helpers reach into the views it checks for.
 * Open then loads traces into the active project; an absent file just yields an empty list, while
 * one that does not load also fails the test. Update and MoveActiveMarker pass hints and marker
 * positions on to the running views.
 */
#include "tests/views/ViewsFixture.h"

#include <QFile>

#include "base/CommandIds.h"
#include "app/MainFrame.h"
#include "app/OtdrDoc.h"
#include "services/ProjectViewOps.h"
#include "viewbase/ViewBase.h"

using namespace kalviro;

void ViewsFixture::StartViews() {
  ASSERT_TRUE(Start());
  CMainFrame* main = app->Frame();
  main->showNormal();
  main->setGeometry(0, 0, 1280, 800);
  Pump(30);
  main->Router().Execute(cmd::kArrange);
  Pump(30);
  ASSERT_NE(Graph(), nullptr);
  ASSERT_NE(Table(), nullptr);
  ASSERT_NE(Misc(true), nullptr);
  ASSERT_NE(Misc(false), nullptr);
}

std::string ViewsFixture::TestTrace(const std::string& name) {
  const QString path = QString(OTDR_TESTDATA_DIR) + "/sor/" + QString::fromStdString(name);
  return QFile::exists(path) ? path.toStdString() : std::string();
}

std::vector<CKLFile*> ViewsFixture::Open(const std::vector<std::string>& names) {
  std::vector<CKLFile*> files;
  for (const std::string& name : names) {
    const std::string path = TestTrace(name);
    if (path.empty()) return {};
    // Files of other makers often carry another checksum: the question is answered Yes.
    const size_t asked = prompts.boxes.size();
    // Put in front so that this question does not use up an answer the test has queued for later.
    prompts.boxAnswers.push_front(IDYES);
    CKLFile* f = app->ProjectView()->AddFileToProject(path, app->GetActiveProject(), kModuleOtdr, "A", 1,
                                                      true, true);
    // No question came, so the answer is taken back; left in the queue it would answer the next
    // unrelated box.
    if (prompts.boxes.size() == asked) prompts.boxAnswers.pop_front();
    if (!f) {
      ADD_FAILURE() << "not opened: " << name;
      return {};
    }
    files.push_back(f);
  }
  Pump(10);
  return files;
}

void ViewsFixture::Update(uint32_t hint, uint32_t activate) {
  app->Doc()->UpdateAllViews(nullptr, hint, activate);
}

void ViewsFixture::MoveActiveMarker(int32_t position) {
  Plot().MoveMarker(Plot().GetActiveMarker(), position);
  // The move alone is followed by an explicit report, so that the rest of the program learns the
  // new position before the test goes on.
  Plot().SendMarkerInformation();
}
