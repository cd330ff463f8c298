// Shared set-up of the batch tests: an offscreen application, settings and copies of real
// traces in a temporary folder, and an active project with locations "A" and "B".
#pragma once
#include <gtest/gtest.h>

#include <QApplication>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <ondrix.h>

#include "tests/TestSupport.h"

namespace kalviro {
class CKLFile;
class CProject;
}

namespace kalviro::test {

QApplication* BatchApp();

class BatchTest : public ProgramTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A real trace file of the shared test data; empty when it is absent.
  static std::string Sample(const std::string& name);
  // Copies the sample into the test folder as name and adds it to the project, loaded with its
  // events, a wrong checksum accepted; null when the sample is absent, and a failure when it is
  // there but cannot be loaded.
  CKLFile* AddTrace(const std::string& sample, const std::string& name,
                    const std::string& location, int32_t fibre);
  // Replaces all events of the trace by (type, position) pairs and reloads its cache.
  static void SetEvents(CKLFile* file, const std::vector<std::pair<uint16_t, int32_t>>& events);
  // The position of the sample nearest to p: where the library puts an event asked for at p.
  static int32_t Snap(OTDRHANDLE h, int32_t p);
  // The merged table of a trace.
  static std::vector<OtdrEventTableElement> Entries(OTDRHANDLE h);
  static std::string CommentOf(const OtdrEventTableElement& e);
  static std::string BoxOf(const OtdrEventTableElement& e);

  // Runs action on the next modal dialog that comes up (after the caller starts it).
  static void OnNextModal(std::function<void(QWidget*)> action);
  // Saves a picture of the widget into the build folder.
  static void Picture(QWidget* widget, const std::string& name);

  CProject* project_ = nullptr;
};

} // namespace kalviro::test
