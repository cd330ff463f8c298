// The context menu, its entries and commands, the Length Units dialog and the clipboard copy.
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include "evtabula/evtabula_dialogs.h"
#include "support.h"

using evtest::CtrlTest;

namespace {

// Drives the context menu without opening one: SetUp installs a menu runner that writes down the
// entries, optionally runs a hook and returns the action whose text a test asked for. RightClick
// sends a real mouse press to the list, the control builds its menu and calls the runner, and then
// carries out the returned action and emits its signals before the press returns. Dialogs and the
// clipboard are replaced in the same way by runners and writers given as functions. Since these
// are set through free functions and capture locals or the fixture, they must not be called once
// the test is over.
class EvtabulaMenu : public CtrlTest {
 protected:
  // The base fixture is set up first because it provides the control; the runner only has to be in
  // place before the first right click.
  void SetUp() override {
    CtrlTest::SetUp();
    evtabula::SetMenuRunner([this](QMenu& menu, const QPoint&) -> QAction* {
      ++shown_;
      items_.clear();
      QAction* chosen = nullptr;
      // Disabled entries can be returned too, so a test can see whether the control itself refuses
      // them. Returning null stands for a menu closed without a choice.
      for (QAction* action : menu.actions()) {
        if (action->isSeparator()) {
          items_ << QStringLiteral("-");
          continue;
        }
        items_ << action->text() + (action->isEnabled() ? QString() : QStringLiteral(" [grey]"));
        if (action->text() == choose_) chosen = action;
      }
      // The hook runs while the menu object still exists and after its entries were recorded.
      if (onMenu_) onMenu_(menu);
      return chosen;
    });
  }
  OTDRHANDLE Table(bool landmark = true) {
    if (landmark)
      return evtest::MakeTableTrace({{1000000, 2, 300, 100}, {2000000, 3, 0, 0, 0, 0, "lm"}});
    return evtest::MakeTableTrace({{1000000, 2, 300, 100}, {2000000, 2, 300, 100}});
  }
  // A negative row aims near the bottom edge of the viewport, below the rows, for lists where the
  // click must hit no item. The press alone opens the menu, so no release is sent.
  void RightClick(int row) {
    ctrl_->show();
    ctrl_->Repaint(1);
    QTreeWidget* list = List();
    const QPoint at = row < 0 ? QPoint(5, list->viewport()->height() - 3)
                              : list->visualItemRect(list->topLevelItem(row)).center();
    QTest::mousePress(list->viewport(), Qt::RightButton, {}, at);
  }
  // The chosen text stays set, so a later RightClick in the same test would pick that entry again.
  void Choose(const QString& text) {
    choose_ = text;
    RightClick(0);
  }

  int shown_ = 0;
  QStringList items_;
  QString choose_;
  std::function<void(QMenu&)> onMenu_;
};

const QStringList kFullMenu = {"Modify / Delete Event", "Declare End", "-",
                               "Delete All Landmarks", "Delete Event", "-",
                               "Length Units...", "Copy to Clipboard"};

TEST_F(EvtabulaMenu, RightClickSelectsTheRowAndShowsTheMenu) {
  Adopt(Table(), QStringLiteral("t"));
  RightClick(1);
  EXPECT_EQ(shown_, 1);
  EXPECT_EQ(items_, kFullMenu);
  EXPECT_EQ(ctrl_->GetSelectedItem(-1, nullptr, nullptr), 1);
}

TEST_F(EvtabulaMenu, InstrumentKind6LeavesOutTheEndAndLandmarkItems) {
  const OTDRHANDLE h = Table();
  OtdrHardwareInfo hw{};
  // The record is read before one field is changed, so that writing it back keeps the others.
  OTDRGetHardwareInfo(h, &hw);
  hw.InstrumentKind = 6;
  ASSERT_EQ(OTDRSetHardwareInfo(h, &hw), 0);
  Adopt(h, QStringLiteral("t"));
  RightClick(0);
  EXPECT_EQ(items_, QStringList({"Modify / Delete Event", "Delete Event", "Length Units...",
                                 "Copy to Clipboard"}));
  // A custom entry brings its own separator, even though the short menu has no others.
  ctrl_->AddCustomMenuEntry(0, 10, QStringLiteral("Fonte..."), 0);
  RightClick(0);
  EXPECT_EQ(items_.mid(4), QStringList({"-", "Fonte..."}));
}

TEST_F(EvtabulaMenu, GreyedItems) {
  Adopt(Table(), QStringLiteral("t"));
  ctrl_->SetEditPending(1);
  RightClick(0);
  // Only the commands that start an edit or change landmarks turn grey; Delete Event stays enabled
  // while an edit is pending.
  EXPECT_EQ(items_, QStringList({"Modify / Delete Event [grey]", "Declare End [grey]", "-",
                                 "Delete All Landmarks [grey]", "Delete Event", "-",
                                 "Length Units...", "Copy to Clipboard"}));
  ctrl_->SetEditPending(0);
  ctrl_->DeleteAllTraces();
  // Without a landmark there is nothing for Delete All Landmarks to do, while the events keep the
  // modify entry enabled.
  Adopt(Table(false), QStringLiteral("t"));
  RightClick(0);
  EXPECT_EQ(items_[0], QStringLiteral("Modify / Delete Event"));
  EXPECT_EQ(items_[3], QStringLiteral("Delete All Landmarks [grey]"));
  ctrl_->DeleteAllTraces();
  Adopt(evtest::MakeTableTrace({}), QStringLiteral("empty"));
  // An empty table has no row to click on, hence the empty area.
  RightClick(-1);
  EXPECT_EQ(items_[0], QStringLiteral("Modify / Delete Event [grey]"));
}

TEST_F(EvtabulaMenu, OverridesHideAndRenameButEventsKeepTheDefaultText) {
  Adopt(Table(), QStringLiteral("t"));
  EXPECT_EQ(ctrl_->SetContextMenuEntry(0, 0, QString(), 1), 1);
  // Entries are numbered without the separators: Modify / Delete Event is 0 and Copy to Clipboard
  // is 5. Number 8 and menu 1 do not exist and give 0.
  EXPECT_EQ(ctrl_->SetContextMenuEntry(0, 5, QStringLiteral("Copiar"), 0), 1);
  EXPECT_EQ(ctrl_->SetContextMenuEntry(0, 8, QStringLiteral("x"), 0), 0);
  EXPECT_EQ(ctrl_->SetContextMenuEntry(1, 0, QStringLiteral("x"), 0), 0);
  QString copied;
  // Keeps the text inside the test, so the system clipboard is not touched.
  evtabula::SetClipboardWriter([&](const QString& text) { copied = text; return true; });
  QSignalSpy spy(ctrl_.get(), &evtabula::CEvtabulaCtrl::MenuSelection);
  Choose(QStringLiteral("Copiar"));
  EXPECT_EQ(items_.first(), QStringLiteral("Declare End"));
  EXPECT_EQ(items_.last(), QStringLiteral("Copiar"));
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy[0], QVariantList({32772, QStringLiteral("Copy to Clipboard")}));
  EXPECT_FALSE(copied.isEmpty());
}

TEST_F(EvtabulaMenu, CommandsLeftToTheContainerOnlyFireMenuSelection) {
  const OTDRHANDLE h = Table();
  Adopt(h, QStringLiteral("t"));
  const struct {
    const char* text;
    int32_t id;
  } cases[] = {{"Modify / Delete Event", 32767}, {"Declare End", 32768}, {"Delete Event", 32765}};
  for (const auto& c : cases) {
    // A new spy for each case starts counting at zero.
    QSignalSpy spy(ctrl_.get(), &evtabula::CEvtabulaCtrl::MenuSelection);
    Choose(QString::fromLatin1(c.text));
    ASSERT_EQ(spy.count(), 1) << c.text;
    EXPECT_EQ(spy[0], QVariantList({c.id, QString::fromLatin1(c.text)}));
  }
  EXPECT_EQ(ctrl_->GetNumberOfEventItems(0, 0), 2) << "nothing changed";
}

TEST_F(EvtabulaMenu, DeleteAllLandmarksCommandEditsEveryTrace) {
  Adopt(Table(), QStringLiteral("a"));
  Adopt(Table(), QStringLiteral("b"));
  QSignalSpy spy(ctrl_.get(), &evtabula::CEvtabulaCtrl::MenuSelection);
  // The click lands on one row, yet both traces lose their landmark, leaving one event line each.
  Choose(QStringLiteral("Delete All Landmarks"));
  EXPECT_EQ(ctrl_->GetNumberOfEventItems(0, 2), 0);
  EXPECT_EQ(ctrl_->GetNumberOfEventItems(1, 2), 0);
  EXPECT_EQ(ctrl_->GetEventLineCount(), 2);
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy[0], QVariantList({32769, QStringLiteral("Delete All Landmarks")}));
}

TEST_F(EvtabulaMenu, CustomEntries) {
  // Position 1 is refused with -2 while there are no entries. Once eight exist the answer is -1 at
  // either position, so the full table is noticed first.
  EXPECT_EQ(ctrl_->AddCustomMenuEntry(1, 10, QStringLiteral("x"), 0), -2);
  // Each call returns the new number of entries. Entry 2 gets a negative trigger id and entry 3
  // the flag that greys it.
  for (int k = 0; k < 8; ++k)
    EXPECT_EQ(ctrl_->AddCustomMenuEntry(0, int16_t(k == 2 ? -2 : 100 + k),
                                        QStringLiteral("Entry %1").arg(k), k == 3 ? 0x1 : 0),
              k + 1);
  EXPECT_EQ(ctrl_->AddCustomMenuEntry(0, 200, QStringLiteral("ninth"), 0), -1);
  EXPECT_EQ(ctrl_->AddCustomMenuEntry(1, 200, QStringLiteral("ninth"), 0), -1);
  EXPECT_EQ(ctrl_->DeleteCustomMenuEntry(55), -1);
  // Deletion goes by trigger id, not position: 101 belongs to Entry 1, and seven entries remain.
  EXPECT_EQ(ctrl_->DeleteCustomMenuEntry(101), 7);
  Adopt(Table(), QStringLiteral("t"));
  QSignalSpy spy(ctrl_.get(), &evtabula::CEvtabulaCtrl::MenuSelection);
  Choose(QStringLiteral("Entry 2"));
  // The standard menu takes items 0 to 7, so the custom part starts at 8.
  EXPECT_EQ(items_.mid(8), QStringList({"-", "Entry 0", "Entry 2", "Entry 3 [grey]", "Entry 4",
                                        "Entry 5", "Entry 6", "Entry 7"}));
  ASSERT_EQ(spy.count(), 1);
  // The 16-bit id -2 is reported as 65536 - 2 = 65534.
  EXPECT_EQ(spy[0], QVariantList({65534, QStringLiteral("Entry 2")})) << "trigger id without sign";
  Choose(QStringLiteral("Entry 3"));
  EXPECT_EQ(spy.count(), 1) << "a greyed entry sends nothing";
}

TEST_F(EvtabulaMenu, LengthUnitsDialog) {
  Adopt(Table(), QStringLiteral("t"));
  ctrl_->SetLengthUnits(2);
  QString checked;
  int result = 2;
  QString pick;
  // The lambda captures by reference, so changing result or pick later alters the next dialog. The
  // checked button is read before another one is set, because checking one radio button clears the
  // rest.
  evtabula::SetModalRunner([&](QDialog& dialog) {
    const QList<QRadioButton*> radios = dialog.findChildren<QRadioButton*>();
    for (auto* radio : radios)
      if (radio->isChecked()) checked = radio->text();
    for (auto* radio : radios)
      if (radio->text() == pick) radio->setChecked(true);
    return result;
  });
  QSignalSpy units(ctrl_.get(), &evtabula::CEvtabulaCtrl::UnitsChanged);
  QSignalSpy menu(ctrl_.get(), &evtabula::CEvtabulaCtrl::MenuSelection);
  pick = QStringLiteral("Feet   [ft]");
  Choose(QStringLiteral("Length Units..."));
  EXPECT_EQ(checked, QStringLiteral("Miles [mi]"));
  EXPECT_EQ(ctrl_->GetLengthUnits(), 2) << "Cancel changes nothing";
  EXPECT_EQ(units.count(), 0);
  ASSERT_EQ(menu.count(), 1);
  // MenuSelection is sent for a cancelled dialog as well; UnitsChanged is sent only after result
  // 1.
  EXPECT_EQ(menu[0], QVariantList({32773, QStringLiteral("Length Units...")}));
  result = 1;
  Choose(QStringLiteral("Length Units..."));
  EXPECT_EQ(ctrl_->GetLengthUnits(), 1);
  ASSERT_EQ(units.count(), 1);
  EXPECT_EQ(units[0][0].value<int16_t>(), 1);
  EXPECT_EQ(menu.count(), 2);
  // The header shows the new unit without a Repaint after the dialog.
  EXPECT_EQ(List()->headerItem()->text(3), QStringLiteral("Location (kft)"));
}

TEST_F(EvtabulaMenu, MenuSwitchedOffOrWithoutCurrentTrace) {
  RightClick(-1);
  EXPECT_EQ(shown_, 0) << "no current trace";
  Adopt(Table(), QStringLiteral("t"));
  EXPECT_EQ(ctrl_->SetContextMenu(1, 0), 0);
  // Menu 0 is the only one accepted here, and the result tells whether the number was valid, not
  // the previous state.
  EXPECT_EQ(ctrl_->SetContextMenu(0, 0), 1);
  RightClick(1);
  EXPECT_EQ(shown_, 0);
  EXPECT_EQ(ctrl_->GetSelectedItem(-1, nullptr, nullptr), 1) << "the row is selected all the same";
  EXPECT_EQ(ctrl_->SetContextMenu(0, 1), 1);
  RightClick(1);
  EXPECT_EQ(shown_, 1);
}

TEST_F(EvtabulaMenu, F1AsksForHelpOnTheHighlightedItem) {
  Adopt(Table(), QStringLiteral("t"));
  onMenu_ = [](QMenu& menu) {
    for (QAction* action : menu.actions())
      if (action->text() == QStringLiteral("Delete Event")) menu.setActiveAction(action);
    // The key goes straight to the menu and is handled before sendEvent returns, so the signal is
    // already recorded when the press ends.
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QCoreApplication::sendEvent(&menu, &f1);
  };
  QSignalSpy help(ctrl_.get(), &evtabula::CEvtabulaCtrl::ContextMenuHelp);
  QSignalSpy menu(ctrl_.get(), &evtabula::CEvtabulaCtrl::MenuSelection);
  RightClick(0);
  ASSERT_EQ(help.count(), 1);
  EXPECT_EQ(help[0][0].toInt(), 32765);
  // Asking for help does not count as choosing the entry.
  EXPECT_EQ(menu.count(), 0);
}

class EvtabulaClipboard : public CtrlTest {};

TEST_F(EvtabulaClipboard, TextOfTwoRows) {
  Adopt(evtest::MakeTableTrace({{1000000, 2, 300, 100, 0, 500}, {2000000, 4, 0, 0, 20000}}),
        QStringLiteral("x\\t.sor"));
  ctrl_->Repaint(1);
  QString copied;
  evtabula::SetClipboardWriter([&](const QString& text) { copied = text; return true; });
  EXPECT_EQ(ctrl_->CopyToClipBoard(), 1);
  // A tab follows every cell, the last one included, and CR LF ends each line. The path is cut to
  // t.sor, and a stored reflectance of 20000 appears as -20.000. For the first row the distance to
  // the end is 2 - 1 = 1.000, while its distance to a previous entry shows dashes because there is
  // none.
  EXPECT_EQ(copied,
            QStringLiteral("Trace Name\tNo.\tEvent Type\tLocation (km)\tRefl. (dB)\tIns.L. (dB)\t"
                           "Attn. (dB/km)\tCum.L. (dB)\tComment\tInformation\tDist.Prev.\t"
                           "Splice-Box\tDist. End\t\r\n"
                           "t.sor\t1\tNon-Reflect\t  1.000\t\t 0.100\t 0.300\t 0.500\t\t\t"
                           "--.-----\t\t 1.000\t\r\n"
                           "t.sor\t2\tEnd\t  2.000\t-20.000\t--.-----\t--.-----\t--.-----\t\t\t"
                           " 1.000\t\t 0.000\t\r\n"));
  // Cells follow the display order.
  List()->header()->moveSection(List()->header()->visualIndex(1), 0);
  ctrl_->CopyToClipBoard();
  EXPECT_TRUE(copied.startsWith(QStringLiteral("No.\tTrace Name\tEvent Type\t")));
  EXPECT_TRUE(copied.contains(QStringLiteral("\r\n1\tt.sor\tNon-Reflect\t")));
}

TEST_F(EvtabulaClipboard, BusyClipboardShowsTheMessage) {
  Adopt(evtest::MakeTableTrace({{1000000, 2, 300, 100}}), QStringLiteral("t"));
  evtabula::SetClipboardWriter([](const QString&) { return false; });
  QString message;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  evtabula::SetModalRunner([&](QDialog& dialog) {
    if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
      // The text and icon are copied here because the box need not outlive the call.
      message = box->text();
      icon = box->icon();
    }
    return 1;
  });
  // The result is 1 even though the writer failed, so the message is the only sign of it.
  EXPECT_EQ(ctrl_->CopyToClipBoard(), 1);
  EXPECT_EQ(message, QStringLiteral("Clipboard open error."));
  EXPECT_EQ(icon, QMessageBox::Warning);
}

}  // namespace
