// The program with its views and real traces, and the helpers the editing tests share: the
// commands through the main frame's router, scripted modal dialogs, pictures of dialogs.
#pragma once
#include <QDialog>

#include <functional>
#include <memory>
#include <string>

#include "tests/views/ViewsFixture.h"

class EditingFixture : public ViewsFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs a command as a menu would (false when it is disabled) and delivers what it posted.
  bool Run(uint32_t id);
  // The command's state as its update handler gives it.
  bool Enabled(uint32_t id);
  int Checked(uint32_t id);
  // The next modal dialog that comes up gets this done to it.
  static void OnNextDialog(std::function<void(QDialog*)> action);
  // Saves a picture of the widget into the build folder.
  static void SavePicture(QWidget* w, const std::string& name);
  std::vector<int> AskedIds() const;
  static std::unique_ptr<OtdrEventTable> TableOf(OTDRHANDLE h);
};
