/*
 * Connects the document's dialog hooks to three modal dialogs: each hook builds its dialog on the
 * stack, copies the caller's values into its members, runs it and returns the result of DoModal.
 */
#include "editing/DialogHooks.h"

#include "editing/AdjustDialogs.h"
#include "document/AnalysisCommands.h"

namespace kalviro {

void InstallAdjustmentDialogs() {
  DocumentDialogs& hooks = DocDialogs();
  hooks.adjustIndexDistance = [](const DocumentDialogs::IndexDistance& in) {
    CAdjustIndexDistDlg dlg;
    dlg.m_strIndex = in.indexText;
    dlg.m_strDistance = in.distanceText;
    dlg.m_dUnitLength = in.mmPerUnit;
    dlg.m_strMarkerLabel = in.unitLabel;
    dlg.m_nStart = in.rangeStart;
    dlg.m_nStop = in.rangeStop;
    return dlg.DoModal();
  };
  hooks.adjustScatterReflectance = [](const std::string& reflectance, const std::string& scatter,
                                      int16_t /*slot: the dialog works on the plot's current trace*/) {
    CAdjustScatterReflDlg dlg;
    dlg.m_strReflectance = reflectance;
    dlg.m_strScatter = scatter;
    return dlg.DoModal();
  };
  hooks.scanThresholds = [](DocumentDialogs::Thresholds& t) {
    CScanThresholdsDlg dlg;
    dlg.m_nMode = t.flag;
    dlg.m_nReflective = t.reflective;
    dlg.m_nNonReflective = t.nonReflective;
    dlg.m_nEnd = t.end;
    const int result = dlg.DoModal();
    // The three thresholds go back to the caller for every result, kScanResult included, so the
    // caller has to look at the result to tell how the dialog was closed.
    t.reflective = dlg.m_nReflective;
    t.nonReflective = dlg.m_nNonReflective;
    t.end = dlg.m_nEnd;
    return result;
  };
}

} // namespace kalviro
