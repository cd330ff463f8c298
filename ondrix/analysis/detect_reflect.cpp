// Reflective event pass: peaks that rise well above the backscatter and fall back, the foot and
// tail of each, and the test whether the trace after a reflection is only noise (fibre end).
#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/detect.h"
#include "analysis/numeric.h"

namespace ondrix {

namespace {

int32_t Clamp3(int32_t v, int32_t lo, int32_t hi) { return std::max(lo, std::min(v, hi)); }

// Levels within this above the noise level are near the noise, 1/1000 dB.
constexpr int32_t kNearNoise = 2000;

struct ReflectivePass {
  const AnalysisContext& c = Context();
  DetectionState& d = Detect;
  const int32_t n = c.PointCount;
  const int32_t w = d.PulseWindow;
  const int32_t l = d.SmoothLength;
  const int32_t half = d.HalfWindow;
  const int32_t noise = c.NoiseLevel;

  // The receiver's ceiling: no level of the part lies above it but noise.
  const int32_t ceiling = HighestLevel(c.Samples, n);

  int32_t previousFoot = 0;
  bool inPeak = false;
  bool front = false;  // the tail being followed is the front reflection's
  int32_t lastEnd = 0;

  // Per gap.
  int32_t from = 0, to = 0, seg = 0, base = 0, i = 0;

  static int32_t S(int32_t k) { return PartSample(k); }
  static int32_t D(int32_t k) { return Diff(k); }
  int32_t SegStart(int32_t k) const {
    if (d.SegmentCount <= 0) return 0;
    return d.Segments[std::min(k, d.SegmentCount - 1)].StartIndex;
  }

  // The samples from a peak's start to i that reach the ceiling stay on it: clipped, not backscatter.
  bool TopIsFlat(int32_t from, int32_t to) const {
    int32_t low = ceiling, high = 0;
    for (int32_t k = std::max(from, 0); k < to && k < n; ++k) {
      if (S(k) < ceiling - kClipBand) continue;
      low = std::min(low, S(k));
      high = std::max(high, S(k));
    }
    return high >= low && high - low <= kClipBand;
  }

  // A receiver driven to its ceiling recovers more slowly than its response, and the front's
  // tail is never fibre: the tail of a clipped reflection or of the front goes on while the level
  // falls faster than any fibre can. It ends where a line fitted over the next four smoothing
  // windows falls no faster than the steepest fibre and the slope's noise (three standard
  // errors) allow, or where a step comes into it (`*step` is then set to where that starts).
  int32_t PastRecovery(int32_t end, int32_t source, bool* step) {
    *step = false;
    const int32_t q = std::max(half, l);
    const int32_t span = 4 * q;
    const double fibre = SteepestFibrePerSample(c);
    const int32_t walkFrom = std::max(end, 0);
    int32_t e = walkFrom;
    double gentlest = -INFINITY, gentlestError = 0;  // the least fall of a span so far, per sample
    while (e + span < to) {
      // A tail that sinks to the noise is left as it was: whether the fibre ends there is the
      // fibre-end placement's question, which judges the steep fall itself.
      if (double(SampleSum(e + span - q, e + span - 1)) / q <= noise + kNearNoise) return end;
      double slope = 0, level = 0;
      const double sd = FitLine(e, e + span - 1, c.Samples, n, &slope, &level);
      const double se = SlopeError(sd, span);
      if (-slope <= fibre + 3.0 * se) break;
      // A short pulse's step may lie only a few samples behind the recovery's end, within a
      // window of it; it starts at the knee between the recovery and its fall.
      if (FallSpeedsUp(e, q, span, source, walkFrom)) {
        *step = true;
        return Knee(e, e + 2 * q - 1);
      }
      // A recovery only ever slows down: where the span's first half is fibre and its second
      // falls faster, by more than the noise allows, the fall is a step of the fibre's behind
      // the recovery's end.
      const int32_t h = span / 2;
      double slopeA = 0, slopeB = 0, levelA = 0, levelB = 0;
      const double seA = SlopeError(FitLine(e, e + h - 1, c.Samples, n, &slopeA, &levelA), h);
      const double seB = SlopeError(FitLine(e + h, e + span - 1, c.Samples, n, &slopeB, &levelB), span - h);
      if (-slopeA <= fibre + 3.0 * seA && slopeB < slopeA - 3.0 * std::hypot(seA, seB) &&
          (slopeA - slopeB) * (span - h) > DetectionThreshold(S(e)))
        break;
      // Nor does a span fall faster than an earlier one of the same tail, unless a step has come
      // into it.
      if (slope < gentlest - 3.0 * std::hypot(se, gentlestError) && (gentlest - slope) * span > DetectionThreshold(S(e)))
        break;
      if (slope > gentlest) {
        gentlest = slope;
        gentlestError = se;
      }
      // The next reflection rising out of the tail ends it too.
      if (DiffRangeMin(e, e + span - 1) < -DetectionThreshold(S(e))) break;
      e += std::max(q / 2, 1);
    }
    return e;
  }

  // A recovery only ever slows down: whether the fall over the smoothing window [e + q, e + 2q)
  // is steeper than over the window before it by more than the noise allows on any of the places
  // walked since `walkFrom`. The noise is read from the span's second differences, which a
  // recovery's smooth curve hardly lifts. A ghost's fall, at its source's ghost place, is none.
  bool FallSpeedsUp(int32_t e, int32_t q, int32_t span, int32_t source, int32_t walkFrom) const {
    double slopeA = 0, slopeB = 0, levelA = 0, levelB = 0;
    FitLine(e, e + q - 1, c.Samples, n, &slopeA, &levelA);
    FitLine(e + q, e + 2 * q - 1, c.Samples, n, &slopeB, &levelB);
    const double se = SlopeError(CurvatureNoise(e, e + span - 1), q);
    const double limit = TailThreshold(double(e + 2 * q - walkFrom) / q) * std::sqrt(2.0) * se;
    return -slopeB > SteepestFibrePerSample(c) + limit && slopeA - slopeB > limit &&
           (slopeA - slopeB) * q > DetectionThreshold(S(e)) && !NearGhostPlace(source, e, e + 2 * q);
  }

  // The knee of [a, b]: the place k where two lines meeting there, one before and one after it,
  // fit the samples best (least squares over the basis 1, x - k and max(0, x - k)).
  int32_t Knee(int32_t a, int32_t b) const {
    a = std::max(a, 0);
    b = std::min(b, n - 1);
    int32_t best = a + (b - a) / 2;
    double bestResidual = INFINITY;
    for (int32_t k = a + 2; k <= b - 2; ++k) {
      double g[3][3] = {}, h[3] = {}, yy = 0;
      for (int32_t x = a; x <= b; ++x) {
        const double u[3] = {1.0, double(x - k), double(std::max(0, x - k))}, y = S(x) - S(a);
        for (int r = 0; r < 3; ++r) {
          for (int col = 0; col < 3; ++col) g[r][col] += u[r] * u[col];
          h[r] += u[r] * y;
        }
        yy += y * y;
      }
      double beta[3];
      if (!Solve3(g, h, beta, 1e-9)) continue;
      // What the fitted combination leaves of the squares.
      const double residual = yy - (beta[0] * h[0] + beta[1] * h[1] + beta[2] * h[2]);
      if (residual < bestResidual) {
        bestResidual = residual;
        best = k;
      }
    }
    return best;
  }

  // Whether the ghost of the reflection at `source` or of one found before it (its light sent
  // back by the launch) falls within a pulse of [a, b]: its fall is no step of the fibre's.
  bool NearGhostPlace(int32_t source, int32_t a, int32_t b) const {
    const int32_t pulse = PulseSamples(c);
    auto near = [&](int32_t r) {
      const int32_t place = GhostPlaceOf(r);
      return place >= 0 && place >= a - pulse && place <= b + pulse;
    };
    if (near(source)) return true;
    const CandidateEntry* e = CallEntries();
    for (int32_t k = 0; k < d.CandidateCount; ++k)
      if (e[k].Type == kCandidateReflection && near(e[k].StartIndex)) return true;
    return false;
  }

  // The noise of single samples over [a, b] from their second differences: a smooth curve
  // lifts those little, unlike a line's residuals.
  double CurvatureNoise(int32_t a, int32_t b) const {
    double sum = 0;
    int32_t count = 0;
    for (int32_t k = std::max(a, 0) + 1; k < b && k + 1 < n; ++k, ++count) {
      const double d2 = double(S(k + 1)) - 2.0 * S(k) + S(k - 1);
      sum += d2 * d2;
    }
    return count > 0 ? std::sqrt(sum / (6.0 * count)) : 0.0;
  }

  // The detection follows a tail until it has settled for a while; a receiver has
  // recovered where the trace first falls no faster than fibre, from `from` (the foot of its
  // falling edge) up to `end`. The slope's noise is that of the straightest stretch there: a
  // recovery's curve fits no line, and its own residuals would excuse its fall.
  int32_t RecoveredFrom(int32_t from, int32_t end) const {
    const int32_t span = 4 * std::max(half, l);
    const double fibre = SteepestFibrePerSample(c);
    from = std::max(from, 0);
    const int32_t last = std::min(end, to - span);
    if (last <= from) return end;
    std::vector<double> slopes(size_t(last - from));
    double straightest = -1;
    for (int32_t e = from; e < last; ++e) {
      double level = 0;
      const double sd = FitLine(e, e + span - 1, c.Samples, n, &slopes[size_t(e - from)], &level);
      if (straightest < 0 || sd < straightest) straightest = sd;
    }
    const double allowed = fibre + 3.0 * SlopeError(straightest, span);
    for (int32_t e = from; e < last; ++e)
      if (-slopes[size_t(e - from)] <= allowed) return e;
    return end;
  }

  enum class Next { Loop, Gap, Stop };

  // Moves on by one sample; Gap when the gap has no room left for a reflection.
  Next Advance() {
    ++i;
    return i > to - l - w ? Next::Gap : Next::Loop;
  }

  void Run() {
    for (int32_t g = 0; g < d.GapCount; ++g) {
      from = d.Gaps[g].From;
      to = d.Gaps[g].To;
      if (uint32_t(from) > d.StopIndex) return;
      FindBaselineSegments(from, to, 2 * w, l, 0, l);
      seg = 0;
      base = d.Segments[0].Level;
      if (base == 0) continue;
      Next r;
      if (from == 0 && StartsAtInstrument(c, d.PulseLength)) {
        r = Front();
      } else {
        i = from + half;
        r = Main();
      }
      if (r == Next::Stop) return;
    }
  }

  Next Front() {
    int32_t last = 0;
    for (int32_t k = 0; k <= last + half && k < to - 1; ++k)
      if (S(k) <= noise) last = k;
    // A front blanked to the noise: the front reflection is looked for where the trace rises. A
    // trace that starts before the front panel shows the instrument's inside before it. Where
    // the trace first shows lies further than a pulse window from its start, the front starts
    // there: its tail is judged from there, not from the hidden stretch, which would let it
    // swallow a connector close behind it. Nearer, the front covers the start anyway.
    last = std::max(last, PanelIndex(c));
    const int32_t first = last > w ? last : 0;
    int32_t peak = 0, p = last, k = last;
    bool fell = false;
    for (; k < to && k < p + 2 * w; ++k) {
      if (S(k) > peak) {
        peak = S(k);
        p = k;
      } else if (S(k) < peak - 1000) {
        fell = true;
        break;
      }
    }
    if (fell) {
      int32_t a = D(k), b = k;
      for (int32_t j = 0; j < SegStart(0); ++j) {
        if (2 * int64_t(a) < 3 * int64_t(D(j))) b = j;
        a = std::max(a, D(j));
        if (D(j) < 0 && j > 2 * l && j > k) break;
      }
      i = b;
      front = true;
      Next r = Tail(first, 0, peak, peak >= ceiling - kClipBand);
      front = false;
      if (r != Next::Loop) return r;
      return Main();
    }
    i = last + w + l;
    if (!TestFiberEnd(first, i, 0, peak)) {
      AddCandidate(kCandidateReflection, first, i, 0);
      lastEnd = i;
    }
    return Main();
  }

  Next Main() {
    for (;;) {
      const int32_t i0 = i;
      // a. Follow the baseline segments.
      if (seg + 1 < d.SegmentCount) {
        const BaselineSegment& nx = d.Segments[seg + 1];
        if (i >= nx.StartIndex && (nx.Level <= base || (i + 9999 > l && i >= nx.StartIndex + l))) {
          ++seg;
          base = nx.Level;
        }
      }
      // b-d. Nothing rising here.
      if (!inPeak && D(i) >= base) {
        if (Advance() == Next::Gap) return Next::Gap;
        continue;
      }
      int32_t t = DetectionThreshold(S(std::min(i + l / 2, n - 1)));
      if (!inPeak && D(i) >= base - t) {
        if (Advance() == Next::Gap) return Next::Gap;
        continue;
      }
      if (inPeak && D(i) >= base) {
        inPeak = false;
        if (Advance() == Next::Gap) return Next::Gap;
        continue;
      }
      if (D(i) > base) {
        if (Advance() == Next::Gap) return Next::Gap;
        continue;
      }
      // e. The run where the level rises faster than the threshold.
      int32_t run = 0, dmin = D(i), m = i, k = 0;
      for (; k < l && D(i + k) < base - t; ++k) {
        if (++run == 1 || D(i + k) < dmin) {
          dmin = D(i + k);
          m = i + k;
        }
      }
      // f. Too short for a reflection.
      if (!inPeak && run <= l / 2) {
        i += k + 1;
        if (i > to - w) return Next::Gap;
        continue;
      }
      // g. A small rise needs a falling side within one pulse window.
      if (!inPeak && dmin >= -1000) {
        int32_t j = 0;
        bool edge = false;
        for (; j < w; ++j) {
          if (m + j >= to - 1) break;
          if (D(m + j) > base + DetectionThreshold(S(m + j))) {
            edge = true;
            break;
          }
        }
        if (!edge) {
          i += half;
          if (i > to - l - w) return Next::Gap;
          ++i;
          continue;
        }
      }
      // h. A reflection starts at m.
      int32_t start = m;
      int32_t peak = 0;
      for (int32_t j = m; j < std::min(m + w, n); ++j) peak = std::max(peak, S(j));
      // i. Foot: walk back while the level keeps dropping by more than the threshold.
      int32_t footLvl = S(start), foot = start, best = start;
      for (int32_t j = start; foot - j < w && j > 0; --j) {
        t = DetectionThreshold(S(j));
        if (S(j) > noise && S(j) < footLvl - t) {
          if (S(j) < S(best) - t) {
            best = foot = j;
            footLvl = S(j);
          } else {
            footLvl = S(best);
            foot = best;
          }
        }
      }
      // j. Move the foot up to where the edge really begins.
      if ((peak - footLvl) / 3 > 5 * d.ThresholdOffset) {
        int32_t u = std::max(std::min(t, (peak - footLvl) / 3), 2 * d.ThresholdOffset);
        int32_t j = foot;
        while (j - foot <= w && S(j) - footLvl < u && j < n) ++j;
        if (j - 1 > foot) {
          foot = j - 1;
          footLvl = S(foot);
        }
      }
      // k.
      start = foot;
      if (start != 0 && S(start - 1) < S(start)) --start;
      start = std::max(start, lastEnd);
      // l. Cut off by the end of its gap.
      if (int64_t(start) + w >= int64_t(to) - w) {
        AddCandidate(kCandidateReflection, start, to, 3);
        return Next::Gap;
      }
      // m. Foot level.
      int32_t f = S(start);
      for (int32_t j = start - 3; j < start; ++j)
        if (j > 0) f = std::max(f, S(j));
      const int32_t offset = ThresholdOffsetFor(c.DetectionFactor, d.ResponseTime);
      bool keepPrevious = false;
      if (previousFoot != 0 && f > previousFoot) {
        if (start <= 2 * w) {
          keepPrevious = true;
        } else if (Trunc(LineResidual(start - 2 * w, start, c.Samples, n)) - DetectionThreshold(S(start)) >
                   offset) {
          keepPrevious = true;
        }
      }
      if (keepPrevious) {
        f = previousFoot;
      } else {
        const CandidateEntry* e = CallEntries();
        if (d.CandidateCount == 0 || e[d.CandidateCount - 1].Type != kCandidateReflection ||
            start > e[d.CandidateCount - 1].EndIndex + half)
          previousFoot = f;
      }
      // n. Top of the peak. A receiver driven to its ceiling (the highest level of the part, held
      // flat) stays there longer than a pulse: that top is a reflection however long it lasts.
      i = start + w;
      const bool clipped = peak >= ceiling - kClipBand && TopIsFlat(start, i);
      const int32_t lim = clipped ? to : std::min(i + 3 * w, to);
      while (i < lim - 1 && S(i) > peak - 1000 && S(i) > f + offset) {
        peak = std::max(peak, S(i));
        ++i;
      }
      // o. A top lasting three pulse windows is no reflection.
      if (i == lim - 1) {
        int32_t r = 0;
        while (i < to - l - w) {
          ++i;
          r = D(i) > base ? r + 1 : 0;
          if (r > w / 2) break;
        }
        // Never look at the same rise twice.
        if (i <= i0) i = i0 + 1;
        continue;
      }
      Next r = Tail(start, f, peak, clipped);
      if (r != Next::Loop) return r;
    }
  }

  // p-r. Falling edge and tail of the reflection that starts at `start`; i is on its top.
  Next Tail(int32_t start, int32_t f, int32_t peak, bool clipped) {
    int32_t segEnd = SegStart(seg);
    if (seg + 1 < d.SegmentCount && start >= d.Segments[seg + 1].StartIndex) segEnd = SegStart(seg + 1);
    int32_t a = std::min(D(i), d.PeakCap);
    while (i < to - half && i < segEnd && D(i) >= a / 2) {
      a = std::min(std::max(a, D(i)), d.PeakCap);
      ++i;
    }
    int32_t tailStart = i;
    int32_t need = Clamp3(i - start - w, 3, 4 * w);
    ++i;
    int32_t run = 0, end = 0;
    for (;;) {
      const int32_t t = DetectionThreshold(S(i));
      const int32_t di = D(i);
      if (di >= a) {
        if (f == 0 || S(i) < f + 3000) {
          if (++run == 1) end = i;
          if (run >= need) {
            end = std::max(end - l, tailStart);
            inPeak = false;
            break;
          }
        } else {
          a = di;
          tailStart = i;
          need = Clamp3(i - start - w, 3, 4 * w);
        }
      } else if (di < -t) {
        i = std::max(i - l, 0);
        const int32_t stop = std::min(i + 2 * l, to);
        int32_t lowest = i;
        for (int32_t j = i; j < stop; ++j)
          if (S(j) < S(lowest)) lowest = j;
        i = lowest;
        end = i;
        inPeak = true;
        break;
      } else if (di > 0) {
        run = 0;
      }
      if (di < a) a = (3 * a + di) >> 2;
      ++i;
      if (i > to - 1) {
        end = i;
        inPeak = false;
        break;
      }
    }
    // The front reflection is the instrument's own connector, never the end of the fibre.
    if (!front && TestFiberEnd(start, end, previousFoot, peak)) {
      int32_t e = end;
      while (e < to - 1 && S(e) > noise - 1000) ++e;
      AddCandidate(kCandidateReflection, start, e, 4);
      d.StopIndex = uint32_t(std::max(start, 0));
      return Next::Stop;
    }
    end = std::max(end, tailStart);
    bool stepBehind = false;  // a step starts where the tail ends, its fall speeding up
    // A tail cut short by the next rise has no recovery left to follow, but the receiver may
    // still have recovered before that rise: the fibre between is the rise's own fibre before it.
    if ((clipped || front) && !inPeak) {
      // The receiver may have recovered before the walk found the tail settled: a step close
      // behind ends the walk on its own fall, which no recovery goes on into.
      const int32_t recovered = RecoveredFrom(tailStart, end);
      end = recovered < end ? recovered : PastRecovery(end, start, &stepBehind);
    } else if (front || inPeak) {
      end = RecoveredFrom(tailStart, end);
    }
    i = end;
    AddCandidate(kCandidateReflection, start, i, 0);
    if (stepBehind) AddCandidate(kCandidateLoss, end, end + w, 0);
    lastEnd = i;
    return Advance();
  }
};

}  // namespace

void ReflectiveEventPass() {
  ReflectivePass pass;
  pass.Run();
}

int32_t TestFiberEnd(int32_t start, int32_t end, int32_t footLevel, int32_t peak) {
  const AnalysisContext& c = Context();
  const DetectionState& d = Detect;
  const int32_t n = c.PointCount;
  const int32_t w = d.PulseWindow;
  const int32_t noise = c.NoiseLevel;
  const double slope = SteepestFibrePerSample(c);
  const double steep = 2.5 * slope;
  auto S = [](int32_t k) { return PartSample(k); };
  if (c.EndThreshold == 0 || n <= 0) return 0;

  int32_t low = S(end), lowIdx = end;
  for (int32_t k = std::max(end - d.HalfWindow, 0); k < std::min(end + d.HalfWindow, n - 1); ++k) {
    if (S(k) <= low) {
      low = S(k);
      lowIdx = k;
    }
  }
  const int32_t middle = (low + peak) / 2;
  for (int32_t k = std::max(end + 1, 0); k < n; ++k)
    if (S(k) > middle) return 0;
  if (low < noise) return 1;
  if (n - end <= 3 * w) {
    int32_t lowest = 65535;
    for (int32_t k = std::max(end, 0); k < n; ++k) lowest = std::min(lowest, S(k));
    return lowest < noise ? 1 : 0;
  }
  const int32_t runs =
      std::max(1, Trunc(double(peak - low) * double(end - start - w) / 20000.0));
  int32_t k = end, neg = 0, close = 0, lvl = low, lvlIdx = lowIdx;
  for (; k < n - runs && close < runs; ++k) {
    if (Diff(k) < 0 && ++neg > runs) return 0;
    if (lvl - 2000 <= S(k) && S(k) <= lvl) {
      lvl = S(k);
      lvlIdx = k;
    }
    if (S(k) <= lvl + DetectionThreshold(S(k))) ++close;
  }
  --k;
  if (footLevel - S(k) > c.EndThreshold + Trunc((k - start) * slope)) return 1;

  const int32_t q = d.QuarterWindow;
  int64_t sumQ = 0;
  for (int32_t j = k; j < k + q; ++j) sumQ += S(j);
  int32_t avg = int32_t(sumQ / q);
  lvl = avg;
  int32_t segStart = k;
  lvlIdx = k;
  double acc = Trunc(runs * slope);
  int64_t len = 0;
  int32_t quiet = 0, drop = 0;
  // The drops add up the noise of q samples too, and where fibre falls by less than that over a
  // sample they read fibre as steeper than any: the walk then follows fibre to its far end.
  // Past the receiver's recovery the tail's second half, fitted as a line at lengths doubling
  // from two windows, tells fibre: clear of the noise and falling no faster than the steepest
  // fibre even at three standard errors, the fibre goes on behind the reflection.
  int32_t check = end + 2 * w;
  while (k < n - w) {
    if ((len > 0 && len >= 2 * int64_t(d.ResponseSamples) && acc / double(len) <= slope) ||
        quiet >= w)
      break;
    if (k >= check) {
      check = end + 2 * (k - end);
      const int32_t half = (end + k) / 2;
      if (k - half >= kMinFitSamples && MeanLevel(half, k, c.Samples, n) > noise + kFallDb) {
        const FittedLine line = FitLineOver(half, k, c.Samples, n);
        if (-line.slope + 3.0 * SlopeError(line.deviation, double(k - half + 1)) <= slope) return 0;
      }
    }
    sumQ += S(k + q) - S(k);
    ++k;
    int32_t v = uint16_t(sumQ / q);
    if (v <= noise) ++quiet;
    v = std::max(v, noise);
    if (lvl - 2000 <= v && v <= lvl) {
      lvlIdx = k;
      lvl = v;
      if (footLevel - lvl > c.EndThreshold + Trunc((k - start) * slope)) return 1;
      drop = avg - v;
      const int32_t cap = Trunc((k - segStart) * steep);
      if (drop > cap) drop = (k - segStart > w / 2) ? cap : 0;
      if (drop > 0 || k - segStart > 20 * w) {
        acc += drop;
        len += k - segStart;
        segStart = k;
        avg = v;
      }
    } else if (v < lvl - 2000 && k - lvlIdx > 4) {
      lvl = v;
      lvlIdx = k;
    } else if (v > lvl && k - segStart > 2 * w) {
      acc += drop;
      len += k - segStart;
      segStart = k;
      avg = v;
    } else if (v > lvl + 2000 && lvl > noise) {
      return 0;
    }
  }
  if (quiet >= w) return 1;
  if (n - k <= w && lvlIdx > end) {
    // Distances in 64 bits: a long fibre must not wrap the product.
    const double dist = double(int64_t(lvlIdx - end) * int64_t(c.SampleSpacing));
    if (dist / 1e6 > 200.0 && double(S(end) - lvl) / (dist / 1e9) > double(c.MaxAttenuation))
      return 1;
  }
  return 0;
}

}  // namespace ondrix
