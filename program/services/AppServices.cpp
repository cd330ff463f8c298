/*
 * Registers the application object for Get() and as the AppContext hooks, and passes the busy
 * state to the main window.
 */
#include "services/AppServices.h"

#include "services/MainWindow.h"

namespace kalviro {
namespace {

AppServices* g_app = nullptr;

} // namespace

AppServices::AppServices() {
  g_app = this;
  AppContext::Get().hooks = this;
  m_bReport.fill(true);
  m_lfApp.lfHeight = -1638;
}

AppServices::~AppServices() {
  // Clears only its own registration, so an object registered later stays.
  if (AppContext::Get().hooks == this) AppContext::Get().hooks = nullptr;
  if (g_app == this) g_app = nullptr;
}

AppServices* AppServices::Get() { return g_app; }

void AppServices::SetCommBusy(bool busy) {
  m_bCommBusy = busy;
  // With a modal settings dialog the window is told false, though m_bCommBusy keeps the real
  // state.
  if (m_pMainWnd) m_pMainWnd->SetBusy(busy && !m_bModalSettingsDlg);
}

} // namespace kalviro
