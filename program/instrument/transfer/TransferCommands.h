// The main frame's file-copy commands: "Copiar arquivos..." (the file transfer dialog, only
// with an open connection) and the tool bar's copy to and from the device.
#pragma once

namespace kalviro {

class MainWindow;

void RegisterTransferCommands(MainWindow& frame);

void OnCopyFiles();
void OnDeviceFileCopy();

}  // namespace kalviro
