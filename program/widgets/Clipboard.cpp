/*
 * Moves UTF-8 text to and from the application's clipboard; a shared flag can make writing fail,
 * while reading ignores it.
 */
#include "widgets/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace kalviro {

bool Clipboard::busy_ = false;

bool Clipboard::SetText(const std::string& text) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (busy_ || !clipboard) return false;
  clipboard->setText(QString::fromStdString(text));
  return true;
}

std::string Clipboard::GetText() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  // No clipboard and no text both give an empty string.
  return clipboard ? clipboard->text().toStdString() : std::string();
}

void Clipboard::SetBusy(bool busy) { busy_ = busy; }

} // namespace kalviro
