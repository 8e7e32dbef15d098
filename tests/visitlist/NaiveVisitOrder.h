#pragma once
// The visit list computed from scratch the plain way, for the tests and the
// benchmark to hold VisitListIndex to.

#include "visitlist/VisitListIndex.h"

namespace varnel {

// The list computed from scratch the plain way: every visit tested, a stable
// sort comparing the texts with QString::localeAwareCompare each time. The
// benchmark and the tests hold the fast path to exactly this result.
QList<int> naiveFilteredSorted(const QList<AtendimentoExterno> &itens, const QHash<QUuid, Cliente> &clientes,
                               const QHash<QUuid, ResponsavelPeloAtendimento> &responsaveis, const VisitQuery &query,
                               const QTimeZone &zone);

} // namespace varnel
