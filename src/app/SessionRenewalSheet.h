#pragma once
// The sign-in sheet over the shell after the service ended the session: the
// account's e-mail (fixed), the password, "Entrar", and "Sair" to go to the
// login screen instead. It cannot be dismissed otherwise: the screens under
// it cannot reach the back-end until one of the two is chosen.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace varnel {

class MessageLine;
class SessionRenewalViewModel;

class SessionRenewalSheet : public QDialog {
  Q_OBJECT
public:
  static QString titleText() { return QStringLiteral("Sessão encerrada"); }

  // Takes model.
  explicit SessionRenewalSheet(SessionRenewalViewModel *model, QWidget *parent);

  SessionRenewalViewModel &model() const { return *m_model; }
  QLabel *emailLabel() const { return m_email; }
  QLineEdit *passwordField() const { return m_password; }
  QPushButton *signInButton() const { return m_signIn; }
  QPushButton *signOutButton() const { return m_signOut; }
  MessageLine *errorLine() const { return m_error; }

public slots:
  // Escape and the close box do nothing: the choice is "Entrar" or "Sair".
  void reject() override;

private:
  void render();

  SessionRenewalViewModel *m_model;
  QLabel *m_email;
  QLineEdit *m_password;
  MessageLine *m_error;
  QPushButton *m_signOut;
  QPushButton *m_signIn;
};

} // namespace varnel
