/*
 * Binds the display and event-edit commands of a document to handlers that act on the plot, the
 * table and the current trace. The handlers look up the windows anew each time a command runs and
 * skip the work on a window that is missing. Some act directly on the controls, others hand an
 * edit code to the graph plot page. State is shared through the document: its length unit, the
 * coupled-marker flag and the zoomed flag, the last two also driving check marks and enabling.
 */
#include "editing/DisplayCommands.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "editing/EventPrompts.h"
#include "model/KLFile.h"
#include "widgets/DialogUtil.h"
#include "model/AppContext.h"
#include "model/LengthUnits.h"
#include "base/Profile.h"
#include "base/Prompts.h"
#include "base/StringTable.h"
#include "base/CommandIds.h"
#include "services/MainWindow.h"
#include "services/AppServices.h"
#include "services/DocumentState.h"
#include "viewbase/ViewHints.h"
#include "views/EvtabulaX.h"
#include "views/GraphView.h"
#include "views/SweeplotX.h"
#include "views/ViewsShared.h"

namespace kalviro {
namespace {

using otdr::ui::CmdUI;

constexpr int kStrDeleteTable = 552;

CKLFile* CurrentFile() { return AppContext::Get().currentTrace; }

QWidget* MainWindow() {
  AppServices* app = App();
  return app ? app->m_pMainWnd : nullptr;
}

// Posted rather than sent: the call returns before the plot page has run the edit, so nothing
// after it may count on the result. Without an application object the command is dropped.
void PostEdit(uint32_t code) {
  if (AppServices* app = App()) otdr::ui::PostMessage(app->m_hGraphPlotPage, WM_EVENT_EDIT, code, 0);
}

CLengthUnits DocUnits(const DocumentState& doc) {
  CLengthUnits units;
  units.lengthUnit = doc.LengthUnit();
  return units;
}

void OnLengthUnit(DocumentState& doc) {
  CLengthUnitsDlg dlg(MainWindow());
  dlg.m_nUnit = doc.LengthUnit();
  if (dlg.DoModal() != IDOK) return;
  // No choice (a stored unit the dialog does not know) changes nothing either.
  if (dlg.m_nUnit < 0 || dlg.m_nUnit == doc.LengthUnit()) return;
  // The document takes the unit first, so that the view update and the marker information that
  // follow find the new one.
  doc.SetLengthUnit(static_cast<int16_t>(dlg.m_nUnit));
  doc.UpdateAllViews(nullptr, HINT_ALL, 0);
  Profile::App().WriteInt("Global Settings", "LengthUnits", doc.LengthUnit());
  if (CSweeplotX* plot = GraphPlotWindow()) plot->SendMarkerInformation();
}

// Reflectance (true) or insertion-loss markers on the active marker, or back to plain.
void ToggleAnalysisMarker(DocumentState& doc, bool reflectance) {
  CSweeplotX* plot = GraphPlotWindow();
  if (!plot) return;
  const int32_t active = plot->GetActiveMarker();
  const bool on = reflectance ? plot->IsMarkerReflex(active) != 0 : plot->IsMarkerSplice(active) != 0;
  // Types are 0 plain, 1 reflectance and 2 insertion loss. Switching one on releases the coupling
  // of the markers; switching it off with type 0 does not couple them again.
  if (!on) {
    plot->SetMarkerType(active, reflectance ? 1 : 2);
    if (doc.m_bCoupledMarkers || plot->IsMarkerLocked()) SetMarkersCoupled(doc, false);
  } else {
    plot->SetMarkerType(active, 0);
  }
  // The other marker goes back to plain, so at most one of the two carries an analysis: with
  // marker 1 active this is marker 0, with marker 0 active it is marker 1.
  plot->SetMarkerType(active ? 0 : 1, 0);
  plot->SendMarkerInformation();
  plot->Repaint();
}

void UpdateAnalysisMarker(const DocumentState& doc, CmdUI& ui, bool reflectance) {
  CSweeplotX* plot = GraphPlotWindow();
  if (plot) {
    const int32_t active = plot->GetActiveMarker();
    ui.SetCheck((reflectance ? plot->IsMarkerReflex(active) : plot->IsMarkerSplice(active)) ? 1 : 0);
  } else {
    ui.SetCheck(0);
  }
  const int16_t kind = DocUnits(doc).GetTraceFileKind(-1);
  ui.Enable(CurrentFile() != nullptr && kind != 2 && kind != 4 && kind != 5);
}

void NewEventAtPosition(bool reflective) {
  CSweeplotX* plot = GraphPlotWindow();
  if (!plot) return;
  CNewEventPosDlg dlg(MainWindow());
  dlg.m_bReflective = reflective ? 1 : 0;
  dlg.m_bNonReflective = reflective ? 0 : 1;
  if (dlg.DoModal() != IDOK) return;
  // The dialog gives a position relative to the horizontal offset, while markers use absolute
  // ones: 4,000 mm entered with an offset of 1,000 mm moves the marker to 5,000 mm. The sum is
  // made in 64 bits and then clamped, so a sum beyond 32 bits ends at the limit instead of
  // wrapping round.
  const int64_t mm = int64_t{UnitsToLength(dlg.m_dPosition)} +
                     plot->GetHorizontalOffset(plot->GetCurrentTraceIndex());
  const int32_t moved =
      plot->MoveMarker(plot->GetActiveMarker(), static_cast<int32_t>(std::clamp<int64_t>(mm, INT32_MIN, INT32_MAX)));
  plot->Repaint();
  // A position off the trace leaves the marker where it was: no event goes there instead.
  if (moved) PostEdit(reflective ? EDIT_REFLECTIVE : EDIT_NON_REFLECTIVE);
}

void DeleteAllLandmarks() {
  CSweeplotX* plot = GraphPlotWindow();
  CEvtabulaX* table = EventTableWindow();
  if (!plot || !table) return;
  table->DeleteAllLandmarks(table->GetCurrentTraceIndex());
  if (CKLFile* file = CurrentFile()) {
    file->Load(false);
    file->LoadEvents(true);
    file->SetModified(true);
  }
  table->Repaint(1);
  plot->ReloadEventBarItems();
  plot->Repaint();
}

void DeleteEventTable(DocumentState& doc) {
  CSweeplotX* plot = GraphPlotWindow();
  CEvtabulaX* table = EventTableWindow();
  CKLFile* file = CurrentFile();
  if (!plot || !table || !file) return;
  const std::string text = LoadStr(kStrDeleteTable) + " " + file->label + "?";
  if (AskBox(kStrDeleteTable, text, MB_YESNO | MB_ICONEXCLAMATION, 0) == IDYES) {
    table->DeleteEventTable(static_cast<int16_t>(file->eventTableIndex));
    // Zeroing by memset demands that passFailTable stays a trivially copyable structure; a string
    // or vector in it would be corrupted.
    std::memset(&file->passFailTable, 0, sizeof file->passFailTable);
    file->SetModified(true);
    file->LoadEvents(true);
    // The reload reads the trace's stored test rows again; they name events that are gone.
    std::memset(&file->passFailTable, 0, sizeof file->passFailTable);
    file->failed = false;
    table->Repaint(1);
    plot->ReloadEventBarItems();
    plot->Repaint();
  }
  doc.UpdateAllViews(nullptr, HINT_ALL, 0);
}

} // namespace

// ---- length units dialog ----------------------------------------------------------------------

CLengthUnitsDlg::CLengthUnitsDlg(QWidget* parent) : otdr::ui::Dialog(parent) {
  setWindowTitle(QStringLiteral("Unidades de comprimento"));
  auto* top = new QHBoxLayout(this);
  auto* radios = new QVBoxLayout;
  units = new QButtonGroup(this);
  // The position in this array is the button-group id and so the unit number that goes to the
  // document and the profile; 1001, 1004 and 1003 are only control numbers. Feet, for instance, is
  // unit 1. Reordering the rows would give saved units another meaning.
  const std::pair<int, const char*> choices[3] = {{1001, "Metros [m]"}, {1004, "Pés  [ft]"}, {1003, "Milhas [mi]"}};
  for (int i = 0; i < 3; ++i) {
    auto* r = Named(new QRadioButton(QString::fromUtf8(choices[i].second)), choices[i].first);
    units->addButton(r, i);
    radios->addWidget(r);
  }
  radios->addStretch(1);
  top->addLayout(radios, 1);
  auto* buttons = new QVBoxLayout;
  auto* ok = Named(new QPushButton(QStringLiteral("OK")), 1);
  auto* cancel = Named(new QPushButton(QStringLiteral("Cancelar")), 2);
  auto* help = new QPushButton(QStringLiteral("Ajuda"));
  ok->setDefault(true);
  for (QPushButton* b : {ok, cancel, help}) buttons->addWidget(b);
  buttons->addStretch(1);
  top->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
}

bool CLengthUnitsDlg::OnInitDialog() {
  // A stored unit outside 0 to 2 finds no button, so no radio is checked. checkedId() then returns
  // -1 in OnOK unless the user picks one, and OnLengthUnit ignores that.
  if (QAbstractButton* b = units->button(m_nUnit)) b->setChecked(true);
  return true;
}

void CLengthUnitsDlg::OnOK() {
  m_nUnit = units->checkedId();
  EndDialog(IDOK);
}

// ---- commands ---------------------------------------------------------------------------------

void SetMarkersCoupled(DocumentState& doc, bool coupled) {
  CSweeplotX* plot = GraphPlotWindow();
  if (!plot) return;
  doc.m_bCoupledMarkers = coupled;
  plot->LockMarkers(coupled ? 1 : 0);
  for (int i = 0; i < 2; ++i)
    if (CSweeplotX* overview = OverviewPlot(i)) overview->LockMarkers(coupled ? 1 : 0);
}

void RegisterDisplayDocCommands(DocumentState& doc) {
  InstallEventEditDialogs();
  // The handlers keep a raw pointer to the document, so those that use it must not run after it is
  // destroyed.
  DocumentState* d = &doc;

  doc.OnCommand(cmd::kLengthUnit, [d] { OnLengthUnit(*d); });

  doc.OnCommand(cmd::kCoupleMarkers, [d] {
    // The new state is the opposite of the plot's lock, not of the document's flag, while the
    // check mark below shows the flag.
    if (CSweeplotX* plot = GraphPlotWindow()) SetMarkersCoupled(*d, plot->IsMarkerLocked() == 0);
  });
  doc.OnUpdate(cmd::kCoupleMarkers, [d](CmdUI& ui) {
    ui.Enable(CurrentFile() != nullptr);
    ui.SetCheck(d->m_bCoupledMarkers ? 1 : 0);
  });

  doc.OnCommand(cmd::kZoomOut, [] {
    if (CSweeplotX* plot = GraphPlotWindow()) {
      plot->ZoomOut();
      plot->Repaint();
    }
  });
  doc.OnUpdate(cmd::kZoomOut, [d](CmdUI& ui) { ui.Enable(d->m_bZoomed); });
  doc.OnCommand(cmd::kFullTrace, [d] {
    if (CSweeplotX* plot = GraphPlotWindow()) {
      plot->ZoomOutFull();
      plot->Repaint();
    }
    for (int i = 0; i < 2; ++i)
      if (CSweeplotX* overview = OverviewPlot(i)) {
        overview->ZoomOutFull();
        overview->Repaint();
      }
    // Of these handlers only the full view resets the zoomed flag; a single step of kZoomOut
    // leaves it as it is.
    d->m_bZoomed = false;
  });
  doc.OnUpdate(cmd::kFullTrace, [d](CmdUI& ui) { ui.Enable(d->m_bZoomed); });

  doc.OnCommand(cmd::kReflectance, [d] { ToggleAnalysisMarker(*d, true); });
  doc.OnUpdate(cmd::kReflectance, [d](CmdUI& ui) { UpdateAnalysisMarker(*d, ui, true); });
  doc.OnCommand(cmd::kInsertionLoss, [d] { ToggleAnalysisMarker(*d, false); });
  doc.OnUpdate(cmd::kInsertionLoss, [d](CmdUI& ui) { UpdateAnalysisMarker(*d, ui, false); });

  doc.OnCommand(cmd::kClearVerticalOffset, [] {
    if (CSweeplotX* plot = GraphPlotWindow()) {
      plot->SetVerticalOffset(0);
      plot->Repaint();
    }
  });
  doc.OnCommand(cmd::kSetHorizontalOffset, [d] {
    // The active marker's absolute position becomes the offset, so distances shown relative to it
    // count from that marker.
    if (CSweeplotX* plot = GraphPlotWindow())
      DocUnits(*d).SetHorizontalOffset(-1, plot->GetMarkerPosition(plot->GetActiveMarker()));
  });
  doc.OnCommand(cmd::kClearHorizontalOffset, [d] { DocUnits(*d).SetHorizontalOffset(-1, 0); });

  doc.OnCommand(cmd::kSpreadTraces, [] { ShiftTraces(true); });
  doc.OnCommand(cmd::kUnspreadTraces, [] { ShiftTraces(false); });
  for (uint32_t id : {uint32_t{cmd::kSpreadTraces}, uint32_t{cmd::kUnspreadTraces}})
    doc.OnUpdate(id, [](CmdUI& ui) {
      CSweeplotX* plot = GraphPlotWindow();
      ui.Enable(plot && plot->GetTraceCount() > 1);
    });

  // Event edits run by the graph plot page, as its context menu does.
  const std::pair<uint32_t, uint32_t> posted[] = {
      {cmd::kReflectiveAtMarker, EDIT_REFLECTIVE}, {cmd::kNonReflectiveAtMarker, EDIT_NON_REFLECTIVE},
      {cmd::kEventComment, EDIT_COMMENT},          {cmd::kDeleteEvent, EDIT_DELETE_EVENT},
      {cmd::kDeclareEnd, EDIT_DECLARE_END},        {cmd::kLandmarkAdd, EDIT_LANDMARK},
      {cmd::kLandmarkDelete, EDIT_DELETE_LANDMARK}, {cmd::kDeleteEventComment, EDIT_DELETE_COMMENT}};
  // The code is copied into each lambda by an init-capture, since the array goes out of scope here
  // and a structured binding cannot be captured directly before C++20.
  for (const auto& [id, code] : posted) doc.OnCommand(id, [code = code] { PostEdit(code); });
  doc.OnCommand(cmd::kSpliceBox, [] {
    // Sent, not posted: the page has handled the splice box edit before the command returns.
    if (AppServices* app = App()) otdr::ui::SendMessage(app->m_hGraphPlotPage, WM_EVENT_EDIT, EDIT_SPLICE_BOX, 0);
  });

  doc.OnCommand(cmd::kReflectiveAtPos, [] { NewEventAtPosition(true); });
  doc.OnCommand(cmd::kNonReflectiveAtPos, [] { NewEventAtPosition(false); });
  doc.OnCommand(cmd::kLandmarkDeleteAll, [] { DeleteAllLandmarks(); });
  doc.OnCommand(cmd::kDeleteEventTable, [d] { DeleteEventTable(*d); });
}

} // namespace kalviro
