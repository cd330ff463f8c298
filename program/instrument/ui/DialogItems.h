// Small helpers of the instrument dialogs: every control carries its resource id as its
// object name, so handlers and tests reach it by that id.
#pragma once
#include <QComboBox>
#include <QString>
#include <QWidget>

#include <string>

namespace kalviro {

template <class T = QWidget>
T* DlgItem(const QWidget* dialog, int id) {
  return dialog ? dialog->findChild<T*>(QString::number(id)) : nullptr;
}

// Gives a control its id and returns it.
template <class T>
T* WithId(T* control, int id) {
  control->setObjectName(QString::number(id));
  return control;
}

inline QString Qs(const std::string& text) { return QString::fromStdString(text); }
inline QString Qs(const char* utf8) { return QString::fromUtf8(utf8); }

// Selects the first item whose text begins with text (the list box's prefix search); -1
// when none does.
int SelectItemStartingWith(QComboBox* list, const QString& text);
// The text of the selected item; empty without a selection.
QString SelectedText(const QComboBox* list);

}  // namespace kalviro
