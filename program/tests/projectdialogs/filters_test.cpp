// The Filters dialog on the active project's filter.
#include "tests/projectdialogs/DialogsFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>

#include "model/KLFile.h"
#include "model/Project.h"
#include "widgets/DialogUtil.h"
#include "projects/dialogs/FiltersDlg.h"
#include "model/AppContext.h"

using namespace kalviro;

namespace {

// Gives the dialog an active project with one file, since OK stores nothing for a project without
// files. The dialog takes its state from the project's filter and writes it back on OK; the hook
// records requests to empty the views.
class FiltersTest : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    project = new CProject;
    project->SetDefaults();
    project->label = "Rede";
    AppContext::Get().openProjects.push_back(project);
    AppContext::Get().activeProject = project;
    auto* file = new CKLFile;
    file->owner = project;
    project->files.push_back(file);
    FilterHooks().removeAllFromViews = [this](bool g, bool t) { removed.push_back({g, t}); };
  }
  void TearDown() override {
    // The hook keeps a pointer to this fixture and must not outlive it.
    FilterHooks() = ProjectViewFilterHooks();
    DialogsTest::TearDown();
  }
  CProject* project = nullptr;
  std::vector<std::pair<bool, bool>> removed;
};

TEST_F(FiltersTest, OkStoresBothSetsAndTheOptions) {
  // The starting option must differ from the one chosen below, 2, so that the stored value proves
  // the change. With 1 the module list is disabled.
  project->filter.loadOption = 1;
  project->filter.bothViews = false;
  CFiltersDlg dlg(nullptr);
  ASSERT_TRUE(dlg.Create());
  EXPECT_EQ(dlg.windowTitle(), "Filtros - [Rede]");
  ASSERT_EQ(dlg.Tabs()->count(), 2);
  EXPECT_EQ(dlg.Tabs()->tabText(0), QString::fromUtf8("Exibição de gráfico"));
  EXPECT_FALSE(Ctl<QComboBox>(&dlg, 1029)->isEnabled());
  Ctl<QRadioButton>(&dlg, 1003)->click();
  EXPECT_TRUE(Ctl<QComboBox>(&dlg, 1029)->isEnabled());
  CFilterPage* graph = dlg.GraphPage();
  EXPECT_TRUE(graph->isVisible());
  EXPECT_FALSE(dlg.TablePage()->isVisible());
  // Location shows A, B and two-way; ranges with steps show start and step.
  EXPECT_FALSE(Ctl<QCheckBox>(graph, 4439)->isVisible());
  // Clicking location reveals the boxes that depend on it, so A can be ticked in the next step.
  Ctl<QCheckBox>(graph, 4441)->click();
  EXPECT_TRUE(Ctl<QCheckBox>(graph, 4439)->isVisible());
  Ctl<QCheckBox>(graph, 4439)->click();
  Ctl<QCheckBox>(graph, 4260)->click();
  // Of the two kinds of range this one works in steps: it shows the start and step edits and hides
  // the other field.
  Ctl<QRadioButton>(graph, 1004)->click();
  EXPECT_TRUE(Ctl<QLineEdit>(graph, 4435)->isVisible());
  EXPECT_FALSE(Ctl<QLineEdit>(graph, 4446)->isVisible());
  Ctl<QLineEdit>(graph, 4435)->setText("0");
  // setText leaves the raw text in place, so the clamp is called by hand: 0 rises to 1 and 5000
  // falls to 999.
  graph->ClampEdit(Ctl<QLineEdit>(graph, 4435));
  EXPECT_EQ(Ctl<QLineEdit>(graph, 4435)->text(), "1");
  Ctl<QLineEdit>(graph, 4436)->setText("5000");
  graph->ClampEdit(Ctl<QLineEdit>(graph, 4436));
  EXPECT_EQ(Ctl<QLineEdit>(graph, 4436)->text(), "999");
  // An ordinary value within the limits, which OK must store unchanged.
  Ctl<QLineEdit>(graph, 4436)->setText("4");
  graph->ClampEdit(Ctl<QLineEdit>(graph, 4436));
  // The table page.
  dlg.Tabs()->setCurrentIndex(1);
  EXPECT_TRUE(dlg.TablePage()->isVisible());
  Ctl<QCheckBox>(dlg.TablePage(), 4254)->click();
  Ctl<QCheckBox>(&dlg, 4432)->click();
  Picture(&dlg, "filters_dialog");
  // Id 1 is IDOK, the standard number of the OK button.
  Ctl<QPushButton>(&dlg, 1)->click();
  EXPECT_EQ(dlg.Result(), IDOK);
  const CTraceFilter& f = project->filter;
  EXPECT_EQ(f.loadOption, 2);
  EXPECT_FALSE(f.bothViews);
  EXPECT_EQ(f.lastModule, "OTDR");
  EXPECT_EQ(f.moduleIndex, 0);
  EXPECT_TRUE(f.retain);
  EXPECT_TRUE(f.graph.location && f.graph.locationA && !f.graph.locationB);
  EXPECT_TRUE(f.graph.ranges && f.graph.steps);
  EXPECT_EQ(f.graph.start, 1);
  EXPECT_EQ(f.graph.stepSize, 4);
  EXPECT_TRUE(f.table.failedOnly);
  // Location was ticked on the graph page alone, so the table set must not have it.
  EXPECT_FALSE(f.table.location);
}

TEST_F(FiltersTest, BothViewsShowOneTabWithTheGraphSet) {
  project->filter.bothViews = true;
  // Serves as a marker: it would be lost if OK copied the graph set over the table set.
  project->filter.table.failedOnly = true;
  CFiltersDlg dlg(nullptr);
  ASSERT_TRUE(dlg.Create());
  ASSERT_EQ(dlg.Tabs()->count(), 1);
  EXPECT_EQ(dlg.Tabs()->tabText(0), "Filtros");
  EXPECT_TRUE(dlg.GraphPage()->isVisible());
  Ctl<QRadioButton>(&dlg, 1003)->click();
  // Two clicks, off and on again, so the second tab appears and goes while the dialog ends with
  // both views joined.
  Ctl<QCheckBox>(&dlg, 4431)->click();
  EXPECT_EQ(dlg.Tabs()->count(), 2);
  Ctl<QCheckBox>(&dlg, 4431)->click();
  EXPECT_EQ(dlg.Tabs()->count(), 1);
  Ctl<QPushButton>(&dlg, 1)->click();
  EXPECT_TRUE(project->filter.table.failedOnly);  // the table set keeps its values
}

// Loading nothing is an action and not a setting: OK asks for both views to be emptied and leaves
// the stored filter alone, including the retain box ticked here.
TEST_F(FiltersTest, LoadNothingEmptiesTheViewsAndKeepsTheFilter) {
  project->filter.loadOption = 2;
  project->filter.retain = false;
  CFiltersDlg dlg(nullptr);
  ASSERT_TRUE(dlg.Create());
  Ctl<QRadioButton>(&dlg, 4354)->click();
  Ctl<QCheckBox>(&dlg, 4432)->setChecked(true);
  Ctl<QPushButton>(&dlg, 1)->click();
  // The dialog's own field holds the choice, while the project below still has 2.
  EXPECT_EQ(dlg.loadOption, 0);
  EXPECT_EQ(removed, (std::vector<std::pair<bool, bool>>{{true, true}}));
  EXPECT_EQ(project->filter.loadOption, 2);
  EXPECT_FALSE(project->filter.retain);
}

// OK closes the dialog as usual, but the project keeps option 1 although 2 was chosen.
TEST_F(FiltersTest, ProjectWithoutFilesChangesNothing) {
  project->DeleteAllFiles();
  project->filter.loadOption = 1;
  CFiltersDlg dlg(nullptr);
  ASSERT_TRUE(dlg.Create());
  Ctl<QRadioButton>(&dlg, 1003)->click();
  Ctl<QPushButton>(&dlg, 1)->click();
  EXPECT_EQ(dlg.Result(), IDOK);
  EXPECT_EQ(project->filter.loadOption, 1);
}

TEST_F(FiltersTest, PrintSelectionModeAndInactiveModule) {
  CFiltersDlg dlg(nullptr);
  // Has to be set before Create, which chooses the title, the enabled buttons and the load option
  // by it.
  dlg.printSelection = true;
  ASSERT_TRUE(dlg.Create());
  EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8("Selecionar vários arquivos a imprimir"));
  EXPECT_FALSE(Ctl<QRadioButton>(&dlg, 4354)->isEnabled());
  EXPECT_FALSE(Ctl<QRadioButton>(&dlg, 1004)->isEnabled());
  EXPECT_TRUE(Ctl<QRadioButton>(&dlg, 1003)->isChecked());
  EXPECT_EQ(dlg.loadOption, 2);

  // Also has to come before Create, which fills the module list. An empty list has no current
  // entry, so OK stores the index -1.
  AppContext::Get().moduleShown[0] = false;
  CFiltersDlg off(nullptr);
  ASSERT_TRUE(off.Create());
  EXPECT_EQ(Ctl<QComboBox>(&off, 1029)->count(), 0);
  EXPECT_FALSE(off.GraphPage()->isVisible());
  EXPECT_FALSE(off.TablePage()->isVisible());
  Ctl<QRadioButton>(&off, 1003)->click();
  Ctl<QPushButton>(&off, 1)->click();
  EXPECT_EQ(project->filter.moduleIndex, -1);
}

TEST_F(FiltersTest, BundlesAreOfferedOnlyWithABundleSize) {
  {
    // The inner scope destroys this dialog before the bundle size changes, and the second one is
    // then built from the new value.
    CFiltersDlg dlg(nullptr);
    ASSERT_TRUE(dlg.Create());
    EXPECT_EQ(Ctl<QComboBox>(dlg.GraphPage(), 4245)->count(), 1);
  }
  project->fibersPerBundle = 12;
  // With fibre numbers off, the dialog must open on the second entry, the bundles.
  project->filter.graph.fibreNumbers = false;
  CFiltersDlg dlg(nullptr);
  ASSERT_TRUE(dlg.Create());
  auto* numbers = Ctl<QComboBox>(dlg.GraphPage(), 4245);
  ASSERT_EQ(numbers->count(), 2);
  EXPECT_EQ(numbers->itemText(1), "Feixes");
  EXPECT_EQ(numbers->currentIndex(), 1);
}

TEST_F(FiltersTest, WavelengthAndPulseListsAreTheFilterTables) {
  CFiltersDlg dlg(nullptr);
  ASSERT_TRUE(dlg.Create());
  CFilterPage* graph = dlg.GraphPage();
  // The from and to lists are filled from the same table, so both ids get the same checks.
  for (int id : {4258, 1023}) {
    QComboBox* box = Ctl<QComboBox>(graph, id);
    ASSERT_EQ(box->count(), 6);
    EXPECT_EQ(box->itemText(0), "850 nm");
    EXPECT_EQ(box->itemText(5), "1650 nm");
  }
  for (int id : {4259, 1024}) {
    QComboBox* box = Ctl<QComboBox>(graph, id);
    ASSERT_EQ(box->count(), 8);
    EXPECT_EQ(box->itemText(4), "300 ns");
    // The two escaped bytes are the micro sign in UTF-8.
    EXPECT_EQ(box->itemText(5), QString::fromUtf8("1 \xC2\xB5s"));
    EXPECT_EQ(box->itemText(7), QString::fromUtf8("10 \xC2\xB5s"));
  }
  // The chosen entries are stored as indexes and read back as the tables' values.
  Ctl<QRadioButton>(&dlg, 1003)->click();
  // The filter keeps the position and the value behind it: wavelength entries 1 and 4 are 1300 and
  // 1625 nm, pulse entries 0 and 7 are 5 and 10000 ns, the last being the 10 µs of the list.
  Ctl<QComboBox>(graph, 4258)->setCurrentIndex(1);
  Ctl<QComboBox>(graph, 1023)->setCurrentIndex(4);
  Ctl<QComboBox>(graph, 4259)->setCurrentIndex(0);
  Ctl<QComboBox>(graph, 1024)->setCurrentIndex(7);
  Ctl<QPushButton>(&dlg, 1)->click();
  const FilterCriteria& g = project->filter.graph;
  EXPECT_EQ(g.wavelengthFrom, 1);
  EXPECT_EQ(g.wavelengthTo, 4);
  EXPECT_EQ(g.wavelengthFromNm, 1300);
  EXPECT_EQ(g.wavelengthToNm, 1625);
  EXPECT_EQ(g.pulseWidthFromNs, 5);
  EXPECT_EQ(g.pulseWidthToNs, 10000);
}

}  // namespace
