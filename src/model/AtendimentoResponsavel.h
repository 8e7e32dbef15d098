#pragma once
// One external visit reduced to whom it counts for: its key, its visit date
// (the list's order) and its responsible person. Enough for the dashboard,
// at a fraction of a whole visit's bytes.

#include "model/WireCoding.h"

namespace varnel {

struct AtendimentoResponsavel {
  QUuid id;
  QUuid responsavelId;
  QDateTime dataVisita;

  bool operator==(const AtendimentoResponsavel &) const = default;
};

inline size_t qHash(const AtendimentoResponsavel &v, size_t seed = 0) { return wire::hashRecord(v, seed); }

} // namespace varnel

template <> struct varnel::wire::RecordTraits<varnel::AtendimentoResponsavel> {
  using R = varnel::AtendimentoResponsavel;
  static constexpr auto fields =
      std::make_tuple(Field<R, QUuid>{"id", &R::id}, Field<R, QUuid>{"responsavel_id", &R::responsavelId},
                      Field<R, QDateTime>{"data_visita", &R::dataVisita});
};
