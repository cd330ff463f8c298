// Revision-1 data-points block.
#include <algorithm>
#include <cstring>
#include <new>

#include "core/views.h"
#include "sor1_blocks.h"

namespace ondrix {

// Writes the whole trace as one group with scale factor 1000, which ToRecord takes over without
// rescaling. Returns 1 and leaves the block empty when there are no samples.
int16_t RevOneDataPtsBlock::FromRecord() {
  CTraceObj trace;
  Groups.clear();
  GroupCount = 0;
  TotalPoints = trace.GetNumberOfPoints();
  if (TotalPoints == 0 || !trace.HasSamples()) {
    TotalPoints = 0;
    return 1;
  }
  RevOneDataPtsGroup g;
  g.GroupPoints = TotalPoints;
  g.ScaleFactor = 1000;
  g.Values.resize(TotalPoints);
  trace.CopyDataPoints(g.Values.data());
  // The file holds the complement of each sample: 0 becomes 65535. ToRecord undoes this when
  // inverted is set.
  for (uint16_t& v : g.Values) v = uint16_t(65535 - v);
  Groups.push_back(std::move(g));
  GroupCount = 1;
  return 0;
}

void RevOneDataPtsBlock::Build(ByteWriter& out, int32_t flag) const {
  if (TotalPoints == 0) return;
  PutBlockName(out, flag, kRevOneDataPts);
  out.Put(TotalPoints);
  out.Put(GroupCount);
  for (const RevOneDataPtsGroup& g : Groups) {
    out.Put(g.GroupPoints);
    out.Put(g.ScaleFactor);
    out.Put(g.Values.data(), g.Values.size() * sizeof(uint16_t));
  }
}

// Counts the layout without block name: 6 bytes of head, 6 per group and 2 per point, so 10 points
// in one group take 32.
uint32_t RevOneDataPtsBlock::BlockSize() const {
  return TotalPoints == 0 ? 0 : 6 + 2 * TotalPoints + 6 * uint32_t(std::max<int16_t>(GroupCount, 0));
}

int16_t RevOneDataPtsBlock::ReadBlock(ByteReader& in, uint16_t) {
  in.ExpectName(RevOneBlockNameTable[kRevOneDataPts]);
  Groups.clear();
  uint8_t head[6] = {};
  in.Read(head, sizeof head);
  std::memcpy(&TotalPoints, head, 4);
  std::memcpy(&GroupCount, head + 4, 2);
  if (GroupCount <= 0) {
    TotalPoints = 0;
    return 0;
  }
  // Every group head and value must be in the file, and the groups must hold exactly the
  // points the block announces, so the samples always fill their buffer.
  if (in.Remaining() < uint64_t(GroupCount) * 6) return 1;
  Groups.resize(size_t(GroupCount));
  uint64_t sum = 0;
  for (RevOneDataPtsGroup& g : Groups) {
    uint8_t gh[6] = {};
    if (in.Read(gh, sizeof gh) != sizeof gh) return 1;
    std::memcpy(&g.GroupPoints, gh, 4);
    std::memcpy(&g.ScaleFactor, gh + 4, 2);
    sum += g.GroupPoints;
    // Checked before the resize, so a false count cannot request more memory than the file has
    // bytes for. The 64-bit sum cannot wrap past the announced total.
    if (sum > TotalPoints || in.Remaining() < uint64_t(g.GroupPoints) * 2) return 1;
    g.Values.resize(g.GroupPoints);
    in.Read(g.Values.data(), size_t(g.GroupPoints) * 2);
  }
  return sum == TotalPoints ? 0 : 1;
}

int16_t RevOneDataPtsBlock::ToRecord(uint32_t inverted) {
  CTraceObj trace;
  if (TotalPoints > kMaxPoints) return 102;
  if (trace.SetNumberOfPoints(TotalPoints) != 0) return 1;
  if (TotalPoints == 0) return 0;
  std::vector<uint16_t> buffer;
  buffer.reserve(TotalPoints);
  uint64_t running = 0;
  int64_t largest = INT64_MIN;
  for (const RevOneDataPtsGroup& g : Groups) {
    running += g.GroupPoints;
    if (running >= kMaxPoints) return 102;
    uint16_t top = 0;
    for (uint16_t v : g.Values) {
      uint16_t s = inverted ? uint16_t(65535 - v) : v;
      buffer.push_back(s);
      top = std::max(top, s);
    }
    largest = std::max<int64_t>(largest, int64_t(top) * int16_t(g.ScaleFactor));
  }
  if (buffer.size() != TotalPoints) return 1;
  if (!(Groups.size() == 1 && Groups[0].ScaleFactor == 1000)) {
    // When the largest scaled value exceeds 16 bits, all values are shifted down together so that
    // the top lands on 65534. A top of 40000 with factor 2000 scales to 80000, giving an offset of
    // 14466; a sample of 5000 scales to 10000, falls below zero and is clamped to 0.
    int64_t offset = largest / 1000 > 65535 ? largest / 1000 - 65534 : 0;
    size_t at = 0;
    for (const RevOneDataPtsGroup& g : Groups) {
      for (size_t i = 0; i < g.Values.size(); ++i, ++at) {
        int64_t v = int64_t(buffer[at]) * g.ScaleFactor / 1000 - offset;
        buffer[at] = uint16_t(std::clamp<int64_t>(v, 0, 65535));
      }
    }
  }
  // The samples reach the trace in one call, after all groups share one scale; a refusal is
  // reported as 99.
  return trace.SetTrace(buffer.data(), TotalPoints) == 0 ? 0 : 99;
}

}  // namespace ondrix
