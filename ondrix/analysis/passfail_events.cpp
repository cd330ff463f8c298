// Pass/fail event tests: losses and reflectances against their limits, and the matching of
// freshly detected events to the stored ones.
#include <algorithm>
#include <cstdlib>

#include "analysis/numeric.h"
#include "analysis/passfail.h"
#include "core/thresholds.h"

namespace ondrix {

void CPassFailTester::TestEvent(const EventRecord* e, const EventRecord* r, int i, int j) {
  const ThresholdSet* lossSet = &header_->NonReflectiveLimits;
  const ThresholdSet* reflSet = &header_->ReflectanceLimits;
  const ThresholdSet* connSet = &header_->ConnectorLimits;
  if (r && (r->Flags & pf::kEventOwnThresholds)) {
    lossSet = &r->Thresholds[0];
    reflSet = &r->Thresholds[1];
    connSet = &r->Thresholds[0];
  } else if (e->Flags & pf::kEventOwnThresholds) {
    lossSet = &e->Thresholds[0];
    reflSet = &e->Thresholds[1];
    connSet = &e->Thresholds[0];
  }
  // A reflective event's loss is judged against the connector limits.
  const uint16_t* L = (e->Code == 5 ? connSet : lossSet)->Values;
  const uint16_t* RL = reflSet->Values;
  const int32_t il = e->InsertionLoss;
  const uint32_t position = static_cast<uint32_t>(e->Position);
  const uint16_t kind = il < 0 ? 11 : 10;

  if (e->Code != 7) {
    bool gainSkipped = il < 0 && mode_ == 1;
    if (il != 0 && !gainSkipped) {
      int32_t m = il < 0 ? -il : il;
      if (m > L[0]) {
        if (L[2] != 0 && m > L[2])
          Fill(AddRow(3, kind, Score(m - L[2], 1000, 100), position), L[2], il, 0, i, j);
        else if (L[0] != 0)
          Fill(AddRow(2, kind, Score(m - L[0], 1000, 100), position), L[0], il, 0, i, j);
      }
    }
    if (r && mode_ == 0 && !gainSkipped) {
      int32_t d = il - r->InsertionLoss;
      if (bits_ & pf::kAbsDeviation) d = std::abs(d);
      if (d > L[1]) {
        if (L[3] != 0 && d > L[3])
          Fill(AddRow(3, kind, Score(d, 1000, 100), position), L[3], d, 0, i, j);
        else if (L[1] != 0)
          Fill(AddRow(2, kind, Score(d, 1000, 100), position), L[1], d, 0, i, j);
      }
    }
  }

  const int32_t refl = e->Reflectance;
  if ((e->Code == 5 || e->Code == 7) && refl != 0) {
    // Limits are in 1/100 dB; a smaller value is a stronger reflection.
    if (RL[2] != 0 && refl / 10 < RL[2]) {
      int32_t limit = RL[2] * 10;
      Fill(AddRow(3, 12, Score(limit - refl, 1000, 70), position), limit, refl, 0, i, j);
    } else if (RL[0] != 0 && refl / 10 < RL[0]) {
      int32_t limit = RL[0] * 10;
      Fill(AddRow(2, 12, Score(limit - refl, 1000, 70), position), limit, refl, 0, i, j);
    }
  }
  if (r) {
    int32_t d = refl - r->Reflectance;
    if (bits_ & pf::kAbsDeviation) d = std::abs(d);
    // Deviation limits are in 1/100 dB like the others.
    if (RL[3] != 0 && d / 10 > RL[3])
      Fill(AddRow(3, 12, Score(d, 1000, 70), position), RL[3] * 10, refl, r->Reflectance, i, j);
    else if (RL[1] != 0 && d / 10 > RL[1])
      Fill(AddRow(2, 12, Score(d, 1000, 70), position), RL[1] * 10, refl, r->Reflectance, i, j);
  }
}

bool CPassFailTester::MatchEvent(int32_t position, int* out, int j) {
  *out = -1;
  const EventRecord* ref = b_.Events;
  const int n = b_.EventCount;
  const int32_t prev = ref[j > 0 ? j - 1 : j].Position;
  const int32_t next = ref[j + 1 < n ? j + 1 : j].Position;
  int64_t best = 999999999;
  int candidate = -1;
  for (int k = 0; k < a_.EventCount; ++k) {
    int64_t p = a_.Events[k].Position;
    int64_t d = std::llabs(p - position);
    if (d < best && d <= std::llabs(p - prev) && d <= std::llabs(p - next)) {
      best = d;
      candidate = k;
    }
  }
  if (candidate < 0 || a_.RefrIndex == 0) return false;
  int64_t tolerance = TruncWide(4.0 * a_.PulseWidth * kLight / a_.RefrIndex * 0.1);
  if (best > tolerance || IsMatched(candidate)) return false;
  MarkMatched(candidate);
  *out = candidate;
  return true;
}

void CPassFailTester::TestEvents() {
  if (bits_ & pf::kNoRefEvents) {
    for (int i = 0; i < a_.EventCount; ++i)
      if (!(a_.Events[i].Flags & pf::kEventMarked)) TestEvent(&a_.Events[i], nullptr, i, -1);
    return;
  }
  const int64_t near = int64_t(b_.SampleDistance) * 5 / 1000;  // five samples
  for (int j = 0; j < b_.EventCount; ++j) {
    const EventRecord& ref = b_.Events[j];
    if (ref.Code == 8) continue;
    int m;
    if (!MatchEvent(ref.Position, &m, j)) {
      // The rest of the stored events lies in the noise of the trace under test.
      if (SampleAt(a_, ref.SpliceMarkers[1]) < a_.NoiseFloor) break;
      if (ref.Flags & pf::kEventMarked) continue;
      if (mode_ == 1) {
        TestEvent(&ref, nullptr, j, -1);
      } else if (bits_ & pf::kAbsDeviation) {
        int32_t loss = std::abs(int32_t(ref.InsertionLoss));
        if (loss < 1) loss = 1;
        Fill(AddRow(3, 220, Score(loss, 1000, 100), uint32_t(ref.Position)), 0, 0, loss, -1, j);
      }
      continue;
    }
    if (std::llabs(int64_t(ref.Position) - a_.Events[m].Position) > near) continue;
    if (ref.Flags & pf::kEventMarked) continue;
    if (mode_ == 1)
      TestEvent(&ref, nullptr, j, -1);
    else
      TestEvent(&a_.Events[m], &ref, m, j);
  }
  // The instrument's own connector at the start of a trace that starts at the instrument: the
  // re-detection finds it on every trace, and it is no event of the fibre.
  const double pulse = a_.RefrIndex ? double(a_.PulseWidth) * 299792458.0 / (double(a_.RefrIndex) * 20.0) : 0.0;
  auto isFront = [&](int i) {
    const EventRecord& e = a_.Events[i];
    // A trace that starts before the front panel has the front at the panel (position 0).
    return i == 0 && (e.Code == 5 || e.Code == 7) &&
           double(e.Position) - std::max(double(a_.StartValue), 0.0) <= pulse && double(a_.StartValue) <= pulse;
  };
  for (int i = 0; i < a_.EventCount; ++i) {
    const EventRecord& e = a_.Events[i];
    if (IsMatched(i) || e.Code == 8 || (mode_ == 1 && isFront(i))) continue;
    if (mode_ == 0) {
      TestEvent(&e, nullptr, i, -1);
      continue;
    }
    int score = Score(std::abs(int32_t(e.InsertionLoss)), 1000, 100);
    if (e.Reflectance != 0) score = std::max(score, Score(e.Reflectance, 1000, 70));
    Fill(AddRow(3, 200, score, uint32_t(e.Position)), 0, e.InsertionLoss, 0, i, -1);
  }
}

}  // namespace ondrix
