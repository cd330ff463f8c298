// libFuzzer target: a trace file held in memory goes through the load path of the exports
// (dispatch, checksum test, Map, every block reader, take-over into the record).
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "core/handles.h"
#include "core/views.h"
#include "formats/codec.h"
#include "ondrix.h"

using namespace ondrix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static OTDRHANDLE handle = [] {
    int16_t error;
    return OTDRInitLib(&error);
  }();
  TraceRecord* record = LookupHandle(handle);
  // Both checksum paths; the second load also meets whatever the first one left.
  for (uint32_t ignoreCRC : {0u, 1u}) {
    CDataObj bind(record);
    CTraceFileObj codec;
    codec.LoadTraceBuffer(data, size, "fuzz.sor", ignoreCRC);
    bind.SelectElement(0);
    const DataPointsHeader& dp = record->Element.DataPoints;
    if (dp.NumberOfPoints > kMaxPoints || dp.NumberOfEvents > kMaxEvents ||
        dp.NumberOfLandmarks > kMaxLandmarks)
      __builtin_trap();
  }
  return 0;
}
