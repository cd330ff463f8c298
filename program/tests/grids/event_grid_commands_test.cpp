// The user side of the event grid: its texts for the clipboard and CSV files, the context menu,
// the commands that edit traces, trace test limits, contributions of two-way traces, the
// tolerance dialog and the double click.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include "tests/grids/GridTestSupport.h"
#include "otdr/ui/grid/flex_grid.h"
#include "model/AppContext.h"
#include "base/Profile.h"
#include "base/StrUtil.h"
#include "views/grids/EventGridPane.h"
#include "views/grids/GridDialogs.h"

namespace kalviro {
namespace {

using test::GridTest;

// Positions in millimetres: 1 km and 5 km.
constexpr int32_t P = 1000000, Q = 5000000;

class GridsEventGridCommands : public GridTest {
 protected:
  void SetUp() override {
    test::GridApp();
    GridTest::SetUp();
    // Built after the base set-up, when the host, the prompts and the project are in place.
    pane = std::make_unique<CEventGridPane>();
    pane->InitCaption();
    pane->CreatePage(nullptr);
    // The context menu test moves the mouse over real cell positions, so the grid needs a size and
    // has to be shown.
    pane->resize(1000, 400);
    pane->show();
  }
  void TearDown() override {
    // The pane goes first, while the host and the project it works with are still there.
    pane.reset();
    GridTest::TearDown();
  }
  // Both traces have events at the same two places, so they share locations: a loss at P, and a
  // reflective event at Q with its loss. In the grid, rows 0 to 5 are titles, row 6 is other and
  // row 7 is ref. Columns 0 to 4 come before the locations, so column 5 is the loss at P, 6 the
  // reflectance at Q and 7 the loss at Q.
  void TwoTraces() {
    ref = AddBuiltFile("ref.sor", {{P, 2, 100}, {Q, 1, 200, 45000, "CX-1"}});
    other = AddBuiltFile("other.sor", {{P, 2, 120}, {Q, 1, 300, 40000}});
    // Kind 6 makes this the two-way trace, for which the contribution commands are offered.
    other->traceKind = 6;
    project_->templateA = ref;
    pane->Refresh();
  }
  // Searches depth first, each item's submenu before its next sibling. The result points into the
  // given menu, so it is valid only until that menu is replaced, as lastMenu is by the next popup.
  static const PaneMenuItem* Find(const std::vector<PaneMenuItem>& menu, uint32_t id) {
    for (const PaneMenuItem& m : menu) {
      if (m.id == id && !m.separator) return &m;
      if (const PaneMenuItem* sub = Find(m.popup, id)) return sub;
    }
    return nullptr;
  }
  std::unique_ptr<CEventGridPane> pane;
  CKLFile* ref = nullptr;
  CKLFile* other = nullptr;
};

// Fills the cells directly, without traces, to test the text output alone. Copy separates by tabs
// and keeps UTF-8, while the CSV file uses commas and one byte for é; both end the last row with
// CR LF too.
TEST_F(GridsEventGridCommands, GridTextForClipboardAndCsv) {
  otdr::ui::FlexGrid* g = pane->Grid();
  g->SetRows(2);
  g->SetCols(2);
  g->SetTextMatrix(0, 0, "a");
  g->SetTextMatrix(0, 1, "b");
  g->SetTextMatrix(1, 0, "c");
  g->SetTextMatrix(1, 1, QString::fromUtf8("é"));
  pane->ExecuteCommand(CEventGridPane::kEditCopy);
  EXPECT_EQ(host_.clipboard, "a\tb\r\nc\té\r\n");
  // Prompt answers are queued before the command that asks for them.
  prompts_.fileAnswers.push_back(FileDialogResult{Path("grid.csv"), 1});
  pane->ExecuteCommand(CEventGridPane::kSaveCsv);
  ASSERT_EQ(prompts_.fileDialogs.size(), 1u);
  EXPECT_TRUE(prompts_.fileDialogs[0].save);
  EXPECT_EQ(prompts_.fileDialogs[0].defaultExt, "csv");
  EXPECT_EQ(prompts_.fileDialogs[0].filter,
            "Arquivo separado por vírgulas (*.csv)|*.csv|Todos os arquivos (*.*)|*.*||");
  std::ifstream in(Path("grid.csv"), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, "a,b\r\nc,\xe9\r\n");  // Windows-1252, no terminating zero
  // A busy clipboard and a folder that does not exist are reported.
  host_.clipboardBusy = true;
  pane->Copy();
  ASSERT_EQ(prompts_.boxes.size(), 1u);
  EXPECT_EQ(prompts_.boxes[0].stringId, 300);
  EXPECT_EQ(prompts_.boxes[0].helpId, 200018);
  // The mask keeps only the icon bits of the message box type.
  EXPECT_EQ(prompts_.boxes[0].type & 0xF0, MB_ICONEXCLAMATION);
  prompts_.fileAnswers.push_back(FileDialogResult{Path("missing/grid.csv"), 1});
  pane->ExecuteCommand(CEventGridPane::kSaveCsv);
  ASSERT_EQ(prompts_.boxes.size(), 2u);
  EXPECT_EQ(prompts_.boxes[1].text, "Não foi possível salvar o arquivo.");
}

TEST_F(GridsEventGridCommands, WholeGridAsText) {
  TwoTraces();
  std::string text;
  pane->GetGridText(text, ',');
  // Rows of 3 locations + 8 columns, each ended by CR LF.
  EXPECT_EQ(StrCountChar(text, '\n'), 2 + 6);
  const std::string first = text.substr(0, text.find("\r\n"));
  EXPECT_EQ(first, ",Perda acum. (dB),Refl. máx. (dB),Aten. (dB/km),Ins. méd. (dB),,<misturado>,"
                   "<misturado>,Fibra#,Comprim. onda,Local");
  // The values of other.sor: the mean loss 0.210 is (0.120 + 0.300) / 2, and the reflectance 40000
  // appears as -40.000, both as the maximum and at Q. The last three fields are fibre 1,
  // wavelength 0 and location A.
  EXPECT_NE(text.find("\r\nother.sor,0.000,-40.000,0.000,0.210,0.120,-40.000,0.300,1,0,A\r\n"),
            std::string::npos);
}

TEST_F(GridsEventGridCommands, ContextMenuOverTitleAndDataCells) {
  TwoTraces();
  otdr::ui::FlexGrid* g = pane->Grid();
  auto colours = [g](int32_t r, int32_t c) {
    return std::make_pair(g->GetCell(otdr::ui::flexcpBackColor, r, c).toUInt(),
                          g->GetCell(otdr::ui::flexcpForeColor, r, c).toUInt());
  };
  // Grid positions are in twips and are converted to pixels; the 5 extra pixels put the pointer
  // inside the cell instead of on its border.
  auto moveTo = [g](int32_t r, int32_t c) {
    QTest::mouseMove(g->viewport(), QPoint(g->TwipsToPixelsX(g->GetColPos(c)) + 5,
                                           g->TwipsToPixelsY(g->GetRowPos(r)) + 5));
  };
  // A title cell: nothing coloured; copy, CSV and font offered.
  const auto titleBefore = colours(0, 6);
  std::pair<uint32_t, uint32_t> during;
  // Runs inside TrackPopupMenu, so it samples the colours while the menu counts as open.
  host_.onTrack = [&] { during = colours(0, 6); };
  moveTo(0, 6);
  // The point passed is empty; the cell is the one under the last mouse move.
  pane->OnContextMenu(QPoint());
  EXPECT_EQ(during, titleBefore);
  const auto& menu = host_.lastMenu;
  EXPECT_TRUE(Find(menu, CEventGridPane::kRecalculate)->enabled);
  EXPECT_FALSE(Find(menu, CEventGridPane::kCopyEventToAll)->enabled);
  EXPECT_EQ(Find(menu, CEventGridPane::kDeleteFromTrace)->text, "<nenhum>");
  EXPECT_FALSE(Find(menu, CEventGridPane::kAssignSpliceBoxToAll)->enabled);
  EXPECT_TRUE(Find(menu, CEventGridPane::kEditCopy)->enabled);
  EXPECT_TRUE(Find(menu, CEventGridPane::kSaveCsv)->enabled);
  EXPECT_TRUE(Find(menu, CEventGridPane::kFont)->enabled);
  EXPECT_FALSE(Find(menu, CEventGridPane::kContribution)->enabled);
  EXPECT_EQ(pane->lastTopRow, 0);
  EXPECT_EQ(pane->lastLeftCol, 6);
  // A data cell of the two-way trace: red with black text while the menu is open.
  const auto cellBefore = colours(6, 6);
  host_.onTrack = [&] { during = colours(6, 6); };
  moveTo(6, 6);
  pane->OnContextMenu(QPoint());
  // Colours hold red in the lowest byte, so 0x0000FF is red.
  EXPECT_EQ(during, std::make_pair(0x0000FFu, 0x000000u));
  EXPECT_EQ(colours(6, 6), cellBefore);
  EXPECT_EQ(Find(host_.lastMenu, CEventGridPane::kDeleteFromTrace)->text, "de other.sor");
  EXPECT_TRUE(Find(host_.lastMenu, CEventGridPane::kAssignSpliceBoxToAll)->enabled);
  const PaneMenuItem* contribution = Find(host_.lastMenu, CEventGridPane::kContribution);
  ASSERT_NE(contribution, nullptr);
  EXPECT_TRUE(contribution->enabled);
  EXPECT_EQ(contribution->text, "Contribuição...");
  // The command chosen runs after the colours are back.
  host_.menuChoice = CEventGridPane::kSpliceBoxesOnly;
  pane->OnContextMenu(QPoint());
  EXPECT_EQ(pane->spliceBoxesOnly, 1);
}

// Each option switches the other off, and choosing an active option again switches it off too.
TEST_F(GridsEventGridCommands, SpliceBoxOptionsExcludeEachOther) {
  TwoTraces();
  pane->ExecuteCommand(CEventGridPane::kSpliceBoxesOnly);
  // Q contributes two columns, reflectance and loss; the other 8 are there for any set of
  // locations.
  EXPECT_EQ(pane->Grid()->GetCols(), 2 + 8);  // only the CX-1 location and its loss
  pane->ExecuteCommand(CEventGridPane::kNonSpliceBoxesOnly);
  EXPECT_EQ(pane->spliceBoxesOnly, 0);
  EXPECT_EQ(pane->nonSpliceBoxesOnly, 1);
  const auto menu = pane->BuildContextMenu(0, 0);
  EXPECT_FALSE(Find(menu, CEventGridPane::kSpliceBoxesOnly)->checked);
  EXPECT_TRUE(Find(menu, CEventGridPane::kNonSpliceBoxesOnly)->checked);
  pane->ExecuteCommand(CEventGridPane::kNonSpliceBoxesOnly);
  // A sum of 0 means that neither option is left on.
  EXPECT_EQ(pane->spliceBoxesOnly + pane->nonSpliceBoxesOnly, 0);
}

// Sixteen traces have an event at P, but only t00 has one at Q. Copying the event at P therefore
// finds nothing to do, while copying the one at Q concerns 15 traces.
TEST_F(GridsEventGridCommands, CopyEventToAllListsAtMostElevenTraces) {
  CKLFile* first = AddBuiltFile("t00.sor", {{P, 2, 100}, {Q, 2, 50}});
  project_->templateA = first;
  for (int k = 1; k < 16; ++k) AddBuiltFile(Format("t%02d.sor", k), {{P, 2, 100}});
  pane->Refresh();
  ASSERT_EQ(pane->TraceGroup().GetTraceCount(), 16);
  // An event every trace has already.
  pane->BuildContextMenu(6, 5);
  pane->ExecuteCommand(CEventGridPane::kCopyEventToAll);
  ASSERT_EQ(prompts_.boxes.size(), 1u);
  EXPECT_EQ(prompts_.boxes[0].stringId, 748);
  prompts_.boxes.clear();
  pane->BuildContextMenu(6, 6);  // t00's event at Q
  // Answering No must leave the traces alone; the only call allowed last is the event bar's
  // reload.
  prompts_.boxAnswers.push_back(IDNO);
  pane->ExecuteCommand(CEventGridPane::kCopyEventToAll);
  ASSERT_EQ(prompts_.boxes.size(), 1u);
  std::string list;
  // Of the 15 names 11 are listed, and three lines of dots stand for the rest. The order is t01
  // first, although the fixture puts the newest file at the front of the shown files.
  for (int k = 1; k <= 11; ++k) list += Format("t%02d.sor\n", k);
  list += "... ... ...\n... ... ...\n... ... ...\n";
  EXPECT_EQ(prompts_.boxes[0].text, "Deseja adicionar este evento aos traços a seguir?\n\n" + list);
  EXPECT_EQ(prompts_.boxes[0].type, unsigned(MB_YESNO | MB_ICONQUESTION));
  EXPECT_TRUE(host_.calls.empty() || host_.calls.back() == "ReloadEventBarItems");
  host_.calls.clear();
  prompts_.boxAnswers.push_back(IDYES);
  pane->BuildContextMenu(6, 6);
  pane->ExecuteCommand(CEventGridPane::kCopyEventToAll);
  int added = 0;
  for (const std::string& call : host_.calls) added += call.rfind("EvtAddEvent", 0) == 0;
  // All 15 traces get the event, including the four the message did not name.
  EXPECT_EQ(added, 15);
  // The event keeps the position and type it has in t00.
  EXPECT_EQ(host_.calls[0], Format("EvtAddEvent t01.sor %d 2", Q));
  EXPECT_EQ(host_.updates.back().first, 0xFFFFFFu);
}

// Both files are copies of one real trace, so their events share locations. A reflective location
// fills two columns, and a selection across both must still remove one event, not two.
TEST_F(GridsEventGridCommands, DeletingOverALocationsTwoColumnsDeletesOnce) {
  const std::string refPath = TraceCopy("anritsu-mt9085.sor", "ref.sor");
  if (refPath.empty()) GTEST_SKIP() << "test trace anritsu-mt9085.sor is absent";
  const std::string otherPath = TraceCopy("anritsu-mt9085.sor", "other.sor");
  ref = AddFile(refPath, "A", 1);
  other = AddFile(otherPath, "A", 2);
  project_->templateA = ref;
  pane->Refresh();
  otdr::ui::FlexGrid* g = pane->Grid();
  // The file added last comes first, so row 6 belongs to other.
  ASSERT_EQ(pane->TraceGroup().GetTraceFile(0), other);
  // The second location group is the loss column that accompanies the first reflective location.
  ASSERT_EQ(pane->TraceGroup().GetLocationGroup(1)->type, kCompanionType);
  // Copied as a number, because the event itself is about to be deleted.
  const int32_t firstPosition = other->events[0]->position;
  // The selection covers the first reflective location and its loss column.
  g->SetRow(6);
  g->SetCol(5);
  g->SetColSel(6);
  pane->BuildContextMenu(6, 6);
  pane->ExecuteCommand(CEventGridPane::kDeleteFromTrace);
  // One of three events is gone, and the next check shows it was the first. ref keeps its three,
  // since only the trace under the cell was meant.
  ASSERT_EQ(other->events.size(), 2u);
  EXPECT_NE(other->events[0]->position, firstPosition);
  EXPECT_TRUE(other->IsModified());
  EXPECT_EQ(ref->events.size(), 3u);
  EXPECT_EQ(host_.updates.back().first, 0xFFFFFFu);
  // From all traces: the reference loses its event there too.
  pane->Refresh();
  g->SetRow(7);
  g->SetCol(5);
  g->SetColSel(5);
  pane->BuildContextMenu(7, 5);
  pane->ExecuteCommand(CEventGridPane::kDeleteFromAll);
  EXPECT_EQ(ref->events.size(), 2u);
}

// The reference text names the source events: "A(12) - B(15)" gives the indices 12 and 15. A side
// the text does not name keeps its index, so "B(7) - 0" sets B to 7 and leaves A as it was.
TEST_F(GridsEventGridCommands, ContributionIndicesFromReferenceTexts) {
  CKLFile* twoWay = AddBuiltFile("tw.sor", {{P, 2, 100, 0, "", "   A(12) - B(15)"},
                                            {Q, 2, 100, 0, "", "   B(7) - 0"}});
  TwoWayContribution& c = ContributionOf(twoWay);
  std::string a = "unchanged", b = "unchanged";
  pane->FormatContribution(twoWay->events[0].get(), a, b);
  EXPECT_EQ(c.indexA, 12);
  EXPECT_EQ(c.indexB, 15);
  EXPECT_EQ(a, "unchanged");  // no source files: the lines stay
  // A value that appears in neither text, to show that the second call does not touch it.
  c.indexA = 3;
  pane->FormatContribution(twoWay->events[1].get(), a, b);
  EXPECT_EQ(c.indexA, 3);
  EXPECT_EQ(c.indexB, 7);
}

// The sources come from the file name: X_Y.sor leads to X.sor and Y.sor in the same folder.
// X_Y.sor itself is never written, only its path is used.
TEST_F(GridsEventGridCommands, TwoWayTraceFindsItsSourcesByItsName) {
  const std::string x = TraceCopy("anritsu-mt9085.sor", "X.sor");
  if (x.empty()) GTEST_SKIP() << "test trace anritsu-mt9085.sor is absent";
  TraceCopy("anritsu-mt9085.sor", "Y.sor");
  CKLFile* twoWay = AddBuiltFile("X_Y.sor", {{P, 1, 100, 40000, "", "   A(1) - B(0)"}});
  twoWay->traceKind = 6;
  std::string a, b;
  pane->ComputeContribution(twoWay->events[0].get(), a, b);
  // A reference to the stored record, so the later change of indexA is visible through it.
  const TwoWayContribution& c = ContributionOf(twoWay);
  EXPECT_EQ(c.pathA, Path("X.sor"));
  EXPECT_EQ(c.pathB, Path("Y.sor"));
  int16_t err = 0;
  const OTDRHANDLE h = OTDRInitLib(&err);
  // Reads the source independently to get the expected numbers: A(1) is element 1 of X.sor and
  // B(0) element 0 of Y.sor, which is a copy of the same trace.
  ASSERT_EQ(OTDRLoadTrace(h, x.c_str()), 0);
  OtdrEventTableElement e1{}, e0{};
  OTDRGetEventTableElement(h, &e1, 1);
  OTDRGetEventTableElement(h, &e0, 0);
  const int32_t offset = OTDRGetHorizontalOffset(h);  // distances count from it
  OTDRFreeLib(h);
  // The position less the offset, times 1e-6, gives kilometres. The stored reflectance is a
  // positive number of thousandths of a dB, so its sign is turned.
  EXPECT_EQ(a, Format("X.sor : %.4f km : %.4f dB", (e1.Position - offset) * 1e-6,
                      -e1.Reflectance * 0.001));
  EXPECT_EQ(b, Format("Y.sor : %.4f km : %.4f dB", (e0.Position - offset) * 1e-6,
                      -e0.Reflectance * 0.001));
  // An index beyond the source's table gives the name alone and forgets the index.
  twoWay->events[0]->reference = "   A(9) - B(0)";
  pane->FormatContribution(twoWay->events[0].get(), a, b);
  EXPECT_EQ(a, "X.sor");
  EXPECT_EQ(c.indexA, -1);
}

// Asks for trace B through the dialog and checks the route to its event: add the file to the
// project, zoom out, then move the marker. The element is 2, from B(2) in the reference text.
TEST_F(GridsEventGridCommands, ContributionDialogShowsTraceB) {
  TwoTraces();
  const std::string a = TraceCopy("anritsu-mt9085.sor", "A.sor");
  if (a.empty()) GTEST_SKIP() << "test trace anritsu-mt9085.sor is absent";
  const std::string b = TraceCopy("anritsu-mt9085.sor", "B.sor");
  other->events[1]->reference = "   A(1) - B(2)";
  TwoWayContribution& c = ContributionOf(other);
  c.pathA = a;
  c.pathB = b;
  // Makes the host report that the event table and the plot exist.
  host_.controls = true;
  // Trace B once shown: the current trace, in slot 4 of the plot and 2 of the event table.
  CKLFile shownB;
  shownB.plotId = 4;
  shownB.eventTableIndex = 2;
  // The recording host returns no file from AddFileToProject, so the test itself supplies the
  // trace that counts as current after showing B.
  AppContext::Get().currentTrace = &shownB;
  // Answers in place of the user without opening the dialog: it only ticks B and returns OK.
  host_.modal = [](otdr::ui::Dialog& d) {
    auto& dlg = dynamic_cast<CEventContributionDlg&>(d);
    EXPECT_FALSE(dlg.pathB.empty());
    dlg.showB = 1;
    return int(otdr::ui::IDOK);
  };
  pane->BuildContextMenu(6, 6);  // the two-way trace's reflective event
  pane->ExecuteCommand(CEventGridPane::kContribution);
  // The event table's own index of the trace, not the plot's.
  const std::vector<std::string> expected = {"AddFileToProject B.sor 0 A 1 1 0", "ZoomOutFull",
                                             "MoveMarkerToEvent -1 2 2"};
  EXPECT_EQ(host_.calls, expected);
  // shownB is a local object, so the global pointer to it is cleared before the test ends.
  AppContext::Get().currentTrace = nullptr;
  // With both paths and an index the menu offers the two contributions.
  const auto menu = pane->BuildContextMenu(6, 6);
  const PaneMenuItem* showA = Find(menu, CEventGridPane::kShowContributionA);
  ASSERT_NE(showA, nullptr);
  EXPECT_EQ(showA->text.rfind("A.sor : ", 0), 0u);
}

// Checks the scaling of limits between the record and the dialog. Losses and attenuation are
// stored in thousandths, so 200 is shown as 0.2; reflectance in hundredths, so 4000 is shown as
// 40; lengths in millimetres, so 12000000 is shown as 12 km.
TEST_F(GridsEventGridCommands, TestLimitsConvertedBothWays) {
  TwoTraces();
  other->passFailParameters.LimitNonReflectiveEvents = 200;
  other->passFailParameters.LimitReflectiveEvents = 4000;
  other->passFailParameters.LimitAttenuation = 350;
  other->passFailParameters.LimitLinkLength = 12000000;
  PassFailDialogValues shown;
  host_.passFailDialog = [&](PassFailDialogValues& v) {
    // Keeps what the dialog was given before the new values overwrite it.
    shown = v;
    v.nonReflective = 0.25f;
    v.reflective = 45.5f;
    v.connectorLoss = 0.75f;
    v.totalLinkLoss = 3.0f;
    v.attenuation = 0.1f;
    v.attenuationUnit = "db/kft";
    v.linkLength = 20.0f;
    v.linkDeviation = 1.0f;
    v.lengthUnit = "furlong";
    v.applyToAll = true;
    v.runTest = false;
    return int(otdr::ui::IDOK);
  };
  // Row 6 selects other, whose limits were set above.
  pane->BuildContextMenu(6, 5);
  pane->ExecuteCommand(CEventGridPane::kTestLimits);
  EXPECT_FLOAT_EQ(shown.nonReflective, 0.2f);
  EXPECT_FLOAT_EQ(shown.reflective, 40.0f);
  EXPECT_FLOAT_EQ(shown.attenuation, 0.35f);
  EXPECT_EQ(shown.attenuationUnit, "db/km");
  EXPECT_FLOAT_EQ(shown.linkLength, 12.0f);
  EXPECT_TRUE(shown.runTest);
  const OtdrPassFailTestParameters& p = other->passFailParameters;
  EXPECT_EQ(p.LimitNonReflectiveEvents, 250);
  EXPECT_EQ(p.LimitReflectiveEvents, 4550);
  EXPECT_EQ(p.LimitConnectorLoss, 750);
  EXPECT_EQ(p.LimitTotalLinkLoss, 3000);
  // A kilofoot is 0.3048 km, so 0.1 / 0.3048 is 0.328 dB/km, stored as 328.
  EXPECT_EQ(p.LimitAttenuation, 328);       // 0.1 dB/kft
  EXPECT_EQ(p.LimitLinkLength, 12000000);   // an unknown unit keeps the old value
  EXPECT_EQ(ref->passFailParameters.LimitNonReflectiveEvents, 0);  // others keep their records
  // Applying to all marks the other trace as modified even though its record stays at 0.
  EXPECT_TRUE(ref->IsModified());
  // Both choices of the dialog are kept in the profile; the second default is 1, so the 0 read
  // must have been stored.
  EXPECT_EQ(Profile::App().GetInt("Event Grid", "Apply PassFail Params 2 All Traces", 0), 1);
  EXPECT_EQ(Profile::App().GetInt("Event Grid", "Run PassFail Test", 1), 0);
  EXPECT_EQ(host_.updates.back().first, 0x30u);
}

// Runs the real dialog: the timer fires in its event loop, enters 0.25 km and accepts. The value
// is stored in millimetres as 250000 and passed on to both loaded traces, which were built with a
// tolerance of 500.
TEST_F(GridsEventGridCommands, ToleranceDialogStoresAndRereads) {
  TwoTraces();
  host_.modal = [](otdr::ui::Dialog& d) {
    QTimer::singleShot(0, &d, [&d] {
      auto& dlg = dynamic_cast<CEventToleranceDlg&>(d);
      EXPECT_EQ(dlg.Edit()->text(), "0.1");  // the stored 100000 mm in km
      dlg.Edit()->setText("0.25");
      dlg.accept();
    });
    return d.DoModal();
  };
  pane->ExecuteCommand(CEventGridPane::kTolerance);
  EXPECT_EQ(Profile::App().GetString("Global Settings", "EventFindToleranceDist", ""), "250000");
  EXPECT_EQ(ref->eventFindTolerance, 250000);
  EXPECT_EQ(other->eventFindTolerance, 250000);
}

// A double click on the reflectance at Q in other's row brings the trace into the views, zooms out
// and moves the marker to the event. Q is the trace's second event, so the element is 1, counted
// from 0.
TEST_F(GridsEventGridCommands, DoubleClickGoesToTheEvent) {
  TwoTraces();
  host_.controls = true;
  other->plotId = 3;
  other->eventTableIndex = 1;
  otdr::ui::FlexGrid* g = pane->Grid();
  g->SetRow(6);
  g->SetCol(6);
  // Drops what building the grid may have recorded, so the comparison below covers the double
  // click alone.
  host_.calls.clear();
  host_.updates.clear();
  pane->OnGridDblClick();
  // The event table's slot of the trace (1), not the plot's (3).
  const std::vector<std::string> expected = {"AddFileToViews other.sor 1 1 0", "ZoomOutFull",
                                             "MoveMarkerToEvent -1 1 1", "HighlightClosestEvent 1 0 2"};
  EXPECT_EQ(host_.calls, expected);
  ASSERT_EQ(host_.updates.size(), 2u);
  EXPECT_EQ(host_.updates[0].first, 0x4u);
  EXPECT_EQ(host_.updates[1].first, 0x406u);
}

} // namespace
} // namespace kalviro
