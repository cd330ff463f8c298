/*
 * Builds the pages of the Process Multiple wizard and runs the batch from its last page. The pages
 * with options load them from the application profile when constructed and write them back when
 * destroyed; in between, members hold the choices and TakeValues copies the controls into them.
 * RunBatch, started by the Next button of the last page, finds the other pages by their index in
 * the sheet, turns their members into the shared ProcMultOptions, lets the project or the
 * file-system page fill the trace list, and passes each entry to ProcessTraceBatch, reporting one
 * row per trace and one summary.
 */
#include "batch/ProcMultPages.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <list>
#include <memory>

#include "batch/BatchProcess.h"
#include "document/TraceTestDlg.h"
#include "processing/AsciiExport.h"
#include "processing/ExportDialogs.h"
#include "model/KLFile.h"
#include "model/Project.h"
#include "model/TraceFilter.h"
#include "widgets/DialogUtil.h"
#include "projects/dialogs/WizardPages.h"
#include "model/AppContext.h"
#include "base/Cp1252.h"
#include "model/LengthUnits.h"
#include "base/PathUtil.h"
#include "base/Profile.h"
#include "base/Prompts.h"
#include "base/StrUtil.h"
#include "base/StringTable.h"
#include "services/AppServices.h"
#include "services/DocumentState.h"
#include "widgets/ProgressWindow.h"
#include "viewbase/ViewHints.h"
#include "views/TabView.h"
#include "views/grids/GridDialogs.h"

namespace kalviro {
namespace {

// Numbers of texts: LoadStr looks them up, except kSelectFolder, which MessageBoxId shows as a
// prompt, and kCaption, which the wizard sheet also takes as it is.
constexpr int kCaption = 899;
constexpr int kProcessText = 900;
constexpr int kNextText = 16;
constexpr int kProcessing = 903;
constexpr int kLoading = 556;
constexpr int kChooseTraces = 438;
constexpr int kChooseFolder = 776;
constexpr int kSelectFolder = 38;
constexpr int kAsciiNotWritten = 63503, kAsciiSummary = 63504;
constexpr int kStepRefused = 63520, kRefusedSummary = 63521, kAuxMarkersRow = 63522,
              kAuxMarkersSummary = 63523, kTestPassed = 63524, kTestFailed = 63525;
constexpr int kFibres = 869, kBundles = 870;

Profile& P() { return Profile::App(); }
// ReadInt and WriteInt share the section kProcMultSection across the pages, so two pages using the
// same key name would overwrite each other's setting.
int32_t ReadInt(const char* key, int32_t def) { return P().GetInt(kProcMultSection, key, def); }
void WriteInt(const char* key, int32_t value) { P().WriteInt(kProcMultSection, key, value); }

QLabel* Text(const char* text, QWidget* parent) { return new QLabel(QString::fromUtf8(text), parent); }
QCheckBox* Check(const char* text, int id, QWidget* parent) {
  return Named(new QCheckBox(QString::fromUtf8(text), parent), id);
}
QRadioButton* Radio(const char* text, int id, QWidget* parent) {
  return Named(new QRadioButton(QString::fromUtf8(text), parent), id);
}
QPushButton* Button(const char* text, int id, QWidget* parent) {
  return Named(new QPushButton(QString::fromUtf8(text), parent), id);
}

// The wizard picture at the left of every page.
QLabel* Picture(QWidget* parent) {
  auto* picture = new QLabel(parent);
  picture->setObjectName("809");
  picture->setFixedWidth(110);
  picture->setStyleSheet("background:qlineargradient(x1:0,y1:0,x2:0,y2:1,stop:0 #1c4f8c,stop:1 #6fa3d8);"
                         "color:white;font-weight:bold;");
  picture->setAlignment(Qt::AlignCenter);
  picture->setText(QString::fromUtf8("Processar\nvários"));
  return picture;
}

// A list with one untitled column as wide as the list less its scroll bar.
QListWidget* PathList(int id, QWidget* parent, bool multi) {
  auto* list = Named(new QListWidget(parent), id);
  list->setSelectionMode(multi ? QAbstractItemView::ExtendedSelection
                               : QAbstractItemView::NoSelection);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  return list;
}

// An empty selection has index -1 and must not replace the saved choice. For example a saved
// m_nRangeType of 1 has no row when the project has no bundles; the combo box then shows nothing
// and TakeValues keeps the 1.
int ComboIndex(const QComboBox* c, int current) {
  return c && c->currentIndex() >= 0 ? c->currentIndex() : current;
}

CProject* Active() { return AppContext::Get().activeProject; }

void ShowIf(QWidget* w, bool on) {
  if (w) w->setVisible(on);
}

} // namespace

// Read from the profile at each call, not cached: CProcMultPage1 writes the choice when it is
// left, and CProcMultPage4 and RunBatch ask for it later. 0 is the project, 1 the file system; a
// missing key gives the project.
int32_t ProcMultSourceType() { return ReadInt("SourceType", 0); }

// ---- Locations dialog ------------------------------------------------------------------------

CLocationSelectDlg::CLocationSelectDlg(QWidget* parent) : otdr::ui::Dialog(parent) {
  setObjectName("810");
  setWindowTitle(QString::fromUtf8("Localizações"));
  auto* layout = new QVBoxLayout(this);
  list_ = Named(new QListWidget(this), 4334);
  layout->addWidget(list_, 1);
  auto* row = new QHBoxLayout;
  auto* all = Button("Selecionar tudo", 4355, this);
  auto* none = Button("Desfazer seleção de tudo", 4356, this);
  row->addWidget(all);
  row->addWidget(none);
  layout->addLayout(row);
  layout->addLayout(OkCancelRow(this, QStringLiteral("OK"), QStringLiteral("Cancelar")));
  connect(all, &QPushButton::clicked, this, [this] { CheckAll(true); });
  connect(none, &QPushButton::clicked, this, [this] { CheckAll(false); });
}

// offered and chosen must be filled before DoModal, since the rows are built here. A name in
// chosen that is not offered gets no row, so it is gone from the list once the user confirms with
// OK.
bool CLocationSelectDlg::OnInitDialog() {
  list_->clear();
  for (const std::string& name : offered) {
    auto* item = new QListWidgetItem(Q(name), list_);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    const bool on = std::find(chosen.begin(), chosen.end(), name) != chosen.end();
    item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
  }
  return true;
}

void CLocationSelectDlg::CheckAll(bool on) {
  for (int i = 0; i < list_->count(); ++i)
    list_->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

// Rebuilds chosen from the ticks, in the order of offered. Until then chosen is untouched, so the
// ticks made by the user or by CheckAll are dropped on Cancel.
void CLocationSelectDlg::OnOK() {
  chosen.clear();
  for (int i = 0; i < list_->count(); ++i)
    if (list_->item(i)->checkState() == Qt::Checked) chosen.push_back(S(list_->item(i)->text()));
  EndDialog(otdr::ui::IDOK);
}

// ---- Source-choice page -------------------------------------------------------------------

CProcMultPage1::CProcMultPage1() : CPropertyPage(kId, Q(LoadStr(kCaption))) {}

void CProcMultPage1::BuildControls() {
  auto* outer = new QHBoxLayout(this);
  outer->addWidget(Picture(this));
  auto* col = new QVBoxLayout;
  outer->addLayout(col, 1);
  project_ = Radio("Usar arquivos do projeto atual", 4299, this);
  files_ = Radio("Usar arquivos do sistema de arquivos", 1004, this);
  col->addWidget(project_);
  col->addWidget(files_);
  col->addStretch(1);
}

// The radio buttons are set from the profile on each activation, so they show what OnWizardNext
// last stored; only Next is enabled.
bool CProcMultPage1::OnSetActive() {
  const bool files = ProcMultSourceType() != 0;
  project_->setChecked(!files);
  files_->setChecked(files);
  if (Sheet()) Sheet()->SetWizardButtons(PSWIZB_NEXT);
  return true;
}

// The choice is written before the sheet moves on, because later pages read it through
// ProcMultSourceType. The returned id makes the branch between the project page and the
// file-system page.
int CProcMultPage1::OnWizardNext() {
  const bool files = files_->isChecked();
  WriteInt("SourceType", files ? 1 : 0);
  if (Sheet()) Sheet()->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
  return files ? CProcMultPage2_FileSys::kId : CProcMultPage2_Proj::kId;
}

// ---- Project page --------------------------------------------------------------------------

CProcMultPage2_Proj::CProcMultPage2_Proj()
    : CPropertyPage(kId, Q(LoadStr(kCaption))) {
  SetHelpId(4158);
  // The members are filled before any control exists, so a run can use the saved settings even
  // when this page was never shown; TakeValues then leaves them alone.
  m_nProjectSource = ReadInt("ProjectSource", 0);
  m_bLocation = ReadInt("Location", 0);
  m_bLocA = ReadInt("LocA", 0);
  m_bLocB = ReadInt("LocB", 0);
  m_b2Way = ReadInt("2Way", 0);
  m_bMore = ReadInt("More", 0);
  std::list<std::string> pieces;
  StrSplit(P().GetString(kProcMultSection, "More Locations", ""), pieces, ',', false);
  m_MoreLocations.assign(pieces.begin(), pieces.end());
  m_bWaveLength = ReadInt("WaveLength", 0);
  // The wavelength and pulse limits are row numbers of the CTraceFilter tables, not nanometres or
  // nanoseconds; CollectTraces turns them into values. Changing the order of those tables would
  // change the meaning of saved settings.
  m_nWaveFrom = ReadInt("WaveLength From", 0);
  m_nWaveTo = ReadInt("WaveLength To", 5);
  m_bPulseWidth = ReadInt("PulseWidth", 0);
  m_nPulseFrom = ReadInt("PulseWidth From", 0);
  m_nPulseTo = ReadInt("PulseWidth To", 7);
  m_bRanges = ReadInt("FiberBundle Ranges", 0);
  m_nRangeType = ReadInt("RangeType", 0);
  m_nStepsOrRanges = ReadInt("StepsOrRanges", 0);
  m_nStepStart = ReadInt("Step Start", 1);
  // The step size is kept under the key "Step Stop"; the destructor writes the same key, so
  // renaming it in one place would lose the setting.
  m_nStepSize = ReadInt("Step Stop", 12);
  m_strFreeRanges = P().GetString(kProcMultSection, "Free Ranges", "");
}

// Writes the members, not the controls, which is why the page must take its values when it is
// left. It runs when the wizard object goes away, also after Cancel, so choices taken by then are
// kept either way.
CProcMultPage2_Proj::~CProcMultPage2_Proj() {
  WriteInt("ProjectSource", m_nProjectSource);
  WriteInt("Location", m_bLocation);
  WriteInt("LocA", m_bLocA);
  WriteInt("LocB", m_bLocB);
  WriteInt("2Way", m_b2Way);
  WriteInt("More", m_bMore);
  std::string more;
  for (const std::string& name : m_MoreLocations) more += name + ",";
  // Drops the comma after the last name: X and Y give "X,Y," and then "X,Y". An empty list must
  // skip this, because pop_back on an empty string is undefined.
  if (!more.empty()) more.pop_back();
  P().WriteString(kProcMultSection, "More Locations", more);
  WriteInt("WaveLength", m_bWaveLength);
  WriteInt("WaveLength From", m_nWaveFrom);
  WriteInt("WaveLength To", m_nWaveTo);
  WriteInt("PulseWidth", m_bPulseWidth);
  WriteInt("PulseWidth From", m_nPulseFrom);
  WriteInt("PulseWidth To", m_nPulseTo);
  WriteInt("FiberBundle Ranges", m_bRanges);
  WriteInt("RangeType", m_nRangeType);
  WriteInt("StepsOrRanges", m_nStepsOrRanges);
  WriteInt("Step Start", m_nStepStart);
  WriteInt("Step Stop", m_nStepSize);
  P().WriteString(kProcMultSection, "Free Ranges", m_strFreeRanges);
}

void CProcMultPage2_Proj::BuildControls() {
  auto* outer = new QHBoxLayout(this);
  outer->addWidget(Picture(this));
  auto* col = new QVBoxLayout;
  outer->addLayout(col, 1);
  col->addWidget(Text("Selecione os parâmetos que irão definir a lista de arquivos", this));
  auto* sourceBox = new QGroupBox(this);
  auto* sl = new QVBoxLayout(sourceBox);
  // The order here is the stored value: a button's place in source_ becomes m_nProjectSource,
  // which BuildTraceList switches on and UpdateVisibility compares with 3 for the filter. Insert
  // new sources at the end, or saved settings and both tests change meaning.
  const std::pair<const char*, int> sources[] = {{"Todos os arquivos do projeto", 4222},
                                                 {"Arquivos da exibição de tabela", 1003},
                                                 {"Arquivos da exibição de gráfico", 1004},
                                                 {"Baseados no filtro", 4484}};
  auto* group = new QButtonGroup(this);
  for (const auto& [text, id] : sources) {
    QRadioButton* r = Radio(text, id, sourceBox);
    group->addButton(r);
    source_.push_back(r);
    sl->addWidget(r);
    // clicked comes from a click, not from setChecked, so ShowValues can set the buttons without
    // running ClickedChoice.
    connect(r, &QRadioButton::clicked, this, [this] { ClickedChoice(); });
  }
  col->addWidget(sourceBox);

  // Rows of the filter pair a checkbox in the first column with a group widget in the second.
  // UpdateVisibility hides a whole group through that one widget, so new controls of a row belong
  // inside its group.
  filterBox_ = new QWidget(this);
  auto* fl = new QGridLayout(filterBox_);
  fl->setContentsMargins(16, 0, 0, 0);
  int row = 0;
  location_ = Check("Local", 4441, filterBox_);
  fl->addWidget(location_, row, 0);
  locGroup_ = new QWidget(filterBox_);
  auto* ll = new QHBoxLayout(locGroup_);
  ll->setContentsMargins(0, 0, 0, 0);
  locA_ = Check("Loc A", 4509, locGroup_);
  locB_ = Check("Loc B", 4510, locGroup_);
  twoWay_ = Check("Bidirec.", 4254, locGroup_);
  more_ = Check("", 4256, locGroup_);
  moreButton_ = Button("Mais...", 4501, locGroup_);
  for (QWidget* w : std::initializer_list<QWidget*>{locA_, locB_, twoWay_, more_, moreButton_})
    ll->addWidget(w);
  ll->addStretch(1);
  fl->addWidget(locGroup_, row++, 1);

  wave_ = Check("Compr.onda:", 4443, filterBox_);
  fl->addWidget(wave_, row, 0);
  waveGroup_ = new QWidget(filterBox_);
  auto* wl = new QHBoxLayout(waveGroup_);
  wl->setContentsMargins(0, 0, 0, 0);
  waveFrom_ = Named(new QComboBox(waveGroup_), 4258);
  waveTo_ = Named(new QComboBox(waveGroup_), 1023);
  for (QComboBox* c : {waveFrom_, waveTo_})
    for (int16_t w : CTraceFilter::kWavelengths) c->addItem(QString::fromStdString(WavelengthLabel(w)));
  wl->addWidget(waveFrom_);
  wl->addWidget(Text("-", waveGroup_));
  wl->addWidget(waveTo_);
  wl->addStretch(1);
  fl->addWidget(waveGroup_, row++, 1);

  pulse_ = Check("Larg. pulso:", 4444, filterBox_);
  fl->addWidget(pulse_, row, 0);
  pulseGroup_ = new QWidget(filterBox_);
  auto* pl = new QHBoxLayout(pulseGroup_);
  pl->setContentsMargins(0, 0, 0, 0);
  pulseFrom_ = Named(new QComboBox(pulseGroup_), 4259);
  pulseTo_ = Named(new QComboBox(pulseGroup_), 1024);
  for (QComboBox* c : {pulseFrom_, pulseTo_})
    for (int16_t ns : CTraceFilter::kPulseWidths) c->addItem(QString::fromStdString(PulseWidthLabel(ns)));
  pl->addWidget(pulseFrom_);
  pl->addWidget(Text("-", pulseGroup_));
  pl->addWidget(pulseTo_);
  pl->addStretch(1);
  fl->addWidget(pulseGroup_, row++, 1);

  ranges_ = Check("Margens de", 4260, filterBox_);
  fl->addWidget(ranges_, row, 0);
  rangeGroup_ = new QWidget(filterBox_);
  auto* rl = new QGridLayout(rangeGroup_);
  rl->setContentsMargins(0, 0, 0, 0);
  rangeType_ = Named(new QComboBox(rangeGroup_), 4245);
  rl->addWidget(rangeType_, 0, 0);
  steps_ = Radio("Degraus", 1005, rangeGroup_);
  free_ = Radio("Margens livres", 4445, rangeGroup_);
  auto* rg = new QButtonGroup(this);
  rg->addButton(steps_);
  rg->addButton(free_);
  rl->addWidget(steps_, 0, 1);
  rl->addWidget(free_, 0, 2);
  stepsGroup_ = new QWidget(rangeGroup_);
  auto* stl = new QHBoxLayout(stepsGroup_);
  stl->setContentsMargins(0, 0, 0, 0);
  stepStart_ = Named(new QLineEdit(stepsGroup_), 4435);
  stepSize_ = Named(new QLineEdit(stepsGroup_), 4436);
  for (QLineEdit* e : {stepStart_, stepSize_}) e->setFixedWidth(45);
  startSpin_ = Named(new UpDown(stepStart_, stepsGroup_), 4437);
  sizeSpin_ = Named(new UpDown(stepSize_, stepsGroup_), 4438);
  stl->addWidget(Text("Iniciar em:", stepsGroup_));
  stl->addWidget(stepStart_);
  stl->addWidget(startSpin_);
  stl->addWidget(Text("Tam. degrau:", stepsGroup_));
  stl->addWidget(stepSize_);
  stl->addWidget(sizeSpin_);
  stl->addStretch(1);
  rl->addWidget(stepsGroup_, 1, 0, 1, 3);
  freeRanges_ = Named(new QLineEdit(rangeGroup_), 4446);
  rl->addWidget(freeRanges_, 2, 0, 1, 3);
  freeHint_ = Named(Text("por exemplo: 1, 3, 7-12, 15, 20-30", rangeGroup_), 4452);
  rl->addWidget(freeHint_, 3, 0, 1, 3);
  fl->addWidget(rangeGroup_, row++, 1);
  col->addWidget(filterBox_);
  col->addStretch(1);

  for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{location_, wave_, pulse_, ranges_,
                                                                   steps_, free_})
    connect(b, &QAbstractButton::clicked, this, [this] { ClickedChoice(); });
  // Ticking the box opens the location choice at once, unticking only stores the tick; the names
  // chosen earlier stay in m_MoreLocations and come back with the next tick.
  connect(more_, &QCheckBox::clicked, this, [this](bool on) {
    TakeValues();
    if (on) ChooseLocations();
  });
  connect(moreButton_, &QPushButton::clicked, this, [this] {
    TakeValues();
    ChooseLocations();
  });
}

bool CProcMultPage2_Proj::OnInitDialog() {
  // The bundles row exists only with a project that has fibres per bundle, so row 1 means bundles.
  // The spin ranges are set before ShowValues, so that the saved positions are set against the
  // final limits of 1 to 999.
  rangeType_->addItem(Q(LoadStr(kFibres)));
  if (CProject* p = Active(); p && p->fibersPerBundle != 0) rangeType_->addItem(Q(LoadStr(kBundles)));
  startSpin_->SetRange(1, 999);
  sizeSpin_->SetRange(1, 999);
  ShowValues();
  return true;
}

void CProcMultPage2_Proj::ShowValues() {
  // While loading_ is set TakeValues returns at once; without it a handler reached halfway would
  // copy controls not yet filled over the saved members.
  loading_ = true;
  for (size_t i = 0; i < source_.size(); ++i)
    source_[i]->setChecked(static_cast<int32_t>(i) == m_nProjectSource);
  SetChecked(location_, m_bLocation);
  SetChecked(locA_, m_bLocA);
  SetChecked(locB_, m_bLocB);
  SetChecked(twoWay_, m_b2Way);
  SetChecked(more_, m_bMore);
  SetChecked(wave_, m_bWaveLength);
  waveFrom_->setCurrentIndex(m_nWaveFrom);
  waveTo_->setCurrentIndex(m_nWaveTo);
  SetChecked(pulse_, m_bPulseWidth);
  pulseFrom_->setCurrentIndex(m_nPulseFrom);
  pulseTo_->setCurrentIndex(m_nPulseTo);
  SetChecked(ranges_, m_bRanges);
  rangeType_->setCurrentIndex(m_nRangeType);
  steps_->setChecked(m_nStepsOrRanges == 0);
  free_->setChecked(m_nStepsOrRanges == 1);
  startSpin_->SetPos(m_nStepStart);
  sizeSpin_->SetPos(m_nStepSize);
  freeRanges_->setText(Q(m_strFreeRanges));
  loading_ = false;
  UpdateVisibility();
}

void CProcMultPage2_Proj::TakeValues() {
  // A page that was never shown has no controls to read, so its members keep what the constructor
  // loaded. CollectTraces relies on this when it calls TakeValues during the run.
  if (!IsCreated() || loading_) return;
  for (size_t i = 0; i < source_.size(); ++i)
    if (source_[i]->isChecked()) m_nProjectSource = static_cast<int32_t>(i);
  m_bLocation = Checked(location_);
  m_bLocA = Checked(locA_);
  m_bLocB = Checked(locB_);
  m_b2Way = Checked(twoWay_);
  m_bMore = Checked(more_);
  m_bWaveLength = Checked(wave_);
  m_nWaveFrom = ComboIndex(waveFrom_, m_nWaveFrom);
  m_nWaveTo = ComboIndex(waveTo_, m_nWaveTo);
  m_bPulseWidth = Checked(pulse_);
  m_nPulseFrom = ComboIndex(pulseFrom_, m_nPulseFrom);
  m_nPulseTo = ComboIndex(pulseTo_, m_nPulseTo);
  m_bRanges = Checked(ranges_);
  m_nRangeType = ComboIndex(rangeType_, m_nRangeType);
  m_nStepsOrRanges = free_->isChecked() ? 1 : 0;
  m_nStepStart = startSpin_->GetPos();
  m_nStepSize = sizeSpin_->GetPos();
  m_strFreeRanges = S(freeRanges_->text());
}

// The source and the kind of range are written to the profile at once; the other choices wait for
// the destructor. UpdateVisibility comes last because it works from the members that TakeValues
// has just set.
void CProcMultPage2_Proj::ClickedChoice() {
  TakeValues();
  WriteInt("ProjectSource", m_nProjectSource);
  WriteInt("StepsOrRanges", m_nStepsOrRanges);
  UpdateVisibility();
}

void CProcMultPage2_Proj::UpdateVisibility() {
  if (!IsCreated()) return;
  // Each group needs both the filter as source and its own tick. The step and free-range fields
  // lie inside rangeGroup_, so their tests need only the kind of range.
  const bool filter = m_nProjectSource == 3;
  ShowIf(filterBox_, filter);
  ShowIf(locGroup_, filter && m_bLocation);
  ShowIf(waveGroup_, filter && m_bWaveLength);
  ShowIf(pulseGroup_, filter && m_bPulseWidth);
  ShowIf(rangeGroup_, filter && m_bRanges);
  ShowIf(stepsGroup_, m_nStepsOrRanges == 0);
  ShowIf(freeRanges_, m_nStepsOrRanges == 1);
  ShowIf(freeHint_, m_nStepsOrRanges == 1);
}

bool CProcMultPage2_Proj::OnSetActive() {
  ShowValues();
  if (Sheet()) Sheet()->SetWizardButtons(PSWIZB_NEXT);
  return true;
}

bool CProcMultPage2_Proj::OnKillActive() {
  TakeValues();
  if (Sheet()) Sheet()->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
  return true;
}

// Offers each folder name of the project once, leaving out the two-way folders, which have a tick
// of their own. Without a project the list is empty.
void CProcMultPage2_Proj::ChooseLocations() {
  CLocationSelectDlg dlg(this);
  if (CProject* p = Active())
    for (const auto& table : p->folderTables)
      for (const auto& [name, kind] : table)
        if (kind != kFolderTwoWay &&
            std::find(dlg.offered.begin(), dlg.offered.end(), name) == dlg.offered.end())
          dlg.offered.push_back(name);
  // chosen goes in before DoModal, since the dialog ticks its rows from it, and comes back only on
  // OK.
  dlg.chosen = m_MoreLocations;
  if (dlg.DoModal() == otdr::ui::IDOK) m_MoreLocations = dlg.chosen;
}

// Turns the choices into the values that MatchesFilter compares: wavelength and pulse limits,
// fibre numbers and location names. It must run before the first MatchesFilter call of a run;
// BuildTraceList does this once, ahead of its loop.
void CProcMultPage2_Proj::CollectTraces() {
  TakeValues();
  if (auto nm = WavelengthAt(m_nWaveFrom)) m_nWaveMin = static_cast<uint16_t>(*nm);
  if (auto nm = WavelengthAt(m_nWaveTo)) m_nWaveMax = static_cast<uint16_t>(*nm);
  if (auto ns = PulseWidthAt(m_nPulseFrom)) m_nPulseMin = static_cast<uint16_t>(*ns);
  if (auto ns = PulseWidthAt(m_nPulseTo)) m_nPulseMax = static_cast<uint16_t>(*ns);
  // The two boxes can be set in either order: from 1550 and to 1310 becomes 1310 to 1550. Without
  // the swap no trace could lie inside the limits.
  if (m_nWaveMin > m_nWaveMax) std::swap(m_nWaveMin, m_nWaveMax);
  if (m_nPulseMin > m_nPulseMax) std::swap(m_nPulseMin, m_nPulseMax);
  CProject* project = Active();
  // perBundle is 0 when the ranges count fibres and the project's bundle size when they count
  // bundles, so one call serves both kinds.
  const int32_t perBundle = m_nRangeType == 1 && project ? project->fibersPerBundle : 0;
  if (m_nStepsOrRanges == 0) AddFiberRange(perBundle, m_nStepStart, m_nStepSize, &m_Fibres);
  else ParseFreeRanges(perBundle, m_strFreeRanges, &m_Fibres);
  if (!m_bLocation) return;
  m_Locations.clear();
  // A two-way name may turn up in several folder tables; add keeps a single copy. Names pushed
  // directly may repeat, which changes nothing, as the list is only searched for membership.
  auto add = [this](const std::string& name) {
    if (std::find(m_Locations.begin(), m_Locations.end(), name) == m_Locations.end())
      m_Locations.push_back(name);
  };
  if (project && m_bLocA) m_Locations.push_back(project->locationAName);
  if (project && m_bLocB) m_Locations.push_back(project->locationBName);
  if (project && m_b2Way)
    for (const auto& table : project->folderTables)
      for (const auto& [name, kind] : table)
        if (kind == kFolderTwoWay) add(name);
  if (m_bMore)
    for (const std::string& name : m_MoreLocations) m_Locations.push_back(name);
}

bool CProcMultPage2_Proj::MatchesFilter(CKLFile* file) {
  if (!file) return false;
  // The location, the parameters and the fibre number compared below belong to a loaded file, so
  // one not loaded yet is loaded first. Filtering can therefore load every trace of the project.
  if (!file->IsLoaded()) file->Load(false);
  if (m_bLocation &&
      std::find(m_Locations.begin(), m_Locations.end(), file->location) == m_Locations.end())
    return false;
  const uint16_t wave = file->parameters.WaveLength, pulse = file->parameters.PulseWidth;
  // An unticked criterion lets the trace through, ticked ones must all hold. Both limits are
  // included: with 1310 to 1550 a trace at 1550 passes.
  if (m_bWaveLength && (wave < m_nWaveMin || wave > m_nWaveMax)) return false;
  if (m_bPulseWidth && (pulse < m_nPulseMin || pulse > m_nPulseMax)) return false;
  if (m_bRanges && std::find(m_Fibres.begin(), m_Fibres.end(), file->fibre) == m_Fibres.end())
    return false;
  return true;
}

void CProcMultPage2_Proj::BuildTraceList(MyCObList* list) {
  CProject* project = Active();
  if (!list || !project) return;
  if (m_nProjectSource == 3) CollectTraces();
  for (CKLFile* file : project->files) {
    if (!file) continue;
    // take stays false for a source number outside 0 to 3, so a damaged setting yields an empty
    // list instead of the whole project.
    bool take = false;
    switch (m_nProjectSource) {
      case 0: take = true; break;
      case 1: take = file->inTableView; break;
      case 2: take = file->inGraphView; break;
      case 3: take = MatchesFilter(file); break;
      default: break;
    }
    if (!take) continue;
    // ownsFile and ownsHandle stay 0: the entry only borrows the project's file and handle, and
    // its destructor must not release them.
    auto* entry = new CTraceListEntry;
    entry->path = file->path;
    entry->handle = file->Handle();
    entry->file = file;
    list->Add(entry);
  }
}

// ---- File-system page ----------------------------------------------------------------------

CProcMultPage2_FileSys::CProcMultPage2_FileSys() : CPropertyPage(kId, Q(LoadStr(kCaption))) {
  SetHelpId(4157);
}

void CProcMultPage2_FileSys::BuildControls() {
  auto* outer = new QHBoxLayout(this);
  outer->addWidget(Picture(this));
  auto* col = new QVBoxLayout;
  outer->addLayout(col, 1);
  col->addWidget(Text("Arquivos a serem processados:", this));
  list_ = PathList(4334, this, true);
  col->addWidget(list_, 1);
  auto* row = new QHBoxLayout;
  auto* add = Button("Adicionar...", 1055, this);
  removeSel_ = Button("Remover selecionados", 4499, this);
  removeAll_ = Button("Remover todos", 4500, this);
  row->addWidget(add);
  row->addWidget(removeSel_);
  row->addWidget(removeAll_);
  row->addStretch(1);
  col->addLayout(row);
  connect(add, &QPushButton::clicked, this, [this] { AddFiles(); });
  connect(removeSel_, &QPushButton::clicked, this, [this] { RemoveSelected(); });
  connect(removeAll_, &QPushButton::clicked, this, [this] { RemoveAll(); });
  connect(list_, &QListWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
  connect(list_->model(), &QAbstractItemModel::rowsInserted, this, [this] { UpdateButtons(); });
  connect(list_->model(), &QAbstractItemModel::rowsRemoved, this, [this] { UpdateButtons(); });
  UpdateButtons();
}

void CProcMultPage2_FileSys::UpdateButtons() {
  removeAll_->setEnabled(list_->count() > 0);
  removeSel_->setEnabled(!list_->selectedItems().isEmpty());
}

bool CProcMultPage2_FileSys::OnSetActive() {
  UpdateButtons();
  return true;
}

void CProcMultPage2_FileSys::AddFiles() {
  FileDialogRequest req;
  req.title = LoadStr(kChooseTraces);
  req.initialName = "*.SOR";
  req.defaultExt = "sor";
  req.filter = "*.sor|*.sor|*.trc|*.trc|*.*|*.*||";
  req.flags = OFN_ALLOWMULTISELECT | OFN_READONLY_HIDDEN;
  const auto chosen = GetPrompts().FileDialog(req);
  if (chosen) {
    // The answer may carry several paths or just one in path; the single one counts only when
    // paths is empty, so that it is not added twice.
    std::vector<std::string> paths = chosen->paths;
    if (paths.empty() && !chosen->path.empty()) paths.push_back(chosen->path);
    for (const std::string& p : paths) list_->addItem(Q(p));
  }
  UpdateButtons();
}

void CProcMultPage2_FileSys::RemoveSelected() {
  int first = -1;
  for (int i = 0; i < list_->count(); ++i)
    if (list_->item(i)->isSelected()) {
      first = i;
      break;
    }
  if (first >= 0) {
    delete list_->takeItem(first);
    list_->clearSelection();
    if (list_->count() > 0) {
      // Removing the last of three rows leaves first at 2 and two rows, so min(2, 1) selects row
      // 1; removing the middle one selects the row that moved up.
      const int row = std::min(first, list_->count() - 1);
      list_->item(row)->setSelected(true);
      list_->setCurrentRow(row, QItemSelectionModel::NoUpdate);
    }
  }
  UpdateButtons();
}

void CProcMultPage2_FileSys::RemoveAll() {
  list_->clear();
  UpdateButtons();
}

void CProcMultPage2_FileSys::LoadFileSystemTraces(MyCObList* list, CProgressDlg* progress) {
  if (!list || !list_) return;
  const int n = list_->count();
  // A named object, so its effect lasts until the function returns and covers the loading of all
  // files; an unnamed temporary would end at the semicolon.
  const ChecksumQuestionScope oneQuestion;
  if (progress) {
    // Two steps for each file: one here after loading and one in RunBatch after processing, so 5
    // files give a range of 10.
    progress->SetRange(0, 2 * n);
    progress->show();
  }
  for (int i = 0; i < n; ++i) {
    auto* entry = new CTraceListEntry;
    entry->path = S(list_->item(i)->text());
    if (progress) progress->SetText(Q(LoadStr(kLoading) + entry->path));
    // The trace is read once, into its own trace file object; every step of the run and the
    // views then see the same handle.
    auto* file = new CKLFile;
    file->path = entry->path;
    file->label = FileNameOf(entry->path);
    // Events are read only from a file that loaded. One that did not still becomes an entry, so
    // the run shows a row for its path.
    if (file->Load(false)) file->LoadEvents(true);
    entry->file = file;
    // The entry now owns the file object and frees it in its destructor; ownsHandle stays 0
    // because the handle belongs to the file.
    entry->ownsFile = 1;
    entry->handle = file->Handle();
    list->Add(entry);
    if (progress) progress->StepIt(std::string());
  }
}

// ---- Trace information page ----------------------------------------------------------------

CProcMultPage3::CProcMultPage3() : CPropertyPage(kId, Q(LoadStr(kCaption))) {
  SetHelpId(4141);
  m_bTraceInfo = ReadInt("TraceInfo", 0);
  // The keys run from "Comment 0" to "Comment 4", and the same i is the bit in commentMask and the
  // index in the template's Labels and Comments.
  for (int i = 0; i < 5; ++i) m_bComment[i] = ReadInt(Format("Comment %d", i).c_str(), 0);
  m_bZoomMarker = ReadInt("Zoom And Marker", 0);
  m_bHorzOffset = ReadInt("Horz Offset", 0);
  // The profile holds the tolerance as a whole number in the program's internal length, the member
  // in the user's unit, so a change of unit between two sessions does not change the stored
  // distance.
  m_dTolerance = LengthToUnits(AToL(P().GetString(kProcMultSection, "Horz Offset Tolerance", "0")));
}

CProcMultPage3::~CProcMultPage3() {
  WriteInt("TraceInfo", m_bTraceInfo);
  for (int i = 0; i < 5; ++i) WriteInt(Format("Comment %d", i).c_str(), m_bComment[i]);
  WriteInt("Zoom And Marker", m_bZoomMarker);
  WriteInt("Horz Offset", m_bHorzOffset);
  P().WriteString(kProcMultSection, "Horz Offset Tolerance",
                  Format("%ld", static_cast<long>(UnitsToLength(m_dTolerance))));
}

void CProcMultPage3::BuildControls() {
  auto* outer = new QHBoxLayout(this);
  outer->addWidget(Picture(this));
  auto* col = new QVBoxLayout;
  outer->addLayout(col, 1);
  info_ = Check("Copiar informações do traço:", 4486, this);
  col->addWidget(info_);
  const int ids[5] = {4487, 1024, 1026, 1030, 1034};
  for (int i = 0; i < 5; ++i) {
    comments_[i] = Check("", ids[i], this);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(20, 0, 0, 0);
    row->addWidget(comments_[i]);
    col->addLayout(row);
  }
  zoom_ = Check("Posição do marcador e do zoom na visão atual", 4488, this);
  offset_ = Check("Definir desvio horizontal", 4489, this);
  col->addWidget(zoom_);
  col->addWidget(offset_);
  auto* tol = new QHBoxLayout;
  tol->setContentsMargins(20, 0, 0, 0);
  tolLabel_ = Text("Tolerância:", this);
  tolerance_ = Named(new QLineEdit(this), 4490);
  tolerance_->setFixedWidth(80);
  unit_ = Named(Text("km", this), 4485);
  tol->addWidget(tolLabel_);
  tol->addWidget(tolerance_);
  tol->addWidget(unit_);
  tol->addStretch(1);
  col->addLayout(tol);
  col->addStretch(1);
  for (QCheckBox* c : {info_, zoom_, offset_})
    connect(c, &QCheckBox::clicked, this, [this] {
      TakeValues();
      UpdateVisibility();
    });
}

bool CProcMultPage3::OnInitDialog() {
  CProject* project = Active();
  const CKLFile* templ = project ? project->templateA : nullptr;
  for (int i = 0; i < 5; ++i) {
    if (templ) {
      const OtdrTraceInfo& ti = templ->traceInfo;
      // The library's text fields have a fixed size and may lack a terminator, so strnlen sets the
      // end. They hold Windows-1252 text, which is converted for Qt.
      const std::string label(ti.Labels[i], strnlen(ti.Labels[i], sizeof ti.Labels[i]));
      const std::string comment(ti.Comments[i], strnlen(ti.Comments[i], sizeof ti.Comments[i]));
      comments_[i]->setText(Q(Cp1252ToUtf8(label) + " : " + Cp1252ToUtf8(comment)));
    }
    // Without template A the boxes are greyed but keep their saved ticks, which TakeValues reads
    // back unchanged.
    comments_[i]->setEnabled(templ != nullptr);
    SetChecked(comments_[i], m_bComment[i]);
  }
  SetChecked(info_, m_bTraceInfo);
  SetChecked(zoom_, m_bZoomMarker);
  SetChecked(offset_, m_bHorzOffset);
  tolerance_->setText(DoubleText(m_dTolerance));
  return true;
}

// Returns false when ExchangeDouble rejects the tolerance, allowed from 0 to 999.999. The ticks
// are taken by then, but v keeps a rejected number away from m_dTolerance.
bool CProcMultPage3::TakeValues() {
  m_bTraceInfo = Checked(info_);
  for (int i = 0; i < 5; ++i) m_bComment[i] = Checked(comments_[i]);
  m_bZoomMarker = Checked(zoom_);
  m_bHorzOffset = Checked(offset_);
  double v = m_dTolerance;
  if (!ExchangeDouble(tolerance_, 0.0, 999.999, &v)) return false;
  m_dTolerance = v;
  return true;
}

void CProcMultPage3::UpdateVisibility() {
  for (QCheckBox* c : comments_) ShowIf(c, m_bTraceInfo);
  for (QWidget* w : std::initializer_list<QWidget*>{tolLabel_, tolerance_, unit_})
    ShowIf(w, m_bHorzOffset);
}

bool CProcMultPage3::OnSetActive() {
  unit_->setText(Q(GetLengthUnitName()));
  UpdateVisibility();
  if (Sheet()) Sheet()->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
  return true;
}

// The false of a rejected tolerance becomes the page's answer, so the sheet is told not to leave.
bool CProcMultPage3::OnKillActive() { return TakeValues(); }

// ---- Event table page ----------------------------------------------------------------------

CProcMultPage4::CProcMultPage4() : CPropertyPage(kId, Q(LoadStr(kCaption))) {
  SetHelpId(4142);
  m_bEventTable = ReadInt("EventTable", 0);
  m_nScanOrCopy = ReadInt("ScanOrCurrent", 0);
  m_nAddOrReplace = ReadInt("AddOrReplace", 0);
  m_bUseThresholds = ReadInt("UseThresholds", 0);
  m_bPassFail = ReadInt("PassFail", 0);
  m_bRefractiveIndex = ReadInt("RefractiveIndex", 0);
  m_bScatter = ReadInt("ScatterCoef", 0);
  // The spelling of "CorrectLenghts" is part of the stored settings; the constructor and the
  // destructor must use it alike.
  m_bCorrectLengths = ReadInt("CorrectLenghts", 0);
  // 0 is apply and 1 undo here, the reverse of lengthMode in ProcMultOptions; RunBatch converts.
  m_nApplyOrUndo = ReadInt("ApplyOrUndo", 0);
}

CProcMultPage4::~CProcMultPage4() {
  WriteInt("EventTable", m_bEventTable);
  WriteInt("ScanOrCurrent", m_nScanOrCopy);
  WriteInt("AddOrReplace", m_nAddOrReplace);
  WriteInt("UseThresholds", m_bUseThresholds);
  WriteInt("PassFail", m_bPassFail);
  WriteInt("RefractiveIndex", m_bRefractiveIndex);
  WriteInt("ScatterCoef", m_bScatter);
  WriteInt("CorrectLenghts", m_bCorrectLengths);
  WriteInt("ApplyOrUndo", m_nApplyOrUndo);
}

// Edits the pass/fail limits of the current trace, which outside the documentation wizard is the
// template of the run. ProcessTraceBatch later gives these passFailParameters to every trace it
// tests, so the dialog sets the limits for the whole run.
void CProcMultPage4::EditTestParameters() {
  CKLFile* file = AppContext::Get().currentTrace;
  if (!file || !file->Handle()) return;
  CPassFailParamsDlg dlg(this);
  dlg.LoadFromTrace(file);
  if (dlg.DoModal() != IDOK) return;
  OtdrPassFailTestParameters p = dlg.ToRecord();
  p.StartPosition = AppContext::Get().Hooks().ShowsEventsBeforeOffset() ? 0 : file->horizontalOffset;
  // The flag is derived, not asked for: marks of 0, 0 and 5 give 1, all zeros give 0.
  p.UseEventMarks = std::any_of(std::begin(p.EventMarks), std::end(p.EventMarks),
                                [](uint16_t mark) { return mark != 0; }) ? 1 : 0;
  file->passFailParameters = p;
  OTDRSetPassFailTestParameters(file->Handle(), &file->passFailParameters);
}

void CProcMultPage4::BuildControls() {
  auto* outer = new QHBoxLayout(this);
  outer->addWidget(Picture(this));
  auto* col = new QVBoxLayout;
  outer->addLayout(col, 1);
  auto indent = [col](std::initializer_list<QWidget*> widgets, int margin = 20) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(margin, 0, 0, 0);
    for (QWidget* w : widgets) row->addWidget(w);
    row->addStretch(1);
    col->addLayout(row);
  };
  events_ = Check("Processar tabela de eventos", 4491, this);
  col->addWidget(events_);
  // All radio buttons of the page share one parent, so Qt would treat them as a single choice. The
  // three groups keep scan or copy, add or replace and apply or undo independent.
  auto* g1 = new QButtonGroup(this);
  scan_ = Radio("Examinar traço para eventos", 4492, this);
  copy_ = Radio("Copiar eventos do traço atual através de", 4493, this);
  g1->addButton(scan_);
  g1->addButton(copy_);
  thresholds_ = Check("Usar limiares atuais", 4494, this);
  indent({scan_, thresholds_});
  indent({copy_});
  auto* g2 = new QButtonGroup(this);
  add_ = Radio("Adicionar novos eventos", 4365, this);
  replace_ = Radio("Substituir tabela de eventos", 1004, this);
  g2->addButton(add_);
  g2->addButton(replace_);
  tolerance_ = Button("Tolerância posição...", 4363, this);
  indent({add_, tolerance_}, 40);
  indent({replace_}, 40);
  passFail_ = Check("Executar o teste de traço", 4495, this);
  testParams_ = Button("Parâmetros teste...", 4507, this);
  indent({passFail_, testParams_}, 0);
  index_ = Check("Ajustar índice de refração", 4496, this);
  scatter_ = Check("Ajustar coef. espalhamento", 4497, this);
  col->addWidget(index_);
  col->addWidget(scatter_);
  lengths_ = Check("Corrigir comprimentos da fibra", 1104, this);
  auto* g3 = new QButtonGroup(this);
  apply_ = Radio("Aplicar", 4513, this);
  undo_ = Radio("Desfazer", 1003, this);
  g3->addButton(apply_);
  g3->addButton(undo_);
  indent({lengths_, apply_, undo_}, 0);
  fibre_ = Check("Associar ID da fibra ao núm. pasta da fibra", 4584, this);
  col->addWidget(fibre_);
  col->addStretch(1);
  connect(testParams_, &QPushButton::clicked, this, [this] { EditTestParameters(); });
  for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{events_, scan_, copy_, add_,
                                                                   replace_, passFail_, lengths_})
    connect(b, &QAbstractButton::clicked, this, [this] {
      TakeValues();
      UpdateVisibility();
    });
  connect(tolerance_, &QPushButton::clicked, this, [this] {
    CEventToleranceDlg dlg(this);
    dlg.DoModal();
  });
}

bool CProcMultPage4::OnInitDialog() {
  SetChecked(events_, m_bEventTable);
  // A stored value other than 0 or 1 leaves both buttons of a pair off, and TakeValues then reads
  // the pair as 0.
  scan_->setChecked(m_nScanOrCopy == 0);
  copy_->setChecked(m_nScanOrCopy == 1);
  add_->setChecked(m_nAddOrReplace == 0);
  replace_->setChecked(m_nAddOrReplace == 1);
  SetChecked(thresholds_, m_bUseThresholds);
  SetChecked(passFail_, m_bPassFail);
  SetChecked(index_, m_bRefractiveIndex);
  SetChecked(scatter_, m_bScatter);
  SetChecked(lengths_, m_bCorrectLengths);
  apply_->setChecked(m_nApplyOrUndo == 0);
  undo_->setChecked(m_nApplyOrUndo == 1);
  SetChecked(fibre_, m_bFibreNumber);
  return true;
}

void CProcMultPage4::TakeValues() {
  m_bEventTable = Checked(events_);
  m_nScanOrCopy = copy_->isChecked() ? 1 : 0;
  m_nAddOrReplace = replace_->isChecked() ? 1 : 0;
  m_bUseThresholds = Checked(thresholds_);
  m_bPassFail = Checked(passFail_);
  m_bRefractiveIndex = Checked(index_);
  m_bScatter = Checked(scatter_);
  m_bCorrectLengths = Checked(lengths_);
  m_nApplyOrUndo = undo_->isChecked() ? 1 : 0;
  m_bFibreNumber = Checked(fibre_);
}

// Scanning can use the template's thresholds, copying can add or replace, and only adding has a
// position tolerance to edit. Hidden controls keep their state: with events off, m_nScanOrCopy
// still remembers the last choice.
void CProcMultPage4::UpdateVisibility() {
  const bool events = m_bEventTable, copy = m_nScanOrCopy == 1;
  ShowIf(scan_, events);
  ShowIf(copy_, events);
  ShowIf(add_, events && copy);
  ShowIf(replace_, events && copy);
  ShowIf(thresholds_, events && !copy);
  ShowIf(tolerance_, events && copy && m_nAddOrReplace == 0);
  ShowIf(testParams_, m_bPassFail);
  // Length correction is offered for project traces only, and RunBatch applies the same rule,
  // because the tick survives while its box is hidden.
  const bool project = ProcMultSourceType() == 0;
  ShowIf(lengths_, project);
  ShowIf(apply_, project && m_bCorrectLengths);
  ShowIf(undo_, project && m_bCorrectLengths);
}

bool CProcMultPage4::OnSetActive() {
  UpdateVisibility();
  if (Sheet()) Sheet()->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
  return true;
}

bool CProcMultPage4::OnKillActive() {
  TakeValues();
  return true;
}

// ---- ASCII page and the run ----------------------------------------------------------------

CProcMultPage5::CProcMultPage5() : CPropertyPage(kId, Q(LoadStr(kCaption))) {
  SetHelpId(4143);
  m_bAsciiExport = ReadInt("AsciiExport", 0);
  m_bOneFile = ReadInt("OneFile", 0);
  m_nAsciiOptions = static_cast<uint32_t>(ReadInt("ASCII Options", 271));
  m_nAsciiSep = ReadInt("ASCII Sep", 9);
  m_strFileName = P().GetString(kProcMultSection, "Filename", "");
  m_strOutputDir = P().GetString(kProcMultSection, "OutputDir", "");
}

CProcMultPage5::~CProcMultPage5() {
  WriteInt("AsciiExport", m_bAsciiExport);
  WriteInt("OneFile", m_bOneFile);
  WriteInt("ASCII Options", static_cast<int32_t>(m_nAsciiOptions));
  WriteInt("ASCII Sep", m_nAsciiSep);
  P().WriteString(kProcMultSection, "Filename", m_strFileName);
  P().WriteString(kProcMultSection, "OutputDir", m_strOutputDir);
}

void CProcMultPage5::BuildControls() {
  auto* outer = new QHBoxLayout(this);
  outer->addWidget(Picture(this));
  auto* col = new QVBoxLayout;
  outer->addLayout(col, 1);
  export_ = Check("Executar exportação ASCII", 1146, this);
  options_ = Button("Opções...", 4508, this);
  auto* top = new QHBoxLayout;
  top->addWidget(export_);
  top->addStretch(1);
  top->addWidget(options_);
  col->addLayout(top);
  frame1_ = Named(new QGroupBox(this), 4505);
  auto* f1 = new QGridLayout(frame1_);
  oneFile_ = Check("Em um arquivo de saída", 4498, frame1_);
  nameLabel_ = Text("Nome do arquivo:", frame1_);
  fileName_ = Named(new QLineEdit(frame1_), 4342);
  f1->addWidget(oneFile_, 0, 0, 1, 2);
  f1->addWidget(nameLabel_, 1, 0);
  f1->addWidget(fileName_, 1, 1);
  col->addWidget(frame1_);
  frame2_ = Named(new QGroupBox(this), 4506);
  auto* f2 = new QGridLayout(frame2_);
  dirLabel_ = Text("Diretório de saída:", frame2_);
  outputDir_ = Named(new QLineEdit(frame2_), 4343);
  browse_ = Button("...", 1055, frame2_);
  browse_->setFixedWidth(30);
  f2->addWidget(dirLabel_, 0, 0, 1, 2);
  f2->addWidget(outputDir_, 1, 0);
  f2->addWidget(browse_, 1, 1);
  col->addWidget(frame2_);
  results_ = PathList(4334, this, false);
  results_->setVisible(false);
  col->addWidget(results_, 1);
  col->addStretch(0);
  for (QCheckBox* c : {export_, oneFile_})
    connect(c, &QCheckBox::clicked, this, [this] {
      TakeValues();
      UpdateVisibility();
    });
  connect(options_, &QPushButton::clicked, this, [this] { ExportOptions(); });
  connect(browse_, &QPushButton::clicked, this, [this] { BrowseFolder(); });
}

bool CProcMultPage5::OnInitDialog() {
  SetChecked(export_, m_bAsciiExport);
  SetChecked(oneFile_, m_bOneFile);
  fileName_->setText(Q(m_strFileName));
  outputDir_->setText(Q(m_strOutputDir));
  return true;
}

void CProcMultPage5::TakeValues() {
  m_bAsciiExport = Checked(export_);
  m_bOneFile = Checked(oneFile_);
  m_strFileName = S(fileName_->text());
  m_strOutputDir = S(outputDir_->text());
}

void CProcMultPage5::UpdateVisibility() {
  const bool on = m_bAsciiExport;
  for (QWidget* w : std::initializer_list<QWidget*>{options_, oneFile_, frame1_, frame2_, dirLabel_,
                                                   outputDir_, browse_})
    ShowIf(w, on);
  // The file name matters only when all traces go into one file; otherwise AsciiTargetFor makes
  // the name from the trace's path.
  ShowIf(nameLabel_, on && m_bOneFile);
  ShowIf(fileName_, on && m_bOneFile);
}

void CProcMultPage5::ExportOptions() {
  // The dialog's values live in the section "Export", apart from the wizard's own. What the run
  // uses are the mask and the separator worked out from them, which the destructor saves in the
  // wizard's section, so both places have to be written.
  Profile& p = P();
  CExportOptionsDlg dlg(this);
  dlg.m_bHeader = p.GetInt("Export", "Header", 1);
  dlg.m_bParameters = p.GetInt("Export", "Param", 1);
  dlg.m_bTraceData = p.GetInt("Export", "Trace", 1);
  dlg.m_bEventTable = p.GetInt("Export", "Table", 1);
  dlg.m_nDataPoints = p.GetInt("Export", "Points", 0);
  dlg.m_nSeparator = p.GetInt("Export", "Separator", 0);
  dlg.DoModal();
  // Whatever closed the dialog, the mask follows the values it holds now.
  m_nAsciiOptions = AsciiSectionsFromOptions(dlg.m_bHeader, dlg.m_bParameters, dlg.m_bEventTable,
                                             dlg.m_bTraceData, dlg.m_nDataPoints);
  // Through unsigned char a code above 127 stays positive: with a signed char 0xA7 would be stored
  // as -89 instead of 167.
  m_nAsciiSep = static_cast<unsigned char>(AsciiSeparatorFromIndex(dlg.m_nSeparator));
  p.WriteInt("Export", "Header", dlg.m_bHeader);
  p.WriteInt("Export", "Param", dlg.m_bParameters);
  p.WriteInt("Export", "Trace", dlg.m_bTraceData);
  p.WriteInt("Export", "Table", dlg.m_bEventTable);
  p.WriteInt("Export", "Points", dlg.m_nDataPoints);
  p.WriteInt("Export", "Separator", dlg.m_nSeparator);
}

void CProcMultPage5::BrowseFolder() {
  std::string start = S(outputDir_->text());
  while (!start.empty() && IsPathSeparator(start.back())) start.pop_back();
  if (const auto folder = BrowseForFolder(this, LoadStr(kChooseFolder), start))
    outputDir_->setText(Q(*folder));
}

bool CProcMultPage5::OnSetActive() {
  if (CPropertySheet* sheet = Sheet()) {
    QPushButton* next = sheet->Button(PSBTN_NEXT);
    // The Next button belongs to the sheet and is shared by all pages. Its text is saved before it
    // is changed, and OnWizardBack puts it back, otherwise the earlier pages would show the text
    // meant for this one.
    savedNextText_ = next->text();
    nextTextSaved_ = true;
    next->setText(Q(LoadStr(Batch().documentationWizard ? kNextText : kProcessText)));
    sheet->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
  }
  UpdateVisibility();
  return true;
}

int CProcMultPage5::OnWizardBack() {
  if (Sheet() && nextTextSaved_) Sheet()->Button(PSBTN_NEXT)->setText(savedNextText_);
  return CProcMultPage4::kId;
}

// Always returns -1, so the sheet stays here: the run takes place on this page and its results
// appear in it. Leaving goes through the Finish button that RunBatch enables.
int CProcMultPage5::OnWizardNext() {
  TakeValues();
  // One output file named without a folder has no place to go: asked for before the run.
  if (m_bAsciiExport && AsciiTargetUnplaced(m_bOneFile, m_strFileName, m_strOutputDir)) {
    MessageBoxId(kSelectFolder, MB_OK | MB_ICONEXCLAMATION);
    outputDir_->setFocus();
    return -1;
  }
  RunBatch();
  return -1;
}

// The run in order: swap the options for the result list, lock the wizard, turn the page settings
// into ProcMultOptions, build the trace list, process each entry and write its row, refresh the
// views, show one summary and enable Finish.
void CProcMultPage5::RunBatch() {
  TakeValues();
  for (QWidget* w : std::initializer_list<QWidget*>{export_, options_, oneFile_, frame1_, frame2_,
                                                   dirLabel_, fileName_, outputDir_, browse_, nameLabel_}) {
    w->setVisible(false);
    w->setEnabled(false);
  }
  results_->setVisible(true);

  AppContext& ctx = AppContext::Get();
  CProject* project = ctx.activeProject;
  // The documentation wizard always works from the project's template A; the command started by
  // itself takes the current trace, whichever it is.
  CKLFile* templ = Batch().documentationWizard ? (project ? project->templateA : nullptr)
                                               : ctx.currentTrace;
  if (!templ) return;
  CPropertySheet* sheet = Sheet();
  if (!sheet) return;
  // Finish is disabled and Cancel and Back are hidden, so the sheet stays open while the pages and
  // the trace list are in use; Finish returns at the end.
  sheet->SetWizardButtons(PSWIZB_DISABLEDFINISH);
  sheet->Button(PSBTN_CANCEL)->setVisible(false);
  sheet->Button(PSBTN_BACK)->setVisible(false);

  // The indexes follow the order in which ProcMultWizard adds its pages. A page of another type at
  // an index gives null, and its options are then left out without a message, so change both
  // places together.
  auto* proj = dynamic_cast<CProcMultPage2_Proj*>(sheet->GetPage(0));
  auto* fileSys = dynamic_cast<CProcMultPage2_FileSys*>(sheet->GetPage(1));
  auto* page3 = dynamic_cast<CProcMultPage3*>(sheet->GetPage(2));
  auto* page4 = dynamic_cast<CProcMultPage4*>(sheet->GetPage(3));
  const int32_t sourceType = ProcMultSourceType();

  ProcMultOptions& o = GetProcMultOptions();
  o = ProcMultOptions();
  if (page3) {
    // TakeValues reads the controls directly, so it needs a page that was shown; for one never
    // shown the members from the profile are used.
    if (page3->IsCreated()) page3->TakeValues();
    if (page3->m_bTraceInfo) {
      o.steps |= kStepTraceInfo;
      // Ticks on the first and fourth pair give 1 | 8 = 9.
      for (int i = 0; i < 5; ++i)
        if (page3->m_bComment[i]) o.commentMask |= 1u << i;
    }
    if (page3->m_bZoomMarker) o.steps |= kStepZoomMarker;
    if (page3->m_bHorzOffset) {
      o.steps |= kStepHorizontalOffset;
      o.offsetTolerance = UnitsToLength(page3->m_dTolerance);
    }
  }
  if (page4) {
    if (page4->IsCreated()) page4->TakeValues();
    if (page4->m_bEventTable) {
      o.steps |= kStepEventTable;
      o.eventSource = static_cast<uint32_t>(page4->m_nScanOrCopy);
      o.replaceEvents = static_cast<uint32_t>(page4->m_nAddOrReplace);
      o.useTemplateThresholds = page4->m_bUseThresholds ? 1 : 0;
    }
    if (page4->m_bPassFail) o.steps |= kStepPassFail;
    if (page4->m_bRefractiveIndex) o.steps |= kStepRefractiveIndex;
    if (page4->m_bScatter) o.steps |= kStepScatter;
    if (page4->m_bCorrectLengths && sourceType == 0) {
      o.steps |= kStepFibreLength;
      o.lengthMode = page4->m_nApplyOrUndo == 0 ? 1 : 0;
    }
    o.fibreNumberComment = page4->m_bFibreNumber ? 1 : 0;
  }
  if (m_bAsciiExport) {
    o.steps |= kStepAscii;
    o.asciiSections = m_nAsciiOptions;
    o.separator = static_cast<char>(m_nAsciiSep);
    o.oneOutputFile = m_bOneFile ? 1 : 0;
    o.fileName = m_strFileName;
    o.outputFolder = Trim(m_strOutputDir);
  }
  const bool passFail = o.steps & kStepPassFail;
  AppServices* app = AppServices::Get();
  DocumentState* doc = app ? app->Doc() : nullptr;
  if (passFail && doc) doc->UpdateAllViews(nullptr, 0, ACTIVATE_TABLE_FIRST << 6);

  auto progress = std::make_unique<CProgressDlg>(LoadStr(kCaption), this, false, true);
  progress->hide();
  const QPoint corner = mapToGlobal(QPoint(0, 0));
  // Places the window 90 to the right of the page's corner with its lower edge 50 above it: corner
  // (300, 400) and height 120 give (390, 230).
  progress->move(corner.x() + 90, corner.y() - 50 - progress->frameGeometry().height());

  MyCObList list(true);
  // The project list must exist before its count can set the range. For files LoadFileSystemTraces
  // sets the range and shows the window itself, since loading already counts.
  if (sourceType == 0) {
    if (proj) proj->BuildTraceList(&list);
    progress->SetRange(0, list.GetCount());
    progress->show();
  } else if (fileSys) {
    fileSys->LoadFileSystemTraces(&list, progress.get());
  }

  const std::string processing = LoadStr(kProcessing);
  // overview stays null without the application object or its table view; the run then writes only
  // the rows of this page.
  CTabView* tabView = app ? dynamic_cast<CTabView*>(app->m_pTabView) : nullptr;
  CPassFailOverviewPane* overview = tabView ? &tabView->TestOverviewPage() : nullptr;
  if (overview) overview->RemoveAll();
  CKLFile* templB = nullptr;
  // templB stays null when the traces come from the filter; the event copy then goes by the
  // project's two location names, in the documentation wizard too.
  if (proj && proj->m_nProjectSource != 3 && project) templB = project->FindPartnerFile(templ);

  bool reloaded = false;
  int32_t exported = 0, notExported = 0, withRefusals = 0, auxFailed = 0;
  for (int32_t i = 0; i < list.GetCount(); ++i) {
    auto* entry = dynamic_cast<CTraceListEntry*>(list.GetAt(i));
    if (!entry) continue;
    progress->SetText(Q(entry->path));
    auto* row = new QListWidgetItem(Q(processing + entry->path), results_);
    results_->scrollToItem(row);
    const int16_t processed = ProcessTraceBatch(templ, entry, templB);
    if (entry->file) {
      entry->file->Load(false);
      entry->file->LoadEvents(true);
      reloaded = true;
    }
    // What went wrong with the trace is said in its row; the run tells once, at its end.
    std::string text = entry->path;
    bool problem = false;
    // Appends a reason to the row's text and marks the row red, so /data/f1.sor with one problem
    // reads "/data/f1.sor  -  reason".
    auto note = [&text, &problem](const std::string& what) {
      text += "  -  " + what;
      problem = true;
    };
    if (o.steps & kStepAscii) {
      // A trace whose run stopped before its export step was not exported either.
      if (processed == 1 && Batch().asciiFailed.empty()) {
        ++exported;
      } else {
        ++notExported;
        // target is empty when the run stopped before the export, and the row then names no file.
        const std::string& target = Batch().asciiFailed;
        note(LoadStr(kAsciiNotWritten) + (target.empty() ? "" : " " + target));
      }
    }
    if (!Batch().refused.empty()) {
      // Counts traces, not steps: two refused steps in one trace add 1 here and two names to the
      // row.
      ++withRefusals;
      std::string steps;
      for (const RefusedStep& r : Batch().refused)
        steps += (steps.empty() ? "" : ", ") + StepName(r.step) + Format(" (%d)", int(r.result));
      note(LoadStr(kStepRefused) + " " + steps);
    }
    if (Batch().auxMarkerFailed) {
      ++auxFailed;
      note(LoadStr(kAuxMarkersRow));
    }
    if (passFail && processed == 1 && entry->file && entry->handle) {
      // The verdict of every tested trace, those taken from the file system included: their
      // trace file objects end with the run, the row stays.
      const bool failed = entry->file->passFailTable.RowCount > 1;
      // Up to one row in the test table means passed, two or more failed. A failed test does not
      // set problem, so it alone leaves the row in its normal colour.
      text += "  -  " + LoadStr(failed ? kTestFailed : kTestPassed);
      if (overview) overview->AddTraceFile(entry->file);
    }
    row->setText(Q(text));
    if (problem) row->setForeground(Qt::red);
    progress->StepIt(std::string());
  }
  if (reloaded && doc) doc->UpdateAllViews(nullptr, HINT_ALL, 0);
  std::string summary;
  // Each kind of problem that occurred gets its own paragraph; with none, summary stays empty and
  // no message appears.
  auto line = [&summary](const std::string& text) { summary += (summary.empty() ? "" : "\n\n") + text; };
  if (notExported > 0)
    line(Format(LoadStr(kAsciiSummary).c_str(), int(notExported), int(exported + notExported)));
  if (withRefusals > 0)
    line(Format(LoadStr(kRefusedSummary).c_str(), int(withRefusals), int(list.GetCount())));
  if (auxFailed > 0)
    line(Format(LoadStr(kAuxMarkersSummary).c_str(), int(auxFailed), int(list.GetCount())));
  if (!summary.empty()) MessageBoxText(summary, std::string(), MB_OK | MB_ICONEXCLAMATION);
  sheet->SetWizardButtons(PSWIZB_FINISH);
  if (Batch().documentationWizard) sheet->Button(PSBTN_FINISH)->setText(Q(LoadStr(kNextText)));
}

// ---- Source-choice dialog ------------------------------------------------------------------

CProcMultSourceDlg::CProcMultSourceDlg(QWidget* parent) : otdr::ui::Dialog(parent) {
  setObjectName("700");
  setWindowTitle(QString::fromUtf8("Processar vários traços"));
  auto* layout = new QVBoxLayout(this);
  auto* group = new QGroupBox(QString::fromUtf8("Selecionar localização de arquivos"), this);
  auto* gl = new QVBoxLayout(group);
  project_ = Radio("Usar arquivos no &projeto atual", 1003, group);
  files_ = Radio("Selecionar arquivos de &filesystem", 1004, group);
  gl->addWidget(project_);
  gl->addWidget(files_);
  layout->addWidget(group);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* ok = new QPushButton(QString::fromUtf8("&Continuar"), this);
  auto* cancel = new QPushButton(QStringLiteral("Cancelar"), this);
  ok->setDefault(true);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
}

bool CProcMultSourceDlg::OnInitDialog() {
  // The last choice comes from AppServices, where OnOK puts it; without that object the project is
  // preselected, and Cancel leaves the stored choice as it was.
  AppServices* app = AppServices::Get();
  const bool fromProject = app ? app->m_bProcessFromProject : true;
  project_->setChecked(fromProject);
  files_->setChecked(!fromProject);
  if (m_nPrinting) setWindowTitle(Q(LoadStr(172)));
  return true;
}

void CProcMultSourceDlg::OnOK() {
  if (AppServices* app = AppServices::Get()) app->m_bProcessFromProject = project_->isChecked();
  EndDialog(otdr::ui::IDOK);
}

// ---- The wizard ----------------------------------------------------------------------------

ProcMultWizard::ProcMultWizard(QWidget* parent) : sheet(new CWizardSheet(kCaption, parent)) {
  // The order sets the indexes that RunBatch uses in GetPage. The pages are members of the wizard,
  // the sheet only gets pointers to them.
  for (CPropertyPage* p : std::initializer_list<CPropertyPage*>{&proj, &fileSys, &page3, &page4, &page5})
    sheet->AddPage(p);
  if (Batch().documentationWizard) {
    const int steps[5] = {4, 5, 6, 6, 7};
    // The documentation wizard numbers these pages as part of its own steps. An offset of 3 lowers
    // both numbers, so the first page shows 1 and 7 instead of 4 and 10.
    const int s = Batch().documentationStepOffset;
    for (int i = 0; i < 5; ++i) {
      sheet->PageTitles[static_cast<size_t>(i)] =
          Q(LoadStr(109) + " - " + Format(LoadStr(181).c_str(), steps[i] - s, 10 - s));
      sheet->SetPageTitle(i);
    }
  }
}

// The body runs before the members are destroyed: the sheet goes first, then the pages, whose
// destructors write the settings to the profile.
ProcMultWizard::~ProcMultWizard() { delete sheet; }

} // namespace kalviro
