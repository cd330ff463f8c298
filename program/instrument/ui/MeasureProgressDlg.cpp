/*
 * Runs two timer-driven windows that accompany a measurement on the shared g_otdrConnection. In
 * the progress dialog, Start arms a timer whose message reaches OnTick; the tick recomputes the
 * percentage, repaints through PaintBars, sometimes queries the instrument, and rearms the timer
 * only while the application's m_bMeasuring flag is set. When the instrument reports the end, the
 * tick hands over to the measurement control to fetch the trace. The real-time view repeats
 * ReadSamples and Draw in the same kill, work, rearm cycle. Both check IsBusy before they talk to
 * the connection.
 */
#include "instrument/ui/MeasureProgressDlg.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>

#include "instrument/ui/DialogItems.h"
#include "instrument/ui/InstrumentUi.h"
#include "instrument/ui/MeasurementControl.h"
#include "instrument/OtdrConnection.h"
#include "otdr/io/clock.h"
#include "base/Prompts.h"
#include "services/MainWindow.h"
#include "services/AppServices.h"
#include "widgets/AppIcon.h"
#include "sweeplot/sweeplot_ctrl.h"

namespace kalviro {

using iui::App;
using iui::Frame;

namespace {

const QColor kBarColour(0, 128, 0);

// One display at a time: its start, the time of the last tick (whole seconds of the program's
// clock), and whether the status pane's text has been emptied for it.
int64_t g_startSeconds = 0;
int64_t g_nowSeconds = 0;
bool g_statusEmptied = false;
// Two reads of trace samples never overlap.
bool g_readingTrace = false;

// Integer division drops the fraction, so elapsed time moves in whole seconds although ticks come
// every 100 ms.
int64_t NowSeconds() { return otdr::io::nowMs() / 1000; }

// The white area of the dialog with the bar from its left edge.
class BarArea : public QWidget {
 public:
  // Keeps a pointer to the dialog's percentage, not a copy, so a plain update() is enough to show
  // a new value.
  BarArea(QWidget* parent, const int32_t* percent) : QWidget(parent), percent_(percent) {
    setMinimumSize(260, 18);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    // At 25 percent of a 260 pixel area the bar is 65 pixels wide.
    const int width = static_cast<int>(*percent_ * 0.01 * this->width());
    if (width <= 0) return;
    p.setPen(kBarColour);
    p.setBrush(kBarColour);
    // A one pixel pen draws a rectangle one pixel larger than its given size, hence the minus 1.
    p.drawRect(0, 0, width - 1, height() - 1);
  }

 private:
  const int32_t* percent_;
};

// The bar painted over the first pane of the main status bar, inset 2 pixels left and
// 1 pixel top and bottom.
class StatusPaneBar : public QWidget {
 public:
  StatusPaneBar(QStatusBar* bar, const int32_t* percent) : QWidget(bar), percent_(percent) {
    // Mouse events pass through to the status bar beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(bar->rect());
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    // Resizing the status bar does not resize this child, so each paint takes over the parent's
    // size before measuring.
    if (auto* bar = qobject_cast<QStatusBar*>(parentWidget())) setGeometry(bar->rect());
    const int paneWidth = width();
    // Subtracting 4 leaves 2 pixels free at each end: a width of 204 at 50 percent gives a bar of
    // 100 pixels, x 2 to 101.
    const int barWidth = static_cast<int>(*percent_ * 0.01 * (paneWidth - 4));
    if (barWidth <= 0) return;
    QPainter p(this);
    p.setPen(kBarColour);
    p.setBrush(kBarColour);
    p.drawRect(2, 1, barWidth - 1, height() - 3);
  }

 private:
  const int32_t* percent_;
};

QStatusBar* MainStatusBar() {
  MainWindow* frame = Frame();
  return frame ? frame->findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

// Uses the owner's frame if it is visible, otherwise the primary screen; with neither, the window
// stays where it is.
void CenterOn(QWidget* w, const QWidget* owner) {
  QRect area;
  if (owner && owner->isVisible()) area = owner->frameGeometry();
  else if (QScreen* s = QGuiApplication::primaryScreen()) area = s->availableGeometry();
  if (area.isValid()) w->move(area.center() - QPoint(w->width() / 2, w->height() / 2));
}

}  // namespace

// ---- progress (170) ------------------------------------------------------------------------

CMeasureProgressDlg::CMeasureProgressDlg(CMeasurementControl& control, QWidget* parent)
    : Dialog(parent), control_(control) {
  setWindowTitle(QStringLiteral("OTDR Kalviro III plus da Orvanta Technologies"));
  auto* layout = new QVBoxLayout(this);
  label_ = WithId(new QLabel(Qs("Progresso..."), this), 1126);
  label_->setAlignment(Qt::AlignCenter);
  layout->addWidget(label_);
  bar_ = WithId(new BarArea(this, &m_nPercent), 1127);
  layout->addWidget(bar_);
  auto* row = new QHBoxLayout;
  row->addStretch();
  auto* stop = WithId(new QPushButton(Qs("Parar"), this), 3);
  auto* cancel = WithId(new QPushButton(Qs("Cancelar"), this), otdr::ui::IDCANCEL);
  row->addWidget(stop);
  row->addWidget(cancel);
  row->addStretch();
  layout->addLayout(row);
  connect(stop, &QPushButton::clicked, this, [this] { OnStop(); });
  connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
  // A virtual call from a constructor runs this class's version, even if a subclass overrides it.
  OnInitDialog();
}

// The overlay is a child of the main status bar, not of this dialog, and points at m_nPercent, so
// it has to go with the dialog. If the status bar was destroyed first, the QPointer is null and
// delete does nothing.
CMeasureProgressDlg::~CMeasureProgressDlg() { delete statusBar_.data(); }

bool CMeasureProgressDlg::OnInitDialog() {
  m_nTotal = 1;
  m_dElapsed = 0;
  m_nPercent = 0;
  m_nMode = 0;
  CenterOn(this, nullptr);
  return true;
}

void CMeasureProgressDlg::UpdateData(bool save) {
  if (save) m_strLabel = label_->text();
  else label_->setText(m_strLabel);
}

void CMeasureProgressDlg::Start(int32_t mode, uint32_t total) {
  m_nMode = mode;
  m_nPercent = 0;
  m_dElapsed = 0;
  // OnTick divides by the total and treats 1 as unlimited, so 0 is stored as 1.
  m_nTotal = total ? total : 1;
  UpdateData(false);
  // With neither mode bit set nothing is drawn, but the timer and its instrument checks still run.
  if (m_nMode & kShowDialog) {
    show();
    CenterOn(this, Frame());
  }
  g_statusEmptied = false;
  if (!SetTimer(kTimerId, kTickMs)) MessageBoxText("Error: Unable to set progress timer", "", MB_OK);
  g_startSeconds = g_nowSeconds = NowSeconds();
}

void CMeasureProgressDlg::EndProgress() {
  KillTimer(kTimerId);
  // Hidden rather than deleted, so that PaintBars can reuse it for the next display.
  if (statusBar_) statusBar_->hide();
}

intptr_t CMeasureProgressDlg::WindowProc(uint32_t msg, uintptr_t wParam, intptr_t) {
  if (msg == otdr::ui::WM_TIMER && wParam == kTimerId) OnTick();
  return 0;
}

void CMeasureProgressDlg::OnTick() {
  // Stopped first so that a slow instrument call or a message box cannot let a second tick start
  // inside this one.
  KillTimer(kTimerId);
  g_nowSeconds = NowSeconds();
  m_dElapsed = static_cast<double>(g_nowSeconds - g_startSeconds);
  if (m_nTotal > 1) {
    // 15 s of 60 s gives 25; a measurement that overruns its total stays at 100.
    m_nPercent = std::min(100, static_cast<int32_t>(m_dElapsed / m_nTotal * 100.0));
    m_strLabel = QString::asprintf("Total Time: %u:%02u", m_nTotal / 60, m_nTotal % 60);
  } else {
    m_strLabel = QStringLiteral("Total Time: Unlimited");
  }
  UpdateData(false);
  PaintBars();

  AppServices* app = App();
  const int64_t whole = static_cast<int64_t>(m_dElapsed);
  // Elapsed time is in whole seconds, so the test holds for the whole of second 0, 30, 60 and so
  // on, beginning right after Start. m_bLinkCheckRunning keeps a second check from starting while
  // one is under way.
  if (app && whole % 30 == 0 && !g_otdrConnection.IsBusy() && !app->m_bLinkCheckRunning) {
    app->m_bLinkCheckRunning = true;
    bool fetch = false;
    if (g_otdrConnection.CheckAlive()) {
      // While measuring, only the answer 1 ends the measurement; other answers leave m_bMeasuring
      // set and the ticks go on.
      if (app->m_bMeasuring && g_otdrConnection.IsMeasurementComplete() == 1) {
        app->m_bMeasuring = false;
        fetch = true;
      } else {
        app->m_bMeasuring = true;
      }
    }
    app->m_bLinkCheckRunning = false;
    // The fetch waits until the link check flag is released, and the return leaves the timer off.
    if (fetch) {
      EndProgress();
      control_.FetchCurrentTrace();
      return;
    }
  }
  // Once m_bMeasuring has been cleared, here or by a stop, the tick is not rearmed and the overlay
  // disappears.
  if (app && app->m_bMeasuring) {
    if (!SetTimer(kTimerId, kTickMs)) MessageBoxText("Error: Unable to set progress timer", "", MB_OK);
  } else if (statusBar_) {
    statusBar_->hide();
  }
}

void CMeasureProgressDlg::PaintBars() {
  if (m_nMode & kShowDialog) bar_->update();
  if (!(m_nMode & kPaintStatusBar)) return;
  QStatusBar* bar = MainStatusBar();
  if (!bar) return;
  AppServices* app = App();
  // Once per display the pane's text gives way to the bar.
  if (!g_statusEmptied && app && app->m_bMeasuring && m_dElapsed >= 1.0 && m_dElapsed <= 10.0) {
    bar->clearMessage();
    g_statusEmptied = true;
  }
  // A new overlay is needed at first use, after its parent was destroyed, or when the main window
  // has another status bar.
  if (!statusBar_ || statusBar_->parentWidget() != bar) {
    delete statusBar_.data();
    statusBar_ = new StatusPaneBar(bar, &m_nPercent);
  }
  statusBar_->setGeometry(bar->rect());
  statusBar_->show();
  // Keeps the overlay above the status bar's other child widgets.
  statusBar_->raise();
  statusBar_->update();
}

void CMeasureProgressDlg::OnStop() {
  AppServices* app = App();
  if (app && app->m_bMeasuring) {
    // Has to come before m_bStatusPolling is set: StopMeasurement clears m_bMeasuring only while
    // that flag is off.
    control_.StopMeasurement();
    app->m_bStatusPolling = true;
    if (MainWindow* frame = Frame()) {
      // The countdown no longer applies after a stop, so the wait timer goes and a status poll
      // every 1500 ms takes its place.
      frame->KillTimer(MEASUREMENT_WAIT_TIMER);
      frame->KillTimer(MEASUREMENT_STATUS_TIMER);
      if (!frame->SetTimer(MEASUREMENT_STATUS_TIMER, 1500))
        MessageBoxText("Fatal Error: Can't set MEASUREMENT_STATUS_TIMER timer", "", MB_OK | MB_ICONHAND);
    }
  }
  UpdateData(false);
  EndDialog(otdr::ui::IDCANCEL);
}

// Only closes the window. The measurement and the tick timer continue, so the trace is still
// fetched at the end.
void CMeasureProgressDlg::OnCancel() {
  UpdateData(false);
  EndDialog(otdr::ui::IDCANCEL);
}

void CMeasureProgressDlg::closeEvent(QCloseEvent* event) {
  EndProgress();
  // Ignored so that Qt does not close the window itself; EndDialog, reached through OnCancel, does
  // it. Unlike the cancel button, this path has also stopped the ticks.
  event->ignore();
  OnCancel();
}

// ---- real-time view (141) ------------------------------------------------------------------

CRealTimeViewDlg::CRealTimeViewDlg(QWidget* parent) : Dialog(parent) {
  setWindowTitle(Qs("Visualização em tempo real"));
  auto* layout = new QVBoxLayout(this);
  plot_ = WithId(new CSweeplotCtrl(this), 4220);
  plot_->setMinimumSize(480, 260);
  layout->addWidget(plot_, 1);
  auto* row = new QHBoxLayout;
  auto* icon = new QLabel(this);
  icon->setPixmap(AppIcon().pixmap(32, 32));
  row->addWidget(icon);
  row->addStretch();
  auto* stop = WithId(new QPushButton(Qs("Parar"), this), otdr::ui::IDOK);
  stop->setDefault(true);
  row->addWidget(stop);
  layout->addLayout(row);
  connect(stop, &QPushButton::clicked, this, [this] { OnOK(); });
}

CRealTimeViewDlg::~CRealTimeViewDlg() = default;

void CRealTimeViewDlg::SetPreviewParameters(int16_t slot) {
  plot_->SetTraceParameterData(slot, m_lStart, m_lStop, 147500, 51500, 4000, 100, 1550, 1);
}

bool CRealTimeViewDlg::OnInitDialog() {
  CenterOn(this, parentWidget());
  // Zero marks the point count as unknown, which makes ReadSamples ask the instrument for it.
  m_lTracePoints = 0;
  slot_ = plot_->CreateEmptySlot(Qs("Preview"));
  if (slot_ >= 0) {
    SetPreviewParameters(slot_);
    plot_->SetTraceColourByIndex(slot_, 0xFF0000);  // pure blue (0x00BBGGRR)
    plot_->SetCurrentTraceIndex(slot_);
  }
  plot_->SetCurrentTraceHighlighted(1);
  plot_->SetContextMenu(0, 0);
  plot_->SetContextMenu(1, 0);
  m_nCount = kSamples;
  m_nStartIndex = m_nStep = 0;
  if (!SetTimer(kTimerId, kTickMs)) MessageBoxText("Fatal Error: Unable to set timer", "", MB_OK | MB_ICONHAND);
  return true;
}

// Rearming after the work keeps slow reads from piling up. The timer is rearmed even when nothing
// could be read, so the view picks up once the connection is back.
intptr_t CRealTimeViewDlg::WindowProc(uint32_t msg, uintptr_t wParam, intptr_t) {
  if (msg != otdr::ui::WM_TIMER || wParam != kTimerId) return 0;
  KillTimer(kTimerId);
  ReadSamples();
  Draw();
  if (!SetTimer(kTimerId, kTickMs)) MessageBoxText("Fatal Error: Unable to set timer", "", MB_OK | MB_ICONHAND);
  return 0;
}

void CRealTimeViewDlg::ReadSamples() {
  AppServices* app = App();
  if (!app || !app->m_bConnected) return;
  COtdrConnection& c = g_otdrConnection;
  if (m_lTracePoints < 1 && c.IsOpen() && !c.IsBusy()) {
    m_nCount = kSamples;
    m_lTracePoints = c.GetNumberOfTracePoints();
    // Spreads the 500 samples over the trace: 64000 points give a step of 128, and 300 points give
    // 0, raised to 1. The upper limit keeps the value within 16 bits.
    m_nStep = static_cast<uint16_t>(std::clamp<int32_t>(m_lTracePoints / kSamples, 1, 0xFFFF));
  }
  if (m_lTracePoints < 1) return;
  if (c.IsOpen() && !c.IsBusy() && !g_readingTrace) {
    g_readingTrace = true;
    // The count asked for never exceeds the buffer.
    uint16_t count = std::min<uint16_t>(m_nCount ? m_nCount : kSamples, kSamples);
    // count goes in as the number wanted and comes back as the number delivered. After a failed
    // read m_nCount keeps its value.
    if (c.ReadTraceData(&count, m_nStartIndex, m_nStep, m_samples.data()) == 0) m_nCount = std::min<uint16_t>(count, kSamples);
    g_readingTrace = false;
  }
}

void CRealTimeViewDlg::Draw() {
  if (m_nCount == 0) return;
  // The plot takes 32-bit values, so the whole buffer is widened, though only the first m_nCount
  // entries are plotted.
  for (int i = 0; i < kSamples; ++i) m_plotSamples[static_cast<size_t>(i)] = m_samples[static_cast<size_t>(i)];
  plot_->SetTraceData(m_plotSamples.data(), m_nCount);
  SetPreviewParameters(0);
  plot_->Repaint();
}

void CRealTimeViewDlg::OnOK() {
  KillTimer(kTimerId);
  iui::SetStatus("");
  EndDialog(otdr::ui::IDOK);
}

void CRealTimeViewDlg::closeEvent(QCloseEvent* event) {
  KillTimer(kTimerId);
  event->ignore();
  OnCancel();
}

}  // namespace kalviro
