// What the terminal and the utility dialogs share: centring on the main window and the
// Windows-1252 text of the instrument at the Qt boundary.
#pragma once
#include <QString>

#include <string>
#include <string_view>

class QWidget;

namespace kalviro {

// Centres the dialog on the main window, or on the screen without one.
void CenterDialog(QWidget* dialog);

// Instrument bytes (Windows-1252) for a control, and back.
QString FromInstrument(std::string_view bytes);
std::string ToInstrument(const QString& text);

// A line the user typed may not carry a line end: it would split into commands nobody saw.
bool HasLineEnd(std::string_view text);

}  // namespace kalviro
