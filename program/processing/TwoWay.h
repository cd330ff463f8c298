// The two-way average of a location-A and a location-B trace and the subtraction of two
// traces: the hand-over from the wizards and the commands that build, save and file the
// result traces.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <ondrix.h>

namespace kalviro {

class CKLFile;
class ProjectViewOps;
class CTwoWayWizardDlg;
class CSubtractWizardDlg;

// What the wizards hand over to the commands they post.
struct ProcessingHandover {
  CKLFile* pairFileA = nullptr;
  CKLFile* pairFileB = nullptr;
  int16_t pairEventA = -1, pairEventB = -1;  // 1-based among the events after the offset
  std::vector<uint32_t> batchWavelengths;
  int32_t subtractStartA = 0, subtractStartB = 0;
  CTwoWayWizardDlg* twoWayWizard = nullptr;
  CSubtractWizardDlg* subtractWizard = nullptr;
  int32_t wizardOpen = 0;
};
ProcessingHandover& Handover();

// Copies the splice-box names of source's entries to the nearest entry of the same type of
// target within tolerance (same direction).
void CopySpliceBoxFlags(OTDRHANDLE target, OTDRHANDLE source, int32_t tolerance);

// Name of a trace file for result names: its label, else its file name without extension.
std::string TraceName(const CKLFile& file);

// The result paths: folder of A + names joined by '_' (the first free "_%d" variant) or '-'.
std::string TwoWayResultPath(const CKLFile& a, const CKLFile& b);
std::string SubtractResultPath(const CKLFile& a, const CKLFile& b);

// Command 32905: the two-way average of the handed-over pair. views null: the program's
// project view. Returns the result path, empty on failure (reported).
std::string AverageTwoWayPair(ProjectViewOps* views = nullptr);
// Command 32904: A minus B from the two start positions.
std::string SubtractPair(ProjectViewOps* views = nullptr);

} // namespace kalviro
