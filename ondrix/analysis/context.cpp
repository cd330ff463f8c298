#include "analysis/context.h"

namespace ondrix {

namespace {
AnalysisContext g_context{};
// One spare sample past the largest trace keeps "one past the end" reads inside the buffer.
uint16_t g_sampleBuffer[kMaxAnalysisPoints + 1];
}  // namespace

AnalysisContext& Context() { return g_context; }
uint16_t* SampleBuffer() { return g_sampleBuffer; }

}  // namespace ondrix
