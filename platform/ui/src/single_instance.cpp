#include "otdr/ui/single_instance.h"

#include <QLocalServer>
#include <QLocalSocket>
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
}  // namespace

QString SingleInstance::ServerName(const QString& key) {
  return key + "-" + QString::number(static_cast<qulonglong>(::getuid()));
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
    : QObject(parent), name_(ServerName(key)), server_(new QLocalServer(this)) {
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

      // The handlers may run dialogs: the socket can go meanwhile.
      QPointer<QLocalSocket> alive(socket);
      if (self->onActivate) self->onActivate();
      bool answer = false;
      if (self && cbData > 0 && data.indexOf('\0') >= 0 && self->onCopyData) {
        CopyData cd{dwData, cbData, data.constData()};
        answer = self->onCopyData(cd);
      }
      if (alive && alive->state() == QLocalSocket::ConnectedState) {
        char byte = answer ? 1 : 0;
        alive->write(&byte, 1);
        alive->flush();
        alive->disconnectFromServer();
      }
    });
  }
}

}  // namespace otdr::ui
