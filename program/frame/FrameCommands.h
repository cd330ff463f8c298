// The main frame's view commands (only the current trace, removing traces from the views or
// the project), the duplicate search, the selection bar item, the two-way average and
// subtraction wizards with the commands they post, and printing: print, print preview and
// print several.
#pragma once

namespace kalviro {

class CMainFrame;
class COtdrApp;

void RegisterFrameCommands(CMainFrame& frame, COtdrApp& app);

// Command 33204: the duplicate search on the active project; true when duplicates were found
// (the table view then shows its duplicate files page).
bool FindDuplicatesCommand(COtdrApp& app);
// Command 33132: the current trace leaves its project; false when the save was cancelled
// or there is no current trace.
bool RemoveCurrentFromProject(COtdrApp& app);

} // namespace kalviro
