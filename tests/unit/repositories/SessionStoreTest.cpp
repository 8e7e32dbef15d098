/*
 * Drives SessionStore and the AuthClient behind its BackendClient against a scripted transport and
 * a settable clock. The tests check each auth request's method, URL, headers and body, and what
 * the store and client hold afterwards. A test queues replies or failures on the transport before
 * the call that uses them, and moves the fixture's now to simulate expiry. It then reads the
 * Authorization header of a follow-up table request to see which token the client would send. The
 * refresh tests cover when a token is renewed, that concurrent requests share one refresh, which
 * failures end the session, and how long a kept session waits before retrying.
 */
#include "TestBackend.h"

#include "backend/RestQuery.h"
#include "backend/SessionStore.h"

#include <QCryptographicHash>

using namespace varnel;
using namespace varnel::test;

namespace {

class SessionStoreTest : public ScriptedBackend {
protected:
  // Built from the fixture's client, which already exists because base-class members are
  // constructed before derived ones.
  SessionStore store{client};

  // Queues a successful token reply and signs in through the store. The default expiry leaves an
  // hour on the fixed clock, so nothing refreshes unless a test moves now forward.
  void signIn(const QString &access = QStringLiteral("a1"), const QString &refresh = QStringLiteral("r1"),
              double expiresAt = kNow + 3600) {
    transport->reply(200, sessionReply(access, refresh, expiresAt));
    await(store.signIn(QStringLiteral("ana@x.com"), QStringLiteral("segredo 1")));
  }

  // Sends a table select and returns the Authorization header it went out with, or an empty array
  // when it had none. When the client must refresh first and that fails, the select throws and no
  // table request is sent.
  QByteArray restAuthorization() {
    await(client.from(QStringLiteral("cliente")).select(QStringLiteral("*")).execute());
    // last() is the table request itself, even when a refresh went out before it.
    return transport->last().headers.value("Authorization").value_or("");
  }
};

} // namespace

TEST_F(SessionStoreTest, StartsSignedOutWithoutAnyRequest) {
  // A fresh store holds no session and sends nothing on construction.
  EXPECT_FALSE(store.session());
  EXPECT_FALSE(store.isAuthenticated());
  EXPECT_TRUE(transport->requests().isEmpty());
}

TEST_F(SessionStoreTest, SignInSendsThePasswordGrantAndTheNextRequestCarriesTheToken) {
  int changed = 0;
  // Counts sessionChanged so the test can require exactly one emission for the sign-in.
  QObject::connect(&store, &SessionStore::sessionChanged, [&changed] { ++changed; });
  signIn(QStringLiteral("a1"));

  const HttpRequest &r = transport->last();
  EXPECT_EQ(r.method, "POST");
  // The grant is a query parameter of the token endpoint, and the credentials travel as JSON in
  // email-then-password order.
  EXPECT_EQ(r.url, "https://abcdefgh.supabase.co/auth/v1/token?grant_type=password");
  EXPECT_EQ(r.body, R"({"email":"ana@x.com","password":"segredo 1"})");
  EXPECT_EQ(r.headers.value("Apikey"), "anon");
  // Before sign-in the anon key serves both as apikey and as bearer token.
  EXPECT_EQ(r.headers.value("Authorization"), "Bearer anon");
  EXPECT_EQ(r.headers.value("X-Supabase-Api-Version"), "2024-01-01");
  EXPECT_EQ(r.headers.value("Content-Type"), "application/json");
  EXPECT_TRUE(r.headers.contains("X-Client-Info"));

  ASSERT_TRUE(store.isAuthenticated());
  EXPECT_EQ(store.session()->accessToken, QStringLiteral("a1"));
  EXPECT_EQ(store.session()->user.id, QUuid::fromString(kUserId));
  EXPECT_EQ(store.session()->user.email, QStringLiteral("ana@x.com"));
  EXPECT_EQ(changed, 1);
  // After sign-in, ordinary table requests carry the session's access token in place of the anon
  // key.
  EXPECT_EQ(restAuthorization(), "Bearer a1");
}

TEST_F(SessionStoreTest, AuthErrorRepliesGiveTheServiceText) {
  struct Case {
    int status;
    QByteArray body;
    QString text;
  };
  // Each case pairs a reply with the text AuthError must carry, and the order shows precedence.
  // msg beats error_code, message beats error, error_description beats error, and error alone is
  // used as it is. A JSON object with none of these gives the refused-without-reason text with the
  // status. A body that is not a JSON object, such as HTML or an array, gives the unexpected-reply
  // text with the status.
  const Case cases[] = {
      {400, R"({"code":400,"error_code":"invalid_credentials","msg":"Invalid login credentials"})",
       QStringLiteral("Invalid login credentials")},
      {400, R"({"error":"e","message":"m"})", QStringLiteral("m")},
      {400, R"({"error":"invalid_grant","error_description":"Refresh Token Not Found"})",
       QStringLiteral("Refresh Token Not Found")},
      {422, R"({"error":"e"})", QStringLiteral("e")},
      {400, R"({"code":"x"})",
       QStringLiteral("O serviço de autenticação recusou o pedido sem dizer o motivo (status 400).")},
      {502, "<html>Bad gateway</html>",
       QStringLiteral("O serviço de autenticação deu uma resposta inesperada (status 502).")},
      {500, "[1,2]", QStringLiteral("O serviço de autenticação deu uma resposta inesperada (status 500).")},
  };
  for (const Case &c : cases) {
    transport->reply(c.status, c.body);
    try {
      await(store.signIn(QStringLiteral("ana@x.com"), QStringLiteral("errada")));
      // Reaching this line means a failing reply was taken as success.
      ADD_FAILURE() << c.body.constData();
    } catch (const AuthError &error) {
      EXPECT_EQ(error.description(), c.text) << c.body.constData();
      EXPECT_EQ(error.status(), c.status);
    }
    // The same store is reused across cases, so this also checks that no failed sign-in leaves a
    // session behind.
    EXPECT_FALSE(store.session());
  }
}

TEST_F(SessionStoreTest, NoNetworkDuringSignInPassesTheTransportError) {
  // A transport failure reaches the caller as TransportError, not turned into an AuthError.
  transport->failWith(QStringLiteral("Connection refused"));
  EXPECT_THROW(await(store.signIn(QStringLiteral("a@x.com"), QStringLiteral("p"))), TransportError);
  EXPECT_FALSE(store.isAuthenticated());
  // After the failed sign-in, requests keep using the anon key.
  EXPECT_EQ(restAuthorization(), "Bearer anon");
}

TEST_F(SessionStoreTest, SignOutWithoutSessionSendsNothing) {
  // With no session there is no token to revoke, so signOut completes without any request.
  await(store.signOut());
  EXPECT_TRUE(transport->requests().isEmpty());
  EXPECT_FALSE(store.session());
}

TEST_F(SessionStoreTest, SignOutSendsTheGlobalLogoutWithTheSessionToken) {
  signIn(QStringLiteral("a1"));
  // An empty 204 answers the logout call.
  transport->reply(204, "");
  await(store.signOut());
  const HttpRequest &r = transport->last();
  EXPECT_EQ(r.method, "POST");
  // The logout is authorized by the session's own token, not the anon key. It has an empty body,
  // so no Content-Type header is set.
  EXPECT_EQ(r.url, "https://abcdefgh.supabase.co/auth/v1/logout?scope=global");
  EXPECT_EQ(r.headers.value("Authorization"), "Bearer a1");
  EXPECT_EQ(r.body, QByteArray());
  EXPECT_FALSE(r.headers.contains("Content-Type"));
  EXPECT_FALSE(store.session());
  // Requests after sign-out fall back to the anon key.
  EXPECT_EQ(restAuthorization(), "Bearer anon");
}

TEST_F(SessionStoreTest, SignOutIsFinalWhateverTheLogoutReply) {
  // 401/403/404: the service has already forgotten the token, so success.
  for (int status : {401, 403, 404}) {
    // Signs in again each round because the previous signOut cleared the session.
    signIn();
    transport->reply(status, R"({"msg":"gone"})");
    EXPECT_NO_THROW(await(store.signOut())) << status;
    EXPECT_FALSE(store.session()) << status;
  }
  // Any other failure is reported, yet nobody stays signed in on screen
  // while requests already go out anonymously.
  for (bool network : {false, true}) {
    signIn();
    int changed = 0;
    // The connection is kept so it can be dropped at the end of the round. The lambda refers to
    // this round's local counter, and the next round's signIn would otherwise emit into a variable
    // that no longer exists.
    const auto connection = QObject::connect(&store, &SessionStore::sessionChanged, [&changed] { ++changed; });
    if (network)
      transport->failWith(QStringLiteral("Network unreachable"));
    else
      transport->reply(500, R"({"msg":"boom"})");
    // Both a 500 reply and a network failure are reported to the caller, yet the session is
    // cleared anyway.
    EXPECT_THROW(await(store.signOut()), VarnelError);
    EXPECT_FALSE(store.session());
    // Exactly one change signal, even though signOut threw.
    EXPECT_EQ(changed, 1);
    QObject::disconnect(connection);
    EXPECT_EQ(restAuthorization(), "Bearer anon");
  }
}

TEST_F(SessionStoreTest, RefreshesShortlyBeforeExpiryAndOnlyOnceForConcurrentRequests) {
  signIn(QStringLiteral("a1"), QStringLiteral("r1"), kNow + 3600);
  // Sixty seconds before expiry the token is used as it is, without a refresh.
  now = kNow + 3600 - 60;
  EXPECT_EQ(restAuthorization(), "Bearer a1"); // a minute left: still valid

  // Five seconds before expiry is inside the margin where a request refreshes first.
  now = kNow + 3600 - 5;
  transport->clear();
  transport->reply(200, sessionReply(QStringLiteral("a2"), QStringLiteral("r2"), now + 3600));
  // Both selects start before either is awaited, so both find the token expiring. They share one
  // refresh, which gives three requests: the refresh, then the two selects with the new token.
  auto first = client.from(QStringLiteral("cliente")).select(QStringLiteral("*")).execute();
  auto second = client.from(QStringLiteral("objetivo")).select(QStringLiteral("*")).execute();
  await(std::move(first));
  await(std::move(second));

  ASSERT_EQ(transport->requests().size(), 3);
  const HttpRequest &refresh = transport->requests()[0];
  EXPECT_EQ(refresh.url, "https://abcdefgh.supabase.co/auth/v1/token?grant_type=refresh_token");
  EXPECT_EQ(refresh.body, R"({"refresh_token":"r1"})");
  // The refresh itself carries the anon key, not the expiring access token.
  EXPECT_EQ(refresh.headers.value("Authorization"), "Bearer anon");
  EXPECT_EQ(transport->requests()[1].headers.value("Authorization"), "Bearer a2");
  EXPECT_EQ(transport->requests()[2].headers.value("Authorization"), "Bearer a2");
  // The refresh changes the client's session, not what the views show.
  EXPECT_EQ(store.session()->accessToken, QStringLiteral("a1"));
}

TEST_F(SessionStoreTest, ASignedInRequestNeverGoesOutAnonymously) {
  signIn(QStringLiteral("a1"), QStringLiteral("r1"), kNow + 3600);
  transport->clear();
  // Four hundred seconds after the token expired, so any table request needs a refresh first.
  now = kNow + 4000;

  // No network for the refresh: the request fails with that, and the session
  // is kept for the next attempt.
  transport->failWith(QStringLiteral("Network unreachable"));
  // A network failure on the refresh propagates as TransportError and the table request is not
  // sent. The client and the store both keep the session.
  EXPECT_THROW(restAuthorization(), TransportError);
  EXPECT_TRUE(client.auth().currentSession());
  EXPECT_TRUE(store.isAuthenticated());

  // A server error on the refresh: the same.
  transport->reply(503, R"({"msg":"unavailable"})");
  // A 503 on the refresh becomes an AuthError and likewise keeps the session.
  EXPECT_THROW(restAuthorization(), AuthError);
  EXPECT_TRUE(store.isAuthenticated());

  // The service refuses the refresh token: the session has ended for good.
  int changed = 0;
  QObject::connect(&store, &SessionStore::sessionChanged, [&changed] { ++changed; });
  // An invalid_grant refusal of the refresh token is what ends the session.
  transport->reply(400, R"({"error":"invalid_grant","error_description":"Invalid Refresh Token"})");
  try {
    restAuthorization();
    ADD_FAILURE() << "the request went out";
  } catch (const SessionEndedError &error) {
    EXPECT_EQ(error.description(), QStringLiteral("Sua sessão foi encerrada. Entre novamente para continuar."));
  }
  EXPECT_FALSE(client.auth().currentSession());
  EXPECT_FALSE(store.isAuthenticated());
  EXPECT_EQ(changed, 1);
  // Besides clearing the session, the store records the ended-session text and the e-mail of the
  // user whose session ended.
  EXPECT_EQ(store.endedMessage(), SessionStore::sessionEndedText());
  EXPECT_EQ(store.endedEmail(), QStringLiteral("ana@x.com"));

  // Later requests of the screens still being torn down fail the same way.
  EXPECT_THROW(restAuthorization(), SessionEndedError);
  // Only the refresh requests went out; no table request, with any key.
  for (const HttpRequest &request : transport->requests())
    EXPECT_TRUE(request.url.contains("/auth/v1/token?grant_type=refresh_token")) << request.url.constData();

  // Signing in again clears the message.
  signIn(QStringLiteral("a2"), QStringLiteral("r2"), now + 3600);
  EXPECT_FALSE(store.endedMessage());
}

TEST_F(SessionStoreTest, AnonymousRequestsBeforeAnySignInCarryTheAnonKey) {
  EXPECT_EQ(restAuthorization(), "Bearer anon");
  signIn();
  await(store.signOut());
  EXPECT_EQ(restAuthorization(), "Bearer anon");
  // A sign-out the user asked for leaves no ended message, unlike a refused refresh.
  EXPECT_FALSE(store.endedMessage());
}

TEST_F(SessionStoreTest, BackgroundCheckRefreshesAheadOfExpiry) {
  signIn(QStringLiteral("a1"), QStringLiteral("r1"), kNow + 3600);
  transport->clear();
  // With a full hour left, the background check sends nothing.
  await(client.auth().refreshIfExpiringSoon());
  EXPECT_TRUE(transport->requests().isEmpty());

  // Eighty seconds before expiry is within the background check's margin. That margin is wider
  // than a request's, since sixty seconds before expiry did not refresh there.
  now = kNow + 3600 - 80;
  transport->reply(200, sessionReply(QStringLiteral("a2"), QStringLiteral("r2"), now + 3600));
  await(client.auth().refreshIfExpiringSoon());
  ASSERT_EQ(transport->requests().size(), 1);
  EXPECT_EQ(transport->last().body, R"({"refresh_token":"r1"})");
  EXPECT_EQ(client.auth().currentSession()->accessToken, QStringLiteral("a2"));
}

// PKCE: the sign-up body carries the S256 challenge of a verifier kept in the client's session
// storage.
TEST_F(SessionStoreTest, SignUpSendsAnS256ChallengeOfTheKeptVerifier) {
  signIn(QStringLiteral("a1"));
  transport->clear();
  transport->reply(200,
                   sessionReply(QStringLiteral("new-token"), QStringLiteral("new-refresh"), kNow + 3600,
                                QStringLiteral("99999999-2222-4333-8444-555555555555"), QStringLiteral("b@x.com")));
  const SignUpResult result = await(client.auth().signUp(
      QStringLiteral("b@x.com"), QStringLiteral("pw"), nlohmann::ordered_json{{"nome", "B"}, {"role", "veterinario"}}));
  const HttpRequest &r = transport->last();
  EXPECT_EQ(r.url, "https://abcdefgh.supabase.co/auth/v1/signup");
  // Signed in: the account is created by the signed-in user, whose token it carries.
  EXPECT_EQ(r.headers.value("Authorization"), "Bearer a1");
  const auto body = bodyOf(r);
  // keysOf keeps the body's key order, so this checks the order as well as the exact set of keys.
  EXPECT_EQ(keysOf(body),
            (std::vector<std::string>{"email", "password", "data", "code_challenge", "code_challenge_method"}));
  EXPECT_EQ(body["data"], (nlohmann::ordered_json{{"nome", "B"}, {"role", "veterinario"}}));
  EXPECT_EQ(body["code_challenge_method"], "s256");

  // The verifier is stored under a key built from the project's host name. The 43 to 128 length
  // range is the one PKCE allows for a verifier.
  const auto verifier = client.sessionStorage().retrieve(QStringLiteral("sb-abcdefgh-auth-token-code-verifier"));
  ASSERT_TRUE(verifier);
  EXPECT_GE(verifier->size(), 43);
  EXPECT_LE(verifier->size(), 128);
  // Recomputes the expected challenge: SHA-256 of the verifier, in base64url without padding.
  const QByteArray expected = QCryptographicHash::hash(*verifier, QCryptographicHash::Sha256)
                                  .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
  EXPECT_EQ(QByteArray::fromStdString(body["code_challenge"].get<std::string>()), expected);

  ASSERT_TRUE(result.session);
  // A sign-up that returns a session switches the client to the new user's token, while the store
  // still shows the user who was signed in.
  EXPECT_EQ(client.auth().currentSession()->accessToken, QStringLiteral("new-token"));
  EXPECT_EQ(store.session()->accessToken, QStringLiteral("a1"));
}

TEST_F(SessionStoreTest, SignUpReturningOnlyAUserLeavesTheSession) {
  signIn(QStringLiteral("a1"));
  // The reply is only a user object, with no tokens.
  transport->reply(200, R"({"id":"99999999-2222-4333-8444-555555555555","email":"b@x.com"})");
  const SignUpResult result = await(client.auth().signUp(QStringLiteral("b@x.com"), QStringLiteral("pw"), {}));
  EXPECT_FALSE(result.session);
  EXPECT_EQ(result.user.id, QUuid::fromString(QStringLiteral("99999999-2222-4333-8444-555555555555")));
  // Without a session in the reply, the client keeps the signed-in user's token.
  EXPECT_EQ(client.auth().currentSession()->accessToken, QStringLiteral("a1"));
}

TEST_F(SessionStoreTest, SetSessionChecksTheTokenOrRefreshesAnExpiredOne) {
  // A token ten minutes from expiry needs no refresh, so setSession only checks it with a GET of
  // the user.
  const QString live = jwtWithExpiry(kNow + 600);
  transport->reply(200, R"({"id":"11111111-2222-4333-8444-555555555555","email":"ana@x.com"})");
  const Session set = await(client.auth().setSession(live, QStringLiteral("r9")));
  EXPECT_EQ(transport->last().method, "GET");
  EXPECT_EQ(transport->last().url, "https://abcdefgh.supabase.co/auth/v1/user");
  EXPECT_EQ(transport->last().headers.value("Authorization"), "Bearer " + live.toLatin1());
  // The session is built from the given tokens, with the JWT's exp claim as expiresAt and bearer
  // as its type.
  EXPECT_EQ(set.accessToken, live);
  EXPECT_EQ(set.refreshToken, QStringLiteral("r9"));
  EXPECT_EQ(set.tokenType, QStringLiteral("bearer"));
  EXPECT_EQ(set.expiresAt, kNow + 600);
  EXPECT_EQ(client.auth().currentSession(), set);

  transport->reply(200, sessionReply(QStringLiteral("fresh"), QStringLiteral("r10"), kNow + 3600));
  // A token whose exp is one second in the past is not checked but exchanged using the given
  // refresh token.
  await(client.auth().setSession(jwtWithExpiry(kNow - 1), QStringLiteral("r9")));
  EXPECT_EQ(transport->last().url, "https://abcdefgh.supabase.co/auth/v1/token?grant_type=refresh_token");
  EXPECT_EQ(transport->last().body, R"({"refresh_token":"r9"})");
  EXPECT_EQ(client.auth().currentSession()->accessToken, QStringLiteral("fresh"));
}

TEST_F(SessionStoreTest, UpdateUserReplacesTheStoredUser) {
  signIn(QStringLiteral("a1"));
  transport->reply(200, R"({"id":"11111111-2222-4333-8444-555555555555","email":"nova@x.com"})");
  // The attributes are sent untouched, including the spaces around the password.
  await(client.auth().updateUser(nlohmann::ordered_json{{"password", " nova senha "}}));
  const HttpRequest &r = transport->last();
  EXPECT_EQ(r.method, "PUT");
  EXPECT_EQ(r.url, "https://abcdefgh.supabase.co/auth/v1/user");
  EXPECT_EQ(r.headers.value("Authorization"), "Bearer a1");
  EXPECT_EQ(r.body, R"({"password":" nova senha "})");
  // The reply replaces the stored user, while the access token stays.
  EXPECT_EQ(client.auth().currentSession()->user.email, QStringLiteral("nova@x.com"));
  EXPECT_EQ(client.auth().currentSession()->accessToken, QStringLiteral("a1"));
}

namespace {

// How a refresh of an expired token is answered, and whether that ends the
// session (the service's refusal) or keeps it for a later try.
struct RefreshCase {
  // Also used as the generated test name.
  const char *name;
  int status; // 0: no reply at all
  QByteArray body;
  // Whether this reply must end the session.
  bool ends;
};

// Runs SessionStoreTest's fixture once per RefreshCase.
class RefreshPolicyTest : public SessionStoreTest, public ::testing::WithParamInterface<RefreshCase> {};

} // namespace

TEST_P(RefreshPolicyTest, OnlyARefusalEndsTheSessionAndAnyOtherFailureIsTriedAgain) {
  const RefreshCase &c = GetParam();
  signIn(QStringLiteral("a1"), QStringLiteral("r1"), kNow + 3600);
  int ended = 0;
  // Counts sessionEnded on the auth client directly, apart from the store.
  QObject::connect(&client.auth(), &AuthClient::sessionEnded, [&ended] { ++ended; });
  // Five seconds before expiry, so the select has to refresh first.
  now = kNow + 3600 - 5;
  if (c.status == 0)
    transport->failWith(QStringLiteral("A conexão de rede foi interrompida."));
  else
    transport->reply(c.status, c.body);

  // SessionEndedError means the session ended. Any other VarnelError means the refresh failed and
  // the session was kept. The narrower handler is listed first because handlers are tried in
  // order.
  try {
    restAuthorization();
    ADD_FAILURE() << "the request went out with an expired token";
  } catch (const SessionEndedError &) {
    EXPECT_TRUE(c.ends) << "the session ended on a failure that is not a refusal";
  } catch (const VarnelError &error) {
    EXPECT_FALSE(c.ends) << "a refusal did not end the session";
    // The screen says what went wrong with the refresh.
    EXPECT_NE(error.description(), SessionEndedError::text());
  }
  EXPECT_EQ(client.auth().currentSession().has_value(), !c.ends);
  EXPECT_EQ(store.isAuthenticated(), !c.ends);
  EXPECT_EQ(ended, c.ends ? 1 : 0);
  // A kept session is tried again soon, not only on the next round.
  const auto retry = client.auth().pendingRefreshRetry();
  EXPECT_EQ(retry.has_value(), !c.ends);
  if (retry) {
    EXPECT_LE(*retry, std::chrono::milliseconds(2100)); // the timer may round up
  }
}

// Only a readable refusal ends the session: 400, 401, or 403 with a JSON body. A proxy's 403 HTML
// page, HTML or empty error pages, timeouts, rate limits, server errors, an unreadable 200 and no
// reply at all keep it.
INSTANTIATE_TEST_SUITE_P(Replies, RefreshPolicyTest,
                         ::testing::Values(RefreshCase{"BadRequest", 400, R"({"error":"invalid_grant"})", true},
                                           RefreshCase{"Unauthorized", 401, R"({"msg":"Invalid token"})", true},
                                           RefreshCase{"Forbidden", 403, R"({"msg":"forbidden"})", true},
                                           RefreshCase{"ProxyForbiddenPage", 403, "<html>blocked by proxy</html>",
                                                       false},
                                           RefreshCase{"NotFound", 404, "<html>not here</html>", false},
                                           RefreshCase{"RequestTimeout", 408, R"({"msg":"timeout"})", false},
                                           RefreshCase{"TooManyRequests", 429, R"({"msg":"rate limit"})", false},
                                           RefreshCase{"ServerError", 500, "<html><title>500</title></html>", false},
                                           RefreshCase{"BadGateway", 502, "", false},
                                           RefreshCase{"Unavailable", 503, R"({"msg":"unavailable"})", false},
                                           RefreshCase{"UnreadableSuccess", 200, "<html>captive portal</html>", false},
                                           RefreshCase{"NoReply", 0, "", false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(RefreshRetryDelay, BacksOffUpToAMinuteAndNeverPastTheTokensExpiry) {
  struct Row {
    int failures;
    std::optional<double> retryAfter;
    double lifetime; // seconds left until expiresAt
    double expected;
  };
  // Rows read failures, Retry-After, seconds left and expected delay. Without Retry-After the
  // delay doubles per failure (2, 4, 8) up to a 60-second cap, so 6 failures (64) and 40 failures
  // both give 60. With 15 seconds left, the third failure waits 5 instead of 8. With the token
  // already expired, the fourth waits the full 16. A Retry-After of 30 or 120 is used as given,
  // even above the cap. A Retry-After of 5000, or 20 with 15 seconds left, falls back to the
  // backoff of 4.
  const Row rows[] = {
      {1, {}, 3600, 2},  {2, {}, 3600, 4},  {3, {}, 3600, 8},    {6, {}, 3600, 60},  {40, {}, 3600, 60}, {3, {}, 15, 5},
      {4, {}, -100, 16}, {1, 30, 3600, 30}, {1, 120, 3600, 120}, {2, 5000, 3600, 4}, {2, 20, 15, 4},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(testing::Message() << "failures " << row.failures << ", lifetime " << row.lifetime);
    // The clock reads 1000 and expiresAt is 1000 plus the row's lifetime.
    EXPECT_DOUBLE_EQ(AuthClient::refreshRetryDelay(row.failures, row.retryAfter, 1000, 1000 + row.lifetime),
                     row.expected);
  }
}

// A 429 with Retry-After to the background check's refresh: once the token
// has expired, requests made before that pause ends fail with the refresh's
// error without asking the service again; afterwards the refresh is tried.
TEST_F(SessionStoreTest, ARefreshAnsweredWithRetryAfterIsNotAskedAgainBeforeIt) {
  signIn(QStringLiteral("a1"), QStringLiteral("r1"), kNow + 3600);
  // Eighty-five seconds before expiry, within the background check's margin.
  now = kNow + 3600 - 85;
  HttpHeaders headers;
  // The service asks for an 80-second pause.
  headers.set("Retry-After", "80");
  transport->reply(429, R"({"msg":"Too many requests"})", headers);
  await(client.auth().refreshIfExpiringSoon());
  ASSERT_TRUE(client.auth().pendingRefreshRetry());
  // The pending retry follows Retry-After rather than the two-second backoff.
  EXPECT_GT(*client.auth().pendingRefreshRetry(), std::chrono::seconds(75));

  // 77 seconds after the 429, three short of the 80 asked for.
  now = kNow + 3600 - 8; // expired (within the margin), the pause not over
  transport->clear();
  try {
    restAuthorization();
    ADD_FAILURE() << "the request went out";
  } catch (const AuthError &error) {
    // The request fails with the 429's stored message, and no refresh is sent.
    EXPECT_EQ(error.description(), QStringLiteral("Too many requests"));
  }
  // Not even the refresh went out during the pause.
  EXPECT_TRUE(transport->requests().isEmpty());

  // 81 seconds after the 429, the pause is over, so the request refreshes before going out.
  now = kNow + 3600 - 4;
  transport->reply(200, sessionReply(QStringLiteral("a2"), QStringLiteral("r2"), now + 3600));
  EXPECT_EQ(restAuthorization(), "Bearer a2");
  // The successful refresh cancels the pending retry.
  EXPECT_FALSE(client.auth().pendingRefreshRetry());
}
