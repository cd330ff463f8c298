/*
 * Turns the text an instrument sends into kinds, numbers and tables, and prepares what goes out:
 * the answer mode of a command, the application it belongs to and checked measurement parameters.
 * No function keeps state between calls; results go back by value or into the object the caller
 * passes. For routing, applicationNumber finds the numbers, fillRoutingMap ties them to command
 * headers and findRoute looks a command up. Scaled real numbers are cut by cutWhole and then
 * clamped, so a value too large ends at the limit of its field.
 */
#include "parse.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace portanel {

bool startsWithNoCase(const char* s, size_t length, const char* prefix) {
  size_t n = std::strlen(prefix);
  if (length < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

bool containsNoCase(const char* s, size_t length, const char* needle) {
  size_t n = std::strlen(needle);
  // The bound is written as a sum because length - n would wrap when the needle is the longer one.
  for (size_t i = 0; i + n <= length; ++i)
    if (startsWithNoCase(s + i, length - i, needle)) return true;
  return false;
}

int resolveAutoMode(const char* command, size_t length) {
  const void* q = std::memchr(command, '?', length);
  if (!q) return kModeNone;
  const void* sp = std::memchr(command, ' ', length);
  // A '?' after the first space belongs to an argument: "SPAN?" expects an answer, "MMEM:NAME A?"
  // does not.
  if (!sp || q < sp) return kModeEndMarker;
  return kModeNone;
}

// The first three kinds are recognised by how the identity begins, the mainframe by a text
// anywhere in it. Case counts in all four.
int16_t kindFromIdentity(const char* id) {
  if (std::strncmp(id, "DL 6390", 7) == 0) return OTDR_KIND_BENCH;
  if (std::strncmp(id, "Orvanta R7220", 13) == 0) return OTDR_KIND_FBL;
  if (std::strncmp(id, "DL R72", 6) == 0) return OTDR_KIND_HANDHELD;
  if (std::strstr(id, "Netrondel, Mainframe")) return OTDR_KIND_MAINFRAME;
  return OTDR_KIND_UNKNOWN;
}

double revisionFromIdentity(const char* id) {
  const char* p = std::strstr(id, "SW_Rev.:");
  // atof stops at the first character that cannot continue the number, so "SW_Rev.:4.1.2" gives
  // 4.1.
  return p ? std::atof(p + 8) : 0.0;
}

const char* kindText(int kind) {
  switch (kind) {
    case OTDR_KIND_HANDHELD: return "Tiva OTDR";
    case OTDR_KIND_MAINFRAME: return "Pelorin MF";
    default: return "6390 OTDR";
  }
}

std::string nameFromIdentity(const char* identity) {
  std::string s(identity);
  size_t comma = s.find(',');
  if (comma != std::string::npos) s.resize(comma);
  if (s.size() > 128) s.resize(128);
  return s;
}

int applicationNumber(const char* answer, const char* name) {
  const char* p = std::strstr(answer, name);
  if (!p || p - answer < 4) return -1;
  // A single digit is read: "2 = OTDR" gives 2 for the name OTDR, and so would "12 = OTDR".
  char c = p[-4];
  return std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : -1;
}

void fillRoutingMap(RoutingMap& map, int otdrApp, int mfApp) {
  static const char* const kOtdr[] = {
      "ABOR", "AVER", "CALC:MATH:EXPR:REFL", "CALC:MATH:EXPR:SPL", "DET", "FIB:REFR", "HCOPY:", "INIT", "MARK",
      "MMEM:LOAD:FILE", "MMEM:LOAD:STAT", "MMEM:LOAD:TRAC", "MMEM:NAME", "MMEM:SAVE:FILE", "MMEM:STOR:STAT",
      "MMEM:STOR:TRAC", "PROG:", "PULS:WIDT", "RANGE:", "SENS:", "SPAN", "START", "SYST:SET", "TRAC:", "WAV"};
  static const char* const kMf[] = {"DISP:BRIG", "DISP:ENAB", "IDN?", "KEYB", "MMEM:CAT", "MMEM:CDIR",
                                    "MMEM:DEL", "MMEM:FREE", "MMEM:MDIR", "MMEM:MSIS", "SYST:COMM:"};
  map.clear();
  for (const char* h : kOtdr) map[h] = otdrApp;
  for (const char* h : kMf) map[h] = mfApp;
}

bool routable(const char* command, size_t length) {
  return !startsWithNoCase(command, length, "app") && !containsNoCase(command, length, "syst:err?");
}

bool findRoute(const RoutingMap& map, const char* command, size_t length, int* app) {
  for (const auto& [header, number] : map) {
    // Compares one character less than the shorter of header and command, so the last one may
    // differ: "SYST:COMM?" matches the header "SYST:COMM:" on its first 9. The first match in map
    // order wins; headers whose application is -1 are passed over, and app is written only on a
    // match.
    size_t n = (header.size() < length ? header.size() : length);
    if (n < 2) continue;  // a one-character prefix would match anything
    --n;
    if (number != -1 && startsWithNoCase(command, length, header.substr(0, n).c_str())) {
      *app = number;
      return true;
    }
  }
  return false;
}

int64_t cutWhole(double v) {
  if (!std::isfinite(v)) return 0;
  // The nudge away from zero absorbs rounding: 2.9999999 gives 3, while 2.9 still gives 2.
  double t = std::trunc(v + (v >= 0 ? 1e-6 : -1e-6));
  // The limits lie just inside the 64-bit range, since casting a double that does not fit is
  // undefined behaviour.
  if (t > 9.0e18) return std::numeric_limits<int64_t>::max();
  if (t < -9.0e18) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(t);
}

int32_t clampToInt32(int64_t v) {
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

int16_t clampToInt16(int64_t v) {
  if (v > std::numeric_limits<int16_t>::max()) return std::numeric_limits<int16_t>::max();
  if (v < std::numeric_limits<int16_t>::min()) return std::numeric_limits<int16_t>::min();
  return static_cast<int16_t>(v);
}

// Checks and rewrites p in one pass. Fixed and rounded fields change on the way, so a failure late
// in the list leaves p partly rewritten; the derived sample values are set only on success.
int16_t validateParameters(OtdrComParameters& p) {
  // Subtracting in 64 bits avoids signed overflow, and the cast turns a stop slightly below the
  // start into a huge span: 0 minus 1000 becomes 4294966296 and is refused.
  const uint32_t span = static_cast<uint32_t>(static_cast<int64_t>(p.StopValue) - p.StartValue);
  if (span == 0 || span > 400000000u) return OTDRCOM_ERR_PARAM_START_SPAN;
  if (static_cast<uint32_t>(p.RefrIndex) < 100000u || static_cast<uint32_t>(p.RefrIndex) > 200000u)
    return OTDRCOM_ERR_PARAM_REFR_INDEX;
  if (static_cast<uint32_t>(p.ScatterCoeff) < 10000u || static_cast<uint32_t>(p.ScatterCoeff) > 70000u)
    return OTDRCOM_ERR_PARAM_SCATTER;
  if (p.PulseWidth == 0 || p.PulseWidth > 50000) return OTDRCOM_ERR_PARAM_PULSE_WIDTH;
  switch (p.WaveLength) {
    case 850: case 1300: case 1310: case 1550: case 1625: case 1650: break;
    default: return OTDRCOM_ERR_PARAM_WAVELENGTH;
  }
  // Rounds up to the next step and caps the top: 5000 becomes 8000, 20000 becomes 16000. The
  // division further down thus cannot meet 0.
  p.MaxSamples = p.MaxSamples <= 4000 ? 4000 : p.MaxSamples <= 8000 ? 8000 : 16000;
  p.Averages = 0;
  p.NoiseFloor = 1;
  p.RLFrontConnector = 0;
  p.StitchIndex = 0;
  if (p.MeasureMode != 0 && p.MeasureMode != 1) p.MeasureMode = 0;
  if (p.AutoMeas != 1 && p.AutoMeas != 2) return OTDRCOM_ERR_PARAM_AUTO_MEAS;
  if (p.Optimization < 1 || p.Optimization > 4) return OTDRCOM_ERR_PARAM_OPTIMIZATION;
  auto inRange = [](int32_t v) { return v >= 0 && v <= 65000; };
  if (!inRange(p.ReflectThreshold)) return OTDRCOM_ERR_PARAM_REFLECT_THRESHOLD;
  if (!inRange(p.NonReflThreshold)) return OTDRCOM_ERR_PARAM_NONREFL_THRESHOLD;
  if (!inRange(p.EndThreshold)) return OTDRCOM_ERR_PARAM_END_THRESHOLD;
  if (!inRange(p.FCThreshold)) return OTDRCOM_ERR_PARAM_FC_THRESHOLD;
  // The whole-number division comes first: a span of 100000 over 16000 samples gives 6, so
  // SampleDistance is 6000. With RefrIndex 146800, SampleSpacing is then 2938.
  const int64_t distance = static_cast<int64_t>(span / p.MaxSamples) * 1000;
  p.SampleDistance = clampToInt32(distance);
  p.SampleSpacing = clampToInt32(cutWhole(static_cast<double>(p.SampleDistance) * p.RefrIndex / 299792.458));
  return 0;
}

int32_t parseLengthMm(const char* text) {
  std::string t(text);
  for (auto& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  while (!t.empty() && (t.back() == '\n' || t.back() == '\r' || t.back() == ' ' || t.back() == '\t')) t.pop_back();
  if (t.empty()) return 0;
  auto ends = [&](const char* u) {
    size_t n = std::strlen(u);
    return t.size() >= n && t.compare(t.size() - n, n, u) == 0;
  };
  auto integer = [&]() { return std::strtoll(t.c_str(), nullptr, 10); };
  auto real = [&]() { return std::strtod(t.c_str(), nullptr); };
  if (std::isdigit(static_cast<unsigned char>(t.back()))) return clampToInt32(integer());
  // Two-letter units come before the bare "m", in which they also end; otherwise "10 km" would be
  // read as 10 metres. In the same way "kft" must precede "ft".
  if (ends("mm")) return clampToInt32(integer());
  if (ends("cm")) return clampToInt32(cutWhole(real() * 10.0));
  if (ends("km")) return clampToInt32(cutWhole(real() * 1e6));
  if (ends("m")) return clampToInt32(integer() * 1000);
  if (ends("mi")) return clampToInt32(cutWhole(real() * 1609344.0));
  if (ends("kft")) return clampToInt32(cutWhole(real() * 304800.0));
  if (ends("ft")) return clampToInt32(cutWhole(real() * 304.8));
  return clampToInt32(integer());
}

void parseEventTable(const char* answer, size_t length, OtdrEventTable* table) {
  table->NumEvents = 0;
  table->NumLandmarks = 0;
  table->NumEntries = 0;
  size_t i = 0;
  auto at = [&](size_t k) -> char { return k < length ? answer[k] : '\0'; };
  if (at(0) == '#') {
    // After '#' a digit tells how many count digits follow: "#41234" skips 6 characters. The count
    // itself is not used, as length already bounds the text.
    size_t digits = at(1) >= '1' && at(1) <= '9' ? static_cast<size_t>(at(1) - '0') : 0;
    i = 2 + digits;
  }
  while (i < length && (answer[i] == '\r' || answer[i] == '\n')) ++i;
  if (!std::isdigit(static_cast<unsigned char>(at(i)))) return;

  size_t slot = 0;
  while (i < length && slot < OTDR_MAX_TABLE_ENTRIES) {
    size_t end = i;
    while (end < length && answer[end] != '\n') ++end;
    std::string line(answer + i, end - i);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    i = end < length ? end + 1 : length;

    std::vector<std::string> tokens;
    size_t p = 0;
    while (p < line.size()) {
      while (p < line.size() && line[p] == ' ') ++p;
      size_t q = p;
      while (q < line.size() && line[q] != ' ') ++q;
      if (q > p) tokens.push_back(line.substr(p, q - p));
      p = q;
    }
    if (tokens.size() < 2) break;  // an empty line or the end of the table

    OtdrEventTableElement& e = table->Entries[slot];
    std::memset(&e, 0, sizeof e);
    for (size_t k = 0; k < 3; ++k) e.ReflectanceMarkers[k] = -1;  // packed: no references
    for (size_t k = 0; k < 4; ++k) e.SpliceMarkers[k] = -1;
    const uint16_t number = static_cast<uint16_t>(std::atoi(tokens[0].c_str()));
    bool landmark = false;
    switch (tokens[1][0]) {
      case 'R': e.Type = OTDR_TYPE_REFLECTIVE; e.EventNumber = number; break;
      case 'N': case 'G': case 'S': e.Type = OTDR_TYPE_NON_REFLECTIVE; e.EventNumber = number; break;
      case 'E': e.Type = OTDR_TYPE_FIBER_END; e.EventNumber = number; break;
      case 'L': e.Type = OTDR_TYPE_LANDMARK; e.LandmarkNumber = number; landmark = true; break;
      default: e.Type = 0; e.EventNumber = number; break;
    }
    // Values follow the type in pairs, and only the second token of a pair is read: "1 R a 2.5 b
    // -45.2" gives Position 2500000 and Reflectance -45200. Values the line does not carry stay 0.
    for (size_t k = 2, value = 1; k + 1 < tokens.size() && value <= 5; k += 2, ++value) {
      const double v = std::strtod(tokens[k + 1].c_str(), nullptr);
      switch (value) {
        case 1: e.Position = clampToInt32(cutWhole(v * 1e6)); break;
        case 2: e.Reflectance = clampToInt32(cutWhole(v * 1000.0)); break;
        // Held in 16 bits, like the next one: 40.0 becomes 40000 and is limited to 32767.
        case 3: e.InsertionLoss = clampToInt16(cutWhole(v * 1000.0)); break;
        case 4: e.Attenuation = clampToInt16(cutWhole(v * 1000.0)); break;
        case 5: e.CumulativeLoss = clampToInt32(cutWhole(v * 1000.0)); break;
      }
    }
    // A line that starts with a tab is the reference text of the entry just read. Consuming it
    // here keeps the loop from parsing it as an entry of its own.
    if (i < length && answer[i] == '\t') {
      size_t s = i + 1, t = s;
      while (t < length && answer[t] != '\n') ++t;
      size_t n = t - s;
      if (n > 0 && answer[t - 1] == '\r') --n;
      if (n > sizeof e.Reference - 1) n = sizeof e.Reference - 1;
      std::memcpy(e.Reference, answer + s, n);
      e.Reference[n] = '\0';
      i = t < length ? t + 1 : length;
    }
    if (landmark) {
      if (table->NumLandmarks < 0xFFFF) table->NumLandmarks++;
    } else {
      if (table->NumEvents < 0xFFFF) table->NumEvents++;
      ++slot;
    }
    if (table->NumEntries < 0xFFFF) table->NumEntries++;
  }
}

}  // namespace portanel
