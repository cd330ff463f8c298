#pragma once
// One running copy per desktop session: the first copy listens on a local socket named after
// its main window class, the user and the display, in the user's runtime folder; a later copy
// of the same session hands over its command line (the WM_COPYDATA of the first copy's main
// window) and ends. Another session, or another display, has a copy of its own.
//
// Wire format, little-endian: "OKH1", dwData (u32), cbData (u32), then cbData bytes; the
// answer is one byte, the handler's result. A message with cbData 0 only brings the first
// copy forward. A payload larger than kMaxPayload is refused before it is read; the handler
// gets only payloads that hold a terminating NUL.
//
// The handlers never run inside the socket's own signal: the message is taken off the socket
// first and the handlers run from the event loop afterwards, so a handler may run dialogs and
// the client may go away meanwhile. A handler that answers at once (and leaves slow work to a
// queued call) keeps the waiting copy from waiting.

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

#include "otdr/ui/messages.h"

class QLocalServer;
class QLocalSocket;

namespace otdr::ui {

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  static constexpr uint32_t kMaxPayload = 65536;

  // The socket's path: the folder XDG_RUNTIME_DIR names (the temporary folder when it is not
  // set), then key, the user id and the display (DISPLAY and WAYLAND_DISPLAY).
  static QString ServerName(const QString& key);

  // Later copy: sends the record to the running copy and waits for its answer. -1 when no
  // copy runs, else the answer (0 also when the running copy did not answer in time).
  static int HandOver(const QString& key, uint32_t dwData, const QByteArray& data,
                      int timeoutMs = 30000);

  explicit SingleInstance(const QString& key, QObject* parent = nullptr);
  ~SingleInstance() override;
  // First copy: starts listening; false when another copy already listens or the socket
  // cannot be made. A socket file left by a copy that died is replaced.
  bool Listen();

  // Start-up: hands the record to the copy that runs, or starts listening when none does.
  // Copies that start at the same moment take turns through a lock file beside the socket,
  // so one of them listens and the others hand over. kListening: this copy is the first;
  // kHandedOver: a copy runs and has the record (answered is its answer); kFailed: no copy
  // answers and this one cannot listen either.
  enum class Start { kListening, kHandedOver, kFailed };
  Start HandOverOrListen(uint32_t dwData, const QByteArray& data, bool* answered = nullptr);

  // Bring the window forward (every message).
  std::function<void()> onActivate;
  // The record of a message with data (terminator checked); the answer goes back.
  std::function<bool(const CopyData&)> onCopyData;

 private:
  void Accept();
  void Deliver(QPointer<QLocalSocket> socket, uint32_t dwData, const QByteArray& data);
  QString key_;
  QString name_;
  QLocalServer* server_;
};

}  // namespace otdr::ui
