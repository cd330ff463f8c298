/*
 * Binds the main frame's trace browser command to the function that starts the browser.
 */
#include "views/ViewCommands.h"

#include "views/TraceBrowse.h"
#include "otdr/ui/commands.h"
#include "base/CommandIds.h"

namespace kalviro {

void RegisterViewCommands(otdr::ui::CommandTarget& mainFrame) {
  mainFrame.OnCommand(cmd::kTraceBrowser, [] { StartTraceBrowser(); });
}

} // namespace kalviro
