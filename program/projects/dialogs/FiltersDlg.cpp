/*
 * Shows and edits how a project's traces are loaded: none, the earlier ones, or those that pass a
 * filter with separate criteria for graph and table view. The dialog builds one page per criteria
 * set at the start and shows at most one of them, depending on tab and module. Pages read the
 * dialog's loadOption to decide which controls to show, so it must be current before ShowControls
 * runs. Nothing reaches the project's filter until OnOK, which stores both pages and then lets the
 * filter prepare itself; cancelling leaves the filter as it was.
 */
#include "projects/dialogs/FiltersDlg.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedLayout>
#include <QTabBar>
#include <QVBoxLayout>

#include "model/Project.h"
#include "model/AppContext.h"
#include "base/StrUtil.h"
#include "base/StringTable.h"
#include "widgets/DialogUtil.h"
#include "widgets/Help.h"

namespace kalviro {
namespace {

constexpr int kStrFilters = 868, kStrGraphView = 867, kStrTableView = 866, kStrFibres = 869,
              kStrBundles = 870, kStrPrintSelection = 337;
constexpr uint32_t kHintAll = 0xFFFFFF;

// A list of one of the filter's tables; the criteria store the chosen index.
template <size_t N>
QComboBox* List(QWidget* parent, int id, const int16_t (&table)[N], std::string (*label)(int16_t)) {
  // N is deduced from the table, so the list always has one item per entry and the item index
  // equals the table index. Keep the order: the criteria store that index.
  auto* box = Named(new QComboBox(parent), id);
  for (int16_t value : table) box->addItem(QString::fromStdString(label(value)));
  return box;
}

} // namespace

// One shared object, made on first use. A hook may be unset, so callers test it before the call.
ProjectViewFilterHooks& FilterHooks() {
  static ProjectViewFilterHooks hooks;
  return hooks;
}

// ---- The page ----------------------------------------------------------------------------------

CFilterPage::CFilterPage(CFiltersDlg* dialog, QWidget* parent, bool graphPage)
    : QWidget(parent), dialog_(dialog), graphPage_(graphPage) {
  // The object names carry the control ids, and the methods below find the controls by them. A
  // changed id has to be changed in every lookup too.
  setObjectName(QStringLiteral("795"));
  auto* grid = new QGridLayout(this);
  auto check = [this](int id, const char* text) {
    return Named(new QCheckBox(QString::fromUtf8(text), this), id);
  };
  auto label = [this](int id, const char* text) {
    auto* l = new QLabel(QString::fromUtf8(text), this);
    if (id > 0) l->setObjectName(QString::number(id));
    return l;
  };
  grid->addWidget(check(4441, "Localização:"), 0, 0);
  grid->addWidget(check(4439, "Loc. A"), 0, 1);
  grid->addWidget(check(4440, "Loc. B"), 0, 2);
  grid->addWidget(check(4442, "Média bidirecional"), 0, 3);
  grid->addWidget(check(4254, "Só traços reprovados"), 1, 0, 1, 2);
  grid->addWidget(check(4443, "Compr.onda:"), 2, 0);
  grid->addWidget(label(4448, "De:"), 2, 1);
  grid->addWidget(List(this, 4258, CTraceFilter::kWavelengths, WavelengthLabel), 2, 2);
  grid->addWidget(label(4449, "Até:"), 2, 3);
  grid->addWidget(List(this, 1023, CTraceFilter::kWavelengths, WavelengthLabel), 2, 4);
  grid->addWidget(check(4444, "Larg. pulso:"), 3, 0);
  grid->addWidget(label(4450, "De:"), 3, 1);
  grid->addWidget(List(this, 4259, CTraceFilter::kPulseWidths, PulseWidthLabel), 3, 2);
  grid->addWidget(label(4451, "Até:"), 3, 3);
  grid->addWidget(List(this, 1024, CTraceFilter::kPulseWidths, PulseWidthLabel), 3, 4);
  grid->addWidget(check(4260, "Margem(ns) de"), 4, 0);
  grid->addWidget(Named(new QComboBox(this), 4245), 4, 1, 1, 2);
  // The dialog's own load options use the id 1004 as well. Lookups for this button must start at
  // the page, as Ctl(this, ...) does, and not at the dialog.
  grid->addWidget(Named(new QRadioButton(QStringLiteral("Degraus"), this), 1004), 5, 0);
  grid->addWidget(label(4453, "Iniciar em:"), 5, 1);
  auto* start = Named(new QLineEdit(this), 4435);
  auto* step = Named(new QLineEdit(this), 4436);
  for (QLineEdit* e : {start, step}) {
    e->setFixedWidth(50);
    e->setAlignment(Qt::AlignRight);
  }
  grid->addWidget(start, 5, 2);
  grid->addWidget(Named(new UpDown(start, this), 4437), 5, 3);
  grid->addWidget(label(4454, "Tamanho do degrau:"), 6, 1);
  grid->addWidget(step, 6, 2);
  grid->addWidget(Named(new UpDown(step, this), 4438), 6, 3);
  grid->addWidget(Named(new QRadioButton(QStringLiteral("Margens livres"), this), 4445), 7, 0);
  grid->addWidget(Named(new QLineEdit(this), 4446), 7, 1, 1, 4);
  auto* hint = label(4452, "Digite números ou margens de Fibra ou Feixe, separados por vírgulas. "
                           "Por exemplo: 1, 3, 7-12, 15, 20-30");
  hint->setWordWrap(true);
  grid->addWidget(hint, 8, 0, 1, 5);
  grid->setRowStretch(9, 1);

  // clicked is emitted for user action and not for setChecked, so filling the page does not run
  // this; the dialog calls ShowControls itself afterwards.
  for (int id : {4441, 4442, 4254, 4443, 4444, 4260})
    connect(Ctl<QCheckBox>(this, id), &QCheckBox::clicked, this, [this] { ShowControls(); });
  for (int id : {1004, 4445})
    connect(Ctl<QRadioButton>(this, id), &QRadioButton::clicked, this, [this] { ShowControls(); });
  // editingFinished comes on Return or when the field loses focus, so half-typed numbers are left
  // alone.
  connect(start, &QLineEdit::editingFinished, this, [this, start] { ClampEdit(start); });
  connect(step, &QLineEdit::editingFinished, this, [this, step] { ClampEdit(step); });
}

// Looked up afresh at each call, so it refers to the filter of the project active at that moment.
// There must be one: OnInitDialog returns before this without a project, and OnOK checks before
// storing.
FilterCriteria& CFilterPage::Set() const {
  CTraceFilter& filter = dialog_->Project()->filter;
  return graphPage_ ? filter.graph : filter.table;
}

bool CFilterPage::OnInitDialog() {
  auto* steps = Ctl<QRadioButton>(this, 1004);
  auto* free = Ctl<QRadioButton>(this, 4445);
  // Qt refuses to uncheck the chosen button of an exclusive pair. Exclusiveness is therefore
  // switched off while both are cleared, then restored before one is chosen below.
  steps->setAutoExclusive(false);
  free->setAutoExclusive(false);
  steps->setChecked(false);
  free->setChecked(false);
  steps->setAutoExclusive(true);
  free->setAutoExclusive(true);
  auto* numbers = Ctl<QComboBox>(this, 4245);
  numbers->addItem(Q(LoadStr(kStrFibres)));
  CProject* project = dialog_->Project();
  // Bundles are offered only if the project has a bundle size; otherwise the list has the single
  // entry for fibres.
  if (project && project->fibersPerBundle != 0) numbers->addItem(Q(LoadStr(kStrBundles)));
  Ctl<UpDown>(this, 4437)->SetRange(0, 999);
  Ctl<UpDown>(this, 4438)->SetRange(0, 999);
  if (!project) return true;
  const FilterCriteria& set = Set();
  SetChecked(Ctl<QCheckBox>(this, 4441), set.location);
  SetChecked(Ctl<QCheckBox>(this, 4439), set.locationA);
  SetChecked(Ctl<QCheckBox>(this, 4440), set.locationB);
  SetChecked(Ctl<QCheckBox>(this, 4442), set.twoWay);
  SetChecked(Ctl<QCheckBox>(this, 4254), set.failedOnly);
  SetChecked(Ctl<QCheckBox>(this, 4443), set.wavelength);
  SetChecked(Ctl<QCheckBox>(this, 4444), set.pulseWidth);
  SetChecked(Ctl<QCheckBox>(this, 4260), set.ranges);
  Ctl<QComboBox>(this, 4258)->setCurrentIndex(set.wavelengthFrom);
  Ctl<QComboBox>(this, 1023)->setCurrentIndex(set.wavelengthTo);
  Ctl<QComboBox>(this, 4259)->setCurrentIndex(set.pulseWidthFrom);
  Ctl<QComboBox>(this, 1024)->setCurrentIndex(set.pulseWidthTo);
  // Index 0 is fibres, 1 bundles. A set that asks for bundles in a project without them falls back
  // to 0, as there is no second entry to select.
  numbers->setCurrentIndex(set.fibreNumbers || numbers->count() == 1 ? 0 : 1);
  // Only the low 16 bits are shown: 5 stays 5, while 65537 would appear as 1.
  Ctl<QLineEdit>(this, 4435)->setText(QString::number(set.start & 0xFFFF));
  Ctl<QLineEdit>(this, 4436)->setText(QString::number(set.stepSize & 0xFFFF));
  (set.steps ? steps : free)->setChecked(true);
  Ctl<QLineEdit>(this, 4446)->setText(Q(set.freeRanges));
  return true;
}

// Works down from the load option to the check boxes and on to the radio buttons: a control is
// visible only if everything above it is switched on. Checks of hidden controls are kept, so they
// come back as they were.
void CFilterPage::ShowControls() {
  const bool filters = dialog_->loadOption == 2;
  auto on = [this](int id) { return Checked(findChild<QAbstractButton*>(QString::number(id))) != 0; };
  auto show = [this](std::initializer_list<int> ids, bool visible) {
    for (int id : ids)
      if (QWidget* w = findChild<QWidget*>(QString::number(id))) w->setVisible(visible);
  };
  // Later calls override earlier ones. With filters on and location unchecked, 4442 is made
  // visible here and hidden again by the location call below.
  show({4441, 4442, 4254, 4443, 4444, 4260}, filters);
  const bool location = filters && on(4441), ranges = filters && on(4260);
  show({4439, 4440, 4442}, location);
  if (filters && !location) show({4442}, false);
  show({4448, 4449, 4258, 1023}, filters && on(4443));
  show({4450, 4451, 4259, 1024}, filters && on(4444));
  show({4245, 1004, 4445}, ranges);
  // The two kinds of range exclude each other on screen: start and step with their spin controls
  // for steps, the text field and its hint whenever the steps button is not chosen.
  show({4453, 4454, 4435, 4436, 4437, 4438}, ranges && on(1004));
  show({4446, 4452}, ranges && !on(1004));
}

// Reads all controls, hidden ones included. With location unchecked and A checked, the set gets
// location false and locationA true, so the finer choice is not lost.
void CFilterPage::StoreCriteria() {
  FilterCriteria& set = Set();
  auto on = [this](int id) { return Checked(findChild<QAbstractButton*>(QString::number(id))) != 0; };
  set.location = on(4441);
  set.locationA = on(4439);
  set.locationB = on(4440);
  set.twoWay = on(4442);
  set.failedOnly = on(4254);
  set.wavelength = on(4443);
  set.pulseWidth = on(4444);
  set.wavelengthFrom = Ctl<QComboBox>(this, 4258)->currentIndex();
  set.wavelengthTo = Ctl<QComboBox>(this, 1023)->currentIndex();
  set.pulseWidthFrom = Ctl<QComboBox>(this, 4259)->currentIndex();
  set.pulseWidthTo = Ctl<QComboBox>(this, 1024)->currentIndex();
  set.ranges = on(4260);
  // Index 0 is the fibres entry that OnInitDialog adds first.
  set.fibreNumbers = Ctl<QComboBox>(this, 4245)->currentIndex() == 0;
  set.steps = on(1004);
  // Taken from the spin control and not from the text; ClampEdit passes a typed number on to it
  // when editing ends.
  set.start = Ctl<UpDown>(this, 4437)->GetPos();
  set.stepSize = Ctl<UpDown>(this, 4438)->GetPos();
  set.freeRanges = S(Ctl<QLineEdit>(this, 4446)->text());
}

// Brings a typed number into 1 to 999 and writes it back to the field and to its spin control: 0
// becomes 1, 1500 becomes 999. Serves just the start and step fields, since any name but 4435 is
// taken for the step.
void CFilterPage::ClampEdit(QLineEdit* edit) {
  const int32_t value = std::clamp(AToI(S(edit->text())), 1, 999);
  edit->setText(QString::number(value));
  Ctl<UpDown>(this, edit->objectName() == "4435" ? 4437 : 4438)->SetPos(value);
}

// ---- The dialog ------------------------------------------------------------------------------

CFiltersDlg::CFiltersDlg(QWidget* parent) : otdr::ui::Dialog(parent) {
  setObjectName(QStringLiteral("794"));
}

CProject* CFiltersDlg::Project() const { return AppContext::Get().activeProject; }

bool CFiltersDlg::OnInitDialog() {
  auto* layout = new QGridLayout(this);
  auto* group = new QGroupBox(QString::fromUtf8("Opções de carga de projeto"), this);
  auto* gl = new QVBoxLayout(group);
  const int ids[3] = {4354, 1004, 1003};
  const char* texts[3] = {"Não carregar nenhum traço", "Carregar traços carregados anteriormente",
                          "Usar filtros"};
  // The index of a button is the loadOption value it stands for: 0 loads nothing, 1 the earlier
  // traces, 2 uses the filters. ReadControls and ShowValues depend on this order.
  for (int i = 0; i < 3; ++i) {
    options_[i] = Named(new QRadioButton(QString::fromUtf8(texts[i]), group), ids[i]);
    gl->addWidget(options_[i]);
    connect(options_[i], &QRadioButton::clicked, this, [this] { OnLoadOption(); });
  }
  layout->addWidget(group, 0, 0, 2, 1);
  retain_ = Named(new QCheckBox(QString::fromUtf8("Reter arquivos exibidos"), this), 4432);
  layout->addWidget(retain_, 0, 1, 1, 2);
  moduleLabel_ = Named(new QLabel(QString::fromUtf8("Filtrar arquivo p/mód.:"), this), 4447);
  module_ = Named(new QComboBox(this), 1029);
  layout->addWidget(moduleLabel_, 1, 1);
  layout->addWidget(module_, 1, 2);
  both_ = Named(new QCheckBox(QString::fromUtf8("Exibição de gráfico && tabela"), this), 4431);
  layout->addWidget(both_, 2, 0, 1, 3);
  tabs_ = Named(new QTabBar(this), 4364);
  layout->addWidget(tabs_, 3, 0, 1, 3);
  pageArea_ = new QWidget(this);
  pageArea_->setObjectName(QStringLiteral("tabArea"));
  auto* stack = new QStackedLayout(pageArea_);
  // In this mode the layout hides no page by itself, which leaves OnSelChangeTab in charge of
  // which one is seen.
  stack->setStackingMode(QStackedLayout::StackAll);
  layout->addWidget(pageArea_, 4, 0, 1, 3);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* ok = Named(new QPushButton(QStringLiteral("OK"), this), 1);
  auto* cancel = Named(new QPushButton(QStringLiteral("Cancelar"), this), 2);
  ok->setDefault(true);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  if (HelpFilesPresent()) {
    auto* help = Named(new QPushButton(QStringLiteral("Ajuda"), this), 9);
    buttons->addWidget(help);
    connect(help, &QPushButton::clicked, this, [] { AppWinHelp(4117, 1); });
  }
  layout->addLayout(buttons, 5, 0, 1, 3);
  StripLabelMnemonics(this);
  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
  connect(both_, &QCheckBox::clicked, this, [this] { OnBothClicked(); });
  // Changing tabs or modules from code emits these signals too. building_ holds them back while
  // the lists are filled, when the pages may not exist yet.
  connect(tabs_, &QTabBar::currentChanged, this, [this] {
    if (!building_) OnSelChangeTab();
  });
  connect(module_, &QComboBox::currentIndexChanged, this, [this] {
    if (!building_) OnSelChangeTab();
  });

  CProject* project = Project();
  if (!project) return false;
  CTraceFilter& filter = project->filter;
  // 1, 2.
  loadOption = filter.loadOption;
  setWindowTitle(QStringLiteral("Filtros - [") + Q(project->label) + "]");
  // 3.
  building_ = true;
  if (AppContext::Get().IsOtdrModuleShown()) module_->addItem(Q(LoadStr(IDS_MODULE_OTDR)));
  // -1 stands for an empty list. Otherwise the first entry is taken unless one begins with the
  // module name stored at the last OK, ignoring case.
  int selected = module_->count() > 0 ? 0 : -1;
  if (!filter.lastModule.empty())
    for (int i = 0; i < module_->count(); ++i)
      if (module_->itemText(i).startsWith(Q(filter.lastModule), Qt::CaseInsensitive)) {
        selected = i;
        break;
      }
  module_->setCurrentIndex(selected);
  building_ = false;
  // 4.
  bothViews = filter.bothViews ? 1 : 0;
  retain_->setChecked(filter.retain);
  // 5-7.
  graphPage_ = new CFilterPage(this, pageArea_, true);
  tablePage_ = new CFilterPage(this, pageArea_, false);
  stack->addWidget(graphPage_);
  stack->addWidget(tablePage_);
  graphPage_->OnInitDialog();
  tablePage_->OnInitDialog();
  BuildTabs(bothViews != 0);
  graphPage_->ShowControls();
  tablePage_->ShowControls();
  // 8.
  currentTab = 0;
  OnSelChangeTab();
  // 9.
  if (printSelection) {
    // For a print selection the filter option is the one left to choose. loadOption changes after
    // the pages were laid out, so EnableControls below has to run ShowControls on them once more.
    setWindowTitle(Q(LoadStr(kStrPrintSelection)));
    options_[0]->setEnabled(false);
    options_[1]->setEnabled(false);
    options_[2]->setEnabled(true);
    loadOption = 2;
  }
  // 10.
  ShowValues();
  EnableControls();
  return true;
}

void CFiltersDlg::ShowValues() {
  for (int i = 0; i < 3; ++i) options_[i]->setChecked(loadOption == i);
  // No button matches such a value, yet an exclusive group would hold on to a checked one; each is
  // released from the group for a moment to clear it.
  if (loadOption < 0 || loadOption > 2)
    for (QRadioButton* r : options_) {
      r->setAutoExclusive(false);
      r->setChecked(false);
      r->setAutoExclusive(true);
    }
  both_->setChecked(bothViews != 0);
}

// The reverse of ShowValues. loadOption becomes -1 if no button is checked.
void CFiltersDlg::ReadControls() {
  loadOption = -1;
  for (int i = 0; i < 3; ++i)
    if (options_[i]->isChecked()) loadOption = i;
  bothViews = both_->isChecked() ? 1 : 0;
}

void CFiltersDlg::BuildTabs(bool both) {
  // Removing and adding tabs moves the current index and would call OnSelChangeTab halfway. As the
  // signal is held back, callers set currentTab and call OnSelChangeTab themselves afterwards.
  building_ = true;
  while (tabs_->count() > 0) tabs_->removeTab(0);
  // The single tab has index 0, so with both views together the graph page is the one shown and
  // edited.
  if (both) {
    tabs_->addTab(Q(LoadStr(kStrFilters)));
  } else {
    tabs_->addTab(Q(LoadStr(kStrGraphView)));
    tabs_->addTab(Q(LoadStr(kStrTableView)));
  }
  tabs_->setCurrentIndex(0);
  building_ = false;
}

void CFiltersDlg::EnableControls() {
  graphPage_->ShowControls();
  tablePage_->ShowControls();
  const bool filters = loadOption == 2;
  for (QWidget* w : {static_cast<QWidget*>(both_), static_cast<QWidget*>(retain_),
                     static_cast<QWidget*>(module_), static_cast<QWidget*>(moduleLabel_)})
    w->setEnabled(filters);
}

void CFiltersDlg::OnLoadOption() {
  // loadOption must be read first, as EnableControls and the pages go by it and not by the
  // buttons.
  ReadControls();
  EnableControls();
}

void CFiltersDlg::OnSelChangeTab() {
  // With no current tab, the last known one is kept.
  if (tabs_->currentIndex() >= 0) currentTab = tabs_->currentIndex();
  // Both pages are switched off first, so that at most one is ever active. Without the OTDR module
  // selected, neither comes back.
  for (CFilterPage* page : {graphPage_, tablePage_}) {
    page->setEnabled(false);
    page->setVisible(false);
  }
  if (GetModuleIndex() == 0) {
    CFilterPage* page = currentTab == 0 ? graphPage_ : tablePage_;
    page->setEnabled(true);
    page->setVisible(true);
  }
}

void CFiltersDlg::OnBothClicked() {
  BuildTabs(both_->isChecked());
  currentTab = 0;
  OnSelChangeTab();
}

// Recognises the module by its displayed text, compared with the same string table that fills the
// list. The result 0 is what brings up the pages; text that matches no module gives -1.
int CFiltersDlg::GetModuleIndex() const {
  const std::string text = S(module_->currentText());
  if (text == LoadStr(IDS_MODULE_OTDR)) return 0;
  if (text == LoadStr(IDS_MODULE_WDM)) return 1;
  if (text == LoadStr(IDS_MODULE_PMD)) return 2;
  if (text == LoadStr(IDS_MODULE_FM)) return 3;
  if (text == LoadStr(IDS_MODULE_PM)) return 4;
  return -1;
}

void CFiltersDlg::OnOK() {
  ReadControls();
  CProject* project = Project();
  // With no project or no files there is nothing to filter: the dialog closes without storing.
  if (!project || project->files.empty()) {
    EndDialog(otdr::ui::IDOK);
    return;
  }
  AppHooks& hooks = AppContext::Get().Hooks();
  // Clears both views and leaves before the pages are stored, so the filter keeps its former
  // criteria.
  if (loadOption == 0) {
    if (FilterHooks().removeAllFromViews) FilterHooks().removeAllFromViews(true, true);
    hooks.UpdateAllViews(kHintAll);
    EndDialog(otdr::ui::IDOK);
    return;
  }
  // Both pages are stored whichever tab is showing, since edits may have been made on either
  // before switching.
  graphPage_->StoreCriteria();
  tablePage_->StoreCriteria();
  CTraceFilter& filter = project->filter;
  filter.loadOption = loadOption;
  filter.bothViews = bothViews != 0;
  // This text is what OnInitDialog looks for to preselect the module the next time.
  filter.lastModule = S(module_->currentText());
  filter.moduleIndex = GetModuleIndex();
  filter.retain = retain_->isChecked();
  // Runs after all fields are set and before the views are updated, so that they meet a prepared
  // filter.
  filter.Prepare();
  hooks.UpdateAllViews(kHintAll);
  EndDialog(otdr::ui::IDOK);
}

} // namespace kalviro
