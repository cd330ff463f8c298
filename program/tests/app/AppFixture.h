// The windowed program in a test: a private settings folder, data folder and socket folder,
// scripted message boxes and file dialogs, and the application object started offscreen.
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

#include "base/Profile.h"
#include "base/Prompts.h"
#include "app/OtdrApp.h"

QApplication* TestApp();

// Ends every modal dialog that comes up (counting them), so a start-up dialog cannot block.
class DialogDismisser : public QObject {
 public:
  DialogDismisser();
  int dismissed = 0;
  QStringList titles;

 private:
  QTimer timer_;
};

class AppFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Creates the application object and runs its start-up; the stored "Check Registration"
  // is set to 0 first unless checkRegistration.
  bool Start(const QStringList& args = {}, bool checkRegistration = false);
  // Runs the exit and deletes the application object.
  void Stop();
  // Handles events for a while.
  static void Pump(int ms = 20);

  kalviro::Profile& profile() { return kalviro::Profile::App(); }
  QString Folder() const { return dir_.path(); }
  // A trace file from the shared test data, or empty (the test is then skipped).
  static std::string SampleTrace();

  std::unique_ptr<kalviro::COtdrApp> app;
  kalviro::ScriptedPrompts prompts;
  std::unique_ptr<DialogDismisser> dismisser;

 private:
  QTemporaryDir dir_;
};
