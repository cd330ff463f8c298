// libFuzzer target: measurement settings files and landmark files read from the process's
// fixed input file, into a handle holding a trace of this instrument (its parameters,
// thresholds and landmarks are what the files change) and, for settings, without a trace.
//
// At start-up it writes seeds into the first corpus folder given: the settings and the
// landmarks of that trace as the library writes them.
#include <string>

#include "fuzz/FuzzSupport.h"
#include "ondrix.h"
#include "tests/test_own_trace.h"

using namespace kalviro;

namespace {

// The trace every input is read against, saved once per process.
const std::string& TracePath() {
  static const std::string path = [] {
    const std::string p = fuzz::Folder() + "/own.sor";
    int16_t error = 0;
    OTDRHANDLE h = OTDRInitLib(&error);
    if (ondrix_test::BuildOwnTrace(h, 3000)) OTDRSaveTrace(h, p.c_str());
    OTDRFreeLib(h);
    return p;
  }();
  return path;
}

void WriteSeeds(const std::string& folder) {
  int16_t error = 0;
  OTDRHANDLE h = OTDRInitLib(&error);
  if (OTDRLoadTrace(h, TracePath().c_str()) == OTDR_OK) {
    OTDRSaveTraceSettings(h, (folder + "/seed-settings.set").c_str());
    OtdrEventTable table{};
    OTDRSetLandmark(h, &table, 1000, "Caixa 1");
    OTDRSetLandmark(h, &table, 2500, "Poste; 12");
    OTDRSaveLandmarks(h, 0, (folder + "/seed-landmarks.lmk").c_str());
  }
  OTDRFreeLib(h);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::Init();
  TracePath();
  const std::string corpus = fuzz::CorpusFolder(*argc, *argv);
  if (!corpus.empty()) WriteSeeds(corpus);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::WriteInput("fuzz.set", data, size);
  int16_t error = 0;
  OTDRHANDLE h = OTDRInitLib(&error);
  if (!h) __builtin_trap();
  if (OTDRLoadTrace(h, TracePath().c_str()) == OTDR_OK) {
    OTDRLoadTraceSettings(h, path.c_str());
    OtdrEventTable table{};
    OTDRLoadLandmarks(h, &table, path.c_str());
    if (OTDRGetNumberOfLandmarks(h) > OTDR_MAX_LANDMARKS) __builtin_trap();
  }
  OTDRFreeLib(h);
  OtdrParameters params{};
  OTDRLoadSettings(&params, path.c_str());
  return 0;
}
