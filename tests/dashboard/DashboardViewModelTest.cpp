// The dashboard's load against the scripted transport: the count function
// and the responsibles asked for at once; on a project without the function,
// the responsibles and the total asked for at once, then one exact count per
// responsible with a bound on requests in flight, the visits the counts leave
// out read to learn whose they are, and a failure of any request abandoning
// the others.

#include "dashboard/DashboardViewModel.h"

#include "support/Wait.h"
#include "unit/repositories/TestBackend.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMap>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace varnel;
using namespace varnel::test;

namespace {

const QString kAna = QStringLiteral("00000000-0000-4000-8000-000000000001");
const QString kBruno = QStringLiteral("00000000-0000-4000-8000-000000000002");
const QString kGhost = QStringLiteral("00000000-0000-4000-8000-000000000099");
const QString kBase = QStringLiteral("https://abcdefgh.supabase.co/rest/v1/");

QString person(int n) { return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')); }

QByteArray visitRows(const QStringList &responsaveis) {
  nlohmann::json rows = nlohmann::json::array();
  for (const auto &id : responsaveis)
    rows.push_back({{"id", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()},
                    {"cliente_id", "20000000-0000-4000-8000-000000000001"},
                    {"responsavel_id", id.toStdString()},
                    {"data_visita", "2025-03-07T14:05:09.250Z"}});
  return QByteArray::fromStdString(rows.dump());
}

QByteArray responsibleRows(const QList<std::pair<QString, QString>> &people) {
  nlohmann::json rows = nlohmann::json::array();
  for (const auto &[id, nome] : people)
    rows.push_back({{"id", id.toStdString()}, {"nome", nome.toStdString()}});
  return QByteArray::fromStdString(rows.dump());
}

QByteArray anaAndBruno() { return responsibleRows({{kAna, QStringLiteral("Ana")}, {kBruno, QStringLiteral("bruno")}}); }

QString queryValue(const HttpRequest &request, const QString &key) {
  for (const auto &[k, v] : queryItems(request))
    if (k == key)
      return v;
  return {};
}

const QByteArray kNoCountFunction =
    R"({"code":"PGRST202","details":"Searched for the function public.contar_atendimentos_por_responsavel without )"
    R"(parameters or with a single unnamed json/jsonb parameter, but no matches were found in the schema cache.",)"
    R"("hint":null,"message":"Could not find the function public.contar_atendimentos_por_responsavel without )"
    R"(parameters in the schema cache"})";

// A back-end holding some visits: answers the responsibles, the count
// function (or that it has none), the counts (the total and per responsible,
// by the filter asked) and the visit rows of the responsibles a request does
// not leave out.
struct FakeTables {
  QByteArray responsaveis;
  QStringList visits; // the responsavel_id of each unarchived visit
  bool hasCountFunction = false;

  HttpResponse operator()(const HttpRequest &request) const {
    if (pathOf(request).endsWith("/responsavel_pelo_atendimento"))
      return {200, {}, responsaveis};
    if (pathOf(request).endsWith("/rpc/contar_atendimentos_por_responsavel")) {
      if (!hasCountFunction)
        return {404, {}, kNoCountFunction};
      QMap<QString, qint64> counts;
      for (const auto &v : visits)
        ++counts[v];
      nlohmann::json rows = nlohmann::json::array();
      for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        rows.push_back({{"responsavel_id", it.key().toStdString()}, {"quantidade", it.value()}});
      return {200, {}, QByteArray::fromStdString(rows.dump())};
    }
    const QString eq = queryValue(request, QStringLiteral("responsavel_id"));
    if (queryValue(request, QStringLiteral("limit")) == QLatin1String("0")) {
      qint64 n = 0;
      for (const auto &v : visits)
        n += eq.isEmpty() || eq == QStringLiteral("eq.") + v.toUpper() ? 1 : 0;
      HttpHeaders headers;
      headers.set("Content-Range", "*/" + QByteArray::number(n));
      return {n > 0 ? 206 : 200, headers, "[]"};
    }
    QStringList rows;
    for (const auto &v : visits)
      if (!eq.contains(v.toUpper()))
        rows.push_back(v);
    return {200, {}, visitRows(rows)};
  }
};

class DashboardLoad : public ScriptedBackend {
protected:
  DashboardViewModel model{client};
  // What the screen looked like each time it changed.
  struct Seen {
    bool loading;
    std::optional<QString> error;
    qint64 total;
    int held;
  };
  std::vector<Seen> seen;

  void SetUp() override {
    ScriptedBackend::SetUp();
    // These cases count as on a project without the count function: the
    // first load learns that, and the screen does not ask for it again.
    transport->setHandler(FakeTables{anaAndBruno(), {}});
    model.load();
    ASSERT_TRUE(waitForLoad());
    ASSERT_FALSE(model.usesCountFunction());
    transport->setHandler({});
    transport->clear();
    QObject::connect(&model, &DashboardViewModel::changed, [this] {
      seen.push_back({model.isLoading(), model.errorMessage(), model.total(), transport->held()});
    });
  }

  // Runs the event loop until the load has ended (a generous limit).
  bool waitForLoad() {
    return waitUntil([this] { return !model.isLoading(); });
  }

  // A first load that succeeds: Ana 2, bruno 1.
  void loadOnce() {
    transport->setHandler(FakeTables{anaAndBruno(), {kAna, kBruno, kAna}});
    model.load();
    ASSERT_TRUE(waitForLoad());
    ASSERT_EQ(model.total(), 3);
    transport->setHandler({});
    transport->clear();
    seen.clear();
  }

  QList<QList<QPair<QString, QString>>> queries() const {
    QList<QList<QPair<QString, QString>>> all;
    for (const auto &request : transport->requests())
      all.push_back(queryItems(request));
    return all;
  }
};

QList<QPair<QString, QString>> countQuery(const QString &responsavel = {}) {
  QList<QPair<QString, QString>> items = {{"select", "id"}, {"deleted_at", "is.NULL"}};
  if (!responsavel.isEmpty())
    items.push_back({"responsavel_id", "eq." + responsavel.toUpper()});
  items.push_back({"limit", "0"});
  return items;
}

TEST_F(DashboardLoad, AsksForTheTotalAndEachResponsiblesCountWithoutReadingVisits) {
  transport->setHandler(FakeTables{anaAndBruno(), {kBruno, kAna, kBruno, kAna, kAna}});
  model.load();
  ASSERT_TRUE(waitForLoad());

  const QList<DashboardAtendimentoResponsavelStat> expected{{QUuid(kAna), QStringLiteral("Ana"), 3},
                                                            {QUuid(kBruno), QStringLiteral("bruno"), 2}};
  EXPECT_EQ(model.stats(), expected);
  EXPECT_EQ(model.total(), 5);
  EXPECT_EQ(model.maximum(), 3);
  EXPECT_FALSE(model.errorMessage());

  // The total and the responsibles first, both before either answers; then
  // one count per responsible; no visit row is read.
  const auto &requests = transport->requests();
  ASSERT_EQ(requests.size(), 4);
  EXPECT_EQ(pathOf(requests[0]), (kBase + "atendimento_externo").toUtf8());
  EXPECT_EQ(pathOf(requests[1]), (kBase + "responsavel_pelo_atendimento").toUtf8());
  const QList<QList<QPair<QString, QString>>> expectedCounts = {countQuery(), countQuery(kAna), countQuery(kBruno)};
  EXPECT_EQ((QList<QList<QPair<QString, QString>>>{queries()[0], queries()[2], queries()[3]}), expectedCounts);
  for (const int i : {0, 2, 3}) {
    EXPECT_EQ(pathOf(requests[i]), (kBase + "atendimento_externo").toUtf8());
    EXPECT_EQ(requests[i].method, "GET");
    EXPECT_EQ(requests[i].headers.value("Prefer"), "count=exact");
  }
}

TEST_F(DashboardLoad, VisitsOfUnlistedResponsiblesAreReadAndGetARowEach) {
  const QString other = QStringLiteral("00000000-0000-4000-8000-000000000098");
  transport->setHandler(FakeTables{anaAndBruno(), {kAna, kGhost, kBruno, kGhost, kAna, other, kAna}});
  model.load();
  ASSERT_TRUE(waitForLoad());
  ASSERT_FALSE(model.errorMessage()) << model.errorMessage()->toStdString();
  const QString unknown = QStringLiteral("Responsável não identificado");
  const QList<DashboardAtendimentoResponsavelStat> expected{{QUuid(kAna), QStringLiteral("Ana"), 3},
                                                            {QUuid(kGhost), unknown, 2},
                                                            {QUuid(kBruno), QStringLiteral("bruno"), 1},
                                                            {QUuid(other), unknown, 1}};
  EXPECT_EQ(model.stats(), expected);
  // The read names the responsibles whose visits are counted already.
  const QString notIn = queryValue(transport->last(), QStringLiteral("responsavel_id"));
  EXPECT_EQ(notIn, "not.in.(" + kAna.toUpper() + "," + kBruno.toUpper() + ")");
  EXPECT_EQ(transport->requests().size(), 5);
}

TEST_F(DashboardLoad, ALargeTeamIsCountedFromTheVisitsResponsibleColumn) {
  QList<std::pair<QString, QString>> people;
  for (int i = 1; i <= DashboardViewModel::kMaxCountedResponsaveis + 1; ++i)
    people.push_back({person(i), QStringLiteral("Pessoa %1").arg(i, 3, 10, QLatin1Char('0'))});
  transport->setHandler(FakeTables{responsibleRows(people), {person(7), person(3), person(7)}});
  model.load();
  ASSERT_TRUE(waitForLoad());
  const QList<DashboardAtendimentoResponsavelStat> expected{{QUuid(person(7)), QStringLiteral("Pessoa 007"), 2},
                                                            {QUuid(person(3)), QStringLiteral("Pessoa 003"), 1}};
  EXPECT_EQ(model.stats(), expected);
  // The total, the responsibles, and the column read: no count per person.
  ASSERT_EQ(transport->requests().size(), 3);
  EXPECT_EQ(queryValue(transport->last(), QStringLiteral("select")), "id,responsavel_id,data_visita");
  EXPECT_EQ(queryValue(transport->last(), QStringLiteral("responsavel_id")), QString());
}

TEST_F(DashboardLoad, NoMoreThanTheBoundOfCountsAreInFlight) {
  const int people = DashboardViewModel::kCountsInFlight + 4;
  QList<std::pair<QString, QString>> team;
  for (int i = 1; i <= people; ++i)
    team.push_back({person(i), QStringLiteral("P%1").arg(i)});
  transport->hold(); // the total
  transport->reply(200, responsibleRows(team));
  for (int i = 0; i < people; ++i)
    transport->hold();
  model.load();
  QCoreApplication::processEvents();
  // The total and as many counts as the bound allows.
  EXPECT_EQ(transport->held(), 1 + DashboardViewModel::kCountsInFlight);
  int mostHeld = 0;
  while (transport->held() > 0) {
    mostHeld = std::max(mostHeld, transport->held());
    transport->release(200, "[]", transport->held() - 1); // the newest count (the total is the oldest)
    QCoreApplication::processEvents();
  }
  ASSERT_TRUE(waitForLoad());
  EXPECT_EQ(mostHeld, 1 + DashboardViewModel::kCountsInFlight);
  EXPECT_EQ(transport->requests().size(), 2 + people);
  EXPECT_FALSE(model.errorMessage());
  EXPECT_TRUE(model.stats().isEmpty());
}

TEST_F(DashboardLoad, NothingLoadedYetMeansZeroTotalAndMaximumOne) {
  DashboardViewModel fresh(client);
  EXPECT_TRUE(fresh.stats().isEmpty());
  EXPECT_EQ(fresh.total(), 0);
  EXPECT_EQ(fresh.maximum(), 1);
  EXPECT_FALSE(fresh.isLoading());
  EXPECT_TRUE(fresh.usesCountFunction());
}

TEST_F(DashboardLoad, LeavingTheScreenAbandonsTheRequestsUnderWay) {
  auto screen = std::make_unique<DashboardViewModel>(client);
  transport->hold();
  transport->hold();
  screen->load();
  ASSERT_EQ(transport->held(), 2);
  // A request cancelled as the screen model goes may end at once; its
  // failure must not reach the view, which is being destroyed too.
  int changesWhileGoing = 0;
  QObject::connect(screen.get(), &DashboardViewModel::changed, [&] { ++changesWhileGoing; });
  screen.reset();
  QCoreApplication::processEvents();
  EXPECT_EQ(changesWhileGoing, 0);
  EXPECT_EQ(transport->held(), 0);
  EXPECT_EQ(transport->aborted().size(), 2);
}

TEST_F(DashboardLoad, StoppingDropsTheLoadWithoutAnError) {
  transport->hold();
  transport->hold();
  model.load();
  ASSERT_EQ(transport->held(), 2);
  model.stop();
  QCoreApplication::processEvents();
  EXPECT_FALSE(model.isLoading());
  EXPECT_EQ(model.errorMessage(), std::nullopt);
  EXPECT_EQ(transport->held(), 0);
}

struct FailureCase {
  const char *name;
  int failing;         // among the held requests: 0 the total, 1 the responsibles, 2 a count
  bool transportError; // otherwise the back-end answers with its error object
  QString expectedMessage;
};

class DashboardLoadFailure : public DashboardLoad, public ::testing::WithParamInterface<FailureCase> {};

// One request fails while the others are still waiting for their replies:
// they are aborted (never answered), the load waits for them to end, and the
// screen shows the first failure with the former figures kept.
TEST_P(DashboardLoadFailure, AbortsTheOtherRequestsAndKeepsTheFormerStats) {
  const auto &c = GetParam();
  loadOnce();
  const auto before = model.stats();

  transport->hold(); // the total
  if (c.failing == 2)
    transport->reply(200, anaAndBruno());
  else
    transport->hold(); // the responsibles
  transport->hold();   // Ana's count
  transport->hold();   // bruno's count
  model.load();
  QCoreApplication::processEvents();
  ASSERT_EQ(transport->held(), c.failing == 2 ? 3 : 2);
  QList<QByteArray> urls;
  for (const auto &request : transport->requests())
    urls.push_back(request.url);

  const int failing = c.failing == 2 ? 1 : c.failing;
  if (c.transportError)
    transport->releaseWithTransportError(QStringLiteral("Connection refused"), failing);
  else
    transport->release(500, R"({"message":"relation does not exist","code":"42P01"})", failing);
  ASSERT_TRUE(waitForLoad());

  EXPECT_EQ(model.errorMessage(), c.expectedMessage);
  EXPECT_EQ(model.stats(), before);
  EXPECT_EQ(transport->held(), 0);
  QList<QByteArray> expectedAborted;
  if (c.failing == 2)
    expectedAborted = {urls[0], urls[3]};
  else
    expectedAborted = {urls[1 - c.failing]};
  QList<QByteArray> aborted = transport->aborted();
  std::sort(aborted.begin(), aborted.end());
  std::sort(expectedAborted.begin(), expectedAborted.end());
  EXPECT_EQ(aborted, expectedAborted);
  // The error reached the screen only after the aborted requests had ended.
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().held, 0);
  EXPECT_FALSE(seen.back().loading);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DashboardLoadFailure,
    ::testing::Values(FailureCase{"TotalFailsOnTheNetwork", 0, true,
                                  QStringLiteral("Erro ao carregar dashboard: Connection refused")},
                      FailureCase{"TotalRefusedByTheBackEnd", 0, false,
                                  QStringLiteral("Erro ao carregar dashboard: relation does not exist")},
                      FailureCase{"ResponsiblesFailOnTheNetwork", 1, true,
                                  QStringLiteral("Erro ao carregar dashboard: Connection refused")},
                      FailureCase{"ResponsiblesRefusedByTheBackEnd", 1, false,
                                  QStringLiteral("Erro ao carregar dashboard: relation does not exist")},
                      FailureCase{"ACountFailsOnTheNetwork", 2, true,
                                  QStringLiteral("Erro ao carregar dashboard: Connection refused")},
                      FailureCase{"ACountRefusedByTheBackEnd", 2, false,
                                  QStringLiteral("Erro ao carregar dashboard: relation does not exist")}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(DashboardLoad, ASuccessfulLoadAfterAFailureClearsTheMessage) {
  transport->failWith(QStringLiteral("Connection refused"));
  model.load();
  ASSERT_TRUE(waitForLoad());
  ASSERT_TRUE(model.errorMessage());

  transport->setHandler(FakeTables{anaAndBruno(), {kAna}});
  model.load();
  ASSERT_TRUE(waitForLoad());
  EXPECT_FALSE(model.errorMessage());
  EXPECT_EQ(model.total(), 1);
}

// A screen that has not learnt that the project lacks the count function.
class DashboardCountFunctionLoad : public ScriptedBackend {
protected:
  DashboardViewModel model{client};

  bool waitForLoad() {
    return waitUntil([this] { return !model.isLoading(); });
  }
};

TEST_F(DashboardCountFunctionLoad, AsksTheFunctionBesideTheResponsiblesAndNothingElse) {
  const QString other = QStringLiteral("00000000-0000-4000-8000-000000000098");
  transport->hold();
  transport->hold();
  model.load();
  QCoreApplication::processEvents();
  // Both on their way before either answers.
  ASSERT_EQ(transport->held(), 2);
  const FakeTables tables{anaAndBruno(), {kAna, kGhost, kBruno, kGhost, kAna, other, kAna}, true};
  transport->release(200, tables(transport->requests()[0]).body, 0);
  transport->release(200, tables(transport->requests()[1]).body, 0);
  ASSERT_TRUE(waitForLoad());
  ASSERT_FALSE(model.errorMessage()) << model.errorMessage()->toStdString();

  const QString unknown = QStringLiteral("Responsável não identificado");
  const QList<DashboardAtendimentoResponsavelStat> expected{{QUuid(kAna), QStringLiteral("Ana"), 3},
                                                            {QUuid(kGhost), unknown, 2},
                                                            {QUuid(kBruno), QStringLiteral("bruno"), 1},
                                                            {QUuid(other), unknown, 1}};
  EXPECT_EQ(model.stats(), expected);
  EXPECT_EQ(model.total(), 7);
  EXPECT_TRUE(model.usesCountFunction());
  const auto &requests = transport->requests();
  ASSERT_EQ(requests.size(), 2);
  EXPECT_EQ(pathOf(requests[0]), (kBase + "rpc/contar_atendimentos_por_responsavel").toUtf8());
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(pathOf(requests[1]), (kBase + "responsavel_pelo_atendimento").toUtf8());
}

// The first load finds no function and counts the other way, with the
// responsibles it has read already; later loads of the screen go straight
// to the counts.
TEST_F(DashboardCountFunctionLoad, AProjectWithoutTheFunctionIsCountedAndNotAskedAgain) {
  transport->setHandler(FakeTables{anaAndBruno(), {kBruno, kAna, kGhost, kAna}});
  model.load();
  ASSERT_TRUE(waitForLoad());
  ASSERT_FALSE(model.errorMessage()) << model.errorMessage()->toStdString();
  const QList<DashboardAtendimentoResponsavelStat> expected{
      {QUuid(kAna), QStringLiteral("Ana"), 2},
      {QUuid(kBruno), QStringLiteral("bruno"), 1},
      {QUuid(kGhost), QStringLiteral("Responsável não identificado"), 1}};
  EXPECT_EQ(model.stats(), expected);
  EXPECT_FALSE(model.usesCountFunction());
  QList<QByteArray> paths;
  for (const auto &request : transport->requests())
    paths.push_back(pathOf(request));
  // The function, the responsibles, the total, Ana's and bruno's counts, the
  // visits no count holds.
  ASSERT_EQ(paths.size(), 6);
  EXPECT_EQ(paths.count((kBase + "rpc/contar_atendimentos_por_responsavel").toUtf8()), 1);
  EXPECT_EQ(paths.count((kBase + "responsavel_pelo_atendimento").toUtf8()), 1);

  transport->clear();
  model.load();
  ASSERT_TRUE(waitForLoad());
  EXPECT_EQ(model.stats(), expected);
  for (const auto &request : transport->requests())
    EXPECT_FALSE(pathOf(request).contains("/rpc/")) << request.url.toStdString();
}

struct FunctionFailureCase {
  const char *name;
  int status; // 0: a transport failure
  QByteArray body;
  QString expectedMessage;
};

class DashboardCountFunctionFailure : public DashboardCountFunctionLoad,
                                      public ::testing::WithParamInterface<FunctionFailureCase> {};

// Any failure of the function other than its absence is the load's failure:
// the responsibles' request is abandoned, the message is the usual one, and
// the next load asks the function again.
TEST_P(DashboardCountFunctionFailure, FailsTheLoadAsAnyOtherRequest) {
  const auto &c = GetParam();
  transport->hold(); // the function
  transport->hold(); // the responsibles
  model.load();
  QCoreApplication::processEvents();
  ASSERT_EQ(transport->held(), 2);
  const QByteArray responsibles = transport->requests()[1].url;
  if (c.status == 0)
    transport->releaseWithTransportError(QStringLiteral("Connection refused"), 0);
  else
    transport->release(c.status, c.body, 0);
  ASSERT_TRUE(waitForLoad());
  EXPECT_EQ(model.errorMessage(), c.expectedMessage);
  EXPECT_EQ(transport->aborted(), QList<QByteArray>{responsibles});
  EXPECT_TRUE(model.usesCountFunction());

  transport->clear();
  transport->setHandler(FakeTables{anaAndBruno(), {kAna}, true});
  model.load();
  ASSERT_TRUE(waitForLoad());
  EXPECT_FALSE(model.errorMessage());
  EXPECT_EQ(model.total(), 1);
  EXPECT_EQ(transport->requests().size(), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DashboardCountFunctionFailure,
    ::testing::Values(
        FunctionFailureCase{"Network", 0, {}, QStringLiteral("Erro ao carregar dashboard: Connection refused")},
        FunctionFailureCase{
            "NotAllowed", 403,
            R"({"code":"42501","message":"permission denied for function contar_atendimentos_por_responsavel"})",
            QStringLiteral("Erro ao carregar dashboard: permission denied for function "
                           "contar_atendimentos_por_responsavel")},
        FunctionFailureCase{"NotFoundPageOfAProxy", 404, "Not Found",
                            QStringLiteral("Erro ao carregar dashboard: Status Code: 404 Body: Not Found")}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
