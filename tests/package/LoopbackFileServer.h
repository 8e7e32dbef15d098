#pragma once
// A small HTTP server on 127.0.0.1 for the update tests: it answers each
// path with a fixed reply (feed, packages, redirects, errors) and can stop
// halfway through a body to hold a download open.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QTcpServer>

class QTcpSocket;

namespace varnel::test {

struct LoopbackReply {
  int status = 200;
  QByteArray body;
  QList<QPair<QByteArray, QByteArray>> headers;
  // false: no Content-Length, the body ends when the connection closes.
  bool sendLength = true;
  // >= 0: send only this many bytes of the body, then keep the connection open.
  qsizetype holdAfter = -1;
};

class LoopbackFileServer : public QObject {
  Q_OBJECT
public:
  LoopbackFileServer();
  ~LoopbackFileServer() override;

  bool start();
  // "http://127.0.0.1:PORT" + path
  QString url(const QString &path) const;
  void serve(const QByteArray &path, LoopbackReply reply) { m_replies.insert(path, std::move(reply)); }
  const QList<QByteArray> &requested() const { return m_requested; }

private:
  void answer(QTcpSocket *socket);

  QTcpServer m_server;
  QHash<QByteArray, LoopbackReply> m_replies;
  QList<QByteArray> m_requested;
  QSet<QTcpSocket *> m_open;
};

} // namespace varnel::test
