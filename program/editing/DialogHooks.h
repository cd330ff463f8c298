// Hands the adjustment dialogs to the document's analysis commands, which open them.
#pragma once

namespace kalviro {

void InstallAdjustmentDialogs();

} // namespace kalviro
