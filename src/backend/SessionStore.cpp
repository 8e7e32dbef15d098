/*
 * Holds the signed-in session and a note of any session the auth service ended, emitting
 * sessionChanged when either changes in a way views can see. Sign-in runs authenticate() then
 * adopt(); the auth client's sessionEnded signal and signOut() both clear the session through
 * setSession().
 */
#include "backend/SessionStore.h"

#include "backend/AuthClient.h"

namespace varnel {

SessionStore::SessionStore(BackendClient &client, QObject *parent) : QObject(parent), m_client(client) {
  connect(&m_client.auth(), &AuthClient::sessionEnded, this, &SessionStore::sessionEnded);
}

QString SessionStore::sessionEndedText() { return SessionEndedError::text(); }

void SessionStore::sessionEnded() {
  // An end reported while nobody is signed in leaves the state, and any earlier note, untouched.
  if (!m_session)
    return;
  // The note and email are set before the session is cleared, so handlers of sessionChanged
  // already see them.
  m_endedMessage = sessionEndedText();
  m_endedEmail = m_session->user.email.value_or(QString());
  setSession(std::nullopt);
}

void SessionStore::setSession(std::optional<Session> session) {
  if (session == m_session)
    return;
  m_session = std::move(session);
  emit sessionChanged();
}

QCoro::Task<void> SessionStore::signIn(QString email, QString password) {
  Session session = co_await authenticate(std::move(email), std::move(password));
  adopt(std::move(session));
}

QCoro::Task<Session> SessionStore::authenticate(QString email, QString password) {
  Session session = co_await m_client.auth().signInWithPassword(std::move(email), std::move(password));
  co_return session;
}

void SessionStore::adopt(Session session) {
  m_endedMessage.reset();
  m_endedEmail.clear();
  setSession(std::move(session));
}

QCoro::Task<void> SessionStore::signOut() {
  std::exception_ptr failure;
  try {
    co_await m_client.auth().signOut();
  } catch (...) {
    failure = std::current_exception();
  }
  // The stored session is removed before the logout request goes out, so
  // whatever the reply, nobody is signed in any more: the screens must not
  // stay open for the previous user.
  const bool wasEnded = m_endedMessage.has_value();
  m_endedMessage.reset();
  m_endedEmail.clear();
  // When the ended session is already absent, setSession() below emits nothing, so the cleared
  // note is signalled here.
  if (wasEnded && !m_session)
    emit sessionChanged();
  setSession(std::nullopt);
  if (failure)
    std::rethrow_exception(failure);
}

} // namespace varnel
