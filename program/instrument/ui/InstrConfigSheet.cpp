/*
 * Shows the tabbed sheet for an instrument's configuration and moves edits between its controls
 * and one InstrConfigValues object that the pages share by reference. A page goes through Build,
 * then Exchange(false) on its first showing; the sheet calls Exchange(true) when the page is left
 * and again on OK, followed there by TakeSelections. Some lists are outside Exchange: Build
 * selects their entry and TakeSelections reads it back. Pages never shown have no controls, so the
 * sheet must test WasShown before it calls either method. Leaving a page writes straight into the
 * shared values, and nothing here puts the earlier ones back on Cancel.
 */
#include "instrument/ui/InstrConfigSheet.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <list>

#include "instrument/ui/DialogItems.h"
#include "base/Profile.h"
#include "base/StrUtil.h"
#include "base/StringTable.h"

namespace kalviro {
namespace {

// Filling an empty combo box makes Qt select its first item, so a list whose value matters needs
// an explicit setCurrentIndex afterwards; -1 leaves it without a selection.
QComboBox* ListOf(QWidget* parent, int id, const QStringList& items) {
  auto* list = WithId(new QComboBox(parent), id);
  list->addItems(items);
  return list;
}

// The position of a piece becomes its list index. For the start screen lists the order of the
// pieces in the string must therefore match the code tables in CInstrGeneralPage.
QStringList Split(int stringId) {
  std::list<std::string> pieces;
  StrSplit(LoadStr(stringId), pieces, ',', false);
  QStringList out;
  for (const std::string& p : pieces) out << Qs(p);
  return out;
}

// A radio group whose buttons carry ids group * 10 + index.
QButtonGroup* Radios(QWidget* parent, QBoxLayout* layout, int group, const QStringList& texts) {
  // The button group makes its buttons exclude one another independently of other radio buttons on
  // the page. The five-digit ids, such as 10440 and 10441 for group 1044, stay clear of the
  // four-digit ids of the other controls.
  auto* buttons = new QButtonGroup(parent);
  for (int i = 0; i < texts.size(); ++i) {
    auto* r = WithId(new QRadioButton(texts[i], parent), group * 10 + i);
    buttons->addButton(r, i);
    layout->addWidget(r);
  }
  return buttons;
}

// If no button has the resulting id, nothing is checked. CheckedRadio then returns its fallback,
// so the stored value survives until the user picks a button.
void CheckRadio(const QWidget* page, int group, int index) {
  if (auto* r = DlgItem<QRadioButton>(page, group * 10 + index)) r->setChecked(true);
}

int CheckedRadio(const QWidget* page, int group, int fallback) {
  // Three is the size of the largest group, parity. A handshake group has two buttons, so its
  // third lookup gives null and is skipped.
  for (int i = 0; i < 3; ++i)
    if (auto* r = DlgItem<QRadioButton>(page, group * 10 + i); r && r->isChecked()) return i;
  return fallback;
}

// Seconds, in the order of the entries in lists 1048 and 1049, whose last entry, "Disable", has no
// number here. Entry 2 of list 1048, "2 min", is 120. Change an array together with its list and
// the loop limits that use it.
constexpr int kBacklight[4] = {30, 60, 120, 240};
constexpr int kPowerOff[5] = {300, 600, 900, 1800, 3600};
// String id of the first default printer name; the four entries use 500 to 503.
constexpr int kDefaultPrinters = 500;

}  // namespace

CConfigPage::CConfigPage(InstrConfigValues& values, const QString& title, int dialogId)
    : v_(values), title_(title), dialogId_(dialogId) {}

// Runs once per page. Build comes first because Exchange looks up the controls by id and uses them
// without a null test. On a later visit the controls keep their own state and are not reloaded
// from the values.
void CConfigPage::Activate() {
  if (shown_) return;
  shown_ = true;
  Build();
  Exchange(false);
}

// ---- general (113) --------------------------------------------------------------------------

CInstrGeneralPage::CInstrGeneralPage(InstrConfigValues& values)
    : CConfigPage(values, Qs("Parâmetros gerais"), 113) {}

void CInstrGeneralPage::Build() {
  auto* grid = new QGridLayout(this);
  auto row = [&](int r, const char* text, QWidget* control) {
    grid->addWidget(new QLabel(Qs(text), this), r, 0);
    grid->addWidget(control, r, 1);
  };
  QComboBox* language = ListOf(this, 1033, {Qs(LoadStr(260))});
  // Display only: neither Exchange nor TakeSelections reads this list.
  language->setEnabled(false);
  row(0, "Idioma", language);
  row(1, "Unid.", ListOf(this, 1034, {"Meter [m]", "Feet [ft]", "Miles [mi]"}));
  auto* name = WithId(new QLineEdit(this), 1035);
  name->setMaxLength(static_cast<int>(boot::kOperatorWidth));
  row(2, "Operador", name);
  row(3, "Tela inicial", ListOf(this, 1036, Split(v_.reducedStartScreens ? 800 : 799)));
  QComboBox* logo = ListOf(this, 1039, {Qs(LoadStr(260))});
  logo->setEnabled(false);
  row(4, "Logotipo", logo);
  row(5, "Config. boot", ListOf(this, 1040, {"User Config", "Last Config", "Default Config"}));
  QComboBox* format = ListOf(this, 1037, {"Bellcore Rev. 1.0", "Bellcore Rev. 1.1", "Bellcore Rev. 2.0"});
  // Only the largest record keeps the file format.
  format->setEnabled(recordSize_ >= boot::kFileFormat + 1);
  row(6, "Formato de arquivo", format);
  auto* when = new QGroupBox(Qs("Data / Hora"), this);
  (new QVBoxLayout(when))->addWidget(new QLabel(Qs("Não disponível aqui!"), when));
  grid->addWidget(when, 7, 0, 1, 2);
  grid->setRowStretch(8, 1);

  // Turns the start screen code into a list position. In the full list code 9 selects entry 2; in
  // the reduced list code 5 selects entry 1. Code 3, like a code without an entry of its own,
  // selects entry 0. TakeSelections holds the inverse table, so the two must change together.
  int entry = 0;
  const int code = v_.startScreen;
  if (v_.reducedStartScreens) entry = code == 5 ? 1 : code == 6 ? 2 : 0;
  else entry = code == 1 ? 1 : code == 9 ? 2 : code == 5 ? 3 : code == 6 ? 4 : 0;
  DlgItem<QComboBox>(this, 1036)->setCurrentIndex(entry);
  // The stored number is ten times the Bellcore revision: 20 selects "Rev. 2.0", 11 selects "Rev.
  // 1.1", and other numbers select "Rev. 1.0".
  format->setCurrentIndex(v_.fileFormat == 20 ? 2 : v_.fileFormat == 11 ? 1 : 0);
}

// Handles the unit, operator name and boot choice. The start screen and file format lists are left
// to TakeSelections.
void CInstrGeneralPage::Exchange(bool save) {
  auto* unit = DlgItem<QComboBox>(this, 1034);
  auto* name = DlgItem<QLineEdit>(this, 1035);
  auto* bootList = DlgItem<QComboBox>(this, 1040);
  if (!save) {
    // A unit outside 0 to 2 shows as no selection, and the index test on saving then keeps the
    // stored number.
    unit->setCurrentIndex(v_.lengthUnit >= 0 && v_.lengthUnit < 3 ? v_.lengthUnit : -1);
    name->setText(Qs(v_.operatorName));
    // The boot choice counts from 1 and the list from 0: a stored 2 selects entry 1, "Last
    // Config", and is saved as 1 + 1 = 2.
    bootList->setCurrentIndex(v_.bootConfig >= 1 && v_.bootConfig <= 3 ? v_.bootConfig - 1 : -1);
    return;
  }
  // A value the list does not offer stays as it was.
  if (unit->currentIndex() >= 0) v_.lengthUnit = unit->currentIndex();
  v_.operatorName = name->text().toStdString();
  if (bootList->currentIndex() >= 0) v_.bootConfig = bootList->currentIndex() + 1;
}

// Inverse of the tables at the end of Build. Entry 0 and an empty selection both store start
// screen 3, and the same goes for file format 10. It runs on OK, not when the page is merely left.
void CInstrGeneralPage::TakeSelections() {
  const int entry = DlgItem<QComboBox>(this, 1036)->currentIndex();
  if (v_.reducedStartScreens) v_.startScreen = entry == 1 ? 5 : entry == 2 ? 6 : 3;
  else v_.startScreen = entry == 1 ? 1 : entry == 2 ? 9 : entry == 3 ? 5 : entry == 4 ? 6 : 3;
  const int format = DlgItem<QComboBox>(this, 1037)->currentIndex();
  v_.fileFormat = format == 2 ? 20 : format == 1 ? 11 : 10;
}

// ---- OTDR settings (115) --------------------------------------------------------------------

CInstrSettingsPage::CInstrSettingsPage(InstrConfigValues& values)
    : CConfigPage(values, Qs("Ajustes do OTDR"), 115) {}

void CInstrSettingsPage::Build() {
  auto* grid = new QGridLayout(this);
  int i = 0;
  for (const SettingsCheck& c : kSettingsChecks) {
    auto* check = WithId(new QCheckBox(Qs(c.text), this), c.id);
    // A field the record lacks is not offered.
    check->setEnabled(c.offset < recordSize_);
    // Fills columns of seven from top to bottom: the check at index 9 goes to row 2, column 1.
    grid->addWidget(check, i % 7, i / 7);
    ++i;
  }
  grid->setRowStretch(7, 1);
}

// v_.checks and kSettingsChecks run in parallel, so index i must mean the same setting in both.
// Disabled boxes take part too. Any nonzero value shows as checked and is saved as 1.
void CInstrSettingsPage::Exchange(bool save) {
  for (size_t i = 0; i < v_.checks.size(); ++i) {
    auto* check = DlgItem<QCheckBox>(this, kSettingsChecks[i].id);
    if (save) v_.checks[i] = check->isChecked() ? 1 : 0;
    else check->setChecked(v_.checks[i] != 0);
  }
}

// ---- default trace information (117) --------------------------------------------------------

CDefaultTraceInfoPage::CDefaultTraceInfoPage(InstrConfigValues& values)
    : CConfigPage(values, Qs("Inf. padrão de traço"), 117) {}

namespace {
// Position i in both arrays belongs to labels[i] and comments[i]. Ids such as 1034 and 1036 also
// occur on the general page, which works because DlgItem searches below the page it is given. A
// search from the sheet could find another page's control.
constexpr int kLabelIds[5] = {1042, 1043, 1044, 1045, 1046};
constexpr int kCommentIds[5] = {1024, 1026, 1030, 1034, 1036};
}  // namespace

void CDefaultTraceInfoPage::Build() {
  auto* grid = new QGridLayout(this);
  for (int i = 0; i < 5; ++i) {
    auto* label = WithId(new QLineEdit(this), kLabelIds[i]);
    // QLineEdit cuts longer text to this length, also when Exchange sets it, so the limits must be
    // in place before the values are shown.
    label->setMaxLength(static_cast<int>(boot::kLabelWidth));
    auto* comment = WithId(new QLineEdit(this), kCommentIds[i]);
    comment->setMaxLength(static_cast<int>(boot::kCommentWidth));
    grid->addWidget(new QLabel(QString(Qs("Rótulo %1")).arg(i + 1), this), i, 0);
    grid->addWidget(label, i, 1);
    grid->addWidget(new QLabel(QString(Qs("Coment. %1")).arg(i + 1), this), i, 2);
    grid->addWidget(comment, i, 3);
  }
  grid->setColumnStretch(3, 1);
  grid->setRowStretch(5, 1);
}

// The text goes both ways unchanged; the field lengths are enforced by the line edits that Build
// limits.
void CDefaultTraceInfoPage::Exchange(bool save) {
  for (size_t i = 0; i < 5; ++i) {
    auto* label = DlgItem<QLineEdit>(this, kLabelIds[i]);
    auto* comment = DlgItem<QLineEdit>(this, kCommentIds[i]);
    if (save) {
      v_.labels[i] = label->text().toStdString();
      v_.comments[i] = comment->text().toStdString();
    } else {
      label->setText(Qs(v_.labels[i]));
      comment->setText(Qs(v_.comments[i]));
    }
  }
}

// ---- instrument configuration (116) ---------------------------------------------------------

CInstrConfigPage::CInstrConfigPage(InstrConfigValues& values)
    : CConfigPage(values, Qs("Configuração do instrumento"), 116) {}

void CInstrConfigPage::Build() {
  auto* layout = new QGridLayout(this);
  const QStringList bauds = {"1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"};
  struct Port {
    const char* title;
    int baud, handshake, parity;
  };
  // The offset of the second port's parity decides for both ports: a record that ends at or before
  // it gets no port 2 and no parity choice on port 1.
  const bool secondPort = recordSize_ > boot::kSerial2Parity;
  int column = 0;
  for (const Port& p : {Port{"Serial 1", 1045, 1044, 1114}, Port{"Serial 2", 1052, 1050, 1120}}) {
    auto* box = new QGroupBox(Qs(p.title), this);
    auto* v = new QVBoxLayout(box);
    v->addWidget(new QLabel(Qs("Handshake"), box));
    auto* handshake = new QHBoxLayout;
    Radios(box, handshake, p.handshake, {Qs("Nenhum"), Qs("RTS/CTS")});
    v->addLayout(handshake);
    v->addWidget(new QLabel(Qs("Taxa de Baud"), box));
    QComboBox* baud = ListOf(box, p.baud, bauds);
    // Editable so that a rate missing from the list can be shown and typed. The rate is kept as
    // text, and Exchange reads whatever stands in the edit field.
    baud->setEditable(true);
    v->addWidget(baud);
    auto* parityBox = new QGroupBox(Qs("Paridade"), box);
    auto* parity = new QVBoxLayout(parityBox);
    Radios(parityBox, parity, p.parity, {Qs("Nenhuma"), Qs("Par"), Qs("Ímpar")});
    v->addWidget(parityBox);
    // The smallest record has no second port and keeps port 1 without parity.
    parityBox->setEnabled(secondPort);
    if (p.baud == 1052) box->setEnabled(secondPort);
    layout->addWidget(box, 0, column++);
  }
  auto* other = new QGridLayout;
  auto* contrast = WithId(new QSpinBox(this), 1046);
  // The spin box clamps what Exchange sets, so a stored contrast of 130 would show, and be saved,
  // as 100.
  contrast->setRange(0, 100);
  contrast->setSuffix(QStringLiteral(" %"));
  other->addWidget(new QLabel(Qs("Contraste"), this), 0, 0);
  other->addWidget(contrast, 0, 1);
  other->addWidget(new QLabel(Qs("Luz desligada"), this), 1, 0);
  other->addWidget(ListOf(this, 1048, {"30 sec", "1 min", "2 min", "4 min", "Disable"}), 1, 1);
  other->addWidget(new QLabel(Qs("Desligar instr."), this), 2, 0);
  other->addWidget(ListOf(this, 1049, {"5 min", "10 min", "15 min", "30 min", "60 min", "Disable"}), 2, 1);
  auto* lighting = new QGroupBox(Qs("Iluminação"), this);
  auto* lightRow = new QHBoxLayout(lighting);
  int index = 0;
  // The order gives the lighting value: 1003 is 0, 1004 is 1 and 1047 is 2, matching lightIds in
  // Exchange. There is no button group here; the buttons exclude one another because they share
  // the parent box.
  for (auto [id, text] : {std::pair{1003, "Des"}, std::pair{1004, "Baixo"}, std::pair{1047, "Alto"}}) {
    auto* r = WithId(new QRadioButton(Qs(text), lighting), id);
    r->setProperty("index", index++);
    lightRow->addWidget(r);
  }
  other->addWidget(lighting, 3, 0, 1, 2);
  other->addWidget(WithId(new QCheckBox(Qs("Modo Cores"), this), 1066), 4, 0);
  other->addWidget(WithId(new QCheckBox(Qs("Tom"), this), 1123), 4, 1);
  layout->addLayout(other, 0, column);
  layout->setRowStretch(1, 1);

  // Starts at "Disable", which stays selected when no interval matches. A stored 120 selects entry
  // 2, while 0 or an unlisted 90 leaves entry 4.
  int backlight = 4;
  for (int i = 0; i < 4; ++i)
    if (v_.backlightOff == kBacklight[i]) backlight = i;
  DlgItem<QComboBox>(this, 1048)->setCurrentIndex(backlight);
  // Same scheme with five intervals: 1800 selects entry 3, "30 min", and a number without a match
  // selects entry 5, "Disable".
  int power = 5;
  for (int i = 0; i < 5; ++i)
    if (v_.powerOff == kPowerOff[i]) power = i;
  DlgItem<QComboBox>(this, 1049)->setCurrentIndex(power);
}

// Covers everything on the page except the backlight and power-off lists, which Build selects and
// TakeSelections reads.
void CInstrConfigPage::Exchange(bool save) {
  auto* contrast = DlgItem<QSpinBox>(this, 1046);
  auto* colour = DlgItem<QCheckBox>(this, 1066);
  auto* tone = DlgItem<QCheckBox>(this, 1123);
  auto* baud1 = DlgItem<QComboBox>(this, 1045);
  auto* baud2 = DlgItem<QComboBox>(this, 1052);
  const int lightIds[3] = {1003, 1004, 1047};
  if (!save) {
    contrast->setValue(v_.contrast);
    colour->setChecked(v_.colourMode != 0);
    tone->setChecked(v_.tone != 0);
    baud1->setEditText(Qs(v_.serial1Baud));
    baud2->setEditText(Qs(v_.serial2Baud));
    // The range test guards the array index. With a value outside 0 to 2 no lighting button is
    // checked, and saving leaves the value alone until one is chosen.
    if (v_.lighting >= 0 && v_.lighting < 3) DlgItem<QRadioButton>(this, lightIds[v_.lighting])->setChecked(true);
    CheckRadio(this, 1044, v_.serial1Handshake);
    CheckRadio(this, 1050, v_.serial2Handshake);
    CheckRadio(this, 1114, v_.serial1Parity);
    CheckRadio(this, 1120, v_.serial2Parity);
    return;
  }
  v_.contrast = contrast->value();
  v_.colourMode = colour->isChecked() ? 1 : 0;
  v_.tone = tone->isChecked() ? 1 : 0;
  v_.serial1Baud = baud1->currentText().toStdString();
  v_.serial2Baud = baud2->currentText().toStdString();
  for (int i = 0; i < 3; ++i)
    if (DlgItem<QRadioButton>(this, lightIds[i])->isChecked()) v_.lighting = i;
  // The current value is passed as the fallback, so a group without a checked button keeps its
  // number.
  v_.serial1Handshake = CheckedRadio(this, 1044, v_.serial1Handshake);
  v_.serial2Handshake = CheckedRadio(this, 1050, v_.serial2Handshake);
  v_.serial1Parity = CheckedRadio(this, 1114, v_.serial1Parity);
  v_.serial2Parity = CheckedRadio(this, 1120, v_.serial2Parity);
}

// Turns list positions back into seconds. "Disable" lies beyond the array and stores 0, as does an
// empty selection; Build shows 0 as "Disable" again.
void CInstrConfigPage::TakeSelections() {
  const int backlight = DlgItem<QComboBox>(this, 1048)->currentIndex();
  v_.backlightOff = backlight >= 0 && backlight < 4 ? kBacklight[backlight] : 0;
  const int power = DlgItem<QComboBox>(this, 1049)->currentIndex();
  v_.powerOff = power >= 0 && power < 5 ? kPowerOff[power] : 0;
}

// ---- printer (114) --------------------------------------------------------------------------

CInstrPrinterPage::CInstrPrinterPage(InstrConfigValues& values)
    : CConfigPage(values, Qs("Config. impressora"), 114) {}

void CInstrPrinterPage::Build() {
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  auto* printers = WithId(new QComboBox(this), 1049);
  Profile& profile = Profile::App();
  for (int i = 0; i < 4; ++i) {
    const std::string key = Format("Printer%d", i);
    // The string table supplies the name if the profile has none, and the result is written back,
    // so the keys exist in the profile after the first showing, whether or not the sheet ends with
    // OK.
    const std::string name = profile.GetString("Printers", key, LoadStr(kDefaultPrinters + i));
    profile.WriteString("Printers", key, name);
    // The first empty name ends the list, after it has been written. Stopping instead of skipping
    // keeps entry i equal to printer number i + 1.
    if (name.empty()) break;
    printers->addItem(Qs(name));
  }
  grid->addWidget(new QLabel(Qs("Impressora"), this), 0, 0);
  grid->addWidget(printers, 0, 1);
  QComboBox* logo = ListOf(this, 1050, {"Default"});
  logo->setEnabled(false);
  grid->addWidget(new QLabel(Qs("Imprimir logotipo"), this), 1, 0);
  grid->addWidget(logo, 1, 1);
  layout->addLayout(grid);
  auto* sections = new QGroupBox(Qs("Imprimir"), this);
  auto* sg = new QGridLayout(sections);
  int i = 0;
  for (const PrintSection& s : kPrintSections) {
    auto* check = WithId(new QCheckBox(Qs(s.text), sections), s.id);
    check->setEnabled(!(s.restricted && v_.restricted));
    // Fills columns of four: the section at index 5 goes to row 1, column 1.
    sg->addWidget(check, i % 4, i / 4);
    ++i;
  }
  layout->addWidget(sections);
  layout->addWidget(WithId(new QCheckBox(Qs("Fontes pequenas"), this), 1057));
  layout->addStretch();
  // Printer numbers count from 1. With two names listed, a stored 3 selects nothing, and
  // TakeSelections then keeps the 3.
  printers->setCurrentIndex(v_.printer >= 1 && v_.printer <= printers->count() ? v_.printer - 1 : -1);
}

// v_.sections and kPrintSections must stay in the same order. A section disabled as restricted is
// still shown and saved with its value.
void CInstrPrinterPage::Exchange(bool save) {
  for (size_t i = 0; i < v_.sections.size(); ++i) {
    auto* check = DlgItem<QCheckBox>(this, kPrintSections[i].id);
    if (save) v_.sections[i] = check->isChecked() ? 1 : 0;
    else check->setChecked(v_.sections[i] != 0);
  }
}

void CInstrPrinterPage::TakeSelections() {
  const int selected = DlgItem<QComboBox>(this, 1049)->currentIndex();
  if (selected >= 0) v_.printer = selected + 1;
}

// ---- the sheet ------------------------------------------------------------------------------

CInstrConfigSheet::CInstrConfigSheet(InstrConfigValues& values, size_t recordSize, bool fbl, QWidget* parent)
    : Dialog(parent) {
  setWindowTitle(Qs("Configurar instrumento"));
  setMinimumSize(660, 420);
  auto* layout = new QVBoxLayout(this);
  tabs_ = new QTabWidget(this);
  layout->addWidget(tabs_);
  // The pages keep a reference to values, which must therefore outlive the sheet. The tab widget
  // becomes their parent and owns them; pages_ holds plain pointers in tab order, so a page's
  // index equals its tab index even when the settings page is left out.
  pages_.push_back(new CInstrGeneralPage(values));
  if (!fbl) pages_.push_back(new CInstrSettingsPage(values));
  pages_.push_back(new CDefaultTraceInfoPage(values));
  pages_.push_back(new CInstrConfigPage(values));
  pages_.push_back(new CInstrPrinterPage(values));
  for (CConfigPage* page : pages_) {
    // Must be set before the page is first activated, because Build uses the size to decide which
    // controls to enable.
    page->recordSize_ = recordSize;
    tabs_->addTab(page, page->Title());
  }
  auto* row = new QHBoxLayout;
  row->addStretch();
  auto* ok = WithId(new QPushButton(Qs("OK"), this), otdr::ui::IDOK);
  ok->setDefault(true);
  auto* cancel = WithId(new QPushButton(Qs("Cancelar"), this), otdr::ui::IDCANCEL);
  row->addWidget(ok);
  row->addWidget(cancel);
  layout->addLayout(row);
  connect(ok, &QPushButton::clicked, this, &CInstrConfigSheet::accept);
  connect(cancel, &QPushButton::clicked, this, &CInstrConfigSheet::reject);
  // Connected after the tabs are added: adding the first tab already emits currentChanged, which
  // would build that page during construction.
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) { SetActivePage(index); });
}

CInstrConfigSheet::~CInstrConfigSheet() = default;

// Serves both tab clicks and direct calls. The page being left is saved first, then the new one is
// activated.
void CInstrConfigSheet::SetActivePage(int index) {
  if (index < 0 || index >= static_cast<int>(pages_.size())) return;
  // Ends the nested call that setCurrentIndex below causes through currentChanged: by then
  // current_ is the new index and the page is shown. Both must be set before the tab is switched.
  if (index == current_ && pages_[static_cast<size_t>(index)]->WasShown()) return;
  if (current_ >= 0 && current_ < static_cast<int>(pages_.size()) && pages_[static_cast<size_t>(current_)]->WasShown())
    pages_[static_cast<size_t>(current_)]->Exchange(true);
  current_ = index;
  pages_[static_cast<size_t>(index)]->Activate();
  if (tabs_->currentIndex() != index) tabs_->setCurrentIndex(index);
}

bool CInstrConfigSheet::OnInitDialog() {
  // With no current page, the first activation has nothing to save. A tab selected before the
  // dialog opens stays selected.
  current_ = -1;
  SetActivePage(tabs_->currentIndex() < 0 ? 0 : tabs_->currentIndex());
  return true;
}

void CInstrConfigSheet::OnOK() {
  // Goes through all shown pages, not just the current one, because list selections are not taken
  // when a page is left. The values must be complete before EndDialog reports OK.
  for (CConfigPage* page : pages_)
    if (page->WasShown()) {
      page->Exchange(true);
      page->TakeSelections();
    }
  EndDialog(otdr::ui::IDOK);
}

}  // namespace kalviro
