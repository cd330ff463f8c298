/*
 * Builds a grid with fibres as rows and event locations as columns, each location holding A, B and
 * two-way values for two wavelengths and their difference. Refresh runs the steps in a fixed
 * order: fibre groups from the shown files, locations from the template trace and the other
 * traces' unmatched events, each fibre's rows, then the cells. Every step reads what earlier ones
 * left in fibreGroups and locationRows. The class also serves as the technician summary, which
 * keeps just the rows with a failed value and is refreshed through the grid page. Both pages share
 * the static wavelengths and delta limit.
 */
#include "views/grids/MicroBendGridPane.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>

#include "views/grids/GridCommon.h"
#include "views/grids/GridStrings.h"
#include "views/grids/TraceGroup.h"
#include "otdr/ui/busy.h"
#include "otdr/ui/grid/flex_grid.h"
#include "model/KLFile.h"
#include "model/Project.h"
#include "model/AppContext.h"
#include "base/Cp1252.h"
#include "model/LengthUnits.h"
#include "base/PathUtil.h"
#include "base/Profile.h"
#include "base/StrUtil.h"

namespace kalviro {

using otdr::ui::FlexGrid;

namespace {

// The traceKind of a file that combines an A and a B trace. Such files fill the twoWay slots and
// lead to their source traces.
constexpr int32_t kTwoWayAverage = 6;
constexpr uint32_t kFail = 255;

bool IsReflectiveOrEnd(int16_t t) { return t == OTDR_TYPE_REFLECTIVE || t == OTDR_TYPE_FIBER_END; }

// Null without an active project or when the project has no template, so callers must check before
// use.
CKLFile* TemplateA() {
  const CProject* project = AppContext::Get().activeProject;
  return project ? project->templateA : nullptr;
}

// A fixed-size field may be filled to its last byte without a terminating zero, so the length is
// bounded by the field size.
std::string FixedText(const char* field, size_t size) {
  return Cp1252ToUtf8(std::string(field, strnlen(field, size)));
}

// The separator stays at the end, so a file name can be appended directly. A path without
// separator gives an empty string.
std::string FolderWithSeparator(const std::string& path) {
  const size_t sep = LastSeparator(path);
  return sep == std::string::npos ? std::string() : path.substr(0, sep + 1);
}

} // namespace

// Static, so the grid page and the summary show the same pair. 0 means not found yet; Refresh
// resets both before the files are scanned.
uint16_t CMicroBendGridPane::wavelength1 = 0;
uint16_t CMicroBendGridPane::wavelength2 = 0;
// In thousandths of a dB: 300 is 0.300 dB. Each constructor replaces it with the profile's value,
// and 0 switches the check off.
int32_t CMicroBendGridPane::deltaLimit = 300;

// The key sorts as text, so the position is padded to 20 digits; otherwise 900 would come after
// 1500. A reflective event at 1500 gives "00000000000000001500_1", and its companion ends in _2
// and so follows directly behind it.
std::string CMicroBendRow::MakeKey(int32_t position, int16_t type) {
  int order = 0;
  switch (type) {
    case OTDR_TYPE_REFLECTIVE: order = 1; break;
    case kCompanionType: order = 2; break;
    case OTDR_TYPE_NON_REFLECTIVE: order = 3; break;
    case OTDR_TYPE_LANDMARK: order = 4; break;
    case OTDR_TYPE_FIBER_END: order = 5; break;
    default: order = 0; break;
  }
  return Format("%020ld_%d", static_cast<long>(position), order);
}

// Fibre 7 gets the text of string 33 followed by 007. BuildFibreGroups and PairPlainTraces format
// the same key to look a group up, so the three places must change together.
CMicroBendFibreGroup::CMicroBendFibreGroup(int32_t fibre_)
    : fibre(fibre_), key(Format("%s%03d", GridStr(33).c_str(), fibre_)) {}

CMicroBendGridPane::CMicroBendGridPane(bool summary, QWidget* parent)
    : CViewPane(kTemplateId, summary ? kSummaryPage : kGridPage, parent),
      technicianSummary(summary ? 1 : 0) {
  // Read again for each pane, although the value is shared by both.
  deltaLimit = Profile::App().GetInt(section, "DeltaLimit", 300);
  grid_ = new FlexGrid(this);
  // Mouse moves arrive at the viewport of a scrolling widget, not at the widget itself, so the
  // filter for the cell tips sits there.
  grid_->viewport()->installEventFilter(this);
  connect(grid_, &FlexGrid::BeforeRowColChange, this, &CMicroBendGridPane::OnGridBeforeCellChange);
  connect(grid_, &FlexGrid::AfterRowColChange, this, &CMicroBendGridPane::OnGridAfterCellChange);
  connect(grid_, &FlexGrid::DblClick, this, &CMicroBendGridPane::OnGridDblClick);
  RegisterCommands();
}

CMicroBendGridPane::~CMicroBendGridPane() {
  locationRows.RemoveAll(true);
  fibreGroups.RemoveAll(true);
}

void CMicroBendGridPane::InitCaption() {
  caption = frameCaption = GridStr(technicianSummary ? 797 : 752);
  pageId = technicianSummary ? kSummaryPage : kGridPage;
}

bool CMicroBendGridPane::OnInitDialog() {
  grid_->setGeometry(rect());
  ResetFlexGrid(grid_);
  return true;
}

void CMicroBendGridPane::resizeEvent(QResizeEvent* event) {
  CViewPane::resizeEvent(event);
  grid_->setGeometry(rect());
}

CMicroBendFibreGroup* CMicroBendGridPane::FibreGroup(int32_t index) const {
  return static_cast<CMicroBendFibreGroup*>(fibreGroups.GetAt(index));
}

CEventLocationGroup* CMicroBendGridPane::LocationRow(int32_t index) const {
  return static_cast<CEventLocationGroup*>(locationRows.GetAt(index));
}

int32_t CMicroBendGridPane::TemplateOffset() const {
  const CKLFile* templ = TemplateA();
  return templ ? templ->horizontalOffset : 0;
}

// An event counts as before the offset only when it lies further ahead of it than the tolerance.
// With offset 1000 and tolerance 50, position 949 is dropped and 950 is kept. When such events are
// to be shown, the answer is false for every position.
bool CMicroBendGridPane::BeforeOffset(int32_t position, int32_t tolerance, bool showBefore) const {
  return !showBefore && int64_t(position) < int64_t(TemplateOffset()) - tolerance;
}

// ---- refresh -------------------------------------------------------------------------------

void CMicroBendGridPane::CopyLimitsFromTemplate() {
  // Without a template the limits of the previous one stay in force.
  if (const CKLFile* templ = TemplateA()) {
    limitNonReflective = templ->passFailParameters.LimitNonReflectiveEvents;
    limitReflective = templ->passFailParameters.LimitReflectiveEvents;
    limitConnector = templ->passFailParameters.LimitConnectorLoss;
  }
}

// Rebuilds everything and then puts scroll position and current cell back. The limits are copied
// ahead of the early returns, so they are current even when the grid itself is not rebuilt.
void CMicroBendGridPane::Refresh() {
  CopyLimitsFromTemplate();
  if (!HasWindow() || refreshing) return;
  CGridHost& host = GridHost();
  // The summary hands the request to the grid page, which rebuilds itself and then refreshes the
  // summary with refreshFromMacroGrid set. Without a grid page the summary builds its own content.
  if (technicianSummary && !refreshFromMacroGrid) {
    if (CViewPane* grid = host.TablePage(kGridPage); grid && grid != this) {
      grid->Refresh();
      return;
    }
  }
  // With automatic update off and no explicit request, the old grid stays, the status bar asks for
  // a recalculation and the pending flag records that the content is out of date.
  if (!host.GetAppFlag(CGridHost::kMacroAutoUpdate) && !host.GetAppFlag(CGridHost::kMacroUpdateRequested)) {
    host.SetStatusText(GridStr(845));
    host.SetAppFlag(CGridHost::kMacroUpdatePending, true);
    return;
  }
  host.SetAppFlag(CGridHost::kMacroUpdatePending, false);
  wavelength1 = wavelength2 = 0;
  otdr::ui::WaitCursor wait;
  // The order matters: locations are collected from the traces in the fibre groups, and the fibre
  // rows need both lists.
  BuildFibreGroups();
  BuildLocationRows();
  BuildAllFibreRows();
  // Taken before the refill changes the grid. The new grid may be smaller, so the values are
  // limited to its size when they are put back.
  int32_t leftCol = grid_->GetLeftCol(), topRow = grid_->GetTopRow();
  int32_t row = std::max(grid_->GetRow(), kFixedRows), col = std::max(grid_->GetCol(), 1);
  // Keeps the cell change handlers from colouring cells or saving colours while the grid is half
  // filled.
  gridFilled = 0;
  FillGrid();
  gridFilled = 1;
  const int32_t rows = grid_->GetRows(), cols = grid_->GetCols();
  if (cols > 0) grid_->SetLeftCol(std::clamp(leftCol, 0, cols - 1));
  if (rows > 0) grid_->SetTopRow(std::clamp(topRow, 0, rows - 1));
  if (rows > 0 && std::min(row, rows - 1) >= 0) grid_->SetRow(std::min(row, rows - 1));
  if (cols > 0 && std::min(col, cols - 1) >= 0) grid_->SetCol(std::min(col, cols - 1));
  // A Refresh of this pane that is triggered while the summary refreshes returns at once instead
  // of starting a second rebuild.
  refreshing = 1;
  if (!technicianSummary) {
    if (auto* summary = dynamic_cast<CMicroBendGridPane*>(host.TablePage(kSummaryPage));
        summary && summary != this) {
      // Tells the summary to build itself this time. Without it the summary would pass the request
      // back to this page.
      summary->refreshFromMacroGrid = 1;
      summary->Refresh();
      summary->refreshFromMacroGrid = 0;
    }
  }
  refreshing = 0;
}

// ---- fibre groups ------------------------------------------------------------------------------

void CMicroBendGridPane::BuildFibreGroups() {
  fibreGroups.RemoveAll(true);
  wavelengths_.clear();
  filledThroughTwoWay_ = false;
  const CProject* project = AppContext::Get().activeProject;
  if (!project || project->files.empty() || project->totalFibers <= 0) {
    loadedSourceTraces.clear();
    return;
  }
  // Every fibre of the project gets a group first; those that end up without a trace are removed
  // at the end.
  for (int32_t fibre = 1; fibre <= project->totalFibers; ++fibre)
    fibreGroups.AddSorted(new CMicroBendFibreGroup(fibre), false, false, false);
  // Null for a file without a fibre number or with one beyond the project's total. Such files are
  // skipped and do not influence the wavelengths.
  auto groupOf = [this](const CKLFile* f) -> CMicroBendFibreGroup* {
    if (f->fibre < 1) return nullptr;
    const int32_t i = fibreGroups.FindKey(Format("%s%03d", GridStr(33).c_str(), f->fibre), false, false, false);
    return i >= 0 ? FibreGroup(i) : nullptr;
  };
  for (CKLFile* f : GridHost().ShownFiles()) {
    CMicroBendFibreGroup* g = f ? groupOf(f) : nullptr;
    if (!g) continue;
    const uint16_t wl = f->parameters.WaveLength;
    // The first wavelength met becomes the first of the pair and the next different one the
    // second; a third is ignored here. Plain traces count too, not just two-way ones.
    if (wavelength1 == 0) wavelength1 = wl;
    else if (wavelength2 == 0 && wl != wavelength1) wavelength2 = wl;
    if (f->traceKind == kTwoWayAverage) {
      // The first file for a fibre and wavelength keeps the slot; later ones are not used.
      if (wl == wavelength1 && !g->twoWay1) g->twoWay1 = f;
      else if (wl == wavelength2 && wl != wavelength1 && !g->twoWay2) g->twoWay2 = f;
    }
    if (wl > 0 && std::find(wavelengths_.begin(), wavelengths_.end(), wl) == wavelengths_.end())
      wavelengths_.push_back(wl);
  }
  std::sort(wavelengths_.begin(), wavelengths_.end());
  // Slots were filled in the order the files came, but the shorter wavelength belongs first. If
  // 1550 was met before 1310, twoWay1 holds 1550, equals the second sorted entry and changes
  // places with twoWay2. A single trace moves to its proper slot the same way.
  if (wavelengths_.size() >= 2) {
    for (int32_t i = 0; i < fibreGroups.GetCount(); ++i) {
      CMicroBendFibreGroup* g = FibreGroup(i);
      if (g->twoWay1 && g->twoWay1->parameters.WaveLength == wavelengths_[1]) std::swap(g->twoWay1, g->twoWay2);
      if (g->twoWay2 && g->twoWay2->parameters.WaveLength == wavelengths_[0]) std::swap(g->twoWay1, g->twoWay2);
    }
    // The shared pair is swapped as well, so that the headings match the reordered slots.
    if (wavelength2 != 0 && wavelength1 > wavelength2) std::swap(wavelength1, wavelength2);
  }
  // These traces are owned here, while groups and locations hold plain pointers to them. The
  // groups were just rebuilt; locations of the last refresh may still point at the old traces, so
  // BuildLocationRows has to run before the locations are read again.
  loadedSourceTraces.clear();
  for (int32_t i = 0; i < fibreGroups.GetCount(); ++i) {
    CMicroBendFibreGroup* g = FibreGroup(i);
    // Finds the A and B traces behind a two-way file and puts them in the slots that are still
    // empty. A path that is empty or names no existing file leaves its slot null.
    auto fill = [&](CKLFile* twoWay, CKLFile*& slotA, CKLFile*& slotB) {
      if (!twoWay || (slotA && slotB)) return;
      std::string pathA, pathB;
      FindSourceTraces(twoWay, &pathA, &pathB);
      if (!slotA && !pathA.empty() && FileExists(pathA)) {
        slotA = GetOrLoadSourceTrace(twoWay, pathA, project->locationAName);
        filledThroughTwoWay_ = filledThroughTwoWay_ || slotA;
      }
      if (!slotB && !pathB.empty() && FileExists(pathB)) {
        slotB = GetOrLoadSourceTrace(twoWay, pathB, project->locationBName);
        filledThroughTwoWay_ = filledThroughTwoWay_ || slotB;
      }
    };
    fill(g->twoWay1, g->traceA1, g->traceB1);
    fill(g->twoWay2, g->traceA2, g->traceB2);
    // PairPlainTraces handles all fibres in one go and fills empty slots only, so calling it again
    // for a later fibre does not replace earlier choices. It is used while no source trace has
    // come through a two-way file for the fibres handled so far.
    if (!filledThroughTwoWay_ && (!g->traceA1 || !g->traceA2 || !g->traceB1 || !g->traceB2))
      PairPlainTraces();
  }
  // Runs backwards, so removing a group does not shift those still to be checked.
  for (int32_t i = fibreGroups.GetCount() - 1; i >= 0; --i) {
    const CMicroBendFibreGroup* g = FibreGroup(i);
    if (!g->traceA1 && !g->traceB1 && !g->twoWay1 && !g->traceA2 && !g->traceB2 && !g->twoWay2)
      fibreGroups.RemoveAt(i, true);
  }
}

// Looks for the source files in two ways: by the names stored in the two-way file's labels and
// comments, then, for a side still missing, by taking the file's own name apart. A side that is
// not found leaves its path empty.
void CMicroBendGridPane::FindSourceTraces(CKLFile* twoWay, std::string* pathA, std::string* pathB) {
  pathA->clear();
  pathB->clear();
  if (!twoWay) return;
  // The stored copy serves when the file has no open handle; otherwise the library's current data
  // replaces it.
  OtdrTraceInfo info = twoWay->traceInfo;
  if (twoWay->Handle()) OTDRGetTraceInfo(twoWay->Handle(), &info);
  std::string nameA, nameB;
  for (int k = 0; k < 5; ++k) {
    const std::string label = FixedText(info.Labels[k], sizeof info.Labels[k]);
    const std::string comment = FixedText(info.Comments[k], sizeof info.Comments[k]);
    // The label marks the side and the comment beside it holds the file name. The first comment
    // that is not empty wins.
    if (label == "Trace A" && nameA.empty()) nameA = comment;
    if (label == "Trace B" && nameB.empty()) nameB = comment;
  }
  const std::string folder = FolderWithSeparator(twoWay->path);
  std::string parent = folder;
  // The trailing separator has to go first; with it the lookup would return the same folder again.
  if (!parent.empty()) parent.pop_back();
  parent = FolderWithSeparator(parent);
  // Searches the two-way file's own folder and below, then the parent folder and below, so sources
  // in a neighbouring folder are found too.
  auto search = [&](const std::string& name, std::string* out) {
    if (name.empty()) return;
    std::string found;
    CProject::FindFileRecursive(found, folder, name);
    if (found.empty() || !FileExists(found)) {
      found.clear();
      if (!parent.empty()) CProject::FindFileRecursive(found, parent, name);
    }
    if (!found.empty() && FileExists(found)) *out = found;
  };
  search(nameA, pathA);
  search(nameB, pathB);
  // The two-way average names its result "<A>_<B>.sor" (or "<A>_<B>_<n>.sor").
  const std::string name = FileNameOf(twoWay->path);
  // The name is split at its first underscore: "12A_12B.sor" leads to "12A.sor" and "12B.sor" in
  // the same folder.
  const size_t underscore = name.find('_');
  if (underscore == std::string::npos) return;
  if (pathA->empty()) {
    const std::string candidate = folder + name.substr(0, underscore) + ".sor";
    if (FileExists(candidate)) *pathA = candidate;
  }
  if (pathB->empty()) {
    const std::string rest = name.substr(underscore + 1);
    std::string candidate = folder + rest;
    // The name behind the underscore is tried as it stands before a counter is removed from it.
    if (!FileExists(candidate)) {
      const size_t counter = rest.rfind('_');
      const size_t dot = rest.rfind('.');
      // Strips the last underscore part only when it is one or more digits up to the extension:
      // "12B_3.sor" becomes "12B.sor", while "12B_x.sor" stays as it is.
      if (counter != std::string::npos && dot != std::string::npos && counter < dot &&
          rest.find_first_not_of("0123456789", counter + 1) == dot && dot > counter + 1)
        candidate = folder + rest.substr(0, counter) + rest.substr(dot);
    }
    if (FileExists(candidate)) *pathB = candidate;
  }
}

// Reuses a trace loaded earlier in this refresh, then one of the project's files, and loads from
// disk only when neither has the path. A trace loaded here belongs to loadedSourceTraces, and the
// returned pointer ends with the next clearing of that list.
CKLFile* CMicroBendGridPane::GetOrLoadSourceTrace(CKLFile* twoWay, const std::string& path,
                                                  const std::string& location) {
  if (!twoWay || path.empty()) return nullptr;
  // The search and the project may spell one file's path differently.
  for (const auto& f : loadedSourceTraces)
    if (SamePath(f->path, path)) return f.get();
  if (const CProject* project = AppContext::Get().activeProject)
    for (CKLFile* f : project->files)
      if (f && SamePath(f->path, path)) return f;
  auto file = std::make_unique<CKLFile>();
  file->path = path;
  std::string name = FileNameOf(path);
  while (!name.empty() && IsPathSeparator(name.front())) name.erase(0, 1);
  file->label = name;
  file->location = location;
  // The file is not part of the project, so module kind, fibre and owner are taken from the
  // two-way file it belongs to.
  file->moduleKind = twoWay->moduleKind;
  file->fibre = twoWay->fibre;
  file->owner = twoWay->owner;
  file->Load(false);
  file->LoadEvents(false);
  loadedSourceTraces.push_back(std::move(file));
  return loadedSourceTraces.back().get();
}

// Assigns shown traces to the A and B slots by comparing their location with the project's two
// location names. Two-way files and traces from another location fill no slot.
void CMicroBendGridPane::PairPlainTraces() {
  const CProject* project = AppContext::Get().activeProject;
  if (!project) return;
  for (CKLFile* f : GridHost().ShownFiles()) {
    if (!f || f->traceKind == kTwoWayAverage || f->fibre < 1) continue;
    const int32_t i = fibreGroups.FindKey(Format("%s%03d", GridStr(33).c_str(), f->fibre), false, false, false);
    if (i < 0) continue;
    CMicroBendFibreGroup* g = FibreGroup(i);
    const uint16_t wl = f->parameters.WaveLength;
    if (wavelength1 == 0) wavelength1 = wl;
    else if (wavelength2 == 0 && wl != wavelength1) wavelength2 = wl;
    const bool atA = f->location == project->locationAName, atB = f->location == project->locationBName;
    const bool w1 = wl == wavelength1, w2 = wl == wavelength2 && wl != wavelength1;
    if (atA && w1 && !g->traceA1) g->traceA1 = f;
    else if (atA && w2 && !g->traceA2) g->traceA2 = f;
    else if (atB && w1 && !g->traceB1) g->traceB1 = f;
    else if (atB && w2 && !g->traceB2) g->traceB2 = f;
    if (wl > 0 && std::find(wavelengths_.begin(), wavelengths_.end(), wl) == wavelengths_.end())
      wavelengths_.push_back(wl);
  }
  std::sort(wavelengths_.begin(), wavelengths_.end());
  // With a single wavelength there is nothing to put in order.
  if (wavelengths_.size() < 2) return;
  auto order = [this](CKLFile*& first, CKLFile*& second) {
    if (first && first->parameters.WaveLength == wavelengths_[1]) std::swap(first, second);
    if (second && second->parameters.WaveLength == wavelengths_[0]) std::swap(first, second);
  };
  for (int32_t i = 0; i < fibreGroups.GetCount(); ++i) {
    CMicroBendFibreGroup* g = FibreGroup(i);
    // The A and B pairs are ordered separately, because one side may lack a trace. With 1310 and
    // 1550 known, a fibre whose only A trace is 1550 has it moved to traceA2.
    order(g->traceA1, g->traceA2);
    order(g->traceB1, g->traceB2);
  }
  if (wavelength2 != 0 && wavelength1 > wavelength2) std::swap(wavelength1, wavelength2);
}

// ---- location rows ---------------------------------------------------------------------------

bool CMicroBendGridPane::AddLocationRowFor(CEvent* ev) {
  // Null means that no location is made for this event; the list then stays unchanged and the
  // result is false.
  CEventLocationGroup* row = CEventLocationGroup::CreateForEvent(ev, false);
  if (!row) return false;
  locationRows.Add(row);
  // A reflective or end event needs two lines of values: the location itself shows the
  // reflectance, and the companion at the same position shows the loss. The two are linked in both
  // directions.
  if (IsReflectiveOrEnd(row->type)) {
    auto* companion = new CEventLocationGroup(row->position, kCompanionType);
    companion->title = row->title;  // kept or filtered together with its location
    companion->mainGroup = row;
    companion->originTrace = row->originTrace;
    row->companion = companion;
    locationRows.Add(companion);
  }
  return true;
}

// Removes the rows that the test picks and then repairs the links between those left. Rows are
// removed from the end so that the remaining indices stay valid.
template <class Pred>
void CMicroBendGridPane::PruneLocationRows(Pred pick) {
  for (int32_t i = locationRows.GetCount() - 1; i >= 0; --i)
    if (pick(LocationRow(i))) locationRows.RemoveAt(i, true);
  // Links are compared with the set of remaining rows by address only, so a pointer to a removed
  // row is never followed before it is set to null.
  std::set<const CEventLocationGroup*> alive;
  for (int32_t i = 0; i < locationRows.GetCount(); ++i) alive.insert(LocationRow(i));
  for (int32_t i = 0; i < locationRows.GetCount(); ++i) {
    CEventLocationGroup* row = LocationRow(i);
    if (!alive.count(row->mainGroup)) row->mainGroup = nullptr;
    if (!alive.count(row->companion)) row->companion = nullptr;
  }
}

void CMicroBendGridPane::BuildLocationRows() {
  locationRows.RemoveAll(true);
  const CProject* project = AppContext::Get().activeProject;
  CKLFile* templ = TemplateA();
  // Without a template there are no locations, and the page shows its empty layout.
  if (!project || project->files.empty() || GridHost().ShownFiles().empty() || !templ) return;
  const int32_t tolerance = OffsetTolerance();
  const bool showBefore = GridHost().ShowEventsBeforeHOffset();
  // The template's events come first, so that the other traces add only what the template does not
  // already have.
  for (const auto& ev : templ->events) {
    if (BeforeOffset(ev->position, tolerance, showBefore)) continue;
    if (ev->type == OTDR_TYPE_LANDMARK || ev->type == OTDR_TYPE_OUT_OF_RANGE) continue;
    AddLocationRowFor(ev.get());
  }
  // B traces contribute no locations. Their events reach the grid through the reference text of
  // the two-way event in BuildFibreRows.
  for (int32_t i = 0; i < fibreGroups.GetCount(); ++i) {
    CMicroBendFibreGroup* g = FibreGroup(i);
    MatchTraceEvents(g->twoWay1);
    MatchTraceEvents(g->twoWay2);
    MatchTraceEvents(g->traceA1);
    MatchTraceEvents(g->traceA2);
  }
  locationRows.Sort(false, false, false);
  // Duplicates go before the distances are computed, and the distances are computed before the
  // splice box filter, so a location hidden by the filter still counts as the previous one.
  RemoveDuplicateRows();
  ComputeRowDistances();
  // A location with a title counts as a splice box. Companions carry their location's title, so
  // the filter keeps or drops both together.
  if (spliceBoxesOnly)
    PruneLocationRows([](const CEventLocationGroup* r) { return r->title.empty(); });
  else if (nonSpliceOnly)
    PruneLocationRows([](const CEventLocationGroup* r) { return !r->title.empty(); });
}

// Adds a location for each event of the trace that no existing location covers. The template is
// skipped because its events are already in the list.
void CMicroBendGridPane::MatchTraceEvents(CKLFile* trace) {
  CKLFile* templ = TemplateA();
  if (!trace || !templ || trace == templ) return;
  const int32_t tolerance = OffsetTolerance();
  const bool showBefore = GridHost().ShowEventsBeforeHOffset();
  const int32_t eventTolerance = templ->eventFindTolerance;
  trace->LoadEvents(false);
  struct Candidate {
    CEvent* ev;
    bool matched;
  };
  std::vector<Candidate> candidates;
  for (const auto& ev : trace->events)
    if (ev->type != OTDR_TYPE_LANDMARK && ev->type != OTDR_TYPE_OUT_OF_RANGE &&
        !BeforeOffset(ev->position, tolerance, showBefore))
      candidates.push_back({ev.get(), false});
  // No rows are added inside this loop; the leftover events are added after it. Companions are
  // passed over, as they stand for the same event as their location.
  const int32_t rows = locationRows.GetCount();
  for (int32_t i = 0; i < rows; ++i) {
    const CEventLocationGroup* row = LocationRow(i);
    if (row->type != OTDR_TYPE_REFLECTIVE && row->type != OTDR_TYPE_NON_REFLECTIVE &&
        row->type != OTDR_TYPE_FIBER_END)
      continue;
    const CEvent* match = trace->FindMatchingEvent(row->position, row->type, false, false);
    if (!match || match->type == OTDR_TYPE_LANDMARK || match->type == OTDR_TYPE_OUT_OF_RANGE ||
        BeforeOffset(row->position, tolerance, showBefore))
      continue;
    // A match alone is not enough: the event must also lie within the template's tolerance of this
    // row or of another row of its own type. Otherwise it gets a location of its own below.
    for (Candidate& c : candidates)
      if (c.ev->position == match->position &&
          (std::llabs(int64_t(c.ev->position) - row->position) <= eventTolerance ||
           IsNearLocationRow(c.ev, eventTolerance)))
        c.matched = true;
  }
  // Each added location is seen by the checks that follow. With tolerance 10, two unmatched events
  // of one type at 500 and 506 give a single location at 500.
  for (Candidate& c : candidates)
    if (!c.matched && !IsNearLocationRow(c.ev, eventTolerance) &&
        !BeforeOffset(c.ev->position, tolerance, showBefore))
      AddLocationRowFor(c.ev);
}

// True when a location of the same type lies within the tolerance, borders included. Events of the
// template always count as covered; an empty list or a negative tolerance gives false.
bool CMicroBendGridPane::IsNearLocationRow(const CEvent* ev, int32_t tolerance) const {
  if (locationRows.GetCount() == 0 || !ev || tolerance < 0) return false;
  if (ev->owner && ev->owner == TemplateA()) return true;
  for (int32_t i = 0; i < locationRows.GetCount(); ++i) {
    const CEventLocationGroup* row = LocationRow(i);
    if (row->type == ev->type && std::llabs(int64_t(row->position) - ev->position) <= tolerance)
      return true;
  }
  return false;
}

// Sorting puts equal keys side by side, so comparing each row with its predecessor is enough.
// Going backwards keeps the indices ahead valid and leaves the first row of a run.
void CMicroBendGridPane::RemoveDuplicateRows() {
  locationRows.Sort(false, false, false);
  for (int32_t i = locationRows.GetCount() - 1; i > 0; --i) {
    CEventLocationGroup* kept = LocationRow(i - 1);
    CEventLocationGroup* dup = LocationRow(i);
    if (kept->key != dup->key) continue;
    // Links to the dropped row go to the row kept in its place.
    for (int32_t k = 0; k < locationRows.GetCount(); ++k) {
      CEventLocationGroup* row = LocationRow(k);
      if (row->mainGroup == dup) row->mainGroup = kept;
      if (row->companion == dup) row->companion = kept;
    }
    locationRows.RemoveAt(i, true);
  }
}

void CMicroBendGridPane::ComputeRowDistances() {
  const CKLFile* templ = TemplateA();
  // An end of -1 means unknown; the distances then keep the values they had.
  if (!templ || templ->fibreEnd == -1) return;
  const int32_t tolerance = OffsetTolerance();
  const bool showBefore = GridHost().ShowEventsBeforeHOffset();
  for (int32_t i = 0; i < locationRows.GetCount(); ++i) {
    CEventLocationGroup* row = LocationRow(i);
    row->distanceFromPrevious = 0;
    if (i > 0 && row->position >= 1 && !BeforeOffset(row->position, tolerance, showBefore)) {
      // Cables of different lengths have locations of their own: a location measures from the
      // previous event of the trace that made it, 0 for that trace's first.
      if (const CKLFile* own = row->originTrace) {
        // Finds the largest position below this row's own. For events at 0, 1200 and 3000 inside
        // the shown range, the row at 3000 gets 1800. If -1 remains there is no earlier event and
        // the distance stays 0.
        int64_t previous = -1;
        for (const auto& ev : own->events)
          if (ev->type != OTDR_TYPE_LANDMARK && ev->type != OTDR_TYPE_OUT_OF_RANGE &&
              ev->position < row->position && ev->position > previous &&
              !BeforeOffset(ev->position, tolerance, showBefore))
            previous = ev->position;
        if (previous >= 0) row->distanceFromPrevious = static_cast<int32_t>(row->position - previous);
      } else {
        // Without an origin trace the list itself is used. Rows at the same position are passed
        // over, since a companion would otherwise measure 0 from its own location.
        for (int32_t k = i - 1; k >= 0; --k)
          if (LocationRow(k)->position != row->position) {
            row->distanceFromPrevious = static_cast<int32_t>(int64_t(row->position) - LocationRow(k)->position);
            break;
          }
      }
    }
    // A location of a longer cable than the template's lies beyond the template's end: its
    // distance runs to the end of the trace whose event made it.
    const CKLFile* own = row->originTrace;
    const int32_t end = own && own->fibreEnd != -1 ? own->fibreEnd : templ->fibreEnd;
    row->distanceToLast = static_cast<int32_t>(int64_t(end) - row->position);
  }
}

// ---- fibre rows ------------------------------------------------------------------------------

void CMicroBendGridPane::BuildAllFibreRows() {
  // The summary's locations can be pruned only after all fibres are done: one failing fibre is
  // enough to keep a location, which BuildFibreRows marks by setting keep to 0.
  for (int32_t i = 0; i < fibreGroups.GetCount(); ++i) BuildFibreRows(FibreGroup(i));
  if (technicianSummary) PruneLocationRows([](const CEventLocationGroup* r) { return r->keep == 1; });
  if (TemplateA()) ComputeDeltas();
}

// Reads the number of the source event from a two-way event's reference text. For "A(3)-B(5)" and
// side B, the parts are "A(3)" and "B(5)"; the second has the letter B, its number is 5, and event
// 5 of the source is returned. Null when no part names the side.
CEvent* CMicroBendGridPane::FindSourceEvent(CKLFile* source, const std::string& text, char side) {
  if (!source) return nullptr;
  const size_t dash = text.find('-');
  const std::string parts[2] = {Trim(text.substr(0, dash)),
                                dash == std::string::npos ? std::string() : Trim(text.substr(dash + 1))};
  std::string wanted;
  for (const std::string& part : parts) {
    const char letter = part.find('A') != std::string::npos ? 'A'
                        : part.find('B') != std::string::npos ? 'B' : 0;
    if (letter == side) {
      wanted = part;
      break;
    }
  }
  if (wanted.empty()) return nullptr;
  const size_t open = wanted.find('(');
  std::string number = open == std::string::npos ? std::string() : wanted.substr(open + 1);
  while (!number.empty() && number.back() == ')') number.pop_back();
  const int32_t index = AToI(number);
  // The index is checked before it is narrowed to 16 bits, where a larger number would turn into
  // another event's index.
  if (index == -1 || index < INT16_MIN || index > INT16_MAX) return nullptr;
  return source->GetEventByIndex(static_cast<int16_t>(index));
}

// Creates one row per location for this fibre, with its events from up to six traces. Rows are
// created even when no event matches, except in the summary, which keeps only rows with a failed
// value.
void CMicroBendGridPane::BuildFibreRows(CMicroBendFibreGroup* group) {
  group->rows.RemoveAll(true);
  CKLFile* templ = TemplateA();
  if (!templ) return;
  // A missing tolerance is replaced by five sample distances divided by 1000: a SampleDistance of
  // 2000 gives 10. It is written into the template and so remains for later searches; the product
  // runs in 64 bits.
  if (templ->eventFindTolerance < 1)
    templ->eventFindTolerance = static_cast<int32_t>(int64_t(templ->parameters.SampleDistance) * 5 / 1000);
  const int32_t tolerance = OffsetTolerance();
  const bool showBefore = GridHost().ShowEventsBeforeHOffset();
  for (CKLFile* f : {group->twoWay1, group->twoWay2, group->traceA1, group->traceA2, group->traceB1, group->traceB2})
    if (f) f->LoadEvents(false);
  for (int32_t i = 0; i < locationRows.GetCount(); ++i) {
    CEventLocationGroup* loc = LocationRow(i);
    if (BeforeOffset(loc->position, tolerance, showBefore) || loc->type == OTDR_TYPE_LANDMARK ||
        loc->type == OTDR_TYPE_OUT_OF_RANGE || loc->position == -1)
      continue;
    auto* row = new CMicroBendRow;
    row->position = loc->position;
    row->type = loc->type;
    // Traces have no events of the companion type, so a companion searches with its location's
    // type and finds the same event. If its link was cut, reflective is assumed.
    const int16_t matchType = loc->type != kCompanionType ? loc->type
                              : loc->mainGroup ? loc->mainGroup->type : int16_t{OTDR_TYPE_REFLECTIVE};
    // With a two-way trace the position finds the two-way event, and its reference names the A and
    // B events; if none is found, the three stay null. Without one, the A trace is searched
    // directly and B stays empty.
    auto wavelength = [&](CKLFile* twoWay, CKLFile* a, CKLFile* b, CEvent*& evTwoWay, CEvent*& evA,
                          CEvent*& evB) {
      if (twoWay) {
        evTwoWay = twoWay->FindMatchingEvent(row->position, matchType, false, false);
        if (evTwoWay) {
          if (a) evA = FindSourceEvent(a, evTwoWay->reference, 'A');
          if (b) evB = FindSourceEvent(b, evTwoWay->reference, 'B');
        }
      } else if (a) {
        evA = a->FindMatchingEvent(row->position, matchType, false, false);
      }
    };
    wavelength(group->twoWay1, group->traceA1, group->traceB1, row->eventTwoWay1, row->eventA1, row->eventB1);
    wavelength(group->twoWay2, group->traceA2, group->traceB2, row->eventTwoWay2, row->eventA2, row->eventB2);
    row->key = CMicroBendRow::MakeKey(row->position, row->type);
    EvaluateRow(row);
    // The summary drops rows without a failure, so its cells for such fibres stay blank.
    if (technicianSummary && row->allPassed) {
      delete row;
      continue;
    }
    if (technicianSummary) loc->keep = 0;
    group->rows.Add(row);
  }
}

// Sets the text colour of each event and clears allPassed as soon as one fails. Rows of other
// types are left as they are and so count as passed.
void CMicroBendGridPane::EvaluateRow(CMicroBendRow* r) const {
  auto passes = [&](const CEvent* ev) {
    switch (r->type) {
      case OTDR_TYPE_NON_REFLECTIVE:
        return limitNonReflective == 0 || ev->insertionLoss <= limitNonReflective;
      case OTDR_TYPE_REFLECTIVE:
      case OTDR_TYPE_FIBER_END:
        // Reflectance is stored as a positive amount in thousandths and its limit in hundredths,
        // and a larger amount is better: 45000 against a limit of 4000 compares 4500 with 4000 and
        // passes. Losses work the other way round and pass up to and including the limit.
        return ev->reflectance / 10 > limitReflective;
      case kCompanionType:
        return limitConnector == 0 || ev->insertionLoss <= limitConnector;
      default:
        return true;
    }
  };
  if (r->type != OTDR_TYPE_NON_REFLECTIVE && !IsReflectiveOrEnd(r->type) && r->type != kCompanionType)
    return;
  auto evaluate = [&](const CEvent* ev, uint32_t& colour, bool alwaysPass) {
    if (!ev) return;
    const bool ok = alwaysPass || passes(ev);
    colour = ok ? 0 : kFail;
    if (!ok) r->allPassed = 0;
  };
  evaluate(r->eventTwoWay1, r->colourTwoWay1, false);
  evaluate(r->eventTwoWay2, r->colourTwoWay2, false);
  // When a two-way event exists it alone decides, and the A and B values it comes from are shown
  // as passed. Without it they are tested themselves.
  evaluate(r->eventA1, r->colourA1, r->eventTwoWay1 != nullptr);
  evaluate(r->eventB1, r->colourB1, r->eventTwoWay1 != nullptr);
  evaluate(r->eventA2, r->colourA2, r->eventTwoWay2 != nullptr);
  evaluate(r->eventB2, r->colourB2, r->eventTwoWay2 != nullptr);
}

// Second wavelength minus first, from the two-way events when both exist, else from the A events.
// Losses of 200 and 550 give 350. Reflective and end rows get no delta, since their loss stands in
// the companion row.
void CMicroBendGridPane::ComputeDeltas() {
  for (int32_t i = 0; i < fibreGroups.GetCount(); ++i) {
    const CMicroBendFibreGroup* g = FibreGroup(i);
    for (int32_t k = 0; k < g->rows.GetCount(); ++k) {
      auto* r = static_cast<CMicroBendRow*>(g->rows.GetAt(k));
      r->delta = -1;
      if (r->type != OTDR_TYPE_NON_REFLECTIVE && r->type != kCompanionType) continue;
      if (r->eventTwoWay1 && r->eventTwoWay2)
        r->delta = r->eventTwoWay2->insertionLoss - r->eventTwoWay1->insertionLoss;
      else if (r->eventA1 && r->eventA2)
        r->delta = r->eventA2->insertionLoss - r->eventA1->insertionLoss;
    }
  }
}

// Position alone is not unique, because a location and its companion share it, so the type must
// match as well.
CMicroBendRow* CMicroBendGridPane::FindFibreRow(CMicroBendFibreGroup* group, int32_t position, int16_t type) {
  if (!group || position < 0) return nullptr;
  for (int32_t i = 0; i < group->rows.GetCount(); ++i) {
    auto* r = static_cast<CMicroBendRow*>(group->rows.GetAt(i));
    if (r->position == position && r->type == type) return r;
  }
  return nullptr;
}

// ---- the grid ----------------------------------------------------------------------------------

bool CMicroBendGridPane::HasNoData() const {
  return locationRows.GetCount() == 0 || fibreGroups.GetCount() == 0;
}

void CMicroBendGridPane::ShowEmptyGrid() { ShowNoItemsLayout(grid_); }

void CMicroBendGridPane::FillGrid() {
  CGridHost& host = GridHost();
  // With nothing to show, the pending mark is still cleared, because the empty layout is the
  // current state.
  if (HasNoData()) {
    ShowEmptyGrid();
    host.SetAppFlag(CGridHost::kMacroUpdatePending, false);
    return;
  }
  ResetFlexGrid(grid_);
  grid_->Clear(0, 0);
  const CKLFile* templ = TemplateA();
  const CProject* project = AppContext::Get().activeProject;
  if (!templ || !project) return;
  const int32_t R = locationRows.GetCount(), F = fibreGroups.GetCount();
  grid_->SetRows(F + kFixedRows);
  // One fibre name column plus seven per location: 3 locations make 22 columns.
  grid_->SetCols(kColumnsPerLocation * R + 1);
  grid_->SetFixedRows(kFixedRows);
  grid_->SetFixedCols(1);
  for (int32_t r = 0; r <= 4; ++r) grid_->SetMergeRow(r, true);
  grid_->SetMergeCol(0, true);
  grid_->SetColWidth(-1, 1200);
  grid_->SetColWidth(0, 2500);
  auto put = [this](int32_t r, int32_t c, const std::string& text) { grid_->SetTextMatrix(r, c, Q(text)); };
  const std::string unit = GetLengthUnitName();
  put(0, 0, "   ");
  put(1, 0, Format(GridStr(918).c_str(), unit.c_str()));
  put(2, 0, GridStr(915));
  put(3, 0, GridStr(916));
  put(4, 0, "   ");
  put(5, 0, "   ");
  const std::string blanks(30, ' ');
  for (int32_t i = 0; i < R; ++i) {
    const CEventLocationGroup* loc = LocationRow(i);
    const int32_t c1 = kColumnsPerLocation * i + 1, c7 = c1 + 6;
    // Merging joins neighbouring heading cells with equal text. One or two trailing blanks,
    // alternating by location, keep two adjacent locations with the same title or distance from
    // becoming one cell.
    const std::string s = i % 2 == 0 ? " " : "  ";
    const std::string position =
        Format("%.4f %s%s", LengthToUnits(static_cast<int32_t>(int64_t(loc->position) - templ->horizontalOffset)),
               unit.c_str(), s.c_str());
    // A distance of 0 means no previous event and leaves the heading blank. The leading blanks
    // push the text to the right in its centred cell, and the trailing blanks of the distance to
    // the end push that one to the left.
    const std::string previous =
        loc->distanceFromPrevious == 0
            ? " " + s
            : blanks + Format("%.4f %s%s", LengthToUnits(loc->distanceFromPrevious), unit.c_str(), s.c_str());
    // A trace's total length and its end event lie a few millimetres apart: what rounds to
    // zero is shown as 0, not "-0.0000".
    double toEndUnits = LengthToUnits(loc->distanceToLast);
    if (std::fabs(toEndUnits) < 0.00005) toEndUnits = 0;
    const std::string toEnd = s + Format("%.4f %s", toEndUnits, unit.c_str()) + blanks;
    // The same text goes into all seven columns so that they merge into one heading.
    for (int32_t c = c1; c <= c7; ++c) {
      put(0, c, loc->title + s);
      put(1, c, position);
      put(2, c, previous);
      put(3, c, toEnd);
    }
    // The row uses the Symbol font set below, where l appears as lambda and D as capital delta.
    // For a missing wavelength the two groups get blanks of different length, so they do not merge
    // with each other.
    for (int32_t c = c1; c < c1 + 3; ++c) put(4, c, wavelength1 ? Format("l = %d", wavelength1) : s + " ");
    for (int32_t c = c1 + 3; c < c1 + 6; ++c) put(4, c, wavelength2 ? Format("l = %d", wavelength2) : s);
    put(4, c7, "D");
    const char* const sides[7] = {"A", "B", "AB", "A", "B", "AB", "D"};
    for (int32_t k = 0; k < 7; ++k) put(5, c1 + k, sides[k]);
    grid_->SetCell(otdr::ui::flexcpAlignment, 1, c1, 5, c7, int(otdr::ui::flexAlignCenterCenter));
    grid_->SetCell(otdr::ui::flexcpFontName, 4, c1, 4, c7, QStringLiteral("Symbol"));
    grid_->SetCell(otdr::ui::flexcpFontName, 5, c7, 5, c7, QStringLiteral("Symbol"));
  }
  const int32_t tolerance = OffsetTolerance();
  const bool showBefore = host.ShowEventsBeforeHOffset();
  for (int32_t k = 0; k < F; ++k) {
    CMicroBendFibreGroup* g = FibreGroup(k);
    const int32_t r = k + kFixedRows;
    // A key over 100 characters is cut to 100: its first 20, three dots and its last 77.
    put(r, 0, g->key.size() > 100 ? g->key.substr(0, 20) + "..." + g->key.substr(g->key.size() - 77) : g->key);
    for (int32_t i = 0; i < R; ++i) {
      const CEventLocationGroup* loc = LocationRow(i);
      const CMicroBendRow* row = FindFibreRow(g, loc->position, loc->type);
      // A fibre without a row for this location keeps blank cells.
      if (!row || BeforeOffset(row->position, tolerance, showBefore)) continue;
      const int32_t c1 = kColumnsPerLocation * i + 1;
      // Ordered A and B of the first wavelength, then of the second, so that 2 * wave and 2 * wave
      // + 1 find the pair of a two-way cell.
      const bool isEnd[4] = {row->eventA1 && row->eventA1->type == OTDR_TYPE_FIBER_END,
                             row->eventB1 && row->eventB1->type == OTDR_TYPE_FIBER_END,
                             row->eventA2 && row->eventA2->type == OTDR_TYPE_FIBER_END,
                             row->eventB2 && row->eventB2->type == OTDR_TYPE_FIBER_END};
      struct Slot {
        const CEvent* ev;
        uint32_t colour;
        int side;  // 0 A, 1 B, 2 two-way
        int wave;  // 0 first, 1 second
      };
      // The order must agree with the headings in row 5 and with CellEvent, which the tips and the
      // double click use to find the event of a cell.
      const Slot cells[6] = {{row->eventA1, row->colourA1, 0, 0},      {row->eventB1, row->colourB1, 1, 0},
                             {row->eventTwoWay1, row->colourTwoWay1, 2, 0}, {row->eventA2, row->colourA2, 0, 1},
                             {row->eventB2, row->colourB2, 1, 1},      {row->eventTwoWay2, row->colourTwoWay2, 2, 1}};
      for (int32_t s = 0; s < 6; ++s) {
        const Slot& slot = cells[s];
        const int32_t c = c1 + s;
        uint32_t colour = slot.ev ? slot.colour : 0;
        std::string text;
        if (slot.ev) {
          if (IsReflectiveOrEnd(row->type)) {
            // 0 stands for no measured reflectance, so a placeholder is shown and the fail colour
            // is dropped.
            if (slot.ev->reflectance == 0) {
              text = "-.---";
              colour = 0;
            } else {
              // The stored amount is positive and the sign is added for display: 45000 reads
              // -45.000.
              text = Format("%.3f", slot.ev->reflectance * -0.001);
            }
          } else if (row->type == OTDR_TYPE_NON_REFLECTIVE || row->type == kCompanionType) {
            // The loss at a fibre end is left blank when the project has no leadout on that side.
            // A two-way cell is blank when its A or its B event is an end and leadoutA is 0.
            const bool endWithoutLeadout =
                (slot.side == 0 && slot.ev->type == OTDR_TYPE_FIBER_END && project->leadoutA == 0) ||
                (slot.side == 1 && slot.ev->type == OTDR_TYPE_FIBER_END && project->leadoutB == 0) ||
                (slot.side == 2 && (isEnd[2 * slot.wave] || isEnd[2 * slot.wave + 1]) && project->leadoutA == 0);
            if (!endWithoutLeadout) text = Format("%.3f", slot.ev->insertionLoss * 0.001);
          }
        }
        put(r, c, text);
        grid_->SetCell(otdr::ui::flexcpForeColor, r, c, r, c, colour);
      }
      const int32_t cd = c1 + 6;
      std::string deltaText;
      uint32_t deltaColour = 0;
      if (row->type == OTDR_TYPE_NON_REFLECTIVE || row->type == kCompanionType) {
        // Follows the same leadout rule as the single values: entries 0 and 2 are the A events and
        // go with leadoutA, entries 1 and 3 are the B events and go with leadoutB.
        const bool hidden = ((isEnd[0] || isEnd[2]) && project->leadoutA == 0) ||
                            ((isEnd[1] || isEnd[3]) && project->leadoutB == 0);
        // The same pairs as in ComputeDeltas, so a number appears only where a delta was computed.
        if (!hidden && ((row->eventTwoWay1 && row->eventTwoWay2) || (row->eventA1 && row->eventA2))) {
          deltaText = Format("%.3f", row->delta * 0.001);
          // Only a rise from the first to the second wavelength can fail: with the limit at 300, a
          // delta of 350 turns red, while 300 and -350 do not.
          if (deltaLimit != 0 && row->delta > deltaLimit) deltaColour = kFail;
        }
      }
      put(r, cd, deltaText);
      grid_->SetCell(otdr::ui::flexcpForeColor, r, cd, r, cd, deltaColour);
    }
  }
  host.SetAppFlag(CGridHost::kMacroUpdatePending, false);
}

} // namespace kalviro
