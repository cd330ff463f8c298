// The plot's event commands (WM_EVENT_EDIT and the context menus) on a real trace: the
// refusals, the questions and the edits through the event table control.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "tests/views/ViewsFixture.h"
#include "app/OtdrDoc.h"
#include "viewbase/ViewHints.h"

using namespace kalviro;

namespace {

// The tests send edit commands to the plot page and then read three places: the message boxes
// asked, the file's own fields, and the event table fetched afresh from the library.
class EventCommandsTest : public ViewsFixture {
 protected:
  void SetUp() override {
    ViewsFixture::SetUp();
    // The dialog hooks live in the shared view state, so a test starts with none set.
    Views().dialogs = EventEditDialogs{};
  }
  void TearDown() override {
    // The hooks of some tests capture local variables by reference. They are dropped before the
    // program is shut down, so that nothing can call them after those variables are gone.
    Views().dialogs = EventEditDialogs{};
    ViewsFixture::TearDown();
  }
  void Edit(uint32_t code) { otdr::ui::SendMessage(app->m_hGraphPlotPage, WM_EVENT_EDIT, code, 0); }
  // The string ids of all boxes since the program started, in the order asked; comparing the whole
  // list also proves that no further box came up.
  std::vector<int> AskedIds() const {
    std::vector<int> ids;
    for (const MessageBoxRequest& b : prompts.boxes) ids.push_back(b.stringId);
    return ids;
  }
  // Entries of the trace as the library has them now.
  static std::unique_ptr<OtdrEventTable> TableOf(const CKLFile* f) {
    auto t = std::make_unique<OtdrEventTable>();
    // Zeroed first, so that a call which fills nothing in reads as a table without entries.
    std::memset(t.get(), 0, sizeof *t);
    OTDRGetEventTable(f->Handle(), t.get());
    return t;
  }
  static bool HasReference(const CKLFile* f, const char* text) {
    auto t = TableOf(f);
    // The index is bounded by 300 as well as by the count the library reports. The comparison
    // covers the size of the field at most, so a text that fills it without a terminator is not
    // read past its end.
    for (int i = 0; i < t->NumEntries && i < 300; ++i)
      if (std::strncmp(t->Entries[i].Reference, text, sizeof t->Entries[i].Reference) == 0) return true;
    return false;
  }
};

} // namespace

TEST_F(EventCommandsTest, WithoutCurrentTraceNothingHappens) {
  StartViews();
  for (uint32_t code : {EDIT_DELETE_EVENT, EDIT_DECLARE_END, EDIT_DELETE_LANDMARK, EDIT_DELETE_COMMENT})
    Edit(code);
  EXPECT_TRUE(prompts.boxes.empty());
}

TEST_F(EventCommandsTest, EventCommandsNeedAnEventNearTheMarker) {
  StartViews();
  OPEN_OR_SKIP(files, {"hp-e6000-rev1.sor"});
  // Halfway between two neighbouring events; the assertion below makes sure this trace leaves
  // enough room for the marker to be near neither.
  const int32_t between = (Events().GetEventPosition(0, 1) + Events().GetEventPosition(0, 2)) / 2;
  MoveActiveMarker(between);
  ASSERT_EQ(Plot().IsMarkerNearEvent(Plot().GetActiveMarker()), 0);
  Edit(EDIT_DELETE_EVENT);
  Edit(EDIT_DECLARE_END);
  Edit(EDIT_DELETE_COMMENT);
  Edit(EDIT_DELETE_LANDMARK);
  // The three event commands share one refusal, and deleting a landmark has its own.
  EXPECT_EQ(AskedIds(), (std::vector<int>{367, 367, 367, 349}));
  EXPECT_EQ(prompts.boxes[0].helpId, 200054);
  EXPECT_FALSE(files[0]->IsModified());
}

TEST_F(EventCommandsTest, DeleteEventAsksAndDeletes) {
  StartViews();
  OPEN_OR_SKIP(files, {"hp-e6000-rev1.sor"});
  CKLFile* f = files[0];
  // Cleared so that the flag checked at the end comes from the deletion and not from opening the
  // file.
  f->SetModified(false);
  MoveActiveMarker(Events().GetEventPosition(0, 1));
  // The first round is declined and must leave the five events; the second is accepted and leaves
  // four.
  prompts.boxAnswers = {IDNO, IDYES};
  Edit(EDIT_DELETE_EVENT);
  EXPECT_EQ(OTDRGetNumberOfEvents(f->Handle()), 5);
  Edit(EDIT_DELETE_EVENT);
  EXPECT_EQ(AskedIds(), (std::vector<int>{356, 356}));
  EXPECT_EQ(prompts.boxes[0].type, unsigned{MB_YESNO | MB_ICONEXCLAMATION});
  // The library, the event table control and the file's cached count must all agree after the
  // deletion.
  EXPECT_EQ(OTDRGetNumberOfEvents(f->Handle()), 4);
  EXPECT_EQ(Events().GetNumberOfEventItems(0, 1), 4);
  EXPECT_EQ(f->eventCount, 4);
  EXPECT_TRUE(f->IsModified());
}

TEST_F(EventCommandsTest, MarkerBeforeTheOffsetIsRefused) {
  StartViews();
  OPEN_OR_SKIP(files, {"hp-e6000-rev1.sor"});
  const int32_t first = Events().GetEventPosition(0, 1);
  MoveActiveMarker(first);
  // The offset is put on the second event while the marker stands on the first, which leaves the
  // marker before it. Deleting and adding are then refused with the same message.
  ASSERT_GE(OTDRSetHorizontalOffset(files[0]->Handle(), Events().GetEventPosition(0, 2), -1), 0);
  Edit(EDIT_DELETE_EVENT);
  Edit(EDIT_REFLECTIVE);
  EXPECT_EQ(AskedIds(), (std::vector<int>{389, 389}));
  EXPECT_EQ(prompts.boxes[0].helpId, 200059);
}

TEST_F(EventCommandsTest, CommentsAreEditedAtTheEventsPosition) {
  StartViews();
  OPEN_OR_SKIP(files, {"hp-e6000-rev1.sor"});
  CKLFile* f = files[0];
  MoveActiveMarker(Events().GetEventPosition(0, 1));
  // The event has no comment yet, so the command reports that instead of asking whether to delete.
  Edit(EDIT_DELETE_COMMENT);
  EXPECT_EQ(AskedIds(), (std::vector<int>{553}));
  std::string label;
  // Takes the place of the text dialog: it keeps the label it was shown and returns a comment as
  // if the user had typed it and pressed OK.
  Views().dialogs.referenceText = [&label](std::string& text, const std::string& shown) {
    label = shown;
    text = "Emenda 1";
    return IDOK;
  };
  Edit(EDIT_COMMENT);
  // A search that may match only at index 0 is a test for the beginning; the position that follows
  // in the label is left open.
  EXPECT_EQ(label.rfind("Editando evento na posição ", 0), 0u);
  EXPECT_TRUE(HasReference(f, "Emenda 1"));
  EXPECT_TRUE(f->IsModified());
  prompts.boxAnswers = {IDYES};
  Edit(EDIT_DELETE_COMMENT);
  EXPECT_EQ(prompts.boxes.back().stringId, 551);
  EXPECT_FALSE(HasReference(f, "Emenda 1"));
}

TEST_F(EventCommandsTest, DeclareEndMakesTheEventTheFibreEnd) {
  StartViews();
  OPEN_OR_SKIP(files, {"hp-e6000-rev1.sor"});
  CKLFile* f = files[0];
  f->SetModified(false);
  const int32_t e = Events().GetEventPosition(0, 2);
  MoveActiveMarker(e);
  Edit(EDIT_DECLARE_END);
  EXPECT_TRUE(prompts.boxes.empty());
  // The file keeps the exact position asked for, whereas the table entry checked below may lie
  // slightly off it.
  EXPECT_EQ(f->fibreEnd, e);
  EXPECT_TRUE(f->IsModified());
  // The library places the new end on its sample; no entry lies beyond it.
  auto t = TableOf(f);
  ASSERT_GT(t->NumEntries, 0);
  const OtdrEventTableElement& last = t->Entries[t->NumEntries - 1];
  EXPECT_EQ(last.Type, OTDR_TYPE_FIBER_END);
  // The tolerance is the sample distance divided by 100, plus 1 for what the integer division cuts
  // off: a distance of 550 allows a difference of 6.
  EXPECT_LE(std::abs(last.Position - e), f->parameters.SampleDistance / 100 + 1);
}

TEST_F(EventCommandsTest, LandmarksAreAddedAndDeletedAtTheMarker) {
  StartViews();
  OPEN_OR_SKIP(files, {"hp-e6000-rev1.sor"});
  CKLFile* f = files[0];
  const int32_t between = (Events().GetEventPosition(0, 1) + Events().GetEventPosition(0, 2)) / 2;
  MoveActiveMarker(between);
  Edit(EDIT_LANDMARK);  // no dialog: nothing added
  EXPECT_EQ(OTDRGetNumberOfLandmarks(f->Handle()), 0);
  Views().dialogs.referenceText = [](std::string& text, const std::string& label) {
    // A landmark is asked for without a label, unlike the comment of an event.
    EXPECT_TRUE(label.empty());
    text = "Poste 7";
    return IDOK;
  };
  Edit(EDIT_LANDMARK);
  EXPECT_EQ(OTDRGetNumberOfLandmarks(f->Handle()), 1);
  EXPECT_TRUE(HasReference(f, "Poste 7"));
  prompts.boxAnswers = {IDYES};
  Edit(EDIT_DELETE_LANDMARK);
  // One box in the whole test: adding a landmark asks nothing, and deleting it asks once.
  EXPECT_EQ(AskedIds(), (std::vector<int>{351}));
  EXPECT_EQ(OTDRGetNumberOfLandmarks(f->Handle()), 0);
}

TEST_F(EventCommandsTest, AddOrModifyAsksByHowCloseTheMarkerIs) {
  StartViews();
  OPEN_OR_SKIP(files, {"hp-e6000-rev1.sor"});
  // The starting values of autoZoom and newEvent are ones the program does not pass in these
  // cases, so a recorded 0 or 1 comes from the call.
  struct Step {
    int16_t eventIndex = 0, type = 0;
    int32_t autoZoom = -1, newEvent = -1;
  };
  std::vector<Step> steps;
  // Records what the edit dialog would have been opened with and changes nothing, so both commands
  // see the same events.
  Views().dialogs.eventStep = [&steps](const OtdrEventTableElement&, int16_t eventIndex, int16_t type,
                                       int32_t autoZoom, int32_t newEvent, const std::string& caption,
                                       const std::string&) {
    EXPECT_EQ(caption, "Operação modificar marcadores");
    steps.push_back(Step{eventIndex, type, autoZoom, newEvent});
  };
  const int32_t e = Events().GetEventPosition(0, 1);
  // On the event: OK or Cancel only.
  MoveActiveMarker(e);
  // Cancel must stop before the dialog hook; OK reaches it with the index of the existing event
  // and no new event.
  prompts.boxAnswers = {IDCANCEL, IDOK};
  Edit(EDIT_REFLECTIVE);
  EXPECT_TRUE(steps.empty());
  Edit(EDIT_REFLECTIVE);
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(prompts.boxes[0].stringId, 370);
  EXPECT_EQ(prompts.boxes[0].type & MB_TYPEMASK, unsigned{MB_OKCANCEL});
  EXPECT_EQ(steps[0].eventIndex, 1);
  EXPECT_EQ(steps[0].newEvent, 0);
  EXPECT_EQ(steps[0].autoZoom, 0);
  EXPECT_TRUE(app->Doc()->m_bJumpToEvent);
  // Next to it: Yes, No or Cancel; No makes a new event at the marker.
  const OTDRHANDLE h = files[0]->Handle();
  // The event's position is turned into a sample index, moved on by one and turned back. The
  // marker is then one sample away: close enough to be asked about, but not on the event.
  MoveActiveMarker(OTDRGetPositionFromIndex(h, static_cast<uint32_t>(OTDRGetIndexFromPosition(h, e) + 1)));
  prompts.boxAnswers = {IDNO};
  Edit(EDIT_NON_REFLECTIVE);
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(prompts.boxes.back().stringId, 549);
  EXPECT_EQ(prompts.boxes.back().type & MB_TYPEMASK, unsigned{MB_YESNOCANCEL});
  // With No there is no existing event to edit, so the index is -1 and newEvent is set.
  EXPECT_EQ(steps[1].eventIndex, -1);
  EXPECT_EQ(steps[1].newEvent, 1);
  EXPECT_EQ(steps[1].type, 2);
  EXPECT_EQ(steps[1].autoZoom, 1);
}
