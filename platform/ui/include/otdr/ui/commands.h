#pragma once
// Command ids, command targets with their handler maps, and the routing of a command through
// the targets of the active window (view, document, child frame, main frame, application).
//
// Update rule: the first target on the route with an update handler for the id decides the
// state; without any update handler the command is enabled when some target on the route has
// a handler for it and greyed when none has.

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

class QAction;
class QMenu;
class QTimer;
class QWidget;

namespace otdr::ui {

// The state an update handler sets for one command.
class CmdUI {
 public:
  explicit CmdUI(uint32_t id) : id_(id) {}
  uint32_t id() const { return id_; }
  void Enable(bool on = true) { enabled_ = on; }
  void SetCheck(int check = 1) { checked_ = check; }
  void SetText(const QString& text) { text_ = text; }

  bool enabled() const { return enabled_; }
  int checked() const { return checked_; }
  const std::optional<QString>& text() const { return text_; }

 private:
  uint32_t id_;
  bool enabled_ = true;
  int checked_ = 0;
  std::optional<QString> text_;
};

using CommandHandler = std::function<void(uint32_t id)>;
using UpdateHandler = std::function<void(CmdUI&)>;

// Anything that can handle commands: its message map.
class CommandTarget {
 public:
  virtual ~CommandTarget() = default;

  // Handler of one id or of the ids first..last. A later entry for the same id replaces.
  void OnCommand(uint32_t id, std::function<void()> handler);
  void OnCommandRange(uint32_t first, uint32_t last, CommandHandler handler);
  void OnUpdate(uint32_t id, UpdateHandler handler);
  void OnUpdateRange(uint32_t first, uint32_t last, UpdateHandler handler);

  // Runs this target's handler of id; false when it has none.
  virtual bool DoCommand(uint32_t id);
  // Runs this target's update handler of id; false when it has none.
  virtual bool DoUpdate(CmdUI& ui);
  bool HasCommand(uint32_t id) const;

 private:
  template <class H>
  struct Entry {
    uint32_t first, last;
    H handler;
  };
  // Searched from the end, so a later entry wins.
  template <class H>
  static const H* Find(const std::vector<Entry<H>>& entries, uint32_t id) {
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
      if (id >= it->first && id <= it->last) return &it->handler;
    return nullptr;
  }
  std::vector<Entry<CommandHandler>> commands_;
  std::vector<Entry<UpdateHandler>> updates_;
};

// The route of a command: the targets asked in order.
class CommandRouter {
 public:
  using Route = std::function<std::vector<CommandTarget*>()>;
  void SetRoute(Route route) { route_ = std::move(route); }

  // The state of id after the update rule.
  CmdUI Update(uint32_t id) const;
  // Runs the first handler on the route; false when none handles id. With checkEnabled a
  // command whose update rule greys it is not run (as for WM_COMMAND from menus, keys and
  // other windows).
  bool Execute(uint32_t id, bool checkEnabled = true) const;

 private:
  Route route_;
};

// One QAction per command id; triggering it routes the command. Menus update their items when
// they open; tool-bar actions are updated when the program is idle (after each command and
// on a short period).
class CommandActions : public QObject {
  Q_OBJECT
 public:
  explicit CommandActions(CommandRouter* router, QObject* parent = nullptr);

  // The action of id, created on first use with the text (may carry "\t<shortcut>").
  QAction* Action(uint32_t id, const QString& text = QString(), bool checkable = false);
  QAction* Find(uint32_t id) const;
  static uint32_t IdOf(const QAction* action);  // 0 for an action without a command id

  // Runs the update rule for every item of the menu, sub-menus when they open.
  void AttachMenu(QMenu* menu);
  // The tool bars (or any widget holding actions) updated on idle.
  void AttachIdleWidget(QWidget* widget);
  void UpdateActions(const QList<QAction*>& actions);
  void UpdateIdleWidgets();
  // Period of the idle update, in ms; 0 stops the timer (tests call UpdateIdleWidgets).
  void SetIdlePeriod(int ms);

 private:
  void Apply(QAction* action);
  CommandRouter* router_;
  std::map<uint32_t, QAction*> actions_;
  std::vector<QWidget*> idleWidgets_;
  QTimer* idleTimer_;
};

}  // namespace otdr::ui
