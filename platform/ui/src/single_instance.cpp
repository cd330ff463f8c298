#include "otdr/ui/single_instance.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QVariant>
#include <QTimer>
#include <QtEndian>

#include <unistd.h>

#include <cstring>

namespace otdr::ui {
namespace {
constexpr char kMagic[4] = {'O', 'K', 'H', '1'};
constexpr int kHeader = 12;
constexpr int kReadDeadlineMs = 5000;
// Longest socket path that fits sockaddr_un with room to spare.
constexpr int kMaxSocketPath = 100;
// A copy that holds the start-up lock longer than this has hung; starting is better than never.
constexpr int kStartLockWaitMs = 15000;

// An environment value as a file-name part: ASCII letters, digits, '.' and '-' kept.
QString NamePart(const char* variable) {
  QString part;
  for (QChar c : qEnvironmentVariable(variable)) {
    const ushort u = c.unicode();
    const bool plain = (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') ||
                       u == '.' || u == '-';
    part += plain ? c : QChar('_');
  }
  return part;
}
}  // namespace

QString SingleInstance::ServerName(const QString& key) {
  // The display tells two sessions of one user apart; the runtime folder is the user's own.
  QString name = key + "-" + QString::number(static_cast<qulonglong>(::getuid())) + "-" +
                 NamePart("DISPLAY");
  const QString wayland = NamePart("WAYLAND_DISPLAY");
  if (!wayland.isEmpty()) name += "-" + wayland;
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) {
    const QString path = QDir(runtime).filePath(name);
    if (path.toLocal8Bit().size() <= kMaxSocketPath) return path;
  }
  return QDir(QDir::tempPath()).filePath(name);
}

int SingleInstance::HandOver(const QString& key, uint32_t dwData, const QByteArray& data,
                             int timeoutMs) {
  QLocalSocket socket;
  socket.connectToServer(ServerName(key));
  if (!socket.waitForConnected(1000)) return -1;
  if (static_cast<uint64_t>(data.size()) > kMaxPayload) return 0;
  QByteArray message(kMagic, 4);
  char word[4];
  qToLittleEndian<uint32_t>(dwData, word);
  message.append(word, 4);
  qToLittleEndian<uint32_t>(static_cast<uint32_t>(data.size()), word);
  message.append(word, 4);
  message.append(data);
  socket.write(message);
  if (!socket.waitForBytesWritten(timeoutMs)) return 0;
  while (socket.bytesAvailable() < 1)
    if (!socket.waitForReadyRead(timeoutMs)) return 0;
  char answer = 0;
  socket.read(&answer, 1);
  return answer ? 1 : 0;
}

SingleInstance::SingleInstance(const QString& key, QObject* parent)
    : QObject(parent), key_(key), name_(ServerName(key)), server_(new QLocalServer(this)) {
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  server_->setMaxPendingConnections(8);
  connect(server_, &QLocalServer::newConnection, this, &SingleInstance::Accept);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::Listen() {
  // Asked first: listening would silently take the name over from a live copy.
  QLocalSocket probe;
  probe.connectToServer(name_);
  if (probe.waitForConnected(500)) return false;
  // Nobody answers: a socket file left by a copy that died goes.
  QLocalServer::removeServer(name_);
  return server_->listen(name_);
}

SingleInstance::Start SingleInstance::HandOverOrListen(uint32_t dwData, const QByteArray& data,
                                                       bool* answered) {
  // Without the turn two copies could both find nobody and both listen, the later one taking
  // the socket from the earlier.
  QLockFile turn(name_ + ".lock");
  turn.tryLock(kStartLockWaitMs);
  const int answer = HandOver(key_, dwData, data);
  if (answer >= 0) {
    if (answered) *answered = answer == 1;
    return Start::kHandedOver;
  }
  return Listen() ? Start::kListening : Start::kFailed;
}

void SingleInstance::Accept() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // A client that does not complete its message in time is dropped.
    QTimer::singleShot(kReadDeadlineMs, socket, [socket] {
      if (!socket->property("done").toBool()) socket->abort();
    });
    QPointer<SingleInstance> self(this);
    connect(socket, &QLocalSocket::readyRead, socket, [self, socket] {
      if (!self || socket->property("done").toBool()) return;
      if (socket->bytesAvailable() < kHeader) return;
      QByteArray head = socket->peek(kHeader);
      if (std::memcmp(head.constData(), kMagic, 4) != 0) {
        socket->abort();
        return;
      }
      uint32_t dwData = qFromLittleEndian<uint32_t>(head.constData() + 4);
      uint32_t cbData = qFromLittleEndian<uint32_t>(head.constData() + 8);
      if (cbData > kMaxPayload) {
        socket->abort();
        return;
      }
      if (socket->bytesAvailable() < kHeader + static_cast<qint64>(cbData)) return;
      socket->read(kHeader);
      QByteArray data = socket->read(cbData);
      socket->setProperty("done", true);
      // A handler's dialog runs a nested event loop, in which the client may go and its socket
      // be deleted: never inside the socket's own signal.
      QPointer<QLocalSocket> alive(socket);
      QMetaObject::invokeMethod(
          self, [self, alive, dwData, data] { if (self) self->Deliver(alive, dwData, data); },
          Qt::QueuedConnection);
    });
  }
}

void SingleInstance::Deliver(QPointer<QLocalSocket> socket, uint32_t dwData, const QByteArray& data) {
  QPointer<SingleInstance> self(this);
  if (onActivate) onActivate();
  bool answer = false;
  if (self && !data.isEmpty() && data.indexOf('\0') >= 0 && onCopyData) {
    CopyData cd{dwData, static_cast<uint32_t>(data.size()), data.constData()};
    answer = onCopyData(cd);
  }
  if (socket && socket->state() == QLocalSocket::ConnectedState) {
    char byte = answer ? 1 : 0;
    socket->write(&byte, 1);
    socket->flush();
    socket->disconnectFromServer();
  }
}

}  // namespace otdr::ui
