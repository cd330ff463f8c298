/*
 * Keeps two sets of trace filter criteria, one for the graph and one for the table, and decides
 * for a given trace file which of the two views it belongs in. The criteria come from defaults or
 * a key file as table indexes and range text. Prepare turns these into nanometre and nanosecond
 * bounds and a list of fibre numbers, which are what Test compares against. Prepare must therefore
 * run after criteria or the active project change and before Test, or files are judged by old
 * bounds and lists.
 */
#include "model/TraceFilter.h"

#include <algorithm>
#include <list>

#include "model/AppContext.h"
#include "base/KeyFile.h"
#include "base/Profile.h"
#include "base/StrUtil.h"
#include "model/KLFile.h"
#include "model/Project.h"

namespace kalviro {
namespace {

// SaveSet pairs these with its values by position, so both orders must change together; the last
// key holds text and is written separately. The spellings are part of the file format and must
// equal those in LoadSet, or a saved setting reads back as its default.
constexpr const char* kSetKeys[] = {"Location", "Location A", "Location B", "2-Way-Average",
                                    "Falied", "WaveLengdth", "WaveLength - From",
                                    "WaveLength - To", "PulseWidth", "PulseWidth - From",
                                    "PulseWidth - To", "Fiber/Bundle Ranges", "Steps",
                                    "Step Size", "Free Ranges"};

void LoadSet(const CKeyFile& f, const std::string& s, FilterCriteria& c) {
  c.location = f.GetInt(s, "Location", 0) != 0;
  c.locationA = f.GetInt(s, "Location A", 0) != 0;
  c.locationB = f.GetInt(s, "Location B", 0) != 0;
  c.twoWay = f.GetInt(s, "2-Way-Average", 0) != 0;
  c.failedOnly = f.GetInt(s, "Falied", 0) != 0;
  c.wavelength = f.GetInt(s, "WaveLengdth", 0) != 0;
  c.wavelengthFrom = f.GetInt(s, "WaveLength - From", 0);
  c.wavelengthTo = f.GetInt(s, "WaveLength - To", 0);
  c.pulseWidth = f.GetInt(s, "PulseWidth", 0) != 0;
  c.pulseWidthFrom = f.GetInt(s, "PulseWidth - From", 0);
  c.pulseWidthTo = f.GetInt(s, "PulseWidth - To", 0);
  c.ranges = f.GetInt(s, "Fiber/Bundle Ranges", 0) != 0;
  c.steps = f.GetInt(s, "Steps", 1) != 0;
  // A step size from a file is held to the fibre numbers a project can have.
  c.stepSize = std::clamp(f.GetInt(s, "Step Size", 6), 0, kMaxFibreNumber);
  c.freeRanges = f.GetString(s, "Free Ranges", "");
  // Steps has no effect without ranges. With both keys absent, steps reads as 1 and ranges as 0,
  // so steps ends up off.
  if (c.steps && !c.ranges) c.steps = false;
  // The start number is not stored in the file, so each load returns it to 1.
  c.start = 1;
}

void SaveSet(CKeyFile& f, const std::string& s, const FilterCriteria& c) {
  const int32_t values[] = {c.location, c.locationA, c.locationB, c.twoWay, c.failedOnly,
                            c.wavelength, c.wavelengthFrom, c.wavelengthTo, c.pulseWidth,
                            c.pulseWidthFrom, c.pulseWidthTo, c.ranges, c.steps, c.stepSize};
  for (size_t i = 0; i < std::size(values); ++i) f.SetInt(s, kSetKeys[i], values[i]);
  f.SetString(s, "Free Ranges", c.freeRanges);
}

void DefaultSet(FilterCriteria& c) {
  c.location = c.locationA = c.locationB = c.twoWay = c.failedOnly = c.wavelength = false;
  // These are indexes into the wavelength table, not nanometres; PrepareSet looks them up.
  c.wavelengthFrom = 2;
  c.wavelengthTo = 3;
  c.pulseWidth = false;
  c.pulseWidthFrom = c.pulseWidthTo = 0;
  c.ranges = c.steps = false;
  c.start = 1;
  c.stepSize = 6;
  c.freeRanges.clear();
}

// Appends n, or the fibres of bundle n, keeping to 1..kMaxFibreNumber.
void AppendNumber(int32_t fibresPerBundle, int64_t n, std::vector<int32_t>* list) {
  // Zero fibres per bundle means that n is itself a fibre number.
  if (fibresPerBundle == 0) {
    if (n >= 1 && n <= kMaxFibreNumber) list->push_back(static_cast<int32_t>(n));
    return;
  }
  if (fibresPerBundle < 0) return;
  // With 12 fibres per bundle, bundle 3 gives fibres 25 to 36. For n of 0 or less, last falls
  // below first and nothing is added.
  const int64_t first = std::max<int64_t>((n - 1) * fibresPerBundle + 1, 1);
  const int64_t last = std::min<int64_t>(n * fibresPerBundle, kMaxFibreNumber);
  for (int64_t f = first; f <= last; ++f) list->push_back(static_cast<int32_t>(f));
}

void PrepareSet(FilterCriteria& c, int32_t activeFibresPerBundle) {
  // An index outside its table keeps the value held before.
  if (auto nm = WavelengthAt(c.wavelengthFrom)) c.wavelengthFromNm = *nm;
  if (auto nm = WavelengthAt(c.wavelengthTo)) c.wavelengthToNm = *nm;
  if (auto ns = PulseWidthAt(c.pulseWidthFrom)) c.pulseWidthFromNs = *ns;
  if (auto ns = PulseWidthAt(c.pulseWidthTo)) c.pulseWidthToNs = *ns;
  // The ends may be chosen in either order. Test needs the lower one first, as a range from 1550
  // to 1310 would match nothing. Only the looked-up values are swapped; the stored indexes stay as
  // chosen.
  if (c.pulseWidthFromNs > c.pulseWidthToNs) std::swap(c.pulseWidthFromNs, c.pulseWidthToNs);
  if (c.wavelengthFromNm > c.wavelengthToNm) std::swap(c.wavelengthFromNm, c.wavelengthToNm);
  // When fibreNumbers is set, the numbers count as fibres even if the project has bundles.
  const int32_t fpb = c.fibreNumbers ? 0 : activeFibresPerBundle;
  if (c.steps) AddFiberRange(fpb, c.start, c.stepSize, &c.fibreList);
  else ParseFreeRanges(fpb, c.freeRanges, &c.fibreList);
}

// Decimal prefix of a piece (blanks already removed); no digits read as 0.
int64_t PieceValue(const std::string& piece) {
  int64_t v = 0;
  size_t i = 0;
  bool neg = false;
  if (i < piece.size() && (piece[i] == '+' || piece[i] == '-')) neg = piece[i++] == '-';
  // Capping after each digit keeps a long run of digits from overflowing. Reading stops at the
  // first character that is not a digit, so "12x" gives 12.
  for (; i < piece.size() && piece[i] >= '0' && piece[i] <= '9'; ++i)
    v = std::min<int64_t>(v * 10 + (piece[i] - '0'), int64_t{1} << 40);
  return neg ? -v : v;
}

} // namespace

void AddFiberRange(int32_t fibresPerBundle, int32_t first, int32_t count,
                   std::vector<int32_t>* list) {
  if (!list) return;
  list->clear();
  if (count <= 0) return;
  // Only numbers that can yield a fibre number are walked.
  int64_t lo = first, hi = static_cast<int64_t>(first) + count - 1;
  // A first of -2 with a count of 5 spans -2 to 2, of which only 1 and 2 are walked.
  lo = std::max<int64_t>(lo, 1);
  hi = std::min<int64_t>(hi, kMaxFibreNumber);
  for (int64_t n = lo; n <= hi; ++n) AppendNumber(fibresPerBundle, n, list);
}

// Replaces the list with the numbers named in the text: without bundles, "1-3,7" gives 1, 2, 3, 7.
// Repeated numbers stay in the list, which does not matter to Test as it only searches it.
void ParseFreeRanges(int32_t fibresPerBundle, const std::string& text,
                     std::vector<int32_t>* list) {
  if (!list) return;
  list->clear();
  if (text.empty()) return;
  std::list<std::string> pieces;
  StrSplit(text, pieces, ',', true);
  for (const std::string& piece : pieces) {
    if (piece.empty()) continue;
    if (piece.find('-') != std::string::npos) {
      std::list<std::string> ends;
      StrSplit(piece, ends, '-', true);
      auto it = ends.begin();
      const int64_t a = PieceValue(*it++);
      // A missing end counts as 0, so "5-" adds nothing, and neither does a reversed range such as
      // "7-3".
      const int64_t b = it != ends.end() ? PieceValue(*it) : 0;
      for (int64_t n = std::max<int64_t>(a, 1); n <= std::min<int64_t>(b, kMaxFibreNumber); ++n)
        AppendNumber(fibresPerBundle, n, list);
    } else {
      const int64_t v = PieceValue(piece);
      if (v != 0) AppendNumber(fibresPerBundle, v, list);
    }
  }
}

namespace {
template <size_t N>
std::optional<int16_t> Entry(const int16_t (&table)[N], int32_t index) {
  // The table size comes from the array type, so a longer table needs no change here.
  if (index < 0 || index >= static_cast<int32_t>(N)) return std::nullopt;
  return table[index];
}
} // namespace

std::optional<int16_t> WavelengthAt(int32_t index) { return Entry(CTraceFilter::kWavelengths, index); }
std::optional<int16_t> PulseWidthAt(int32_t index) { return Entry(CTraceFilter::kPulseWidths, index); }

std::string WavelengthLabel(int16_t nm) { return std::to_string(nm) + " nm"; }

std::string PulseWidthLabel(int16_t ns) {
  // From 1000 ns up the label switches to whole microseconds, so 20000 reads as 20.
  return ns < 1000 ? std::to_string(ns) + " ns" : std::to_string(ns / 1000) + " \xC2\xB5s";
}

CTraceFilter::CTraceFilter() {
  const CKeyFile none;  // a project file without the filter sections
  // Loading from an empty key file keeps the starting values equal to the fallbacks in LoadSet.
  // These differ from DefaultSet, which sets the wavelength indexes to 2 and 3 instead of 0.
  LoadSet(none, "Filters_OTDR_Graph", graph);
  LoadSet(none, "Filters_OTDR_Tab", table);
}

void CTraceFilter::SetDefaults() {
  bothViews = true;
  retain = false;
  loadOption = 0;
  // The last module comes from the application profile here, whereas Load takes it from the key
  // file.
  lastModule = Profile::App().GetString(profileSection, "Last Module", "");
  DefaultSet(graph);
  DefaultSet(table);
}

void CTraceFilter::Load(const CKeyFile& f) {
  bothViews = f.GetInt("Filters", "Both", 1) != 0;
  retain = f.GetInt("Filters", "Retain", 0) != 0;
  loadOption = f.GetInt("Filters", "Filters Type", 0);
  lastModule = f.GetString("Filters", "Last Module", "");
  LoadSet(f, "Filters_OTDR_Graph", graph);
  LoadSet(f, "Filters_OTDR_Tab", table);
}

void CTraceFilter::Save(CKeyFile& f) const {
  f.SetInt("Filters", "Both", bothViews);
  f.SetInt("Filters", "Retain", retain);
  f.SetInt("Filters", "Filters Type", loadOption);
  f.SetString("Filters", "Last Module", lastModule);
  SaveSet(f, "Filters_OTDR_Graph", graph);
  SaveSet(f, "Filters_OTDR_Tab", table);
}

void CTraceFilter::Prepare() {
  const CProject* active = AppContext::Get().activeProject;
  // Without an active project, range numbers are read as plain fibre numbers.
  const int32_t fpb = active ? active->fibersPerBundle : 0;
  PrepareSet(graph, fpb);
  PrepareSet(table, fpb);
}

// Returns 2 for the graph, 1 for the table only and 0 for neither. It may load the file as a side
// effect, since the checks need its parameters.
int16_t CTraceFilter::Test(CKLFile* file, bool forGraph, bool forTable) const {
  if (!file) return 0;
  if (!file->IsLoaded()) file->Load(false);
  bool graphPass = true, tablePass = true;
  // With any other module index the criteria are skipped and both views pass.
  if (moduleIndex == 0) {
    const CProject* owner = file->owner;
    auto passes = [&](const FilterCriteria& c) {
      bool pass = true;
      if (c.location || c.twoWay) {
        const bool matchA = c.locationA && owner && file->location == owner->locationAName;
        const bool matchB = c.locationB && owner && file->location == owner->locationBName;
        // One match is enough here, while the separate criteria must all hold. A file without an
        // owner cannot match either location by name.
        if (!(matchA || matchB || (c.twoWay && file->traceKind == 6))) pass = false;
      }
      if (c.failedOnly && !file->failed) pass = false;
      const uint16_t wl = file->parameters.WaveLength;
      // Both ends are inclusive.
      if (c.wavelength && (wl < static_cast<uint16_t>(c.wavelengthFromNm) ||
                           wl > static_cast<uint16_t>(c.wavelengthToNm)))
        pass = false;
      const uint16_t pw = file->parameters.PulseWidth;
      if (c.pulseWidth && (pw < static_cast<uint16_t>(c.pulseWidthFromNs) ||
                           pw > static_cast<uint16_t>(c.pulseWidthToNs)))
        pass = false;
      // With ranges on, an empty list rejects every file.
      if (c.ranges && std::find(c.fibreList.begin(), c.fibreList.end(), file->fibre) ==
                          c.fibreList.end())
        pass = false;
      return pass;
    };
    graphPass = passes(graph);
    tablePass = passes(table);
  }
  if (!forTable) return (forGraph && graphPass) ? 2 : 0;
  if (forGraph) {
    // With bothViews set, the graph criteria alone decide, so a file that passes only the table
    // criteria gives 0 instead of 1.
    if (bothViews) tablePass = false;
    return graphPass ? 2 : (tablePass ? 1 : 0);
  }
  return tablePass ? 1 : 0;
}

} // namespace kalviro
