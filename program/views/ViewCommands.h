// The commands of the views that the main frame offers: the trace browser.
#pragma once

namespace otdr::ui {
class CommandTarget;
}

namespace kalviro {

// Registers the views' commands on the main frame.
void RegisterViewCommands(otdr::ui::CommandTarget& mainFrame);

} // namespace kalviro
