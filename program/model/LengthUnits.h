// Length units of the program (0 kilometres, 1 kilofeet, 2 miles) and the formatting of
// distances. Distances are integer millimetres.
#pragma once
#include <cstdint>
#include <string>

namespace kalviro {

enum LengthUnit : int16_t { kUnitKm = 0, kUnitKft = 1, kUnitMi = 2 };

inline constexpr double kMmPerKm = 1000000.0;
inline constexpr double kMmPerKft = 304800.0;
inline constexpr double kMmPerMile = 1609340.0;  // the program's mile (not 1,609,344)

// Millimetres per unit, 0 for an unknown unit.
double MmPerUnit(int unit);
// Factor millimetres -> unit, 0 for an unknown unit.
double UnitPerMm(int unit);

// Distance text with the sub-unit chosen by magnitude ("1.000 km", "50.00 cm", "3.94 in",
// "10.94 yd", ...); the empty text for an unknown unit.
std::string FormatDistanceIn(int unit, double mm);

// Value text "%.3lf" with the sub-unit chosen by magnitude; unitName and mmPerShownUnit tell the
// caller which; both untouched for an unknown unit (then the text is empty).
std::string FormatDistancePartsIn(int unit, double mm, double* mmPerShownUnit,
                                  std::string* unitName);

// mm in the unit, brought to four decimals through "%.4f".
double LengthToUnitsIn(int unit, int32_t mm);
double LengthToUnitsExactIn(int unit, double mm);
// Value in the unit to millimetres, truncated toward zero and held to the 32-bit range.
int32_t UnitsToLengthIn(int unit, double value);
// Attenuation per mm to per unit, brought to four decimals.
double AttenuationToUnitsIn(int unit, double perMm);
std::string LengthUnitName(int unit);        // "km", "kft", "mi"
std::string AttenuationUnitName(int unit);   // "dB/km", "dB/kft", "dB/mi"

} // namespace kalviro

#include <ondrix.h>

namespace kalviro {

class CKLFile;

// The measurement parameters of one trace as the formatters read them.
struct TraceParameterRecord {
  int32_t StartValue = 0;
  int32_t StopValue = 0;
  uint16_t PulseWidth = 0;
  int32_t SampleDistance = 0;
  int32_t SampleSpacing = 0;
  int32_t RefrIndex = 0;
  int32_t ScatterCoeff = 0;
  uint16_t WaveLength = 0;
  int32_t AverageTime = 0;
  uint16_t MaxSamples = 0;
  uint16_t MeasureMode = 0;
  uint16_t AutoMeas = 0;
  uint16_t Optimization = 0;
};

// The document's length unit with the formatting of distances and of a trace's measurement
// parameters. A trace id is a trace file's plot id; -1 is the current trace.
class CLengthUnits {
 public:
  int16_t lengthUnit = 0;

  std::string FormatDistance(int32_t mm, bool subtractOffset) const;
  std::string FormatDistanceParts(int32_t mm, double* scale, std::string* unitName,
                                  bool subtractOffset) const;
  std::string FormatRange(int16_t id) const;
  std::string FormatPulseWidth(int16_t id) const;
  std::string FormatOptimization(int16_t id) const;
  std::string FormatRefractiveIndex(int16_t id) const;
  std::string FormatScatterCoef(int16_t id) const;
  std::string FormatScatterCoefShort(int16_t id) const;
  // The coefficient the analysis measures with, "%.1lf": the usual one for the wavelength where
  // the stored one is implausible.
  std::string FormatScatterCoefUsedShort(int16_t id) const;
  // Says that the analysis takes the usual coefficient instead of the stored one; empty when it
  // takes the stored one. FormatScatterCoef carries it.
  std::string ScatterCoefNote(int16_t id) const;
  std::string FormatSampleDistance(int16_t id) const;
  std::string FormatWavelength(int16_t id) const;
  std::string FormatAveragingTime(int16_t id) const;
  std::string FormatAveragingTimeShort(int16_t id) const;
  std::string FormatMeasuredDate(int16_t id) const;
  std::string FormatInstrument() const;
  std::string FormatModule() const;
  std::string GetTraceComment(int n) const;
  std::string GetTraceLabel(int n) const;
  int SetTraceComment(const std::string& text, int n);
  int SetTraceLabel(const std::string& text, int n);
  int GetTraceParameters(int16_t id, TraceParameterRecord* out) const;
  int GetTraceRange(int16_t id, int32_t* start, int32_t* stop) const;
  int32_t GetPulseLengthInPoints(int16_t id) const;
  int32_t PositionToIndex(int32_t mm) const;
  int32_t IndexToPosition(uint16_t index) const;
  int32_t GetHorizontalOffset(int16_t id) const;
  int SetHorizontalOffset(int16_t id, int32_t position);
  int16_t GetTraceFileKind(int16_t id) const;
  int32_t GetTraceData(int16_t id, uint16_t* buffer, size_t capacity) const;
  int LoadLandmarks();
  int SaveLandmarks();
  static CKLFile* FindTraceFileById(int16_t id);
};

// The application's conversions: they read the document's unit (0 / empty without document).
double LengthToUnits(int32_t mm);
double LengthToUnitsExact(double mm);
int32_t UnitsToLength(double value);
double AttenuationToUnits(double perMm);
std::string GetLengthUnitName();
std::string GetAttenuationUnitName();

// Text of a measurement time stamp as the program shows it ("%m/%d/%y %H:%M:%S", the date and
// time of the stamp in UTC); "N/D" for 0 and stamps above 0x7FFFFFFF.
std::string FormatTimeStamp(uint32_t stamp);

} // namespace kalviro
