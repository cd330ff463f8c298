// Dialogs of the grid pages: the delta limit's range test, the contribution dialog's browse and
// show buttons, the tolerance dialog's range.
#include <gtest/gtest.h>

#include <fstream>

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "tests/grids/GridTestSupport.h"
#include "views/grids/GridDialogs.h"

namespace kalviro {
namespace {

using test::GridTest;

// Creates the QApplication before the fixture's own set-up, since no widget can be constructed
// without it.
class GridsDialogs : public GridTest {
 protected:
  void SetUp() override {
    test::GridApp();
    GridTest::SetUp();
  }
  // Types text and presses OK; a dialog still open afterwards is cancelled. The result.
  template <class Dialog>
  int TypeAndOk(Dialog& dlg, const QString& text) {
    // The timer fires inside the event loop that DoModal starts. If accept() refuses the text the
    // dialog stays visible, and reject() then ends it, so a refusal shows up as IDCANCEL instead
    // of a hanging test.
    QTimer::singleShot(0, &dlg, [&dlg, text] {
      dlg.Edit()->setText(text);
      dlg.accept();
      if (dlg.isVisible()) dlg.reject();
    });
    return dlg.DoModal();
  }
};

// An empty field and the placeholder both count as 0, which is allowed. Above 0 the smallest
// accepted case is 0.001: 0.0005 is refused although it lies between the limits named in the
// message.
TEST_F(GridsDialogs, DeltaLimitRange) {
  struct Case {
    const char* text;
    int result;
    float value;
  } cases[] = {{"5.0", IDOK, 5.0f},      {"0.001", IDOK, 0.001f}, {"", IDOK, 0.0f},
               {"--.--", IDOK, 0.0f},    {"5.001", IDCANCEL, 0},  {"-1", IDCANCEL, 0},
               {"0.0005", IDCANCEL, 0}};
  for (const Case& k : cases) {
    // The prompts are shared by all cases, so the count of one box below holds only after
    // clearing.
    prompts_.boxes.clear();
    CDeltaLimitDlg dlg;
    // Starts from a value none of the cases expects, so a result of 0 must have been read from the
    // field.
    dlg.value = 0.3f;
    EXPECT_EQ(TypeAndOk(dlg, k.text), k.result) << k.text;
    if (k.result == IDOK) {
      EXPECT_FLOAT_EQ(dlg.value, k.value) << k.text;
      EXPECT_TRUE(prompts_.boxes.empty()) << k.text;
    } else {
      ASSERT_EQ(prompts_.boxes.size(), 1u) << k.text;
      EXPECT_EQ(prompts_.boxes[0].stringId, 784);
      EXPECT_EQ(prompts_.boxes[0].text, "Valor do limite delta inválido. O valor deve estar entre 0,00 e 5,00");
    }
  }
}

TEST_F(GridsDialogs, DeltaLimitShownAndCheckedOnLeavingTheField) {
  CDeltaLimitDlg dlg;
  dlg.value = 0;
  QTimer::singleShot(0, &dlg, [&] {
    EXPECT_EQ(dlg.Edit()->text(), "--.--");
    dlg.Edit()->setText("7");
    dlg.OnKillFocusValue(dlg.CancelButton());  // going to Cancel: no check
    EXPECT_TRUE(prompts_.boxes.empty());
    // With no Cancel button as the target, the 7 is checked and reported.
    dlg.OnKillFocusValue(nullptr);
    EXPECT_EQ(prompts_.boxes.size(), 1u);
    dlg.Edit()->setText("0");
    // A valid 0 is rewritten as the placeholder, the same text the dialog opens with for 0.
    dlg.OnKillFocusValue(nullptr);
    EXPECT_EQ(dlg.Edit()->text(), "--.--");
    dlg.Edit()->setText("9");
    dlg.reject();  // Cancel never complains
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  // Still the single box from the 7; the 9 was dropped by Cancel without a second one.
  EXPECT_EQ(prompts_.boxes.size(), 1u);
  CDeltaLimitDlg shown;
  shown.value = 0.3f;
  QTimer::singleShot(0, &shown, [&] {
    EXPECT_EQ(shown.Edit()->text(), "0.300");
    shown.reject();
  });
  shown.DoModal();
}

// The show buttons depend on the files existing, not on their content, so one byte is enough for
// a.sor. The argument of OnBrowse and OnShow is true for direction A and false for B.
TEST_F(GridsDialogs, ContributionBrowseAndShow) {
  const std::string a = Path("a.sor");
  { std::ofstream(a) << "x"; }
  CEventContributionDlg dlg;
  dlg.pathA = a;
  dlg.pathB = Path("gone.sor");
  prompts_.fileAnswers.push_back(FileDialogResult{Path("missing.sor"), 1});
  QTimer::singleShot(0, &dlg, [&] {
    EXPECT_TRUE(dlg.ShowAButton()->isEnabled());
    EXPECT_FALSE(dlg.ShowBButton()->isEnabled());
    dlg.OnBrowse(false);  // a file that does not exist empties the path
    EXPECT_EQ(dlg.EditB()->text(), "");
    EXPECT_FALSE(dlg.ShowBButton()->isEnabled());
    // Showing a trace also closes the dialog with IDOK, so no accept() is needed.
    dlg.OnShow(true);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.showA, 1);
  EXPECT_EQ(dlg.showB, 0);
  EXPECT_EQ(dlg.pathA, a);
  EXPECT_EQ(dlg.pathB, "");
  ASSERT_EQ(prompts_.fileDialogs.size(), 1u);
  EXPECT_EQ(prompts_.fileDialogs[0].title, "Traço da direção B");
  EXPECT_EQ(prompts_.fileDialogs[0].defaultExt, "sor");
}

TEST_F(GridsDialogs, ToleranceOutsideItsRangeIsRefused) {
  CEventToleranceDlg dlg;
  EXPECT_EQ(TypeAndOk(dlg, "1000"), IDCANCEL);
  ASSERT_EQ(prompts_.boxes.size(), 1u);
  CEventToleranceDlg ok;
  // Zero is the lower edge of the range and is accepted.
  EXPECT_EQ(TypeAndOk(ok, "0"), IDOK);
  EXPECT_EQ(ok.tolerance, 0);
}

} // namespace
} // namespace kalviro
