// The visit list's load against the local back-end with a small row cap, so
// a modest list takes dozens of pages, read as a few stretches at once: the
// next page is asked for while the customers of the last one are read, yet
// the rows shown are every visit in the server's order, once, each with its
// customer, even while visits are added and archived; and a page that fails
// stops the load with the rows before it shown.
#include "LocalBackend.h"

#include "backend/BackendClient.h"
#include "backend/QtHttpTransport.h"
#include "backend/SessionStore.h"
#include "support/Wait.h"
#include "visitlist/AtendimentoExternoListViewModel.h"

#include <QCoroTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace varnel;
using namespace varnel::test;

namespace {

QString qs(const std::string &s) { return QString::fromStdString(s); }

constexpr int kCap = 7;

// The real transport, counting the requests under way, failing the visit
// page that starts after the visit failAfter with the server's kind of
// reply, holding back the customer reads that ask for slowCustomer, and
// running beforeCut before the first read of where the list is cut into
// stretches goes out.
class CountingTransport : public HttpTransport {
public:
  QByteArray failAfter;
  QByteArray slowCustomer;
  std::function<void()> beforeCut;
  int pageReads = 0;
  int cutReads = 0;
  int inFlight = 0;
  int maxInFlight = 0;
  int pagesInFlight = 0;
  int maxPagesInFlight = 0;

  QCoro::Task<HttpResponse> send(HttpRequest request) override {
    const bool visits = request.method == "GET" && request.url.contains("/rest/v1/atendimento_externo?");
    const bool cut = visits && request.url.contains("offset=");
    const bool page = visits && !cut;
    if (cut && cutReads++ == 0 && beforeCut)
      beforeCut();
    pageReads += page ? 1 : 0;
    if (page && !failAfter.isEmpty() && request.url.contains(failAfter))
      co_return HttpResponse{503, {}, R"({"message":"Serviço indisponível"})"};
    const bool slow = !slowCustomer.isEmpty() && request.url.contains("/rest/v1/cliente?") &&
                      request.url.toUpper().contains(slowCustomer.toUpper());
    ++inFlight;
    maxInFlight = std::max(maxInFlight, inFlight);
    if (slow)
      co_await QCoro::sleepFor(std::chrono::milliseconds(800));
    if (page)
      maxPagesInFlight = std::max(maxPagesInFlight, ++pagesInFlight);
    HttpResponse response;
    try {
      HttpResponse answered = co_await m_inner.send(std::move(request));
      response = std::move(answered);
    } catch (...) {
      --inFlight;
      pagesInFlight -= page ? 1 : 0;
      throw;
    }
    --inFlight;
    pagesInFlight -= page ? 1 : 0;
    co_return response;
  }

private:
  QtHttpTransport m_inner;
};

class VisitListLoad : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    LocalBackendOptions options;
    options.maxRows = kCap;
    backend = new LocalBackend(options);
    // Forty customers (some named alike), visits sharing their dates so the
    // id decides between them: many pages, each bringing customers the
    // pages before did not.
    backend->sql("insert into public.cliente (nome_razao, nome_fantasia) select 'Cliente ' || i, "
                 "'Fazenda ' || (i % 9) from generate_series(1, 40) as i");
    backend->sql("insert into public.atendimento_externo (cliente_id, responsavel_id, data_visita) "
                 "select (select array_agg(id order by nome_razao) from public.cliente)[1 + (i * 7) % 40], "
                 "(select id from public.responsavel_pelo_atendimento limit 1), "
                 "timestamptz '2025-06-01 12:00:00+00' - (i / 3) * interval '1 hour' "
                 "from generate_series(1, $1::int) as i",
                 {std::to_string(kVisits)});
  }
  static void TearDownTestSuite() {
    delete backend;
    backend = nullptr;
  }

  void SetUp() override {
    transport = std::make_shared<CountingTransport>();
    client =
        std::make_unique<BackendClient>(BackendConfig::make(qs(backend->url()), qs(backend->anonKey())), transport);
    store = std::make_unique<SessionStore>(*client);
    await(store->signIn(qs(backend->adminEmail()), qs(backend->adminPassword())));
  }

  // The ids of the unarchived visits in the list's order, as the database sorts them.
  static QList<QUuid> expectedOrder(bool archivedToo = false) {
    QList<QUuid> ids;
    for (const auto &row :
         backend->sql(std::string("select id from public.atendimento_externo ") +
                      (archivedToo ? "" : "where deleted_at is null ") + "order by data_visita desc nulls last, id"))
      ids.push_back(QUuid::fromString(qs(row[0])));
    return ids;
  }

  static QList<QUuid> idsOf(const QList<AtendimentoExterno> &rows) {
    QList<QUuid> ids;
    for (const AtendimentoExterno &row : rows)
      ids.push_back(row.id);
    return ids;
  }

  static constexpr int kVisits = 30 * kCap + 3;
  static LocalBackend *backend;
  std::shared_ptr<CountingTransport> transport;
  std::unique_ptr<BackendClient> client;
  std::unique_ptr<SessionStore> store;
};

LocalBackend *VisitListLoad::backend = nullptr;

TEST_F(VisitListLoad, ShowsEveryVisitInTheServersOrderWithItsCustomer) {
  AtendimentoExternoListViewModel model(*client, {});
  model.load();
  ASSERT_TRUE(waitUntil([&] { return !model.isLoading(); }, std::chrono::seconds(60)));
  ASSERT_EQ(model.errorMessage(), std::nullopt);
  EXPECT_EQ(idsOf(model.itens()), expectedOrder());
  for (const AtendimentoExterno &item : model.itens())
    ASSERT_NE(model.clienteOf(item), nullptr) << item.id.toString().toStdString();
  // The list was cut, and its stretches read at once: each stretch may end
  // with one empty page.
  EXPECT_EQ(transport->cutReads, AtendimentoExternoListViewModel::kStretches - 1);
  EXPECT_LE(transport->pageReads, kVisits / kCap + AtendimentoExternoListViewModel::kStretches);
  EXPECT_GT(transport->maxPagesInFlight, 1);
  EXPECT_LE(transport->maxPagesInFlight, AtendimentoExternoListViewModel::kStretches);
  EXPECT_LE(transport->maxInFlight,
            AtendimentoExternoListViewModel::kStretches + AtendimentoExternoListViewModel::kCustomerReadsInFlight + 1);

  // A reload over the rows shown ends with exactly the same list.
  model.load();
  ASSERT_TRUE(waitUntil([&] { return !model.isLoading(); }, std::chrono::seconds(60)));
  EXPECT_EQ(model.errorMessage(), std::nullopt);
  EXPECT_EQ(idsOf(model.itens()), expectedOrder());
}

TEST_F(VisitListLoad, VisitsAddedAndArchivedWhileTheListIsCutAreShownOnceInOrder) {
  // Between the count and the cut: visits newer than all (so the positions
  // of the cut move up, some before what the first stretch has read) and
  // visits older than all, and a few archived across the list.
  const QList<QUuid> before = expectedOrder();
  QSet<QUuid> archived;
  transport->beforeCut = [&] {
    backend->sql("insert into public.atendimento_externo (cliente_id, responsavel_id, data_visita) "
                 "select (select id from public.cliente limit 1), "
                 "(select id from public.responsavel_pelo_atendimento limit 1), "
                 "timestamptz '2025-07-01 12:00:00+00' + i * interval '1 minute' "
                 "from generate_series(1, 90) as i "
                 "union all select (select id from public.cliente limit 1), "
                 "(select id from public.responsavel_pelo_atendimento limit 1), "
                 "timestamptz '2020-01-01 12:00:00+00' - i * interval '1 minute' from generate_series(1, 5) as i");
    for (const qsizetype at : {qsizetype(3), qsizetype(80), before.size() - 2}) {
      backend->sql("update public.atendimento_externo set deleted_at = now() where id = $1::uuid",
                   {before.at(at).toString(QUuid::WithoutBraces).toStdString()});
      archived.insert(before.at(at));
    }
  };
  AtendimentoExternoListViewModel model(*client, {});
  model.load();
  ASSERT_TRUE(waitUntil([&] { return !model.isLoading(); }, std::chrono::seconds(60)));
  ASSERT_EQ(model.errorMessage(), std::nullopt);
  EXPECT_EQ(transport->cutReads, AtendimentoExternoListViewModel::kStretches - 1);

  const QList<QUuid> shown = idsOf(model.itens());
  const QSet<QUuid> shownSet(shown.cbegin(), shown.cend());
  EXPECT_EQ(shownSet.size(), shown.size()) << "a visit is shown twice";
  // Every visit that existed for the whole load is there.
  for (const QUuid &id : before) {
    if (!archived.contains(id)) {
      ASSERT_TRUE(shownSet.contains(id)) << id.toString().toStdString();
    }
  }
  // In the list's order: the rows shown are the database's order of
  // themselves (those archived after they were read among them).
  QList<QUuid> ordered = expectedOrder(true);
  ordered.removeIf([&](const QUuid &id) { return !shownSet.contains(id); });
  EXPECT_EQ(shown, ordered);
  backend->sql("delete from public.atendimento_externo where data_visita > '2025-06-30' or data_visita < '2021-01-01'");
  for (const QUuid &id : std::as_const(archived))
    backend->sql("update public.atendimento_externo set deleted_at = null where id = $1::uuid",
                 {id.toString(QUuid::WithoutBraces).toStdString()});
}

TEST_F(VisitListLoad, ARowIsShownOnlyWithItsCustomerEvenWhenALaterStretchAskedForIt) {
  // A customer with one visit early in the first stretch and one at the
  // start of the second: the second stretch's first page asks for it long
  // before the first stretch gets there, and that read is slow.
  backend->sql("insert into public.cliente (id, nome_razao, nome_fantasia) values "
               "('0f0f0f0f-0000-4000-8000-000000000001', 'Cliente lento', 'Fazenda Lenta')");
  backend->sql("insert into public.atendimento_externo (cliente_id, responsavel_id, data_visita) "
               "select '0f0f0f0f-0000-4000-8000-000000000001', "
               "(select id from public.responsavel_pelo_atendimento limit 1), d "
               "from unnest(array[timestamptz '2025-06-01 01:59:00+00', timestamptz '2025-05-31 10:59:00+00']) as d");
  transport->slowCustomer = "0f0f0f0f-0000-4000-8000-000000000001";
  AtendimentoExternoListViewModel model(*client, {});
  std::string shownWithout;
  QObject::connect(&model, &AtendimentoExternoListViewModel::shownChanged, [&] {
    for (const AtendimentoExterno &item : model.itens())
      if (!model.clienteOf(item))
        shownWithout += item.id.toString().toStdString() + ' ';
  });
  model.load();
  ASSERT_TRUE(waitUntil([&] { return !model.isLoading(); }, std::chrono::seconds(60)));
  EXPECT_EQ(model.errorMessage(), std::nullopt);
  EXPECT_EQ(idsOf(model.itens()), expectedOrder());
  EXPECT_EQ(shownWithout, "") << "rows shown before their customer came";
  backend->sql("delete from public.atendimento_externo where cliente_id = '0f0f0f0f-0000-4000-8000-000000000001'");
  backend->sql("delete from public.cliente where id = '0f0f0f0f-0000-4000-8000-000000000001'");
}

TEST_F(VisitListLoad, AFailedPageStopsTheLoadWithTheRowsBeforeItShown) {
  // The first stretch's fifth page fails; the other stretches' pages read
  // meanwhile come after a gap, so they are not shown.
  const QList<QUuid> order = expectedOrder();
  transport->failAfter = order.at(4 * kCap - 1).toByteArray(QUuid::WithoutBraces);
  AtendimentoExternoListViewModel model(*client, {});
  model.load();
  ASSERT_TRUE(waitUntil([&] { return !model.isLoading(); }, std::chrono::seconds(60)));
  EXPECT_EQ(model.errorMessage(), QStringLiteral("Serviço indisponível"));
  EXPECT_EQ(idsOf(model.itens()), order.mid(0, 4 * kCap));
  // Nothing more is read once it failed.
  const int readsWhenFailed = transport->pageReads;
  QTest::qWait(200);
  EXPECT_EQ(transport->pageReads, readsWhenFailed);
  EXPECT_EQ(transport->inFlight, 0);
}

} // namespace
