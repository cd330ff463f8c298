/*
 * Checks and formats the numbers in dialog edits, matches file names, asks for folders and builds
 * small shared controls. ExchangeInt and ExchangeDouble send bad input through Refuse, which
 * prompts and hands back the false they return. The folder browser is held in one static function
 * object that BrowseForFolder looks up at each call. UpDown keeps no number of its own: the edit's
 * text is its position, so GetPos reads it afresh.
 */
#include "widgets/DialogUtil.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

#include <QAbstractButton>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "otdr/ui/dialogs.h"
#include "base/PathUtil.h"
#include "base/Prompts.h"
#include "base/StrUtil.h"
#include "base/StringTable.h"

namespace kalviro {
namespace {

// Framework prompt ids of the data exchange.
constexpr int kParseInt = 61712, kParseReal = 61713, kParseIntRange = 61714,
              kParseRealRange = 61715;

FolderBrowser& Browser() {
  static FolderBrowser b;
  return b;
}

bool Refuse(QLineEdit* edit, const std::string& text) {
  MessageBoxText(text, "", MB_OK | MB_ICONEXCLAMATION);
  edit->setFocus();
  edit->selectAll();
  return false;
}

} // namespace

bool ExchangeInt(QLineEdit* edit, int32_t min, int32_t max, int32_t* value) {
  const std::string text = Trim(S(edit->text()));
  char* end = nullptr;
  errno = 0;
  // strtoll sets errno on overflow but does not clear it on success, hence the reset above.
  // Reading into 64 bits lets 3000000000 be refused by the 32-bit check instead of wrapping. Empty
  // text leaves end null, so it must be tested before *end.
  const long long v = text.empty() ? 0 : std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
    return Refuse(edit, LoadStr(kParseInt));
  // Both refusals return before the assignment, so *value keeps its old content.
  if (v < min || v > max)
    return Refuse(edit, Format(LoadStr(kParseIntRange).c_str(), min, max));
  *value = static_cast<int32_t>(v);
  return true;
}

bool ExchangeDouble(QLineEdit* edit, double min, double max, double* value) {
  const std::string text = Trim(S(edit->text()));
  char* end = nullptr;
  const double v = text.empty() ? 0 : std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0') return Refuse(edit, LoadStr(kParseReal));
  if (min <= max && (v < min || v > max))
    return Refuse(edit, Format(LoadStr(kParseRealRange).c_str(), min, max));
  *value = v;
  return true;
}

QString DoubleText(double value) { return Q(Format("%.15g", value)); }

QString FloatText(double value) {
  const float held = static_cast<float>(value);
  // Nine significant digits identify any float, so the loop looks for fewer that read back as the
  // same one. The float nearest 0.1, widened to 0.100000001490116, prints as 0.1 with 6 digits and
  // stops there.
  for (int digits = 6; digits < 9; ++digits) {
    const std::string text = Format("%.*g", digits, value);
    if (std::strtof(text.c_str(), nullptr) == held) return Q(text);
  }
  return Q(Format("%.9g", value));
}

void StripLabelMnemonics(QWidget* root) {
  for (QLabel* label : root->findChildren<QLabel*>()) {
    if (label->buddy() || !label->text().contains('&')) continue;
    QString text = label->text();
    // A double mark is parked as \x01, so removing the single ones cannot eat it: "A && &B"
    // becomes "A & B".
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove('&');
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    label->setText(text);
  }
}

int Checked(const QAbstractButton* button) { return button && button->isChecked() ? 1 : 0; }
void SetChecked(QAbstractButton* button, bool on) {
  if (button) button->setChecked(on);
}

void SetFolderBrowser(FolderBrowser browser) { Browser() = std::move(browser); }

std::optional<std::string> BrowseForFolder(QWidget* parent, const std::string& title,
                                           const std::string& start) {
  if (Browser()) return Browser()(title, start);
  const QString chosen = QFileDialog::getExistingDirectory(parent, Q(title), Q(start));
  if (chosen.isEmpty()) return std::nullopt;
  return S(chosen);
}

bool WildcardMatch(const std::string& pattern, const std::string& name) {
  // star is the last '*' passed and mark the name position from which the pattern behind it was
  // last tried. On a mismatch that '*' takes one more character and matching restarts behind it:
  // "*b" on "abcb" matches the first b, fails at c, and retries until the last b ends both.
  size_t p = 0, n = 0, star = std::string::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' ||
                std::tolower(static_cast<unsigned char>(pattern[p])) ==
                    std::tolower(static_cast<unsigned char>(name[n])))) {
      ++p;
      ++n;
    } else if (star != std::string::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool ParentExists(const std::string& path) {
  const size_t sep = LastSeparator(path);
  // A bare file name has no separator and answers false.
  if (sep == std::string::npos) return false;
  const std::string parent = path.substr(0, sep);
  // A root folder ("/" or "C:\") keeps its separator.
  return FileExists(parent.empty() ? path.substr(0, 1) : parent);
}

} // namespace kalviro

#include <QToolButton>
#include <QVBoxLayout>

namespace kalviro {

UpDown::UpDown(QLineEdit* buddy, QWidget* parent) : QWidget(parent), buddy_(buddy) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* up = new QToolButton(this);
  auto* down = new QToolButton(this);
  up->setArrowType(Qt::UpArrow);
  down->setArrowType(Qt::DownArrow);
  for (QToolButton* b : {up, down}) {
    b->setFixedSize(16, 11);
    b->setAutoRepeat(true);
    layout->addWidget(b);
  }
  connect(up, &QToolButton::clicked, this, [this] { Step(1); });
  connect(down, &QToolButton::clicked, this, [this] { Step(-1); });
}

void UpDown::SetPos(int32_t pos) {
  pos = std::min(std::max(pos, low_), high_);
  buddy_->setText(QString::number(pos));
}

int32_t UpDown::GetPos() const {
  return std::min(std::max(AToI(S(buddy_->text())), low_), high_);
}

// Starts from the clamped number: with 500 typed and a range of 0 to 100, a step down shows 99.
// Stepped is emitted even when the range's end leaves the number unchanged; SetPos alone does not
// emit it.
void UpDown::Step(int delta) {
  SetPos(GetPos() + delta);
  emit Stepped();
}

QHBoxLayout* OkCancelRow(otdr::ui::Dialog* dialog, const QString& ok, const QString& cancel) {
  auto* row = new QHBoxLayout;
  row->addStretch();
  auto* okButton = Named(new QPushButton(ok, dialog), otdr::ui::IDOK);
  auto* cancelButton = Named(new QPushButton(cancel, dialog), otdr::ui::IDCANCEL);
  // With auto-default on, a focused Cancel would take Enter for itself; turned off, OK stays the
  // default button.
  okButton->setAutoDefault(false);
  cancelButton->setAutoDefault(false);
  okButton->setDefault(true);
  row->addWidget(okButton);
  row->addWidget(cancelButton);
  QObject::connect(okButton, &QPushButton::clicked, dialog, &otdr::ui::Dialog::accept);
  QObject::connect(cancelButton, &QPushButton::clicked, dialog, &otdr::ui::Dialog::reject);
  return row;
}

} // namespace kalviro
