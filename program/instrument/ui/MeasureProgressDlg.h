// The two windows that accompany a measurement: the progress display (dialog 170), a bar in a
// dialog or in the first pane of the main status bar whose 100 ms timer also checks every
// 30 s that the instrument answers and fetches the trace when the measurement has ended; and
// the real-time view (dialog 141), a live preview of the trace being measured in a plot
// control, read every 900 ms.
#pragma once
#include <QPointer>
#include <QString>

#include <array>
#include <cstdint>

#include "otdr/ui/dialogs.h"
#include "otdr/ui/messages.h"

class QLabel;
class QPushButton;
class QStatusBar;
class CSweeplotCtrl;

namespace kalviro {

class CMeasurementControl;

class CMeasureProgressDlg : public otdr::ui::Dialog, public otdr::ui::MessageWindow {
  Q_OBJECT
 public:
  enum : uint32_t { kTimerId = 10, kTickMs = 100 };
  enum : int32_t { kShowDialog = 1, kPaintStatusBar = 2 };

  explicit CMeasureProgressDlg(CMeasurementControl& control, QWidget* parent = nullptr);
  ~CMeasureProgressDlg() override;

  // Begins a display of total seconds (0: unlimited) in the given mode.
  void Start(int32_t mode, uint32_t total);
  // Ends it: no more ticks; the window stays as it is.
  void EndProgress();
  bool IsRunning() const { return HasTimer(kTimerId); }

  void SetLabel(const QString& text) { m_strLabel = text; }
  // Shows the fields in the controls (save false) or the reverse.
  void UpdateData(bool save);

  QString m_strLabel = QStringLiteral("Progress...");
  int32_t m_nPercent = 0;
  double m_dElapsed = 0;
  uint32_t m_nTotal = 1;
  int32_t m_nMode = 0;

  intptr_t WindowProc(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;

 protected:
  bool OnInitDialog() override;
  void OnCancel() override;
  // The "Parar" button.
  virtual void OnStop();
  void closeEvent(QCloseEvent* event) override;

 private:
  void OnTick();
  void PaintBars();

  CMeasurementControl& control_;
  QLabel* label_;
  QWidget* bar_;
  QPointer<QWidget> statusBar_;  // the bar painted over pane 0 of the main status bar
};

class CRealTimeViewDlg : public otdr::ui::Dialog, public otdr::ui::MessageWindow {
  Q_OBJECT
 public:
  enum : uint32_t { kTimerId = 5, kTickMs = 900 };
  static constexpr int kSamples = 500;

  explicit CRealTimeViewDlg(QWidget* parent = nullptr);
  ~CRealTimeViewDlg() override;

  int32_t m_lTracePoints = 0;
  std::array<uint16_t, kSamples> m_samples{};
  std::array<int32_t, kSamples> m_plotSamples{};
  uint16_t m_nStartIndex = 0;
  uint16_t m_nStep = 0;
  uint16_t m_nCount = kSamples;
  int32_t m_lStart = 0, m_lStop = 0;

  CSweeplotCtrl* Plot() const { return plot_; }
  intptr_t WindowProc(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void ReadSamples();
  void Draw();
  void SetPreviewParameters(int16_t slot);

  CSweeplotCtrl* plot_;
  int16_t slot_ = 0;
};

}  // namespace kalviro
