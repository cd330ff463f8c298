/*
 * Adapts the lower-to-upper range and the text steps of ProgressSink to the framework's dialog,
 * which takes a single unsigned step count.
 */
#include "widgets/ProgressWindow.h"

#include "base/StringTable.h"

namespace kalviro {

CProgressDlg::CProgressDlg(const std::string& title, QWidget* parent, bool waitCursor,
                           bool allowCancel)
    : otdr::ui::ProgressDlg(QString::fromStdString(title), parent, waitCursor, allowCancel,
                            QStringLiteral("Cancelar")) {}

void CProgressDlg::SetRange(int lower, int upper) {
  // A range of 5 to 20 becomes 15 steps.
  otdr::ui::ProgressDlg::SetRange(upper > lower ? static_cast<uint32_t>(upper - lower) : 0u);
}

void CProgressDlg::StepIt(const std::string& text) {
  otdr::ui::ProgressDlg::StepIt(1, QString::fromStdString(text));
}

} // namespace kalviro
