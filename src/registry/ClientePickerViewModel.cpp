#include "registry/ClientePickerViewModel.h"

#include "ui/TextSearch.h"

namespace varnel {

namespace {
// The back-end is asked with at most this much of the search, so the request
// line stays far below what HTTP gateways accept; the rest is checked here.
constexpr qsizetype kMaxSentSearch = 200;

// The server's match is a pattern (its "%" and "_" are wildcards) on a
// shortened text; the rows it returns are kept only when one of the names
// holds the whole search as typed, ignoring case.
QCoro::Task<QList<Cliente>> searchClientes(ClienteRepository repository, QString search) {
  const QString query = searchQuery(search);
  QString sent = search.trimmed();
  if (sent.size() > kMaxSentSearch)
    sent.truncate(sent.at(kMaxSentSearch - 1).isHighSurrogate() ? kMaxSentSearch - 1 : kMaxSentSearch);
  std::optional<QString> term = std::move(sent);
  const QList<Cliente> found = co_await repository.list(std::move(term));
  QList<Cliente> clientes;
  for (const Cliente &cliente : found)
    if (query.isEmpty() || matchesQuery(cliente.nomeRazao, query) || matchesQuery(cliente.nomeFantasia, query))
      clientes.push_back(cliente);
  co_return clientes;
}
} // namespace

ClientePickerViewModel::ClientePickerViewModel(ClienteRepository repository, QObject *parent)
    : QObject(parent), m_repository(std::move(repository)) {}

void ClientePickerViewModel::setSearchText(const QString &text) {
  if (text == m_searchText)
    return;
  m_searchText = text;
  emit changed();
}

void ClientePickerViewModel::search() {
  m_isLoading = true;
  m_errorMessage.reset();
  emit changed();
  m_tasks.runLatest(
      QStringLiteral("search"), searchClientes(m_repository, m_searchText),
      [this](QList<Cliente> clientes) {
        m_clientes = std::move(clientes);
        m_isLoading = false;
        emit changed();
      },
      [this](const QString &description) {
        m_errorMessage = failurePrefix() + description;
        m_isLoading = false;
        emit changed();
      });
}

} // namespace varnel
