// Carrying a template trace's confirmed events, comments and splice boxes over to other traces
// of the same cable: same direction (positions as they are), opposite direction (positions
// mirrored about the fibre end), or splice-box names only. Nothing is saved; the callers set
// the targets' modified marks.
#pragma once
#include <cstdint>

#include <ondrix.h>

namespace kalviro {

class CKLFile;

// Same-direction copy from templ into target: entries within tolerance of a target entry give
// it their comment and splice box (an end or reflective template entry also its type); the
// others become new events of target before its fibre end.
void CopyTemplateEvents(CKLFile* target, CKLFile* templ, int32_t tolerance);
// Copy from a template measured from the other end of the fibre.
void CopyTemplateEventsMirrored(CKLFile* target, CKLFile* templ);
// Mirrored copy of the splice-box names only.
void CopyTemplateSpliceBoxes(CKLFile* target, CKLFile* templ, int32_t tolerance);
// Position of the first fibre-end entry of the merged table; -1 when none or no handle.
int32_t FindFirstEndEvent(OTDRHANDLE handle);
// False for a marker position the table leaves unset (-1 or the smallest 32-bit value).
inline bool MarkerSet(int32_t position) { return position != -1 && position != INT32_MIN; }

} // namespace kalviro
