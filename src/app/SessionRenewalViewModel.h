#pragma once
// Screen model of the sign-in sheet shown over the shell when the service
// ended the session: the same account signs in again in place (the open
// screens and sheets stay as they were), or the user signs out instead.

#include "base/Tasks.h"

#include <QObject>
#include <QString>

#include <optional>

namespace varnel {

class SessionStore;

class SessionRenewalViewModel : public QObject {
  Q_OBJECT
public:
  // email: the account of the ended session; it cannot be changed here.
  SessionRenewalViewModel(SessionStore &sessionStore, QString email, QObject *parent = nullptr);

  const QString &email() const { return m_email; }
  const QString &password() const { return m_password; }
  const std::optional<QString> &errorMessage() const { return m_errorMessage; }
  bool isSigningIn() const { return m_isSigningIn; }
  bool isSigningOut() const { return m_isSigningOut; }
  bool canSignIn() const { return !m_password.isEmpty() && !m_isSigningIn && !m_isSigningOut; }

  void setPassword(const QString &password);
  // Signs the same account in again; the store then holds the new session.
  void signIn();
  // Gives up the shell: the store signs out and the login screen follows.
  void signOut();

signals:
  void changed();

private:
  SessionStore &m_sessionStore;
  QString m_email;
  QString m_password;
  std::optional<QString> m_errorMessage;
  bool m_isSigningIn = false;
  bool m_isSigningOut = false;
  Tasks m_tasks{this};
};

} // namespace varnel
