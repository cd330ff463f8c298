// Texts of the table view's grid and list pages by string id. The program's string table
// answers first; the pages carry the texts it does not hold yet.
#pragma once
#include <string>

namespace kalviro {

const std::string& GridStr(int id);

} // namespace kalviro

namespace kalviro {

// A message box with the text of a string id (GridStr).
int GridMessage(int id, unsigned type, int helpId = 0);

} // namespace kalviro
