/*
 * Talks to the authentication service over the back-end client's transport to sign in, sign up,
 * set, refresh and end sessions. The session is kept as JSON in the client's session storage, and
 * currentSession rereads it on every call. A repeating timer refreshes near expiry, and failed
 * refreshes that are not refusals schedule a single-shot retry with doubling backoff or the
 * service's Retry-After. refreshSession serialises refreshes through m_refreshing and
 * refreshFinished, and m_sessionRequired decides whether a refusal ends the session.
 */
#include "backend/AuthClient.h"

#include "backend/ErrorBody.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QCryptographicHash>
#include <QDateTime>
#include <QRandomGenerator>

#include <algorithm>

namespace varnel {

using Json = nlohmann::ordered_json;

namespace {

// Parses without throwing: malformed input yields a discarded value, which callers check with
// is_discarded.
Json parseJson(const QByteArray &body) {
  return Json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
}

// Turns unreadable JSON into a DecodingError, so every reply path reports it the same way.
Json parseReply(const QByteArray &body) {
  Json json = parseJson(body);
  if (json.is_discarded())
    throw DecodingError(QStringLiteral("Não foi possível ler a resposta do serviço de autenticação."));
  return json;
}

// Retry-After as delay-seconds or as an HTTP date.
std::optional<double> retryAfterSeconds(const std::optional<QByteArray> &value, double now) {
  // Example: "120" gives 120 seconds and "-5" gives none. Otherwise the value is read as an HTTP
  // date, and the seconds left until it, never below zero, are returned.
  if (!value)
    return std::nullopt;
  bool number = false;
  const double seconds = value->trimmed().toDouble(&number);
  if (number)
    return seconds >= 0 ? std::optional<double>(seconds) : std::nullopt;
  const QDateTime date = QDateTime::fromString(QString::fromLatin1(value->trimmed()), Qt::RFC2822Date);
  if (!date.isValid())
    return std::nullopt;
  return std::max(0.0, static_cast<double>(date.toMSecsSinceEpoch()) / 1000.0 - now);
}

} // namespace

AuthError::AuthError(int status, QString text, std::optional<QString> code)
    : VarnelError(std::move(text)), m_status(status), m_code(std::move(code)) {}

AuthError AuthError::fromReply(int status, const QByteArray &body) {
  const std::optional<ErrorBody> error = ErrorBody::parse(body);
  // The service's own message when it gives one; otherwise a text of ours
  // with the status, so the login screen never shows a bare English word.
  if (!error)
    return AuthError(status, unreadableReplyText(status));
  // The message is the first of msg, message, error_description and error that the body has, and
  // the code is the first of error_code and code. Only this branch marks the error as coming from
  // the service.
  AuthError refusal(
      status, error->firstText({"msg", "message", "error_description", "error"}).value_or(untoldErrorText(status)),
      error->firstText({"error_code", "code"}));
  refusal.m_fromService = true;
  return refusal;
}

QString AuthError::unreadableReplyText(int status) {
  return QStringLiteral("O serviço de autenticação deu uma resposta inesperada (status %1).").arg(status);
}

QString AuthError::untoldErrorText(int status) {
  return QStringLiteral("O serviço de autenticação recusou o pedido sem dizer o motivo (status %1).").arg(status);
}

SessionMissingError::SessionMissingError()
    : VarnelError(QStringLiteral("Nenhuma sessão ativa. Entre novamente para continuar.")) {}

SessionEndedError::SessionEndedError() : VarnelError(text()) {}

QString SessionEndedError::text() {
  return QStringLiteral("Sua sessão foi encerrada. Entre novamente para continuar.");
}

// Reads the exp claim from the token's middle part without checking any signature. A token without
// exactly three dot-separated parts, bad base64url, or a non-numeric exp gives none.
std::optional<double> jwtExpiry(const QString &token) {
  const QStringList parts = token.split(QLatin1Char('.'));
  if (parts.size() != 3)
    return std::nullopt;
  const auto decoded = QByteArray::fromBase64Encoding(parts[1].toLatin1(), QByteArray::Base64UrlEncoding |
                                                                               QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded)
    return std::nullopt;
  const Json payload = parseJson(*decoded);
  if (!payload.is_object() || !payload.contains("exp") || !payload["exp"].is_number())
    return std::nullopt;
  return payload["exp"].get<double>();
}

QString pkceChallenge(const QString &verifier) {
  // SHA-256 of the verifier, encoded as unpadded base64url, which is the form the s256 method sent
  // in signUp expects.
  const QByteArray digest = QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256);
  return QString::fromLatin1(digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

AuthClient::AuthClient(BackendClient &client, QObject *parent)
    : QObject(parent), m_client(client),
      m_clock([] { return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }) {
  m_timer.setInterval(kAutoRefreshIntervalMs);
  m_retryTimer.setSingleShot(true);
  // Reads the stored session afresh when the retry fires. If it is gone, or a refresh is already
  // running, that run settles the outcome and this retry is dropped.
  connect(&m_retryTimer, &QTimer::timeout, this, [this] {
    const std::optional<Session> session = currentSession();
    if (!session || m_refreshing)
      return;
    m_tasks.run(
        refreshSession(session->refreshToken), [](const Session &) {}, Tasks::ignoreFailure);
  });
  // Each tick of the repeating timer refreshes only when the session is near expiry.
  connect(&m_timer, &QTimer::timeout, this, [this] {
    m_tasks.run(
        refreshIfExpiringSoon(), [] {}, Tasks::ignoreFailure);
  });
  // The connection outlives the application object; stop the timer while
  // the event loop that owns it still exists.
  if (QCoreApplication *app = QCoreApplication::instance()) {
    connect(app, &QCoreApplication::aboutToQuit, &m_timer, &QTimer::stop);
    connect(app, &QCoreApplication::aboutToQuit, &m_retryTimer, &QTimer::stop);
  }
}

QString AuthClient::codeVerifierKey() const {
  return m_client.config().sessionStorageKey() + QStringLiteral("-code-verifier");
}

// Rereads storage on each call. A missing entry, unreadable JSON or a session that fails to decode
// all read as signed out rather than as an error.
std::optional<Session> AuthClient::currentSession() const {
  const std::optional<QByteArray> stored = m_client.sessionStorage().retrieve(m_client.config().sessionStorageKey());
  if (!stored)
    return std::nullopt;
  try {
    return authcoding::decodeSession(parseReply(*stored), now());
  } catch (const VarnelError &) {
    return std::nullopt;
  }
}

void AuthClient::storeSession(const Session &session) {
  m_client.sessionStorage().store(m_client.config().sessionStorageKey(),
                                  QByteArray::fromStdString(authcoding::encodeSession(session).dump()));
  // Starts the timer only when it is stopped, so storing a refreshed session does not restart the
  // interval.
  startAutoRefresh();
}

void AuthClient::removeSession() {
  m_client.sessionStorage().remove(m_client.config().sessionStorageKey());
  m_client.sessionStorage().remove(codeVerifierKey());
  // Also stops the retry timer and resets the backoff count, so nothing fires against a removed
  // session.
  stopAutoRefresh();
}

void AuthClient::startAutoRefresh() {
  if (!m_timer.isActive())
    m_timer.start();
}

void AuthClient::stopAutoRefresh() {
  m_timer.stop();
  clearRetry();
}

// Retry-After wins when it ends before the session does. Otherwise the delay doubles per failure
// from kFirstRetrySeconds up to kLongestRetrySeconds, so three failures give four times the first.
// It is then cut to end kExpiryMarginSeconds before expiry, unless the session is already inside
// that margin.
double AuthClient::refreshRetryDelay(int failures, std::optional<double> retryAfter, double now, double expiresAt) {
  const double lifetime = expiresAt - now;
  if (retryAfter && *retryAfter < lifetime)
    return *retryAfter;
  double delay = kFirstRetrySeconds;
  for (int i = 1; i < failures && delay < kLongestRetrySeconds; ++i)
    delay *= 2;
  delay = std::min(delay, kLongestRetrySeconds);
  const double untilExpired = lifetime - kExpiryMarginSeconds;
  if (untilExpired > 0)
    delay = std::min(delay, untilExpired);
  return delay;
}

std::optional<std::chrono::milliseconds> AuthClient::pendingRefreshRetry() const {
  if (!m_retryTimer.isActive())
    return std::nullopt;
  return std::chrono::milliseconds(m_retryTimer.remainingTime());
}

void AuthClient::scheduleRetry(const std::exception_ptr &failure) {
  const std::optional<Session> session = currentSession();
  // No retry is scheduled without a stored session or while auto-refresh is stopped, that is,
  // after removeSession.
  if (!session || !m_timer.isActive())
    return;
  ++m_failedRefreshes;
  std::optional<double> retryAfter;
  try {
    // Only an AuthError carries a Retry-After; any other failure leaves it empty.
    std::rethrow_exception(failure);
  } catch (const AuthError &error) {
    retryAfter = error.retryAfterSeconds();
  } catch (...) {
  }
  const double delay = refreshRetryDelay(m_failedRefreshes, retryAfter, now(), session->expiresAt);
  // When the delay is the service's Retry-After, the failure is held until then, so validSession
  // rethrows it instead of asking early. For example, Retry-After 30 with ten minutes left holds
  // it for 30 seconds.
  if (retryAfter && delay == *retryAfter) {
    m_heldFailure = failure;
    m_heldUntil = now() + delay;
  }
  m_retryTimer.start(std::chrono::milliseconds(static_cast<qint64>(delay * 1000)));
}

void AuthClient::clearRetry() {
  m_retryTimer.stop();
  m_failedRefreshes = 0;
  m_heldFailure = nullptr;
}

QCoro::Task<HttpResponse> AuthClient::send(const char *method, const char *path, const char *query,
                                           std::optional<Json> body, std::optional<QString> bearer) {
  HttpRequest request;
  request.method = method;
  // Example: path token with query grant_type=password gives the auth base followed by
  // /token?grant_type=password; an empty query adds no question mark.
  request.url = (m_client.config().authBase() + QLatin1Char('/')).toUtf8() + path;
  if (*query)
    request.url += QByteArray("?") + query;
  const QByteArray key = m_client.config().apiKey.toUtf8();
  request.headers.set("Apikey", key);
  request.headers.set("Authorization", "Bearer " + (bearer ? bearer->toUtf8() : key));
  request.headers.set("X-Supabase-Api-Version", "2024-01-01");
  if (body) {
    request.headers.set("Content-Type", "application/json");
    request.body = QByteArray::fromStdString(body->dump());
  } else if (request.method != "GET") {
    // An explicit empty body, so the request says Content-Length: 0 and the
    // server does not wait for a body that never comes.
    request.body = QByteArray();
  }
  const HttpHeaders identification = m_client.identificationHeaders();
  for (const auto &[name, value] : identification.entries())
    request.headers.set(name, value);

  HttpResponse response = co_await m_client.transport().send(std::move(request));
  // Any status outside 2xx becomes an AuthError; only 429 and 503 also carry the Retry-After delay
  // that scheduleRetry reads.
  if (response.status < 200 || response.status > 299) {
    AuthError error = AuthError::fromReply(response.status, response.body);
    if (response.status == 429 || response.status == 503)
      error.setRetryAfterSeconds(retryAfterSeconds(response.headers.value("Retry-After"), now()));
    throw error;
  }
  co_return response;
}

QCoro::Task<Session> AuthClient::signInWithPassword(QString email, QString password) {
  Json body = Json::object();
  body["email"] = email.toStdString();
  body["password"] = password.toStdString();
  const HttpResponse response = co_await send("POST", "token", "grant_type=password", std::move(body));
  const Session session = authcoding::decodeSession(parseReply(response.body), now());
  storeSession(session);
  // From here on, a refused refresh emits sessionEnded, and accessTokenForRequest no longer lets a
  // request go out without a token.
  m_sessionRequired = true;
  co_return Session(session);
}

QCoro::Task<void> AuthClient::signOut() {
  // Cleared first, so a refresh refused while the logout request is out does not report an ended
  // session.
  m_sessionRequired = false;
  const std::optional<Session> session = currentSession();
  if (!session) {
    removeSession();
    co_return;
  }
  // The local session is removed before the request, so the client is signed out whatever the
  // service answers; only the rethrow tells the caller the logout request failed.
  removeSession();
  bool accepted = false;
  std::exception_ptr failure;
  try {
    co_await send("POST", "logout", "scope=global", std::nullopt, session->accessToken);
    accepted = true;
  } catch (const AuthError &error) {
    // The service no longer knows the token: the session is over anyway.
    accepted = error.status() == 401 || error.status() == 403 || error.status() == 404;
    if (!accepted)
      failure = std::current_exception();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!accepted)
    std::rethrow_exception(failure);
}

QCoro::Task<Session> AuthClient::refreshOnce(QString refreshToken) {
  Json body = Json::object();
  body["refresh_token"] = refreshToken.toStdString();
  try {
    const HttpResponse response = co_await send("POST", "token", "grant_type=refresh_token", std::move(body));
    const Session session = authcoding::decodeSession(parseReply(response.body), now());
    storeSession(session);
    clearRetry();
    co_return Session(session);
  } catch (const AuthError &error) {
    // A refresh token the service refuses will never work again. Anything
    // else (no network, 404, 408, 429, 5xx, an unreadable reply) keeps the
    // session, and the background check tries again with backoff.
    if (error.isRefusal()) {
      // The session is removed only if it still holds the refused token; a session stored
      // meanwhile by another sign-in is left alone.
      const std::optional<Session> stored = currentSession();
      if (stored && stored->refreshToken == refreshToken) {
        removeSession();
        if (m_sessionRequired)
          emit sessionEnded();
      }
      throw;
    }
    // A failure that is not a refusal keeps the session and schedules the next try; exceptions
    // outside VarnelError propagate with no retry.
    scheduleRetry(std::current_exception());
    throw;
  } catch (const VarnelError &) {
    scheduleRetry(std::current_exception());
    throw;
  }
}

// Callers queue on refreshFinished. The loop rechecks the flag because all waiters wake on one
// signal and the first to resume takes the flag again.
QCoro::Task<Session> AuthClient::refreshSession(QString refreshToken) {
  // One refresh at a time: a refresh token is spent by its first use.
  while (m_refreshing)
    co_await qCoro(this, &AuthClient::refreshFinished);
  m_refreshing = true;
  std::exception_ptr failure;
  std::optional<Session> result;
  try {
    result = co_await refreshOnce(std::move(refreshToken));
  } catch (...) {
    failure = std::current_exception();
  }
  // The flag is cleared and the signal sent on failure too, before the rethrow, so queued callers
  // are never left waiting.
  m_refreshing = false;
  emit refreshFinished();
  if (failure)
    std::rethrow_exception(failure);
  co_return Session(*result);
}

QCoro::Task<Session> AuthClient::validSession() {
  while (m_refreshing)
    co_await qCoro(this, &AuthClient::refreshFinished);
  const std::optional<Session> session = currentSession();
  if (!session)
    throw SessionMissingError();
  // With more than kExpiryMarginSeconds left, the stored session is used as it is, with no
  // request.
  if (session->expiresAt - now() > kExpiryMarginSeconds)
    co_return Session(*session);
  // The service asked for a pause: do not ask again before it ends.
  if (m_heldFailure && now() < m_heldUntil)
    std::rethrow_exception(m_heldFailure);
  Session refreshed = co_await refreshSession(session->refreshToken);
  co_return refreshed;
}

QCoro::Task<void> AuthClient::refreshIfExpiringSoon() {
  if (m_refreshing)
    co_return;
  const std::optional<Session> session = currentSession();
  // Only a session within kAutoRefreshThresholdSeconds of expiry is refreshed, and errors are
  // swallowed here.
  if (!session || session->expiresAt - now() > kAutoRefreshThresholdSeconds)
    co_return;
  try {
    co_await refreshSession(session->refreshToken);
  } catch (...) {
    // The next request or the next round tries again.
  }
}

QCoro::Task<std::optional<QString>> AuthClient::accessTokenForRequest() {
  std::exception_ptr failure;
  try {
    const Session session = co_await validSession();
    co_return std::optional<QString>(session.accessToken);
  } catch (...) {
    failure = std::current_exception();
  }
  // Unless signInWithPassword set m_sessionRequired, any failure yields no token and the request
  // goes out with the API key alone.
  if (!m_sessionRequired)
    co_return std::nullopt;
  // Signed in: the request must not go out anonymously, where the row rules
  // would answer with empty lists instead of an error.
  try {
    // A missing session and a refused refresh become SessionEndedError; any other failure,
    // AuthError or not, reaches the caller unchanged.
    std::rethrow_exception(failure);
  } catch (const SessionMissingError &) {
    throw SessionEndedError();
  } catch (const AuthError &error) {
    // Only a refusal ended the session; any other failure of the refresh is
    // what the screen shows, and the session is tried again.
    if (error.isRefusal())
      throw SessionEndedError();
    throw;
  }
}

QCoro::Task<SignUpResult> AuthClient::signUp(QString email, QString password, Json data) {
  // 64 random bytes, filled as 16 32-bit words, become an 86-character unpadded base64url
  // verifier, which is stored under codeVerifierKey before the request is sent.
  QByteArray random(64, Qt::Uninitialized);
  QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(random.data()),
                                       reinterpret_cast<quint32 *>(random.data() + random.size()));
  const QString verifier =
      QString::fromLatin1(random.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
  m_client.sessionStorage().store(codeVerifierKey(), verifier.toLatin1());

  Json body = Json::object();
  body["email"] = email.toStdString();
  body["password"] = password.toStdString();
  body["data"] = std::move(data);
  body["code_challenge"] = pkceChallenge(verifier).toStdString();
  body["code_challenge_method"] = "s256";
  // Signed up by a signed-in user (an administrator creating an account):
  // the request carries that user's token, so the service records who
  // created the account.
  std::optional<QString> bearer;
  // A stored session's token, if any, goes as the bearer; otherwise send falls back to the API
  // key.
  if (const std::optional<Session> current = currentSession())
    bearer = current->accessToken;
  const HttpResponse response = co_await send("POST", "signup", "", std::move(body), bearer);
  const Json reply = parseReply(response.body);
  SignUpResult result;
  // The reply is either a full session, which is stored and starts auto-refresh, or only the new
  // user, with nothing stored.
  if (authcoding::isSession(reply)) {
    result.session = authcoding::decodeSession(reply, now());
    result.user = result.session->user;
    storeSession(*result.session);
  } else {
    result.user = authcoding::decodeUser(reply);
  }
  co_return SignUpResult(result);
}

QCoro::Task<Session> AuthClient::setSession(QString accessToken, QString refreshToken) {
  const std::optional<double> expiry = jwtExpiry(accessToken);
  if (!expiry)
    throw DecodingError(QStringLiteral("Não foi possível ler o token de acesso da sessão."));
  // An expired access token is not sent: the refresh token alone gets a new session.
  if (*expiry <= now()) {
    Session refreshed = co_await refreshSession(std::move(refreshToken));
    co_return refreshed;
  }
  // Asking for the user checks the token with the service and gives the user for the stored
  // session.
  const HttpResponse response = co_await send("GET", "user", "", std::nullopt, accessToken);
  Session session;
  session.accessToken = accessToken;
  session.tokenType = QStringLiteral("bearer");
  session.expiresAt = *expiry;
  session.expiresIn = *expiry - now();
  session.refreshToken = refreshToken;
  session.user = authcoding::decodeUser(parseReply(response.body));
  storeSession(session);
  co_return Session(session);
}

QCoro::Task<AuthUser> AuthClient::updateUser(Json attributes) {
  const Session session = co_await validSession();
  const HttpResponse response = co_await send("PUT", "user", "", std::move(attributes), session.accessToken);
  const AuthUser user = authcoding::decodeUser(parseReply(response.body));
  std::optional<Session> stored = currentSession();
  // The stored user is replaced only if the stored session is still the one the update used; the
  // new user is returned either way.
  if (stored && stored->accessToken == session.accessToken) {
    stored->user = user;
    storeSession(*stored);
  }
  co_return AuthUser(user);
}

} // namespace varnel
