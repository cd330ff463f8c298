/*
 * Runs the prompts that ask for a reference text, a new event's position or a splice box name, and
 * the one that guides an event edit. The modal ones keep their values in members that the caller
 * reads after OK. The event step prompt is modeless: it stays open while the user moves markers on
 * the plot, reads them on each OK and finally adds or replaces the event, then reloads the file's
 * events and the views. Splice box names go through the trace library, for one event or a location
 * of a trace group, and the event lists are read again afterwards.
 */
#include "editing/EventPrompts.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

#include "model/KLFile.h"
#include "model/Project.h"
#include "widgets/DialogUtil.h"
#include "model/AppContext.h"
#include "base/Cp1252.h"
#include "model/LengthUnits.h"
#include "base/Profile.h"
#include "base/Prompts.h"
#include "base/StrUtil.h"
#include "base/StringTable.h"
#include "services/MainWindow.h"
#include "services/AppServices.h"
#include "services/DocumentState.h"
#include "viewbase/ViewHints.h"
#include "views/EvtabulaX.h"
#include "views/SweeplotX.h"
#include "views/ViewsShared.h"
#include "views/grids/EventLocationGroup.h"
#include "views/grids/TraceGroup.h"

namespace kalviro {
namespace {

enum : int {
  kStrNext = 16, kStrFinish = 17, kStrReflective = 139, kStrNonReflective = 140,
  kStrSpliceSteps = 361, kStrNewPosition = 750, kStrDefaultBox = 779, kStrTooLong = 61716,
  kStrEventsFull = 63610, kScanAllCommand = 33194,
};

// Set to 1 when the eventStep hook opens the prompt and lent to the dialog as openFlag. The hook
// reuses an open prompt only if this flag and g_eventStep are both set, because the pointer alone
// remains until the destructor runs.
int32_t g_eventStepOpen = 0;
CEventStepDlg* g_eventStep = nullptr;

CKLFile* CurrentFile() { return AppContext::Get().currentTrace; }

QPushButton* AddButton(QBoxLayout* layout, const QString& text, int id) {
  auto* b = Named(new QPushButton(text), id);
  layout->addWidget(b);
  return b;
}

// Box name "name n" as the trace library stores it (Windows-1252, cut there at 24 bytes).
std::string BoxName(const std::string& name, int number) {
  return Utf8ToCp1252(Format("%s %d", name.c_str(), number));
}

bool SetBox(CKLFile* file, const CEvent* event, const std::string& cp1252) {
  // Event numbers start at 1 and the library's index at 0, so event 5 is written as index 4.
  // Entries numbered below 1, such as landmarks, are refused. True means that the library accepted
  // the name.
  if (!file || !file->Handle() || !event || event->eventNumber < 1) return false;
  return OTDRSetEventSpliceBox(file->Handle(), static_cast<int16_t>(event->eventNumber - 1),
                               cp1252.c_str()) >= 0;
}

// After a splice-box change: the events of the file again, the plot's event bar, all views.
void AfterBoxChange() {
  if (CSweeplotX* plot = GraphPlotWindow()) plot->ReloadEventBarItems();
  UpdateAll(HINT_ALL);
}

} // namespace

// ---- reference text ---------------------------------------------------------------------------

CReferenceTextDlg::CReferenceTextDlg(QWidget* parent) : otdr::ui::Dialog(parent) {
  setWindowTitle(QString::fromUtf8("Informe o texto de referência"));
  auto* top = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  left->addWidget(promptText = Named(new QLabel, 4219));
  left->addWidget(referenceEdit = Named(new QLineEdit, 2024));
  referenceEdit->setMinimumWidth(referenceEdit->fontMetrics().horizontalAdvance(QString(40, 'x')));
  left->addStretch(1);
  top->addLayout(left, 1);
  auto* buttons = new QVBoxLayout;
  QPushButton* ok = AddButton(buttons, QStringLiteral("OK"), 1);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(AddButton(buttons, QStringLiteral("Cancelar"), 2), &QPushButton::clicked, this,
          [this] { OnCancel(); });
  buttons->addStretch(1);
  top->addLayout(buttons);
}

bool CReferenceTextDlg::OnInitDialog() {
  // A starting text is shown whole, so that a too long one is refused rather than cut.
  referenceEdit->setText(Q(m_strReference));
  // QLineEdit cuts its content when the maximum falls below the current length, so the limit is
  // the larger of the two. OnOK still holds the text to kMaxText.
  referenceEdit->setMaxLength(std::max<int>(kMaxText, static_cast<int>(referenceEdit->text().size())));
  promptText->setVisible(!m_strPrompt.empty());
  if (!m_strPrompt.empty()) promptText->setText(Q(m_strPrompt));
  adjustSize();
  if (QWidget* p = parentWidget()) move(p->geometry().center() - rect().center());
  referenceEdit->setFocus();
  referenceEdit->selectAll();
  return true;
}

void CReferenceTextDlg::OnOK() {
  const QString text = referenceEdit->text();
  if (text.size() > kMaxText) {
    MessageBoxText(Format(LoadStr(kStrTooLong).c_str(), kMaxText), std::string(), MB_OK | MB_ICONEXCLAMATION);
    referenceEdit->setFocus();
    referenceEdit->selectAll();
    return;
  }
  m_strReference = S(text);
  EndDialog(IDOK);
}

// ---- new event position -----------------------------------------------------------------------

CNewEventPosDlg::CNewEventPosDlg(QWidget* parent) : otdr::ui::Dialog(parent) {
  setWindowTitle(QString::fromUtf8("Adicionar novo evento"));
  auto* top = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  left->addWidget(positionLabel = Named(new QLabel, 4224));
  left->addWidget(positionEdit = Named(new QLineEdit, 4366));
  left->addStretch(1);
  top->addLayout(left, 1);
  auto* buttons = new QVBoxLayout;
  QPushButton* ok = AddButton(buttons, QStringLiteral("OK"), 1);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(AddButton(buttons, QStringLiteral("Cancelar"), 2), &QPushButton::clicked, this,
          [this] { OnCancel(); });
  buttons->addStretch(1);
  top->addLayout(buttons);
}

bool CNewEventPosDlg::OnInitDialog() {
  positionLabel->setText(Q(Format(LoadStr(kStrNewPosition).c_str(), GetLengthUnitName().c_str())));
  if (CSweeplotX* plot = GraphPlotWindow()) {
    const int32_t h = plot->GetHorizontalOffset(plot->GetCurrentTraceIndex());
    // The edit shows the active marker's distance from the horizontal offset: a marker at 5,000 mm
    // and an offset of 1,000 mm give 4,000 mm, converted to the display unit. NewEventAtPosition
    // adds the offset again. Subtracting in 64 bits keeps a negative offset from overflowing.
    const int64_t mm = int64_t{plot->GetMarkerPosition(plot->GetActiveMarker())} - h;
    m_dPosition = LengthToUnitsExact(static_cast<double>(mm));
  }
  positionEdit->setText(Q(Format("%.4f", m_dPosition)));
  if (m_bNonReflective)
    setWindowTitle(Q(LoadStr(kStrNonReflective)));
  else if (m_bReflective)
    setWindowTitle(Q(LoadStr(kStrReflective)));
  positionEdit->setFocus();
  positionEdit->selectAll();
  return true;
}

void CNewEventPosDlg::OnOK() {
  double value = 0;
  // m_dPosition is written only after the text has been accepted; otherwise the dialog stays open
  // with the old value.
  if (!ExchangeDouble(positionEdit, 1, 0, &value)) return;
  m_dPosition = value;
  EndDialog(IDOK);
}

// ---- event step -------------------------------------------------------------------------------

CEventStepDlg::CEventStepDlg(QWidget* parent) : CModelessPromptDlg(parent) {
  std::fill(std::begin(m_element.ReflectanceMarkers), std::end(m_element.ReflectanceMarkers), -1);
  std::fill(std::begin(m_element.SpliceMarkers), std::end(m_element.SpliceMarkers), -1);
  m_element.CumulativeLoss = 0;
  m_element.InsertionLoss = 0;
  setWindowFlag(Qt::Tool);
  auto* top = new QHBoxLayout(this);
  textControl_ = Named(new QLabel, 1089);
  textControl_->setWordWrap(true);
  textControl_->setMinimumWidth(220);
  top->addWidget(textControl_, 1);
  textControlId = 1089;
  auto* buttons = new QVBoxLayout;
  okButton = AddButton(buttons, Q(LoadStr(kStrNext)), 1);
  cancelButton = AddButton(buttons, QStringLiteral("Cancelar"), 2);
  buttons->addStretch(1);
  top->addLayout(buttons);
  connect(okButton, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancelButton, &QPushButton::clicked, this, [this] { OnCancel(); });
  g_eventStep = this;
}

CEventStepDlg::~CEventStepDlg() {
  // Cleared only by the registered instance: a newer prompt may have taken the place before an
  // older one is destroyed.
  if (g_eventStep == this) g_eventStep = nullptr;
}

CEventStepDlg* CEventStepDlg::Current() { return g_eventStep; }

// Called before the prompt is created and again when an edit is requested while it is open. A null
// element keeps the stored one. A negative replacedIndex means that no event is deleted, stepKind
// 4 makes the event a fibre end, and previousJump is the jump mode to give back when the edit
// ends.
void CEventStepDlg::SetStepContext(const OtdrEventTableElement* element, int16_t replacedIndex,
                                   int16_t stepKind, int32_t previousJump, int32_t value) {
  if (element) m_element = *element;
  m_nReplacedIndex = replacedIndex;
  m_nStepKind = stepKind;
  m_nPreviousJump = previousJump;
  m_nValue = value;
}

bool CEventStepDlg::OnInitDialog() {
  CModelessPromptDlg::OnInitDialog();
  adjustSize();
  // At the right edge of the main window, below the tool bar while it shows.
  if (AppServices* app = App(); app && app->m_pMainWnd) {
    MainWindow* main = app->m_pMainWnd;
    const QRect frame = main->geometry();
    int top = frame.top();
    if (QToolBar* bar = main->MainToolBar(); bar && bar->isVisible())
      top = bar->mapToGlobal(QPoint(0, bar->height())).y();
    move(frame.right() - frameGeometry().width(), top);
  }
  // Pairs with SetEditPending(0), which ApplyEvent calls on each of its paths and OnCancel calls
  // too; a new way out must do the same, or the plot keeps the edit pending.
  if (CSweeplotX* plot = GraphPlotWindow()) plot->SetEditPending(1);
  if (DocumentState* doc = Doc()) doc->m_bCoupledMarkers = false;
  okButton->setText(Q(LoadStr(m_nStepKind == 2 ? kStrFinish : kStrNext)));
  if (AppServices* app = App()) otdr::ui::PostMessage(app->m_hGraphPlotPage, WM_ACTIVATE_PLOT, 1, 0);
  return true;
}

// An edit takes one or two presses. With a splice marker active, the first press reads the four
// splice positions and applies the event. With a reflectance marker it reads the three reflectance
// positions, turns the marker into type 2 and returns; the next press then finds a splice marker,
// and the stored reflectance values go into ApplyEvent together with the new splice ones.
void CEventStepDlg::OnOK() {
  CSweeplotX* plot = GraphPlotWindow();
  CEvtabulaX* table = EventTableWindow();
  if (!plot || !table) return;
  const int32_t active = plot->GetActiveMarker();
  m_element.Position = plot->GetMarkerPosition(active);
  int32_t* r = m_element.ReflectanceMarkers;
  int32_t* s = m_element.SpliceMarkers;
  const bool reflex = plot->IsMarkerReflex(active) != 0;
  if (plot->IsMarkerSplice(active)) plot->GetMarkerSplices(active, &s[0], &s[1], &s[2], &s[3]);
  if (reflex) plot->GetMarkerReflexes(active, &r[0], &r[1], &r[2]);
  if (reflex) {
    // First of two steps: only the sub-markers may move; the splice markers come next.
    plot->DisableMarkerMove(1, 1);
    plot->DisableMarkerMove(0, 1);
    // With no splice positions stored yet, the first two start at the event itself; zeros would
    // put them at the start of the trace.
    if (s[0] == 0 && s[1] == 0) s[0] = s[1] = m_element.Position;
    plot->SetMarker(active, 2, m_element.Position, r[0], r[1], r[2], s[0], s[1], s[2], s[3]);
    plot->Repaint();
    okButton->setText(Q(LoadStr(kStrFinish)));
    if (textControl_) textControl_->setText(Q(LoadStr(kStrSpliceSteps)));
    return;
  }
  ApplyEvent();
  CloseWindow();
}

// OnOK has checked that plot and table exist, and this method relies on it. It returns early when
// the table is full or the file has no handle, and OnOK closes the prompt in these cases as well.
void CEventStepDlg::ApplyEvent() {
  CSweeplotX* plot = GraphPlotWindow();
  CEvtabulaX* table = EventTableWindow();
  plot->DisableMarkerMove(1, 0);
  plot->DisableMarkerMove(0, 0);
  const int16_t ti = table->GetCurrentTraceIndex();
  // The replaced event is deleted before the new one is added, which frees its entry in the table.
  // The index is translated first because DeleteEvent works on a position; a negative position
  // means there is nothing to delete.
  if (m_nReplacedIndex >= 0) {
    const int32_t old = table->GetEventPosition(ti, m_nReplacedIndex);
    if (old >= 0) table->DeleteEvent(ti, old);
  }
  if (m_nStepKind == 4) m_element.Type = OTDR_TYPE_FIBER_END;
  const int32_t* r = m_element.ReflectanceMarkers;
  const int32_t* s = m_element.SpliceMarkers;
  const int32_t position = m_element.Position;
  const int16_t added = table->AddEvent(ti, position, m_element.Type, r[0], r[1], r[2], s[0], s[1], s[2], s[3]);
  if (added == OTDR_ERR_EVENTS_FULL) {
    plot->SetEditPending(0);
    MessageBoxText(LoadStr(kStrEventsFull), std::string(), MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  CKLFile* file = CurrentFile();
  if (!file || !file->Handle()) {
    plot->SetEditPending(0);
    return;
  }
  OTDRSetEventFlag(file->Handle(), &file->eventTable, position, 2);
  table->Repaint(1);
  plot->ReloadEventBarItems();
  plot->Repaint();
  plot->SetMarker(plot->GetActiveMarker(), m_element.Type, position, r[0], r[1], r[2], s[0], s[1], s[2], s[3]);
  plot->SetEditPending(0);
  AppServices* app = App();
  // The library recalculates the auxiliary markers, then the event table; only after both does
  // LoadEvents read the events into the file object, which would otherwise hold outdated values.
  // 20 and 17.5 are used when there is no application object.
  OTDRRecalculateAuxMarkers(file->Handle(), app ? app->m_nAuxMinSpacing : 20,
                            app ? app->m_dAuxSlopeDiff : 17.5, 0);
  OTDRRecalculateEventTable(file->Handle(), nullptr);
  file->LoadEvents(true);
  // The event is an edit of the trace: it must be offered for saving.
  file->SetModified(true);
  table->ReloadEvents(Q(file->path));
  UpdateAll(HINT_GRIDS | HINT_REFRESH_TEST_TABLE);
  DocumentState* doc = Doc();
  if (doc) doc->m_bJumpToEvent = m_nPreviousJump != 0;
  if (doc && doc->m_bJumpToEvent && app) {
    // The position is given as the table displays it: an event at 12,000 mm with an offset of
    // 2,000 mm is selected as 10,000, or as 12,000 if the table also shows events before the
    // offset.
    const int32_t shown = table->GetShowEventsBeforeHOffset() ? position : position - file->horizontalOffset;
    otdr::ui::SendMessage(app->m_hEventTablePage, WM_SELECT_EVENT,
                          static_cast<uintptr_t>(file->eventTableIndex), shown);
  }
}

void CEventStepDlg::OnCancel() {
  const std::array<int32_t, 4>& z = Views().savedZoom;
  if (CSweeplotX* plot = GraphPlotWindow()) {
    plot->SetZoomRegion(z[0], z[1], z[2], z[3]);
    plot->Repaint();
  }
  if (CSweeplotX* overview = OverviewPlot(0)) {
    overview->SetZoomRegion(z[0], z[1], z[2], z[3]);
    overview->Repaint();
  }
  // Both buttons are disabled first so that a second click cannot start OK or Cancel again while
  // the window is closing.
  okButton->setEnabled(false);
  cancelButton->setEnabled(false);
  // The jump-to-event mode was switched on for the edit only: a cancelled edit gives it back.
  if (DocumentState* doc = Doc()) doc->m_bJumpToEvent = m_nPreviousJump != 0;
  if (CSweeplotX* plot = GraphPlotWindow()) {
    plot->SetEditPending(0);
    // The first step of a reflective event may have blocked both markers, so moving them is
    // allowed again here.
    plot->DisableMarkerMove(1, 0);
    plot->DisableMarkerMove(0, 0);
  }
  CloseWindow();
}

// ---- splice box naming ------------------------------------------------------------------------

CSpliceBoxNamingDlg::CSpliceBoxNamingDlg(QWidget* parent) : otdr::ui::Dialog(parent) {
  Profile& profile = Profile::App();
  m_nMode = profile.GetInt(kSection, "AssignOrName", 0);
  m_bContinue = profile.GetInt(kSection, "Continue", 1);
  m_strAssignName = profile.GetString(kSection, "AssignName", LoadStr(kStrDefaultBox));
  m_strNamingName = profile.GetString(kSection, "NamingName", LoadStr(kStrDefaultBox));

  setWindowTitle(QString::fromUtf8("Denominação da caixa de emenda"));
  auto* top = new QGridLayout(this);
  auto* pos = new QHBoxLayout;
  pos->addWidget(new QLabel(QStringLiteral("Pos. evento: ")));
  pos->addWidget(positionText = new QLabel);
  pos->addStretch(1);
  top->addLayout(pos, 0, 0, 1, 3);
  assignRadio = new QRadioButton(QString::fromUtf8("Atribuir evento à caixa emenda:"));
  namingRadio = new QRadioButton(QString::fromUtf8("Nome da caixa de emenda:"));
  auto* modes = new QButtonGroup(this);
  modes->addButton(assignRadio, 0);
  modes->addButton(namingRadio, 1);
  top->addWidget(assignRadio, 1, 0, 1, 3);
  top->addWidget(assignEdit = new QLineEdit, 2, 0);
  top->addWidget(numberEdit = new QLineEdit, 2, 1);
  numberEdit->setMaximumWidth(48);
  top->addWidget(numberSpin = new UpDown(numberEdit, this), 2, 2);
  numberSpin->SetRange(1, 200);
  top->addWidget(continueBox = new QCheckBox(QString::fromUtf8("Continuar numeração até o fim da tabela de eventos")),
                 3, 0, 1, 3);
  top->addWidget(namingRadio, 4, 0, 1, 3);
  top->addWidget(namingEdit = new QLineEdit, 5, 0, 1, 3);
  auto* buttons = new QVBoxLayout;
  okButton = AddButton(buttons, QStringLiteral("OK"), 1);
  okButton->setDefault(true);
  QPushButton* cancel = AddButton(buttons, QStringLiteral("Cancelar"), 2);
  buttons->addStretch(1);
  top->addLayout(buttons, 0, 3, 6, 1);
  connect(okButton, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
  connect(modes, &QButtonGroup::idClicked, this, [this](int id) {
    m_nMode = id;
    UpdateControls();
  });
  // Setting the texts in OnInitDialog also fires these signals, so UpdateControls has to cope with
  // edits that are only partly filled, and okButton must exist before the first one.
  for (QLineEdit* e : {assignEdit, numberEdit, namingEdit})
    connect(e, &QLineEdit::textChanged, this, [this] { UpdateControls(); });
}

// Runs for each instance, also after Cancel or a mere ClearSpliceBox. The mode changes with the
// radio click and is therefore remembered even after Cancel, while the names and the continue
// setting change only in OnOK.
CSpliceBoxNamingDlg::~CSpliceBoxNamingDlg() {
  Profile& profile = Profile::App();
  profile.WriteInt(kSection, "AssignOrName", m_nMode);
  profile.WriteInt(kSection, "Continue", m_bContinue);
  profile.WriteString(kSection, "AssignName", m_strAssignName);
  profile.WriteString(kSection, "NamingName", m_strNamingName);
}

void CSpliceBoxNamingDlg::SetTarget(CKLFile* file, CEvent* event) {
  group_ = false;
  file_ = file;
  event_ = event;
}

void CSpliceBoxNamingDlg::SetGroupTarget(CTraceGroup* group, int32_t traceRow, int32_t location) {
  group_ = true;
  traceGroup_ = group;
  traceRow_ = traceRow;
  location_ = location;
}

bool CSpliceBoxNamingDlg::TargetComplete() const {
  if (group_) return traceGroup_ && location_ != -1 && traceGroup_->GetLocationGroup(location_);
  return file_ && event_;
}

int CSpliceBoxNamingDlg::DoModal() {
  // An incomplete target counts as Cancel, and no window appears.
  if (!TargetComplete()) return IDCANCEL;
  return otdr::ui::Dialog::DoModal();
}

bool CSpliceBoxNamingDlg::OnInitDialog() {
  if (!TargetComplete()) return false;
  m_nNumber = 1;
  const std::string unit = GetLengthUnitName();
  if (group_) {
    const CEventLocationGroup* g = traceGroup_->GetLocationGroup(location_);
    positionText->setText(Q(Format("%.4f%s", LengthToUnitsExact(g->position), unit.c_str())));
    m_nNumber = std::max(0, location_ - 1);
  } else {
    const DocumentState* doc = Doc();
    int64_t mm = event_->position;
    if (!(doc && doc->m_bEventsBeforeOffset)) mm -= file_->horizontalOffset;
    positionText->setText(Q(Format("%.4f%s", LengthToUnitsExact(static_cast<double>(mm)), unit.c_str())));
    // The proposed number leaves out the events before the offset and one more: event 5 with two
    // events before the offset gives 5 - 2 - 1 = 2. The first event behind the offset gives 0,
    // which disables OK in assign mode until a number from 1 up is entered.
    m_nNumber = std::max(0, event_->eventNumber - file_->eventsBeforeOffset - 1);
  }
  (m_nMode == 1 ? namingRadio : assignRadio)->setChecked(true);
  continueBox->setChecked(m_bContinue != 0);
  assignEdit->setText(Q(m_strAssignName));
  namingEdit->setText(Q(m_strNamingName));
  numberSpin->SetRange(1, 200);
  numberEdit->setText(QString::number(m_nNumber));
  UpdateControls();
  return true;
}

void CSpliceBoxNamingDlg::UpdateControls() {
  const bool assign = m_nMode == 0;
  for (QWidget* w : {static_cast<QWidget*>(assignEdit), static_cast<QWidget*>(numberEdit),
                     static_cast<QWidget*>(numberSpin), static_cast<QWidget*>(continueBox)})
    w->setEnabled(assign);
  namingEdit->setEnabled(!assign);
  // Only the lower bound counts here; the limit of 200 is checked by ExchangeInt in OnOK.
  const bool ok = assign ? !assignEdit->text().isEmpty() && AToI(S(numberEdit->text())) >= 1
                         : !namingEdit->text().isEmpty();
  okButton->setEnabled(ok);
}

void CSpliceBoxNamingDlg::OnOK() {
  if (!okButton->isEnabled()) return;
  int32_t number = 0;
  // The number matters only in assign mode. A refused one leaves the method before any name or
  // file has changed.
  if (m_nMode == 0 && !ExchangeInt(numberEdit, 1, 200, &number)) return;
  if (m_nMode == 0) m_nNumber = number;
  m_bContinue = Checked(continueBox);
  m_strAssignName = S(assignEdit->text());
  m_strNamingName = S(namingEdit->text());
  if (group_)
    ApplyGroup();
  else
    ApplySingle();
  EndDialog(IDOK);
  AfterBoxChange();
}

void CSpliceBoxNamingDlg::ApplySingle() {
  bool changed = false;
  if (m_nMode == 0) {
    if (!m_bContinue) {
      changed = SetBox(file_, event_, BoxName(m_strAssignName, m_nNumber));
    } else {
      // Numbering runs from the chosen event to the end of the list: starting at 4, the chosen
      // event and the two numbered ones after it become 4, 5 and 6. If event_ is not in the list,
      // the loop does nothing.
      auto it = std::find_if(file_->events.begin(), file_->events.end(),
                             [this](const auto& e) { return e.get() == event_; });
      // Landmarks in the list carry no box and take no number.
      int number = m_nNumber;
      for (; it != file_->events.end(); ++it) {
        if ((*it)->eventNumber < 1) continue;
        // SetBox stands before the || so that it runs for each event, even once changed is true.
        changed = SetBox(file_, it->get(), BoxName(m_strAssignName, number++)) || changed;
      }
    }
  } else {
    const CProject* project = AppContext::Get().activeProject;
    if (project && project->templateA) changed = SetBox(file_, event_, Utf8ToCp1252(m_strNamingName));
  }
  file_->LoadEvents(true);
  if (changed) file_->SetModified(true);
}

void CSpliceBoxNamingDlg::ApplyGroup() {
  const int32_t last = traceGroup_->GetLocationCount() - 1;
  const int32_t end = m_nMode == 0 && m_bContinue ? last : location_;
  int number = m_nNumber;
  std::vector<CKLFile*> changed;
  for (int32_t loc = location_; loc <= end; ++loc) {
    // A companion column holds the same events as its location: it takes no number of its own.
    const CEventLocationGroup* g = traceGroup_->GetLocationGroup(loc);
    // The chosen location itself is written even if it is a companion. Starting at 4, a location,
    // its companion and the next location give box 4, no box and box 5.
    if (loc != location_ && g && g->type == kCompanionType) continue;
    const std::string name = m_nMode == 0 ? BoxName(m_strAssignName, number) : Utf8ToCp1252(m_strNamingName);
    for (int32_t row = 0; row < traceGroup_->GetTraceCount(); ++row) {
      CKLFile* file = traceGroup_->GetTraceFile(row);
      // SetBox accepts a missing file or event and returns false, so gaps in the grid need no
      // check of their own. A file is listed once, however many of its events changed.
      if (SetBox(file, traceGroup_->GetEventAt(row, loc), name) &&
          std::find(changed.begin(), changed.end(), file) == changed.end())
        changed.push_back(file);
    }
    ++number;
  }
  // The files are reloaded only after all locations are written, because reloading inside the loop
  // could replace events the group still points to.
  for (int32_t row = 0; row < traceGroup_->GetTraceCount(); ++row)
    if (CKLFile* file = traceGroup_->GetTraceFile(row)) file->LoadEvents(true);
  for (CKLFile* file : changed) file->SetModified(true);
}

void CSpliceBoxNamingDlg::ClearSpliceBox() {
  if (!TargetComplete()) return;
  CKLFile* file = file_;
  const CEvent* event = event_;
  // In a group only the event of traceRow_ is cleared, whereas naming writes all traces of the
  // location.
  if (group_) {
    file = traceGroup_->GetTraceFile(traceRow_);
    event = traceGroup_->GetEventAt(traceRow_, location_);
    // A location without a box keeps everything as it is.
    if (!event || event->spliceBox.empty()) return;
  }
  if (SetBox(file, event, std::string())) file->SetModified(true);
  file->LoadEvents(true);
  AfterBoxChange();
}

// ---- wiring -----------------------------------------------------------------------------------

namespace {

QWidget* MainWidget() {
  AppServices* app = App();
  return app ? app->m_pMainWnd : nullptr;
}

} // namespace

// With clear set no dialog is shown and the result is IDOK, whether or not there was a box. The
// trace row matters only for clearing.
int RunGroupSpliceBoxNaming(CTraceGroup* group, int32_t trace, int32_t location, bool clear) {
  CSpliceBoxNamingDlg dlg(MainWidget());
  dlg.SetGroupTarget(group, trace, location);
  if (clear) {
    dlg.ClearSpliceBox();
    return IDOK;
  }
  return dlg.DoModal();
}

void InstallEventEditDialogs() {
  EventEditDialogs& d = Views().dialogs;
  d.referenceText = [](std::string& text, const std::string& label) {
    CReferenceTextDlg dlg(MainWidget());
    dlg.m_strReference = text;
    dlg.m_strPrompt = label;
    const int result = dlg.DoModal();
    if (result == IDOK) text = dlg.m_strReference;
    return result;
  };
  // The prompt is modeless, so this returns while the edit is still going on and gives no result.
  // A request that comes in meanwhile hands its context to the open prompt instead of creating a
  // second window.
  d.eventStep = [](const OtdrEventTableElement& element, int16_t eventIndex, int16_t type, int32_t jump,
                   int32_t value, const std::string& caption, const std::string& text) {
    if (CEventStepDlg* open = CEventStepDlg::Current(); open && g_eventStepOpen) {
      open->SetStepContext(&element, eventIndex, type, jump, value);
      return;
    }
    auto* dlg = new CEventStepDlg(MainWidget());
    dlg->SetStepContext(&element, eventIndex, type, jump, value);
    dlg->caption = caption;
    dlg->text = text;
    dlg->openFlag = &g_eventStepOpen;
    // The flag is set before Create() and taken back on failure; deleteLater() then leads to the
    // destructor, which clears g_eventStep.
    g_eventStepOpen = 1;
    if (!dlg->Create()) {
      g_eventStepOpen = 0;
      dlg->deleteLater();
    }
  };
  d.spliceBoxNaming = [](CKLFile* file, int16_t index) {
    CSpliceBoxNamingDlg dlg(MainWidget());
    // A null file yields a null event, and DoModal then answers IDCANCEL.
    dlg.SetTarget(file, file ? file->GetEventByIndex(index) : nullptr);
    return dlg.DoModal();
  };
  d.clearSpliceBox = [](CKLFile* file, int16_t index) {
    CSpliceBoxNamingDlg dlg(MainWidget());
    dlg.SetTarget(file, file ? file->GetEventByIndex(index) : nullptr);
    dlg.ClearSpliceBox();
  };
  Views().gridDialogs.groupSpliceBoxNaming = RunGroupSpliceBoxNaming;
}

} // namespace kalviro
