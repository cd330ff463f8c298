/*
 * Writes and reads the block of sample values, which the file holds as 65535 minus the sample in
 * memory. The reader walks the group headers first and checks sizes and sum before it touches the
 * trace, then inverts, scales by each group's factor in thousandths and stores the result through
 * SetTrace. The stop position is limited last, from the start and sample distance in the
 * parameters, so these have to be in place before the points are read.
 */
#include <algorithm>
#include <cstring>
#include <vector>

#include "codec.h"
#include "sor2.h"

namespace ondrix {
namespace {
constexpr char kDataName[] = "DataPts";

struct PointGroup {
  uint32_t Count;
  int16_t Factor;
  const uint8_t* Points;  // Count little-endian u16 values inside the file
};
}  // namespace

int16_t WriteDataPtsRev2(ByteWriter& out) {
  CTraceObj trace(int16_t(0));
  uint32_t n = trace.GetNumberOfPoints();
  if (n == 0) return 1;
  if (n > kMaxPoints || !trace.HasSamples()) return kCodecCreate;
  const uint16_t* samples = trace.GetDataPoints();
  out.Put(kDataName, sizeof kDataName);
  out.Put(n);
  out.Put(int16_t(1));
  out.Put(n);
  out.Put(int16_t(1000));
  std::vector<uint8_t>& bytes = out.Bytes();
  size_t at = bytes.size();
  bytes.resize(at + size_t(n) * 2);
  for (uint32_t i = 0; i < n; ++i) {
    uint16_t v = static_cast<uint16_t>(65535 - samples[i]);
    std::memcpy(&bytes[at + 2 * size_t(i)], &v, 2);
  }
  return 0;
}

int16_t ReadDataPtsRev2(ByteReader& in) {
  if (!in.ExpectName(kDataName)) return 1;  // the Map names a block that is not there
  uint32_t n = in.Get<uint32_t>();
  int16_t groupCount = in.Get<int16_t>();
  if (groupCount <= 0) return 0;

  // Every group must lie inside the file and the groups together must give the point count.
  std::vector<PointGroup> groups;
  uint64_t total = 0;
  for (int g = 0; g < groupCount; ++g) {
    PointGroup grp{};
    grp.Count = in.Get<uint32_t>();
    grp.Factor = in.Get<int16_t>();
    // Tested before the pointer is formed, as Points refers into the file's memory and the second
    // pass reads through it without a further check.
    if (size_t(grp.Count) * 2 > in.Remaining()) return 1;
    grp.Points = in.Data() + in.Tell();
    in.Seek(in.Tell() + size_t(grp.Count) * 2);
    total += grp.Count;
    if (total > kMaxPoints) return kCodecReserved;
    groups.push_back(grp);
  }
  if (n > kMaxPoints) return kCodecReserved;
  if (total != n) return 1;

  CTraceObj trace(int16_t(0));
  if (!trace.GetDataPoints() && trace.AllocateDataPoints(n) != 0) return kCodecCreate;
  if (trace.SetNumberOfPoints(n) != 0) return 1;
  if (n == 0) return 0;

  std::vector<uint16_t> values(n);
  int64_t maxProduct = 0;
  size_t at = 0;
  for (const PointGroup& grp : groups) {
    uint16_t largest = 0;
    for (uint32_t i = 0; i < grp.Count; ++i) {
      uint16_t raw;
      std::memcpy(&raw, grp.Points + 2 * size_t(i), 2);
      uint16_t v = static_cast<uint16_t>(65535 - raw);
      values[at + i] = v;
      largest = std::max(largest, v);
    }
    maxProduct = std::max<int64_t>(maxProduct, int64_t(largest) * grp.Factor);
    at += grp.Count;
  }
  if (!(groups.size() == 1 && groups[0].Factor == 1000)) {
    // The largest scaled value sets one shift for all groups, which keeps their levels in step
    // with each other: 40000 at factor 2000 gives 80000, the offset becomes 14466 and that sample
    // ends at 65534.
    int64_t offset = maxProduct / 1000 > 65535 ? maxProduct / 1000 - 65534 : 0;
    at = 0;
    for (const PointGroup& grp : groups) {
      for (uint32_t i = 0; i < grp.Count; ++i) {
        int64_t v = int64_t(values[at + i]) * grp.Factor;
        v = v < 0 ? 0 : v / 1000 - offset;
        values[at + i] = static_cast<uint16_t>(std::clamp<int64_t>(v, 0, 65535));
      }
      at += grp.Count;
    }
  }
  trace.SetTrace(values.data(), n);

  // Another maker's file gets its stop from its samples once its frame is chosen.
  if (LastLoadOrigin != kOriginHandheld && LastLoadOrigin != kOriginOwnOld && LastLoadOrigin != kOriginForeign) {
    CParamObj params;
    const ParameterBlock& w = params.GetRecord()->WorkingParameters;
    // Sample distances are a thousand times finer than positions: start 0, distance 5000 and 2000
    // points limit the stop to 10000.
    int64_t limit = int64_t(w.StartValue) + int64_t(w.Sections[0].SampleDistance / 1000) * n;
    if (w.StopValue > limit) params.SetStopValue(static_cast<int32_t>(limit), -1);
  }
  return 0;
}

}  // namespace ondrix
