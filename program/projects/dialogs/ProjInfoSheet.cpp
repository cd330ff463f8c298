/*
 * Edits a project's descriptive record in a modal sheet of three pages that work on copies, so a
 * cancelled sheet leaves the record alone. RunProjectInfoSheet fills the page members from the
 * record, the pages show them in controls and read them back in OnKillActive or OnOK, and
 * StoreProjInfoPages writes them to the record after OK. The cable page owns three dialogs that
 * follow the same pattern and commit to their own members. Lengths and attenuation stay in the
 * document's unit while they are in the pages and are converted only on filling and storing.
 */
#include "projects/dialogs/ProjInfoSheet.h"

#include <QDateTimeEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "model/Project.h"
#include "model/AppContext.h"
#include "model/LengthUnits.h"
#include "base/Prompts.h"
#include "base/StringTable.h"
#include "widgets/DialogUtil.h"
#include "widgets/Help.h"

namespace kalviro {
namespace {

constexpr int kSheetCaption = 45;

// A limit of 0 leaves Qt's default length, which the numeric and location fields use. A positive
// limit also cuts text set by the program, so a longer value from the record is shown, and later
// read back, shortened.
QLineEdit* Edit(QWidget* parent, int id, int limit) {
  auto* e = Named(new QLineEdit(parent), id);
  if (limit > 0) e->setMaxLength(limit);
  return e;
}

// A multi-line edit that takes at most limit characters.
QPlainTextEdit* Notes(QWidget* parent, int id, int limit) {
  auto* e = Named(new QPlainTextEdit(parent), id);
  // QPlainTextEdit has no length limit of its own, so each change is checked afterwards. The
  // setPlainText inside raises textChanged once more, but by then the text has exactly limit
  // characters and the nested call does nothing. Text loaded from the record passes through here
  // too.
  QObject::connect(e, &QPlainTextEdit::textChanged, e, [e, limit] {
    const QString text = e->toPlainText();
    if (text.size() > limit) {
      QTextCursor c = e->textCursor();
      e->setPlainText(text.left(limit));
      // setPlainText resets the caret, so it is put at the end of what was kept. With a limit of
      // 500, pasting up to 520 characters drops the last 20 and leaves the caret at 500. Typing in
      // the middle of a full text therefore pushes out its tail.
      c.setPosition(limit);
      e->setTextCursor(c);
    }
  });
  e->setMaximumHeight(80);
  return e;
}

// Reads either kind of text control by number. A number that matches neither kind gives an empty
// string, so a mistyped id in a page's table would blank that member instead of failing.
std::string Text(const QWidget* parent, int id) {
  if (auto* e = Ctl<QLineEdit>(parent, id)) return S(e->text());
  if (auto* e = Ctl<QPlainTextEdit>(parent, id)) return S(e->toPlainText());
  return {};
}

// Counterpart of the reading Text; it quietly does nothing when no text control has the number.
void SetText(QWidget* parent, int id, const std::string& text) {
  if (auto* e = Ctl<QLineEdit>(parent, id)) e->setText(Q(text));
  else if (auto* e2 = Ctl<QPlainTextEdit>(parent, id)) e2->setPlainText(Q(text));
}

// Unlike the overload above, this one makes a label; the argument order (text first, then parent)
// tells the two apart.
QLabel* Text(const char* t, QWidget* parent) { return new QLabel(QString::fromUtf8(t), parent); }

// Appends the button row shared by the cable page's dialogs. Call it once per dialog and after the
// other rows, because StripLabelMnemonics is run here on the whole dialog. Without help files
// there is no Help button at all, rather than a disabled one.
void OkCancelHelp(otdr::ui::Dialog* dlg, QBoxLayout* layout, int helpId) {
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  auto* ok = Named(new QPushButton(QStringLiteral("OK"), dlg), 1);
  auto* cancel = Named(new QPushButton(QStringLiteral("Cancelar"), dlg), 2);
  ok->setDefault(true);
  row->addWidget(ok);
  row->addWidget(cancel);
  if (HelpFilesPresent()) {
    auto* help = Named(new QPushButton(QStringLiteral("Ajuda"), dlg), 9);
    row->addWidget(help);
    QObject::connect(help, &QPushButton::clicked, dlg, [helpId] { AppWinHelp(static_cast<uint32_t>(helpId), 1); });
  }
  layout->addLayout(row);
  StripLabelMnemonics(dlg);
  QObject::connect(ok, &QPushButton::clicked, dlg, [dlg] { dlg->accept(); });
  QObject::connect(cancel, &QPushButton::clicked, dlg, [dlg] { dlg->reject(); });
}

// Reads the current unit on every call, so the unit must not change between filling and storing
// the pages.
double DocumentMmPerUnit() { return MmPerUnit(AppContext::Get().lengthUnit); }

} // namespace

// ---- General page ----------------------------------------------------------------------------

CProjInfoMain::CProjInfoMain() : CPropertyPage(106, QStringLiteral("Principal")) {}

void CProjInfoMain::BuildControls() {
  auto* form = new QFormLayout(this);
  name_ = Edit(this, 4297, 100);
  operator_ = Edit(this, 1035, 100);
  start_ = Named(new QDateTimeEdit(this), 4298);
  end_ = Named(new QDateTimeEdit(this), 4299);
  for (QDateTimeEdit* d : {start_, end_}) {
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
  }
  notes_ = Notes(this, 4305, 1000);
  form->addRow(Text("Nome &projeto:", this), name_);
  form->addRow(Text("&Operador:", this), operator_);
  form->addRow(Text("&Início projeto:", this), start_);
  form->addRow(Text("Fim do proj&eto:", this), end_);
  form->addRow(Text("&Notas:", this), notes_);
}

bool CProjInfoMain::OnInitDialog() {
  SetHelpId(106);
  name_->setText(Q(ProjectName));
  operator_->setText(Q(Operator));
  // The times are seconds since the Unix epoch, shown on the local clock. An unset time of 0
  // therefore appears as 01/01/1970 00:00:00 in UTC, but as 31/12/1969 21:00:00 three hours west
  // of it.
  start_->setDateTime(QDateTime::fromSecsSinceEpoch(StartTime));
  end_->setDateTime(QDateTime::fromSecsSinceEpoch(EndTime));
  notes_->setPlainText(Q(GeneralNotes));
  return true;
}

// Copies all five controls into the members without any check; the order of the dates is judged by
// DatesInOrder afterwards.
void CProjInfoMain::ReadControls() {
  ProjectName = S(name_->text());
  Operator = S(operator_->text());
  // The pickers show whole seconds; a value they did not change keeps its own.
  const int64_t start = start_->dateTime().toSecsSinceEpoch();
  const int64_t end = end_->dateTime().toSecsSinceEpoch();
  StartTime = start;
  EndTime = end;
  GeneralNotes = S(notes_->toPlainText());
}

// Reads the controls first, so the members already hold the new values even when the answer is
// false. Equal times are accepted: start 1000 with end 1000 passes, while end 999 brings up the
// message.
bool CProjInfoMain::DatesInOrder() {
  ReadControls();
  if (EndTime >= StartTime) return true;
  MessageBoxId(IDS_END_BEFORE_START, MB_OK | MB_ICONEXCLAMATION, 200113);
  return false;
}

bool CProjInfoMain::OnKillActive() { return DatesInOrder(); }
void CProjInfoMain::OnOK() { DatesInOrder(); }

// ---- Customer page ---------------------------------------------------------------------------

CProjInfoCustomer::CProjInfoCustomer() : CPropertyPage(4108, QStringLiteral("Cliente")) {}

// The edits are not kept in members, so their numbers must match the tables in OnInitDialog and
// OnKillActive. A number need only be unique within this page: 4299 is also the end date on the
// first page, but lookups start from the page itself.
void CProjInfoCustomer::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  auto* top = new QFormLayout;
  top->addRow(Text("&Empresa:", this), Edit(this, 4306, 100));
  top->addRow(Text("&Projeto:", this), Edit(this, 4299, 100));
  top->addRow(Text("Núm.Pedid&o:", this), Edit(this, 4308, 100));
  layout->addLayout(top);
  auto* group = new QGroupBox(QStringLiteral("Info de contato"), this);
  auto* form = new QFormLayout(group);
  form->addRow(Text("Co&ntato:", group), Edit(group, 4307, 100));
  auto* address = Notes(group, 4300, 500);
  form->addRow(Text("En&dereço:", group), address);
  form->addRow(Text("&Telefone:", group), Edit(group, 4301, 50));
  form->addRow(Text("Cel&ular:", group), Edit(group, 4303, 50));
  form->addRow(Text("&Fax:", group), Edit(group, 4302, 50));
  form->addRow(Text("E-&mail:", group), Edit(group, 4304, 100));
  form->addRow(Text("Not&as:", group), Notes(group, 4305, 1000));
  layout->addWidget(group);
}

bool CProjInfoCustomer::OnInitDialog() {
  SetHelpId(4108);
  // Pairs each control with its member. OnKillActive has the same list in writable form; a field
  // added to one must be added to the other, or it will be shown and never read back, or read back
  // as blank over the record's value.
  const std::pair<int, const std::string*> fields[] = {
      {4306, &Company},      {4299, &InternalProjId}, {4308, &OrderNumber},
      {4307, &ContactName},  {4300, &ContactAddress}, {4301, &ContactPhone},
      {4303, &ContactMobile}, {4302, &ContactFax},    {4304, &ContactEmail},
      {4305, &ContactNotes}};
  for (const auto& [id, value] : fields) SetText(this, id, *value);
  return true;
}

bool CProjInfoCustomer::OnKillActive() {
  const std::pair<int, std::string*> fields[] = {
      {4306, &Company},      {4299, &InternalProjId}, {4308, &OrderNumber},
      {4307, &ContactName},  {4300, &ContactAddress}, {4301, &ContactPhone},
      {4303, &ContactMobile}, {4302, &ContactFax},    {4304, &ContactEmail},
      {4305, &ContactNotes}};
  // Free text needs no checks, so this page never refuses to be left.
  for (const auto& [id, value] : fields) *value = Text(this, id);
  return true;
}

// ---- Cable page and its dialogs --------------------------------------------------------------

CProjInfoCable::CProjInfoCable() : CPropertyPage(4109, QString::fromUtf8("Informações do cabo")) {}

void CProjInfoCable::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  auto* general = new QGroupBox(QString::fromUtf8("Informações gerais"), this);
  auto* gl = new QGridLayout(general);
  gl->addWidget(Text("Fabric&ante:", general), 0, 0);
  gl->addWidget(Edit(general, 4309, 100), 0, 1, 1, 3);
  gl->addWidget(Text("&Tipo:", general), 1, 0);
  gl->addWidget(Edit(general, 1149, 100), 1, 1, 1, 3);
  gl->addWidget(Text("C&ompr.:", general), 2, 0);
  gl->addWidget(Edit(general, 1151, 0), 2, 1);
  gl->addWidget(Named(new QLabel(Q(GetLengthUnitName()), general), 4362), 2, 2);
  // Adds a row with a narrow edit and its up-down control. The range is not set here but in
  // OnInitDialog.
  auto spinRow = [&](int row, const char* label, int editId, int spinId) {
    gl->addWidget(Text(label, general), row, 0);
    auto* e = Edit(general, editId, 0);
    e->setFixedWidth(60);
    auto* spin = Named(new UpDown(e, general), spinId);
    gl->addWidget(e, row, 1);
    gl->addWidget(spin, row, 2);
  };
  spinRow(3, "Núm. de &emendas:", 4317, 4318);
  spinRow(4, "Núm.de &conectrs.:", 4319, 4320);
  layout->addWidget(general);
  auto* locations = new QGroupBox(QString::fromUtf8("Localizações"), this);
  auto* ll = new QFormLayout(locations);
  ll->addRow(Text("&Início:", locations), Edit(locations, 4326, 0));
  ll->addRow(Text("Fi&m:", locations), Edit(locations, 1150, 0));
  layout->addWidget(locations);
  auto* other = new QGroupBox(QStringLiteral("Outros"), this);
  auto* ol = new QVBoxLayout(other);
  auto* row = new QHBoxLayout;
  auto* groupingButton = Named(new QPushButton(QString::fromUtf8("A&grupamento de fibras..."), other), 1055);
  auto* leadButton = Named(new QPushButton(QString::fromUtf8("Fibras de &entrada/saída..."), other), 4324);
  auto* limitsButton = Named(new QPushButton(QString::fromUtf8("Especi&ficações..."), other), 4328);
  row->addWidget(groupingButton);
  row->addWidget(leadButton);
  row->addWidget(limitsButton);
  ol->addLayout(row);
  ol->addWidget(Text("&Notas:", other));
  ol->addWidget(Notes(other, 4305, 1000));
  layout->addWidget(other);
  // The dialogs are members built without a parent, so they are attached here. The Qt::Dialog flag
  // keeps them separate windows; setParent without it would embed them in the page. As members
  // they are destroyed before the page's QWidget base, and so leave its child list before Qt
  // deletes the remaining children.
  grouping.setParent(this, Qt::Dialog);
  lead.setParent(this, Qt::Dialog);
  limitsDlg.setParent(this, Qt::Dialog);
  connect(groupingButton, &QPushButton::clicked, this, [this] { grouping.DoModal(); });
  connect(leadButton, &QPushButton::clicked, this, [this] { lead.DoModal(); });
  connect(limitsButton, &QPushButton::clicked, this, [this] { limitsDlg.DoModal(); });
}

bool CProjInfoCable::OnInitDialog() {
  SetHelpId(4109);
  // Same bounds as the checks in OnKillActive, which are still needed because a number can be
  // typed without using the arrows.
  Ctl<UpDown>(this, 4318)->SetRange(0, 100);
  Ctl<UpDown>(this, 4320)->SetRange(0, 100);
  SetText(this, 4309, CableManufacturer);
  SetText(this, 1149, CableType);
  Ctl<QLineEdit>(this, 1151)->setText(DoubleText(CableLength));
  Ctl<QLineEdit>(this, 4317)->setText(QString::number(NumSplices));
  Ctl<QLineEdit>(this, 4319)->setText(QString::number(NumConnectors));
  SetText(this, 4326, LocationStart);
  SetText(this, 1150, LocationStop);
  SetText(this, 4305, CableNotes);
  return true;
}

bool CProjInfoCable::OnKillActive() {
  CableManufacturer = Text(this, 4309);
  CableType = Text(this, 1149);
  // The three numbers go through locals, so they reach the members together or not at all. A
  // splice count of 101 returns false and leaves length, splices and connectors as they were.
  double length = CableLength;
  int32_t splices = NumSplices, connectors = NumConnectors;
  if (!ExchangeDouble(Ctl<QLineEdit>(this, 1151), 1, 0, &length) ||
      !ExchangeInt(Ctl<QLineEdit>(this, 4317), 0, 100, &splices) ||
      !ExchangeInt(Ctl<QLineEdit>(this, 4319), 0, 100, &connectors))
    return false;
  CableLength = length;
  NumSplices = splices;
  NumConnectors = connectors;
  LocationStart = Text(this, 4326);
  LocationStop = Text(this, 1150);
  CableNotes = Text(this, 4305);
  return true;
}

CFiberGroupingDlg::CFiberGroupingDlg(QWidget* parent) : otdr::ui::Dialog(parent) {}

bool CFiberGroupingDlg::OnInitDialog() {
  // The dialog object lives as long as the page and can be opened repeatedly, so the controls are
  // built only the first time. The values below are set on every opening, which discards whatever
  // was typed before a Cancel.
  if (!built_) {
    built_ = true;
    setWindowTitle(QStringLiteral("Agrupamento de fibras"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    auto* bundled = Named(new QRadioButton(QString::fromUtf8("Fibras em fei&xes"), this), 4308);
    auto* loose = Named(new QRadioButton(QString::fromUtf8("Fibras so&ltas"), this), 1004);
    grid->addWidget(bundled, 0, 0, 1, 3);
    // Row 3 is left out because the loose-fibres button sits there, above the total that belongs
    // to it.
    const struct { int label, edit, spin; const char* text; int row; } rows[] = {
        {4321, 4310, 4313, "Núm. &fibras por feixe:", 1},
        {4322, 4311, 4314, "Núm. feixes no ca&bo:", 2},
        {4323, 4312, 4315, "Número de fibras no &cabo:", 4}};
    grid->addWidget(loose, 3, 0, 1, 3);
    for (const auto& r : rows) {
      grid->addWidget(Named(new QLabel(QString::fromUtf8(r.text), this), r.label), r.row, 0);
      auto* e = Edit(this, r.edit, 0);
      e->setFixedWidth(60);
      grid->addWidget(e, r.row, 1);
      grid->addWidget(Named(new UpDown(e, this), r.spin), r.row, 2);
    }
    layout->addLayout(grid);
    OkCancelHelp(this, layout, 709);
    connect(bundled, &QRadioButton::clicked, this, [this] { ApplyEnabling(); });
    connect(loose, &QRadioButton::clicked, this, [this] { ApplyEnabling(); });
  }
  Ctl<QLineEdit>(this, 4310)->setText(QString::number(NumFibersBundle));
  Ctl<QLineEdit>(this, 4311)->setText(QString::number(NumBundles));
  Ctl<QLineEdit>(this, 4312)->setText(QString::number(NumTotalFibers));
  for (int spin : {4313, 4314, 4315}) Ctl<UpDown>(this, spin)->SetRange(0, 100);
  // Any value other than 0 selects loose fibres; OnOK then stores it as 1.
  Ctl<QRadioButton>(this, LooseFibers == 0 ? 4308 : 1004)->setChecked(true);
  // setChecked does not emit clicked, so the connections above do not run for the initial choice
  // and the enabling has to be done here.
  ApplyEnabling();
  return true;
}

// Enables either the two bundle rows or the total row, each with its label, edit and arrows. The
// lookups are used without a null check, so the controls must already be built.
void CFiberGroupingDlg::ApplyEnabling() {
  const bool loose = Ctl<QRadioButton>(this, 1004)->isChecked();
  for (int id : {4321, 4310, 4313, 4322, 4311, 4314})
    findChild<QWidget*>(QString::number(id))->setEnabled(!loose);
  for (int id : {4323, 4312, 4315}) findChild<QWidget*>(QString::number(id))->setEnabled(loose);
}

// All three numbers are checked and stored, including those of the disabled choice, so switching
// between bundled and loose loses neither set. A failed check returns before EndDialog and before
// any member has changed.
void CFiberGroupingDlg::OnOK() {
  int32_t perBundle = 0, bundles = 0, total = 0;
  if (!ExchangeInt(Ctl<QLineEdit>(this, 4310), 0, 100, &perBundle) ||
      !ExchangeInt(Ctl<QLineEdit>(this, 4311), 0, 100, &bundles) ||
      !ExchangeInt(Ctl<QLineEdit>(this, 4312), 0, 100, &total))
    return;
  LooseFibers = Ctl<QRadioButton>(this, 4308)->isChecked() ? 0 : 1;
  NumFibersBundle = perBundle;
  NumBundles = bundles;
  NumTotalFibers = total;
  EndDialog(otdr::ui::IDOK);
}

CLeadFibersDlg::CLeadFibersDlg(QWidget* parent) : otdr::ui::Dialog(parent) {}

bool CLeadFibersDlg::OnInitDialog() {
  // Built once, like the grouping dialog. The unit labels are fixed at that point, which is enough
  // because the pages are created anew for each run of the sheet.
  if (!built_) {
    built_ = true;
    setWindowTitle(QString::fromUtf8("Principais fibras de entrada/saída"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->addWidget(Text("Principal fibra de entrada:", this), 0, 0);
    grid->addWidget(Edit(this, 4325, 0), 0, 1);
    grid->addWidget(Named(new QLabel(Q(GetLengthUnitName()), this), 4358), 0, 2);
    grid->addWidget(Text("Principal fibra de saída:", this), 1, 0);
    grid->addWidget(Edit(this, 4357, 0), 1, 1);
    grid->addWidget(Named(new QLabel(Q(GetLengthUnitName()), this), 4360), 1, 2);
    layout->addLayout(grid);
    OkCancelHelp(this, layout, 710);
  }
  Ctl<QLineEdit>(this, 4325)->setText(DoubleText(LeadInLength));
  Ctl<QLineEdit>(this, 4357)->setText(DoubleText(LeadOutLength));
  return true;
}

void CLeadFibersDlg::OnOK() {
  // Both lengths must pass before either is stored; they stay in the document's unit until
  // StoreProjInfoPages converts them.
  double in = 0, out = 0;
  if (!ExchangeDouble(Ctl<QLineEdit>(this, 4325), 1, 0, &in) ||
      !ExchangeDouble(Ctl<QLineEdit>(this, 4357), 1, 0, &out))
    return;
  LeadInLength = in;
  LeadOutLength = out;
  EndDialog(otdr::ui::IDOK);
}

CCableSpecDlg::CCableSpecDlg(QWidget* parent) : otdr::ui::Dialog(parent) {}

bool CCableSpecDlg::OnInitDialog() {
  if (!built_) {
    built_ = true;
    setWindowTitle(QString::fromUtf8("Especificações do cabo"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->addWidget(Text("&Atenuação a 1.550nm:", this), 0, 0);
    grid->addWidget(Edit(this, 4327, 0), 0, 1);
    grid->addWidget(Named(new QLabel(Q(GetAttenuationUnitName()), this), 4362), 0, 2);
    grid->addWidget(Text("Perda má&xima por emenda (dB):", this), 1, 0);
    grid->addWidget(Edit(this, 4329, 0), 1, 1);
    grid->addWidget(Text("Número máximo de emen&das:", this), 2, 0);
    grid->addWidget(Edit(this, 4311, 0), 2, 1);
    layout->addLayout(grid);
    OkCancelHelp(this, layout, 711);
  }
  Ctl<QLineEdit>(this, 4327)->setText(FloatText(FiberAttn1550));
  Ctl<QLineEdit>(this, 4329)->setText(FloatText(MaxSpliceLoss));
  Ctl<QLineEdit>(this, 4311)->setText(QString::number(MaxNumSplices));
  return true;
}

void CCableSpecDlg::OnOK() {
  double attn = 0, loss = 0;
  int32_t splices = 0;
  if (!ExchangeDouble(Ctl<QLineEdit>(this, 4327), 1, 0, &attn) ||
      !ExchangeDouble(Ctl<QLineEdit>(this, 4329), 1, 0, &loss) ||
      !ExchangeInt(Ctl<QLineEdit>(this, 4311), INT32_MIN, INT32_MAX, &splices))
    return;
  FiberAttn1550 = attn;
  MaxSpliceLoss = loss;
  MaxNumSplices = splices;
  EndDialog(otdr::ui::IDOK);
}

// ---- The command -----------------------------------------------------------------------------

void FillProjInfoPages(const CProject& project, CProjInfoMain& main, CProjInfoCustomer& customer,
                       CProjInfoCable& cable) {
  // Every member that StoreProjInfoPages writes has to be filled here. One left out would keep its
  // empty or zero default and overwrite the record's value after OK, even if the user never
  // touched it.
  const CProjInfo& r = project.info;
  main.ProjectName = r.ProjectName;
  main.Operator = r.Operator;
  main.StartTime = r.StartTime;
  main.EndTime = r.EndTime;
  main.GeneralNotes = r.GeneralNotes;
  customer.Company = r.Company;
  customer.InternalProjId = r.InternalProjId;
  customer.OrderNumber = r.OrderNumber;
  customer.ContactName = r.ContactName;
  customer.ContactAddress = r.ContactAddress;
  customer.ContactPhone = r.ContactPhone;
  customer.ContactMobile = r.ContactMobile;
  customer.ContactFax = r.ContactFax;
  customer.ContactEmail = r.ContactEmail;
  customer.ContactNotes = r.ContactNotes;
  cable.CableManufacturer = r.CableManufacturer;
  cable.CableType = r.CableType;
  cable.CableLength = LengthToUnits(r.CableLength);
  cable.NumSplices = r.NumSplices;
  cable.NumConnectors = r.NumConnectors;
  cable.LocationStart = r.LocationStart;
  cable.LocationStop = r.LocationStop;
  cable.CableNotes = r.CableNotes;
  cable.grouping.LooseFibers = r.LooseFibers;
  cable.grouping.NumFibersBundle = r.NumFibersBundle;
  cable.grouping.NumBundles = r.NumBundles;
  cable.grouping.NumTotalFibers = r.NumTotalFibers;
  cable.lead.LeadInLength = LengthToUnits(r.LeadInLength);
  cable.lead.LeadOutLength = LengthToUnits(r.LeadOutLength);
  // Shown per document length unit; the splice loss on the next line does not depend on length and
  // is copied as it is.
  cable.limitsDlg.FiberAttn1550 = AttenuationToUnits(r.FiberAttn1550);
  cable.limitsDlg.MaxSpliceLoss = r.MaxSpliceLoss;
  cable.limitsDlg.MaxNumSplices = r.MaxNumSplices;
}

void StoreProjInfoPages(CProject& project, const CProjInfoMain& main,
                        const CProjInfoCustomer& customer, const CProjInfoCable& cable) {
  // Also writes back the values of cable dialogs that were never opened or were cancelled; those
  // still hold what FillProjInfoPages put there.
  CProjInfo& r = project.info;
  r.ProjectName = main.ProjectName;
  r.Operator = main.Operator;
  r.StartTime = main.StartTime;
  r.EndTime = main.EndTime;
  r.GeneralNotes = main.GeneralNotes;
  r.Company = customer.Company;
  r.InternalProjId = customer.InternalProjId;
  r.OrderNumber = customer.OrderNumber;
  r.ContactName = customer.ContactName;
  r.ContactAddress = customer.ContactAddress;
  r.ContactPhone = customer.ContactPhone;
  r.ContactMobile = customer.ContactMobile;
  r.ContactFax = customer.ContactFax;
  r.ContactEmail = customer.ContactEmail;
  r.ContactNotes = customer.ContactNotes;
  r.CableManufacturer = cable.CableManufacturer;
  r.CableType = cable.CableType;
  r.CableLength = UnitsToLength(cable.CableLength);
  r.NumSplices = cable.NumSplices;
  r.NumConnectors = cable.NumConnectors;
  r.LocationStart = cable.LocationStart;
  r.LocationStop = cable.LocationStop;
  r.CableNotes = cable.CableNotes;
  r.LooseFibers = cable.grouping.LooseFibers;
  r.NumFibersBundle = cable.grouping.NumFibersBundle;
  r.NumBundles = cable.grouping.NumBundles;
  r.NumTotalFibers = cable.grouping.NumTotalFibers;
  r.LeadInLength = UnitsToLength(cable.lead.LeadInLength);
  r.LeadOutLength = UnitsToLength(cable.lead.LeadOutLength);
  const double mmPerUnit = DocumentMmPerUnit();
  // Turns attenuation per document unit into attenuation per millimetre. With a unit of 1,000,000
  // mm, 0.2 is stored as 0.2 / 1,000,000 = 0.0000002. A unit size that is not positive stores 0
  // instead of dividing by it.
  r.FiberAttn1550 = mmPerUnit > 0 ? static_cast<float>(cable.limitsDlg.FiberAttn1550 / mmPerUnit) : 0.0f;
  r.MaxSpliceLoss = static_cast<float>(cable.limitsDlg.MaxSpliceLoss);
  r.MaxNumSplices = cable.limitsDlg.MaxNumSplices;
}

// The pages are declared before the sheet that receives their addresses, so the sheet is destroyed
// first.
int RunProjectInfoSheet(CProject& project, QWidget* parent) {
  CProjInfoMain main;
  CProjInfoCustomer customer;
  CProjInfoCable cable;
  FillProjInfoPages(project, main, customer, cable);
  CPropertySheet sheet(Q(LoadStr(kSheetCaption)), parent);
  sheet.AddPage(&main);
  sheet.AddPage(&customer);
  sheet.AddPage(&cable);
  if (sheet.DoModal() != IDOK) return IDCANCEL;
  StoreProjInfoPages(project, main, customer, cable);
  // Set after every OK, without comparing old and new values.
  project.SetModified(true);
  return IDOK;
}

} // namespace kalviro
