#include "tests/grids/GridTestSupport.h"

#include <QApplication>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <unistd.h>

#include "otdr/ui/dialogs.h"
#include "model/AppContext.h"
#include "base/PathUtil.h"
#include "base/Profile.h"
#include "base/StrUtil.h"

namespace kalviro::test {

// QApplication keeps references to argc and argv for its whole life, so they are static. Later
// calls return the one instance, which is not deleted here.
QApplication* GridApp() {
  static int argc = 1;
  static char name[] = "grids_tests";
  static char* argv[] = {name, nullptr};
  if (!qApp) {
    // The platform plugin is chosen while QApplication is constructed, so this has to come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(argc, argv);
    // On Unix the QApplication constructor applies the user's locale. Setting the numeric part
    // back afterwards keeps the decimal point in printf-style texts.
    std::setlocale(LC_NUMERIC, "C");
  }
  return static_cast<QApplication*>(QCoreApplication::instance());
}

void RecordingHost::UpdateAllViews(uint32_t hint, uint32_t activate) { updates.emplace_back(hint, activate); }

bool RecordingHost::AddFileToViews(CKLFile* file, bool graph, bool table, bool update) {
  calls.push_back(Format("AddFileToViews %s %d %d %d", file ? file->label.c_str() : "-", graph, table, update));
  // Leaves the mark a caller may look for after asking for the graph.
  if (file && graph) file->inGraphView = true;
  return file != nullptr;
}

void RecordingHost::HighlightClosestEvent(int32_t trace, int32_t position, int32_t mode) {
  calls.push_back(Format("HighlightClosestEvent %d %d %d", trace, position, mode));
}

void RecordingHost::ZoomToEvent(int32_t item, int32_t trace, int32_t element) {
  calls.push_back(Format("ZoomToEvent %d %d %d", item, trace, element));
}

void RecordingHost::MoveMarkerToEvent(int32_t item, int32_t trace, int32_t element) {
  calls.push_back(Format("MoveMarkerToEvent %d %d %d", item, trace, element));
}

void RecordingHost::SetCurrentTraceIndex(int32_t index) {
  currentTraceIndex = index;
  calls.push_back(Format("SetCurrentTraceIndex %d", index));
}

bool RecordingHost::SetClipboardText(const std::string& text) {
  // A busy clipboard keeps its earlier text, so a test can tell a refused copy from an empty one.
  if (clipboardBusy) return false;
  clipboard = text;
  return true;
}

uint32_t RecordingHost::TrackPopupMenu(const std::vector<PaneMenuItem>& items, const QPoint&, QWidget*) {
  // The menu is stored before onTrack runs, so the callback can already inspect it. menuChoice
  // stays set for later menus until a test changes it.
  lastMenu = items;
  if (onTrack) onTrack();
  return menuChoice;
}

int16_t RecordingHost::EvtAddEvent(CKLFile* file, int32_t position, int16_t type, const int32_t*) {
  calls.push_back(Format("EvtAddEvent %s %d %d", file ? file->label.c_str() : "-", position, type));
  return 0;
}

CKLFile* RecordingHost::AddFileToProject(const std::string& path, CProject*, int16_t moduleKind,
                                         const std::string& location, int32_t fibre, bool show,
                                         bool update) {
  // Only the file name is logged, which keeps the expected texts free of the random folder name.
  calls.push_back(Format("AddFileToProject %s %d %s %d %d %d", FileNameOf(path).c_str(), moduleKind,
                         location.c_str(), fibre, show, update));
  return nullptr;
}

int RecordingHost::RunPassFailParamsDialog(PassFailDialogValues& values) {
  return passFailDialog ? passFailDialog(values) : otdr::ui::IDCANCEL;
}

int RecordingHost::RunModal(otdr::ui::Dialog& dialog) {
  return modal ? modal(dialog) : otdr::ui::IDCANCEL;
}

void GridTest::SetUp() {
  char tmpl[] = "/tmp/kalviro_grids_XXXXXX";
  // mkdtemp writes the final name over the X characters, hence a writable array and not a string
  // literal.
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  dir_ = tmpl;
  std::filesystem::create_directories(dir_ / "settings");
  Profile::SetFolder((dir_ / "settings").string());
  AppContext::Get().Reset();
  SetPrompts(&prompts_);
  SetGridHost(&host_);
  project_ = new CProject;
  project_->SetDefaults();
  project_->locationAName = "A";
  project_->locationBName = "B";
  project_->totalFibers = 4;
  AppContext::Get().openProjects.push_back(project_);
  AppContext::Get().activeProject = project_;
}

// The host and the prompts are members of the fixture, so their global pointers are cleared before
// they are destroyed. The error_code form of remove_all keeps a failed clean-up from throwing.
void GridTest::TearDown() {
  SetGridHost(nullptr);
  AppContext::Get().Reset();
  SetPrompts(nullptr);
  Profile::SetFolder(std::string());
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

std::string GridTest::RealTrace(const std::string& name) {
  const std::string path = std::string(OTDR_TESTDATA_DIR) + "/sor/" + name;
  return FileExists(path) ? path : std::string();
}

// Checks with EXPECT because ASSERT needs a function returning void; this also lets the handle be
// freed after a failed load or save.
std::string GridTest::TraceCopy(const std::string& real, const std::string& name,
                                const std::function<void(OTDRHANDLE)>& edit) {
  const std::string source = RealTrace(real);
  if (source.empty()) return std::string();
  int16_t err = 0;
  const OTDRHANDLE h = OTDRInitLib(&err);
  EXPECT_EQ(OTDRLoadTraceIgnoreCRC(h, source.c_str()), 0);
  if (edit) edit(h);
  const std::string path = Path(name);
  EXPECT_EQ(OTDRSaveTraceWithRevision(h, path.c_str(), 200), 0);
  OTDRFreeLib(h);
  return path;
}

CKLFile* GridTest::AddFile(const std::string& path, const std::string& location, int32_t fibre) {
  auto* f = new CKLFile;
  f->path = path;
  f->label = FileNameOf(path);
  f->location = location;
  f->fibre = fibre;
  f->moduleKind = kModuleOtdr;
  f->owner = project_;
  EXPECT_TRUE(f->Load(false)) << path;
  f->LoadEvents(true);
  project_->files.push_back(f);
  // Newest first: after adding ref and then other, other leads the shown files.
  host_.ShownFiles().push_front(f);
  return f;
}

CKLFile* GridTest::AddBuiltFile(const std::string& label, const std::vector<Entry>& entries,
                                int32_t tolerance, const std::string& location) {
  auto* f = new CKLFile;
  f->label = label;
  f->path = Path(label);
  f->location = location;
  f->fibre = 1;
  f->moduleKind = kModuleOtdr;
  f->owner = project_;
  int events = 0;
  for (size_t i = 0; i < entries.size() && i < OTDR_MAX_TABLE_ENTRIES; ++i) {
    OtdrEventTableElement& e = f->eventTable.Entries[i];
    e.Position = entries[i].position;
    e.Type = entries[i].type;
    e.InsertionLoss = entries[i].insertionLoss;
    e.Reflectance = entries[i].reflectance;
    // Landmarks take number 0 and do not advance the count. Types 2, landmark, 1 get the numbers
    // 1, 0, 2, giving NumEntries 3 and NumEvents 2.
    e.EventNumber = entries[i].type == OTDR_TYPE_LANDMARK ? 0 : uint16_t(++events);
    std::strncpy(e.SpliceBox, entries[i].spliceBox.c_str(), sizeof e.SpliceBox);
    std::strncpy(e.Reference, entries[i].reference.c_str(), sizeof e.Reference - 1);
    f->eventTable.NumEntries = uint16_t(i + 1);
  }
  f->eventTable.NumEvents = uint16_t(events);
  // Takes the last entry as the end of the fibre, so entries should be given in rising position.
  f->fibreEnd = entries.empty() ? 0 : entries.back().position;
  // Builds the event list from the table, so the table must be complete by now.
  f->BuildEventList();
  f->eventFindTolerance = tolerance;
  project_->files.push_back(f);
  host_.ShownFiles().push_front(f);
  return f;
}

} // namespace kalviro::test
