/*
 * Three dialogs edit values of a trace: the refractive index with the marker distance, the three
 * scan thresholds, and the scatter coefficient with the reflectance. Leaving an edit or pressing
 * Enter checks the text and rewrites it without closing, and only the buttons close a dialog with
 * a result. In the first and third dialogs the two values depend on each other, so a change to one
 * moves the other, and the text last written is compared with the edit to find which one the user
 * changed. Each dialog holds a flag during its check, because a message box takes the focus from
 * the edit and would start the check again.
 */
#include "editing/AdjustDialogs.h"

#include <QEvent>
#include <QKeyEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "model/KLFile.h"
#include "widgets/DialogUtil.h"
#include "model/AppContext.h"
#include "model/LengthUnits.h"
#include "base/Profile.h"
#include "base/Prompts.h"
#include "base/StrUtil.h"
#include "base/StringTable.h"
#include "views/EvtabulaX.h"
#include "views/SweeplotX.h"
#include "views/ViewsShared.h"

namespace kalviro {
namespace {

enum : int {
  kMsgBadIndex = 476, kMsgBadPosition = 477, kMsgDataLoss = 399,
  kMsgBadEnd = 712, kMsgBadNonReflective = 713, kMsgBadReflective = 714,
  kMsgTooLong = 61716,
};
constexpr int kMaxTextChars = 15;

CKLFile* CurrentFile() { return AppContext::Get().currentTrace; }

// The button has no parent yet; Qt gives it the dialog as parent when the button layout is added
// to the dialog's top layout. The same holds for the widgets AddEdit puts in a grid.
QPushButton* AddButton(QBoxLayout* layout, const QString& text, int id) {
  auto* b = Named(new QPushButton(text), id);
  // Enter belongs to the dialog (take and show the values), not to a button.
  b->setAutoDefault(false);
  b->setDefault(false);
  layout->addWidget(b);
  return b;
}

QLineEdit* AddEdit(QGridLayout* grid, int row, const QString& label, int id) {
  grid->addWidget(new QLabel(label), row, 0);
  auto* edit = Named(new QLineEdit, id);
  edit->setMaximumWidth(110);
  grid->addWidget(edit, row, 1);
  return edit;
}

std::string Text(const QLineEdit* e) { return S(e->text()); }

// Returns 0 when there is no plot, no current trace or no pointer for it, so callers test one
// value for all three cases.
OTDRHANDLE HandleOf(CSweeplotX* plot) {
  if (!plot) return 0;
  int32_t handle = 0;
  const int16_t index = plot->GetCurrentTraceIndex();
  if (index < 0 || plot->GetOndrixPointer(index, &handle) != 0) return 0;
  return static_cast<OTDRHANDLE>(handle);
}

// The clamp comes before the cast because converting a double outside the int32_t range is
// undefined. Without a trace, or when the library gives a negative index, the position is returned
// unsnapped.
int32_t SnapToSample(OTDRHANDLE h, double mm) {
  const auto pos = static_cast<int32_t>(std::clamp(mm, double{INT32_MIN}, double{INT32_MAX}));
  if (!h) return pos;
  const int32_t index = OTDRGetIndexFromPosition(h, pos);
  return index < 0 ? pos : OTDRGetPositionFromIndex(h, static_cast<uint32_t>(index));
}

// Rounds instead of truncating: 1.005 * 1000.0 is slightly below 1005 in a double, and a plain
// cast would give 1004.
int32_t Thousandths(double value) { return static_cast<int32_t>(std::llround(value * 1000.0)); }

} // namespace

// Qt reports the main key as Key_Return and the keypad key as Key_Enter, so both are tested.
bool IsEnterKey(const QKeyEvent* event) {
  return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

// A scroll bar used as a pair of step arrows: it rests at 1 in the range 0 to 2, so there is room
// for a step either way. onStep gets +1 or -1; page moves and dragging give 0 and only reset the
// bar.
QScrollBar* MakeStepBar(QWidget* owner, int id, std::function<void(int)> onStep) {
  auto* bar = Named(new QScrollBar(Qt::Horizontal, owner), id);
  bar->setRange(0, 2);
  bar->setValue(1);
  bar->setFixedWidth(48);
  QObject::connect(bar, &QAbstractSlider::actionTriggered, owner, [bar, onStep](int action) {
    const int delta = action == QAbstractSlider::SliderSingleStepAdd ? 1
                      : action == QAbstractSlider::SliderSingleStepSub ? -1 : 0;
    // When this signal arrives Qt has moved the slider position but not yet the value. Putting the
    // position back to 1 here keeps the bar centred for the next click.
    bar->setSliderPosition(1);
    if (delta != 0) onStep(delta);
  });
  return bar;
}

// ---- refractive index and distance ------------------------------------------------------------

CAdjustIndexDistDlg::CAdjustIndexDistDlg(QWidget* parent) : otdr::ui::Dialog(parent) {
  setWindowTitle(QStringLiteral("Ajustar Ind Refr./Dist."));
  auto* top = new QHBoxLayout(this);
  auto* grid = new QGridLayout;
  markerLabel = Named(new QLabel(QStringLiteral("Marcador:")), 1043);
  grid->addWidget(markerLabel, 0, 0);
  distanceEdit = Named(new QLineEdit, 1076);
  distanceEdit->setMaximumWidth(110);
  grid->addWidget(distanceEdit, 0, 1);
  grid->addWidget(MakeStepBar(this, 1099, [this](int d) { StepDistance(d); }), 0, 2);
  indexEdit = AddEdit(grid, 1, QString::fromUtf8("Índice de refração:"), 1077);
  grid->addWidget(MakeStepBar(this, 1098, [this](int d) { StepIndex(d); }), 1, 2);
  top->addLayout(grid, 1);
  auto* buttons = new QVBoxLayout;
  okButton = AddButton(buttons, QStringLiteral("OK"), kOkButton);
  QPushButton* cancel = AddButton(buttons, QStringLiteral("Cancelar"), 2);
  buttons->addStretch(1);
  top->addLayout(buttons);
  connect(okButton, &QPushButton::clicked, this, [this] { Apply(); });
  connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
  distanceEdit->installEventFilter(this);
  indexEdit->installEventFilter(this);
}

// The point from which distances scale with the index: the horizontal offset, or the start of the
// trace when the offset is 0.
double CAdjustIndexDistDlg::Origin() const { return m_dOffset != 0 ? m_dOffset : m_nStart; }

// Rounds to a thousandth of the display unit, the precision of the distance text. With a unit
// length of 1,000,000, the value 1,234,567 becomes 1.235 units and is returned as 1,235,000. A
// unit length that is not positive leaves the value as it is.
double CAdjustIndexDistDlg::RoundToUnit(double mm) const {
  return m_dUnitLength > 0 ? std::round(mm / m_dUnitLength * 1000.0) / 1000.0 * m_dUnitLength : mm;
}

// Index times distance from the origin is constant, so the index range 1.0 to 2.0 fixes how far
// the marker can go. With origin 0, index 1.5 and position 10000 the limits are 7500 and 15000.
// For a position before the offset the distance is negative, so the two limits change places.
void CAdjustIndexDistDlg::ComputeBounds() {
  const double o = Origin();
  const double m = m_dIndex * 0.00001;
  const double d = m_dPosition - o;
  const double half = o + m * 0.5 * d;  // the position at index 2.0
  const double full = o + m * d;        // the position at index 1.0
  if (m_dPosition >= m_dOffset) {
    m_dLower = half;
    m_dUpper = full;
  } else {
    m_dUpper = half;
    m_dLower = full;
    if (full + o <= 0) m_dLower = -o;
  }
  m_dUpper = std::min(m_dUpper, static_cast<double>(m_nStop));
  // Rounding can shift a limit by half a thousandth of a unit, so each one is then pulled in by a
  // whole thousandth and stays inside the computed range.
  m_dUpper = RoundToUnit(m_dUpper) - 0.001 * m_dUnitLength;
  m_dLower = RoundToUnit(m_dLower) + 0.001 * m_dUnitLength;
  if (m_dPosition < 0) m_dPosition = -m_dPosition;
}

// Solves the constant product for the position: with origin 0, going from index 1.5 to 1.6 moves
// 10000 to 9375. It reads the current m_dIndex and m_dPosition, so callers must store the new
// index only afterwards.
double CAdjustIndexDistDlg::PositionForIndex(double newIndex) const {
  if (newIndex == 0) return m_dPosition;
  const double o = Origin();
  const double p = RoundToUnit((m_dPosition - o) * (m_dIndex * 0.00001) / (newIndex * 0.00001) + o);
  // The limits can cross after being pulled in on a very short range, and std::clamp is undefined
  // when the low bound is above the high one, hence the min and max.
  return std::clamp(p, std::min(m_dLower, m_dUpper), std::max(m_dLower, m_dUpper));
}

// The inverse of PositionForIndex, with one branch for each side of the origin. A position at the
// origin or across it keeps the current index, which also avoids a division by zero.
double CAdjustIndexDistDlg::IndexForPosition(double position) const {
  const double o = Origin();
  const double n = std::clamp(m_dIndex * 0.00001, 1.0, 2.0);
  double result = n;
  if (position > o && m_dPosition >= o)
    result = (m_dPosition - o) * n / (position - o);
  else if (position < o && m_dPosition < o)
    result = (o - m_dPosition) * n / (o - position);
  // Written as a negation so that a NaN also falls back to the current index.
  if (!(result >= 1.0 && result <= 2.0)) result = n;
  return result * 100000.0;
}

void CAdjustIndexDistDlg::ReadTexts() {
  m_strDistance = Text(distanceEdit);
  m_strIndex = Text(indexEdit);
}

// Saves the written texts as the previous ones, so the next Check sees a change only when the user
// typed something. The members keep their full precision behind the rounded texts.
void CAdjustIndexDistDlg::WriteTexts() {
  m_strDistance = Format("%.3lf", (m_dPosition - m_dOffset) / m_dUnitLength);
  m_strIndex = Format("%.5lf", m_dIndex * 0.00001);
  distanceEdit->setText(Q(m_strDistance));
  indexEdit->setText(Q(m_strIndex));
  m_strPrevDistance = m_strDistance;
  m_strPrevIndex = m_strIndex;
}

bool CAdjustIndexDistDlg::OnInitDialog() {
  // The unit length is a divisor below and in WriteTexts, so it must be positive.
  if (m_dUnitLength <= 0) m_dUnitLength = 1;
  if (!m_strMarkerLabel.empty()) markerLabel->setText(Q(m_strMarkerLabel));
  distanceEdit->setText(Q(m_strDistance));
  indexEdit->setText(Q(m_strIndex));
  m_dIndex = AToF(m_strIndex) * 100000.0;
  CLengthUnits units;
  units.lengthUnit = DocUnit();
  m_dOffset = units.GetHorizontalOffset(-1);
  // The text is relative to the horizontal offset while m_dPosition includes it, so the offset has
  // to be known before this line, and both before ComputeBounds.
  m_dPosition = (AToF(m_strDistance) + m_dOffset / m_dUnitLength) * m_dUnitLength;
  m_dMarkerUnits = m_dPosition / m_dUnitLength;
  ComputeBounds();
  m_strPrevDistance = m_strDistance;
  m_strPrevIndex = m_strIndex;
  adjustSize();
  if (QWidget* p = parentWidget()) move(p->geometry().center() - rect().center());
  return true;
}

// Takes a changed text into the members and recomputes the other value. When both texts changed,
// the index wins and the typed distance is overwritten. A value out of range is replaced by the
// nearest limit and false is returned: typing 2.5 as index brings the message, then 2.00000 is
// shown. A nested call returns true without checking.
bool CAdjustIndexDistDlg::Check() {
  if (!m_bCheckGuard) return true;
  m_bCheckGuard = 0;
  ReadTexts();
  for (const std::string* t : {&m_strDistance, &m_strIndex})
    if (QString::fromStdString(*t).size() > kMaxTextChars && m_bMessages)
      MessageBoxText(Format(LoadStr(kMsgTooLong).c_str(), kMaxTextChars), std::string(), MB_OK | MB_ICONEXCLAMATION,
                     kMsgTooLong);
  bool ok = true;
  if (m_strIndex != m_strPrevIndex) {
    double v = AToF(m_strIndex);
    if (!(v >= 1.0 && v <= 2.0)) {
      if (m_bMessages) MessageBoxId(kMsgBadIndex, MB_OK | MB_ICONEXCLAMATION, 200075);
      v = v > 2.0 ? 2.0 : 1.0;
      ok = false;
    }
    const double newIndex = v * 100000.0;
    // The position is computed while m_dIndex still holds the old index. In the other order the
    // ratio would be 1 and the marker would not move.
    m_dPosition = PositionForIndex(newIndex);
    m_dIndex = newIndex;
    WriteTexts();
  } else if (m_strDistance != m_strPrevDistance) {
    double p = AToF(m_strDistance) * m_dUnitLength + m_dOffset;
    if (p < m_dLower || p > m_dUpper) {
      if (m_bMessages) MessageBoxId(kMsgBadPosition, MB_OK | MB_ICONEXCLAMATION, 200076);
      p = p < m_dLower ? m_dLower : m_dUpper;
      ok = false;
    }
    // IndexForPosition needs the old m_dPosition, so the new position is stored after it.
    m_dIndex = IndexForPosition(p);
    m_dPosition = p;
    WriteTexts();
  }
  m_dMarkerUnits = m_dPosition / m_dUnitLength;
  m_bCheckGuard = 1;
  return ok;
}

// A text typed but not yet checked is taken first, without messages, so the step starts from the
// typed value or its nearest limit. One step is a thousandth of the display unit.
void CAdjustIndexDistDlg::StepDistance(int delta) {
  m_bMessages = 0;
  Check();
  m_bMessages = 1;
  const double p = std::clamp(m_dPosition + delta * 0.001 * m_dUnitLength, std::min(m_dLower, m_dUpper),
                              std::max(m_dLower, m_dUpper));
  m_dIndex = IndexForPosition(p);
  m_dPosition = p;
  WriteTexts();
}

void CAdjustIndexDistDlg::StepIndex(int delta) {
  m_bMessages = 0;
  Check();
  m_bMessages = 1;
  // One step is 0.0001, which is 10 in the last two of the five decimals shown.
  const double v = std::clamp(m_dIndex * 0.00001 + delta * 0.0001, 1.0, 2.0);
  m_dPosition = PositionForIndex(v * 100000.0);
  m_dIndex = v * 100000.0;
  WriteTexts();
}

// A refused text brings the focus back with the corrected text selected. The event still goes on
// to the base class, so the edit handles its own loss of focus.
bool CAdjustIndexDistDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut && (watched == distanceEdit || watched == indexEdit) && m_bCheckGuard) {
    auto* edit = static_cast<QLineEdit*>(watched);
    if (!Check()) {
      edit->setFocus();
      edit->selectAll();
    }
  }
  return otdr::ui::Dialog::eventFilter(watched, event);
}

void CAdjustIndexDistDlg::keyPressEvent(QKeyEvent* event) {
  if (IsEnterKey(event)) {
    OnOK();
    return;
  }
  otdr::ui::Dialog::keyPressEvent(event);
}

// Enter ends up here: the values are taken and shown, but the dialog stays open and the trace is
// untouched until Apply.
void CAdjustIndexDistDlg::OnOK() { Check(); }

void CAdjustIndexDistDlg::Apply() {
  if (!Check()) return;
  CSweeplotX* plot = GraphPlotWindow();
  CEvtabulaX* table = EventTableWindow();
  CKLFile* file = CurrentFile();
  const OTDRHANDLE h = HandleOf(plot);
  // Nothing can be applied without the controls and the trace: nothing is reported as done.
  if (!plot || !table || !file || !h) {
    EndDialog(IDCANCEL);
    return;
  }
  OtdrParameters before{};
  OTDRGetParameters(h, &before);
  const double oldIndex = before.RefrIndex;
  // Read from the text rather than from m_dIndex, so the trace gets exactly the five decimals the
  // user sees.
  const auto newIndex = static_cast<int32_t>(std::llround(AToF(Text(indexEdit)) * 100000.0));
  const auto distance = static_cast<int32_t>(AToF(Text(distanceEdit)) * m_dUnitLength);
  int32_t position = distance;
  uint32_t points = static_cast<uint32_t>(std::max<int32_t>(OTDRGetNumberOfPoints(h), 0));
  // position goes in by address, and what it holds after the call is where the active marker is
  // moved at the end. The last argument is 0 on this first try; after -40 the user is asked, and a
  // yes repeats the call with 1.
  int16_t rc = OTDRAdjustRefractiveIndex(h, nullptr, newIndex, &position, &points, 0);
  if (rc == -40) {
    if (MessageBoxId(kMsgDataLoss, MB_YESNO | MB_ICONQUESTION) != IDYES) {
      // The trace's own index and the marker's place for it back; the dialog stays.
      m_dPosition = PositionForIndex(oldIndex);
      m_dIndex = oldIndex;
      WriteTexts();
      return;
    }
    // Both were passed by address to the first call, so they are set again before the second.
    position = distance;
    points = static_cast<uint32_t>(std::max<int32_t>(OTDRGetNumberOfPoints(h), 0));
    rc = OTDRAdjustRefractiveIndex(h, nullptr, newIndex, &position, &points, 1);
  }
  if (rc < 0) {
    EndDialog(IDCANCEL);
    return;
  }
  file->parameters.RefrIndex = newIndex;
  CSweeplotX* overviews[2] = {OverviewPlot(0), OverviewPlot(1)};
  for (CSweeplotX* overview : overviews) {
    const OTDRHANDLE oh = HandleOf(overview);
    // The trace shown there is rescaled once, also when it is the same as the main one.
    if (!oh || oh == h) continue;
    // A separate copy, so the call for an overview cannot alter the position found for the main
    // trace.
    int32_t scratch = distance;
    uint32_t n = static_cast<uint32_t>(std::max<int32_t>(OTDRGetNumberOfPoints(oh), 0));
    OTDRAdjustRefractiveIndex(oh, nullptr, newIndex, &scratch, &n, 1);
  }
  // The inactive marker keeps its place on the fibre: scaled from the trace's start.
  const int32_t active = plot->GetActiveMarker();
  const int32_t inactive = active ? 0 : 1;
  // Every distance of the trace, its start included, scaled by the ratio of the indexes.
  OtdrParameters after{};
  // Read again after the adjustment, because the inactive marker must be kept within the trace's
  // new start and stop.
  OTDRGetParameters(h, &after);
  m_dLower = after.StartValue;
  m_dUpper = after.StopValue;
  const double q = plot->GetMarkerPosition(inactive);
  // With the index going from 150000 to 160000, a marker at 16000 moves to 15000. q is a double,
  // so the product cannot overflow an integer.
  double moved = newIndex != 0 ? q * oldIndex / newIndex : q;
  moved = std::clamp(RoundToUnit(moved), static_cast<double>(after.StartValue), static_cast<double>(after.StopValue));
  plot->MoveMarker(inactive, SnapToSample(h, moved));
  table->Repaint(1);
  plot->Repaint();
  for (CSweeplotX* overview : overviews)
    if (overview) overview->Repaint();
  const int32_t target = SnapToSample(h, position);
  for (CSweeplotX* p : {plot, overviews[0], overviews[1]}) {
    if (!p) continue;
    p->SetMarkerType(active, 0);
    p->MoveMarker(active, target);
  }
  EndDialog(IDOK);
}

// ---- scan thresholds --------------------------------------------------------------------------

namespace {

// Range and texts of one threshold edit, in dB. A value of 0 means off and is accepted even where
// low is above 0, as for the reflective one.
struct ThresholdEdit {
  int id;
  double low, high;
  const char* format;
  const char* off;
  int message, help;
};
constexpr ThresholdEdit kReflective{1101, 14.0, 65.0, "%.01lf", "--.-", kMsgBadReflective, 200122};
constexpr ThresholdEdit kNonReflective{1109, 0.0, 5.0, "%.02lf", "-.--", kMsgBadNonReflective, 200121};
constexpr ThresholdEdit kEnd{1108, 0.0, 20.0, "%.02lf", "-.--", kMsgBadEnd, 200120};

// Only an exact 0 gives the off text; 0.004 would show as 0.00. Step therefore sets a value near 0
// to exactly 0.
std::string ThresholdText(const ThresholdEdit& e, double value) {
  return value == 0 ? e.off : Format(e.format, value);
}

// Instruments store thresholds the edits do not take (65.535 or 10 dB reflective): shown
// within the edit's range, so the dialog does not refuse a value nobody typed.
std::string InitialText(const ThresholdEdit& e, int32_t thousandths) {
  const double value = thousandths * 0.001;
  // 0 skips the clamp, which would otherwise turn a reflective threshold that is off into 14.0.
  return ThresholdText(e, value == 0 ? 0 : std::clamp(value, e.low, e.high));
}

} // namespace

CScanThresholdsDlg::CScanThresholdsDlg(QWidget* parent) : otdr::ui::Dialog(parent) {
  setWindowTitle(QStringLiteral("Limiares de exame"));
  auto* top = new QHBoxLayout(this);
  auto* grid = new QGridLayout;
  endEdit = AddEdit(grid, 0, QStringLiteral("Fim de fibra"), 1108);
  grid->addWidget(MakeStepBar(this, 1099, [this](int d) { Step(1099, d); }), 0, 2);
  nonReflectiveEdit = AddEdit(grid, 1, QString::fromUtf8("Não-reflexivo"), 1109);
  grid->addWidget(MakeStepBar(this, 1110, [this](int d) { Step(1110, d); }), 1, 2);
  reflectiveEdit = AddEdit(grid, 2, QStringLiteral("Reflexivo (-)"), 1101);
  grid->addWidget(MakeStepBar(this, 1107, [this](int d) { Step(1107, d); }), 2, 2);
  top->addLayout(grid, 1);
  auto* buttons = new QVBoxLayout;
  okButton = AddButton(buttons, QStringLiteral("OK"), 1);
  QPushButton* cancel = AddButton(buttons, QStringLiteral("Cancelar"), 2);
  scanButton = AddButton(buttons, QString::fromUtf8("&Examinar traço"), 3);
  buttons->addStretch(1);
  top->addLayout(buttons);
  connect(okButton, &QPushButton::clicked, this, [this] {
    TakeValues();
    CSweeplotX* plot = GraphPlotWindow();
    CEvtabulaX* table = EventTableWindow();
    if (plot && table) {
      // The current trace as the event table holds it (the plot's slot number is no index
      // into the table).
      const int16_t index = table->GetCurrentTraceIndex();
      int32_t fc = 0, refl = 0, nonRefl = 0, end = 0;
      // The dialog has no edit for fc, so it is read from the table and written back unchanged. If
      // the read fails the table is left alone, but the profile is still written and the dialog
      // ends with OK.
      if (index >= 0 && table->GetScanTraceThresholds(index, &fc, &refl, &nonRefl, &end) == 0)
        table->SetScanTraceThresholds(index, fc, m_nReflective, m_nNonReflective, m_nEnd);
    }
    WriteProfile();
    EndDialog(IDOK);
  });
  connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
  // Does not touch the table: the caller gets the thresholds from the members or the profile and
  // recognises the request by kScanResult.
  connect(scanButton, &QPushButton::clicked, this, [this] {
    TakeValues();
    WriteProfile();
    EndDialog(kScanResult);
  });
  for (QLineEdit* e : {endEdit, nonReflectiveEdit, reflectiveEdit}) e->installEventFilter(this);
}

bool CScanThresholdsDlg::OnInitDialog() {
  // Without this flag the values set by the caller are used. Profile values are thousandths of a
  // dB, so the defaults mean 50.0 reflective, non-reflective off and 3.00 for the end.
  if (m_bReadProfile) {
    const Profile& profile = Profile::App();
    m_nReflective = profile.GetInt(kSection, "Reflective", 50000);
    m_nNonReflective = profile.GetInt(kSection, "Non-Reflective", 0);
    m_nEnd = profile.GetInt(kSection, "End", 3000);
  }
  m_strReflective = InitialText(kReflective, m_nReflective);
  m_strNonReflective = InitialText(kNonReflective, m_nNonReflective);
  m_strEnd = InitialText(kEnd, m_nEnd);
  // The order end, non-reflective, reflective must match the arrays in TakeValues, which use the
  // same index for opened_ and openedText_.
  const int32_t values[3] = {m_nEnd, m_nNonReflective, m_nReflective};
  const ThresholdEdit* edits[3] = {&kEnd, &kNonReflective, &kReflective};
  for (int k = 0; k < 3; ++k) {
    opened_[k] = values[k];
    // A value shown within the edit's range is not the one stored: it counts as typed.
    openedText_[k] = InitialText(*edits[k], values[k]) == ThresholdText(*edits[k], values[k] * 0.001)
                         ? InitialText(*edits[k], values[k])
                         : std::string();
  }
  reflectiveEdit->setText(Q(m_strReflective));
  nonReflectiveEdit->setText(Q(m_strNonReflective));
  endEdit->setText(Q(m_strEnd));
  const QString title = m_nMode == 0 ? QStringLiteral("Scan all traces") : QStringLiteral("Scan current trace");
  setWindowTitle(title);
  scanButton->setText(title);
  return true;
}

// Accepts 0 or a value in range and rewrites it in the edit's format, so 3.456 for the end becomes
// 3.46. Outside the range the message is shown, the nearest limit is put in and the edit gets the
// focus back: 70 reflective becomes 65.0. An id that matches neither of the first two is treated
// as the end threshold.
bool CScanThresholdsDlg::CheckEdit(int id) {
  // The message takes the focus from the edit while its value is still the wrong one.
  if (checking_) return true;
  // Clears the flag when the function returns, and so after setFocus below: another edit that
  // loses the focus through that call is not checked in turn.
  struct Guard {
    bool& flag;
    explicit Guard(bool& f) : flag(f) { flag = true; }
    ~Guard() { flag = false; }
  } guard(checking_);
  const ThresholdEdit& e = id == kReflective.id ? kReflective : id == kNonReflective.id ? kNonReflective : kEnd;
  QLineEdit* edit = id == kReflective.id ? reflectiveEdit : id == kNonReflective.id ? nonReflectiveEdit : endEdit;
  double v = AToF(Text(edit));
  bool ok = true;
  const bool off = v == 0;
  if (!off && (v < e.low || v > e.high)) {
    MessageBoxId(e.message, MB_OK | MB_ICONEXCLAMATION, e.help);
    v = v < e.low ? e.low : e.high;
    ok = false;
  }
  edit->setText(Q(ThresholdText(e, v)));
  if (!ok) {
    edit->setFocus();
    edit->selectAll();
  }
  return ok;
}

// Stepping up from off jumps to the low limit, and stepping down from it switches off: reflective
// goes from off to 14.0, and from 14.0 through 13.9 back to off. The half-step margins keep
// floating-point error from switching off a value that sits exactly on the limit.
void CScanThresholdsDlg::Step(int barId, int delta) {
  auto step = [](QLineEdit* edit, const ThresholdEdit& e, double by, int delta) {
    double v = AToF(Text(edit));
    if (delta > 0)
      v = v == 0 && e.low > 0 ? e.low : std::min(v + by, e.high);
    else
      v -= by;
    v = std::round(v / by) * by;  // the texts hold whole steps
    if (v <= by / 2 || (e.low > 0 && v < e.low - by / 2)) v = 0;
    edit->setText(Q(ThresholdText(e, v)));
  };
  if (barId == 1107) step(reflectiveEdit, kReflective, 0.1, delta);
  else if (barId == 1110) step(nonReflectiveEdit, kNonReflective, 0.01, delta);
  else if (barId == 1099) step(endEdit, kEnd, 0.01, delta);
}

// The results of the checks are not needed, because a refused text has already been replaced by
// the nearest limit and that text is read below.
void CScanThresholdsDlg::TakeValues() {
  CheckEdit(kReflective.id);
  CheckEdit(kNonReflective.id);
  CheckEdit(kEnd.id);
  m_strReflective = Text(reflectiveEdit);
  m_strNonReflective = Text(nonReflectiveEdit);
  m_strEnd = Text(endEdit);
  const std::string* texts[3] = {&m_strEnd, &m_strNonReflective, &m_strReflective};
  int32_t* values[3] = {&m_nEnd, &m_nNonReflective, &m_nReflective};
  // An untouched text gives back the stored value, not the rounded one: 3004 shows as 3.00 and
  // stays 3004. A stored 65535 reflective was shown as 65.0, so its openedText_ is empty and 65000
  // is taken.
  for (int k = 0; k < 3; ++k)
    *values[k] = !openedText_[k].empty() && *texts[k] == openedText_[k] ? opened_[k] : Thousandths(AToF(*texts[k]));
}

void CScanThresholdsDlg::WriteProfile() const {
  Profile& profile = Profile::App();
  profile.WriteInt(kSection, "Reflective", m_nReflective);
  profile.WriteInt(kSection, "Non-Reflective", m_nNonReflective);
  profile.WriteInt(kSection, "End", m_nEnd);
}

void CScanThresholdsDlg::keyPressEvent(QKeyEvent* event) {
  if (IsEnterKey(event)) {
    OnOK();
    return;
  }
  otdr::ui::Dialog::keyPressEvent(event);
}

void CScanThresholdsDlg::OnOK() {
  for (int id : {kEnd.id, kNonReflective.id, kReflective.id}) CheckEdit(id);
}

// Unlike in the index dialog the result is ignored, since CheckEdit itself returns the focus to
// the edit.
bool CScanThresholdsDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut) {
    if (watched == reflectiveEdit) CheckEdit(kReflective.id);
    else if (watched == nonReflectiveEdit) CheckEdit(kNonReflective.id);
    else if (watched == endEdit) CheckEdit(kEnd.id);
  }
  return otdr::ui::Dialog::eventFilter(watched, event);
}

// ---- scatter coefficient and reflectance ------------------------------------------------------

CAdjustScatterReflDlg::CAdjustScatterReflDlg(QWidget* parent) : otdr::ui::Dialog(parent) {
  setWindowTitle(QStringLiteral("Ajustar coef. esp./refl."));
  auto* top = new QHBoxLayout(this);
  auto* grid = new QGridLayout;
  scatterEdit = AddEdit(grid, 0, QStringLiteral("Coef. de espalhamento (-dB):"), 1100);
  grid->addWidget(MakeStepBar(this, 1098, [this](int d) { StepScatter(d); }), 0, 2);
  reflectanceEdit = AddEdit(grid, 1, QString::fromUtf8("Reflectância (-dB):"), 1101);
  grid->addWidget(MakeStepBar(this, 1099, [this](int d) { StepReflectance(d); }), 1, 2);
  top->addLayout(grid, 1);
  auto* buttons = new QVBoxLayout;
  okButton = AddButton(buttons, QStringLiteral("OK"), kOkButton);
  QPushButton* cancel = AddButton(buttons, QStringLiteral("Cancelar"), 2);
  buttons->addStretch(1);
  top->addLayout(buttons);
  connect(okButton, &QPushButton::clicked, this, [this] { Apply(); });
  connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
  // Qt emits editingFinished on Enter as well as on loss of focus, so no event filter is needed
  // here.
  for (QLineEdit* e : {scatterEdit, reflectanceEdit})
    connect(e, &QLineEdit::editingFinished, this, [this] { TakeEdits(); });
}

bool CAdjustScatterReflDlg::OnInitDialog() {
  // A trace may carry values outside what the dialog takes (another maker's reflectance below
  // -65 dB): it opens with the nearest ones it can take, so every edit is possible.
  const double s = std::clamp(AToF(m_strScatter), m_dScatterLower, m_dScatterUpper);
  const double r = std::clamp(AToF(m_strReflectance), m_dReflLower, m_dReflUpper);
  m_dScatter = m_dCurrentScatter = s;
  m_dReflectance = r;
  // Narrowed so that both values can move by the same amount.
  if (65.0 - r + s > 60.0) m_dReflUpper = r + (60.0 - s);
  if (s - r < 20.0) m_dReflLower = r - (s - 20.0);
  if (60.0 - s + r > 65.0) m_dScatterUpper = s + (65.0 - r);
  if (r - (s - 20.0) < 0) m_dScatterLower = s - r;
  WriteTexts();
  adjustSize();
  if (QWidget* p = parentWidget()) move(p->geometry().center() - rect().center());
  return true;
}

// The strings stored here are what TakeEdits later compares with the edits to tell which one was
// changed.
void CAdjustScatterReflDlg::WriteTexts() {
  m_strReflectance = Format("%.02lf", m_dReflectance);
  m_strScatter = Format("%.01lf", m_dScatter);
  QSignalBlocker a(scatterEdit), b(reflectanceEdit);
  reflectanceEdit->setText(Q(m_strReflectance));
  scatterEdit->setText(Q(m_strScatter));
}

// The other value moves by the distance left after clamping, not by the one asked for, so their
// difference stays the same. From reflectance 40 and scatter 50, a move of 15 stops at reflectance
// 50 and takes the scatter to 60. Only one delta is used, and the reflectance comes first.
void CAdjustScatterReflDlg::MoveBoth(double reflDelta, double scatterDelta) {
  if (reflDelta != 0) {
    const double r = std::clamp(m_dReflectance + reflDelta, m_dReflLower, m_dReflUpper);
    const double moved = r - m_dReflectance;
    m_dReflectance = r;
    m_dScatter = std::clamp(m_dScatter + moved, m_dScatterLower, m_dScatterUpper);
  } else if (scatterDelta != 0) {
    const double s = std::clamp(m_dScatter + scatterDelta, m_dScatterLower, m_dScatterUpper);
    const double moved = s - m_dScatter;
    m_dScatter = s;
    m_dReflectance = std::clamp(m_dReflectance + moved, m_dReflLower, m_dReflUpper);
  }
  WriteTexts();
}

bool CAdjustScatterReflDlg::TakeEdits() {
  // A refusal's message takes the focus from the edit, which finishes its editing again.
  if (taking_) return false;
  taking_ = true;
  double s = 0, r = 0;
  // The second edit is not examined when the first is refused. These are the full ranges; a value
  // that passes here but lies beyond the narrowed limits is cut back by MoveBoth without a
  // message.
  const bool valid = ExchangeDouble(scatterEdit, 20.0, 60.0, &s) && ExchangeDouble(reflectanceEdit, 0.0, 65.0, &r);
  taking_ = false;
  if (!valid) return false;
  // The shown texts are what the values were: a changed text is a move.
  if (S(reflectanceEdit->text()) != m_strReflectance && r != AToF(m_strReflectance))
    MoveBoth(r - m_dReflectance, 0);
  else if (S(scatterEdit->text()) != m_strScatter && s != AToF(m_strScatter))
    MoveBoth(0, s - m_dScatter);
  else
    WriteTexts();
  return true;
}

// The step sizes equal the last decimal shown, two places for the reflectance and one for the
// scatter.
void CAdjustScatterReflDlg::StepReflectance(int delta) { MoveBoth(delta * 0.01, 0); }
void CAdjustScatterReflDlg::StepScatter(int delta) { MoveBoth(0, delta * 0.1); }

void CAdjustScatterReflDlg::keyPressEvent(QKeyEvent* event) {
  if (IsEnterKey(event)) {
    OnOK();
    return;
  }
  otdr::ui::Dialog::keyPressEvent(event);
}

void CAdjustScatterReflDlg::OnOK() { TakeEdits(); }

void CAdjustScatterReflDlg::Apply() {
  if (!TakeEdits()) return;
  if (CSweeplotX* plot = GraphPlotWindow()) {
    const int16_t index = plot->GetCurrentTraceIndex();
    int32_t start = 0, stop = 0, refr = 0, scatter = 0;
    int16_t samples = 0, pulse = 0, wave = 0, optimisation = 0;
    // The setter takes the whole set of parameters, so all are read first and only the scatter
    // coefficient is replaced.
    if (plot->GetTraceParameterData(index, &start, &stop, &refr, &scatter, &samples, &pulse, &wave, &optimisation)) {
      scatter = Thousandths(m_dScatter);  // the shown tenths, not 50299 for 50.3
      plot->SetTraceParameterData(index, start, stop, refr, scatter, samples, pulse, wave, optimisation);
      if (CKLFile* file = CurrentFile()) file->parameters.ScatterCoeff = scatter;
      if (CEvtabulaX* table = EventTableWindow()) {
        // The scan comes after the new coefficient has been set on the plot's trace, and the
        // repaint after the scan, so the table shows the events found by it.
        table->ScanTrace(table->GetCurrentTraceIndex(), 0);
        table->Repaint(1);
      }
    }
  }
  EndDialog(IDOK);
}

} // namespace kalviro
