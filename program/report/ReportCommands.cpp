/*
 * Connects two frame commands to their dialogs, both as a round trip: values are read into the
 * dialog's fields, the dialog runs modally, and after OK the fields are written back. Print
 * settings travel through a ReportSettings copy, trace texts through CLengthUnits.
 * RegisterReportCommands ties both functions to the frame.
 */
#include "report/ReportCommands.h"

#include "model/KLFile.h"
#include "model/AppContext.h"
#include "model/LengthUnits.h"
#include "base/CommandIds.h"
#include "services/MainWindow.h"
#include "services/AppServices.h"
#include "report/ReportCore.h"
#include "report/ReportDialogs.h"
#include "otdr/ui/messages.h"

namespace kalviro {

void RunPrintSetupCommand(AppServices& app) {
  // The ranges are already repaired here, so a stored column count of 20 reaches the dialog as 10.
  const report::ReportSettings s = report::ReportSettingsFromApp(app);
  CPrintSetupDlg dlg(app.MainFrame());
  dlg.m_bEventTable = s.eventTable;
  dlg.m_bLogo = s.logo;
  dlg.m_bMarker = s.marker;
  dlg.m_bTraceInfo = s.parameter;
  dlg.m_bTrace = s.trace;
  dlg.m_nEventTableOption = s.eventTableOptions;
  dlg.m_nTraceBoxOption = s.traceBoxOptions;
  dlg.m_bPassFailTable = s.passFailTable;
  dlg.m_nPassFailTableOption = s.passFailTableOptions;
  dlg.m_bProjectInfo = s.projectInformation;
  dlg.m_bEventGrid = s.eventGrid;
  dlg.m_bPassFailGrid = s.passFailGrid;
  dlg.m_nGridCols = s.gridColsPerPage;
  dlg.m_nMuffs = s.muffsPerPage;
  dlg.m_bMicroBend = s.microBendingGrid;
  dlg.m_bTechSummary = s.techniciansSummary;
  dlg.m_nLocForParams = s.locForParams;
  dlg.m_strCustomLogo = s.customLogo;
  if (dlg.DoModal() != otdr::ui::IDOK) return;
  // Starts from the old settings, so a setting that is added later but not taken from the dialog
  // keeps its value instead of falling back to its default.
  report::ReportSettings n = s;
  n.eventTable = dlg.m_bEventTable;
  n.logo = dlg.m_bLogo;
  n.marker = dlg.m_bMarker;
  n.parameter = dlg.m_bTraceInfo;
  n.trace = dlg.m_bTrace;
  n.eventTableOptions = dlg.m_nEventTableOption;
  n.traceBoxOptions = dlg.m_nTraceBoxOption;
  n.passFailTable = dlg.m_bPassFailTable;
  n.passFailTableOptions = dlg.m_nPassFailTableOption;
  n.projectInformation = dlg.m_bProjectInfo;
  n.eventGrid = dlg.m_bEventGrid;
  n.passFailGrid = dlg.m_bPassFailGrid;
  n.gridColsPerPage = dlg.m_nGridCols;
  n.muffsPerPage = dlg.m_nMuffs;
  n.microBendingGrid = dlg.m_bMicroBend;
  n.techniciansSummary = dlg.m_bTechSummary;
  n.locForParams = dlg.m_nLocForParams;
  n.customLogo = dlg.m_strCustomLogo;
  // Stored before the preview command goes out, so that its handler finds the new settings in the
  // application.
  report::StoreReportSettings(n, app);
  if (dlg.m_bPreview && AppContext::Get().currentTrace && app.MainFrame())
    otdr::ui::SendMessage(app.MainFrame()->hwnd(), otdr::ui::WM_COMMAND, cmd::kPrintPreview, 0);
}

void RunTraceInfoCommand() {
  if (!AppContext::Get().currentTrace) return;
  CLengthUnits units;
  AppServices* app = AppServices::Get();
  CTraceInfoDlg dlg(app ? app->MainFrame() : nullptr);
  dlg.m_strMainframe = units.FormatInstrument();
  dlg.m_strModule = units.FormatModule();
  for (int i = 0; i < 5; ++i) {
    dlg.m_strComment[size_t(i)] = units.GetTraceComment(i);
    dlg.m_strLabel[size_t(i)] = units.GetTraceLabel(i);
  }
  if (dlg.DoModal() != otdr::ui::IDOK) return;
  // The index pairs a comment with its label and must match the reading loop above. The texts are
  // written back even when unchanged.
  for (int i = 0; i < 5; ++i) {
    units.SetTraceComment(dlg.m_strComment[size_t(i)], i);
    units.SetTraceLabel(dlg.m_strLabel[size_t(i)], i);
  }
}

void RegisterReportCommands(MainWindow& frame, AppServices& app) {
  // The handler keeps a reference to app, so app must live as long as the frame can run this
  // command.
  frame.OnCommand(cmd::kPrintSetup, [&app] { RunPrintSetupCommand(app); });
  frame.OnCommand(cmd::kTraceInfo, [] { RunTraceInfoCommand(); });
  frame.OnUpdate(cmd::kTraceInfo,
                 [](otdr::ui::CmdUI& ui) { ui.Enable(AppContext::Get().currentTrace != nullptr); });
}

}  // namespace kalviro
