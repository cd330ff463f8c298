#include "widgets/FontDlg.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFontInfo>
#include <QPushButton>

namespace kalviro {

LogFont ToLogFont(const QFont& font) {
  LogFont lf;
  lf.lfHeight = LogicalHeight(font);
  lf.lfWeight = font.weight();  // Qt's weights are the Windows ones (400 normal, 700 bold)
  lf.lfItalic = font.italic() ? 1 : 0;
  lf.lfUnderline = font.underline() ? 1 : 0;
  lf.lfStrikeOut = font.strikeOut() ? 1 : 0;
  lf.lfCharSet = 1;
  SetFaceName(lf, font.family().toStdString());
  return lf;
}

CFontDlg::CFontDlg(const LogFont* initial, uint32_t flags, QWidget* parent)
    : QFontDialog(parent), m_flags(flags) {
  setOption(QFontDialog::DontUseNativeDialog);
  setWindowTitle(QStringLiteral("Fonte"));
  if (initial) {
    m_lf = *initial;
    // A record no screen font can show opens the dialog at its own current font.
    if (IsDrawable(*initial)) setCurrentFont(ToQFont(*initial));
  }
  if (auto* box = findChild<QDialogButtonBox*>()) {
    defaultButton_ = box->addButton(QStringLiteral("&Padrão"), QDialogButtonBox::ResetRole);
    connect(defaultButton_, &QPushButton::clicked, this, [this] { OnDefault(); });
  }
}

void CFontDlg::accept() {
  // A size the views cannot draw with is refused; the dialog stays open.
  if (!IsDrawable(ToLogFont(currentFont()))) {
    QApplication::beep();
    return;
  }
  QFontDialog::accept();
}

void CFontDlg::OnDefault() {
  defaultPressed = true;
  done(kDefaultResult);
}

int CFontDlg::DoModal() {
  defaultPressed = false;
  const int result = exec();
  if (defaultPressed) return kDefaultResult;
  if (result != QDialog::Accepted) return 2;
  m_lf = ToLogFont(selectedFont());
  return 1;
}

std::optional<LogFont> ChooseFont(const LogFont& start, uint32_t flags, const LogFont& defaultFont,
                                  QWidget* parent) {
  CFontDlg dialog(&start, flags, parent);
  switch (dialog.DoModal()) {
    case 1: return IsDrawable(dialog.m_lf) ? std::optional<LogFont>(dialog.m_lf) : std::nullopt;
    case CFontDlg::kDefaultResult: return defaultFont;
    default: return std::nullopt;
  }
}

} // namespace kalviro
