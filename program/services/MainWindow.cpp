/*
 * Carries commands from the features to the main window and controls that window's locks, bars and
 * prompts. The two command functions find the window through AppServices, so they do nothing until
 * it is registered there. The lock calls go to two separate objects, which lets the input lock and
 * the busy state change independently.
 */
#include "services/MainWindow.h"
#include "services/MainCommands.h"

#include <QStatusBar>
#include <QToolBar>

#include "base/CommandIds.h"
#include "base/StringTable.h"
#include "services/AppServices.h"

namespace kalviro {

intptr_t SendMainCommand(uint32_t id) {
  AppServices* app = AppServices::Get();
  if (!app || !app->m_pMainWnd) return 0;
  return otdr::ui::SendMessage(app->m_pMainWnd->hwnd(), otdr::ui::WM_COMMAND, id, 0);
}

void PostMainCommand(uint32_t id) {
  AppServices* app = AppServices::Get();
  if (app && app->m_pMainWnd) otdr::ui::PostMessage(app->m_pMainWnd->hwnd(), otdr::ui::WM_COMMAND, id, 0);
}

MainWindow::MainWindow(otdr::ui::CommandTarget* app) : otdr::ui::MainFrame(app), busyLock_(this) {}

MainWindow::~MainWindow() = default;

void MainWindow::LockInput(QWidget* allowed) { inputLock_.Lock(allowed); }
void MainWindow::UnlockInput() { inputLock_.Unlock(); }
void MainWindow::SetBusy(bool busy) { busyLock_.SetBusy(busy); }

QToolBar* MainWindow::ControlBar(uint32_t id) const {
  switch (id) {
    case cmd::kViewToolBar: return toolBar_;
    case cmd::kViewProcessBar: return processBar_;
    case cmd::kViewFilterBar: return filterBar_;
    default: return nullptr;
  }
}

// The status bar is not a QToolBar, so ControlBar does not know it. An unknown id or a bar not yet
// set is ignored.
void MainWindow::ShowControlBar(uint32_t id, bool show) {
  if (id == cmd::kViewStatusBar) {
    statusBar()->setVisible(show);
  } else if (QToolBar* bar = ControlBar(id)) {
    bar->setVisible(show);
  }
}

QString MainWindow::MessageString(uint32_t id) {
  switch (id) {
    case 117: return QString::fromStdString(LoadStr(33075));
    case 118: return QString::fromStdString(LoadStr(33076));
    case 119: return QString::fromStdString(LoadStr(922));
    // These ids get an empty prompt on purpose of the switch; falling through would look up a
    // string under the same number.
    case 120:
    case 121:
    case 124:
    case 125: return QString();
    default: break;
  }
  // The framework's prompt: the first line of the command's string.
  const std::string text = LoadStr(static_cast<int>(id));
  // Without a line break find gives npos and the whole text is kept; "Open\nOpen file" gives
  // "Open".
  return QString::fromStdString(text.substr(0, text.find('\n')));
}

} // namespace kalviro
