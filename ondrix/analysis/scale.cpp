/*
 * Converts between sample indices and positions on a trace whose refractive sections each have
 * their own sample distance, given in thousandths of a position unit. Init copies the section
 * table and must come before any conversion. IndexToPosition and PositionToIndex look up the
 * section on every call and leave the object unchanged. SetCurrentIndex, GetCurrentPosition and
 * StepAndGetPosition instead share a cached section, so that a walk over consecutive samples needs
 * no search.
 */
#include "scale.h"

#include <cmath>
#include <cstring>

namespace ondrix {

CScaleObj::CScaleObj()
    : CurrentIndex(0), CurrentSection(0), SectionCount(1), StartPos(0), EndPos(0), Points(0),
      Sections{}, Terminator{}, DistWhole(1), DistFraction(1), CurSectionStartIndex(0),
      CurSectionStartPos(0), NextSectionStartIndex(-1) {
  Terminator.StartIndex = kSectionEnd;
}

// Splits the distance so that only the fraction needs rounding later: 5123456 becomes 5123 whole
// and 456 thousandths.
void CScaleObj::CacheSection(int k) {
  const RefractiveSection& s = Sections[k];
  DistWhole = s.SampleDistance / 1000;
  DistFraction = s.SampleDistance % 1000;
  CurSectionStartIndex = s.StartIndex;
  CurSectionStartPos = static_cast<uint32_t>(s.StartPosition);
}

// sections must point to a full table of kMaxSections entries, since the whole array is copied. An
// end of 0 sets EndPos to 10000000.
void CScaleObj::Init(int32_t start, int32_t end, int32_t points, const RefractiveSection* sections) {
  StartPos = start;
  EndPos = static_cast<uint32_t>(end == 0 ? 10000000 : end);
  std::memcpy(Sections, sections, sizeof Sections);
  CacheSection(0);
  if (points == 0) {
    uint32_t d = Sections[0].SampleDistance;
    // A foreign trace may carry no sample distance: keep a single point rather than divide by 0.
    int64_t whole = d ? static_cast<int64_t>((double(end) - double(start)) * 1000.0 / double(d)) : 0;
    // The added one counts the sample at the start: 0 to 10000 at distance 500 gives 20000 steps
    // and 20001 points.
    Points = static_cast<int32_t>(static_cast<uint16_t>(whole)) + 1;
  } else {
    Points = points;
  }
  SectionCount = kMaxSections;
  // The first section starting at or behind the last point ends the table. When points is larger
  // than kSectionEnd, marked entries stay in the count, so the lookups test for the mark too.
  for (int k = 1; k < kMaxSections; ++k) {
    if (int32_t(Sections[k].StartIndex) >= points) {
      SectionCount = static_cast<uint16_t>(k);
      break;
    }
  }
}

void CScaleObj::InitFromElement(const TraceElement& e) {
  Init(e.Parameters.StartValue, e.Parameters.StopValue,
       static_cast<int32_t>(e.DataPoints.NumberOfPoints), e.Parameters.Sections);
}

namespace {
// Section k+1, with the terminator after the last of the 20.
const RefractiveSection& NextOf(const RefractiveSection* sections, const RefractiveSection& term,
                                int k) {
  return k + 1 < kMaxSections ? sections[k + 1] : term;
}
}  // namespace

// A position on a boundary belongs to the later section: with starts 0, 5000 and 9000, p = 5000
// gives section 1. A position before the first section gives 0.
uint16_t CScaleObj::FindSectionByPosition(int32_t p) const {
  int k = 0;
  while (k < SectionCount) {
    const RefractiveSection& next = NextOf(Sections, Terminator, k);
    if (next.StartIndex == kSectionEnd || p < next.StartPosition) break;
    ++k;
  }
  return static_cast<uint16_t>(k < kMaxSections ? k : kMaxSections - 1);
}

uint16_t CScaleObj::FindSectionByIndex(int32_t i) const {
  int k = 0;
  while (k < SectionCount) {
    const RefractiveSection& next = NextOf(Sections, Terminator, k);
    if (next.StartIndex == kSectionEnd || i < int32_t(next.StartIndex)) break;
    ++k;
  }
  return static_cast<uint16_t>(k < kMaxSections ? k : kMaxSections - 1);
}

int32_t CScaleObj::IndexToPosition(int32_t i) const {
  if (i >= Points) return kNoPosition;
  const RefractiveSection& s = Sections[FindSectionByIndex(i)];
  int64_t n = int64_t(i) - s.StartIndex;
  int64_t d = static_cast<int32_t>(s.SampleDistance);
  // Adding 500 rounds the fraction to the nearest unit: 3 samples of 5123456 give 15369 + 1868 /
  // 1000 = 15370.
  int64_t pos = s.StartPosition + n * (d / 1000) + (n * (d % 1000) + 500) / 1000;
  return static_cast<int32_t>(pos);
}

// Index 0 is also a valid result, so only the return value tells a refused position from the first
// sample.
int16_t CScaleObj::PositionToIndex(int32_t p, uint32_t* index) const {
  *index = 0;
  if (p < StartPos || static_cast<uint32_t>(p) > EndPos) return 0;
  const RefractiveSection& s = Sections[FindSectionByPosition(p)];
  uint32_t r = static_cast<uint32_t>(p) - static_cast<uint32_t>(s.StartPosition);
  uint32_t sd = s.SampleDistance;
  // The pair keeps the ratio 1000 / sd, dropping the last one or two digits of a large distance:
  // 5000000 becomes divisor 500000 and multiplier 100.
  uint32_t divisor, multiplier;
  if (sd < 4000000) {
    divisor = sd; multiplier = 1000;
  } else if (sd < 40000000) {
    divisor = sd / 10; multiplier = 100;
  } else {
    divisor = sd / 100; multiplier = 10;
  }
  if (sd == 0 || divisor == 0) return 0;
  // Damaged files can carry sections whose index lies beyond 32 bits; refuse those.
  double q = double(multiplier) * double(r / divisor);
  // Half a divisor makes the floor below round to the nearest sample: r = 12600 with divisor
  // 500000 and multiplier 100 gives 3.02, so 3.
  double f = (double(r % divisor) * multiplier + divisor / 2) / double(divisor);
  double at = double(s.StartIndex) + std::floor(q + f);
  if (!(at >= 0.0 && at <= double(UINT32_MAX))) return 0;
  *index = static_cast<uint32_t>(at);
  return 1;
}

// An index at or past Points is refused and leaves the current state as it was.
int16_t CScaleObj::SetCurrentIndex(int32_t i) {
  if (i >= Points) return 0;
  CurrentIndex = static_cast<uint32_t>(i);
  CurrentSection = FindSectionByIndex(i);
  CacheSection(CurrentSection);
  NextSectionStartIndex = CurrentSection + 1 >= SectionCount
                              ? int16_t(-1)
                              : static_cast<int16_t>(NextOf(Sections, Terminator, CurrentSection).StartIndex);
  return 1;
}

int32_t CScaleObj::GetCurrentPosition() {
  // This getter can change the object: a cached start that is marked or lies past CurrentIndex
  // cuts the table to its first section, and lookups stay there until the next Init.
  if (CurSectionStartIndex == kSectionEnd || CurSectionStartIndex > CurrentIndex) {
    CurrentSection = 0;
    SectionCount = 1;
    Sections[1].StartIndex = kSectionEnd;
    CurSectionStartIndex = Sections[0].StartIndex;
    NextSectionStartIndex = -1;
  }
  int64_t n = int64_t(CurrentIndex) - CurSectionStartIndex;
  int64_t pos = int64_t(static_cast<int32_t>(CurSectionStartPos)) + n * DistWhole +
                (n * DistFraction + 500) / 1000;
  return static_cast<int32_t>(pos);
}

// Nothing here checks Points, so the caller has to bound the number of steps.
int32_t CScaleObj::StepAndGetPosition() {
  ++CurrentIndex;
  // 0xFFFF marks the last section; long traces pass index 65,535 without leaving it.
  if (NextSectionStartIndex != -1 &&
      static_cast<uint16_t>(NextSectionStartIndex) <= CurrentIndex &&
      CurrentSection + 1 < kMaxSections) {
    ++CurrentSection;
    CacheSection(CurrentSection);
    NextSectionStartIndex = static_cast<int16_t>(NextOf(Sections, Terminator, CurrentSection).StartIndex);
  }
  return GetCurrentPosition();
}

}  // namespace ondrix
