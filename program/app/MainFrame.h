// The main window: the MDI frame with its menu, three tool bars and status bar, closing,
// dropped files and the file handed over by a second copy.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <QStringList>

#include "services/MainWindow.h"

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

class CMainFrame : public MainWindow {
  Q_OBJECT
 public:
  explicit CMainFrame(COtdrApp* app);
  ~CMainFrame() override;

  // Builds the bars and menus; false when a required bar could not be made.
  bool Create();

  // Opens the dropped files as the frame's drop handler does.
  void OnDropFiles(const std::vector<std::string>& names);

  // Saves the bar layout under "Toolbars\ToolbarState"; restores it when every bar it names
  // exists.
  void SaveBarState();
  bool CheckBarState();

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
};

} // namespace kalviro
