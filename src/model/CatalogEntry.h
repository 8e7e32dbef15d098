#pragma once
// An entry of one of the two visit catalogs, "objetivo" and "classificacao":
// both tables have the same five columns, so one record serves both.

#include "model/WireCoding.h"

namespace varnel {

struct CatalogEntry {
  QUuid id;
  QString descricao;
  std::optional<QDateTime> createdAt;
  std::optional<QDateTime> updatedAt;
  std::optional<QDateTime> deletedAt;

  bool operator==(const CatalogEntry &) const = default;
};

// The names the visit and its report use for the two catalogs' entries.
using Objetivo = CatalogEntry;
using Classificacao = CatalogEntry;

inline size_t qHash(const CatalogEntry &v, size_t seed = 0) { return wire::hashRecord(v, seed); }

} // namespace varnel

template <> struct varnel::wire::RecordTraits<varnel::CatalogEntry> {
  using R = varnel::CatalogEntry;
  static constexpr auto fields =
      std::make_tuple(Field<R, QUuid>{"id", &R::id}, Field<R, QString>{"descricao", &R::descricao},
                      Field<R, std::optional<QDateTime>>{"created_at", &R::createdAt},
                      Field<R, std::optional<QDateTime>>{"updated_at", &R::updatedAt},
                      Field<R, std::optional<QDateTime>>{"deleted_at", &R::deletedAt});
};
