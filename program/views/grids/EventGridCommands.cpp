// The user side of the event and test grids: context menu and commands, double click,
// contributions of two-way traces, the grid's text for the clipboard and CSV files.
#include <QPoint>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>

#include "views/grids/EventGridPane.h"
#include "views/grids/GridCommon.h"
#include "views/grids/GridDialogs.h"
#include "views/grids/GridStrings.h"
#include "otdr/ui/busy.h"
#include "otdr/ui/grid/flex_grid.h"
#include "model/KLFile.h"
#include "model/Project.h"
#include "model/AppContext.h"
#include "base/Cp1252.h"
#include "model/LengthUnits.h"
#include "base/PathUtil.h"
#include "base/Profile.h"
#include "base/Prompts.h"
#include "base/StrUtil.h"
#include "base/StringTable.h"
#include "base/TextFile.h"
#include "viewbase/ViewHints.h"

namespace kalviro {
namespace {

constexpr int32_t kTwoWayAverage = 6;
constexpr uint32_t kRed = 0x0000FF;
constexpr int kEventsFull = 63610;

// The field may lack a terminator when full, so its size bounds the length before the text is
// converted.
std::string FixedText(const char* field, size_t size) {
  return Cp1252ToUtf8(std::string(field, strnlen(field, size)));
}

// Rounds by adding 0.5 and truncating, held to the 32-bit range.
int32_t RoundHalfUp(double v) {
  // For example 2.5 gives 3, and -1.7 gives -1.
  v = std::trunc(v + 0.5);
  // Written as a negated comparison so that a NaN also ends here instead of reaching the cast.
  if (!(v >= double(std::numeric_limits<int32_t>::min()))) return std::numeric_limits<int32_t>::min();
  if (v > double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

// Lives as long as the program. References into a map stay valid when entries are added, which
// lets callers keep one while asking for others.
std::map<std::string, TwoWayContribution>& Contributions() {
  static std::map<std::string, TwoWayContribution> store;
  return store;
}

} // namespace

// Files are told apart by path, and the first request creates an empty record, so the result can
// always be written to. Null files share one record.
TwoWayContribution& ContributionOf(const CKLFile* file) {
  return Contributions()[file ? file->path : std::string()];
}

// The handlers that work on a cell use rightRow and rightCol, which BuildContextMenu sets; a
// command run without a menu acts on the cell of the last one.
void CEventGridPane::RegisterCommands() {
  OnCommand(kRecalculate, [this] { Refresh(); });
  OnCommand(kTolerance, [this] { OnTolerance(); });
  OnCommand(kCopyEventToAll, [this] { OnCopyEventToAll(); });
  OnCommand(kSaveCsv, [this] { OnSaveCsv(); });
  OnCommand(kTestLimits, [this] { OnTestLimits(); });
  OnCommand(kTraceFilters, [] { GridHost().ShowFiltersDialog(); });
  OnCommand(kDeleteFromTrace, [this] { OnDeleteFromTrace(); });
  OnCommand(kDeleteFromAll, [this] { OnDeleteFromAll(); });
  OnCommand(kContribution, [this] { OnContributionDialog(); });
  OnCommand(kShowContributionA, [this] { ShowContributingTrace(true); });
  OnCommand(kShowContributionB, [this] { ShowContributingTrace(false); });
  // Reads the cell when the command runs, not at registration, and turns grid coordinates into
  // trace and location indexes by taking off the fixed rows and leading columns.
  auto naming = [this](bool clear) {
    GridHost().RunSpliceBoxNaming(&TraceGroup(), rightRow - kFixedRows, rightCol - kFirstLocationCol,
                                  clear);
  };
  OnCommand(kNameSpliceBox, [naming] { naming(false); });
  OnCommand(kAssignSpliceBoxToAll, [naming] { naming(false); });
  OnCommand(kRemoveSpliceBox, [naming] { naming(true); });
  OnCommand(kRemoveAllSpliceBoxes, [] { GridHost().SendMainCommand(33194); });
  OnCommand(kSpliceBoxesOnly, [this] {
    ToggleExclusive(spliceBoxesOnly, nonSpliceBoxesOnly);
    Refresh();
  });
  OnCommand(kNonSpliceBoxesOnly, [this] {
    ToggleExclusive(nonSpliceBoxesOnly, spliceBoxesOnly);
    Refresh();
  });
  OnCommand(kEditCopy, [this] { Copy(); });
  OnCommand(kFont, [] { GridHost().TableFontCommand(); });
}

// ---- context menu --------------------------------------------------------------------------

std::vector<PaneMenuItem> CEventGridPane::BuildContextMenu(int32_t r, int32_t c) {
  // Kept for the command handlers, which run after the menu has closed.
  rightRow = r;
  rightCol = c;
  const int32_t i = r - kFixedRows, j = c - kFirstLocationCol;
  // Header rows and leading columns give negative i or j, and the mouse may be beyond the last
  // cell; only a true data cell is asked for its event and text.
  const bool dataCell = c >= kFirstLocationCol && r >= kFixedRows && c < grid_->GetCols() &&
                        r < grid_->GetRows();
  const CKLFile* f = traceGroup_.GetTraceFile(i);
  CEvent* ev = dataCell ? traceGroup_.GetEventAt(i, j) : nullptr;
  const std::string text = dataCell ? grid_->GetTextMatrix(r, c).toStdString() : std::string();
  const bool empty = traceGroup_.GetTraceCount() == 0 || traceGroup_.GetLocationCount() == 0;
  auto item = [](uint32_t id, const std::string& t, bool enabled = true, bool checked = false) {
    return MenuItem(id, t, enabled, checked);
  };
  const PaneMenuItem sep = MenuSeparator();
  // The items that edit traces are offered greyed; their handlers stay for other callers.
  const bool spliceCell = !text.empty() && j >= 0 && c <= grid_->GetCols() - 4;
  PaneMenuItem del;
  del.text = GridStr(760);
  del.popup.push_back(item(kDeleteFromTrace, f ? Format(GridStr(761).c_str(), f->label.c_str())
                                               : GridStr(802), false));
  del.popup.push_back(item(kDeleteFromAll, GridStr(762), false));
  std::vector<PaneMenuItem> menu = {
      item(kRecalculate, GridStr(745)), sep,
      item(kCopyEventToAll, GridStr(747), false), del, sep,
      item(kTolerance, GridStr(746)), item(kTestLimits, GridStr(763), false),
      item(kTraceFilters, GridStr(764)), sep,
      item(kSpliceBoxesOnly, GridStr(781), true, spliceBoxesOnly != 0),
      item(kNonSpliceBoxesOnly, GridStr(839), true, nonSpliceBoxesOnly != 0), sep,
      item(kAssignSpliceBoxToAll, GridStr(183), spliceCell), item(kRemoveSpliceBox, GridStr(177), false),
      item(kRemoveAllSpliceBoxes, GridStr(178), false), sep,
      item(kEditCopy, GridStr(2083), !empty), item(kSaveCsv, GridStr(757), !empty), sep,
      item(kFont, GridStr(2088))};
  // Only an event of a two-way average has contributing traces; elsewhere the entry is shown
  // greyed.
  if (!dataCell || !ev || !f || f->traceKind != kTwoWayAverage) {
    menu.push_back(item(kContribution, GridStr(773), false));
  } else {
    std::string textA, textB;
    // Must come before the record is examined, because it looks up the paths and indexes tested
    // below.
    ComputeContribution(ev, textA, textB);
    const TwoWayContribution& contribution = ContributionOf(f);
    // With both files known and an event found in at least one, the menu leads straight to either
    // side; otherwise it offers the dialog where the files are chosen.
    if (!contribution.pathA.empty() && !contribution.pathB.empty() &&
        (contribution.indexA != -1 || contribution.indexB != -1)) {
      PaneMenuItem popup;
      popup.text = GridStr(773);
      popup.popup = {item(kShowContributionA, textA), item(kShowContributionB, textB)};
      menu.push_back(popup);
    } else {
      menu.push_back(item(kContribution, GridStr(773) + "..."));
    }
  }
  return menu;
}

void CEventGridPane::OnContextMenu(const QPoint& screen) {
  tip_.Hide();
  const int32_t r = grid_->GetMouseRow(), c = grid_->GetMouseCol();
  lastTopRow = r;
  lastLeftCol = c;
  const bool dataCell = c >= kFirstLocationCol && r >= kFixedRows && c < grid_->GetCols() &&
                        r < grid_->GetRows();
  QVariant back, fore;
  // The clicked cell is marked red while the menu is open, so its own colours are saved first.
  if (dataCell) {
    back = grid_->GetCell(otdr::ui::flexcpBackColor, r, c);
    fore = grid_->GetCell(otdr::ui::flexcpForeColor, r, c);
    grid_->SetCell(otdr::ui::flexcpBackColor, r, c, r, c, kRed);
    grid_->SetCell(otdr::ui::flexcpForeColor, r, c, r, c, 0u);
  }
  const std::vector<PaneMenuItem> menu = BuildContextMenu(r, c);
  const uint32_t chosen = GridHost().TrackPopupMenu(menu, screen, this);
  // Restored before the command runs, since a command may refill the grid and the saved row and
  // column could then name another cell.
  if (dataCell) {
    grid_->SetCell(otdr::ui::flexcpBackColor, r, c, r, c, back);
    grid_->SetCell(otdr::ui::flexcpForeColor, r, c, r, c, fore);
  }
  // Zero means that the menu was closed without a choice.
  if (chosen) ExecuteCommand(chosen);
}

// ---- double click ---------------------------------------------------------------------

void CEventGridPane::GoToEvent(const CKLFile* file, int32_t element) {
  // The event table numbers its traces in its own order, not the plot's.
  if (file) GridHost().GoToEvent(file->eventTableIndex, element);
}

void CEventGridPane::OnGridDblClick() {
  otdr::ui::WaitCursor wait;
  tip_.Hide();
  const int32_t i = grid_->GetRow() - kFixedRows, j = grid_->GetCol() - kFirstLocationCol;
  CKLFile* f = traceGroup_.GetTraceFile(i);
  if (!f) return;
  // Showing the file may rebuild its events: take the event's index first.
  const CEvent* ev = traceGroup_.GetLocationGroup(j) ? traceGroup_.GetEventAt(i, j) : nullptr;
  // From here on ev is only tested against null, never read, because its record may be gone.
  const int32_t element = ev ? ev->tableIndex : -1;
  CGridHost& host = GridHost();
  host.AddFileToViews(f, true, true, false);
  host.UpdateAllViews(HINT_REFRESH_EVENT_TABLE);
  // A double click on a cell without an event still shows the file, but leaves the position alone.
  if (!ev) return;
  GoToEvent(f, element);
  host.HighlightClosestEvent(f->eventTableIndex, 0, 2);
  host.UpdateAllViews(HINT_GRAPH_TABLE_MARKER);
}

// ---- text, clipboard, CSV ----------------------------------------------------------------

void CEventGridPane::GetGridText(std::string& text, char separator) const {
  // Copy and CSV export share this text and differ only in the separator, a tab or a comma.
  AppendGridRows(grid_, 0, separator, text);
}

void CEventGridPane::Copy() {
  std::string text;
  GetGridText(text, '\t');
  CopyTextToClipboard(text);
}

void CEventGridPane::OnSaveCsv() {
  std::string text;
  GetGridText(text, ',');
  SaveTextAsCsv(text);
}

// ---- commands on events --------------------------------------------------------------

void CEventGridPane::OnTolerance() {
  CEventToleranceDlg dlg(this);
  if (GridHost().RunModal(dlg) == otdr::ui::IDOK) Refresh();
}

// Adds the clicked event, with its position, type and markers, to the traces that have none at
// that location. The user confirms the list of targets first, and each changed trace then has its
// markers, event table and records rebuilt.
void CEventGridPane::OnCopyEventToAll() {
  otdr::ui::WaitCursor wait;
  const int32_t i = rightRow - kFixedRows, j = rightCol - kFirstLocationCol;
  const CKLFile* f = traceGroup_.GetTraceFile(i);
  const CEventLocationGroup* g = traceGroup_.GetLocationGroup(j);
  const CEvent* evp = traceGroup_.GetEventAt(i, j);
  if (!f || !g || !evp) return;
  const CEvent ev = *evp;  // the records are rebuilt below
  std::vector<CKLFile*> targets;
  std::string list;
  for (int32_t k = 0; k < traceGroup_.GetTraceCount(); ++k) {
    CKLFile* t = traceGroup_.GetTraceFile(k);
    // Two-way averages are computed from other traces and take no events of their own here.
    if (traceGroup_.GetEventAt(k, j) || t->traceKind == kTwoWayAverage) continue;
    targets.push_back(t);
    // Keeps the message short: 11 labels, then up to three lines of dots. With 20 targets the list
    // has 14 lines, though all 20 are changed.
    if (targets.size() <= 11) list += t->label + "\n";
    else if (targets.size() <= 14) list += "... ... ...\n";
  }
  CGridHost& host = GridHost();
  if (targets.empty()) {
    GridMessage(748, MB_OK);
  } else {
    MessageBoxRequest q;
    q.stringId = 749;
    q.text = GridStr(749) + list;
    q.type = MB_YESNO | MB_ICONQUESTION;
    if (GetPrompts().MessageBox(q) != IDNO) {
      for (CKLFile* t : targets) {
        // A full event table skips only this trace, after a message, and the loop goes on with the
        // next.
        if (host.EvtAddEvent(t, ev.position, ev.type, ev.markers.data()) == OTDR_ERR_EVENTS_FULL) {
          MessageBoxText(LoadStr(kEventsFull) + "\n" + FileNameOf(t->path), std::string(),
                         MB_OK | MB_ICONEXCLAMATION);
          continue;
        }
        // The order matters: the library's markers and table are brought up to date first, and
        // only then are the file's event records read again from them.
        OTDRRecalculateAuxMarkers(t->Handle(), host.AuxMinSpacing(), host.AuxSlopeDifference(), 0);
        OTDRRecalculateEventTable(t->Handle(), nullptr);
        t->LoadEvents(true);
        t->SetModified(true);
      }
    }
  }
  host.ReloadEventBarItems();
  host.UpdateAllViews(HINT_ALL);
}

void CEventGridPane::ColumnRange(int32_t j, int32_t* first, int32_t* last) const {
  *first = grid_->GetCol() - kFirstLocationCol;
  *last = grid_->GetColSel() - kFirstLocationCol;
  // The grid selection counts only when it spans several columns and contains the clicked one.
  // With columns 3 to 5 selected, a click on 4 gives 3 to 5, but a click on 7 gives just 7.
  if (!(*first != *last && *first <= j && j <= *last)) *first = *last = j;
}

// Deletes in the library only and leaves the event records as they are, so the caller must reload
// them afterwards. The column range is inclusive.
void CEventGridPane::DeleteRowEvents(int32_t i, int32_t first, int32_t last) {
  CKLFile* f = traceGroup_.GetTraceFile(i);
  if (!f) return;
  const int32_t r = i + kFixedRows;
  // Goes from right to left because the records keep their old event numbers until they are
  // reloaded; removing a later event leaves the numbers of earlier ones valid.
  for (int32_t col = last; col >= first && col >= 0; --col) {
    if (grid_->GetTextMatrix(r, col + kFirstLocationCol).isEmpty()) continue;
    const CEventLocationGroup* g = traceGroup_.GetLocationGroup(col);
    if (!g) continue;
    // Stepping back also keeps the loop from meeting the same location twice: loss column 5
    // deletes the event of column 4, and the loop goes on at 3.
    if (g->mainGroup) --col;  // a loss column stands for its location
    const CEvent* ev = traceGroup_.GetEventAt(i, col);
    // A record with a negative table index has no entry that the library could delete.
    if (ev && ev->tableIndex >= 0) OTDRDelEvent(f->Handle(), nullptr, ev->eventNumber);
  }
}

void CEventGridPane::OnDeleteFromTrace() {
  const int32_t i = rightRow - kFixedRows, j = rightCol - kFirstLocationCol;
  CKLFile* f = traceGroup_.GetTraceFile(i);
  if (i < 0 || !f) return;
  int32_t first, last;
  // Widens the clicked column to the selected range when the click lies inside the selection.
  ColumnRange(j, &first, &last);
  DeleteRowEvents(i, first, last);
  // Rebuilds the records, so it must follow the whole row's deletions, which still read the old
  // ones.
  f->LoadEvents(true);
  f->SetModified(true);
  GridHost().ReloadEventBarItems();
  GridHost().UpdateAllViews(HINT_ALL);
}

void CEventGridPane::OnDeleteFromAll() {
  const int32_t j = rightCol - kFirstLocationCol;
  if (j < 0) return;
  int32_t first, last;
  ColumnRange(j, &first, &last);
  // The event records of every row are rebuilt only after all rows were walked.
  std::vector<CKLFile*> changed;
  for (int32_t k = 0; k < traceGroup_.GetTraceCount(); ++k) {
    CKLFile* t = traceGroup_.GetTraceFile(k);
    // Two-way averages keep their events, as they do when an event is copied to all traces.
    if (t->traceKind == kTwoWayAverage) continue;
    DeleteRowEvents(k, first, last);
    changed.push_back(t);
  }
  for (CKLFile* t : changed) {
    t->LoadEvents(true);
    t->SetModified(true);
  }
  GridHost().ReloadEventBarItems();
  GridHost().UpdateAllViews(HINT_ALL);
}

// Shows the clicked trace's limits in the user's units, converts the answers back to the stored
// integers and applies them to that trace or to the whole group. The two check boxes are
// remembered in the profile.
void CEventGridPane::OnTestLimits() {
  Profile& profile = Profile::App();
  PassFailDialogValues values;
  values.applyToAll = profile.GetInt(section, "Apply PassFail Params 2 All Traces", 0) != 0;
  values.runTest = profile.GetInt(section, "Run PassFail Test", 1) != 0;
  CKLFile* f = traceGroup_.GetTraceFile(rightRow - kFixedRows);
  if (!f) return;
  // A reference into the file, so every assignment to p below changes the file's stored limits.
  OtdrPassFailTestParameters& p = f->passFailParameters;
  // Factors from the stored integer to dB per km, kft and mile, in the order of the length unit. A
  // stored 200 shows as 0.2 db/km, about 0.061 db/kft or 0.322 db/mi.
  static const double kAttenuation[3] = {0.001, 0.0003048, 0.00160934};
  // Stored lengths are in millimetres: 5000000 shows as 5 km, about 16.4 kft or 3.107 mi.
  static const double kLength[3] = {1e-6, 3.2808399e-6, 6.2137278e-7};
  static const char* const kAttenuationUnits[3] = {"db/km", "db/kft", "db/mi"};
  static const char* const kLengthUnits[3] = {"km", "kft", "mi"};
  // The unit indexes the tables of three, so a value outside 0 to 2 must not get through.
  const int unit = std::clamp<int>(AppContext::Get().lengthUnit, 0, 2);
  values.nonReflective = static_cast<float>(p.LimitNonReflectiveEvents * 0.001);
  values.connectorLoss = static_cast<float>(p.LimitConnectorLoss * 0.001);
  values.totalLinkLoss = static_cast<float>(p.LimitTotalLinkLoss * 0.001);
  // Kept in hundredths, unlike the loss limits above, which are in thousandths: 4000 shows as 40
  // here, while 500 shows as 0.5 there.
  values.reflective = static_cast<float>(p.LimitReflectiveEvents * 0.01);
  values.attenuation = static_cast<float>(p.LimitAttenuation * kAttenuation[unit]);
  values.attenuationUnit = kAttenuationUnits[unit];
  values.linkLength = static_cast<float>(p.LimitLinkLength * kLength[unit]);
  values.linkDeviation = static_cast<float>(p.LimitLinkDeviation * kLength[unit]);
  values.lengthUnit = kLengthUnits[unit];
  CGridHost& host = GridHost();
  // Nothing has been written yet, so cancelling leaves file and profile as they were.
  if (host.RunPassFailParamsDialog(values) != otdr::ui::IDOK) return;
  profile.WriteInt(section, "Apply PassFail Params 2 All Traces", values.applyToAll ? 1 : 0);
  profile.WriteInt(section, "Run PassFail Test", values.runTest ? 1 : 0);
  // Taken before the record is cleared; it supplies the limits whose unit text is not recognised
  // below.
  const OtdrPassFailTestParameters old = p;
  std::memset(&p, 0, sizeof p);
  p.LimitNonReflectiveEvents = RoundHalfUp(values.nonReflective * 1000.0);
  p.LimitConnectorLoss = RoundHalfUp(values.connectorLoss * 1000.0);
  p.LimitTotalLinkLoss = RoundHalfUp(values.totalLinkLoss * 1000.0);
  p.LimitReflectiveEvents = RoundHalfUp(values.reflective * 100.0);
  p.LimitAttenuation = old.LimitAttenuation;
  p.LimitLinkLength = old.LimitLinkLength;
  p.LimitLinkDeviation = old.LimitLinkDeviation;
  // The dialog hands back its units as text, and they may differ from those it was given, so the
  // factor is chosen by the returned text. For example 0.2 with db/km gives 0.2 / 0.001 = 200.
  for (int k = 0; k < 3; ++k) {
    if (values.attenuationUnit == kAttenuationUnits[k])
      p.LimitAttenuation = RoundHalfUp(values.attenuation / kAttenuation[k]);
    if (values.lengthUnit == kLengthUnits[k]) {
      p.LimitLinkLength = RoundHalfUp(values.linkLength / kLength[k]);
      p.LimitLinkDeviation = RoundHalfUp(values.linkDeviation / kLength[k]);
    }
  }
  // The traces receive a copy with start position 0; the clicked file's own record gets its start
  // position after the loop.
  OtdrPassFailTestParameters applied = p;
  applied.StartPosition = 0;
  std::vector<CKLFile*> targets;
  if (values.applyToAll)
    for (int32_t k = 0; k < traceGroup_.GetTraceCount(); ++k) targets.push_back(traceGroup_.GetTraceFile(k));
  else
    targets.push_back(f);
  for (CKLFile* t : targets) {
    OTDRSetPassFailTestParameters(t->Handle(), &applied);
    t->SetModified(true);
    // The test is given only the handle and a result table, so the limits must be set in the trace
    // before it runs.
    if (values.runTest) OTDRPassFailTest(t->Handle(), &t->passFailTable);
    t->MarkFailedEvents();
  }
  // Zero when the plot shows the events before the offset, otherwise the plot's current horizontal
  // offset.
  p.StartPosition = host.PlotShowsEventsBeforeOffset() ? 0 : host.PlotCurrentHorizontalOffset();
  host.UpdateAllViews(HINT_GRIDS);
}

// ---- contribution of two-way traces --------------------------------------------------------

void CEventGridPane::ComputeContribution(CEvent* ev, std::string& textA, std::string& textB) {
  // Looks for the two source files of a two-way trace in three steps: the remembered path, the
  // file named in the trace's comments, and the names joined in its label. Each later step runs
  // only for a side still without a path.
  if (!ev || !ev->owner) return;
  CKLFile* f = ev->owner;
  TwoWayContribution& c = ContributionOf(f);
  // A remembered path counts only while its file exists; otherwise the search starts afresh for
  // that side.
  std::string pathA = !c.pathA.empty() && FileExists(c.pathA) ? c.pathA : std::string();
  std::string pathB = !c.pathB.empty() && FileExists(c.pathB) ? c.pathB : std::string();
  std::string nameA, nameB;
  for (int k = 0; k < 5; ++k) {
    const std::string label = FixedText(f->traceInfo.Labels[k], sizeof f->traceInfo.Labels[k]);
    const std::string comment = FixedText(f->traceInfo.Comments[k], sizeof f->traceInfo.Comments[k]);
    // The label of a comment field names the side, and the comment beside it holds the file name.
    if (label == "Trace A" && pathA.empty()) nameA = comment;
    if (label == "Trace B" && pathB.empty()) nameB = comment;
  }
  const size_t sep = LastSeparator(f->path);
  // Keeps the trailing separator so that a name can be appended directly; a path without a folder
  // leaves it empty.
  const std::string folder = sep == std::string::npos ? std::string() : f->path.substr(0, sep + 1);
  auto existing = [](const std::string& candidate) {
    return FileExists(candidate) ? candidate : std::string();
  };
  if (pathA.empty() && !nameA.empty()) pathA = existing(folder + nameA);
  if (pathB.empty() && !nameB.empty()) pathB = existing(folder + nameB);
  const size_t underscore = f->label.find('_');
  // The label is split at its first underscore: "x_y.sor" tries "x.sor" for side A and "y.sor" for
  // side B. Only the first part needs the extension added, as the second still carries it.
  if (pathA.empty() && underscore != std::string::npos)
    pathA = existing(folder + f->label.substr(0, underscore) + ".sor");
  if (pathB.empty() && underscore != std::string::npos)
    pathB = existing(folder + f->label.substr(underscore + 1));
  // A failed search sets the index to -1, which means no event to go to on that side.
  if (!pathA.empty()) c.pathA = pathA;
  else c.indexA = -1;
  if (!pathB.empty()) c.pathB = pathB;
  else c.indexB = -1;
  FormatContribution(ev, textA, textB);
}

// Reads the event numbers of both sides from the event's reference text, then looks each event up
// in its own file to describe it. An empty or blank reference changes nothing.
void CEventGridPane::FormatContribution(CEvent* ev, std::string& textA, std::string& textB) {
  if (!ev || !ev->owner) return;
  TwoWayContribution& c = ContributionOf(ev->owner);
  const std::string& ref = ev->reference;
  size_t p = ref.find_first_not_of(' ');
  if (p == std::string::npos) return;
  auto digits = [&](int32_t* out) {
    bool any = false;
    int64_t v = 0;
    // The bound is tested first because p may already be past the end, where the unsigned
    // difference would wrap. The last character of the text is never taken as a digit.
    while (p < ref.size() && ref.size() - p > 1 && std::isdigit(static_cast<unsigned char>(ref[p]))) {
      // Held at the 32-bit maximum, so a long run of digits cannot overflow.
      v = std::min<int64_t>(v * 10 + (ref[p++] - '0'), std::numeric_limits<int32_t>::max());
      any = true;
    }
    if (any) *out = static_cast<int32_t>(v);
    return any;
  };
  const char first = ref[p];
  if (first == 'A' || first == 'B') {
    int32_t firstIndex = 0, secondIndex = 0;
    // Skips the side letter and the character after it. In "A:12, B:7)" the first number read is
    // 12, the scan then stops at B, and the second number is 7.
    p += 2;
    const bool haveFirst = digits(&firstIndex);
    if (p < ref.size()) ++p;
    while (p < ref.size() && !std::isdigit(static_cast<unsigned char>(ref[p])) &&
           !std::isupper(static_cast<unsigned char>(ref[p])))
      ++p;
    bool haveSecond = false;
    if (p < ref.size() && (ref[p] == 'A' || ref[p] == 'B')) {
      while (p < ref.size() && !std::isdigit(static_cast<unsigned char>(ref[p]))) ++p;
      haveSecond = digits(&secondIndex);
    }
    // The leading letter decides which side owns the first number: "B:3, A:9)" sets indexB to 3
    // and indexA to 9.
    int32_t& primary = first == 'A' ? c.indexA : c.indexB;
    int32_t& other = first == 'A' ? c.indexB : c.indexA;
    if (haveFirst) primary = firstIndex;
    if (haveSecond) other = secondIndex;
  }
  CGridHost& host = GridHost();
  const std::string unit = GetLengthUnitName();
  auto line = [&](const std::string& path, int32_t& index, std::string& text) {
    // Without an existing file both the text and the index stay as they are.
    if (path.empty() || !FileExists(path)) return;
    int64_t distance = -1;
    double value = 0;
    if (index != -1) {
      int16_t err = 0;
      // Uses a handle of its own, so the file is read without being added to the project or the
      // views; it is freed below even when loading fails.
      const OTDRHANDLE h = OTDRInitLib(&err);
      if (h && OTDRLoadTrace(h, FsPath(path).string().c_str()) == 0) {
        const int32_t entries = OTDRGetNumberOfLandmarks(h) + OTDRGetNumberOfEvents(h);
        OtdrEventTableElement e{};
        // The index comes from free text, so it is checked against the table's size and against
        // the 16-bit range of the library call.
        if (index >= 0 && index < entries && index <= INT16_MAX &&
            OTDRGetEventTableElement(h, &e, static_cast<int16_t>(index)) > 0) {
          // Reflective events and the fibre end are described by their reflectance with the sign
          // turned, others by insertion loss. Both are in thousandths: a Reflectance of 45000 is
          // printed as -45.0000 dB.
          value = (e.Type == OTDR_TYPE_REFLECTIVE || e.Type == OTDR_TYPE_FIBER_END)
                      ? -static_cast<double>(e.Reflectance) : e.InsertionLoss;
          // Measured from the trace's horizontal offset, in 64 bits so that the subtraction cannot
          // overflow. Events before the offset are dropped unless the host shows them.
          distance = int64_t(e.Position) - OTDRGetHorizontalOffset(h);
          if (distance < 0 && !host.ShowEventsBeforeHOffset()) distance = -1;
        }
      }
      if (h) OTDRFreeLib(h);
    }
    const std::string name = FileNameOf(path);
    if (distance != -1) {
      text = Format("%s : %.4f %s : %.4f dB", name.c_str(),
                    LengthToUnits(static_cast<int32_t>(std::clamp<int64_t>(distance, INT32_MIN, INT32_MAX))),
                    unit.c_str(), value * 0.001);
    } else {
      // Without a usable event the menu shows just the file name, and the index of -1 makes
      // ShowContributingTrace zoom out instead of going to an event.
      index = -1;
      text = name;
    }
  };
  line(c.pathA, c.indexA, textA);
  line(c.pathB, c.indexB, textB);
}

void CEventGridPane::ShowContributingTrace(bool sideA) {
  otdr::ui::WaitCursor wait;
  const int32_t i = rightRow - kFixedRows;
  CKLFile* f = traceGroup_.GetTraceFile(i);
  if (i < 0 || !f) return;
  // A copy keeps path and index steady while the file is being added.
  const TwoWayContribution c = ContributionOf(f);
  CGridHost& host = GridHost();
  CProject* project = f->owner ? f->owner : AppContext::Get().activeProject;
  // Shown, the contributing trace is the current one.
  CKLFile* shown = host.AddFileToProject(sideA ? c.pathA : c.pathB, project, kModuleOtdr,
                                         project ? project->locationAName : std::string(), f->fibre, true, false);
  // When the host returns no file, the current trace stands in for it.
  if (!shown) shown = AppContext::Get().currentTrace;
  const int32_t index = sideA ? c.indexA : c.indexB;
  if (index != -1)
    GoToEvent(shown, index);
  else
    host.ZoomOutFull();
}

void CEventGridPane::OnContributionDialog() {
  const int32_t i = rightRow - kFixedRows, j = rightCol - kFirstLocationCol;
  CKLFile* f = traceGroup_.GetTraceFile(i);
  if (i < 0 || j < 0 || !f) return;
  CEventContributionDlg dlg(this);
  TwoWayContribution& c = ContributionOf(f);
  dlg.pathA = c.pathA;
  dlg.pathB = c.pathB;
  if (GridHost().RunModal(dlg) != otdr::ui::IDOK) return;
  // The paths are stored before FormatContribution runs, because it opens the files named in the
  // record.
  c.pathA = dlg.pathA;
  c.pathB = dlg.pathB;
  CEvent* ev = traceGroup_.GetEventAt(i, j);
  if (!ev) return;
  std::string textA, textB;
  // The texts are not used here; the call is made for the indexes, which ShowContributingTrace
  // reads next.
  FormatContribution(ev, textA, textB);
  // Side A goes first when both are requested, and only one trace is shown.
  if (dlg.showA) ShowContributingTrace(true);
  else if (dlg.showB) ShowContributingTrace(false);
}

} // namespace kalviro
