// The program's icon, drawn: a trace on a dark tile.
#pragma once
#include <QIcon>

namespace kalviro {

QIcon AppIcon();

} // namespace kalviro
