/*
 * Runs a loopback HTTP/1.1 proxy whose connections are tracked as shared Client records. accept
 * registers each socket, and readFrom parses one request at a time from that client's buffer,
 * marks it busy and calls handle. handle asks match for the first rule that applies, then aborts,
 * holds, sends a canned reply, or calls forward, which sends the request upstream on a socket of
 * its own and passes the parsed reply to answer to be altered. send writes the reply, and finish
 * clears busy and re-runs readFrom for any buffered request. Signal lambdas hold weak_ptrs, so a
 * client already dropped from m_clients is skipped.
 */
#include "support/FaultProxy.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <optional>
#include <utility>

namespace varnel::test {

// Per-connection state; QPointer makes socket null once the QTcpSocket is deleted, and every
// handler checks it before use. buffer holds received bytes not yet consumed as a request, which
// may include the start of a pipelined next one.
struct FaultProxy::Client {
  QPointer<QTcpSocket> socket;
  QByteArray buffer;
  bool busy = false; // a request of this connection is being answered (or held)
};

namespace {

using Headers = QList<QPair<QByteArray, QByteArray>>;

// Returns the first header whose name matches case-insensitively. An absent header gives an empty
// array, which callers treat as missing: its toLongLong() is 0.
QByteArray headerValue(const Headers &headers, const QByteArray &name) {
  for (const auto &[key, value] : headers)
    if (key.compare(name, Qt::CaseInsensitive) == 0)
      return value;
  return {};
}

void removeHeader(Headers &headers, const QByteArray &name) {
  // Drops every entry with that name, so duplicates all go.
  headers.removeIf([&](const auto &entry) { return entry.first.compare(name, Qt::CaseInsensitive) == 0; });
}

// Splits "Name: value" lines; false when a line is not one.
bool parseHeaderLines(const QList<QByteArray> &lines, Headers &headers) {
  for (const QByteArray &line : lines) {
    const qsizetype colon = line.indexOf(':');
    // colon <= 0 rejects both a line with no colon (-1) and one whose name would be empty (":x").
    if (colon <= 0)
      return false;
    headers.append(qMakePair(line.left(colon).trimmed(), line.mid(colon + 1).trimmed()));
  }
  return true;
}

// The body of a chunked message once its last chunk is in, or nothing.
std::optional<QByteArray> dechunk(const QByteArray &data) {
  // Example: "5\r\nhello\r\n0\r\n\r\n" reads size 5 and needs 5+2 bytes past the size line, so
  // body becomes "hello"; size 0 then returns it. Anything after the zero chunk is not examined.
  QByteArray body;
  qsizetype at = 0;
  for (;;) {
    const qsizetype lineEnd = data.indexOf("\r\n", at);
    if (lineEnd < 0)
      return std::nullopt;
    bool ok = false;
    // Chunk extensions after ';' are dropped before the hex parse; a size line that is not hex
    // also yields nullopt.
    const qsizetype size = data.mid(at, lineEnd - at).split(';').first().trimmed().toLongLong(&ok, 16);
    if (!ok)
      return std::nullopt;
    at = lineEnd + 2;
    if (size == 0)
      return body;
    // The +2 is the CRLF that follows each chunk's data; if it is not there yet, more bytes are
    // due.
    if (data.size() < at + size + 2)
      return std::nullopt;
    body += data.mid(at, size);
    at += size + 2;
  }
}

QByteArray jsonOf(const QJsonValue &value) {
  // Arrays and objects serialise compactly; any other value becomes the text null.
  if (value.isArray())
    return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
  if (value.isObject())
    return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
  return "null";
}

// Only top-level string members become 42; nested objects and arrays are left as they are. The
// record is taken by value, so the caller's copy is unchanged.
QJsonObject numbersForTexts(QJsonObject record) {
  for (auto it = record.begin(); it != record.end(); ++it)
    if (it->isString())
      *it = 42;
  return record;
}

} // namespace

FaultProxy::FaultProxy(QString upstreamUrl, QObject *parent) : QObject(parent) {
  const QUrl url(upstreamUrl);
  m_upstreamHost = url.host();
  m_upstreamPort = static_cast<quint16>(url.port(80));
}

FaultProxy::~FaultProxy() {
  // Aborting emits disconnected() at once; nothing may touch the list then.
  const QList<std::shared_ptr<Client>> clients = std::exchange(m_clients, {});
  for (const auto &client : clients) {
    if (client->socket) {
      // Dropping the proxy's connections first means the disconnected() that abort() emits runs no
      // handler.
      client->socket->disconnect(this);
      client->socket->abort();
    }
  }
}

bool FaultProxy::start() {
  m_server = new QTcpServer(this);
  connect(m_server, &QTcpServer::newConnection, this, &FaultProxy::accept);
  // Port 0 lets the system pick a free port; url() reads it back from the server.
  return m_server->listen(QHostAddress::LocalHost, 0);
}

QString FaultProxy::url() const {
  // Before start() there is no server, so the port reads 0.
  return QStringLiteral("http://127.0.0.1:%1").arg(m_server ? m_server->serverPort() : 0);
}

// The pattern is compiled once here, and Q_ASSERT catches an invalid one only in debug builds. Ids
// start at 1 and are never reused, so an unknown id makes hits() and faulted() return 0.
int FaultProxy::add(const Rule &rule) {
  auto state = std::make_shared<RuleState>();
  state->rule = rule;
  state->pattern = QRegularExpression(rule.target);
  Q_ASSERT(state->pattern.isValid());
  const int id = m_nextId++;
  m_rules.append(state);
  m_byId.insert(id, state);
  return id;
}

int FaultProxy::hits(int rule) const {
  const auto found = m_byId.find(rule);
  return found == m_byId.end() ? 0 : (*found)->hits;
}

int FaultProxy::faulted(int rule) const {
  const auto found = m_byId.find(rule);
  return found == m_byId.end() ? 0 : (*found)->faulted;
}

// Scans every recorded request, including those no rule matched. An empty method matches any
// method.
int FaultProxy::seen(const QByteArray &method, const QString &target) const {
  const QRegularExpression pattern(target);
  int count = 0;
  for (const auto &[m, t] : m_seen)
    if ((method.isEmpty() || m == method) && pattern.match(QString::fromUtf8(t)).hasMatch())
      ++count;
  return count;
}

// m_byId keeps each RuleState alive, so hold's timers see active == false rather than an expired
// pointer and close their connections. It also keeps the counts readable.
void FaultProxy::clear() {
  for (const auto &rule : m_rules)
    rule->active = false;
  m_rules.clear();
}

void FaultProxy::accept() {
  // Loops because one newConnection signal can stand for several pending sockets.
  while (QTcpSocket *socket = m_server->nextPendingConnection()) {
    auto client = std::make_shared<Client>();
    client->socket = socket;
    m_clients.append(client);
    // Weak captures keep the lambdas from holding the Client alive; once it leaves m_clients, late
    // signals do nothing.
    const std::weak_ptr<Client> weak = client;
    connect(socket, &QTcpSocket::readyRead, this, [this, weak] {
      if (auto c = weak.lock())
        readFrom(c);
    });
    connect(socket, &QTcpSocket::disconnected, this, [this, weak] {
      if (auto c = weak.lock()) {
        // deleteLater because this runs inside the socket's own signal.
        if (c->socket)
          c->socket->deleteLater();
        m_clients.removeAll(c);
      }
    });
  }
}

void FaultProxy::readFrom(const std::shared_ptr<Client> &client) {
  if (!client->socket)
    return;
  client->buffer += client->socket->readAll();
  // One request at a time per connection; the next waits for the answer.
  if (client->busy)
    return;
  const qsizetype headEnd = client->buffer.indexOf("\r\n\r\n");
  if (headEnd < 0)
    return;
  // Splitting on '\n' and trimming also removes each '\r'.
  QList<QByteArray> lines = client->buffer.left(headEnd).split('\n');
  for (QByteArray &line : lines)
    line = line.trimmed();
  const QList<QByteArray> requestLine = lines.takeFirst().split(' ');
  Request request;
  // The request line must have exactly method, target and version; it or any malformed header line
  // aborts the connection.
  if (requestLine.size() != 3 || !parseHeaderLines(lines, request.headers)) {
    client->socket->abort();
    return;
  }
  request.method = requestLine.at(0);
  request.target = requestLine.at(1);
  // A missing Content-Length reads as 0, so the request is taken as having no body.
  const qsizetype length = headerValue(request.headers, "Content-Length").toLongLong();
  // Example: head ending at 100 with Content-Length 10 needs 114 buffered bytes (100 + 4 + 10).
  if (client->buffer.size() < headEnd + 4 + length)
    return;
  request.body = client->buffer.mid(headEnd + 4, length);
  // Removes only this request, leaving any pipelined next one in the buffer.
  client->buffer.remove(0, headEnd + 4 + length);
  client->busy = true;
  handle(client, request);
}

std::shared_ptr<FaultProxy::RuleState> FaultProxy::match(const Request &request) {
  // Every request is recorded for seen(), whether or not a rule matches.
  m_seen.append(qMakePair(request.method, request.target));
  const QString target = QString::fromUtf8(request.target);
  for (const auto &rule : m_rules) {
    if (!rule->rule.method.isEmpty() && rule->rule.method != request.method)
      continue;
    if (!rule->pattern.match(target).hasMatch())
      continue;
    // A rule that matches but does not apply still counts a hit, and later rules are then tried.
    ++rule->hits;
    bool applies = true;
    // onlyMatch wins when both are set. With onlyMatch 2, hits 1 and 3 pass and hit 2 is faulted.
    // With nextMatches 3, the first three matches are faulted and later ones pass. With neither
    // set, every match is faulted.
    if (rule->rule.onlyMatch > 0)
      applies = rule->hits == rule->rule.onlyMatch;
    else if (rule->rule.nextMatches > 0)
      applies = rule->faulted < rule->rule.nextMatches;
    if (!applies)
      continue;
    ++rule->faulted;
    return rule;
  }
  return nullptr;
}

void FaultProxy::handle(const std::shared_ptr<Client> &client, const Request &request) {
  const std::shared_ptr<RuleState> rule = match(request);
  if (!rule) {
    forward(client, request, nullptr);
    return;
  }
  switch (rule->rule.fault) {
  case Fault::Refuse:
    // The connection ends with no reply; busy is never cleared.
    client->socket->abort();
    return;
  case Fault::Stall:
  case Fault::StallThenDrop:
    // With forwardFirst, upstream carries out the request and answer() then withholds its reply.
    if (rule->rule.forwardFirst)
      forward(client, request, rule);
    else
      hold(client, rule);
    return;
  case Fault::Html500:
    // Canned replies go through send(), which adds Content-Length and keep-alive.
    send(client, {"HTTP/1.1 500 Internal Server Error",
                  {{"Content-Type", "text/html"}},
                  "<html>\r\n<head><title>500 Internal Server Error</title></head>\r\n<body>\r\n"
                  "<center><h1>500 Internal Server Error</h1></center>\r\n<hr><center>nginx</center>\r\n"
                  "</body>\r\n</html>\r\n"});
    return;
  case Fault::JwtExpired:
    send(client, {"HTTP/1.1 401 Unauthorized",
                  {{"Content-Type", "application/json; charset=utf-8"},
                   {"WWW-Authenticate", "Bearer error=\"invalid_token\", error_description=\"JWT expired\""}},
                  R"({"code":"PGRST301","details":null,"hint":null,"message":"JWT expired"})"});
    return;
  case Fault::TooManyRequests:
    send(client, {"HTTP/1.1 429 Too Many Requests",
                  {{"Content-Type", "application/json"}, {"Retry-After", "1"}},
                  R"({"code":429,"error_code":"over_request_rate_limit","msg":"Request rate limit reached"})"});
    return;
  case Fault::ResetMidReply:
  case Fault::TruncateHonest:
  case Fault::TruncateEarly:
  case Fault::NumberForText:
  case Fault::NullForList:
    forward(client, request, rule);
    return;
  }
}

void FaultProxy::forward(const std::shared_ptr<Client> &client, const Request &request,
                         const std::shared_ptr<RuleState> &rule) {
  // Upstream on a connection of its own that the server closes after the
  // reply, with no compression so the body can be rewritten.
  QByteArray head = request.method + ' ' + request.target + " HTTP/1.1\r\n";
  Headers headers = request.headers;
  // Hop-by-hop headers and Accept-Encoding are removed so upstream answers uncompressed and
  // closes; Host and the rest pass unchanged.
  for (const char *name : {"Connection", "Keep-Alive", "Accept-Encoding", "Proxy-Connection"})
    removeHeader(headers, name);
  headers.append(qMakePair(QByteArray("Connection"), QByteArray("close")));
  for (const auto &[name, value] : headers)
    head += name + ": " + value + "\r\n";
  const QByteArray wire = head + "\r\n" + request.body;

  auto *upstream = new QTcpSocket(this);
  // Shared because several signal lambdas use them after this call returns.
  auto received = std::make_shared<QByteArray>();
  auto done = std::make_shared<bool>(false);
  const std::weak_ptr<Client> weak = client;
  // Reads the reply when it is whole (or the server closed); nothing when
  // more is due.
  auto complete = [received](bool closed) -> std::optional<Reply> {
    // A reply is whole when a chunked body has its last chunk, or when Content-Length bytes have
    // arrived; without either, only a closed connection ends it, and everything received becomes
    // the body.
    const qsizetype headEnd = received->indexOf("\r\n\r\n");
    if (headEnd < 0)
      return std::nullopt;
    QList<QByteArray> lines = received->left(headEnd).split('\n');
    for (QByteArray &line : lines)
      line = line.trimmed();
    Reply reply;
    reply.statusLine = lines.takeFirst();
    if (!parseHeaderLines(lines, reply.headers))
      return std::nullopt;
    const QByteArray rest = received->mid(headEnd + 4);
    if (headerValue(reply.headers, "Transfer-Encoding").toLower().contains("chunked")) {
      std::optional<QByteArray> body = dechunk(rest);
      if (!body)
        return std::nullopt;
      reply.body = *body;
    } else if (const QByteArray length = headerValue(reply.headers, "Content-Length"); !length.isEmpty()) {
      if (rest.size() < length.toLongLong())
        return std::nullopt;
      reply.body = rest.left(length.toLongLong());
    } else if (closed) {
      reply.body = rest;
    } else {
      return std::nullopt;
    }
    // Framing headers are removed because send() and the fault writers write their own
    // Content-Length.
    removeHeader(reply.headers, "Transfer-Encoding");
    removeHeader(reply.headers, "Content-Length");
    removeHeader(reply.headers, "Connection");
    return reply;
  };
  auto deliver = [this, weak, rule, upstream, done](std::optional<Reply> reply) {
    // disconnected and errorOccurred can both fire for one close, and readyRead may already have
    // delivered, so only the first call acts.
    if (*done)
      return;
    *done = true;
    // Stops further upstream signals; deleteLater because this runs inside one of them.
    upstream->disconnect(this);
    upstream->deleteLater();
    auto client = weak.lock();
    // If the client is gone, the reply is dropped.
    if (!client || !client->socket)
      return;
    if (!reply)
      reply = Reply{"HTTP/1.1 502 Bad Gateway", {{"Content-Type", "text/plain"}}, "upstream failed"};
    answer(client, std::move(*reply), rule);
  };
  // The request is written only once connected; the lambda keeps its own copy of wire.
  connect(upstream, &QTcpSocket::connected, this, [upstream, wire] { upstream->write(wire); });
  connect(upstream, &QTcpSocket::readyRead, this, [upstream, received, complete, deliver] {
    *received += upstream->readAll();
    if (std::optional<Reply> reply = complete(false))
      deliver(std::move(reply));
  });
  connect(upstream, &QTcpSocket::disconnected, this, [upstream, received, complete, deliver] {
    *received += upstream->readAll();
    deliver(complete(true));
  });
  connect(upstream, &QTcpSocket::errorOccurred, this, [upstream, received, complete, deliver](auto) {
    *received += upstream->readAll();
    deliver(complete(true));
  });
  upstream->connectToHost(m_upstreamHost, m_upstreamPort);
}

void FaultProxy::answer(const std::shared_ptr<Client> &client, Reply reply, const std::shared_ptr<RuleState> &rule) {
  // Without a rule, the upstream reply passes through unchanged apart from its framing.
  if (!rule) {
    send(client, reply);
    return;
  }
  switch (rule->rule.fault) {
  case Fault::Stall:
  case Fault::StallThenDrop:
    // Applied upstream; the reply is withheld.
    hold(client, rule);
    return;
  case Fault::ResetMidReply: {
    // Example: a 10-byte body is announced as Content-Length 10, but only 5 bytes are sent. flush
    // pushes the bytes out before abort() discards anything still buffered.
    QByteArray wire = reply.statusLine + "\r\n";
    for (const auto &[name, value] : reply.headers)
      wire += name + ": " + value + "\r\n";
    wire += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n";
    // Half of the body; a reply without one is cut inside its head.
    wire = reply.body.isEmpty() ? wire.left(wire.size() / 2) : wire + reply.body.left(reply.body.size() / 2);
    client->socket->write(wire);
    client->socket->flush();
    client->socket->abort();
    return;
  }
  case Fault::TruncateHonest:
    // send() computes Content-Length from the halved body, so the framing stays consistent and the
    // connection stays open.
    reply.body = reply.body.left(reply.body.size() / 2);
    send(client, reply);
    return;
  // Example: Content-Length 10 with 5 bytes sent. disconnectFromHost, unlike abort, sends the
  // written bytes before closing.
  case Fault::TruncateEarly: {
    QByteArray wire = reply.statusLine + "\r\n";
    for (const auto &[name, value] : reply.headers)
      wire += name + ": " + value + "\r\n";
    wire += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n";
    wire += reply.body.left(reply.body.size() / 2);
    client->socket->write(wire);
    client->socket->disconnectFromHost();
    return;
  }
  case Fault::NumberForText: {
    // In an array, only object rows are rewritten and other rows are kept. A top-level object is
    // rewritten. A body that is not JSON passes unchanged.
    const QJsonDocument document = QJsonDocument::fromJson(reply.body);
    if (document.isArray()) {
      QJsonArray rows;
      for (const QJsonValue &row : document.array()) {
        const QJsonValue rewritten = row.isObject() ? QJsonValue(numbersForTexts(row.toObject())) : row;
        rows.append(rewritten);
      }
      reply.body = jsonOf(rows);
    } else if (document.isObject()) {
      reply.body = jsonOf(numbersForTexts(document.object()));
    }
    send(client, reply);
    return;
  }
  case Fault::NullForList:
    // Only an array body becomes null; the headers, including the content type, are kept.
    if (QJsonDocument::fromJson(reply.body).isArray())
      reply.body = "null";
    send(client, reply);
    return;
  default:
    send(client, reply);
    return;
  }
}

void FaultProxy::send(const std::shared_ptr<Client> &client, const Reply &reply) {
  // The socket may have been deleted while the upstream call was pending.
  if (!client->socket)
    return;
  QByteArray wire = reply.statusLine + "\r\n";
  for (const auto &[name, value] : reply.headers)
    wire += name + ": " + value + "\r\n";
  // Framing always uses Content-Length and keep-alive, whatever upstream sent.
  wire += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
  wire += "Connection: keep-alive\r\n\r\n";
  wire += reply.body;
  client->socket->write(wire);
  finish(client);
}

void FaultProxy::hold(const std::shared_ptr<Client> &client, const std::shared_ptr<RuleState> &rule) {
  // Held until the drop (StallThenDrop) or until clear(); either way the
  // connection ends without an answer.
  const std::weak_ptr<Client> weak = client;
  const std::weak_ptr<RuleState> weakRule = rule;
  // The timer is parented to the socket, so it goes when the socket is deleted. The connection
  // stays busy, so any later request on it is never read.
  auto *poll = new QTimer(client->socket);
  const auto started = std::chrono::steady_clock::now();
  poll->setInterval(20);
  // Every 20 ms the timer closes the connection once the rule is cleared or, for StallThenDrop,
  // once `after` has passed. With the default 1000 ms, the drop comes on the first tick at or
  // after one second.
  connect(poll, &QTimer::timeout, this, [weak, weakRule, rule = rule->rule, started, poll] {
    auto c = weak.lock();
    if (!c || !c->socket) {
      poll->stop();
      return;
    }
    const auto held = std::chrono::steady_clock::now() - started;
    const auto state = weakRule.lock();
    const bool cleared = !state || !state->active;
    if (cleared || (rule.fault == Fault::StallThenDrop && held >= rule.after)) {
      poll->stop();
      c->socket->disconnectFromHost();
    }
  });
  poll->start();
}

void FaultProxy::finish(const std::shared_ptr<Client> &client) {
  // Clearing busy lets the next buffered request through.
  client->busy = false;
  // A request that came in behind the answered one.
  if (!client->buffer.isEmpty())
    QTimer::singleShot(0, this, [this, weak = std::weak_ptr<Client>(client)] {
      if (auto c = weak.lock())
        readFrom(c);
    });
}

} // namespace varnel::test
