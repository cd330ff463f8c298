/*
 * Ties the main window's batch command ids to the functions that run them and starts the Process
 * Multiple wizard, whose construction, modal run and destruction all happen inside one call.
 */
#include "batch/BatchCommands.h"

#include "batch/ABDialogs.h"
#include "batch/BatchProcess.h"
#include "batch/ProcMultPages.h"
#include "batch/TemplateTrace.h"
#include "model/Project.h"
#include "model/AppContext.h"
#include "base/Prompts.h"
#include "base/CommandIds.h"
#include "services/MainWindow.h"

namespace kalviro {
namespace {

constexpr int kNotTemplateA = 61229;

} // namespace

void RunProcessMultiple(QWidget* parent) {
  AppContext& ctx = AppContext::Get();
  CProject* project = ctx.activeProject;
  // Having no project asks the same question, and the order of the test keeps a null project from
  // being read; Yes still opens the wizard.
  if (!project || ctx.currentTrace != project->templateA) {
    if (MessageBoxId(kNotTemplateA, MB_YESNO | MB_ICONEXCLAMATION) != IDYES) return;
  }
  ProcMultWizard wizard(parent);
  wizard.sheet->DoModal();
}

void RegisterBatchCommands(MainWindow& frame) {
  for (uint32_t id : {cmd::kProcessMultiple, cmd::kProcessMultipleBar})
    frame.OnCommand(id, [&frame] { RunProcessMultiple(&frame); });
  frame.OnCommand(cmd::kCreateTemplate, [&frame] { RunCreateTemplateTrace(&frame); });
  frame.OnCommand(cmd::kCopyToB, [&frame] { RunCopyToB(&frame); });
  frame.OnCommand(cmd::kProcessAB, [&frame] { RunProcessABTraces(&frame); });
}

} // namespace kalviro
