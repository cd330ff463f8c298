// The main frame's commands of the project dialogs: filters and the filter bar, the
// new-project wizard, project information, preferences, help and About.
#pragma once

namespace kalviro {

class CMainFrame;
class COtdrApp;

void RegisterProjectDialogCommands(CMainFrame& frame, COtdrApp* app);
// Lays the filter bar's controls over the frame's filter tool bar (after the bars exist).
bool CreateFilterToolBar(CMainFrame& frame);

} // namespace kalviro
