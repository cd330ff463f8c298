// The main window: the MDI frame with its menu, three tool bars and status bar, closing,
// dropped files, the file handed over by a second copy, the communication-busy lock and the
// input lock of the instrument configuration.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <QIcon>
#include <QStringList>

#include "otdr/ui/busy.h"
#include "otdr/ui/frames.h"

class QToolBar;
class QMenu;

namespace kalviro {

class COtdrApp;

// What a drop holds, after the folders were taken out.
struct DroppedFiles {
  std::vector<std::string> paths;  // recognised, in drop order
  int projects = 0;                // ".prv" files among them
  bool traces = false;             // ".sor" or ".trc" files among them
  std::string unrecognised;        // "\t<path>\n" for every other file
};
// Sorts the dropped names: folders and unreadable names are skipped, empty ones dropped, the
// extension compared without regard to case.
DroppedFiles ClassifyDroppedFiles(const std::vector<std::string>& names);

// The program's icon.
QIcon AppIcon();

class CMainFrame : public otdr::ui::MainFrame {
  Q_OBJECT
 public:
  explicit CMainFrame(COtdrApp* app);
  ~CMainFrame() override;

  // Builds the bars and menus; false when a required bar could not be made.
  bool Create();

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

  // Opens the dropped files as the frame's drop handler does.
  void OnDropFiles(const std::vector<std::string>& names);

  QToolBar* MainToolBar() const { return toolBar_; }
  QToolBar* ProcessBar() const { return processBar_; }
  QToolBar* FilterBar() const { return filterBar_; }
  QToolBar* ControlBar(uint32_t id) const;
  void ShowControlBar(uint32_t id, bool show);

  // Saves the bar layout under "Toolbars\ToolbarState"; restores it when every bar it names
  // exists.
  void SaveBarState();
  bool CheckBarState();

  // The status-bar prompt of a command or a filter-bar control.
  static QString MessageString(uint32_t id);

 protected:
  intptr_t OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;
  QString AdjustCaption(const QString& caption) const override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  QMenu* createPopupMenu() override;

 private:
  void BuildMenus();
  void BuildToolBars();
  void RegisterCommands();
  bool OnCopyData(const otdr::ui::CopyData& data);

  COtdrApp* app_;
  bool closing_ = false;
  bool quietDisconnect_ = false;
  otdr::ui::InputLock inputLock_;
  otdr::ui::BusyLock busyLock_;
  QToolBar* toolBar_ = nullptr;
  QToolBar* processBar_ = nullptr;
  QToolBar* filterBar_ = nullptr;
};

} // namespace kalviro
