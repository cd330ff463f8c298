/*
 * Converts lengths held in millimetres to and from kilometres, kilofeet and miles, for display and
 * for input fields. Two factor functions serve the numeric conversions, while the two text
 * formatters carry their own factors and step down to smaller units for short distances. An
 * unknown unit yields 0 or an empty text throughout.
 */
#include <cmath>
#include <limits>

#include "model/LengthUnits.h"
#include "base/StrUtil.h"

namespace kalviro {

double MmPerUnit(int unit) {
  switch (unit) {
    case kUnitKm: return kMmPerKm;
    case kUnitKft: return kMmPerKft;
    case kUnitMi: return kMmPerMile;
    default: return 0.0;
  }
}

// The mile here is 1609340 mm (1 / 1609340 = 6.2137e-07); the mile, yard and inch values further
// down derive from the same figure, so change them together.
double UnitPerMm(int unit) {
  switch (unit) {
    case kUnitKm: return 1e-06;
    case kUnitKft: return 3.280839895013123e-06;
    case kUnitMi: return 6.213727366498067e-07;
    default: return 0.0;
  }
}

// The size picks the sub-unit and the sign is kept, since thresholds test the absolute value. With
// kUnitMi, 100000 mm is 0.062 mi, under 0.1, so it prints as "109.36 yd".
std::string FormatDistanceIn(int unit, double mm) {
  switch (unit) {
    case kUnitKm: {
      const double m = mm * 0.001, a = std::fabs(m);
      if (a > 1000 || m == 0) return Format("%.3lf km", m * 0.001);
      if (a >= 1) return Format("%.2lf m", m);
      return Format("%.2lf cm", m * 100);
    }
    case kUnitKft: {
      const double ft = mm * 0.0032808398950131233, a = std::fabs(ft);
      if (a > 1000) return Format("%.3lf kft", ft * 0.001);
      if (a >= 1 || ft == 0) return Format("%.2lf ft", ft);
      return Format("%.2lf in", ft * 12);
    }
    case kUnitMi: {
      const double mi = mm * 6.213727366498067e-07, a = std::fabs(mi);
      if (a >= 1 || mi == 0) return Format("%.2lf mi", mi);
      if (a >= 0.1) return Format("%.3lf mi", mi);
      if (a * 1760 >= 1) return Format("%.2lf yd", mi * 1760);
      return Format("%.1lf in", mi * 63360);
    }
    default: return std::string();
  }
}

// Gives the number alone; scale receives the millimetres per displayed unit and name its label,
// and either may be null. An unknown unit returns before writing them. With kUnitKm there is no
// centimetre step: 500 mm gives "0.500", "m" and 1000.
std::string FormatDistancePartsIn(int unit, double mm, double* scale, std::string* name) {
  double value = 0, perUnit = 0;
  const char* n = "";
  switch (unit) {
    case kUnitKm: {
      const double m = mm * 0.001;
      if (std::fabs(m) > 1000) { value = m * 0.001; n = "km"; perUnit = 1000000; }
      else { value = m; n = "m"; perUnit = 1000; }
      break;
    }
    case kUnitKft: {
      const double ft = mm * 0.0032808398950131233, a = std::fabs(ft);
      if (a > 1000) { value = ft * 0.001; n = "kft"; perUnit = 304800; }
      else if (a > 0 && a < 1) { value = ft * 12; n = "in"; perUnit = 25.4; }
      else { value = ft; n = "ft"; perUnit = 304.8; }
      break;
    }
    case kUnitMi: {
      const double mi = mm * 6.213727366498067e-07, a = std::fabs(mi);
      if (a >= 0.1 || mi == 0) { value = mi; n = "mi"; perUnit = 1609340; }
      else if (a * 1760 >= 1) { value = mi * 1760; n = "yd"; perUnit = 914.3977272727273; }
      else { value = mi * 63360; n = "in"; perUnit = 25.399936868686865; }
      break;
    }
    default: return std::string();
  }
  if (scale) *scale = perUnit;
  if (name) *name = n;
  return Format("%.3lf", value);
}

// Rounds to four decimals by printing and parsing back: 123456 mm in kilometres becomes 0.1235.
double LengthToUnitsIn(int unit, int32_t mm) {
  if (UnitPerMm(unit) == 0) return 0;
  return AToF(Format("%.4f", mm * UnitPerMm(unit)));
}

double LengthToUnitsExactIn(int unit, double mm) { return mm * UnitPerMm(unit); }

// Drops the fraction of a millimetre and clamps to the int32_t range, about 2147 km either way.
// NaN must be caught first, as it passes both range tests and its cast is undefined.
int32_t UnitsToLengthIn(int unit, double value) {
  const double mm = std::trunc(value * MmPerUnit(unit));
  if (!(mm == mm)) return 0;
  if (mm >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (mm <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(mm);
}

// A loss per length scales inversely to a length, hence MmPerUnit: 2e-07 per mm is 0.2 per km.
double AttenuationToUnitsIn(int unit, double perMm) {
  if (MmPerUnit(unit) == 0) return 0;
  return AToF(Format("%.4f", perMm * MmPerUnit(unit)));
}

std::string LengthUnitName(int unit) {
  switch (unit) {
    case kUnitKm: return "km";
    case kUnitKft: return "kft";
    case kUnitMi: return "mi";
    default: return std::string();
  }
}

std::string AttenuationUnitName(int unit) {
  const std::string n = LengthUnitName(unit);
  return n.empty() ? n : "dB/" + n;
}

} // namespace kalviro
