// Trace files whose key-event table holds more than the 200 events a trace keeps: opened through
// the main window, the first 200 are in the event table and one message names every such file
// of the open command.
#include <QDialog>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "tests/frame/FrameFixture.h"
#include "tests/OwnTrace.h"
#include "app/MainFrame.h"
#include "base/CommandIds.h"
#include "base/PathUtil.h"
#include "base/StrUtil.h"
#include "base/StringTable.h"
#include "model/Project.h"
#include "projects/dialogs/SorFileDlg.h"
#include "services/ProjectViewOps.h"
#include "viewbase/ViewHints.h"

using namespace kalviro;

namespace {

constexpr int32_t kFirstEvent = 1000000, kEventStep = 25000;  // from 1 km every 25 m

template <class T>
T At(const std::vector<char>& b, size_t at) {
  T v;
  std::memcpy(&v, b.data() + at, sizeof v);
  return v;
}
template <class T>
void Put(std::vector<char>& b, T v) {
  const char* p = reinterpret_cast<const char*>(&v);
  b.insert(b.end(), p, p + sizeof v);
}

struct Block {
  std::string name;
  uint16_t revision;
  std::vector<char> body;
};

// The blocks of a revision-2 file in Map order.
std::vector<Block> Blocks(const std::vector<char>& file) {
  const uint32_t mapSize = At<uint32_t>(file, 6);
  std::vector<Block> out;
  size_t at = 12, offset = mapSize;
  while (at < mapSize && offset <= file.size()) {
    Block k{std::string(file.data() + at), 0, {}};
    at += k.name.size() + 1;
    k.revision = At<uint16_t>(file, at);
    const uint32_t size = At<uint32_t>(file, at + 2);
    at += 6;
    if (offset + size > file.size()) return {};
    k.body.assign(file.begin() + long(offset), file.begin() + long(offset + size));
    offset += size;
    out.push_back(std::move(k));
  }
  return out;
}

// The file of these blocks with its Map; the checksum is set once the bytes are on disk.
std::vector<char> FileOf(const std::vector<Block>& blocks) {
  uint32_t mapSize = 12;
  for (const Block& k : blocks) mapSize += uint32_t(k.name.size() + 7);
  std::vector<char> f = {'M', 'a', 'p', '\0'};
  Put<uint16_t>(f, 200);
  Put<uint32_t>(f, mapSize);
  Put<uint16_t>(f, uint16_t(blocks.size() + 1));
  for (const Block& k : blocks) {
    f.insert(f.end(), k.name.c_str(), k.name.c_str() + k.name.size() + 1);
    Put<uint16_t>(f, k.revision);
    Put<uint32_t>(f, uint32_t(k.body.size()));
  }
  for (const Block& k : blocks) f.insert(f.end(), k.body.begin(), k.body.end());
  return f;
}

// A revision-2 file of our own writer with one event, whose key-event table is then made to
// hold stored events from 1 km on, every 25 m. The extended block, which binds the per-event
// details of the writer to its event count, is left out. Empty when a step fails.
std::string TraceWithEvents(const std::string& path, int stored) {
  std::vector<uint16_t> samples(4000);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = uint16_t(40000 - 5 * i);
  const OTDRHANDLE h = test::OwnTrace(samples);
  if (!h) return {};
  auto table = std::make_unique<OtdrEventTable>();
  table->NumEvents = table->NumEntries = 1;
  table->Entries[0].EventNumber = 1;
  table->Entries[0].Type = OTDR_TYPE_NON_REFLECTIVE;
  const bool saved = OTDRSetEventTable(h, table.get()) == 0 && OTDRGetNumberOfEvents(h) == 1 &&
                     OTDRSaveTraceWithRevision(h, path.c_str(), 200) == 0;
  OTDRFreeLib(h);
  if (!saved) return {};
  std::ifstream in(path, std::ios::binary);
  std::vector<Block> blocks = Blocks({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
  in.close();
  std::erase_if(blocks, [](const Block& k) { return k.name == "DLExtended"; });
  const auto key = std::find_if(blocks.begin(), blocks.end(), [](const Block& k) { return k.name == "KeyEvents"; });
  if (key == blocks.end()) return {};
  // "KeyEvents", the count, events of 42 bytes and a comment each, the summary.
  std::vector<char>& body = key->body;
  const size_t first = 10 + 2, end = first + 42 + std::strlen(body.data() + first + 42) + 1;
  std::vector<char> event(body.begin() + long(first), body.begin() + long(end));
  std::vector<char> events;
  for (int i = 0; i < stored; ++i) {
    const uint16_t number = uint16_t(i + 1);
    // One-way time in 100 ps at the own traces' group index 1.468.
    const int32_t t = int32_t(std::lround((kFirstEvent + kEventStep * i) * 100.0 / 299792458.0 * 146800));
    std::memcpy(event.data(), &number, 2);
    std::memcpy(event.data() + 2, &t, 4);
    events.insert(events.end(), event.begin(), event.end());
  }
  body.erase(body.begin() + long(first), body.begin() + long(end));
  body.insert(body.begin() + long(first), events.begin(), events.end());
  const uint16_t count = uint16_t(stored);
  std::memcpy(body.data() + 10, &count, 2);
  const std::vector<char> file = FileOf(blocks);
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(file.data(), long(file.size()));
  const uint16_t crc = OTDRCalculateFileCRC(path.c_str());
  std::fstream fix(path, std::ios::binary | std::ios::in | std::ios::out);
  fix.seekp(long(file.size()) - 2);
  fix.write(reinterpret_cast<const char*>(&crc), 2);
  return fix ? path : std::string();
}

} // namespace

class EventsNotLoadedTest : public FrameFixture {
 protected:
  void SetUp() override {
    FrameFixture::SetUp();
    StartViews();
  }
  std::string Path(const std::string& name) const { return (Folder() + "/").toStdString() + name; }
  // The message boxes that named files whose events were not all loaded.
  std::vector<MessageBoxRequest> Notices() const {
    std::vector<MessageBoxRequest> out;
    for (const MessageBoxRequest& box : prompts.boxes)
      if (box.stringId == IDS_EVENTS_NOT_LOADED) out.push_back(box);
    return out;
  }
  static std::string Line(const std::string& path, int count) {
    return "\t" + Format(LoadStr(IDS_EVENTS_NOT_LOADED_FILE).c_str(), path.c_str(), count) + "\n";
  }
  CKLFile* InProject(const std::string& path) const {
    for (CKLFile* f : app->GetActiveProject()->files)
      if (f->path == path) return f;
    return nullptr;
  }
};

// File > Open with three files chosen, two of them with more than 200 events: one message names
// those two with the counts left out; the last is shown with its first 200 events. Showing and
// reloading a file later says nothing again.
TEST_F(EventsNotLoadedTest, OneMessageForTheFilesOfAnOpen) {
  const std::string many = TraceWithEvents(Path("many.sor"), 230);
  const std::string few = TraceWithEvents(Path("few.sor"), 12);
  const std::string one = TraceWithEvents(Path("one-more.sor"), 201);
  ASSERT_FALSE(many.empty() || few.empty() || one.empty());
  OnNextModal([&](QWidget* w) {
    auto* dialog = qobject_cast<CSorFileDlg*>(w);
    ASSERT_NE(dialog, nullptr);
    dialog->SetFolder(Folder().toStdString());
    dialog->SetFileName("\"few.sor\" \"many.sor\" \"one-more.sor\"");
    dialog->accept();
  });
  Execute(cmd::kFileOpen);
  CKLFile* m = InProject(many);
  CKLFile* f = InProject(few);
  CKLFile* o = InProject(one);
  ASSERT_TRUE(m && f && o);
  const std::vector<MessageBoxRequest> notices = Notices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].text, Format(LoadStr(IDS_EVENTS_NOT_LOADED).c_str(),
                                    (Line(many, 30) + Line(one, 1)).c_str()));
  EXPECT_EQ(OTDRGetNumberOfEvents(m->Handle()), 200);
  EXPECT_EQ(OTDRGetNumberOfEvents(f->Handle()), 12);

  // The event table shows the 200 kept, the last at the 200th stored place.
  app->ProjectView()->AddFileToViews(m, true, true, true);
  Pump(10);
  ASSERT_GE(m->eventTableIndex, 0);
  const int16_t ti = int16_t(m->eventTableIndex);
  ASSERT_EQ(Events().GetNumberOfEventItems(ti, 1), 200);
  const int32_t last = kFirstEvent + kEventStep * 199;
  EXPECT_NEAR(Events().GetEventPosition(ti, 199), last, 5000);  // two samples of 2.5 m

  m->Load(true);
  m->LoadEvents(true);
  Update(HINT_ALL);
  Pump(10);
  EXPECT_EQ(Notices().size(), 1u);
}

// A project of several such traces opens with one message naming them all; a trace opened on
// its own (command line, association, second copy) gets its own.
TEST_F(EventsNotLoadedTest, OneMessageForAProjectOfManyTraces) {
  std::vector<std::string> paths;
  for (int k = 0; k < 3; ++k) {
    paths.push_back(TraceWithEvents(Path(Format("t%d.sor", k)), 210 + k));
    ASSERT_FALSE(paths.back().empty());
  }
  for (const std::string& p : paths)
    ASSERT_NE(app->ProjectView()->AddFileToProject(p, app->GetActiveProject(), kModuleOtdr, "A", 1, false,
                                                   false),
              nullptr);
  ASSERT_EQ(Notices().size(), 3u);  // outside an open command each file is named at once
  const std::string project = Path("many.prv");
  ASSERT_TRUE(app->GetActiveProject()->Save(project));
  ASSERT_TRUE(app->CloseProject(app->GetActiveProject()));
  prompts.boxes.clear();

  ASSERT_TRUE(app->OpenProject(project));
  Pump(10);
  ASSERT_EQ(app->GetActiveProject()->files.size(), 3u);
  const std::vector<MessageBoxRequest> notices = Notices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].text, Format(LoadStr(IDS_EVENTS_NOT_LOADED).c_str(),
                                    (Line(paths[0], 10) + Line(paths[1], 11) + Line(paths[2], 12)).c_str()));

  const std::string alone = TraceWithEvents(Path("alone.sor"), 250);
  ASSERT_FALSE(alone.empty());
  app->OpenDocumentFile(alone);
  Pump(10);
  ASSERT_EQ(Notices().size(), 2u);
  EXPECT_EQ(Notices()[1].text, Format(LoadStr(IDS_EVENTS_NOT_LOADED).c_str(), Line(alone, 50).c_str()));
  CKLFile* shown = InProject(alone);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(Events().GetNumberOfEventItems(int16_t(shown->eventTableIndex), 1), 200);
}
