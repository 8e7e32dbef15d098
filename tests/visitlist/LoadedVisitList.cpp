#include "LoadedVisitList.h"

#include "model/WireCoding.h"
#include "support/Wait.h"
#include "visitlist/AtendimentoExternoListViewModel.h"

#include <QHash>
#include <QUrl>

namespace varnel::test {

namespace {

// The table a REST request reads: the last path segment before the query.
QByteArray tableOf(const QByteArray &url) {
  // With no '?', indexOf gives -1 and left(-1) keeps the whole URL, so "/rest/v1/cliente?select=*"
  // and "/rest/v1/cliente" both give "cliente".
  const QByteArray path = url.left(url.indexOf('?'));
  return path.mid(path.lastIndexOf('/') + 1);
}

// The ids of an "id=in.(…)" filter.
QStringList idsOf(const QByteArray &url) {
  const QString decoded = QUrl::fromPercentEncoding(url);
  const qsizetype start = decoded.indexOf(QStringLiteral("id=in.("));
  if (start < 0)
    return {};
  // 7 is the length of "id=in.(", so from points at the first id: "id=in.(a,b)" gives {"a", "b"}.
  const qsizetype from = start + 7;
  return decoded.mid(from, decoded.indexOf(u')', from) - from).split(u',', Qt::SkipEmptyParts);
}

template <class R> QByteArray rowsOf(const QList<R> &rows) {
  wire::Json list = wire::Json::array();
  for (const R &row : rows)
    list.push_back(wire::encodeObject(row));
  return QByteArray::fromStdString(list.dump());
}

} // namespace

ReplyHandler visitListReplies(const QList<AtendimentoExterno> &itens, const QList<Cliente> &clientes,
                              const QList<ResponsavelPeloAtendimento> &responsaveis) {
  // Encoded once: a reply is only bytes.
  auto visits = std::make_shared<const QByteArray>(rowsOf(itens));
  auto people = std::make_shared<const QByteArray>(rowsOf(responsaveis));
  // A repeated customer id keeps the last one inserted.
  auto byId = std::make_shared<QHash<QUuid, Cliente>>();
  for (const Cliente &cliente : clientes)
    byId->insert(cliente.id, cliente);
  const qsizetype count = itens.size();
  return [visits, people, byId, count](const HttpRequest &request) -> HttpResponse {
    // Every list fits in one page: a cursor past it gets nothing.
    if (request.url.contains("and="))
      return {200, {}, "[]"};
    const QByteArray table = tableOf(request.url);
    if (table == "atendimento_externo") {
      HttpHeaders headers;
      headers.set("Content-Range", count == 0 ? QByteArray("*/0")
                                              : "0-" + QByteArray::number(count - 1) + '/' + QByteArray::number(count));
      return {200, headers, *visits};
    }
    if (table == "cliente") {
      QList<Cliente> asked;
      for (const QString &id : idsOf(request.url)) {
        // Ids with no matching customer are skipped, and the found rows keep the filter's order.
        const auto found = byId->constFind(QUuid::fromString(id));
        if (found != byId->cend())
          asked.push_back(*found);
      }
      return {200, {}, rowsOf(asked)};
    }
    if (table == "responsavel_pelo_atendimento")
      return {200, {}, *people};
    return {200, {}, "[]"};
  };
}

QCoro::Task<HttpResponse> ReplyingTransport::send(HttpRequest request) { co_return m_handler(request); }

bool loadAndWait(AtendimentoExternoListViewModel &model) {
  model.load();
  // False both when waitUntil gives up and when the load ended with an error message set.
  return waitUntil([&model] { return !model.isLoading(); }) && !model.errorMessage();
}

} // namespace varnel::test
