#pragma once
// A loopback HTTP/1.1 proxy in front of the local back-end that misbehaves
// on request: per rule (method and a pattern over path and query) it refuses,
// resets, stalls, answers an error page or an expired token, cuts the JSON
// short or rewrites it with wrong types. Everything else is passed through
// unchanged, so a screen can be driven into a fault and, after clear(), out
// of it again.
//
//   FaultProxy proxy(backend.url());
//   ASSERT_TRUE(proxy.start());
//   const int rule = proxy.add({"GET", "^/rest/v1/cliente\\?", FaultProxy::Fault::Html500});
//   ... the program talks to proxy.url() ...
//   EXPECT_EQ(proxy.hits(rule), 1);
//   proxy.clear();
//
// It runs on the thread that made it, on that thread's event loop (the
// tests' waits run it). Client connections are kept alive as a real server
// keeps them; every forwarded request goes upstream on a connection of its
// own.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRegularExpression>
#include <QString>

#include <chrono>
#include <memory>

class QTcpServer;
class QTcpSocket;

namespace varnel::test {

class FaultProxy : public QObject {
  Q_OBJECT
public:
  enum class Fault {
    Refuse,          // the connection is closed as soon as the request is read
    ResetMidReply,   // the upstream reply's head and part of its body, then a reset
    Stall,           // no answer at all, the connection held open
    StallThenDrop,   // no answer, then the connection closed after `after`
    Html500,         // 500 with an HTML error page
    TruncateHonest,  // the JSON body cut in half, Content-Length saying so
    TruncateEarly,   // Content-Length of the whole body, half of it, then closed
    NumberForText,   // every text value of the reply's records becomes a number
    NullForList,     // a reply that is a list becomes null
    JwtExpired,      // 401 with PostgREST's expired-token body
    TooManyRequests, // 429 with the auth service's rate-limit body
  };

  struct Rule {
    QByteArray method; // "GET", "POST", ...; empty: any
    QString target;    // regular expression over path and query ("/rest/v1/cliente?select=...")
    Fault fault;
    int onlyMatch = 0;   // > 0: only the Nth matching request is faulted (1-based)
    int nextMatches = 0; // > 0: the next N matching requests are faulted, then pass
    // Stall and StallThenDrop: pass the request upstream first (it is
    // applied there), then withhold the reply.
    bool forwardFirst = false;
    std::chrono::milliseconds after{1000}; // StallThenDrop: how long before the drop
  };

  explicit FaultProxy(QString upstreamUrl, QObject *parent = nullptr);
  ~FaultProxy() override;
  FaultProxy(const FaultProxy &) = delete;
  FaultProxy &operator=(const FaultProxy &) = delete;

  // Listens on 127.0.0.1 on a free port.
  bool start();
  QString url() const; // http://127.0.0.1:PORT

  // Adds a rule (earlier rules are tried first) and returns its id.
  int add(const Rule &rule);
  // Requests that matched the rule's method and pattern, faulted or not.
  int hits(int rule) const;
  // Requests the rule faulted.
  int faulted(int rule) const;
  // Every request seen with this method whose path and query match.
  int seen(const QByteArray &method, const QString &target) const;
  // Removes every rule (their counts stay readable) and lets held
  // connections go: stalled requests are closed.
  void clear();

private:
  struct RuleState {
    Rule rule;
    QRegularExpression pattern;
    int hits = 0;
    int faulted = 0;
    bool active = true;
  };
  struct Request {
    QByteArray method;
    QByteArray target;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
  };
  struct Reply {
    QByteArray statusLine; // "HTTP/1.1 200 OK"
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
  };
  struct Client;

  void accept();
  void readFrom(const std::shared_ptr<Client> &client);
  void handle(const std::shared_ptr<Client> &client, const Request &request);
  void forward(const std::shared_ptr<Client> &client, const Request &request, const std::shared_ptr<RuleState> &rule);
  void answer(const std::shared_ptr<Client> &client, Reply reply, const std::shared_ptr<RuleState> &rule);
  void send(const std::shared_ptr<Client> &client, const Reply &reply);
  void hold(const std::shared_ptr<Client> &client, const std::shared_ptr<RuleState> &rule);
  void finish(const std::shared_ptr<Client> &client);
  std::shared_ptr<RuleState> match(const Request &request);

  QString m_upstreamHost;
  quint16 m_upstreamPort = 0;
  QTcpServer *m_server = nullptr;
  QList<std::shared_ptr<RuleState>> m_rules;
  QHash<int, std::shared_ptr<RuleState>> m_byId;
  int m_nextId = 1;
  QList<QPair<QByteArray, QByteArray>> m_seen; // method, target
  QList<std::shared_ptr<Client>> m_clients;
};

} // namespace varnel::test
