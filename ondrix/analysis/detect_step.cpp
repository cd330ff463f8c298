// Step passes: losses and gains of the backscatter level, split into step candidates and accepted
// by a template match, by their size or width, at a segment boundary, when isolated, or by
// comparing straight-line fits.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "analysis/detect.h"
#include "analysis/numeric.h"

namespace ondrix {

namespace {

int32_t S(int32_t k) { return PartSample(k); }
// The index counts from the start of the range the difference array was last built for: the part's
// first sample, except inside TestLargeStep, which builds a short local array for a while.
int32_t D(int32_t k) { return Diff(k); }
int32_t Abs(int32_t v) { return v < 0 ? -v : v; }

// An index outside the list gives an all-zero segment, so callers may ask for seg + 1 without a
// check; TestSegmentStep reads a StartIndex of 0 as "no next segment".
const BaselineSegment& Segment(int32_t k) {
  const DetectionState& d = Detect;
  static const BaselineSegment none{0, 0, 0, 0};
  return (k >= 0 && k < d.SegmentCount) ? d.Segments[k] : none;
}

// MeanLevel of the part's samples, from the running sums.
double Mean(int32_t a, int32_t b) {
  const AnalysisContext& c = Context();
  const int32_t n = c.PointCount;
  if (n <= 0) return 0.0;
  // Near the part's edges the window shrinks and the divisor with it: a = -5, b = 4 averages the
  // five samples 0 to 4.
  a = std::clamp(a, 0, n - 1);
  b = std::clamp(b, 0, n - 1);
  if (a >= b) return c.Samples[a];
  return double(SampleSum(a, b)) / double(b - a + 1);
}

// Ranges at least this long are searched through the range queries of the difference array,
// so that windows of any length cost the same.
constexpr int32_t kWideRange = 512;

// One slot stays free because CollectStepCandidates writes a terminating entry behind the last
// candidate.
bool StepListFull() { return Detect.StepCandidateCount >= kMaxStepCandidates - 1; }

void StoreStep(int32_t c, int32_t first) {
  DetectionState& d = Detect;
  if (StepListFull()) return;
  d.StepCandidates[d.StepCandidateCount++] = {c, 0, 0, D(c), first};
}

// Finds the range's extreme difference (largest for a loss, smallest for a gain), stores it and
// recurses into what is left beside it. Candidates are therefore stored strongest first within a
// range, not in sample order.
void CollectStepRange(int32_t from, int32_t to, int32_t gain) {
  DetectionState& d = Detect;
  const int32_t n = Context().PointCount;
  const int32_t a = d.AverageLength, g = d.GapLength, bg = d.BaseGapLength;
  if (StepListFull()) return;
  int32_t first = from, last = from;
  // The range queries are used only for a range wholly inside the part; others take the sample
  // walk.
  const bool wide = to - from >= kWideRange && from >= 0 && to < n;
  if (!gain) {
    int32_t best = 0;
    if (wide) {
      // The first and last of the largest value, as the walk below finds them.
      best = DiffRangeMax(from, to);
      if (best > 0) {
        first = DiffFirstAtLeast(from, to, best);
        last = DiffLastAtLeast(from, to, best);
      } else if (best == 0) {
        // With nothing above zero, first stays at from, and the margin test below then rejects the
        // range; this is also what the walk gives.
        last = DiffLastAtLeast(from, to, 0);
      }
    } else {
      for (int32_t k = from; k <= to; ++k) {
        if (D(k) > best) {
          best = D(k);
          first = last = k;
        } else if (D(k) == best) {
          last = k;
        }
      }
    }
    // The centre of a flat top: a maximum first met at 100 and last at 106 gives 103.
    const int32_t c = (first + last) / 2;
    if (c - bg < 0 || c + bg >= n) return;
    // An extreme within a quarter averaging length of either range end is rejected, as it may be
    // only the flank of something outside the range. With a = 40, the first 11 samples and the
    // last 10 are out.
    if (first <= from + a / 4 || last <= from + a / 4 || first > to - a / 4 || last > to - a / 4) return;
    if (D(c) < d.CollectThreshold) return;
    // Equal maxima further apart than a pulse window are taken as separate steps: nothing is
    // stored here and each half, sharing c, is searched on its own.
    if (last - first > d.PulseWindow) {
      if (from <= c) CollectStepRange(from, c, gain);
      if (to > c) CollectStepRange(c, to, gain);
      return;
    }
    if (StepListFull()) return;
    StepCandidate& s = d.StepCandidates[d.StepCandidateCount++];
    s = {c, 0, 0, D(c), first};
    s.RightEdge = WalkEdgeForward(c, c + 3 * (a + g), d.CollectThreshold);
    s.LeftEdge = WalkEdgeBackward(c, c - 3 * (a + g), d.CollectThreshold);
    // Both bounds are read from s before the recursion adds further entries. They lie at least bg
    // from the centre, even where the edge walk stopped early.
    const int32_t left = std::min(s.LeftEdge, c - bg);
    const int32_t right = std::max(s.RightEdge, c + bg);
    // The search goes on a + bg beyond the edges so that the same step is not found again. With
    // edges 480 and 515, a = 20 and bg = 10, it continues up to 450 and from 545.
    if (from <= left - a - bg) CollectStepRange(from, left - a - bg, gain);
    if (to > right + a + bg) CollectStepRange(right + a + bg, to, gain);
    return;
  }
  if (wide) {
    const int32_t best = DiffRangeMin(from, to);
    first = DiffFirstAtMost(from, to, best);
    last = DiffLastAtMost(from, to, best);
  } else {
    // Starting one above the first difference makes the first sample set best, first and last,
    // whatever its sign.
    int32_t best = D(from) + 1;
    for (int32_t k = from; k <= to; ++k) {
      if (D(k) < best) {
        best = D(k);
        first = last = k;
      } else if (D(k) == best) {
        last = k;
      }
    }
  }
  const int32_t c = (first + last) / 2;
  if (c - bg < 0 || c + bg >= n) return;
  // Gains are stored without a test against CollectThreshold and with both edges left at 0;
  // GainCandidate judges them.
  StoreStep(c, first);
  if (from <= c - bg - a) {
    CollectStepRange(from, c - bg - a, gain);
  } else if (to > c + bg + a) {
    CollectStepRange(c + bg + a, to, gain);
  }
}

// Follows the difference down from start while it stays above ref, and returns the index of the
// lowest value met, or the stopping index when nothing was lower than the start. A found of 0
// means none yet. The limit is exclusive going forward and inclusive going backward.
int32_t WalkEdge(int32_t start, int32_t limit, int32_t ref, int32_t dir) {
  int32_t best = D(start);
  // The tolerance is the rise allowed above the lowest value so far. It starts wide and shrinks
  // towards the local roughness, so the climb into a neighbouring step ends the walk. With 300 at
  // the start and ref 100 it is 400; a next difference of 280 makes it (400 + 20) / 2 = 210.
  int32_t tol = std::max(2 * Abs(D(start) - ref), 25);
  int32_t found = 0;
  int32_t i = start;
  for (; dir > 0 ? i < limit : i >= limit; i += dir) {
    if (D(i) <= ref || D(i) > best + tol) break;
    if (D(i) < best) {
      best = D(i);
      found = i;
    }
    tol = (tol + Abs(D(i) - D(i + 1))) / 2;
  }
  return found != 0 ? found : i;
}

}  // namespace

// Starts a new list on each call, so the caller must be done with the previous one;
// CollectThreshold has to be set first. A range shorter than a quarter gap length leaves the list
// empty.
void CollectStepCandidates(int32_t from, int32_t to, int32_t gain) {
  DetectionState& d = Detect;
  d.StepCandidateCount = 0;
  if (to - from >= d.GapLength / 4) CollectStepRange(from, to, gain);
  d.StepCandidates[d.StepCandidateCount].Center = 0;
}

int32_t WalkEdgeForward(int32_t start, int32_t limit, int32_t ref) {
  return WalkEdge(start, limit, ref, 1);
}

int32_t WalkEdgeBackward(int32_t start, int32_t limit, int32_t ref) {
  return WalkEdge(start, limit, ref, -1);
}

// The width comes in tenths of span. With AverageLength 20 and GapLength 30, span is 100, and
// edges 130 samples apart give 13. Each walk covers at most about one span, so the result tops out
// near 20, which the limits in LossCandidate rely on.
int32_t RelativeEdgeWidth(int32_t k, int32_t base) {
  const DetectionState& d = Detect;
  const int32_t c = d.StepCandidates[k].Center;
  const int32_t span = 2 * (d.GapLength + d.AverageLength);
  const int32_t r = WalkEdgeForward(c, c + span, base);
  const int32_t l = WalkEdgeBackward(c, std::max(c - span, 0), base);
  return span > 0 ? (r - l) * 10 / span : 0;
}

// Locates a very high step on a difference array rebuilt with short windows around it, stores a
// loss and returns a positive index. A result of zero or less means nothing was stored, and the
// caller goes on to its other tests.
int32_t TestLargeStep(int32_t k, int32_t base, int32_t t, int32_t position) {
  DetectionState& d = Detect;
  if (!d.StepPassFirst) return -1;
  const AnalysisContext& c = Context();
  const int32_t n = c.PointCount;
  const StepCandidate& sc = d.StepCandidates[k];
  const int32_t center = sc.Center;
  const int32_t e = std::min(center + d.GapLength, n);
  const int32_t s = std::max(center - 2 * (d.AverageLength + d.GapLength), 0);
  const int32_t keepA = d.AverageLength, keepG = d.GapLength;
  // BuildGapDifference takes its window lengths from the shared state, so they are swapped for
  // this one call and put back at once. From here until the rebuild at the end, D(0) belongs to
  // sample s.
  d.AverageLength = 10;
  d.GapLength = 10;
  BuildGapDifference(s, e);
  d.AverageLength = keepA;
  d.GapLength = keepG;

  int32_t result = 0;
  int32_t j0 = 12, ref = D(12), target = ref + t, j = 12;
  for (int iter = 0; iter < 7 && target > 1 && s >= j - 1; ++iter) {
    j = j0;
    while (D(j) - ref < target && j < e - s) ++j;
    if (j >= e - s) {
      result = -1;
      break;
    }
    // Each round moves the start halfway to the crossing and asks for half the remaining rise,
    // closing in on the foot of the steep part: start 12 and crossing 40 give a new start of 26.
    j0 = (j0 + j) / 2;
    ref = D(j0);
    target = (D(j) - ref) / 2;
  }
  if (result == 0 && j < d.AverageLength) result = -4;
  if (result == 0) {
    const int32_t p = s + j + 20;
    const int32_t drop = sc.Value - base;
    int32_t q = p + d.GapLength;
    // The loss ends where the level has dropped by the step's height above the baseline, but no
    // later than two gap lengths behind p, and earlier where the samples reach the noise level.
    while (S(p) - S(q) < drop && q < p + 2 * d.GapLength) {
      if (S(q) <= c.NoiseLevel) break;
      ++q;
    }
    AddCandidate(kCandidateLoss, position, q, 0);
    result = p + d.GapLength;
  }
  const int32_t keep = d.GapLength;
  // Later tests index the array by part sample, so it is rebuilt for the whole part. BaseGapLength
  // is used because LossCandidate may have widened GapLength at this point.
  d.GapLength = d.BaseGapLength;
  BuildGapDifference(0, n);
  d.GapLength = keep;
  return result;
}

// Accepts a loss by its height alone where it is clear of the segment boundaries. Returns the
// event's end, or a negative number naming the condition that refused it.
int32_t TestSegmentStep(int32_t k, int32_t seg, int32_t base, int32_t position, int32_t gapStart,
                        int32_t pending, int32_t low, int32_t high) {
  const DetectionState& d = Detect;
  const int32_t a = d.AverageLength, g = d.GapLength;
  const StepCandidate& sc = d.StepCandidates[k];
  if (Segment(seg).Synthetic) return -1;
  if (position < Segment(seg).StartIndex && position < gapStart + g + a) return -2;
  const int32_t nextStart = Segment(seg + 1).StartIndex;
  if (nextStart != 0 && position + a + g > nextStart) return -3;
  const int32_t c = sc.Center;
  const int32_t t2 = 2 * DetectionThreshold(Trunc(Mean(c - a, c + a - 1)));
  // The step must stand two thresholds above the baseline. While pending is set, the walk has
  // passed the next segment's start without switching to it, so that segment's level is the
  // reference.
  if (pending == 0 && D(c) - base < t2) return -4;
  if (pending != 0 && D(c) - Segment(seg + 1).Level < t2) return -5;
  // The end follows the falling difference up to high. With position 1000, g = 30 and a = 20, e
  // starts at 1040; falling until 1046 gives the end 1036, and without a fall it is position + g.
  int32_t e = position + g + a / 2;
  while (e < high && D(e + 1) < D(e)) ++e;
  const int32_t end = e - a / 2;
  AddCandidate(kCandidateLoss, sc.FirstExtreme, end, 2);
  return end;
}

// Accepts a step with quiet fibre for three pulse windows on both sides. One strong swing the
// other way there refuses it with -4.
int32_t TestIsolatedStep(int32_t k, int32_t base, int32_t gapStart, int32_t gapEnd, int32_t gain,
                         int32_t position, int32_t t) {
  const AnalysisContext& cx = Context();
  const DetectionState& d = Detect;
  const int32_t ag = d.AverageLength + d.GapLength;
  const int32_t w = d.PulseWindow;
  const StepCandidate& sc = d.StepCandidates[k];
  const int32_t c = sc.Center;
  int32_t a = c - ag - 3 * w;
  const int32_t b = c + ag + 3 * w;
  if (a < gapStart) {
    if (cx.PartNumber != 2) return -1;
    a = 0;
  }
  if (b > gapEnd && cx.PartNumber != 1) return -2;
  // A third of the way from the baseline to the step's value: base 10 and value 100 give 40.
  // Samples short of it count as quiet.
  const int32_t mid = gain ? base - (base - sc.Value) / 3 : base + (sc.Value - base) / 3;
  int64_t count = 0, hits = 0;
  auto visit = [&](int32_t j) {
    ++count;
    if (!gain) {
      if (D(j) < mid) ++hits;
      return D(j) < base - mid;
    }
    if (D(j) > mid) ++hits;
    return D(j) > base + t;
  };
  for (int32_t j = c - ag; j >= a; --j)
    if (visit(j)) return -4;
  for (int32_t j = c + ag; j < b; ++j)
    if (visit(j)) return -4;
  // More than 99 percent must be quiet: of 120 samples, at least 119. The return value is positive
  // even when this fails and nothing is stored, so the caller still treats the step as dealt with.
  if (hits > count * 99 / 100) AddCandidate(gain ? kCandidateGain : kCandidateLoss, position, position + w, 0);
  return c + w;
}

// Returns the next sample whose difference leaves the baseline by more than the threshold, or the
// gap's end. The threshold stays that of the level at index, while the baseline moves to the next
// segment once a full window lies past its start.
int32_t FindNextEdge(int32_t index, int32_t gap, int32_t seg) {
  const DetectionState& d = Detect;
  const int32_t n = Context().PointCount;
  const int32_t ag = d.AverageLength + d.GapLength;
  const int32_t end = (gap >= 0 && gap < d.GapCount) ? d.Gaps[gap].To : n - 1;
  int32_t base = Segment(seg).Level;
  const int32_t t = DetectionThreshold(S(index));
  for (int32_t j = index + d.PulseWindow; j < end; ++j) {
    if (seg + 1 < d.SegmentCount - 1) {
      const int32_t ns = d.Segments[seg + 1].StartIndex;
      if (j > ns && j - index > ag && j >= ns + ag) {
        ++seg;
        base = d.Segments[seg].Level;
      }
    }
    if (j < n - ag && Abs(D(j) - base) > t) return j;
  }
  return end;
}

namespace {

struct StepPass {
  const AnalysisContext& c = Context();
  DetectionState& d = Detect;
  const int32_t n = c.PointCount;
  const bool first = d.StepPassFirst != 0;
  // Computed once when the pass is created, so PulseWidth must be set and nonzero by then.
  const double logPW = std::log10(double(c.PulseWidth));

  // The walk does not go on before this sample once an event is accepted. The far negative start
  // keeps the distance test in Gap from holding back the first segment change.
  int32_t resume = -9999;
  int32_t margin = 10;  // until a template match sets it
  int32_t from = 0, to = 0, gapNo = 0, seg = 0, base = 0, pending = 0;
  // Set whenever the baseline or the pulse changes, because ReferenceTmpl, the template with a
  // step of zero, depends on both.
  bool rebuild = true;
  int32_t i = 0;

  int32_t A() const { return d.AverageLength; }
  int32_t G() const { return d.GapLength; }
  int32_t W() const { return d.PulseWindow; }
  int32_t Thr(int32_t level) const { return DetectionThreshold(level); }

  // The match must be a local peak: the difference score is above margin at the best place and
  // below -margin on both sides. With margin 10, scores of 12, -15 and -11 pass.
  bool MatchPasses(int32_t limit) const {
    return d.BestEventCorrelation > limit && d.BestDifference > margin &&
           d.AfterDifference < -margin && d.BeforeDifference < -margin;
  }

  void Run() {
    for (gapNo = 0; gapNo < d.GapCount; ++gapNo) {
      from = d.Gaps[gapNo].From;
      to = d.Gaps[gapNo].To;
      // The sum is formed in 64 bits so that a large FloorRunIndex cannot overflow.
      to = int32_t(std::min<int64_t>(to, int64_t(d.FloorRunIndex) + G() + A()));
      if (uint32_t(from) > d.StopIndex) return;
      from = std::max(from, 0);
      to = std::min(to, n - 1);
      if (to - from < G() + 2 * A()) continue;
      FindBaselineSegments(from + A(), to - A() - G(), 3 * (A() + G()), A(), G(), d.PairDistance);
      seg = 0;
      base = d.Segments[0].Level;
      pending = 0;
      rebuild = true;
      // A baseline steeper than any fibre (every difference of the gap falls faster: an end's
      // fall, a reflection's tail) holds no fibre to measure a step against.
      if (base == 0 || base > std::max(d.MaxSlope, 1)) continue;
      Gap();
    }
  }

  void Gap() {
    i = from;
    if (!first) {
      // Skip the tail of the event before the gap.
      int32_t j = i, m = D(i);
      while (j - 1 > 0 && D(j - 1) <= m) {
        --j;
        m = D(j);
      }
      // m follows the lowest difference seen, so a rise of more than a threshold above it, a new
      // step on the tail, ends the skip.
      while (i < to && D(i) > base + Thr(S(i)) / 2 && D(i) <= m + Thr(S(i))) {
        m = std::min(m, D(i));
        ++i;
      }
      while (i < to && Abs(D(i)) < Thr(S(i)) / 2) ++i;
    }
    while (i < to) {
      int32_t t = Thr(S(i));
      if (seg + 1 < d.SegmentCount - 1 && i >= d.Segments[seg + 1].StartIndex) {
        // The baseline changes only when the window is clear of both the last event and the
        // segment start; until then pending tells TestSegmentStep that the boundary has been
        // passed.
        if (i - resume > A() + G() && i >= d.Segments[seg + 1].StartIndex + A() + G()) {
          ++seg;
          base = d.Segments[seg].Level;
          pending = 0;
          rebuild = true;
        } else {
          pending = 1;
        }
      }
      if (i > A() && i > from + (first ? A() / 2 : A()) && i < to - G() - (first ? 0 : A()) &&
          i < n - A() - G() && D(i) - base > t) {
        const int32_t lo = std::max(i - A(), from), hi = i + A() - 1;
        const int64_t sum = lo <= hi ? SampleSum(lo, hi) : 0;
        // The first threshold came from a single sample. It is taken again from the mean around i,
        // so that one noisy sample does not decide.
        t = Thr(int32_t(sum / (2 * A())));
        if (D(i) - base > t) LossExcursion(t);
      }
      if (i > from + A() && i < to - G() - A() && base - D(i) > t) {
        t = Thr(Trunc(Mean(i - A(), i + A() - 1)));
        if (base - D(i) > t) GainExcursion(t);
      }
      ++i;
      if (i < resume) i = resume;
    }
  }

  // Compares one line through both sides of the step with a line on each side. RetryCount grows on
  // failure too, and callers stop asking at four.
  bool SecondChance(int32_t at, int32_t limit, bool gain) {
    const int32_t w = W();
    ++d.RetryCount;
    int32_t prev = LastCandidateEndBefore(at);
    const int32_t next = std::max(FindNextEdge(at, gapNo, seg), at + w + d.HalfWindow);
    // A long stretch before a loss is cut to its later half: with w = 50, prev = 400 and at =
    // 1000, the fit starts at 700. A gain uses at most two windows.
    if (!gain && at - prev > 5 * w) prev += (at - prev) / 2;
    if (gain && at - prev > 2 * w) prev = at - 2 * w;
    double k1 = 0, k2 = 0, kAll = 0, lvl = 0;
    const double sd1 = FitLine(prev, at, c.Samples, n, &k1, &lvl);
    const double sd2 = FitLine(at + w, next, c.Samples, n, &k2, &lvl);
    const double sdAll = FitLine(prev, next, c.Samples, n, &kAll, &lvl);
    const double sdMax = std::max(sd1, sd2);
    // Separate lines must fit clearly better, with unequal scatter counting against them:
    // deviations 20 and 24 need a common one above 28.
    if (!(sdMax + std::fabs(sd2 - sd1) < sdAll)) return false;
    bool store;
    if (!gain) {
      // Without a good template match, the common line must fall more steeply than both others, as
      // a drop between them makes it, and the step must exceed the scatter: with deviation 24 and
      // pulse width 1000 that is 25 * 4 * 3 = 300.
      store = MatchPasses(950) ||
              (kAll < k1 && kAll < k2 && (1 + sdMax) * 4 * logPW < double(D(at) - base));
    } else {
      // The correlation limit is eased towards 950: 985 becomes 973.
      store = MatchPasses((2 * limit + 950) / 3) ||
              (kAll > k1 && kAll > k2 && (1 + sdMax) * 4 * logPW < double(base - D(at)));
    }
    if (store) {
      AddCandidate(gain ? kCandidateGain : kCandidateLoss, at, at + G(), 0);
      resume = at + G();
    }
    return store;
  }

  void LossExcursion(int32_t t) {
    int32_t lo = i, hi = i;
    if (first && lo < from + A() + G()) {
      // Back while the difference stays above the threshold, at most A samples, not to the
      // gap start nor to A.
      const int32_t bound = std::max({A(), from, i - A() - 1});
      if (i - bound >= kWideRange) {
        // The last difference at or below the threshold is where the sample walk in the other
        // branch would stop; a negative result means there is none, and the bound stands.
        const int32_t below = DiffLastAtMost(bound + 1, i, base + t);
        lo = below >= 0 ? below : bound;
      } else {
        while (lo > A() && lo > from && lo + A() >= i && D(lo) - base > t) --lo;
      }
    }
    while (hi < to - G() - A() && D(hi) - base > Thr(S(hi)) && hi - lo < G() + 2 * A()) ++hi;
    while (hi - lo < 3) {
      --lo;
      ++hi;
    }
    if (seg < d.SegmentCount - 2 && hi >= d.Segments[seg + 1].StartIndex) hi = d.Segments[seg + 2].StartIndex;
    if (seg < d.SegmentCount - 2 && i > d.Segments[seg].EndIndex - G()) {
      ++seg;
      base = d.Segments[seg].Level;
      pending = 0;
    }
    // The walk resumes behind the whole excursion, whatever becomes of its candidates; an accepted
    // event can push it further through resume.
    i = hi;
    d.CollectThreshold = base + t;
    CollectStepCandidates(lo, hi, 0);
    for (int32_t k = 0; k < d.StepCandidateCount; ++k) LossCandidate(k, lo, hi);
  }

  // Tries the tests from strictest to loosest, and the first that accepts ends the search. Only a
  // step with no accepted event reaches the line fits of SecondChance.
  void LossCandidate(int32_t k, int32_t lo, int32_t hi) {
    const StepCandidate sc = d.StepCandidates[k];
    const int32_t cc = sc.Center, v = sc.Value, f = sc.FirstExtreme;
    int32_t t = Thr(Trunc(Mean(cc - A(), cc + A() - 1)));
    const int32_t wd = RelativeEdgeWidth(k, base);
    int32_t pos = cc;
    const uint32_t keepRT = d.ResponseTime;
    const uint16_t keepPW = c.PulseWidth;
    const int32_t keepW = d.PulseWindow, keepG = d.GapLength;
    // Widening changes shared state that the rest of the pass reads, so both ways out of the loop
    // must call this.
    auto restore = [&] {
      d.ResponseTime = keepRT;
      Context().PulseWidth = keepPW;
      d.PulseWindow = keepW;
      d.GapLength = keepG;
    };
    bool widened = false, handled = false;
    const bool wideStep = 13 < wd && wd < 21;
    // A width of 14 to 20 skips the first match and goes straight to the widened pulse. If the
    // step is not above two thresholds, it gets no template match at all.
    bool skipToWiden = wideStep;
    if (wideStep) rebuild = true;
    for (;;) {
      if (!skipToWiden) {
        // L3: template match.
        BuildLossTemplate(&d.EventTmpl, D(cc) - base, base);
        if (rebuild) BuildLossTemplate(&d.ReferenceTmpl, 0, base);
        rebuild = false;
        d.BestPosition = -1;
        if (!MatchEventTemplate(&d.EventTmpl, cc, from, to)) {
          restore();
          return;
        }
        pos = d.BestPosition;
        // L4.
        const int32_t limit = (v - base - t > 2 * t) ? 950 : 985;
        // The better the correlation, the smaller the lead over the reference it needs: 993 asks
        // for more than 2, 990 for more than 4, 987 for more than 10.
        margin = d.BestEventCorrelation > 992 ? 2 : d.BestEventCorrelation > 987 ? 4 : 10;
        if (MatchPasses(limit)) {
          if (wd > 13) AddCandidate(kCandidateLoss, f, cc + G(), 0);
          else AddCandidate(kCandidateLoss, pos, pos + G(), 0);
          resume = pos + G();
          handled = true;
        }
        // L5: large or wide steps.
        bool done = false;
        if (!handled && v - base > 5 * t && !Segment(seg).Synthetic && pos >= from + G() + A()) {
          if (v - base > 5000) {
            if (TestLargeStep(k, base, t, pos) > 0) {
              resume = lo + 2 * G() + A();
              handled = done = true;
            }
          } else if (wd > 4) {
            // The event is lengthened with the measured width: G() = 30 and wd = 15 give 45
            // samples.
            const int32_t len = (6 < wd && wd < 21) ? G() * wd / 10 : G();
            AddCandidate(kCandidateLoss, pos, pos + len, 0);
            resume = pos + len;
            handled = done = true;
          }
        }
        if (done) break;
        // L6: segment boundary, isolated step.
        if (!handled) {
          int32_t r = TestSegmentStep(k, seg, base, pos, from, pending, lo, hi);
          if (r > 0) {
            resume = r;
            handled = true;
          } else {
            r = TestIsolatedStep(k, base, from, to, 0, pos, t);
            if (r > 0) {
              resume = r;
              handled = true;
            }
          }
        }
      }
      skipToWiden = false;
      // L7: a wide step is tried once more with the pulse widened by its width.
      if (!handled && D(cc) - base > 2 * t && wideStep) {
        if (!widened) {
          widened = true;
          d.ResponseTime = d.ResponseTime * wd / 10;
          // The width is a 16-bit field, so the product is capped: 50000 * 15 / 10 would be 75000
          // and becomes 65535.
          Context().PulseWidth = uint16_t(std::min<int64_t>(int64_t(c.PulseWidth) * wd / 10, 65535));
          d.GapLength = d.GapLength * wd / 10;
          d.PulseWindow = d.PulseWindow * wd / 10;
          rebuild = true;
          continue;
        }
        rebuild = true;
      }
      break;
    }
    // L8.
    restore();
    // The reference may have been built with the widened pulse, so the next candidate has to build
    // it again.
    rebuild = true;
    // L9.
    if (!handled && pos < d.NoiseRunIndex && d.RetryCount < 4) SecondChance(f, 0, false);
  }

  void GainExcursion(int32_t t) {
    int32_t lo = i, hi = i;
    while (hi < to - G() - A() && base - D(hi) > t) {
      ++hi;
      // The threshold follows the level at hi, so the next comparison uses the one that belongs to
      // the sample it tests.
      t = Thr(S(hi));
    }
    while (hi - lo < 3) {
      --lo;
      ++hi;
    }
    i = hi;
    while (i < to && D(i) < 0) ++i;
    d.CollectThreshold = base + t;
    CollectStepCandidates(lo, hi, 1);
    for (int32_t k = 0; k < d.StepCandidateCount; ++k) GainCandidate(k, lo, hi);
  }

  // Like LossCandidate but without widening. The shared scores are recomputed for a rising step
  // before any limit is applied.
  void GainCandidate(int32_t k, int32_t, int32_t) {
    const StepCandidate sc = d.StepCandidates[k];
    const int32_t cc = sc.Center, v = sc.Value, f = sc.FirstExtreme;
    const int32_t t = Thr(Trunc(Mean(cc - A(), cc + A() - 1)));
    int32_t pos = cc;
    BuildGainTemplate(&d.EventTmpl, base - D(cc), base);
    if (rebuild) BuildLossTemplate(&d.ReferenceTmpl, 0, base);
    rebuild = false;
    d.BestPosition = -1;
    if (!MatchEventTemplate(&d.EventTmpl, cc, from, to)) return;
    pos = d.BestPosition;
    // G2: scores that do not depend on the sign of the correlations.
    int32_t bd = d.BestEventCorrelation + d.BestReferenceCorrelation;
    int32_t ad = d.AfterEventCorrelation + d.AfterReferenceCorrelation;
    int32_t bfd = d.BeforeEventCorrelation + d.BeforeReferenceCorrelation;
    if (bd > 1000 && ad > 1000 && bfd > 1000) {
      bd = d.BestEventCorrelation - d.BestReferenceCorrelation;
      ad = d.AfterEventCorrelation - d.AfterReferenceCorrelation;
      bfd = d.BeforeEventCorrelation - d.BeforeReferenceCorrelation;
    }
    if (bd > 0 && ad > 0 && bfd > 0) {
      bd = Abs(d.BestEventCorrelation) - Abs(d.BestReferenceCorrelation);
      ad = Abs(d.AfterEventCorrelation) - Abs(d.AfterReferenceCorrelation);
      bfd = Abs(d.BeforeEventCorrelation) - Abs(d.BeforeReferenceCorrelation);
    }
    // Written back because MatchPasses, called from SecondChance, reads the scores from the shared
    // state.
    d.BestDifference = bd;
    d.AfterDifference = ad;
    d.BeforeDifference = bfd;
    bool handled = false;
    const int32_t limit = (base - v - t > 2 * t) ? 950 : 985;
    if (d.BestEventCorrelation > limit && bd > 1 && ad < -1 && bfd < -1) {
      AddCandidate(kCandidateGain, pos, pos + G(), 0);
      resume = pos + G();
      handled = true;
    } else if ((d.BestEventCorrelation > 900 && d.BestEventCorrelation > d.BestReferenceCorrelation &&
                d.BestReferenceCorrelation < 900 && base - D(pos) > 2 * t) ||
               (base - D(pos) > 3 * t && d.BestEventCorrelation > d.BestReferenceCorrelation)) {
      // The looser acceptance places the event at the first extreme rather than at the matched
      // position, while the walk still resumes behind the match.
      AddCandidate(kCandidateGain, f, f + G(), 0);
      resume = pos + G();
      handled = true;
    } else if (pos < d.NoiseRunIndex && d.RetryCount < 4) {
      handled = SecondChance(pos, limit, true);
    }
    if (!handled) {
      if (pos < 0) pos = cc;
      const int32_t r = TestIsolatedStep(k, base, from, to, 1, pos, t);
      if (r > 0) resume = r;
    }
  }
};

}  // namespace

// The pass copies the point count, the pass number flag and the pulse width when it is created, so
// these, the gaps and the difference array of the whole part must be ready before the call.
void StepEventPass() {
  StepPass pass;
  pass.Run();
}

}  // namespace ondrix
