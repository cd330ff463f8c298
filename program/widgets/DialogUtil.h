// Small helpers shared by the program's dialogs: controls found by their numeric id, the
// framework's data-exchange checks with their prompts, the folder browser and the help call.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <QString>
#include <QWidget>

class QHBoxLayout;
namespace otdr::ui { class Dialog; }

class QAbstractButton;
class QComboBox;
class QLineEdit;
class QSpinBox;

namespace kalviro {

// Texts cross the Qt boundary as UTF-8 (the program's string table is UTF-8).
inline QString Q(const std::string& s) { return QString::fromStdString(s); }
inline std::string S(const QString& s) { return s.toStdString(); }

// Every control carries its numeric id as object name.
template <class T>
T* Ctl(const QWidget* parent, int id) {
  return parent->findChild<T*>(QString::number(id));
}
template <class T>
T* Named(T* widget, int id) {
  widget->setObjectName(QString::number(id));
  return widget;
}

// OK (the default button) and Cancel at the right of a row, ids IDOK and IDCANCEL, ending the
// dialog through its OnOK and OnCancel.
QHBoxLayout* OkCancelRow(otdr::ui::Dialog* dialog, const QString& ok, const QString& cancel);

// Reads a whole number from the edit as the framework's data exchange does: text that is not
// a number, or a number outside min..max, shows the standard prompt, puts the focus back on
// the edit and answers false.
bool ExchangeInt(QLineEdit* edit, int32_t min, int32_t max, int32_t* value);
// The same for a real number; without a range when min > max.
bool ExchangeDouble(QLineEdit* edit, double min, double max, double* value);
// A real number printed as the data exchange shows it ("%.*g" with 15 digits).
QString DoubleText(double value);
// A value the project keeps as a float, with the float's own digits: 0.1 rather than
// 0.100000001490116.
QString FloatText(double value);

// Labels without a buddy show their text without the mnemonic marks ("&&" stays one "&").
void StripLabelMnemonics(QWidget* root);

// A check box or radio button state as 0/1 and back.
int Checked(const QAbstractButton* button);
void SetChecked(QAbstractButton* button, bool on);

// The system folder browser: title, starting folder; the chosen folder or nothing. Tests
// replace it.
using FolderBrowser =
    std::function<std::optional<std::string>(const std::string& title, const std::string& start)>;
void SetFolderBrowser(FolderBrowser browser);  // empty: the real browser
std::optional<std::string> BrowseForFolder(QWidget* parent, const std::string& title,
                                           const std::string& start);

// The file system's name match: '?' any one character, '*' any run, others without case.
bool WildcardMatch(const std::string& pattern, const std::string& name);

// The text before the last separator is an existing file or folder.
bool ParentExists(const std::string& path);

} // namespace kalviro

namespace kalviro {

// The up-down control attached to an edit: its arrows step the number in the edit within the
// range; the edit keeps whatever is typed.
class UpDown : public QWidget {
  Q_OBJECT
 public:
  UpDown(QLineEdit* buddy, QWidget* parent);
  void SetRange(int32_t low, int32_t high) { low_ = low; high_ = high; }
  int32_t Low() const { return low_; }
  int32_t High() const { return high_; }
  void SetPos(int32_t pos);
  // The buddy's number (as atoi reads it) clamped to the range.
  int32_t GetPos() const;
  void Step(int delta);

 signals:
  void Stepped();

 private:
  QLineEdit* buddy_;
  int32_t low_ = 0, high_ = 100;
};

} // namespace kalviro
