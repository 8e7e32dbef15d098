#include "platform/SingleInstance.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

#include <unistd.h>

namespace varnel {

namespace {

const QByteArray activateMessage = "activate\n";
// Start-up waits at most this long for a program that is already running.
constexpr int answerTimeoutMs = 2000;

} // namespace

SingleInstance::SingleInstance(QString socketName, QObject *parent)
    : QObject(parent), m_socketName(std::move(socketName)) {
  connect(&m_server, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        if (!socket->canReadLine())
          return;
        const QByteArray line = socket->readLine(64);
        socket->disconnectFromServer();
        if (line == activateMessage)
          emit activationRequested();
      });
    }
  });
}

QString SingleInstance::defaultSocketName() {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QDir(runtime).exists())
    return QDir(runtime).filePath(QStringLiteral("app.varnel.Varnel.instance"));
  return QStringLiteral("app.varnel.Varnel-%1.instance").arg(getuid());
}

bool SingleInstance::askRunningInstance() {
  QLocalSocket socket;
  socket.connectToServer(m_socketName);
  if (!socket.waitForConnected(answerTimeoutMs))
    return false;
  socket.write(activateMessage);
  const bool written = socket.waitForBytesWritten(answerTimeoutMs);
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState)
    socket.waitForDisconnected(answerTimeoutMs);
  return written;
}

bool SingleInstance::claim() {
  if (m_server.isListening())
    return true;
  if (askRunningInstance())
    return false;
  // Nobody answered: whatever is at the name was left by a crash.
  QLocalServer::removeServer(m_socketName);
  m_server.setSocketOptions(QLocalServer::UserAccessOption);
  if (m_server.listen(m_socketName))
    return true;
  // Another start may have won the race meanwhile; if not, run anyway:
  // a second window is better than no program at all.
  return !askRunningInstance();
}

} // namespace varnel
