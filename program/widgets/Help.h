// The program's help: help files beside the program, the framework's help hook with its id
// offsets, the About box and the program's version.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "otdr/ui/dialogs.h"

namespace kalviro {

class MainWindow;

// Opens a help file: a context id, or a navigation pane (1 contents, 2 index, 3 search) when
// contextId is 0xFFFFFFFF. True when a help window came up. Tests replace it.
using HelpOpener = std::function<bool(const std::string& file, uint32_t contextId, int command)>;
void SetHelpOpener(HelpOpener opener);  // empty: the desktop's viewer

// Forgets the help file (the next request starts again with the first file).
void ResetHelpFile();
// The first help file exists beside the program.
bool HelpFilesPresent();

// data 0xFFFFFFFF: command 1 contents, 2 index, 3 search; else a context id.
void ShowHtmlHelp(uint32_t data, int command);
// The framework's help hook: the context id after the framework's offsets are taken off.
uint32_t HelpContextOf(uint32_t data, uint32_t command);
void AppWinHelp(uint32_t data, uint32_t command);

// "%d.%d.%d.%d" of the program; the major number plus a tenth of the minor one.
double GetProgramVersion(std::string& text);

class CAboutDlg : public otdr::ui::Dialog {
  Q_OBJECT
 public:
  explicit CAboutDlg(QWidget* parent);

 protected:
  bool OnInitDialog() override;
};

} // namespace kalviro
