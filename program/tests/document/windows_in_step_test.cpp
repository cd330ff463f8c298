// The program's windows kept in step as a user meets them: keys on the graph, the marker pane
// after traces come and go, navigation from the trace test table, the grids after a trace test,
// the font command, the preference pages, the instrument commands' states and the pages'
// layout.
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QEvent>
#include <QFont>
#include <QFontInfo>
#include <QRadioButton>
#include <QStatusBar>
#include <QToolBar>
#include <QTest>
#include <QTreeWidget>

#include <cstdlib>
#include <tuple>

#include "tests/document/DocumentFixture.h"
#include "document/TraceTestDlg.h"
#include "instrument/ui/InstrumentCommands.h"
#include "widgets/DialogUtil.h"
#include "projects/dialogs/PrefPages.h"
#include "widgets/PropertySheet.h"
#include "model/Project.h"
#include "projects/view/ProjectView.h"
#include "otdr/ui/grid/flex_grid.h"
#include "views/GraphPlotHost.h"
#include "viewbase/ViewHints.h"
#include "viewbase/ViewPane.h"
#include "views/grids/MicroBendGridPane.h"
#include "views/grids/PassFailTablePane.h"
#include "widgets/FontDlg.h"
#include "widgets/LogFont.h"
#include "app/MainFrame.h"
#include "app/OtdrApp.h"
#include "app/QtPrompts.h"
#include "base/StringTable.h"

using namespace kalviro;

namespace {

class KeyCounter : public QObject {
 public:
  int presses = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) ++presses;
    return false;
  }
};

class WindowsInStep : public DocumentFixture {
 protected:
  // The marker pane's A-B text, then the plot's own reading of its markers now.
  std::pair<std::string, std::string> PaneAndPlotDistance() {
    auto* pane = dynamic_cast<CListPane*>(Misc(true)->Page(1));
    std::string shown;
    if (pane && pane->List()->topLevelItemCount() > 0)
      shown = pane->List()->topLevelItem(0)->text(1).toStdString();
    Plot().SendMarkerInformation();
    return {shown, Views().markers.Text(MarkerReadings::kDistance)};
  }
  // Shows a file of the project again as File > recent file does.
  void OpenAgain(const CKLFile* f) {
    for (int i = 0; i < app->RecentFiles().Count(); ++i)
      if (app->RecentFiles()[i].toStdString() == f->path) return app->OpenRecentFile(i);
    ADD_FAILURE() << "not in the recent list: " << f->path;
  }
  // The trace test with the reflectance and connector loss limits typed in (dB).
  void TraceTest(const char* reflective, const char* connector) {
    WhenShown<CPassFailParamsDlg>([reflective, connector](CPassFailParamsDlg& d) {
      d.edit[CPassFailParamsDlg::kReflective]->setText(reflective);
      d.edit[CPassFailParamsDlg::kConnectorLoss]->setText(connector);
      d.okButton->click();
    });
    Run(cmd::kTraceTest);
  }
  static int RedCells(const CMicroBendGridPane& pane) {
    int red = 0;
    otdr::ui::FlexGrid* g = pane.Grid();
    for (int32_t r = 6; r < g->GetRows(); ++r)
      for (int32_t c = 1; c < g->GetCols(); ++c)
        if (g->GetCell(otdr::ui::flexcpForeColor, r, c).toUInt() == 255u &&
            !g->GetCell(otdr::ui::flexcpText, r, c).toString().isEmpty())
          ++red;
    return red;
  }
};

} // namespace

TEST_F(WindowsInStep, AKeyThePlotIgnoresReachesItOnceAndIsDropped) {
  StartDocument();
  CSweeplotCtrl* control = Plot().Control();
  ASSERT_NE(control, nullptr);
  KeyCounter counter;
  control->installEventFilter(&counter);
  control->setFocus();
  QTest::keyClick(control, Qt::Key_Escape);
  Pump(100);
  // The key itself and the host's one forward; before, the two bounced for ever.
  EXPECT_EQ(counter.presses, 2);
  QTest::keyClick(Graph()->PlotPage().window(), Qt::Key_Escape);
  Pump(50);
  EXPECT_LE(counter.presses, 4);
  control->removeEventFilter(&counter);
}

TEST_F(WindowsInStep, TheMarkerPaneReadsTheMarkersOfTheTraceShown) {
  StartDocument();
  // "Usar configurações-padrão de Zoom e Marcador".
  app->m_bKeepZoom = false;
  app->m_bZoomFromFile = false;
  OPEN_OR_SKIP(first, {"noyes-ofl280-1550.sor"});
  EXPECT_EQ(Plot().GetMarkerPosition(1), 2000000);
  EXPECT_EQ(Plot().GetMarkerPosition(0), 4000000);
  MoveActiveMarker(1000000);
  OPEN_OR_SKIP(second, {"anritsu-mt1000a-1310.sor"});
  ASSERT_EQ(Current(), second[0]);
  // The default state of the new trace, and the pane reads it, not the last trace's 3 km.
  EXPECT_EQ(Plot().GetMarkerPosition(1), 2000000);
  EXPECT_EQ(Plot().GetMarkerPosition(0), 4000000);
  auto [shown, plot] = PaneAndPlotDistance();
  EXPECT_FALSE(shown.empty());
  EXPECT_EQ(shown, plot);

  // Switching back to the first trace.
  MoveActiveMarker(1500000);
  OpenAgain(first[0]);
  ASSERT_EQ(Current(), first[0]);
  EXPECT_EQ(Plot().GetMarkerPosition(1), 2000000);
  std::tie(shown, plot) = PaneAndPlotDistance();
  EXPECT_EQ(shown, plot);

  // "Manter configurações atuais": the markers stay and the readings are the current trace's.
  app->m_bKeepZoom = true;
  MoveActiveMarker(1500000);
  OpenAgain(second[0]);
  ASSERT_EQ(Current(), second[0]);
  EXPECT_EQ(Plot().GetMarkerPosition(1), 1500000);
  EXPECT_EQ(Views().markers.activePosition, 1500000);
  std::tie(shown, plot) = PaneAndPlotDistance();
  EXPECT_EQ(shown, plot);

  // A trace taken out of the views: the readings follow the trace left.
  MoveActiveMarker(1200000);
  app->ProjectView()->RemoveFileFromViews(second[0], true, true, true);
  ASSERT_EQ(Current(), first[0]);
  std::tie(shown, plot) = PaneAndPlotDistance();
  EXPECT_EQ(shown, plot);
}

TEST_F(WindowsInStep, ATestRowBehindALandmarkLeadsToItsOwnEvent) {
  StartDocument();
  OPEN_OR_SKIP(files, {"exfo-maxtester730c.sor"});
  CKLFile* f = files[0];
  ASSERT_GE(Events().AddLandmark(static_cast<int16_t>(f->eventTableIndex), 2000000, "L"), 0);
  f->LoadEvents(true);
  Update(HINT_ALL);
  ASSERT_GT(f->landmarkCount, 0);
  TraceTest("-45", "0.1");
  CPassFailTablePane& page = Table()->TestTablePage();
  QTreeWidget* list = page.List();
  // The first listed row of an event beyond the landmark.
  QTreeWidgetItem* item = nullptr;
  const CPassFailTableRow* row = nullptr;
  for (int i = 0; i < list->topLevelItemCount() && !item; ++i) {
    auto* r = reinterpret_cast<CPassFailTableRow*>(list->topLevelItem(i)->data(0, Qt::UserRole).value<quintptr>());
    if (r && r->eventIndex != -1 && r->position > 2.0f) {
      item = list->topLevelItem(i);
      row = r;
    }
  }
  ASSERT_NE(item, nullptr) << "no failed event beyond 2 km";
  // The row of the event among the table's events and landmarks.
  int32_t tableRow = -1, events = 0;
  for (int16_t i = 0; i < f->entryCount && tableRow < 0; ++i) {
    OtdrEventTableElement e{};
    OTDRGetEventTableElement(f->Handle(), &e, i);
    if (e.Type != OTDR_TYPE_LANDMARK && events++ == row->eventIndex) tableRow = i;
  }
  ASSERT_GT(tableRow, row->eventIndex);  // the landmark comes first
  EXPECT_EQ(item->text(7).toStdString(), std::to_string(tableRow + 1));

  Plot().MoveMarker(Plot().GetActiveMarker(), 0);
  list->setCurrentItem(item);
  emit list->itemClicked(item, 0);
  Pump(10);
  const int32_t expected = Events().GetEventPosition(static_cast<int16_t>(f->eventTableIndex),
                                                     static_cast<int16_t>(tableRow));
  EXPECT_EQ(std::abs(row->position * 1e6 - expected) < 1000.0, true);
  EXPECT_EQ(Plot().GetMarkerPosition(Plot().GetActiveMarker()), expected);
}

TEST_F(WindowsInStep, AFailedTraceTestShowsInTheMicroBendingGridAtOnce) {
  StartDocument();
  OPEN_OR_SKIP(files, {"exfo-maxtester730c.sor"});
  CMicroBendGridPane& grid = Table()->MicroBendPage(false);
  Update(HINT_REFRESH_MACROBENDING);
  ASSERT_GT(grid.Grid()->GetRows(), 6) << "the trace gives the grid no rows";
  EXPECT_EQ(RedCells(grid), 0);
  TraceTest("-45", "0.1");
  EXPECT_GT(RedCells(grid), 0);
  // The technician summary lists the failing locations instead of "Nenhum item para exibir".
  EXPECT_GT(Table()->MicroBendPage(true).Grid()->GetRows(), 6);

  // Without automatic update the grids keep their contents and the status bar asks for it.
  app->m_bAlwaysUpdateMacroBending = false;
  app->m_bMacroBendingUpdate = false;
  TraceTest("-60", "5");
  EXPECT_GT(RedCells(grid), 0);
  EXPECT_NE(app->MainFrame()->statusBar()->currentMessage().toStdString().find("Recalcule"), std::string::npos);
}

TEST_F(WindowsInStep, TheFontCommandSetsTheDisplayFontOfEveryView) {
  StartDocument();
  otdr::ui::CommandRouter& r = app->MainFrame()->Router();
  EXPECT_TRUE(r.Update(cmd::kFont).enabled());
  WhenShown<CFontDlg>([](CFontDlg& d) { d.DefaultButton()->click(); });
  r.Execute(cmd::kFont);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(app->m_lfApp.lfHeight, 16);
  EXPECT_EQ(app->m_lfApp.lfWidth, 6);
  EXPECT_STREQ(app->m_lfApp.lfFaceName, "Arial");
  EXPECT_EQ(Table()->Tabs()->font().family().toStdString(), "Arial");

  // Cancel changes nothing.
  WhenShown<CFontDlg>([](CFontDlg& d) { d.reject(); });
  app->m_lfApp.lfHeight = 20;
  r.Execute(cmd::kFont);
  EXPECT_EQ(app->m_lfApp.lfHeight, 20);
}

// The display font starts at a height no screen font has: the dialog opens at the font the views
// show, and a size that cannot be drawn is refused there and never reaches the views.
TEST_F(WindowsInStep, TheFontDialogOpensAtTheFontInUseAndRefusesOneThatCannotBeDrawn) {
  StartDocument();
  ASSERT_FALSE(IsDrawable(app->m_lfApp)) << "the start value of the display font";
  const QFont inUse = Table()->Tabs()->font();
  bool stayedOpen = false;
  int openedAt = 0;
  WhenShown<CFontDlg>([&](CFontDlg& d) {
    openedAt = QFontInfo(d.currentFont()).pixelSize();
    QFont huge = d.currentFont();
    huge.setPointSize(1229);
    d.setCurrentFont(huge);
    d.accept();
    stayedOpen = d.isVisible();
    d.reject();
  });
  app->MainFrame()->Router().Execute(cmd::kFont);
  EXPECT_EQ(openedAt, QFontInfo(inUse).pixelSize());
  EXPECT_TRUE(stayedOpen) << "OK with 1229 points is refused";
  EXPECT_EQ(app->m_lfApp.lfHeight, -1638) << "nothing chosen, nothing changed";
  EXPECT_EQ(QFontInfo(Table()->Tabs()->font()).pixelSize(), QFontInfo(inUse).pixelSize());
}

// Heights are logical units of the screen (96 to the inch); the sizes the dialog lists can be
// drawn, the start value of the display font and impossible records cannot.
TEST(LogFontRecord, HeightsAndWhatCanBeDrawn) {
  TestApp();
  struct Case {
    int32_t height, width, weight;
    bool drawable;
  } cases[] = {
      {-1638, 0, 0, false}, {-1639, 0, 400, false}, {-13, 0, 400, true}, {-96, 0, 400, true},
      {-97, 0, 400, false}, {16, 6, 0, true},       {0, 0, 0, true},     {-13, 0, 1001, false},
      {-13, -1, 400, false},
  };
  for (const Case& k : cases) {
    LogFont lf;
    lf.lfHeight = k.height;
    lf.lfWidth = k.width;
    lf.lfWeight = k.weight;
    SetFaceName(lf, "Arial");
    EXPECT_EQ(IsDrawable(lf), k.drawable) << k.height << " " << k.width << " " << k.weight;
  }
  LogFont character;
  character.lfHeight = -16;
  SetFaceName(character, "Arial");
  LogFont cell = character;
  cell.lfHeight = 16;
  // A cell height of 16 holds a smaller character than a character height of 16.
  EXPECT_LT(ToQFont(cell).pixelSize(), ToQFont(character).pixelSize());
  EXPECT_EQ(ToLogFont(ToQFont(character)).lfHeight, -16);
}

TEST_F(WindowsInStep, ThePreferencesSheetHasItsNinePagesAndTheGridPagesApply) {
  StartDocument();
  Table()->EventGridPage(false).averageAll = 0;
  Table()->MicroBendPage(false).spliceBoxesOnly = 0;
  Table()->TestOverviewPage().showAll = 1;
  std::vector<std::string> captions;
  WhenShown<CPropertySheet>([&captions](CPropertySheet& sheet) {
    for (int i = 0; i < sheet.GetPageCount(); ++i) captions.push_back(sheet.GetPage(i)->Caption().toStdString());
    ASSERT_TRUE(sheet.SetActivePage(5));
    Ctl<QRadioButton>(sheet.GetPage(5), 4222)->click();  // all items
    Ctl<QCheckBox>(sheet.GetPage(5), 4551)->click();     // fixed statistics
    ASSERT_TRUE(sheet.SetActivePage(6));
    Ctl<QRadioButton>(sheet.GetPage(6), 4256)->click();  // splice boxes only
    ASSERT_TRUE(sheet.SetActivePage(7));
    Ctl<QRadioButton>(sheet.GetPage(7), 4254)->click();  // failed files
    Ctl<QRadioButton>(sheet.GetPage(7), 4554)->click();  // full paths
    sheet.PressButton(PSBTN_OK);
  });
  app->MainFrame()->Router().Execute(cmd::kPreferences);
  EXPECT_EQ(captions, (std::vector<std::string>{"Geral", "Zoom && Marcador", "Projeto", "Exibição do traço",
                                                "Tabela de eventos", "Grade de eventos", "Grade Macrobending",
                                                "Visão geral do teste de traço", "Marcadores de nível"}));
  for (bool test : {false, true}) {
    EXPECT_EQ(Table()->EventGridPage(test).averageAll, 1);
    EXPECT_EQ(Table()->EventGridPage(test).statisticsFixed, 1);
  }
  EXPECT_EQ(Table()->MicroBendPage(false).spliceBoxesOnly, 1);
  EXPECT_EQ(Table()->MicroBendPage(true).spliceBoxesOnly, 1);
  EXPECT_EQ(Table()->TestOverviewPage().showAll, 0);
  EXPECT_EQ(Table()->TestOverviewPage().showFileName, 0);
}

TEST_F(WindowsInStep, InstrumentCommandsFollowTheLink) {
  using S = InstrumentCommandState;
  const S none{};
  const S serial{true, true, false, true, false};
  const S serialMeasuring{true, true, true, true, false};
  const S locator{true, true, false, true, true};
  const S tcp{true, true, false, false, false};
  const uint32_t ids[] = {cmd::kInstrumentTime, cmd::kCopyFiles,    cmd::kDeviceFileCopy,   cmd::kFreeSpace,
                          cmd::kKeyboardMode,   cmd::kScpiCommands, cmd::kInstrumentConfig, cmd::kTerminal};
  struct Case {
    const char* name;
    S state;
    std::vector<bool> enabled;  // in the order of ids
  };
  const Case cases[] = {
      {"disconnected", none, {false, false, false, false, false, false, false, true}},
      {"serial", serial, {true, true, true, true, true, true, true, true}},
      {"serial, measuring", serialMeasuring, {false, false, false, false, false, false, false, true}},
      {"serial, fibre-break locator", locator, {true, true, true, true, false, true, true, true}},
      {"TCP or USB", tcp, {true, true, true, false, false, true, false, true}},
  };
  for (const Case& c : cases)
    for (size_t i = 0; i < std::size(ids); ++i)
      EXPECT_EQ(InstrumentCommandEnabled(ids[i], c.state), c.enabled[i]) << c.name << ", command " << ids[i];

  // The real main window without a connection.
  StartDocument();
  otdr::ui::CommandRouter& r = app->MainFrame()->Router();
  for (size_t i = 0; i < std::size(ids); ++i)
    EXPECT_EQ(r.Update(ids[i]).enabled(), cases[0].enabled[i]) << "command " << ids[i];
}

TEST_F(WindowsInStep, ThePlotFillsItsPageAfterARestoredLayoutAndAfterMaximising) {
  StartDocument();
  app->MainFrame()->Router().Execute(cmd::kSavePositions);
  Stop();
  StartDocument();
  CGraphPlotHost& page = Graph()->PlotPage();
  Pump(30);
  ASSERT_TRUE(page.isVisible());
  EXPECT_EQ(Plot().Control()->size(), page.size());
  EXPECT_EQ(page.size(), Graph()->Tabs()->DisplayRect().size());

  otdr::ui::ChildFrame* frame = Graph()->GetParentFrame();
  frame->showMaximized();
  Pump(30);
  const QSize maximised = page.size();
  frame->showNormal();
  Pump(30);
  EXPECT_NE(page.size(), maximised);
  EXPECT_EQ(page.size(), Graph()->Tabs()->DisplayRect().size());
  EXPECT_EQ(Plot().Control()->size(), page.size());
}

TEST_F(WindowsInStep, QtsOwnButtonsSpeakThePortugueseOfTheProgram) {
  if (!InstallQtTranslation()) GTEST_SKIP() << "Qt's pt_BR translation is not installed";
  QDialogButtonBox box(QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Cancel);
  EXPECT_EQ(box.button(QDialogButtonBox::Yes)->text().toStdString(), "&Sim");
  EXPECT_EQ(box.button(QDialogButtonBox::No)->text().toStdString(), "&Não");
  EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text().toStdString(), "Cancelar");
}

TEST_F(WindowsInStep, FilterBarControlsAndTheConfigurationCommandShowTheirPrompts) {
  StartDocument();
  QToolBar* bar = app->MainFrame()->FilterBar();
  ASSERT_NE(bar, nullptr);
  for (auto [id, text] : {std::pair{117, 33075}, {118, 33076}, {119, 922}}) {
    QWidget* control = bar->findChild<QWidget*>(QString::number(id));
    ASSERT_NE(control, nullptr) << id;
    EXPECT_EQ(control->statusTip().toStdString(), LoadStr(text)) << id;
    EXPECT_EQ(control->toolTip().toStdString(), LoadStr(text)) << id;
  }
  QAction* config = app->MainFrame()->Actions().Find(cmd::kInstrumentConfig);
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(config->statusTip().toStdString(), "Criar config de boot R7200.");
}

TEST_F(WindowsInStep, DroppedTracesComeWithTheirDisplayRecord) {
  StartDocument();
  app->m_bKeepZoom = false;
  app->m_bZoomFromFile = false;
  OPEN_OR_SKIP(first, {"noyes-ofl280-1550.sor"});
  const std::string second = TestTrace("anritsu-mt1000a-1310.sor");
  if (second.empty()) GTEST_SKIP() << "test trace absent";
  MoveActiveMarker(1000000);
  prompts.boxAnswers.push_back(IDYES);  // in case its checksum is questioned
  app->Frame()->OnDropFiles({second});
  ASSERT_NE(Current(), first[0]);
  // The default record, shown and stored with the dropped trace, and read by the pane.
  EXPECT_EQ(Plot().GetMarkerPosition(1), 2000000);
  EXPECT_EQ(Plot().GetMarkerPosition(0), 4000000);
  EXPECT_EQ(Current()->displaySettings.MarkerA, 2000000);
  EXPECT_EQ(Current()->displaySettings.MarkerB, 4000000);
  auto [shown, plot] = PaneAndPlotDistance();
  EXPECT_EQ(shown, plot);

  // "Recuperar do arquivo": a trace shown again takes its own stored markers.
  app->m_bZoomFromFile = true;
  first[0]->displaySettings.MarkerA = 1100000;
  first[0]->displaySettings.MarkerB = 3300000;
  first[0]->displaySettings.ActiveMarker = 1;
  first[0]->displaySettings.Zoomed = 0;
  OpenAgain(first[0]);
  EXPECT_EQ(Plot().GetMarkerPosition(1), 1100000);
  EXPECT_EQ(Plot().GetMarkerPosition(0), 3300000);
  std::tie(shown, plot) = PaneAndPlotDistance();
  EXPECT_EQ(shown, plot);
}
