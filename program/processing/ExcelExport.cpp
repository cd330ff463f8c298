/*
 * Exports the chosen result grids as CSV files and opens a workbook on them in a spreadsheet
 * program. RunSpreadsheetExport drives it: the grids are written first because their sizes go into
 * the limits file, then the limits and project information, and last a small file in the data
 * directory that holds the export folder. Files that can't be written are collected and reported
 * in one message, and the workbook is opened only when that list is empty. The program is found by
 * FindSpreadsheetProgram and started by StartSpreadsheet, either directly or through a replaceable
 * starter function.
 */
#include "processing/ExcelExport.h"

#include <QDir>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <memory>
#include <utility>

#include "model/KLFile.h"
#include "model/Project.h"
#include "model/AppContext.h"
#include "base/Cp1252.h"
#include "model/LengthUnits.h"
#include "base/PathUtil.h"
#include "base/Profile.h"
#include "base/Prompts.h"
#include "base/StrUtil.h"
#include "base/StringTable.h"

namespace kalviro {
namespace {

constexpr int kSaveFailed = 759;
constexpr int kFolderFailed = 537;
constexpr int kChooseFolder = 38;
constexpr int kWorkbookMissing = 803;
constexpr int kChooseWorkbook = 804;
// The text of this string is used as a format with the export folder as its one argument, so it
// may hold a single %s and no other conversion.
constexpr int kNoSpreadsheet = 63210;
constexpr const char* kWorkbookName = "VO2ruroz.xls";

// Line feeds stored as CR LF, as a text-mode write stores them on Windows.
std::string TextMode(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 32);
  for (char c : text) {
    // Expects bare line feeds; text that already has CR LF would get a second CR.
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string WithSeparator(std::string folder) {
  // An empty folder stays empty, since a lone "/" would turn a relative path into one at the root.
  if (!folder.empty() && !IsPathSeparator(folder.back())) folder += '/';
  return folder;
}

// Makes folder (and its parent) when missing; false when it is not a folder afterwards.
bool EnsureFolder(const std::string& folder) {
  if (DirectoryExists(folder)) return true;
  return QDir().mkpath(QString::fromStdString(folder)) && DirectoryExists(folder);
}

// The scale factors are single-precision constants applied in double precision.
double Thousandths(int32_t v) { return static_cast<double>(v) * static_cast<double>(0.001f); }
// The single-precision factor shows in the output: 4500 prints as 44.999999 with six decimals,
// where a double 0.01 would give 45.000000.
double Hundredths(int32_t v) { return static_cast<double>(v) * static_cast<double>(0.01f); }

// The static is created on first use, so a starter can be set at any point of program start. While
// it is empty, StartSpreadsheet uses QProcess.
SpreadsheetStarter& Starter() {
  static SpreadsheetStarter starter;
  return starter;
}

// Switches the micro-bending page to splice boxes only for the export and back at its end.
class SpliceModeGuard {
 public:
  SpliceModeGuard(const SpreadsheetPanes& panes, bool wanted) : panes_(panes) {
    // Acts only when both callbacks are set and the mode is off. A page that already showed splice
    // boxes only is therefore left in that mode after the export.
    if (wanted && panes.spliceBoxesOnly && panes.setSpliceBoxesOnly && !panes.spliceBoxesOnly()) {
      panes.setSpliceBoxesOnly(true);
      switched_ = true;
    }
  }
  ~SpliceModeGuard() {
    if (switched_) panes_.setSpliceBoxesOnly(false);
  }

 private:
  const SpreadsheetPanes& panes_;
  bool switched_ = false;
};

// Used for the two grids that are skipped without a message when they have no rows or no groups.
bool HasRowsAndGroups(const GridExportSource* s) {
  return s && s->RowCount() != 0 && s->GroupCount() != 0;
}

} // namespace

bool WriteBytesFile(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(FsPath(path).string().c_str(), "wb");
  if (!f) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose stands first in the condition so that the file is closed even after a short write;
  // buffered data that can't be stored is reported only there.
  return (std::fclose(f) == 0) && written;
}

bool CExcelExport::WriteGrid(GridExportSource* source, const std::string& path) {
  // A grid without a window counts as not written but isn't added to failed_, so the user gets no
  // error message for it.
  if (!source || !source->WindowExists()) return false;
  // The old file goes first, so that a failed write doesn't leave an earlier grid behind that
  // looks current.
  std::remove(FsPath(path).string().c_str());
  std::string text;
  source->GetGridText(text, separator_);
  if (WriteBytesFile(path, Utf8ToCp1252(text))) return true;
  failed_.push_back(path);
  return false;
}

// The values carry no names, so a reader depends on their order: 17 lines, the last without a line
// end. When both wavelengths are equal, the second one and the delta limit are written as 0.
std::string PfLimitsText(const PfLimits& l) {
  const bool same = l.wavelength1 == l.wavelength2;
  std::string text = Format("%d\n%lf\n%lf\n%lf\n", l.wavelength1, Thousandths(l.nonReflective),
                            Hundredths(l.reflective), Thousandths(l.connectorLoss));
  text += Format("%d\n%lf\n%lf\n%lf\n%lf\n", same ? 0 : l.wavelength2, 0.0, 0.0, 0.0,
                 same ? 0.0 : Thousandths(l.deltaLimit));
  text += Format("%d\n%d\n", l.eventGrid[0], l.eventGrid[1]);
  text += Format("%d\n%d\n%d\n%d\n", l.testGrid[0], l.testGrid[1], l.microBend[0], l.microBend[1]);
  text += Format("%d\n%d", l.techSummary[0], l.techSummary[1]);
  return TextMode(text);
}

std::string ProjectInfoText(const CProject& project) {
  const CProjInfo& info = project.info;
  std::string text = "Project name: ," + info.ProjectName;
  text += "\nStart: ," + info.LocationStart;
  text += "\nEnd: ," + info.LocationStop;
  text += "\nOrder Nbr.: ," + info.OrderNumber;
  text += "\nCable length: ," + Format("%f", LengthToUnits(info.CableLength));
  // Without a location A template these three lines are left out, so the later lines move up.
  if (const CKLFile* a = project.templateA) {
    int splices = 0;
    // An event counts as a splice when it names a splice box.
    for (const auto& e : a->events)
      if (e && !e->spliceBox.empty()) ++splices;
    text += "\nPulsewidth: ," + Format("%d", a->parameters.PulseWidth);
    text += "\nRefraction Index: ," + Format("%f", a->parameters.RefrIndex * 0.00001);
    text += "\nNumber of splices: ," + Format("%d", splices);
  }
  if (AppContext::Get().hasDocument) {
    CLengthUnits units;
    text += "\nModule: ," + units.FormatModule();
    text += "\nMainframe: ," + units.FormatInstrument();
  }
  // The text is built in UTF-8 and converted to Windows-1252 as a whole before the line ends are
  // changed.
  return TextMode(Utf8ToCp1252(text));
}

char ListSeparator() {
  const QString point = QLocale::system().decimalPoint();
  // Where the comma is the decimal point, a value such as 0,25 would split into two fields, so a
  // semicolon separates them.
  return point == QStringLiteral(",") ? ';' : ',';
}

std::string DefaultExportFolder() {
  return WithSeparator(QDir::tempPath().toStdString()) + LoadStr(IDS_APP_TITLE);
}

void SetSpreadsheetStarter(SpreadsheetStarter starter) { Starter() = std::move(starter); }

std::string FindSpreadsheetProgram() {
  const std::string chosen = Trim(Profile::App().GetString("Global Settings", "SpreadsheetProgram"));
  // The configured program may be a name on the search path or a file path. If it is set but not
  // found, the result is empty and the list below isn't tried.
  if (!chosen.empty()) {
    const QString found = QStandardPaths::findExecutable(QString::fromStdString(chosen));
    if (!found.isEmpty()) return found.toStdString();
    return FileExists(chosen) ? chosen : std::string();
  }
  for (const char* name : {"localc", "libreoffice", "soffice", "gnumeric", "calligrasheets"}) {
    const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
    if (!found.isEmpty()) return found.toStdString();
  }
  return std::string();
}

bool StartSpreadsheet(const std::string& workbook, const std::string& folder) {
  const std::string program = FindSpreadsheetProgram();
  if (program.empty()) return false;
  std::vector<std::string> args;
  const std::string base = FileNameOf(program);
  // These two launchers serve the whole office suite, so they are told to open the spreadsheet
  // part.
  if (base == "libreoffice" || base == "soffice") args.push_back("--calc");
  args.push_back(workbook);
  if (Starter()) return Starter()(program, args, folder);
  QStringList list;
  for (const std::string& a : args) list << QString::fromStdString(a);
  return QProcess::startDetached(QString::fromStdString(program), list,
                                 QString::fromStdString(folder));
}

// Returns the number of files written, which can be above 0 even when a later step fails or is
// cancelled.
int RunSpreadsheetExport(const SpreadsheetChoice& in, const SpreadsheetPanes& panes) {
  SpreadsheetChoice choice = in;
  if (choice.allTables) {
    choice.eventGrid = choice.testGrid = choice.microBend = choice.techSummary = true;
  } else if (!choice.eventGrid && !choice.testGrid && !choice.microBend && !choice.techSummary) {
    return 0;
  }
  // Must exist before the grids are read and stay until the function ends; its destructor restores
  // the page on every return path.
  const SpliceModeGuard spliceMode(panes, choice.spliceBoxesOnly || choice.spliceBoxesOnlyAll);

  Profile& profile = Profile::App();
  const std::string dataDir = WithSeparator(profile.GetString("Global Settings", "DataDir"));
  PfLimits limits;
  limits.deltaLimit = profile.GetInt("MicroBending Grid", "DeltaLimit", 300);
  limits.wavelength1 = panes.wavelength1;
  limits.wavelength2 = panes.wavelength2;

  std::string folder = choice.folder;
  // Only the default folder is created here. A chosen folder is used as it stands, and if it is
  // missing the writes below fail and are reported.
  if (!choice.folderChosen || folder.empty()) {
    folder = DefaultExportFolder();
    if (!EnsureFolder(folder)) {
      MessageBoxText(LoadStr(kFolderFailed) + "\n" + folder + "\n\n" + LoadStr(kChooseFolder),
                     std::string(), MB_OK);
      return 0;
    }
  }
  folder = WithSeparator(folder);

  const CProject* project = AppContext::Get().activeProject;
  if (!project || !project->templateA) return 0;
  const OtdrPassFailTestParameters& pf = project->templateA->passFailParameters;
  limits.nonReflective = pf.LimitNonReflectiveEvents;
  limits.reflective = pf.LimitReflectiveEvents;
  limits.connectorLoss = pf.LimitConnectorLoss;

  int written = 0;
  CExcelExport grids(panes, ListSeparator());
  // A grid that was not written gives 0 for both of its numbers.
  auto note = [&written](bool done, const GridExportSource* s, int32_t out[2], bool micro) {
    if (!done) return;
    ++written;
    out[0] = micro ? 7 * s->GroupCount() + 1 : s->GroupCount() + 6;
    out[1] = s->RowCount() + 6;
  };
  if (choice.microBend && HasRowsAndGroups(panes.microBend))
    note(grids.WriteMicroBendGridCsv(folder + "micrbend.csv"), panes.microBend, limits.microBend, true);
  if (choice.techSummary && HasRowsAndGroups(panes.techSummary))
    note(grids.WriteTechSummaryCsv(folder + "techssum.csv"), panes.techSummary, limits.techSummary, true);
  if (choice.eventGrid)
    note(grids.WriteEventGridCsv(folder + "evntgrid.csv"), panes.eventGrid, limits.eventGrid, false);
  if (choice.testGrid)
    note(grids.WritePassFailGridCsv(folder + "pfgrid.csv"), panes.testGrid, limits.testGrid, false);

  // One message names every file that failed. After a failure the workbook is neither asked
  // for nor opened, and "macparam.csv" keeps pointing where it pointed.
  std::vector<std::string> failed = grids.Failed();
  auto reportFailed = [&failed]() {
    std::string list;
    for (const std::string& path : failed) list += "\n" + path;
    MessageBoxText(LoadStr(kSaveFailed) + list, std::string(), MB_OK | MB_ICONEXCLAMATION);
  };
  // The limits text is fixed at this point, so every grid must have passed through note before it.
  const std::pair<std::string, std::string> outputFiles[] = {
      {folder + "_pflims_.csv", PfLimitsText(limits)},
      {folder + "projectinfo.csv", ProjectInfoText(*project)}};
  auto writeOutputFiles = [&]() {
    for (const auto& [path, bytes] : outputFiles) {
      if (WriteBytesFile(path, bytes)) ++written;
      else failed.push_back(path);
    }
  };
  if (!failed.empty()) {
    writeOutputFiles();
    reportFailed();
    return written;
  }

  std::string workbook = dataDir + kWorkbookName;
  if (!FileExists(workbook)) {
    FileDialogRequest req;
    req.title = LoadStr(kChooseWorkbook);
    req.filter = "Excel Files *.xls|*.xls|All files *.*|*.*|";
    const auto picked = GetPrompts().FileDialog(req);
    // Cancelling the dialog ends the export with the grids on disk but without the limits and
    // project files.
    if (!picked || picked->path.empty()) {
      MessageBoxId(kWorkbookMissing, MB_OK);
      return written;
    }
    workbook = picked->path;
  }
  writeOutputFiles();
  const std::string pointer = dataDir + "macparam.csv";
  // Written last and only if nothing failed, so it points to a complete export. It holds the
  // folder with its trailing separator and no line end.
  if (failed.empty() && !WriteBytesFile(pointer, Utf8ToCp1252(folder))) failed.push_back(pointer);
  if (!failed.empty()) {
    reportFailed();
    return written;
  }
  // Counts the pointer file: four grids, two output files and this one make 7.
  ++written;

  // A spreadsheet that doesn't start isn't a failed export: the files stay, and the message tells
  // the user which folder holds them.
  if (!StartSpreadsheet(workbook, folder))
    MessageBoxText(Format(LoadStr(kNoSpreadsheet).c_str(), folder.c_str()), std::string(),
                   MB_OK | MB_ICONASTERISK);
  return written;
}

} // namespace kalviro
