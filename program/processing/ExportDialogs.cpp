/*
 * Builds the two export dialogs and moves their values between the controls and the public
 * members. In each class the constructor creates the controls, OnInitDialog sets their starting
 * state, and OnOK reads them back before closing with IDOK. A caller therefore fills the members
 * of the ASCII dialog before DoModal and reads them afterwards, while the spreadsheet dialog picks
 * its own starting state and hands its result over through Choice(). The folder picked in the
 * browser lives outside the dialog object, so the next spreadsheet dialog starts from it.
 */
#include "processing/ExportDialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "processing/ExcelExport.h"
#include "base/PathUtil.h"
#include "base/Prompts.h"
#include "base/StringTable.h"

namespace kalviro {
namespace {

constexpr int kSelectOneOption = 345;
constexpr int kChooseFolderTitle = 77;

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Empty doubles as "nothing picked yet", so no separate flag is kept.
std::string& ChosenFolder() {
  static std::string folder;
  return folder;
}

// The button ids are the positions in texts, counted from 0, and these ids are what the dialog's
// members hold. For the separators, TAB is the second text and gives 1. Reordering the texts would
// change the meaning of numbers already stored in the profile.
QButtonGroup* RadioGroup(QWidget* parent, QVBoxLayout* box, std::initializer_list<const char*> texts) {
  auto* group = new QButtonGroup(parent);
  int id = 0;
  for (const char* t : texts) {
    auto* r = new QRadioButton(QString::fromUtf8(t), parent);
    group->addButton(r, id++);
    box->addWidget(r);
  }
  return group;
}

} // namespace

CExportOptionsDlg::CExportOptionsDlg(QWidget* parent) : otdr::ui::Dialog(parent) {
  setWindowTitle(QString::fromUtf8("Opções de exportação"));
  auto* layout = new QGridLayout(this);
  auto* sections = new QGroupBox(this);
  auto* sl = new QVBoxLayout(sections);
  header_ = new QCheckBox(QString::fromUtf8("Informações do traço"), sections);
  params_ = new QCheckBox(QString::fromUtf8("Parâmetros de medição"), sections);
  trace_ = new QCheckBox(QString::fromUtf8("Dados de traço"), sections);
  table_ = new QCheckBox(QString::fromUtf8("Tabela de eventos"), sections);
  for (QCheckBox* b : {header_, params_, trace_, table_}) sl->addWidget(b);
  auto* sepBox = new QGroupBox(QString::fromUtf8("Separador"), this);
  auto* sepl = new QVBoxLayout(sepBox);
  separator_ = RadioGroup(sepBox, sepl, {"Vírgula", "TAB", "Espaço"});
  auto* ptBox = new QGroupBox(QString::fromUtf8("Pontos de dados"), this);
  auto* ptl = new QVBoxLayout(ptBox);
  points_ = RadioGroup(ptBox, ptl, {"Todos", "256", "512", "1024", "4096"});
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  buttons->addButton(QString::fromUtf8("Cancelar"), QDialogButtonBox::RejectRole);
  buttons->addButton(QStringLiteral("Ajuda"), QDialogButtonBox::HelpRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &CExportOptionsDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CExportOptionsDlg::reject);
  layout->addWidget(sections, 0, 0, 2, 1);
  layout->addWidget(sepBox, 0, 1);
  layout->addWidget(ptBox, 1, 1);
  layout->addWidget(buttons, 2, 0, 1, 2);
}

bool CExportOptionsDlg::OnInitDialog() {
  header_->setChecked(m_bHeader);
  params_->setChecked(m_bParameters);
  trace_->setChecked(m_bTraceData);
  table_->setChecked(m_bEventTable);
  // button() gives null for an id that has no button, such as the initial -1 or an out-of-range
  // stored value. The group then starts with nothing selected, and checkedId() returns -1 if it
  // stays that way.
  if (QAbstractButton* b = separator_->button(m_nSeparator)) b->setChecked(true);
  if (QAbstractButton* b = points_->button(m_nDataPoints)) b->setChecked(true);
  return true;
}

void CExportOptionsDlg::OnOK() {
  m_bHeader = header_->isChecked();
  m_bParameters = params_->isChecked();
  m_bTraceData = trace_->isChecked();
  m_bEventTable = table_->isChecked();
  m_nSeparator = separator_->checkedId();
  m_nDataPoints = points_->checkedId();
  // With no section ticked there would be nothing to export. The return skips EndDialog, so the
  // dialog stays open for another try, with the members already holding the current control
  // values.
  if (!m_bHeader && !m_bParameters && !m_bTraceData && !m_bEventTable) {
    MessageBoxId(kSelectOneOption, MB_OK | MB_ICONEXCLAMATION, 200051);
    return;
  }
  EndDialog(otdr::ui::IDOK);
}

// Qt returns an empty string when the user cancels, which OnBrowse treats as no change.
std::function<std::string(const std::string&, const std::string&)> CExportExcelDlg::browse =
    [](const std::string& title, const std::string& start) {
      return QFileDialog::getExistingDirectory(nullptr, Q(title), Q(start)).toStdString();
    };

bool CExportExcelDlg::FolderChosen() { return !ChosenFolder().empty(); }
void CExportExcelDlg::ForgetChosenFolder() { ChosenFolder().clear(); }

// For a long path ending in "/export" and starting with "/home/user", the result is
// "/home/user.../export". A long text without a separator gives its first ten characters and the
// dots. The result is for display; the full path stays in m_strFolder.
std::string CExportExcelDlg::ShortFolderText(const std::string& folder) {
  if (folder.size() < 80) return folder;
  const size_t last = LastSeparator(folder);
  return folder.substr(0, 10) + "..." + (last == std::string::npos ? std::string() : folder.substr(last));
}

CExportExcelDlg::CExportExcelDlg(QWidget* parent) : otdr::ui::Dialog(parent) {
  setWindowTitle(QStringLiteral("Exportar para o Excel"));
  auto* layout = new QVBoxLayout(this);
  allRadio = new QRadioButton(QString::fromUtf8("Tod&as as tabelas (sem a tabela de eventos)"), this);
  spliceAllBox = new QCheckBox(QString::fromUtf8("Cai&xas de emenda somente (na grade MacroBending)"), this);
  someRadio = new QRadioButton(QString::fromUtf8("Uma &ou mais das seguintes tabelas"), this);
  eventBox = new QCheckBox(QString::fromUtf8("Grade de &eventos"), this);
  microBox = new QCheckBox(QString::fromUtf8("Grade &MacroBending"), this);
  spliceBox = new QCheckBox(QString::fromUtf8("Caixa&s de emenda somente"), this);
  testBox = new QCheckBox(QString::fromUtf8("&Grade de teste"), this);
  techBox = new QCheckBox(QString::fromUtf8("Resumo do &técnico"), this);
  folderLabel = new QLabel(this);
  auto* browseButton = new QPushButton(QString::fromUtf8("&Diretório..."), this);
  layout->addWidget(allRadio);
  layout->addWidget(spliceAllBox);
  layout->addWidget(someRadio);
  for (QWidget* w : {static_cast<QWidget*>(eventBox), static_cast<QWidget*>(microBox),
                     static_cast<QWidget*>(spliceBox), static_cast<QWidget*>(testBox),
                     static_cast<QWidget*>(techBox)}) {
    w->setContentsMargins(24, 0, 0, 0);
    layout->addWidget(w);
  }
  layout->addWidget(folderLabel);
  layout->addWidget(browseButton, 0, Qt::AlignLeft);
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(QString::fromUtf8("&Continuar >>"), QDialogButtonBox::AcceptRole);
  buttons->addButton(QString::fromUtf8("Cancelar"), QDialogButtonBox::RejectRole);
  buttons->addButton(QStringLiteral("Ajuda"), QDialogButtonBox::HelpRole);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &CExportExcelDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CExportExcelDlg::reject);
  // Both radio buttons are connected, so a switch in either direction refreshes which boxes are
  // enabled.
  connect(allRadio, &QRadioButton::toggled, this, [this] { UpdateControls(); });
  connect(someRadio, &QRadioButton::toggled, this, [this] { UpdateControls(); });
  // Ticking this box from code while "all tables" is on moves the choice to the single tables, so
  // the tick takes effect. The refresh is also needed without a switch, because spliceBox depends
  // on this box.
  connect(microBox, &QCheckBox::toggled, this, [this](bool on) {
    if (on && allRadio->isChecked()) someRadio->setChecked(true);
    UpdateControls();
  });
  connect(browseButton, &QPushButton::clicked, this, [this] { OnBrowse(); });
}

// The dialog opens on "all tables" whatever m_bAllTables holds, and m_strFolder is replaced as
// well, so a caller's earlier values for these two are lost. A folder picked earlier in the
// session wins over the default one.
bool CExportExcelDlg::OnInitDialog() {
  allRadio->setChecked(true);
  m_strFolder = FolderChosen() ? ChosenFolder() : DefaultExportFolder();
  m_strFolderShown = ShortFolderText(m_strFolder);
  folderLabel->setText(Q(m_strFolderShown));
  // toggled is emitted only when a state changes, so the enabled states are set here explicitly as
  // well.
  UpdateControls();
  return true;
}

// The table boxes belong to the "one or more tables" mode and spliceAllBox to the "all tables"
// mode. spliceBox needs its mode and a ticked microBox: in selection mode with microBox unticked,
// both splice boxes are disabled.
void CExportExcelDlg::UpdateControls() {
  const bool all = allRadio->isChecked();
  for (QCheckBox* b : {eventBox, microBox, testBox, techBox}) b->setEnabled(!all);
  spliceAllBox->setEnabled(all);
  spliceBox->setEnabled(!all && microBox->isChecked());
}

// A disabled box keeps its tick, so the splice flags also require the box to be enabled. The four
// table flags are taken as they stand: after ticking microBox and spliceBox and then switching to
// "all tables", m_bMicroBend is still 1 but m_bSpliceBoxesOnly is 0. Readers must therefore look
// at m_bAllTables first.
void CExportExcelDlg::TakeValues() {
  m_bAllTables = allRadio->isChecked();
  m_bEventGrid = eventBox->isChecked();
  m_bMicroBend = microBox->isChecked();
  m_bTestGrid = testBox->isChecked();
  m_bTechSummary = techBox->isChecked();
  m_bSpliceBoxesOnly = spliceBox->isEnabled() && spliceBox->isChecked();
  m_bSpliceBoxesOnlyAll = spliceAllBox->isEnabled() && spliceAllBox->isChecked();
}

void CExportExcelDlg::OnBrowse() {
  TakeValues();
  // Trailing separators are cut from a copy, so m_strFolder is unchanged if the user cancels. The
  // size test keeps a lone "/" from becoming empty.
  std::string start = m_strFolder;
  while (start.size() > 1 && IsPathSeparator(start.back())) start.pop_back();
  // An empty browse function counts as a cancelled one.
  const std::string picked = browse ? browse(LoadStr(kChooseFolderTitle), start) : std::string();
  if (picked.empty()) return;
  m_strFolder = picked;
  // The pick is remembered at once, so it survives even if this dialog is then cancelled.
  ChosenFolder() = picked;
  m_strFolderShown = ShortFolderText(picked);
  folderLabel->setText(Q(m_strFolderShown));
}

void CExportExcelDlg::OnOK() {
  TakeValues();
  EndDialog(otdr::ui::IDOK);
}

// Meaningful after OnOK, which refreshes the members from the controls. folderChosen comes from
// the shared folder rather than from this dialog, so a pick made in an earlier dialog also counts.
SpreadsheetChoice CExportExcelDlg::Choice() const {
  SpreadsheetChoice c;
  c.allTables = m_bAllTables;
  c.eventGrid = m_bEventGrid;
  c.microBend = m_bMicroBend;
  c.testGrid = m_bTestGrid;
  c.techSummary = m_bTechSummary;
  c.spliceBoxesOnly = m_bSpliceBoxesOnly;
  c.spliceBoxesOnlyAll = m_bSpliceBoxesOnlyAll;
  c.folder = m_strFolder;
  c.folderChosen = FolderChosen();
  return c;
}

} // namespace kalviro
