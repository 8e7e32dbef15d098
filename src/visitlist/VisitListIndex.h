#pragma once
// The visit list's search, day bounds and sort over one load, fast enough to
// run on every keystroke at 100,000 visits.
//
// Built once per load: each visit's customer and responsible as positions,
// its dates as milliseconds, each customer's lower-cased trade name and, for
// every text column, the rank of each distinct text under the locale's
// collation (ties share a rank). A sort then orders integers, and the full
// stable order of every column and direction is kept once made, so a search
// or a change of the day bounds only walks the current order.

#include "model/AtendimentoExterno.h"
#include "model/Cliente.h"
#include "model/ResponsavelPeloAtendimento.h"
#include "visitlist/VisitListTexts.h"

#include <QCollator>
#include <QHash>
#include <QTimeZone>

#include <map>
#include <optional>
#include <vector>

namespace varnel {

struct VisitQuery {
  QString search; // as typed
  std::optional<QDateTime> de;
  std::optional<QDateTime> ate;
  VisitSortKey sortKey = VisitSortKey::Visita;
  bool ascending = false;
};

// The whole-day bounds of the date filter, in milliseconds since the epoch:
// the first moment of de's day, and the last whole second of ate's day, in
// zone. Days that daylight saving makes 23 or 25 hours long keep their true
// length.
std::optional<qint64> visitDayStart(const std::optional<QDateTime> &de, const QTimeZone &zone);
std::optional<qint64> visitDayEnd(const std::optional<QDateTime> &ate, const QTimeZone &zone);

// The text a column sorts by: the stored field, empty when missing.
QString visitSortText(VisitSortKey key, const Cliente *cliente, const ResponsavelPeloAtendimento *responsavel);

// The locale-aware, case-insensitive comparison of two sort texts.
int compareVisitSortTexts(const QString &a, const QString &b);

class VisitListIndex {
public:
  VisitListIndex() = default;
  VisitListIndex(const QList<AtendimentoExterno> &itens, const QHash<QUuid, Cliente> &clientes,
                 const QHash<QUuid, ResponsavelPeloAtendimento> &responsaveis);

  qsizetype size() const { return qsizetype(m_visitMs.size()); }

  // The positions in itens of the visits shown, in their shown order.
  QList<int> filteredSorted(const VisitQuery &query, const QTimeZone &zone) const;

private:
  const std::vector<int> &orderOf(VisitSortKey key, bool ascending) const;

  std::vector<int> m_customer;    // position in m_lowerFantasia, -1 when missing
  std::vector<int> m_responsavel; // position in m_responsavelRank, -1 when missing
  std::vector<qint64> m_visitMs;
  std::vector<std::optional<qint64>> m_reportMs;
  std::vector<QString> m_lowerFantasia;
  // Ranks of the customers' texts per column (fantasia, razao, cpf, cnpj);
  // the last entry is the rank of the empty text, used for a missing customer.
  std::array<std::vector<int>, 4> m_customerRank;
  std::vector<int> m_responsavelRank; // the same, for the responsibles' names
  mutable std::map<std::pair<int, bool>, std::vector<int>> m_orders;
};

} // namespace varnel
