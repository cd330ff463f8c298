// The trace test table page of the table view: the result rows of the trace test of the
// current trace (or of all shown traces for the printed report), sortable by any column.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "views/grids/GridHost.h"
#include "views/grids/ViewPane.h"
#include "base/ObList.h"

class QTreeWidget;
class QImage;

namespace kalviro {

class CKLFile;

class CPassFailTableColumn : public MyCObject {
 public:
  const char* GetKey() const override;
  std::string title;
  int32_t width = 100;
  int32_t format = 0;  // 0 left, 1 right, 2 centred
  uint8_t sorted = 0;
  int32_t sortKey = 0;
  int32_t displayPosition = 0;
  int32_t index = 0;
  int32_t printWidth = 0, printX = 0, printFlag = 0, printOffset = 0;

 private:
  mutable std::string key_;
};

class CPassFailTableRow : public MyCObject {
 public:
  // The key by the current sort key of the page (program-wide).
  const char* GetKey() const override;
  std::string GetLocationText() const;
  std::string GetValueText() const;
  std::string GetLimitText() const;
  std::string GetUnitText() const;
  // Index of the entry's event among the listed events; -1 none, -2 the row is not listed.
  int32_t GetEventNumber() const;

  int32_t number = 0;
  std::string reason;
  int32_t kind = 0;
  float position = -1.0f;
  float value = -1.0f;
  float limit = -1.0f;
  std::string unit;
  int32_t eventIndex = -1;
  CKLFile* file = nullptr;
  int32_t image = -1;
  mutable std::string key;

  static int32_t currentSortKey;
};

class CPassFailTablePane : public CViewPane {
  Q_OBJECT
 public:
  static constexpr int16_t kTemplateId = 4111;
  static constexpr int32_t kPageId = 1;
  static constexpr int kColumns = 8;
  static constexpr int kColourSlots = 200;
  enum Command : uint32_t { kEditCopy = 57634, kFont = 32846 };

  explicit CPassFailTablePane(QWidget* parent = nullptr);
  ~CPassFailTablePane() override;

  void AddTraceFile(CKLFile* file, bool single);
  void FillList();
  void FillFromTableView();
  void ShowTraceFile(CKLFile* file);
  int32_t FindColourImage(uint32_t colour) const;
  void AddColourImage(uint32_t colour);

  void Refresh() override;
  void Copy() override;
  void SetFont(const LogFont* lf) override;

  void OnItemClick();
  void OnColumnClick(int column);
  // The window goes: column widths, order and sorting are stored.
  void OnDestroy();

  QTreeWidget* List() const { return list_; }
  const MyCObList& Rows() const { return rows_; }
  const MyCObList& Columns() const { return columns_; }
  int32_t ImageCount() const { return imageCount_; }

  std::string section = "PassFailTable";
  uint8_t reverseSort = 0;

 protected:
  bool OnInitDialog() override;
  void resizeEvent(QResizeEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  CPassFailTableColumn* ColumnByIndex(int32_t index) const;
  CPassFailTableColumn* SortColumn() const;
  void SortColumnsByDisplayPosition();
  QTreeWidget* list_;
  MyCObList columns_{true};
  MyCObList rows_{true};
  std::array<uint32_t, kColourSlots> colourTable_;
  std::array<int32_t, kColourSlots> imageOfColour_;
  std::vector<QImage> images_;
  int32_t imageCount_ = 0;
  bool destroyed_ = false;
};

} // namespace kalviro
