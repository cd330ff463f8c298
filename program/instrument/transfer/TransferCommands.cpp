#include "instrument/transfer/TransferCommands.h"

#include "instrument/transfer/DeviceFileCopyDlg.h"
#include "instrument/transfer/FileTransferDlg.h"
#include "instrument/OtdrConnection.h"
#include "otdr/ui/commands.h"
#include "base/Prompts.h"
#include "base/CommandIds.h"
#include "app/MainFrame.h"
#include "app/OtdrApp.h"

namespace kalviro {

namespace {
constexpr int IDS_NO_CONNECTION = 306;
}

void OnCopyFiles() {
  if (!g_otdrConnection.IsOpen()) {
    MessageBoxId(IDS_NO_CONNECTION, MB_OK | MB_ICONHAND, 200022);
    return;
  }
  COtdrApp* app = COtdrApp::Get();
  CMainFrame* frame = app ? app->m_pMainWnd : nullptr;
  if (app) app->m_bCommBusy = true;
  {
    COtdrApp::LinkCheckPause pause;
    CFileTransferDlg dialog(frame);
    dialog.DoModal();
  }
  if (app) app->m_bCommBusy = false;
}

void OnDeviceFileCopy() {
  // Its worker thread is the line's only user: the watchdog's *OPC? must not come between.
  COtdrApp::LinkCheckPause pause;
  CDeviceFileCopyDlg dialog(nullptr);
  dialog.DoModal();
}

void RegisterTransferCommands(CMainFrame& frame) {
  using otdr::ui::CmdUI;
  frame.OnCommand(cmd::kCopyFiles, [] { OnCopyFiles(); });
  frame.OnUpdate(cmd::kCopyFiles, [](CmdUI& ui) {
    COtdrApp* app = COtdrApp::Get();
    ui.Enable(g_otdrConnection.IsOpen() && !(app && app->m_bCommBusy));
  });
  frame.OnCommand(cmd::kDeviceFileCopy, [] { OnDeviceFileCopy(); });
}

}  // namespace kalviro
