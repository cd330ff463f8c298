/*
 * Places a dialog over the main window and converts text between Qt strings and the instrument's
 * Windows-1252 bytes, going through UTF-8 both ways.
 */
#include "instrument/remote/RemoteUi.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "base/Cp1252.h"
#include "services/MainWindow.h"
#include "services/AppServices.h"

namespace kalviro {

void CenterDialog(QWidget* dialog) {
  if (!dialog) return;
  const AppServices* app = AppServices::Get();
  const QWidget* owner = app ? app->m_pMainWnd : nullptr;
  QRect area;
  if (owner && owner->isVisible()) area = owner->frameGeometry();
  else if (QScreen* s = QGuiApplication::primaryScreen()) area = s->availableGeometry();
  // The size must be settled before the move, which subtracts half of it: a 400 wide dialog starts
  // 200 left of the centre.
  dialog->adjustSize();
  if (area.isValid()) dialog->move(area.center() - QPoint(dialog->width() / 2, dialog->height() / 2));
}

QString FromInstrument(std::string_view bytes) { return QString::fromStdString(Cp1252ToUtf8(bytes)); }

std::string ToInstrument(const QString& text) { return Utf8ToCp1252(text.toStdString()); }

bool HasLineEnd(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

}  // namespace kalviro
