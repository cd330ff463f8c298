// The event edit prompts on real traces: the reference text of comments and landmarks, the
// two steps of a reflective event, the cancelled step, and splice-box naming with its
// numbering, refusals and stored settings.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <cstring>

#include "tests/editing/EditingFixture.h"
#include "editing/EventPrompts.h"
#include "model/LengthUnits.h"
#include "views/grids/EventLocationGroup.h"
#include "views/grids/GridHost.h"
#include "views/grids/TraceGroup.h"
#include "base/Cp1252.h"
#include "base/CommandIds.h"
#include "app/OtdrDoc.h"

using namespace kalviro;

namespace {

// Both helpers read from the trace handle itself, so a test can check what was stored in the trace
// and not only the program's own event list.
class EventPromptsTest : public EditingFixture {
 protected:
  // The entry index counts from 0, one less than the event number. The buffer starts zeroed and
  // has one byte more than the 24 that are read, so an entry without a box gives an empty string.
  static std::string BoxOf(OTDRHANDLE h, int entry) {
    char box[25] = {};
    OTDRGetEventSpliceBox(h, static_cast<int16_t>(entry), box);
    return Cp1252ToUtf8(std::string(box, strnlen(box, 24)));
  }
  // The compare is bounded by the size of the field, so a text that fills it without a terminator
  // is not read past its end. A mere prefix does not match, because the terminator is compared
  // too. The bytes are compared without any code page conversion, so text should be plain ASCII.
  static bool HasReference(OTDRHANDLE h, const char* text) {
    auto t = TableOf(h);
    for (int i = 0; i < t->NumEntries && i < 300; ++i)
      if (std::strncmp(t->Entries[i].Reference, text, sizeof t->Entries[i].Reference) == 0) return true;
    return false;
  }
};

} // namespace

TEST_F(EventPromptsTest, CommentIsAskedWithTheReferenceTextDialog) {
  StartViews();
  OPEN_OR_SKIP(files, {"hp-e6000-rev1.sor"});
  // The comment command works on the event at the active marker, so the marker is put exactly on
  // entry 1 first.
  MoveActiveMarker(Events().GetEventPosition(0, 1));
  std::string prompt;
  // The handler has to be in place before Run, because the command stays inside the modal dialog
  // until the handler closes it.
  OnNextDialog([&prompt](QDialog* d) {
    auto* dlg = static_cast<CReferenceTextDlg*>(d);
    prompt = dlg->promptText->text().toStdString();
    EXPECT_EQ(dlg->referenceEdit->maxLength(), 49);
    dlg->referenceEdit->setText(QStringLiteral("Emenda da caixa 7"));
    SavePicture(d, "reference-text-dialog.png");
    dlg->accept();
  });
  Run(cmd::kEventComment);
  // The checks inside the handler count only if the dialog came up; a filled prompt proves that it
  // did.
  EXPECT_FALSE(prompt.empty());
  EXPECT_TRUE(HasReference(files[0]->Handle(), "Emenda da caixa 7"));
  EXPECT_TRUE(files[0]->IsModified());
}

TEST_F(EventPromptsTest, ReferenceTextLongerThan49IsRefused) {
  StartViews();
  CReferenceTextDlg dlg;
  // The text of 60 characters goes in through the member, not through the edit, which is how a
  // text over the limit reaches the dialog.
  dlg.m_strReference = std::string(60, 'x');
  OnNextDialog([](QDialog* d) {
    d->accept();  // refused: the dialog stays
    static_cast<CReferenceTextDlg*>(d)->referenceEdit->setText(QStringLiteral("curto"));
    d->accept();
  });
  // IDOK has to come from the second accept: had the first one closed the dialog, the long text
  // would have come back instead of "curto". Exactly one message box shows that the short text was
  // taken without a question.
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.m_strReference, "curto");
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_EQ(prompts.boxes[0].text, "Digite no máximo 49 caracteres.");
}

TEST_F(EventPromptsTest, ReflectiveEventTakesTwoSteps) {
  StartViews();
  OPEN_OR_SKIP(files, {"hp-e6000-rev1.sor"});
  CKLFile* f = files[0];
  const int16_t before = OTDRGetNumberOfEvents(f->Handle());
  // Both flags start opposite to what the edit sets, so the checks below can see the command
  // uncouple the markers and put the jump flag back afterwards.
  app->Doc()->m_bCoupledMarkers = true;
  app->Doc()->m_bJumpToEvent = false;
  // Half way between two neighbouring events there is no event at the marker, so the command has
  // to add one rather than meet an existing one.
  const int32_t where = (Events().GetEventPosition(0, 1) + Events().GetEventPosition(0, 2)) / 2;
  MoveActiveMarker(where);
  Run(cmd::kReflectiveAtMarker);
  CEventStepDlg* step = CEventStepDlg::Current();
  ASSERT_NE(step, nullptr);
  EXPECT_FALSE(app->Doc()->m_bCoupledMarkers);
  EXPECT_EQ(step->windowTitle().toStdString(), "Operação modificar marcadores");
  EXPECT_EQ(step->okButton->text().toStdString(), "Próx.>>");
  SavePicture(step, "event-step-dialog.png");
  step->okButton->click();  // reflectance markers done: the splice markers come next
  // The same dialog object carries both steps and only its button text changes. The active marker
  // is now a splice marker, and the event count has not moved: nothing is added before the second
  // click.
  ASSERT_EQ(CEventStepDlg::Current(), step);
  EXPECT_EQ(step->okButton->text().toStdString(), "Terminar");
  EXPECT_NE(Plot().IsMarkerSplice(Plot().GetActiveMarker()), 0);
  EXPECT_EQ(OTDRGetNumberOfEvents(f->Handle()), before);
  step->okButton->click();
  Pump(5);
  EXPECT_EQ(CEventStepDlg::Current(), nullptr);
  EXPECT_EQ(OTDRGetNumberOfEvents(f->Handle()), before + 1);
  // The answer counts from 1, with 0 for no event near, so the entry index passed on below is near
  // - 1.
  const int16_t near = Plot().IsMarkerNearEvent(Plot().GetActiveMarker());
  ASSERT_GT(near, 0);
  int16_t type = 0;
  Events().GetEventType(Events().GetCurrentTraceIndex(), static_cast<int16_t>(near - 1), &type);
  EXPECT_EQ(type, 1);
  EXPECT_TRUE(f->IsModified());
  EXPECT_FALSE(app->Doc()->m_bJumpToEvent);  // on for the edit only
}

TEST_F(EventPromptsTest, CancelledStepRestoresTheSavedZoomAndAddsNothing) {
  StartViews();
  OPEN_OR_SKIP(files, {"hp-e6000-rev1.sor"});
  const int16_t before = OTDRGetNumberOfEvents(files[0]->Handle());
  // The saved zoom is given values of its own, 1000000 to 4000000 across, so that finding them in
  // the plot after the cancel can only come from the restore.
  Views().savedZoom = {1000000, 4000000, 0, 30000};
  app->Doc()->m_bJumpToEvent = false;
  MoveActiveMarker((Events().GetEventPosition(0, 1) + Events().GetEventPosition(0, 2)) / 2);
  Run(cmd::kNonReflectiveAtMarker);
  CEventStepDlg* step = CEventStepDlg::Current();
  ASSERT_NE(step, nullptr);
  // Cancel comes in the first step, before any event exists, so the count must equal the one taken
  // at the start.
  step->cancelButton->click();
  Pump(5);
  EXPECT_EQ(CEventStepDlg::Current(), nullptr);
  int32_t zoomed = 0, a = 0, b = 0, c = 0, d = 0;
  Plot().GetZoomRegion(&zoomed, &a, &b, &c, &d);
  EXPECT_EQ(a, 1000000);
  EXPECT_EQ(b, 4000000);
  EXPECT_EQ(OTDRGetNumberOfEvents(files[0]->Handle()), before);
  // The jump flag must come back on the cancel path as well as after a finished edit.
  EXPECT_FALSE(app->Doc()->m_bJumpToEvent);
}

TEST_F(EventPromptsTest, EventBeyondTheTwoHundredIsRefusedWithAMessage) {
  StartViews();
  OPEN_OR_SKIP(files, {"hp-e6000-rev1.sor"});
  CKLFile* f = files[0];
  const OTDRHANDLE h = f->Handle();
  // Fill the trace to the store's 200 events, leaving a gap for the marker.
  const int64_t first = Events().GetEventPosition(0, 1), second = Events().GetEventPosition(0, 2);
  const int32_t none[3] = {0, 0, 0};
  // Each new event lies 1/400 of the gap further on. Fewer than 200 are needed, so when each one
  // is taken, k stays below 200 and the fill ends before the middle of the gap. The product is
  // formed in 64 bits because a gap of some millions times k can pass the 32-bit range. The bound
  // on k ends the loop if events are refused, and the assert below then reports it.
  for (int64_t k = 1; OTDRGetNumberOfEvents(h) < 200 && k < 1000; ++k)
    OTDRSetEvent(h, nullptr, OTDR_TYPE_NON_REFLECTIVE, int32_t(first + (second - first) * k / 400), none,
                 nullptr);
  ASSERT_EQ(OTDRGetNumberOfEvents(h), 200);
  // The events went straight into the handle, so the program's list and the event table have to be
  // read again before the command uses them.
  f->LoadEvents(true);
  Events().ReloadEvents(QString::fromStdString(f->path));
  // Cleared after the preparation, so that the last check tells whether the refused edit marked
  // the file as modified.
  f->SetModified(false);
  app->Doc()->m_bJumpToEvent = false;
  // Three quarters of the gap corresponds to k = 300, well past the filled part, so the marker
  // stands on free fibre.
  MoveActiveMarker(int32_t(first + (second - first) * 3 / 4));
  Run(cmd::kNonReflectiveAtMarker);
  CEventStepDlg* step = CEventStepDlg::Current();
  ASSERT_NE(step, nullptr);
  // A non-reflective event has a single step, so this one click ends the edit. The full table is
  // reported only now, not when the command starts.
  step->okButton->click();
  Pump(5);
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_EQ(prompts.boxes[0].text, "O traço já tem 200 eventos, o máximo. O evento não foi adicionado.");
  EXPECT_EQ(OTDRGetNumberOfEvents(h), 200);
  EXPECT_FALSE(f->IsModified());
}

TEST_F(EventPromptsTest, SpliceBoxNumberingContinuesToTheEnd) {
  StartViews();
  OPEN_OR_SKIP(files, {"hp-e6000-rev1.sor"});
  CKLFile* f = files[0];
  ASSERT_GE(f->events.size(), 5u);
  // A landmark among the entries after the target takes no number.
  Events().AddLandmark(0, (f->events[3]->position + f->events[4]->position) / 2, QStringLiteral("poste"));
  // Reading the events again puts the landmark at index 4 and moves the old entry 4 to index 5.
  // The target is fetched after this, since the list is rebuilt.
  f->LoadEvents(true);
  ASSERT_EQ(f->events[4]->type, OTDR_TYPE_LANDMARK);
  CEvent* third = f->events[2].get();
  ASSERT_GE(third->eventNumber, 1);
  CSpliceBoxNamingDlg dlg;
  dlg.SetTarget(f, third);
  OnNextDialog([](QDialog* d) {
    auto* s = static_cast<CSpliceBoxNamingDlg*>(d);
    // The name text is not touched, so "Caixa de emenda" is what the dialog itself offers; the
    // number is added after a space.
    s->assignRadio->click();
    s->continueBox->setChecked(true);
    s->numberEdit->setText(QStringLiteral("7"));
    SavePicture(d, "splice-box-naming-dialog.png");
    s->okButton->click();
  });
  ASSERT_EQ(dlg.DoModal(), IDOK);
  const size_t n = f->events.size();
  // Index 2 gets 7, index 3 gets 8, the landmark at index 4 is passed over and index 5 gets 9.
  EXPECT_EQ(f->events[5]->spliceBox, "Caixa de emenda 9");
  int number = 7;
  // Entries before the target must stay without a box. From the target on, the number advances
  // only at entries that have an event number, so the landmark leaves no hole in the sequence.
  for (size_t i = 0; i < n; ++i) {
    const std::string box = f->events[i]->spliceBox;
    if (i < 2) {
      EXPECT_EQ(box, "") << i;
    } else if (f->events[i]->eventNumber >= 1) {
      EXPECT_EQ(box, "Caixa de emenda " + std::to_string(number++)) << i;
    }
  }
  EXPECT_TRUE(f->IsModified());
}

TEST_F(EventPromptsTest, SpliceBoxOkNeedsANameAndCancelStillStoresTheSettings) {
  StartViews();
  OPEN_OR_SKIP(files, {"hp-e6000-rev1.sor"});
  CKLFile* f = files[0];
  {
    CSpliceBoxNamingDlg dlg;
    dlg.SetTarget(f, f->events[1].get());
    OnNextDialog([](QDialog* d) {
      auto* s = static_cast<CSpliceBoxNamingDlg*>(d);
      s->assignRadio->click();
      s->numberEdit->setText(QStringLiteral("3"));
      // With assigning chosen, an empty name blocks OK although a number is present. Choosing the
      // other radio button frees OK and swaps which edits can be used.
      s->assignEdit->clear();
      EXPECT_FALSE(s->okButton->isEnabled());
      EXPECT_FALSE(s->namingEdit->isEnabled());
      s->namingRadio->click();
      EXPECT_TRUE(s->okButton->isEnabled());
      EXPECT_FALSE(s->numberEdit->isEnabled());
      s->namingEdit->setText(QStringLiteral("CE-Norte"));
      s->continueBox->setChecked(false);
      d->reject();
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  }
  // The default passed is 0, so the 1 can only come from a stored setting: the choice of naming
  // survives the cancel, while the trace itself gets no box.
  EXPECT_EQ(profile().GetInt("SpliceBox Naming", "AssignOrName", 0), 1);
  EXPECT_EQ(BoxOf(f->Handle(), 1), "");
}

TEST_F(EventPromptsTest, IncompleteTargetsAndClearing) {
  StartViews();
  OPEN_OR_SKIP(files, {"hp-e6000-rev1.sor"});
  CKLFile* f = files[0];
  CSpliceBoxNamingDlg none;
  // No dialog handler is set in this test: without a file, an event or a group, the call has to
  // return IDCANCEL by itself.
  EXPECT_EQ(none.DoModal(), IDCANCEL);
  CSpliceBoxNamingDlg noEvent;
  noEvent.SetTarget(f, nullptr);
  EXPECT_EQ(noEvent.DoModal(), IDCANCEL);
  EXPECT_EQ(RunGroupSpliceBoxNaming(nullptr, 0, 2, false), IDCANCEL);

  CEvent* e = f->events[1].get();
  // The library call takes an index from 0, hence the event number less 1. It changes only the
  // handle, so the events are loaded again before the name can be seen in the list.
  ASSERT_GE(OTDRSetEventSpliceBox(f->Handle(), static_cast<int16_t>(e->eventNumber - 1), "CX 1"), 0);
  f->LoadEvents(true);
  ASSERT_EQ(f->events[1]->spliceBox, "CX 1");
  CSpliceBoxNamingDlg clear;
  // The event is fetched anew because the pointer e was taken before the reload.
  clear.SetTarget(f, f->events[1].get());
  clear.ClearSpliceBox();
  EXPECT_EQ(f->events[1]->spliceBox, "");
}

TEST_F(EventPromptsTest, SpliceBoxCommandOpensTheDialogForTheEventAtTheMarker) {
  StartViews();
  OPEN_OR_SKIP(files, {"hp-e6000-rev1.sor"});
  CKLFile* f = files[0];
  MoveActiveMarker(Events().GetEventPosition(0, 1));
  std::string position;
  OnNextDialog([&position](QDialog* d) {
    auto* s = static_cast<CSpliceBoxNamingDlg*>(d);
    position = s->positionText->text().toStdString();
    // Every choice is set explicitly, so the result does not depend on the settings the dialog
    // came up with.
    s->assignRadio->click();
    s->continueBox->setChecked(false);
    s->assignEdit->setText(QStringLiteral("CE"));
    s->numberEdit->setText(QStringLiteral("4"));
    s->okButton->click();
  });
  Run(cmd::kSpliceBox);
  EXPECT_NE(position.find("km"), std::string::npos);
  // The event is looked up by position after the command, not kept from before it, since naming
  // can read the events again.
  const CEvent* e = f->FindEventAtPosition(Events().GetEventPosition(0, 1), true);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->spliceBox, "CE 4");
}

TEST_F(EventPromptsTest, GroupNamingNumbersTheFollowingLocations) {
  StartViews();
  OPEN_OR_SKIP(files, {"hp-e6000-rev1.sor"});
  CKLFile* f = files[0];
  CTraceGroup group;
  group.SetTraces({f}, f);
  group.Build();
  const int32_t locations = group.GetLocationCount();
  // Four locations leave at least one behind the target at index 2 and one before it at index 1.
  ASSERT_GE(locations, 4);
  f->SetModified(false);
  // A cell without a box: clearing it changes nothing.
  EXPECT_EQ(RunGroupSpliceBoxNaming(&group, 0, 1, true), IDOK);
  EXPECT_FALSE(f->IsModified());

  std::string position;
  OnNextDialog([&position](QDialog* d) {
    auto* s = static_cast<CSpliceBoxNamingDlg*>(d);
    position = s->positionText->text().toStdString();
    EXPECT_EQ(s->numberEdit->text().toStdString(), "1");  // location index 2 less 1
    s->assignRadio->click();
    s->continueBox->setChecked(true);
    s->assignEdit->setText(QStringLiteral("CE"));
    s->numberEdit->setText(QStringLiteral("5"));
    s->okButton->click();
  });
  // Returns after the events were read again, so the group's event pointers are renewed by the
  // Build below before they are used.
  ASSERT_EQ(RunGroupSpliceBoxNaming(&group, 0, 2, false), IDOK);
  EXPECT_NE(position.find("km"), std::string::npos);
  group.Build();  // the events were read again
  int number = 5;
  // Companion columns (the losses of the same events) take no number of their own.
  for (int32_t loc = 2; loc < group.GetLocationCount(); ++loc) {
    // The target at index 2 always counts; only later companion columns are passed over. With a
    // companion at 3, for example, location 2 has 5 and location 4 has 6.
    if (loc > 2 && group.GetLocationGroup(loc)->type == kCompanionType) continue;
    const CEvent* e = group.GetEventAt(0, loc);
    if (e && e->eventNumber >= 1) {
      EXPECT_EQ(e->spliceBox, "CE " + std::to_string(number)) << loc;
    }
    // The number advances for a location even when this trace has no numbered event there, so
    // names stay tied to locations and not to the events of one trace.
    ++number;
  }
  ASSERT_NE(group.GetEventAt(0, 1), nullptr);
  EXPECT_EQ(group.GetEventAt(0, 1)->spliceBox, "");
  EXPECT_TRUE(f->IsModified());

  // The table view's grid pages reach the same dialog through their host.
  EXPECT_EQ(GridHost().RunSpliceBoxNaming(&group, 0, 2, true), IDOK);
  group.Build();
  EXPECT_EQ(group.GetEventAt(0, 2)->spliceBox, "");
  EXPECT_EQ(RunGroupSpliceBoxNaming(&group, 0, -1, false), IDCANCEL);
}

// An event added by hand between two events of a real trace gets its splice markers around
// itself: the first within eight pulse lengths before it and after the event before it, the
// last after it; never at the event before it or the trace's start.
TEST_F(EventPromptsTest, HandAddedEventsSpliceMarkersLieAroundIt) {
  struct Case {
    const char* file;
    uint32_t command;
  };
  const Case cases[] = {{"anritsu-mt9085.sor", cmd::kReflectiveAtMarker},
                        {"anritsu-cma4500-issue14.sor", cmd::kNonReflectiveAtMarker},
                        {"noyes-ofl280-1550.sor", cmd::kReflectiveAtMarker},
                        {"hp-e6000-rev1.sor", cmd::kNonReflectiveAtMarker},
                        {"exfo-maxtester730c.sor", cmd::kReflectiveAtMarker}};
  StartViews();
  app->Doc()->m_bJumpToEvent = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    OPEN_OR_SKIP(files, {c.file});
    // Files of earlier rounds stay in the list, so the newest is made current before its index is
    // asked for.
    app->SetCurrentTrace(files.back());
    Pump(5);
    const int16_t ti = Events().GetCurrentTraceIndex();
    const OTDRHANDLE h = files.back()->Handle();
    // Events at or before this offset do not count as events behind the zero and are left out of
    // the search below.
    const int32_t offset = OTDRGetHorizontalOffset(h);
    // The first two events behind the zero, and a sample half way between them.
    std::vector<int32_t> events;
    for (int16_t k = 0; k < Events().GetNumberOfEventItems(ti, 0); ++k) {
      int16_t type = 0;
      Events().GetEventType(ti, k, &type);
      const int32_t at = Events().GetEventPosition(ti, k);
      if (type != OTDR_TYPE_LANDMARK && at > offset) events.push_back(at);
    }
    ASSERT_GE(events.size(), 2u);
    // Turned into a sample index and back, so the position is exactly that of a sample and can be
    // compared for equality with the new event's.
    const int32_t where = OTDRGetPositionFromIndex(h, uint32_t(OTDRGetIndexFromPosition(h, (events[0] + events[1]) / 2)));
    MoveActiveMarker(where);
    Run(c.command);
    // A reflective event needs two clicks and a non-reflective one only one. The bound of two
    // makes a dialog that stays open fail at the assert below instead of looping forever.
    for (int step = 0; step < 2 && CEventStepDlg::Current(); ++step) {
      CEventStepDlg::Current()->okButton->click();
      Pump(5);
    }
    ASSERT_EQ(CEventStepDlg::Current(), nullptr);
    const int16_t near = Plot().IsMarkerNearEvent(Plot().GetActiveMarker());
    ASSERT_GT(near, 0);
    const int16_t idx = static_cast<int16_t>(near - 1);
    // Makes sure that the event near the marker is the one just added and not a neighbour.
    ASSERT_EQ(Events().GetEventPosition(ti, idx), where);
    int32_t s[4] = {0, 0, 0, 0};
    Events().GetEventSpliceMarkers(ti, idx, &s[0], &s[1], &s[2], &s[3]);
    // The fibre before it is fitted on the section behind the previous event, as a scan would
    // measure it: never from the trace's zero.
    EXPECT_GT(s[0], events[0]);
    EXPECT_LE(s[0], where);
    EXPECT_LE(s[1], where);
    EXPECT_GE(s[3], where);
  }
}
