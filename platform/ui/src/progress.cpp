/*
 * Shows progress during long work that doesn't return to the event loop by itself. StepIt advances
 * the bar, repaints it at once and pumps events briefly, so that a click on Cancel can be noticed.
 * Cancelling only sets a flag; the dialog stays up until its owner takes it down. ProgressCtrl
 * draws the bar and its percentage as one picture.
 */
#include "otdr/ui/progress.h"
#include "otdr/ui/dialogs.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCursor>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

#include "otdr/ui/busy.h"

namespace otdr::ui {

ProgressCtrl::ProgressCtrl(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void ProgressCtrl::SetRange(uint32_t range) {
  range_ = range;
  pos_ = 0;
  repaint();
}

// Repaints only when the whole percentage changes: with a range of 1000, steps of 1 repaint on
// every tenth call. A negative step works through unsigned wrap-around, so 5 plus -2 gives 3.
bool ProgressCtrl::OffsetPos(int32_t step) {
  int before = GetPercent();
  pos_ += static_cast<uint32_t>(step);
  if (GetPercent() == before) return false;
  repaint();
  return true;
}

// An empty range counts as 0 percent. Values are cut to whole percents, and 101 stands for
// anything beyond the end, which paintEvent doesn't draw.
int ProgressCtrl::GetPercent() const {
  if (range_ == 0) return 0;
  double p = static_cast<double>(pos_) / static_cast<double>(range_) * 100.0;
  return p >= 101.0 ? 101 : static_cast<int>(p);
}

void ProgressCtrl::paintEvent(QPaintEvent*) {
  int p = GetPercent();
  if (p >= 101) return;
  const QSize size = this->size();
  // Text in white on black, the bar in the highlight and window colours, combined with XOR:
  // the text shows in the inverse of whatever lies beneath it.
  QImage picture(size, QImage::Format_RGB32);
  picture.fill(Qt::black);
  {
    QPainter text(&picture);
    text.setPen(Qt::white);
    text.setFont(font());
    text.drawText(QRect(QPoint(0, 0), size), Qt::AlignHCenter | Qt::AlignTop,
                  QString::number(p) + "%");
  }
  QImage bar(size, QImage::Format_RGB32);
  // At 25 percent a bar 296 pixels wide is filled for 74 pixels.
  int filled = size.width() * p / 100;
  {
    QPainter b(&bar);
    b.fillRect(0, 0, filled, size.height(), palette().color(QPalette::Highlight));
    b.fillRect(filled, 0, size.width() - filled, size.height(), palette().color(QPalette::Base));
  }
  {
    QPainter x(&picture);
    x.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    x.drawImage(0, 0, bar);
  }
  QPainter(this).drawImage(0, 0, picture);
}

ProgressDlg::ProgressDlg(const QString& title, QWidget* parent, bool waitCursor, bool allowCancel,
                         const QString& cancelText)
    : QDialog(parent), allowCancel_(allowCancel) {
  // Message boxes opened during the work then take the window behind this one as their parent.
  MarkTransient(this);
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setFixedSize(320, 100);
  text_ = new QLabel(this);
  text_->setObjectName("4481");
  text_->setGeometry(12, 10, 296, 20);
  bar_ = new ProgressCtrl(this);
  bar_->setObjectName("4482");
  bar_->setGeometry(12, 36, 296, 20);
  cancel_ = new QPushButton(cancelText, this);
  cancel_->setObjectName("2");
  cancel_->setGeometry(120, 66, 80, 26);
  // Otherwise the Enter key could press Cancel.
  cancel_->setAutoDefault(false);
  connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
  if (!allowCancel_) cancel_->setEnabled(false);
  // Comes last because Create uses the child widgets and already pumps events, so clicks can
  // arrive before the constructor returns.
  Create(title, parent, waitCursor);
}

ProgressDlg::~ProgressDlg() {
  if (waitCursor_) EndWaitCursor();
}

bool ProgressDlg::Create(const QString& title, QWidget* parent, bool waitCursor) {
  failed_ = false;
  SetText(QString());
  QPoint origin = parent ? parent->window()->frameGeometry().topLeft() : QPoint(0, 0);
  move(origin + QPoint(75, 75));
  show();
  setWindowTitle(title);
  canceled_ = false;
  // The flag ensures one BeginWaitCursor at most, even if Create is called again, to match the
  // single EndWaitCursor in the destructor.
  if (waitCursor && !waitCursor_) {
    BeginWaitCursor();
    waitCursor_ = true;
  }
  startTime_ = std::time(nullptr);
  userValue = 0;
  PumpMessages(100);
  return true;
}

void ProgressDlg::SetText(const QString& text) {
  if (failed_) return;
  text_->setText(text);
  int width = text_->fontMetrics().horizontalAdvance(text);
  if (width >= text_->width()) {
    // Text 310 pixels wide in a label of 296 gives a growth of 34: the dialog goes from 320 to 354
    // and the label to 330. A shorter text later doesn't shrink them.
    int grow = width - text_->width() + 20;
    setFixedSize(this->width() + grow, height());
    text_->resize(text_->width() + grow, text_->height());
    bar_->resize(bar_->width() + grow, bar_->height());
  }
  // Painted immediately, since the running work may not reach the event loop for some time.
  text_->repaint();
  bar_->OffsetPos(0);
}

void ProgressDlg::SetRange(uint32_t range) {
  if (failed_) return;
  bar_->SetRange(range);
}

void ProgressDlg::StepIt(uint32_t step, const QString& text) {
  if (failed_) return;
  if (!text.isEmpty()) SetText(text);
  bar_->OffsetPos(static_cast<int32_t>(step));
  PumpMessages(1);
}

bool ProgressDlg::OverCancel(const QPoint& global) const {
  return cancel_->isVisible() && cancel_->rect().contains(cancel_->mapFromGlobal(global));
}

void ProgressDlg::PumpMessages(int64_t ms) {
  // The filter exists only during this call. Its function returns true for presses, context menus
  // and keys unless the pointer is over a visible Cancel button.
  InputFilter filter([this](QObject*, QEvent* e) {
    switch (e->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::NonClientAreaMouseButtonPress:
      case QEvent::NonClientAreaMouseButtonDblClick:
        return !OverCancel(static_cast<QSinglePointEvent*>(e)->globalPosition().toPoint());
      case QEvent::ContextMenu:
        return !OverCancel(static_cast<QContextMenuEvent*>(e)->globalPos());
      case QEvent::KeyPress:
      case QEvent::Shortcut:
        // Key events carry no position, so the current pointer position decides.
        return !OverCancel(QCursor::pos());
      default:
        return false;
    }
  });
  PumpEvents(ms);
}

// The base class is deliberately not called, because it would hide the dialog while the work goes
// on. The Cancel button, Escape and closeEvent all end up here.
void ProgressDlg::reject() {
  if (allowCancel_) canceled_ = true;
}

void ProgressDlg::closeEvent(QCloseEvent* event) {
  event->ignore();
  reject();
}

}  // namespace otdr::ui
