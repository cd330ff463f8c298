/*
 * Provides the base for modal and modeless dialogs, and message boxes that take Windows-style type
 * flags and return Windows-style button ids. ShowMessageBox translates the flags into Qt buttons,
 * runs the box and maps the clicked button back to an id. Windows marked as transient are passed
 * over when a parent for a box is sought. One help function, shared by the boxes, serves their
 * Help buttons.
 */
#include "otdr/ui/dialogs.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QVariant>

namespace otdr::ui {

Dialog::Dialog(QWidget* parent) : QDialog(parent) {}

// The answer is the one stored by EndDialog, not the return value of exec(). When OnInitDialog
// fails, the dialog is never shown and the answer is IDCANCEL.
int Dialog::DoModal() {
  result_ = 0;
  if (!OnInitDialog()) return result_ = IDCANCEL;
  exec();
  return result_;
}

bool Dialog::Create() {
  result_ = 0;
  if (!OnInitDialog()) return false;
  show();
  return true;
}

void Dialog::EndDialog(int result) {
  result_ = result;
  done(result);
}

namespace {
// A function-local static is built on first use, so it can be set or read during the start-up of
// other static objects.
HelpFunction& helpFunction() {
  static HelpFunction f;
  return f;
}

// Yes/No and Abort/Retry/Ignore boxes have no cancelling answer: Escape and the close box do
// nothing there.
class NoEscape : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Close) {
      e->ignore();
      return true;
    }
    if (e->type() == QEvent::KeyPress)
      return static_cast<QKeyEvent*>(e)->matches(QKeySequence::Cancel);
    return false;
  }
};
}  // namespace

void SetHelpFunction(HelpFunction help) { helpFunction() = std::move(help); }

namespace {
constexpr const char* kTransientProperty = "otdrTransientWindow";
}  // namespace

void MarkTransient(QWidget* window) {
  if (window) window->setProperty(kTransientProperty, true);
}

bool IsTransient(const QWidget* widget) {
  return widget && widget->window()->property(kTransientProperty).toBool();
}

// Climbs from window to window until one is not transient, and gives null when the chain ends. A
// box opened over a progress dialog thus hangs on the window behind it and isn't deleted along
// with the progress dialog.
QWidget* PromptParent(QWidget* candidate) {
  QWidget* w = candidate ? candidate->window() : nullptr;
  while (w && IsTransient(w)) {
    QWidget* up = w->parentWidget();
    w = up ? up->window() : nullptr;
  }
  return w;
}

int ShowMessageBox(QWidget* parent, const QString& text, const QString& caption, unsigned type,
                   int helpId) {
  QMessageBox box(PromptParent(parent));
  box.setWindowTitle(caption.isEmpty() ? QApplication::applicationDisplayName() : caption);
  box.setText(text);
  switch (type & MB_ICONMASK) {
    case MB_ICONHAND: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONASTERISK: box.setIcon(QMessageBox::Information); break;
    default: break;
  }

  struct Button {
    QMessageBox::StandardButton qt;
    int result;
  };
  std::vector<Button> buttons;
  // Stays NoButton for the types without a cancelling answer; this later decides whether the
  // NoEscape filter is installed.
  QMessageBox::StandardButton escape = QMessageBox::NoButton;
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
      buttons = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
      escape = QMessageBox::Cancel;
      break;
    case MB_ABORTRETRYIGNORE:
      buttons = {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
      break;
    case MB_YESNOCANCEL:
      buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
      escape = QMessageBox::Cancel;
      break;
    case MB_YESNO:
      buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
      break;
    case MB_RETRYCANCEL:
      buttons = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
      escape = QMessageBox::Cancel;
      break;
    default:
      buttons = {{QMessageBox::Ok, IDOK}};
      escape = QMessageBox::Ok;
      break;
  }
  QMessageBox::StandardButtons all;
  for (const Button& b : buttons) all |= b.qt;
  box.setStandardButtons(all);
  // The default button is an index into the list, limited to its last entry: asking for the third
  // button of a Yes/No box selects No.
  size_t def = (type & MB_DEFMASK) == MB_DEFBUTTON2 ? 1 : (type & MB_DEFMASK) == MB_DEFBUTTON3 ? 2 : 0;
  box.setDefaultButton(buttons[std::min(def, buttons.size() - 1)].qt);
  NoEscape noEscape;
  if (escape != QMessageBox::NoButton)
    box.setEscapeButton(escape);
  else
    box.installEventFilter(&noEscape);

  if (helpId != 0 && helpFunction()) {
    // A Help button that shows help and leaves the box open: taken out of the box's own
    // click handling.
    QPushButton* help = box.addButton(QMessageBox::Help);
    if (auto* bb = box.findChild<QDialogButtonBox*>()) QObject::disconnect(help, nullptr, bb, nullptr);
    QObject::connect(help, &QPushButton::clicked, &box, [helpId] {
      // Checked again at the click because the function may have been replaced or cleared while
      // the box was open.
      if (helpFunction()) helpFunction()(helpId);
    });
  }

  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  for (const Button& b : buttons)
    if (clicked && clicked == box.button(b.qt)) return b.result;
  // Closed without a button: the cancelling answer of the box.
  for (const Button& b : buttons)
    if (b.qt == escape) return b.result;
  // Reached only for the types without an escape button, when the box ended with no click; a
  // Yes/No box then answers IDNO.
  return buttons.back().result;
}

}  // namespace otdr::ui
