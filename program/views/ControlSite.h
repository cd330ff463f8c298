// Puts a control made by its class identifier into its host window as a dialog item.
#pragma once
#include <QRect>
#include <QString>
#include <QWidget>

namespace kalviro {

// The control as a C at rect with the item's id; null (and the object deleted) when made is
// no C.
template <class C>
C* SiteControl(QWidget* made, const QString& windowName, const QRect& rect, int id) {
  auto* ctrl = qobject_cast<C*>(made);
  if (!ctrl) {
    delete made;
    return nullptr;
  }
  ctrl->setObjectName(windowName.isEmpty() ? QString::number(id) : windowName);
  ctrl->setProperty("controlId", id);
  ctrl->setGeometry(rect);
  ctrl->show();
  return ctrl;
}

} // namespace kalviro
