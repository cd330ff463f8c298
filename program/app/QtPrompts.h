// The program's questions to the user as real windows: message boxes, file dialogs and the
// colour dialog.
#pragma once
#include <QStringList>

#include "base/Prompts.h"

namespace kalviro {

class QtPrompts : public Prompts {
 public:
  int MessageBox(const MessageBoxRequest& request) override;
  std::optional<FileDialogResult> FileDialog(const FileDialogRequest& request) override;
  std::optional<uint32_t> ChooseColor(uint32_t initial) override;
};

// "Text|pattern|Text|pattern||" as Qt name filters ("Text (*.a *.b)").
QStringList NameFilters(const std::string& filter);

} // namespace kalviro
