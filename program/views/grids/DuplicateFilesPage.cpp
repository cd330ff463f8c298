/*
 * Finds traces of the active project that share a measurement time and lists them in a grid. The
 * static search fills a map that belongs to the page but is reached through a file-wide pointer,
 * so it needs a constructed page whose map has not been released. A search that finds something
 * sets the host's flag and a new-result mark; Fill draws only while that mark is set and clears it
 * after filling the rows.
 */
#include "views/grids/DuplicateFilesPage.h"

#include <algorithm>
#include <ctime>
#include <list>

#include "views/grids/GridHost.h"
#include "views/grids/GridCommon.h"
#include "views/grids/GridStrings.h"
#include "otdr/ui/grid/flex_grid.h"
#include "model/KLFile.h"
#include "model/Project.h"
#include "model/AppContext.h"
#include "base/PathUtil.h"
#include "base/StrUtil.h"
#include "viewbase/ViewHints.h"

namespace kalviro {
namespace {

constexpr uint32_t kYellow = 0x00FFFF;
constexpr int kCaption = 175;

// Points to the map of the page constructed last; that page owns it and clears this pointer on
// release.
CDuplicateFilesTabView::DuplicatesMap* g_map = nullptr;
bool g_newResult = false;

} // namespace

// The text serves as the comparison key, so two files count as duplicates when their texts are
// equal; an empty text keeps a file out of the search.
std::string DuplicateTimeText(const CKLFile* file) {
  if (!file || file->traceInfo.TimeDate == 0) return std::string();
  const std::time_t stamp = static_cast<std::time_t>(file->traceInfo.TimeDate);
  std::tm fields{};
  if (!gmtime_r(&stamp, &fields)) return std::string();
  char text[64];
  const size_t n = std::strftime(text, sizeof text, "%c", &fields);
  return std::string(text, n);
}

CDuplicateFilesTabView::CDuplicateFilesTabView(QWidget* parent)
    : CViewPane(kTemplateId, kPageId, parent), map_(new DuplicatesMap) {
  g_map = map_;
  caption = frameCaption = GridStr(kCaption);
  OnCommand(kRefreshCommand, [this] { Refresh(); });
}

CDuplicateFilesTabView::~CDuplicateFilesTabView() {
  // The map may have gone with the window already, and the flag prevents a second delete.
  if (!mapReleased) ReleaseMap();
}

const CDuplicateFilesTabView::DuplicatesMap* CDuplicateFilesTabView::Duplicates() { return g_map; }
bool CDuplicateFilesTabView::HasNewResult() { return g_newResult; }

void CDuplicateFilesTabView::ReleaseMap() {
  if (g_map == map_) g_map = nullptr;  // no page is left holding a deleted map
  delete map_;
  map_ = nullptr;
  mapReleased = 1;
}

void CDuplicateFilesTabView::OnDestroy() {
  if (!mapReleased) ReleaseMap();
}

bool CDuplicateFilesTabView::FindDuplicateTraceFiles() {
  const CProject* project = AppContext::Get().activeProject;
  if (!project || !g_map) return false;
  std::list<std::string> seen, duplicated;
  g_map->clear();
  auto contains = [](const std::list<std::string>& l, const std::string& s) {
    return std::find(l.begin(), l.end(), s) != l.end();
  };
  for (const CKLFile* f : project->files) {
    const std::string text = DuplicateTimeText(f);
    if (text.empty()) continue;
    // The first file with a text enters it in seen, the second in duplicated, and later ones
    // change nothing. Three files with one time thus give one duplicated text, and the second pass
    // puts all three into the map.
    if (!contains(seen, text)) seen.push_back(text);
    else if (!contains(duplicated, text)) duplicated.push_back(text);
  }
  if (!duplicated.empty()) {
    for (CKLFile* f : project->files) {
      const std::string text = DuplicateTimeText(f);
      if (!text.empty() && contains(duplicated, text)) g_map->emplace(text, f);
    }
    GridHost().SetAppFlag(CGridHost::kDuplicatesFound, true);
    g_newResult = true;
  }
  // True means that the search ran, not that it found duplicates.
  return true;
}

void CDuplicateFilesTabView::InitCaption() {
  caption = frameCaption = GridStr(kCaption);
  pageId = kPageId;
}

bool CDuplicateFilesTabView::OnInitDialog() { return true; }

void CDuplicateFilesTabView::resizeEvent(QResizeEvent* event) {
  CViewPane::resizeEvent(event);
  if (grid_) grid_->setGeometry(rect());
}

void CDuplicateFilesTabView::Refresh() {
  CGridHost& host = GridHost();
  if (host.GetAppFlag(CGridHost::kDuplicatesFound)) {
    // Without a window the flag stays set while the views rebuild their pages; with one it has
    // served its purpose and is cleared.
    if (!HasWindow())
      host.UpdateAllViews(HINT_REBUILD_PAGES);
    else
      host.SetAppFlag(CGridHost::kDuplicatesFound, false);
  }
  if (HasWindow()) Fill();
}

void CDuplicateFilesTabView::Fill() {
  // Without a new result the grid keeps its contents, which also saves reading every file again
  // for its checksum.
  if (!g_newResult) return;
  if (!grid_) {
    grid_ = new otdr::ui::FlexGrid(this);
    grid_->setGeometry(rect());
    grid_->show();
  }
  grid_->Clear(0, 0);
  const int32_t n = g_map ? static_cast<int32_t>(g_map->size()) : 0;
  if (n == 0) {
    grid_->SetRows(0);
    grid_->SetCols(0);
    return;
  }
  // One header row plus one row per file; the map is ordered by time text, so duplicates stand
  // next to each other.
  grid_->SetRows(n + 1);
  grid_->SetCols(4);
  grid_->SetFixedRows(1);
  grid_->SetFixedCols(2);
  grid_->SetAllowUserResizing(1);
  grid_->SetHighLight(0);
  SetSystemColours(grid_);
  grid_->SetColWidth(0, 350);
  grid_->SetColWidth(1, 7000);
  grid_->SetColWidth(2, 3000);
  grid_->SetMergeCells(grid_->GetMergeCellsDefault());
  grid_->SetTextMatrix(0, 1, Q(GridStr(kCaption)));
  grid_->SetTextMatrix(0, 2, Q(GridStr(397)));
  grid_->SetTextMatrix(0, 3, Q(GridStr(176)));
  int32_t k = 1;
  for (const auto& [text, file] : *g_map) {
    grid_->SetTextMatrix(k, 0, QString::number(k));
    grid_->SetTextMatrix(k, 1, Q(file->path));
    grid_->SetTextMatrix(k, 2, Q(text));
    // Computed from the file on disk, so it tells identical copies from different files with the
    // same time.
    const uint16_t crc = OTDRCalculateFileCRC(FsPath(file->path).string().c_str());
    grid_->SetTextMatrix(k, 3, Q(Format("%ld", static_cast<long>(crc))));
    // The range starts at the header each time, so after the last row all four columns are yellow
    // from top to bottom.
    grid_->SetCell(otdr::ui::flexcpBackColor, 0, 0, k, 3, kYellow);
    ++k;
  }
  show();
  setEnabled(true);
  GridHost().SetTableFrameCaption(GridStr(kCaption));
  g_newResult = false;
}

} // namespace kalviro
