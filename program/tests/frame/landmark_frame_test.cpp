// Edits that place or rescale things by distance, on every real trace, each with the zero
// (horizontal offset) its instrument gave it: a landmark at marker A, its row in the event
// table, and a new refractive index.
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/frame/FrameFixture.h"
#include "app/OtdrApp.h"
#include "base/CommandIds.h"
#include "editing/AdjustDialogs.h"
#include "editing/EventPrompts.h"
#include "model/Project.h"
#include "services/ProjectViewOps.h"
#include "viewbase/ViewHints.h"
#include "evtabula/evtabula_ctrl.h"
#include "sweeplot/sweeplot_ctrl.h"

using namespace kalviro;

namespace {

// Every real trace of the shared test data, by name.
std::vector<std::string> RealTraces() {
  std::vector<std::string> names;
  const std::filesystem::path dir = std::filesystem::path(OTDR_TESTDATA_DIR) / "sor";
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec))
    if (e.is_regular_file()) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::unique_ptr<OtdrEventTable> TableOf(OTDRHANDLE h) {
  auto t = std::make_unique<OtdrEventTable>();
  std::memset(t.get(), 0, sizeof *t);
  OTDRGetEventTable(h, t.get());
  return t;
}

// Where an entry lies on the trace: a free landmark counts from the trace's zero.
int64_t OnTrace(const OtdrEventTableElement& e, int32_t offset) {
  return e.Type == OTDR_TYPE_LANDMARK ? int64_t(e.Position) + offset : e.Position;
}

// The shown line of the event table: number, location (km) and comment.
struct Line {
  int number;
  double location;
  std::string comment;
};

// The file's 100 ps time step is about 2 cm of fibre: a saved landmark comes back within it.
constexpr int32_t kFileStep = 21;

class LandmarkFrameTest : public FrameFixture {
 protected:
  void Edit(uint32_t code) {
    otdr::ui::SendMessage(app->m_hGraphPlotPage, WM_EVENT_EDIT, code, 0);
    Pump(5);
  }
  // The texts of the event table's lines, thirteen cells each.
  std::vector<std::vector<std::string>> Cells() {
    std::vector<std::vector<std::string>> out;
    const int16_t n = Events().GetEventLineCount();
    for (int16_t line = 1; line <= n; ++line) {
      char cells[13][128] = {};
      char* const pointers[13] = {cells[0], cells[1], cells[2], cells[3], cells[4],  cells[5], cells[6],
                                  cells[7], cells[8], cells[9], cells[10], cells[11], cells[12]};
      Events().GetEventLineText(line, pointers);
      out.emplace_back(std::begin(cells), std::end(cells));
    }
    return out;
  }
  std::vector<Line> Lines() {
    std::vector<Line> out;
    for (const auto& cells : Cells())
      out.push_back(Line{std::atoi(cells[1].c_str()), std::atof(cells[3].c_str()), cells[8]});
    return out;
  }
  // The numbers run 1, 2, 3 ... in the order of the locations.
  void ExpectInOrder(const std::vector<Line>& lines, const std::string& name) {
    std::vector<Line> byNumber = lines;
    std::sort(byNumber.begin(), byNumber.end(), [](const Line& a, const Line& b) { return a.number < b.number; });
    for (size_t k = 0; k < byNumber.size(); ++k) {
      EXPECT_EQ(byNumber[k].number, int(k) + 1) << name;
      if (k > 0) {
        EXPECT_GE(byNumber[k].location, byNumber[k - 1].location) << name << " line " << k;
      }
    }
  }
  // The text's line, or null.
  static const Line* Find(const std::vector<Line>& lines, const std::string& text) {
    for (const Line& l : lines)
      if (l.comment == text) return &l;
    return nullptr;
  }
  // A sample position after the zero away from every entry: between the first two entries
  // behind it, or between the zero and the one entry.
  static int32_t FreePlace(OTDRHANDLE h) {
    const int32_t offset = OTDRGetHorizontalOffset(h);
    const auto t = TableOf(h);
    std::vector<int64_t> after;
    for (int i = 0; i < t->NumEntries; ++i)
      if (OnTrace(t->Entries[i], offset) > offset) after.push_back(OnTrace(t->Entries[i], offset));
    std::sort(after.begin(), after.end());
    int64_t from = offset, to = 0;
    if (after.size() >= 2) {
      from = after[0];
      to = after[1];
    } else {
      to = after.empty() ? OTDRGetPositionFromIndex(h, uint32_t(OTDRGetNumberOfPoints(h) - 1)) : after[0];
    }
    const uint32_t index = uint32_t(OTDRGetIndexFromPosition(h, int32_t((from + to) / 2)));
    return OTDRGetPositionFromIndex(h, index);
  }
};

struct Placed {
  std::string name, copy, text;
  int32_t distance = 0;  // marker A less the zero
};

} // namespace

// A landmark added at marker A is listed at marker A's distance, in order, and comes back so
// after the trace and its project are saved and opened again; clicking its row then moves
// marker A onto it once and returns.
TEST_F(LandmarkFrameTest, LandmarkAtMarkerAIsListedThereAndFollowsItsRow) {
  const std::vector<std::string> names = RealTraces();
  if (names.empty()) GTEST_SKIP() << "test traces absent in " OTDR_TESTDATA_DIR;
  StartViews();
  Plot().SetActiveMarker(1);
  std::vector<Placed> placed;
  for (size_t i = 0; i < names.size(); ++i) {
    Placed p{names[i], "t" + std::to_string(i) + ".sor", "Marco " + std::to_string(i + 11)};
    CKLFile* f = AddCopy(p.copy, "A", int32_t(i + 1), p.name);
    ASSERT_NE(f, nullptr) << p.name;
    ASSERT_NE(f->Handle(), OTDRHANDLE(0)) << p.name << " does not load";
    ASSERT_EQ(Current(), f) << p.name;
    const OTDRHANDLE h = f->Handle();
    const int32_t offset = OTDRGetHorizontalOffset(h);
    const int32_t a = FreePlace(h);
    Plot().SetActiveMarker(1);
    MoveActiveMarker(a);
    ASSERT_EQ(Plot().GetMarkerPosition(1), a) << p.name;
    Views().dialogs.referenceText = [text = p.text](std::string& out, const std::string&) {
      out = text;
      return IDOK;
    };
    Edit(EDIT_LANDMARK);
    p.distance = a - offset;

    // The library's merged table holds it in its place among the events.
    const auto t = TableOf(h);
    int found = 0;
    for (int k = 0; k < t->NumEntries; ++k) {
      if (k > 0) {
        EXPECT_LE(OnTrace(t->Entries[k - 1], offset), OnTrace(t->Entries[k], offset)) << p.name << " " << k;
      }
      if (t->Entries[k].Type == OTDR_TYPE_LANDMARK && p.text == t->Entries[k].Reference) {
        ++found;
        EXPECT_EQ(OnTrace(t->Entries[k], offset), a) << p.name;
      }
    }
    EXPECT_EQ(found, 1) << p.name;
    // The event table lists it at marker A's distance (three decimals of a km), in order.
    const std::vector<Line> lines = Lines();
    const Line* line = Find(lines, p.text);
    ASSERT_NE(line, nullptr) << p.name;
    EXPECT_NEAR(line->location, p.distance / 1e6, 0.0005 + 1e-9) << p.name;
    ExpectInOrder(lines, p.name);
    // The event bar shows it where the marker is.
    EXPECT_GT(Plot().IsMarkerNearLandmark(1), 0) << p.name;
    Execute(cmd::kFileSave);
    EXPECT_FALSE(f->IsModified()) << p.name;
    placed.push_back(p);
  }

  const std::string project = (Folder() + "/marcos.prv").toStdString();
  prompts.fileAnswers.push_back(FileDialogResult{project, 1});
  Execute(cmd::kSaveProjectAs);
  Execute(cmd::kCloseProject);
  ASSERT_TRUE(app->OpenProject(project));
  Pump(50);
  CProject* reopened = app->GetActiveProject();
  ASSERT_EQ(reopened->files.size(), placed.size());

  auto* plotCtrl = Plot().Control();
  auto* tableCtrl = Events().Control();
  ASSERT_NE(plotCtrl, nullptr);
  ASSERT_NE(tableCtrl, nullptr);
  auto* list = tableCtrl->findChild<QTreeWidget*>();
  ASSERT_NE(list, nullptr);
  for (size_t i = 0; i < placed.size(); ++i) {
    const Placed& p = placed[i];
    CKLFile* f = reopened->files[i];
    ASSERT_TRUE(f->Load(false)) << p.name;
    app->ProjectView()->AddFileToViews(f, true, true, true);
    app->SetCurrentTrace(f);
    Pump(10);
    ASSERT_EQ(Current(), f) << p.name;
    const OTDRHANDLE h = f->Handle();
    const int32_t offset = OTDRGetHorizontalOffset(h);
    const auto t = TableOf(h);
    int32_t stored = INT32_MIN;
    for (int k = 0; k < t->NumEntries; ++k)
      if (t->Entries[k].Type == OTDR_TYPE_LANDMARK && p.text == t->Entries[k].Reference)
        stored = t->Entries[k].Position;
    ASSERT_NE(stored, INT32_MIN) << p.name << ": the landmark did not come back";
    EXPECT_NEAR(stored, p.distance, kFileStep) << p.name;
    const std::vector<Line> lines = Lines();
    const Line* line = Find(lines, p.text);
    ASSERT_NE(line, nullptr) << p.name;
    EXPECT_NEAR(line->location, stored / 1e6, 0.0005 + 1e-9) << p.name;
    ExpectInOrder(lines, p.name);

    // Marker A elsewhere, then a click on the landmark's row.
    Plot().SetActiveMarker(1);
    MoveActiveMarker(OTDRGetPositionFromIndex(h, 0));
    Pump(5);
    QTreeWidgetItem* item = nullptr;
    for (int k = 0; k < list->topLevelItemCount(); ++k)
      if (list->topLevelItem(k)->text(8).toStdString() == p.text) item = list->topLevelItem(k);
    ASSERT_NE(item, nullptr) << p.name;
    list->clearSelection();
    list->scrollToItem(item);
    Pump(5);
    int moves = 0, selections = 0;
    const QMetaObject::Connection counting[] = {
        QObject::connect(plotCtrl, &CSweeplotCtrl::MarkerMove, [&moves] { ++moves; }),
        QObject::connect(tableCtrl, &evtabula::CEvtabulaCtrl::EventSelectionChange, [&selections] { ++selections; })};
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
    Pump(10);
    for (const QMetaObject::Connection& c : counting) QObject::disconnect(c);
    EXPECT_TRUE(item->isSelected()) << p.name;
    EXPECT_GE(selections, 1) << p.name;
    // The plot reports the marker once: a selection coming back from the plot is not followed.
    EXPECT_EQ(moves, 1) << p.name;
    EXPECT_EQ(Plot().GetMarkerPosition(1), stored + offset) << p.name;
  }
}

// A refractive index 0.2 % lower, through its dialog, on every real trace: the samples, the
// reflectances and the losses stay as they were, and every distance grows by the ratio of the
// indexes, also in the saved file. No question about lost data is asked: none is lost.
TEST_F(LandmarkFrameTest, IndexChangeScalesEveryDistanceAndKeepsTheRest) {
  const std::vector<std::string> names = RealTraces();
  if (names.empty()) GTEST_SKIP() << "test traces absent in " OTDR_TESTDATA_DIR;
  StartViews();
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    CKLFile* f = AddCopy("r" + std::to_string(i) + ".sor", "B", int32_t(i + 1), name);
    ASSERT_NE(f, nullptr) << name;
    ASSERT_NE(f->Handle(), OTDRHANDLE(0)) << name << " does not load";
    const OTDRHANDLE h = f->Handle();
    // A landmark of its own, so free landmarks are rescaled too.
    Plot().SetActiveMarker(1);
    MoveActiveMarker(FreePlace(h));
    Views().dialogs.referenceText = [](std::string& out, const std::string&) {
      out = "Poste";
      return IDOK;
    };
    Edit(EDIT_LANDMARK);
    OtdrParameters before{};
    OTDRGetParameters(h, &before);
    const int32_t points = OTDRGetNumberOfPoints(h);
    const int32_t offset = OTDRGetHorizontalOffset(h);
    const auto was = TableOf(h);
    MoveActiveMarker(FreePlace(h));

    char text[32];
    std::snprintf(text, sizeof text, "%.5f", before.RefrIndex * 0.998 / 100000.0);
    const int32_t newIndex = int32_t(std::llround(std::atof(text) * 100000.0));
    const double ratio = double(before.RefrIndex) / newIndex;
    const size_t asked = prompts.boxes.size();
    OnNextModal([text](QWidget* w) {
      auto* d = qobject_cast<CAdjustIndexDistDlg*>(w);
      ASSERT_NE(d, nullptr);
      d->indexEdit->setText(QString::fromLatin1(text));
      d->okButton->click();
    });
    Execute(cmd::kAdjustIndex);
    Pump(50);
    EXPECT_EQ(prompts.boxes.size(), asked) << name;

    OtdrParameters after{};
    OTDRGetParameters(h, &after);
    ASSERT_EQ(after.RefrIndex, newIndex) << name;
    EXPECT_EQ(OTDRGetNumberOfPoints(h), points) << name;
    EXPECT_NEAR(OTDRGetHorizontalOffset(h), offset * ratio, 1) << name;
    EXPECT_NEAR(after.StopValue, before.StopValue * ratio, 1) << name;
    const auto is = TableOf(h);
    ASSERT_EQ(is->NumEntries, was->NumEntries) << name;
    for (int k = 0; k < is->NumEntries; ++k) {
      const OtdrEventTableElement &a = was->Entries[k], &b = is->Entries[k];
      EXPECT_EQ(b.Type, a.Type) << name << " " << k;
      EXPECT_EQ(b.Reflectance, a.Reflectance) << name << " " << k;
      EXPECT_EQ(b.InsertionLoss, a.InsertionLoss) << name << " " << k;
      EXPECT_EQ(b.CumulativeLoss, a.CumulativeLoss) << name << " " << k;
      EXPECT_EQ(b.SampleIndex, a.SampleIndex) << name << " " << k;
      // An event stays on its sample, whose distance is the sample distance (stored to
      // 1e-9 km) times its index.
      const double slack = 1.0 + (a.Type == OTDR_TYPE_LANDMARK ? 0 : std::abs(a.SampleIndex) * 0.001);
      EXPECT_NEAR(b.Position, a.Position * ratio, slack) << name << " " << k;
    }
    // The end's distance to the end is nothing, as the event table shows it.
    for (const auto& cells : Cells()) {
      if (cells[2] == "End") {
        EXPECT_NEAR(std::atof(cells[12].c_str()), 0.0, 0.0005) << name;
      }
    }
    Execute(cmd::kFileSave);
    int16_t err = 0;
    const OTDRHANDLE saved = OTDRInitLib(&err);
    ASSERT_EQ(OTDRLoadTrace(saved, f->path.c_str()), 0) << name;
    EXPECT_EQ(OTDRGetNumberOfPoints(saved), points) << name;
    const auto back = TableOf(saved);
    EXPECT_EQ(back->NumEntries, is->NumEntries) << name;
    for (int k = 0; k < std::min(back->NumEntries, is->NumEntries); ++k) {
      EXPECT_EQ(back->Entries[k].Reflectance, is->Entries[k].Reflectance) << name << " " << k;
      EXPECT_EQ(back->Entries[k].InsertionLoss, is->Entries[k].InsertionLoss) << name << " " << k;
    }
    OTDRFreeLib(saved);
  }
}

// Save As offers the trace's own name in its own folder, not the program's working folder.
TEST_F(LandmarkFrameTest, SaveAsOpensInTheTracesFolder) {
  StartViews();
  CKLFile* f = AddCopy("m.sor", "A", 1, "anritsu-mt9085.sor");
  if (!f) GTEST_SKIP() << "test traces absent in " OTDR_TESTDATA_DIR;
  const std::string copy = f->path;
  prompts.fileDialogs.clear();
  prompts.fileAnswers.push_back(std::nullopt);
  Execute(cmd::kFileSaveAs);
  ASSERT_EQ(prompts.fileDialogs.size(), 1u);
  EXPECT_TRUE(prompts.fileDialogs[0].save);
  EXPECT_EQ(std::filesystem::path(prompts.fileDialogs[0].initialName).parent_path(),
            std::filesystem::path(copy).parent_path());
  EXPECT_EQ(f->path, copy);  // cancelled: nothing changes
}

// The scale legend shows the level per division of what is drawn, on every real trace.
TEST_F(LandmarkFrameTest, ScaleLegendShowsTheLevelPerDivision) {
  const std::vector<std::string> names = RealTraces();
  if (names.empty()) GTEST_SKIP() << "test traces absent in " OTDR_TESTDATA_DIR;
  StartViews();
  for (size_t i = 0; i < names.size(); ++i) {
    CKLFile* f = AddCopy("l" + std::to_string(i) + ".sor", "A", int32_t(i + 1), names[i]);
    ASSERT_NE(f, nullptr) << names[i];
    Plot().Repaint();
    Pump(20);
    Plot().Control()->viewport()->grab();
    const QString legend = Plot().Control()->GetZoomStateStr();
    const double perDivision = legend.trimmed().section(' ', 0, 0).toDouble();
    EXPECT_GT(perDivision, 0.0) << names[i] << ": " << legend.toStdString();
  }
}
