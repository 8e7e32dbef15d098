#pragma once
// Screen model of "Usuários": every profile, filtered as the user types,
// the selected user, whether the signed-in user is an administrator (which
// decides who may change other users' passwords), and the route that opens
// the user form in a sheet.

#include "base/Tasks.h"
#include "model/Profile.h"
#include "repositories/UsuarioSistemaRepository.h"
#include "ui/FormRoute.h"

#include <QObject>

#include <optional>

namespace varnel {

class SessionStore;

class UsuariosSistemaViewModel : public QObject {
  Q_OBJECT
public:
  using Route = FormRoute<Profile>;

  static QString loadFailurePrefix() { return QStringLiteral("Erro ao carregar usuários: "); }

  UsuariosSistemaViewModel(UsuarioSistemaRepository repository, SessionStore &sessionStore, QObject *parent = nullptr);

  const QList<Profile> &usuarios() const { return m_usuarios; }
  const QString &searchText() const { return m_searchText; }
  const std::optional<QUuid> &selectedUserId() const { return m_selectedUserId; }
  bool isLoading() const { return m_isLoading; }
  bool canUpdateAnyUserPassword() const { return m_canUpdateAnyUserPassword; }
  const std::optional<QString> &errorMessage() const { return m_errorMessage; }
  const std::optional<Route> &formRoute() const { return m_formRoute; }

  // The profiles the table shows: those with the search in their name,
  // e-mail, city or stored role (not its label), in load order.
  QList<Profile> filtered() const;
  static bool matches(const Profile &profile, const QString &query);
  // The selected profile among all loaded ones, even when the search hides it.
  std::optional<Profile> selectedUser() const;
  // The loaded profile of this user, if any.
  std::optional<Profile> recordWithId(const QUuid &userId) const;
  // Whether "Novo Usuário" is offered: the signed-in user is an administrator.
  bool canCreateUser() const { return m_canUpdateAnyUserPassword; }
  // The signed-in user's id, none without a session.
  std::optional<QUuid> signedInUserId() const;
  // What each form opened from this screen starts from.
  const UsuarioSistemaRepository &repository() const { return m_repository; }

  void setSearchText(const QString &text);
  void select(const std::optional<QUuid> &userId);
  // The profiles, then whether the signed-in user is an administrator. A
  // failure of the second step keeps the new profiles and the previous
  // answer. The newest load wins.
  void load();

  // "Novo Usuário".
  void openNew();
  // "Editar": the form for the selected user; nothing without one.
  void openEditSelected();
  // A double click on a row: selects it and opens the form for it.
  void openEdit(const Profile &profile);
  // The sheet closed, however it was closed: reload.
  void sheetClosed(const QUuid &route);
  // The form saved a user.
  void onSaved();

signals:
  void changed();

private:
  UsuarioSistemaRepository m_repository;
  SessionStore &m_sessionStore;
  QList<Profile> m_usuarios;
  QString m_searchText;
  std::optional<QUuid> m_selectedUserId;
  bool m_isLoading = false;
  bool m_canUpdateAnyUserPassword = false;
  std::optional<QString> m_errorMessage;
  std::optional<Route> m_formRoute;
  Tasks m_tasks{this};
};

} // namespace varnel
