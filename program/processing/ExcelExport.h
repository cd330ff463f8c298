// The spreadsheet export: the table view's grids as delimited text files, three small files
// that tell the workbook what to read, and the start of the user's spreadsheet program with
// the workbook.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/ObList.h"

namespace kalviro {

class CProject;

// One grid page as the export reads it (the table view's event grid, test grid,
// micro-bending grid and technician summary pages).
class GridExportSource {
 public:
  virtual ~GridExportSource() = default;
  // The page's grid window exists.
  virtual bool WindowExists() const = 0;
  // Every exported row of the grid, cells joined by separator, each row ended by CR LF (UTF-8).
  virtual void GetGridText(std::string& text, char separator) const = 0;
  // Number of trace rows, and of location groups (event and test grid) or column groups
  // (micro-bending grids).
  virtual int32_t RowCount() const = 0;
  virtual int32_t GroupCount() const = 0;
};

// The four grid pages and the micro-bending page's state; a missing page is null.
struct SpreadsheetPanes {
  GridExportSource* eventGrid = nullptr;
  GridExportSource* testGrid = nullptr;
  GridExportSource* microBend = nullptr;
  GridExportSource* techSummary = nullptr;
  // The micro-bending page's splice-boxes-only mode; the setter rebuilds the grid.
  std::function<bool()> spliceBoxesOnly;
  std::function<void(bool)> setSpliceBoxesOnly;
  // The two wavelengths (nm) the micro-bending grid compares, 0 until known.
  uint16_t wavelength1 = 0, wavelength2 = 0;
};

// What the export dialog hands over.
struct SpreadsheetChoice {
  bool allTables = true;
  bool eventGrid = false, microBend = false, testGrid = false, techSummary = false;
  bool spliceBoxesOnly = false, spliceBoxesOnlyAll = false;
  std::string folder;          // output folder
  bool folderChosen = false;   // picked with the folder browser: used unchanged
};

// The grid writers. Each writes its page's grid when the page's window exists; a file that
// cannot be written is reported (message 759) and counted in Failures().
class CExcelExport : public MyCObject {
 public:
  explicit CExcelExport(const SpreadsheetPanes& panes, char separator)
      : panes_(panes), separator_(separator) {}
  // Each true when the file was written.
  bool WriteEventGridCsv(const std::string& path) { return WriteGrid(panes_.eventGrid, path); }
  bool WritePassFailGridCsv(const std::string& path) { return WriteGrid(panes_.testGrid, path); }
  bool WriteMicroBendGridCsv(const std::string& path) { return WriteGrid(panes_.microBend, path); }
  bool WriteTechSummaryCsv(const std::string& path) { return WriteGrid(panes_.techSummary, path); }
  int Failures() const { return static_cast<int>(failed_.size()); }
  // The grid files that could not be written, in the order tried; the export names them all
  // in one message.
  const std::vector<std::string>& Failed() const { return failed_; }

 private:
  bool WriteGrid(GridExportSource* source, const std::string& path);
  SpreadsheetPanes panes_;
  char separator_;
  std::vector<std::string> failed_;
};

// The values of "_pflims_.csv".
struct PfLimits {
  uint16_t wavelength1 = 0, wavelength2 = 0;
  int32_t nonReflective = 0;   // thousandths of a dB
  int32_t reflective = 0;      // hundredths of a dB
  int32_t connectorLoss = 0;   // thousandths of a dB
  int32_t deltaLimit = 300;    // thousandths of a dB
  int32_t eventGrid[2] = {0, 0}, testGrid[2] = {0, 0}, microBend[2] = {0, 0},
          techSummary[2] = {0, 0};
};

// The three parameter files, bytes as written (CR LF line ends, Windows-1252 texts).
std::string PfLimitsText(const PfLimits& limits);
std::string ProjectInfoText(const CProject& project);
// Each false when the file could not be written.
bool WriteBytesFile(const std::string& path, const std::string& bytes);

// The separator of the grid files: the user's list separator (';' where the locale writes
// decimal commas), else ','.
char ListSeparator();

// The default output folder: the temporary folder and the program's title.
std::string DefaultExportFolder();

// Starts the spreadsheet program with the workbook (arguments as a list, never through a
// shell) in the output folder. The program is "Global Settings"/"SpreadsheetProgram" when set,
// else the first of the usual spreadsheet programs found on the search path. False when none
// is installed or it could not be started.
using SpreadsheetStarter = std::function<bool(const std::string& program,
                                              const std::vector<std::string>& args,
                                              const std::string& workingFolder)>;
// Replaces the process start (tests); an empty function restores it.
void SetSpreadsheetStarter(SpreadsheetStarter starter);
std::string FindSpreadsheetProgram();
bool StartSpreadsheet(const std::string& workbook, const std::string& folder);

// The export after the dialog, steps 2 to 13: grids, workbook, parameter files, start.
// Returns the number of files written. A file that could not be written is reported, and the
// spreadsheet program is then not started.
int RunSpreadsheetExport(const SpreadsheetChoice& choice, const SpreadsheetPanes& panes);

} // namespace kalviro
