/*
 * Connects the menu and wizard commands to the exports and the trace pair operations. The ASCII
 * export runs from stored settings through the options dialog and the file dialog to the writer,
 * and stores the settings again when the writer succeeds. The spreadsheet export passes the
 * dialog's choice and the table view's pages on to RunSpreadsheetExport. The two register
 * functions bind these actions to the document and the main frame.
 */
#include "processing/ProcessingCommands.h"

#include "processing/AsciiExport.h"
#include "processing/ExcelExport.h"
#include "processing/ExportDialogs.h"
#include "processing/SpreadsheetPanes.h"
#include "processing/TwoWay.h"
#include "model/KLFile.h"
#include "model/AppContext.h"
#include "base/Cp1252.h"
#include "base/PathUtil.h"
#include "base/Profile.h"
#include "base/Prompts.h"
#include "base/StringTable.h"
#include "base/CommandIds.h"
#include "services/MainWindow.h"
#include "services/DocumentState.h"

namespace kalviro {
namespace {

constexpr int kAsciiSaveTitle = 119;
constexpr int kAsciiFilter = 15;
constexpr int kAsciiFailed = 341;
constexpr uint32_t kCmdTwoWayPair = 32905;
constexpr uint32_t kCmdSubtractPair = 32904;

} // namespace

void RunAsciiExportCommand() {
  CKLFile* trace = AppContext::Get().currentTrace;
  // Load must run before Handle is tested, and the order of the conditions ensures it.
  if (!trace || !trace->Load(false) || !trace->Handle()) return;
  Profile& profile = Profile::App();
  CExportOptionsDlg dlg;
  // Without stored settings, all four sections are ticked, with all points and the comma as
  // separator.
  dlg.m_bHeader = profile.GetInt("Export", "Header", 1);
  dlg.m_bParameters = profile.GetInt("Export", "Param", 1);
  dlg.m_bTraceData = profile.GetInt("Export", "Trace", 1);
  dlg.m_bEventTable = profile.GetInt("Export", "Table", 1);
  dlg.m_nDataPoints = profile.GetInt("Export", "Points", 0);
  dlg.m_nSeparator = profile.GetInt("Export", "Separator", 0);
  if (dlg.DoModal() != otdr::ui::IDOK) return;

  FileDialogRequest req;
  req.save = true;
  req.title = LoadStr(kAsciiSaveTitle);
  req.filter = LoadStr(kAsciiFilter);
  req.flags = OFN_OVERWRITEPROMPT;
  // The suggestion lies beside the trace: "dir/a.sor" gives "dir/a.txt".
  req.initialName = WithoutExtension(trace->path) + ".txt";
  const auto chosen = GetPrompts().FileDialog(req);
  if (!chosen || chosen->path.empty()) return;

  // The event table comes before the trace data here, the reverse of the dialog's order. The flags
  // share one type, so the compiler would not notice a swap.
  const uint32_t sections = AsciiSectionsFromOptions(dlg.m_bHeader, dlg.m_bParameters,
                                                     dlg.m_bEventTable, dlg.m_bTraceData,
                                                     dlg.m_nDataPoints);
  const std::string name = Utf8ToCp1252(trace->label);
  // Success is exactly 1. Cancelling either dialog or failing to write leaves the stored settings
  // as they were.
  if (WriteTraceAscii(trace->Handle(), sections, AsciiSeparatorFromIndex(dlg.m_nSeparator),
                      chosen->path.c_str(), AppContext::Get().lengthUnit, 0, name.c_str()) == 1) {
    profile.WriteInt("Export", "Header", dlg.m_bHeader);
    profile.WriteInt("Export", "Param", dlg.m_bParameters);
    profile.WriteInt("Export", "Trace", dlg.m_bTraceData);
    profile.WriteInt("Export", "Table", dlg.m_bEventTable);
    profile.WriteInt("Export", "Points", dlg.m_nDataPoints);
    profile.WriteInt("Export", "Separator", dlg.m_nSeparator);
  } else {
    MessageBoxId(kAsciiFailed, MB_OK | MB_ICONEXCLAMATION);
  }
}

void RunSpreadsheetExportCommand() {
  CExportExcelDlg dlg;
  if (dlg.DoModal() != otdr::ui::IDOK) return;
  // The pages are collected after the dialog has closed, so they reflect the table view at that
  // moment.
  RunSpreadsheetExport(dlg.Choice(), TableViewSpreadsheetPanes());
}

void RegisterProcessingDocCommands(DocumentState& doc) {
  doc.OnCommand(cmd::kExportAscii, [] { RunAsciiExportCommand(); });
  // This checks just that a trace is current; one that cannot be loaded is caught when the command
  // runs.
  doc.OnUpdate(cmd::kExportAscii, [](otdr::ui::CmdUI& ui) {
    ui.Enable(AppContext::Get().currentTrace != nullptr);
  });
}

void RegisterProcessingFrameCommands(MainWindow& frame) {
  frame.OnCommand(cmd::kExportExcel, [] { RunSpreadsheetExportCommand(); });
  // Posted by the two-way and subtraction wizards with the hand-over filled.
  frame.OnCommand(kCmdTwoWayPair, [] { AverageTwoWayPair(); });
  frame.OnCommand(kCmdSubtractPair, [] { SubtractPair(); });
}

} // namespace kalviro
