/*
 * Runs three modal dialogs and the bitmap check that one of them needs. The print setup and trace
 * information dialogs are built empty; their caller fills the public fields, OnInitDialog copies
 * these to the controls, and the fields are read back before the dialog ends with IDOK. The event
 * mask dialog reads its rows from an event table control instead and keeps its result in
 * eventMarks and anyMarked. Printer setup and clipboard access go through replaceable static
 * functions, and either may be empty.
 */
#include "report/ReportDialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <evtabula/evtabula_ctrl.h>

#include "base/PathUtil.h"
#include "base/Profile.h"
#include "base/Prompts.h"
#include "base/StringTable.h"
#include "report/ReportPrinter.h"

namespace kalviro {

namespace {

enum : int {
  kBitmapOpenFailed = 636, kBitmapWrongFormat = 638, kClipboardBusy = 300, kMainframe = 624, kModule = 625,
  kReflect = 225, kNonReflective = 222, kLandmark = 226, kEnd = 227, kEndOfScan = 228, kBreak = 224, kNone = 229,
};

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// A push button that Enter does not press, added to layout.
QPushButton* AddButton(QBoxLayout* layout, const char* text) {
  auto* b = new QPushButton(QString::fromUtf8(text));
  // Qt makes push buttons in a dialog auto-default, so without this the button with the focus
  // would take over Enter from the default one.
  b->setAutoDefault(false);
  layout->addWidget(b);
  return b;
}

QRadioButton* Radio(QButtonGroup* group, const QString& text, int id, QLayout* layout) {
  auto* r = new QRadioButton(text);
  // The id is the very number kept in the settings: ToControls looks the button up by it and
  // Exchange reads it back with checkedId.
  group->addButton(r, id);
  layout->addWidget(r);
  return r;
}

}  // namespace

// ---- bitmap files ------------------------------------------------------------------------

std::FILE* CheckBitmapFile(const std::string& path) {
  // On success the caller receives the open file, positioned behind the 14 header bytes, and has
  // to close it. On failure the user has already seen a message, so callers need not show another.
  std::FILE* f = std::fopen(FsPath(path).c_str(), "rb");
  if (!f) {
    MessageBoxText(LoadStr(kBitmapOpenFailed) + path, std::string(), MB_OK | MB_ICONEXCLAMATION);
    return nullptr;
  }
  unsigned char header[14];
  const size_t n = std::fread(header, 1, sizeof header, f);
  // The length is tested first, so bytes that were not read are not looked at. The first two bytes
  // are combined low byte first: 66 and 77 give 66 + 77 * 256 = 19778.
  if (n < sizeof header || (header[0] | (header[1] << 8)) != 19778) {
    std::fclose(f);
    MessageBoxText(LoadStr(kBitmapWrongFormat) + path, std::string(), MB_OK | MB_ICONEXCLAMATION);
    return nullptr;
  }
  return f;
}

bool CheckBitmapFileClosed(const std::string& path) {
  std::FILE* f = CheckBitmapFile(path);
  if (!f) return false;
  std::fclose(f);
  return true;
}

// ---- print setup -------------------------------------------------------------------------

std::function<void(QWidget*)> CPrintSetupDlg::printerSetup = [](QWidget* parent) {
  // Acts directly on the application's printer and not on the setup dialog's fields, so cancelling
  // the setup dialog afterwards does not undo what was accepted here.
  QPrintDialog dialog(&report::ReportApplicationPrinter(), parent);
  dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
  dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
  dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
  dialog.exec();
};

CPrintSetupDlg::CPrintSetupDlg(QWidget* parent) : otdr::ui::Dialog(parent) {
  // Read once, on construction. Both the logo list and the path built in Exchange use this folder,
  // so a chosen name is looked for where it was listed.
  m_strLogoDir = Profile::App().GetString(
      "Printer", "Logo Dir", JoinPath(S(QCoreApplication::applicationDirPath()), "LOGO"));
  setWindowTitle(QString::fromUtf8("Configurar impressão"));
  auto* top = new QGridLayout(this);

  auto* sections = new QGroupBox(QString::fromUtf8("Seções"));
  auto* sl = new QVBoxLayout(sections);
  auto box = [&](const char* text) {
    auto* b = new QCheckBox(QString::fromUtf8(text));
    sl->addWidget(b);
    return b;
  };
  logoBox = box("Logotipo");
  projectInfoBox = box("Informações do projeto");
  traceInfoBox = box("Informações do traço");
  traceBox = box("Traço");
  markerBox = box("Inf. marcador");
  eventTableBox = box("Tabela de eventos");
  passFailBox = box("Tabela de Teste");
  eventGridBox = box("Grade de eventos");
  passFailGridBox = box("Grade de teste");
  microBendBox = box("Grade de MacroBending");
  techSummaryBox = box("Resumo do técnico");
  // Spans the four rows that hold the option frames in the next column.
  top->addWidget(sections, 0, 0, 4, 1);

  auto options = [&](QGroupBox*& frame, QButtonGroup*& group, const char* title,
                     std::initializer_list<const char*> texts, int row, int col) {
    frame = new QGroupBox(QString::fromUtf8(title));
    auto* l = new QVBoxLayout(frame);
    group = new QButtonGroup(this);
    int id = 0;
    // Ids count up from 0 in the order of the texts, so this order is part of the stored settings:
    // the second trace text gets id 1, the value that ApplyEnabling tests for the marker box.
    for (const char* t : texts) Radio(group, QString::fromUtf8(t), id++, l);
    top->addWidget(frame, row, col);
  };
  options(traceBoxFrame, traceBoxGroup, "Opções de traço",
          {"Caixa de traço combinada", "Caixas de traços separadas", "Somente o traço atual"}, 0, 1);
  options(eventTableFrame, eventTableGroup, "Opções da tabela de eventos",
          {"Tabela de eventos combinada", "Tabelas de eventos separadas", "Só tabela eventos atual"}, 1, 1);
  options(passFailFrame, passFailGroup, "Opções tabela teste de traço",
          {"Tab. teste traço combinada", "Tab. teste traço separadas", "Só tab. teste traço atual"}, 2, 1);
  options(paramsFrame, locForParamsGroup, "Parâmetros do traço",
          {"arquivos na Exibição Gráfico", "arquivos na Exibição Tabela"}, 3, 1);

  auto numberFrame = [&](QGroupBox*& frame, QLabel*& label, QSpinBox*& spin, const char* title,
                         const char* text, int lo, int hi, int row) {
    frame = new QGroupBox(QString::fromUtf8(title));
    auto* l = new QHBoxLayout(frame);
    label = new QLabel(QString::fromUtf8(text));
    spin = new QSpinBox;
    // These limits match the ranges in ReportSettingsFromApp and StoreReportSettings and have to
    // change together with them.
    spin->setRange(lo, hi);
    l->addWidget(label);
    l->addWidget(spin);
    top->addWidget(frame, row, 0, 1, 2);
  };
  numberFrame(gridFrame, gridLabel, gridColsSpin, "Opções grades de teste eventos", "Coluna evento/linha:", 1, 15, 4);
  numberFrame(muffsFrame, muffsLabel, muffsSpin, "MacroBending/Tech. Resumo", "Núm.cx.emenda por linha:", 1, 2, 5);

  auto* logoRow = new QHBoxLayout;
  logoRow->addWidget(new QLabel(QString::fromUtf8("Logo personalizado")));
  logoCombo = new QComboBox;
  logoCombo->setMinimumContentsLength(28);
  logoRow->addWidget(logoCombo, 1);
  top->addLayout(logoRow, 6, 0, 1, 2);

  auto* buttons = new QVBoxLayout;
  auto button = [&](const char* text) { return AddButton(buttons, text); };
  QPushButton* ok = button("OK");
  ok->setDefault(true);
  QPushButton* cancel = button("Cancelar");
  QPushButton* printer = button("Im&pres...");
  QPushButton* preview = button("Visuali&zar");
  button("Ajuda");
  buttons->addStretch(1);
  top->addLayout(buttons, 0, 2, 7, 1);

  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
  connect(printer, &QPushButton::clicked, this, [this] {
    // Calling an empty std::function would throw, so with no function set the button does nothing.
    if (printerSetup) printerSetup(this);
  });
  connect(preview, &QPushButton::clicked, this, [this] { OnPreview(); });
  // These are the boxes whose ticks ApplyEnabling looks at; the logo, project and marker boxes
  // switch nothing else. The clicked signal comes from the user and not from setChecked, so
  // ToControls does not set off an exchange.
  for (QCheckBox* b : {eventTableBox, traceBox, passFailBox, eventGridBox, passFailGridBox, microBendBox,
                       techSummaryBox, traceInfoBox})
    connect(b, &QCheckBox::clicked, this, [this] {
      Exchange();
      ApplyEnabling();
    });
  connect(traceBoxGroup, &QButtonGroup::idClicked, this, [this] {
    Exchange();
    ApplyEnabling();
  });
}

bool CPrintSetupDlg::OnInitDialog() {
  logoCombo->clear();
  logoCombo->addItem(QStringLiteral("(default: Orvanta Logo)"));
  const QDir folder(QString::fromStdString(FsPath(m_strLogoDir).string()));
  // Without QDir::CaseSensitive the pattern also finds "LOGO.BMP" and "Logo.Bmp".
  for (const QString& name :
       folder.entryList({QStringLiteral("*.bmp")}, QDir::Files | QDir::Readable, QDir::Unsorted))
    logoCombo->addItem(name);
  // Entry 0, the built-in logo, is the starting choice. It stays selected when the stored file is
  // no longer in the folder, and the next Exchange then clears m_strCustomLogo.
  logoCombo->setCurrentIndex(0);
  if (!m_strCustomLogo.empty()) {
    const QString name = Q(FileNameOf(m_strCustomLogo));
    for (int i = 1; i < logoCombo->count(); ++i)
      if (logoCombo->itemText(i).startsWith(name)) {
        logoCombo->setCurrentIndex(i);
        break;
      }
  }
  ToControls();
  ApplyEnabling();
  gridColsSpin->setValue(std::clamp(m_nGridCols, 1, 15));
  muffsSpin->setValue(std::clamp(m_nMuffs, 1, 2));
  markerBox->setEnabled(m_nTraceBoxOption != 1);
  return true;
}

void CPrintSetupDlg::ToControls() {
  const std::pair<QCheckBox*, int32_t> checks[] = {
      {eventTableBox, m_bEventTable}, {logoBox, m_bLogo},         {markerBox, m_bMarker},
      {traceInfoBox, m_bTraceInfo},   {traceBox, m_bTrace},       {passFailBox, m_bPassFailTable},
      {projectInfoBox, m_bProjectInfo}, {eventGridBox, m_bEventGrid}, {passFailGridBox, m_bPassFailGrid},
      {microBendBox, m_bMicroBend},   {techSummaryBox, m_bTechSummary}};
  for (const auto& [box, value] : checks) box->setChecked(value != 0);
  const std::pair<QButtonGroup*, int> radios[] = {{eventTableGroup, m_nEventTableOption},
                                                   {traceBoxGroup, m_nTraceBoxOption},
                                                   {passFailGroup, m_nPassFailTableOption},
                                                   {locForParamsGroup, m_nLocForParams}};
  for (const auto& [group, value] : radios) {
    // An exclusive group does not let its checked button be unchecked, so exclusivity is lifted
    // for a moment when no button has the stored id. With m_nLocForParams at 5 no button ends up
    // checked, and Exchange reads the choice as -1.
    if (QAbstractButton* b = group->button(value)) {
      b->setChecked(true);
    } else if (QAbstractButton* checked = group->checkedButton()) {
      group->setExclusive(false);
      checked->setChecked(false);
      group->setExclusive(true);
    }
  }
  // Takes the nearest bound, unlike the settings' own range rule: 40 shows as 15 here, not as 10.
  gridColsSpin->setValue(std::clamp(m_nGridCols, 1, 15));
  muffsSpin->setValue(std::clamp(m_nMuffs, 1, 2));
}

// The flags, options and numbers are taken over before the logo is checked, so a false result
// still leaves them updated; m_strCustomLogo then keeps its former value.
bool CPrintSetupDlg::Exchange() {
  m_bEventTable = eventTableBox->isChecked();
  m_bLogo = logoBox->isChecked();
  m_bMarker = markerBox->isChecked();
  m_bTraceInfo = traceInfoBox->isChecked();
  m_bTrace = traceBox->isChecked();
  m_bPassFailTable = passFailBox->isChecked();
  m_bProjectInfo = projectInfoBox->isChecked();
  m_bEventGrid = eventGridBox->isChecked();
  m_bPassFailGrid = passFailGridBox->isChecked();
  m_bMicroBend = microBendBox->isChecked();
  m_bTechSummary = techSummaryBox->isChecked();
  m_nEventTableOption = eventTableGroup->checkedId();
  m_nTraceBoxOption = traceBoxGroup->checkedId();
  m_nPassFailTableOption = passFailGroup->checkedId();
  m_nLocForParams = locForParamsGroup->checkedId();
  // The spin boxes hold their ranges (1..15, 1..2): a number outside cannot be entered.
  m_nGridCols = gridColsSpin->value();
  m_nMuffs = muffsSpin->value();
  if (logoCombo->currentIndex() <= 0) {
    m_strCustomLogo.clear();
    return true;
  }
  std::string path = JoinPath(m_strLogoDir, S(logoCombo->currentText()));
  // Cut before the check, so the path that is tested is exactly the one that is stored. The limit
  // counts UTF-8 bytes, not letters.
  if (path.size() > 255) path.resize(255);
  if (!CheckBitmapFileClosed(path)) return false;
  m_strCustomLogo = path;
  return true;
}

// Looks at the controls and not at the fields, so it is right as soon as the controls are set. It
// changes what can be used, not what is ticked: a disabled box keeps its tick, and Exchange still
// stores it.
void CPrintSetupDlg::ApplyEnabling() {
  auto enable = [](std::initializer_list<QWidget*> widgets, bool on) {
    for (QWidget* w : widgets) w->setEnabled(on);
  };
  auto enableGroup = [](QGroupBox* frame, QButtonGroup* group, bool on) {
    frame->setEnabled(on);
    for (QAbstractButton* b : group->buttons()) b->setEnabled(on);
  };
  enableGroup(eventTableFrame, eventTableGroup, eventTableBox->isChecked());
  enableGroup(traceBoxFrame, traceBoxGroup, traceBox->isChecked());
  enableGroup(passFailFrame, passFailGroup, passFailBox->isChecked());
  enableGroup(paramsFrame, locForParamsGroup, traceInfoBox->isChecked());
  // Both grids share one column number, so it stays available while either is ticked. The same
  // holds for the splice box number and its two sections.
  const bool grids = eventGridBox->isChecked() || passFailGridBox->isChecked();
  enable({gridFrame, gridLabel, gridColsSpin}, grids);
  const bool micro = microBendBox->isChecked() || techSummaryBox->isChecked();
  enable({muffsFrame, muffsLabel, muffsSpin}, micro);
  markerBox->setEnabled(traceBoxGroup->checkedId() != 1);
}

void CPrintSetupDlg::OnOK() {
  // A logo file that fails the check keeps the dialog open for another choice.
  if (!Exchange()) return;
  EndDialog(otdr::ui::IDOK);
}

void CPrintSetupDlg::OnPreview() {
  if (!Exchange()) return;
  // Set after a successful exchange, so a refused logo does not leave a preview request behind.
  // The dialog ends with IDOK as after OK, which makes the caller store the settings before it
  // opens the preview.
  m_bPreview = 1;
  EndDialog(otdr::ui::IDOK);
}

// ---- trace information -------------------------------------------------------------------

std::function<bool(const std::string&)> CTraceInfoDlg::clipboardWriter = [](const std::string& text) {
  if (QClipboard* c = QGuiApplication::clipboard()) {
    c->setText(Q(text));
    return true;
  }
  return false;
};

CTraceInfoDlg::CTraceInfoDlg(QWidget* parent) : otdr::ui::Dialog(parent) {
  setWindowTitle(QString::fromUtf8("Informações do traço"));
  auto* top = new QGridLayout(this);
  auto* identity = new QGridLayout;
  identity->addWidget(new QLabel(QStringLiteral("MainFrame:")), 0, 0);
  identity->addWidget(mainframeText_ = new QLabel, 0, 1);
  identity->addWidget(new QLabel(QString::fromUtf8("Módulo:")), 1, 0);
  identity->addWidget(moduleText_ = new QLabel, 1, 1);
  top->addLayout(identity, 0, 0, 1, 2);
  auto* labels = new QGroupBox(QString::fromUtf8("Rótulos:"));
  auto* comments = new QGroupBox(QString::fromUtf8("Comentários:"));
  auto* ll = new QVBoxLayout(labels);
  auto* cl = new QVBoxLayout(comments);
  for (int i = 0; i < 5; ++i) {
    labelEdit[i] = new QLineEdit;
    // The limits of 15 and 41 characters appear again in WriteControls and ReadControls and must
    // agree in all three places.
    labelEdit[i]->setMaxLength(15);
    labelEdit[i]->setEnabled(false);
    ll->addWidget(labelEdit[i]);
    commentEdit[i] = new QLineEdit;
    commentEdit[i]->setMaxLength(41);
    // Half the width of 41 capital W's: at 12 pixels each that is 41 * 12 / 2 = 246 pixels.
    commentEdit[i]->setMinimumWidth(commentEdit[i]->fontMetrics().horizontalAdvance(QString(41, QLatin1Char('W'))) / 2);
    cl->addWidget(commentEdit[i]);
    // The textEdited signal reports typing but not setText, so filling the fields in WriteControls
    // does not enable OK.
    connect(commentEdit[i], &QLineEdit::textEdited, this, [this] { OnEdited(); });
    connect(labelEdit[i], &QLineEdit::textEdited, this, [this] { OnEdited(); });
  }
  top->addWidget(labels, 1, 0);
  top->addWidget(comments, 1, 1);
  auto* buttons = new QVBoxLayout;
  auto button = [&](const char* text) { return AddButton(buttons, text); };
  okButton = button("OK");
  cancelButton = button("Cancelar");
  editLabelsButton = button("&Editar rótulos");
  copyButton = button("&Copiar ");
  clearButton = button("&Limpar");
  button("Ajuda");
  buttons->addStretch(1);
  top->addLayout(buttons, 0, 2, 2, 1);
  connect(okButton, &QPushButton::clicked, this, [this] {
    // The button stores and closes by itself and does not call OnOK, which serves the Enter key in
    // the text fields and keeps the dialog open.
    ReadControls();
    EndDialog(otdr::ui::IDOK);
  });
  connect(cancelButton, &QPushButton::clicked, this, [this] { OnCancel(); });
  connect(clearButton, &QPushButton::clicked, this, [this] {
    // WriteControls rewrites the labels too, so they are read first; otherwise labels typed but
    // not yet read would be lost.
    ReadControls();
    for (auto& c : m_strComment) c.clear();
    WriteControls();
  });
  connect(editLabelsButton, &QPushButton::clicked, this, [this] {
    // The label fields stay open for editing from here on, until the dialog closes.
    for (QLineEdit* e : labelEdit) e->setEnabled(true);
    labelEdit[0]->setFocus();
  });
  connect(copyButton, &QPushButton::clicked, this, [this] { OnCopy(); });
}

bool CTraceInfoDlg::OnInitDialog() {
  WriteControls();
  okButton->setEnabled(false);
  clearButton->setEnabled(false);
  editLabelsButton->setEnabled(false);
  // OK has just been disabled, so the focus starts on Cancel.
  cancelButton->setFocus();
  return true;
}

// Texts longer than the fields are cut for display, and ReadControls takes the cut text back: a
// comment of 50 characters has 41 after OK.
void CTraceInfoDlg::WriteControls() {
  for (int i = 0; i < 5; ++i) {
    commentEdit[i]->setText(Q(m_strComment[size_t(i)]).left(41));
    labelEdit[i]->setText(Q(m_strLabel[size_t(i)]).left(15));
  }
  mainframeText_->setText(Q(m_strMainframe));
  moduleText_->setText(Q(m_strModule));
}

void CTraceInfoDlg::ReadControls() {
  for (int i = 0; i < 5; ++i) {
    m_strComment[size_t(i)] = S(commentEdit[i]->text().left(41));
    m_strLabel[size_t(i)] = S(labelEdit[i]->text().left(15));
  }
}

void CTraceInfoDlg::OnEdited() {
  // A change makes storing, clearing and label editing available.
  okButton->setEnabled(true);
  clearButton->setEnabled(true);
  editLabelsButton->setEnabled(true);
}

// Reached by Enter outside the push buttons: takes the texts over, shows them again and moves to
// the next control, so Enter steps through the fields without closing.
void CTraceInfoDlg::OnOK() {
  ReadControls();
  WriteControls();
  focusNextChild();
}

void CTraceInfoDlg::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    QWidget* focus = focusWidget();
    // With the focus on a push button, Enter goes to the base class. A null focus widget gives a
    // null cast as well and so counts as a field.
    if (!qobject_cast<QPushButton*>(focus)) {
      OnOK();
      return;
    }
  }
  otdr::ui::Dialog::keyPressEvent(event);
}

std::string CTraceInfoDlg::ClipboardText() const {
  std::string text = LoadStr(kMainframe) + ": \t" + m_strMainframe + "\r\n" + LoadStr(kModule) + ": \t" +
                     m_strModule + "\r\n";
  for (size_t i = 0; i < 5; ++i) text += m_strLabel[i] + ": \t" + m_strComment[i] + "\r\n";
  // The limit is applied to the QString and not to the UTF-8 bytes, so an accented letter of two
  // bytes is not split. A text of up to 1023 units is returned as it was built.
  const QString q = Q(text);
  return q.size() > 1023 ? S(q.left(1023)) : text;
}

void CTraceInfoDlg::OnCopy() {
  // Takes in what is typed but not yet stored, so the copy matches the fields on the screen.
  ReadControls();
  if (!clipboardWriter || !clipboardWriter(ClipboardText()))
    MessageBoxId(kClipboardBusy, MB_OK | MB_ICONEXCLAMATION, 200018);
}

// ---- event mask --------------------------------------------------------------------------

CEventMaskDlg::CEventMaskDlg(QWidget* parent, evtabula::CEvtabulaCtrl* table, int16_t lengthUnit)
    : otdr::ui::Dialog(parent), table_(table), unit_(lengthUnit) {
  setWindowTitle(QString::fromUtf8("Máscara evento"));
  auto* top = new QVBoxLayout(this);
  auto* prompt = new QLabel(QString::fromUtf8("&Verifique os eventos que serão ignorados pelo teste de traço:"));
  top->addWidget(prompt);
  list = new QTreeWidget;
  // Makes the "&" shortcut of the label move the focus to the list.
  prompt->setBuddy(list);
  list->setRootIsDecorated(false);
  list->setColumnCount(3);
  list->setHeaderLabels({QStringLiteral("Nbr."), QStringLiteral("Type"), QStringLiteral("Location")});
  list->setMinimumSize(320, 240);
  top->addWidget(list, 1);
  auto* row = new QHBoxLayout;
  auto button = [&](const char* text) { return AddButton(row, text); };
  QPushButton* all = button("Selecionar &tudo");
  QPushButton* none = button("Desf&azer seleção de tudo");
  QPushButton* ok = button("OK");
  ok->setDefault(true);
  QPushButton* cancel = button("Cancelar");
  button("Ajuda");
  top->addLayout(row);
  connect(all, &QPushButton::clicked, this, [this] { OnSelectAll(); });
  connect(none, &QPushButton::clicked, this, [this] { OnSelectNone(); });
  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
}

QString CEventMaskDlg::TypeText(int16_t type) {
  switch (type) {
    case 1: return Q(LoadStr(kReflect));
    case 2: return Q(LoadStr(kNonReflective));
    case 3: return Q(LoadStr(kLandmark));
    case 4: return Q(LoadStr(kEnd));
    case 5: return Q(LoadStr(kEndOfScan));
    case 64: return Q(LoadStr(kBreak));
    default: return Q(LoadStr(kNone));
  }
}

// The distance is in millimetres, as the factor 1e-6 to kilometres shows: 1500000 gives
// "1.5000km", "4.9213kft" or "0.9321mi".
QString CEventMaskDlg::LocationText(int32_t d, int16_t unit) {
  switch (unit) {
    case 1: return QString::asprintf("%.4fkft", d * 3.280839895013123e-06);
    case 2: return QString::asprintf("%.4fmi", d * 6.213727366498067e-07);
    default: return QString::asprintf("%.4fkm", d * 1e-6);
  }
}

bool CEventMaskDlg::OnInitDialog() {
  // Room for a vertical scroll bar is taken off first, then the rest is split 1/6, 1/2 and 1/3: a
  // width of 300 gives columns of 50, 150 and 100.
  const int w = std::max(list->width(), list->minimumWidth()) -
                list->style()->pixelMetric(QStyle::PM_ScrollBarExtent) - 1;
  list->setColumnWidth(0, w / 6);
  list->setColumnWidth(1, w / 2);
  list->setColumnWidth(2, w / 3);
  list->clear();
  if (table_) {
    const int16_t t = table_->GetCurrentTraceIndex();
    const int32_t h = table_->GetHorizontalOffset(t);
    const bool showBefore = table_->GetShowEventsBeforeHOffset() != 0;
    int n = 0;
    // Only events that have a mark are listed: the marks hold the first 200 events.
    for (int16_t i = 0; i < int16_t(eventMarks.size()); ++i) {
      const int32_t p = table_->GetEventPosition(t, i);
      // A position of -1 ends the trace's events, so the loop stops instead of skipping.
      if (p == -1) break;
      // Subtracted in 64 bits, because the difference of two 32-bit values can overflow. The
      // result is the distance from the horizontal offset, negative in front of it.
      const int32_t d = int32_t(int64_t(p) - h);
      if (!showBefore && d < 0) {
        // An event in front of the offset gets no row but is marked as ignored. OnOK goes through
        // the rows alone, so this mark stays as it is set here.
        eventMarks[size_t(i)] = 1;
        continue;
      }
      int16_t type = 0;
      table_->GetEventType(t, i, &type);
      // Rows are numbered without gaps while the event's own index goes into the user data. If
      // events 0 and 1 are hidden, event 2 shows as "1" but keeps index 2, which is what leads
      // back to its mark.
      auto* item = new QTreeWidgetItem(list, {QString::asprintf("%d", n + 1), TypeText(type), LocationText(d, unit_)});
      item->setTextAlignment(0, Qt::AlignCenter);
      item->setData(0, Qt::UserRole, int(i));
      ++n;
    }
  }
  for (int r = 0; r < list->topLevelItemCount(); ++r) {
    QTreeWidgetItem* item = list->topLevelItem(r);
    const int i = item->data(0, Qt::UserRole).toInt();
    item->setCheckState(0, eventMarks[size_t(i)] != 0 ? Qt::Checked : Qt::Unchecked);
  }
  return true;
}

// Changes the ticks alone; eventMarks follows in OnOK, so Cancel drops the selection.
void CEventMaskDlg::OnSelectAll() {
  for (int r = 0; r < list->topLevelItemCount(); ++r) list->topLevelItem(r)->setCheckState(0, Qt::Checked);
}

void CEventMaskDlg::OnSelectNone() {
  for (int r = 0; r < list->topLevelItemCount(); ++r) list->topLevelItem(r)->setCheckState(0, Qt::Unchecked);
}

void CEventMaskDlg::OnOK() {
  // Worked out afresh from the rows, so it does not count hidden events that were marked while the
  // list was filled. With an empty list it is 0 and the marks stay as they were.
  anyMarked = 0;
  for (int r = 0; r < list->topLevelItemCount(); ++r) {
    QTreeWidgetItem* item = list->topLevelItem(r);
    const bool ticked = item->checkState(0) == Qt::Checked;
    eventMarks[size_t(item->data(0, Qt::UserRole).toInt())] = ticked ? 1 : 0;
    if (ticked) anyMarked = 1;
  }
  EndDialog(otdr::ui::IDOK);
}

}  // namespace kalviro
