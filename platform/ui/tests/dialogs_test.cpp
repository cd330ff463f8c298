/*
 * Runs modal dialogs and message boxes without a user and checks the integers they return. A modal
 * call blocks the test, so the input that ends it is queued first with a zero timer and fires
 * inside the nested event loop. Return codes, button sets, Escape handling and the help button are
 * checked this way. The last test checks which window a prompt gets as its parent when the
 * requested one is marked transient.
 */
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "otdr/ui/dialogs.h"
#include "qt_app.h"

using namespace otdr::ui;

namespace {

// Ends itself with a chosen answer. OnInitDialog queues EndDialog instead of calling it, so the
// call arrives once the modal loop is running. With init false nothing is queued and DoModal must
// return by itself, giving IDCANCEL.
class Answering : public Dialog {
 public:
  int answer = IDYES;
  bool init = true;

 protected:
  bool OnInitDialog() override {
    if (init) QTimer::singleShot(0, this, [this] { EndDialog(answer); });
    return init;
  }
};

// Runs f on the message box once it is up.
void OnBox(std::function<void(QMessageBox*)> f) {
  // Must be queued before ShowMessageBox is called, since that call does not return until the box
  // closes. The function is copied into the timer, so a temporary lambda may be passed.
  QTimer::singleShot(0, [f] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    f(box);
  });
}

}  // namespace

TEST(ui_Dialogs, DoModalAnswersTheWindowsIntegers) {
  TestApp();
  EXPECT_EQ(IDOK, 1);
  EXPECT_EQ(IDCANCEL, 2);
  EXPECT_EQ(IDYES, 6);
  EXPECT_EQ(IDNO, 7);
  Answering d;
  EXPECT_EQ(d.DoModal(), IDYES);
  d.answer = IDNO;
  EXPECT_EQ(d.DoModal(), IDNO);
  d.init = false;
  EXPECT_EQ(d.DoModal(), IDCANCEL);

}

TEST(ui_Dialogs, EscapeAndCloseGiveCancel) {
  TestApp();
  Dialog d;
  QTimer::singleShot(0, &d, [&] { QTest::keyClick(&d, Qt::Key_Escape); });
  EXPECT_EQ(d.DoModal(), IDCANCEL);
  // The same dialog object is run a second time, so the answer of the first run must not stand in
  // the way.
  QTimer::singleShot(0, &d, [&] { d.close(); });
  EXPECT_EQ(d.DoModal(), IDCANCEL);
}

TEST(ui_MessageBox, ButtonsAndAnswersFollowTheType) {
  TestApp();
  // The icon bits are combined with the button type and must not change the button set: MB_YESNO
  // has two buttons with either icon.
  struct Case {
    unsigned type;
    QMessageBox::StandardButton press;
    int expected;
    int buttonCount;
  } cases[] = {
      {MB_OK, QMessageBox::Ok, IDOK, 1},
      {MB_OKCANCEL, QMessageBox::Cancel, IDCANCEL, 2},
      {MB_YESNO | MB_ICONQUESTION, QMessageBox::Yes, IDYES, 2},
      {MB_YESNO | MB_ICONEXCLAMATION, QMessageBox::No, IDNO, 2},
      {MB_YESNOCANCEL, QMessageBox::Cancel, IDCANCEL, 3},
      {MB_RETRYCANCEL, QMessageBox::Retry, IDRETRY, 2},
      {MB_ABORTRETRYIGNORE, QMessageBox::Ignore, IDIGNORE, 3},
  };
  for (const Case& c : cases) {
    int buttons = 0;
    // The buttons are counted inside the callback because the box is only reachable while
    // ShowMessageBox is running.
    OnBox([&](QMessageBox* box) {
      buttons = static_cast<int>(box->buttons().size());
      box->button(c.press)->click();
    });
    EXPECT_EQ(ShowMessageBox(nullptr, "text", "caption", c.type), c.expected) << c.type;
    EXPECT_EQ(buttons, c.buttonCount) << c.type;
  }
}

TEST(ui_MessageBox, EscapeCancelsWhereTheBoxHasACancellingButtonOnly) {
  TestApp();
  OnBox([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
  EXPECT_EQ(ShowMessageBox(nullptr, "t", "c", MB_OKCANCEL), IDCANCEL);
  OnBox([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
  // With OK as the only button, Escape counts as pressing it and the answer is IDOK, not IDCANCEL.
  EXPECT_EQ(ShowMessageBox(nullptr, "t", "c", MB_OK), IDOK);
  // Yes/No: Escape does nothing; the box stays until a button is pressed.
  OnBox([](QMessageBox* box) {
    QTest::keyClick(box, Qt::Key_Escape);
    // Looking one event-loop turn later gives a close triggered by Escape time to take effect, so
    // isVisible is a real check.
    QTimer::singleShot(0, box, [box] {
      EXPECT_TRUE(box->isVisible());
      box->button(QMessageBox::Yes)->click();
    });
  });
  EXPECT_EQ(ShowMessageBox(nullptr, "t", "c", MB_YESNO), IDYES);
}

TEST(ui_MessageBox, HelpButtonShowsHelpAndKeepsTheBoxOpen) {
  TestApp();
  int shown = 0;
  // The installed function outlives this call and refers to a local of the test, so it is cleared
  // below before the test ends.
  SetHelpFunction([&](int id) { shown = id; });
  OnBox([](QMessageBox* box) {
    QAbstractButton* help = box->button(QMessageBox::Help);
    ASSERT_NE(help, nullptr);
    help->click();
    QTimer::singleShot(0, box, [box] {
      EXPECT_TRUE(box->isVisible());
      box->button(QMessageBox::Ok)->click();
    });
  });
  EXPECT_EQ(ShowMessageBox(nullptr, "t", "c", MB_OK, 200107), IDOK);
  EXPECT_EQ(shown, 200107);
  SetHelpFunction(nullptr);
  // A help id alone adds no button; a help function has to be installed as well.
  OnBox([](QMessageBox* box) {
    EXPECT_EQ(box->button(QMessageBox::Help), nullptr);
    box->button(QMessageBox::Ok)->click();
  });
  ShowMessageBox(nullptr, "t", "c", MB_OK, 200107);
}

// A wait or progress window closes under the prompt shown over it: the prompt goes to the
// nearest window above it that stays.
TEST(ui_MessageBox, IsNeverOwnedByATransientWindow) {
  TestApp();
  QWidget main;
  main.show();
  auto* wait = new QDialog(&main);
  MarkTransient(wait);
  // The parent chain is inner, wait, main. Two transient windows in a row must be skipped before
  // main is reached.
  auto* inner = new QDialog(wait);
  MarkTransient(inner);
  QDialog loose;
  MarkTransient(&loose);
  auto* child = new QWidget(wait);
  EXPECT_TRUE(IsTransient(wait));
  EXPECT_TRUE(IsTransient(child));  // a widget inside the window
  EXPECT_FALSE(IsTransient(&main));
  EXPECT_EQ(PromptParent(&main), &main);
  EXPECT_EQ(PromptParent(wait), &main);
  EXPECT_EQ(PromptParent(inner), &main);
  EXPECT_EQ(PromptParent(child), &main);
  // A transient window without a parent leaves nothing to climb to, so the prompt gets no parent.
  EXPECT_EQ(PromptParent(&loose), nullptr);
  EXPECT_EQ(PromptParent(nullptr), nullptr);

  // Starts as wait, a wrong answer, so the final check passes only if the callback really recorded
  // the box's parent.
  QWidget* owner = wait;
  OnBox([&owner](QMessageBox* box) {
    owner = box->parentWidget();
    box->button(QMessageBox::Ok)->click();
  });
  EXPECT_EQ(ShowMessageBox(inner, "texto", "", MB_OK), IDOK);
  EXPECT_EQ(owner, &main);
}
