/*
 * Runs the measurement setup dialog: it shows the OTDR measuring parameters and trace-test limits,
 * checks what is typed, and passes it to the document, to settings files or to the instrument. The
 * member fields are the centre of the traffic. FillControls moves them to the screen,
 * CollectValues and DataExchange(true) read them back, and CopyToDocument converts them for
 * control_. The remote handlers check the link first, then collect values, lock the buttons and
 * send. Limits come from the profile on each fill, while OnCancel puts back a snapshot taken at
 * opening if a file was recalled.
 */
#include "instrument/ui/MeasurementSetupDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>
#include <cstdlib>

#include "instrument/ui/DialogItems.h"
#include "instrument/ui/InstrumentCommands.h"
#include "instrument/ui/InstrumentUi.h"
#include "instrument/ui/MeasureProgressDlg.h"
#include "instrument/ui/MeasurementControl.h"
#include "instrument/OtdrConnection.h"
#include "otdr/io/clock.h"
#include "otdr/ui/busy.h"
#include "base/Profile.h"
#include "base/Prompts.h"
#include "base/StrUtil.h"
#include "base/StringTable.h"
#include "services/AppServices.h"
#include "services/DocumentState.h"

namespace kalviro {

using iui::App;

namespace {

// Profile section shared by ReadLimits and WriteLimits.
constexpr const char* kLimitsSection = "PFLimits";
// The framework's refusals of a typed number.
constexpr int kEnterNumber = 61713;
constexpr int kEnterNumberBetween = 61715;
// Pauses, in milliseconds, that give the instrument time between remote steps. They block the
// calling handler, which is why the buttons are locked before the first of them.
constexpr int64_t kAfterUploadMs = 3000;
constexpr int64_t kAfterAveragingMs = 1000;
constexpr int64_t kBeforeStartMs = 5000;
constexpr int64_t kAfterUseMs = 7000;
constexpr uint32_t kViewHintMeasurement = 0x200;
// The mode is held in m_nMeasureMode and reaches the parameters through CopyToDocument, so a
// handler has to set it before it sends.
constexpr uint16_t kNormalMode = 16;
constexpr uint16_t kRealTimeMode = 272;
// Two bytes of UTF-8, so it has to be converted with Qs before it is joined to or searched for in
// a QString.
const char* const kMicro = "\xC2\xB5";  // µ

// Indexes into texts_, which FillControls loads from the string table. Selections are compared
// with these loaded texts, so the code does not depend on the display language.
enum Text { kUnlimited, kStandard, kResolution, kDynamic, kLinearity, kAuto };

// Range limits of the start, the stop and the span in one length unit, with their texts.
struct RangeLimits {
  // The numbers take part in the comparison; the texts are only inserted into the refusal messages
  // and must be kept in step with them.
  double startMax, stopMax, spanMin, spanMax;
  const char *startText, *stopText, *spanMinText, *spanMaxText;
};
// Indexed by length unit: 0 is km, 1 is kft, 2 is miles. The rows describe the same distances, for
// example 400 km = 1312.3 kft = 248.5 mi.
constexpr RangeLimits kRanges[3] = {
    {400, 500, 0.1, 400, "400km", "500km", "0.1", "400km"},
    {1312.3, 1640.4, 0.4, 1312.3, "1312.3kft", "1640.4kft", "0.4", "1312.3kft"},
    {248.5, 310.7, 0.1, 248.5, "248.5mi", "310.7mi", "0.1", "248.5"},
};
// Factors from stored millimetres to the shown unit, in the same order as kRanges: 12,500,000 mm *
// 1e-6 = 12.5 km.
constexpr double kToUnit[3] = {1e-6, 3.280839895013123e-6, 6.213727366498067e-7};
// The way back, millimetres in one km, kft or mile: 2 kft * 304800 = 609600 mm.
constexpr double kToMm[3] = {1000000.0, 304800.0, 1609340.0};
// Slack for decimal fractions that have no exact binary form. 0.3 - 0.2 comes out slightly below
// 0.1 and would otherwise be refused as too short a span.
constexpr double kEpsilon = 1e-9;

// A range-checked value of the framework's exchange.
struct BoundValue {
  // Control number of the edit; the member pointer beside it lets one loop serve all the fields in
  // both directions.
  int id;
  double CMeasurementSetupDlg::*field;
  double min, max;
};
// DataExchange walks the rows in this order and stops at the first refusal, so the order decides
// which bad field is reported first.
const BoundValue kBound[] = {
    {1025, &CMeasurementSetupDlg::m_dFCThreshold, 0, 65},
    {1033, &CMeasurementSetupDlg::m_dAttenuation, 0, 10},
    {1041, &CMeasurementSetupDlg::m_dConnectorLoss, 0, 10},
    {1029, &CMeasurementSetupDlg::m_dLinkTolerance, 0, 10},
    {1032, &CMeasurementSetupDlg::m_dLinkLength, 0, 500},
    {1040, &CMeasurementSetupDlg::m_dNonReflLimit, 0, 100},
    {1030, &CMeasurementSetupDlg::m_dReflLimit, 0, 100},
    {1036, &CMeasurementSetupDlg::m_dTotalLinkLoss, 0, 50},
};

// The leave-field checks of the threshold, index and scatter edits.
struct FieldCheck {
  int id;
  double low, high;
  bool lowExclusive;  // 0 < v rather than low <= v
  bool zeroUnset;     // 0 shows "-.--"
  // Format in which CheckField writes the violated limit back into the edit.
  const char* format;
  int message, helpId;
};
// Row 1026, for example, takes 14 to 65 with both ends included, or 0 for unset. Row 1028 takes
// values above 0 and up to 20.
const FieldCheck kFieldChecks[] = {
    {1028, 0, 20, true, true, "%.02lf", 712, 200120},
    {1027, 0, 5, true, true, "%.02lf", 713, 200121},
    {1026, 14, 65, false, true, "%.01lf", 714, 200122},
    {1024, 1, 2, false, false, "%.03lf", 476, 200075},
    {1018, 10, 70, false, false, "%.01lf", 715, 200123},
};

// Reads the leading number and ignores what follows: "30 sec" gives 30. Text without a number,
// such as "-.--", gives 0, which the threshold code relies on as the unset value.
double Number(const QString& text) { return std::atof(text.toUtf8().constData()); }

// Removes white space anywhere in the text, here the padding that a width such as %6.2lf puts in
// front of short numbers.
QString Trimmed(const QString& text) {
  QString out;
  for (QChar c : text)
    if (!c.isSpace()) out += c;
  return out;
}

QString Fmt(const char* format, double value) { return QString::asprintf(format, value); }

// Thresholds are stored in thousandths, so 14500 with "%4.1lf" shows "14.5". Zero means unset and
// is shown as dashes.
QString ThresholdText(const char* format, int32_t value) {
  return value == 0 ? QStringLiteral("-.--") : Fmt(format, value * 0.001);
}

// Writes a field to its edit as the framework's exchange does.
QString DoubleText(double v) { return QString::number(v, 'g', 15); }

}  // namespace

// The member values as they stood when the dialog opened, for OnCancel. OnInitDialog fills it by
// position, so a new or moved field must be changed there in the same order.
struct CMeasurementSetupDlg::Snapshot {
  int32_t refl, nonRefl, fc, end;
  uint16_t pulse, wavelength;
  int32_t index, scatter;
  uint16_t averaging, points, mode;
  uint8_t optimisation;
  uint16_t lower, upper;
  int32_t start, stop;
  // Order: attenuation, connector loss, link tolerance, link length, non-reflective, reflective,
  // total loss. OnCancel's pointer array has to match it.
  double limits[7];
  int32_t masking, newEvents, sort;
};

// ---- construction -------------------------------------------------------------------------

CMeasurementSetupDlg::CMeasurementSetupDlg(CMeasurementControl& control, QWidget* parent)
    : Dialog(parent), control_(control) {
  setWindowTitle(Qs("Medição e teste de traço - ajustes dos limites"));
  BuildControls();
}

// Defined here, below Snapshot, because deleting the object held by snapshot_ needs the complete
// type.
CMeasurementSetupDlg::~CMeasurementSetupDlg() = default;

// Created on first use and then kept, so later real-time runs reuse the same view.
CRealTimeViewDlg& CMeasurementSetupDlg::RealTimeView() {
  if (!realTime_) realTime_ = std::make_unique<CRealTimeViewDlg>(this);
  return *realTime_;
}

// Creates the widgets and gives them numeric ids. The other methods find a control by its id
// through DlgItem, so changing a number here means changing it in the tables and handlers as well.
void CMeasurementSetupDlg::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  auto edit = [this](QWidget* parent, int id) {
    auto* e = WithId(new QLineEdit(parent), id);
    e->setMinimumWidth(70);
    e->setMaximumWidth(90);
    return e;
  };
  // An id is given just to labels whose text changes later, namely the unit labels that
  // FillControls rewrites; -1 leaves the label anonymous.
  auto label = [](QWidget* parent, const char* text, int id = -1) {
    auto* l = new QLabel(Qs(text), parent);
    if (id >= 0) WithId(l, id);
    return l;
  };

  auto* measure = new QGroupBox(Qs("Parâmetros de medição"), this);
  auto* mg = new QGridLayout(measure);
  mg->addWidget(label(measure, "Escala"), 0, 0);
  auto* range = new QHBoxLayout;
  range->addWidget(edit(measure, 1134));
  range->addWidget(label(measure, "-"));
  range->addWidget(edit(measure, 1019));
  range->addWidget(label(measure, "[km]", 1034));
  mg->addLayout(range, 0, 1);
  mg->addWidget(label(measure, "Largura de pulso"), 1, 0);
  auto* pulse = WithId(new QComboBox(measure), 1020);
  // Editable, so a width that is not in the list can be typed. CheckPulseWidth then decides
  // whether it is accepted.
  pulse->setEditable(true);
  mg->addWidget(pulse, 1, 1);
  mg->addWidget(label(measure, "Comprim. onda"), 2, 0);
  mg->addWidget(WithId(new QComboBox(measure), 1021), 2, 1);
  mg->addWidget(WithId(new QCheckBox(Qs("Medição auto"), measure), 1014), 3, 1);
  mg->addWidget(label(measure, "Coef. espalhamento"), 4, 0);
  mg->addWidget(edit(measure, 1018), 4, 1);
  mg->addWidget(label(measure, "Índ. refração"), 5, 0);
  mg->addWidget(edit(measure, 1024), 5, 1);
  mg->addWidget(label(measure, "Tempo de média"), 6, 0);
  mg->addWidget(WithId(new QComboBox(measure), 1012), 6, 1);
  mg->addWidget(label(measure, "Modo de otimização"), 7, 0);
  mg->addWidget(WithId(new QComboBox(measure), 1013), 7, 1);
  mg->addWidget(label(measure, "Pontos de dados"), 8, 0);
  mg->addWidget(WithId(new QComboBox(measure), 1023), 8, 1);
  mg->setRowStretch(9, 1);
  top->addWidget(measure);

  auto* right = new QVBoxLayout;
  auto* thresholds = new QGroupBox(Qs("Limiares de análise [dB]"), this);
  auto* tg = new QGridLayout(thresholds);
  int row = 0;
  for (auto [id, text] : {std::pair{1025, "Limiar C.Front"}, std::pair{1026, "Limiar refl."},
                          std::pair{1027, "Limiar não refl."}, std::pair{1028, "Lim. fim fibra"}}) {
    tg->addWidget(label(thresholds, text), row, 0);
    tg->addWidget(edit(thresholds, id), row++, 1);
  }
  right->addWidget(thresholds);

  auto* limits = new QGroupBox(Qs("Limites do teste de traço"), this);
  auto* lg = new QGridLayout(limits);
  row = 0;
  struct LimitRow {
    int id;
    const char* text;
    int unitId;
    const char* unit;
  };
  // Rows with a unit id show a length or an attenuation per length, and their unit text follows
  // the length unit. The dB rows stay as written here.
  for (const LimitRow& r : {LimitRow{1040, "Limite não reflex.", -1, "[dB]"}, LimitRow{1030, "Limite reflex.", -1, "-[dB]"},
                            LimitRow{1041, "Lim. perda con.", -1, "[dB]"}, LimitRow{1036, "Perda total enlace", -1, "[dB]"},
                            LimitRow{1033, "Atenuação", 4575, "[db/km]"}, LimitRow{1032, "Comp. enlace", 4573, "[km]"},
                            LimitRow{1029, "Tol. enlace", 4574, "[km]"}}) {
    lg->addWidget(label(limits, r.text), row, 0);
    lg->addWidget(edit(limits, r.id), row, 1);
    lg->addWidget(label(limits, r.unit, r.unitId), row++, 2);
  }
  lg->addWidget(WithId(new QCheckBox(Qs("Novos eventos"), limits), 4576), row, 0);
  lg->addWidget(WithId(new QCheckBox(Qs("Másc. evento"), limits), 4577), row++, 1, 1, 2);
  lg->addWidget(label(limits, "Classificar:"), row, 0);
  lg->addWidget(WithId(new QRadioButton(Qs("Gravidade"), limits), 4420), row, 1);
  lg->addWidget(WithId(new QRadioButton(Qs("Local"), limits), 1004), row, 2);
  right->addWidget(limits);
  top->addLayout(right);
  layout->addLayout(top);

  auto* remote = new QGroupBox(Qs("Funções remotas do OTDR"), this);
  auto* rg = new QHBoxLayout(remote);
  auto button = [this](QWidget* parent, int id, const char* text) {
    auto* b = WithId(new QPushButton(Qs(text), parent), id);
    // An auto-default button would take the Enter key while it has the focus. With this off, Enter
    // stays with OK, the default button below.
    b->setAutoDefault(false);
    return b;
  };
  rg->addWidget(button(remote, kStart, "Início"));
  rg->addWidget(button(remote, kRealTime, "Tempo real"));
  rg->addWidget(button(remote, kGetSettings, "Obter conf."));
  rg->addWidget(button(remote, kUseSettings, "Usar conf."));
  layout->addWidget(remote);

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(button(this, kSave, "Salvar..."));
  bottom->addWidget(button(this, kRecall, "Recuperar"));
  bottom->addStretch();
  QPushButton* ok = button(this, otdr::ui::IDOK, "OK");
  ok->setDefault(true);
  bottom->addWidget(ok);
  bottom->addWidget(button(this, otdr::ui::IDCANCEL, "Cancelar"));
  layout->addLayout(bottom);

  // Bound to clicked and not to toggled: SetAutomatic calls setChecked itself, which emits toggled
  // but not clicked, so the handler does not call itself again.
  connect(DlgItem<QCheckBox>(this, 1014), &QCheckBox::clicked, this, [this] {
    m_bAutoMeasurement = m_bAutoMeasurement ? 0 : 1;
    SetAutomatic(m_bAutoMeasurement != 0);
  });
  // The activated signal comes from a choice by the user. Filling or selecting the list from code
  // does not raise it, so FillWavelengths never resets the scatter and index values.
  connect(DlgItem<QComboBox>(this, 1021), QOverload<int>::of(&QComboBox::activated), this,
          [this](int) { OnWavelengthChange(); });
  // The handler pointer is captured by value, since the lambda outlives this call.
  auto clicked = [this](int id, void (CMeasurementSetupDlg::*handler)()) {
    connect(DlgItem<QPushButton>(this, id), &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
  };
  clicked(kRecall, &CMeasurementSetupDlg::OnRecall);
  clicked(kSave, &CMeasurementSetupDlg::OnSave);
  clicked(kStart, &CMeasurementSetupDlg::OnStart);
  clicked(kUseSettings, &CMeasurementSetupDlg::OnUseSettings);
  clicked(kGetSettings, &CMeasurementSetupDlg::OnGetSettings);
  clicked(kRealTime, &CMeasurementSetupDlg::OnRealTime);
  connect(ok, &QPushButton::clicked, this, &CMeasurementSetupDlg::accept);
  connect(DlgItem<QPushButton>(this, otdr::ui::IDCANCEL), &QPushButton::clicked, this,
          &CMeasurementSetupDlg::reject);

  // These edits are checked when the focus leaves them. The limit edits are not watched and are
  // checked by DataExchange(true) instead.
  for (int id : {1134, 1019, 1028, 1027, 1026, 1024, 1018, 1025}) DlgItem(this, id)->installEventFilter(this);
  // In an editable combo box the inner line edit holds the focus, so the filter has to sit there.
  // It carries no id, and eventFilter recognises it by its address.
  pulse->lineEdit()->installEventFilter(this);
}

// ---- texts ----------------------------------------------------------------------------------

uint16_t CMeasurementSetupDlg::ParseAveraging(const QString& text) {
  // Turns the averaging text into seconds: empty gives 60, the "unlimited" text gives 0, and
  // otherwise the unit decides. "10 sec" gives 10, "3 min" gives 180 and "1.5 h" gives 5400.
  if (text.isEmpty()) return 60;
  if (text.contains(Qs(LoadStr(240)))) return 0;
  const double n = Number(text);
  if (text.contains('h')) return static_cast<uint16_t>(n * 3600);
  if (text.contains(QStringLiteral("min"))) return static_cast<uint16_t>(n * 60);
  return static_cast<uint16_t>(n);
}

// Counterpart of ParseAveraging: 0 gives the "unlimited" text, 45 gives "45 sec", 180 gives "3
// min" and 90 gives "1.5 min".
QString CMeasurementSetupDlg::AveragingText(uint16_t seconds) {
  if (seconds == 0) return Qs(LoadStr(240));
  if (seconds < 60) return QString::asprintf("%d sec", seconds);
  if (seconds % 60 == 0) return QString::asprintf("%d min", seconds / 60);
  return QString::asprintf("%.1f min", seconds / 60.0);
}

// Widths from 1000 ns up are shown in microseconds: 300 gives "300 ns" and 3000 gives "3 µs".
QString CMeasurementSetupDlg::PulseText(uint16_t ns) {
  if (ns < 1000) return QString::asprintf("%d ns", ns);
  return QString::asprintf("%d ", ns / 1000) + Qs(kMicro) + "s";
}

// The result counts only if *ok is true, because 0 is also returned for a refusal. A unit is
// required: "ns", "us" or "µs". Thus "3 us" gives 3000, while a bare "3" is refused.
uint16_t CMeasurementSetupDlg::ParsePulse(const QString& text, bool* ok) {
  *ok = false;
  const bool ns = text.contains(QStringLiteral("ns"));
  if (!ns && !text.contains(QStringLiteral("us")) && !text.contains(Qs(kMicro) + "s")) return 0;
  // Counted in 32 bits: a width in microseconds never wraps into a small one.
  const long width = std::atol(text.toUtf8().constData()) * (ns ? 1 : 1000);
  // The width has to fit the 16-bit field: "65 us" is 65000 and passes, "66 us" is 66000 and is
  // refused.
  if (width < 0 || width > 0xFFFF) return 0;
  *ok = true;
  return static_cast<uint16_t>(width);
}

// Factor from millimetres to the current unit. A unit number outside 0 to 2 is treated as
// kilometres, as in the other places that index by unit.
double CMeasurementSetupDlg::UnitFactor() const {
  return kToUnit[m_nLengthUnit >= 0 && m_nLengthUnit <= 2 ? m_nLengthUnit : 0];
}

// ---- opening and filling ------------------------------------------------------------------

bool CMeasurementSetupDlg::OnInitDialog() {
  // Must be taken before FillControls, which overwrites the limits from the profile and the pulse
  // bounds from the instrument. Afterwards there would be nothing earlier left to restore.
  snapshot_ = std::make_unique<Snapshot>(Snapshot{
      m_lReflThreshold, m_lNonReflThreshold, m_lFCThreshold, m_lEndThreshold, m_nPulseWidth, m_nWavelength,
      m_lRefrIndex, m_lScatter, m_nAverageTime, m_nPoints, m_nMeasureMode, m_cOptimization, m_nPulseLower,
      m_nPulseUpper, m_lStart, m_lStop,
      {m_dAttenuation, m_dConnectorLoss, m_dLinkTolerance, m_dLinkLength, m_dNonReflLimit, m_dReflLimit,
       m_dTotalLinkLoss},
      m_bEventMasking, m_bNewEvents, m_nSortOrder});
  m_bRecalled = 0;
  // OnStart closes the dialog while LockRemote still has the window disabled, so a reopened dialog
  // has to be enabled again here.
  setEnabled(true);
  // Checked first because FillControls, FillWavelengths and SetRemoteButtons all read this flag.
  if (AppServices* app = App()) app->m_bLinkOk = CheckInstrumentLink();
  // The standard entries of this list and of the points list must be there before FillControls,
  // which adds the current value only if it is missing. It does not clear these two lists, so that
  // happens here for each opening.
  auto* averaging = DlgItem<QComboBox>(this, 1012);
  averaging->clear();
  for (const char* item : {"10 sec", "30 sec", "1 min", "3 min", "5 min", "10 min"}) averaging->addItem(Qs(item));
  averaging->addItem(Qs(LoadStr(240)));
  auto* points = DlgItem<QComboBox>(this, 1023);
  points->clear();
  for (const char* item : {"16000", "8000", "4000"}) points->addItem(Qs(item));
  FillControls();
  SetRemoteButtons();
  // OnCancel leaves this flag set. Without the reset, a reopened dialog would run no leave-field
  // checks.
  m_bValidating = false;
  return true;
}

// Shows the stored millimetres in the current unit: 12,500,000 mm in km is formatted as " 12.50"
// and trimmed to "12.50".
void CMeasurementSetupDlg::SetRangeTexts() {
  auto* start = DlgItem<QLineEdit>(this, 1134);
  auto* stop = DlgItem<QLineEdit>(this, 1019);
  start->setText(Trimmed(Fmt("%6.2lf", m_lStart * UnitFactor())));
  stop->setText(Trimmed(Fmt("%6.2lf", m_lStop * UnitFactor())));
}

// Rebuilds the pulse list either from the instrument's bounds (false) or from what suits the
// chosen wavelength (true). The bounds must already be in m_nPulseLower and m_nPulseUpper.
void CMeasurementSetupDlg::FillPulseList(bool byWavelength) {
  auto* list = DlgItem<QComboBox>(this, 1020);
  list->clear();
  if (m_nPulseLower < 10) list->addItem(QString::asprintf("%d ns", m_nPulseLower));
  // With an upper bound of 100 the list ends at 100 ns; a larger one brings in 300 ns and up.
  bool shortPulses = true, longPulses = m_nPulseUpper > 100;
  if (byWavelength) {
    const uint16_t w = m_nWavelength;
    const bool fibre = w == 1300 || w == 1310 || w == 1550 || w == 1625 || w == 1650;
    // 850 nm gets the short pulses alone, the wavelengths in fibre get both groups, and an unknown
    // wavelength gets neither.
    shortPulses = w == 850 || fibre;
    longPulses = fibre;
  }
  if (shortPulses)
    for (const char* p : {"10 ns", "30 ns", "100 ns"}) list->addItem(Qs(p));
  if (longPulses)
    for (int us : {0, 1, 3, 10}) list->addItem(us == 0 ? QStringLiteral("300 ns") : PulseText(static_cast<uint16_t>(us * 1000)));
  // A bound beyond the standard list becomes an entry of its own: 20000 adds "20 µs".
  if (m_nPulseUpper > 10000) list->addItem(QString::asprintf("%d ", m_nPulseUpper / 1000) + Qs(kMicro) + "s");
  // Dropping the selection and setting the text shows the current width even if the list has no
  // such entry.
  list->setCurrentIndex(-1);
  list->setEditText(PulseText(m_nPulseWidth));
}

void CMeasurementSetupDlg::FillWavelengths() {
  AppServices* app = App();
  COtdrConnection& c = g_otdrConnection;
  auto* list = DlgItem<QComboBox>(this, 1021);
  list->clear();
  // An unset wavelength becomes 1310 here, so the member itself changes and not just the display.
  if (m_nWavelength == 0) m_nWavelength = 1310;
  const bool connected = c.IsOpen() != 0;
  const bool linkOk = app && app->m_bLinkOk;
  if (connected) {
    // The list ends at the first zero. The loop reads at most seven entries.
    int32_t listed[8] = {};
    if (c.GetAvailableWavelengths(listed, 8)) {
      for (int i = 0; i < 7 && listed[i] != 0; ++i) list->addItem(QString::asprintf("%d nm", listed[i]));
    } else {
      // Without a list from the instrument, each wavelength is tried in turn. The second argument
      // of CheckWavelength is 1 for the first query and 0 for the later ones.
      bool first = true;
      for (int w : {1310, 1550, 1625, 1650, 850, 1300}) {
        const std::string text = Format("%d", w);
        // With no working link the instrument is not asked, and the wavelength counts as accepted.
        const bool accepted = !linkOk || c.CheckWavelength(text.c_str(), first ? 1 : 0);
        first = false;
        // 1310 and 1550 are listed whenever accepted; the others just fill up to three entries. If
        // all six are accepted, the list is 1310, 1550 and 1625.
        if (accepted && (w == 1310 || w == 1550 || list->count() < 3))
          list->addItem(QString::asprintf("%d nm", w));
      }
    }
  } else {
    for (const char* w : {"850 nm", "1300 nm", "1310 nm", "1550 nm", "1625 nm", "1650 nm"}) list->addItem(Qs(w));
  }
  const QString current = QString::asprintf("%d nm", m_nWavelength);
  // With a working link the list shows what the instrument offers. A current wavelength that is
  // not in it is not added, and the list is then left without a selection.
  if (connected && linkOk) {
    if (list->count() > 0) {
      list->setCurrentIndex(list->findText(current));
    } else {
      list->addItem(QStringLiteral("N/A"));
      list->setCurrentIndex(0);
    }
  } else {
    // Without a working link the current wavelength is added if missing, so it can still be shown
    // and kept.
    if (list->findText(current) < 0) list->addItem(current);
    list->setCurrentIndex(list->findText(current));
  }
}

// Scatter is stored in thousandths and the index in hundred-thousandths: 48500 shows as "48.50"
// and 147180 as "1.47180".
void CMeasurementSetupDlg::ShowScatterAndIndex() {
  DlgItem<QLineEdit>(this, 1018)->setText(Fmt("%4.2lf", m_lScatter * 0.001));
  DlgItem<QLineEdit>(this, 1024)->setText(Fmt("%7.5lf", m_lRefrIndex * 1e-5));
}

// The added 0.5 rounds to the nearest unit. The cast alone cuts off, and a product that lands just
// under 147180 would be stored as 147179.
void CMeasurementSetupDlg::ReadScatterAndIndex() {
  m_lScatter = static_cast<int32_t>(Number(DlgItem<QLineEdit>(this, 1018)->text()) * 1000 + 0.5);
  m_lRefrIndex = static_cast<int32_t>(Number(DlgItem<QLineEdit>(this, 1024)->text()) * 100000 + 0.5);
}

// Shows automatic or manual mode for range and pulse. It does not touch m_bAutoMeasurement, which
// the caller sets beforehand.
void CMeasurementSetupDlg::SetAutomatic(bool on) {
  auto* start = DlgItem<QLineEdit>(this, 1134);
  auto* stop = DlgItem<QLineEdit>(this, 1019);
  auto* pulse = DlgItem<QComboBox>(this, 1020);
  if (on) {
    start->setText(texts_[kAuto]);
    stop->setText(texts_[kAuto]);
    pulse->addItem(texts_[kAuto]);
    pulse->setCurrentIndex(pulse->count() - 1);
  } else {
    // Back to manual: the texts are rebuilt from the members. CollectValues skips the range and
    // pulse checks in automatic mode, so the "auto" text has not replaced the numbers.
    SetRangeTexts();
    // The "auto" entry exists only while automatic mode is on, so it cannot be picked by hand as a
    // pulse width.
    const int selected = pulse->findText(texts_[kAuto]);
    if (selected >= 0) pulse->removeItem(selected);
    // The width may be missing from the list, which gives index -1; the edit text set next shows
    // it in either case.
    pulse->setCurrentIndex(pulse->findText(PulseText(m_nPulseWidth)));
    pulse->setEditText(PulseText(m_nPulseWidth));
  }
  for (QWidget* w : {static_cast<QWidget*>(start), static_cast<QWidget*>(stop), static_cast<QWidget*>(pulse)})
    w->setEnabled(!on);
  DlgItem<QCheckBox>(this, 1014)->setChecked(on);
}

// Brings the whole dialog in line with the members, after opening, after a recall and after
// reading the instrument. Communication is marked busy meanwhile, because the pulse bounds and
// wavelengths may be asked for over the link.
void CMeasurementSetupDlg::FillControls() {
  AppServices* app = App();
  COtdrConnection& c = g_otdrConnection;
  if (app) app->SetCommBusy(true);
  // Loaded before the optimisation list and SetAutomatic, which both show and compare these texts.
  texts_[kUnlimited] = Qs(LoadStr(240));
  texts_[kStandard] = Qs(LoadStr(211));
  texts_[kResolution] = Qs(LoadStr(212));
  texts_[kDynamic] = Qs(LoadStr(213));
  texts_[kLinearity] = Qs(LoadStr(214));
  texts_[kAuto] = Qs(LoadStr(205));

  const int unit = m_nLengthUnit >= 0 && m_nLengthUnit <= 2 ? m_nLengthUnit : 0;
  const char* const units[3] = {"[km]", "[kft]", "[mi]"};
  const char* const attenuation[3] = {"[db/km]", "[db/kft]", "[dB/mi]"};
  for (int id : {1034, 4573, 4574}) DlgItem<QLabel>(this, id)->setText(Qs(units[unit]));
  DlgItem<QLabel>(this, 4575)->setText(Qs(attenuation[unit]));
  SetRangeTexts();

  const bool linkOk = app && app->m_bLinkOk;
  uint16_t lower = 10, upper = 10000;
  if (!(c.IsOpen() && linkOk && c.GetPulseWidthLimits(&lower, &upper) == 0)) {
    // The query works on these variables directly, so after a failure they are set to the defaults
    // again instead of keeping what it may have written.
    lower = 10;
    upper = 10000;
  }
  // Zero for both bounds is taken as a sign that remote functions are not offered.
  // SetRemoteButtons then keeps the remote buttons off, apart from its IsTivaFbl branch.
  if (lower == 0 && upper == 0) {
    m_bRemoteOffered = 0;
    lower = 10;
    upper = 10000;
  } else {
    // A lower bound without an upper one is completed with 100: 5 and 0 become 5 to 100 ns, and
    // the list then has no long pulses.
    if (lower > 0 && upper == 0) upper = 100;
    m_bRemoteOffered = 1;
  }
  m_nPulseLower = lower;
  m_nPulseUpper = upper;
  FillPulseList(false);
  FillWavelengths();
  ShowScatterAndIndex();

  auto* averaging = DlgItem<QComboBox>(this, 1012);
  const QString time = AveragingText(m_nAverageTime);
  // A stored time outside the standard entries, such as "1.5 min", is appended so that it can be
  // selected.
  if (averaging->findText(time) < 0) averaging->addItem(time);
  averaging->setCurrentIndex(averaging->findText(time));

  auto* optimisation = DlgItem<QComboBox>(this, 1013);
  optimisation->clear();
  optimisation->addItem(texts_[kStandard]);
  optimisation->addItem(texts_[kResolution]);
  optimisation->addItem(texts_[kDynamic]);
  // Linearity has to stay the last entry. CopyToDocument turns the list position into the code by
  // adding one, so an entry in front of the others would shift their codes.
  if (c.IsOpen() && linkOk && !c.IsTivaOtdr() && !c.IsPelorinMF()) optimisation->addItem(texts_[kLinearity]);
  const Text chosen = m_cOptimization == 2   ? kResolution
                      : m_cOptimization == 3 ? kDynamic
                      : m_cOptimization == 4 ? kLinearity
                                             : kStandard;
  optimisation->setCurrentIndex(optimisation->findText(texts_[chosen]));

  auto* points = DlgItem<QComboBox>(this, 1023);
  const QString count = QString::asprintf("%ld", static_cast<long>(m_nPoints));
  // A point count that is not standard goes to the top of the list, so that findText finds it on
  // the next line.
  if (points->findText(count) < 0) points->insertItem(0, count);
  points->setCurrentIndex(points->findText(count));

  DlgItem<QLineEdit>(this, 1025)->setText(Fmt("%4.1lf", m_lFCThreshold * 0.001));
  DlgItem<QLineEdit>(this, 1026)->setText(ThresholdText("%4.1lf", m_lReflThreshold));
  DlgItem<QLineEdit>(this, 1027)->setText(ThresholdText("%4.2lf", m_lNonReflThreshold));
  DlgItem<QLineEdit>(this, 1028)->setText(ThresholdText("%5.2lf", m_lEndThreshold));
  // Must follow SetRangeTexts and FillPulseList, because automatic mode replaces their texts and
  // adds its entry to the finished pulse list.
  SetAutomatic(m_bAutoMeasurement != 0);
  ReadLimits();
  if (app) app->SetCommBusy(false);
  // The bound front-connector value is the one shown, so the exchange keeps it.
  m_dFCThreshold = m_lFCThreshold * 0.001;
  // Done last, since it shows the limits that ReadLimits has just loaded. It also rewrites the
  // front-connector edit filled above.
  DataExchange(false);
}

// Loads the test limits, with the defaults given here for absent entries. Key spellings, including
// the dots, must match WriteLimits exactly, or a saved value would not be found again.
void CMeasurementSetupDlg::ReadLimits() {
  Profile& p = Profile::App();
  m_dAttenuation = AToF(p.GetString(kLimitsSection, "Attn Lim.", "0.2"));
  m_dConnectorLoss = AToF(p.GetString(kLimitsSection, "Conn Ins. Loss", "0.15"));
  m_dLinkLength = AToF(p.GetString(kLimitsSection, "Link Length.", "0.0"));
  m_dLinkTolerance = AToF(p.GetString(kLimitsSection, "Link Tol.", "0.0"));
  m_dNonReflLimit = AToF(p.GetString(kLimitsSection, "Non-Refl. Lim.", "0.15"));
  m_dReflLimit = AToF(p.GetString(kLimitsSection, "Refl. Lim.", "30"));
  m_dTotalLinkLoss = AToF(p.GetString(kLimitsSection, "Tot. Link Loss Lim.", "30"));
  m_bNewEvents = p.GetInt(kLimitsSection, "Look for New Evts.", 0);
  m_bEventMasking = p.GetInt(kLimitsSection, "Evts. Masking", 0);
  m_nSortOrder = p.GetInt(kLimitsSection, "Sort Order", 0);
}

// Called by OnSave and SendSettings whether or not the saving or sending succeeded, so the profile
// receives the members as they stand at that moment.
void CMeasurementSetupDlg::WriteLimits() {
  Profile& p = Profile::App();
  // Written with six decimals, so 0.15 is stored as "0.150000".
  auto text = [](double v) { return Format("%lf", v); };
  p.WriteString(kLimitsSection, "Attn Lim.", text(m_dAttenuation));
  p.WriteString(kLimitsSection, "Conn Ins. Loss", text(m_dConnectorLoss));
  p.WriteString(kLimitsSection, "Link Length.", text(m_dLinkLength));
  p.WriteString(kLimitsSection, "Link Tol.", text(m_dLinkTolerance));
  p.WriteString(kLimitsSection, "Non-Refl. Lim.", text(m_dNonReflLimit));
  p.WriteString(kLimitsSection, "Refl. Lim.", text(m_dReflLimit));
  p.WriteString(kLimitsSection, "Tot. Link Loss Lim.", text(m_dTotalLinkLoss));
  p.WriteInt(kLimitsSection, "Look for New Evts.", m_bNewEvents);
  p.WriteInt(kLimitsSection, "Evts. Masking", m_bEventMasking);
  p.WriteInt(kLimitsSection, "Sort Order", m_nSortOrder);
}

// With save false, members go to the controls. With save true, the controls are checked and
// stored. A false result means that a message was shown and the caller must stop; rows before the
// refused one are already stored.
bool CMeasurementSetupDlg::DataExchange(bool save) {
  auto* newEvents = DlgItem<QCheckBox>(this, 4576);
  auto* masking = DlgItem<QCheckBox>(this, 4577);
  auto* automatic = DlgItem<QCheckBox>(this, 1014);
  auto* severity = DlgItem<QRadioButton>(this, 4420);
  auto* location = DlgItem<QRadioButton>(this, 1004);
  if (!save) {
    for (const BoundValue& b : kBound) DlgItem<QLineEdit>(this, b.id)->setText(DoubleText(this->*b.field));
    newEvents->setChecked(m_bNewEvents != 0);
    masking->setChecked(m_bEventMasking != 0);
    automatic->setChecked(m_bAutoMeasurement != 0);
    severity->setChecked(m_nSortOrder == 0);
    location->setChecked(m_nSortOrder == 1);
    return true;
  }
  for (const BoundValue& b : kBound) {
    auto* e = DlgItem<QLineEdit>(this, b.id);
    bool number = false;
    // Unlike Number, this needs the whole text to be a number: an empty edit or "12x" is refused.
    const double v = e->text().trimmed().toDouble(&number);
    std::string refusal;
    // Bounds are compared with the whole part of the value: against a maximum of 65, 65.9 passes
    // and 66 is refused.
    if (!number) refusal = LoadStr(kEnterNumber);
    else if (std::trunc(v) < b.min || std::trunc(v) > b.max)
      refusal = Format(LoadStr(kEnterNumberBetween).c_str(), b.min, b.max);
    if (!refusal.empty()) {
      // The message box and setFocus move the focus. The flag stops eventFilter from starting
      // another check, and another message, in the middle of this one.
      m_bValidating = true;
      MessageBoxText(refusal, "", MB_OK | MB_ICONEXCLAMATION);
      e->setFocus();
      e->selectAll();
      m_bValidating = false;
      return false;
    }
    this->*b.field = v;
  }
  m_bNewEvents = newEvents->isChecked() ? 1 : 0;
  m_bEventMasking = masking->isChecked() ? 1 : 0;
  m_bAutoMeasurement = automatic->isChecked() ? 1 : 0;
  m_nSortOrder = location->isChecked() ? 1 : 0;
  return true;
}

// ---- remote buttons -----------------------------------------------------------------------

void CMeasurementSetupDlg::SetRemoteButtons() {
  AppServices* app = App();
  // The window comes first: LockRemote disabled it, and child controls stay unusable as long as
  // their parent is disabled.
  setEnabled(true);
  auto enable = [this](int id, bool on) {
    if (QWidget* w = DlgItem(this, id)) w->setEnabled(on);
  };
  if (!g_otdrConnection.IsTivaFbl()) {
    // One missing condition switches off all the remote buttons. Testing app here also covers the
    // use of app in the real-time line below.
    const bool remote = m_bRemoteOffered && app && app->m_bConnected && app->m_bLinkOk && !app->m_bMeasuring;
    enable(kStart, remote);
    enable(kGetSettings, remote);
    enable(kUseSettings, remote);
    enable(kRealTime, remote && app->m_bRealTimeCapable);
    enable(1025, app && app->m_bConnected && iui::SettingsBlockRule());
    // Files, OK and Cancel do not need the instrument, so they work without a link.
    for (int id : {kSave, kRecall, int{otdr::ui::IDOK}, int{otdr::ui::IDCANCEL}}) enable(id, true);
    // Start gets the focus if it can be used and OK if not, since a disabled button cannot take
    // it.
    QWidget* focus = DlgItem(this, remote ? kStart : int{otdr::ui::IDOK});
    focus->setFocus();
    return;
  }
  // For this instrument type the listed measuring fields, the file buttons, OK and real time are
  // turned off.
  for (int id : {1134, 1019, 1020, 1014, 1018, 1012, 1013, 1023, 1025, 1026, 1027, kRecall, kSave,
                 int{otdr::ui::IDOK}, kRealTime})
    enable(id, false);
  // Enabled here without looking at the link flag. The three remote handlers run RunLinkCheck
  // themselves before doing anything.
  for (int id : {kUseSettings, kStart, kGetSettings, int{otdr::ui::IDCANCEL}}) enable(id, true);
}

// Blocks input during a remote action. The buttons are also disabled one by one, so enabling the
// window alone does not bring them back; SetRemoteButtons does both.
void CMeasurementSetupDlg::LockRemote() {
  setEnabled(false);
  for (int id : {kUseSettings, kStart, kRealTime, kGetSettings, kSave, kRecall, int{otdr::ui::IDOK},
                 int{otdr::ui::IDCANCEL}})
    DlgItem(this, id)->setEnabled(false);
}

// ---- checks --------------------------------------------------------------------------------

bool CMeasurementSetupDlg::eventFilter(QObject* watched, QEvent* event) {
  // Checks a field when the focus leaves it, but not while a message is open or the dialog is
  // hidden, when moving the focus would bring up a stray message.
  if (event->type() == QEvent::FocusOut && !m_bValidating && isVisible()) {
    bool ok = false;
    // The object name holds the control's id as text. The pulse line edit has no such number and
    // is compared by address below.
    const int id = watched->objectName().toInt(&ok);
    if (ok) CheckField(id);
    else if (watched == DlgItem<QComboBox>(this, 1020)->lineEdit()) CheckField(1020);
  }
  // The event is passed on in any case, so the edit still handles its own loss of focus.
  return Dialog::eventFilter(watched, event);
}

void CMeasurementSetupDlg::CheckField(int id) {
  if (m_bValidating) return;
  // Range, pulse and front-connector edits have checks of their own; the rest go through
  // kFieldChecks. Leaving 1025 runs the full exchange, so the other bound limits are checked along
  // with it.
  switch (id) {
    case 1134: CheckRange(true, false); return;
    case 1019: CheckRange(false, true); return;
    case 1020: CheckPulseWidth(); return;
    case 1025: DataExchange(true); return;
    default: break;
  }
  for (const FieldCheck& f : kFieldChecks) {
    if (f.id != id) continue;
    auto* e = DlgItem<QLineEdit>(this, id);
    const double v = Number(e->text());
    // An unreadable entry also gives 0, so in the threshold edits it ends up as dashes without a
    // message.
    if (f.zeroUnset && v == 0) {
      e->setText(QStringLiteral("-.--"));
      return;
    }
    const bool above = f.lowExclusive ? v > f.low : v >= f.low;
    if (above && v <= f.high) return;
    m_bValidating = true;
    iui::Message(f.message, MB_OK | MB_ICONEXCLAMATION, f.helpId);
    // Puts in the limit that was crossed: in edit 1026, 12 becomes "14.0" and 70 becomes "65.0".
    e->setText(Fmt(f.format, v < f.low || !above ? f.low : f.high));
    e->setFocus();
    e->selectAll();
    m_bValidating = false;
    return;
  }
}

// Leaving one edit checks that edit alone. With both flags set, the span is checked too, which
// CollectValues needs before the values are used.
bool CMeasurementSetupDlg::CheckRange(bool start, bool stop) {
  const int unit = m_nLengthUnit >= 0 && m_nLengthUnit <= 2 ? m_nLengthUnit : 0;
  auto* startEdit = DlgItem<QLineEdit>(this, 1134);
  auto* stopEdit = DlgItem<QLineEdit>(this, 1019);
  const double s = Number(startEdit->text());
  const double e = Number(stopEdit->text());
  // Stored in millimetres before the checks, so the members follow the text even if it is then
  // refused: "12.5" km gives 12,500,000.
  m_lStart = static_cast<int32_t>(s * kToMm[unit]);
  m_lStop = static_cast<int32_t>(e * kToMm[unit]);
  const RangeLimits& r = kRanges[unit];
  std::string message;
  if (start && (s < 0 || s > r.startMax + kEpsilon))
    message = Format(LoadStr(720).c_str(), r.startText);
  else if (stop && (e < 0 || e > r.stopMax + kEpsilon))
    message = Format(LoadStr(721).c_str(), r.stopText);
  // A span error replaces an earlier message. From 0 to 600 km first fails the stop limit of 500
  // and is then reported as a span over 400.
  if (start && stop && (e - s < r.spanMin - kEpsilon || e - s > r.spanMax + kEpsilon))
    message = Format(LoadStr(722).c_str(), r.spanMinText, r.spanMaxText);
  if (message.empty()) return true;
  m_bValidating = true;
  MessageBoxText(message, "", MB_OK | MB_ICONEXCLAMATION, 200083);
  QLineEdit* focus = stop ? stopEdit : startEdit;
  focus->setFocus();
  focus->selectAll();
  m_bValidating = false;
  return false;
}

// Takes the typed or chosen width only if it lies within the bounds that FillControls set. With 10
// to 10000, "20 us" gives 20000 and is refused, and m_nPulseWidth keeps its old value.
bool CMeasurementSetupDlg::CheckPulseWidth() {
  auto* list = DlgItem<QComboBox>(this, 1020);
  bool ok = false;
  const uint16_t width = ParsePulse(list->currentText(), &ok);
  if (ok && width >= m_nPulseLower && width <= m_nPulseUpper) {
    m_nPulseWidth = width;
    return true;
  }
  m_bValidating = true;
  iui::Message(511, MB_OK | MB_ICONEXCLAMATION, 200084);
  list->setFocus();
  m_bValidating = false;
  return false;
}

// Reads the measuring controls into the members. The limits are left to DataExchange, so the
// handlers call both, and a false result means that a message was already shown.
bool CMeasurementSetupDlg::CollectValues() {
  // In automatic mode the range and pulse controls hold the "auto" text, which neither check could
  // read as a number.
  if (!m_bAutoMeasurement && (!CheckRange(true, true) || !CheckPulseWidth())) return false;
  m_nWavelength = static_cast<uint16_t>(AToI(SelectedText(DlgItem<QComboBox>(this, 1021)).toStdString()));
  if (SelectedText(DlgItem<QComboBox>(this, 1021)).isEmpty()) m_nWavelength = 1310;
  ReadScatterAndIndex();
  m_nAverageTime = ParseAveraging(DlgItem<QComboBox>(this, 1012)->currentText());
  const QString optimisation = SelectedText(DlgItem<QComboBox>(this, 1013));
  // With nothing selected, the stored optimisation code is kept.
  if (!optimisation.isEmpty())
    m_cOptimization = optimisation == texts_[kResolution] ? 2
                      : optimisation == texts_[kDynamic]  ? 3
                      : optimisation == texts_[kLinearity] ? 4
                                                           : 1;
  const QString points = SelectedText(DlgItem<QComboBox>(this, 1023));
  m_nPoints = points.isEmpty() ? 8000 : static_cast<uint16_t>(AToI(points.toStdString()));
  auto threshold = [this](int id) {
    // Back to thousandths; dashes read as 0 and so stay unset.
    return static_cast<int32_t>(Number(DlgItem<QLineEdit>(this, id)->text()) * 1000);
  };
  m_lFCThreshold = threshold(1025);
  m_lReflThreshold = threshold(1026);
  m_lNonReflThreshold = threshold(1027);
  m_lEndThreshold = threshold(1028);
  return true;
}

// Writes the members to the next measurement's parameters and pass/fail limits in control_. Call
// it after CollectValues and DataExchange(true), as it checks nothing itself.
void CMeasurementSetupDlg::CopyToDocument(bool forSending) {
  OtdrParameters& p = control_.m_nextParams;
  p.ReflectThreshold = m_lReflThreshold;
  p.NonReflThreshold = m_lNonReflThreshold;
  p.FCThreshold = m_lFCThreshold;
  p.EndThreshold = m_lEndThreshold;
  p.StartValue = m_lStart;
  p.StopValue = m_lStop;
  p.PulseWidth = m_nPulseWidth;
  p.WaveLength = m_nWavelength;
  p.RefrIndex = m_lRefrIndex;
  p.ScatterCoeff = m_lScatter;
  p.AverageTime = m_nAverageTime;
  p.MaxSamples = m_nPoints;
  p.MeasureMode = m_nMeasureMode;
  p.SampleDistance = p.SampleSpacing = 0;
  p.AutoMeas = m_bAutoMeasurement ? 2 : 1;
  if (forSending) {
    p.Optimization = m_cOptimization;
  } else {
    // The position plus one gives the same codes as CollectValues: standard 1, resolution 2,
    // dynamic 3, linearity 4. No selection counts as standard.
    const int selected = DlgItem<QComboBox>(this, 1013)->currentIndex();
    p.Optimization = static_cast<uint16_t>(selected >= 0 ? selected + 1 : 1);
  }
  // Lengths and the attenuation are typed in the document's unit; the limits keep kilometres.
  const int unit = m_nLengthUnit >= 0 && m_nLengthUnit <= 2 ? m_nLengthUnit : 0;
  // Units in one kilometre, about 0.6214 for miles. An attenuation of 0.3 dB per mile becomes
  // 0.186 dB per km and is stored as 186.
  const double perKm = kToMm[0] / kToMm[unit];
  OtdrPassFailTestParameters& l = control_.m_passFailLimits;
  l.LimitNonReflectiveEvents = static_cast<int32_t>(m_dNonReflLimit * 1000);
  // This limit is scaled by 100, whereas the other dB limits use 1000: 30 becomes 3000.
  l.LimitReflectiveEvents = static_cast<int32_t>(m_dReflLimit * 100);
  l.LimitConnectorLoss = static_cast<int32_t>(m_dConnectorLoss * 1000);
  l.LimitTotalLinkLoss = static_cast<int32_t>(m_dTotalLinkLoss * 1000);
  l.LimitAttenuation = static_cast<int32_t>(m_dAttenuation * perKm * 1000);
  l.LimitLinkLength = static_cast<int32_t>(m_dLinkLength * kToMm[unit]);
  l.LimitLinkDeviation = static_cast<int32_t>(m_dLinkTolerance * kToMm[unit]);
  l.FindNewEvents = static_cast<int16_t>(m_bNewEvents);
  l.UseEventMarks = static_cast<int16_t>(m_bEventMasking);
  l.SortFor = static_cast<int16_t>(m_nSortOrder);
}

// ---- files ---------------------------------------------------------------------------------

void CMeasurementSetupDlg::OnSave() {
  // The file dialog opens only after both checks have passed, so refused input is not written to a
  // file.
  if (DataExchange(true) && CollectValues()) {
    CopyToDocument(false);
    m_nMeasureMode = kNormalMode;
    FileDialogRequest request;
    request.save = true;
    request.title = LoadStr(120);
    request.initialName = "current.set";
    request.defaultExt = "set";
    request.filter = LoadStr(13);
    request.flags = OFN_OVERWRITEPROMPT;
    if (auto chosen = GetPrompts().FileDialog(request); chosen && !chosen->path.empty()) {
      if (OTDRSaveSettings(&control_.m_nextParams, &control_.m_passFailLimits, chosen->path.c_str()) != 0)
        iui::Message(317, MB_OK | MB_ICONEXCLAMATION, 200033);
      else
        m_strLastSaved = chosen->path;
    }
  }
  // Reached on each path, including a cancelled file dialog.
  WriteLimits();
}

void CMeasurementSetupDlg::OnRecall() {
  FileDialogRequest request;
  request.title = LoadStr(121);
  request.initialName = "current.set";
  request.defaultExt = "set";
  request.filter = LoadStr(13);
  request.flags = OFN_FILEMUSTEXIST;
  auto chosen = GetPrompts().FileDialog(request);
  if (!chosen || chosen->path.empty()) return;
  // The file is loaded into a copy, so a failed load leaves the document's parameters as they
  // were.
  OtdrParameters loaded = control_.m_nextParams;
  if (OTDRLoadSettings(&loaded, chosen->path.c_str()) != 0) {
    iui::Message(318, MB_OK | MB_ICONEXCLAMATION, 200034);
    return;
  }
  control_.m_nextParams = loaded;
  control_.m_nextParams.SampleDistance = control_.m_nextParams.SampleSpacing = 0;
  // Tells OnCancel to restore the snapshot, since the recalled file is about to replace the
  // dialog's values.
  m_bRecalled = 1;
  control_.LoadMeasurementParameters(false);
  FillControls();
}

// ---- the instrument ------------------------------------------------------------------------

bool CMeasurementSetupDlg::SendSettings() {
  AppServices* app = App();
  bool sent = false;
  if (app && app->m_bConnected) {
    // The document must be up to date before its views are refreshed and the upload starts; the
    // members alone reach neither.
    CopyToDocument(true);
    control_.Doc().UpdateAllViews(nullptr, kViewHintMeasurement, 0);
    sent = control_.UploadSettings(kAfterUploadMs);
    if (sent) {
      // The averaging time goes as a separate command after a successful upload, followed by its
      // own pause.
      g_otdrConnection.SetAveragingTime(m_nAverageTime);
      otdr::io::sleepMs(kAfterAveragingMs);
    }
  }
  WriteLimits();
  // Manual widths outside 10 to 10000 ns, such as 5 or 20000, are sent by a command of their own.
  if ((m_nPulseWidth < 10 || m_nPulseWidth > 10000) && !m_bAutoMeasurement)
    g_otdrConnection.SetPulseWidth(m_nPulseWidth);
  return sent;
}

// Renews the link flag before a remote action. On failure the buttons are set to match the lost
// link, and the caller must return before it locks anything.
bool CMeasurementSetupDlg::RunLinkCheck() {
  AppServices* app = App();
  const bool ok = app && CheckInstrumentLink();
  if (app) app->m_bLinkOk = ok;
  if (!ok) SetRemoteButtons();
  return ok;
}

void CMeasurementSetupDlg::OnStart() {
  if (!RunLinkCheck()) return;
  m_nMeasureMode = kNormalMode;
  // Checked before LockRemote, because a refusal puts the focus on the faulty edit, which must
  // still be enabled.
  if (!CollectValues() || !DataExchange(true)) return;
  m_nMeasureMode = kNormalMode;
  LockRemote();
  SendSettings();
  otdr::io::sleepMs(kBeforeStartMs);
  // The dialog closes before the progress display starts. EndDialog is called directly, so the
  // restore in OnCancel does not run and the sent values stay in the members.
  EndDialog(otdr::ui::IDCANCEL);
  control_.StartMeasurementProgress();
}

void CMeasurementSetupDlg::OnUseSettings() {
  // Lives until the function returns, so the wait cursor also covers the long pause.
  otdr::ui::WaitCursor wait;
  if (!RunLinkCheck()) return;
  if (!CollectValues() || !DataExchange(true)) return;
  m_nMeasureMode = kNormalMode;
  LockRemote();
  SendSettings();
  otdr::io::sleepMs(kAfterUseMs);
  SetRemoteButtons();
}

void CMeasurementSetupDlg::OnGetSettings() {
  if (!RunLinkCheck()) return;
  LockRemote();
  // The order matters: read the instrument, load the parameters, then show them. Typed values are
  // not collected first, as they are about to be replaced.
  control_.ReadInstrumentSettings();
  control_.LoadMeasurementParameters(false);
  FillControls();
  SetRemoteButtons();
}

void CMeasurementSetupDlg::OnRealTime() {
  if (!RunLinkCheck()) return;
  if (!CollectValues() || !DataExchange(true)) return;
  // Set before SendSettings, which passes the mode on through CopyToDocument. It stays in the
  // member until another handler sets the normal mode.
  m_nMeasureMode = kRealTimeMode;
  LockRemote();
  SendSettings();
  control_.StartMeasurement();
  CRealTimeViewDlg& view = RealTimeView();
  view.m_lStart = m_lStart;
  view.m_lStop = m_lStop;
  // Blocks until the view is closed, so the measurement runs exactly as long as the view is open
  // and is stopped straight after.
  view.DoModal();
  control_.StopMeasurement();
  SetRemoteButtons();
}

void CMeasurementSetupDlg::OnWavelengthChange() {
  const QString selected = SelectedText(DlgItem<QComboBox>(this, 1021));
  m_nWavelength = selected.isEmpty() ? 1310 : static_cast<uint16_t>(AToI(selected.toStdString()));
  // Takes over what is typed first, so a wavelength without a row in the table below keeps the
  // user's values when they are shown again.
  ReadScatterAndIndex();
  // Typical fibre values in the stored units: for 1550 nm, 51500 is a scatter of 51.5 and 147110
  // an index of 1.47110.
  struct Defaults {
    uint16_t nm;
    int32_t scatter, index;
  };
  for (const Defaults& d : {Defaults{850, 31000, 149600}, Defaults{1300, 41800, 149100},
                            Defaults{1310, 48500, 147180}, Defaults{1550, 51500, 147110},
                            Defaults{1625, 52300, 147110}, Defaults{1650, 52500, 147110}})
    if (d.nm == m_nWavelength) {
      m_lScatter = d.scatter;
      m_lRefrIndex = d.index;
    }
  FillPulseList(true);
  // When connected, the three values go to the document's next parameters at once, without waiting
  // for a send.
  if (AppServices* app = App(); app && app->m_bConnected) {
    control_.m_nextParams.RefrIndex = m_lRefrIndex;
    control_.m_nextParams.ScatterCoeff = m_lScatter;
    control_.m_nextParams.WaveLength = m_nWavelength;
  }
  ShowScatterAndIndex();
}

// ---- OK and Cancel -------------------------------------------------------------------------

void CMeasurementSetupDlg::OnOK() {
  if (!CollectValues()) return;
  // Real time may have left its own mode in the member, so it is set back before the dialog
  // closes.
  m_nMeasureMode = kNormalMode;
  iui::SetStatus("");
  // A refusal leaves the dialog open, with the faulty edit selected.
  if (!DataExchange(true)) return;
  EndDialog(otdr::ui::IDOK);
}

void CMeasurementSetupDlg::OnCancel() {
  // Closing moves the focus, and the field being left must not raise a message now. OnInitDialog
  // clears the flag at the next opening.
  m_bValidating = true;
  iui::SetStatus("");
  // Without a recall there is no restore, and the members keep what the checks have stored so far.
  if (m_bRecalled && snapshot_) {
    const Snapshot& s = *snapshot_;
    m_lReflThreshold = s.refl;
    m_lNonReflThreshold = s.nonRefl;
    m_lFCThreshold = s.fc;
    m_lEndThreshold = s.end;
    m_nPulseWidth = s.pulse;
    m_nWavelength = s.wavelength;
    m_lRefrIndex = s.index;
    m_lScatter = s.scatter;
    m_nAverageTime = s.averaging;
    m_nPoints = s.points;
    m_nMeasureMode = s.mode;
    m_cOptimization = s.optimisation;
    m_nPulseLower = s.lower;
    m_nPulseUpper = s.upper;
    m_lStart = s.start;
    m_lStop = s.stop;
    // Same order as in OnInitDialog; a swap would put one limit's value into another without any
    // error.
    double* limits[7] = {&m_dAttenuation, &m_dConnectorLoss, &m_dLinkTolerance, &m_dLinkLength,
                         &m_dNonReflLimit, &m_dReflLimit, &m_dTotalLinkLoss};
    for (int i = 0; i < 7; ++i) *limits[i] = s.limits[i];
    m_bEventMasking = s.masking;
    m_bNewEvents = s.newEvents;
    m_nSortOrder = s.sort;
  }
  EndDialog(otdr::ui::IDCANCEL);
}

}  // namespace kalviro
