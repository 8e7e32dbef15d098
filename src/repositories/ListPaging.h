#pragma once
// Reading a whole list through a server that caps every reply at some number
// of rows. Pages follow the list's order plus a unique key as tiebreaker, and
// each page starts strictly after the last row already read (keyset paging),
// so a row that exists for the whole load is read exactly once, however many
// rows are inserted or archived meanwhile, and whatever the cap is.

#include "backend/RestQuery.h"
#include "base/Cancellation.h"
#include "base/Errors.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace varnel::repo {

// The order a list is read in: one column, then the key ascending. Nulls of
// the column come last.
struct PageOrder {
  QString column;
  bool ascending = true;
  // Whether the column may hold null. When it may not, the rows are read in
  // one pass; otherwise the rows with a null column are read after the others.
  bool mayBeNull = false;
  // Unique and never null.
  QString key = QStringLiteral("id");
};

// Where the next page starts: after the row whose column and key texts these
// are, as the server wrote them.
struct PageCursor {
  // Reading the rows whose column is null (after all the others).
  bool inNulls = false;
  // The column of the last row read; unused among the nulls.
  QString value;
  // The key of the last row read; none at the very start of the nulls.
  std::optional<QString> key;
  // The most rows one reply has held: the server's cap, once a page was cut.
  qsizetype pageSize = 0;
  bool operator==(const PageCursor &) const = default;
};

template <class R> struct Page {
  QList<R> rows;
  // Where the following page starts; nothing once the list is complete.
  std::optional<PageCursor> next;
  // The number of rows the server reported with the first page (rows
  // inserted or archived later make it an estimate).
  std::optional<qsizetype> total;
  bool complete() const { return !next.has_value(); }
};

// The query of one page: base (the list's own items) with the order, then
// the keyset filter when the page does not start at the top. The first page
// also asks for the row count, so a list that fits in one reply takes one
// request.
// With upTo, the page stops at that row (itself included): a stretch of the
// list read as a chain of pages of its own.
RestQuery pageQuery(RestQuery base, const PageOrder &order, const std::optional<PageCursor> &after,
                    const std::optional<PageCursor> &upTo = std::nullopt);

// Where a list of `total` rows whose pages hold `pageSize` rows is cut to be
// read as `stretches` stretches at once: the position (0 is the first row)
// of each stretch's last row but the last stretch's. Nothing when the list
// is too short to gain from it (fewer than kMinPagesPerStretch pages a
// stretch), when the order may hold nulls (their rows are read apart), or
// when fewer than two stretches are asked for.
inline constexpr qsizetype kMinPagesPerStretch = 3;
QList<qsizetype> stretchEnds(const PageOrder &order, qsizetype total, qsizetype pageSize, int stretches);

// Whether a's row surely comes after b's in the order, told from their texts
// alone: the column read as a date (to the millisecond), then the key. False
// when it cannot be told (the column is no date, or both fall in the same
// millisecond with different texts), and for rows among the nulls.
bool surelyAfter(const PageOrder &order, const PageCursor &a, const PageCursor &b);

// The row at a position of the list, as a cursor (its column and key as the
// server wrote them, and pageSize) that a stretch can start after or end at.
// base selects at least the order's column and key. Nothing when the list
// has no row there (rows archived since it was counted).
QCoro::Task<std::optional<PageCursor>> readRowAt(RestQuery base, PageOrder order, qsizetype position,
                                                 qsizetype pageSize, CancellationToken cancellation);

// The total of a Content-Range header such as "0-999/100000"; nothing for "*".
std::optional<qsizetype> contentRangeTotal(const HttpResponse &response);

// What follows a reply of `rows` rows whose last row holds lastValues
// (column, key): the next cursor, or nothing when the list is complete.
// Throws when the server repeats the page it was asked to continue from.
std::optional<PageCursor> followingCursor(const PageOrder &order, const std::optional<PageCursor> &after,
                                          qsizetype rows, const QList<std::optional<QString>> &lastValues,
                                          std::optional<qsizetype> total);

// A page as the server sent it, its rows not turned into records yet. Where
// the next page starts is read from its last row alone, so the next page can
// be asked for before this one is decoded.
struct RawPage {
  QByteArray body;
  std::optional<PageCursor> next;
  std::optional<qsizetype> total;
};

// How many rows a reply holds and the values of columns in its last row (as
// followingCursor takes them), without turning the rows into records.
struct RowsScan {
  qsizetype rows = 0;
  QList<std::optional<QString>> lastRowValues;
};
RowsScan scanRows(const QByteArray &body, const QList<QByteArray> &columns);

// Reads one page, leaving its rows undecoded; with upTo, one page of the
// stretch that ends at that row.
QCoro::Task<RawPage> readRawPage(RestQuery base, PageOrder order, std::optional<PageCursor> after,
                                 CancellationToken cancellation, std::optional<PageCursor> upTo = std::nullopt);

template <class R> Page<R> decodePage(RawPage raw) {
  Page<R> page;
  page.rows = wire::decodeList<R>(raw.body);
  page.next = std::move(raw.next);
  page.total = raw.total;
  return page;
}

// Reads one page.
template <class R> QCoro::Task<Page<R>> readPage(RestQuery base, PageOrder order, std::optional<PageCursor> after,
                                                 CancellationToken cancellation) {
  RawPage raw = co_await readRawPage(std::move(base), std::move(order), std::move(after), std::move(cancellation));
  co_return decodePage<R>(std::move(raw));
}

// Reads every page. A cancelled token stops the load with the transport's
// cancellation error, before or during any page.
template <class R> QCoro::Task<QList<R>> readAll(RestQuery base, PageOrder order, CancellationToken cancellation) {
  QList<R> all;
  std::optional<PageCursor> after;
  while (true) {
    if (cancellation.isCancelled())
      throw TransportError(cancelledRequestDescription());
    Page<R> page = co_await readPage<R>(base, order, after, cancellation);
    if (!after && page.total && !page.complete())
      all.reserve(*page.total + *page.total / 16);
    all.append(std::move(page.rows));
    if (page.complete())
      break;
    after = std::move(page.next);
  }
  co_return all;
}

} // namespace varnel::repo
