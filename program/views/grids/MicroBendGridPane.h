// The micro-bending grid and the technician summary pages of the table view: per fibre and
// per event location, the losses (or reflectances) of the fibre's direction-A, direction-B and
// two-way traces at two wavelengths and the loss difference between the wavelengths. Cells
// that fail the template trace's limits, and differences above the delta limit, are red. The
// technician summary keeps only the failing locations and fibres.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "views/grids/EventLocationGroup.h"
#include "views/grids/GridHost.h"
#include "views/grids/ViewPane.h"
#include "widgets/TitleTip.h"
#include "base/ObList.h"

namespace otdr::ui {
class FlexGrid;
}

namespace kalviro {

class CKLFile;

class CMicroBendRow : public MyCObject {
 public:
  const char* GetKey() const override { return key.c_str(); }
  // "%020ld_%d" of the position and the order of the type (0 -> 0, 1 -> 1, 999 -> 2, 2 -> 3,
  // 3 -> 4, 4 -> 5).
  static std::string MakeKey(int32_t position, int16_t type);

  CEvent* eventTwoWay1 = nullptr;
  CEvent* eventA1 = nullptr;
  CEvent* eventB1 = nullptr;
  CEvent* eventTwoWay2 = nullptr;
  CEvent* eventA2 = nullptr;
  CEvent* eventB2 = nullptr;
  int32_t position = 0;
  int16_t type = 0;
  std::string key;
  uint32_t colourTwoWay1 = 0, colourA1 = 0, colourB1 = 0;
  uint32_t colourTwoWay2 = 0, colourA2 = 0, colourB2 = 0;
  int32_t delta = -1;
  uint8_t allPassed = 1;
};

class CMicroBendFibreGroup : public MyCObject {
 public:
  explicit CMicroBendFibreGroup(int32_t fibre);
  const char* GetKey() const override { return key.c_str(); }

  int32_t fibre;
  std::string key;
  CKLFile* traceA1 = nullptr;
  CKLFile* traceB1 = nullptr;
  CKLFile* twoWay1 = nullptr;
  CKLFile* traceA2 = nullptr;
  CKLFile* traceB2 = nullptr;
  CKLFile* twoWay2 = nullptr;
  MyCObList rows{true};
};

class CMicroBendGridPane : public CViewPane {
  Q_OBJECT
 public:
  static constexpr int16_t kTemplateId = 4112;
  static constexpr int32_t kGridPage = 4;
  static constexpr int32_t kSummaryPage = 5;
  static constexpr int32_t kFixedRows = 6;
  static constexpr int32_t kColumnsPerLocation = 7;
  enum Command : uint32_t {
    kRecalculate = 107, kTolerance = 108, kSaveCsv = 110, kTestLimits = 111, kTraceFilters = 112,
    kSpliceBoxesOnly = 119, kDeltaLimits = 120, kNonSpliceBoxesOnly = 128, kEditCopy = 57634,
    kPreferences = 32910, kFont = 32846,
  };

  // The two wavelengths compared and the delta limit (thousandths of a dB, 0 none), shared by
  // both pages.
  static uint16_t wavelength1, wavelength2;
  static int32_t deltaLimit;

  explicit CMicroBendGridPane(bool technicianSummary = false, QWidget* parent = nullptr);
  ~CMicroBendGridPane() override;

  void InitCaption() override;
  void Refresh() override;
  void Copy() override;
  void SetFont(const LogFont* lf) override;

  // Building, in the order Refresh runs them.
  void CopyLimitsFromTemplate();
  void BuildFibreGroups();
  void FindSourceTraces(CKLFile* twoWay, std::string* pathA, std::string* pathB);
  CKLFile* GetOrLoadSourceTrace(CKLFile* twoWay, const std::string& path,
                                const std::string& location);
  void PairPlainTraces();
  void BuildLocationRows();
  void MatchTraceEvents(CKLFile* trace);
  bool IsNearLocationRow(const CEvent* ev, int32_t tolerance) const;
  void RemoveDuplicateRows();
  void ComputeRowDistances();
  void BuildAllFibreRows();
  void BuildFibreRows(CMicroBendFibreGroup* group);
  static CEvent* FindSourceEvent(CKLFile* source, const std::string& text, char side);
  void EvaluateRow(CMicroBendRow* row) const;
  void ComputeDeltas();
  void FillGrid();
  bool HasNoData() const;
  void ShowEmptyGrid();
  static CMicroBendRow* FindFibreRow(CMicroBendFibreGroup* group, int32_t position, int16_t type);

  // Commands, tips and texts.
  std::vector<PaneMenuItem> BuildContextMenu() const;
  void OnContextMenu(const QPoint& screen);
  void OnGridDblClick();
  void OnGridBeforeCellChange(int32_t oldRow, int32_t oldCol, int32_t newRow, int32_t newCol,
                              bool* cancel);
  void OnGridAfterCellChange(int32_t oldRow, int32_t oldCol, int32_t newRow, int32_t newCol);
  void UpdateCellTip(const QPoint& gridPos);
  std::string GetCellTipText(int32_t fibreIndex, int32_t column);
  static std::string GetEventInfoText(const CEvent* ev);
  std::string GridToText(char separator) const;
  std::string GridToSpreadsheetText(char separator) const;

  otdr::ui::FlexGrid* Grid() const { return grid_; }
  CMicroBendFibreGroup* FibreGroup(int32_t index) const;
  CEventLocationGroup* LocationRow(int32_t index) const;
  int32_t FibreGroupCount() const { return fibreGroups.GetCount(); }
  int32_t LocationRowCount() const { return locationRows.GetCount(); }
  const CTitleTip& CellTip() const { return tip_; }

  uint8_t refreshFromMacroGrid = 0;
  uint8_t spliceBoxesOnly = 0;
  uint8_t nonSpliceOnly = 0;
  uint8_t technicianSummary;
  MyCObList fibreGroups{true};
  MyCObList locationRows{true};
  std::string section = "MicroBending Grid";
  uint32_t savedCellColour = 0;
  uint8_t gridFilled = 1;
  int16_t refreshing = 0;
  int32_t contextRow = -1, contextColumn = -1;
  std::vector<std::unique_ptr<CKLFile>> loadedSourceTraces;
  int32_t limitNonReflective = -1, limitReflective = -1, limitConnector = -1;

 protected:
  bool OnInitDialog() override;
  void resizeEvent(QResizeEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void RegisterCommands();
  void OnSaveCsv();
  // Adds a location row for an event (with its loss companion for reflective and end
  // events); false when the event gives none.
  bool AddLocationRowFor(CEvent* ev);
  // Deletes the location rows the predicate picks and drops links to deleted rows.
  template <class Pred>
  void PruneLocationRows(Pred pick);
  int32_t TemplateOffset() const;
  bool BeforeOffset(int32_t position, int32_t tolerance, bool showBefore) const;

  otdr::ui::FlexGrid* grid_ = nullptr;
  CTitleTip tip_;
  std::vector<uint16_t> wavelengths_;
  bool filledThroughTwoWay_ = false;
};

} // namespace kalviro
