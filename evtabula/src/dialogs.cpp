// The Length Units dialog, the About box, the Confirm Operation dialog and the property page.
#include "evtabula/evtabula_dialogs.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

#include "ctrl_data.h"
#include "hooks.h"
#include "text.h"

namespace evtabula {

// Builds the modal dialogs and the property page, and gives the result of a dialog as a
// Windows-style code. For the length units, a caller sets the unit, runs DoModal and reads the
// unit back, which changes only on OK. DoModal in both dialogs that have it goes through RunModal,
// so a replacement runner sees them too. Radio buttons, the confirm buttons and the message label
// carry numeric strings as object names, by which they can be looked up.
CLengthUnitsDlg::CLengthUnitsDlg(QWidget* parent) : QDialog(parent), group_(new QButtonGroup(this)) {
  setWindowTitle(QStringLiteral("Length Units"));
  auto* box = new QGroupBox(QStringLiteral("Length Units"), this);
  auto* radios = new QVBoxLayout(box);
  const struct {
    const char* text;
    int id;
  } buttons[] = {{"Meters [m]", 32774}, {"Feet   [ft]", 32776}, {"Miles [mi]", 32775}};
  for (int i = 0; i < 3; ++i) {
    auto* radio = new QRadioButton(QString::fromLatin1(buttons[i].text), box);
    radio->setObjectName(QString::number(buttons[i].id));
    // The group id is the row index, so unit 0 is metres, 1 feet and 2 miles. The numbers 32774 to
    // 32776 serve only as object names.
    group_->addButton(radio, i);
    radios->addWidget(radio);
  }
  auto* okCancel = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(okCancel, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(okCancel, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(box);
  layout->addWidget(okCancel);
}

void CLengthUnitsDlg::SetSelectedUnit(int unit) { selectedUnit_ = unit; }

int CLengthUnitsDlg::DoModal() {
  // The radio group shows the selected unit; none is checked for a value outside the group.
  group_->setExclusive(false);
  // An exclusive group refuses to uncheck its checked button, so exclusivity is off while the
  // previous choice is cleared.
  for (QAbstractButton* button : group_->buttons()) button->setChecked(false);
  group_->setExclusive(true);
  if (QAbstractButton* button = group_->button(selectedUnit_)) button->setChecked(true);
  const int result = RunModal(*this);
  // checkedId gives -1 when no radio button is checked. After Cancel the earlier unit stays.
  if (result == kIdOk) selectedUnit_ = group_->checkedId();
  return result;
}

void CLengthUnitsDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (QWidget* owner = parentWidget()) {
    // An owner of 400 by 300 at (100, 100) has its centre at (299, 249); a dialog of 200 by 100
    // then moves to (200, 200).
    const QPoint centre = owner->mapToGlobal(owner->rect().center());
    move(centre - rect().center());
  }
}

// Both accept and reject end here. Rejected is 0 in Qt and becomes kIdCancel, 2; codes other than
// these two pass unchanged.
void CLengthUnitsDlg::done(int result) {
  QDialog::done(result == QDialog::Accepted ? kIdOk : (result == QDialog::Rejected ? kIdCancel : result));
}

CEvtabulaAboutDlg::CEvtabulaAboutDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("About Orvanta Evtabula Control"));
  auto* icon = new QLabel(this);
  // The colour is in COLORREF order, with blue in the high byte, so this is pure blue.
  icon->setPixmap(MakeRowIcon(239, 0xFF0000).pixmap(32, 32));
  auto* text = new QLabel(QStringLiteral("Orvanta Evtabula Control, Version 1.06"), this);
  auto* ok = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(ok, &QDialogButtonBox::accepted, this, [this] { done(kIdOk); });
  auto* row = new QHBoxLayout;
  row->addWidget(icon);
  row->addWidget(text, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addWidget(ok);
}

CConfirmOperationDlg::CConfirmOperationDlg(QWidget* parent) : QDialog(parent), text_(new QLabel(this)) {
  setWindowTitle(QStringLiteral("Confirm Operation"));
  text_->setObjectName(QStringLiteral("204"));
  text_->setWordWrap(true);
  auto* buttons = new QHBoxLayout;
  const struct {
    const char* text;
    const char* id;
    int result;
  } choices[] = {{"&Yes", "203", kIdYes}, {"&No", "202", kIdNo}, {"Yes to &All", "201", kIdOk},
               {"Cancel", "2", kIdCancel}};
  for (const auto& choice : choices) {
    auto* button = new QPushButton(QString::fromLatin1(choice.text), this);
    button->setObjectName(QString::fromLatin1(choice.id));
    // The lambda needs its own copy, since the choices array is gone once the constructor returns.
    const int result = choice.result;
    connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
    buttons->addWidget(button);
  }
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text_);
  layout->addLayout(buttons);
}

void CConfirmOperationDlg::SetText(const QString& text) { text_->setText(text); }
QString CConfirmOperationDlg::Text() const { return text_->text(); }
int CConfirmOperationDlg::DoModal() { return RunModal(*this); }

CEvtabulaPropPage::CEvtabulaPropPage(QWidget* parent) : QWidget(parent) {
  setWindowTitle(LoadString(200));
}

QString CEvtabulaPropPage::Caption() const { return LoadString(200); }

}  // namespace evtabula
