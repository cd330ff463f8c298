// The batch of two-way averages: every fibre of the handed-over pair's project up to the last
// fibre to process, for up to five wavelengths, each A trace with the B trace of the same
// fibre (shifted by the pair's fibre difference).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kalviro {

class CKLFile;
class ProjectViewOps;

// One pair of the batch: fibre, traces, the result path once written, and the wavelength.
struct TwoWayBatchRecord {
  int32_t fibre = -1;
  CKLFile* a = nullptr;
  CKLFile* b = nullptr;
  std::string resultPath;
  uint32_t wavelength = 0;
};

inline constexpr int kTwoWayWavelengthSlots = 5;

// The batch's records in array order (five per fibre), filled from the hand-over and the
// project as the run pairs them; empty when there is no pair, no project or no fibre to do.
std::vector<TwoWayBatchRecord> PairTwoWayBatch();
// The listing of missing pairs ("\t%-12s%-30s%5d\n" lines, at most ten and the marker).
std::string MissingPairsText(const std::vector<TwoWayBatchRecord>& records);

// Command 32908: the batch run. views null: the program's project view. The result paths
// written, in array order.
std::vector<std::string> AverageTwoWayBatch(ProjectViewOps* views = nullptr);

} // namespace kalviro
