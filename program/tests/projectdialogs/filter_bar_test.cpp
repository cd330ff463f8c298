// The filter tool bar: the chosen set, batches, toggles and button states.
#include "tests/projectdialogs/DialogsFixture.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QToolBar>

#include "otdr/ui/commands.h"
#include "model/KLFile.h"
#include "model/Project.h"
#include "projects/dialogs/FilterToolBar.h"
#include "projects/dialogs/FiltersDlg.h"
#include "model/AppContext.h"
#include "base/Profile.h"

using namespace kalviro;

namespace {

// Wires up the whole path of a tool bar command: the router asks its route for targets, the target
// holds the handlers the bar registered, and these change the active project's filter. The hook at
// the end records what would be applied instead of touching any view.
class FilterBarTest : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    project = new CProject;
    project->SetDefaults();
    project->totalFibers = 12;
    AppContext::Get().openProjects.push_back(project);
    AppContext::Get().activeProject = project;
    // An empty file is enough. It is here because the apply command does nothing for a project
    // without files.
    auto* file = new CKLFile;
    file->owner = project;
    project->files.push_back(file);
    // The buttons must be on the bar before Create, which fails on a bar that lacks them.
    for (uint32_t id : {32954u, 5u, 33144u, 6u, 33143u, 33151u, 33224u, 33225u, 33135u, 33152u,
                        33146u, 33149u})
      bar.addAction(actions.Action(id, QString::number(id)));
    // The route is a function, so the handlers can be registered with the target afterwards.
    router.SetRoute([this] { return std::vector<otdr::ui::CommandTarget*>{&target}; });
    filterBar = new CFilterToolBar;
    ASSERT_TRUE(filterBar->Create(&bar, actions, bar.font()));
    filterBar->RegisterCommands(target);
    FilterHooks().applyFilters = [this](bool g, bool t) { applied.push_back({g, t}); };
  }
  void TearDown() override {
    // The hooks are global and the recorder holds this fixture's pointer, so they are reset before
    // the fixture goes away.
    FilterHooks() = ProjectViewFilterHooks();
    DialogsTest::TearDown();
  }
  CProject* project = nullptr;
  // Declared before the actions, which take its address, and therefore destroyed after them.
  otdr::ui::CommandRouter router;
  otdr::ui::CommandActions actions{&router};
  otdr::ui::CommandTarget target;
  QToolBar bar;
  CFilterToolBar* filterBar = nullptr;  // owned by the bar
  std::vector<std::pair<bool, bool>> applied;
};

TEST_F(FilterBarTest, NextAndPreviousBatches) {
  FilterCriteria& g = project->filter.graph;
  // The start and step edits are enabled when both flags are set.
  g.steps = g.ranges = true;
  g.start = 1;
  g.stepSize = 6;
  filterBar->UpdateControls();
  EXPECT_EQ(filterBar->ViewList()->currentIndex(), 2);  // both views by default
  EXPECT_TRUE(filterBar->StartEdit()->isEnabled());
  router.Execute(6);
  // 1 + 6 = 7, still below the 12 fibres, so the batch is applied.
  EXPECT_EQ(g.start, 7);
  EXPECT_EQ(filterBar->StartEdit()->text(), "7");
  ASSERT_EQ(applied.size(), 1u);
  EXPECT_EQ(applied[0], (std::pair<bool, bool>{true, true}));
  router.Execute(6);
  // 7 + 6 = 13 lies past the last fibre, so the start is held at 12.
  EXPECT_EQ(g.start, 12);
  EXPECT_EQ(applied.size(), 1u);  // at the end: nothing applied
  // Start 7, step 5: the next batch reaches the end too.
  filterBar->StartEdit()->setText("7");
  filterBar->StepEdit()->setText("5");
  // The command first takes the typed numbers from the edits. 7 + 5 = 12 meets the last fibre
  // exactly, and that already counts as the end.
  router.Execute(6);
  EXPECT_EQ(g.start, 12);
  EXPECT_EQ(applied.size(), 1u);
  // Start 5, step 6, previous: clamped to 1, nothing applied.
  filterBar->StartEdit()->setText("5");
  filterBar->StepEdit()->setText("6");
  router.Execute(5);
  // 5 - 6 = -1 is raised to 1.
  EXPECT_EQ(g.start, 1);
  EXPECT_EQ(applied.size(), 1u);
  EXPECT_EQ(Profile::App().GetInt("Filters", "LastViewSel", -1), 2);
}

TEST_F(FilterBarTest, TheViewListChoosesTheSet) {
  // The list keeps its selection; the graph view is chosen here.
  filterBar->ViewList()->setCurrentIndex(0);
  filterBar->UpdateControls();
  // A value unlike the graph set's start, so the edit shows which set is on display.
  project->filter.table.start = 9;
  // Typing, then opening the list, keeps the typed start in the set chosen before.
  filterBar->StartEdit()->setText("3");
  // Opening the list stores the edits while the graph set is still the chosen one. The handlers
  // are called by hand in the order of a real choice: open, change, close.
  filterBar->OnViewListDropDown();
  EXPECT_TRUE(filterBar->ListOpen());
  EXPECT_EQ(project->filter.graph.start, 3);
  filterBar->ViewList()->setCurrentIndex(1);
  filterBar->OnViewListSelChange();
  filterBar->OnViewListCloseUp();
  EXPECT_EQ(filterBar->StartEdit()->text(), "9");
  router.Execute(33144);
  // Entry 1 of the list stands for the table alone, hence false for the graph.
  EXPECT_EQ(applied.back(), (std::pair<bool, bool>{false, true}));
  EXPECT_FALSE(project->filter.bothViews);
}

TEST_F(FilterBarTest, TogglesAndButtonStates) {
  FilterCriteria& g = project->filter.graph;
  g.location = false;
  g.wavelength = false;
  g.steps = g.ranges = false;
  filterBar->UpdateControls();
  EXPECT_FALSE(router.Update(33224).enabled());  // location A while location is off
  EXPECT_FALSE(filterBar->WavelengthFrom()->isEnabled());
  EXPECT_FALSE(filterBar->StartEdit()->isEnabled());
  // The button toggles the location flag, and the state of the location A button follows at its
  // next update.
  router.Execute(33151);
  EXPECT_TRUE(g.location);
  EXPECT_TRUE(router.Update(33224).enabled());
  router.Execute(33146);
  EXPECT_TRUE(filterBar->WavelengthFrom()->isEnabled());
  EXPECT_EQ(router.Update(33146).checked(), 1);
  router.Execute(33143);
  EXPECT_TRUE(g.steps && g.ranges);
  EXPECT_TRUE(filterBar->StartEdit()->isEnabled());
  EXPECT_EQ(router.Update(33143).checked(), 1);
  EXPECT_TRUE(router.Update(5).enabled());
  const bool retain = project->filter.retain;
  router.Execute(33149);
  EXPECT_NE(project->filter.retain, retain);
  EXPECT_TRUE(applied.empty());  // toggles do not apply
  // Without a project the buttons keep their state.
  AppContext::Get().activeProject = nullptr;
  QAction* steps = actions.Find(33143);
  // Set by hand against the filter, where steps are still on. A refresh that went on reading the
  // old project would check the button again.
  steps->setChecked(false);
  EXPECT_EQ(router.Update(33143).checked(), 0);
}

TEST_F(FilterBarTest, AnotherActiveProjectIsShownAtTheNextRefresh) {
  auto* other = new CProject;
  other->SetDefaults();
  other->filter.graph.start = 25;
  other->filter.graph.stepSize = 8;
  AppContext::Get().openProjects.push_back(other);
  AppContext::Get().activeProject = other;
  // No UpdateControls here: refreshing the state of one button is enough for the bar to notice the
  // other project and load its numbers.
  router.Update(33144);
  EXPECT_EQ(filterBar->StartEdit()->text(), "25");
  EXPECT_EQ(filterBar->StepEdit()->text(), "8");
}

TEST_F(FilterBarTest, ApplyNeedsTraceFiles) {
  project->DeleteAllFiles();
  router.Execute(33144);
  EXPECT_TRUE(applied.empty());
  // A bar without the buttons cannot take the controls.
  QToolBar empty;
  otdr::ui::CommandActions none(&router);
  // Built on the stack, unlike the fixture's bar, because Create fails and nothing takes it over.
  CFilterToolBar other;
  EXPECT_FALSE(other.Create(&empty, none, QFont()));
}

TEST_F(FilterBarTest, WavelengthListsAreTheFilterTable) {
  for (QComboBox* box : {filterBar->WavelengthFrom(), filterBar->WavelengthTo()}) {
    ASSERT_EQ(box->count(), 6);
    EXPECT_EQ(box->itemText(0), "850nm");
    EXPECT_EQ(box->itemText(3), "1550nm");
  }
  filterBar->ViewList()->setCurrentIndex(0);
  filterBar->WavelengthFrom()->setCurrentIndex(2);
  filterBar->WavelengthTo()->setCurrentIndex(5);
  // Executing the command moves the list positions into the filter, both as indexes and as
  // wavelengths: position 2 becomes 1310 and position 5 becomes 1650.
  router.Execute(33144);
  const FilterCriteria& g = project->filter.graph;
  EXPECT_EQ(g.wavelengthFrom, 2);
  EXPECT_EQ(g.wavelengthFromNm, 1310);
  EXPECT_EQ(g.wavelengthToNm, 1650);
}

}  // namespace
