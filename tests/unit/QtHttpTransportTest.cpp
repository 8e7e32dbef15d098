// The real Qt Network transport against a small HTTP server on loopback.
#include "backend/QtHttpTransport.h"
#include "backend/BackendClient.h"
#include "backend/RestQuery.h"
#include "base/Cancellation.h"
#include "base/Errors.h"
#include "support/Wait.h"

#include <httplib.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

using namespace varnel;
using test::await;

namespace {

struct Seen {
  std::string method, target, body;
  httplib::Headers headers;
};

class LoopbackServer {
public:
  LoopbackServer() {
    auto handler = [this](const httplib::Request &req, httplib::Response &res) {
      {
        std::lock_guard lock(m_mutex);
        // httplib decodes the query; req.target keeps the raw request target.
        m_seen.push_back({req.method, req.target, req.body, req.headers});
      }
      if (req.path == "/rest/v1/slow") {
        // Answers only once the test lets it (or after a minute, so that a
        // failed test cannot hang the server thread for ever).
        std::unique_lock lock(m_mutex);
        m_slowArrived = true;
        m_released.wait_for(lock, std::chrono::minutes(1), [this] { return m_releaseSlow; });
        res.set_content(R"([{"late":true}])", "application/json");
        return;
      }
      if (req.path == "/rest/v1/broken") {
        res.status = 503;
        res.set_content("down for maintenance", "text/plain");
        return;
      }
      res.status = req.method == "POST" ? 201 : 200;
      res.set_content(R"([{"ok":true}])", "application/json");
    };
    m_server.Get(".*", handler);
    m_server.Post(".*", handler);
    m_server.Patch(".*", handler);
    m_port = m_server.bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    while (!m_server.is_running())
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ~LoopbackServer() {
    releaseSlow();
    m_server.stop();
    m_thread.join();
  }
  int port() const { return m_port; }
  Seen last() {
    std::lock_guard lock(m_mutex);
    return m_seen.back();
  }

  bool slowArrived() {
    std::lock_guard lock(m_mutex);
    return m_slowArrived;
  }
  void releaseSlow() {
    {
      std::lock_guard lock(m_mutex);
      m_releaseSlow = true;
    }
    m_released.notify_all();
  }
  std::size_t requestCount() {
    std::lock_guard lock(m_mutex);
    return m_seen.size();
  }

private:
  std::condition_variable m_released;
  bool m_slowArrived = false;
  bool m_releaseSlow = false;
  httplib::Server m_server;
  std::thread m_thread;
  int m_port = 0;
  std::mutex m_mutex;
  std::vector<Seen> m_seen;
};

std::string header(const Seen &seen, const char *name) {
  const auto it = seen.headers.find(name);
  return it == seen.headers.end() ? std::string("<absent>") : it->second;
}

// Runs the Qt event loop until condition holds or ten seconds have passed.
bool pumpUntil(const std::function<bool()> &condition) {
  QDeadlineTimer deadline(std::chrono::seconds(10));
  while (!condition() && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return condition();
}

struct Outcome {
  bool ended = false;
  std::optional<int> status;
  std::optional<QString> transportError;
};

QCoro::Task<void> sendInto(std::shared_ptr<QtHttpTransport> transport, HttpRequest request,
                           std::shared_ptr<Outcome> outcome) {
  try {
    const HttpResponse response = co_await transport->send(std::move(request));
    outcome->status = response.status;
  } catch (const TransportError &e) {
    outcome->transportError = e.description();
  }
  outcome->ended = true;
}

// A bare HTTP server on loopback that misbehaves on purpose: it reads each
// request up to the end of its body, counts it, and hands the connection to
// a script that answers (or does not) byte by byte.
class RawServer {
public:
  using Script = std::function<void(QTcpSocket *)>;
  explicit RawServer(Script script) : m_script(std::move(script)) {
    QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
      while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
          buffer->append(socket->readAll());
          const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
          if (headerEnd < 0)
            return;
          qsizetype length = 0;
          for (const QByteArray &line : buffer->left(headerEnd).split('\n'))
            if (line.toLower().startsWith("content-length:"))
              length = line.mid(15).trimmed().toLongLong();
          if (buffer->size() < headerEnd + 4 + length)
            return;
          buffer->remove(0, headerEnd + 4 + length);
          ++m_requests;
          m_script(socket);
        });
      }
    });
    m_server.listen(QHostAddress::LocalHost);
  }
  QByteArray url(const char *path = "/rest/v1/cliente") const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()).toUtf8() + path;
  }
  int requests() const { return m_requests; }

private:
  Script m_script;
  QTcpServer m_server;
  int m_requests = 0;
};

// Writes the pieces one after the other, `gap` apart, then leaves the
// connection open and silent.
void writeSlowly(QTcpSocket *socket, QList<QByteArray> pieces, std::chrono::milliseconds gap) {
  auto *timer = new QTimer(socket);
  timer->setInterval(gap);
  QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, pieces = std::move(pieces)]() mutable {
    if (pieces.isEmpty()) {
      timer->stop();
      return;
    }
    socket->write(pieces.takeFirst());
  });
  timer->start();
}

std::shared_ptr<Outcome> sendAndWait(QtHttpTransport &transport, HttpRequest request) {
  auto shared = std::shared_ptr<QtHttpTransport>(&transport, [](QtHttpTransport *) {});
  auto outcome = std::make_shared<Outcome>();
  QCoro::Task<void> running = sendInto(shared, std::move(request), outcome);
  pumpUntil([&] { return outcome->ended; });
  return outcome;
}

} // namespace

// Each case: what the server does once a GET has arrived, and whether the
// request must end with the server's reply or with the time-out text.
struct DeadlineCase {
  const char *name;
  RawServer::Script script;
  bool answered;
};

class QtHttpTransportDeadlines : public ::testing::TestWithParam<DeadlineCase> {};

TEST_P(QtHttpTransportDeadlines, StalledRepliesEndAndStreamingRepliesAreNotCut) {
  RawServer server(GetParam().script);
  QtHttpTransport transport({.connect = std::chrono::milliseconds(500), .idle = std::chrono::milliseconds(400)});
  HttpRequest request;
  request.method = "GET";
  request.url = server.url();
  const auto outcome = sendAndWait(transport, request);
  ASSERT_TRUE(outcome->ended) << "the request never ended";
  if (GetParam().answered) {
    EXPECT_EQ(outcome->status, 200);
    EXPECT_EQ(outcome->transportError.value_or(QString()), QString());
  } else {
    EXPECT_EQ(outcome->transportError, QtHttpTransport::timedOutText());
    EXPECT_FALSE(outcome->status);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Servers, QtHttpTransportDeadlines,
    ::testing::Values(DeadlineCase{"AcceptsAndNeverAnswers", [](QTcpSocket *) {}, false},
                      // The header, then fifteen body bytes, 150 ms apart: 2.4 s in all, far past the idle
                      // deadline, but never 400 ms without a byte.
                      DeadlineCase{"StreamsSlowlyButSteadily",
                                   [](QTcpSocket *socket) {
                                     QList<QByteArray> pieces{"HTTP/1.1 200 OK\r\nContent-Type: "
                                                              "text/plain\r\nContent-Length: 15\r\n\r\n"};
                                     for (int i = 0; i < 15; ++i)
                                       pieces.append("x");
                                     writeSlowly(socket, pieces, std::chrono::milliseconds(150));
                                   },
                                   true},
                      DeadlineCase{"DripsTheHeaderThenStalls",
                                   [](QTcpSocket *socket) {
                                     writeSlowly(socket, {"HTTP/1.1 2", "00 OK\r\n", "Content-Type: text/plain\r\n"},
                                                 std::chrono::milliseconds(150));
                                   },
                                   false},
                      DeadlineCase{"SendsHalfTheBodyThenStalls",
                                   [](QTcpSocket *socket) {
                                     socket->write("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nxxxxx");
                                   },
                                   false}),
    [](const auto &info) { return std::string(info.param.name); });

// A reply whose connection ends in the middle of its body, and a write that
// stalls once sent: neither passes for a complete answer, and a write never
// reads as if it had not been applied.
TEST(QtHttpTransport, CutRepliesAndStalledWritesSayWhatIsKnown) {
  const auto halfBodyThenClose = [](QTcpSocket *socket) {
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 20\r\n\r\n[{\"id\":");
    socket->flush();
    socket->disconnectFromHost();
  };
  const struct {
    const char *name;
    QByteArray method;
    RawServer::Script script;
    QString text;
  } cases[] = {
      {"read cut short", "GET", halfBodyThenClose, QtHttpTransport::truncatedReplyText()},
      {"write cut short", "PATCH", halfBodyThenClose, QtHttpTransport::writeInterruptedText()},
      {"write stalls once sent", "POST", [](QTcpSocket *) {}, QtHttpTransport::writeTimedOutText()},
      {"read stalls", "GET", [](QTcpSocket *) {}, QtHttpTransport::timedOutText()},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    RawServer server(c.script);
    QtHttpTransport transport({.connect = std::chrono::milliseconds(500), .idle = std::chrono::milliseconds(400)});
    HttpRequest request;
    request.method = c.method;
    request.url = server.url();
    if (c.method != "GET")
      request.body = QByteArray(R"({"relatorio":"x"})");
    const auto outcome = sendAndWait(transport, request);
    ASSERT_TRUE(outcome->ended);
    EXPECT_FALSE(outcome->status);
    EXPECT_EQ(outcome->transportError, c.text);
    EXPECT_EQ(server.requests(), 1);
  }
}

// Error statuses with their whole bodies are replies, for reads and writes
// alike (Qt reports them as errors of its own, 400 among its protocol errors).
TEST(QtHttpTransport, ErrorStatusesWithWholeBodiesAreReplies) {
  for (const int status : {400, 401, 403, 404, 409, 422, 429, 500, 503}) {
    for (const QByteArray method : {"GET", "POST"}) {
      SCOPED_TRACE(std::to_string(status) + " " + method.toStdString());
      RawServer server([status](QTcpSocket *socket) {
        socket->write(QStringLiteral("HTTP/1.1 %1 Whatever\r\nContent-Type: application/json\r\n"
                                     "Content-Length: 14\r\n\r\n{\"msg\":\"nope\"}")
                          .arg(status)
                          .toUtf8());
      });
      QtHttpTransport transport;
      HttpRequest request;
      request.method = method;
      request.url = server.url();
      if (method == "POST")
        request.body = QByteArray("{}");
      const auto outcome = sendAndWait(transport, request);
      ASSERT_TRUE(outcome->ended);
      EXPECT_EQ(outcome->status, status);
      EXPECT_EQ(outcome->transportError.value_or(QString()), QString());
    }
  }
}

// The server reads a whole write and drops the connection without a reply
// byte. Qt's HTTP stack would send the request again on a new connection (a
// second visit stored, or a discarded one stored after all); it must arrive
// once, and the user must not be told that it was not applied.
TEST(QtHttpTransport, AWriteWhoseConnectionDropsIsSentOnceAndSaysItMayHaveLanded) {
  for (const QByteArray method : {"POST", "PATCH", "PUT", "DELETE"}) {
    SCOPED_TRACE(method.toStdString());
    // The first write is answered and the connection kept alive; the second
    // goes out on that connection, which then drops.
    int answered = 0;
    RawServer server([&answered](QTcpSocket *socket) {
      if (answered++ == 0)
        socket->write("HTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\n[]");
      else
        socket->abort();
    });
    QtHttpTransport transport;
    HttpRequest request;
    request.method = method;
    request.url = server.url("/rest/v1/atendimento_externo");
    request.headers.set("Content-Type", "application/json");
    if (method != "DELETE")
      request.body = R"({"id":"8F14E45F-CEEA-467A-9575-B0DF2A1A1D2F"})";
    ASSERT_EQ(sendAndWait(transport, request)->status, 201);
    const auto outcome = sendAndWait(transport, request);
    ASSERT_TRUE(outcome->ended);
    EXPECT_EQ(outcome->transportError, QtHttpTransport::writeInterruptedText());
    EXPECT_EQ(server.requests(), 2);

    // The same transport still sends the next write, and reads its reply.
    RawServer healthy([](QTcpSocket *socket) { socket->write("HTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\n[]"); });
    request.url = healthy.url("/rest/v1/atendimento_externo");
    const auto next = sendAndWait(transport, request);
    EXPECT_EQ(next->status, 201);
    EXPECT_EQ(healthy.requests(), 1);
  }
}

// A write's body streams from a device of ours: a large one arrives whole.
TEST(QtHttpTransport, ALargeWriteArrivesWhole) {
  LoopbackServer server;
  QByteArray body(3 * 1024 * 1024 + 17, Qt::Uninitialized);
  for (qsizetype i = 0; i < body.size(); ++i)
    body[i] = static_cast<char>('a' + i % 23);
  HttpRequest request;
  request.method = "PATCH";
  request.url = QStringLiteral("http://127.0.0.1:%1/rest/v1/atendimento_externo").arg(server.port()).toUtf8();
  request.body = body;
  QtHttpTransport transport;
  EXPECT_EQ(sendAndWait(transport, request)->status, 200);
  EXPECT_TRUE(server.last().body == body.toStdString());
}

TEST(QtHttpTransport, SendsTheComposedRequestUnchanged) {
  LoopbackServer server;
  BackendClient client(
      BackendConfig::make(QStringLiteral("http://127.0.0.1:%1").arg(server.port()), QStringLiteral("anon")),
      std::make_shared<QtHttpTransport>());

  await(client.from(QStringLiteral("cliente"))
            .select(QStringLiteral("id, nome_razao"))
            .orFilter(QStringLiteral("nome_razao.ilike.\"%A&B, Cia%\""))
            .order(QStringLiteral("nome_razao"), true)
            .execute());
  Seen seen = server.last();
  EXPECT_EQ(seen.method, "GET");
  EXPECT_EQ(seen.target, "/rest/v1/cliente?select=id%2Cnome_razao&or=%28nome_razao.ilike.%22%25A%26B%2C%20Cia%25%22%29"
                         "&order=nome_razao.asc.nullslast");
  EXPECT_EQ(header(seen, "Content-Type"), "application/json");
  EXPECT_EQ(header(seen, "Accept-Profile"), "public");
  EXPECT_EQ(header(seen, "Apikey"), "anon");

  wire::Json body = wire::Json::object();
  body["nome_razao"] = "Cooperativa São José";
  await(client.from(QStringLiteral("cliente")).insert(body).execute());
  seen = server.last();
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.body, R"({"nome_razao":"Cooperativa São José"})");
  EXPECT_EQ(header(seen, "Content-Profile"), "public");

  // A body-less write still announces its (empty) length.
  HttpRequest logout;
  logout.method = "POST";
  logout.url = QStringLiteral("http://127.0.0.1:%1/auth/v1/logout?scope=global").arg(server.port()).toUtf8();
  const HttpResponse answered = await(QtHttpTransport().send(logout));
  EXPECT_EQ(answered.status, 201);
  EXPECT_EQ(header(server.last(), "Content-Length"), "0");

  try {
    await(client.from(QStringLiteral("broken")).select(QStringLiteral("*")).execute());
    FAIL();
  } catch (const HttpError &e) {
    EXPECT_EQ(e.description(), QStringLiteral("Status Code: 503 Body: down for maintenance"));
  }
}

TEST(QtHttpTransport, RefusedConnectionIsATransportError) {
  int port;
  {
    LoopbackServer server; // take a free port, then close it
    port = server.port();
  }
  BackendClient client(BackendConfig::make(QStringLiteral("http://127.0.0.1:%1").arg(port), QStringLiteral("anon")),
                       std::make_shared<QtHttpTransport>());
  try {
    await(client.from(QStringLiteral("cliente")).select(QStringLiteral("*")).execute());
    FAIL();
  } catch (const TransportError &e) {
    // The user reads this after "Falha no login.": a Portuguese text of ours.
    EXPECT_EQ(e.description(), QStringLiteral("O servidor recusou a conexão."));
  }
}

// Cancelling a request whose reply is on its way aborts the reply: send()
// ends at once while the server is still holding its answer back.
TEST(QtHttpTransport, CancellingAbortsTheReplyUnderWay) {
  LoopbackServer server;
  auto transport = std::make_shared<QtHttpTransport>();
  CancellationSource cancellation;
  HttpRequest request;
  request.method = "GET";
  request.url = QStringLiteral("http://127.0.0.1:%1/rest/v1/slow").arg(server.port()).toUtf8();
  request.cancellation = cancellation.token();
  auto outcome = std::make_shared<Outcome>();
  QCoro::Task<void> running = sendInto(transport, request, outcome);

  ASSERT_TRUE(pumpUntil([&] { return server.slowArrived(); }));
  EXPECT_FALSE(outcome->ended);
  cancellation.cancel();
  ASSERT_TRUE(pumpUntil([&] { return outcome->ended; }));
  EXPECT_EQ(outcome->transportError, cancelledRequestDescription());
  EXPECT_FALSE(outcome->status);
  server.releaseSlow();
}

TEST(QtHttpTransport, ARequestCancelledBeforeItIsSentNeverLeaves) {
  LoopbackServer server;
  auto transport = std::make_shared<QtHttpTransport>();
  CancellationSource cancellation;
  cancellation.cancel();
  HttpRequest request;
  request.method = "GET";
  request.url = QStringLiteral("http://127.0.0.1:%1/rest/v1/cliente").arg(server.port()).toUtf8();
  request.cancellation = cancellation.token();
  auto outcome = std::make_shared<Outcome>();
  QCoro::Task<void> running = sendInto(transport, request, outcome);
  ASSERT_TRUE(pumpUntil([&] { return outcome->ended; }));
  EXPECT_EQ(outcome->transportError, cancelledRequestDescription());

  // A request sent after it on the same transport does reach the server, so
  // the first one would have been seen had it been sent.
  auto second = std::make_shared<Outcome>();
  request.cancellation = CancellationToken();
  QCoro::Task<void> next = sendInto(transport, request, second);
  ASSERT_TRUE(pumpUntil([&] { return second->ended; }));
  EXPECT_EQ(second->status, 200);
  EXPECT_EQ(server.requestCount(), 1u);
}
