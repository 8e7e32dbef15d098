/*
 * Drives the catalog and client repositories through a scripted backend and checks the exact HTTP
 * requests they produce: method, path, decoded query items, headers and JSON body. The fixture's
 * transport records every request in order, so `last()` is the most recent call and `requests()`
 * indexes them from the first. A reply is scripted before the call that consumes it, and calls
 * without a scripted reply are checked only for what they send. Identifiers go out upper-cased, as
 * the expected filters and bodies show.
 */
#include "TestBackend.h"

#include "repositories/CatalogRepository.h"
#include "repositories/ClienteRepository.h"

#include <QRegularExpression>

using namespace varnel;
using namespace varnel::test;

namespace {

// Fixed identifier for the write and fetch cases; requests carry it upper-cased, e.g.
// "6F1C2D3E-4B5A-...".
const QUuid kId = QUuid::fromString(QStringLiteral("6f1c2d3e-4b5a-4c6d-8e9f-0a1b2c3d4e5f"));
// Archive bodies hold only deleted_at, with the current UTC time to whole seconds and a trailing
// Z, so they are matched by pattern rather than compared.
const QRegularExpression kArchiveBody(QStringLiteral(R"(^\{"deleted_at":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ"\}$)"));

// Empty subclass that gives these tests their own fixture name over the scripted client and
// transport.
class RepositoryTest : public ScriptedBackend {};

// Returns the still-encoded query text after the first '?'; with no '?', indexOf gives -1 and the
// whole URL comes back.
QByteArray queryOf(const HttpRequest &r) { return r.url.mid(r.url.indexOf('?') + 1); }

} // namespace

// The search is trimmed before use, so whitespace alone behaves like no search and omits the or
// item, while " vac " becomes %vac% inside one double-quoted ilike pattern.
TEST_F(RepositoryTest, CatalogListsUnarchivedByDescriptionAndQuotesTheSearch) {
  ClassificacaoRepository classificacoes(client);
  ObjetivoRepository objetivos(client);
  struct Case {
    std::optional<QString> search;
    const char *orItem; // decoded value of "or", or nullptr when absent
  };
  // The quoting cases keep commas, parentheses and filter keywords inside the quoted pattern, and
  // the last shows quotes and backslashes escaped in the decoded value.
  const Case cases[] = {
      {std::nullopt, nullptr},
      {QStringLiteral(" \t\n "), nullptr},
      {QStringLiteral(" vac "), R"((descricao.ilike."%vac%"))"},
      // Filter syntax in the text is matched literally, never parsed.
      {QStringLiteral("a,descricao.eq.x)"), R"((descricao.ilike."%a,descricao.eq.x)%"))"},
      {QStringLiteral(R"(say "hi" \o/)"), R"((descricao.ilike."%say \"hi\" \\\\o/%"))"},
  };
  for (const Case &c : cases) {
    await(classificacoes.list(c.search));
    // Every list drops archived rows and orders by description then id, so these items are the
    // same for each case.
    QList<QPair<QString, QString>> expected = {{"select", "*"}, {"deleted_at", "is.NULL"}};
    if (c.orItem)
      expected.push_back({"or", QString::fromUtf8(c.orItem)});
    expected.push_back({"order", "descricao.asc.nullslast,id.asc.nullslast"});
    // The streamed text names the failing case's search, or "none".
    EXPECT_EQ(queryItems(transport->last()), expected) << (c.search ? c.search->toStdString() : "none");
    EXPECT_EQ(pathOf(transport->last()), "https://abcdefgh.supabase.co/rest/v1/classificacao");
  }
  // The first request, made with no search, checks the raw wire form: '*' goes out as %2A and the
  // comma in order as %2C, which queryItems hides by decoding.
  EXPECT_EQ(queryOf(transport->requests()[0]),
            "select=%2A&deleted_at=is.NULL&order=descricao.asc.nullslast%2Cid.asc.nullslast");

  // Scripted before the call it answers; the objective list decodes it into one row.
  transport->reply(200, R"([{"id":"6f1c2d3e-4b5a-4c6d-8e9f-0a1b2c3d4e5f","descricao":"Venda"}])");
  const QList<Objetivo> rows = await(objetivos.list());
  EXPECT_EQ(pathOf(transport->last()), "https://abcdefgh.supabase.co/rest/v1/objetivo");
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].descricao, QStringLiteral("Venda"));
}

// Create posts only id and descricao, leaving out both timestamps even though they are set, keeps
// descricao untrimmed and sends no Prefer header; update and archive patch through an id filter in
// the query.
TEST_F(RepositoryTest, CatalogWritesSendExactlyTheirPayloads) {
  ClassificacaoRepository repo(client);
  Classificacao item;
  item.id = kId;
  item.descricao = QStringLiteral(" Vacinação ");
  item.createdAt = QDateTime::currentDateTimeUtc();
  item.deletedAt = QDateTime::currentDateTimeUtc();

  await(repo.create(item));
  EXPECT_EQ(transport->last().method, "POST");
  EXPECT_EQ(transport->last().body, R"({"id":"6F1C2D3E-4B5A-4C6D-8E9F-0A1B2C3D4E5F","descricao":" Vacinação "})");
  EXPECT_FALSE(transport->last().headers.contains("Prefer"));

  await(repo.update(item));
  EXPECT_EQ(transport->last().method, "PATCH");
  EXPECT_EQ(queryOf(transport->last()), "id=eq.6F1C2D3E-4B5A-4C6D-8E9F-0A1B2C3D4E5F");
  // The update body lacks the id, which travels only in the id=eq. filter.
  EXPECT_EQ(transport->last().body, R"({"descricao":" Vacinação "})");

  await(repo.archive(kId));
  EXPECT_EQ(transport->last().method, "PATCH");
  EXPECT_EQ(queryOf(transport->last()), "id=eq.6F1C2D3E-4B5A-4C6D-8E9F-0A1B2C3D4E5F");
  EXPECT_TRUE(kArchiveBody.match(QString::fromUtf8(*transport->last().body)).hasMatch())
      << transport->last().body->constData();
}

// Client lists name each column instead of *, and one or group matches the trimmed text against
// both nome_razao and nome_fantasia.
TEST_F(RepositoryTest, ClientListSelectsAllColumnsAndSearchesBothNames) {
  ClienteRepository repo(client);
  await(repo.list(QStringLiteral(" Ana ")));
  const QList<QPair<QString, QString>> expected = {
      {"select", "id,nome_razao,nome_fantasia,cpf,cnpj,endereco,bairro,cep,cidade,uf,telefone,whatsapp,email,"
                 "codigo_externo,created_at,updated_at,deleted_at"},
      {"deleted_at", "is.NULL"},
      {"or", R"((nome_razao.ilike."%Ana%",nome_fantasia.ilike."%Ana%"))"},
      {"order", "nome_razao.asc.nullslast,id.asc.nullslast"}};
  EXPECT_EQ(queryItems(transport->last()), expected);

  await(repo.list(QStringLiteral("   ")));
  // A blank search drops only the or item, leaving select, deleted_at and order.
  EXPECT_EQ(queryItems(transport->last()).size(), 3);
}

// cpf and cnpj are reduced to their digits; a cpf left empty by that, or never set, is left out of
// the body, while cep and telefone go out exactly as given, spaces and punctuation included.
// Example: "123.456.789-09" becomes "12345678909".
TEST_F(RepositoryTest, ClientDocumentsGoOutAsDigitsAndTheRestUnchanged) {
  ClienteRepository repo(client);
  struct Case {
    std::optional<QString> cpf;
    std::optional<std::string> sent;
  };
  const Case cases[] = {
      {QStringLiteral("123.456.789-09"), "12345678909"},
      {QStringLiteral(".-/ "), std::nullopt},
      {QStringLiteral(""), std::nullopt},
      {std::nullopt, std::nullopt},
      // Every character Unicode counts as a number, not only ASCII digits.
      {QStringLiteral("١٢٣-4"), "١٢٣4"},
  };
  for (const Case &c : cases) {
    Cliente cliente;
    cliente.id = kId;
    cliente.nomeRazao = QStringLiteral("Fazenda Boa Vista");
    cliente.cpf = c.cpf;
    cliente.cnpj = QStringLiteral("12.345.678/0001-95");
    cliente.cep = QStringLiteral("01001-000");
    cliente.telefone = QStringLiteral(" (11) 9999-0000 ");
    await(repo.create(cliente));
    const auto body = bodyOf(transport->last());
    if (c.sent)
      EXPECT_EQ(body["cpf"], *c.sent);
    else
      EXPECT_FALSE(body.contains("cpf")) << body.dump();
    EXPECT_EQ(body["cnpj"], "12345678000195");
    EXPECT_EQ(body["cep"], "01001-000");
    EXPECT_EQ(body["telefone"], " (11) 9999-0000 ");
  }
  // Key order of the last body: id first, then only the fields that were set; unset fields such as
  // nome_fantasia and endereco never appear.
  EXPECT_EQ(keysOf(bodyOf(transport->last())),
            (std::vector<std::string>{"id", "nome_razao", "cpf", "cnpj", "cep", "telefone"}));
}

// Update sends only the fields that are set, with the id kept out of the body, and archive uses
// the same id filter with a deleted_at-only body.
TEST_F(RepositoryTest, ClientUpdateHasNoIdAndLeavesAbsentFieldsOut) {
  ClienteRepository repo(client);
  Cliente cliente;
  cliente.id = kId;
  cliente.nomeRazao = QStringLiteral("Ana");
  cliente.nomeFantasia = QStringLiteral("Sítio");
  await(repo.update(cliente));
  EXPECT_EQ(transport->last().method, "PATCH");
  EXPECT_EQ(queryOf(transport->last()), "id=eq.6F1C2D3E-4B5A-4C6D-8E9F-0A1B2C3D4E5F");
  EXPECT_EQ(transport->last().body, R"({"nome_razao":"Ana","nome_fantasia":"Sítio"})");

  await(repo.archive(kId));
  EXPECT_TRUE(kArchiveBody.match(QString::fromUtf8(*transport->last().body)).hasMatch());
}

// An empty id list returns an empty result without touching the transport; three copies of one id
// shrink to a single entry in the in.(...) filter, and the fetch selects a short column list.
TEST_F(RepositoryTest, FetchByIdsDeduplicatesAndSkipsTheRequestWhenEmpty) {
  ClienteRepository repo(client);
  EXPECT_TRUE(await(repo.fetchByIds({})).isEmpty());
  EXPECT_TRUE(transport->requests().isEmpty());

  await(repo.fetchByIds({kId, kId, kId}));
  ASSERT_EQ(transport->requests().size(), 1);
  const QList<QPair<QString, QString>> expected = {{"select", "id,nome_razao,nome_fantasia,cpf,cnpj,deleted_at"},
                                                   {"id", "in.(6F1C2D3E-4B5A-4C6D-8E9F-0A1B2C3D4E5F)"},
                                                   {"deleted_at", "is.NULL"}};
  EXPECT_EQ(queryItems(transport->last()), expected);
}

// 450 fresh ids plus repeats of the first 50 make 500 inputs; deduplication leaves 450, sent in
// five requests whose URLs each stay under 6000 characters.
TEST_F(RepositoryTest, FetchByIdsSplitsLongListsAndJoinsTheRows) {
  ClienteRepository repo(client);
  QList<QUuid> ids;
  for (int i = 0; i < 450; ++i)
    ids.push_back(QUuid::createUuid());
  ids.append(ids.mid(0, 50)); // repeats do not make more requests
  transport->setHandler([](const HttpRequest &request) {
    // Answers one row per requested identifier.
    const QString in = queryItems(request)[1].second;
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (const QString &id : in.mid(4, in.size() - 5).split(QLatin1Char(',')))
      rows.push_back({{"id", id.toStdString()}, {"nome_razao", "C"}});
    return HttpResponse{200, {}, QByteArray::fromStdString(rows.dump())};
  });

  const QList<Cliente> rows = await(repo.fetchByIds(ids));
  ASSERT_EQ(transport->requests().size(), 5);
  QSet<QUuid> asked;
  for (const HttpRequest &r : transport->requests()) {
    EXPECT_LT(r.url.size(), 6000);
    const auto items = queryItems(r);
    EXPECT_EQ(items[0].first, QStringLiteral("select"));
    EXPECT_EQ(items[2], (QPair<QString, QString>{"deleted_at", "is.NULL"}));
    for (const QString &id : items[1].second.mid(4).chopped(1).split(QLatin1Char(',')))
      asked.insert(QUuid::fromString(id));
  }
  // asked is a set, so 450 means every distinct id was requested; 450 rows from a handler that
  // echoes one row per requested id means no id was sent twice across requests.
  EXPECT_EQ(asked.size(), 450);
  EXPECT_EQ(rows.size(), 450);
  for (const QUuid &id : ids)
    EXPECT_TRUE(asked.contains(id));
}
