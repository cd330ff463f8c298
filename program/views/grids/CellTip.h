// The tip window of the grid pages: shows a cell's text beside the mouse after a short delay.
#pragma once
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>

class QLabel;
class QWidget;

namespace kalviro {

class CGridCellTip {
 public:
  static constexpr int kDelayMs = 500;

  CGridCellTip();
  ~CGridCellTip();
  bool HasWindow() const { return !label_.isNull(); }
  void Create(QWidget* parent);
  // Shows text for the cell rectangle (screen coordinates) after the delay.
  void Show(const QRect& cell, const QString& text, const QPoint& mouse);
  void Hide();
  // The text shown or about to be shown; empty while hidden.
  const QString& Text() const { return text_; }

 private:
  QPointer<QLabel> label_;
  QTimer timer_;
  QRect cell_;
  QPoint mouse_;
  QString text_;
};

} // namespace kalviro
