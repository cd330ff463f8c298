/*
 * Runs the document's analysis commands on the trace that AppContext holds as current, fetched
 * anew at each call. A command that changes the trace first checks what it needs, then lets a
 * dialog or the trace library do the work, and afterwards reloads the events of the CKLFile and
 * refreshes the views. The reload matters because the library handle and the CKLFile hold the
 * events side by side. Both scan commands end in ScanCurrentTrace, while the trace test converts
 * its limits between record units and shown units on the way into the dialog and out of it.
 */
#include "document/AnalysisCommands.h"

#include <QMainWindow>
#include <QStatusBar>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <ondrix.h>

#include "report/GraphReport.h"

#include "document/TraceTestDlg.h"
#include "model/KLFile.h"
#include "model/Project.h"
#include "model/AppContext.h"
#include "model/LengthUnits.h"
#include "base/Profile.h"
#include "base/Prompts.h"
#include "base/StrUtil.h"
#include "base/StringTable.h"
#include "base/CommandIds.h"
#include "services/MainWindow.h"
#include "services/AppServices.h"
#include "services/DocumentState.h"
#include "viewbase/ViewHints.h"
#include "viewbase/ViewBase.h"
#include "views/EvtabulaX.h"
#include "views/SweeplotX.h"
#include "views/TabView.h"
#include "views/ViewsShared.h"

namespace kalviro {
namespace {

enum : int {
  kScanStarted = 418, kScanEnded = 419, kScanFailed = 453, kMarkerAtZero = 439,
  kNoEventNearMarker = 367, kNotReflective = 449, kBeforeOffset = 389, kTracePassed = 83,
  kMarkerLabel = 620,
};
// Event types, as the table's GetEventType reports them, whose reflectance can be adjusted;
// RunAdjustScatterReflectance refuses the others.
enum : uint16_t { kReflectiveEvent = 1, kEndEvent = 4 };
// RunScanWithThresholds compares the dialog's answer with this value and not with IDOK, so another
// answer leaves parameters and events as they were.
constexpr int kScanResult = 6;
constexpr int kTestTablePage = 1;

CKLFile* CurrentTrace() { return AppContext::Get().currentTrace; }

// Does nothing without application services or a main frame, so ScanCurrentTrace can run without a
// window.
void SetStatus(int stringId) {
  AppServices* app = AppServices::Get();
  if (app && app->MainFrame() && app->MainFrame()->statusBar())
    app->MainFrame()->statusBar()->showMessage(QString::fromStdString(LoadStr(stringId)));
}

// Built anew for each command, so a change of the document's length unit takes effect at the next
// one.
CLengthUnits DocUnits() {
  CLengthUnits units;
  units.lengthUnit = DocUnit();
  return units;
}

void Exclaim(int stringId, int helpId) { MessageBoxId(stringId, MB_OK | MB_ICONEXCLAMATION, helpId); }

} // namespace

// The single instance is created at the first call, and its functions stay empty until someone
// installs them. An empty std::function throws when called, so the commands test it first.
DocumentDialogs& DocDialogs() {
  static DocumentDialogs dialogs;
  return dialogs;
}

// The cast cuts toward zero, so 2.5 gives 2.9 and is stored as 2, while 2.7 gives 3.1 and is
// stored as 3. The added 0.4 also absorbs float noise: 0.35f times 1000 is slightly below 350 and
// is still stored as 350.
int32_t TestLimitValue(double value) {
  return static_cast<int32_t>(value < 0 ? value - 0.4 : value + 0.4);
}

void RunLoadLandmarks() {
  CKLFile* file = CurrentTrace();
  if (!file) return;
  // A result other than 0 ends the command before anything is reloaded or redrawn.
  if (DocUnits().LoadLandmarks() != 0) return;
  // The file's event list follows the trace, so the grids see the new landmarks too.
  file->LoadEvents(true);
  if (CSweeplotX* plot = GraphPlotWindow()) plot->ReloadEventBarItems();
  // The index is written back unchanged: the call is there for its effect on the table, not to
  // switch the trace.
  if (CEvtabulaX* table = EventTableWindow()) table->SetCurrentTraceIndex(table->GetCurrentTraceIndex());
  UpdateAll(HINT_ALL);
}

void RunSaveLandmarks() {
  if (!CurrentTrace()) return;
  DocUnits().SaveLandmarks();
}

void RunAdjustIndexDistance() {
  CKLFile* file = CurrentTrace();
  CSweeplotX* plot = GraphPlotWindow();
  if (!file || !plot) return;
  const CLengthUnits units = DocUnits();
  DocumentDialogs::IndexDistance in;
  in.indexText = units.FormatRefractiveIndex(-1);
  std::string unitName;
  // Besides the text, this fills the millimetres per unit for the dialog and the unit name for the
  // label below.
  in.distanceText = units.FormatDistanceParts(plot->GetMarkerPosition(plot->GetActiveMarker()),
                                              &in.mmPerUnit, &unitName, true);
  // The test reads the formatted text, so a marker so close to zero that it is shown as zero is
  // refused too. A zero distance gives no length from which an index could be worked out.
  if (std::atof(in.distanceText.c_str()) == 0.0) {
    Exclaim(kMarkerAtZero, 200063);
    return;
  }
  in.unitLabel = LoadStr(kMarkerLabel) + " (" + unitName + "):";
  units.GetTraceRange(-1, &in.rangeStart, &in.rangeStop);
  const auto& dialog = DocDialogs().adjustIndexDistance;
  if (!dialog || dialog(in) != IDOK) return;
  // The new index moved the events and the fibre end: the file's event list follows.
  file->LoadEvents(true);
  file->SetModified(true);
  // The earlier zoom was chosen on the old length scale, so the plot returns to the full trace
  // before the views update.
  plot->ZoomOutFull();
  UpdateAll(HINT_ALL);
  UpdateAll(HINT_MISC_PAGES);
}

void RunAdjustScatterReflectance() {
  CKLFile* file = CurrentTrace();
  CSweeplotX* plot = GraphPlotWindow();
  CEvtabulaX* table = EventTableWindow();
  if (!file || !plot || !table) return;
  // The plot answers with an event number counted from 1, and a value below 1 means no event is
  // near. The table counts from 0, so answer 3 becomes entry 2.
  const int16_t near = plot->IsMarkerNearEvent(plot->GetActiveMarker());
  if (near < 1) {
    Exclaim(kNoEventNearMarker, 200054);
    return;
  }
  const int16_t entry = static_cast<int16_t>(near - 1);
  const int16_t trace = table->GetCurrentTraceIndex();
  const int32_t position = table->GetEventPosition(trace, entry);
  // Starting from 0, which is neither accepted type, makes an unreported type end in the refusal
  // below.
  int16_t type = 0;
  table->GetEventType(trace, entry, &type);
  if (type != kReflectiveEvent && type != kEndEvent) {
    Exclaim(kNotReflective, 200069);
    return;
  }
  const int16_t slot = plot->GetCurrentTraceIndex();
  // Widened to 64 bits so the subtraction cannot overflow. With an offset of 8000 an event at 5000
  // gives -3000 and is refused; one exactly at the offset is accepted.
  if (int64_t(position) - plot->GetHorizontalOffset(slot) < 0) {
    Exclaim(kBeforeOffset, 200059);
    return;
  }
  OtdrEventTableElement element;
  std::memset(&element, 0, sizeof element);
  // Stays 0 when there is no handle or the library returns no element, and the dialog then opens
  // with "0.00".
  int32_t reflectance = 0;
  if (file->Handle() && OTDRGetEventTableElement(file->Handle(), &element, entry) > 0)
    reflectance = element.Reflectance;
  // The library counts in thousandths of a dB: -45230 is shown as "-45.23".
  const std::string reflectanceText = Format("%.02lf", reflectance * 0.001);
  // The reflectance was measured with the coefficient the analysis uses; both move together.
  const std::string scatterText = DocUnits().FormatScatterCoefUsedShort(slot);
  const auto& dialog = DocDialogs().adjustScatterReflectance;
  if (!dialog || dialog(reflectanceText, scatterText, slot) != IDOK) return;
  file->Load(false);
  file->LoadEvents(true);
  // Set after both reloads, so the mark stands whatever they do to it.
  file->SetModified(true);
  plot->ZoomOutFull();
  // Sent after the zoom out, so the receivers get the values of the full view.
  plot->SendMarkerInformation();
  plot->SendZoomInformation();
  UpdateAll(HINT_ALL);
}

void RunScanWithThresholds() {
  CKLFile* file = CurrentTrace();
  if (!file || !file->Handle()) return;
  OtdrParameters p;
  std::memset(&p, 0, sizeof p);
  // The full parameter set is read first because it is written back whole below; just the three
  // thresholds in it are replaced.
  OTDRGetParameters(file->Handle(), &p);
  DocumentDialogs::Thresholds t;
  t.flag = 1;
  t.reflective = p.ReflectThreshold;
  t.nonReflective = p.NonReflThreshold;
  t.end = p.EndThreshold;
  const auto& dialog = DocDialogs().scanThresholds;
  if (!dialog || dialog(t) != kScanResult) return;
  p.ReflectThreshold = t.reflective;
  p.NonReflThreshold = t.nonReflective;
  p.EndThreshold = t.end;
  // The file's own copy follows when the library accepts the set with 0, so it does not show
  // thresholds that the handle refused.
  if (OTDRSetParameters(file->Handle(), &p) == 0) file->parameters = p;
  ScanCurrentTrace();
}

int16_t ScanCurrentTrace() {
  CKLFile* file = CurrentTrace();
  if (!file || !file->Handle()) return 0;
  const OTDRHANDLE h = file->Handle();
  SetStatus(kScanStarted);
  // The result is kept to the end, since the table and the views are brought up to date whatever
  // the scan returned.
  const int16_t result = OTDRScanTrace(h, nullptr);

  OtdrEventTable& table = file->eventTable;
  std::memset(&table, 0, sizeof table);
  // After the zero fill the marker arrays get -1, because 0 is itself a possible position.
  for (OtdrEventTableElement& e : table.Entries) {
    std::fill(std::begin(e.ReflectanceMarkers), std::end(e.ReflectanceMarkers), -1);
    std::fill(std::begin(e.SpliceMarkers), std::end(e.SpliceMarkers), -1);
  }
  const uint16_t got = OTDRGetEventTable(h, &table);
  // 0xFFFF is -1 in the unsigned return type and counts as an empty table. Other counts are capped
  // at the size of the array.
  const int total = got == 0xFFFF ? 0 : std::min<int>(got, OTDR_MAX_TABLE_ENTRIES);
  file->LoadEvents(true);
  file->entryCount = total;
  // Events and landmarks share the table: with 12 entries of which 9 are events, 3 are landmarks.
  // The cap on NumEvents keeps the landmark count from going negative.
  file->eventCount = static_cast<int16_t>(std::min<int>(table.NumEvents, total));
  file->landmarkCount = static_cast<int16_t>(total - file->eventCount);
  file->fibreEnd = GetFiberEndPosition(h);

  AppServices* app = AppServices::Get();
  // Without application services the spacing falls back to 20 and the slope difference to 17.5.
  OTDRRecalculateAuxMarkers(h, app ? app->m_nAuxMinSpacing : 20, app ? app->m_dAuxSlopeDiff : 17.5, 0);
  OTDRRecalculateEventTable(h, nullptr);
  // The recalculation changes the losses and the fibre length: the file follows the trace.
  file->LoadEvents(true);
  file->fibreEnd = GetFiberEndPosition(h);
  if (CSweeplotX* plot = GraphPlotWindow()) {
    plot->ReloadEventBarItems();
    plot->Repaint();
  }
  UpdateAll(HINT_ALL);
  file->SetModified(true);
  SetStatus(kScanEnded);
  // The box waits for the user, so it comes last, when the table, the plot and the status line
  // already agree.
  if (result < 0) Exclaim(kScanFailed, 200071);
  return result;
}

void RunTraceTest() {
  CKLFile* file = CurrentTrace();
  if (!file || !file->Handle()) return;
  // A reference into the file, so the assignments after the dialog change the stored record
  // directly. If the current trace is template A, the dialog's OK has already written to this same
  // record.
  OtdrPassFailTestParameters& rec = file->passFailParameters;
  AppServices* app = AppServices::Get();
  CPassFailParamsDlg dlg(app ? app->MainFrame() : nullptr);
  // These values are what the dialog shows when the active project has no template A; otherwise
  // its OnInitDialog replaces them with the template's limits.
  dlg.m_fNonReflective = static_cast<float>(rec.LimitNonReflectiveEvents * 0.001);
  dlg.m_fReflective = static_cast<float>(rec.LimitReflectiveEvents * 0.01);
  dlg.m_fConnectorLoss = static_cast<float>(rec.LimitConnectorLoss * 0.001);
  dlg.m_fTotalLinkLoss = static_cast<float>(rec.LimitTotalLinkLoss * 0.001);
  // In dB per metre: a stored 350 becomes 0.00035 and is shown as 0.35 db/km or about 0.107
  // db/kft. The two lengths go from millimetres to metres, so 12500000 becomes 12500 and is shown
  // as 12.5 km.
  const double a = rec.LimitAttenuation * 0.000001;
  const double length = rec.LimitLinkLength * 0.001;
  const double tolerance = rec.LimitLinkDeviation * 0.001;
  switch (DocUnit()) {
    case kUnitKm:
      dlg.m_fAttenuation = static_cast<float>(a * 1000);
      dlg.m_strAttenuationUnit = "db/km";
      dlg.m_fLinkLength = static_cast<float>(length * 0.001);
      dlg.m_fLinkTolerance = static_cast<float>(tolerance * 0.001);
      dlg.m_strLengthUnit = dlg.m_strToleranceUnit = "km";
      break;
    case kUnitKft:
      dlg.m_fAttenuation = static_cast<float>(a * 0.3048 * 1000);
      dlg.m_strAttenuationUnit = "db/kft";
      dlg.m_fLinkLength = static_cast<float>(length * 3.2808399 * 0.001);
      dlg.m_fLinkTolerance = static_cast<float>(tolerance * 3.2808399 * 0.001);
      dlg.m_strLengthUnit = dlg.m_strToleranceUnit = "kft";
      break;
    case kUnitMi:
      dlg.m_fAttenuation = static_cast<float>(a * 1609.34);
      dlg.m_strAttenuationUnit = "db/mi";
      dlg.m_fLinkLength = static_cast<float>(length * 0.00062137278);
      dlg.m_fLinkTolerance = static_cast<float>(tolerance * 0.00062137278);
      dlg.m_strLengthUnit = dlg.m_strToleranceUnit = "mi";
      break;
    default:
      break;
  }
  dlg.m_bNewEvents = rec.FindNewEvents != 0;
  for (size_t i = 0; i < dlg.m_EventMarks.size(); ++i) dlg.m_EventMarks[i] = static_cast<int16_t>(rec.EventMarks[i]);
  dlg.m_bUseEventMarks = rec.UseEventMarks != 0;
  CEvtabulaX* table = EventTableWindow();
  // When the table hides events before the horizontal offset, marks on them must not switch the
  // mask on. With an offset of 100000 and a tolerance of 10000, a mark counts from position
  // 110001.
  if (table && !table->GetShowEventsBeforeHOffset()) {
    const int64_t tol = Profile::App().GetInt("HOffset", "A-HOffset-Tol.", 10000);
    dlg.m_bUseEventMarks = 0;
    for (size_t i = 0; i < file->events.size() && i < dlg.m_EventMarks.size(); ++i) {
      const int32_t position = file->events[i]->position;
      if (position == -1) break;
      if (int64_t(position) - file->horizontalOffset - tol > 0 && dlg.m_EventMarks[i] != 0)
        dlg.m_bUseEventMarks = 1;
    }
  }
  if (dlg.DoModal() != IDOK) return;

  // The unit texts decide the way back, not DocUnit(), because the dialog may have set them
  // itself. An unknown text keeps the value as it was read.
  double attenuation = a;
  if (dlg.m_strAttenuationUnit == "db/km") attenuation = dlg.m_fAttenuation * 0.001;
  else if (dlg.m_strAttenuationUnit == "db/kft") attenuation = dlg.m_fAttenuation * 0.0032808399;
  else if (dlg.m_strAttenuationUnit == "db/mi") attenuation = dlg.m_fAttenuation * 0.00062137278;
  auto metres = [](const std::string& unit, float shown, double asRead) {
    if (unit == "km") return shown * 1000.0;
    if (unit == "kft") return shown * 304.8;
    if (unit == "mi") return shown * 1609.34;
    return asRead;
  };
  rec.LimitAttenuation = TestLimitValue(attenuation * 1000000);
  rec.LimitLinkLength = TestLimitValue(metres(dlg.m_strLengthUnit, dlg.m_fLinkLength, length) * 1000);
  rec.LimitLinkDeviation = TestLimitValue(metres(dlg.m_strToleranceUnit, dlg.m_fLinkTolerance, tolerance) * 1000);
  rec.LimitNonReflectiveEvents = TestLimitValue(double(dlg.m_fNonReflective) * 1000);
  rec.LimitReflectiveEvents = TestLimitValue(double(dlg.m_fReflective) * 100);
  rec.LimitConnectorLoss = TestLimitValue(double(dlg.m_fConnectorLoss) * 1000);
  rec.LimitTotalLinkLoss = TestLimitValue(double(dlg.m_fTotalLinkLoss) * 1000);
  rec.FindNewEvents = dlg.m_bNewEvents ? 1 : 0;
  CSweeplotX* plot = GraphPlotWindow();
  // Without a plot, or with earlier events shown, the test starts at 0; otherwise it starts at the
  // horizontal offset.
  rec.StartPosition = !plot || plot->GetShowEventsBeforeHOffset() ? 0 : file->horizontalOffset;
  // The stored switch is derived from the marks themselves, so a single nonzero mark turns it on
  // whatever the dialog's flag says.
  bool anyMark = false;
  for (size_t i = 0; i < dlg.m_EventMarks.size(); ++i) {
    rec.EventMarks[i] = static_cast<uint16_t>(dlg.m_EventMarks[i]);
    anyMark = anyMark || dlg.m_EventMarks[i] != 0;
  }
  rec.UseEventMarks = anyMark ? 1 : 0;

  // The test call receives just the handle and the result table, so the parameters have to be in
  // the handle before it.
  OTDRSetPassFailTestParameters(file->Handle(), &rec);
  file->SetModified(true);
  // A test the library refused leaves the table as it was, but never as a pass.
  if (OTDRPassFailTest(file->Handle(), &file->passFailTable) < 0) file->passFailTable.Passed = 0;
  // A table with no row or one row does not count as failed. MarkFailedEvents runs after the new
  // table and flag are in place.
  file->failed = file->passFailTable.RowCount > 1;
  file->MarkFailedEvents();
  // The micro-bending grid and the technician summary follow too, or ask for a recalculation,
  // as their update flags say.
  UpdateAll(HINT_GRIDS | HINT_REFRESH_MACROBENDING);

  CTabView* view = TableView();
  if (file->passFailTable.Passed == 0) {
    if (DocumentState* doc = Doc()) doc->ActivateTableView(kTestTablePage);
    // Fetched again because activating the page may have changed which table view exists.
    view = TableView();
    if (view && view->TestTablePage().HasWindow()) view->TestTablePage().AddTraceFile(file, true);
  } else {
    if (view && view->TestTablePage().HasWindow()) view->TestTablePage().AddTraceFile(nullptr, true);
    Exclaim(kTracePassed, 200105);
  }
}

void ForwardPrint(uint32_t id) {
  AppServices* app = AppServices::Get();
  if (!CurrentTrace() || !app || !app->m_pGraphView) return;
  // The graph view prints its plot with the report unless it handles the command itself.
  if (!app->m_pGraphView->DoCommand(id)) PrintGraphView(id == cmd::kPrintPreview);
}

// The handlers capture nothing and look up the current trace when they run, so registering them
// once is enough for traces opened later.
void RegisterDocumentCommands(DocumentState& doc) {
  doc.OnCommand(cmd::kLandmarkLoad, [] { RunLoadLandmarks(); });
  doc.OnCommand(cmd::kLandmarkSave, [] { RunSaveLandmarks(); });
  doc.OnCommand(cmd::kAdjustIndex, [] { RunAdjustIndexDistance(); });
  doc.OnCommand(cmd::kAdjustScatter, [] { RunAdjustScatterReflectance(); });
  doc.OnCommand(cmd::kScanWithThresholds, [] { RunScanWithThresholds(); });
  doc.OnCommand(cmd::kScan, [] { ScanCurrentTrace(); });
  doc.OnCommand(cmd::kTraceTest, [] { RunTraceTest(); });
  doc.OnCommand(cmd::kPrint, [] { ForwardPrint(cmd::kPrint); });
  doc.OnCommand(cmd::kPrintPreview, [] { ForwardPrint(cmd::kPrintPreview); });
  // The table view's grid pages open the trace test parameters through the views.
  Views().gridDialogs.traceTestParameters = RunBatchTraceTestDialog;
  // The project information sheet itself is the main frame's; the document only greys it
  // while a measurement runs or is being stopped.
  doc.OnUpdate(cmd::kProjectInfo, [](otdr::ui::CmdUI& ui) {
    const AppServices* app = AppServices::Get();
    // Without application services the command stays enabled; with them, either flag alone greys
    // it.
    ui.Enable(!app || (!app->m_bMeasuring && !app->m_bStatusPolling));
  });
}

} // namespace kalviro
