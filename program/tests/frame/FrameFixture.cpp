/*
 * Lets tests work the main window as a user would: trace copies are filed into the active project,
 * commands go through the window's router, and modal dialogs are answered from a timer. A command
 * that opens a modal dialog does not return until it is closed, so OnNextModal must be called
 * before Execute. RunProcessMultiple joins the two to walk the wizard and collect its rows. The
 * processing handover is shared state and is emptied around each test.
 */
#include "tests/frame/FrameFixture.h"

#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QTimer>

#include <filesystem>

#include "processing/TwoWay.h"
#include "model/Project.h"
#include "app/MainFrame.h"
#include "base/CommandIds.h"
#include "batch/ProcMultPages.h"
#include "widgets/PropertySheet.h"
#include "services/ProjectViewOps.h"
#include "viewbase/ViewBase.h"

using namespace kalviro;

void FrameFixture::SetUp() {
  ViewsFixture::SetUp();
  Handover() = ProcessingHandover();
}

// Emptied before the base class takes the program down, as it can hold pointers to files of the
// project.
void FrameFixture::TearDown() {
  Handover() = ProcessingHandover();
  ViewsFixture::TearDown();
}

std::string FrameFixture::CopyPath(const std::string& name) const {
  return (Folder() + "/traces/").toStdString() + name;
}

CKLFile* FrameFixture::AddCopy(const std::string& name, const std::string& location, int32_t fibre,
                               const std::string& sample) {
  const std::string from = TestTrace(sample);
  if (from.empty()) return nullptr;
  // The name may contain a subfolder such as "other/B1.sor", and copying does not create folders.
  std::filesystem::create_directories(std::filesystem::path(CopyPath(name)).parent_path());
  std::filesystem::copy_file(from, CopyPath(name), std::filesystem::copy_options::overwrite_existing);
  // Other makers' files often carry another checksum: the question is answered Yes.
  const size_t asked = prompts.boxes.size();
  // Put in front so that answers a test has queued stay for later questions. If no box came up, it
  // is taken out again below, or it would answer the next one.
  prompts.boxAnswers.push_front(IDYES);
  CKLFile* f = app->ProjectView()->AddFileToProject(CopyPath(name), app->GetActiveProject(), kModuleOtdr,
                                                    location, fibre, true, true);
  if (prompts.boxes.size() == asked) prompts.boxAnswers.pop_front();
  Pump(5);
  return f;
}

bool FrameFixture::Enabled(uint32_t id) { return app->MainFrame()->Router().Update(id).enabled(); }

void FrameFixture::Execute(uint32_t id) {
  app->MainFrame()->Router().Execute(id);
  Pump(10);
}

void FrameFixture::OnNextModal(std::function<void(QWidget*)> act) {
  // The automatic dismisser has to go first, or it could close the dialog before act sees it.
  dismisser.reset();
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    if (QWidget* w = QApplication::activeModalWidget()) {
      // Stopped before act runs, because act may process events and the timer would otherwise fire
      // again for the same dialog.
      timer->stop();
      timer->deleteLater();
      act(w);
    }
  });
  timer->start(20);
}

void FrameFixture::SavePicture(QWidget* w, const QString& name) {
  ASSERT_NE(w, nullptr);
  const QString path = QString(SCREENSHOT_DIR) + "/" + name + ".png";
  EXPECT_TRUE(w->grab().save(path)) << path.toStdString();
}

std::vector<std::string> FrameFixture::RunProcessMultiple(std::function<void(CPropertySheet*)> prepare,
                                                          bool* ran) {
  std::vector<std::string> rows;
  bool started = false;
  OnNextModal([&rows, &started, prepare](QWidget* w) {
    auto* sheet = qobject_cast<CPropertySheet*>(w);
    ASSERT_NE(sheet, nullptr);
    if (prepare) prepare(sheet);
    // Three presses reach the last page; the fourth starts the run, and a visible result list
    // tells that it did.
    for (int i = 0; i < 3; ++i) sheet->PressButton(PSBTN_NEXT);
    auto* last = dynamic_cast<CProcMultPage5*>(sheet->GetActivePage());
    ASSERT_NE(last, nullptr);
    sheet->PressButton(PSBTN_NEXT);
    started = last->ResultList()->isVisible();
    for (int i = 0; i < last->ResultList()->count(); ++i)
      rows.push_back(last->ResultList()->item(i)->text().toStdString());
    if (started) sheet->PressButton(PSBTN_FINISH);
    else sheet->reject();
  });
  Execute(cmd::kProcessMultiple);
  if (ran) *ran = started;
  return rows;
}
