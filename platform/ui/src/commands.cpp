/*
 * Routes commands by id to the targets that handle them and keeps menu and toolbar actions in
 * step. Each target maps ids to command and update handlers; the router walks the current route
 * and the first target that answers wins. The actions object creates one action per id, runs its
 * command through the router when triggered, and refreshes its state when a menu opens, on a
 * timer, and after a command.
 */
#include "otdr/ui/commands.h"

#include <QAction>
#include <QMenu>
#include <QTimer>
#include <QWidget>

namespace otdr::ui {

void CommandTarget::OnCommand(uint32_t id, std::function<void()> handler) {
  // A single id is stored as a range with equal ends, so one lookup serves both forms; the wrapper
  // drops the id argument.
  commands_.push_back({id, id, [h = std::move(handler)](uint32_t) { h(); }});
}

void CommandTarget::OnCommandRange(uint32_t first, uint32_t last, CommandHandler handler) {
  commands_.push_back({first, last, std::move(handler)});
}

void CommandTarget::OnUpdate(uint32_t id, UpdateHandler handler) {
  updates_.push_back({id, id, std::move(handler)});
}

void CommandTarget::OnUpdateRange(uint32_t first, uint32_t last, UpdateHandler handler) {
  updates_.push_back({first, last, std::move(handler)});
}

bool CommandTarget::DoCommand(uint32_t id) {
  const CommandHandler* h = Find(commands_, id);
  if (!h) return false;
  // A copy: the handler may change this target's map.
  CommandHandler run = *h;
  run(id);
  return true;
}

bool CommandTarget::DoUpdate(CmdUI& ui) {
  const UpdateHandler* h = Find(updates_, ui.id());
  if (!h) return false;
  // Copied for the same reason as in DoCommand.
  UpdateHandler run = *h;
  run(ui);
  return true;
}

bool CommandTarget::HasCommand(uint32_t id) const { return Find(commands_, id) != nullptr; }

CmdUI CommandRouter::Update(uint32_t id) const {
  CmdUI ui(id);
  std::vector<CommandTarget*> route = route_ ? route_() : std::vector<CommandTarget*>{};
  for (CommandTarget* t : route)
    if (t && t->DoUpdate(ui)) return ui;
  // Without an update handler on the route, the command is enabled exactly when some target can
  // run it.
  bool handled = false;
  for (CommandTarget* t : route)
    if (t && t->HasCommand(id)) handled = true;
  ui.Enable(handled);
  return ui;
}

bool CommandRouter::Execute(uint32_t id, bool checkEnabled) const {
  if (checkEnabled && !Update(id).enabled()) return false;
  // The route is fetched anew because the update handler just run may have changed it.
  std::vector<CommandTarget*> route = route_ ? route_() : std::vector<CommandTarget*>{};
  for (CommandTarget* t : route)
    if (t && t->DoCommand(id)) return true;
  return false;
}

namespace {
constexpr const char* kIdProperty = "otdrCommandId";
}

CommandActions::CommandActions(CommandRouter* router, QObject* parent)
    : QObject(parent), router_(router), idleTimer_(new QTimer(this)) {
  connect(idleTimer_, &QTimer::timeout, this, &CommandActions::UpdateIdleWidgets);
  idleTimer_->start(250);
}

QAction* CommandActions::Action(uint32_t id, const QString& text, bool checkable) {
  // An id has one action: a repeated call returns the first and ignores the new text and checkable
  // flag.
  if (QAction* a = Find(id)) return a;
  auto* a = new QAction(this);
  a->setProperty(kIdProperty, QVariant::fromValue<uint>(id));
  QString label = text;
  // Text after a tab becomes the shortcut: "Open\tCtrl+O" gives the label "Open" and the shortcut
  // Ctrl+O.
  int tab = label.indexOf('\t');
  if (tab >= 0) {
    a->setShortcut(QKeySequence(label.mid(tab + 1)));
    label.truncate(tab);
  }
  a->setText(label);
  a->setCheckable(checkable);
  connect(a, &QAction::triggered, this, [this, id] {
    router_->Execute(id);
    // The idle pass after a command, as the frame's OnIdle would.
    QTimer::singleShot(0, this, &CommandActions::UpdateIdleWidgets);
  });
  actions_[id] = a;
  return a;
}

QAction* CommandActions::Find(uint32_t id) const {
  auto it = actions_.find(id);
  return it == actions_.end() ? nullptr : it->second;
}

uint32_t CommandActions::IdOf(const QAction* action) {
  if (!action) return 0;
  QVariant v = action->property(kIdProperty);
  return v.isValid() ? v.toUInt() : 0;
}

void CommandActions::AttachMenu(QMenu* menu) {
  // The items are read at each opening, so those added after attaching are updated too.
  connect(menu, &QMenu::aboutToShow, this, [this, menu] { UpdateActions(menu->actions()); });
}

void CommandActions::AttachIdleWidget(QWidget* widget) {
  idleWidgets_.push_back(widget);
  // The list holds plain pointers, so a widget must leave it when destroyed or the next idle pass
  // would use a dangling one.
  connect(widget, &QObject::destroyed, this, [this, widget] {
    std::erase(idleWidgets_, widget);
  });
}

void CommandActions::UpdateActions(const QList<QAction*>& actions) {
  // Separators and actions made elsewhere carry no id and are left alone; id 0 counts as none.
  for (QAction* a : actions)
    if (IdOf(a)) Apply(a);
}

void CommandActions::UpdateIdleWidgets() {
  for (QWidget* w : idleWidgets_)
    if (w->isVisible()) UpdateActions(w->actions());
}

// Zero or less stops the periodic pass; the one after each command still runs.
void CommandActions::SetIdlePeriod(int ms) {
  if (ms <= 0)
    idleTimer_->stop();
  else
    idleTimer_->start(ms);
}

void CommandActions::Apply(QAction* action) {
  CmdUI ui = router_->Update(IdOf(action));
  action->setEnabled(ui.enabled());
  // A first check mark makes a plain action checkable, and it stays so, which lets a later pass
  // clear the mark. setChecked does not emit triggered, so no command runs.
  if (action->isCheckable() || ui.checked()) {
    action->setCheckable(true);
    action->setChecked(ui.checked() != 0);
  }
  if (ui.text()) {
    QString label = *ui.text();
    int tab = label.indexOf('\t');
    // Only the label changes; the shortcut set at creation stays.
    if (tab >= 0) label.truncate(tab);
    action->setText(label);
  }
}

}  // namespace otdr::ui
