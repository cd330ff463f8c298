/*
 * Lets the user pick one trace of the active project as its template and prepares that trace. The
 * dialog shows the project's files in a tree and keeps m_pChosenFile in step with the current row,
 * so OK is enabled only while an acceptable file is chosen. RunCreateTemplateTrace shows the
 * dialog and hands the choice to CreateTemplateTrace, which scans the trace, adds events from
 * other traces, numbers its splice boxes and registers it as the project's template A. The views
 * are updated last, once the template is complete.
 */
#include "batch/TemplateTrace.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <map>

#include "batch/BatchProcess.h"
#include "batch/TemplateEvents.h"
#include "model/KLFile.h"
#include "model/Project.h"
#include "widgets/DialogUtil.h"
#include "projects/dialogs/WizardPages.h"
#include "model/AppContext.h"
#include "base/PathUtil.h"
#include "base/Profile.h"
#include "base/Prompts.h"
#include "base/StrUtil.h"
#include "base/StringTable.h"
#include "services/AppServices.h"
#include "viewbase/ViewBase.h"
#include "views/grids/GridDialogs.h"
#include "services/ProjectViewOps.h"

namespace kalviro {
namespace {

constexpr const char* kSection = "Template Trace";
constexpr int kEmptyProject = 134;
// Text shown in place of a path while the current row is not an acceptable template.
constexpr int kNotAllowed = 563;
constexpr int kFileRole = Qt::UserRole + 1;

// Root and folder rows carry nothing under kFileRole, so they give null just as a missing item
// does.
CKLFile* FileOf(QTreeWidgetItem* item) {
  return item ? static_cast<CKLFile*>(item->data(0, kFileRole).value<void*>()) : nullptr;
}

} // namespace

CTemplateTraceDlg::CTemplateTraceDlg(QWidget* parent) : otdr::ui::Dialog(parent) {
  setObjectName("811");
  setWindowTitle(QString::fromUtf8("Traço modelo"));
  Profile& p = Profile::App();
  m_nNumberFiles = p.GetInt(kSection, "Number Files", 4);
  m_bCopyToOpposite = p.GetInt(kSection, "Copy2Opposite", 1) > 0 ? 1 : 0;
  // Unlike the two profile settings, this choice lives in the batch state; RunCreateTemplateTrace
  // writes it back after OK.
  m_bNormalizeLengths = Batch().normalizeLengths;
  if (CProject* project = AppContext::Get().activeProject) m_pChosenFile = project->templateA;

  auto* layout = new QGridLayout(this);
  int row = 0;
  currentRadio_ = Named(new QRadioButton(QString::fromUtf8("Modelo atual:"), this), 4493);
  current_ = Named(new QLabel(this), 4514);
  layout->addWidget(currentRadio_, row, 0);
  layout->addWidget(current_, row++, 1, 1, 2);
  otherRadio_ = Named(new QRadioButton(QString::fromUtf8("Outro arquivo(LocA):"), this), 1004);
  chosen_ = Named(new QLabel(this), 4517);
  layout->addWidget(otherRadio_, row, 0);
  layout->addWidget(chosen_, row++, 1, 1, 2);
  tree_ = Named(new QTreeWidget(this), 4414);
  tree_->setHeaderHidden(true);
  tree_->setMinimumSize(380, 220);
  tree_->setExpandsOnDoubleClick(true);
  layout->addWidget(tree_, row++, 0, 1, 3);
  auto* numberRow = new QHBoxLayout;
  numberRow->addWidget(new QLabel(QString::fromUtf8("Núm. arquivos usados p/ achar caixa emenda:"), this));
  number_ = Named(new QLineEdit(this), 4515);
  number_->setFixedWidth(50);
  spin_ = Named(new UpDown(number_, this), 4331);
  numberRow->addWidget(number_);
  numberRow->addWidget(spin_);
  numberRow->addStretch(1);
  layout->addLayout(numberRow, row++, 0, 1, 3);
  normalize_ = Named(new QCheckBox(QString::fromUtf8(
      "Normalizar o comprimento de TODAS as fibras de acordo com o traço modelo"), this), 4570);
  opposite_ = Named(new QCheckBox(QStringLiteral(
      "Copy Found Splice-Boxes to trace in opposite direction of same fiber"), this), 4594);
  layout->addWidget(normalize_, row++, 0, 1, 3);
  layout->addWidget(opposite_, row++, 0, 1, 3);
  auto* buttons = new QHBoxLayout;
  tolerance_ = Named(new QPushButton(QString::fromUtf8("Tolerância pos. evt..."), this), 4363);
  buttons->addWidget(tolerance_);
  buttons->addStretch(1);
  ok_ = new QPushButton(QStringLiteral("OK"), this);
  auto* cancel = new QPushButton(QStringLiteral("Cancelar"), this);
  ok_->setDefault(true);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel);
  layout->addLayout(buttons, row, 0, 1, 3);
  connect(ok_, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
  connect(tolerance_, &QPushButton::clicked, this, [this] {
    CEventToleranceDlg dlg(this);
    dlg.DoModal();
  });
  // clicked is not emitted by setChecked, so the preset in OnInitDialog does not run
  // RefreshSelection early.
  for (QRadioButton* r : {currentRadio_, otherRadio_})
    connect(r, &QRadioButton::clicked, this, [this] { RefreshSelection(); });
  connect(tree_, &QTreeWidget::itemSelectionChanged, this, [this] { RefreshSelection(); });
}

// The settings are written on cancel too, but only OnOK moves the controls into the members, so a
// cancelled dialog writes back the values it loaded.
CTemplateTraceDlg::~CTemplateTraceDlg() {
  Profile& p = Profile::App();
  p.WriteInt(kSection, "Number Files", m_nNumberFiles);
  p.WriteInt(kSection, "Copy2Opposite", m_bCopyToOpposite ? 1 : 0);
}

void CTemplateTraceDlg::BuildTree() {
  // The project's files by location folder, in the project's order.
  tree_->clear();
  CProject* project = AppContext::Get().activeProject;
  if (!project) return;
  auto* root = new QTreeWidgetItem(tree_, QStringList(Q(project->label)));
  std::map<std::string, QTreeWidgetItem*> folders;
  QTreeWidgetItem* select = nullptr;
  for (CKLFile* f : project->files) {
    if (!f) continue;
    // The reference is to the map's own slot, which is null for a location seen for the first
    // time; assigning through it registers the new folder. Folders therefore appear in the order
    // their first file occurs, not in the map's sorted order.
    QTreeWidgetItem*& folder = folders[f->location];
    if (!folder) folder = new QTreeWidgetItem(root, QStringList(Q(LocationLabel(f->location))));
    auto* item = new QTreeWidgetItem(folder, QStringList(Q(f->label.empty() ? FileNameOf(f->path) : f->label)));
    item->setData(0, kFileRole, QVariant::fromValue<void*>(f));
    if (f == m_pChosenFile) select = item;
  }
  tree_->expandAll();
  if (select) tree_->setCurrentItem(select);
}

bool CTemplateTraceDlg::OnInitDialog() {
  m_strCurrentTemplate = m_pChosenFile ? m_pChosenFile->path : std::string();
  current_->setText(Q(m_strCurrentTemplate));
  {
    // Selecting a row would otherwise run RefreshSelection, which overwrites m_pChosenFile, in the
    // middle of the build. The explicit call at the end of this method does it once everything is
    // set.
    const QSignalBlocker block(tree_);
    BuildTree();
  }
  spin_->SetRange(1, 999);
  spin_->SetPos(m_nNumberFiles);
  SetChecked(normalize_, m_bNormalizeLengths);
  SetChecked(opposite_, m_bCopyToOpposite);
  otherRadio_->setChecked(true);
  if (m_bDocumentationStep) {
    const int s = Batch().documentationStepOffset;
    // The offset shifts both numbers alike: with an offset of 1 they become 2 and 9.
    setWindowTitle(Q(LoadStr(109) + " - " + Format(LoadStr(181).c_str(), 3 - s, 10 - s)));
    ok_->setText(Q(LoadStr(16)));
  }
  RefreshSelection();
  return true;
}

// Derives the choice afresh from the current row. The file must lie at location A or B of its
// owning project, or of the active project when it has no owner; otherwise m_pChosenFile becomes
// null and OK is disabled.
void CTemplateTraceDlg::RefreshSelection() {
  current_->setEnabled(false);
  tree_->setEnabled(true);
  chosen_->setEnabled(true);
  CKLFile* file = FileOf(tree_->currentItem());
  CProject* project = file ? file->owner : nullptr;
  if (!project) project = AppContext::Get().activeProject;
  if (file && project &&
      (file->location == project->locationAName || file->location == project->locationBName))
    m_pChosenFile = file;
  else
    m_pChosenFile = nullptr;
  m_strChosenFile = m_pChosenFile ? m_pChosenFile->path : LoadStr(kNotAllowed);
  chosen_->setText(Q(m_strChosenFile));
  ok_->setEnabled(m_pChosenFile != nullptr);
}

void CTemplateTraceDlg::OnOK() {
  // Read into a copy: a refused number leaves the members untouched and the dialog open.
  int32_t n = m_nNumberFiles;
  if (!ExchangeInt(number_, 1, 100, &n)) return;
  m_nNumberFiles = n;
  m_bNormalizeLengths = Checked(normalize_);
  m_bCopyToOpposite = Checked(opposite_);
  EndDialog(otdr::ui::IDOK);
}

// Returns false only when project or templ is null. A count below 1 falls back to the profile; the
// caller passes the dialog's number directly because the dialog saves it only on destruction,
// after this call.
bool CreateTemplateTrace(CProject* project, CKLFile* templ, int count, bool /*copyToOpposite*/) {
  if (!project || !templ) return false;
  if (count < 1) count = Profile::App().GetInt(kSection, "Number Files", 4);
  const OTDRHANDLE h = templ->Handle();
  OTDRScanTrace(h, nullptr);
  const int32_t tolerance = templ->eventFindTolerance;
  int looked = 0;
  for (CKLFile* f : project->files) {
    if (looked >= count) break;
    if (!f || f == templ || f->parameters.WaveLength != templ->parameters.WaveLength) continue;
    // Files of the same wavelength count whether or not anything is copied from them. With a count
    // of 4 and two of the first four failing the test below, only two contribute events.
    ++looked;
    if (f->traceKind == 1 && f->location == project->locationAName &&
        templ->location == project->locationAName)
      CopyTemplateEvents(templ, f, tolerance);
  }
  int32_t spacing = 20;
  double slope = 17.5;
  if (AppServices* app = AppServices::Get()) {
    spacing = app->m_nAuxMinSpacing;
    slope = app->m_dAuxSlopeDiff;
  }
  OTDRRecalculateAuxMarkers(h, spacing, slope, 0);
  OTDRRecalculateEventTable(h, nullptr);
  // The copies insert events through the handle, so the event list must be reloaded before the
  // loop below walks it.
  templ->LoadEvents(true);
  const bool showBefore = AppContext::Get().Hooks().ShowsEventsBeforeOffset();
  const int32_t hoff = OTDRGetHorizontalOffset(h);
  int k = 1;
  for (const auto& ev : templ->events) {
    // A free landmark is no event: it gets no number, and each name goes to its own event.
    if (!ev || ev->eventNumber <= 0) continue;
    // Skipped events use up no number: with an offset of 1000 and events at 500, 1000 and 3000,
    // the last two are named 1 and 2.
    if (!showBefore && ev->position < hoff) continue;
    // Event numbers start at 1 but the splice-box index at 0, so event 3 is addressed as 2. The
    // number replaces any box name the copies brought to this event.
    OTDRSetEventSpliceBox(h, static_cast<int16_t>(ev->eventNumber - 1), Format("%d", k).c_str());
    ++k;
  }
  // Brings the new box names into the event list before the trace becomes the template.
  templ->LoadEvents(true);
  project->SetTemplateTraceA(templ);
  return true;
}

void RunCreateTemplateTrace(QWidget* parent) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Restores the cursor on every return path, including the early ones.
  struct RestoreCursor {
    ~RestoreCursor() { QApplication::restoreOverrideCursor(); }
  } restore;
  CProject* project = AppContext::Get().activeProject;
  if (!project || project->files.empty()) {
    MessageBoxId(kEmptyProject, MB_OK);
    return;
  }
  CTemplateTraceDlg dlg(parent);
  dlg.m_bDocumentationStep = Batch().documentationWizard ? 1 : 0;
  if (dlg.DoModal() != otdr::ui::IDOK || !dlg.m_pChosenFile || dlg.m_nNumberFiles == 0) return;
  Batch().normalizeLengths = dlg.m_bNormalizeLengths;
  // Cleared only after a confirmed choice; cancelling leaves the project's values as they were.
  project->leadoutA = project->leadoutB = 0;
  CKLFile* file = dlg.m_pChosenFile;
  if (!CreateTemplateTrace(project, file, dlg.m_nNumberFiles, dlg.m_bCopyToOpposite)) return;
  // Without the services or an open project view the template is still set; only the display step
  // is skipped.
  if (AppServices* app = AppServices::Get())
    if (ProjectViewOps* view = app->ProjectView()) {
      view->AddFileToViews(file, true, true, true);
      view->SelectFileItem(file);
    }
}

} // namespace kalviro
