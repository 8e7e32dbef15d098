#pragma once
// The local search of the list screens: the typed text trimmed of blanks and
// line breaks and lower-cased, matched as a substring of lower-cased fields.
// Accents are compared as written.

#include <QList>
#include <QString>

#include <algorithm>
#include <iterator>
#include <optional>

namespace varnel {

// The query of a search field; empty means "show everything".
QString searchQuery(const QString &typed);
// Whether field contains query (already made by searchQuery), ignoring case.
bool matchesQuery(const QString &field, const QString &query);
bool matchesQuery(const std::optional<QString> &field, const QString &query);

// The records that matches(record, query) keeps for the typed search text,
// in their order; all of them when the text holds no query.
template <class Record, class Matches>
QList<Record> filterBySearch(const QList<Record> &records, const QString &typed, Matches matches) {
  const QString query = searchQuery(typed);
  if (query.isEmpty())
    return records;
  QList<Record> rows;
  std::copy_if(records.begin(), records.end(), std::back_inserter(rows),
               [&](const Record &record) { return matches(record, query); });
  return rows;
}

// The record whose key(record) is key, or nothing.
template <class Record, class Key, class KeyOf>
std::optional<Record> recordWithKey(const QList<Record> &records, const Key &key, KeyOf keyOf) {
  const auto found =
      std::find_if(records.begin(), records.end(), [&](const Record &record) { return keyOf(record) == key; });
  return found == records.end() ? std::nullopt : std::optional<Record>(*found);
}

} // namespace varnel
