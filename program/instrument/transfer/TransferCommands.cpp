#include "instrument/transfer/TransferCommands.h"

#include "instrument/transfer/DeviceFileCopyDlg.h"
#include "instrument/transfer/FileTransferDlg.h"
#include "instrument/OtdrConnection.h"
#include "otdr/ui/commands.h"
#include "base/Prompts.h"
#include "base/CommandIds.h"
#include "services/MainWindow.h"
#include "services/AppServices.h"

namespace kalviro {

namespace {
constexpr int IDS_NO_CONNECTION = 306;
}

void OnCopyFiles() {
  if (!g_otdrConnection.IsOpen()) {
    MessageBoxId(IDS_NO_CONNECTION, MB_OK | MB_ICONHAND, 200022);
    return;
  }
  AppServices* app = AppServices::Get();
  MainWindow* frame = app ? app->m_pMainWnd : nullptr;
  if (app) app->m_bCommBusy = true;
  {
    AppServices::LinkCheckPause pause;
    CFileTransferDlg dialog(frame);
    dialog.DoModal();
  }
  if (app) app->m_bCommBusy = false;
}

void OnDeviceFileCopy() {
  // Its worker thread is the line's only user: the watchdog's *OPC? must not come between.
  AppServices::LinkCheckPause pause;
  CDeviceFileCopyDlg dialog(nullptr);
  dialog.DoModal();
}

void RegisterTransferCommands(MainWindow& frame) {
  // The update handlers sit with those of the other instrument commands.
  frame.OnCommand(cmd::kCopyFiles, [] { OnCopyFiles(); });
  frame.OnCommand(cmd::kDeviceFileCopy, [] { OnDeviceFileCopy(); });
}

}  // namespace kalviro
