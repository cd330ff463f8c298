// What the project view asks of the graph view and the table view when it shows and hides
// trace files, and the list that serves while those views have no plot and no event table
// of their own: it keeps the traces a view shows with the view's rules for its flags,
// indexes and the current trace.
#pragma once
#include <functional>
#include <vector>

namespace kalviro {

class CKLFile;
class CTreeItem;

class TraceListView {
 public:
  virtual ~TraceListView() = default;
  // Shows the file (loading it when needed); false when it cannot be loaded.
  virtual bool AddTraceFile(CKLFile* file) = 0;
  // False when the view does not list the file.
  virtual bool RemoveTraceFile(CKLFile* file) = 0;
  // False when the view lists nothing.
  virtual bool RemoveAllTraceFiles() = 0;
  virtual int GetTraceFileCount() const = 0;
  virtual bool Lists(const CKLFile* file) const = 0;
  // The first file listed, null when none.
  virtual CKLFile* FirstTraceFile() const = 0;
};

class TraceList : public TraceListView {
 public:
  enum class Kind { Graph, Table };
  // setCurrent makes a file (or none) the application's current trace; graphCount tells the
  // table list how many traces the graph view shows.
  TraceList(Kind kind, std::function<void(CKLFile*)> setCurrent, std::function<int()> graphCount);

  bool AddTraceFile(CKLFile* file) override;
  bool RemoveTraceFile(CKLFile* file) override;
  bool RemoveAllTraceFiles() override;
  int GetTraceFileCount() const override { return static_cast<int>(files_.size()); }
  bool Lists(const CKLFile* file) const override;
  CKLFile* FirstTraceFile() const override { return files_.empty() ? nullptr : files_.front(); }
  // An object that is being destroyed leaves the list without being touched.
  void Forget(const CTreeItem* object);

 private:
  void Renumber();
  Kind kind_;
  std::function<void(CKLFile*)> setCurrent_;
  std::function<int()> graphCount_;
  std::vector<CKLFile*> files_;
};

} // namespace kalviro
