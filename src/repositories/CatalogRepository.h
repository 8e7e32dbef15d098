#pragma once
// The repository of the two visit catalogs: one class, told which table it
// reads and writes ("objetivo" or "classificacao"). Lists the unarchived
// entries by description, creates, renames and archives.

#include "backend/BackendClient.h"
#include "model/CatalogEntry.h"

#include <QCoroTask>

#include <optional>

namespace varnel {

class CatalogRepository {
public:
  // The bodies of create and update: the id and the description, or the
  // description alone; the dates are the table's to set.
  struct Insert {
    CatalogEntry item;
    wire::Json toJson() const;
  };
  struct Update {
    CatalogEntry item;
    wire::Json toJson() const;
  };

  CatalogRepository(BackendClient &client, QString table) : m_client(&client), m_table(std::move(table)) {}

  const QString &table() const { return m_table; }

  // Unarchived entries, by description (then by id), complete whatever the
  // server's row cap; a search keeps those whose description contains it,
  // ignoring case.
  QCoro::Task<QList<CatalogEntry>> list(std::optional<QString> search = std::nullopt) const;
  QCoro::Task<void> create(CatalogEntry item) const;
  QCoro::Task<void> update(CatalogEntry item) const;
  QCoro::Task<void> archive(QUuid id) const;

private:
  BackendClient *m_client;
  QString m_table;
};

// The objectives' catalog ("objetivo").
class ObjetivoRepository : public CatalogRepository {
public:
  explicit ObjetivoRepository(BackendClient &client) : CatalogRepository(client, QStringLiteral("objetivo")) {}
};

// The classifications' catalog ("classificacao").
class ClassificacaoRepository : public CatalogRepository {
public:
  explicit ClassificacaoRepository(BackendClient &client)
      : CatalogRepository(client, QStringLiteral("classificacao")) {}
};

} // namespace varnel
