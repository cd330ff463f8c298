#include "RemoteCommands.h"

#include "TerminalDlg.h"
#include "shell/windows/CommandIds.h"
#include "shell/windows/MainFrame.h"
#include "shell/windows/OtdrApp.h"

namespace kalviro {
namespace {

// The link watchdog stays quiet while the dialog talks to the instrument itself.
template <class Run>
void WithoutLinkCheck(Run run) {
  COtdrApp* app = COtdrApp::Get();
  if (app) app->SuspendLinkCheck();
  run();
  if ((app = COtdrApp::Get())) app->ResumeLinkCheck();
}

void OnTerminal(CMainFrame& frame) {
  WithoutLinkCheck([&frame] {
    CTerminalDlg dialog(&frame);
    dialog.DoModal();
  });
}

}  // namespace

void RegisterRemoteCommands(CMainFrame& frame) {
  frame.OnCommand(cmd::kTerminal, [&frame] { OnTerminal(frame); });
}

}  // namespace kalviro
