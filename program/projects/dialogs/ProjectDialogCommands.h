// The main frame's commands of the project dialogs: filters and the filter bar, the
// new-project wizard, project information, preferences, help and About.
#pragma once

namespace kalviro {

class MainWindow;
class AppServices;

void RegisterProjectDialogCommands(MainWindow& frame, AppServices* app);
// Lays the filter bar's controls over the frame's filter tool bar (after the bars exist).
bool CreateFilterToolBar(MainWindow& frame);

} // namespace kalviro
