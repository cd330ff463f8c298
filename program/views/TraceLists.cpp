/*
 * Keeps the ordered list of traces that one view shows and writes each file's flag and index to
 * match, so that an index equals the position in the list. The kind given at construction decides
 * which pair of fields is touched: plotId with inGraphView, or eventTableIndex with inTableView.
 * Adding loads the file first, removing closes the gap by renumbering, and changes of the current
 * trace go out through the setCurrent callback.
 */
#include "views/TraceLists.h"

#include <algorithm>

#include "model/KLFile.h"
#include "model/Project.h"
#include "model/AppContext.h"

namespace kalviro {

TraceList::TraceList(Kind kind, std::function<void(CKLFile*)> setCurrent,
                     std::function<int()> graphCount)
    : kind_(kind), setCurrent_(std::move(setCurrent)), graphCount_(std::move(graphCount)) {}

bool TraceList::Lists(const CKLFile* file) const {
  return std::find(files_.begin(), files_.end(), file) != files_.end();
}

void TraceList::Renumber() {
  for (size_t i = 0; i < files_.size(); ++i) {
    if (kind_ == Kind::Graph) files_[i]->plotId = static_cast<int32_t>(i);
    else files_[i]->eventTableIndex = static_cast<int32_t>(i);
  }
}

bool TraceList::AddTraceFile(CKLFile* file) {
  if (!file) return false;
  // A trace the graph already lists only becomes current again, so it never gets a second plot
  // index.
  if (kind_ == Kind::Graph && Lists(file)) {
    setCurrent_(file);
    return true;
  }
  if (!file->Handle() && !file->Load(true)) return false;
  if (kind_ == Kind::Graph) {
    files_.push_back(file);
    file->plotId = static_cast<int32_t>(files_.size() - 1);
    setCurrent_(file);
    file->inGraphView = true;
    return true;
  }
  // Runs for a listed file too; only the list entry and the index are guarded against duplicates.
  file->LoadEvents(false);
  if (!Lists(file)) {
    files_.push_back(file);
    file->eventTableIndex = static_cast<int32_t>(files_.size() - 1);
  }
  file->inTableView = true;
  // The table chooses the current trace only while the graph shows none or no count callback was
  // given.
  if (!graphCount_ || graphCount_() == 0) setCurrent_(file);
  CProject* project = file->owner;
  if (project && !project->templateA && file->location == project->locationAName)
    project->SetTemplateTraceA(file);
  return true;
}

bool TraceList::RemoveTraceFile(CKLFile* file) {
  const auto it = std::find(files_.begin(), files_.end(), file);
  if (it == files_.end()) return false;
  files_.erase(it);
  if (kind_ == Kind::Graph) {
    file->inGraphView = false;
    file->plotId = -1;
    // The file has left the list by now, so this picks a remaining trace or null.
    if (AppContext::Get().currentTrace == file) setCurrent_(FirstTraceFile());
  } else {
    file->inTableView = false;
    file->eventTableIndex = -1;
  }
  Renumber();
  return true;
}

bool TraceList::RemoveAllTraceFiles() {
  if (files_.empty()) return false;
  for (CKLFile* f : files_) {
    if (kind_ == Kind::Graph) {
      f->inGraphView = false;
      f->plotId = -1;
    } else {
      f->inTableView = false;
      f->eventTableIndex = -1;
    }
  }
  files_.clear();
  if (kind_ == Kind::Graph) setCurrent_(nullptr);
  return true;
}

void TraceList::Forget(const CTreeItem* object) {
  const size_t before = files_.size();
  // Compares as base pointers and never reads the entry.
  std::erase_if(files_, [object](CKLFile* f) { return static_cast<const CTreeItem*>(f) == object; });
  if (files_.size() != before) Renumber();
}

} // namespace kalviro
