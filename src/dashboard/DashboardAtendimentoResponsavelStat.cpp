/*
 * Turns visit rows or per-identifier counts into sorted dashboard rows, naming each identifier
 * from the responsible list. Both list overloads count through countPerResponsavel() and then
 * share the hash overload's naming, filtering and sorting.
 */
#include "dashboard/DashboardAtendimentoResponsavelStat.h"

#include <QCollator>
#include <QHash>

#include <algorithm>

namespace varnel {

QString unknownResponsavelName() { return QStringLiteral("Responsável não identificado"); }

QLocale nameCollationLocale(const QLocale &user) {
  if (user.language() == QLocale::C)
    return QLocale(QLocale::Portuguese, QLocale::Brazil);
  return user;
}

namespace {

// Counts any list of rows that carry a responsavelId.
template <class Visit> QHash<QUuid, qint64> countPerResponsavel(const QList<Visit> &visits) {
  QHash<QUuid, qint64> counts;
  // operator[] inserts 0 for an identifier not seen yet, so three visits of A and one of B give
  // {A: 3, B: 1}.
  for (const auto &visit : visits)
    ++counts[visit.responsavelId];
  return counts;
}

} // namespace

QList<DashboardAtendimentoResponsavelStat> buildStats(const QHash<QUuid, qint64> &counts,
                                                      const QList<ResponsavelPeloAtendimento> &responsaveis,
                                                      const QLocale &locale) {
  QHash<QUuid, QString> names;
  names.reserve(responsaveis.size());
  for (const auto &responsavel : responsaveis) {
    // Keeps the first name for a repeated id; insert() on an existing key would replace it with
    // the later one.
    if (!names.contains(responsavel.id))
      names.insert(responsavel.id, responsavel.nome);
  }

  QList<DashboardAtendimentoResponsavelStat> stats;
  stats.reserve(counts.size());
  for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
    // Counts of zero or below give no row: {A: 2, B: 0} yields only A.
    if (it.value() > 0)
      stats.push_back({it.key(), names.value(it.key(), unknownResponsavelName()), it.value()});
  }

  QCollator collator(locale);
  // Case-insensitive comparison makes "ana" and "Ana" tie on name, leaving the identifier to
  // decide their order.
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  std::sort(stats.begin(), stats.end(), [&collator](const auto &a, const auto &b) {
    // Higher counts first: counts 5, 2, 5 order as 5, 5, 2 before any names are compared.
    if (a.quantidade != b.quantidade)
      return a.quantidade > b.quantidade;
    const int byName = collator.compare(a.nome, b.nome);
    if (byName != 0)
      return byName < 0;
    // Not required, but keeps the order the same from one load to the next.
    return a.responsavelId.toString() < b.responsavelId.toString();
  });
  return stats;
}

QList<DashboardAtendimentoResponsavelStat> buildStats(const QList<AtendimentoExterno> &visits,
                                                      const QList<ResponsavelPeloAtendimento> &responsaveis,
                                                      const QLocale &locale) {
  return buildStats(countPerResponsavel(visits), responsaveis, locale);
}

QList<DashboardAtendimentoResponsavelStat> buildStats(const QList<AtendimentoResponsavel> &visits,
                                                      const QList<ResponsavelPeloAtendimento> &responsaveis,
                                                      const QLocale &locale) {
  return buildStats(countPerResponsavel(visits), responsaveis, locale);
}

} // namespace varnel
