#include "demotiles/DemoTileServer.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpSocket>

#include <cmath>
#include <utility>

namespace varnel::map {

DemoTileServer::DemoTileServer(Style style, QObject *parent) : QObject(parent), m_style(style) {
  connect(&m_server, &QTcpServer::newConnection, this, [this] {
    // One newConnection signal can stand for several queued sockets, so the loop drains all of
    // them.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
      m_open.insert(socket);
      // The head may arrive over several readyRead signals, so serve() can run more than once per
      // socket.
      connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
      connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        m_open.remove(socket);
        // deleteLater rather than delete, because this runs inside the socket's own signal.
        socket->deleteLater();
      });
    }
  });
}

DemoTileServer::~DemoTileServer() {
  // The sockets are children of m_server, which goes after the members
  // their handlers use: close them while those are still there.
  m_server.close();
  // Disconnecting from this first keeps a disconnected signal raised while the socket is deleted
  // from reaching the lambdas that touch m_open.
  for (QTcpSocket *socket : std::exchange(m_open, {})) {
    socket->disconnect(this);
    delete socket;
  }
}

// Port 0 lets the system choose a free port; serverPort() reports it afterwards.
bool DemoTileServer::start() { return m_server.listen(QHostAddress::LocalHost, 0); }

QString DemoTileServer::urlTemplate() const {
  return QStringLiteral("http://127.0.0.1:%1/{z}/{x}/{y}.png").arg(m_server.serverPort());
}

QSet<TileKey> DemoTileServer::openTiles() const {
  QSet<TileKey> keys;
  for (QTcpSocket *socket : m_open) {
    // Only sockets whose request line matched carry a three-element "tile" list; the others are
    // skipped.
    const QList<int> k = socket->property("tile").value<QList<int>>();
    if (k.size() == 3)
      keys.insert({k[0], k[1], k[2]});
  }
  return keys;
}

void DemoTileServer::serve(QTcpSocket *socket) {
  // One request per connection: read the head, answer, close.
  if (socket->property("answered").toBool())
    return;
  QByteArray head = socket->property("head").toByteArray() + socket->readAll();
  socket->setProperty("head", head);
  // Without the blank line the head is incomplete; the bytes stay buffered for the next readyRead.
  const qsizetype end = head.indexOf("\r\n\r\n");
  if (end < 0)
    return;
  // Set before answering, so later bytes on a held socket return early and that socket is never
  // answered.
  socket->setProperty("answered", true);

  static const QRegularExpression line(QStringLiteral(R"(^GET /(\d+)/(\d+)/(\d+)\.png HTTP/1\.[01]\r\n)"));
  // end + 2 keeps the request line's own CRLF, which the pattern requires; "GET /3/4/2.png
  // HTTP/1.1" gives z 3, x 4, y 2.
  const QRegularExpressionMatch m = line.match(QString::fromLatin1(head.left(end + 2)));
  for (const QByteArray &header : head.left(end).split('\n'))
    if (header.toLower().startsWith("user-agent:"))
      m_lastUserAgent = header.mid(11).trimmed();

  QByteArray status = "404 Not Found";
  QByteArray body;
  if (m.hasMatch()) {
    const TileKey key{m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()};
    m_requested.push_back(key);
    socket->setProperty("tile", QVariant::fromValue(QList<int>{key.z, key.x, key.y}));
    Q_EMIT tileRequested(key);
    // No reply and no disconnect: the socket stays open, and openTiles() lists it.
    if (m_holding)
      return;
    // With no refusal function set, every matched tile is served.
    if (!m_refused || !m_refused(key)) {
      status = "200 OK";
      body = renderTile(key, m_style);
    }
  }
  QByteArray reply = "HTTP/1.1 " + status + "\r\nConnection: close\r\nCache-Control: no-store\r\n";
  // A 404 has an empty body and is labelled text/plain with length 0.
  reply += body.isEmpty() ? QByteArray("Content-Type: text/plain\r\n") : QByteArray("Content-Type: image/png\r\n");
  reply += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
  socket->write(reply);
  socket->disconnectFromHost();
}

QByteArray DemoTileServer::renderTile(const TileKey &key, Style style) {
  QImage image(kTileSize, kTileSize, QImage::Format_RGB32);
  if (style == Style::Solid) {
    image.fill(solidColor());
  } else {
    image.fill(QColor(0xf2, 0xef, 0xe9));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Streets on a world-wide grid, so they run on across tile edges.
    const double step = 64;
    // Street columns repeat every 192 world pixels and rows every 128; for non-negative tile
    // coordinates ox and oy are zero or negative, so the grid starts at or before the tile's edge.
    const double ox = -std::fmod(key.x * double(kTileSize), step * 3);
    const double oy = -std::fmod(key.y * double(kTileSize), step * 2);
    // Blocks between the streets, some of them parks; chosen per block of
    // the world, so a park spanning two tiles is one park.
    for (double y = oy; y < kTileSize; y += step * 2)
      for (double x = ox; x < kTileSize; x += step * 3) {
        // The block's index in the world grid, so both tiles sharing a block compute the same
        // index; lround absorbs rounding error.
        const auto bx = static_cast<int>(std::lround((key.x * double(kTileSize) + x) / (step * 3)));
        const auto by = static_cast<int>(std::lround((key.y * double(kTileSize) + y) / (step * 2)));
        // The seed comes only from zoom and block, so a block gets the same outcome on every tile
        // and every run; about one block in five becomes a park.
        QRandomGenerator rng(static_cast<quint32>(qHashMulti(0, key.z, bx, by)));
        if (rng.bounded(5) == 0)
          p.fillRect(QRectF(x + 8, y + 8, step * 3 - 16, step * 2 - 16), QColor(0xc8, 0xe6, 0xb4));
        else
          p.fillRect(QRectF(x + 10, y + 10, step * 3 - 20, step * 2 - 20), QColor(0xe0, 0xda, 0xd2));
      }
    // Wide grey lines first, then narrower white ones over them, so each street gets a border.
    for (const QColor &c : {QColor(0xcf, 0xc8, 0xbd), QColor(Qt::white)}) {
      p.setPen(QPen(c, c == Qt::white ? 5 : 8));
      // The + 1 also draws a line that falls exactly on the right or bottom edge.
      for (double x = ox; x < kTileSize + 1; x += step * 3)
        p.drawLine(QPointF(x, 0), QPointF(x, kTileSize));
      for (double y = oy; y < kTileSize + 1; y += step * 2)
        p.drawLine(QPointF(0, y), QPointF(kTileSize, y));
    }
  }
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return png;
}

} // namespace varnel::map
