/*
 * Connects five commands of the main frame to modal dialogs. The handlers that need an instrument
 * first ask for an open connection, two of them then for a suitable model, and the first test that
 * fails shows its message and ends the command. The terminal and the multifibre test open without
 * these tests.
 */
#include "instrument/remote/RemoteCommands.h"

#include "instrument/remote/KeyboardModeDlg.h"
#include "instrument/remote/MultiFibreTestDlg.h"
#include "instrument/remote/RemoteCommandDlg.h"
#include "instrument/remote/TerminalDlg.h"
#include "instrument/OtdrConnection.h"
#include "base/Prompts.h"
#include "base/CommandIds.h"
#include "services/MainWindow.h"
#include "services/AppServices.h"

namespace kalviro {
namespace {

// The link watchdog stays quiet while the dialog talks to the instrument itself.
template <class Run>
void WithoutLinkCheck(Run run) {
  // The pause lasts as long as this object, so it must be created before run() and covers the
  // whole modal dialog inside it.
  AppServices::LinkCheckPause pause;
  run();
}

void OnTerminal(MainWindow& frame) {
  // No connection is asked for here, because the terminal tries to connect by itself when it
  // opens.
  WithoutLinkCheck([&frame] {
    CTerminalDlg dialog(&frame);
    dialog.DoModal();
  });
}

enum : int { IDS_NOT_CONNECTED = 306, IDS_NOT_SUPPORTED = 309 };

bool Connected() {
  if (g_otdrConnection.IsOpen()) return true;
  MessageBoxId(IDS_NOT_CONNECTED, MB_OK | MB_ICONHAND, 200022);
  return false;
}

bool Supported(bool supported) {
  if (!supported) MessageBoxId(IDS_NOT_SUPPORTED, MB_OK | MB_ICONEXCLAMATION, 200025);
  return supported;
}

void OnRemoteCommand(MainWindow& frame) {
  if (!Connected()) return;
  CRemoteCommandDlg dialog(&frame);
  dialog.DoModal();
}

void OnReclaimSpace(MainWindow& frame) {
  if (!Connected()) return;
  COtdrConnection& c = g_otdrConnection;
  if (!Supported(c.IsTivaOtdr() || c.IsTivaFbl() || c.IsPelorinMF())) return;
  WithoutLinkCheck([&frame] {
    CReclaimSpaceDlg dialog(&frame);
    dialog.DoModal();
  });
}

void OnKeyboardMode(MainWindow& frame) {
  if (!Connected()) return;
  COtdrConnection& c = g_otdrConnection;
  if (!Supported(c.IsTivaOtdr() || c.IsPelorinMF())) return;
  WithoutLinkCheck([&frame] {
    CKeyboardModeDlg dialog(&frame);
    dialog.DoModal();
  });
}

}  // namespace

void RegisterRemoteCommands(MainWindow& frame) {
  // The handlers keep a reference to the frame, so the frame has to outlive them.
  frame.OnCommand(cmd::kTerminal, [&frame] { OnTerminal(frame); });
  frame.OnCommand(cmd::kScpiCommands, [&frame] { OnRemoteCommand(frame); });
  frame.OnCommand(cmd::kFreeSpace, [&frame] { OnReclaimSpace(frame); });
  frame.OnCommand(cmd::kKeyboardMode, [&frame] { OnKeyboardMode(frame); });
  frame.OnCommand(cmd::kMultiFibreTest, [&frame] {
    CMultiFibreTestDlg dialog(&frame);
    dialog.DoModal();
  });
}

}  // namespace kalviro
