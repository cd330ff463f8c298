// Scanning every trace of the project again: copies of other makers' real traces in the A, B
// and a custom folder, their events emptied first, then the command through the main window.
#include <QLineEdit>
#include <QPushButton>

#include "tests/frame/FrameFixture.h"
#include "editing/AdjustDialogs.h"
#include "app/FrameCommands.h"
#include "model/Project.h"
#include "base/Profile.h"
#include "base/CommandIds.h"

using namespace kalviro;

namespace {

// The trace keeps no events; the file reads the empty table back.
void EmptyEvents(CKLFile* f) {
  // The count is read once, before the first deletion, so there is one delete call for each event
  // present at the start and none when the table is already empty.
  for (int n = OTDRGetNumberOfEvents(f->Handle()); n > 0; --n) OTDRDelEvent(f->Handle(), nullptr, 1);
  f->LoadEvents(true);
  // Emptying the table must not count as a change here: the tests later read the modified flag to
  // tell whether the scan command touched the trace.
  f->SetModified(false);
}

} // namespace

class ScanAllTest : public FrameFixture {
 protected:
  void SetUp() override {
    FrameFixture::SetUp();
    StartViews();
    // These must be stored before the command opens its dialog. The same three numbers are later
    // expected in the parameters of each scanned trace.
    profile().WriteInt(CScanThresholdsDlg::kSection, "Reflective", 40000);
    profile().WriteInt(CScanThresholdsDlg::kSection, "Non-Reflective", 150);
    profile().WriteInt(CScanThresholdsDlg::kSection, "End", 5000);
  }
  // The next dialog is the thresholds dialog, in project mode with the stored thresholds;
  // scan presses its scan button, else it is cancelled.
  void AnswerThresholds(bool scan) {
    // This only registers the answer, so call it before the command that opens the dialog. The
    // lambda runs after this method has returned, hence scan is captured by value.
    OnNextModal([scan](QWidget* w) {
      auto* dlg = qobject_cast<CScanThresholdsDlg*>(w);
      ASSERT_NE(dlg, nullptr);
      EXPECT_EQ(dlg->m_nMode, 0);
      EXPECT_EQ(dlg->reflectiveEdit->text().toStdString(), dlg->m_strReflective);
      EXPECT_EQ(dlg->m_nReflective, 40000);
      if (scan) {
        SavePicture(w, "scan_all_thresholds");
        dlg->scanButton->click();
      } else {
        dlg->reject();
      }
    });
  }
};

TEST_F(ScanAllTest, EveryTraceOfAAndBIsScannedAgain) {
  struct Case {
    const char* sample;
    const char* location;
  };
  const Case cases[] = {{"anritsu-mt9085.sor", "A"},
                        {"exfo-maxtester730c.sor", "B"},
                        {"wavetek-mts5100-je.sor", "A"},
                        {"hp-e6000-rev1.sor", "Custom"}};
  std::vector<CKLFile*> files;
  for (const Case& c : cases) {
    CKLFile* f = AddCopy(std::string(c.location) + "-" + c.sample, c.location, 1, c.sample);
    if (!f) GTEST_SKIP() << c.sample << " absent in " OTDR_TESTDATA_DIR;
    // Drops messages recorded while the copy was added, so they cannot fail the check for an empty
    // list after the scan.
    prompts.boxes.clear();
    ASSERT_NE(f->Handle(), 0u) << c.sample;
    EmptyEvents(f);
    ASSERT_EQ(f->eventCount, 0) << c.sample;
    files.push_back(f);
  }
  AnswerThresholds(true);
  Execute(cmd::kScanAll);
  EXPECT_TRUE(prompts.boxes.empty());
  for (size_t i = 0; i < files.size(); ++i) {
    CKLFile* f = files[i];
    SCOPED_TRACE(cases[i].sample);
    // The Custom trace is the counterexample: it has to stay unmodified with its emptied table,
    // while those in A and B must have events again.
    const bool scanned = f->location != "Custom";
    EXPECT_EQ(f->IsModified(), scanned);
    EXPECT_EQ(f->eventCount > 0, scanned);
    EXPECT_EQ(f->events.size(), size_t(f->entryCount));
    // Landmarks are entries but not events: 5 events and 2 landmarks would make 7 entries.
    EXPECT_EQ(f->entryCount, f->eventCount + f->landmarkCount);
    if (!scanned) continue;
    OtdrParameters p{};
    ASSERT_EQ(OTDRGetParameters(f->Handle(), &p), 0);
    EXPECT_EQ(p.ReflectThreshold, 40000);
    EXPECT_EQ(p.NonReflThreshold, 150);
    EXPECT_EQ(p.EndThreshold, 5000);
    // The file object holds its own copy of the parameters, which must agree with what the library
    // handle reports.
    EXPECT_EQ(f->parameters.EndThreshold, 5000);
    EXPECT_EQ(f->eventCount, OTDRGetNumberOfEvents(f->Handle()));
    EXPECT_EQ(f->fibreEnd, GetFiberEndPosition(f->Handle()));
  }
}

TEST_F(ScanAllTest, CancelledDialogChangesNothing) {
  CKLFile* f = AddCopy("A1.sor", "A", 1, "anritsu-mt9085.sor");
  if (!f) GTEST_SKIP() << "anritsu-mt9085.sor absent in " OTDR_TESTDATA_DIR;
  EmptyEvents(f);
  OtdrParameters before{};
  OTDRGetParameters(f->Handle(), &before);
  AnswerThresholds(false);
  Execute(cmd::kScanAll);
  EXPECT_FALSE(f->IsModified());
  EXPECT_EQ(f->eventCount, 0);
  OtdrParameters after{};
  OTDRGetParameters(f->Handle(), &after);
  // Compared with the values read before the command, since the trace brings its own thresholds.
  EXPECT_EQ(after.ReflectThreshold, before.ReflectThreshold);
  EXPECT_EQ(after.EndThreshold, before.EndThreshold);
}

TEST_F(ScanAllTest, EmptyProjectGetsMessage) {
  ASSERT_NE(app->GetActiveProject(), nullptr);
  ASSERT_TRUE(app->GetActiveProject()->files.empty());
  EXPECT_TRUE(Enabled(cmd::kScanAll));
  // Called directly, as the return value is lost through the menu command. No dialog answer is
  // registered, because only the message is expected.
  EXPECT_EQ(ScanAllTraces(*app), -1);
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_EQ(prompts.boxes[0].stringId, 134);
  EXPECT_EQ(prompts.boxes[0].type, unsigned(MB_OK));
}
