// The event grid and the test grid: layout, statistics, cell texts and pass marks, the current
// cell highlight and its cancelled moves, cell tips, and a picture of a grid of real traces.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QMouseEvent>
#include <QTest>

#include "tests/grids/GridTestSupport.h"
#include "otdr/ui/grid/flex_grid.h"
#include "model/AppContext.h"
#include "base/PathUtil.h"
#include "base/Profile.h"
#include "views/grids/EventGridPane.h"

namespace kalviro {
namespace {

using otdr::ui::FlexGrid;
using test::GridTest;

constexpr int32_t P = 1000000, Q = 5000000, E = 9000000;

class GridsEventGrid : public GridTest {
 protected:
  void SetUp() override {
    test::GridApp();
    GridTest::SetUp();
  }
  std::unique_ptr<CEventGridPane> MakePane(bool testGrid = false) {
    auto pane = std::make_unique<CEventGridPane>(testGrid);
    pane->InitCaption();
    EXPECT_TRUE(pane->CreatePage(nullptr));
    pane->resize(1000, 420);
    return pane;
  }
  // A template at location A and a two-way average trace measured like it.
  void BuildTwoTraces() {
    ref = AddBuiltFile("ref.sor", {{P, 2, 100}, {Q, 1, 200, 45000, "CX-1"}, {E, 4, 500, 14000}});
    other = AddBuiltFile("other.sor", {{P + 50, 2, -120}, {Q + 20, 1, 300, 40000, "CX-1"}}, 500, "AB");
    other->traceKind = 6;
    other->fibre = 2;
    other->parameters.WaveLength = 1550;
    ref->parameters.WaveLength = 1310;
    project_->templateA = ref;
  }
  std::string Text(const CEventGridPane& pane, int32_t r, int32_t c) const {
    return pane.Grid()->GetTextMatrix(r, c).toStdString();
  }
  CKLFile* ref = nullptr;
  CKLFile* other = nullptr;
};

TEST_F(GridsEventGrid, WithoutTemplateTheMessageLayout) {
  AddBuiltFile("a", {{P, 2, 100}});
  auto pane = MakePane();
  pane->Refresh();
  const FlexGrid* g = pane->Grid();
  EXPECT_EQ(g->GetRows(), 3);
  EXPECT_EQ(g->GetCols(), 3);
  EXPECT_EQ(g->GetFixedRows(), 0);
  EXPECT_EQ(Text(*pane, 1, 1), "Nenhum item para exibir");
  EXPECT_EQ(g->GetColWidth(2), 3250);
  EXPECT_EQ(pane->caption, "Grade de eventos");
  EXPECT_EQ(pane->pageId, 2);
}

TEST_F(GridsEventGrid, LayoutStatisticsAndCellTexts) {
  BuildTwoTraces();
  auto pane = MakePane();
  pane->Refresh();
  const FlexGrid* g = pane->Grid();
  // Locations: P, Q reflective, its loss, E end, its loss.
  const int32_t T = 2, L = 5;
  ASSERT_EQ(g->GetRows(), T + 6);
  ASSERT_EQ(g->GetCols(), L + 8);
  EXPECT_EQ(g->GetFixedRows(), 6);
  EXPECT_EQ(g->GetFixedCols(), 1);  // statistics scroll with the locations
  EXPECT_EQ(g->GetColWidth(0), 2500);
  EXPECT_EQ(g->GetColWidth(7), 1200);
  const char* titles[] = {"", "Perda acum. (dB)", "Refl. máx. (dB)", "Aten. (dB/km)", "Ins. méd. (dB)"};
  for (int c = 0; c < 5; ++c) EXPECT_EQ(Text(*pane, 0, c), titles[c]);
  EXPECT_EQ(Text(*pane, 0, L + 5), "Fibra#");
  EXPECT_EQ(Text(*pane, 0, L + 6), "Comprim. onda");
  EXPECT_EQ(Text(*pane, 0, L + 7), "Local");
  const char* rowTitles[] = {"Pos. Evento (km)", "Dist. ant.", "Dist. fim", "Méd. (col-wise)",
                             "Traços  /  Núm. Eventos"};
  for (int r = 1; r <= 5; ++r) EXPECT_EQ(Text(*pane, r, 0), rowTitles[r - 1]);
  // Location columns: title, position, distances, mean, count.
  struct Col {
    const char *title, *pos, *prev, *toEnd, *mean, *count;
  } cols[] = {{"", "1.000", "", "8.000", "-0.010", "2"},
              {"CX-1", "5.000", "4.000", "4.000", "-42.500", "2"},
              {"CX-1", "5.000", "4.000", "4.000", "0.250", "2"},
              {"", "9.000", "4.000", "", "-14.000", "1"},
              {"", "9.000", "4.000", "", "0.000", "1"}};
  for (int j = 0; j < L; ++j) {
    const Col& k = cols[j];
    const std::string got[] = {Text(*pane, 0, 5 + j), Text(*pane, 1, 5 + j), Text(*pane, 2, 5 + j),
                               Text(*pane, 3, 5 + j), Text(*pane, 4, 5 + j), Text(*pane, 5, 5 + j)};
    const std::string want[] = {k.title, k.pos, k.prev, k.toEnd, k.mean, k.count};
    for (int r = 0; r < 6; ++r) EXPECT_EQ(got[r], want[r]) << "column " << j << " row " << r;
  }
  // Rows are sorted by the files' sort keys (paths): other.sor before ref.sor.
  const int32_t rOther = 6, rRef = 7;
  EXPECT_EQ(Text(*pane, rOther, 0), "other.sor");
  EXPECT_EQ(Text(*pane, rRef, 0), "ref.sor");
  EXPECT_EQ(Text(*pane, rRef, 2), "-14.000");  // the end reflects more than the -45 dB event
  EXPECT_EQ(Text(*pane, rRef, 4), "0.150");
  EXPECT_EQ(Text(*pane, rOther, 2), "-40.000");
  EXPECT_EQ(Text(*pane, rOther, 4), "0.090");
  EXPECT_EQ(g->GetCell(otdr::ui::flexcpBackColor, rRef, 3).toUInt(), otdr::ui::PaletteSysColor(otdr::ui::COLOR_MENU));
  EXPECT_EQ(Text(*pane, rRef, L + 5), "1");
  EXPECT_EQ(Text(*pane, rRef, L + 6), "1310");
  EXPECT_EQ(Text(*pane, rRef, L + 7), "A");
  EXPECT_EQ(Text(*pane, rOther, L + 7), "AB");
  // Cells: loss, reflectance as a level, the loss beside it, a gain of a two-way trace in
  // brackets, the end's loss hidden without lead-out fibre on side A.
  EXPECT_EQ(Text(*pane, rRef, 5), "0.100");
  EXPECT_EQ(Text(*pane, rOther, 5), "(-0.120)");
  EXPECT_EQ(Text(*pane, rRef, 6), "-45.000");
  EXPECT_EQ(Text(*pane, rRef, 7), "0.200");
  EXPECT_EQ(Text(*pane, rRef, 8), "-14.000");
  EXPECT_EQ(Text(*pane, rRef, 9), "");
  EXPECT_EQ(Text(*pane, rOther, 8), "");
  EXPECT_EQ(g->GetCell(otdr::ui::flexcpAlignment, rRef, 6).toInt(), otdr::ui::flexAlignRightCenter);
  project_->leadoutA = 1000;
  pane->Refresh();
  EXPECT_EQ(Text(*pane, rRef, 9), "0.500");
  // Statistics kept fixed: five fixed columns.
  pane->statisticsFixed = 1;
  pane->Refresh();
  EXPECT_EQ(pane->Grid()->GetFixedCols(), 5);
}

TEST_F(GridsEventGrid, ZeroValuesAndUnits) {
  ref = AddBuiltFile("ref.sor", {{P, 1, 0, 0}, {Q, 2, -120}});
  project_->templateA = ref;
  AppContext::Get().lengthUnit = 1;
  auto pane = MakePane();
  pane->Refresh();
  EXPECT_EQ(Text(*pane, 1, 0), "Pos. Evento (kft)");
  EXPECT_EQ(Text(*pane, 0, 3), "Aten. (dB/kft)");
  EXPECT_EQ(Text(*pane, 1, 5), "3.281");
  EXPECT_EQ(Text(*pane, 6, 5), "--.-----");  // no reflectance
  EXPECT_EQ(Text(*pane, 6, 6), "--.-----");  // no loss in the companion
  EXPECT_EQ(Text(*pane, 6, 7), "-0.120");    // a gain outside two-way traces
}

TEST_F(GridsEventGrid, TestGridShowsFailedValuesInRed) {
  BuildTwoTraces();
  other->events[1]->passFailMarks = 1;  // the reflective event failed a loss limit only
  auto pane = MakePane(true);
  pane->Refresh();
  EXPECT_EQ(pane->caption, "Grade de teste");
  EXPECT_EQ(pane->pageId, 3);
  const FlexGrid* g = pane->Grid();
  ASSERT_EQ(g->GetCols(), 2 + 8);  // only the failing location and its loss
  EXPECT_EQ(Text(*pane, 6, 5), "-40.000");
  EXPECT_EQ(g->GetCell(otdr::ui::flexcpForeColor, 6, 5).toUInt(), 0x000000u);
  EXPECT_EQ(Text(*pane, 6, 6), "0.300");
  EXPECT_EQ(g->GetCell(otdr::ui::flexcpForeColor, 6, 6).toUInt(), 0x0000FFu);
  EXPECT_EQ(Text(*pane, 7, 5), "");  // the reference failed nothing
  other->events[1]->passFailMarks = 2;
  pane->Refresh();
  EXPECT_EQ(g->GetCell(otdr::ui::flexcpForeColor, 6, 5).toUInt(), 0x0000FFu);
  EXPECT_EQ(g->GetCell(otdr::ui::flexcpForeColor, 6, 6).toUInt(), 0x000000u);
}

TEST_F(GridsEventGrid, CurrentCellHighlightAndCancelledMoves) {
  BuildTwoTraces();
  other->events[0]->passFailMarks = 1;
  auto pane = MakePane();
  pane->show();
  pane->Refresh();
  FlexGrid* g = pane->Grid();
  auto centre = [g](int32_t r, int32_t c) {
    return QPoint(g->TwipsToPixelsX(g->GetColPos(c)) + 10, g->TwipsToPixelsY(g->GetRowPos(r)) + 5);
  };
  const uint32_t window = otdr::ui::PaletteSysColor(otdr::ui::COLOR_WINDOW);
  const uint32_t highlight = otdr::ui::PaletteSysColor(otdr::ui::COLOR_HIGHLIGHT);
  // The rebuild ends on the first data cell, the red one, highlighted.
  EXPECT_EQ(g->GetRow(), 6);
  EXPECT_EQ(g->GetCol(), 5);
  EXPECT_EQ(g->GetCell(otdr::ui::flexcpBackColor, 6, 5).toUInt(), highlight);
  EXPECT_EQ(pane->savedTextColour, 0x0000FFu);
  // Statistics columns are scrollable but never current.
  QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, centre(7, 2));
  EXPECT_EQ(g->GetRow(), 6);
  EXPECT_EQ(g->GetCol(), 5);
  QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, centre(7, 6));
  EXPECT_EQ(g->GetRow(), 7);
  EXPECT_EQ(g->GetCell(otdr::ui::flexcpBackColor, 6, 5).toUInt(), window);
  EXPECT_EQ(g->GetCell(otdr::ui::flexcpForeColor, 6, 5).toUInt(), 0x0000FFu);  // the mark survives
  // Title cells never become current.
  QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, centre(0, 6));
  EXPECT_EQ(g->GetRow(), 7);
  // Scrolls into the statistics are refused while they are fixed; the old corner is kept.
  bool cancel = false;
  pane->OnBeforeScroll(6, 6, 6, 5, &cancel);
  EXPECT_FALSE(cancel);  // statistics not fixed
  pane->statisticsFixed = 1;
  pane->OnBeforeScroll(6, 7, 6, 4, &cancel);
  EXPECT_TRUE(cancel);
  EXPECT_EQ(pane->lastTopRow, 6);
  EXPECT_EQ(pane->lastLeftCol, 7);
}

TEST_F(GridsEventGrid, CellTips) {
  BuildTwoTraces();
  ref->passFailParameters.LimitReflectiveEvents = 4000;
  ref->events[1]->flags = 0x2;
  ref->events[1]->reference = "Caixa 7";
  auto pane = MakePane();
  pane->Refresh();
  EXPECT_EQ(pane->GetCellTip(1, 1),
            "Número do evento:    2\r\nPosição real:   5.0000 km\r\nEvento anterior:  4.0000 km\r\n"
            "Limite de teste de traço:      40.0000 dB\r\nComentário:            Caixa 7\r\n"
            "Informações:          Modificado\r\nCaixa de emenda: CX-1");
  EXPECT_EQ(pane->GetCellTip(1, 0), "Número do evento:    1\r\nPosição real:   1.0000 km\r\n"
                                    "Evento anterior:  -0.0000 km\r\nLimite de teste de traço:      --.---");
  EXPECT_EQ(pane->GetCellTip(0, 3), "");  // no event there
  EXPECT_EQ(pane->GetCellTip(-1, 0), "");

  // The pointer resting on the cell of the second trace's first location brings the title
  // tip with the cell's lines after its delay; on a heading it goes.
  pane->show();
  pane->activateWindow();
  pane->Grid()->setFocus();
  QApplication::processEvents();
  const FlexGrid* g = pane->Grid();
  const auto hover = [&](int32_t r, int32_t c) {
    const QPoint local(g->TwipsToPixelsX(g->GetColPos(c) + g->GetColWidth(c) / 2),
                       g->TwipsToPixelsY(g->GetRowPos(r) + g->GetRowHeight(r) / 2));
    QCursor::setPos(g->viewport()->mapToGlobal(local));
    QMouseEvent move(QEvent::MouseMove, QPointF(local), QPointF(g->viewport()->mapToGlobal(local)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(g->viewport(), &move);
    QTest::qWait(CTitleTip::kDelayMs + 150);
  };
  hover(7, 5);
  ASSERT_TRUE(pane->CellTip().isVisible());
  EXPECT_EQ(pane->CellTip().ShownText().toStdString(),
            "Número do evento:    1\nPosição real:   1.0000 km\n"
            "Evento anterior:  -0.0000 km\nLimite de teste de traço:      --.---");
  hover(2, 0);
  EXPECT_FALSE(pane->CellTip().isVisible());
}

// The grid of three real traces: the real file, and two copies with events moved, deleted and
// added through the library, seen as a picture.
TEST_F(GridsEventGrid, PictureOfRealTraces) {
  const std::string refPath = TraceCopy("anritsu-mt1000a-1310.sor", "A01_1310.sor", [](OTDRHANDLE h) {
    OTDRSetEventSpliceBox(h, 2, "CX-12");
  });
  if (refPath.empty()) GTEST_SKIP() << "test trace anritsu-mt1000a-1310.sor is absent";
  const std::string p2 = TraceCopy("anritsu-mt1000a-1310.sor", "A02_1310.sor", [](OTDRHANDLE h) {
    OTDRDelEvent(h, nullptr, 2);
    OTDRSetEvent(h, nullptr, 1, 6000000, nullptr, nullptr);
    OTDRSetEventSpliceBox(h, 1, "CX-12");
  });
  const std::string p3 = TraceCopy("anritsu-mt1000a-1310.sor", "A03_1310.sor", [](OTDRHANDLE h) {
    OTDRSetLandmark(h, nullptr, 2000000, "Poste 12");
  });
  CKLFile* f1 = AddFile(refPath, "A", 1);
  CKLFile* f2 = AddFile(p2, "A", 2);
  CKLFile* f3 = AddFile(p3, "A", 3);
  project_->templateA = f1;
  f2->events[4]->passFailMarks = 1;
  auto pane = MakePane();
  pane->resize(1650, 250);
  pane->show();
  pane->Refresh();
  const FlexGrid* g = pane->Grid();
  ASSERT_EQ(g->GetRows(), 3 + 6);
  EXPECT_EQ(Text(*pane, 6, 0), "A01_1310.sor");
  EXPECT_EQ(Text(*pane, 8, 0), "A03_1310.sor");
  // The first location holds the first event of all three traces.
  EXPECT_EQ(Text(*pane, 5, 5), "3");
  for (int32_t r = 6; r <= 8; ++r) EXPECT_FALSE(Text(*pane, r, 5).empty()) << r;
  EXPECT_EQ(Text(*pane, 1, 5), "0.195");
  (void)f3;
  QApplication::processEvents();
  const QImage image = pane->grab().toImage();
  ASSERT_FALSE(image.isNull());
  EXPECT_TRUE(image.save(QString::fromStdString(std::string(PICTURE_DIR) + "/event_grid.png")));
}

} // namespace
} // namespace kalviro
