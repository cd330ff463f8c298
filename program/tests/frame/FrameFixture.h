// The running program with copies of a real trace file in the test folder, filed into the
// active project by location and fibre, and helpers to press buttons of modeless windows,
// accept the next modal dialog and save pictures.
#pragma once
#include <QString>

#include <functional>
#include <string>
#include <vector>

#include "tests/views/ViewsFixture.h"

class QWidget;
namespace kalviro {
class CPropertySheet;
}

class FrameFixture : public ViewsFixture {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A copy of the sample trace (or of the test trace named from) named name in the test
  // folder, added to the active project with the location and fibre and shown in both views;
  // null (test skipped) without data.
  kalviro::CKLFile* AddCopy(const std::string& name, const std::string& location, int32_t fibre,
                            const std::string& from = SampleName());
  // The router's state and execution of a command of the main window.
  bool Enabled(uint32_t id);
  void Execute(uint32_t id);
  // The next modal dialog that comes up is handed to act (which closes it) instead of being
  // dismissed.
  void OnNextModal(std::function<void(QWidget*)> act);
  static void SavePicture(QWidget* w, const QString& name);
  // Runs Process Multiple from the main window: prepare (when given) gets the wizard first,
  // then Next is pressed up to the run. The result rows (empty when the run did not start);
  // ran tells whether it started.
  std::vector<std::string> RunProcessMultiple(std::function<void(kalviro::CPropertySheet*)> prepare = {},
                                              bool* ran = nullptr);
  std::string CopyPath(const std::string& name) const;
  static std::string SampleName() { return "noyes-ofl280-1550.sor"; }
};
