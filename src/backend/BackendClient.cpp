/*
 * Builds the one client that the program's requests go through. The constructor makes its own auth
 * client and installs it as the token source, so sendWithCredentials asks it for the session's
 * token before each REST, storage or function request. download and RestQuery start from
 * defaultHeaders, and that token replaces their anon-key Authorization. invokeFunction either uses
 * a token the caller gives or takes the same path. Only download turns statuses into errors; the
 * others hand back any status.
 */
#include "backend/BackendClient.h"

#include "backend/AuthClient.h"

#include "BuildConfig.h"
#include "backend/ErrorBody.h"
#include "backend/PercentEncoding.h"
#include "backend/RestQuery.h"
#include "base/Errors.h"

#include <QSysInfo>

namespace varnel {

// m_auth receives *this while the object is still being built; m_config, m_transport and
// m_sessionStorage are declared before it, so they are already constructed by then.
BackendClient::BackendClient(BackendConfig config, std::shared_ptr<HttpTransport> transport)
    : m_config(std::move(config)), m_transport(std::move(transport)), m_auth(std::make_unique<AuthClient>(*this)) {
  m_tokenSource = m_auth.get();
}

// Defined here, where AuthClient is a complete type, because the unique_ptr member must be able to
// delete it.
BackendClient::~BackendClient() = default;

HttpHeaders BackendClient::identificationHeaders() const {
  HttpHeaders headers;
  headers.set("X-Client-Info", QByteArray("varnel-desktop/") + build::version);
  headers.set("X-Supabase-Client-Platform", QSysInfo::productType().toUtf8());
  headers.set("X-Supabase-Client-Platform-Version", QSysInfo::productVersion().toUtf8());
  return headers;
}

HttpHeaders BackendClient::defaultHeaders() const {
  HttpHeaders headers;
  const QByteArray key = m_config.apiKey.toUtf8();
  headers.set("Apikey", key);
  // The anon key stands in as the bearer; sendWithCredentials overwrites this header whenever the
  // token source yields a token.
  headers.set("Authorization", "Bearer " + key);
  const HttpHeaders identification = identificationHeaders();
  for (const auto &[name, value] : identification.entries())
    headers.set(name, value);
  return headers;
}

RestQuery BackendClient::from(const QString &table) { return RestQuery(this, table); }

RestQuery BackendClient::rpc(const QString &function) { return RestQuery(this, QStringLiteral("rpc/") + function); }

QCoro::Task<HttpResponse> BackendClient::sendWithCredentials(HttpRequest request) {
  // GCC 12 miscompiles co_await inside an if-condition; keep it a statement.
  if (m_tokenSource) {
    // This throws when a signed-in user's session cannot be renewed; the exception propagates and
    // the request is never sent.
    const std::optional<QString> token = co_await m_tokenSource->accessTokenForRequest();
    if (token)
      request.headers.set("Authorization", "Bearer " + token->toUtf8());
  }
  HttpResponse response = co_await m_transport->send(std::move(request));
  co_return response;
}

QCoro::Task<HttpResponse> BackendClient::invokeFunction(QString name, nlohmann::ordered_json body,
                                                        std::optional<QString> accessToken) {
  HttpRequest request;
  request.method = "POST";
  request.url = (m_config.functionsBase() + QLatin1Char('/')).toUtf8() + percentEncodePath(name);
  request.headers = defaultHeaders();
  request.headers.set("Content-Type", "application/json");
  request.body = QByteArray::fromStdString(body.dump());
  // An explicit token skips the token source altogether: no refresh happens and the given token
  // goes out as is.
  if (accessToken) {
    request.headers.set("Authorization", "Bearer " + accessToken->toUtf8());
    HttpResponse response = co_await m_transport->send(std::move(request));
    co_return response;
  }
  HttpResponse response = co_await sendWithCredentials(std::move(request));
  co_return response;
}

QCoro::Task<QByteArray> BackendClient::download(QString bucket, QString path) {
  HttpRequest request;
  request.method = "GET";
  request.url = (m_config.storageBase() + QStringLiteral("/object/")).toUtf8() + percentEncodePath(bucket) + '/' +
                percentEncodePath(path);
  request.headers = defaultHeaders();
  const HttpResponse response = co_await sendWithCredentials(std::move(request));
  if (response.status >= 200 && response.status <= 299)
    co_return response.body;
  // The storage service's error object carries "statusCode", "error" and "message".
  if (const auto error = ErrorBody::parse(response.body)) {
    // An error object whose "message" is missing or not text falls through to HttpError with the
    // raw body.
    if (auto message = error->text("message"))
      throw BackendError(response.status, *message);
  }
  throw HttpError(response.status, response.body);
}

} // namespace varnel
