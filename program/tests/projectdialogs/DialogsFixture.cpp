/*
 * Supplies the shared surroundings for tests of the project dialogs. SetUp points settings,
 * prompts and folder browsing at this test's own data, and TearDown takes those hooks out again
 * before the fixture goes. Modal dialogs are driven by a timer armed beforehand, while the wizard
 * runs modeless and is operated directly. The application object is made once and shared by the
 * tests.
 */
#include "tests/projectdialogs/DialogsFixture.h"

#include <QDir>
#include <QFile>
#include <QTimer>

#include <clocale>
#include <filesystem>

#include <QRadioButton>

#include "model/Project.h"
#include "projects/dialogs/NewProject.h"
#include "widgets/DialogUtil.h"
#include "model/AppContext.h"
#include "base/Profile.h"

QApplication* TestApp() {
  static QApplication* app = [] {
    // QApplication keeps references to argc and argv, so they are static and live as long as it
    // does.
    static int argc = 1;
    static char name[] = "projectdialogs_tests";
    static char* argv[] = {name, nullptr};
    auto* a = new QApplication(argc, argv);
    // Must follow the constructor, which takes over the user's locale on Unix; a decimal comma
    // would change how numbers are printed and read.
    std::setlocale(LC_NUMERIC, "C");
    return a;
  }();
  return app;
}

WizardOnSheet::WizardOnSheet() {
  for (kalviro::CPropertyPage* p :
       std::initializer_list<kalviro::CPropertyPage*>{&first, &folders, &manual, &autoPage})
    sheet.AddPage(p);
  kalviro::PrimeAutoPage(autoPage);
  sheet.Create();
}

bool WizardOnSheet::ToManualPage() {
  kalviro::Ctl<QRadioButton>(&first, 4335)->click();
  sheet.PressButton(kalviro::PSBTN_NEXT);
  return Active() == kalviro::CProjectWizardPage2_Manual::kId;
}

void DialogsTest::SetUp() {
  TestApp();
  ASSERT_TRUE(dir_.isValid());
  kalviro::Profile::SetFolder(dir_.path().toStdString() + "/config");
  kalviro::AppContext::Get().Reset();
  kalviro::GetProjectViewSettings() = kalviro::ProjectViewSettings();
  kalviro::GetProjectViewSettings().loaded = true;
  kalviro::SetPrompts(&prompts);
  kalviro::SetFolderBrowser([this](const std::string& title, const std::string& start)
                                -> std::optional<std::string> {
    // Answers are used up in order; once none is left, the browser returns no folder.
    browsed.emplace_back(title, start);
    if (browseAnswers.empty()) return std::nullopt;
    std::string answer = browseAnswers.front();
    browseAnswers.erase(browseAnswers.begin());
    return answer;
  });
  QDir().mkpath(QString::fromStdString(Work()));
}

void DialogsTest::TearDown() {
  kalviro::SetFolderBrowser(nullptr);
  kalviro::SetPrompts(nullptr);
  kalviro::AppContext::Get().DeleteAllProjects();
  kalviro::AppContext::Get().Reset();
  kalviro::Profile::SetFolder(std::string());
}

std::string DialogsTest::Trace(const char* name) {
  const std::string path = std::string(OTDR_TESTDATA_DIR) + "/sor/" + name;
  return std::filesystem::exists(path) ? path : std::string();
}

std::string DialogsTest::CopyAs(const std::string& source, const std::string& relative) {
  const std::filesystem::path target = std::filesystem::path(Work()) / relative;
  std::filesystem::create_directories(target.parent_path());
  std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing);
  // The copy takes over the source's permissions, so a read-only sample would otherwise give a
  // file that the dialogs cannot change.
  std::filesystem::permissions(target, std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
  return target.string();
}

void DialogsTest::OnNextModal(std::function<void(QWidget*)> action) {
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, action] {
    if (QWidget* w = QApplication::activeModalWidget()) {
      timer->stop();
      timer->deleteLater();
      action(w);
    }
  });
  timer->start();
}

void DialogsTest::Picture(QWidget* widget, const char* name) {
  // A widget that was never shown has no settled size, so it is fitted to its contents before the
  // picture is taken.
  widget->adjustSize();
  widget->grab().save(QString(SCREENSHOT_DIR) + "/" + name + ".png");
}
