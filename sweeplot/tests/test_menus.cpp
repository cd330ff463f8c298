// Context menus, their commands, the offset commands and the clipboard copy.
#include "sweeplot_test_support.h"

#include <QAbstractButton>
#include <QDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QRadioButton>
#include <QTimer>

using namespace sweeplot;

namespace {

// A plain copy of one menu action, so a test can look at the menu after the QMenu and its actions
// are gone.
struct Item {
  QString text;
  int command;
  bool enabled;
  bool checked;
};

// Separators are turned into "-" so that layouts compare as text. Their command comes out as 0
// when the action carries no data.
std::vector<Item> Items(QMenu* menu) {
  std::vector<Item> items;
  for (QAction* a : menu->actions())
    items.push_back({a->isSeparator() ? QStringLiteral("-") : a->text(), a->data().toInt(), a->isEnabled(),
                     a->isChecked()});
  return items;
}

// Skips separators, whose command number means nothing. The pointer leads into the caller's
// vector, so that vector has to outlive it; a missing command gives null.
const Item* Find(const std::vector<Item>& items, int command) {
  for (const Item& i : items)
    if (i.command == command && i.text != QStringLiteral("-")) return &i;
  return nullptr;
}

// Acts on the next modal dialog once it is open.
void OnNextDialog(std::function<void(QWidget*)> act) {
  // The timer fires inside the dialog's own event loop, so this has to be called before the
  // command that opens the dialog, which blocks until it closes. The action is captured by value
  // because it runs after this function has returned.
  QTimer::singleShot(0, [act] {
    if (QWidget* w = QApplication::activeModalWidget()) act(w);
  });
}

// The handlers write into one log, so a test can check the order across different signals as well
// as their contents. Menus, clipboard and message boxes go through replaceable functions, which
// lets a test answer them without a user.
class SweeplotMenus : public ::testing::Test {
 protected:
  void SetUp() override {
    // This value is static and survives from one test to the next, so it is reset before the new
    // control sees its first mouse event.
    SweeplotPrivate::lastDragX = -1;
    trace_ = BuildTrace();
    c_.SetOndrixPointer(-1, int32_t(trace_.handle), QStringLiteral("synthetic"));
    QObject::connect(&c_, &CSweeplotCtrl::MenuSelection, [this](int32_t id, const QString& text) {
      log_.push_back(QStringLiteral("menu %1 %2").arg(id).arg(text));
    });
    QObject::connect(&c_, &CSweeplotCtrl::LandmarkMoved,
                     [this](int32_t a, int32_t b) { log_.push_back(QStringLiteral("landmark %1 %2").arg(a).arg(b)); });
    QObject::connect(&c_, &CSweeplotCtrl::ZoomStateChanged, [this](int16_t, int16_t step, int32_t, int32_t, int32_t, int32_t) {
      log_.push_back(QStringLiteral("zoom %1").arg(step));
    });
    QObject::connect(&c_, &CSweeplotCtrl::UnitsChanged,
                     [this](int16_t u) { log_.push_back(QStringLiteral("units %1").arg(u)); });
    // Takes the place of showing the menu: it records the items, counts the call and returns
    // choose_ as the chosen command. With choose_ left at 0 nothing is chosen.
    SetMenuTrackFunction([this](QMenu* menu, QPoint) {
      shown_ = Items(menu);
      ++menus_;
      return choose_;
    });
    // Painting comes last in the setup, because At and Free convert positions to pixels with the
    // scale that a painted picture leaves behind.
    ShowAndPaint(c_, 800, 500);
  }
  void TearDown() override {
    // These functions live outside the fixture and capture this or a test's local variables, so
    // they must be taken out before those are destroyed.
    SetMenuTrackFunction(nullptr);
    SetClipboardFunction(nullptr);
    SetMessageBoxFunction(nullptr);
    OTDRFreeLib(trace_.handle);
  }
  SweeplotPrivate& D() { return SweeplotTestAccess::D(c_); }
  QPoint At(int32_t position) { return QPoint(D().plot.XOfPosition(position), 350); }
  std::vector<Item> MenuAt(QPoint p) {
    // The caller owns the built menu. It is deleted on return, after its items have been copied; a
    // null menu becomes an empty list.
    std::unique_ptr<QMenu> m(c_.BuildContextMenu(p));
    return m ? Items(m.get()) : std::vector<Item>{};
  }
  void RightClick(QPoint p) {
    QTest::mousePress(c_.viewport(), Qt::RightButton, {}, p);
    QTest::mouseRelease(c_.viewport(), Qt::RightButton, {}, p);
  }
  // 7 km is well away from the markers' default places at 2 and 4 km, so a click here reaches the
  // plot and not a marker.
  QPoint Free() { return QPoint(D().plot.XOfPosition(7000000), 350); }

  SweeplotAppGuard app_;
  BuiltTrace trace_;
  CSweeplotCtrl c_;
  QStringList log_;
  std::vector<Item> shown_;
  int menus_ = 0;
  int choose_ = 0;
};

}  // namespace

TEST_F(SweeplotMenus, PlotMenuLayoutAndDefaultStates) {
  const auto items = MenuAt(Free());
  QStringList texts;
  for (const Item& i : items) texts << i.text;
  EXPECT_EQ(texts.join(QLatin1Char('|')).toStdString(),
            "Lock A-B Markers|-|Zoom out to Full Trace|Zoom out|-|Clear Vertical Offset|Set Horizontal Offset|"
            "Clear Horizontal Offset|-|Grid|Dotted Trace|Length Units...|-|Copy to Clipboard");
  EXPECT_TRUE(Find(items, SWP_CMD_GRID)->checked);
  // Without a zoom there is no step to go back, so Zoom out is grey, yet Zoom out to Full Trace
  // stays available. The overview behaves differently in that respect.
  EXPECT_FALSE(Find(items, SWP_CMD_ZOOM_OUT)->enabled);
  EXPECT_TRUE(Find(items, SWP_CMD_ZOOM_OUT_FULL)->enabled);
  EXPECT_FALSE(Find(items, SWP_CMD_CLEAR_VERTICAL_OFFSET)->enabled);
  EXPECT_FALSE(Find(items, SWP_CMD_CLEAR_HORIZONTAL_OFFSET)->enabled);
  EXPECT_TRUE(Find(items, SWP_CMD_SET_HORIZONTAL_OFFSET)->enabled);
}

TEST_F(SweeplotMenus, MarkerMenuOnTheActiveMarker) {
  const auto items = MenuAt(At(c_.GetMarkerPosition(1)));
  ASSERT_EQ(items.size(), 15u);  // 14 positions make 13 items, with two separators
  EXPECT_EQ(items[0].text.toStdString(), "Add/Mod. Reflective Event");
  EXPECT_EQ(items[7].text.toStdString(), "-");
  EXPECT_EQ(items[11].text.toStdString(), "Adjust Scatter Coeff. / Refl.");
  EXPECT_EQ(items[14].text.toStdString(), "Set Horizontal Offset");
  EXPECT_EQ(items[14].command, SWP_CMD_SET_HORIZONTAL_OFFSET);
  // Deleting needs something to delete: the synthetic trace has an event but no landmark, so just
  // one of the two commands is enabled.
  EXPECT_FALSE(Find(items, SWP_CMD_DELETE_LANDMARK)->enabled) << "no landmarks";
  EXPECT_TRUE(Find(items, SWP_CMD_DELETE_EVENT)->enabled);
}

TEST_F(SweeplotMenus, NoTraceNoMenu) {
  CSweeplotCtrl empty;
  EXPECT_EQ(empty.BuildContextMenu(QPoint(10, 10)), nullptr);
  empty.resize(300, 200);
  empty.show();
  // The same state through the mouse: with no menu built, the click must not reach the menu
  // function either.
  QTest::mousePress(empty.viewport(), Qt::RightButton, {}, QPoint(10, 10));
  QTest::mouseRelease(empty.viewport(), Qt::RightButton, {}, QPoint(10, 10));
  EXPECT_EQ(menus_, 0);
}

TEST_F(SweeplotMenus, RightClickOnTheInactiveMarkerSwapsAndOpensItsMenu) {
  c_.SetMarkerType(1, 1);  // A active, reflectance
  // Repaints at once, so the click below meets markers laid out for the new type.
  c_.viewport()->repaint();
  RightClick(At(c_.GetMarkerPosition(0)));
  EXPECT_EQ(c_.GetActiveMarker(), 0);
  EXPECT_EQ(c_.IsMarkerReflex(0), 1) << "the new active marker takes over the type";
  EXPECT_EQ(c_.IsMarkerReflex(1), 0);
  ASSERT_EQ(menus_, 1);
  // 15 actions identify the marker menu; the plot menu has 14, separators included.
  EXPECT_EQ(shown_.size(), 15u);
  EXPECT_TRUE(Find(shown_, SWP_CMD_ANALYZE_REFLECTANCE)->checked);
}

TEST_F(SweeplotMenus, MoveDisabledInactiveMarkerKeepsThePlotMenu) {
  // A marker that may not be moved cannot be made active by a click either. B is therefore treated
  // as part of the plot, and the first command tells which menu opened.
  c_.DisableMarkerMove(0, 1);
  RightClick(At(c_.GetMarkerPosition(0)));
  EXPECT_EQ(c_.GetActiveMarker(), 1);
  ASSERT_EQ(menus_, 1);
  EXPECT_EQ(shown_[0].command, SWP_CMD_LOCK_MARKERS);
}

TEST_F(SweeplotMenus, SwitchedOffMarkerMenuLeavesThePlotMenu) {
  c_.SetContextMenu(1, 0);
  // Switching off the marker menu does not fall back to the plot menu: a click on the active
  // marker opens nothing at all.
  RightClick(At(c_.GetMarkerPosition(1)));
  EXPECT_EQ(menus_, 0);
  RightClick(Free());
  EXPECT_EQ(menus_, 1);
}

TEST_F(SweeplotMenus, OverridesRenameAndHideButEventsKeepTheirOwnText) {
  // Override positions count the items without separators. Lock is 0 and Grid is 6, so Length
  // Units is 8.
  c_.SetContextMenuEntry(0, 8, QStringLiteral("Units"), 0);
  c_.SetContextMenuEntry(0, 0, QString(), 1);
  const auto items = MenuAt(Free());
  // The hidden first item leaves its separator behind, which is now the first entry.
  EXPECT_EQ(items[0].text.toStdString(), "-");
  EXPECT_EQ(Find(items, SWP_CMD_LENGTH_UNITS)->text.toStdString(), "Units");
  choose_ = SWP_CMD_LENGTH_UNITS;
  // The chosen command opens a modal dialog inside the click, so the handler that closes it has to
  // be waiting beforehand.
  OnNextDialog([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
  RightClick(Free());
  // The signal carries the command's own text and not the override "Units", so a host sees the
  // same name whatever the menu shows.
  EXPECT_EQ(log_.join(QLatin1Char('|')).toStdString(), "menu 32790 Length Units...");
}

TEST_F(SweeplotMenus, CustomEntriesNumberByTheirPlaceInTheWholeList) {
  c_.AddCustomMenuEntry(1, 7, QStringLiteral("Marker entry"), 0);
  c_.AddCustomMenuEntry(0, -1, QStringLiteral("Plot entry"), 0x1);
  const auto plot = MenuAt(Free());
  // Command numbers start at 32793 and follow the place in the shared list. The marker entry came
  // first and has 32793; the plot entry came second and has 32794, although it is the first in its
  // own menu.
  EXPECT_EQ(plot.back().command, 32794);
  EXPECT_FALSE(plot.back().enabled) << "its own grey flag";
  EXPECT_EQ(plot[plot.size() - 2].text.toStdString(), "-");
  const auto marker = MenuAt(At(c_.GetMarkerPosition(1)));
  EXPECT_EQ(marker.back().command, 32793);
  // The host receives the trigger given to AddCustomMenuEntry, not the command number. The trigger
  // -1 arrives as 65535, its unsigned 16-bit form. OnCommand also runs although the entry is grey
  // in the menu.
  c_.OnCommand(32794);
  c_.OnCommand(32793);
  EXPECT_EQ(log_.join(QLatin1Char('|')).toStdString(), "menu 65535 Plot entry|menu 7 Marker entry");
}

TEST_F(SweeplotMenus, PendingEditGreysTheEditingItems) {
  c_.SetEditPending(1);
  for (const Item& i : MenuAt(At(c_.GetMarkerPosition(1)))) {
    if (i.text != QStringLiteral("-")) {
      EXPECT_FALSE(i.enabled) << i.text.toStdString();
    }
  }
  const auto plot = MenuAt(Free());
  // A pending edit blocks what would change markers, units or offsets. The commands in the second
  // list change the view or copy it, and stay available.
  for (int cmd : {SWP_CMD_LOCK_MARKERS, SWP_CMD_LENGTH_UNITS, SWP_CMD_SET_HORIZONTAL_OFFSET,
                  SWP_CMD_CLEAR_HORIZONTAL_OFFSET, SWP_CMD_CLEAR_VERTICAL_OFFSET}) {
    EXPECT_FALSE(Find(plot, cmd)->enabled) << cmd;
  }
  for (int cmd : {SWP_CMD_ZOOM_OUT_FULL, SWP_CMD_GRID, SWP_CMD_DOTTED, SWP_CMD_COPY}) {
    EXPECT_TRUE(Find(plot, cmd)->enabled) << cmd;
  }
}

TEST_F(SweeplotMenus, AnotherInstrumentGreysTheEditsButNotTheDeletions) {
  OtdrHardwareInfo hw{};
  // The record is read first and written back whole, so the instrument kind is the one field that
  // changes.
  OTDRGetHardwareInfo(trace_.handle, &hw);
  hw.InstrumentKind = 2;
  ASSERT_EQ(OTDRSetHardwareInfo(trace_.handle, &hw), 0);
  // Without a landmark the delete command would be grey for that reason alone, and the check below
  // could not show that deleting stays allowed.
  OTDRSetLandmark(trace_.handle, nullptr, 5000000, "pole");
  const auto items = MenuAt(At(c_.GetMarkerPosition(1)));
  for (int cmd : {SWP_CMD_ADD_REFLECTIVE_EVENT, SWP_CMD_ADD_NONREFLECTIVE_EVENT, SWP_CMD_EVENT_COMMENT,
                  SWP_CMD_DECLARE_END, SWP_CMD_ADD_LANDMARK, SWP_CMD_ADJUST_REFR_INDEX, SWP_CMD_SET_HORIZONTAL_OFFSET}) {
    EXPECT_FALSE(Find(items, cmd)->enabled) << cmd;
  }
  EXPECT_TRUE(Find(items, SWP_CMD_DELETE_EVENT)->enabled);
  EXPECT_TRUE(Find(items, SWP_CMD_DELETE_LANDMARK)->enabled);
  EXPECT_TRUE(Find(items, SWP_CMD_ADJUST_SCATTER_COEFF)->enabled);
}

TEST_F(SweeplotMenus, OverviewMenuWaitsForAZoomToZoomOut) {
  c_.SetOverViewType(1);
  auto items = MenuAt(Free());
  ASSERT_EQ(items.size(), 6u);
  // In the overview Zoom out to Full Trace is grey until a region is zoomed, unlike in the normal
  // view, where it is enabled from the start.
  EXPECT_FALSE(Find(items, SWP_CMD_ZOOM_OUT_FULL)->enabled);
  c_.SetZoomRegion(1000000, 2000000, 0, 30000);
  items = MenuAt(Free());
  EXPECT_TRUE(Find(items, SWP_CMD_ZOOM_OUT_FULL)->enabled);
}

TEST_F(SweeplotMenus, LockCommandTogglesAndOnlyLockingResetsTypes) {
  c_.SetMarkerType(1, 2);
  c_.OnCommand(SWP_CMD_LOCK_MARKERS);
  EXPECT_EQ(c_.IsMarkerLocked(), 1);
  EXPECT_EQ(c_.IsMarkerSplice(1), 0);
  // A type can be set while the lock is on. The next command releases the lock, and the type must
  // survive that, since the reset to plain belongs to locking.
  c_.SetMarkerType(1, 2);
  c_.OnCommand(SWP_CMD_LOCK_MARKERS);
  EXPECT_EQ(c_.IsMarkerLocked(), 0);
  EXPECT_EQ(c_.IsMarkerSplice(1), 1);
  // Analysis commands toggle the active marker's type and release the lock.
  c_.OnCommand(SWP_CMD_LOCK_MARKERS);
  // A is plain after locking. The command makes it a reflectance marker and releases the lock; the
  // same command again makes it plain.
  c_.OnCommand(SWP_CMD_ANALYZE_REFLECTANCE);
  EXPECT_EQ(c_.IsMarkerReflex(1), 1);
  EXPECT_EQ(c_.IsMarkerLocked(), 0);
  c_.OnCommand(SWP_CMD_ANALYZE_REFLECTANCE);
  EXPECT_EQ(c_.IsMarkerReflex(1), 0);
}

TEST_F(SweeplotMenus, CommandsReportTheirOwnTextsInOrder) {
  c_.SetZoomRegion(1000000, 2000000, 0, 30000);
  // SetZoomRegion has already logged its own zoom signal, which is not part of the order being
  // checked.
  log_.clear();
  c_.OnCommand(SWP_CMD_ZOOM_OUT_FULL);
  c_.OnCommand(SWP_CMD_GRID);
  c_.OnCommand(SWP_CMD_DELETE_EVENT);
  EXPECT_EQ(log_.join(QLatin1Char('|')).toStdString(),
            "menu 32769 Zoom out to Full Trace|zoom 0|menu 32770 Grid|menu 32775 Delete Event");
  // The grid is on by default, so one command switches it off.
  EXPECT_EQ(c_.GetGrid(), 0);
}

TEST_F(SweeplotMenus, HorizontalOffsetCommandsKeepLandmarksAndReportTwice) {
  OTDRSetLandmark(trace_.handle, nullptr, 8500000, "after end");
  OTDRSetLandmark(trace_.handle, nullptr, 9000000, "far");
  // The command takes the offset from the active marker, so A is moved first and its 2.5 km become
  // the offset.
  c_.MoveMarker(1, 2500000);
  log_.clear();
  c_.OnCommand(SWP_CMD_SET_HORIZONTAL_OFFSET);
  EXPECT_EQ(OTDRGetHorizontalOffset(trace_.handle), 2500000);
  EXPECT_EQ(log_.join(QLatin1Char('|')).toStdString(), "landmark 0 0|menu 32782 Set Horizontal Offset");
  std::vector<std::pair<int32_t, std::string>> landmarks;
  OtdrEventTableElement e{};
  const int n = OTDRGetEventTableElement(trace_.handle, &e, 0);
  for (int16_t i = 0; i < n; ++i) {
    OTDRGetEventTableElement(trace_.handle, &e, i);
    if (e.Type == OTDR_TYPE_LANDMARK) landmarks.push_back({e.Position, e.Reference});
  }
  // The stored landmark positions must read the same after the offset has changed.
  EXPECT_EQ(landmarks, (std::vector<std::pair<int32_t, std::string>>{{8500000, "after end"}, {9000000, "far"}}));
  log_.clear();
  c_.OnCommand(SWP_CMD_CLEAR_HORIZONTAL_OFFSET);
  EXPECT_EQ(OTDRGetHorizontalOffset(trace_.handle), 0);
  EXPECT_EQ(log_.join(QLatin1Char('|')).toStdString(), "landmark 0 0|menu 32785 Clear Horizontal Offset");
  EXPECT_EQ(D().eventBarCount, 5);
}

TEST_F(SweeplotMenus, ClearVerticalOffsetTouchesOnlyTheCurrentSlot) {
  BuiltTrace other = BuildTrace(false);
  c_.SetOndrixPointer(-1, int32_t(other.handle), QStringLiteral("other"));
  // The call with -1 added a second trace as slot 1 and made it current. Slot 0 gets its offset by
  // number, slot 1 through the member for the current trace, so the command has two different
  // values to tell apart.
  c_.SetVerticalOffsetEx(0, 1500);
  c_.SetVerticalOffset(3000);
  log_.clear();
  c_.OnCommand(SWP_CMD_CLEAR_VERTICAL_OFFSET);
  EXPECT_EQ(c_.GetVerticalOffset(1), 0);
  EXPECT_EQ(c_.GetVerticalOffset(0), 1500);
  EXPECT_EQ(log_.size(), 1);
  CSweeplotCtrl empty;
  int fired = 0;
  QObject::connect(&empty, &CSweeplotCtrl::MenuSelection, [&] { ++fired; });
  empty.OnCommand(SWP_CMD_CLEAR_VERTICAL_OFFSET);
  empty.OnCommand(SWP_CMD_CLEAR_HORIZONTAL_OFFSET);
  // The vertical command does nothing without a trace, while the horizontal one still reports
  // itself.
  EXPECT_EQ(fired, 1) << "only the horizontal one reports without a trace";
  OTDRFreeLib(other.handle);
}

TEST_F(SweeplotMenus, LengthUnitsDialogOkAndCancel) {
  c_.SetLengthUnits(2);
  int checked = -1;
  OnNextDialog([&](QWidget* w) {
    const auto radios = w->findChildren<QRadioButton*>();
    for (int i = 0; i < radios.size(); ++i)
      if (radios[i]->isChecked()) checked = i;
    // The buttons are found by object name: "1004" is the choice that gives unit 1, "1" confirms
    // and "2" cancels.
    w->findChild<QRadioButton*>(QStringLiteral("1004"))->setChecked(true);
    w->findChild<QAbstractButton*>(QStringLiteral("1"))->click();
  });
  c_.OnCommand(SWP_CMD_LENGTH_UNITS);
  // The local variable can be captured by reference because OnCommand returns after the dialog has
  // closed.
  EXPECT_EQ(checked, 2) << "Miles preset";
  EXPECT_EQ(c_.GetLengthUnits(), 1);
  EXPECT_EQ(log_.join(QLatin1Char('|')).toStdString(), "units 1|menu 32790 Length Units...");
  log_.clear();
  OnNextDialog([](QWidget* w) {
    w->findChild<QRadioButton*>(QStringLiteral("1001"))->setChecked(true);
    w->findChild<QAbstractButton*>(QStringLiteral("2"))->click();
  });
  c_.OnCommand(SWP_CMD_LENGTH_UNITS);
  EXPECT_EQ(c_.GetLengthUnits(), 1);
  // Cancelling drops the changed choice and raises no units signal, but the menu command itself is
  // still reported.
  EXPECT_EQ(log_.join(QLatin1Char('|')).toStdString(), "menu 32790 Length Units...");
}

TEST_F(SweeplotMenus, ClipboardGetsAnEightHundredBySixHundredPicture) {
  QImage copied;
  SetClipboardFunction([&](const QImage& img) {
    copied = img;
    return true;
  });
  // The copy is drawn at its own size with the same layout data as the screen, so bounds, margin
  // and the screen picture are compared to show that they were put back.
  const Rect bounds = D().bounds;
  const QImage before = Grab(c_);
  EXPECT_EQ(c_.CopyToClipBoard(), 1);
  EXPECT_EQ(copied.size(), QSize(800, 600));
  EXPECT_EQ(D().bounds, bounds);
  EXPECT_EQ(D().plot.margin, 8);
  EXPECT_EQ(Grab(c_), before) << "the screen picture is unchanged";
  // A busy clipboard: the message, nothing placed, still TRUE and still reported.
  SetClipboardFunction([](const QImage&) { return false; });
  QString message;
  unsigned type = 0;
  SetMessageBoxFunction([&](QWidget*, const QString& text, const QString&, unsigned t) {
    message = text;
    type = t;
    return 1;
  });
  EXPECT_EQ(c_.CopyToClipBoard(), 1);
  EXPECT_EQ(message.toStdString(), "Cannot open the Clipboard.");
  EXPECT_EQ(type, 0x30u);
  log_.clear();
  // The clipboard function still fails at this point, so the report does not depend on the copy
  // having worked.
  c_.OnCommand(SWP_CMD_COPY);
  EXPECT_EQ(log_.join(QLatin1Char('|')).toStdString(), "menu 57634 Copy to Clipboard");
}

TEST_F(SweeplotMenus, HelpOnAHighlightedItemAsksTheHost) {
  std::vector<int32_t> help;
  QObject::connect(&c_, &CSweeplotCtrl::ContextMenuHelp, [&](int32_t id) { help.push_back(id); });
  std::unique_ptr<QMenu> menu(c_.BuildContextMenu(Free()));
  // popup returns at once, unlike exec, so the test can highlight an item and send the key itself.
  menu->popup(QPoint(0, 0));
  QAction* grid = nullptr;
  for (QAction* a : menu->actions())
    if (a->data().toInt() == SWP_CMD_GRID) grid = a;
  menu->setActiveAction(grid);
  QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
  // sendEvent delivers the key before it returns, so the host's answer is already in the list on
  // the next line.
  QApplication::sendEvent(menu.get(), &f1);
  EXPECT_EQ(help, (std::vector<int32_t>{SWP_CMD_GRID}));
  menu->hide();
}
