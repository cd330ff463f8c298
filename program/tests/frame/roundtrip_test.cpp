// What a technician does to traces of a project through the main window comes back the same
// after the traces and the project are saved, closed and opened again.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "tests/frame/FrameFixture.h"
#include "app/OtdrApp.h"
#include "base/CommandIds.h"
#include "document/AnalysisCommands.h"
#include "editing/AdjustDialogs.h"
#include "editing/EventPrompts.h"
#include "model/Project.h"
#include "viewbase/ViewHints.h"

using namespace kalviro;

namespace {

// One entry of a trace's merged table as the user sees it.
struct Entry {
  int16_t type;
  int32_t position;
  int16_t loss;
  int32_t reflectance;
  std::string reference, spliceBox;
  bool operator==(const Entry&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Entry& e) {
  return o << "{" << e.type << " " << e.position << " " << e.loss << " " << e.reflectance << " '"
           << e.reference << "' '" << e.spliceBox << "'}";
}

std::vector<Entry> EntriesOf(OTDRHANDLE h) {
  auto t = std::make_unique<OtdrEventTable>();
  std::memset(t.get(), 0, sizeof *t);
  OTDRGetEventTable(h, t.get());
  std::vector<Entry> out;
  for (int i = 0; i < t->NumEntries && i < 300; ++i) {
    const OtdrEventTableElement& e = t->Entries[i];
    out.push_back(Entry{e.Type, e.Position, e.InsertionLoss, e.Reflectance,
                        std::string(e.Reference, strnlen(e.Reference, sizeof e.Reference)),
                        std::string(e.SpliceBox, strnlen(e.SpliceBox, sizeof e.SpliceBox))});
  }
  return out;
}

class RoundTripTest : public FrameFixture {
 protected:
  void Edit(uint32_t code) {
    otdr::ui::SendMessage(app->m_hGraphPlotPage, WM_EVENT_EDIT, code, 0);
    Pump(5);
  }
  // Runs the command whose dialog D gets text in one edit and is confirmed.
  template <class D>
  void TypeAndRun(QLineEdit* D::*edit, const char* text, uint32_t id) {
    OnNextModal([edit, text](QWidget* w) {
      auto* d = qobject_cast<D*>(w);
      ASSERT_NE(d, nullptr);
      (d->*edit)->setText(text);
      d->okButton->click();
    });
    Execute(id);
    Pump(50);
  }
  // Save Project As, Close Project, and the project file opened again.
  bool SaveCloseAndReopenProject() {
    const std::string project = (Folder() + "/rota.prv").toStdString();
    prompts.fileAnswers.push_back(FileDialogResult{project, 1});
    Execute(cmd::kSaveProjectAs);
    Execute(cmd::kCloseProject);
    const bool opened = app->OpenProject(project);
    Pump(50);
    return opened;
  }
};

} // namespace

// Three makers' traces in both locations: thresholds and a rescan, an event deleted, a comment,
// a landmark and a splice box; one saved under a new name, the others by Save All, the project
// saved, closed and opened again. The files come back in their places with what was shown.
TEST_F(RoundTripTest, EditedTracesAndTheirProjectComeBack) {
  StartViews();
  struct Made {
    std::string name, from, location;
    int32_t fibre = 0;
    CKLFile* file = nullptr;
    std::vector<Entry> shown;
    OtdrParameters parameters{};
    OtdrTraceInfo info{};
    OtdrHardwareInfo hardware{};
  };
  std::vector<Made> made(3);
  const std::tuple<const char*, std::string, const char*, int32_t> plan[] = {
      {"n.sor", SampleName(), "A", 1}, {"m.sor", "anritsu-mt9085.sor", "B", 1}, {"e.sor", "exfo-maxtester730c.sor", "A", 2}};
  for (size_t i = 0; i < made.size(); ++i)
    std::tie(made[i].name, made[i].from, made[i].location, made[i].fibre) = plan[i];
  const DocumentDialogs real = DocDialogs();
  for (Made& m : made) {
    m.file = AddCopy(m.name, m.location, m.fibre, m.from);
    if (!m.file) GTEST_SKIP() << "test traces absent in " OTDR_TESTDATA_DIR;
    ASSERT_EQ(Current(), m.file);
    DocDialogs().scanThresholds = [](DocumentDialogs::Thresholds& t) {
      t.reflective = 30000;
      t.nonReflective = 150;
      t.end = 4000;
      return 6;
    };
    Execute(cmd::kScanWithThresholds);
    DocDialogs() = real;
    const int16_t ti = Events().GetCurrentTraceIndex();
    const int16_t n = Events().GetNumberOfEventItems(ti, 1);
    if (n > 3) {
      MoveActiveMarker(Events().GetEventPosition(ti, n - 2));
      prompts.boxAnswers.push_back(IDYES);
      Edit(EDIT_DELETE_EVENT);
    }
    const int32_t first = Events().GetEventPosition(ti, 1), second = Events().GetEventPosition(ti, 2);
    // Texts of odd length: the file pads even ones with a blank.
    for (const auto& [code, text, at] : {std::tuple{EDIT_COMMENT, "Emenda 12", first},
                                         std::tuple{EDIT_LANDMARK, "Poste 7", (first + second) / 2}}) {
      Views().dialogs.referenceText = [text = std::string(text)](std::string& out, const std::string&) {
        out = text;
        return IDOK;
      };
      MoveActiveMarker(at);
      Edit(code);
    }
    MoveActiveMarker(second);
    OnNextModal([](QWidget* w) {
      auto* d = qobject_cast<CSpliceBoxNamingDlg*>(w);
      ASSERT_NE(d, nullptr);
      d->assignRadio->setChecked(true);
      d->assignEdit->setText("Caixa");
      d->numberEdit->setText("3");
      d->continueBox->setChecked(false);
      d->okButton->click();
    });
    Execute(cmd::kSpliceBox);
    Pump(50);
    EXPECT_TRUE(m.file->IsModified()) << m.name;
    m.shown = EntriesOf(m.file->Handle());
    auto has = [&m](std::string Entry::*field, const char* text) {
      return std::any_of(m.shown.begin(), m.shown.end(), [&](const Entry& e) { return e.*field == text; });
    };
    EXPECT_TRUE(has(&Entry::reference, "Emenda 12") && has(&Entry::reference, "Poste 7") &&
                has(&Entry::spliceBox, "Caixa 3"))
        << m.name;
    OTDRGetParameters(m.file->Handle(), &m.parameters);
    OTDRGetTraceInfo(m.file->Handle(), &m.info);
    OTDRGetHardwareInfo(m.file->Handle(), &m.hardware);
  }
  made.back().name = "e2.sor";
  prompts.fileAnswers.push_back(FileDialogResult{CopyPath("e2.sor"), 3});
  Execute(cmd::kFileSaveAs);
  Execute(cmd::kFileSaveAll);
  // Save As leaves the file it came from as it was.
  auto bytes = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(bytes(CopyPath("e.sor")), bytes(TestTrace("exfo-maxtester730c.sor")));
  ASSERT_TRUE(SaveCloseAndReopenProject());
  CProject* p = app->GetActiveProject();
  ASSERT_EQ(p->files.size(), made.size());
  for (size_t i = 0; i < made.size(); ++i) {
    const Made& m = made[i];
    CKLFile* f = p->files[i];
    EXPECT_EQ(f->label, m.name);
    EXPECT_EQ(f->location, m.location);
    EXPECT_EQ(f->fibre, m.fibre);
    ASSERT_TRUE(f->Load(false));
    std::vector<Entry> back = EntriesOf(f->Handle());
    ASSERT_EQ(back.size(), m.shown.size()) << m.name;
    for (size_t k = 0; k < back.size(); ++k) {
      // A landmark keeps its place to the file's 100 ps step (about 2 cm).
      if (back[k].type == OTDR_TYPE_LANDMARK) {
        EXPECT_NEAR(back[k].position, m.shown[k].position, 21) << m.name << " " << k;
        back[k].position = m.shown[k].position;
      }
      EXPECT_EQ(back[k], m.shown[k]) << m.name << " " << k;
    }
    OtdrParameters parameters{};
    OtdrTraceInfo info{};
    OtdrHardwareInfo hardware{};
    OTDRGetParameters(f->Handle(), &parameters);
    OTDRGetTraceInfo(f->Handle(), &info);
    OTDRGetHardwareInfo(f->Handle(), &hardware);
    EXPECT_EQ(std::memcmp(&parameters, &m.parameters, sizeof parameters), 0) << m.name;
    EXPECT_EQ(std::memcmp(&info, &m.info, sizeof info), 0) << m.name;
    // The program's own files keep the measurement mode in this word.
    hardware.HwWord28 = m.hardware.HwWord28;
    EXPECT_EQ(std::memcmp(&hardware, &m.hardware, sizeof hardware), 0) << m.name;
  }
}

// With the display kept in the trace, a marker moved after zooming keeps the zoom: the saved
// trace and the reopened project show the zoomed part.
TEST_F(RoundTripTest, ZoomSurvivesALaterMarkerMove) {
  StartViews();
  app->m_bZoomFromFile = true;
  CKLFile* a = AddCopy("n.sor", "A", 1);
  if (!a) GTEST_SKIP() << "test traces absent in " OTDR_TESTDATA_DIR;
  const int32_t end = a->fibreEnd;
  Plot().SetZoomRegion(end / 10, end / 2, 2000, 30000);
  Plot().SendZoomInformation();
  Pump(20);
  MoveActiveMarker(end / 3);
  int32_t zoomed = 0, start = 0, stop = 0, low = 0, high = 0;
  Plot().GetZoomRegion(&zoomed, &start, &stop, &low, &high);
  ASSERT_EQ(zoomed, 1);
  Execute(cmd::kFileSave);
  EXPECT_FALSE(a->IsModified());

  // The trace alone.
  int16_t err = 0;
  const OTDRHANDLE h = OTDRInitLib(&err);
  ASSERT_EQ(OTDRLoadTrace(h, a->path.c_str()), 0);
  OtdrDisplaySettings saved{};
  OTDRGetDisplaySettings(h, &saved);
  OTDRFreeLib(h);
  EXPECT_EQ(saved.Zoomed, 1);
  EXPECT_EQ(saved.ZoomStart, start);
  EXPECT_EQ(saved.ZoomStop, stop);

  // The project closed and opened again shows the same part.
  ASSERT_TRUE(SaveCloseAndReopenProject());
  int32_t zoomed2 = 0, start2 = 0, stop2 = 0;
  Plot().GetZoomRegion(&zoomed2, &start2, &stop2, nullptr, nullptr);
  EXPECT_EQ(zoomed2, 1);
  EXPECT_EQ(start2, start);
  EXPECT_EQ(stop2, stop);
}

// A new refractive index and scatter coefficient, set through their dialogs, are what the
// saved trace holds, with the events the program showed.
TEST_F(RoundTripTest, AdjustedIndexAndScatterAreSaved) {
  StartViews();
  CKLFile* a = AddCopy("n.sor", "A", 1);
  if (!a) GTEST_SKIP() << "test traces absent in " OTDR_TESTDATA_DIR;
  MoveActiveMarker(Events().GetEventPosition(Events().GetCurrentTraceIndex(), 1));
  TypeAndRun<CAdjustIndexDistDlg>(&CAdjustIndexDistDlg::indexEdit, "1.46000", cmd::kAdjustIndex);
  const int16_t ti = Events().GetCurrentTraceIndex();
  MoveActiveMarker(Events().GetEventPosition(ti, Events().GetNumberOfEventItems(ti, 1) - 1));
  TypeAndRun<CAdjustScatterReflDlg>(&CAdjustScatterReflDlg::scatterEdit, "55.0", cmd::kAdjustScatter);
  OtdrParameters shown{};
  OTDRGetParameters(a->Handle(), &shown);
  EXPECT_EQ(shown.RefrIndex, 146000);
  EXPECT_EQ(shown.ScatterCoeff, 55000);
  EXPECT_TRUE(a->IsModified());
  const std::vector<Entry> entries = EntriesOf(a->Handle());
  Execute(cmd::kFileSave);

  int16_t err = 0;
  const OTDRHANDLE h = OTDRInitLib(&err);
  ASSERT_EQ(OTDRLoadTrace(h, a->path.c_str()), 0);
  OtdrParameters saved{};
  OTDRGetParameters(h, &saved);
  EXPECT_EQ(saved.RefrIndex, shown.RefrIndex);
  EXPECT_EQ(saved.ScatterCoeff, shown.ScatterCoeff);
  EXPECT_EQ(EntriesOf(h), entries);
  OTDRFreeLib(h);
}
