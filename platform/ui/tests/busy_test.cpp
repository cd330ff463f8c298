/*
 * Sends synthetic clicks and keys at two windows while input is blocked, and checks which widgets
 * react. Both blocking tests build the same pair of windows, attach click spies, engage a lock,
 * send input, then release the lock and send input again. The spy counts are never reset, so later
 * expectations are running totals that also show blocked input is dropped rather than replayed.
 * The last test covers the nested wait cursor, which needs no windows.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "otdr/ui/busy.h"
#include "qt_app.h"

using namespace otdr::ui;

namespace {

// The dialog has no parent, so it is a separate top-level window and not a descendant of main. The
// raw pointers are owned by their Qt parents and die with the two windows.
struct Windows {
  QMainWindow main;
  QPushButton* mainButton;
  QLineEdit* mainEdit;
  QDialog dialog;
  QPushButton* dialogButton;
  Windows() {
    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    mainButton = new QPushButton("main");
    mainEdit = new QLineEdit;
    layout->addWidget(mainButton);
    layout->addWidget(mainEdit);
    main.setCentralWidget(central);
    main.setGeometry(0, 0, 300, 200);
    dialogButton = new QPushButton("dialog", &dialog);
    dialog.setGeometry(600, 400, 200, 100);
    main.show();
    dialog.show();
  }
};

}  // namespace

TEST(ui_Busy, CommunicationBusyKeepsInputFromTheMainWindowOnlyAndNeverDisablesIt) {
  TestApp();
  Windows w;
  QSignalSpy mainClicks(w.mainButton, &QPushButton::clicked);
  QSignalSpy dialogClicks(w.dialogButton, &QPushButton::clicked);
  BusyLock lock(&w.main);
  lock.SetBusy(true);
  // Input must be held back without disabling the window, so isEnabled stays true and the wait
  // cursor is the visible sign.
  EXPECT_TRUE(w.main.isEnabled());
  EXPECT_EQ(w.main.cursor().shape(), Qt::WaitCursor);
  QTest::mouseClick(w.mainButton, Qt::LeftButton);
  QTest::keyClicks(w.mainEdit, "abc");
  QTest::mouseClick(w.dialogButton, Qt::LeftButton);
  EXPECT_EQ(mainClicks.count(), 0);
  EXPECT_EQ(w.mainEdit->text(), "");
  EXPECT_EQ(dialogClicks.count(), 1);

  lock.SetBusy(false);
  EXPECT_NE(w.main.cursor().shape(), Qt::WaitCursor);
  QTest::mouseClick(w.mainButton, Qt::LeftButton);
  // One click and not two: the click sent while the lock was busy was swallowed for good.
  EXPECT_EQ(mainClicks.count(), 1);
}

TEST(ui_Busy, InputLockLetsOnlyTheAllowedWindowThrough) {
  TestApp();
  Windows w;
  QSignalSpy mainClicks(w.mainButton, &QPushButton::clicked);
  QSignalSpy dialogClicks(w.dialogButton, &QPushButton::clicked);
  InputLock lock;
  lock.Lock(&w.dialog);
  QTest::mouseClick(w.mainButton, Qt::LeftButton);
  QTest::mouseClick(w.dialogButton, Qt::LeftButton);
  EXPECT_EQ(mainClicks.count(), 0);
  EXPECT_EQ(dialogClicks.count(), 1);

  // Keys pass only while the allowed window is the active one.
  w.main.activateWindow();
  // activateWindow only asks the window system, which may act later; setActiveWindow changes Qt's
  // own record at once, so the key test does not depend on a window manager.
  QApplication::setActiveWindow(&w.main);
  QTest::keyClicks(w.mainEdit, "x");
  EXPECT_EQ(w.mainEdit->text(), "");

  lock.Lock(nullptr);  // nothing allowed: everything swallowed
  QTest::mouseClick(w.dialogButton, Qt::LeftButton);
  EXPECT_EQ(dialogClicks.count(), 1);

  lock.Unlock();
  QTest::mouseClick(w.mainButton, Qt::LeftButton);
  QTest::keyClicks(w.mainEdit, "x");
  EXPECT_EQ(mainClicks.count(), 1);
  // A single "x" shows that the one typed under the lock was not delivered after Unlock.
  EXPECT_EQ(w.mainEdit->text(), "x");
}

TEST(ui_Busy, WaitCursorIsCounted) {
  TestApp();
  BeginWaitCursor();
  BeginWaitCursor();
  EndWaitCursor();
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  EndWaitCursor();
  EndWaitCursor();  // one too many is harmless
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  // Two begins and three ends would leave an unclamped counter at -1, and the next begin would
  // then only bring it back to 0.
  EXPECT_EQ(WaitCursorDepth(), 0);
}
