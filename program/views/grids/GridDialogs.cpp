/*
 * Implements three small modal dialogs, each of which loads its controls in OnInitDialog and
 * checks or collects them in OnOK before EndDialog closes it. The tolerance dialog writes its
 * result to the profile itself, while the other two leave theirs in public members for the code
 * that opened them. A refused number keeps the dialog open with the text selected. The delta limit
 * is also checked when its field loses the focus, which needs a guard flag against checks
 * triggered by its own message.
 */
#include "views/grids/GridDialogs.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "views/grids/GridCommon.h"
#include "views/grids/GridStrings.h"
#include "model/KLFile.h"
#include "model/Project.h"
#include "model/AppContext.h"
#include "model/LengthUnits.h"
#include "base/PathUtil.h"
#include "base/Profile.h"
#include "base/Prompts.h"
#include "base/StrUtil.h"

namespace kalviro {
namespace {

std::string S(const QString& s) { return s.toStdString(); }

// OK, Cancel and Help in a row under the dialog's controls.
QHBoxLayout* ButtonRow(otdr::ui::Dialog* dlg, QPushButton** cancelOut = nullptr) {
  // The row has no parent yet: the calling constructor must add it to its layout. The buttons
  // belong to the dialog from the start.
  auto* row = new QHBoxLayout;
  row->addStretch();
  auto* ok = new QPushButton(QStringLiteral("OK"), dlg);
  auto* cancel = new QPushButton(QStringLiteral("Cancelar"), dlg);
  auto* help = new QPushButton(QStringLiteral("Ajuda"), dlg);
  ok->setDefault(true);
  QObject::connect(ok, &QPushButton::clicked, dlg, [dlg] { dlg->accept(); });
  QObject::connect(cancel, &QPushButton::clicked, dlg, [dlg] { dlg->reject(); });
  help->setEnabled(false);
  row->addWidget(ok);
  row->addWidget(cancel);
  row->addWidget(help);
  // Only the delta limit dialog asks for the Cancel button, to recognise it when the focus moves
  // there.
  if (cancelOut) *cancelOut = cancel;
  return row;
}

} // namespace

// ---- event position tolerance -----------------------------------------------------------------

CEventToleranceDlg::CEventToleranceDlg(QWidget* parent) : otdr::ui::Dialog(parent) {
  setWindowTitle(QStringLiteral("Tolerância da posição do evento"));
  // The stored figure is in millimetres, so the default of 100000 stands for 100 m.
  tolerance = AToL(Profile::App().GetString("Global Settings", "EventFindToleranceDist", "100000"));
  auto* box = new QGroupBox(QStringLiteral("Distância"), this);
  auto* inner = new QHBoxLayout(box);
  edit_ = new QLineEdit(box);
  unit_ = new QLabel(box);
  inner->addWidget(edit_);
  inner->addWidget(unit_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(box);
  layout->addLayout(ButtonRow(this));
}

bool CEventToleranceDlg::OnInitDialog() {
  unit_->setText(Q(GetLengthUnitName()));
  // The conversion waits until here so that the number and the unit name beside it are set
  // together. %g shows up to six significant digits.
  value = LengthToUnits(tolerance);
  edit_->setText(Q(Format("%g", value)));
  return true;
}

void CEventToleranceDlg::OnOK() {
  const double v = AToF(S(edit_->text().trimmed()));
  // The limits apply to the number as typed, in the displayed unit, and not to millimetres. Both
  // ends are allowed, so 0 is a valid tolerance.
  if (v < 0.0 || v > kMaxValue) {
    MessageBoxText(Format("Digite um número entre %g e %.7f.", 0.0, kMaxValue), std::string(),
                   MB_OK | MB_ICONEXCLAMATION);
    edit_->setFocus();
    edit_->selectAll();
    return;
  }
  value = v;
  tolerance = UnitsToLength(value);
  // The profile must be written before the loop below, because the files read the tolerance again
  // from the stored settings and would otherwise pick up the old one.
  Profile::App().WriteString("Global Settings", "EventFindToleranceDist",
                             Format("%ld", static_cast<long>(tolerance)));
  if (CProject* project = AppContext::Get().activeProject)
    for (CKLFile* f : project->files)
      if (f) f->ReadEventTolerance();
  EndDialog(otdr::ui::IDOK);
}

// ---- contribution ------------------------------------------------------------------------

CEventContributionDlg::CEventContributionDlg(QWidget* parent) : otdr::ui::Dialog(parent) {
  setWindowTitle(QStringLiteral("Contribuição do evento"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(
      new QLabel(QStringLiteral("Selecione os traços usados para gerar esta média bidirecional."), this));
  auto* grid = new QGridLayout;
  editA_ = new QLineEdit(this);
  editB_ = new QLineEdit(this);
  auto* browseA = new QPushButton(QStringLiteral("..."), this);
  auto* browseB = new QPushButton(QStringLiteral("..."), this);
  showABtn_ = new QPushButton(QStringLiteral("Exibir A"), this);
  showBBtn_ = new QPushButton(QStringLiteral("Exibir B"), this);
  grid->addWidget(new QLabel(QStringLiteral("Traço da direção A:"), this), 0, 0);
  grid->addWidget(editA_, 1, 0);
  grid->addWidget(browseA, 1, 1);
  grid->addWidget(showABtn_, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("Traço da direção B:"), this), 2, 0);
  grid->addWidget(editB_, 3, 0);
  grid->addWidget(browseB, 3, 1);
  grid->addWidget(showBBtn_, 3, 2);
  layout->addLayout(grid);
  layout->addLayout(ButtonRow(this));
  connect(browseA, &QPushButton::clicked, this, [this] { OnBrowse(true); });
  connect(browseB, &QPushButton::clicked, this, [this] { OnBrowse(false); });
  connect(showABtn_, &QPushButton::clicked, this, [this] { OnShow(true); });
  connect(showBBtn_, &QPushButton::clicked, this, [this] { OnShow(false); });
}

bool CEventContributionDlg::OnInitDialog() {
  editA_->setText(Q(pathA));
  editB_->setText(Q(pathB));
  // A trace can only be shown when its path names an existing file; an empty path skips the file
  // check.
  showABtn_->setEnabled(!pathA.empty() && FileExists(pathA));
  showBBtn_->setEnabled(!pathB.empty() && FileExists(pathB));
  return true;
}

void CEventContributionDlg::OnBrowse(bool sideA) {
  FileDialogRequest req;
  req.defaultExt = "sor";
  req.flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_READONLY_HIDDEN;
  req.filter = GridStr(14);
  req.title = GridStr(sideA ? 774 : 775);
  // A reference to the chosen side's member, so every assignment to path below changes pathA or
  // pathB directly.
  std::string& path = sideA ? pathA : pathB;
  // The typed text is taken over first, so after a cancelled file dialog the member agrees with
  // the field.
  path = S((sideA ? editA_ : editB_)->text());
  const auto chosen = GetPrompts().FileDialog(req);
  if (!chosen) return;
  // A chosen name without an existing file empties the path, which also clears the field and
  // disables that side's Show button below.
  path = FileExists(chosen->path) ? chosen->path : std::string();
  editA_->setText(Q(pathA));
  editB_->setText(Q(pathB));
  (sideA ? showABtn_ : showBBtn_)->setEnabled(!path.empty());
}

void CEventContributionDlg::OnShow(bool sideA) {
  (sideA ? showA : showB) = 1;
  // Showing a trace also closes the dialog with OK. The flag set above tells the opener which side
  // was asked for, and OnOK stores both paths as they stand in the fields, without checking them.
  OnOK();
}

void CEventContributionDlg::OnOK() {
  pathA = S(editA_->text());
  pathB = S(editB_->text());
  EndDialog(otdr::ui::IDOK);
}

// ---- delta limit -------------------------------------------------------------------------

CDeltaLimitDlg::CDeltaLimitDlg(QWidget* parent) : otdr::ui::Dialog(parent) {
  setWindowTitle(QStringLiteral("Limites delta"));
  auto* row = new QHBoxLayout;
  edit_ = new QLineEdit(this);
  row->addWidget(new QLabel(QStringLiteral("Limite Delta:"), this));
  row->addWidget(edit_);
  row->addWidget(new QLabel(QStringLiteral("dB"), this));
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addLayout(ButtonRow(this, &cancelButton_));
  edit_->installEventFilter(this);
}

void CDeltaLimitDlg::FillControls() {
  // A value of 0 is displayed as dashes, whatever text was typed for it.
  if (value == 0) text = "--.--";
  edit_->setText(Q(text));
}

bool CDeltaLimitDlg::OnInitDialog() {
  text = value == 0 ? std::string("--.--") : Format("%.3f", value);
  FillControls();
  return true;
}

// Text and value are overwritten even when the input is refused, so value may hold an unacceptable
// number after false. "2.5" passes; "6" and "0.0005" fail the range; "0" becomes "--.--" and
// passes as no limit.
bool CDeltaLimitDlg::ReadAndCheck() {
  text = S(edit_->text());
  value = static_cast<float>(AToF(text));
  if (value == 0) text = "--.--";
  return (value >= 0.001f && value <= 5.0f) || text == "--.--";
}

void CDeltaLimitDlg::Complain() {
  // The message box and setFocus move the focus, which can send FocusOut to the field again. The
  // flag makes OnKillFocusValue ignore that, otherwise one bad entry could raise message after
  // message.
  validating = 1;
  GridMessage(784, MB_OK | MB_ICONEXCLAMATION);
  edit_->setFocus();
  edit_->selectAll();
  validating = 0;
}

void CDeltaLimitDlg::OnOK() {
  if (ReadAndCheck()) {
    EndDialog(otdr::ui::IDOK);
    return;
  }
  Complain();
}

void CDeltaLimitDlg::OnKillFocusValue(QWidget* next) {
  // Moving to Cancel skips the check, so the user can leave the dialog with an unacceptable entry
  // in the field.
  if (next == cancelButton_ || validating) return;
  if (!ReadAndCheck()) Complain();
  // Rewrites the field from text, so an entered "0" turns into "--.--" as soon as the focus
  // leaves.
  FillControls();
}

void CDeltaLimitDlg::OnCancel() {
  // Stays set, since closing the dialog can take the focus from the field and must not start
  // another check.
  validating = 1;
  EndDialog(otdr::ui::IDCANCEL);
}

bool CDeltaLimitDlg::eventFilter(QObject* watched, QEvent* event) {
  // Qt updates focusWidget() before it delivers FocusOut, so it already names the widget taking
  // the focus; it is null when the focus leaves the application. The event then goes on to the
  // base class so that normal handling continues.
  if (watched == edit_ && event->type() == QEvent::FocusOut) OnKillFocusValue(QApplication::focusWidget());
  return otdr::ui::Dialog::eventFilter(watched, event);
}

} // namespace kalviro
