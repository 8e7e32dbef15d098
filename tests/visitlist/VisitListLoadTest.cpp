// The visit list's load against the local back-end with a small row cap, so
// a modest list takes dozens of pages: the next page is asked for while the
// customers of the last one are read, yet the rows shown are every visit in
// the server's order, each with its customer, and a page that fails stops
// the load with the rows before it shown.
#include "LocalBackend.h"

#include "backend/BackendClient.h"
#include "backend/QtHttpTransport.h"
#include "backend/SessionStore.h"
#include "support/Wait.h"
#include "visitlist/AtendimentoExternoListViewModel.h"

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace varnel;
using namespace varnel::test;

namespace {

QString qs(const std::string &s) { return QString::fromStdString(s); }

constexpr int kCap = 7;

// The real transport, counting the requests under way, and failing the
// visit page read number failPage (from 1) with the server's kind of reply.
class CountingTransport : public HttpTransport {
public:
  int failPage = 0;
  int pageReads = 0;
  int inFlight = 0;
  int maxInFlight = 0;
  int pagesInFlight = 0;
  int maxPagesInFlight = 0;

  QCoro::Task<HttpResponse> send(HttpRequest request) override {
    const bool page = request.method == "GET" && request.url.contains("/rest/v1/atendimento_externo?");
    if (page && ++pageReads == failPage)
      co_return HttpResponse{503, {}, R"({"message":"Serviço indisponível"})"};
    ++inFlight;
    maxInFlight = std::max(maxInFlight, inFlight);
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
  static QList<QUuid> expectedOrder() {
    QList<QUuid> ids;
    for (const auto &row : backend->sql("select id from public.atendimento_externo where deleted_at is null "
                                        "order by data_visita desc nulls last, id"))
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
  EXPECT_EQ(transport->pageReads, kVisits / kCap + 1);
  // Pages overlap the customer reads, a page at a time and a few reads beside it.
  EXPECT_EQ(transport->maxPagesInFlight, 1);
  EXPECT_GT(transport->maxInFlight, 1);
  EXPECT_LE(transport->maxInFlight, 1 + AtendimentoExternoListViewModel::kCustomerReadsInFlight + 1);

  // A reload over the rows shown ends with exactly the same list.
  model.load();
  ASSERT_TRUE(waitUntil([&] { return !model.isLoading(); }, std::chrono::seconds(60)));
  EXPECT_EQ(model.errorMessage(), std::nullopt);
  EXPECT_EQ(idsOf(model.itens()), expectedOrder());
}

TEST_F(VisitListLoad, AFailedMiddlePageStopsTheLoadWithTheRowsBeforeItShown) {
  transport->failPage = 5;
  AtendimentoExternoListViewModel model(*client, {});
  model.load();
  ASSERT_TRUE(waitUntil([&] { return !model.isLoading(); }, std::chrono::seconds(60)));
  EXPECT_EQ(model.errorMessage(), QStringLiteral("Serviço indisponível"));
  EXPECT_EQ(idsOf(model.itens()), expectedOrder().mid(0, 4 * kCap));
  // Nothing more is read once it failed.
  QTest::qWait(200);
  EXPECT_EQ(transport->pageReads, 5);
  EXPECT_EQ(transport->inFlight, 0);
}

} // namespace
