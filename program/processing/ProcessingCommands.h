// The processing and output commands of the document and the main frame: ASCII export,
// spreadsheet export, the trace adjustment dialogs, the two-way average and subtraction.
#pragma once

namespace kalviro {

class DocumentState;
class MainWindow;

void RegisterProcessingDocCommands(DocumentState& doc);
void RegisterProcessingFrameCommands(MainWindow& frame);

// The two export commands, callable without menus (tests, batch).
void RunAsciiExportCommand();
void RunSpreadsheetExportCommand();

} // namespace kalviro
