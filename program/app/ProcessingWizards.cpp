/*
 * Runs two modeless wizards that collect a pair of traces, for a two-way average or for a
 * subtraction. The user makes a trace current in the main window and presses OK once for the first
 * trace and once more for the second; a null m_pFirstTrace marks the first step. The finished pair
 * goes into the shared Handover() object, and a command posted to the main window asks for the
 * result. The start functions register the wizard there, raise the open flag and mark the graph as
 * having an edit pending; closing undoes these three.
 */
#include "app/ProcessingWizards.h"

#include <QCheckBox>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

#include "processing/TwoWay.h"
#include "model/KLFile.h"
#include "model/Project.h"
#include "model/AppContext.h"
#include "model/LengthUnits.h"
#include "base/Profile.h"
#include "base/Prompts.h"
#include "base/StrUtil.h"
#include "base/StringTable.h"
#include "base/CommandIds.h"
#include "app/MainFrame.h"
#include "app/OtdrApp.h"
#include "app/OtdrDoc.h"
#include "viewbase/ViewHints.h"
#include "services/ProjectViewOps.h"
#include "viewbase/ViewBase.h"
#include "views/EvtabulaX.h"
#include "views/SweeplotX.h"
#include "views/ViewsShared.h"

namespace kalviro {
namespace {

// String table ids, used with LoadStr or MessageBoxId. The step texts come in pairs, one shown
// before the first OK and one after it.
enum : int {
  kNextText = 16, kFinishText = 17,
  kBatchSecondStep = 47, kBatchFirstStep = 48, kBatchNotLocationA = 49, kNoMatch = 51,
  kPairFirstStep = 374, kPairSecondStep = 375, kInvalidTrace = 376, kSameTrace = 377,
  kNoEvent = 378, kPairCaption = 381, kSubtractSecondStep = 385, kSubtractCaption = 387,
  kSubtractFirstStep = 388, kBatchCaption = 554, kSubtractFirstStart = 881,
  kSubtractSecondStart = 882,
};
// Serves both as the label's object name and as the textControlId given to the wizard, so the two
// must stay equal.
constexpr int kTextControlId = 1089;
// Event table entries of this type are refused by SelectedEvent as a point for averaging.
constexpr int16_t kLandmarkType = 3;
constexpr const char* kSubtractSection = "Subtract";
constexpr const char* kStartPosKey = "StartPosType";

// The pointer is never null, so the start functions write through it untested. Without an
// application object the flag in the handover data stands in.
int32_t* WizardOpenFlag() {
  COtdrApp* app = COtdrApp::Get();
  return app ? &app->m_bProcessingWizardOpen : &Handover().wizardOpen;
}

void SetEditPending(bool on) {
  if (CSweeplotX* plot = GraphPlotWindow()) plot->SetEditPending(on ? 1 : 0);
}

QString Text(int id) { return QString::fromStdString(LoadStr(id)); }

// The right edge one frame width inside the main window's, the top at its top, below the
// main tool bar when that is shown.
void PlaceBesideMainWindow(QWidget* w) {
  COtdrApp* app = COtdrApp::Get();
  MainWindow* main = app ? app->MainFrame() : nullptr;
  if (!main) return;
  const QRect frame = main->frameGeometry();
  const int border = w->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth);
  int top = frame.top();
  if (QToolBar* bar = main->ControlBar(cmd::kViewToolBar); bar && bar->isVisible())
    top += bar->height();
  // QRect::right() is left + width - 1, hence the + 1. With a main frame from 0 to 999, a border
  // of 4 and a dialog 300 wide, x is 999 - 4 - 300 + 1 = 696; the dialog covers 696 to 995 and
  // leaves 4 pixels free.
  w->move(frame.right() - border - w->frameGeometry().width() + 1, top);
}

// The command is posted, not called, so the wizard can finish its own handler and close before the
// result is worked out. Without a main frame nothing is posted.
void PostMain(uint32_t id) {
  COtdrApp* app = COtdrApp::Get();
  if (app && app->MainFrame())
    otdr::ui::PostMessage(app->MainFrame()->hwnd(), otdr::ui::WM_COMMAND, id, 0);
}

QPushButton* Button(QWidget* parent, const QString& text, int id) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(QString::number(id));
  // Qt would otherwise let Enter in an edit field press a push button of the dialog.
  b->setAutoDefault(false);
  return b;
}

} // namespace

// ---- two-way wizard -----------------------------------------------------------------------

CTwoWayWizardDlg::CTwoWayWizardDlg(bool batch) : m_bBatch(batch ? 1 : 0) {
  setObjectName(QStringLiteral("803"));
  setWindowTitle(QString::fromUtf8("Lote de médias bidirecionais"));
  setWindowFlag(Qt::Tool, true);
  auto* layout = new QVBoxLayout(this);
  textControl_ = new QLabel(this);
  textControl_->setObjectName(QString::number(kTextControlId));
  textControl_->setWordWrap(true);
  textControl_->setMinimumWidth(330);
  layout->addWidget(textControl_);

  // The heading, the list and its two buttons share one parent widget, so HideList can remove them
  // together.
  listPart_ = new QWidget(this);
  auto* listLayout = new QVBoxLayout(listPart_);
  listLayout->setContentsMargins(0, 0, 0, 0);
  heading_ = new QLabel(QString::fromUtf8("Selecione os comprimentos de onda a serem incluídos no processo "
                                          "de lote de médias bidirecionais:"),
                        listPart_);
  heading_->setWordWrap(true);
  listLayout->addWidget(heading_);
  list_ = new QListWidget(listPart_);
  list_->setObjectName(QStringLiteral("wavelengths"));
  list_->setFixedHeight(90);
  listLayout->addWidget(list_);
  auto* listButtons = new QHBoxLayout;
  all_ = Button(listPart_, QStringLiteral("Selecionar tudo"), 1151);
  none_ = Button(listPart_, QStringLiteral("Desmarcar tudo"), 1152);
  listButtons->addWidget(all_);
  listButtons->addWidget(none_);
  listButtons->addStretch();
  listLayout->addLayout(listButtons);
  layout->addWidget(listPart_);

  auto* fibreRow = new QHBoxLayout;
  fibreRow->addWidget(new QLabel(QString::fromUtf8("Último número fibra loc-A p/ processar"), this));
  lastFibre_ = new QLineEdit(this);
  lastFibre_->setObjectName(QStringLiteral("1150"));
  lastFibre_->setValidator(new QIntValidator(0, 9999, lastFibre_));
  lastFibre_->setMaximumWidth(60);
  fibreRow->addWidget(lastFibre_);
  fibreRow->addStretch();
  layout->addLayout(fibreRow);
  pulseWidth_ = new QCheckBox(QStringLiteral("Largura de pulso pode ser diferente"), this);
  layout->addWidget(pulseWidth_);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  // This one button carries both steps: it reads "next" until FinishFirst changes its text to
  // "finish".
  ok_ = Button(this, Text(kNextText), otdr::ui::IDOK);
  cancel_ = Button(this, QStringLiteral("Cancelar"), otdr::ui::IDCANCEL);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  layout->addLayout(buttons);
  connect(ok_, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { OnCancel(); });
  connect(all_, &QPushButton::clicked, this, [this] { SelectAll(true); });
  connect(none_, &QPushButton::clicked, this, [this] { SelectAll(false); });
  // Fires for each changed tick, also for those set by code; OnInitDialog blocks it while it fills
  // the list.
  connect(list_, &QListWidget::itemChanged, this, [this] { UpdateOk(); });
}

CTwoWayWizardDlg::~CTwoWayWizardDlg() {
  // A replaced wizard is deleted later, when the handover may already point to its successor; the
  // comparison keeps that entry intact.
  if (Handover().twoWayWizard == this) Handover().twoWayWizard = nullptr;
}

int CTwoWayWizardDlg::WavelengthCount() const { return list_->count(); }

// Returns 0 for an index outside the list. No row can hold 0, since OnInitDialog skips traces
// without a wavelength.
uint32_t CTwoWayWizardDlg::WavelengthAt(int index) const {
  QListWidgetItem* item = list_->item(index);
  return item ? item->data(Qt::UserRole).toUInt() : 0;
}

void CTwoWayWizardDlg::SetTicked(int index, bool on) {
  if (QListWidgetItem* item = list_->item(index)) item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

void CTwoWayWizardDlg::SelectAll(bool on) {
  for (int i = 0; i < list_->count(); ++i) SetTicked(i, on);
  // Ticks that change have already updated the button through itemChanged; this call covers a list
  // in which nothing changed.
  UpdateOk();
}

// At least one wavelength must be ticked. A batch wizard whose project yields no wavelengths
// therefore keeps OK disabled. The pair wizard does not call this on opening and leaves the button
// enabled.
void CTwoWayWizardDlg::UpdateOk() {
  bool any = false;
  for (int i = 0; i < list_->count(); ++i) any = any || list_->item(i)->checkState() == Qt::Checked;
  ok_->setEnabled(any);
}

void CTwoWayWizardDlg::HideList() {
  // isHidden tells of an explicit hide, so the test also works before the dialog is shown, when
  // isVisible would be false for every child.
  if (listPart_->isHidden()) return;
  listPart_->setEnabled(false);
  listPart_->hide();
  // The window loses the list part's height; OK and Cancel move up with the layout.
  layout()->activate();
  resize(width(), minimumSizeHint().height());
}

bool CTwoWayWizardDlg::OnInitDialog() {
  CModelessPromptDlg::OnInitDialog();
  ok_->setText(Text(kNextText));
  CProject* project = AppContext::Get().activeProject;
  if (m_bBatch) {
    // Stops itemChanged during the fill, which would run UpdateOk for half-built rows; it is
    // called once afterwards.
    const QSignalBlocker block(list_);
    std::vector<uint32_t> seen;
    if (project)
      for (CKLFile* f : project->files) {
        const uint32_t nm = f ? f->parameters.WaveLength : 0;
        // Lists each wavelength once, in the order of the project's files: traces at 1310, 1550,
        // 1310 and 0 give the two rows "1310nm" and "1550nm".
        if (nm == 0 || std::find(seen.begin(), seen.end(), nm) != seen.end()) continue;
        seen.push_back(nm);
        auto* item = new QListWidgetItem(QString::asprintf("%unm", nm), list_);
        // The number is kept beside the text so that WavelengthAt need not parse the row's label.
        item->setData(Qt::UserRole, nm);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
      }
    UpdateOk();
  } else {
    adjustSize();
    HideList();
  }
  // Proposes the project's fibre count as the last fibre, or 0 without a project.
  m_nLastFibre = project ? project->totalFibers : 0;
  lastFibre_->setText(QString::number(m_nLastFibre));
  pulseWidth_->setChecked(m_bPulseWidthMayDiffer != 0);
  adjustSize();
  PlaceBesideMainWindow(this);
  return true;
}

// Called on each OK, so changes made between the two steps count. An empty fibre field becomes 0,
// because toInt returns 0 for text that is not a number.
void CTwoWayWizardDlg::TakeValues() {
  m_nLastFibre = lastFibre_->text().toInt();
  m_bPulseWidthMayDiffer = pulseWidth_->isChecked() ? 1 : 0;
}

// Returns the selected table row, or -1 after showing a message. The selection must belong to the
// given trace, lie on row 1 or later, and name an entry that the library can read and that is not
// a landmark.
int16_t CTwoWayWizardDlg::SelectedEvent(CKLFile* trace) const {
  CEvtabulaX* table = EventTableWindow();
  int16_t tableTrace = -1, row = -1;
  if (table && table->GetSelectedItem(-1, &tableTrace, &row) >= 0 && row > 0 &&
      tableTrace == trace->eventTableIndex && trace->Handle()) {
    // Rows are numbered from 1 after the offset unless the table shows the entries before it;
    // the library's entries from 0.
    const bool showBefore = table->GetShowEventsBeforeHOffset() != 0;
    OtdrEventTableElement entry{};
    // Example with two entries before the offset: if the table leaves them out, row 1 is library
    // entry 1 - 1 + 2 = 2; if it shows them, row 1 is entry 0. The function still returns the row,
    // not this entry number.
    const int32_t element = row - 1 + (showBefore ? 0 : trace->eventsBeforeOffset);
    if (OTDRGetEventTableElement(trace->Handle(), &entry, static_cast<int16_t>(element)) >= 1 &&
        entry.Type != kLandmarkType)
      return row;
  }
  MessageBoxId(kNoEvent, MB_OK | MB_ICONEXCLAMATION, 200057);
  return -1;
}

// Stores the first half, switches the texts to the second step and then tries to bring up the
// matching trace from the other end. If there is no match, the user has to choose the second trace
// in the main window.
void CTwoWayWizardDlg::FinishFirst(CKLFile* trace, int16_t event) {
  m_pFirstTrace = trace;
  m_nFirstEvent = event;
  textControl_->setText(Text(m_bBatch ? kBatchSecondStep : kPairSecondStep));
  if (m_bBatch) {
    std::vector<uint32_t>& chosen = Handover().batchWavelengths;
    // The vector is shared and outlives the wizard, so choices from an earlier batch must go
    // first.
    chosen.clear();
    for (int i = 0; i < list_->count(); ++i)
      if (list_->item(i)->checkState() == Qt::Checked) chosen.push_back(WavelengthAt(i));
    HideList();
  }
  ok_->setText(Text(kFinishText));
  // The partner from location B: same fibre and wavelength, same pulse width unless the
  // project allows another.
  CProject* project = trace->owner;
  if (!project) return;
  for (CKLFile* f : project->files) {
    if (!f || f == trace || f->fibre != trace->fibre || f->location != project->locationBName) continue;
    if (f->parameters.WaveLength != trace->parameters.WaveLength) continue;
    if (!project->twoWayPulseWidthsMayDiffer && f->parameters.PulseWidth != trace->parameters.PulseWidth)
      continue;
    COtdrApp* app = COtdrApp::Get();
    ProjectViewOps* pv = app ? app->ProjectView() : nullptr;
    if (pv) pv->AddFileToViews(f, true, true, true);
    // OnOK takes the second trace from the current trace, so a partner found here can be accepted
    // with just another OK.
    if (app) app->SetCurrentTrace(f);
    if (CEvtabulaX* table = EventTableWindow()) {
      const int16_t index = static_cast<int16_t>(f->eventTableIndex);
      // Passes the item count as the row, which selects the last event. Seen from location B the
      // fibre runs the other way, so its last event corresponds to the first one from location A,
      // which StartTwoWayWizard selects.
      table->SetListItemSelected(index, table->GetNumberOfEventItems(index, 1), 1);
    }
    break;
  }
}

// Every refusal returns before any trace is stored, so the wizard stays on its step and the user
// can correct the choice and press OK again.
void CTwoWayWizardDlg::OnOK() {
  TakeValues();
  CKLFile* current = AppContext::Get().currentTrace;
  if (!m_pFirstTrace) {
    if (!current) {
      MessageBoxId(kInvalidTrace, MB_OK | MB_ICONEXCLAMATION, 200055);
      return;
    }
    // A batch has to start from a location A trace of a project; a single pair may start from any
    // current trace.
    if (m_bBatch && (!current->owner || current->location != current->owner->locationAName)) {
      MessageBoxId(kBatchNotLocationA, MB_OK | MB_ICONEXCLAMATION, 200007);
      return;
    }
    const int16_t event = SelectedEvent(current);
    if (event < 0) return;
    FinishFirst(current, event);
    return;
  }
  if (!current || current == m_pFirstTrace) {
    MessageBoxId(kSameTrace, MB_OK | MB_ICONEXCLAMATION, 200056);
    return;
  }
  const int16_t event = SelectedEvent(current);
  if (event < 0) return;
  const OtdrParameters& a = m_pFirstTrace->parameters;
  const OtdrParameters& b = current->parameters;
  // Checked here as well because the user may have chosen another trace than the proposed partner.
  // Wavelengths must be equal in every case; pulse widths of 100 and 300 pass only with the box
  // ticked.
  if (a.WaveLength != b.WaveLength || (a.PulseWidth != b.PulseWidth && !m_bPulseWidthMayDiffer)) {
    MessageBoxRequest r;
    r.stringId = kNoMatch;
    // The string's placeholders must keep this order: two pulse widths, two wavelengths, then two
    // trace names.
    r.text = Format(LoadStr(kNoMatch).c_str(), int(a.PulseWidth), int(b.PulseWidth), int(a.WaveLength),
                    int(b.WaveLength), TraceName(*m_pFirstTrace).c_str(), TraceName(*current).c_str());
    r.type = MB_OK | MB_ICONEXCLAMATION;
    r.helpId = 200009;
    GetPrompts().MessageBox(r);
    return;
  }
  m_pSecondTrace = current;
  m_nSecondEvent = event;
  // The handover has to be complete before the command is posted, since the command itself carries
  // nothing but its id.
  ProcessingHandover& out = Handover();
  out.pairFileA = m_pFirstTrace;
  out.pairFileB = m_pSecondTrace;
  out.pairEventA = m_nFirstEvent;
  out.pairEventB = m_nSecondEvent;
  // The options go to the project of the first trace, which need not be the active project. A
  // trace without a project leaves them unstored.
  if (CProject* project = m_pFirstTrace->owner) {
    project->twoWayBatchLastFibre = m_nLastFibre;
    project->twoWayPulseWidthsMayDiffer = m_bPulseWidthMayDiffer != 0;
  }
  PostMain(m_bBatch ? kCmdTwoWayBatchResult : kCmdTwoWayPairResult);
  Close(false);
}

void CTwoWayWizardDlg::OnCancel() { Close(true); }

// Shared end of OK and Cancel; only Cancel asks for the refresh of the views.
void CTwoWayWizardDlg::Close(bool refresh) {
  SetEditPending(false);
  // Null in a wizard that StartTwoWayWizard has replaced, so closing the old one cannot clear the
  // flag now held by the new one.
  if (openFlag) *openFlag = 0;
  if (Handover().twoWayWizard == this) Handover().twoWayWizard = nullptr;
  CloseWindow();
  if (refresh)
    if (COtdrApp* app = COtdrApp::Get()) app->UpdateAllViews(HINT_ALL);
}

// ---- subtraction wizard -------------------------------------------------------------------

CSubtractWizardDlg::CSubtractWizardDlg() {
  setObjectName(QStringLiteral("804"));
  setWindowTitle(QString::fromUtf8("Subtrair traços"));
  setWindowFlag(Qt::Tool, true);
  m_nStartPosType = Profile::App().GetInt(kSubtractSection, kStartPosKey, 0);
  auto* layout = new QVBoxLayout(this);
  textControl_ = new QLabel(this);
  textControl_->setObjectName(QString::number(kTextControlId));
  textControl_->setWordWrap(true);
  textControl_->setMinimumWidth(330);
  layout->addWidget(textControl_);
  step_ = new QLabel(this);
  step_->setObjectName(QStringLiteral("4475"));
  step_->setWordWrap(true);
  layout->addWidget(step_);
  auto* grid = new QGridLayout;
  const char* names[] = {"Início do traço", "Desvio horizontal", "Posição do marcador ativo", "Localização:"};
  // The loop index is the start position kind: it is the case number in StartPosition and the
  // value kept in the profile. Reordering the names would change the meaning of stored settings.
  for (int k = 0; k < 4; ++k) {
    auto* radio = new QRadioButton(QString::fromUtf8(names[k]), this);
    radio->setObjectName(QStringLiteral("kind%1").arg(k));
    kinds_.push_back(radio);
    grid->addWidget(radio, k, 0);
  }
  position_ = new QLineEdit(this);
  position_->setObjectName(QStringLiteral("4474"));
  position_->setMaximumWidth(90);
  unit_ = new QLabel(this);
  unit_->setObjectName(QStringLiteral("4476"));
  // Row 3 puts the field and its unit beside the fourth choice, the one that uses them.
  grid->addWidget(position_, 3, 1);
  grid->addWidget(unit_, 3, 2);
  layout->addLayout(grid);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  ok_ = Button(this, Text(kNextText), otdr::ui::IDOK);
  cancel_ = Button(this, QStringLiteral("Cancelar"), otdr::ui::IDCANCEL);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  layout->addLayout(buttons);
  connect(ok_, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { OnCancel(); });
}

CSubtractWizardDlg::~CSubtractWizardDlg() {
  if (Handover().subtractWizard == this) Handover().subtractWizard = nullptr;
}

// Gives null for a kind without a button, so callers must test the result.
QRadioButton* CSubtractWizardDlg::KindButton(int kind) const {
  return kind >= 0 && kind < int(kinds_.size()) ? kinds_[size_t(kind)] : nullptr;
}

bool CSubtractWizardDlg::OnInitDialog() {
  CModelessPromptDlg::OnInitDialog();
  const int16_t unit = DocUnit();
  int32_t marker = 0;
  if (CSweeplotX* plot = GraphPlotWindow()) marker = plot->GetMarkerPosition(plot->GetActiveMarker());
  // Fills the field with the active marker's position in the document's unit, or with 0 when no
  // graph is open.
  m_dPosition = LengthToUnitsIn(unit, marker);
  position_->setText(QString::asprintf("%.4f", m_dPosition));
  unit_->setText(QString::fromStdString(LengthUnitName(unit)));
  step_->setText(Text(kSubtractFirstStart));
  ok_->setText(Text(kNextText));
  // The kind comes from the profile and may lie outside 0 to 3; clamping ensures that one button
  // is checked.
  if (QRadioButton* r = KindButton(std::clamp(m_nStartPosType, 0, 3))) r->setChecked(true);
  adjustSize();
  PlaceBesideMainWindow(this);
  return true;
}

bool CSubtractWizardDlg::TakeValues() {
  for (int k = 0; k < int(kinds_.size()); ++k)
    if (kinds_[size_t(k)]->isChecked()) m_nStartPosType = k;
  bool ok = false;
  const double value = position_->text().trimmed().toDouble(&ok);
  if (!ok || value < 0.0 || value > 9999.9999) {
    // Only the typed position needs a valid number.
    if (m_nStartPosType != 3) return true;
    MessageBoxText("Digite um número entre 0.0 e 9999.9999.", std::string(), MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  m_dPosition = value;
  return true;
}

// Returns the position in the library's length units, the same as marker positions, whichever kind
// is chosen. Kind 0, the start of the trace, gives 0 through the default branch.
int32_t CSubtractWizardDlg::StartPosition(CKLFile* trace) const {
  switch (m_nStartPosType) {
    case 1:
      // The library's offset is preferred while the trace has a handle; otherwise the value stored
      // with the trace is used.
      return trace && trace->Handle() ? OTDRGetHorizontalOffset(trace->Handle())
                                      : (trace ? trace->horizontalOffset : 0);
    case 2:
      // Read at the moment of OK, so the user can move the marker between the steps and give each
      // trace its own position.
      if (CSweeplotX* plot = GraphPlotWindow()) return plot->GetMarkerPosition(plot->GetActiveMarker());
      return 0;
    case 3:
      return UnitsToLengthIn(DocUnit(), m_dPosition);
    default:
      return 0;
  }
}

void CSubtractWizardDlg::OnOK() {
  if (!TakeValues()) return;
  CKLFile* current = AppContext::Get().currentTrace;
  if (!m_pFirstTrace) {
    if (!current) {
      MessageBoxId(kInvalidTrace, MB_OK | MB_ICONEXCLAMATION, 200055);
      return;
    }
    m_pFirstTrace = current;
    // Worked out now rather than at the end, because the marker, the typed position and the chosen
    // kind may all change before the second OK.
    m_nFirstStart = StartPosition(current);
    textControl_->setText(Text(kSubtractSecondStep));
    step_->setText(Text(kSubtractSecondStart));
    ok_->setText(Text(kFinishText));
    return;
  }
  if (!current || current == m_pFirstTrace) {
    MessageBoxId(kSameTrace, MB_OK | MB_ICONEXCLAMATION, 200056);
    return;
  }
  m_pSecondTrace = current;
  m_nSecondStart = StartPosition(current);
  ProcessingHandover& out = Handover();
  out.pairFileA = m_pFirstTrace;
  out.pairFileB = m_pSecondTrace;
  out.subtractStartA = m_nFirstStart;
  out.subtractStartB = m_nSecondStart;
  // The kind is remembered only when the wizard is completed; cancelling leaves the stored one as
  // it was.
  Profile::App().WriteInt(kSubtractSection, kStartPosKey, m_nStartPosType);
  PostMain(kCmdSubtractResult);
  Close();
}

void CSubtractWizardDlg::OnCancel() {
  // Both buttons are disabled first so that neither can be pressed again while the window is
  // closing.
  cancel_->setEnabled(false);
  ok_->setEnabled(false);
  Close();
}

// Clears the shared state before the window goes, so that a new wizard can start at once.
void CSubtractWizardDlg::Close() {
  SetEditPending(false);
  if (openFlag) *openFlag = 0;
  if (Handover().subtractWizard == this) Handover().subtractWizard = nullptr;
  CloseWindow();
}

// ---- commands -----------------------------------------------------------------------------

CTwoWayWizardDlg* OpenTwoWayWizard() { return Handover().twoWayWizard; }
CSubtractWizardDlg* OpenSubtractWizard() { return Handover().subtractWizard; }

// Prepares the first step so that OK can often be pressed straight away: the event table comes
// forward, a location A trace is added to the views and its first event is selected.
void StartTwoWayWizard(bool batch) {
  COtdrApp* app = COtdrApp::Get();
  if (app && app->Doc()) app->Doc()->ActivateTableView(0);
  // The location-A trace with the lowest fibre number (the first on equal fibres).
  if (CProject* project = AppContext::Get().activeProject) {
    CKLFile* first = nullptr;
    for (CKLFile* f : project->files)
      if (f && f->location == project->locationAName && (!first || f->fibre < first->fibre)) first = f;
    ProjectViewOps* pv = app ? app->ProjectView() : nullptr;
    if (first && pv) {
      pv->AddFileToViews(first, true, true, true);
      if (CEvtabulaX* table = EventTableWindow())
        table->SetListItemSelected(static_cast<int16_t>(first->eventTableIndex), 1, 1);
    }
  }
  // A wizard still open is replaced.
  if (CTwoWayWizardDlg* old = Handover().twoWayWizard) {
    // The old wizard is detached before it is hidden: without its flag pointer it cannot reset the
    // flag raised for the new one. deleteLater leaves it alive until control is back in the event
    // loop, in case one of its handlers is still running.
    Handover().twoWayWizard = nullptr;
    old->openFlag = nullptr;
    old->hide();
    old->deleteLater();
  }
  int32_t* flag = WizardOpenFlag();
  *flag = 0;
  auto* wizard = new CTwoWayWizardDlg(batch);
  Handover().twoWayWizard = wizard;
  // Caption, texts and flag pointer are set before Create, so they are in place when the dialog
  // initialises.
  wizard->caption = LoadStr(batch ? kBatchCaption : kPairCaption);
  wizard->text = LoadStr(batch ? kBatchFirstStep : kPairFirstStep);
  wizard->textControlId = kTextControlId;
  wizard->openFlag = flag;
  *flag = 1;
  SetEditPending(true);
  if (!wizard->Create()) {
    wizard->reject();
    return;
  }
  wizard->show();
}

// Unlike the two-way wizard, this one does not replace an open wizard: while either kind is
// registered and the flag is set, the call does nothing.
void StartSubtractWizard() {
  int32_t* flag = WizardOpenFlag();
  // With no wizard registered a raised flag is a leftover and would block the command for good, so
  // it is reset first.
  if (!Handover().subtractWizard && !Handover().twoWayWizard) *flag = 0;
  if (*flag) return;
  auto* wizard = new CSubtractWizardDlg;
  Handover().subtractWizard = wizard;
  wizard->caption = LoadStr(kSubtractCaption);
  wizard->text = LoadStr(kSubtractFirstStep);
  wizard->textControlId = kTextControlId;
  wizard->openFlag = flag;
  *flag = 1;
  if (CSweeplotX* plot = GraphPlotWindow()) plot->ZoomOutFull();
  // Set just before Create; SetEditPending does nothing when no graph is open.
  SetEditPending(true);
  if (!wizard->Create()) {
    wizard->reject();
    return;
  }
  wizard->show();
}

} // namespace kalviro
