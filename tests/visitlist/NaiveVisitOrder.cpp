/*
 * Computes the visits shown for a query by testing every visit and sorting the survivors,
 * returning indexes into itens. A visit passes when the lowered customer fantasy name contains the
 * search and its visit time lies within the day bounds; an unset bound or an empty search does not
 * filter. The stable sort keeps input order for ties. Date keys compare directly; every other key
 * compares the texts built by visitSortText.
 */
#include "NaiveVisitOrder.h"

#include "ui/TextSearch.h"

#include <algorithm>

namespace varnel {

QList<int> naiveFilteredSorted(const QList<AtendimentoExterno> &itens, const QHash<QUuid, Cliente> &clientes,
                               const QHash<QUuid, ResponsavelPeloAtendimento> &responsaveis, const VisitQuery &query,
                               const QTimeZone &zone) {
  const QString search = searchQuery(query.search);
  const std::optional<qint64> lower = visitDayStart(query.de, zone);
  const std::optional<qint64> upper = visitDayEnd(query.ate, zone);
  QList<int> shown;
  for (int i = 0; i < itens.size(); ++i) {
    const AtendimentoExterno &item = itens.at(i);
    if (!search.isEmpty()) {
      const auto cliente = clientes.constFind(item.clienteId);
      // A visit whose customer is not in the map has an empty name, so it fails any non-empty
      // search.
      const QString fantasia = cliente == clientes.cend() ? QString() : cliente->nomeFantasia.value_or(QString());
      if (!fantasia.toLower().contains(search))
        continue;
    }
    const qint64 visit = item.dataVisita.toMSecsSinceEpoch();
    // Both bounds are inclusive: a visit exactly at either bound stays.
    if ((lower && visit < *lower) || (upper && visit > *upper))
      continue;
    shown.push_back(i);
  }
  const auto textOf = [&](int i) {
    const AtendimentoExterno &item = itens.at(i);
    const auto cliente = clientes.constFind(item.clienteId);
    const auto responsavel = responsaveis.constFind(item.responsavelId);
    // Missing customer or responsible records are passed as null pointers.
    return visitSortText(query.sortKey, cliente == clientes.cend() ? nullptr : &*cliente,
                         responsavel == responsaveis.cend() ? nullptr : &*responsavel);
  };
  const bool asc = query.ascending;
  std::stable_sort(shown.begin(), shown.end(), [&](int a, int b) {
    const AtendimentoExterno &x = itens.at(a);
    const AtendimentoExterno &y = itens.at(b);
    switch (query.sortKey) {
    case VisitSortKey::Visita:
      return asc ? x.dataVisita < y.dataVisita : x.dataVisita > y.dataVisita;
    case VisitSortKey::Relatorio:
      // Visits without a report date go after those with one in both directions; two without one
      // count as equal and keep their order.
      if (!x.dataRelatorio)
        return false;
      if (!y.dataRelatorio)
        return true;
      return asc ? *x.dataRelatorio < *y.dataRelatorio : *x.dataRelatorio > *y.dataRelatorio;
    default: {
      const int order = compareVisitSortTexts(textOf(a), textOf(b));
      return asc ? order < 0 : order > 0;
    }
    }
  });
  return shown;
}

} // namespace varnel
