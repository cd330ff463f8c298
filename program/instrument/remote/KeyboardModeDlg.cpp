/*
 * Turns key presses in a line edit into Windows virtual keys and hands them to g_otdrConnection
 * while the dialog's keyboard mode flag is set. The dialog starts the mode first and only then
 * enables the edit box, whose focus event in turn enables the end button. A press runs through
 * VirtualKeyOf and NoteLockState to Send and, Tab aside, on to QLineEdit, so typed text also shows
 * locally. The modifier bits are shared by reference with KeyCaptureModifiers. The dialog's two
 * guards decide whether a key is dropped, and the edit box's m_bSending whether the dialog may
 * close.
 */
#include "instrument/remote/KeyboardModeDlg.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "instrument/remote/RemoteUi.h"
#include "instrument/OtdrConnection.h"
#include "instrument/ui/DialogItems.h"

namespace kalviro {
namespace {

enum : uint32_t {
  VK_BACK = 8, VK_TAB = 9, VK_CLEAR = 12, VK_RETURN = 13, VK_SHIFT = 16, VK_CONTROL = 17,
  VK_MENU = 18, VK_PAUSE = 19, VK_CAPITAL = 20, VK_ESCAPE = 27, VK_SPACE = 32, VK_PRIOR = 33,
  VK_NEXT = 34, VK_END = 35, VK_HOME = 36, VK_LEFT = 37, VK_UP = 38, VK_RIGHT = 39, VK_DOWN = 40,
  VK_PRINT = 42, VK_INSERT = 45, VK_DELETE = 46, VK_NUMPAD0 = 96, VK_MULTIPLY = 106, VK_ADD = 107,
  VK_SUBTRACT = 109, VK_DECIMAL = 110, VK_DIVIDE = 111, VK_F1 = 112, VK_NUMLOCK = 144,
  VK_SCROLL = 145,
};

struct KeyPair {
  int qt;
  uint32_t vk;
};

// Keys whose virtual key does not follow from the character: the layout keys of a US
// keyboard, shifted or not, and the shifted digits.
constexpr KeyPair kKeys[] = {
    {Qt::Key_Backspace, VK_BACK}, {Qt::Key_Tab, VK_TAB}, {Qt::Key_Backtab, VK_TAB},
    {Qt::Key_Clear, VK_CLEAR}, {Qt::Key_Return, VK_RETURN}, {Qt::Key_Enter, VK_RETURN},
    {Qt::Key_Shift, VK_SHIFT}, {Qt::Key_Control, VK_CONTROL}, {Qt::Key_Alt, VK_MENU},
    {Qt::Key_Pause, VK_PAUSE}, {Qt::Key_CapsLock, VK_CAPITAL}, {Qt::Key_Escape, VK_ESCAPE},
    {Qt::Key_Space, VK_SPACE}, {Qt::Key_PageUp, VK_PRIOR}, {Qt::Key_PageDown, VK_NEXT},
    {Qt::Key_End, VK_END}, {Qt::Key_Home, VK_HOME}, {Qt::Key_Left, VK_LEFT}, {Qt::Key_Up, VK_UP},
    {Qt::Key_Right, VK_RIGHT}, {Qt::Key_Down, VK_DOWN}, {Qt::Key_Print, VK_PRINT},
    {Qt::Key_Insert, VK_INSERT}, {Qt::Key_Delete, VK_DELETE}, {Qt::Key_NumLock, VK_NUMLOCK},
    {Qt::Key_ScrollLock, VK_SCROLL},
    {Qt::Key_Semicolon, 186}, {Qt::Key_Colon, 186}, {Qt::Key_Equal, 187}, {Qt::Key_Plus, 187},
    {Qt::Key_Comma, 188}, {Qt::Key_Less, 188}, {Qt::Key_Minus, 189}, {Qt::Key_Underscore, 189},
    {Qt::Key_Period, 190}, {Qt::Key_Greater, 190}, {Qt::Key_Slash, 191}, {Qt::Key_Question, 191},
    {Qt::Key_QuoteLeft, 192}, {Qt::Key_AsciiTilde, 192}, {Qt::Key_BracketLeft, 219},
    {Qt::Key_BraceLeft, 219}, {Qt::Key_Backslash, 220}, {Qt::Key_Bar, 220},
    {Qt::Key_BracketRight, 221}, {Qt::Key_BraceRight, 221}, {Qt::Key_Apostrophe, 222},
    {Qt::Key_QuoteDbl, 222},
    {Qt::Key_ParenRight, '0'}, {Qt::Key_Exclam, '1'}, {Qt::Key_At, '2'}, {Qt::Key_NumberSign, '3'},
    {Qt::Key_Dollar, '4'}, {Qt::Key_Percent, '5'}, {Qt::Key_AsciiCircum, '6'},
    {Qt::Key_Ampersand, '7'}, {Qt::Key_Asterisk, '8'}, {Qt::Key_ParenLeft, '9'},
};

// The keypad's operator keys.
constexpr KeyPair kKeypad[] = {
    {Qt::Key_Asterisk, VK_MULTIPLY}, {Qt::Key_Plus, VK_ADD}, {Qt::Key_Minus, VK_SUBTRACT},
    {Qt::Key_Period, VK_DECIMAL}, {Qt::Key_Comma, VK_DECIMAL}, {Qt::Key_Slash, VK_DIVIDE},
};

}  // namespace

// The keypad is tried first because the same Qt key stands for another virtual key there:
// Key_Asterisk gives 106 from the keypad but '8' from the main keys, where it is Shift+8. Keypad
// keys without an entry of their own, such as Enter or Home, fall through to the general rules.
uint32_t VirtualKeyOf(int key, Qt::KeyboardModifiers modifiers) {
  if (modifiers & Qt::KeypadModifier) {
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return VK_NUMPAD0 + static_cast<uint32_t>(key - Qt::Key_0);
    for (const KeyPair& k : kKeypad)
      if (k.qt == key) return k.vk;
  }
  // Qt numbers these letters and digits by their ASCII codes, which are also their virtual keys
  // (Key_A is 65 in both), so they need no table.
  if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
    return static_cast<uint32_t>(key);
  // Both ranges run without gaps, so the offset carries over: F5 gives 112 + 4 = 116.
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return VK_F1 + static_cast<uint32_t>(key - Qt::Key_F1);
  for (const KeyPair& k : kKeys)
    if (k.qt == key) return k.vk;
  return 0;
}

uint32_t& KeyCaptureModifiers() {
  static uint32_t bits = 0;
  return bits;
}

// ---- the edit box --------------------------------------------------------------------------

CKeyCaptureEdit::CKeyCaptureEdit(CKeyboardModeDlg& owner, QWidget* parent)
    : QLineEdit(parent), m_nModifiers(KeyCaptureModifiers()), owner_(owner) {
  setMaxLength(CKeyboardModeDlg::kMaxTextChars);
}

bool CKeyCaptureEdit::event(QEvent* e) {
  // Every key reaches the edit box, Tab and Backtab included.
  if (e->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(e);
    // QWidget::event would use these two keys to move the focus before keyPressEvent saw them, so
    // they are passed on here and reported as handled.
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
      keyPressEvent(key);
      return true;
    }
  }
  return QLineEdit::event(e);
}

void CKeyCaptureEdit::NoteLockState(const QKeyEvent* e) {
  // The lock keys' states show in the keys themselves: keypad digits arrive only with Num
  // Lock on, and a letter's case against Shift tells Caps Lock.
  const bool shift = e->modifiers() & Qt::ShiftModifier;
  if (e->modifiers() & Qt::KeypadModifier) {
    // Keypad 7 arrives as Key_7 with Num Lock on and sets the bit; with it off it arrives as
    // Key_Home and clears it. Keypad keys outside both ranges leave the bit alone.
    if (e->key() >= Qt::Key_0 && e->key() <= Qt::Key_9) m_nModifiers |= kKeyNumLock;
    else if (e->key() >= Qt::Key_Home && e->key() <= Qt::Key_PageDown) m_nModifiers &= ~kKeyNumLock;
  }
  const QString text = e->text();
  // A letter pressed with Ctrl yields a control character or no text; that tells nothing about
  // Caps Lock, so the bit stays as it is.
  if (e->key() >= Qt::Key_A && e->key() <= Qt::Key_Z && text.size() == 1 && text[0].isLetter()) {
    // Without Shift, 'A' means Caps Lock is on and 'a' that it is off. With Shift held it is the
    // reverse, so 'a' sets the bit.
    if (text[0].isUpper() != shift) m_nModifiers |= kKeyCapsLock;
    else m_nModifiers &= ~kKeyCapsLock;
  }
}

// Drops the key, instead of queueing it, outside keyboard mode or while a send with the same guard
// runs. Presses and releases have separate guards, so a press being sent does not block the
// release of F1.
void CKeyCaptureEdit::Send(uint32_t virtualKey, const QKeyEvent* e, int32_t& guard) {
  if (!owner_.m_bKeyboardMode || guard) return;
  guard = 1;
  // CKeyboardModeDlg::OnCancel refuses to close while this is set.
  m_bSending = 1;
  const uint32_t repeat = static_cast<uint32_t>(std::max(1, e->count()));
  // Laid out like the Windows key message: repeat count in bits 0 to 15, scan code in bits 16 to
  // 23, bit 30 for a key held down. A single press with scan code 30 gives 1 + (30 << 16) =
  // 1966081.
  const uint32_t keyData = (repeat & 0xFFFF) | ((e->nativeScanCode() & 0xFF) << 16) |
                           (e->isAutoRepeat() ? (1u << 30) : 0u);
  g_otdrConnection.SendKey(virtualKey, repeat, keyData, m_nModifiers, "VT100");
  m_bSending = 0;
  guard = 0;
}

void CKeyCaptureEdit::keyPressEvent(QKeyEvent* e) {
  const uint32_t vk = VirtualKeyOf(e->key(), e->modifiers());
  // Corrects the lock bits before the key is sent, so Send passes on the state that this very key
  // reveals.
  NoteLockState(e);
  switch (vk) {
    // Lock keys flip their bit on the press. Shift and Ctrl count only while held, and
    // keyReleaseEvent clears them.
    case VK_CAPITAL: m_nModifiers ^= kKeyCapsLock; break;
    case VK_NUMLOCK: m_nModifiers ^= kKeyNumLock; break;
    case VK_SHIFT: m_nModifiers |= kKeyShift; break;
    case VK_CONTROL: m_nModifiers |= kKeyControl; break;
    default: break;
  }
  if (vk == VK_TAB) {
    owner_.focusNextChild();
  } else if (vk == VK_F1) {
    // sent when it is released
  } else if (vk != 0 && vk != VK_CAPITAL && vk != VK_NUMLOCK && vk != VK_SHIFT && vk != VK_CONTROL) {
    Send(vk, e, owner_.m_bKeyDownSending);
  }
  if (vk == VK_TAB) return;
  // Keys without a virtual key are not sent, but they still reach the line edit here.
  QLineEdit::keyPressEvent(e);
  // Enter is a key of the instrument, not the dialog's default button.
  if (vk == VK_RETURN) e->accept();
}

void CKeyCaptureEdit::keyReleaseEvent(QKeyEvent* e) {
  // F1 is the one key sent on release. Auto-repeat releases are skipped, so holding it down sends
  // it once.
  const uint32_t vk = VirtualKeyOf(e->key(), e->modifiers());
  if (vk == VK_SHIFT) m_nModifiers &= ~kKeyShift;
  else if (vk == VK_CONTROL) m_nModifiers &= ~kKeyControl;
  else if (vk == VK_F1 && !e->isAutoRepeat()) Send(VK_F1, e, owner_.m_bKeyUpSending);
  QLineEdit::keyReleaseEvent(e);
}

void CKeyCaptureEdit::focusInEvent(QFocusEvent* e) {
  QLineEdit::focusInEvent(e);
  owner_.OnEditFocus();
}

// ---- the dialog ----------------------------------------------------------------------------

CKeyboardModeDlg::CKeyboardModeDlg(QWidget* parent) : Dialog(parent) {
  setWindowTitle(Qs("Modo de teclado"));
  auto* layout = new QVBoxLayout(this);
  auto* title = new QLabel(Qs("- OTDR Série R7200: Modo de teclado -"), this);
  title->setAlignment(Qt::AlignCenter);
  layout->addWidget(title);
  edit_ = WithId(new CKeyCaptureEdit(*this, this), kEdit);
  edit_->setMinimumWidth(320);
  layout->addWidget(edit_);
  end_ = WithId(new QPushButton(Qs("&Encerrar"), this), otdr::ui::IDCANCEL);
  end_->setAutoDefault(false);
  layout->addWidget(end_, 0, Qt::AlignHCenter);
  connect(end_, &QPushButton::clicked, this, [this] { OnCancel(); });
}

bool CKeyboardModeDlg::OnInitDialog() {
  CenterDialog(this);
  // Both stay disabled while the connection switches over, so no key is typed and the button
  // cannot end a mode that has not begun.
  edit_->setEnabled(false);
  end_->setEnabled(false);
  g_otdrConnection.BeginKeyboardMode();
  // Must be set before the edit box takes keys, because Send drops them while it is 0.
  m_bKeyboardMode = 1;
  edit_->setEnabled(true);
  // The focus leads through focusInEvent to OnEditFocus, which makes the end button usable.
  edit_->setFocus();
  return true;
}

void CKeyboardModeDlg::OnEditFocus() { end_->setEnabled(true); }

void CKeyboardModeDlg::OnCancel() {
  if (edit_->m_bSending) return;
  if (m_bKeyboardMode) {
    // Cleared before EndKeyboardMode, so that Send drops a key arriving during that call and a
    // second cancel does not end the mode twice.
    m_bKeyboardMode = 0;
    g_otdrConnection.EndKeyboardMode();
  }
  EndDialog(otdr::ui::IDCANCEL);
}

}  // namespace kalviro
