/*
 * Sets up a BackendClient on a ScriptedTransport, with an auth clock that reads a settable field.
 * Supplies helpers that build auth replies and JWTs, and that pull bodies, keys, decoded queries
 * and paths out of recorded requests. Tests queue replies on the transport, move now, and inspect
 * what the client sent.
 */
#pragma once
// A client on a scripted transport, with helpers for auth replies and bodies.

#include "backend/AuthClient.h"
#include "backend/BackendClient.h"
#include "support/ScriptedTransport.h"
#include "support/Wait.h"

#include <QDateTime>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace varnel::test {

// The lowercase user id that sessionReply uses by default. Tests compare it through QUuid or
// upper-case it where a body carries it.
inline const QString kUserId = QStringLiteral("11111111-2222-4333-8444-555555555555");

// expires_in is always 3600 whatever expiresAt says, so tests steer expiry only through expiresAt.
inline QByteArray sessionReply(const QString &access, const QString &refresh, double expiresAt,
                               const QString &userId = kUserId, const QString &email = QStringLiteral("ana@x.com")) {
  nlohmann::ordered_json j = {
      {"access_token", access.toStdString()},
      {"token_type", "bearer"},
      {"expires_in", 3600},
      {"expires_at", expiresAt},
      {"refresh_token", refresh.toStdString()},
      {"user", {{"id", userId.toStdString()}, {"email", email.toStdString()}, {"role", "authenticated"}}}};
  // ordered_json keeps the keys in the order written.
  return QByteArray::fromStdString(j.dump());
}

// A JWT whose payload carries only "exp"; the signature is not checked here.
inline QString jwtWithExpiry(double exp) {
  // Base64url without padding, the encoding of each JWT part.
  const auto part = [](const QByteArray &json) {
    return json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
  };
  return QString::fromLatin1(part(R"({"alg":"HS256","typ":"JWT"})") + '.' +
                             part(QByteArray::fromStdString(nlohmann::json{{"exp", exp}}.dump())) + ".sig");
}

inline nlohmann::ordered_json bodyOf(const HttpRequest &request) {
  // A request without a body parses as JSON null.
  return nlohmann::ordered_json::parse(request.body.value_or("null").toStdString());
}

inline std::vector<std::string> keysOf(const nlohmann::ordered_json &json) {
  std::vector<std::string> keys;
  for (const auto &[key, value] : json.items())
    keys.push_back(key);
  return keys;
}

// The decoded query of a request URL as (name, value) pairs in order.
inline QList<QPair<QString, QString>> queryItems(const HttpRequest &request) {
  // The query is split while still encoded and each item is decoded after, so an encoded & or =
  // inside a value is not taken as a separator.
  return QUrlQuery(QUrl::fromEncoded(request.url).query(QUrl::FullyEncoded)).queryItems(QUrl::FullyDecoded);
}

inline QByteArray pathOf(const HttpRequest &request) {
  const QByteArray url = request.url;
  const qsizetype q = url.indexOf('?');
  // Everything before the first '?', or the whole URL when it has none.
  return q < 0 ? url : url.left(q);
}

class ScriptedBackend : public ::testing::Test {
protected:
  // A fixed clock value; tests express times as offsets from it.
  static constexpr double kNow = 1'750'000'000;
  // Declared before client so it exists when client is built with it. The test keeps its own
  // handle to script replies and read requests.
  std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>();
  BackendClient client{BackendConfig::make(QStringLiteral("https://abcdefgh.supabase.co"), QStringLiteral("anon")),
                       transport};
  double now = kNow;

  void SetUp() override {
    // The clock reads now through this, so assigning now moves time for the auth client.
    client.auth().setClock([this] { return now; });
  }

  // Signs in on the client (not through a SessionStore) and forgets the request.
  void signInDirectly(const QString &access = QStringLiteral("admin-token"),
                      const QString &refresh = QStringLiteral("admin-refresh"), double expiresAt = kNow + 3600) {
    transport->reply(200, sessionReply(access, refresh, expiresAt));
    await(client.auth().signInWithPassword(QStringLiteral("ana@x.com"), QStringLiteral("pw")));
    // Drops the sign-in request so later assertions see only their own requests.
    transport->clear();
  }
};

} // namespace varnel::test
