// The program's progress dialog: the framework's progress window with the program's texts,
// and the progress interface of the project model.
#pragma once
#include <string>

#include "base/Progress.h"
#include "otdr/ui/progress.h"

namespace kalviro {

class CProgressDlg : public otdr::ui::ProgressDlg, public ProgressSink {
  Q_OBJECT
 public:
  CProgressDlg(const std::string& title, QWidget* parent, bool waitCursor, bool allowCancel);

  // ProgressSink: the range from lower to upper; one step with its text.
  void SetRange(int lower, int upper) override;
  void StepIt(const std::string& text) override;
};

} // namespace kalviro
