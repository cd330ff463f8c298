// The program started offscreen with its five views, and real trace files of the shared test
// data opened into the active project (shown in the graph and table views).
#pragma once
#include <string>
#include <vector>

#include "tests/app/AppFixture.h"
#include "model/KLFile.h"
#include "views/EvtabulaX.h"
#include "views/GraphView.h"
#include "views/MiscView.h"
#include "views/SweeplotX.h"
#include "views/TabView.h"
#include "views/ViewsShared.h"

// The files opened, or the test skipped when the shared test data is absent.
#define OPEN_OR_SKIP(var, ...)                                     \
  const std::vector<kalviro::CKLFile*> var = Open(__VA_ARGS__);    \
  if (var.empty()) GTEST_SKIP() << "test traces absent in " OTDR_TESTDATA_DIR

class ViewsFixture : public AppFixture {
 protected:
  // Starts the program with its main window at 1280 x 800 and the views arranged.
  void StartViews();
  // The path of a test file (empty when it is absent).
  static std::string TestTrace(const std::string& name);
  // Opens the files into the active project and shows them; empty when one is absent.
  std::vector<kalviro::CKLFile*> Open(const std::vector<std::string>& names);

  kalviro::CGraphView* Graph() const { return kalviro::GraphView(); }
  kalviro::CTabView* Table() const { return kalviro::TableView(); }
  kalviro::CMiscView* Misc(bool a) const { return kalviro::MiscView(a); }
  kalviro::CSweeplotX& Plot() const { return Graph()->PlotPage().Plot(); }
  kalviro::CEvtabulaX& Events() const { return Table()->EventTablePage().Table(); }
  kalviro::CKLFile* Current() const { return app->GetCurrentTrace(); }
  void Update(uint32_t hint, uint32_t activate = 0);
  // Moves the graph plot's active marker and lets the plot report it.
  void MoveActiveMarker(int32_t position);
  // Paths of the shown files of a view, newest first.
  template <class V>
  static std::vector<std::string> Paths(const V* view) {
    std::vector<std::string> out;
    for (kalviro::CKLFile* f : view->ShownFiles()) out.push_back(f->path);
    return out;
  }
};
