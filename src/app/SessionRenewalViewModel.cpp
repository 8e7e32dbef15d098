/*
 * Drives the renewal sheet. setPassword and signIn change the fields the sheet reads, and each
 * change is announced with changed(). A successful sign-in hands the new session to the store, and
 * signOut asks the store to sign out; both run through m_tasks.
 */
#include "app/SessionRenewalViewModel.h"

#include "backend/SessionStore.h"

namespace varnel {

namespace {

// Takes its arguments by value, so the coroutine frame keeps its own email and password while it
// waits on the store.
QCoro::Task<Session> authenticate(SessionStore *store, QString email, QString password) {
  Session session = co_await store->authenticate(std::move(email), std::move(password));
  co_return session;
}

} // namespace

SessionRenewalViewModel::SessionRenewalViewModel(SessionStore &sessionStore, QString email, QObject *parent)
    : QObject(parent), m_sessionStore(sessionStore), m_email(std::move(email)) {}

void SessionRenewalViewModel::setPassword(const QString &password) {
  if (m_password == password)
    return;
  m_password = password;
  emit changed();
}

void SessionRenewalViewModel::signIn() {
  if (!canSignIn())
    return;
  m_isSigningIn = true;
  m_errorMessage.reset();
  emit changed();
  m_tasks.run(
      authenticate(&m_sessionStore, m_email, m_password),
      [this](Session session) {
        // Fields are reset and announced before adopt, after which the sheet goes.
        m_isSigningIn = false;
        m_password.clear();
        emit changed();
        // The shell takes the renewed session; this sheet goes with it.
        m_sessionStore.adopt(std::move(session));
      },
      [this](const QString &failure) {
        // The password is kept on failure, so the user can correct it or press again; the error
        // line shows the failure text.
        m_errorMessage = failure;
        m_isSigningIn = false;
        emit changed();
      });
}

void SessionRenewalViewModel::signOut() {
  if (m_isSigningOut)
    return;
  m_isSigningOut = true;
  emit changed();
  // The store is signed out whatever the logout request answers.
  m_tasks.run(
      m_sessionStore.signOut(), [] {}, Tasks::ignoreFailure);
}

} // namespace varnel
