// A small topmost pop-up that shows the whole text of a grid cell near the mouse pointer once
// the pointer has rested on the cell for 500 ms. While shown it holds the mouse: it follows
// the pointer inside the cell, passes clicks and moves outside the cell on to the window
// beneath, and disappears at a key press, a button press, a wheel turn or when no window of
// the program has the focus any more.
#pragma once
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QWidget>

namespace kalviro {

class CTitleTip : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kTimerId = 0x666069;
  static constexpr int kDelayMs = 500;
  static constexpr int kOffset = 10;   // right of and below the point
  static constexpr int kPadding = 10;  // added to the text's width and height
  static constexpr int kMargin = 3;    // of the text inside the tip

  CTitleTip();
  ~CTitleTip() override;

  // The tip of parent (whose font it uses and to which key presses go); stays hidden.
  bool Create(QWidget* parent);
  // rect: the cell, (x, y): the point near which to show, both in screen coordinates. A tip
  // already shown shows the new text at once; otherwise after the delay.
  void Show(const QRect& rect, int x, int y, const QString& text);
  void Hide();

  bool Waiting() const { return timer_.isActive(); }
  const QString& ShownText() const { return text_; }
  QWidget* Owner() const { return parent_; }
  // The size the text takes with the owner's font (lines broken at line feeds).
  QSize GetTextSize(const QString& text) const;
  // The last screen point at which a tip was moved (shared by all tips).
  static QPoint LastPoint();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OnTimer();
  void Display(const QRect& rect, int x, int y, const QString& text);
  // The window under a screen point, or the owner when it is the tip itself.
  QWidget* TargetAt(const QPoint& global) const;
  void Capture(bool on);

  QPointer<QWidget> parent_;
  QRect itemRect_;
  QString text_;
  QRect textRect_;
  QRect pendingRect_;
  int pendingX_ = 0, pendingY_ = 0;
  QString pendingText_;
  QTimer timer_;
  bool captured_ = false;
};

} // namespace kalviro
