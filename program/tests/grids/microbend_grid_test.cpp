// The micro-bending grid and the technician summary: pairing of traces by fibre and
// wavelength, location rows, cells, pass marks and the delta grading, texts, tips, the
// context menu and the navigation to events.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include <list>
#include <map>

#include "tests/grids/GridTestSupport.h"
#include "otdr/ui/grid/flex_grid.h"
#include "model/AppContext.h"
#include "base/StrUtil.h"
#include "views/grids/MicroBendGridPane.h"

namespace kalviro {
namespace {

using test::GridTest;

constexpr int32_t P = 1000000, Q = 5000000, E = 9000000;

class GridsMicroBend : public GridTest {
 protected:
  void SetUp() override {
    test::GridApp();
    GridTest::SetUp();
    grid = MakePane(false);
    summary = MakePane(true);
  }
  void TearDown() override {
    grid.reset();
    summary.reset();
    CMicroBendGridPane::deltaLimit = 300;
    GridTest::TearDown();
  }
  std::unique_ptr<CMicroBendGridPane> MakePane(bool technician) {
    auto pane = std::make_unique<CMicroBendGridPane>(technician);
    pane->InitCaption();
    EXPECT_TRUE(pane->CreatePage(nullptr));
    pane->resize(1200, 300);
    return pane;
  }
  CKLFile* Trace(const std::string& label, int32_t fibre, uint16_t wavelength,
                 const std::vector<Entry>& entries, int16_t kind = -1) {
    CKLFile* f = AddBuiltFile(label, entries, 500);
    f->fibre = fibre;
    f->parameters.WaveLength = wavelength;
    f->traceKind = kind;
    return f;
  }
  // Fibre 1 at two wavelengths with a reflective event and an end; fibre 2 with one splice.
  void TwoFibres(int16_t lossAt1550 = 421) {
    a1310 = Trace("f1a_1310", 1, 1310, {{P, 2, 120}, {Q, 1, 200, 45000}, {E, 4, 0, 50000}});
    a1550 = Trace("f1a_1550", 1, 1550, {{P, 2, lossAt1550}, {Q, 1, 250, 44000}, {E, 4, 0, 50000}});
    Trace("f2a_1310", 2, 1310, {{P, 2, 120}});
    Trace("f2a_1550", 2, 1550, {{P, 2, 420}});
    project_->templateA = a1310;
  }
  std::string Text(int32_t r, int32_t c) const { return grid->Grid()->GetTextMatrix(r, c).toStdString(); }
  uint32_t Colour(int32_t r, int32_t c) const {
    return grid->Grid()->GetCell(otdr::ui::flexcpForeColor, r, c).toUInt();
  }
  std::unique_ptr<CMicroBendGridPane> grid, summary;
  CKLFile* a1310 = nullptr;
  CKLFile* a1550 = nullptr;
};

TEST_F(GridsMicroBend, CellsAndTheDeltaGrading) {
  TwoFibres();
  grid->Refresh();
  EXPECT_EQ(CMicroBendGridPane::wavelength1, 1310);
  EXPECT_EQ(CMicroBendGridPane::wavelength2, 1550);
  ASSERT_EQ(grid->FibreGroupCount(), 2);
  ASSERT_EQ(grid->LocationRowCount(), 5);  // splice, reflection, its loss, end, its loss
  const otdr::ui::FlexGrid* g = grid->Grid();
  ASSERT_EQ(g->GetRows(), 2 + 6);
  ASSERT_EQ(g->GetCols(), 7 * 5 + 1);
  EXPECT_EQ(g->GetFixedRows(), 6);
  EXPECT_EQ(g->GetFixedCols(), 1);
  EXPECT_EQ(Text(6, 0), "Fibra001");
  EXPECT_EQ(Text(1, 0), "Pos. Evento (km)");
  // Headers of the first location (even: one blank as separator) and the second (two).
  EXPECT_EQ(Text(0, 3), " ");
  EXPECT_EQ(Text(1, 1), "1.0000 km ");
  EXPECT_EQ(Text(2, 1), "  ");
  EXPECT_EQ(Text(3, 1), " 8.0000 km" + std::string(30, ' '));
  EXPECT_EQ(Text(1, 8), "5.0000 km  ");
  EXPECT_EQ(Text(2, 8), std::string(30, ' ') + "4.0000 km  ");
  EXPECT_EQ(Text(4, 1), "l = 1310");
  EXPECT_EQ(Text(4, 6), "l = 1550");
  EXPECT_EQ(Text(4, 7), "D");
  EXPECT_EQ(g->GetCell(otdr::ui::flexcpFontName, 4, 7).toString(), "Symbol");
  const char* sides[] = {"A", "B", "AB", "A", "B", "AB", "D"};
  for (int k = 0; k < 7; ++k) EXPECT_EQ(Text(5, 1 + k), sides[k]);
  int32_t r1, c1, r2, c2;
  g->GetMergedRange(0, 3, &r1, &c1, &r2, &c2);
  EXPECT_EQ(c1, 1);
  EXPECT_EQ(c2, 7);  // the title spans its location and stops at the next one
  // Losses at both wavelengths and their difference: 0.301 dB is above the limit, 0.300 not.
  EXPECT_EQ(Text(6, 1), "0.120");
  EXPECT_EQ(Text(6, 4), "0.421");
  EXPECT_EQ(Text(6, 2), "");  // no B trace
  EXPECT_EQ(Text(6, 7), "0.301");
  EXPECT_EQ(Colour(6, 7), 255u);
  EXPECT_EQ(Text(7, 7), "0.300");
  EXPECT_EQ(Colour(7, 7), 0u);
  // The reflective location: reflectances as levels, then the losses with their delta.
  EXPECT_EQ(Text(6, 8), "-45.000");
  EXPECT_EQ(Text(6, 11), "-44.000");
  EXPECT_EQ(Text(6, 14), "");
  EXPECT_EQ(Text(6, 15), "0.200");
  EXPECT_EQ(Text(6, 21), "0.050");
  EXPECT_EQ(Text(7, 8), "");  // fibre 2 has no event there
  // The end's loss is hidden without lead-out fibre on side A.
  EXPECT_EQ(Text(6, 22), "-50.000");
  EXPECT_EQ(Text(6, 29), "");
  EXPECT_EQ(Text(6, 35), "");
  project_->leadoutA = 500;
  grid->Refresh();
  EXPECT_EQ(Text(6, 29), "0.000");
  // No delta limit: nothing red.
  CMicroBendGridPane::deltaLimit = 0;
  grid->Refresh();
  EXPECT_EQ(Colour(6, 7), 0u);
}

TEST_F(GridsMicroBend, LocationsOfALongerCableMeasureToTheirOwnEnd) {
  TwoFibres();
  // Fibre 3 runs 6 km past the template's end, with a splice of its own there.
  CKLFile* longer = Trace("f3a_1310", 3, 1310, {{P, 2, 100}, {12000000, 2, 80}, {15000000, 4, 0, 50000}});
  ASSERT_EQ(longer->fibreEnd, 15000000);
  grid->Refresh();
  // Distance from previous runs along the trace that made the location: fibre 3's splice lies
  // 11 km after its own first splice, not 3 km after the template's end it does not have.
  const std::map<int32_t, int32_t> fromPrevious = {
      {P, 0}, {Q, Q - P}, {E, E - Q}, {12000000, 12000000 - P}, {15000000, 3000000}};
  const std::string sheet = grid->GridToSpreadsheetText(',');
  std::list<std::string> sheetLines;
  StrSplit(sheet, sheetLines, '\n', false);
  ASSERT_GE(sheetLines.size(), 3u);
  std::list<std::string> pieces;
  StrSplit(*std::next(sheetLines.begin(), 2), pieces, ',', false);
  const std::vector<std::string> sheetRow(pieces.begin(), pieces.end());
  bool found = false;
  for (int32_t i = 0; i < grid->LocationRowCount(); ++i) {
    const CEventLocationGroup* row = grid->LocationRow(i);
    EXPECT_GE(row->distanceToLast, 0) << row->position;
    if (row->position == 12000000) {
      found = true;
      EXPECT_EQ(row->distanceToLast, 3000000);
    }
    if (row->position == Q) {
      EXPECT_EQ(row->distanceToLast, E - Q) << "the template's own locations keep its end";
    }
    const auto want = fromPrevious.find(row->position);
    ASSERT_NE(want, fromPrevious.end()) << row->position;
    EXPECT_EQ(row->distanceFromPrevious, want->second) << row->position;
    // The grid's cell and the spreadsheet's (the printed report reads the same cells).
    const std::string shown =
        want->second ? Format("%.4f km", want->second / 1e6) : std::string();
    EXPECT_EQ(Trim(Text(2, 7 * i + 1)), shown) << row->position;
    ASSERT_LT(size_t(7 * i + 7), sheetRow.size());
    EXPECT_EQ(Trim(sheetRow[7 * i + 7]), shown) << row->position;
  }
  EXPECT_TRUE(found);
}

TEST_F(GridsMicroBend, TextsForClipboardAndSpreadsheet) {
  TwoFibres();
  grid->Refresh();
  const std::string text = grid->GridToText('\t');
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  ASSERT_EQ(lines.size(), 8u);  // rows 0 to 4, then 5 to 7
  for (int r = 0; r <= 3; ++r) EXPECT_EQ(StrCountChar(lines[r], '\t'), 5) << r;  // column 0, five locations
  EXPECT_EQ(lines[4].rfind("\tl = 1310\tl = 1550\tD\t", 0), 0u);
  EXPECT_EQ(StrCountChar(lines[4], '\t'), 15);
  EXPECT_EQ(StrCountChar(lines[6], '\t'), 35);
  EXPECT_EQ(lines[6].rfind("Fibra001\t0.120\t\t\t0.421\t\t\t0.301\t", 0), 0u);
  grid->ExecuteCommand(CMicroBendGridPane::kEditCopy);
  EXPECT_EQ(host_.clipboard, text);
  // In the spreadsheet text a location's header stands over its delta column.
  const std::string sheet = grid->GridToSpreadsheetText(',');
  const std::string first = sheet.substr(0, sheet.find("\r\n"));
  std::vector<std::string> fields;
  std::list<std::string> pieces;
  StrSplit(first, pieces, ',', false);
  fields.assign(pieces.begin(), pieces.end());
  ASSERT_EQ(fields.size(), 36u);
  EXPECT_EQ(fields[7], " ");
  EXPECT_EQ(fields[1], "");
  std::list<std::string> sheetLines;
  StrSplit(sheet, sheetLines, '\n', false);
  ASSERT_GE(sheetLines.size(), 5u);
  EXPECT_EQ(std::next(sheetLines.begin(), 4)->rfind(",,,l = 1310,,,l = 1550,D,", 0), 0u);
}

TEST_F(GridsMicroBend, OneWavelengthLeavesTheSecondEmpty) {
  a1310 = Trace("f1a_1310", 1, 1310, {{P, 2, 120}, {Q, 2, 80}});
  project_->templateA = a1310;
  grid->Refresh();
  EXPECT_EQ(CMicroBendGridPane::wavelength2, 0);
  EXPECT_EQ(Text(4, 1), "l = 1310");
  EXPECT_EQ(Text(4, 4), " ");   // the separator of an even location
  EXPECT_EQ(Text(4, 11), "  ");  // and of an odd one
  EXPECT_EQ(Text(6, 1), "0.120");
  EXPECT_EQ(Text(6, 4), "");
  EXPECT_EQ(Text(6, 7), "");
}

TEST_F(GridsMicroBend, TwoWayTracesPairedByWavelength) {
  CKLFile* low = Trace("tw1310.sor", 1, 1310, {{P, 2, 100}}, 6);
  CKLFile* high = Trace("tw1550.sor", 1, 1550, {{P, 2, 150}}, 6);  // met first: shown last
  project_->templateA = low;
  CMicroBendGridPane::wavelength1 = CMicroBendGridPane::wavelength2 = 0;
  grid->BuildFibreGroups();
  ASSERT_EQ(grid->FibreGroupCount(), 1);
  EXPECT_EQ(grid->FibreGroup(0)->twoWay1, low);
  EXPECT_EQ(grid->FibreGroup(0)->twoWay2, high);
  EXPECT_EQ(CMicroBendGridPane::wavelength1, 1310);
  EXPECT_EQ(CMicroBendGridPane::wavelength2, 1550);
  grid->Refresh();
  EXPECT_EQ(Text(6, 3), "0.100");
  EXPECT_EQ(Text(6, 6), "0.150");
  EXPECT_EQ(Text(6, 7), "0.050");
}

TEST_F(GridsMicroBend, TechnicianSummaryKeepsWhatFails) {
  TwoFibres();
  summary->Refresh();  // refreshes the grid first, then itself once
  EXPECT_EQ(grid->Grid()->GetCols(), 36);
  EXPECT_EQ(summary->Grid()->GetTextMatrix(1, 1).toStdString(), "Nenhum item para exibir");
  a1310->passFailParameters.LimitNonReflectiveEvents = 200;
  a1310->passFailParameters.LimitReflectiveEvents = 4000;
  summary->Refresh();
  ASSERT_EQ(summary->LocationRowCount(), 1);
  EXPECT_EQ(summary->LocationRow(0)->position, P);
  EXPECT_EQ(summary->Grid()->GetCols(), 8);
  EXPECT_EQ(summary->Grid()->GetCell(otdr::ui::flexcpForeColor, 6, 4).toUInt(), 255u);  // 0.421 > 0.200
  EXPECT_EQ(summary->Grid()->GetCell(otdr::ui::flexcpForeColor, 6, 1).toUInt(), 0u);
  EXPECT_EQ(summary->caption, "Resumo do técnico");
  EXPECT_EQ(grid->caption, "Grade de MacroBending");
}

TEST_F(GridsMicroBend, SwitchedOffUpdatesKeepTheGrid) {
  TwoFibres();
  host_.SetAppFlag(CGridHost::kMacroAutoUpdate, false);
  grid->Refresh();
  EXPECT_EQ(grid->Grid()->GetRows(), 0);
  EXPECT_EQ(host_.StatusText(), "*** Recalcule as Grades de Macrobending/Resumo do técnico! ***");
  EXPECT_TRUE(host_.GetAppFlag(CGridHost::kMacroUpdatePending));
  host_.SetAppFlag(CGridHost::kMacroUpdateRequested, true);
  grid->ExecuteCommand(CMicroBendGridPane::kRecalculate);
  EXPECT_EQ(grid->Grid()->GetRows(), 8);
  EXPECT_FALSE(host_.GetAppFlag(CGridHost::kMacroUpdatePending));
}

TEST_F(GridsMicroBend, ContextMenuColoursAndSpliceOptions) {
  grid->Refresh();
  const std::vector<PaneMenuItem> empty = grid->BuildContextMenu();
  auto find = [](const std::vector<PaneMenuItem>& menu, uint32_t id) {
    for (const PaneMenuItem& m : menu)
      if (m.id == id && !m.separator) return m;
    return PaneMenuItem{};
  };
  EXPECT_FALSE(find(empty, CMicroBendGridPane::kEditCopy).enabled);
  EXPECT_FALSE(find(empty, CMicroBendGridPane::kDeltaLimits).enabled);
  EXPECT_FALSE(find(empty, CMicroBendGridPane::kTestLimits).enabled);
  TwoFibres();
  grid->Refresh();
  EXPECT_TRUE(find(grid->BuildContextMenu(), CMicroBendGridPane::kSaveCsv).enabled);
  grid->ExecuteCommand(CMicroBendGridPane::kSpliceBoxesOnly);
  EXPECT_EQ(grid->spliceBoxesOnly, 1);
  EXPECT_EQ(grid->LocationRowCount(), 0);  // no location has a splice box
  grid->ExecuteCommand(CMicroBendGridPane::kNonSpliceBoxesOnly);
  EXPECT_EQ(grid->spliceBoxesOnly, 0);
  EXPECT_EQ(grid->LocationRowCount(), 5);
  grid->ExecuteCommand(CMicroBendGridPane::kNonSpliceBoxesOnly);
  grid->ExecuteCommand(CMicroBendGridPane::kPreferences);
  EXPECT_EQ(host_.mainCommands, std::vector<uint32_t>{32910});
}

TEST_F(GridsMicroBend, TipsAndNavigationFromADeltaCell) {
  TwoFibres();
  grid->Refresh();
  EXPECT_EQ(grid->GetCellTipText(0, 7),
            "Nome do arquivo: f1a_1310\nPosição real: 5.0000km\nValor: 45.000dB\nÍndice: 2");
  EXPECT_EQ(grid->GetCellTipText(0, 6),
            "Contribuidores: f1a_1310 + f1a_1550\nDelta: 0.301\nLimite: 0.300");
  EXPECT_EQ(grid->GetCellTipText(1, 7), "");  // fibre 2 has no row there
  EXPECT_EQ(grid->GetCellTipText(5, 0), "");
  host_.controls = true;
  a1310->plotId = 3;
  a1550->plotId = 4;
  a1310->eventTableIndex = 1;  // the event table numbers its traces in its own order
  grid->show();
  grid->Grid()->SetRow(6);
  grid->Grid()->SetCol(7);
  host_.calls.clear();
  grid->OnGridDblClick();
  const std::vector<std::string> expected = {
      "AddFileToViews f1a_1310 1 1 1", "AddFileToViews f1a_1550 1 1 1", "SetCurrentTraceIndex 3",
      "ZoomOutFull", "MoveMarkerToEvent -1 1 0"};
  EXPECT_EQ(host_.calls, expected);
  EXPECT_EQ(host_.updates.back(), std::make_pair(0x406u, 0u));
}

TEST_F(GridsMicroBend, CurrentCellHighlightKeepsTheFailColour) {
  TwoFibres();
  grid->show();
  grid->Refresh();
  otdr::ui::FlexGrid* g = grid->Grid();
  g->SetRow(6);
  g->SetCol(7);  // the red delta cell becomes current
  EXPECT_EQ(g->GetCell(otdr::ui::flexcpBackColor, 6, 7).toUInt(),
            otdr::ui::PaletteSysColor(otdr::ui::COLOR_HIGHLIGHT));
  g->SetCol(1);
  EXPECT_EQ(Colour(6, 7), 255u);
  EXPECT_EQ(g->GetCell(otdr::ui::flexcpBackColor, 6, 7).toUInt(), otdr::ui::PaletteSysColor(otdr::ui::COLOR_WINDOW));
  QApplication::processEvents();
  const QImage image = grid->grab().toImage();
  EXPECT_TRUE(image.save(QString::fromStdString(std::string(PICTURE_DIR) + "/microbend_grid.png")));
}

} // namespace
} // namespace kalviro
