/*
 * Reads and writes customers, passing CPF and CNPJ through storedDocument before every create and
 * update. fetchByIds loads many customers by id in batches of at most kIdsPerRequest and reads
 * only kShortColumns. list and fetch read every column.
 */
#include "repositories/ClienteRepository.h"

#include "backend/RestQuery.h"
#include "model/DocumentNumber.h"
#include "repositories/ListPaging.h"
#include "repositories/RepositorySupport.h"

#include <QSet>

namespace varnel {

const QString ClienteRepository::kFullColumns = wire::columnList<Cliente>(u", ");
// The columns fetchByIds reads: identity, both names, both documents and deleted_at.
const QString ClienteRepository::kShortColumns =
    wire::columnList<Cliente>(u", ", {"id", "nome_razao", "nome_fantasia", "cpf", "cnpj", "deleted_at"});

wire::Json ClienteRepository::Insert::toJson() const {
  return wire::encodeExcept(cliente, {"created_at", "updated_at", "deleted_at"});
}

wire::Json ClienteRepository::Update::toJson() const {
  return wire::encodeExcept(cliente, {"id", "created_at", "updated_at", "deleted_at"});
}

ClienteRepository::ClienteRepository(BackendClient &client, QString table)
    : m_client(&client), m_table(std::move(table)) {}

Cliente ClienteRepository::normalized(Cliente cliente) {
  cliente.cpf = storedDocument(cliente.cpf);
  cliente.cnpj = storedDocument(cliente.cnpj);
  return cliente;
}

QCoro::Task<QList<Cliente>> ClienteRepository::list(std::optional<QString> search) const {
  RestQuery query = m_client->from(m_table);
  query.select(kFullColumns).isNull(QStringLiteral("deleted_at"));
  if (const auto term = repo::searchTerm(search))
    query.orFilter(repo::ilikeCondition(QStringLiteral("nome_razao"), *term) + QLatin1Char(',') +
                   repo::ilikeCondition(QStringLiteral("nome_fantasia"), *term));
  QList<Cliente> rows =
      co_await repo::readAll<Cliente>(std::move(query), repo::PageOrder{QStringLiteral("nome_razao"), true, false}, {});
  co_return rows;
}

QCoro::Task<QList<Cliente>> ClienteRepository::fetchByIds(QList<QUuid> ids, CancellationToken cancellation) const {
  // Duplicates are dropped in first-seen order, so each id is asked for once and each customer
  // appears at most once in the result.
  QStringList unique;
  QSet<QUuid> seen;
  for (const QUuid &id : ids) {
    if (!seen.contains(id)) {
      seen.insert(id);
      unique.push_back(wire::uuidText(id));
    }
  }
  QList<Cliente> result;
  for (qsizetype start = 0; start < unique.size(); start += kIdsPerRequest) {
    // A cap below the batch size cuts the reply; the identifiers not yet
    // answered are asked again until the server reports none left. Each
    // customer is in at most one reply, so none is read twice.
    QStringList pending = unique.mid(start, kIdsPerRequest);
    // Example: with 100 pending ids and a server cap of 40 rows, the first reply has 40 rows of a
    // total of 100, which leaves 60. The next has 40 of 60, which leaves 20, and the third has 20
    // of 20 and ends the batch.
    while (!pending.isEmpty()) {
      RestQuery query = m_client->from(m_table);
      query.select(kShortColumns).in(QStringLiteral("id"), pending).isNull(QStringLiteral("deleted_at")).countExact();
      query.cancelWith(cancellation);
      const HttpResponse response = co_await query.executeResponse();
      const QList<Cliente> rows = wire::decodeList<Cliente>(response.body);
      const std::optional<qsizetype> total = repo::contentRangeTotal(response);
      qsizetype answered = 0;
      for (const Cliente &row : rows)
        answered += pending.removeOne(wire::uuidText(row.id)) ? 1 : 0;
      // Nothing new answered means nothing more will be.
      if (answered == 0 || (total && rows.size() >= *total))
        pending.clear();
      // Rows are collected in reply order, not in the order of the ids given.
      result.append(rows);
    }
  }
  co_return result;
}

QCoro::Task<std::optional<Cliente>> ClienteRepository::fetch(QUuid id) const {
  RestQuery query = m_client->from(m_table);
  query.select(kFullColumns).eq(QStringLiteral("id"), wire::uuidText(id)).isNull(QStringLiteral("deleted_at"));
  // Decoded as a list, so an unknown or archived id gives std::nullopt instead of a failure.
  const QList<Cliente> rows = co_await query.executeDecoding<QList<Cliente>>();
  if (rows.isEmpty())
    co_return std::nullopt;
  co_return std::optional<Cliente>(rows.first());
}

QCoro::Task<void> ClienteRepository::create(Cliente cliente) const {
  RestQuery query = m_client->from(m_table);
  // Documents are normalized on both write paths, create and update alike.
  query.insert(Insert{normalized(std::move(cliente))});
  co_await query.execute();
}

QCoro::Task<void> ClienteRepository::update(Cliente cliente) const {
  // Read before the customer is moved into the payload.
  const QString id = wire::uuidText(cliente.id);
  RestQuery query = m_client->from(m_table);
  query.update(Update{normalized(std::move(cliente))}).eq(QStringLiteral("id"), id);
  co_await query.execute();
}

QCoro::Task<void> ClienteRepository::archive(QUuid id) const { return repo::archiveRow(m_client, m_table, id); }

} // namespace varnel
