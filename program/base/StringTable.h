// The program's texts by string id (Brazilian Portuguese, UTF-8).
#pragma once
#include <string>

namespace kalviro {

// Ids of texts that the program's own code names.
enum StringId : int {
  IDS_APP_CAPTION = 3,
  IDS_SOR_EXT = 11,
  IDS_FILTER_BELLCORE = 14,
  IDS_FILTER_LANDMARKS = 18,
  IDS_FILTER_BELLCORE_REVS = 20,
  IDS_MAKER = 21,
  IDS_DEFAULT_PROJECT = 28,
  IDS_DEFAULT_FOLDER = 29,
  IDS_LOCATION_A = 30,
  IDS_LOCATION_B = 31,
  IDS_FIBER = 33,
  IDS_CRC_WRONG = 42,
  IDS_TWOWAY_RESULTS = 53,
  IDS_FILE_NOT_FOUND = 76,
  IDS_END_BEFORE_START = 98,
  IDS_NOT_AVAILABLE = 174,
  IDS_OPTIMIZATION_MIN = 210,
  IDS_UNLIMITED = 240,
  IDS_LANDMARKS_NOT_READ = 366,
  IDS_LOAD_LANDMARKS = 466,
  IDS_SAVE_LANDMARKS = 467,
  IDS_BUNDLE = 831,
  IDS_MODULE_OTDR = 840,
  IDS_MODULE_PM = 841,
  IDS_MODULE_WDM = 842,
  IDS_MODULE_FM = 843,
  IDS_MODULE_PMD = 844,
  IDS_SUBTRACTED = 883,
  IDS_BROWSE_PROJECT = 884,
  IDS_BROWSE_FOLDER = 885,
  IDS_OLD_PROJECT_SAVE = 906,
  IDS_APP_TITLE = 57344,
  IDS_FILE_WRITE_FAILED = 61231,
  IDS_FILE_READ_ONLY_HINT = 61232,
  IDS_FILE_IO_ERROR = 61233,
  IDS_PROJECT_DAMAGED = 63100,
  IDS_PROJECT_ENDS_EARLY = 63105,
};

// The text of a string id; the empty text for an id the table does not hold.
const std::string& LoadStr(int id);

} // namespace kalviro
