// The trace test overview page of the table view: the trace files of the last batch run with
// a passed or failed picture, optionally only the failed ones.
#pragma once
#include <cstdint>
#include <string>

#include "views/grids/GridHost.h"
#include "views/grids/ViewPane.h"
#include "base/ObList.h"

class QListWidget;

namespace kalviro {

class CKLFile;

class CPassFailOverviewItem : public MyCObject {
 public:
  std::string fileName;
  std::string path;
  uint8_t failed = 0;
};

class CPassFailOverviewPane : public CViewPane {
  Q_OBJECT
 public:
  static constexpr int16_t kTemplateId = 744;
  static constexpr int32_t kPageId = 6;
  enum Command : uint32_t { kShowFileName = 101, kShowFullPath = 102, kShowAll = 103,
                            kShowFailedOnly = 104, kEditCopy = 57634, kFont = 32846 };

  explicit CPassFailOverviewPane(QWidget* parent = nullptr);
  ~CPassFailOverviewPane() override;

  // Appends a row for the file (failed: its trace test table holds more than one row).
  void AddTraceFile(CKLFile* file);
  void RemoveAll();

  void Refresh() override;
  void Copy() override;
  void SetFont(const LogFont* lf) override;

  std::vector<PaneMenuItem> BuildContextMenu() const;
  // NM_DBLCLK of the list: shows the selected file of the active project in both views.
  void OnDblClick();

  QListWidget* List() const { return list_; }
  // The list shows its items in columns (list mode) rather than one under the other.
  bool InListMode() const { return listMode_; }
  const MyCObList& Rows() const { return rows_; }

  std::string section = "Pass/Fail Overview";
  uint8_t showFileName = 1;
  uint8_t showAll = 1;

 protected:
  bool OnInitDialog() override;
  void resizeEvent(QResizeEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void SetListMode(bool list);
  QListWidget* list_;
  MyCObList rows_{true};
  bool listMode_ = true;
};

} // namespace kalviro
