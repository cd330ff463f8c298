// The Ondrix exports the program calls. The library grows export by export; the program is
// linked so that an export the installed library lacks resolves to null instead of stopping
// the link, and every call site asks OndrixHas() first and takes the failure path without it.
#pragma once
#include <ondrix.h>

#pragma weak OTDRInitLib
#pragma weak OTDRFreeLib
#pragma weak OTDRLoadTrace
#pragma weak OTDRLoadTraceIgnoreCRC
#pragma weak OTDRSaveTraceWithRevision
#pragma weak OTDRGetScanTraceInfo
#pragma weak OTDRGetHardwareInfo
#pragma weak OTDRGetParameters
#pragma weak OTDRGetTraceInfo
#pragma weak OTDRSetTraceInfo
#pragma weak OTDRGetDisplaySettings
#pragma weak OTDRGetPassFailTestParameters
#pragma weak OTDRGetPassFailTable
#pragma weak OTDRPassFailTest
#pragma weak OTDRGetHorizontalOffset
#pragma weak OTDRSetHorizontalOffset
#pragma weak OTDRGetEventTable
#pragma weak OTDRGetEventTableElement
#pragma weak OTDRGetNumberOfEvents
#pragma weak OTDRGetNumberOfLandmarks
#pragma weak OTDRGetNumberOfPoints
#pragma weak OTDRGetTrace
#pragma weak OTDRGetTotalFiberInfo
#pragma weak OTDRSetTemplateTrace
#pragma weak OTDRGetIndexFromPosition
#pragma weak OTDRGetPositionFromIndex
#pragma weak OTDRLoadLandmarks
#pragma weak OTDRSaveLandmarks

namespace kalviro {
template <class F>
inline bool OndrixHas(F* export_) {
  return export_ != nullptr;
}
} // namespace kalviro
