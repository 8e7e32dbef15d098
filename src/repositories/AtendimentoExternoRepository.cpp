/*
 * Reads and writes the external visits through REST queries on one table, and every read keeps
 * only rows whose deleted_at is null. The list readers share listOrder() and the repo paging
 * helpers, which read past the server's row cap; listCursorAt finds where a stretch of that order
 * starts so that listRawPage can read it. Writes go through Insert and Update, whose toJson
 * encodes the visit minus the fields the request must not set. Counting uses either an exact-count
 * request for no rows or a server function read in pages.
 */
#include "repositories/AtendimentoExternoRepository.h"

#include "backend/RestQuery.h"
#include "base/Errors.h"
#include "repositories/RepositorySupport.h"

namespace varnel {

// Comma-joined without spaces. list, listPage, listRawPage and fetch all use it, so they decode
// the same columns.
const QString AtendimentoExternoRepository::kColumns = wire::columnList<AtendimentoExterno>(u",");

namespace {
// Visit dates go out with the device's offset and milliseconds.
QString visitDateText(const QDateTime &value) { return repo::localDateTimeText(value); }
} // namespace

wire::Json AtendimentoExternoRepository::Insert::toJson() const {
  // toJson() is const, so the positions given to create() are put into a copy of the visit before
  // encoding.
  AtendimentoExterno row = visit;
  row.localizacao = localizacao;
  row.geofinalizado = geofinalizado;
  wire::Json j = wire::Json::object();
  // The id is written here and left out of the encoded fields below, so it appears once. user_id
  // is added only when known, and the three timestamps are never sent.
  j["id"] = wire::uuidUtf8(visit.id);
  if (userId)
    j["user_id"] = wire::uuidUtf8(*userId);
  // update() merges the encoded fields into the object, and visitDateText is handed to the encoder
  // for its date texts.
  j.update(wire::encodeExcept(row, {"id", "created_at", "updated_at", "deleted_at"}, visitDateText));
  return j;
}

wire::Json AtendimentoExternoRepository::Update::toJson() const {
  // The id is left out because update() matches the row by it in the filter. localizacao is left
  // out, so the position stored at creation stays.
  return wire::encodeExcept(visit, {"id", "localizacao", "created_at", "updated_at", "deleted_at"}, visitDateText);
}

AtendimentoExternoRepository::AtendimentoExternoRepository(BackendClient &client, QString table)
    : m_client(&client), m_table(std::move(table)) {}

repo::PageOrder AtendimentoExternoRepository::listOrder() {
  return repo::PageOrder{QStringLiteral("data_visita"), false, false};
}

QCoro::Task<QList<AtendimentoExterno>> AtendimentoExternoRepository::list(CancellationToken cancellation) const {
  RestQuery query = m_client->from(m_table);
  // Only rows with no deleted_at are read, as in every read of this file.
  query.select(kColumns).isNull(QStringLiteral("deleted_at"));
  QList<AtendimentoExterno> rows =
      co_await repo::readAll<AtendimentoExterno>(std::move(query), listOrder(), std::move(cancellation));
  co_return rows;
}

QCoro::Task<QList<AtendimentoResponsavel>>
AtendimentoExternoRepository::listResponsaveis(CancellationToken cancellation) const {
  RestQuery query = m_client->from(m_table);
  query.select(wire::columnList<AtendimentoResponsavel>(u",")).isNull(QStringLiteral("deleted_at"));
  QList<AtendimentoResponsavel> rows =
      co_await repo::readAll<AtendimentoResponsavel>(std::move(query), listOrder(), std::move(cancellation));
  co_return rows;
}

QCoro::Task<QList<AtendimentoResponsavel>>
AtendimentoExternoRepository::listResponsaveisExcept(QList<QUuid> responsaveis, CancellationToken cancellation) const {
  RestQuery query = m_client->from(m_table);
  query.select(wire::columnList<AtendimentoResponsavel>(u",")).isNull(QStringLiteral("deleted_at"));
  // With no ids to exclude, the filter is left off and every unarchived visit comes back, so an
  // empty not-in list is never sent.
  if (!responsaveis.isEmpty()) {
    QStringList ids;
    ids.reserve(responsaveis.size());
    for (const QUuid &id : responsaveis)
      ids.push_back(wire::uuidText(id));
    query.notIn(QStringLiteral("responsavel_id"), ids);
  }
  QList<AtendimentoResponsavel> rows =
      co_await repo::readAll<AtendimentoResponsavel>(std::move(query), listOrder(), std::move(cancellation));
  co_return rows;
}

QCoro::Task<qint64> AtendimentoExternoRepository::countUnarchived(std::optional<QUuid> responsavelId,
                                                                  CancellationToken cancellation) const {
  RestQuery query = m_client->from(m_table);
  query.select(QStringLiteral("id")).isNull(QStringLiteral("deleted_at"));
  if (responsavelId)
    query.eq(QStringLiteral("responsavel_id"), wire::uuidText(*responsavelId));
  // limit(0) asks for no rows, and countExact makes the server report the total, which
  // contentRangeTotal reads below.
  query.limit(0).countExact().cancelWith(std::move(cancellation));
  // Stays empty when the 416 reply is caught, and the check after the try turns that into a count
  // of 0.
  std::optional<HttpResponse> response;
  try {
    HttpResponse reply = co_await query.executeResponse();
    response = std::move(reply);
  } catch (const BackendError &e) {
    // Some server versions refuse an empty range over no rows as "not
    // satisfiable" instead of answering */0.
    if (e.status() != 416)
      throw;
  }
  if (!response)
    co_return 0;
  const std::optional<qsizetype> total = repo::contentRangeTotal(*response);
  // A reply without a readable total is a decoding failure rather than a silent 0.
  if (!total)
    throw DecodingError(QStringLiteral("Não foi possível ler os dados: o servidor não informou a contagem."));
  co_return static_cast<qint64>(*total);
}

const QString AtendimentoExternoRepository::kCountFunction = QStringLiteral("contar_atendimentos_por_responsavel");

QCoro::Task<QList<AtendimentosPorResponsavel>>
AtendimentoExternoRepository::countUnarchivedByResponsavel(CancellationToken cancellation) const {
  // Called by GET: the function only reads, and a failed call is a failed
  // read. A team larger than the row cap gets its rows in pages, like any
  // list: the responsible id orders them and, being unique here, is also the
  // key.
  repo::PageOrder order;
  // Only column and key are set, and the other order fields keep their defaults.
  order.column = QStringLiteral("responsavel_id");
  order.key = QStringLiteral("responsavel_id");
  QList<AtendimentosPorResponsavel> rows =
      co_await repo::readAll<AtendimentosPorResponsavel>(m_client->rpc(kCountFunction), order, std::move(cancellation));
  co_return rows;
}

bool AtendimentoExternoRepository::isMissingFunction(const std::exception_ptr &failure) {
  try {
    // Rethrowing is how the stored exception's type is inspected, and the first matching catch
    // gives the answer.
    std::rethrow_exception(failure);
  } catch (const BackendError &e) {
    // PGRST202: not in the service's schema cache; 42883: the database has
    // no such function (the cache was older than a drop).
    return e.status() == 404 && (e.code() == QLatin1String("PGRST202") || e.code() == QLatin1String("42883"));
  } catch (...) {
    // Any exception that is not a BackendError counts as a failed call, not a missing function.
    return false;
  }
}

QCoro::Task<VisitPage> AtendimentoExternoRepository::listPage(std::optional<VisitPageCursor> after,
                                                              CancellationToken cancellation) const {
  RestQuery query = m_client->from(m_table);
  query.select(kColumns).isNull(QStringLiteral("deleted_at"));
  VisitPage page = co_await repo::readPage<AtendimentoExterno>(std::move(query), listOrder(), std::move(after),
                                                               std::move(cancellation));
  co_return page;
}

QCoro::Task<repo::RawPage> AtendimentoExternoRepository::listRawPage(std::optional<VisitPageCursor> after,
                                                                     CancellationToken cancellation,
                                                                     std::optional<VisitPageCursor> upTo) const {
  RestQuery query = m_client->from(m_table);
  query.select(kColumns).isNull(QStringLiteral("deleted_at"));
  repo::RawPage page = co_await repo::readRawPage(std::move(query), listOrder(), std::move(after),
                                                  std::move(cancellation), std::move(upTo));
  co_return page;
}

QCoro::Task<std::optional<VisitPageCursor>>
AtendimentoExternoRepository::listCursorAt(qsizetype position, qsizetype pageSize,
                                           CancellationToken cancellation) const {
  const repo::PageOrder order = listOrder();
  RestQuery query = m_client->from(m_table);
  // Selects only the order column and key, the values the order is defined by, instead of the full
  // kColumns.
  query.select(order.column + QLatin1Char(',') + order.key).isNull(QStringLiteral("deleted_at"));
  std::optional<VisitPageCursor> cursor =
      co_await repo::readRowAt(std::move(query), order, position, pageSize, std::move(cancellation));
  co_return cursor;
}

QList<AtendimentoExterno> AtendimentoExternoRepository::decodeRows(const QByteArray &body) {
  return wire::decodeList<AtendimentoExterno>(body);
}

QCoro::Task<AtendimentoExterno> AtendimentoExternoRepository::fetch(QUuid id) const {
  RestQuery query = m_client->from(m_table);
  // single() asks for exactly one row, so an unknown or archived id ends in a failure rather than
  // an empty result.
  query.select(kColumns).eq(QStringLiteral("id"), wire::uuidText(id)).isNull(QStringLiteral("deleted_at")).single();
  AtendimentoExterno visit = co_await query.executeDecoding<AtendimentoExterno>();
  co_return visit;
}

QCoro::Task<void> AtendimentoExternoRepository::create(AtendimentoExterno visit, std::optional<QUuid> userId,
                                                       std::optional<QString> startLocation,
                                                       std::optional<QString> endLocation) const {
  // The positions become the Insert's localizacao and geofinalizado, which toJson() copies into
  // the visit before encoding.
  const Insert payload{std::move(visit), userId, std::move(startLocation), std::move(endLocation)};
  RestQuery query = m_client->from(m_table);
  query.insert(payload);
  co_await query.execute();
}

QCoro::Task<void> AtendimentoExternoRepository::update(AtendimentoExterno visit) const {
  // The id is read before visit is moved into the payload, since afterwards the visit would be a
  // moved-from object.
  const QString id = wire::uuidText(visit.id);
  const Update payload{std::move(visit)};
  RestQuery query = m_client->from(m_table);
  query.update(payload).eq(QStringLiteral("id"), id);
  co_await query.execute();
}

QCoro::Task<void> AtendimentoExternoRepository::archive(QUuid id) const {
  // Not a coroutine: it hands back the archive helper's task as it is.
  return repo::archiveRow(m_client, m_table, id);
}

} // namespace varnel
