// A project's trace filter: which trace files the graph view and the table view show when
// the filter is applied. Stored in three sections of the project file.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kalviro {

class CKeyFile;
class CKLFile;

// Highest fibre number the filter lists (a project holds at most 32,767 fibres).
inline constexpr int32_t kMaxFibreNumber = 32767;

struct FilterCriteria {
  bool location = false, locationA = false, locationB = false, twoWay = false;
  bool failedOnly = false;
  bool wavelength = false;
  int32_t wavelengthFrom = 0, wavelengthTo = 0;   // indexes into the wavelength table
  bool pulseWidth = false;
  int32_t pulseWidthFrom = 0, pulseWidthTo = 0;   // indexes into the pulse-width table
  bool ranges = false;
  bool fibreNumbers = true;  // the numbers are fibres (true) or bundles (false)
  bool steps = false;
  int32_t start = 1;
  int32_t stepSize = 6;
  std::string freeRanges;
  // Derived by Prepare.
  int16_t wavelengthFromNm = 0, wavelengthToNm = 0;
  int16_t pulseWidthFromNs = 0, pulseWidthToNs = 0;
  std::vector<int32_t> fibreList;
};

class CTraceFilter {
 public:
  static constexpr int16_t kWavelengths[6] = {850, 1300, 1310, 1550, 1625, 1650};
  static constexpr int16_t kPulseWidths[8] = {5, 10, 30, 100, 300, 1000, 3000, 10000};

  CTraceFilter();
  virtual ~CTraceFilter() = default;

  void SetDefaults();
  void Load(const CKeyFile& file);
  void Save(CKeyFile& file) const;
  void Prepare();
  // 2 show in the graph view (and so in the table view), 1 table view only, 0 not shown.
  int16_t Test(CKLFile* file, bool forGraph, bool forTable) const;

  bool bothViews = true;
  int32_t loadOption = 0;
  std::string lastModule;
  int32_t moduleIndex = 0;
  bool retain = false;
  FilterCriteria table;
  FilterCriteria graph;
  std::string profileSection = "Filters";
};

// Appends first .. first+count-1 to a cleared list, each bundle number expanded into its
// fibres when fibresPerBundle is not 0 (none when it is negative). Numbers outside
// 1..kMaxFibreNumber are left out.
void AddFiberRange(int32_t fibresPerBundle, int32_t first, int32_t count,
                   std::vector<int32_t>* list);
// Turns a text such as "1, 3, 7-12" into a fibre list (bundles expanded as above). Pieces are
// split at ',' with every blank removed; "a-b" adds a..b (an empty end reads 0, so "-3" adds
// 1..3 and "3-" nothing), a lone number adds itself unless 0; numbers are read as a decimal
// prefix, the written order and duplicates are kept, and only 1..kMaxFibreNumber is listed.
// The trace filter and the Process Multiple wizard both read their free ranges with it.
void ParseFreeRanges(int32_t fibresPerBundle, const std::string& text, std::vector<int32_t>* list);
// The tables' entries at a list index; nothing for an index outside the table.
std::optional<int16_t> WavelengthAt(int32_t index);
std::optional<int16_t> PulseWidthAt(int32_t index);
// How the filter lists name an entry of the wavelength and pulse-width tables (UTF-8):
// "1550 nm"; "300 ns", and whole microseconds from 1000 ns on ("3 µs").
std::string WavelengthLabel(int16_t nm);
std::string PulseWidthLabel(int16_t ns);

} // namespace kalviro
