#pragma once
// Dialog results keep the Windows integers; the dialog base class answers DoModal with the
// integer given to EndDialog (IDCANCEL for Escape and the close box). The message box takes
// the Windows type bits (buttons, icon, default button) and answers with the same integers.

#include <QDialog>
#include <QString>

#include <functional>

namespace otdr::ui {

enum DialogResult : int {
  IDOK = 1,
  IDCANCEL = 2,
  IDABORT = 3,
  IDRETRY = 4,
  IDIGNORE = 5,
  IDYES = 6,
  IDNO = 7,
};

enum MessageBoxType : unsigned {
  MB_OK = 0x0,
  MB_OKCANCEL = 0x1,
  MB_ABORTRETRYIGNORE = 0x2,
  MB_YESNOCANCEL = 0x3,
  MB_YESNO = 0x4,
  MB_RETRYCANCEL = 0x5,
  MB_TYPEMASK = 0xF,
  MB_ICONHAND = 0x10,
  MB_ICONQUESTION = 0x20,
  MB_ICONEXCLAMATION = 0x30,
  MB_ICONASTERISK = 0x40,
  MB_ICONMASK = 0xF0,
  MB_DEFBUTTON2 = 0x100,
  MB_DEFBUTTON3 = 0x200,
  MB_DEFMASK = 0xF00,
};

class Dialog : public QDialog {
  Q_OBJECT
 public:
  explicit Dialog(QWidget* parent = nullptr);

  // Runs the dialog modally: OnInitDialog first, then the user; the result of EndDialog.
  int DoModal();
  // Shows the dialog modeless (OnInitDialog first). False when the initialisation refused.
  bool Create();
  // Ends the dialog with result: a modal run returns it; a modeless dialog hides.
  void EndDialog(int result);
  int Result() const { return result_; }

  // OK and Cancel (buttons, Enter, Escape, the close box) go through OnOK and OnCancel.
  void accept() override { OnOK(); }
  void reject() override { OnCancel(); }

 protected:
  // False ends a modal run at once with IDCANCEL.
  virtual bool OnInitDialog() { return true; }
  virtual void OnOK() { EndDialog(IDOK); }
  virtual void OnCancel() { EndDialog(IDCANCEL); }

 private:
  int result_ = 0;
};

// Shows help for a help context id; installed by the program only where help files exist.
using HelpFunction = std::function<void(int helpId)>;
void SetHelpFunction(HelpFunction help);

// Wait and progress windows come and go under the code that waits (a timer may close one while
// a prompt runs its own loop): they are marked transient, and no prompt or dialog is parented
// to one, since destroying the window would destroy its children with it.
void MarkTransient(QWidget* window);
bool IsTransient(const QWidget* widget);
// The window a prompt belongs to: the candidate's window, or its first ancestor window that is
// not transient; null when there is none.
QWidget* PromptParent(QWidget* candidate);

// A real message box (parented through PromptParent). caption empty: the application's name. helpId not 0 adds a Help button
// when a help function is installed; it shows help and leaves the box open.
int ShowMessageBox(QWidget* parent, const QString& text, const QString& caption, unsigned type,
                   int helpId = 0);

}  // namespace otdr::ui
