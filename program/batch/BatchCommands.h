// The main frame's batch commands: Process Multiple (menu and process bar), the automatic
// template trace, the copy of template A's events to the B direction and the processing of
// the A and B traces.
#pragma once

class QWidget;

namespace kalviro {

class MainWindow;

void RegisterBatchCommands(MainWindow& frame);

// Process Multiple: the question when the current trace is not template A, then the wizard.
void RunProcessMultiple(QWidget* parent);

} // namespace kalviro
