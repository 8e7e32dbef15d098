#pragma once
// The external visits ("atendimento_externo"): list, fetch, create, update
// and archive. It writes its own date texts: visit dates with the device's
// offset and milliseconds, the archive stamp in UTC.

#include "backend/BackendClient.h"
#include "model/AtendimentoExterno.h"
#include "model/AtendimentoResponsavel.h"
#include "model/AtendimentosPorResponsavel.h"
#include "repositories/ListPaging.h"

#include <exception>

#include <QCoroTask>

namespace varnel {

// One page of the visit list, and where the next one starts.
using VisitPageCursor = repo::PageCursor;
using VisitPage = repo::Page<AtendimentoExterno>;

class AtendimentoExternoRepository {
public:
  static const QString kColumns;

  // Absent optional fields are left out, so a write never clears a column.
  struct Insert {
    AtendimentoExterno visit;
    std::optional<QUuid> userId;
    std::optional<QString> localizacao;
    std::optional<QString> geofinalizado;
    wire::Json toJson() const;
  };
  // Never carries id, user_id or localizacao: an update keeps the visit's
  // identity, owner and start position.
  struct Update {
    AtendimentoExterno visit;
    wire::Json toJson() const;
  };

  explicit AtendimentoExternoRepository(BackendClient &client, QString table = QStringLiteral("atendimento_externo"));

  // Unarchived visits, newest visit date first (then by id), complete
  // whatever the server's row cap. Cancelling the token abandons the load.
  QCoro::Task<QList<AtendimentoExterno>> list(CancellationToken cancellation = {}) const;
  // The same list one reply at a time, for showing rows as they arrive:
  // start with no cursor, then pass the page's `next` until the page says
  // it is complete. Pages never repeat or skip a row that exists for the
  // whole load. The first page also carries the server's row count.
  QCoro::Task<VisitPage> listPage(std::optional<VisitPageCursor> after = std::nullopt,
                                  CancellationToken cancellation = {}) const;
  // listPage() in two steps: the reply with where the next page starts, so
  // the next page can be asked for at once, then its rows. With upTo, the
  // pages stop at that visit (itself included), so that a stretch of the
  // list can be read beside the others.
  QCoro::Task<repo::RawPage> listRawPage(std::optional<VisitPageCursor> after = std::nullopt,
                                         CancellationToken cancellation = {},
                                         std::optional<VisitPageCursor> upTo = std::nullopt) const;
  // The visit at a position of the list (0 is the newest), as a cursor that
  // a stretch can start after or end at; nothing past the end.
  QCoro::Task<std::optional<VisitPageCursor>> listCursorAt(qsizetype position, qsizetype pageSize,
                                                           CancellationToken cancellation = {}) const;
  static QList<AtendimentoExterno> decodeRows(const QByteArray &body);
  // The same rows as list(), each with only its id, visit date and
  // responsible: what counting visits per person needs.
  QCoro::Task<QList<AtendimentoResponsavel>> listResponsaveis(CancellationToken cancellation = {}) const;
  // The same narrow rows for the visits whose responsible is none of these
  // (the ones a count per responsible leaves out).
  QCoro::Task<QList<AtendimentoResponsavel>> listResponsaveisExcept(QList<QUuid> responsaveis,
                                                                    CancellationToken cancellation = {}) const;
  // The number of unarchived visits, all of them or those of one responsible:
  // one request for no rows with the server's exact count.
  QCoro::Task<qint64> countUnarchived(std::optional<QUuid> responsavelId = std::nullopt,
                                      CancellationToken cancellation = {}) const;
  // The unarchived visits counted per responsible by the server's function
  // kCountFunction: one row per responsavel_id that has any, complete
  // whatever the server's row cap. A project without that function answers
  // 404 (see isMissingFunction).
  QCoro::Task<QList<AtendimentosPorResponsavel>>
  countUnarchivedByResponsavel(CancellationToken cancellation = {}) const;
  static const QString kCountFunction;
  // Whether a failure says that the project has no such function (it lacks
  // the migration that creates it), rather than that the call failed.
  static bool isMissingFunction(const std::exception_ptr &failure);
  // The order list() and listPage() read in.
  static repo::PageOrder listOrder();
  // Fails when no unarchived visit has this id.
  QCoro::Task<AtendimentoExterno> fetch(QUuid id) const;
  QCoro::Task<void> create(AtendimentoExterno visit, std::optional<QUuid> userId = std::nullopt,
                           std::optional<QString> startLocation = std::nullopt,
                           std::optional<QString> endLocation = std::nullopt) const;
  QCoro::Task<void> update(AtendimentoExterno visit) const;
  QCoro::Task<void> archive(QUuid id) const;

private:
  BackendClient *m_client;
  QString m_table;
};

} // namespace varnel
