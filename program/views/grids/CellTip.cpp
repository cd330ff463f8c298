/*
 * Shows a tip label after a delay: Show stores cell, text and mouse position and starts a
 * single-shot timer, whose timeout places and shows the label.
 */
#include "CellTip.h"

#include <QLabel>

#include <algorithm>

namespace kalviro {

CGridCellTip::CGridCellTip() {
  timer_.setSingleShot(true);
  QObject::connect(&timer_, &QTimer::timeout, [this] {
    if (label_.isNull() || text_.isEmpty()) return;
    label_->setText(text_);
    label_->adjustSize();
    // Stays below both mouse and cell: mouse y 100 and cell bottom 110 give 114.
    label_->move(mouse_.x() + 12, std::max(mouse_.y(), cell_.bottom()) + 4);
    label_->show();
  });
}

CGridCellTip::~CGridCellTip() { delete label_.data(); }

void CGridCellTip::Create(QWidget* parent) {
  if (!label_.isNull()) return;
  label_ = new QLabel(parent, Qt::ToolTip | Qt::FramelessWindowHint);
  label_->setStyleSheet(QStringLiteral("QLabel { background: #ffffe1; border: 1px solid black; padding: 2px; }"));
  label_->hide();
}

void CGridCellTip::Show(const QRect& cell, const QString& text, const QPoint& mouse) {
  if (label_.isNull()) return;
  // Repeated calls for the same cell must not restart the delay or make the tip flicker.
  if (text == text_ && cell == cell_ && (label_->isVisible() || timer_.isActive())) return;
  label_->hide();
  cell_ = cell;
  mouse_ = mouse;
  text_ = text;
  timer_.start(kDelayMs);
}

void CGridCellTip::Hide() {
  timer_.stop();
  text_.clear();
  if (!label_.isNull()) label_->hide();
}

} // namespace kalviro
