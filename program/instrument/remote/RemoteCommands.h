// The main frame's commands of the terminal and the instrument utilities: the terminal, the
// remote command and reclaim-space dialogs, the keyboard mode and the multifibre test file.
#pragma once

namespace kalviro {

class MainWindow;

void RegisterRemoteCommands(MainWindow& frame);

}  // namespace kalviro
