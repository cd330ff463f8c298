#include "instrument/ui/InstrumentWait.h"

#include <QApplication>
#include <QEventLoop>
#include <QList>
#include <QPointer>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdint>

#include "otdr/io/clock.h"
#include "otdr/ui/dialogs.h"
#include "portanel.h"

namespace kalviro::instrument_wait {
namespace {

constexpr int kEndWatchMs = 50;  // real milliseconds between looks for the operation's end

std::atomic<bool> g_cancelled{false};
int g_depth = 0;          // user-interface thread only
int64_t g_started = -1;   // nominal ms of the operation's first wait; -1 none under way
QPointer<QProgressDialog> g_dialog;
// Closed dialogs not yet destroyed: one that still owns a window (a prompt shown while it was
// up) is destroyed only after that window is gone, since its children go with it.
QList<QPointer<QProgressDialog>> g_closed;
QPointer<QTimer> g_endWatch;

bool OnUserInterfaceThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

bool OwnsAWindow(const QWidget* dialog) {
  for (const QWidget* child : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (child->isWindow()) return true;
  return false;
}

// Destroys the closed dialogs that own no window; true when none is left.
bool DestroyClosedDialogs() {
  for (qsizetype i = g_closed.size() - 1; i >= 0; --i) {
    QProgressDialog* dialog = g_closed[i].data();
    if (!dialog) {
      g_closed.removeAt(i);
    } else if (!OwnsAWindow(dialog)) {
      g_closed.removeAt(i);
      delete dialog;
    }
  }
  return g_closed.isEmpty();
}

// The operation is over once events are handled outside a wait: forget its cancel and
// close its dialog.
void EndOperation() {
  g_started = -1;
  g_cancelled = false;
  if (g_dialog) {
    g_dialog->hide();
    g_closed.append(g_dialog);
    g_dialog = nullptr;
  }
  if (DestroyClosedDialogs() && g_endWatch) g_endWatch->stop();
}

void WatchForTheEnd() {
  if (!g_endWatch) {
    g_endWatch = new QTimer(QCoreApplication::instance());
    g_endWatch->setInterval(kEndWatchMs);
    QObject::connect(g_endWatch, &QTimer::timeout, [] {
      if (g_depth == 0) EndOperation();
    });
  }
  if (!g_endWatch->isActive()) g_endWatch->start();
}

void ShowDialog() {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  auto* dialog = new QProgressDialog(QString::fromUtf8("Aguardando resposta do instrumento..."),
                                     QString::fromUtf8("Cancelar"), 0, 0,
                                     otdr::ui::PromptParent(QApplication::activeWindow()));
  otdr::ui::MarkTransient(dialog);
  dialog->setWindowTitle(QString::fromUtf8("Instrumento"));
  dialog->setWindowModality(Qt::ApplicationModal);
  dialog->setMinimumDuration(0);
  dialog->setAutoClose(false);
  dialog->setAutoReset(false);
  QObject::connect(dialog, &QProgressDialog::canceled, [] { g_cancelled = true; });
  g_dialog = dialog;
  dialog->show();
}

int32_t Idle(void*) {
  // A worker thread's waits (the device copy) neither handle events nor show anything.
  if (!OnUserInterfaceThread() || g_depth > 0) return g_cancelled ? -1 : 0;
  ++g_depth;
  const int64_t now = otdr::io::nowMs();
  if (g_started < 0) g_started = now;
  WatchForTheEnd();
  if (!g_dialog && !g_cancelled && now - g_started >= kDialogAfterMs) ShowDialog();
  QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  if (g_dialog && g_dialog->wasCanceled()) g_cancelled = true;
  --g_depth;
  return g_cancelled ? -1 : 0;
}

}  // namespace

void Install() {
  OTDRCOMSetIdleProc(Idle, nullptr);
  otdr::io::setIdleFunction([](void* c) { return static_cast<int>(Idle(c)); }, nullptr);
}

bool InWait() { return g_depth > 0; }

QProgressDialog* Dialog() { return g_dialog.data(); }

bool Cancelled() { return g_cancelled; }

}  // namespace kalviro::instrument_wait
