// The splash window shown while the program starts: closed by the first key or click, or at
// the first idle moment 2,500 ms after start-up.
#pragma once
#include <QWidget>

namespace kalviro {

class CSplashWnd : public QWidget {
  Q_OBJECT
 public:
  CSplashWnd();
  // Shows the window centred on the screen and paints it at once.
  void ShowNow();

 protected:
  void paintEvent(QPaintEvent* event) override;
};

} // namespace kalviro
