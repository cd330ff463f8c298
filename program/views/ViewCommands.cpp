#include "ViewCommands.h"

#include "TraceBrowse.h"
#include "otdr/ui/commands.h"
#include "shell/windows/CommandIds.h"

namespace kalviro {

void RegisterViewCommands(otdr::ui::CommandTarget& mainFrame) {
  mainFrame.OnCommand(cmd::kTraceBrowser, [] { StartTraceBrowser(); });
}

} // namespace kalviro
