// The report's commands of the application and the document: the print setup (57606) and the
// file information of the current trace (32832).
#pragma once

namespace kalviro {

class AppServices;
class MainWindow;

// Shows the print setup on the application's "Printer" settings and takes them over after OK;
// a preview asked for there is sent on as the print preview command when there is a current
// trace.
void RunPrintSetupCommand(AppServices& app);
// Shows the current trace's texts and instrument; after OK its comments and labels are
// written back to the trace. Nothing without a current trace.
void RunTraceInfoCommand();
// Registers both commands (the file information only while there is a current trace).
void RegisterReportCommands(MainWindow& frame, AppServices& app);

}  // namespace kalviro
