// The frame of every view window: it cannot be closed while the program runs (only the main
// window's close closes it), and it keeps the main window's caption on the program's title.
#pragma once
#include "otdr/ui/frames.h"

namespace kalviro {

class CChildFrame : public otdr::ui::ChildFrame {
  Q_OBJECT
 public:
  CChildFrame();

 protected:
  bool CanCloseFrame() override;
  void OnMDIActivate(bool active) override;
};

// The caption with the frame's resource title replaced by the program's displayed title.
QString FixCaption(const QString& caption);

} // namespace kalviro
