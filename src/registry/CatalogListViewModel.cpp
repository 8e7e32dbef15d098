/*
 * Holds the state of a catalog list screen and drives the repository through coroutine tasks. When
 * a load finishes, it replaces both the full list and the shown list, and search filters the shown
 * list locally. The form route opens a sheet for a new or existing entry. save picks update or
 * create, reloads on success and reopens the form with the failure on error. Deleting is a
 * two-step ask and confirm that archives the chosen entry and then reloads. Every state change is
 * announced through changed.
 */
#include "registry/CatalogListViewModel.h"

#include "ui/TextSearch.h"

#include <algorithm>

namespace varnel {

namespace {

// The repository is a by-value parameter, so the coroutine frame holds its own copy while
// suspended.
QCoro::Task<QList<CatalogEntry>> loadCatalog(CatalogRepository repository) {
  QList<CatalogEntry> items = co_await repository.list();
  co_return items;
}

QCoro::Task<void> saveEntry(CatalogRepository repository, CatalogEntry item, bool exists) {
  if (exists)
    co_await repository.update(std::move(item));
  else
    co_await repository.create(std::move(item));
}

QCoro::Task<void> archiveEntry(CatalogRepository repository, QUuid id) { co_await repository.archive(id); }

// This is the key runLatest uses for loads, so each new load supersedes an older one.
const QString kLoad = QStringLiteral("load");

} // namespace

CatalogListViewModel::CatalogListViewModel(CatalogRepository repository, CatalogTexts texts, QObject *parent)
    : QObject(parent), m_repository(std::move(repository)), m_texts(std::move(texts)) {}

QList<CatalogEntry> CatalogListViewModel::filtered() const {
  return filterBySearch(m_itens, m_searchText, [](const CatalogEntry &item, const QString &query) {
    return matchesQuery(item.descricao, query);
  });
}

std::optional<CatalogEntry> CatalogListViewModel::recordWithId(const QUuid &id) const {
  return recordWithKey(m_itens, id, [](const CatalogEntry &item) { return item.id; });
}

void CatalogListViewModel::setSearchText(const QString &text) {
  if (text == m_searchText)
    return;
  m_searchText = text;
  emit changed();
}

void CatalogListViewModel::load() {
  // The error is cleared and loading is flagged before the request, and changed lets the view show
  // the loading state at once.
  m_errorMessage.reset();
  m_isLoading = true;
  emit changed();
  m_tasks.runLatest(
      kLoad, loadCatalog(m_repository),
      [this](QList<CatalogEntry> items) {
        m_allItens = std::move(items);
        // The shown list is a copy of the full list, so both hold the same entries after each
        // load.
        m_itens = m_allItens;
        m_isLoading = false;
        emit changed();
      },
      [this](const QString &description) {
        m_errorMessage = description;
        m_isLoading = false;
        emit changed();
      });
}

void CatalogListViewModel::openNew() {
  m_formRoute = Route::create();
  emit changed();
}

void CatalogListViewModel::openEdit(const CatalogEntry &item) {
  m_formRoute = Route::edit(item);
  emit changed();
}

void CatalogListViewModel::sheetClosed(const QUuid &route) {
  // Only the route that closed is cleared, so a form opened in between stays open; the list
  // reloads either way.
  if (m_formRoute && m_formRoute->id == route)
    m_formRoute.reset();
  load();
}

void CatalogListViewModel::save(const CatalogEntry &item) {
  // Existence is judged against m_allItens, the last loaded list. An id found there means update;
  // any other id, such as the fresh id of a new form, means create.
  const bool exists = std::any_of(m_allItens.begin(), m_allItens.end(),
                                  [&item](const CatalogEntry &entry) { return entry.id == item.id; });
  // The route open at save time is kept so the failure handler can tell whether another form has
  // been opened since.
  const std::optional<QUuid> openRoute = m_formRoute ? std::optional(m_formRoute->id) : std::nullopt;
  m_tasks.run(
      saveEntry(m_repository, item, exists), [this] { load(); },
      [this, item, openRoute](const QString &description) {
        fail(description);
        // Nothing typed is lost: the form comes back with the entry and why,
        // unless the user has opened another form meanwhile.
        if (!m_formRoute || m_formRoute->id == openRoute)
          m_formRoute = Route::retry(item, description);
        emit changed();
      });
}

void CatalogListViewModel::askDelete(const CatalogEntry &item) {
  m_toDelete = item;
  m_showDeleteConfirm = true;
  emit changed();
}

void CatalogListViewModel::cancelDelete() {
  m_showDeleteConfirm = false;
  emit changed();
}

void CatalogListViewModel::confirmDelete() {
  // The confirmation closes before the archive runs. When no entry was chosen, nothing is
  // archived.
  m_showDeleteConfirm = false;
  emit changed();
  if (!m_toDelete)
    return;
  m_tasks.run(
      archiveEntry(m_repository, m_toDelete->id), [this] { load(); },
      [this](const QString &description) {
        fail(description);
        emit changed();
      });
}

// fail only records the message; its callers emit changed themselves.
void CatalogListViewModel::fail(const QString &description) { m_errorMessage = description; }

} // namespace varnel
