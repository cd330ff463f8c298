// The main window as the feature folders see it: its status bar and tool bars, the
// communication-busy lock, the input lock of the instrument configuration and whether it is
// closing. The application's main frame builds the menus and bars and carries the commands.
#pragma once
#include <cstdint>

#include <QString>

#include "otdr/ui/busy.h"
#include "otdr/ui/frames.h"

class QToolBar;

namespace kalviro {

class MainWindow : public otdr::ui::MainFrame {
  Q_OBJECT
 public:
  // app: the last target of the command route.
  explicit MainWindow(otdr::ui::CommandTarget* app);
  ~MainWindow() override;

  bool IsClosing() const { return closing_; }
  bool IsQuiet() const { return quietDisconnect_; }
  // While set, disconnecting asks nothing and shows no message.
  void SetQuiet(bool quiet) { quietDisconnect_ = quiet; }

  // The input lock of the instrument configuration: only allowed gets input (null: none).
  void LockInput(QWidget* allowed);
  void UnlockInput();
  bool IsInputLocked() const { return inputLock_.IsLocked(); }
  // The communication-busy state: wait cursor and no input to this window; the window is
  // never disabled and the instrument dialogs stay usable.
  void SetBusy(bool busy);
  bool IsBusy() const { return busyLock_.IsBusy(); }

  QToolBar* MainToolBar() const { return toolBar_; }
  QToolBar* ProcessBar() const { return processBar_; }
  QToolBar* FilterBar() const { return filterBar_; }
  QToolBar* ControlBar(uint32_t id) const;
  void ShowControlBar(uint32_t id, bool show);

  // The status-bar prompt of a command or a filter-bar control.
  static QString MessageString(uint32_t id);

 protected:
  bool closing_ = false;
  bool quietDisconnect_ = false;
  QToolBar* toolBar_ = nullptr;
  QToolBar* processBar_ = nullptr;
  QToolBar* filterBar_ = nullptr;

 private:
  otdr::ui::InputLock inputLock_;
  otdr::ui::BusyLock busyLock_;
};

} // namespace kalviro
