// The keyboard mode (dialog 135): while it is open the instrument is in remote keyboard mode
// and every key pressed in its edit box is translated (VT100) and sent to the instrument.
// The modifier bits of the edit box outlive the dialog.
#pragma once
#include <QLineEdit>

#include <cstdint>

#include "otdr/ui/dialogs.h"

class QKeyEvent;
class QPushButton;

namespace kalviro {

// The Windows virtual key of a Qt key; 0 for a key that has none.
uint32_t VirtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers);

// The modifier bits of the key capture (1 Shift, 2 Ctrl, 4 Caps Lock, 8 Num Lock).
uint32_t& KeyCaptureModifiers();

class CKeyboardModeDlg;

class CKeyCaptureEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit CKeyCaptureEdit(CKeyboardModeDlg& owner, QWidget* parent);

  uint32_t& m_nModifiers;
  int32_t m_bSending = 0;

 protected:
  bool event(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;

 private:
  // Sends one key through the connection unless a send of the same direction runs.
  void Send(uint32_t virtualKey, const QKeyEvent* e, int32_t& guard);
  void NoteLockState(const QKeyEvent* e);

  CKeyboardModeDlg& owner_;
};

class CKeyboardModeDlg : public otdr::ui::Dialog {
  Q_OBJECT
 public:
  enum : int { kEdit = 1172 };
  static constexpr int kMaxTextChars = 1024;

  explicit CKeyboardModeDlg(QWidget* parent = nullptr);

  CKeyCaptureEdit* Edit() const { return edit_; }

  int32_t m_bKeyboardMode = 0;
  int32_t m_bKeyDownSending = 0, m_bKeyUpSending = 0;

 protected:
  bool OnInitDialog() override;
  void OnCancel() override;

 private:
  friend class CKeyCaptureEdit;
  void OnEditFocus();

  CKeyCaptureEdit* edit_;
  QPushButton* end_;
};

}  // namespace kalviro
