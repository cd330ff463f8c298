#pragma once
// One running copy per user: the first copy listens on a local socket named after its main
// window class and the user; a later copy hands over its command line (the WM_COPYDATA of
// the first copy's main window) and ends.
//
// Wire format, little-endian: "OKH1", dwData (u32), cbData (u32), then cbData bytes; the
// answer is one byte, the handler's result. A message with cbData 0 only brings the first
// copy forward. A payload larger than kMaxPayload is refused before it is read; the handler
// gets only payloads that hold a terminating NUL.

#include <QObject>
#include <QString>

#include <functional>

#include "otdr/ui/messages.h"

class QLocalServer;

namespace otdr::ui {

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  static constexpr uint32_t kMaxPayload = 65536;

  // The socket's name: key, "-", the user id.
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

  // Bring the window forward (every message).
  std::function<void()> onActivate;
  // The record of a message with data (terminator checked); the answer goes back.
  std::function<bool(const CopyData&)> onCopyData;

 private:
  void Accept();
  QString name_;
  QLocalServer* server_;
};

}  // namespace otdr::ui
