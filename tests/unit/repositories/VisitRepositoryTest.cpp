/*
 * Checks the REST requests AtendimentoExternoRepository builds for listing, fetching, creating,
 * updating and archiving visits, and the time-text helpers it uses. The fixture sets TZ to
 * America/Sao_Paulo for each test and restores it afterwards, so local times render with a fixed
 * -03:00 offset. The scripted transport records each request for the query, key-order and value
 * checks.
 */
#include "TestBackend.h"

#include "repositories/AtendimentoExternoRepository.h"
#include "repositories/RepositorySupport.h"

#include <QRegularExpression>

#include <cstdlib>
#include <ctime>

using namespace varnel;
using namespace varnel::test;

namespace {

// The select list, in the order the repository asks for its columns.
const QString kColumns =
    QStringLiteral("id,cliente_id,responsavel_id,data_visita,data_relatorio,datahorafinalizandoatendimento,objetivo_id,"
                   "objetivo_outros,classificacao_id,relatorio,participantes,localizacao,geofinalizado,imagem_1_path,"
                   "imagem_2_path,imagem_3_path,imagem_4_path,imagens_observacoes,created_at,updated_at,deleted_at");

// São Paulo has kept -03:00 all year since 2019.
class VisitRepositoryTest : public ScriptedBackend {
protected:
  void SetUp() override {
    // The base SetUp installs the test clock first.
    ScriptedBackend::SetUp();
    const char *tz = std::getenv("TZ");
    // Remembers the previous TZ, or that it was unset, for TearDown.
    m_oldTz = tz ? std::optional<std::string>(tz) : std::nullopt;
    setenv("TZ", "America/Sao_Paulo", 1);
    // tzset makes the C library reread TZ; without it, local-time conversions would keep the old
    // zone.
    tzset();
  }
  void TearDown() override {
    if (m_oldTz)
      setenv("TZ", m_oldTz->c_str(), 1);
    else
      unsetenv("TZ");
    // Also undoes DateTimeTextUsesZAtOffsetZero's own switch to UTC.
    tzset();
  }

  AtendimentoExternoRepository repo{client};
  std::optional<std::string> m_oldTz;

  static AtendimentoExterno visit() {
    AtendimentoExterno v;
    v.id = QUuid::fromString(QStringLiteral("aaaaaaaa-0000-4000-8000-000000000001"));
    v.clienteId = QUuid::fromString(QStringLiteral("aaaaaaaa-0000-4000-8000-000000000002"));
    v.responsavelId = QUuid::fromString(QStringLiteral("aaaaaaaa-0000-4000-8000-000000000003"));
    // 01:30 UTC on the 8th is still the evening of the 7th in São Paulo.
    v.dataVisita = QDateTime(QDate(2025, 3, 8), QTime(1, 30, 0, 250), Qt::UTC);
    v.relatorio = QStringLiteral("ok");
    v.localizacao = QStringLiteral("POINT(-46.6 -23.5)");
    v.geofinalizado = QStringLiteral("POINT(-46.7 -23.6)");
    v.imagem1Path = QStringLiteral("a/1.jpg");
    return v;
  }
};

} // namespace

TEST_F(VisitRepositoryTest, ListAndFetchAskForUnarchivedRows) {
  // No reply is scripted; only the request is checked.
  await(repo.list());
  // Only unarchived rows, newest visit first, with id as tie-breaker and nulls last in both.
  const QList<QPair<QString, QString>> listItems = {
      {"select", kColumns}, {"deleted_at", "is.NULL"}, {"order", "data_visita.desc.nullslast,id.asc.nullslast"}};
  EXPECT_EQ(queryItems(transport->last()), listItems);
  EXPECT_EQ(pathOf(transport->last()), "https://abcdefgh.supabase.co/rest/v1/atendimento_externo");

  transport->reply(200,
                   R"({"id":"aaaaaaaa-0000-4000-8000-000000000001","cliente_id":"aaaaaaaa-0000-4000-8000-000000000002",
    "responsavel_id":"aaaaaaaa-0000-4000-8000-000000000003","data_visita":"2025-03-07T22:30:00.25-03:00"})");
  // The fetch filters by id and still excludes archived rows.
  const AtendimentoExterno fetched = await(repo.fetch(visit().id));
  const QList<QPair<QString, QString>> fetchItems = {
      {"select", kColumns}, {"id", "eq.AAAAAAAA-0000-4000-8000-000000000001"}, {"deleted_at", "is.NULL"}};
  EXPECT_EQ(queryItems(transport->last()), fetchItems);
  // The single-object Accept header asks the service for one object rather than an array.
  EXPECT_EQ(transport->last().headers.value("Accept"), "application/vnd.pgrst.object+json");
  // The reply's -03:00 text with a .25 fraction parses back to the same instant as 01:30:00.250
  // UTC.
  EXPECT_EQ(fetched.dataVisita, visit().dataVisita);
}

TEST_F(VisitRepositoryTest, CreateSendsLocalTimesAndTheGivenPositions) {
  AtendimentoExterno v = visit();
  v.dataHoraFinalizandoAtendimento = QDateTime(QDate(2025, 7, 1), QTime(12, 0), Qt::UTC);
  // The start position is nullopt and the end position is given. So localizacao is left out and
  // geofinalizado comes from this argument.
  await(repo.create(v, QUuid::fromString(kUserId), std::nullopt, QStringLiteral("POINT(1 2)")));
  const auto body = bodyOf(transport->last());
  EXPECT_EQ(transport->last().method, "POST");
  // Fields the visit leaves empty are absent from the body, not sent as null.
  EXPECT_EQ(keysOf(body), (std::vector<std::string>{"id", "user_id", "cliente_id", "responsavel_id", "data_visita",
                                                    "datahorafinalizandoatendimento", "relatorio", "geofinalizado",
                                                    "imagem_1_path"}));
  EXPECT_EQ(body["id"], "AAAAAAAA-0000-4000-8000-000000000001");
  EXPECT_EQ(body["user_id"], kUserId.toUpper().toStdString());
  // 01:30:00.250 UTC minus three hours is 22:30:00.250 on the 7th, written with milliseconds and
  // the local offset.
  EXPECT_EQ(body["data_visita"], "2025-03-07T22:30:00.250-03:00");
  // 12:00 UTC in July is 09:00 at -03:00.
  EXPECT_EQ(body["datahorafinalizandoatendimento"], "2025-07-01T09:00:00.000-03:00");
  // The positions are the arguments, not the visit's own fields.
  EXPECT_EQ(body["geofinalizado"], "POINT(1 2)");
  EXPECT_FALSE(body.contains("localizacao"));
}

TEST_F(VisitRepositoryTest, UpdateNeverCarriesIdentityOwnerOrStartPosition) {
  AtendimentoExterno v = visit();
  v.imagem2Path.reset();
  v.objetivoId = QUuid::fromString(QStringLiteral("aaaaaaaa-0000-4000-8000-000000000004"));
  // update sends only the fields that may change.
  await(repo.update(v));
  EXPECT_EQ(transport->last().method, "PATCH");
  // The row is addressed by the id filter alone.
  EXPECT_EQ(queryItems(transport->last()),
            (QList<QPair<QString, QString>>{{"id", "eq.AAAAAAAA-0000-4000-8000-000000000001"}}));
  const auto body = bodyOf(transport->last());
  // No id, user_id or localizacao, so identity, owner and start position stay as created.
  // objetivo_id appears because it is now set, and the reset imagem_2_path is absent.
  EXPECT_EQ(keysOf(body), (std::vector<std::string>{"cliente_id", "responsavel_id", "data_visita", "objetivo_id",
                                                    "relatorio", "geofinalizado", "imagem_1_path"}));
  EXPECT_EQ(body["geofinalizado"], "POINT(-46.7 -23.6)");
  EXPECT_EQ(body["data_visita"], "2025-03-07T22:30:00.250-03:00");
}

TEST_F(VisitRepositoryTest, ArchiveStampsUtcWithoutFraction) {
  await(repo.archive(visit().id));
  // The archive body is only deleted_at, in UTC with whole seconds.
  EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\{"deleted_at":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ"\}$)"))
                  .match(QString::fromUtf8(*transport->last().body))
                  .hasMatch())
      << transport->last().body->constData();
  // 23:59:59.999 local is 02:59:59.999 UTC. The fraction is dropped, not rounded, so the stamp is
  // 02:59:59 and not 03:00:00.
  EXPECT_EQ(repo::archiveStamp(QDateTime(QDate(2025, 3, 7), QTime(23, 59, 59, 999), Qt::LocalTime)),
            QStringLiteral("2025-03-08T02:59:59Z"));
}

TEST_F(VisitRepositoryTest, DateTimeTextUsesZAtOffsetZero) {
  // Switches to UTC for this test only; TearDown restores the saved TZ.
  setenv("TZ", "UTC", 1);
  tzset();
  // At zero offset the text ends in Z and keeps milliseconds, with 6 written as .006.
  EXPECT_EQ(repo::localDateTimeText(QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5, 6), Qt::UTC)),
            QStringLiteral("2025-01-02T03:04:05.006Z"));
}
