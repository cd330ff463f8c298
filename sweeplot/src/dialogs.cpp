/*
 * Builds the control's Length Units dialog, its About box and its General property page in code,
 * without form files. The dialogs run modally and report through their result. The property page
 * works in two stages: its public fields sit between the widgets and the control, so SetObject
 * goes from control to fields to widgets and Apply goes the opposite way. Widgets carry numeric
 * object names by which they can be found.
 */
#include "dialogs.h"

#include "sweeplot/sweeplot_proppage.h"
#include "sweeplot_private.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

namespace sweeplot {

CLengthUnitsDlg::CLengthUnitsDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Length Units"));
  auto* group = new QGroupBox(QStringLiteral("Length Units"), this);
  auto* groupLayout = new QVBoxLayout(group);
  const char* texts[3] = {"Meters [m]", "Feet [ft]", "Miles [mi]"};
  const char* ids[3] = {"1001", "1004", "1003"};
  // The loop index is the value m_selection takes, so the order of texts decides what each number
  // means; the object names do not follow that order.
  for (int i = 0; i < 3; ++i) {
    buttons_[i] = new QRadioButton(QString::fromLatin1(texts[i]), group);
    buttons_[i]->setObjectName(QString::fromLatin1(ids[i]));
    groupLayout->addWidget(buttons_[i]);
  }
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical, this);
  box->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
  box->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(group, 1);
  layout->addWidget(box);
  resize(284, 110);
}

// Checks the button m_selection names, centres the dialog on its parent and runs it. After Cancel
// m_selection keeps the value it had before the call.
int CLengthUnitsDlg::DoModal() {
  for (int i = 0; i < 3; ++i) buttons_[i]->setChecked(i == m_selection);
  if (parentWidget()) {
    const QPoint centre = parentWidget()->mapToGlobal(parentWidget()->rect().center());
    move(centre - rect().center());
  }
  const int result = exec() == QDialog::Accepted ? 1 : 2;
  if (result == 1) {
    // Starts from -1 so that accepting with no button checked reports no choice.
    m_selection = -1;
    for (int i = 0; i < 3; ++i)
      if (buttons_[i]->isChecked()) m_selection = i;
  }
  return result;
}

CSweeplotAboutDlg::CSweeplotAboutDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("About Orvanta Sweeplot Control"));
  auto* icon = new QLabel(this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(32, 32));
  auto* title = new QLabel(QStringLiteral("Orvanta Sweeplot Control"), this);
  auto* version = new QLabel(QStringLiteral("Version 1,0,7"), this);
  version->setObjectName(QStringLiteral("209"));
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("1"));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  auto* grid = new QGridLayout(this);
  grid->addWidget(icon, 0, 0, 2, 1);
  grid->addWidget(title, 0, 1);
  grid->addWidget(version, 1, 1);
  grid->addWidget(ok, 0, 2);
}

}  // namespace sweeplot

using namespace sweeplot;

void CSweeplotCtrl::AboutBox() {
  CSweeplotAboutDlg dlg(this);
  dlg.exec();
}

CSweeplotPropPage::CSweeplotPropPage(QWidget* parent) : QWidget(parent) {
  setWindowTitle(LoadString(200));
  auto* grid = new QGridLayout(this);
  auto* label = new QLabel(QStringLiteral("&Caption"), this);
  label->setObjectName(QStringLiteral("201"));
  caption_ = new QLineEdit(this);
  caption_->setObjectName(QStringLiteral("202"));
  label->setBuddy(caption_);
  grid->addWidget(label, 0, 0);
  grid->addWidget(caption_, 0, 1, 1, 3);
  const char* texts[6] = {"&Enabled", "Event &Bar", "&Marker Edits", "B&order", "&Grid", "&Dotted"};
  // The order of texts is the index order used by ToControls and FromControls, so the three must
  // change together. Object names run from 203 to 208, and the boxes fill two rows of three: box 4
  // lands in row 2, column 2.
  for (int i = 0; i < 6; ++i) {
    checks_[i] = new QCheckBox(QString::fromLatin1(texts[i]), this);
    checks_[i]->setObjectName(QString::number(203 + i));
    grid->addWidget(checks_[i], 1 + i / 3, i % 3 + 1);
  }
  // Shows the field defaults until SetObject reads a control.
  ToControls();
}

// Copies the fields into the widgets; any nonzero value checks its box, so reading back with
// FromControls turns a 5 into 1.
void CSweeplotPropPage::ToControls() {
  caption_->setText(m_caption);
  const int32_t values[6] = {m_enabled, m_eventBar, m_markerEdits, m_border, m_grid, m_dotted};
  for (int i = 0; i < 6; ++i) checks_[i]->setChecked(values[i] != 0);
}

void CSweeplotPropPage::FromControls() {
  m_caption = caption_->text();
  m_enabled = checks_[0]->isChecked() ? 1 : 0;
  m_eventBar = checks_[1]->isChecked() ? 1 : 0;
  m_markerEdits = checks_[2]->isChecked() ? 1 : 0;
  m_border = checks_[3]->isChecked() ? 1 : 0;
  m_grid = checks_[4]->isChecked() ? 1 : 0;
  m_dotted = checks_[5]->isChecked() ? 1 : 0;
}

namespace {
// Properties exchanged by name; "Enabled" is not one of the control's, so its box changes nothing.
constexpr const char* kPageProperties[7] = {"Caption", "Enabled", "ShowEventBar", "AllowMarkerEdits",
                                            "BorderStyle", "Grid", "Dotted"};
}  // namespace

// A null control detaches the page and leaves fields and widgets as they are. The pointer is held
// in a QPointer, which becomes null when the control is destroyed.
void CSweeplotPropPage::SetObject(QObject* control) {
  control_ = control;
  if (!control) return;
  auto read = [&](const char* name, auto& field) {
    const QVariant v = control->property(name);
    // An invalid QVariant means the control has no such property; the field then keeps its earlier
    // value. The conversion target is taken from the field's own type.
    if (v.isValid()) field = v.value<std::remove_reference_t<decltype(field)>>();
  };
  read(kPageProperties[0], m_caption);
  read(kPageProperties[1], m_enabled);
  read(kPageProperties[2], m_eventBar);
  read(kPageProperties[3], m_markerEdits);
  read(kPageProperties[4], m_border);
  read(kPageProperties[5], m_grid);
  read(kPageProperties[6], m_dotted);
  ToControls();
}

void CSweeplotPropPage::Apply() {
  // The fields are refreshed even when there is no control to write to, so they match the widgets
  // after Apply in either case.
  FromControls();
  if (!control_) return;
  auto write = [&](const char* name, const QVariant& value) {
    // Tested first because setProperty on an undeclared name would add a dynamic property to the
    // object.
    if (control_->property(name).isValid()) control_->setProperty(name, value);
  };
  write(kPageProperties[0], m_caption);
  write(kPageProperties[1], m_enabled);
  write(kPageProperties[2], m_eventBar);
  write(kPageProperties[3], m_markerEdits);
  // Passed as a short to keep the field's 16-bit type; a plain integer argument would be stored as
  // an int.
  write(kPageProperties[4], QVariant::fromValue<short>(m_border));
  write(kPageProperties[5], m_grid);
  write(kPageProperties[6], m_dotted);
}
