#pragma once
// The progress bar (a percentage bar whose text stays readable over both parts) and the
// modeless progress dialog of long operations: a text line, the bar and a Cancel button.
// Between its steps the dialog pumps events for a moment; during those pumps only presses
// aimed at the Cancel button get through. The dialog never closes itself: the caller polls
// IsCanceled() and destroys it.

#include <QDialog>

#include <cstdint>
#include <ctime>
#include <memory>

class QLabel;
class QPushButton;

namespace otdr::ui {

class InputFilter;

class ProgressCtrl : public QWidget {
  Q_OBJECT
 public:
  explicit ProgressCtrl(QWidget* parent = nullptr);

  // range stands for 100 %; the position goes back to 0. Repaints at once.
  void SetRange(uint32_t range);
  // Adds step to the position; true (and an immediate repaint) when the percentage changed.
  bool OffsetPos(int32_t step);
  // 0 with a range of 0; otherwise position / range x 100, truncated, at most 101.
  int GetPercent() const;
  uint32_t Range() const { return range_; }
  uint32_t Pos() const { return pos_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  uint32_t range_ = 0;
  uint32_t pos_ = 0;
};

class ProgressDlg : public QDialog {
  Q_OBJECT
 public:
  // Creates and shows the dialog at once (see Create). With allowCancel false the Cancel
  // button is disabled.
  ProgressDlg(const QString& title, QWidget* parent, bool waitCursor, bool allowCancel,
              const QString& cancelText = QStringLiteral("Cancelar"));
  ~ProgressDlg() override;

  // Shows the dialog 75 pixels right of and below the parent's top-left corner with the
  // title; with waitCursor the wait cursor until the dialog goes; pumps events for 100 ms.
  bool Create(const QString& title, QWidget* parent, bool waitCursor);
  // The text line; a text wider than the line widens the dialog, the line and the bar by the
  // missing width plus 20 pixels.
  void SetText(const QString& text);
  void SetRange(uint32_t range);
  // Advances the bar by step (after showing text when it is not empty), then pumps 1 ms.
  void StepIt(uint32_t step, const QString& text = QString());
  // Handles events for ms nominal milliseconds; key presses and mouse presses are dropped
  // unless the pointer is over the Cancel button.
  void PumpMessages(int64_t ms);

  bool IsCanceled() const { return canceled_; }
  bool Failed() const { return failed_; }
  std::time_t StartTime() const { return startTime_; }
  int32_t userValue = 0;  // for the caller's use, 0 at creation

  QLabel* TextLine() const { return text_; }
  ProgressCtrl* Bar() const { return bar_; }
  QPushButton* CancelButton() const { return cancel_; }

 protected:
  void reject() override;
  void closeEvent(QCloseEvent* event) override;

 private:
  bool OverCancel(const QPoint& global) const;
  bool allowCancel_;
  bool failed_ = false;
  bool canceled_ = false;
  bool waitCursor_ = false;
  std::time_t startTime_ = 0;
  QLabel* text_;
  ProgressCtrl* bar_;
  QPushButton* cancel_;
};

}  // namespace otdr::ui
