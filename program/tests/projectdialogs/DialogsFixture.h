// The project dialogs in a test: a private settings folder and work folder, scripted message
// boxes and folder browser, and helpers that drive modal dialogs and save pictures.
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "projects/dialogs/WizardPages.h"
#include "base/Prompts.h"

QApplication* TestApp();

// The new-project wizard's four pages on their sheet, primed and shown modeless.
struct WizardOnSheet {
  kalviro::CProjectWizardPage1 first;
  kalviro::CProjectWizardPageFolders folders;
  kalviro::CProjectWizardPage2_Manual manual;
  kalviro::CProjectWizardPage2_Auto autoPage;
  kalviro::CWizardSheet sheet{32, nullptr};
  WizardOnSheet();
  int Active() const { return sheet.GetActivePage()->DialogId(); }
  // Chooses manual assignment on the first page and goes on to the manual page.
  bool ToManualPage();
};

class DialogsTest : public ::testing::Test {
 protected:
  DialogsTest() { TestApp(); }
  void SetUp() override;
  void TearDown() override;

  // A real trace file of the shared test data (the test is skipped when it is missing).
  static std::string Trace(const char* name);
  // Copies a file into the work folder under a new name; the copy's path.
  std::string CopyAs(const std::string& source, const std::string& relative);
  std::string Work() const { return dir_.path().toStdString() + "/work"; }
  // Runs action on the next modal dialog that comes up (after the caller starts it).
  static void OnNextModal(std::function<void(QWidget*)> action);
  // Saves a picture of the widget into the build folder.
  static void Picture(QWidget* widget, const char* name);

  kalviro::ScriptedPrompts prompts;
  std::vector<std::pair<std::string, std::string>> browsed;  // title, start
  std::vector<std::string> browseAnswers;

 private:
  QTemporaryDir dir_;
};
