/*
 * Carries horizontal offsets, events and splice boxes from template traces to other traces of the
 * active project. RunCopyToB takes template A to its partner in the other direction, mirrored, and
 * makes that partner template B; RunProcessABTraces then serves the remaining files from the
 * template of their own direction. Both ask through a dialog first, change the traces through
 * their OTDR handles, and afterwards reload the events into the file objects, mark them modified
 * and refresh the views.
 */
#include "batch/ABDialogs.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "batch/BatchProcess.h"
#include "batch/TemplateEvents.h"
#include "processing/TwoWay.h"
#include "model/KLFile.h"
#include "model/Project.h"
#include "widgets/DialogUtil.h"
#include "model/AppContext.h"
#include "model/LengthUnits.h"
#include "base/Profile.h"
#include "base/Prompts.h"
#include "base/StrUtil.h"
#include "base/StringTable.h"
#include "services/AppServices.h"
#include "viewbase/ViewHints.h"
#include "viewbase/ViewBase.h"
#include "services/ProjectViewOps.h"

namespace kalviro {
namespace {

constexpr int kEmptyProject = 134;
constexpr int kNoTemplateA = 63500, kNoPartnerB = 63501;
// Lengths are whole millimetres: 100000 of them are 100 m. LengthToUnits and UnitsToLength convert
// between these and the unit shown to the user.
constexpr int32_t kStartTolerance = 100000;  // 0.1 km

// Both callers run this after events were copied into the handle and before LoadEvents, so that
// the file object loads the recalculated state. The two starting values serve when no AppServices
// exists.
void AuxAndTable(OTDRHANDLE h) {
  int32_t spacing = 20;
  double slope = 17.5;
  if (AppServices* app = AppServices::Get()) {
    spacing = app->m_nAuxMinSpacing;
    slope = app->m_dAuxSlopeDiff;
  }
  OTDRRecalculateAuxMarkers(h, spacing, slope, 0);
  OTDRRecalculateEventTable(h, nullptr);
}

void ShowInViews(CKLFile* file) {
  if (AppServices* app = AppServices::Get())
    if (ProjectViewOps* view = app->ProjectView()) view->AddFileToViews(file, true, true, true);
}

} // namespace

// Only builds the controls. Their values come from the public members, which the caller sets
// between construction and DoModal and which OnInitDialog copies into the fields.
CCopyEventsToBDlg::CCopyEventsToBDlg(QWidget* parent) : otdr::ui::Dialog(parent) {
  setObjectName("838");
  setWindowTitle(QStringLiteral("Copy Events to B trace"));
  auto* layout = new QVBoxLayout(this);
  auto* hint1 = new QLabel(QStringLiteral(
      "Make sure the horizontal offsets (lead-in fibers) for the template traces in both "
      "directions are set correctly. If not, please adjust them now. "), this);
  auto* hint2 = new QLabel(QStringLiteral(
      "You can do it here by entering exact values, or on the graph view, set any marker to your "
      "desired position and from a right click popup menu choose 'Set horizontal offset' "), this);
  for (QLabel* l : {hint1, hint2}) {
    l->setWordWrap(true);
    layout->addWidget(l);
  }
  auto* grid = new QGridLayout;
  auto edit = [this](int id) {
    auto* e = Named(new QLineEdit(this), id);
    e->setFixedWidth(80);
    return e;
  };
  offsetA_ = edit(4596);
  offsetB_ = edit(1149);
  tolA_ = edit(4597);
  tolB_ = edit(1150);
  // The order is offset A, offset B, tolerance A, tolerance B; the grid below and the caller's
  // m_strUnits rely on the same indexes.
  const int unitIds[4] = {4601, 4602, 4603, 4604};
  for (int i = 0; i < 4; ++i) units_[i] = Named(new QLabel(QStringLiteral("km"), this), unitIds[i]);
  leadA_ = Named(new QCheckBox(QString::fromUtf8("Principal fibra de saída"), this), 4605);
  leadB_ = Named(new QCheckBox(QString::fromUtf8("Principal fibra de saída"), this), 4606);
  grid->addWidget(new QLabel(QStringLiteral("Horizontal Offset: A-template"), this), 0, 0);
  grid->addWidget(offsetA_, 0, 1);
  grid->addWidget(units_[0], 0, 2);
  grid->addWidget(new QLabel(QStringLiteral("Tolerance: A"), this), 0, 3);
  grid->addWidget(tolA_, 0, 4);
  grid->addWidget(units_[2], 0, 5);
  grid->addWidget(leadA_, 0, 6);
  grid->addWidget(new QLabel(QStringLiteral("Horizontal Offset: B-template"), this), 1, 0);
  grid->addWidget(offsetB_, 1, 1);
  grid->addWidget(units_[1], 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("Tolerance: B"), this), 1, 3);
  grid->addWidget(tolB_, 1, 4);
  grid->addWidget(units_[3], 1, 5);
  grid->addWidget(leadB_, 1, 6);
  layout->addLayout(grid);
  layout->addLayout(OkCancelRow(this, QStringLiteral("OK"), QStringLiteral("Cancel")));
}

QLineEdit* CCopyEventsToBDlg::Edit(int id) const { return Ctl<QLineEdit>(this, id); }

bool CCopyEventsToBDlg::OnInitDialog() {
  offsetA_->setText(DoubleText(m_dOffsetA));
  offsetB_->setText(DoubleText(m_dOffsetB));
  tolA_->setText(DoubleText(m_dToleranceA));
  tolB_->setText(DoubleText(m_dToleranceB));
  // An empty unit name leaves the km set by the constructor.
  for (int i = 0; i < 4; ++i)
    if (!m_strUnits[i].empty()) units_[i]->setText(Q(m_strUnits[i]));
  SetChecked(leadA_, m_bLeadOutA);
  SetChecked(leadB_, m_bLeadOutB);
  return true;
}

void CCopyEventsToBDlg::OnOK() {
  // The fields are read into locals first, so when one is refused the dialog stays open and no
  // member or profile entry has changed.
  double a = 0, b = 0, ta = 0, tb = 0;
  if (!ExchangeDouble(offsetA_, 0.0, 10.0, &a) || !ExchangeDouble(offsetB_, 1.0, 0.0, &b) ||
      !ExchangeDouble(tolA_, 0.0, 1.0, &ta) || !ExchangeDouble(tolB_, 0.0, 1.0, &tb))
    return;
  m_dOffsetA = a;
  m_dOffsetB = b;
  m_dToleranceA = ta;
  m_dToleranceB = tb;
  m_bLeadOutA = Checked(leadA_);
  m_bLeadOutB = Checked(leadB_);
  Profile& p = Profile::App();
  // The profile receives the converted whole-number lengths, not the typed figures, so the entries
  // do not depend on the unit shown.
  p.WriteInt("HOffset", "A-HOffset", UnitsToLength(a));
  p.WriteInt("HOffset", "B-HOffset", UnitsToLength(b));
  p.WriteInt("HOffset", "A-HOffset-Tol.", UnitsToLength(ta));
  p.WriteInt("HOffset", "B-HOffset-Tol.", UnitsToLength(tb));
  m_bResult = a == 0.0 && b == 0.0 ? 1 : 0;
  EndDialog(otdr::ui::IDOK);
}

// The offsets, tolerances and lead-out flags keep what the caller put in, and the profile is not
// written.
void CCopyEventsToBDlg::OnCancel() {
  m_bResult = 1;
  EndDialog(otdr::ui::IDCANCEL);
}

// Asks for confirmation only; the work is done by RunProcessABTraces once the dialog has closed.
CProcessABTracesDlg::CProcessABTracesDlg(QWidget* parent) : otdr::ui::Dialog(parent) {
  setObjectName("841");
  setWindowTitle(QString::fromUtf8("Processar traços A e B"));
  auto* layout = new QVBoxLayout(this);
  auto* text = new QLabel(QString::fromUtf8(
      "O deslocamento horizontal, os eventos e as caixas de emenda dos traços modelo A e B são "
      "copiados para os outros traços da sua direção."), this);
  text->setWordWrap(true);
  layout->addWidget(text);
  layout->addLayout(OkCancelRow(this, QStringLiteral("OK"), QStringLiteral("Cancelar")));
}

void RunCopyToB(QWidget* parent) {
  CProject* project = AppContext::Get().activeProject;
  if (!project || project->files.empty()) {
    MessageBoxId(kEmptyProject, MB_OK | MB_ICONASTERISK);
    return;
  }
  CKLFile* a = project->templateA;
  if (!a || !a->Handle()) {
    MessageBoxId(kNoTemplateA, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  CKLFile* b = project->FindPartnerFile(a);
  if (!b || !b->Handle()) {
    // The table text serves as the printf format with the label as its single argument, so a
    // changed wording must not ask for more than one string.
    MessageBoxText(Format(LoadStr(kNoPartnerB).c_str(), a->label.c_str()), std::string(),
                   MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  CCopyEventsToBDlg dlg(parent);
  dlg.m_dOffsetA = LengthToUnits(OTDRGetHorizontalOffset(a->Handle()));
  dlg.m_dOffsetB = LengthToUnits(OTDRGetHorizontalOffset(b->Handle()));
  dlg.m_dToleranceA = dlg.m_dToleranceB = LengthToUnits(kStartTolerance);
  for (std::string& unit : dlg.m_strUnits) unit = GetLengthUnitName();
  dlg.m_bLeadOutA = project->leadoutA != 0;
  dlg.m_bLeadOutB = project->leadoutB != 0;
  // This function alters neither the project nor the traces before this point, so cancelling needs
  // no undoing.
  if (dlg.DoModal() != otdr::ui::IDOK) return;
  project->leadoutA = dlg.m_bLeadOutA ? 1 : 0;
  project->leadoutB = dlg.m_bLeadOutB ? 1 : 0;
  OTDRSetHorizontalOffset(a->Handle(), UnitsToLength(dlg.m_dOffsetA), UnitsToLength(dlg.m_dToleranceA));
  OTDRSetHorizontalOffset(b->Handle(), UnitsToLength(dlg.m_dOffsetB), UnitsToLength(dlg.m_dToleranceB));
  // Read back from the handle instead of the dialog, so the file object agrees with the trace
  // whatever the call made of the offset and its tolerance.
  a->horizontalOffset = OTDRGetHorizontalOffset(a->Handle());
  b->horizontalOffset = OTDRGetHorizontalOffset(b->Handle());
  // The target comes first, then the source. The offsets are already set by now, as the dialog's
  // hint wants them right in both directions before events are copied.
  CopyTemplateEventsMirrored(b, a);
  AuxAndTable(b->Handle());
  CopyTemplateSpliceBoxes(b, a, a->eventFindTolerance);
  b->LoadEvents(true);
  // Both traces changed in their handles: the user is asked to save them like any edit.
  a->SetModified(true);
  b->SetModified(true);
  // From here on RunProcessABTraces uses this trace as the source for location B and skips it as a
  // target.
  project->SetTemplateTraceB(b);
  ShowInViews(b);
}

void RunProcessABTraces(QWidget* parent) {
  CProject* project = AppContext::Get().activeProject;
  if (!project || project->files.empty()) {
    MessageBoxId(kEmptyProject, MB_OK | MB_ICONASTERISK);
    return;
  }
  CProcessABTracesDlg dlg(parent);
  if (dlg.DoModal() == otdr::ui::IDCANCEL) return;
  int32_t snap = GetProcMultOptions().offsetTolerance;
  // An offset tolerance of 0 counts as not set and is replaced by 10000, which is 10 m.
  if (snap == 0) snap = 10000;
  for (CKLFile* f : project->files) {
    // The templates are the sources and must not be overwritten by their own copies.
    if (!f || !f->Handle() || f == project->templateA || f == project->templateB) continue;
    CKLFile* templ = nullptr;
    // A file belongs to the direction whose location name it carries; location A wins if both
    // names are equal. A file of neither location is skipped, and so is one whose template is
    // absent or has no handle, so a project with only template A still gets its A files processed.
    if (f->location == project->locationAName) templ = project->templateA;
    else if (f->location == project->locationBName) templ = project->templateB;
    if (!templ || !templ->Handle()) continue;
    OTDRSetHorizontalOffset(f->Handle(), OTDRGetHorizontalOffset(templ->Handle()), snap);
    f->horizontalOffset = OTDRGetHorizontalOffset(f->Handle());
    const int32_t tolerance = templ->eventFindTolerance;
    // Source and target run in the same direction, so the events are copied without mirroring.
    CopyTemplateEvents(f, templ, tolerance);
    CopySpliceBoxFlags(f->Handle(), templ->Handle(), tolerance);
    AuxAndTable(f->Handle());
    f->LoadEvents(true);
    f->SetModified(true);
  }
  // One refresh after the loop serves all changed files.
  if (AppServices* app = AppServices::Get()) app->UpdateAllViews(HINT_ALL);
}

} // namespace kalviro
