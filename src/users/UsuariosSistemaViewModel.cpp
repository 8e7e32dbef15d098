/*
 * Holds the users screen's state and loads it. load() runs loadUsuarios under the "load" key, and
 * its result replaces the profiles and, when the administrator test answered, the administrator
 * flag. The search and selection setters emit changed() only on a real change, while the route
 * setters always emit; the view answers every emit by re-rendering. Both a closing form sheet and
 * a saved user start another load.
 */
#include "users/UsuariosSistemaViewModel.h"

#include "backend/SessionStore.h"
#include "ui/TextSearch.h"

#include <algorithm>

namespace varnel {

namespace {

struct Loaded {
  QList<Profile> usuarios;
  std::optional<bool> isAdministrator;
  // Why the administrator test failed; the profiles are kept all the same.
  std::optional<QString> failure;
};

// The profile list is awaited outside the try, so a failure there ends the task and reaches load's
// error handler. Only the administrator test is caught, which keeps the profiles already read.
QCoro::Task<Loaded> loadUsuarios(UsuarioSistemaRepository repository, std::optional<QUuid> signedIn) {
  Loaded loaded;
  QList<Profile> usuarios = co_await repository.profileRepo().list();
  loaded.usuarios = std::move(usuarios);
  try {
    const bool administrator = co_await repository.isAdministrator(signedIn);
    loaded.isAdministrator = administrator;
  } catch (...) {
    loaded.failure = describeFailure(std::current_exception());
  }
  co_return loaded;
}

// The single key under which runLatest keeps only the newest load.
const QString kLoad = QStringLiteral("load");

} // namespace

UsuariosSistemaViewModel::UsuariosSistemaViewModel(UsuarioSistemaRepository repository, SessionStore &sessionStore,
                                                   QObject *parent)
    : QObject(parent), m_repository(std::move(repository)), m_sessionStore(sessionStore) {}

bool UsuariosSistemaViewModel::matches(const Profile &profile, const QString &query) {
  // A profile matches when any of these four fields matches the query. The role is the stored
  // text, not the label shown in the table.
  return matchesQuery(profile.nome, query) || matchesQuery(profile.email, query) ||
         matchesQuery(profile.cidade, query) || matchesQuery(profile.role, query);
}

QList<Profile> UsuariosSistemaViewModel::filtered() const { return filterBySearch(m_usuarios, m_searchText, &matches); }

std::optional<Profile> UsuariosSistemaViewModel::recordWithId(const QUuid &userId) const {
  return recordWithKey(m_usuarios, userId, [](const Profile &profile) { return profile.userId; });
}

std::optional<Profile> UsuariosSistemaViewModel::selectedUser() const {
  if (!m_selectedUserId)
    return std::nullopt;
  return recordWithId(*m_selectedUserId);
}

// The session is read on each call, so every load asks with the current signed-in user.
std::optional<QUuid> UsuariosSistemaViewModel::signedInUserId() const {
  const std::optional<Session> &session = m_sessionStore.session();
  if (!session)
    return std::nullopt;
  return session->user.id;
}

void UsuariosSistemaViewModel::setSearchText(const QString &text) {
  if (text == m_searchText)
    return;
  m_searchText = text;
  emit changed();
}

void UsuariosSistemaViewModel::select(const std::optional<QUuid> &userId) {
  if (userId == m_selectedUserId)
    return;
  m_selectedUserId = userId;
  emit changed();
}

void UsuariosSistemaViewModel::load() {
  // The old error is cleared and the busy flag is raised before the task starts, so the screen
  // shows loading at once.
  m_errorMessage.reset();
  m_isLoading = true;
  emit changed();
  m_tasks.runLatest(
      kLoad, loadUsuarios(m_repository, signedInUserId()),
      [this](Loaded loaded) {
        m_usuarios = std::move(loaded.usuarios);
        // With no answer, the flag keeps its previous value, so a failed administrator test does
        // not withdraw rights already granted.
        if (loaded.isAdministrator)
          m_canUpdateAnyUserPassword = *loaded.isAdministrator;
        // Profiles and an error can arrive together: the table fills and the reason is still
        // shown.
        if (loaded.failure)
          m_errorMessage = loadFailurePrefix() + *loaded.failure;
        m_isLoading = false;
        emit changed();
      },
      [this](const QString &description) {
        // A failure while listing profiles leaves the previously loaded profiles in place.
        m_errorMessage = loadFailurePrefix() + description;
        m_isLoading = false;
        emit changed();
      });
}

void UsuariosSistemaViewModel::openNew() {
  m_formRoute = Route::create();
  emit changed();
}

void UsuariosSistemaViewModel::openEditSelected() {
  const std::optional<Profile> selected = selectedUser();
  if (!selected)
    return;
  m_formRoute = Route::edit(*selected);
  emit changed();
}

void UsuariosSistemaViewModel::openEdit(const Profile &profile) {
  // The selection is set directly, so a single changed() covers both the new selection and the
  // route.
  m_selectedUserId = profile.userId;
  m_formRoute = Route::edit(profile);
  emit changed();
}

void UsuariosSistemaViewModel::sheetClosed(const QUuid &route) {
  // Only the route that closed is cleared, so a newer route opened meanwhile stays. Every close
  // reloads, whichever route it was.
  if (m_formRoute && m_formRoute->id == route)
    m_formRoute.reset();
  load();
}

// A save reloads at once; the sheet's close later reloads again.
void UsuariosSistemaViewModel::onSaved() { load(); }

} // namespace varnel
