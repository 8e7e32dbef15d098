/*
 * Lists, creates, renames and archives the entries of whichever catalog table it was built for.
 * Every read is limited to rows with no deleted_at.
 */
#include "repositories/CatalogRepository.h"

#include "backend/RestQuery.h"
#include "repositories/ListPaging.h"
#include "repositories/RepositorySupport.h"

namespace varnel {

wire::Json CatalogRepository::Insert::toJson() const {
  // The id is sent on create, so the entry keeps the id the caller gave it. On update the id only
  // selects the row through the filter.
  return wire::encodeExcept(item, {"created_at", "updated_at", "deleted_at"});
}

wire::Json CatalogRepository::Update::toJson() const {
  return wire::encodeExcept(item, {"id", "created_at", "updated_at", "deleted_at"});
}

QCoro::Task<QList<CatalogEntry>> CatalogRepository::list(std::optional<QString> search) const {
  RestQuery query = m_client->from(m_table);
  query.select(QStringLiteral("*")).isNull(QStringLiteral("deleted_at"));
  // When repo::searchTerm yields nothing, the list stays unfiltered.
  if (const auto term = repo::searchTerm(search))
    query.orFilter(repo::ilikeCondition(QStringLiteral("descricao"), *term));
  // No cancellation token is passed, so this load runs until it ends.
  QList<CatalogEntry> rows = co_await repo::readAll<CatalogEntry>(
      std::move(query), repo::PageOrder{QStringLiteral("descricao"), true, false}, {});
  co_return rows;
}

QCoro::Task<void> CatalogRepository::create(CatalogEntry item) const {
  RestQuery query = m_client->from(m_table);
  query.insert(Insert{std::move(item)});
  co_await query.execute();
}

QCoro::Task<void> CatalogRepository::update(CatalogEntry item) const {
  RestQuery query = m_client->from(m_table);
  // Read before the item is moved into the payload.
  const QString id = wire::uuidText(item.id);
  query.update(Update{std::move(item)}).eq(QStringLiteral("id"), id);
  co_await query.execute();
}

QCoro::Task<void> CatalogRepository::archive(QUuid id) const { return repo::archiveRow(m_client, m_table, id); }

} // namespace varnel
