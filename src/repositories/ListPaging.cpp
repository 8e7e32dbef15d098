#include "repositories/ListPaging.h"

#include <algorithm>

namespace varnel::repo {

namespace {

// A value inside a logic group, quoted so that commas, parentheses, dots and
// quotes in it are read as text.
QString quoted(const QString &value) {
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
  if (cursor.inNulls) {
    QString condition = c + QStringLiteral(".is.null");
    if (cursor.key)
      condition += QLatin1Char(',') + k + QStringLiteral(".gt.") + quoted(*cursor.key);
    return condition;
  }
  const QString v = quoted(cursor.value);
  const QString bound = order.ascending ? QStringLiteral(".gte.") : QStringLiteral(".lte.");
  const QString beyond = order.ascending ? QStringLiteral(".gt.") : QStringLiteral(".lt.");
  return c + bound + v + QStringLiteral(",or(") + c + beyond + v + QStringLiteral(",and(") + c +
         QStringLiteral(".eq.") + v + QLatin1Char(',') + k + QStringLiteral(".gt.") +
         quoted(cursor.key.value_or(QString())) + QStringLiteral("))");
}

} // namespace

RestQuery pageQuery(RestQuery base, const PageOrder &order, const std::optional<PageCursor> &after) {
  base.order(order.column, order.ascending, false).order(order.key, true, false);
  if (after)
    base.andFilter(afterCondition(order, *after));
  else
    base.countExact();
  return base;
}

RowsScan scanRows(const QByteArray &body, const QList<QByteArray> &columns) {
  RowsScan out;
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
                                 CancellationToken cancellation) {
  RestQuery query = pageQuery(std::move(base), order, after);
  query.cancelWith(std::move(cancellation));
  const HttpResponse response = co_await query.executeResponse();
  const RowsScan scan = scanRows(response.body, {order.column.toUtf8(), order.key.toUtf8()});
  RawPage page;
  if (!after)
    page.total = contentRangeTotal(response);
  page.next = followingCursor(order, after, scan.rows, scan.lastRowValues, page.total);
  page.body = response.body;
  co_return page;
}

std::optional<qsizetype> contentRangeTotal(const HttpResponse &response) {
  const std::optional<QByteArray> range = response.headers.value("Content-Range");
  if (!range)
    return std::nullopt;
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
  next.pageSize = std::max(after ? after->pageSize : qsizetype(0), rows);
  // A reply shorter than one the server already sent was not cut by its
  // cap: it holds every remaining row of the pass.
  const bool passDone = after && (rows == 0 || rows < after->pageSize);
  if (passDone) {
    if (after->inNulls || !order.mayBeNull)
      return std::nullopt;
    next.inNulls = true;
    return next;
  }
  if (lastValues.size() < 2 || !lastValues[1])
    throw DecodingError(QStringLiteral("Não foi possível ler os dados: uma linha da lista não tem %1.").arg(order.key));
  next.key = lastValues[1];
  if (lastValues[0]) {
    next.value = *lastValues[0];
  } else {
    next.inNulls = true;
  }
  if (after && next.inNulls == after->inNulls && next.value == after->value && next.key == after->key)
    throw DecodingError(QStringLiteral("Não foi possível ler os dados: o servidor repetiu a mesma página da lista."));
  return next;
}

} // namespace varnel::repo
