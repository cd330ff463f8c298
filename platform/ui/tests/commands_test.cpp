/*
 * Registers handlers on five command targets and checks which of them a router picks for running
 * and for updating a command. Handlers are lambdas that write to locals of the test, so the result
 * of a routed call can be read straight after it. The first three tests use the router alone; the
 * last two put Qt actions on top, where triggering an action runs its command and opening a menu
 * or an idle pass refreshes its state.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QToolBar>

#include "otdr/ui/commands.h"
#include "qt_app.h"

using namespace otdr::ui;

namespace {

// The route is fixed as view, doc, child, main, app. The lambda captures this, so an instance must
// stay where it was built: a copy's router would still point at the first object's targets.
struct Targets {
  CommandTarget view, doc, child, main, app;
  CommandRouter router;
  Targets() {
    router.SetRoute([this] { return std::vector<CommandTarget*>{&view, &doc, &child, &main, &app}; });
  }
};

}  // namespace

TEST(ui_Commands, FirstTargetOnTheRouteRunsTheCommand) {
  Targets t;
  std::string ran;
  // Registered from the far end of the route inwards, so the outcome depends on route position and
  // not on registration order. Appending with += would also expose a second handler running.
  t.app.OnCommand(100, [&] { ran += "app"; });
  t.main.OnCommand(100, [&] { ran += "main"; });
  t.doc.OnCommand(100, [&] { ran += "doc"; });
  EXPECT_TRUE(t.router.Execute(100));
  EXPECT_EQ(ran, "doc");
  t.app.OnCommand(101, [&] { ran = "app101"; });
  EXPECT_TRUE(t.router.Execute(101));
  EXPECT_EQ(ran, "app101");
  EXPECT_FALSE(t.router.Execute(102));
}

TEST(ui_Commands, UpdateRule) {
  Targets t;
  t.app.OnCommand(1, [] {});
  // Handler without update handler: enabled.
  EXPECT_TRUE(t.router.Update(1).enabled());
  // No handler anywhere: greyed.
  EXPECT_FALSE(t.router.Update(2).enabled());
  // The first update handler on the route decides, even when the handler sits elsewhere.
  t.main.OnUpdate(1, [](CmdUI& ui) { ui.Enable(true); });
  // child comes before main on the route, so its Enable(false) beats main's Enable(true), although
  // the command handler itself sits in app.
  t.child.OnUpdate(1, [](CmdUI& ui) {
    ui.Enable(false);
    ui.SetCheck(1);
  });
  CmdUI ui = t.router.Update(1);
  EXPECT_FALSE(ui.enabled());
  EXPECT_EQ(ui.checked(), 1);
  // A greyed command is not run from a menu, a key or a message.
  bool ran = false;
  t.app.OnCommand(1, [&] { ran = true; });
  EXPECT_FALSE(t.router.Execute(1));
  EXPECT_FALSE(ran);
  // With checkEnabled false the update handlers have no say, so the greyed command runs. The
  // handler that runs is the second one app registered for id 1.
  EXPECT_TRUE(t.router.Execute(1, /*checkEnabled=*/false));
  EXPECT_TRUE(ran);
}

TEST(ui_Commands, RangesAndLaterEntriesWin) {
  Targets t;
  uint32_t got = 0;
  // Both ends belong to the range: 33118 runs below, 33119 finds nothing.
  t.app.OnCommandRange(33110, 33118, [&](uint32_t id) { got = id; });
  EXPECT_TRUE(t.router.Execute(33114));
  EXPECT_EQ(got, 33114u);
  t.app.OnCommand(33114, [&] { got = 1; });
  t.router.Execute(33114);
  EXPECT_EQ(got, 1u);
  // The single entry for 33114 hides the range for that id only; 33118 still reaches the range
  // handler.
  t.router.Execute(33118);
  EXPECT_EQ(got, 33118u);
  EXPECT_FALSE(t.router.Execute(33119));
}

TEST(ui_Commands, MenusUpdateWhenTheyOpenToolBarsOnIdle) {
  TestApp();
  Targets t;
  bool on = false;
  t.main.OnCommand(7, [] {});
  t.main.OnUpdate(7, [&](CmdUI& ui) {
    ui.Enable(on);
    ui.SetCheck(on ? 1 : 0);
    ui.SetText(on ? "On" : "Off");
  });
  CommandActions actions(&t.router);
  actions.SetIdlePeriod(0);
  // The text after the tab becomes the action's shortcut.
  QAction* a = actions.Action(7, "Seven\tCtrl+E");
  EXPECT_EQ(a->shortcut(), QKeySequence("Ctrl+E"));
  QAction* other = actions.Action(8, "Eight");  // nobody handles 8

  QMenu menu;
  menu.addAction(a);
  menu.addAction(other);
  actions.AttachMenu(&menu);
  QToolBar bar;
  bar.addAction(a);
  bar.show();
  actions.AttachIdleWidget(&bar);

  on = true;
  // Emitting the signal by hand stands for opening the menu, so no popup has to appear. The update
  // handler reads on by reference and sees the value set just above.
  emit menu.aboutToShow();
  EXPECT_TRUE(a->isEnabled());
  EXPECT_TRUE(a->isChecked());
  EXPECT_EQ(a->text(), "On");
  EXPECT_FALSE(other->isEnabled());

  on = false;
  // The same action is now refreshed through the tool bar, without the menu being opened again.
  actions.UpdateIdleWidgets();
  EXPECT_FALSE(a->isEnabled());
  EXPECT_FALSE(a->isChecked());
}

TEST(ui_Commands, TriggeringAnActionRoutesItsCommand) {
  TestApp();
  Targets t;
  int runs = 0;
  t.view.OnCommand(9, [&] { ++runs; });
  CommandActions actions(&t.router);
  actions.Action(9, "Nine")->trigger();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(CommandActions::IdOf(actions.Find(9)), 9u);
  // Find looks up existing actions and creates none, so an id never passed to Action gives null.
  EXPECT_EQ(actions.Find(10), nullptr);
}
