// Commands sent (or posted) to the running program's main window as WM_COMMAND, the way a
// feature asks the application for what it does itself.
#pragma once
#include <cstdint>

namespace kalviro {

// The answer, 0 without main window.
intptr_t SendMainCommand(uint32_t id);
void PostMainCommand(uint32_t id);

} // namespace kalviro
