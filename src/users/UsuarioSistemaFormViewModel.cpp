/*
 * Holds the user form's text, role and save state, validates them and runs one save at a time.
 * Every setter that changes a value emits changed, which the form view reacts to. saveUser clears
 * the old messages, reports the first validation failure, or picks the repository calls from
 * editing, self and administrator rights. It then runs saveUsuario through m_tasks, whose success
 * or failure callback sets the message and clears isSaving.
 */
#include "users/UsuarioSistemaFormViewModel.h"

#include "users/UsuarioSistemaRoles.h"

#include <QTextBoundaryFinder>

namespace varnel {

namespace {

// Which calls a save makes.
enum class SaveCalls {
  Create,             // createUser
  Self,               // updateUser, then the own password when one was typed
  AdministratorOther, // adminUpdateUser: data and password in one call
  Other,              // updateUser, never a password
};

// Every argument is taken by value, so each lives in the coroutine frame after saveUser has
// returned.
QCoro::Task<void> saveUsuario(UsuarioSistemaRepository repository, SaveCalls calls, std::optional<QUuid> signedIn,
                              QUuid userId, UsuarioSistemaInput input, std::optional<QString> newPassword) {
  switch (calls) {
  case SaveCalls::Create: {
    // An account signed up by someone who is not an administrator may not
    // write its profile: the sign-up would leave an account without one
    // behind, holding its e-mail. Asked now, not when the list loaded.
    const bool administrator = co_await repository.isAdministrator(signedIn);
    // The throw ends the save before createUser, and the task's failure callback then reports the
    // refusal.
    if (!administrator)
      throw UsuarioSistemaRepositoryError::message(UsuarioSistemaFormViewModel::creationRefusedMessage());
    co_await repository.createUser(std::move(input));
    break;
  }
  case SaveCalls::Self:
    co_await repository.updateUser(userId, std::move(input));
    // The password is changed only after the profile update succeeds, and only when one was typed.
    if (newPassword)
      co_await repository.updateOwnPassword(*newPassword);
    break;
  case SaveCalls::AdministratorOther:
    // One call carries the data and the optional new password.
    co_await repository.adminUpdateUser(userId, std::move(input), std::move(newPassword));
    break;
  case SaveCalls::Other:
    co_await repository.updateUser(userId, std::move(input));
    break;
  }
}

} // namespace

// Counts grapheme clusters, not UTF-16 units, so an "e" followed by a combining accent counts as
// one and "abc" counts as 3.
int graphemeCount(const QString &text) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int count = 0;
  while (finder.toNextBoundary() != -1)
    ++count;
  return count;
}

UsuarioSistemaFormViewModel::UsuarioSistemaFormViewModel(std::optional<Profile> editing, bool canUpdateAnyUserPassword,
                                                         std::optional<QUuid> signedInUserId,
                                                         UsuarioSistemaRepository repository, QObject *parent)
    : QObject(parent), m_editing(std::move(editing)), m_canUpdateAnyUserPassword(canUpdateAnyUserPassword),
      m_signedInUserId(signedInUserId), m_repository(std::move(repository)),
      m_role(initialRole(m_editing ? m_editing->role : std::nullopt)) {
  if (m_editing) {
    // Missing profile fields start as empty text.
    m_nome = m_editing->nome.value_or(QString());
    m_email = m_editing->email.value_or(QString());
    m_cidade = m_editing->cidade.value_or(QString());
    m_assinatura = m_editing->assinatura.value_or(QString());
  }
}

bool UsuarioSistemaFormViewModel::wantsPasswordChange() const {
  // Typing in either field counts as asking for a change, so an unmatched confirmation is still
  // checked.
  return !m_senha.isEmpty() || !m_confirmarSenha.isEmpty();
}

bool UsuarioSistemaFormViewModel::isEditingSelf() const {
  // Self only when both ids are known and equal.
  return m_editing && m_signedInUserId && m_editing->userId == *m_signedInUserId;
}

bool UsuarioSistemaFormViewModel::passwordsValid() const {
  return graphemeCount(m_senha) >= minimumPasswordLength && m_senha == m_confirmarSenha;
}

bool UsuarioSistemaFormViewModel::canSave() const {
  if (m_isSaving || m_nome.trimmed().isEmpty() || m_email.trimmed().isEmpty())
    return false;
  // A new user always needs valid passwords; when editing with both fields empty, the name and
  // e-mail are enough.
  if (!isEditing() || wantsPasswordChange())
    return passwordsValid();
  return true;
}

bool UsuarioSistemaFormViewModel::showsPasswordNote() const {
  // The note shows only when editing someone else without the right to change their password.
  return isEditing() && !isEditingSelf() && !m_canUpdateAnyUserPassword;
}

QString UsuarioSistemaFormViewModel::title() const {
  return isEditing() ? QStringLiteral("Editar Usuário") : QStringLiteral("Novo Usuário");
}

QString UsuarioSistemaFormViewModel::passwordLabel() const {
  return isEditing() ? QStringLiteral("Nova senha") : QStringLiteral("Senha");
}

QString UsuarioSistemaFormViewModel::passwordPlaceholder() const {
  return isEditing() ? QStringLiteral("Deixe em branco para manter a senha atual")
                     : QStringLiteral("Mínimo de 6 caracteres");
}

QString UsuarioSistemaFormViewModel::confirmationLabel() const {
  return isEditing() ? QStringLiteral("Confirmar nova senha") : QStringLiteral("Confirmar senha");
}

UsuarioSistemaInput UsuarioSistemaFormViewModel::input() const {
  UsuarioSistemaInput input;
  input.nome = m_nome.trimmed();
  // The e-mail is trimmed and lower-cased, while the password is passed exactly as typed.
  input.email = m_email.trimmed().toLower();
  input.senha = m_senha;
  input.cidade = m_cidade.trimmed();
  input.assinatura = m_assinatura.trimmed();
  input.role = m_role;
  // Someone who is not an administrator edits a user with the stored role
  // left as it is, whatever text it holds.
  input.keepsStoredRole = isEditing() && !m_canUpdateAnyUserPassword;
  return input;
}

void UsuarioSistemaFormViewModel::setText(QString &field, const QString &text) {
  // An unchanged value emits nothing, so render is not called again for the same text.
  if (field == text)
    return;
  field = text;
  emit changed();
}

void UsuarioSistemaFormViewModel::setNome(const QString &text) { setText(m_nome, text); }
void UsuarioSistemaFormViewModel::setEmail(const QString &text) { setText(m_email, text); }
void UsuarioSistemaFormViewModel::setSenha(const QString &text) { setText(m_senha, text); }
void UsuarioSistemaFormViewModel::setConfirmarSenha(const QString &text) { setText(m_confirmarSenha, text); }
void UsuarioSistemaFormViewModel::setCidade(const QString &text) { setText(m_cidade, text); }
void UsuarioSistemaFormViewModel::setAssinatura(const QString &text) { setText(m_assinatura, text); }

void UsuarioSistemaFormViewModel::setRole(UsuarioSistemaRole role) {
  // When the role choice is not offered, setRole is a no-op.
  if (role == m_role || !offersRoleChoice())
    return;
  m_role = role;
  emit changed();
}

std::optional<QString> UsuarioSistemaFormViewModel::validationFailure() const {
  // Checks run in order: "abc" against "abd" reports the mismatch, not the length; a matched short
  // password reports the length; only then is the right to change the password checked.
  const bool checksPassword = !isEditing() || wantsPasswordChange();
  if (checksPassword && m_senha != m_confirmarSenha)
    return mismatchMessage();
  if (checksPassword && graphemeCount(m_senha) < minimumPasswordLength)
    return tooShortMessage();
  if (isEditing() && wantsPasswordChange() && !isEditingSelf() && !m_canUpdateAnyUserPassword)
    return passwordRefusedMessage();
  return std::nullopt;
}

void UsuarioSistemaFormViewModel::saveUser() {
  // A second save while one is running is ignored.
  if (m_isSaving)
    return;
  // The old messages go before validation, so only the new outcome shows.
  m_errorMessage.reset();
  m_message.reset();
  if (std::optional<QString> failure = validationFailure()) {
    m_errorMessage = std::move(failure);
    emit changed();
    return;
  }

  // A new user is created; an edit goes to Self, AdministratorOther or Other.
  SaveCalls calls = SaveCalls::Create;
  if (isEditing()) {
    if (isEditingSelf())
      calls = SaveCalls::Self;
    else if (m_canUpdateAnyUserPassword)
      calls = SaveCalls::AdministratorOther;
    else
      calls = SaveCalls::Other;
  }
  // A password is sent only when one was typed; Other never uses it.
  const std::optional<QString> newPassword = wantsPasswordChange() ? std::optional(m_senha) : std::nullopt;
  const QUuid userId = m_editing ? m_editing->userId : QUuid();

  // isSaving is set and changed emitted before the task starts, so the view disables Save at once.
  m_isSaving = true;
  emit changed();
  m_tasks.run(
      saveUsuario(m_repository, calls, m_signedInUserId, userId, input(), newPassword),
      [this] {
        // saved and closeRequested are emitted while isSaving is still true; changed follows after
        // it is cleared.
        m_message = savedMessage();
        emit saved();
        emit closeRequested();
        m_isSaving = false;
        emit changed();
      },
      [this](const QString &description) {
        // The failure text is the fixed prefix followed by the repository's description.
        m_errorMessage = saveFailurePrefix() + description;
        m_isSaving = false;
        emit changed();
      });
}

} // namespace varnel
