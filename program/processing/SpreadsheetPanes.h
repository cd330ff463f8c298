// The table view's grid pages as the spreadsheet export reads them.
#pragma once
#include "processing/ExcelExport.h"

namespace kalviro {

// The event grid, test grid, micro-bending grid and technician summary pages of the table
// view and the micro-bending page's splice-box mode; all pages null while the table view is
// closed. The sources stay valid until the next call.
SpreadsheetPanes TableViewSpreadsheetPanes();

} // namespace kalviro
