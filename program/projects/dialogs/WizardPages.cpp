/*
 * Leads through the setup of a new project: name and folder, optional extra folders, then trace
 * files assigned by hand or by a file mask. The first two pages name the page that follows through
 * OnWizardNext, depending on CustomDirs and AssignmentType, and pages read each other's fields
 * through the sheet, where the first page must be at index 0 and the folders page at index 1. The
 * manual page also owns the table of assignments and the routines that fill it from a directory,
 * which take the mask from the project view settings. The automatic page gathers source folder,
 * direction identifiers and mask. Several choices are kept in the profile from one run to the
 * next.
 */
#include "projects/dialogs/WizardPages.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileIconProvider>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "otdr/ui/busy.h"
#include "model/OndrixImports.h"
#include "model/Project.h"
#include "model/AppContext.h"
#include "base/PathUtil.h"
#include "base/Profile.h"
#include "base/Prompts.h"
#include "base/StrUtil.h"
#include "base/StringTable.h"
#include "widgets/DialogUtil.h"
#include "projects/dialogs/SorFileDlg.h"

namespace kalviro {
namespace fs = std::filesystem;

namespace {

// Profile section that keeps the choices of the first page and the number of fibres between runs.
constexpr const char* kWizardSection = "ProjWizard";
// String-table ids of messages and captions. kMeasured and kPlanned are also loaded as folder
// names by BuildAssignedTracePath.
constexpr int kMsgNoName = 78, kMsgNoDir = 79, kMsgProjectExists = 80, kMsgFewerFibres = 82,
              kMsgCloseProject = 132, kMsgSameIds = 66, kMsgMaskCount = 742,
              kMsgTwoTraces = 61236, kChooseFolder = 77, kMeasured = 558, kPlanned = 838,
              kAddToModules = 910;
// The array index is the module kind, used for moduleShown and returned by ModuleKindOfName, so
// the order must not change.
constexpr int kModuleIds[5] = {IDS_MODULE_OTDR, IDS_MODULE_WDM, IDS_MODULE_PMD, IDS_MODULE_FM,
                               IDS_MODULE_PM};

bool EndsWithSep(const std::string& s) { return !s.empty() && IsPathSeparator(s.back()); }
// Leaves an existing separator alone, so "/" stays "/". An empty string becomes a lone separator,
// that is the root, so callers that must avoid it have to check for empty text first.
void AddSep(std::string& s) {
  if (!EndsWithSep(s)) s += kPathSep;
}

// Null when the page is in no sheet or page 0 has another type, which the callers test.
CProjectWizardPage1* FirstPage(const CPropertyPage* page) {
  return page->Sheet() ? dynamic_cast<CProjectWizardPage1*>(page->Sheet()->GetPage(0)) : nullptr;
}
// The folders page must be the sheet's second page; otherwise this is null and the manual page
// refuses to become active.
CProjectWizardPageFolders* FoldersPage(const CPropertyPage* page) {
  return page->Sheet() ? dynamic_cast<CProjectWizardPageFolders*>(page->Sheet()->GetPage(1))
                       : nullptr;
}

// Page to return to from either form of step 2: the folders page if the user passed through it,
// otherwise the first page.
int BackFromAssignment(const CPropertyPage* page) {
  const CProjectWizardPage1* first = FirstPage(page);
  return first && first->CustomDirs ? CProjectWizardPageFolders::kId : CProjectWizardPage1::kId;
}

// A module name turned into its kind: 0 OTDR, 1 WDM, 2 PMD, 3 FM, 4 PM; -1 for other text.
int32_t ModuleKindOfName(const std::string& name) {
  for (int k = 0; k < 5; ++k)
    if (name == LoadStr(kModuleIds[k])) return k;
  return -1;
}

QLabel* Label(const char* text, QWidget* parent) { return new QLabel(QString::fromUtf8(text), parent); }

// Sorted names of a folder's entries; nothing when it cannot be listed.
std::vector<fs::directory_entry> ListFolder(const std::string& dir) {
  std::vector<fs::directory_entry> out;
  std::error_code ec;
  for (fs::directory_iterator it(FsPath(dir), ec), end; !ec && it != end; it.increment(ec))
    out.push_back(*it);
  // Directory iteration has no fixed order; sorting makes the order in which traces take their
  // slots repeatable. The comparison is by bytes, so "B.sor" comes before "a.sor".
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    return a.path().filename().string() < b.path().filename().string();
  });
  return out;
}

// The error code keeps an entry that cannot be examined from throwing; it then counts as no
// folder.
bool IsDir(const fs::directory_entry& e) {
  std::error_code ec;
  return e.is_directory(ec);
}

// The length test keeps the root "/" from becoming empty.
std::string WithoutTrailingSep(std::string s) {
  if (s.size() > 1 && EndsWithSep(s)) s.pop_back();
  return s;
}

} // namespace

void SplitMask(const std::string& text, std::string* nameMask, std::string* extMask) {
  const size_t dot = text.rfind('.');
  if (dot == std::string::npos) {
    *nameMask = text;
    extMask->clear();
  } else {
    *nameMask = text.substr(0, dot);
    *extMask = text.substr(dot + 1);
  }
}

std::string MaskExample(const std::string& nameMask, const std::string& extMask,
                        const std::string& idA, const std::string& idB) {
  // Index is the length of the run, and each text has exactly that length, so the sample is as
  // long as the real name.
  static const char* const kAny[9] = {"", "x", "Tr", "Trc", "Trce", "Trace", "Traces", "TrceDat",
                                      "TraceDat"};
  static const char* const kFibre[9] = {"", "1", "02", "003", "0004", "00005", "000006",
                                        "0000007", "00000008"};
  std::string name = nameMask;
  for (int len = 8; len >= 1; --len) StrReplaceAll(name, std::string(len, '?'), kAny[len]);
  for (int len = 8; len >= 1; --len) StrReplaceAll(name, std::string(len, '%'), kFibre[len]);
  // The whole run gives way to an identifier, whatever its length: odd runs show idA, even runs
  // idB.
  for (int len = 8; len >= 1; --len)
    StrReplaceAll(name, std::string(len, '>'), len % 2 == 0 ? idB : idA);
  std::string ext = extMask;
  static const char* const kExtAny[4] = {"", "T", "SR", "SOR"};
  static const char* const kExtFibre[4] = {"", "1", "02", "003"};
  // Extension runs are handled up to a length of three, again from the longest down.
  for (int len = 3; len >= 1; --len) StrReplaceAll(ext, std::string(len, '?'), kExtAny[len]);
  for (int len = 3; len >= 1; --len) StrReplaceAll(ext, std::string(len, '%'), kExtFibre[len]);
  return name + "." + ext;
}

// ---- First page ----------------------------------------------------------------------------

CProjectWizardPage1::CProjectWizardPage1()
    : CPropertyPage(kId, QString::fromUtf8("Assistente de projeto - Passo 1")) {
  // Starts with the choices of the last run; the destructor writes them back. AssignmentType is 0
  // for automatic, 1 for manual and -1 for neither.
  Profile& p = Profile::App();
  AssignmentType = p.GetInt(kWizardSection, "AssignmentType", 0);
  CustomDirs = p.GetInt(kWizardSection, "CustomDirs", 0) != 0;
  ProjectDir = p.GetString(kWizardSection, "LastDir", "");
  ProjectName = p.GetString(kWizardSection, "ProjectName", "New Project");
  Bundles = p.GetInt(kWizardSection, "Bundles", 0) != 0;
  FibersPerBundle = p.GetInt(kWizardSection, "FibersPerBundle", 12);
}

// Saves whatever the members hold when the page is destroyed, so the choices are kept no matter
// how the wizard ended.
CProjectWizardPage1::~CProjectWizardPage1() {
  Profile& p = Profile::App();
  p.WriteInt(kWizardSection, "AssignmentType", AssignmentType);
  p.WriteInt(kWizardSection, "CustomDirs", CustomDirs ? 1 : 0);
  p.WriteString(kWizardSection, "LastDir", ProjectDir);
  p.WriteString(kWizardSection, "ProjectName", ProjectName);
  p.WriteInt(kWizardSection, "Bundles", Bundles ? 1 : 0);
  p.WriteInt(kWizardSection, "FibersPerBundle", FibersPerBundle);
}

// Creates the controls and their handlers but fills in no values; ShowFields does that later. The
// folder box is read-only and changes through Browse or along with the name.
void CProjectWizardPage1::BuildControls() {
  auto* outer = new QHBoxLayout(this);
  auto* picture = new QLabel(this);
  picture->setObjectName("667");
  picture->setFixedWidth(110);
  picture->setStyleSheet("background:qlineargradient(x1:0,y1:0,x2:0,y2:1,stop:0 #1c4f8c,stop:1 #6fa3d8);"
                         "color:white;font-weight:bold;");
  picture->setAlignment(Qt::AlignCenter);
  picture->setText(QStringLiteral("OTDR\nKalviro"));
  outer->addWidget(picture);
  auto* grid = new QGridLayout;
  outer->addLayout(grid, 1);
  int row = 0;
  grid->addWidget(Label("Nome do projeto:", this), row++, 0, 1, 3);
  nameEdit_ = Named(new QLineEdit(this), 4297);
  grid->addWidget(nameEdit_, row++, 0, 1, 3);
  grid->addWidget(Label("Diretório do projeto:", this), row++, 0, 1, 3);
  dirEdit_ = Named(new QLineEdit(this), 4296);
  dirEdit_->setReadOnly(true);
  grid->addWidget(dirEdit_, row, 0, 1, 2);
  auto* browse = Named(new QPushButton(QStringLiteral("..."), this), 1055);
  browse->setFixedWidth(30);
  grid->addWidget(browse, row++, 2);
  auto* assign = new QGroupBox(QString::fromUtf8("Atribuição de traços"), this);
  auto* al = new QVBoxLayout(assign);
  autoRadio_ = Named(new QRadioButton(QString::fromUtf8("Automático (usando filtros)"), assign), 1014);
  manualRadio_ = Named(new QRadioButton(QStringLiteral("Manual"), assign), 4335);
  al->addWidget(autoRadio_);
  al->addWidget(manualRadio_);
  grid->addWidget(assign, row++, 0, 1, 3);
  bundlesCheck_ = Named(new QCheckBox(QStringLiteral("Fibras em feixe"), this), 4308);
  grid->addWidget(bundlesCheck_, row, 0);
  auto* bundleRow = new QHBoxLayout;
  bundleEdit_ = Named(new QLineEdit(this), 4557);
  bundleEdit_->setFixedWidth(40);
  bundleEdit_->setAlignment(Qt::AlignRight);
  bundleSpin_ = Named(new UpDown(bundleEdit_, this), 4331);
  bundleLabel_ = Named(Label("fibras por feixe.", this), 4558);
  bundleRow->addWidget(bundleEdit_);
  bundleRow->addWidget(bundleSpin_);
  bundleRow->addWidget(bundleLabel_);
  bundleRow->addStretch(1);
  grid->addLayout(bundleRow, row++, 1, 1, 2);
  customCheck_ = Named(new QCheckBox(QString::fromUtf8("Incluir pasta(s) extra(s) para traços de usuários."), this), 4337);
  grid->addWidget(customCheck_, row++, 0, 1, 3);
  grid->setRowStretch(row, 1);

  // textChanged also fires when code sets the text. showing_ holds NameChanged back then, because
  // it would rewrite the project folder.
  connect(nameEdit_, &QLineEdit::textChanged, this, [this] {
    if (!showing_) NameChanged();
  });
  connect(nameEdit_, &QLineEdit::editingFinished, this, [this] { ReadFields(); });
  connect(browse, &QPushButton::clicked, this, [this] { Browse(); });
  connect(bundlesCheck_, &QCheckBox::clicked, this, [this] {
    ReadFields();
    ApplyBundleRule();
  });
}

// ShowFields runs again after the spin control is set up, so the box ends with the stored number
// whatever SetPos wrote there. Separators at the end of the folder are then removed from the box,
// except for the root itself.
bool CProjectWizardPage1::OnInitDialog() {
  ShowFields();
  bundleSpin_->SetRange(1, 24);
  bundleSpin_->SetPos(FibersPerBundle);
  ShowFields();
  std::string dir = S(dirEdit_->text());
  while (!dir.empty() && IsPathSeparator(dir.back()) && dir.size() > 1) dir.pop_back();
  dirEdit_->setText(Q(dir));
  return true;
}

// Reading comes before showing, so what the controls hold is kept and not replaced by older member
// values.
bool CProjectWizardPage1::OnSetActive() {
  Sheet()->SetWizardButtons(PSWIZB_NEXT);
  ReadFields();
  ShowFields();
  ApplyBundleRule();
  return true;
}

// Copies the controls to the members. The result is false only when the number of fibres per
// bundle is out of range. Before BuildControls there is nothing to read, and the members stay as
// they are.
bool CProjectWizardPage1::ReadFields() {
  if (!nameEdit_) return true;
  AssignmentType = autoRadio_->isChecked() ? 0 : manualRadio_->isChecked() ? 1 : -1;
  CustomDirs = customCheck_->isChecked();
  ProjectDir = S(dirEdit_->text());
  ProjectName = S(nameEdit_->text());
  Bundles = bundlesCheck_->isChecked();
  // A number outside 1..24 brings the range prompt but is kept, as typed.
  int32_t perBundle = FibersPerBundle;
  const bool inRange = ExchangeInt(bundleEdit_, 1, 24, &perBundle);
  FibersPerBundle = inRange ? perBundle : AToI(S(bundleEdit_->text()));
  return inRange;
}

// Copies the members to the controls. showing_ is set meanwhile so that filling in the name does
// not count as typing.
void CProjectWizardPage1::ShowFields() {
  if (!nameEdit_) return;
  showing_ = true;
  autoRadio_->setChecked(AssignmentType == 0);
  manualRadio_->setChecked(AssignmentType == 1);
  // Qt does not let the checked button of an exclusive group be unchecked, so the exclusiveness is
  // lifted while both are cleared.
  if (AssignmentType != 0 && AssignmentType != 1) {
    // No choice: neither radio is checked.
    autoRadio_->setAutoExclusive(false);
    manualRadio_->setAutoExclusive(false);
    autoRadio_->setChecked(false);
    manualRadio_->setChecked(false);
    autoRadio_->setAutoExclusive(true);
    manualRadio_->setAutoExclusive(true);
  }
  customCheck_->setChecked(CustomDirs);
  dirEdit_->setText(Q(ProjectDir));
  nameEdit_->setText(Q(ProjectName));
  bundlesCheck_->setChecked(Bundles);
  bundleEdit_->setText(QString::number(FibersPerBundle));
  showing_ = false;
}

// The number of fibres per bundle can be edited only while the bundle box is checked. Called after
// each click on it and whenever the page becomes active.
void CProjectWizardPage1::ApplyBundleRule() {
  const bool on = bundlesCheck_->isChecked();
  bundleEdit_->setEnabled(on);
  bundleSpin_->setEnabled(on);
  bundleLabel_->setEnabled(on);
}

// Removes characters that file names may not contain and keeps the last part of the project folder
// equal to the name. With "/data/New" and the name changed from "New" to "New1", the old name is
// cut off and "/data/New1" results.
void CProjectWizardPage1::NameChanged() {
  PreviousName = ProjectName;
  const QString typed = nameEdit_->text();
  // The cursor moves back by the number of characters removed before it: in "a:b" with the cursor
  // at 2 it ends at 1.
  const int cursor = nameEdit_->cursorPosition();
  QString clean;
  int removedBeforeCursor = 0;
  for (int i = 0; i < typed.size(); ++i) {
    if (QStringLiteral("\\/:*?\"<>|").contains(typed[i])) {
      if (i < cursor) ++removedBeforeCursor;
      continue;
    }
    clean += typed[i];
  }
  // Setting the cleaned text would call this method again; showing_ prevents that, and the rest of
  // this pass works with the cleaned name.
  if (clean != typed) {
    showing_ = true;
    nameEdit_->setText(clean);
    nameEdit_->setCursorPosition(std::max(0, cursor - removedBeforeCursor));
    showing_ = false;
  }
  ProjectName = S(clean);
  std::string dir = S(dirEdit_->text());
  // PreviousName was saved before ProjectName changed, so the old name can be found at the end of
  // the folder. A folder that does not end with it is taken as the parent and kept whole, with the
  // new name added below.
  if (!PreviousName.empty() && dir.size() >= PreviousName.size() &&
      dir.compare(dir.size() - PreviousName.size(), PreviousName.size(), PreviousName) == 0)
    dir.erase(dir.size() - PreviousName.size());
  // Without a folder the project goes to the user's data folder, never to the root.
  if (dir.empty()) dir = Profile::App().GetString("Global Settings", "DataDir", "");
  if (dir.empty()) dir = DefaultDataFolder();
  AddSep(dir);
  dir += ProjectName;
  dirEdit_->setText(Q(dir));
  dirEdit_->repaint();
}

// The chosen folder becomes the parent: "/data" with the name "New" gives "/data/New". Reading the
// fields first is needed because ShowFields writes all of them back at the end. Cancelling leaves
// the folder as it was.
void CProjectWizardPage1::Browse() {
  ReadFields();
  std::string start = S(dirEdit_->text());
  if (start.size() > 1 && EndsWithSep(start)) start.pop_back();
  const auto chosen = BrowseForFolder(this, LoadStr(kChooseFolder), start);
  if (!chosen) return;
  ProjectDir = *chosen;
  AddSep(ProjectDir);
  ProjectDir += S(nameEdit_->text());
  ShowFields();
}

// Returns the id of the next page, or -1 to stay here after a message. Checked in turn are the
// name, the folder, the open projects and an existing project file.
int CProjectWizardPage1::OnWizardNext() {
  ReadFields();
  if (ProjectName.empty()) {
    MessageBoxId(kMsgNoName, MB_OK | MB_ICONEXCLAMATION, 200100);
    return -1;
  }
  // The project folder need not exist yet, but its parent must.
  if (ProjectDir.empty() || !ParentExists(ProjectDir)) {
    MessageBoxId(kMsgNoDir, MB_OK | MB_ICONEXCLAMATION, 200101);
    return -1;
  }
  ShowFields();
  // The project file lies in the project folder and bears its name: "/data/New" and "New" give
  // "/data/New/New.prv".
  std::string file = ProjectDir;
  AddSep(file);
  file += ProjectName + ".prv";
  // A project that is open now must not be replaced, so this cannot be overridden; a file that
  // merely exists can be, after a question. Paths are compared without regard to case.
  for (CProject* p : AppContext::Get().openProjects) {
    if (p && !p->filePath.empty() && StrICmp(p->filePath, file) == 0) {
      MessageBoxText(Format(LoadStr(kMsgCloseProject).c_str(), ProjectName.c_str()), "", MB_OK);
      return -1;
    }
  }
  if (FileExists(file) &&
      MessageBoxText(Format(LoadStr(kMsgProjectExists).c_str(), file.c_str()), "",
                     MB_YESNO | MB_ICONQUESTION, 200102) != IDYES)
    return -1;
  // The folders page comes in between when extra folders are wanted, and picks the page for step 2
  // itself.
  if (CustomDirs) return CProjectWizardPageFolders::kId;
  return AssignmentType != 0 ? CProjectWizardPage2_Manual::kId : CProjectWizardPage2_Auto::kId;
}

// ---- Custom-folders page -------------------------------------------------------------------

CProjectWizardPageFolders::CProjectWizardPageFolders()
    : CPropertyPage(kId, QString::fromUtf8("Assistente de projeto - Pastas personalizadas")) {}

// Creates the controls: a name and a list of modules on top, the folders chosen so far below. The
// handlers connected here already react while OnInitDialog fills the lists.
void CProjectWizardPageFolders::BuildControls() {
  auto* outer = new QHBoxLayout(this);
  auto* picture = new QLabel(this);
  picture->setObjectName("672");
  picture->setFixedWidth(110);
  picture->setStyleSheet("background:qlineargradient(x1:0,y1:0,x2:0,y2:1,stop:0 #1c4f8c,stop:1 #6fa3d8);");
  outer->addWidget(picture);
  auto* col = new QVBoxLayout;
  outer->addLayout(col, 1);
  auto* group = new QGroupBox(QStringLiteral("Adicionar pasta"), this);
  auto* gl = new QGridLayout(group);
  nameEdit_ = Named(new QLineEdit(group), 4297);
  add_ = Named(new QPushButton(QStringLiteral("&Adicionar"), group), 1055);
  add_->setDefault(true);
  modules_ = Named(new QListWidget(group), 4566);
  modules_->setMaximumHeight(90);
  gl->addWidget(nameEdit_, 0, 0);
  gl->addWidget(add_, 0, 1);
  gl->addWidget(new QLabel(Q(LoadStr(kAddToModules)), group), 1, 0, 1, 2);
  gl->addWidget(modules_, 2, 0, 1, 2);
  col->addWidget(group);
  col->addWidget(Label("Selecionadas:", this));
  chosen_ = Named(new QTreeWidget(this), 4565);
  chosen_->setRootIsDecorated(false);
  chosen_->setHeaderHidden(true);
  chosen_->setSelectionMode(QAbstractItemView::SingleSelection);
  col->addWidget(chosen_, 1);
  auto* buttons = new QHBoxLayout;
  removeSel_ = Named(new QPushButton(QStringLiteral("Remover selecionadas"), this), 4559);
  removeAll_ = Named(new QPushButton(QStringLiteral("Remover todas"), this), 4500);
  buttons->addStretch(1);
  buttons->addWidget(removeSel_);
  buttons->addWidget(removeAll_);
  col->addLayout(buttons);

  // Any change of the name is kept in NewFolderName and decides whether the add button can be
  // used.
  connect(nameEdit_, &QLineEdit::textChanged, this, [this] {
    NewFolderName = S(nameEdit_->text());
    add_->setEnabled(!NewFolderName.empty());
  });
  // The add button needs at least one checked module.
  connect(modules_, &QListWidget::itemChanged, this, [this] {
    bool any = false;
    for (int i = 0; i < modules_->count(); ++i) any |= modules_->item(i)->checkState() == Qt::Checked;
    add_->setEnabled(any);
  });
  connect(chosen_, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
  connect(add_, &QPushButton::clicked, this, [this] { Add(); });
  // Lets eventFilter catch the Enter key before the sheet takes it for its default button.
  nameEdit_->installEventFilter(this);
  connect(removeSel_, &QPushButton::clicked, this, [this] { RemoveSelected(); });
  connect(removeAll_, &QPushButton::clicked, this, [this] { RemoveAll(); });
}

bool CProjectWizardPageFolders::OnInitDialog() {
  // The name takes the width the module column (100 less a scroll bar) leaves.
  chosen_->setColumnCount(2);
  chosen_->header()->setStretchLastSection(false);
  chosen_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  chosen_->setColumnWidth(1, 100 - chosen_->verticalScrollBar()->sizeHint().width());
  // OTDR is the one module offered, checked from the start. Its kind, 0, is kept in the item data
  // for Add.
  auto* item = new QListWidgetItem(Q(LoadStr(IDS_MODULE_OTDR)), modules_);
  item->setData(Qt::UserRole, 0);
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  item->setCheckState(Qt::Checked);
  // Checking the item above fired itemChanged, whose handler enabled the button, so it is switched
  // off again until a name is typed.
  add_->setEnabled(false);
  UpdateButtons();
  return true;
}

// Every activation empties the list of chosen folders, so coming back to this page means choosing
// them afresh. The list survives leaving the page, which the manual page relies on in ChosenNames.
bool CProjectWizardPageFolders::OnSetActive() {
  Sheet()->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
  chosen_->clear();
  UpdateButtons();
  return true;
}

void CProjectWizardPageFolders::UpdateButtons() {
  removeAll_->setEnabled(chosen_->topLevelItemCount() > 0);
  removeSel_->setEnabled(!chosen_->selectedItems().isEmpty());
}

// Enter in the name box adds the folder. The key is swallowed even while the add button is
// disabled; otherwise it could move the wizard on.
bool CProjectWizardPageFolders::eventFilter(QObject* watched, QEvent* event) {
  if (watched == nameEdit_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      // The sheet's own default button must not see it.
      if (add_->isEnabled()) Add();
      return true;
    }
  }
  return CPropertyPage::eventFilter(watched, event);
}

// Adds one row for each checked module, with the kind in the item data, where OnWizardNext picks
// it up.
void CProjectWizardPageFolders::Add() {
  NewFolderName = S(nameEdit_->text());
  // Needed although the button is disabled for an empty name, because checking a module enables it
  // without a look at the name.
  if (NewFolderName.empty()) return;
  std::string name = NewFolderName;
  name = CustomFolderCode(name);
  for (int i = 0; i < modules_->count(); ++i) {
    QListWidgetItem* m = modules_->item(i);
    if (m->checkState() != Qt::Checked) continue;
    const int kind = m->data(Qt::UserRole).toInt();
    auto* item = new QTreeWidgetItem(chosen_);
    item->setText(0, Q(name));
    item->setText(1, kind == 0 ? m->text() : QString());
    item->setData(0, Qt::UserRole, kind);
  }
  UpdateButtons();
}

void CProjectWizardPageFolders::RemoveSelected() {
  const auto selected = chosen_->selectedItems();
  if (selected.isEmpty()) return;
  const int index = chosen_->indexOfTopLevelItem(selected.first());
  delete chosen_->takeTopLevelItem(index);
  const int count = chosen_->topLevelItemCount();
  // Selects the row that moved up into the gap, or the new last row: after row 2 of three is
  // removed, min(2, 1) selects row 1. Repeated clicks can thus empty the list.
  if (count > 0) chosen_->topLevelItem(std::min(index, count - 1))->setSelected(true);
  UpdateButtons();
}

void CProjectWizardPageFolders::RemoveAll() {
  chosen_->clear();
  UpdateButtons();
}

// Names as listed, repeats included. Empty before the controls exist, for example when the page
// was not shown.
std::vector<std::string> CProjectWizardPageFolders::ChosenNames() const {
  std::vector<std::string> names;
  if (!chosen_) return names;
  for (int i = 0; i < chosen_->topLevelItemCount(); ++i)
    names.push_back(S(chosen_->topLevelItem(i)->text(0)));
  return names;
}

int CProjectWizardPageFolders::OnWizardNext() {
  // Rebuilt from the list each time, so going back and forward again does not pile up folders.
  CustomFolders.clear();
  for (int i = 0; i < chosen_->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = chosen_->topLevelItem(i);
    CustomFolders.emplace(S(item->text(0)), item->data(0, Qt::UserRole).toInt());
  }
  const CProjectWizardPage1* first = FirstPage(this);
  return first && first->AssignmentType > 0 ? CProjectWizardPage2_Manual::kId
                                            : CProjectWizardPage2_Auto::kId;
}

int CProjectWizardPageFolders::OnWizardBack() {
  // Keeps the typed name in the member when the page is left backwards.
  NewFolderName = S(nameEdit_->text());
  return CProjectWizardPage1::kId;
}

// ---- Manual assignment page ----------------------------------------------------------------

CProjectWizardPage2_Manual::CProjectWizardPage2_Manual()
    : CPropertyPage(kId, QString::fromUtf8("Assistente de projeto - Passo 2")),
      Assignments(kEntries) {
  // Both start equal, so the first change is compared with the number on show. Assignments is
  // created with its fixed number of free slots and does not grow.
  NumFibers = PrevNumFibers = Profile::App().GetInt(kWizardSection, "DefNumberFibers", 8);
}

// Keeps the number of fibres as the default for the next project.
CProjectWizardPage2_Manual::~CProjectWizardPage2_Manual() {
  Profile::App().WriteInt(kWizardSection, "DefNumberFibers", NumFibers);
}

// Creates the controls. The three combo boxes together choose which part of Assignments the path
// list shows and where new files go.
void CProjectWizardPage2_Manual::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  top->addWidget(Label("Número de fibras no projeto:", this));
  numEdit_ = Named(new QLineEdit(this), 4341);
  // The number is read-only for typing, so its textChanged comes from the spin control or from
  // code; changing_ marks the latter.
  numEdit_->setReadOnly(true);
  numEdit_->setFixedWidth(50);
  numEdit_->setAlignment(Qt::AlignRight);
  numSpin_ = Named(new UpDown(numEdit_, this), 4331);
  top->addWidget(numEdit_);
  top->addWidget(numSpin_);
  top->addStretch(1);
  layout->addLayout(top);
  auto* group = Named(new QGroupBox(QString::fromUtf8("Atribuição de pasta "), this), 4239);
  auto* gl = new QGridLayout(group);
  modules_ = Named(new QComboBox(group), 4249);
  folders_ = Named(new QComboBox(group), 4245);
  fibers_ = Named(new QComboBox(group), 4246);
  gl->addWidget(Label("Módulo", group), 0, 0);
  gl->addWidget(Label("&Pasta", group), 0, 1);
  gl->addWidget(Label("&Fibra", group), 0, 2);
  gl->addWidget(modules_, 1, 0);
  gl->addWidget(folders_, 1, 1);
  gl->addWidget(fibers_, 1, 2);
  paths_ = Named(new QListWidget(group), 4250);
  paths_->setSortingEnabled(true);
  paths_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  gl->addWidget(paths_, 2, 0, 1, 3);
  auto* buttons = new QHBoxLayout;
  auto* add = Named(new QPushButton(QStringLiteral("&Adicionar..."), group), 1055);
  auto* del = Named(new QPushButton(QStringLiteral("&Excluir"), group), 4247);
  auto* clear = Named(new QPushButton(QStringLiteral("&Limpar tudo"), group), 4248);
  buttons->addWidget(add);
  buttons->addWidget(del);
  buttons->addWidget(clear);
  buttons->addStretch(1);
  gl->addLayout(buttons, 3, 0, 1, 3);
  layout->addWidget(group, 1);

  connect(add, &QPushButton::clicked, this, [this] { AddFiles(); });
  connect(del, &QPushButton::clicked, this, [this] { DeleteSelected(); });
  connect(clear, &QPushButton::clicked, this, [this] { ClearAll(); });
  // Filling a combo box emits this signal too. changing_ stops the list from being rebuilt while
  // the boxes are half filled.
  connect(folders_, &QComboBox::currentIndexChanged, this, [this] {
    if (!changing_) RefillList();
  });
  connect(fibers_, &QComboBox::currentIndexChanged, this, [this] {
    if (!changing_) RefillList();
  });
  connect(numEdit_, &QLineEdit::textChanged, this, [this] {
    if (!changing_) NumFibersChanged();
  });
}

// The number is set under changing_, because NumFibersChanged would otherwise treat it as a change
// by the user.
bool CProjectWizardPage2_Manual::OnInitDialog() {
  numSpin_->SetRange(0, 999);
  changing_ = true;
  numEdit_->setText(QString::number(NumFibers));
  changing_ = false;
  return true;
}

// The kind is found through the text, since hidden modules make the row differ from it. -1 means
// no controls yet or an empty box.
int32_t CProjectWizardPage2_Manual::SelectedModuleKind() const {
  return modules_ ? ModuleKindOfName(S(modules_->currentText())) : -1;
}

// True for a used slot that belongs to the module, folder and fibre now selected. The folder is
// compared with the text on show, and fibres count from 1, so row 2 stands for fibre 3.
bool CProjectWizardPage2_Manual::Matches(const TraceAssignment& a) const {
  return !a.IsFree() && a.ModuleKind == SelectedModuleKind() &&
         a.Folder == S(folders_->currentText()) && a.Fiber == fibers_->currentIndex() + 1;
}

// Refills the fibre box and selects fibre keep, or the nearest one that exists: with 8 fibres a
// keep of 10 selects fibre 8, and 0 selects fibre 1. With no fibres the box stays empty.
void CProjectWizardPage2_Manual::FillFibers(int keep) {
  changing_ = true;
  fibers_->clear();
  for (int f = 1; f <= NumFibers; ++f)
    fibers_->addItem(Q(Format("%s%03d", LoadStr(IDS_FIBER).c_str(), f)));
  if (fibers_->count() > 0) fibers_->setCurrentIndex(std::min(std::max(keep, 1), NumFibers) - 1);
  changing_ = false;
}

// Refills the boxes on every activation, because the folders chosen on the earlier page may have
// changed. The assignments themselves are kept. Returns false when the first page or the folders
// page cannot be found.
bool CProjectWizardPage2_Manual::OnSetActive() {
  CurrentAssignment = TraceAssignment();
  CProjectWizardPage1* first = FirstPage(this);
  CProjectWizardPageFolders* foldersPage = FoldersPage(this);
  if (!first || !foldersPage) return false;
  changing_ = true;
  modules_->clear();
  const auto& shown = AppContext::Get().moduleShown;
  for (int k = 0; k < 5; ++k)
    if (shown[static_cast<size_t>(k)]) modules_->addItem(Q(LoadStr(kModuleIds[k])));
  if (modules_->count() > 0) modules_->setCurrentIndex(0);
  folders_->clear();
  folders_->addItem(Q(LoadStr(IDS_LOCATION_A)));
  folders_->addItem(Q(LoadStr(IDS_LOCATION_B)));
  // A folder chosen more than once is listed once. Case matters here, so "x" and "X" are two
  // folders.
  if (first->CustomDirs)
    for (const std::string& name : foldersPage->ChosenNames())
      if (folders_->findText(Q(name), Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
        folders_->addItem(Q(name));
  folders_->setCurrentIndex(0);
  changing_ = false;
  // FillFibers clears changing_ when it ends, so it must come after the guarded block and not
  // inside it.
  FillFibers(1);
  std::error_code ec;
  // At most 511 characters are kept; if the current directory cannot be determined the text is
  // empty.
  SavedCurrentDir = fs::current_path(ec).string().substr(0, 511);
  Sheet()->SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
  // Comes last, because Matches reads all three boxes.
  RefillList();
  return true;
}

// Shows the paths of the slots that fit the current selection; the rest of the table stays hidden
// but untouched.
void CProjectWizardPage2_Manual::RefillList() {
  if (!paths_) return;
  paths_->clear();
  for (const TraceAssignment& a : Assignments)
    if (Matches(a)) paths_->addItem(Q(a.SourcePath));
}

// Stores a path in the first free slot, so slots freed by deleting are used again. A module kind
// or fibre of -1 and an empty folder stand for the current selection, provided the controls exist;
// otherwise they are stored as given. Returns 0, or -1 for an empty path or a full table.
int16_t CProjectWizardPage2_Manual::AddAssignment(const std::string& path, int32_t moduleKind,
                                                 const std::string& folder, int32_t fiber) {
  if (path.empty()) return -1;
  for (TraceAssignment& a : Assignments) {
    if (!a.IsFree()) continue;
    a.SourcePath = path;
    a.ModuleKind = moduleKind == -1 && modules_ ? SelectedModuleKind() : moduleKind;
    a.Folder = folder.empty() && folders_ ? S(folders_->currentText()) : folder;
    a.Fiber = fiber == -1 && fibers_ ? fibers_->currentIndex() + 1 : fiber;
    if (paths_) paths_->addItem(Q(path));
    return 0;
  }
  return -1;
}

// Index of the last used slot, -1 when the table is empty. It is not a count: with slots 0 and 5
// in use it is 5.
int16_t CProjectWizardPage2_Manual::HighestUsed() const {
  for (int i = kEntries - 1; i >= 0; --i)
    if (!Assignments[static_cast<size_t>(i)].IsFree()) return static_cast<int16_t>(i);
  return -1;
}

// Lets the user pick files and assigns them to the selected module, folder and fibre.
void CProjectWizardPage2_Manual::AddFiles() {
  // The dialog's limit-to-40 choice is kept from one call to the next.
  static int32_t limitTo40 = 0;
  const CProjectWizardPage1* first = FirstPage(this);
  // The last argument locks the position boxes of the dialog, because the position comes from this
  // page.
  CSorFileDlg dlg(true, LoadStr(IDS_SOR_EXT), "",
                  OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | OFN_READONLY_HIDDEN,
                  LoadStr(IDS_FILTER_BELLCORE), this, true);
  // The dialog falls back to another folder if this one does not exist yet, as with a new project.
  dlg.initialDir = first ? first->ProjectDir : std::string();
  dlg.limitTo40 = limitTo40;
  // Without a selected module the kind is -1, which is raised to 0.
  dlg.moduleKind = static_cast<int16_t>(std::max(0, SelectedModuleKind()));
  if (dlg.DoModal() != IDOK) return;
  // Taken over only after OK; a cancelled dialog leaves the earlier choice.
  limitTo40 = dlg.limitTo40;
  const std::vector<std::string> chosen = dlg.GetPathNames();
  if (chosen.empty()) return;
  SavedCurrentDir = FolderOf(chosen.front());
  for (size_t i = 0; i < chosen.size(); ++i) {
    // The arguments -1, "" and -1 ask AddAssignment for the current selection.
    AddAssignment(chosen[i], -1, "", -1);
    // Lets the window repaint between files; after the last one that is not needed.
    if (i + 1 < chosen.size()) QApplication::processEvents();
  }
}

void CProjectWizardPage2_Manual::DeleteSelected() {
  // The selection is asked for again on every turn, because deleting an item changes it.
  while (!paths_->selectedItems().isEmpty()) {
    QListWidgetItem* item = paths_->selectedItems().first();
    const std::string path = S(item->text());
    delete item;
    for (TraceAssignment& a : Assignments) {
      // Frees one slot for each removed row. A file assigned twice to the same place has two rows,
      // and the second must keep its slot.
      if (Matches(a) && a.SourcePath == path) {
        a = TraceAssignment();
        break;
      }
    }
  }
}

// Clears what the list shows, that is the slots of the selected module, folder and fibre;
// assignments elsewhere remain.
void CProjectWizardPage2_Manual::ClearAll() {
  for (TraceAssignment& a : Assignments)
    if (Matches(a)) a = TraceAssignment();
  paths_->clear();
}

// Handles a new number of fibres. Going from 8 to 5 with a trace on fibre 7 brings a question: No
// restores 8, Yes frees the slots of fibres 6 to 8. Without traces above the new number nothing is
// asked.
void CProjectWizardPage2_Manual::NumFibersChanged() {
  if (!fibers_) return;
  const int32_t wanted = AToI(S(numEdit_->text()));
  if (wanted < PrevNumFibers) {
    bool assigned = false;
    for (const TraceAssignment& a : Assignments) assigned |= !a.IsFree() && a.Fiber > wanted;
    if (assigned) {
      if (MessageBoxId(kMsgFewerFibres, MB_YESNO | MB_ICONQUESTION, 200104) != IDYES) {
        NumFibers = PrevNumFibers;
        // Restoring the old number changes the text again; changing_ keeps that from starting
        // another round.
        changing_ = true;
        numEdit_->setText(QString::number(NumFibers));
        changing_ = false;
        return;
      }
      for (TraceAssignment& a : Assignments)
        if (!a.IsFree() && a.Fiber > wanted && a.Fiber <= PrevNumFibers) a = TraceAssignment();
    }
  }
  NumFibers = wanted;
  // Keeps the selected fibre if it still exists, otherwise the last one is selected.
  FillFibers(fibers_->currentIndex() + 1);
  // Updated after the change is accepted, so it is the number the next change is measured against.
  PrevNumFibers = NumFibers;
  RefillList();
}

int CProjectWizardPage2_Manual::OnWizardBack() { return BackFromAssignment(this); }

// Checks the table and hands over the current selection in CurrentAssignment. False keeps the
// wizard open.
bool CProjectWizardPage2_Manual::OnWizardFinish() {
  LastAssigned = HighestUsed();
  // LastAssigned is an index, so 0 means that just the first slot is in use and -1 that none is.
  if (LastAssigned < 1) {
    MessageBoxId(kMsgTwoTraces, MB_OK);
    return false;
  }
  CurrentAssignment.ModuleKind = SelectedModuleKind();
  std::string folder = S(folders_->currentText());
  // The two standard entries are stored as "A" and "B" rather than by their captions; an extra
  // folder keeps its own name.
  if (folder == LoadStr(IDS_LOCATION_A)) folder = "A";
  else if (folder == LoadStr(IDS_LOCATION_B)) folder = "B";
  CurrentAssignment.Folder = folder;
  CurrentAssignment.Fiber = fibers_->currentIndex() + 1;
  return true;
}

// Builds base/module/measured or planned/direction and, on request, the file name. With base "/p",
// location A and direction "A", "/in/x.sor" ends up as A/x.sor under the module's folder in "/p".
// The result is empty when base, location or source is empty, for modules other than OTDR, and
// when the project has no identifier for the direction.
std::string CProjectWizardPage2_Manual::BuildAssignedTracePath(
    std::string& base, int32_t moduleKind, bool measured, const std::string& location,
    const std::string& sourcePath, bool withFileName, const CProject* project) {
  if (base.empty() || location.empty() || sourcePath.empty()) return {};
  if (moduleKind != kModuleOtdr) return {};
  const std::string module = LoadStr(IDS_MODULE_OTDR);
  // Without a project given the active one supplies location names and identifiers. If there is
  // none either, the location itself becomes the folder.
  if (!project) project = AppContext::Get().activeProject;
  std::string direction;
  if (project && StrICmp(location, project->locationAName) == 0) direction = project->directionIdA;
  else if (project && StrICmp(location, project->locationBName) == 0) direction = project->directionIdB;
  else direction = location;  // a custom folder keeps its own name
  if (direction.empty()) return {};
  // base is the caller's own string, which comes back with a separator at its end.
  AddSep(base);
  std::string path = base + module + kPathSep + LoadStr(measured ? kMeasured : kPlanned) +
                     kPathSep + direction;
  if (withFileName) path += kPathSep + FileNameOf(sourcePath);
  return path;
}

// ---- The automatic assignment ----------------------------------------------------------------

namespace {

// The functions below read the mask here, from the project view settings, and not from the fields
// of the automatic page.
const std::string& NameMaskSetting() { return GetProjectViewSettings().fileMask; }
const std::string& ExtMaskSetting() { return GetProjectViewSettings().extMask; }

// Position in name of the mask character at maskPos of NameMask + "*." + ExtMask; npos when
// the name has no place for it.
size_t NamePosition(size_t maskPos, const std::string& name) {
  // Characters of the name mask stand at the same place in the name; those of the extension mask
  // are counted from the name's last dot.
  const std::string& nameMask = NameMaskSetting();
  if (maskPos < nameMask.size()) return maskPos;
  const size_t inExt = maskPos - (nameMask.size() + 2);
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::string::npos;
  return dot + 1 + inExt;
}

} // namespace

std::string CProjectWizardPage2_Manual::BuildSearchPattern() const {
  const std::string& nameMask = NameMaskSetting();
  std::string pattern = nameMask + (nameMask.size() >= 8 ? "*." : ".") + ExtMaskSetting();
  for (char& c : pattern)
    if (c == '%' || c == '>' || c == '<') c = '?';
  return pattern;
}

int16_t CProjectWizardPage2_Manual::FiberFromName(const std::string& name) const {
  const std::string mask = NameMaskSetting() + "*." + ExtMaskSetting();
  const size_t first = mask.find('%');
  if (first == std::string::npos) return -1;
  size_t run = 0;
  while (first + run < mask.size() && mask[first + run] == '%') ++run;
  const size_t pos = NamePosition(first, name);
  if (pos == std::string::npos || pos >= name.size()) return -1;
  int32_t value = 0;
  for (size_t i = pos; i < name.size() && i < pos + run; ++i) {
    // Digits before another character still count: "01x" gives 1.
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) break;
    value = value * 10 + (name[i] - '0');
    // The result is 16 bits wide. Checking after each digit also keeps the 32-bit value from
    // overflowing in a long run.
    if (value > 32767) return -1;
  }
  return value == 0 ? -1 : static_cast<int16_t>(value);
}

// Returns "A" or "B" by the identifier that stands at the mask's first ">". Everything that cannot
// be decided counts as "A": no ">" in the mask, no such place in the name, or neither identifier
// there.
std::string CProjectWizardPage2_Manual::DirectionFromName(const std::string& name) const {
  const std::string mask = NameMaskSetting() + "*." + ExtMaskSetting();
  const size_t first = mask.find('>');
  if (first == std::string::npos) return "A";
  const size_t pos = NamePosition(first, name);
  if (pos == std::string::npos || pos > name.size()) return "A";
  // Compares over the length of the identifier, not of the run of ">", and ignores case.
  auto continuesWith = [&](const std::string& id) {
    return pos + id.size() <= name.size() && StrICmp(name.substr(pos, id.size()), id) == 0;
  };
  // A is tried first, so it wins when both fit, as with the identifiers "A" and "AB".
  if (continuesWith(DirectionIdA)) return "A";
  if (continuesWith(DirectionIdB)) return "B";
  return "A";
}

bool CProjectWizardPage2_Manual::MatchesMask(const std::string& name) const {
  if (name.empty()) return false;
  const size_t dot = name.rfind('.');
  const std::string base = dot == std::string::npos ? name : name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
  auto isId = [this](const std::string& text) {
    return StrICmp(text, DirectionIdA) == 0 || StrICmp(text, DirectionIdB) == 0;
  };
  const std::string& nameMask = NameMaskSetting();
  // Compares as far as both texts reach; what one has beyond the other is not judged here.
  for (size_t i = 0; i < nameMask.size() && i < base.size();) {
    if (nameMask[i] == '%') {
      if (!std::isdigit(static_cast<unsigned char>(base[i]))) return false;
      ++i;
    } else if (nameMask[i] == '>') {
      size_t run = 0;
      while (i + run < nameMask.size() && nameMask[i + run] == '>') ++run;
      // The run is compared as a whole, so ">>" needs an identifier of two characters.
      if (!isId(base.substr(i, run))) return false;
      i += run;
    } else {
      ++i;
    }
  }
  const std::string& extMask = ExtMaskSetting();
  for (size_t i = 0; i < extMask.size() && i < ext.size(); ++i) {
    if (extMask[i] == '%' && !std::isdigit(static_cast<unsigned char>(ext[i]))) return false;
    // In the extension each ">" stands alone and needs an identifier of one character.
    if (extMask[i] == '>' && !isId(ext.substr(i, 1))) return false;
  }
  return true;
}

// Loads the file on a handle of its own and returns the instrument kind from its hardware data. 6
// stands for a file that could not be loaded or gave no such data, and AssignFromDirectory skips
// it.
int16_t CProjectWizardPage2_Manual::ProbeTraceKind(const std::string& path) {
  int16_t error = 0;
  const OTDRHANDLE h = OTDRInitLib(&error);
  if (!h) return 6;
  int16_t result = OTDRLoadTrace(h, path.c_str());
  // A load that ends with -15 gets a second try with the CRC ignored; other errors are final.
  if (result == -15) result = OTDRLoadTraceIgnoreCRC(h, path.c_str());
  OtdrHardwareInfo hw{};
  int16_t kind = 6;
  if (result == 0 && OTDRGetHardwareInfo(h, &hw) == 0) kind = static_cast<int16_t>(hw.InstrumentKind);
  // Reached after success and failure alike, so the handle is released once for each file.
  OTDRFreeLib(h);
  return kind;
}

// Assigns the files of a folder that fit the mask and load as traces, then goes into its
// subfolders if wanted. The files of a folder therefore take their slots before those below it.
// DirectionIdA and DirectionIdB must be set beforehand.
int CProjectWizardPage2_Manual::AssignFromDirectory(const std::string& dir, bool subDirs,
                                                    int32_t numFibers) {
  const std::string d = WithoutTrailingSep(dir);
  const std::string pattern = BuildSearchPattern();
  const auto entries = ListFolder(d);
  for (const auto& e : entries) {
    const std::string name = e.path().filename().string();
    // The cheap test on the name comes first, because ProbeTraceKind has to load the whole file.
    if (!WildcardMatch(pattern, name)) continue;
    if (subDirs && IsDir(e)) continue;
    const std::string path = JoinPath(d, name);
    if (!FileExists(path) || ProbeTraceKind(path) == 6 || !MatchesMask(name)) continue;
    int32_t fibre = FiberFromName(name);
    // A name without a usable number is assigned to fibre 0 rather than dropped; a number above
    // numFibers is skipped.
    if (fibre < 0) fibre = 0;
    if (fibre > numFibers) continue;
    AddAssignment(path, kModuleOtdr, DirectionFromName(name), fibre);
  }
  if (subDirs)
    for (const auto& e : entries)
      if (IsDir(e)) AssignFromDirectory(JoinPath(d, e.path().filename().string()), subDirs, numFibers);
  return 0;
}

// Finds the highest fibre number by names alone, without loading files or checking identifiers.
// Names without a number give -1 and lose against the starting 0, so 0 means that no number was
// found.
int16_t CProjectWizardPage2_Manual::ScanDirectory(const std::string& dir, bool subDirs) const {
  const std::string d = WithoutTrailingSep(dir);
  const std::string pattern = BuildSearchPattern();
  const auto entries = ListFolder(d);
  int16_t highest = 0;
  for (const auto& e : entries) {
    const std::string name = e.path().filename().string();
    if (!WildcardMatch(pattern, name) || (subDirs && IsDir(e))) continue;
    highest = std::max(highest, FiberFromName(name));
  }
  if (subDirs)
    for (const auto& e : entries)
      if (IsDir(e))
        highest = std::max(highest, ScanDirectory(JoinPath(d, e.path().filename().string()), true));
  return highest;
}

// Fills the table from a folder and reports the outcome. Slots already in use are kept.
int CProjectWizardPage2_Manual::AutoAssign(const std::string& dir, bool subDirs, int32_t numFibers,
                                           const std::string& idA, const std::string& idB) {
  // Set before the scan, because MatchesMask and DirectionFromName read the members.
  DirectionIdA = idA;
  DirectionIdB = idB;
  AssignFromDirectory(dir, subDirs, numFibers);
  LastAssigned = HighestUsed();
  // One more than the last used index gives the number: with slots 0 to 4 in use the message says
  // 5.
  MessageBoxText(Format(LoadStr(kMsgMaskCount).c_str(), LastAssigned + 1), "", MB_OK);
  return 0;
}

// ---- Automatic assignment page -------------------------------------------------------------

CProjectWizardPage2_Auto::CProjectWizardPage2_Auto()
    : CPropertyPage(kId, QString::fromUtf8("Assistente de projeto - Passo 2")) {}

// Creates the controls and handlers: the source folder with its contents on the left, identifiers
// and mask on the right.
void CProjectWizardPage2_Auto::BuildControls() {
  auto* layout = new QGridLayout(this);
  auto* source = new QGroupBox(QString::fromUtf8("Carga automática "), this);
  auto* sl = new QGridLayout(source);
  sl->addWidget(Label("&Diretório de arquivos de origem", source), 0, 0, 1, 2);
  sourceEdit_ = Named(new QLineEdit(source), 4339);
  sourceEdit_->setReadOnly(true);
  auto* browse = Named(new QPushButton(QStringLiteral("&..."), source), 1055);
  browse->setFixedWidth(30);
  sl->addWidget(sourceEdit_, 1, 0);
  sl->addWidget(browse, 1, 1);
  subDirs_ = Named(new QCheckBox(QString::fromUtf8("&Incluir subdiretórios."), source), 4338);
  sl->addWidget(subDirs_, 2, 0, 1, 2);
  sl->addWidget(Label("Conteúdo do diretório inicial:", source), 3, 0, 1, 2);
  dirList_ = Named(new QListWidget(source), 4334);
  dirList_->setViewMode(QListView::ListMode);
  dirList_->setFlow(QListView::TopToBottom);
  dirList_->setWrapping(true);
  dirList_->setSelectionMode(QAbstractItemView::SingleSelection);
  sl->addWidget(dirList_, 4, 0, 1, 2);
  layout->addWidget(source, 0, 0, 3, 1);

  auto* ids = new QGroupBox(QString::fromUtf8("Identif. direção"), this);
  auto* il = new QGridLayout(ids);
  idA_ = Named(new QLineEdit(ids), 4563);
  idB_ = Named(new QLineEdit(ids), 4564);
  idA_->setMaxLength(24);
  idB_->setMaxLength(24);
  il->addWidget(Label("A:", ids), 0, 0);
  il->addWidget(idA_, 0, 1);
  il->addWidget(Label("B:", ids), 1, 0);
  il->addWidget(idB_, 1, 1);
  layout->addWidget(ids, 0, 1);

  auto* maskGroup = new QGroupBox(QString::fromUtf8("Máscara de arquivo"), this);
  auto* ml = new QGridLayout(maskGroup);
  mask_ = Named(new QLineEdit(maskGroup), 4329);
  example_ = Named(new QLineEdit(maskGroup), 4561);
  example_->setReadOnly(true);
  auto* defaults = Named(new QPushButton(QString::fromUtf8("Padrão"), maskGroup), 4562);
  ml->addWidget(mask_, 0, 0);
  ml->addWidget(defaults, 0, 1);
  ml->addWidget(example_, 1, 0, 1, 2);
  ml->addWidget(Label("? = Qq carac.\n% = N. fibra\n> = ID direção", maskGroup), 2, 0, 1, 2);
  layout->addWidget(maskGroup, 1, 1);
  // The project-information command does not reach the document while the wizard runs.
  auto* info = Named(new QPushButton(QStringLiteral("Editar info projeto..."), this), 32955);
  info->setEnabled(false);
  layout->addWidget(info, 2, 1);
  auto* note = Label("Os arquivos serão armazenados em pastas de acordo com essas configurações.", this);
  note->setWordWrap(true);
  layout->addWidget(note, 3, 0, 1, 2);
  layout->setColumnStretch(0, 1);

  connect(browse, &QPushButton::clicked, this, [this] { Browse(); });
  connect(defaults, &QPushButton::clicked, this, [this] { Defaults(); });
  // The example follows the mask as it is typed. While ShowFields runs it must not, because
  // BuildExample would read back fields that are only partly filled.
  connect(mask_, &QLineEdit::textChanged, this, [this] {
    if (!showing_) BuildExample();
  });
  connect(dirList_, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* item) { OpenEntry(S(item->text())); });
}

bool CProjectWizardPage2_Auto::OnInitDialog() {
  // The identifiers come first so that the example shows them.
  Profile& p = Profile::App();
  // The same keys that OnWizardFinish writes, so the identifiers of the last finished run come
  // back.
  DirectionIdA = p.GetString("ProjectView", "AutoCreateDirA", "A");
  DirectionIdB = p.GetString("ProjectView", "AutoCreateDirB", "B");
  ShowFields();
  // ShowFields suppresses the update of the example, so it is built here. The order matters:
  // BuildExample first reads the controls into the members and would lose the identifiers if they
  // were not shown yet.
  BuildExample();
  return true;
}

// The source folder is taken from the project view settings on every activation, so one reached by
// browsing earlier is replaced.
bool CProjectWizardPage2_Auto::OnSetActive() {
  Sheet()->SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
  SourceDir = GetProjectViewSettings().startDirectory;
  ShowFields();
  RefillDirectory();
  return true;
}

// Copies the controls to the members and splits the mask into name and extension. Does nothing
// before the controls exist.
void CProjectWizardPage2_Auto::ReadFields() {
  if (!mask_) return;
  IncludeSubDirs = subDirs_->isChecked();
  SourceDir = S(sourceEdit_->text());
  DirectionIdA = S(idA_->text());
  DirectionIdB = S(idB_->text());
  SplitMask(S(mask_->text()), &NameMask, &ExtMask);
}

// Copies the members to the controls, joining the two mask parts with the dot at which ReadFields
// splits them.
void CProjectWizardPage2_Auto::ShowFields() {
  if (!mask_) return;
  showing_ = true;
  subDirs_->setChecked(IncludeSubDirs);
  sourceEdit_->setText(Q(SourceDir));
  idA_->setText(Q(DirectionIdA));
  idB_->setText(Q(DirectionIdB));
  mask_->setText(Q(NameMask + "." + ExtMask));
  showing_ = false;
}

std::string CProjectWizardPage2_Auto::ExampleText() const { return example_ ? S(example_->text()) : ""; }

// Reads the controls first, so the example shows the mask and identifiers as they stand in the
// boxes.
void CProjectWizardPage2_Auto::BuildExample() {
  ReadFields();
  example_->setText(Q(MaskExample(NameMask, ExtMask, DirectionIdA, DirectionIdB)));
}

// One identifier character, eight free characters and a three-digit fibre number as extension, as
// in "ATraceDat.003". The example is built explicitly because textChanged is not emitted when the
// mask already had this text.
void CProjectWizardPage2_Auto::Defaults() {
  mask_->setText(QStringLiteral(">????????.%%%"));
  BuildExample();
}

// Reads SourceDir anew into DirEntries and shows the entries. An empty or missing folder leaves
// the list empty.
void CProjectWizardPage2_Auto::RefillDirectory() {
  if (!dirList_) return;
  otdr::ui::WaitCursor wait;
  // The list items hold pointers to the entries, so they are removed before the entries are.
  dirList_->clear();
  DirEntries.RemoveAll(true);
  std::string dir = SourceDir;
  std::error_code ec;
  if (!dir.empty() && fs::is_directory(FsPath(dir), ec)) {
    // Directory iteration does not deliver these two, so they are added by hand; ".." is the way
    // up in OpenEntry.
    for (const char* dots : {".", ".."}) {
      auto* e = new DirectoryEntry;
      e->EntryName = dots;
      e->IsDirectory = 1;
      e->IconIndex = 0;
      e->SortKey = std::string("A_") + dots;
      DirEntries.Add(e);
    }
    for (const auto& entry : ListFolder(dir)) {
      auto* e = new DirectoryEntry;
      e->EntryName = entry.path().filename().string();
      e->IsDirectory = IsDir(entry) ? 1 : 0;
      e->IconIndex = e->IsDirectory ? 0 : 1;
      // The prefix goes before the name in the key, so folders and files form two groups and are
      // not mixed by name.
      e->SortKey = (e->IsDirectory ? "A_" : "B_") + e->EntryName;
      DirEntries.Add(e);
    }
  }
  DirEntries.Sort(false, false, false);
  QFileIconProvider icons;
  const QIcon folderIcon = icons.icon(QFileIconProvider::Folder);
  const QIcon fileIcon = icons.icon(QFileIconProvider::File);
  for (int32_t i = 0; i < DirEntries.GetCount(); ++i) {
    auto* e = static_cast<DirectoryEntry*>(DirEntries.GetAt(i));
    auto* item = new QListWidgetItem(e->IconIndex == 0 ? folderIcon : fileIcon, Q(e->EntryName), dirList_);
    // The pointer is good until the next refill empties DirEntries.
    item->setData(Qt::UserRole, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(e)));
  }
}

// Goes into the folder that was double-clicked, or up for "..". Files, "." and names not in the
// list do nothing.
void CProjectWizardPage2_Auto::OpenEntry(const std::string& name) {
  const DirectoryEntry* entry = nullptr;
  for (int32_t i = 0; i < DirEntries.GetCount(); ++i) {
    auto* e = static_cast<DirectoryEntry*>(DirEntries.GetAt(i));
    if (e->EntryName == name) entry = e;
  }
  if (!entry || !entry->IsDirectory || name == ".") return;
  if (name == "..") {
    // Going up cuts the last part: "/data/in" becomes "/data", and "/data" becomes empty and then
    // "/" because it was rooted. The root stays as it is. A bare drive such as "C:" gets its
    // backslash back, since without it the text would mean the drive's current folder.
    std::string dir = SourceDir;
    const bool rooted = !dir.empty() && dir.front() == '/';
    if (EndsWithSep(dir)) dir.pop_back();
    const size_t sep = LastSeparator(dir);
    if (sep != std::string::npos) dir.erase(sep);
    if (dir.size() == 2 && dir[1] == ':') dir += '\\';
    if (dir.empty() && rooted) dir = "/";
    SourceDir = dir;
  } else {
    // At the root the separator is already there, so "/" and "data" give "/data".
    AddSep(SourceDir);
    SourceDir += name;
  }
  ShowFields();
  RefillDirectory();
}

// Starts at the current source folder, without a separator at its end unless it is the root.
// Cancelling changes nothing.
void CProjectWizardPage2_Auto::Browse() {
  std::string start = SourceDir;
  if (start.size() > 1 && EndsWithSep(start)) start.pop_back();
  const auto chosen = BrowseForFolder(this, LoadStr(kChooseFolder), start);
  if (!chosen) return;
  SourceDir = *chosen;
  ShowFields();
  RefillDirectory();
}

int CProjectWizardPage2_Auto::OnWizardBack() {
  // Keeps what was entered, so that it is there when the user returns.
  ReadFields();
  return BackFromAssignment(this);
}

// The two identifiers must differ, and not by case alone, because DirectionFromName compares
// without case: "a" and "A" would both count as A. They are saved only when the wizard can finish;
// otherwise a message appears and the page stays open.
bool CProjectWizardPage2_Auto::OnWizardFinish() {
  ReadFields();
  if (StrICmp(DirectionIdA, DirectionIdB) != 0) {
    Profile& p = Profile::App();
    p.WriteString("ProjectView", "AutoCreateDirA", DirectionIdA);
    p.WriteString("ProjectView", "AutoCreateDirB", DirectionIdB);
    return true;
  }
  MessageBoxId(kMsgSameIds, MB_OK | MB_ICONEXCLAMATION, 200016);
  return false;
}

} // namespace kalviro
