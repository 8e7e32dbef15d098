/*
 * Turns a PageOrder and cursors into the filters of a page query, reads pages and single rows
 * without decoding them, and works out the next cursor from each reply. pageQuery adds the order
 * and the after/upTo conditions, and readRawPage runs it. scanRows counts the rows and takes the
 * column and key of the last one, contentRangeTotal reads the count that only the first page asks
 * for, and followingCursor decides whether another page, the pass over the nulls, or nothing
 * follows. stretchEnds, readRowAt and surelyAfter serve a reader that splits a long list into
 * stretches: stretchEnds picks positions, readRowAt turns each into a cursor, and surelyAfter
 * compares cursors without a request.
 */
#include "repositories/ListPaging.h"

#include "model/RestDateCoding.h"

#include <QStringList>

#include <algorithm>

namespace varnel::repo {

namespace {

// A value inside a logic group, quoted so that commas, parentheses, dots and
// quotes in it are read as text.
QString quoted(const QString &value) {
  // Each quote and backslash gets a backslash before it, so a"b becomes "a\"b".
  QString out = QStringLiteral("\"");
  for (const QChar c : value) {
    if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
      out.append(QLatin1Char('\\'));
    out.append(c);
  }
  out.append(QLatin1Char('"'));
  return out;
}

// The rows strictly after the cursor. Among the values, the first term is
// implied by the second; it is there so the database can start an index
// scan at the cursor instead of filtering every row before it.
QString afterCondition(const PageOrder &order, const PageCursor &cursor) {
  const QString &c = order.column;
  const QString &k = order.key;
  // Among the nulls the column cannot be compared, so only the key orders them. With no key yet,
  // at the start of the nulls, every null row is taken.
  if (cursor.inNulls) {
    QString condition = c + QStringLiteral(".is.null");
    if (cursor.key)
      condition += QLatin1Char(',') + k + QStringLiteral(".gt.") + quoted(*cursor.key);
    return condition;
  }
  const QString v = quoted(cursor.value);
  const QString bound = order.ascending ? QStringLiteral(".gte.") : QStringLiteral(".lte.");
  const QString beyond = order.ascending ? QStringLiteral(".gt.") : QStringLiteral(".lt.");
  // Ascending with value "m" and key "k1" this gives
  // col.gte."m",or(col.gt."m",and(col.eq."m",id.gt."k1")). The key always compares with gt,
  // because pageQuery always orders it ascending, whatever the column's direction.
  return c + bound + v + QStringLiteral(",or(") + c + beyond + v + QStringLiteral(",and(") + c +
         QStringLiteral(".eq.") + v + QLatin1Char(',') + k + QStringLiteral(".gt.") +
         quoted(cursor.key.value_or(QString())) + QStringLiteral("))");
}

// The rows up to the cursor's row, itself included. Only for a cursor
// outside the nulls: stretches are cut only where the column holds no null.
QString upToCondition(const PageOrder &order, const PageCursor &cursor) {
  // Mirrors afterCondition, with lte on the key so that the cursor's own row stays in the page.
  const QString &c = order.column;
  const QString v = quoted(cursor.value);
  const QString bound = order.ascending ? QStringLiteral(".lte.") : QStringLiteral(".gte.");
  const QString before = order.ascending ? QStringLiteral(".lt.") : QStringLiteral(".gt.");
  return c + bound + v + QStringLiteral(",or(") + c + before + v + QStringLiteral(",and(") + c +
         QStringLiteral(".eq.") + v + QLatin1Char(',') + order.key + QStringLiteral(".lte.") +
         quoted(cursor.key.value_or(QString())) + QStringLiteral("))");
}

// A column's text as a date-time, when it is one.
std::optional<QDateTime> dateOf(const QString &text) {
  // Tries the form with fractional seconds first, then the form without; nothing when neither
  // parses.
  const std::string utf8 = text.toStdString();
  std::optional<QDateTime> date = restdate::parseWithFraction(utf8);
  if (!date)
    date = restdate::parseWithoutFraction(utf8);
  return date;
}

} // namespace

RestQuery pageQuery(RestQuery base, const PageOrder &order, const std::optional<PageCursor> &after,
                    const std::optional<PageCursor> &upTo) {
  // The key as second order makes the order total, which the keyset conditions rely on. readRowAt
  // sets the same two orders, so its cursors fit these filters.
  base.order(order.column, order.ascending, false).order(order.key, true, false);
  QStringList conditions;
  if (after)
    conditions << afterCondition(order, *after);
  if (upTo)
    conditions << upToCondition(order, *upTo);
  if (!conditions.isEmpty())
    base.andFilter(conditions.join(QLatin1Char(',')));
  // Only a page with no start cursor asks for the exact count; followingCursor uses it to stop
  // after one request when everything fit.
  if (!after)
    base.countExact();
  return base;
}

QList<qsizetype> stretchEnds(const PageOrder &order, qsizetype total, qsizetype pageSize, int stretches) {
  QList<qsizetype> ends;
  // Example: 5 stretches of 1000-row pages need at least 5 * 3 * 1000 = 15000 rows.
  if (order.mayBeNull || stretches < 2 || pageSize < 1 || total < qsizetype(stretches) * kMinPagesPerStretch * pageSize)
    return ends;
  for (int i = 1; i < stretches; ++i)
    ends.push_back(total * i / stretches - 1);
  return ends;
}

bool surelyAfter(const PageOrder &order, const PageCursor &a, const PageCursor &b) {
  // A cursor among the nulls or without a key cannot be placed by its text, so the answer is
  // false.
  if (a.inNulls || b.inNulls || !a.key || !b.key)
    return false;
  // Equal texts mean equal column values, so the key, which always ascends, decides, compared as
  // text.
  if (a.value == b.value)
    return *a.key > *b.key;
  const std::optional<QDateTime> aDate = dateOf(a.value);
  const std::optional<QDateTime> bDate = dateOf(b.value);
  // Texts that are not dates, or different texts of the same millisecond, cannot be ordered from
  // here.
  if (!aDate || !bDate || *aDate == *bDate)
    return false;
  return order.ascending ? *aDate > *bDate : *aDate < *bDate;
}

QCoro::Task<std::optional<PageCursor>> readRowAt(RestQuery base, PageOrder order, qsizetype position,
                                                 qsizetype pageSize, CancellationToken cancellation) {
  base.order(order.column, order.ascending, false).order(order.key, true, false);
  // Offset plus limit 1 returns the single row at that position, in the same order the pages use.
  base.offset(position).limit(1).cancelWith(std::move(cancellation));
  const HttpResponse response = co_await base.executeResponse();
  const RowsScan scan = scanRows(response.body, {order.column.toUtf8(), order.key.toUtf8()});
  if (scan.rows == 0)
    co_return std::nullopt;
  // A null column or key cannot be turned into a cursor here and is reported as a decoding error;
  // stretches are only cut in orders whose column holds no null.
  if (scan.lastRowValues.size() < 2 || !scan.lastRowValues[0] || !scan.lastRowValues[1])
    throw DecodingError(QStringLiteral("Não foi possível ler os dados: uma linha da lista não tem %1.").arg(order.key));
  PageCursor cursor;
  cursor.value = *scan.lastRowValues[0];
  cursor.key = scan.lastRowValues[1];
  // Carries the caller's page size, so that followingCursor can tell a reply cut by the cap from a
  // short last one on the stretch's first page.
  cursor.pageSize = pageSize;
  co_return cursor;
}

RowsScan scanRows(const QByteArray &body, const QList<QByteArray> &columns) {
  RowsScan out;
  // Walks the array once, checking that every element is an object, and extracts values only from
  // the last one.
  wire::detail::parseDocument(body, [&](simdjson::dom::element doc) {
    simdjson::dom::array rows;
    if (doc.get_array().get(rows) != simdjson::SUCCESS)
      wire::detail::throwShape("uma lista");
    simdjson::dom::object last;
    for (simdjson::dom::element row : rows) {
      if (row.get_object().get(last) != simdjson::SUCCESS)
        wire::detail::throwShape("uma lista de objetos");
      ++out.rows;
    }
    if (out.rows > 0)
      out.lastRowValues = wire::detail::rawValues(last, columns);
  });
  return out;
}

QCoro::Task<RawPage> readRawPage(RestQuery base, PageOrder order, std::optional<PageCursor> after,
                                 CancellationToken cancellation, std::optional<PageCursor> upTo) {
  RestQuery query = pageQuery(std::move(base), order, after, upTo);
  query.cancelWith(std::move(cancellation));
  const HttpResponse response = co_await query.executeResponse();
  const RowsScan scan = scanRows(response.body, {order.column.toUtf8(), order.key.toUtf8()});
  RawPage page;
  // Only a first page carried countExact, so only its Content-Range holds a total.
  if (!after)
    page.total = contentRangeTotal(response);
  // The next cursor comes from the scan alone, so the body is kept undecoded.
  page.next = followingCursor(order, after, scan.rows, scan.lastRowValues, page.total);
  page.body = response.body;
  co_return page;
}

std::optional<qsizetype> contentRangeTotal(const HttpResponse &response) {
  const std::optional<QByteArray> range = response.headers.value("Content-Range");
  if (!range)
    return std::nullopt;
  // For "0-999/100000" the text after the last slash gives 100000; "*" fails toLongLong and gives
  // nothing.
  const qsizetype slash = range->lastIndexOf('/');
  if (slash < 0)
    return std::nullopt;
  bool ok = false;
  const qlonglong total = range->mid(slash + 1).trimmed().toLongLong(&ok);
  if (!ok || total < 0)
    return std::nullopt;
  return static_cast<qsizetype>(total);
}

std::optional<PageCursor> followingCursor(const PageOrder &order, const std::optional<PageCursor> &after,
                                          qsizetype rows, const QList<std::optional<QString>> &lastValues,
                                          std::optional<qsizetype> total) {
  if (!after) {
    // The first page is the whole list, nulls included, up to the cap.
    if (rows == 0 || (total && rows >= *total))
      return std::nullopt;
  }
  PageCursor next;
  // pageSize grows to the largest reply seen: a first reply of 1000 rows sets it to 1000, so a
  // later reply of 400 ends the pass.
  next.pageSize = std::max(after ? after->pageSize : qsizetype(0), rows);
  // A reply shorter than one the server already sent was not cut by its
  // cap: it holds every remaining row of the pass.
  const bool passDone = after && (rows == 0 || rows < after->pageSize);
  if (passDone) {
    // After the pass over non-null values, an order that may hold nulls starts a second pass among
    // them, with no key. Otherwise, and after the nulls pass, the list is complete.
    if (after->inNulls || !order.mayBeNull)
      return std::nullopt;
    next.inNulls = true;
    return next;
  }
  if (lastValues.size() < 2 || !lastValues[1])
    throw DecodingError(QStringLiteral("Não foi possível ler os dados: uma linha da lista não tem %1.").arg(order.key));
  next.key = lastValues[1];
  // A null column in the last row means the reply has already reached the nulls, so the next page
  // continues there by key.
  if (lastValues[0]) {
    next.value = *lastValues[0];
  } else {
    next.inNulls = true;
  }
  // A cursor equal to the one the page continued from would make no progress; without this check
  // readAll would loop forever.
  if (after && next.inNulls == after->inNulls && next.value == after->value && next.key == after->key)
    throw DecodingError(QStringLiteral("Não foi possível ler os dados: o servidor repetiu a mesma página da lista."));
  return next;
}

} // namespace varnel::repo
