// The seams through which the control shows its menu, dialogs and message boxes and writes the
// clipboard (replaceable by containers and tests, see evtabula_ctrl.h).
#pragma once

#include <QPoint>
#include <QString>

class QAction;
class QMenu;

namespace evtabula {

// Dialog results as Windows gives them.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

QAction* RunMenu(QMenu& menu, const QPoint& globalPos);
bool WriteClipboard(const QString& text);

}  // namespace evtabula
