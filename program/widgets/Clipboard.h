// The clipboard as the program uses it: plain text copies. A copy can fail (on Windows the
// clipboard may be held by another program); tests can make it busy to reach that path.
#pragma once
#include <string>

namespace kalviro {

class Clipboard {
 public:
  // Replaces the clipboard's content by text (UTF-8); false when the clipboard cannot be
  // opened.
  static bool SetText(const std::string& text);
  static std::string GetText();
  static void SetBusy(bool busy);

 private:
  static bool busy_;
};

} // namespace kalviro
