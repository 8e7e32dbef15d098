// Every list read against a real back-end that caps its replies: the whole
// list arrives, in its order, while rows are inserted and archived between
// the pages.
#include "LocalBackend.h"

#include "backend/BackendClient.h"
#include "backend/QtHttpTransport.h"
#include "backend/SessionStore.h"
#include "base/Errors.h"
#include "repositories/AtendimentoExternoRepository.h"
#include "repositories/CatalogRepository.h"
#include "repositories/ClienteRepository.h"
#include "repositories/ProfileRepository.h"
#include "repositories/ResponsavelPeloAtendimentoRepository.h"
#include "support/Wait.h"

#include <QSet>

#include <functional>
#include <map>

using namespace varnel;
using namespace varnel::test;

namespace {

// Backend URLs, keys, credentials and SQL results come back as std::string, while the client API
// takes QString.
QString qs(const std::string &s) { return QString::fromStdString(s); }

// The real transport, with a hook that runs after each table read has been
// answered and before the reader sees the reply: the moment between pages.
class BetweenPagesTransport : public HttpTransport {
public:
  // Called with the running count of answered table reads. It runs before the reply is handed
  // back, so any SQL it issues is committed before the reader sees that page. When empty, replies
  // pass straight through.
  std::function<void(int readsSoFar)> afterRead;
  // Counts only GET requests under /rest/v1/, so auth calls are not counted. Tests set it to 0
  // just before the load they measure.
  int reads = 0;

  QCoro::Task<HttpResponse> send(HttpRequest request) override {
    // Decided before the request is moved into the inner transport, since the request is not
    // usable after the move.
    const bool read = request.method == "GET" && request.url.contains("/rest/v1/");
    HttpResponse response = co_await m_inner.send(std::move(request));
    // If the inner send throws, the exception leaves the coroutine before this point, so a failed
    // read is neither counted nor hooked.
    if (read) {
      ++reads;
      if (afterRead)
        afterRead(reads);
    }
    co_return response;
  }

private:
  // Owned by this transport and does the real network work.
  QtHttpTransport m_inner;
};

// One back-end per cap, started on first use and kept for the executable.
LocalBackend &backendWithCap(int cap) {
  // The default cap reuses the shared back-end rather than starting another one.
  if (cap == LocalBackendOptions{}.maxRows)
    return LocalBackend::shared();
  // Function-local and static, so each capped back-end starts lazily and lives until the
  // executable exits.
  static std::map<int, std::unique_ptr<LocalBackend>> backends;
  // operator[] inserts an empty slot on the first lookup of a cap, which the check below then
  // fills.
  auto &slot = backends[cap];
  if (!slot) {
    LocalBackendOptions options;
    options.maxRows = cap;
    slot = std::make_unique<LocalBackend>(options);
  }
  return *slot;
}

// Each reader returns ids in arrival order, formatted without braces so they can be compared with
// the text the SQL helper returns for the key column.
QCoro::Task<QStringList> visitIds(BackendClient *client) {
  const QList<AtendimentoExterno> rows = co_await AtendimentoExternoRepository(*client).list();
  QStringList ids;
  for (const auto &r : rows)
    ids.push_back(r.id.toString(QUuid::WithoutBraces));
  co_return ids;
}

QCoro::Task<QStringList> clienteIds(BackendClient *client) {
  const QList<Cliente> rows = co_await ClienteRepository(*client).list();
  QStringList ids;
  for (const auto &r : rows)
    ids.push_back(r.id.toString(QUuid::WithoutBraces));
  co_return ids;
}

QCoro::Task<QStringList> clienteSearchIds(BackendClient *client) {
  const QList<Cliente> rows = co_await ClienteRepository(*client).list(QStringLiteral("fazenda"));
  QStringList ids;
  for (const auto &r : rows)
    ids.push_back(r.id.toString(QUuid::WithoutBraces));
  co_return ids;
}

QCoro::Task<QStringList> classificacaoIds(BackendClient *client) {
  const QList<Classificacao> rows = co_await ClassificacaoRepository(*client).list();
  QStringList ids;
  for (const auto &r : rows)
    ids.push_back(r.id.toString(QUuid::WithoutBraces));
  co_return ids;
}

QCoro::Task<QStringList> responsavelIds(BackendClient *client) {
  const QList<ResponsavelPeloAtendimento> rows = co_await ResponsavelPeloAtendimentoRepository(*client).list();
  QStringList ids;
  for (const auto &r : rows)
    ids.push_back(r.id.toString(QUuid::WithoutBraces));
  co_return ids;
}

// Profiles are keyed by user_id, so the id taken here is userId.
QCoro::Task<QStringList> profileIds(BackendClient *client) {
  const QList<Profile> rows = co_await ProfileRepository(*client).list();
  QStringList ids;
  for (const auto &r : rows)
    ids.push_back(r.userId.toString(QUuid::WithoutBraces));
  co_return ids;
}

// One list under test: the SQL that says which rows it must show and in what order, and the
// repository call that reads it.
struct ListCase {
  const char *name;
  const char *table;
  const char *key;
  const char *order; // the list's order in SQL, tiebreaker included
  const char *where; // the rows the list shows
  // Adds rows; $1 is how many. The values repeat, so the tiebreaker matters,
  // and hold the characters of the filter syntax.
  const char *insert;
  // False for tables the hook must not archive rows in; for those it only inserts.
  bool archivable;
  QCoro::Task<QStringList> (*read)(BackendClient *);
};

// The visits insert picks the first customer and the first responsible by id. The names mix
// commas, quotes, parentheses and backslashes so that cursor values carry filter-syntax
// characters.
const ListCase kCases[] = {
    {"visits", "atendimento_externo", "id", "data_visita desc nulls last, id", "deleted_at is null",
     "insert into public.atendimento_externo (cliente_id, responsavel_id, data_visita, relatorio) "
     "select (select id from public.cliente order by id limit 1), (select id from public.responsavel_pelo_atendimento "
     "order by id limit 1), timestamptz '2025-03-07 10:00:00.123456+00' + (i % 4) * interval '1 day 0.000001 s', "
     "'Relatório' from generate_series(1, $1::int) as i",
     true, visitIds},
    {"customers", "cliente", "id", "nome_razao, id", "deleted_at is null",
     "insert into public.cliente (nome_razao) select case when i % 2 = 0 then 'Fazenda, \"São\" (' || (i % 3) || ')' "
     "else 'Sítio \\ ' || (i % 3) end from generate_series(1, $1::int) as i",
     true, clienteIds},
    {"customer search", "cliente", "id", "nome_razao, id", "deleted_at is null and nome_razao ilike '%fazenda%'",
     "insert into public.cliente (nome_razao) select case when i % 2 = 0 then 'Fazenda, \"São\" (' || (i % 3) || ')' "
     "else 'Sítio \\ ' || (i % 3) end from generate_series(1, $1::int) as i",
     true, clienteSearchIds},
    {"classifications", "classificacao", "id", "descricao, id", "deleted_at is null",
     "insert into public.classificacao (descricao) select 'Classe (' || (i % 3) || '), \"a\"' "
     "from generate_series(1, $1::int) as i",
     true, classificacaoIds},
    {"responsibles", "responsavel_pelo_atendimento", "id", "nome, id", "true",
     "insert into public.responsavel_pelo_atendimento (id, nome) select gen_random_uuid(), 'Pessoa ' || (i % 3) "
     "from generate_series(1, $1::int) as i",
     false, responsavelIds},
    // Profiles may have no name: those come after the named ones.
    {"profiles", "profiles", "user_id", "nome nulls last, user_id", "true",
     "insert into public.profiles (user_id, nome) select gen_random_uuid(), case when i % 3 = 0 then null "
     "else 'Perfil ' || (i % 2) end from generate_series(1, $1::int) as i",
     false, profileIds},
};

struct Param {
  int cap;
  const ListCase *list;
};

// Test names allow only letters, digits and underscores, so spaces become underscores, e.g.
// "customer search" at cap 7 gives customer_search_cap7.
std::string paramName(const ::testing::TestParamInfo<Param> &info) {
  std::string name = std::string(info.param.list->name) + "_cap" + std::to_string(info.param.cap);
  for (char &ch : name)
    if (ch == ' ')
      ch = '_';
  return name;
}

// Three caps times six cases gives 18 instances. The pointers into kCases stay valid because the
// array is static.
std::vector<Param> allParams() {
  std::vector<Param> out;
  for (int cap : {1, 7, 1000})
    for (const ListCase &c : kCases)
      out.push_back({cap, &c});
  return out;
}

// Takes the first column of each row, so every query passed in must select the key first.
QSet<QString> idSet(const std::vector<std::vector<std::string>> &rows) {
  QSet<QString> out;
  for (const auto &r : rows)
    out.insert(qs(r[0]));
  return out;
}

class ListPaging : public ::testing::TestWithParam<Param> {};

TEST_P(ListPaging, ReadsEveryRowOnceInOrderWhileRowsChange) {
  const ListCase &c = *GetParam().list;
  const int cap = GetParam().cap;
  LocalBackend &backend = backendWithCap(cap);
  // The back-end is shared across instances with the same cap, so each test starts from a reset.
  backend.reset();
  const std::string table = std::string("public.") + c.table;
  // The visits insert needs at least one customer to point at.
  backend.sql("insert into public.cliente (nome_razao) values ('Cliente das visitas')");
  // A few pages' worth, so that inserts and archives land between pages.
  const int rows = cap == 1000 ? 2600 : 3 * cap + 8;
  // For cap 7 this inserts 3*7+8 = 29 rows, five pages. For cap 1000 it inserts 2600, three pages,
  // so both hooks below still land before the last page.
  backend.sql(c.insert, {std::to_string(rows)});

  auto transport = std::make_shared<BetweenPagesTransport>();
  BackendClient client(BackendConfig::make(qs(backend.url()), qs(backend.anonKey())), transport);
  SessionStore store(client);
  await(store.signIn(qs(backend.adminEmail()), qs(backend.adminPassword())));

  // Snapshot of what the list shows before any page is read. The missing and foreign checks are
  // measured against it.
  const QSet<QString> before =
      idSet(backend.sql("select " + std::string(c.key) + " from " + table + " where " + c.where));
  QSet<QString> archived;
  QSet<QString> inserted;
  transport->reads = 0;
  // Acts only after the first two reads, so changes land between pages one and two and between
  // pages two and three.
  transport->afterRead = [&](int read) {
    if (read > 2)
      return;
    // The insert does not return its generated keys, so new rows are found by diffing the key set
    // before and after.
    const QSet<QString> existing = idSet(backend.sql("select " + std::string(c.key) + " from " + table));
    backend.sql(c.insert, {"3"});
    inserted += idSet(backend.sql("select " + std::string(c.key) + " from " + table)) - existing;
    if (!c.archivable)
      return;
    // The first row of the list (already read) and its last (not yet read).
    const std::string shown = "select id from " + table + " where " + c.where + " order by " + c.order;
    // Archiving the first row shifts every later row up by one, so an offset-based pager would
    // skip a row. The last row is archived too, so its absence is allowed.
    for (const std::string &pick :
         {shown + " limit 1", shown + " offset (select count(*) - 1 from " + table + " where " + c.where + ") limit 1"})
      archived +=
          idSet(backend.sql("update " + table + " set deleted_at = now() where id = (" + pick + ") returning id"));
  };
  const QStringList result = await(c.read(&client));
  transport->afterRead = nullptr;

  // None twice.
  const QSet<QString> got(result.begin(), result.end());
  EXPECT_EQ(got.size(), result.size()) << "a row came twice";
  // Every row that existed for the whole load, and nothing else but rows
  // that came or went meanwhile.
  const QSet<QString> missing = (before - archived) - got;
  EXPECT_TRUE(missing.isEmpty()) << missing.size() << " rows missing, e.g. " << missing.values().value(0).toStdString();
  // Archived rows are in the snapshot, so they are not counted as foreign here.
  const QSet<QString> foreign = got - before - inserted;
  EXPECT_TRUE(foreign.isEmpty()) << foreign.size() << " rows that the list does not hold";
  // The list's own order, as the database sorts it.
  const std::string array = "{" + result.join(QLatin1Char(',')).toStdString() + "}";
  QStringList ordered;
  // Filters by key rather than by the list's own condition, so rows archived after they were read
  // are still sorted in place. Equality means the client kept the database's order.
  for (const auto &r : backend.sql("select " + std::string(c.key) + " from " + table + " where " + c.key +
                                       " = any($1::uuid[]) order by " + c.order,
                                   {array}))
    ordered.push_back(qs(r[0]));
  EXPECT_EQ(result, ordered);
  // The cap really cut the list into pages.
  EXPECT_GT(transport->reads, before.size() / cap);
}

INSTANTIATE_TEST_SUITE_P(Caps, ListPaging, ::testing::ValuesIn(allParams()), paramName);

// Runs the remaining tests once per cap, without list cases.
class ListPagingCap : public ::testing::TestWithParam<int> {
protected:
  LocalBackend &backend() { return backendWithCap(GetParam()); }
};

TEST_P(ListPagingCap, FetchByIdsAnswersEveryUnarchivedCustomerOnce) {
  LocalBackend &b = backend();
  b.reset();
  // Of the 30 customers, every fourth is archived (4, 8, … 28), which leaves 23 expected.
  b.sql("insert into public.cliente (nome_razao, deleted_at) select 'C' || i, case when i % 4 = 0 then now() end "
        "from generate_series(1, 30) as i");
  QList<QUuid> ids;
  for (const auto &r : b.sql("select id from public.cliente"))
    ids.push_back(QUuid::fromString(qs(r[0])));
  // An id with no row, which the call must skip without failing.
  ids.append(QUuid::createUuid()); // no such customer

  auto transport = std::make_shared<BetweenPagesTransport>();
  BackendClient client(BackendConfig::make(qs(b.url()), qs(b.anonKey())), transport);
  SessionStore store(client);
  await(store.signIn(qs(b.adminEmail()), qs(b.adminPassword())));
  const QList<Cliente> rows = await(ClienteRepository(client).fetchByIds(ids));
  QStringList got;
  for (const Cliente &r : rows)
    got.push_back(r.id.toString(QUuid::WithoutBraces));
  // Both sides are compared as sorted lists, so the order fetchByIds returns its rows in does not
  // matter.
  got.sort();
  QStringList expected;
  for (const auto &r : b.sql("select id from public.cliente where deleted_at is null order by id"))
    expected.push_back(qs(r[0]));
  EXPECT_EQ(got, expected);
}

TEST_P(ListPagingCap, VisitPagesShowTheListAsItArrives) {
  LocalBackend &b = backend();
  b.reset();
  b.sql("insert into public.cliente (nome_razao) values ('Cliente')");
  // Always more rows than one page, e.g. cap 7 gives 17 rows read as 7, 7 and 3; cap 1000 gives
  // 1500 read as 1000 and 500.
  const int rows = GetParam() == 1000 ? 1500 : 2 * GetParam() + 3;
  b.sql("insert into public.atendimento_externo (cliente_id, responsavel_id, data_visita) "
        "select (select id from public.cliente), (select id from public.responsavel_pelo_atendimento limit 1), "
        "now() - i * interval '1 minute' from generate_series(1, $1::int) as i",
        {std::to_string(rows)});
  auto transport = std::make_shared<BetweenPagesTransport>();
  BackendClient client(BackendConfig::make(qs(b.url()), qs(b.anonKey())), transport);
  SessionStore store(client);
  await(store.signIn(qs(b.adminEmail()), qs(b.adminPassword())));
  AtendimentoExternoRepository repo(client);

  VisitPage first = await(repo.listPage());
  ASSERT_EQ(first.rows.size(), std::min(rows, GetParam()));
  EXPECT_EQ(first.total, rows);
  // Holds because the row count always exceeds the cap.
  ASSERT_FALSE(first.complete());
  qsizetype seen = first.rows.size();
  std::optional<VisitPageCursor> next = first.next;
  int pages = 1;
  while (next) {
    VisitPage page = await(repo.listPage(next));
    seen += page.rows.size();
    next = page.next;
    ++pages;
    // Stops a cursor that never ends instead of hanging, since non-empty pages cannot outnumber
    // the rows.
    ASSERT_LT(pages, rows + 3) << "the pages do not end";
  }
  EXPECT_EQ(seen, rows);
}

TEST_P(ListPagingCap, CancellingStopsTheLoadBetweenPages) {
  LocalBackend &b = backend();
  b.reset();
  b.sql("insert into public.cliente (nome_razao) values ('Cliente')");
  // 3*cap+1 rows need at least four pages, so a load that ignored the cancel would make more than
  // two reads.
  b.sql("insert into public.atendimento_externo (cliente_id, responsavel_id, data_visita) "
        "select (select id from public.cliente), (select id from public.responsavel_pelo_atendimento limit 1), "
        "now() - i * interval '1 minute' from generate_series(1, $1::int) as i",
        {std::to_string(3 * GetParam() + 1)});
  auto transport = std::make_shared<BetweenPagesTransport>();
  BackendClient client(BackendConfig::make(qs(b.url()), qs(b.anonKey())), transport);
  SessionStore store(client);
  await(store.signIn(qs(b.adminEmail()), qs(b.adminPassword())));

  CancellationSource source;
  transport->reads = 0;
  // Cancels once the second page has been answered, before the repository asks for the third.
  transport->afterRead = [&](int read) {
    if (read == 2)
      source.cancel();
  };
  try {
    await(AtendimentoExternoRepository(client).list(source.token()));
    ADD_FAILURE() << "the load went on after it was cancelled";
  } catch (const TransportError &e) {
    EXPECT_EQ(e.description(), cancelledRequestDescription());
  }
  // Exactly two reads: the cancel must take effect at the next page boundary, not after the load
  // finishes.
  EXPECT_EQ(transport->reads, 2) << "pages were read after the cancellation";
}

INSTANTIATE_TEST_SUITE_P(Caps, ListPagingCap, ::testing::Values(1, 7, 1000));

} // namespace
