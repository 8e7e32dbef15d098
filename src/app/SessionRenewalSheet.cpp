/*
 * A sign-in dialog put up over the shell when the service ended the session: the e-mail is fixed
 * and only the password is asked for. The dialog takes ownership of its model. Typing and the two
 * buttons go to the model, and each `changed` from the model runs render. The empty reject ignores
 * Escape and the close button, so the dialog leaves only when the model signs in or signs out and
 * the owner takes it down.
 */
#include "app/SessionRenewalSheet.h"

#include "app/SessionRenewalViewModel.h"
#include "backend/SessionStore.h"
#include "ui/ButtonStyles.h"
#include "ui/MessageLine.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace varnel {

SessionRenewalSheet::SessionRenewalSheet(SessionRenewalViewModel *model, QWidget *parent)
    : QDialog(parent), m_model(model) {
  // The dialog becomes the model's parent, so the model is destroyed with it.
  m_model->setParent(this);
  setObjectName(QStringLiteral("SessionRenewalSheet"));
  setWindowTitle(titleText());
  // Blocks input only to the window beneath it.
  setWindowModality(Qt::WindowModal);
  setMinimumWidth(420);

  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(24, 20, 24, 20);
  column->setSpacing(12);
  auto *title = new QLabel(titleText(), this);
  QFont titleFont = title->font();
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
  titleFont.setBold(true);
  title->setFont(titleFont);
  column->addWidget(title);
  auto *explanation =
      new QLabel(SessionStore::sessionEndedText() + QStringLiteral(" O que estava aberto continua como estava."), this);
  explanation->setWordWrap(true);
  column->addWidget(explanation);

  m_email = new QLabel(m_model->email(), this);
  m_email->setObjectName(QStringLiteral("email"));
  // The address can be selected and copied, but not edited.
  m_email->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QFont emailFont = m_email->font();
  emailFont.setBold(true);
  m_email->setFont(emailFont);
  column->addWidget(m_email);

  m_password = new QLineEdit(this);
  m_password->setObjectName(QStringLiteral("password"));
  m_password->setEchoMode(QLineEdit::Password);
  m_password->setPlaceholderText(QStringLiteral("Senha"));
  m_password->setAccessibleName(QStringLiteral("Senha"));
  m_password->setMinimumHeight(28);
  column->addWidget(m_password);

  m_error = new MessageLine(MessageLine::Tone::Error, this);
  column->addWidget(m_error);

  auto *buttons = new QHBoxLayout;
  m_signOut = new QPushButton(QStringLiteral("Sair"), this);
  m_signOut->setObjectName(QStringLiteral("signOut"));
  // Return never signs out: only a click or Space on the focused button.
  m_signOut->setAutoDefault(false);
  m_signOut->setAccessibleDescription(QStringLiteral("Volta ao login; o que não foi salvo fica como rascunho"));
  buttons->addWidget(m_signOut);
  buttons->addStretch(1);
  m_signIn = new QPushButton(QStringLiteral("Entrar"), this);
  m_signIn->setObjectName(QStringLiteral("signIn"));
  m_signIn->setDefault(true);
  styleProminent(m_signIn);
  buttons->addWidget(m_signIn);
  column->addLayout(buttons);

  connect(m_password, &QLineEdit::textEdited, m_model, &SessionRenewalViewModel::setPassword);
  connect(m_signIn, &QPushButton::clicked, m_model, &SessionRenewalViewModel::signIn);
  connect(m_signOut, &QPushButton::clicked, m_model, &SessionRenewalViewModel::signOut);
  connect(m_model, &SessionRenewalViewModel::changed, this, &SessionRenewalSheet::render);
  render();
  m_password->setFocus();
}

// Escape and the window's close button both go through reject. Doing nothing here keeps the dialog
// open.
void SessionRenewalSheet::reject() {}

void SessionRenewalSheet::render() {
  // Copies only on a difference, so the cursor is not reset while the user types.
  if (m_password->text() != m_model->password())
    m_password->setText(m_model->password());
  // Read-only rather than disabled while signing in: the focus stays in the
  // field, so Return keeps meaning "Entrar".
  m_password->setReadOnly(m_model->isSigningIn() || m_model->isSigningOut());
  // True only on the render where an error first appears, e.g. after a wrong password. Focus
  // returns to the field with its text selected, so retyping replaces it. Later renders that carry
  // the same message leave the selection alone.
  const bool failed = m_model->errorMessage() && !m_error->isVisibleTo(this);
  m_error->setMessage(m_model->errorMessage());
  if (failed) {
    m_password->setFocus();
    m_password->selectAll();
  }
  // The model decides when signing in is allowed.
  m_signIn->setEnabled(m_model->canSignIn());
  // The label reads "Entrando..." for as long as the sign-in is in progress.
  m_signIn->setText(m_model->isSigningIn() ? QStringLiteral("Entrando...") : QStringLiteral("Entrar"));
  // "Sair" is disabled only while the sign-out itself is in progress.
  m_signOut->setEnabled(!m_model->isSigningOut());
}

} // namespace varnel
