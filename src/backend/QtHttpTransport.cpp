#include "backend/QtHttpTransport.h"

#include "base/Errors.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstring>

#include <QCoroNetworkReply>

namespace varnel {

namespace {

// The body of a write, readable once. When the connection drops before any
// reply byte, Qt's HTTP stack rewinds the body and sends the request again on
// a new connection, although the server may have applied the first one. A
// body that cannot rewind turns that second sending into an error
// (ContentReSendError), which send() reports as such.
class SendOnceBody : public QIODevice {
public:
  SendOnceBody(QByteArray data, QObject *parent) : QIODevice(parent), m_data(std::move(data)) {
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  }
  bool isSequential() const override { return true; }
  bool reset() override { return false; }
  qint64 bytesAvailable() const override { return m_data.size() - m_position + QIODevice::bytesAvailable(); }
  bool atEnd() const override { return m_position >= m_data.size(); }

protected:
  qint64 readData(char *data, qint64 maxSize) override {
    if (m_position >= m_data.size())
      return -1;
    const qint64 count = std::min<qint64>(maxSize, m_data.size() - m_position);
    std::memcpy(data, m_data.constData() + m_position, static_cast<std::size_t>(count));
    m_position += count;
    return count;
  }
  qint64 writeData(const char *, qint64) override { return -1; }

private:
  QByteArray m_data;
  qint64 m_position = 0;
};

bool isWrite(const QByteArray &method) {
  return method != "GET" && method != "HEAD" && method != "OPTIONS" && method != "TRACE";
}

// What the reply's signals tell the sending frame.
struct ReplyProgress {
  bool timedOut = false;
  bool sent = false;
};

// One timer serves both deadlines: it runs with `connect` until the request
// is on its way, then restarts with `idle` at every arrival of bytes. Qt
// hands over the reply's header as a whole, so the header counts as one
// arrival. The abort is queued, so the reply does not finish (and the
// sending frame does not resume and destroy the timer) inside the timer's
// signal. Kept out of the coroutine: the connections hold only values.
std::shared_ptr<const ReplyProgress> watchDeadlines(QNetworkReply *raw, QTimer &deadline,
                                                    const QtHttpTransport::Deadlines &deadlines) {
  const auto progress = std::make_shared<ReplyProgress>();
  deadline.setSingleShot(true);
  deadline.setTimerType(Qt::PreciseTimer);
  QObject::connect(&deadline, &QTimer::timeout, raw, [raw, progress] {
    if (!raw->isRunning())
      return;
    progress->timedOut = true;
    QMetaObject::invokeMethod(raw, &QNetworkReply::abort, Qt::QueuedConnection);
  });
  const auto activity = [timer = &deadline, idle = deadlines.idle] { timer->start(idle); };
  QObject::connect(raw, &QNetworkReply::requestSent, &deadline, [progress, activity] {
    progress->sent = true;
    activity();
  });
  QObject::connect(raw, &QNetworkReply::uploadProgress, &deadline, activity);
  QObject::connect(raw, &QNetworkReply::metaDataChanged, &deadline, activity);
  QObject::connect(raw, &QNetworkReply::downloadProgress, &deadline, activity);
  QObject::connect(raw, &QNetworkReply::readyRead, &deadline, activity);
  deadline.start(deadlines.connect);
  return progress;
}

} // namespace

QString QtHttpTransport::failureText(QNetworkReply::NetworkError error) {
  switch (error) {
  case QNetworkReply::ConnectionRefusedError:
    return QStringLiteral("O servidor recusou a conexão.");
  case QNetworkReply::RemoteHostClosedError:
    return QStringLiteral("O servidor encerrou a conexão antes de responder.");
  case QNetworkReply::HostNotFoundError:
    return QStringLiteral("Servidor não encontrado. Verifique a conexão com a internet.");
  case QNetworkReply::TimeoutError:
    return QStringLiteral("O servidor demorou demais para responder.");
  case QNetworkReply::OperationCanceledError:
    return cancelledRequestDescription();
  case QNetworkReply::SslHandshakeFailedError:
    return QStringLiteral("Não foi possível estabelecer uma conexão segura com o servidor.");
  case QNetworkReply::TemporaryNetworkFailureError:
  case QNetworkReply::NetworkSessionFailedError:
    return QStringLiteral("A conexão de rede foi interrompida.");
  case QNetworkReply::ProxyConnectionRefusedError:
  case QNetworkReply::ProxyConnectionClosedError:
  case QNetworkReply::ProxyNotFoundError:
  case QNetworkReply::ProxyTimeoutError:
  case QNetworkReply::ProxyAuthenticationRequiredError:
    return QStringLiteral("Não foi possível conectar pelo proxy da rede.");
  default:
    return QStringLiteral("Falha de comunicação com o servidor (erro de rede %1).").arg(static_cast<int>(error));
  }
}

QString QtHttpTransport::timedOutText() { return QStringLiteral("O servidor não respondeu a tempo."); }

QString QtHttpTransport::writeTimedOutText() {
  return QStringLiteral("O servidor não respondeu a tempo; a gravação pode ou não ter sido concluída.");
}

QString QtHttpTransport::truncatedReplyText() {
  return QStringLiteral("A resposta do servidor chegou incompleta: a conexão caiu no meio dela.");
}

QString QtHttpTransport::writeInterruptedText() {
  return QStringLiteral("A conexão caiu antes da resposta do servidor; a gravação pode ou não ter sido concluída.");
}

QtHttpTransport::QtHttpTransport() : QtHttpTransport(Deadlines{}) {}
QtHttpTransport::QtHttpTransport(Deadlines deadlines) : m_deadlines(deadlines) {}
QtHttpTransport::~QtHttpTransport() = default;

QCoro::Task<HttpResponse> QtHttpTransport::send(HttpRequest request) {
  // Made on first use so that it belongs to the thread (and event loop) that sends.
  if (!m_manager)
    m_manager = std::make_unique<QNetworkAccessManager>();

  if (request.cancellation.isCancelled())
    throw TransportError(cancelledRequestDescription());

  const QUrl url = QUrl::fromEncoded(request.url, QUrl::StrictMode);
  if (!url.isValid())
    throw TransportError(QStringLiteral("Endereço inválido: %1").arg(QString::fromUtf8(request.url)));
  QNetworkRequest networkRequest(url);
  for (const auto &[name, value] : request.headers.entries())
    networkRequest.setRawHeader(name, value);

  const bool write = isWrite(request.method);
  QNetworkReply *raw = nullptr;
  if (write) {
    // Sent at most once: the body streams from a SendOnceBody, which Qt must
    // not copy into a rewindable buffer of its own (that needs the length up
    // front). A write without a body still says "Content-Length: 0"; without
    // it some servers wait for a body that never comes. A redirect is not
    // followed: it would send the body again.
    const QByteArray body = request.body.value_or(QByteArray());
    networkRequest.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    networkRequest.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    auto *device = new SendOnceBody(body, nullptr);
    raw = m_manager->sendCustomRequest(networkRequest, request.method, device);
    device->setParent(raw);
  } else if (request.body) {
    raw = m_manager->sendCustomRequest(networkRequest, request.method, *request.body);
  } else {
    raw = m_manager->sendCustomRequest(networkRequest, request.method);
  }
  std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(raw, [](QNetworkReply *r) { r->deleteLater(); });

  QTimer deadline;
  const std::shared_ptr<const ReplyProgress> progress = watchDeadlines(raw, deadline, m_deadlines);

  // Aborting makes the reply finish at once with OperationCanceledError.
  const CancellationRegistration abortOnCancel = request.cancellation.onCancel([target = QPointer<QNetworkReply>(raw)] {
    if (target && target->isRunning())
      target->abort();
  });
  co_await qCoro(reply.get()).waitForFinished();
  deadline.stop();
  if (request.cancellation.isCancelled() && reply->error() == QNetworkReply::OperationCanceledError)
    throw TransportError(cancelledRequestDescription());
  if (progress->timedOut && reply->error() == QNetworkReply::OperationCanceledError)
    throw TransportError(write && progress->sent ? writeTimedOutText() : timedOutText());

  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!status.isValid()) {
    // A write that left and got no reply may have been applied: say so
    // rather than the usual text, which reads as if nothing happened.
    const QNetworkReply::NetworkError error = reply->error();
    if (write &&
        (progress->sent || error == QNetworkReply::ContentReSendError || error == QNetworkReply::RemoteHostClosedError))
      throw TransportError(writeInterruptedText());
    throw TransportError(failureText(error));
  }

  // The status came, then the connection failed: the body is cut short. Qt
  // reports HTTP error statuses as errors too (400 as a protocol error, the
  // others in the 200 and 400 ranges); only failures of the connection and
  // of a proxy (below 200) and a broken reply mean it did not arrive whole.
  if (const QNetworkReply::NetworkError error = reply->error();
      (error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied) ||
      error == QNetworkReply::ProtocolFailure)
    throw TransportError(write ? writeInterruptedText() : truncatedReplyText());

  HttpResponse response;
  response.status = status.toInt();
  for (const auto &[name, value] : reply->rawHeaderPairs())
    response.headers.set(name, value);
  response.body = reply->readAll();
  co_return response;
}

} // namespace varnel
