/*
 * Holds the state of the customer list and drives the repository through coroutine tasks. A
 * finished load replaces both the full and the shown lists, and the search filters the shown list
 * locally across seven fields. The form route opens a sheet for a new or existing customer. save
 * picks update or create, reloads on success and reopens the form with the prefixed failure on
 * error. Archiving runs only after askDelete and confirmDelete and then reloads. Each failure
 * message carries a prefix naming the step that failed.
 */
#include "registry/ClienteListViewModel.h"

#include "ui/TextSearch.h"

#include <algorithm>

namespace varnel {

namespace {

// The repository is a by-value parameter, so the coroutine frame holds its own copy while
// suspended.
QCoro::Task<QList<Cliente>> loadClientes(ClienteRepository repository) {
  QList<Cliente> clientes = co_await repository.list();
  co_return clientes;
}

QCoro::Task<void> saveCliente(ClienteRepository repository, Cliente cliente, bool exists) {
  if (exists)
    co_await repository.update(std::move(cliente));
  else
    co_await repository.create(std::move(cliente));
}

QCoro::Task<void> archiveCliente(ClienteRepository repository, QUuid id) { co_await repository.archive(id); }

// This is the key runLatest uses for loads, so each new load supersedes an older one.
const QString kLoad = QStringLiteral("load");

} // namespace

ClienteListViewModel::ClienteListViewModel(ClienteRepository repository, QObject *parent)
    : QObject(parent), m_repository(std::move(repository)) {}

// A customer matches when any of the seven fields matches the query; the optional fields go to
// matchesQuery as they are.
bool ClienteListViewModel::matches(const Cliente &cliente, const QString &query) {
  return matchesQuery(cliente.nomeRazao, query) || matchesQuery(cliente.nomeFantasia, query) ||
         matchesQuery(cliente.cpf, query) || matchesQuery(cliente.cnpj, query) || matchesQuery(cliente.cidade, query) ||
         matchesQuery(cliente.email, query) || matchesQuery(cliente.codigoExterno, query);
}

// filtered works over m_clientes, the shown list, not over m_allClientes.
QList<Cliente> ClienteListViewModel::filtered() const { return filterBySearch(m_clientes, m_searchText, &matches); }

std::optional<Cliente> ClienteListViewModel::recordWithId(const QUuid &id) const {
  return recordWithKey(m_clientes, id, [](const Cliente &cliente) { return cliente.id; });
}

void ClienteListViewModel::setSearchText(const QString &text) {
  if (text == m_searchText)
    return;
  m_searchText = text;
  emit changed();
}

void ClienteListViewModel::load() {
  // The error is cleared and loading is flagged before the request, and changed lets the view show
  // the loading state at once.
  m_errorMessage.reset();
  m_isLoading = true;
  emit changed();
  m_tasks.runLatest(
      kLoad, loadClientes(m_repository),
      [this](QList<Cliente> clientes) {
        m_allClientes = std::move(clientes);
        // The shown list is a copy of the full list, so both hold the same customers after each
        // load.
        m_clientes = m_allClientes;
        m_isLoading = false;
        emit changed();
      },
      [this](const QString &description) {
        // The load prefix is added, for example giving "Erro ao carregar clientes: " followed by
        // the description.
        m_errorMessage = loadFailurePrefix() + description;
        m_isLoading = false;
        emit changed();
      });
}

void ClienteListViewModel::openNew() {
  m_formRoute = Route::create();
  emit changed();
}

void ClienteListViewModel::openEdit(const Cliente &cliente) {
  m_formRoute = Route::edit(cliente);
  emit changed();
}

void ClienteListViewModel::sheetClosed(const QUuid &route) {
  // Only the route that closed is cleared, so a form opened in between stays open; the list
  // reloads either way.
  if (m_formRoute && m_formRoute->id == route)
    m_formRoute.reset();
  load();
}

void ClienteListViewModel::save(const Cliente &cliente) {
  // Existence is judged against m_allClientes, the last loaded list. A known id means update; a
  // fresh id from a new form means create.
  const bool exists = std::any_of(m_allClientes.begin(), m_allClientes.end(),
                                  [&cliente](const Cliente &known) { return known.id == cliente.id; });
  // The route open at save time is kept so the failure handler can tell whether another form has
  // been opened since.
  const std::optional<QUuid> openRoute = m_formRoute ? std::optional(m_formRoute->id) : std::nullopt;
  m_tasks.run(
      saveCliente(m_repository, cliente, exists), [this] { load(); },
      [this, cliente, openRoute](const QString &description) {
        // The retry form receives this prefixed message, not the bare description.
        m_errorMessage = saveFailurePrefix() + description;
        // Nothing typed is lost: the form comes back with the customer and
        // why, unless the user has opened another form meanwhile.
        if (!m_formRoute || m_formRoute->id == openRoute)
          m_formRoute = Route::retry(cliente, *m_errorMessage);
        emit changed();
      });
}

void ClienteListViewModel::askDelete(const Cliente &cliente) {
  m_clienteToDelete = cliente;
  m_showDeleteConfirm = true;
  emit changed();
}

void ClienteListViewModel::cancelDelete() {
  m_showDeleteConfirm = false;
  emit changed();
}

void ClienteListViewModel::confirmDelete() {
  // The confirmation closes before the archive runs. When no customer was chosen, nothing is
  // archived.
  m_showDeleteConfirm = false;
  emit changed();
  if (!m_clienteToDelete)
    return;
  m_tasks.run(
      archiveCliente(m_repository, m_clienteToDelete->id), [this] { load(); },
      [this](const QString &description) {
        // A failed archive sets only the message; the route and the chosen customer stay as they
        // were.
        m_errorMessage = deleteFailurePrefix() + description;
        emit changed();
      });
}

} // namespace varnel
