/*
 * Lets the user edit the pass/fail limits of the trace test, for a single trace or for a batch.
 * Values travel from a record or the caller into the members, from there as texts into the edit
 * fields, and back through ReadControls. A field is checked when it loses the focus and again on
 * OK, both times by CheckValue, with refusing_ keeping the message box from setting off a further
 * check. OK also writes the limits into the record of the active project's template A, which is
 * where the dialog takes them from when it opens.
 */
#include "document/TraceTestDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "model/KLFile.h"
#include "model/Project.h"
#include "report/ReportDialogs.h"
#include "model/AppContext.h"
#include "base/Profile.h"
#include "base/Prompts.h"
#include "base/StringTable.h"
#include "views/EvtabulaX.h"
#include "views/SweeplotX.h"
#include "views/ViewsShared.h"
#include "views/grids/GridHost.h"

namespace kalviro {
namespace {

constexpr int kMaskOn = 94;
constexpr int kMaskOff = 95;
constexpr int16_t kTwoWayResult = 6;
// Stands for a limit that is not set. atof finds no number in it and returns 0, so the text reads
// back as the same unset limit.
constexpr const char* kNotSet = "--.--";

// Indexed by the length unit: 0 for km, 1 for kft, 2 for mi. The factor tables below use the same
// order and must change together with these.
const char* const kAttenuationUnits[3] = {"db/km", "db/kft", "db/mi"};
const char* const kLengthUnits[3] = {"km", "kft", "mi"};
// Record to shown value, by length unit (single precision, as the limits are kept).
const float kAttenuationShown[3] = {0.001f, 0.0003048f, 0.00160934f};
// From millimetres: a stored 12500000 is shown as 12.5 km, about 41.01 kft or about 7.767 mi.
const float kLengthShown[3] = {0.000001f, 0.00000328084f, 0.0000006213728f};
// Shown value to record, by unit text.
const float kAttenuationStored[3] = {1000.0f, 3280.84f, 621.3728f};
// Millimetres in one unit, so 2 kft is stored as 609600.
const float kLengthStored[3] = {1000000.0f, 304800.0f, 1609340.0f};

// Both bounds are accepted values. The table of ranges is indexed by Field, so its rows have to
// stay in the order of that enum.
struct Range {
  double low, high;
  int message, help;
};
// By Field.
const Range kRanges[CPassFailParamsDlg::kFields] = {
    {0.01, 5.0, 706, 200114},   {0.01, 500.0, 707, 200115}, {0.1, 50.0, 708, 200116},
    {0.001, 50.0, 709, 200117}, {0.01, 5.0, 710, 200118},   {0.01, 5.0, 716, 0},
    {10.0, 65.0, 711, 200119},
};

// Rounds to the nearest whole number for values from 0 up: 350.4 is stored as 350 and 350.6 as
// 351. OK lets no negative limit reach it, because CheckValue refuses them and ReadControls makes
// the reflective one positive.
int32_t Stored(float value, float factor) {
  return static_cast<int32_t>(value * factor + 0.5f);
}

// The comparison is exact, including case. ToRecord turns the -1 for an unknown text into a limit
// of 0.
int UnitIndex(const std::string& text, const char* const (&names)[3]) {
  for (int k = 0; k < 3; ++k)
    if (text == names[k]) return k;
  return -1;
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

} // namespace

// 0.35 becomes "0.350"; a value of exactly 0 becomes the dashes of an unset limit.
std::string LimitText(float value) {
  if (value == 0.0f) return kNotSet;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3f", static_cast<double>(value));
  return buf;
}

// Only builds the controls and their connections. The limits arrive later, in OnInitDialog, so a
// caller can set the members between construction and DoModal.
CPassFailParamsDlg::CPassFailParamsDlg(QWidget* parent) : otdr::ui::Dialog(parent) {
  setWindowTitle(QString::fromUtf8("Parâmetros de teste de traço"));
  auto* top = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  struct Row {
    Field field;
    const char* label;
  };
  // Shown in this order; OK checks them in Field order.
  static const Row kRows[kFields] = {
      {kNonReflective, "Limite &não-reflexivo:"}, {kReflective, "Limite &reflexivo:"},
      {kConnectorLoss, "Perda do &conector:"},    {kTotalLinkLoss, "Perda &total do enlace:"},
      {kAttenuation, "&Atenuação:"},              {kLinkLength, "Co&mprimento do enlace:"},
      {kLinkTolerance, "T&olerância do enlace:"},
  };
  // Created before the loop, which places them in their rows. They are kept as members because
  // their texts follow the length unit, while the other rows show a fixed dB.
  attenuationUnit = new QLabel(Q(m_strAttenuationUnit));
  lengthUnit = new QLabel(Q(m_strLengthUnit));
  toleranceUnit = new QLabel(Q(m_strToleranceUnit));
  for (int r = 0; r < kFields; ++r) {
    const Field f = kRows[r].field;
    auto* label = new QLabel(QString::fromUtf8(kRows[r].label));
    edit[f] = new QLineEdit;
    edit[f]->setMaxLength(16);
    // Routes the field's focus changes through eventFilter, where the value is checked as the user
    // leaves it.
    edit[f]->installEventFilter(this);
    label->setBuddy(edit[f]);
    QLabel* unit = f == kAttenuation ? attenuationUnit
                   : f == kLinkLength ? lengthUnit
                   : f == kLinkTolerance ? toleranceUnit
                                         : new QLabel(QStringLiteral("dB"));
    grid->addWidget(label, r, 0);
    grid->addWidget(edit[f], r, 1);
    grid->addWidget(unit, r, 2);
  }
  top->addLayout(grid);
  auto* eventsRow = new QHBoxLayout;
  newEvents = new QCheckBox(QStringLiteral("Novos eventos"));
  maskButton = new QPushButton(Q(LoadStr(kMaskOff)));
  eventsRow->addWidget(newEvents);
  eventsRow->addStretch(1);
  eventsRow->addWidget(maskButton);
  top->addLayout(eventsRow);
  applyToAll = new QCheckBox(QString::fromUtf8("Use esses parâmetros para todos os traços carregados"));
  runTests = new QCheckBox(QString::fromUtf8("Fazer teste(s) de traço"));
  top->addWidget(applyToAll);
  top->addWidget(runTests);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  okButton = new QPushButton(QStringLiteral("OK"));
  okButton->setDefault(true);
  cancelButton = new QPushButton(QStringLiteral("Cancelar"));
  buttons->addWidget(okButton);
  buttons->addWidget(cancelButton);
  top->addLayout(buttons);
  connect(okButton, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancelButton, &QPushButton::clicked, this, [this] { OnCancel(); });
  connect(maskButton, &QPushButton::clicked, this, [this] { OnMask(); });
  connect(applyToAll, &QCheckBox::clicked, this, [this] { OnApplyToAll(); });
}

int CPassFailParamsDlg::HelpOf(Field field) { return kRanges[field].help; }

// Returns 0 for an accepted text, otherwise the id of the message to show, and leaves *value
// untouched in that case. Zero passes whatever the range says because it means the limit is not
// set; a text without a number reads as 0 and passes in the same way.
int CPassFailParamsDlg::CheckValue(Field field, const std::string& text, float* value) {
  double v = std::atof(text.c_str());
  if (v == 0.0) {
    if (value) *value = 0.0f;
    return 0;
  }
  // The sign of a reflectance does not matter here: -45 is checked and returned as 45.
  if (field == kReflective) v = std::fabs(v);
  const Range& r = kRanges[field];
  // Written as a negated "inside" test so that NaN, which atof can produce from the text "nan", is
  // refused as well.
  if (!(v >= r.low && v <= r.high)) return r.message;
  if (value) *value = static_cast<float>(v);
  return 0;
}

void CPassFailParamsDlg::LoadFromTrace(CKLFile* file) {
  if (!file) return;
  const OtdrPassFailTestParameters& p = file->passFailParameters;
  m_fNonReflective = static_cast<float>(p.LimitNonReflectiveEvents) * 0.001f;
  m_fReflective = static_cast<float>(p.LimitReflectiveEvents) * 0.01f;
  m_fConnectorLoss = static_cast<float>(p.LimitConnectorLoss) * 0.001f;
  m_fTotalLinkLoss = static_cast<float>(p.LimitTotalLinkLoss) * 0.001f;
  const int unit = AppContext::Get().lengthUnit;
  // The unit indexes the factor tables, so it is checked first. Outside 0 to 2 the three limits
  // that depend on it become 0, shown as unset, and the unit texts stay as they were.
  if (unit >= 0 && unit <= 2) {
    m_fAttenuation = static_cast<float>(p.LimitAttenuation) * kAttenuationShown[unit];
    m_fLinkLength = static_cast<float>(p.LimitLinkLength) * kLengthShown[unit];
    m_fLinkTolerance = static_cast<float>(p.LimitLinkDeviation) * kLengthShown[unit];
    m_strAttenuationUnit = kAttenuationUnits[unit];
    m_strLengthUnit = m_strToleranceUnit = kLengthUnits[unit];
  } else {
    m_fAttenuation = m_fLinkLength = m_fLinkTolerance = 0.0f;
  }
  m_bNewEvents = p.FindNewEvents != 0;
  m_bUseEventMarks = p.UseEventMarks != 0 ? 1 : 0;
  for (size_t i = 0; i < m_EventMarks.size(); ++i) m_EventMarks[i] = static_cast<int16_t>(p.EventMarks[i]);
  CEvtabulaX* table = EventTableWindow();
  // With events before the offset hidden, the mask counts as on when an event beyond offset plus
  // tolerance is marked. For offset 100000 and tolerance 10000 the first such position is 110001;
  // a position of -1 ends the list.
  if (table && !table->GetShowEventsBeforeHOffset()) {
    const int64_t tolerance = Profile::App().GetInt("HOffset", "A-HOffset-Tol.", 10000);
    const int64_t from = int64_t(file->horizontalOffset) + tolerance;
    m_bUseEventMarks = 0;
    for (size_t i = 0; i < file->events.size() && i < m_EventMarks.size(); ++i) {
      const int32_t position = file->events[i]->position;
      if (position == -1) break;
      if (position - from >= 1 && m_EventMarks[i] != 0) m_bUseEventMarks = 1;
    }
  }
  // The texts are derived after the values are final, and WriteTexts later copies them into the
  // fields.
  m_strLimit[kNonReflective] = LimitText(m_fNonReflective);
  m_strLimit[kReflective] = LimitText(m_fReflective);
  m_strLimit[kConnectorLoss] = LimitText(m_fConnectorLoss);
  m_strLimit[kTotalLinkLoss] = LimitText(m_fTotalLinkLoss);
  m_strLimit[kAttenuation] = LimitText(m_fAttenuation);
  m_strLimit[kLinkLength] = LimitText(m_fLinkLength);
  m_strLimit[kLinkTolerance] = LimitText(m_fLinkTolerance);
}

// Fills the seven limits and leaves the other members of the record 0; StoreToTrace adds the start
// position. Lengths and attenuation are converted by the unit texts kept with them, not by the
// current length unit.
OtdrPassFailTestParameters CPassFailParamsDlg::ToRecord() const {
  OtdrPassFailTestParameters p;
  std::memset(&p, 0, sizeof p);
  p.LimitNonReflectiveEvents = Stored(m_fNonReflective, 1000.0f);
  p.LimitReflectiveEvents = Stored(m_fReflective, 100.0f);
  p.LimitConnectorLoss = Stored(m_fConnectorLoss, 1000.0f);
  p.LimitTotalLinkLoss = Stored(m_fTotalLinkLoss, 1000.0f);
  const int a = UnitIndex(m_strAttenuationUnit, kAttenuationUnits);
  // An unknown unit text gives no factor, so the limit is stored as 0, that is, unset.
  p.LimitAttenuation = a < 0 ? 0 : Stored(m_fAttenuation, kAttenuationStored[a]);
  const int l = UnitIndex(m_strLengthUnit, kLengthUnits);
  p.LimitLinkLength = l < 0 ? 0 : Stored(m_fLinkLength, kLengthStored[l]);
  const int t = UnitIndex(m_strToleranceUnit, kLengthUnits);
  p.LimitLinkDeviation = t < 0 ? 0 : Stored(m_fLinkTolerance, kLengthStored[t]);
  return p;
}

// Writes to template A of the active project, not to the current trace, and does nothing without a
// template. Callers of the dialog take the values for their own use from its members.
void CPassFailParamsDlg::StoreToTrace() {
  CProject* project = AppContext::Get().activeProject;
  if (!project || !project->templateA) return;
  OtdrPassFailTestParameters p = ToRecord();
  CSweeplotX* plot = GraphPlotWindow();
  // Same rule as in RunTraceTest: 0 when there is no plot or it shows the events before the
  // offset, otherwise that offset.
  p.StartPosition = !plot || plot->GetShowEventsBeforeHOffset()
                        ? 0
                        : plot->GetHorizontalOffset(plot->GetCurrentTraceIndex());
  project->templateA->passFailParameters = p;
}

bool CPassFailParamsDlg::OnInitDialog() {
  AppContext& ctx = AppContext::Get();
  // The template's limits take precedence over what the caller put into the members. Without a
  // template the caller's values are turned into texts here.
  if (ctx.activeProject && ctx.activeProject->templateA) {
    LoadFromTrace(ctx.activeProject->templateA);
  } else {
    m_strLimit[kNonReflective] = LimitText(m_fNonReflective);
    m_strLimit[kReflective] = LimitText(m_fReflective);
    m_strLimit[kConnectorLoss] = LimitText(m_fConnectorLoss);
    m_strLimit[kTotalLinkLoss] = LimitText(m_fTotalLinkLoss);
    m_strLimit[kAttenuation] = LimitText(m_fAttenuation);
    m_strLimit[kLinkLength] = LimitText(m_fLinkLength);
    m_strLimit[kLinkTolerance] = LimitText(m_fLinkTolerance);
  }
  // Has to follow the loading above, which may change the mask switch that this text shows.
  UpdateMaskText();
  // For this kind of trace the search for new events is switched off and locked. This comes before
  // WriteTexts, which copies the flag into the check box.
  if (ctx.currentTrace && ctx.currentTrace->traceKind == kTwoWayResult) {
    m_bNewEvents = false;
    newEvents->setEnabled(false);
  }
  // The two layouts share one set of controls: the batch keeps the apply-to-all and run-tests
  // boxes, the single test keeps the new-events box and the mask button.
  if (m_bBatchLayout) {
    for (QWidget* w : {static_cast<QWidget*>(newEvents), static_cast<QWidget*>(maskButton)}) {
      w->setEnabled(false);
      w->hide();
    }
  } else {
    for (QWidget* w : {static_cast<QWidget*>(applyToAll), static_cast<QWidget*>(runTests)}) {
      w->setEnabled(false);
      w->hide();
    }
  }
  // Without the choice the flag is set and the box locked, so ReadControls later reads it back as
  // ticked.
  if (!m_bApplyToAllAllowed) {
    m_bApplyToAll = true;
    applyToAll->setEnabled(false);
  }
  WriteTexts();
  return true;
}

void CPassFailParamsDlg::WriteTexts() {
  for (int f = 0; f < kFields; ++f) edit[f]->setText(Q(m_strLimit[size_t(f)]));
  attenuationUnit->setText(Q(m_strAttenuationUnit));
  lengthUnit->setText(Q(m_strLengthUnit));
  toleranceUnit->setText(Q(m_strToleranceUnit));
  newEvents->setChecked(m_bNewEvents);
  applyToAll->setChecked(m_bApplyToAll);
  runTests->setChecked(m_bRunTests);
}

// Takes the texts and their numbers without checking them, so an unreadable text gives 0. OnOK
// checks the saved texts afterwards.
void CPassFailParamsDlg::ReadControls() {
  for (int f = 0; f < kFields; ++f) m_strLimit[size_t(f)] = edit[f]->text().toStdString();
  auto value = [this](Field f) { return static_cast<float>(std::atof(m_strLimit[f].c_str())); };
  m_fAttenuation = value(kAttenuation);
  m_fLinkLength = value(kLinkLength);
  m_fTotalLinkLoss = value(kTotalLinkLoss);
  m_fLinkTolerance = value(kLinkTolerance);
  m_fNonReflective = value(kNonReflective);
  m_fConnectorLoss = value(kConnectorLoss);
  // Matches CheckValue, which accepts a negative reflectance by its size; -45 in the field is kept
  // as 45.
  m_fReflective = std::fabs(value(kReflective));
  m_bNewEvents = newEvents->isChecked();
  m_bApplyToAll = applyToAll->isChecked();
  m_bRunTests = runTests->isChecked();
}

void CPassFailParamsDlg::UpdateMaskText() {
  maskButton->setText(Q(LoadStr(m_bUseEventMarks ? kMaskOn : kMaskOff)));
}

// The box takes the focus away from the field, which would start another check in eventFilter, so
// the caller holds refusing_ during the call. Selecting the text lets the user type over it.
void CPassFailParamsDlg::Refuse(Field field, int message) {
  MessageBoxId(message, MB_OK | MB_ICONEXCLAMATION, kRanges[field].help);
  edit[field]->setFocus();
  edit[field]->selectAll();
}

bool CPassFailParamsDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::FocusOut || refusing_ || m_bCancelled)
    return otdr::ui::Dialog::eventFilter(watched, event);
  int f = 0;
  while (f < kFields && edit[f] != watched) ++f;
  // A field left for the Cancel button is not checked, so a wrong value cannot keep the user from
  // cancelling.
  if (f == kFields || QApplication::focusWidget() == cancelButton)
    return otdr::ui::Dialog::eventFilter(watched, event);
  const Field field = static_cast<Field>(f);
  float value = 0;
  const int refused = CheckValue(field, edit[f]->text().toStdString(), &value);
  if (refused) {
    // The box and the focus coming back must not check the field a second time.
    refusing_ = true;
    MessageBoxId(refused, MB_OK | MB_ICONEXCLAMATION, kRanges[field].help);
    // Runs once the current focus change is finished; a focus set from inside it could be lost
    // again. refusing_ is released only after the field has the focus back.
    QTimer::singleShot(0, this, [this, f] {
      edit[f]->setFocus();
      edit[f]->selectAll();
      refusing_ = false;
    });
  } else if (value == 0.0f) {
    // An empty or unreadable entry ends here as well, so the user sees that it counts as no limit.
    edit[f]->setText(kNotSet);
  } else if (field == kReflective) {
    // Shows the value without its sign and without trailing zeros: "-45.50" becomes "45.5".
    edit[f]->setText(QString::asprintf("%g", static_cast<double>(value)));
  }
  // The event is passed on in every case, so the edit field still handles its own loss of focus.
  return otdr::ui::Dialog::eventFilter(watched, event);
}

// Pressing Enter can reach this without the field losing the focus, so the fields are checked
// again here. The first refused one keeps the dialog open, with nothing stored.
void CPassFailParamsDlg::OnOK() {
  ReadControls();
  for (int f = 0; f < kFields; ++f) {
    const Field field = static_cast<Field>(f);
    if (const int refused = CheckValue(field, m_strLimit[size_t(f)], nullptr)) {
      refusing_ = true;
      Refuse(field, refused);
      refusing_ = false;
      return;
    }
  }
  // Brings the reflective text into the same form as leaving the field does, since m_fReflective
  // has already lost its sign.
  m_strLimit[kReflective] = m_fReflective == 0.0f
                                ? std::string(kNotSet)
                                : QString::asprintf("%g", static_cast<double>(m_fReflective)).toStdString();
  edit[kReflective]->setText(Q(m_strLimit[kReflective]));
  StoreToTrace();
  EndDialog(otdr::ui::IDOK);
}

void CPassFailParamsDlg::OnCancel() {
  // Set before closing, because the focus changes that follow would otherwise be checked and could
  // raise a message box.
  m_bCancelled = 1;
  EndDialog(otdr::ui::IDCANCEL);
}

// Connected to clicked, which setChecked does not emit, so WriteTexts ticking the box does not
// touch the mask button.
void CPassFailParamsDlg::OnApplyToAll() {
  maskButton->setEnabled(!applyToAll->isChecked());
}

void CPassFailParamsDlg::OnMask() {
  ReadControls();
  CEvtabulaX* table = EventTableWindow();
  // Without an event table window the mask dialog gets a null control. It works on its own copy of
  // the marks, which is taken back after OK.
  CEventMaskDlg dlg(this, table ? table->Control() : nullptr, AppContext::Get().lengthUnit);
  dlg.eventMarks = m_EventMarks;
  // Cancel leaves the marks and the mask switch as they were.
  if (dlg.DoModal() != otdr::ui::IDOK) return;
  m_EventMarks = dlg.eventMarks;
  m_bUseEventMarks = dlg.anyMarked ? 1 : 0;
  UpdateMaskText();
}

// The values are copied into the dialog and, after OK alone, back again; another result leaves
// them untouched. If the active project has a template A, its limits are the ones shown, and OK
// writes the new limits to that template as well.
int RunBatchTraceTestDialog(PassFailDialogValues& values, QWidget* parent) {
  CPassFailParamsDlg dlg(parent);
  dlg.m_bBatchLayout = 1;
  dlg.m_fNonReflective = values.nonReflective;
  dlg.m_fReflective = values.reflective;
  dlg.m_fConnectorLoss = values.connectorLoss;
  dlg.m_fTotalLinkLoss = values.totalLinkLoss;
  dlg.m_fAttenuation = values.attenuation;
  dlg.m_fLinkLength = values.linkLength;
  dlg.m_fLinkTolerance = values.linkDeviation;
  dlg.m_strAttenuationUnit = values.attenuationUnit;
  // The batch values carry one length unit for both the link length and its tolerance, so a single
  // text is returned below.
  dlg.m_strLengthUnit = dlg.m_strToleranceUnit = values.lengthUnit;
  dlg.m_bApplyToAll = values.applyToAll;
  dlg.m_bRunTests = values.runTest;
  const int result = dlg.DoModal();
  if (result != otdr::ui::IDOK) return result;
  values.nonReflective = dlg.m_fNonReflective;
  values.reflective = dlg.m_fReflective;
  values.connectorLoss = dlg.m_fConnectorLoss;
  values.totalLinkLoss = dlg.m_fTotalLinkLoss;
  values.attenuation = dlg.m_fAttenuation;
  values.linkLength = dlg.m_fLinkLength;
  values.linkDeviation = dlg.m_fLinkTolerance;
  values.attenuationUnit = dlg.m_strAttenuationUnit;
  values.lengthUnit = dlg.m_strLengthUnit;
  values.applyToAll = dlg.m_bApplyToAll;
  values.runTest = dlg.m_bRunTests;
  return result;
}

} // namespace kalviro
