// The main frame's view commands (only the current trace, removing traces from the views or
// the project), the duplicate search, the selection bar item, the two-way average and
// subtraction wizards with the commands they post, and printing: print, print preview and
// print several, and scanning every trace again.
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
// Command 33194: every trace of the active project's A and B locations is scanned again with
// the thresholds chosen in the scan thresholds dialog. Answers the number of traces scanned,
// -1 when nothing was done (no project, an empty one, or the dialog not answered with scan).
int ScanAllTraces(COtdrApp& app);

} // namespace kalviro
