#pragma once
// How many unarchived visits one responsible person has: a row of the
// server's per-responsible count.

#include "model/WireCoding.h"

namespace varnel {

struct AtendimentosPorResponsavel {
  QUuid responsavelId;
  qint64 quantidade = 0;

  bool operator==(const AtendimentosPorResponsavel &) const = default;
};

inline size_t qHash(const AtendimentosPorResponsavel &v, size_t seed = 0) { return wire::hashRecord(v, seed); }

} // namespace varnel

template <> struct varnel::wire::RecordTraits<varnel::AtendimentosPorResponsavel> {
  using R = varnel::AtendimentosPorResponsavel;
  static constexpr auto fields = std::make_tuple(Field<R, QUuid>{"responsavel_id", &R::responsavelId},
                                                 Field<R, qint64>{"quantidade", &R::quantidade});
};
