// The model of the event and test grids: the events of many traces of one cable lined up by
// location. Rows are trace files, columns are location groups, cells the events of the traces
// there. The reference trace's events seed the locations; every other event joins the nearest
// location of its type within its trace's tolerance or opens a new one.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "views/grids/EventLocationGroup.h"
#include "base/ObList.h"

namespace kalviro {

class CKLFile;

// Per-trace figures of a build (thousandths of a dB).
struct TraceFigures {
  int32_t largestReflectance = 0;  // negated: the most reflective event as a (negative) level
  int32_t meanInsertionLoss = 0;
};

class CTraceGroup {
 public:
  CTraceGroup();
  virtual ~CTraceGroup();
  CTraceGroup(const CTraceGroup&) = delete;
  CTraceGroup& operator=(const CTraceGroup&) = delete;

  void Reset(uint8_t onlyFailedEvents, uint8_t spliceBoxesOnly, uint8_t nonSpliceOnly,
             uint8_t averageAll);
  // Takes the files and the reference (null: the first file Ondrix marks as template).
  // An empty list changes nothing.
  void SetTraces(const std::vector<CKLFile*>& files, CKLFile* reference);
  void Build();

  CKLFile* GetTraceFile(int32_t row) const;
  CEventLocationGroup* GetLocationGroup(int32_t column) const;
  CEvent* GetEventAt(int32_t row, int32_t column) const;
  CEventLocationGroup* FindOrAddLocationGroup(CEvent* ev);
  int32_t GetTraceCount() const { return static_cast<int32_t>(rowTraces.size()); }
  int32_t GetLocationCount() const { return locations.GetCount(); }
  // The figures Build computed for a trace of its rows; zeros for any other file.
  TraceFigures FiguresOf(const CKLFile* file) const;

  std::vector<CKLFile*> traces;
  std::vector<CKLFile*> rowTraces;
  MyCObList locations{true};
  CKLFile* reference = nullptr;
  uint8_t onlyFailedEvents = 0;
  uint8_t spliceBoxesOnly = 0;
  uint8_t nonSpliceOnly = 0;
  uint8_t averageAll = 0;

 private:
  CEventLocationGroup* AddLocation(int32_t position, int16_t type, bool sorted);
  std::map<const CKLFile*, TraceFigures> figures_;
};

// "HOffset"/"A-HOffset-Tol.": how far before a trace's horizontal offset events still count.
int32_t OffsetTolerance();

} // namespace kalviro
