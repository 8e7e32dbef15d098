#include "LoopbackFileServer.h"

#include <QTcpSocket>

#include <utility>

namespace varnel::test {

LoopbackFileServer::LoopbackFileServer() {
  connect(&m_server, &QTcpServer::newConnection, this, [this] {
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
      m_open.insert(socket);
      connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
      connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        m_open.remove(socket);
        socket->deleteLater();
      });
    }
  });
}

LoopbackFileServer::~LoopbackFileServer() {
  m_server.close();
  // `std::exchange` empties `m_open` before the loop. Disconnecting from `this` first keeps the
  // disconnected handler from touching a socket that is being deleted.
  for (QTcpSocket *socket : std::exchange(m_open, {})) {
    socket->disconnect(this);
    delete socket;
  }
}

// Port 0 lets the system pick a free port. `url()` is only meaningful after this returns true.
bool LoopbackFileServer::start() { return m_server.listen(QHostAddress::LocalHost, 0); }

QString LoopbackFileServer::url(const QString &path) const {
  return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
}

void LoopbackFileServer::answer(QTcpSocket *socket) {
  // One request per connection: read the head, answer, close.
  if (socket->property("answered").toBool())
    return;
  // A head can arrive in several readyRead calls, so each call appends to the part kept so far.
  const QByteArray head = socket->property("head").toByteArray() + socket->readAll();
  socket->setProperty("head", head);
  if (!head.contains("\r\n\r\n"))
    return;
  socket->setProperty("answered", true);
  const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
  const QByteArray path = requestLine.value(1);
  m_requested << path;

  // A path with no registered reply gets a 404 with a Content-Length.
  const LoopbackReply reply = m_replies.value(path, LoopbackReply{404, "not found", {}, true, -1});
  QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " Reply\r\nConnection: close\r\n";
  for (const auto &[name, value] : reply.headers)
    out += name + ": " + value + "\r\n";
  if (reply.sendLength)
    out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
  out += "\r\n";
  if (reply.holdAfter >= 0) {
    socket->write(out + reply.body.left(reply.holdAfter));
    return;
  }
  socket->write(out + reply.body);
  socket->disconnectFromHost();
}

} // namespace varnel::test
