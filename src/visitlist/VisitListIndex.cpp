/*
 * Builds integer views of the visits once per load and answers list queries from them. These views
 * are customer and responsible positions, dates in milliseconds and collation ranks of every text
 * column. filteredSorted asks orderOf for the full order of the chosen column and direction.
 * orderOf makes that order on first request and caches it. filteredSorted then walks the order and
 * keeps each visit whose customer's lower-cased trade name holds the search and whose visit time
 * lies within the whole-day bounds from visitDayStart and visitDayEnd.
 */
#include "visitlist/VisitListIndex.h"

#include "ui/TextSearch.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace varnel {

// Converts to zone first, so the day taken is zone's calendar day; when that day has no valid
// start in zone, the moment itself becomes the bound.
std::optional<qint64> visitDayStart(const std::optional<QDateTime> &de, const QTimeZone &zone) {
  if (!de)
    return std::nullopt;
  const QDateTime start = de->toTimeZone(zone).date().startOfDay(zone);
  return start.isValid() ? start.toMSecsSinceEpoch() : de->toMSecsSinceEpoch();
}

std::optional<qint64> visitDayEnd(const std::optional<QDateTime> &ate, const QTimeZone &zone) {
  if (!ate)
    return std::nullopt;
  // One second before the next day begins: 23:59:59 on every day, also on
  // those that daylight saving shortens or lengthens.
  const QDateTime next = ate->toTimeZone(zone).date().addDays(1).startOfDay(zone);
  // Falls back to the moment itself when the following day's start is invalid in zone; for an
  // ordinary 24-hour day the result is 86,399,000 ms after that day's start.
  return next.isValid() ? next.toMSecsSinceEpoch() - 1000 : ate->toMSecsSinceEpoch();
}

// A missing customer or responsible gives the empty text, and so does a null optional field; the
// two date keys have no text and also return the empty string.
QString visitSortText(VisitSortKey key, const Cliente *cliente, const ResponsavelPeloAtendimento *responsavel) {
  switch (key) {
  case VisitSortKey::Fantasia:
    return cliente ? cliente->nomeFantasia.value_or(QString()) : QString();
  case VisitSortKey::Razao:
    return cliente ? cliente->nomeRazao : QString();
  case VisitSortKey::Cpf:
    return cliente ? cliente->cpf.value_or(QString()) : QString();
  case VisitSortKey::Cnpj:
    return cliente ? cliente->cnpj.value_or(QString()) : QString();
  case VisitSortKey::Responsavel:
    return responsavel ? responsavel->nome : QString();
  case VisitSortKey::Visita:
  case VisitSortKey::Relatorio:
    break;
  }
  return {};
}

int compareVisitSortTexts(const QString &a, const QString &b) {
  // Both sides are lower-cased before the locale comparison, so "abc" and "ABC" compare equal and
  // the result is 0.
  return QString::localeAwareCompare(a.toLower(), b.toLower());
}

namespace {

// The first four keys in enum order, so a key's position here equals int(key), which orderOf uses
// to index m_customerRank.
constexpr std::array<VisitSortKey, 4> kCustomerColumns{VisitSortKey::Fantasia, VisitSortKey::Razao, VisitSortKey::Cpf,
                                                       VisitSortKey::Cnpj};

// Ranks of texts under the collation of compareVisitSortTexts: equal texts
// share a rank, and a lower rank sorts first.
std::vector<int> ranksOf(const std::vector<QString> &texts) {
  const QCollator collator; // the default locale, as QString::localeAwareCompare uses
  std::vector<QCollatorSortKey> keys;
  keys.reserve(texts.size());
  for (const QString &text : texts)
    keys.push_back(collator.sortKey(text.toLower()));
  std::vector<int> order(texts.size());
  std::iota(order.begin(), order.end(), 0);
  // std::sort is not stable, which does no harm here because equal keys end with the same rank
  // anyway.
  std::sort(order.begin(), order.end(), [&keys](int a, int b) { return keys[a].compare(keys[b]) < 0; });
  std::vector<int> rank(texts.size());
  int current = 0;
  for (size_t i = 0; i < order.size(); ++i) {
    // Sorted neighbours whose keys compare equal keep the same rank; e.g. texts "b", "A", "a", ""
    // lower to "b", "a", "a", "" and get ranks 2, 1, 1, 0.
    if (i > 0 && keys[order[i - 1]].compare(keys[order[i]]) != 0)
      ++current;
    rank[order[i]] = current;
  }
  return rank;
}

// With ascending false the comparison flips but stays a strict weak order, so stable_sort keeps
// tied items in their input order in both directions.
bool isBefore(bool ascending, qint64 a, qint64 b) { return ascending ? a < b : a > b; }

} // namespace

VisitListIndex::VisitListIndex(const QList<AtendimentoExterno> &itens, const QHash<QUuid, Cliente> &clientes,
                               const QHash<QUuid, ResponsavelPeloAtendimento> &responsaveis) {
  // Customers and responsibles get positions in the order first met.
  QHash<QUuid, int> customerAt;
  std::vector<const Cliente *> customers;
  customerAt.reserve(clientes.size());
  for (auto it = clientes.cbegin(); it != clientes.cend(); ++it) {
    // Positions follow the hash's iteration order and index customers, m_lowerFantasia and each
    // column of m_customerRank alike.
    customerAt.insert(it.key(), int(customers.size()));
    customers.push_back(&it.value());
  }
  QHash<QUuid, int> responsavelAt;
  std::vector<QString> responsavelNames;
  for (auto it = responsaveis.cbegin(); it != responsaveis.cend(); ++it) {
    responsavelAt.insert(it.key(), int(responsavelNames.size()));
    responsavelNames.push_back(it.value().nome);
  }

  const auto count = size_t(itens.size());
  m_customer.reserve(count);
  m_responsavel.reserve(count);
  m_visitMs.reserve(count);
  m_reportMs.reserve(count);
  for (const AtendimentoExterno &item : itens) {
    // A clienteId or responsavelId absent from the hashes becomes -1, which later lookups map to
    // the empty text's rank.
    m_customer.push_back(customerAt.value(item.clienteId, -1));
    m_responsavel.push_back(responsavelAt.value(item.responsavelId, -1));
    // An invalid visit date becomes the lowest qint64, so it sorts first ascending, last
    // descending, and fails any lower day bound.
    m_visitMs.push_back(item.dataVisita.isValid() ? item.dataVisita.toMSecsSinceEpoch()
                                                  : std::numeric_limits<qint64>::min());
    m_reportMs.push_back(item.dataRelatorio && item.dataRelatorio->isValid()
                             ? std::optional(item.dataRelatorio->toMSecsSinceEpoch())
                             : std::nullopt);
  }

  m_lowerFantasia.reserve(customers.size());
  for (const Cliente *cliente : customers)
    m_lowerFantasia.push_back(cliente->nomeFantasia.value_or(QString()).toLower());
  for (size_t column = 0; column < kCustomerColumns.size(); ++column) {
    std::vector<QString> texts;
    texts.reserve(customers.size() + 1);
    for (const Cliente *cliente : customers)
      texts.push_back(visitSortText(kCustomerColumns[column], cliente, nullptr));
    // The extra empty text at the end gives the rank used for visits without a known customer, so
    // they sort together with customers whose field is empty.
    texts.emplace_back(); // a missing customer
    m_customerRank[column] = ranksOf(texts);
  }
  responsavelNames.emplace_back(); // a missing responsible
  m_responsavelRank = ranksOf(responsavelNames);
}

// std::map keeps its nodes in place when more entries are added, so a reference returned earlier
// stays valid while other orders are cached later.
const std::vector<int> &VisitListIndex::orderOf(VisitSortKey key, bool ascending) const {
  const std::pair<int, bool> slot{int(key), ascending};
  auto found = m_orders.find(slot);
  if (found != m_orders.end())
    return found->second;

  std::vector<int> order(m_visitMs.size());
  std::iota(order.begin(), order.end(), 0);
  const auto textRank = [&](int item) -> int {
    switch (key) {
    case VisitSortKey::Responsavel: {
      const int at = m_responsavel[size_t(item)];
      return m_responsavelRank[at < 0 ? m_responsavelRank.size() - 1 : size_t(at)];
    }
    default: {
      const auto &ranks = m_customerRank[size_t(key)];
      const int at = m_customer[size_t(item)];
      return ranks[at < 0 ? ranks.size() - 1 : size_t(at)];
    }
    }
  };
  if (key == VisitSortKey::Visita) {
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return isBefore(ascending, m_visitMs[size_t(a)], m_visitMs[size_t(b)]); });
  } else if (key == VisitSortKey::Relatorio) {
    // Visits without a report date go last in both directions.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      const auto &ra = m_reportMs[size_t(a)];
      const auto &rb = m_reportMs[size_t(b)];
      // A missing report is never before anything and any report is before a missing one; two
      // missing ones compare equal and keep their item order.
      if (!ra)
        return false;
      if (!rb)
        return true;
      return isBefore(ascending, *ra, *rb);
    });
  } else {
    // order is still the identity here, so slot i holds item i; each rank is looked up once
    // instead of in every comparison.
    std::vector<int> ranks(order.size());
    for (size_t i = 0; i < order.size(); ++i)
      ranks[i] = textRank(int(i));
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return isBefore(ascending, ranks[size_t(a)], ranks[size_t(b)]); });
  }
  return m_orders.emplace(slot, std::move(order)).first->second;
}

QList<int> VisitListIndex::filteredSorted(const VisitQuery &query, const QTimeZone &zone) const {
  const QString search = searchQuery(query.search);
  std::vector<char> customerMatches;
  // Matching is done once per customer, not per visit, since many visits can share one customer.
  if (!search.isEmpty()) {
    customerMatches.resize(m_lowerFantasia.size());
    for (size_t i = 0; i < m_lowerFantasia.size(); ++i)
      customerMatches[i] = m_lowerFantasia[i].contains(search) ? 1 : 0;
  }
  const qint64 lower = visitDayStart(query.de, zone).value_or(std::numeric_limits<qint64>::min());
  const qint64 upper = visitDayEnd(query.ate, zone).value_or(std::numeric_limits<qint64>::max());

  const std::vector<int> &order = orderOf(query.sortKey, query.ascending);
  const bool bounded = query.de || query.ate;
  // Nothing to leave out: the whole order, copied in one piece.
  if (search.isEmpty() && !bounded)
    return QList<int>(order.cbegin(), order.cend());
  QList<int> shown;
  shown.reserve(qsizetype(order.size()));
  for (const int item : order) {
    const auto at = size_t(item);
    if (!search.isEmpty()) {
      const int customer = m_customer[at];
      // With a search, visits without a known customer are always left out.
      if (customer < 0 || !customerMatches[size_t(customer)])
        continue;
    }
    if (bounded) {
      const qint64 visit = m_visitMs[at];
      // Both bounds are inclusive; with only ate set, lower is the lowest qint64, so visits with
      // an invalid date still pass.
      if (visit < lower || visit > upper)
        continue;
    }
    shown.push_back(item);
  }
  return shown;
}

} // namespace varnel
