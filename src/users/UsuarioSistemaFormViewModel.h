#pragma once
// Screen model of the user form: creates a user, or edits one, and decides
// which passwords may change: an administrator may change anyone's, every
// user their own, nobody else any. Only an administrator chooses roles.
// saveUser() hands the typed values to the system-user repository; a failed
// save keeps every field as typed.

#include "base/Tasks.h"
#include "model/Profile.h"
#include "repositories/UsuarioSistemaRepository.h"

#include <QObject>

#include <optional>

namespace varnel {

// User-perceived characters (grapheme clusters) in text: "é" typed as an "e"
// and a combining accent counts once.
int graphemeCount(const QString &text);

class UsuarioSistemaFormViewModel : public QObject {
  Q_OBJECT
public:
  static QString savedMessage() { return QStringLiteral("Usuário salvo com sucesso."); }
  static QString saveFailurePrefix() { return QStringLiteral("Erro ao salvar usuário: "); }
  static QString mismatchMessage() { return QStringLiteral("A confirmação de senha não confere."); }
  static QString tooShortMessage() { return QStringLiteral("A senha deve ter pelo menos 6 caracteres."); }
  static QString passwordRefusedMessage() {
    return QStringLiteral("Somente Administrador ou o próprio usuário logado pode alterar esta senha.");
  }
  static QString creationRefusedMessage() { return QStringLiteral("Somente Administrador pode criar usuários."); }
  static QString passwordNote() {
    return QStringLiteral("A senha só pode ser alterada por um Administrador ou pelo próprio usuário logado.");
  }
  static constexpr int minimumPasswordLength = 6;

  // editing: the user to edit, none for a new one. canUpdateAnyUserPassword:
  // the signed-in user (signedInUserId) is an administrator.
  UsuarioSistemaFormViewModel(std::optional<Profile> editing, bool canUpdateAnyUserPassword,
                              std::optional<QUuid> signedInUserId, UsuarioSistemaRepository repository,
                              QObject *parent = nullptr);

  const std::optional<Profile> &editing() const { return m_editing; }
  bool canUpdateAnyUserPassword() const { return m_canUpdateAnyUserPassword; }
  const QString &nome() const { return m_nome; }
  const QString &email() const { return m_email; }
  const QString &senha() const { return m_senha; }
  const QString &confirmarSenha() const { return m_confirmarSenha; }
  const QString &cidade() const { return m_cidade; }
  const QString &assinatura() const { return m_assinatura; }
  UsuarioSistemaRole role() const { return m_role; }
  bool isSaving() const { return m_isSaving; }
  const std::optional<QString> &message() const { return m_message; }
  const std::optional<QString> &errorMessage() const { return m_errorMessage; }

  bool isEditing() const { return m_editing.has_value(); }
  // Either password field holds anything, blanks included.
  bool wantsPasswordChange() const;
  bool isEditingSelf() const;
  // At least six user-perceived characters, and the confirmation the same.
  bool passwordsValid() const;
  bool canSave() const;
  // The note under the password fields: editing another user without being
  // an administrator.
  bool showsPasswordNote() const;
  // The role buttons, for administrators only; anyone else keeps the
  // stored role.
  bool offersRoleChoice() const { return m_canUpdateAnyUserPassword; }

  QString title() const;
  QString passwordLabel() const;
  QString passwordPlaceholder() const;
  QString confirmationLabel() const;

  // What would be sent: texts trimmed, the e-mail lower-cased, the
  // password as typed.
  UsuarioSistemaInput input() const;

  void setNome(const QString &text);
  void setEmail(const QString &text);
  void setSenha(const QString &text);
  void setConfirmarSenha(const QString &text);
  void setCidade(const QString &text);
  void setAssinatura(const QString &text);
  void setRole(UsuarioSistemaRole role);

  // Validates, then creates or updates the user. On success: the message,
  // saved(), then closeRequested(). On failure the reason, with every field
  // as typed.
  void saveUser();

signals:
  void changed();
  // A user was saved; the list reloads.
  void saved();
  // The form is done and its sheet closes.
  void closeRequested();

private:
  void setText(QString &field, const QString &text);
  std::optional<QString> validationFailure() const;

  std::optional<Profile> m_editing;
  bool m_canUpdateAnyUserPassword;
  std::optional<QUuid> m_signedInUserId;
  UsuarioSistemaRepository m_repository;
  QString m_nome;
  QString m_email;
  QString m_senha;
  QString m_confirmarSenha;
  QString m_cidade;
  QString m_assinatura;
  UsuarioSistemaRole m_role;
  bool m_isSaving = false;
  std::optional<QString> m_message;
  std::optional<QString> m_errorMessage;
  Tasks m_tasks{this};
};

} // namespace varnel
