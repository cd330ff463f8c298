// The processing and output commands of the document and the main frame: ASCII export,
// spreadsheet export, the trace adjustment dialogs, the two-way average and subtraction.
#pragma once
#include <functional>

namespace kalviro {

class COtdrDoc;
class CMainFrame;
struct SpreadsheetPanes;

void RegisterProcessingDocCommands(COtdrDoc& doc);
void RegisterProcessingFrameCommands(CMainFrame& frame);

// The table view hands its grid pages to the spreadsheet export through this; without it the
// export writes its parameter files only.
void SetSpreadsheetPaneProvider(std::function<SpreadsheetPanes()> provider);

// The two export commands, callable without menus (tests, batch).
void RunAsciiExportCommand();
void RunSpreadsheetExportCommand();

} // namespace kalviro
