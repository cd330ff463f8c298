/*
 * Gives each batch test a fresh batch state, default options and one active project, and fills
 * that project with private copies of sample traces. SetUp must run before AddTrace, which hands
 * its files to the project; TearDown then deletes the projects. The event helpers work directly on
 * the trace library through a handle, so the cached events of a file have to be reloaded after a
 * change. Dialog tests register their action first and then start the dialog, whose event loop
 * runs it.
 */
#include "tests/batch/BatchFixture.h"

#include <clocale>
#include <cstring>
#include <filesystem>

#include <QTimer>
#include <QWidget>

#include "batch/BatchProcess.h"
#include "model/KLFile.h"
#include "model/Project.h"
#include "model/AppContext.h"

namespace kalviro::test {

QApplication* BatchApp() {
  static QApplication* app = [] {
    // QApplication keeps a reference to argc and uses argv for its whole life, so they must be
    // static.
    static int argc = 1;
    static char name[] = "batch_tests";
    static char* argv[] = {name, nullptr};
    auto* a = new QApplication(argc, argv);
    // Otherwise closing the last dialog of one test could end the event loop for the next.
    QApplication::setQuitOnLastWindowClosed(false);
    // On Unix the QApplication constructor takes the locale from the environment, so the decimal
    // point is restored after it.
    std::setlocale(LC_NUMERIC, "C");
    return a;
  }();
  return app;
}

void BatchTest::SetUp() {
  BatchApp();
  ProgramTest::SetUp();
  // State and options outlive a single test and would carry its settings over.
  Batch() = BatchState();
  GetProcMultOptions() = ProcMultOptions();
  project_ = new CProject;
  project_->SetDefaults();
  AppContext::Get().openProjects.push_back(project_);
  AppContext::Get().activeProject = project_;
}

void BatchTest::TearDown() {
  // Projects go first, while what the base class set up still stands.
  AppContext::Get().DeleteAllProjects();
  ProgramTest::TearDown();
}

std::string BatchTest::Sample(const std::string& name) {
  const std::string path = std::string(OTDR_TESTDATA_DIR) + "/sor/" + name;
  return std::filesystem::exists(path) ? path : std::string();
}

CKLFile* BatchTest::AddTrace(const std::string& sample, const std::string& name,
                             const std::string& location, int32_t fibre) {
  const std::string source = Sample(sample);
  if (source.empty()) return nullptr;
  const std::string target = Path(name);
  std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing);
  // The copy takes over the sample's permissions, and a read-only sample would give a trace that
  // cannot be saved.
  std::filesystem::permissions(target, std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
  auto* file = new CKLFile;
  file->path = target;
  file->label = name;
  file->location = location;
  file->fibre = fibre;
  file->moduleKind = 0;
  file->owner = project_;
  // Other makers' files often carry another checksum: the question is answered Yes.
  const size_t asked = prompts_.boxes.size();
  // Put in front so that this load takes it before answers the test has queued.
  prompts_.boxAnswers.push_front(IDYES);
  const bool loaded = file->Load(false);
  // No question came, so the unused answer is removed before it can reach a later one.
  if (prompts_.boxes.size() == asked) prompts_.boxAnswers.pop_front();
  if (!loaded) {
    ADD_FAILURE() << "the trace library cannot load " << source;  // a file that is there must load
    delete file;
    return nullptr;
  }
  file->LoadEvents(true);
  project_->files.push_back(file);
  return file;
}

void BatchTest::SetEvents(CKLFile* file, const std::vector<std::pair<uint16_t, int32_t>>& events) {
  const OTDRHANDLE h = file->Handle();
  // Always deletes number 1, since the rest move up. A result from 0x8000 is a negative 16-bit
  // error and ends the loop, which would otherwise never finish.
  while (OTDRGetNumberOfLandmarks(h) > 0 && OTDRDelLandmark(h, nullptr, 1) < 0x8000) {}
  while (OTDRGetNumberOfEvents(h) > 0)
    if (static_cast<int16_t>(OTDRDelEvent(h, nullptr, 1)) < 0) break;
  for (const auto& [type, position] : events) OTDRSetEvent(h, nullptr, type, position, nullptr, nullptr);
  file->LoadEvents(true);
}

int32_t BatchTest::Snap(OTDRHANDLE h, int32_t p) {
  return OTDRGetPositionFromIndex(h, static_cast<uint32_t>(OTDRGetIndexFromPosition(h, p)));
}

std::vector<OtdrEventTableElement> BatchTest::Entries(OTDRHANDLE h) {
  std::vector<OtdrEventTableElement> out;
  const int n = OTDRGetNumberOfEvents(h) + OTDRGetNumberOfLandmarks(h);
  for (int i = 0; i < n; ++i) {
    OtdrEventTableElement e{};
    if (OTDRGetEventTableElement(h, &e, static_cast<int16_t>(i)) <= 0) break;
    out.push_back(e);
  }
  return out;
}

std::string BatchTest::CommentOf(const OtdrEventTableElement& e) {
  // The field may be filled to its end without a closing zero.
  return std::string(e.Reference, strnlen(e.Reference, sizeof e.Reference));
}
std::string BatchTest::BoxOf(const OtdrEventTableElement& e) {
  return std::string(e.SpliceBox, strnlen(e.SpliceBox, sizeof e.SpliceBox));
}

void BatchTest::OnNextModal(std::function<void(QWidget*)> action) {
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, action] {
    if (QWidget* w = QApplication::activeModalWidget()) {
      // Stopped before the action, which may open a further dialog and would then be started
      // again.
      timer->stop();
      timer->deleteLater();
      action(w);
    }
  });
  timer->start();
}

void BatchTest::Picture(QWidget* widget, const std::string& name) {
#ifdef SCREENSHOT_DIR
  widget->grab().save(QString(SCREENSHOT_DIR) + "/" + QString::fromStdString(name) + ".png");
#else
  (void)widget;
  (void)name;
#endif
}

} // namespace kalviro::test
