// The program's font chooser: the font dialog with an extra "&Padrão" button that ends it
// with 6, by which the caller goes back to its own default font.
#pragma once
#include <QFontDialog>

#include <cstdint>
#include <optional>

#include "widgets/LogFont.h"

class QPushButton;

namespace kalviro {

// The font record of a Qt font (negative height: pixels).
LogFont ToLogFont(const QFont& font);

class CFontDlg : public QFontDialog {
  Q_OBJECT
 public:
  enum : int { kDefaultResult = 6 };
  // initial: the font to start with (null: the dialog's own); flags as the caller's font
  // dialog flags (kept, the screen fonts are always offered).
  CFontDlg(const LogFont* initial, uint32_t flags, QWidget* parent = nullptr);

  // 1 with the chosen font in m_lf, 2 when cancelled, 6 when "&Padrão" ended the dialog.
  int DoModal();
  QPushButton* DefaultButton() const { return defaultButton_; }

  LogFont m_lf;
  uint32_t m_flags;
  bool defaultPressed = false;

 public slots:
  void accept() override;

 protected:
  virtual void OnDefault();

 private:
  QPushButton* defaultButton_ = nullptr;
};

constexpr uint32_t kScreenFonts = 0x1;  // CF_SCREENFONTS

// Runs the font dialog from start: the chosen font after OK, defaultFont after "&Padrão",
// nothing after Cancel or for a font that cannot be drawn.
std::optional<LogFont> ChooseFont(const LogFont& start, uint32_t flags, const LogFont& defaultFont,
                                  QWidget* parent);

} // namespace kalviro
