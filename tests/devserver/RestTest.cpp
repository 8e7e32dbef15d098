// The table API against a real server: reads with filters and order,
// writes, single-object replies, paging, row rules and refused input.
#include "HttpSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include <algorithm>

namespace varnel::test {
namespace {

// Descriptions of the rows of a reply, in reply order.
std::vector<std::string> descriptions(const Reply &r) {
  // Collects each row's "descricao" in reply order, and puts "<missing>" where a row lacks the
  // key, so a wrong select list shows up as a readable mismatch and does not throw.
  std::vector<std::string> out;
  for (const auto &row : r.json())
    out.push_back(row.value("descricao", "<missing>"));
  return out;
}

class RestTest : public ::testing::Test {
protected:
  // Runs once for the whole suite, not before each test: it resets the shared backend and seeds
  // five classification rows, one of them archived through deleted_at = now(). Every filter, range
  // and refusal case counts on exactly these rows, so a test in this suite that changed
  // classificacao would break the ones after it. The refusal and text-value tests check for that.
  static void SetUpTestSuite() {
    auto &b = LocalBackend::shared();
    b.reset();
    b.sql("insert into public.classificacao (id, descricao, deleted_at) values "
          "('11111111-1111-1111-1111-111111111111', 'Vacinação', null), "
          "('22222222-2222-2222-2222-222222222222', 'Vacas leiteiras', null), "
          "('33333333-3333-3333-3333-333333333333', 'Aves, \"caipira\" (postura)', null), "
          "('44444444-4444-4444-4444-444444444444', 'Suínos', null), "
          "('55555555-5555-5555-5555-555555555555', 'Arquivada', now())");
  }

  // gtest builds a new fixture for each test, so every test starts with a fresh Api signed in as
  // the consultant. Tests that need other credentials switch tokens themselves.
  void SetUp() override {
    auto &b = LocalBackend::shared();
    api.signInAs(b.consultantEmail(), b.consultantPassword());
  }

  // Built from the shared backend before SetUp runs; SetUp only adds the consultant's session to
  // it.
  Api api{LocalBackend::shared()};
};

// One filter query together with the descriptions it must return in order; name becomes the gtest
// case name.
struct FilterCase {
  const char *name;
  std::string query;
  std::vector<std::string> expected;
};

class RestFilterTest : public RestTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(RestFilterTest, AnswersTheMatchingRowsInOrder) {
  const auto &c = GetParam();
  // The profile and content-type headers go with every case, so the filters are checked with the
  // headers a browser client would send as well.
  Reply r = api.get("/rest/v1/classificacao?" + c.query,
                    {{"Accept-Profile", "public"}, {"Content-Type", "application/json"}});
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(descriptions(r), c.expected);
}

// Upper-case NULL on purpose; the LowerCaseIsNull case covers the other spelling. This filter
// leaves out the archived row, which leaves four live rows.
const std::string kLive = "deleted_at=is.NULL";
// Starts with '&' so it can be appended after any other parameter, and nullslast is part of the
// order syntax being exercised. Byte-wise, "Vacas" sorts before "Vacinação" because 'a' comes
// before 'i'.
const std::string kByName = "&order=descricao.asc.nullslast";

INSTANTIATE_TEST_SUITE_P(
    Filters, RestFilterTest,
    ::testing::Values(
        FilterCase{"LiveRowsSortedByTheServer",
                   "select=%2A&" + kLive + kByName,
                   {"Aves, \"caipira\" (postura)", "Suínos", "Vacas leiteiras", "Vacinação"}},
        FilterCase{"LowerCaseIsNull",
                   "select=%2A&deleted_at=is.null" + kByName,
                   {"Aves, \"caipira\" (postura)", "Suínos", "Vacas leiteiras", "Vacinação"}},
        FilterCase{"NotIsNullFindsArchived", "select=%2A&deleted_at=not.is.null", {"Arquivada"}},
        FilterCase{"Descending",
                   "select=%2A&" + kLive + "&order=descricao.desc.nullslast",
                   {"Vacinação", "Vacas leiteiras", "Suínos", "Aves, \"caipira\" (postura)"}},
        FilterCase{"EqOnUpperCaseUuid", "select=%2A&id=eq.44444444-4444-4444-4444-444444444444", {"Suínos"}},
        FilterCase{
            "InList",
            "select=%2A&id=in.%2811111111-1111-1111-1111-111111111111%2C44444444-4444-4444-4444-444444444444%29" +
                kByName,
            {"Suínos", "Vacinação"}},
        FilterCase{"InListOfOne", "select=%2A&id=in.%2844444444-4444-4444-4444-444444444444%29", {"Suínos"}},
        FilterCase{"OrIlikeIgnoresCase",
                   "select=%2A&" + kLive + "&or=%28descricao.ilike.%25VAC%25%29" + kByName,
                   {"Vacas leiteiras", "Vacinação"}},
        FilterCase{"OrOfTwoColumns",
                   "select=%2A&or=" + encode("(descricao.ilike.%suí%,id.eq.11111111-1111-1111-1111-111111111111)") +
                       kByName,
                   {"Suínos", "Vacinação"}},
        // A quoted value may hold the filter syntax itself: comma, parentheses
        // and an escaped double quote.
        FilterCase{"QuotedValueWithSyntaxCharacters",
                   "select=%2A&or=" + encode(R"((descricao.ilike."%, \"caipira\" (%"))"),
                   {"Aves, \"caipira\" (postura)"}},
        FilterCase{"AmpersandInValueArrivesIntact", "select=%2A&descricao=eq." + encode("A & B"), {}},
        FilterCase{"SelectListWithBlanksAndQuotes",
                   "select=" + encode("descricao, \"id\"") + "&id=eq.44444444-4444-4444-4444-444444444444",
                   {"Suínos"}},
        FilterCase{
            "LimitAndOffset", "select=%2A&" + kLive + kByName + "&limit=2&offset=1", {"Suínos", "Vacas leiteiras"}}),
    [](const auto &info) { return std::string(info.param.name); });

// select=id,descricao must give objects with exactly two keys. Only id is compared by value; the
// size check is what catches extra columns.
TEST_F(RestTest, SelectListReturnsOnlyTheNamedColumns) {
  Reply r = api.get("/rest/v1/classificacao?select=id,descricao&id=eq.44444444-4444-4444-4444-444444444444");
  ASSERT_EQ(r.status, 200) << r.body;
  ASSERT_EQ(r.json().size(), 1u);
  Json row = r.json()[0];
  EXPECT_EQ(row.size(), 2u);
  EXPECT_EQ(row["id"], "44444444-4444-4444-4444-444444444444");
}

// offset 1 with limit 2 covers rows 1 and 2, and without a count the total is "*". With
// count=exact and limit 1 the reply is only part of the four live rows, so the status is 206 and
// the range reads 0-0/4.
TEST_F(RestTest, PagingIsReportedInContentRange) {
  Reply r = api.get("/rest/v1/classificacao?select=%2A&" + kLive + kByName + "&offset=1&limit=2");
  EXPECT_EQ(r.header("Content-Range"), "1-2/*");
  Reply ranged =
      api.get("/rest/v1/classificacao?select=%2A&" + kLive + kByName + "&limit=1", {{"Prefer", "count=exact"}});
  EXPECT_EQ(ranged.status, 206);
  EXPECT_EQ(ranged.header("Content-Range"), "0-0/4");
  EXPECT_EQ(descriptions(ranged), std::vector<std::string>{"Aves, \"caipira\" (postura)"});
}

// Range header value, extra query text, whether an exact count is asked for, and the expected
// status, Content-Range and descriptions.
struct RangeCase {
  const char *name;
  std::string range;
  std::string query; // after the live-rows filter and the order
  bool count;
  int status;
  std::string contentRange;
  std::vector<std::string> expected;
};

class RestRangeTest : public RestTest, public ::testing::WithParamInterface<RangeCase> {};

// A Range header counts rows, as PostgREST's does, and meets limit/offset.
TEST_P(RestRangeTest, SelectsRowsAndReportsThem) {
  const auto &c = GetParam();
  // Range-Unit is sent as items in every case, so only the Range value decides whether the header
  // is read as a row range.
  httplib::Headers headers = {{"Range-Unit", "items"}, {"Range", c.range}};
  if (c.count)
    headers.emplace("Prefer", "count=exact");
  Reply r = api.get("/rest/v1/classificacao?select=%2A&" + kLive + kByName + c.query, headers);
  ASSERT_EQ(r.status, c.status) << r.body;
  // A 416 carries an error object with PGRST103 and no rows, so there is no Content-Range or
  // description list to compare.
  if (c.status == 416) {
    EXPECT_EQ(r.json()["code"], "PGRST103");
    return;
  }
  EXPECT_EQ(r.header("Content-Range"), c.contentRange);
  EXPECT_EQ(descriptions(r), c.expected);
}

// A Range header and limit/offset are intersected. In MeetsLimit, range 1-3 meets limit 2 (rows
// 0-1) and leaves only row 1, giving 1-1/4. In MeetsOffset, range 0-2 meets offset 2 and leaves
// row 2, giving 2-2/4. OpenEnded "1-" runs to the last of the four rows, 1-3/4. Reversed bounds,
// or a start past the four rows, give 416.
INSTANTIATE_TEST_SUITE_P(
    Ranges, RestRangeTest,
    ::testing::Values(
        RangeCase{"FirstTwoCounted", "0-1", "", true, 206, "0-1/4", {"Aves, \"caipira\" (postura)", "Suínos"}},
        RangeCase{"FirstTwoUncounted", "0-1", "", false, 200, "0-1/*", {"Aves, \"caipira\" (postura)", "Suínos"}},
        RangeCase{"OpenEnded", "1-", "", true, 206, "1-3/4", {"Suínos", "Vacas leiteiras", "Vacinação"}},
        RangeCase{"MeetsLimit", "1-3", "&limit=2", true, 206, "1-1/4", {"Suínos"}},
        RangeCase{"MeetsOffset", "0-2", "&offset=2", true, 206, "2-2/4", {"Vacas leiteiras"}},
        // A byte range is no row range: the whole reply, uncut.
        RangeCase{"ByteRangeIgnored",
                  "bytes=0-1",
                  "",
                  true,
                  200,
                  "0-3/4",
                  {"Aves, \"caipira\" (postura)", "Suínos", "Vacas leiteiras", "Vacinação"}},
        RangeCase{"Reversed", "3-1", "", false, 416, "", {}}, RangeCase{"PastTheEnd", "9-12", "", true, 416, "", {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(RestTest, BrowsersMayCallFromAnyOrigin) {
  // A preflight must echo the requested headers exactly and must list PATCH among the allowed
  // methods. The origin is a plain localhost value, and the answer must be the wildcard.
  Reply preflight = api.send("OPTIONS", "/rest/v1/classificacao", "",
                             {{"Origin", "http://localhost:3000"},
                              {"Access-Control-Request-Method", "PATCH"},
                              {"Access-Control-Request-Headers", "apikey,authorization,x-client-info,prefer,range"}});
  EXPECT_EQ(preflight.status, 200);
  EXPECT_EQ(preflight.header("Access-Control-Allow-Origin"), "*");
  EXPECT_EQ(preflight.header("Access-Control-Allow-Headers"), "apikey,authorization,x-client-info,prefer,range");
  EXPECT_NE(preflight.header("Access-Control-Allow-Methods").find("PATCH"), std::string::npos);

  // An ordinary read from a browser must also carry the wildcard origin. It must expose
  // Content-Range as well, or browser code could not read the paging figures.
  Reply read = api.get("/rest/v1/classificacao?select=id&limit=1", {{"Origin", "http://localhost:3000"}});
  EXPECT_EQ(read.status, 200);
  EXPECT_EQ(read.header("Access-Control-Allow-Origin"), "*");
  EXPECT_NE(read.header("Access-Control-Expose-Headers").find("Content-Range"), std::string::npos);
}

// The pgrst object media type asks for one bare object instead of an array.
TEST_F(RestTest, SingleObjectNeedsExactlyOneRow) {
  const httplib::Headers single = {{"Accept", "application/vnd.pgrst.object+json"}};
  Reply one = api.get("/rest/v1/classificacao?select=%2A&id=eq.44444444-4444-4444-4444-444444444444", single);
  ASSERT_EQ(one.status, 200);
  EXPECT_TRUE(one.json().is_object());
  EXPECT_EQ(one.json()["descricao"], "Suínos");

  // Both failing queries end in 406 with PGRST116. The unknown id matches zero rows, and "Vac*"
  // matches two (Vacinação and Vacas leiteiras), because this query has no live-rows filter.
  for (const std::string query : {"id=eq.99999999-9999-9999-9999-999999999999", "descricao=ilike.Vac*"}) {
    Reply r = api.get("/rest/v1/classificacao?select=%2A&" + query, single);
    EXPECT_EQ(r.status, 406) << query;
    EXPECT_EQ(r.json()["code"], "PGRST116") << query;
    EXPECT_TRUE(r.json()["message"].is_string());
  }
}

// The body has an upper-case id and a -03:00 offset; the read uses the lower-case id.
// 11:05:09.250-03:00 must come back as 14:05:09.25+00:00, in UTC and with the trailing zero of the
// fraction dropped.
TEST_F(RestTest, TimestampsComeBackInUtcWithMicroseconds) {
  Reply created = api.post("/rest/v1/objetivo", {{"id", "ABCDEF00-0000-4000-8000-000000000001"},
                                                 {"descricao", "Com data"},
                                                 {"created_at", "2025-03-07T11:05:09.250-03:00"}});
  ASSERT_EQ(created.status, 201) << created.body;
  Reply r = api.get("/rest/v1/objetivo?select=created_at&id=eq.abcdef00-0000-4000-8000-000000000001");
  EXPECT_EQ(r.json()[0]["created_at"], "2025-03-07T14:05:09.25+00:00");
}

// Truncates the two tables the write tests fill, in one statement, before the base SetUp signs in.
// Each write test therefore starts from zero rows in both, while the suite's classification rows
// stay.
class RestWriteTest : public RestTest {
protected:
  void SetUp() override {
    LocalBackend::shared().sql("truncate public.atendimento_externo, public.cliente");
    RestTest::SetUp();
  }
  // A const reference is enough here; the tests call sql and sqlValue through it.
  const LocalBackend &db = LocalBackend::shared();
};

TEST_F(RestWriteTest, InsertThenDuplicateIdIsAConflict) {
  Json cliente = {{"id", "0F0F0F0F-0000-4000-8000-000000000001"}, {"nome_razao", "Ana Souza"}, {"cpf", "12345678901"}};
  // Without Prefer return=representation, a successful insert answers 201 with an empty body.
  Reply first = api.post("/rest/v1/cliente", cliente, {{"Content-Profile", "public"}});
  EXPECT_EQ(first.status, 201) << first.body;
  EXPECT_TRUE(first.body.empty());

  // The same id sent again must fail as a unique violation (23505) with 409 and the usual message,
  // details and hint keys, and the row count must stay 1.
  Reply again = api.post("/rest/v1/cliente", cliente);
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(again.json()["code"], "23505");
  for (const char *key : {"message", "details", "hint"})
    EXPECT_TRUE(again.json().contains(key)) << key;
  EXPECT_EQ(db.sqlValue("select count(*) from public.cliente"), "1");
}

TEST_F(RestWriteTest, InsertOfAnArrayReturnsTheRowsWhenAsked) {
  Json rows =
      Json::array({{{"nome_razao", "Um"}, {"cidade", "Uberaba"}}, {{"nome_razao", "Dois"}, {"cidade", "Goiânia"}}});
  // The select on the insert cuts the returned rows down to nome_razao, and they come back in the
  // order they were sent.
  Reply r = api.post("/rest/v1/cliente?select=nome_razao", rows, {{"Prefer", "return=representation"}});
  ASSERT_EQ(r.status, 201) << r.body;
  EXPECT_EQ(r.json(), Json::parse(R"([{"nome_razao":"Um"},{"nome_razao":"Dois"}])"));

  // Without a columns list, objects with different keys are refused as a whole. The count stays at
  // the two rows from the first insert.
  Reply mismatched = api.post("/rest/v1/cliente", Json::array({{{"nome_razao", "Três"}}, {{"cidade", "X"}}}));
  EXPECT_EQ(mismatched.status, 400);
  EXPECT_EQ(db.sqlValue("select count(*) from public.cliente"), "2");
}

// With a column list the objects of an array may differ: a missing key is a
// null, a key outside the list is left out.
TEST_F(RestWriteTest, InsertWithAColumnListTakesThoseColumnsFromEachObject) {
  Json rows = Json::array({{{"nome_razao", "Um"}, {"cidade", "Uberaba"}}, {{"nome_razao", "Dois"}, {"uf", "GO"}}});
  // Only nome_razao and cidade are taken from each object. So the second object's "uf" is dropped
  // and its missing "cidade" becomes null, while uf is null in both rows.
  Reply r = api.post("/rest/v1/cliente?columns=" + encode("\"nome_razao\",\"cidade\"") + "&select=nome_razao,cidade,uf",
                     rows, {{"Prefer", "return=representation"}});
  ASSERT_EQ(r.status, 201) << r.body;
  EXPECT_EQ(r.json(), Json::parse(R"([{"nome_razao":"Um","cidade":"Uberaba","uf":null},
                                        {"nome_razao":"Dois","cidade":null,"uf":null}])"));

  // An unknown name in the columns list gives 42703 and inserts neither row.
  Reply unknown = api.post("/rest/v1/cliente?columns=nome_razao,senha", rows);
  EXPECT_EQ(unknown.status, 400);
  EXPECT_EQ(unknown.json()["code"], "42703");
  EXPECT_EQ(db.sqlValue("select count(*) from public.cliente"), "2");
}

TEST_F(RestWriteTest, UpdateChangesOnlyTheSentColumnsAndReturnsRows) {
  // The row is inserted with a lower-case id; the PATCH filter uses the upper-case form of the
  // same id and must still match it.
  db.sql("insert into public.cliente (id, nome_razao, email) values ('0f0f0f0f-0000-4000-8000-000000000002', 'Velho', "
         "'a@b.c')");
  Reply r = api.patch("/rest/v1/cliente?id=eq.0F0F0F0F-0000-4000-8000-000000000002", {{"nome_razao", "Novo"}},
                      {{"Prefer", "return=representation"}, {"Content-Profile", "public"}});
  ASSERT_EQ(r.status, 200) << r.body;
  ASSERT_EQ(r.json().size(), 1u);
  EXPECT_EQ(r.json()[0]["nome_razao"], "Novo");
  EXPECT_EQ(r.json()[0]["email"], "a@b.c");
  // email was not sent and must keep its old value, while updated_at must move away from
  // created_at.
  EXPECT_NE(r.json()[0]["updated_at"], r.json()[0]["created_at"]);

  // A filter that matches no row is no error: 200 with an empty array.
  Reply none = api.patch("/rest/v1/cliente?id=eq.0F0F0F0F-0000-4000-8000-0000000000FF", {{"nome_razao", "X"}},
                         {{"Prefer", "return=representation"}});
  EXPECT_EQ(none.status, 200);
  EXPECT_EQ(none.json(), Json::array());
}

// Both rows match, so the single-object update must answer 406 and leave both rows as they were,
// not change them and then complain.
TEST_F(RestWriteTest, SingleObjectUpdateOfSeveralRowsChangesNothing) {
  db.sql("insert into public.cliente (nome_razao, cidade) values ('A', 'Uberaba'), ('B', 'Uberaba')");
  Reply r = api.patch("/rest/v1/cliente?cidade=eq.Uberaba", {{"cidade", "Outra"}},
                      {{"Prefer", "return=representation"}, {"Accept", "application/vnd.pgrst.object+json"}});
  EXPECT_EQ(r.status, 406);
  EXPECT_EQ(db.sqlValue("select count(*) from public.cliente where cidade = 'Uberaba'"), "2");
}

// A body key that is not a column gives PGRST204 and stores nothing.
TEST_F(RestWriteTest, UnknownColumnInBodyIsRefused) {
  Reply r = api.post("/rest/v1/cliente", {{"nome_razao", "A"}, {"senha", "x"}});
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.json()["code"], "PGRST204");
  EXPECT_EQ(db.sqlValue("select count(*) from public.cliente"), "0");
}

// Extended WKB of a point with SRID 4326 in upper-case hex, as the table API
// returns a position.
std::string pointHex(double lon, double lat) {
  // The fixed prefix is followed by each coordinate's 8 bytes of double, two upper-case hex digits
  // a byte. That makes 50 characters: longitude first, then latitude.
  std::string out = "0101000020E6100000";
  for (double v : {lon, lat}) {
    unsigned char bytes[8];
    std::memcpy(bytes, &v, 8); // little-endian hosts only, as Debian's are
    // Room for two hex digits and the terminating null.
    char buf[3];
    for (unsigned char b : bytes) {
      std::snprintf(buf, sizeof buf, "%02X", b);
      out += buf;
    }
  }
  return out;
}

// Positions are points: written as well-known text or as the hexadecimal
// text a read gave (a visit read and saved again), read back as that
// hexadecimal text.
TEST_F(RestWriteTest, PositionsAreWrittenAsTextAndReadAsHexadecimalPoints) {
  db.sql("insert into public.cliente (id, nome_razao) values ('0f0f0f0f-0000-4000-8000-000000000003', 'C')");
  db.sql(
      "insert into public.responsavel_pelo_atendimento (id, nome) values ('0f0f0f0f-0000-4000-8000-000000000004', 'R') "
      "on conflict do nothing");
  struct Case {
    const char *name;
    Json written;
    std::string read;
  };
  // Each accepted spelling of a position must read back as the upper-case hex of the same point.
  // The last case is lower-case hex of the point (1, 2).
  const Case cases[] = {
      {"well-known text", "POINT(-46.6333 -23.5505)", pointHex(-46.6333, -23.5505)},
      {"text with its SRID", "SRID=4326;POINT(-46.6 -23.5)", pointHex(-46.6, -23.5)},
      {"hexadecimal text as read", pointHex(-47.25, -19.75), pointHex(-47.25, -19.75)},
      {"lower-case hexadecimal text", "0101000020e6100000000000000000f03f0000000000000040", pointHex(1, 2)},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The ids end in 10, 11, 12 and 13. n must stay below 10 to keep the uuid's length.
    const std::string id = "0F0F0F0F-0000-4000-8000-00000000001" + std::to_string(n++);
    Json visit = {{"id", id},
                  {"cliente_id", "0F0F0F0F-0000-4000-8000-000000000003"},
                  {"responsavel_id", "0F0F0F0F-0000-4000-8000-000000000004"},
                  {"data_visita", "2025-03-07T11:05:09.250-03:00"},
                  {"localizacao", c.written},
                  {"geofinalizado", c.written}};
    ASSERT_EQ(api.post("/rest/v1/atendimento_externo", visit).status, 201);
    Reply r = api.get("/rest/v1/atendimento_externo?select=localizacao,geofinalizado,data_visita&id=eq." + id);
    ASSERT_EQ(r.json().size(), 1u);
    EXPECT_EQ(r.json()[0]["localizacao"], c.read);
    EXPECT_EQ(r.json()[0]["geofinalizado"], c.read);
    EXPECT_EQ(r.json()[0]["data_visita"], "2025-03-07T14:05:09.25+00:00");
  }

  // What is no point is refused, and nothing is stored.
  for (const Json &bad : {Json("perto da porteira"), Json{{"type", "Point"}, {"coordinates", {-46.6, -23.5}}}}) {
    SCOPED_TRACE(bad.dump());
    Json visit = {{"cliente_id", "0F0F0F0F-0000-4000-8000-000000000003"},
                  {"responsavel_id", "0F0F0F0F-0000-4000-8000-000000000004"},
                  {"data_visita", "2025-03-07T11:05:09.250-03:00"},
                  {"localizacao", bad}};
    EXPECT_GE(api.post("/rest/v1/atendimento_externo", visit).status, 400);
  }
  // Only the four good visits may be stored, and n counts exactly those.
  EXPECT_EQ(db.sqlValue("select count(*) from public.atendimento_externo"), std::to_string(n));
}

// Deletion is refused for every kind of caller. Signed in gives 403 with 42501, the service role
// key gives 403, and the anon key gives 401. The one row survives all three.
TEST_F(RestWriteTest, NobodyCanDeleteARow) {
  db.sql("insert into public.cliente (nome_razao) values ('Fica')");
  Reply signedIn = api.send("DELETE", "/rest/v1/cliente?nome_razao=eq.Fica");
  EXPECT_EQ(signedIn.status, 403);
  EXPECT_EQ(signedIn.json()["code"], "42501");
  api.useToken(db.serviceRoleKey());
  EXPECT_EQ(api.send("DELETE", "/rest/v1/cliente").status, 403);
  api.useAnonKey();
  EXPECT_EQ(api.send("DELETE", "/rest/v1/cliente").status, 401);
  EXPECT_EQ(db.sqlValue("select count(*) from public.cliente"), "1");
}

// With the anon key a read answers 200 but no rows, an insert is refused with 401 and 42501, and a
// patch leaves the row unchanged. The patch's reply is not checked, only the stored value. A
// storage object read answers 404.
TEST_F(RestWriteTest, AnonymousCallersSeeAndChangeNothing) {
  db.sql("insert into public.cliente (id, nome_razao) values ('0f0f0f0f-0000-4000-8000-000000000006', 'Privado')");
  api.useAnonKey();
  Reply list = api.get("/rest/v1/cliente?select=%2A");
  EXPECT_EQ(list.status, 200);
  EXPECT_EQ(list.json(), Json::array());

  Reply insert = api.post("/rest/v1/cliente", {{"nome_razao", "Intruso"}});
  EXPECT_EQ(insert.status, 401);
  EXPECT_EQ(insert.json()["code"], "42501");

  api.patch("/rest/v1/cliente?id=eq.0F0F0F0F-0000-4000-8000-000000000006", {{"nome_razao", "Mudado"}});
  EXPECT_EQ(db.sqlValue("select string_agg(nome_razao, ',') from public.cliente"), "Privado");

  Reply image = api.get("/storage/v1/object/atendimento_imagem/qualquer.png");
  EXPECT_EQ(image.status, 404);
}

// Method, path, and the status and error code that must come back.
struct RefusedCase {
  const char *name;
  std::string method;
  std::string path;
  int status;
  std::string code;
};

class RestRefusalTest : public RestTest, public ::testing::WithParamInterface<RefusedCase> {};

// Crafted names and values are answered with an error and change nothing.
TEST_P(RestRefusalTest, IsAnsweredWithAnErrorAndChangesNothing) {
  // The count and descriptions of classificacao are snapshotted before the request and compared
  // after it. A final check confirms that public.cliente still exists.
  auto &db = LocalBackend::shared();
  std::string before =
      db.sqlValue("select count(*) || '/' || string_agg(descricao, ',' order by id) from public.classificacao");
  const auto &c = GetParam();
  // PATCH cases get a small body, so they reach filter parsing as a real update would.
  Reply r = api.send(c.method, c.path, c.method == "PATCH" ? R"({"descricao":"x"})" : "");
  EXPECT_EQ(r.status, c.status) << r.body;
  EXPECT_EQ(r.json()["code"], c.code) << r.body;
  EXPECT_TRUE(r.json()["message"].is_string());
  EXPECT_EQ(db.sqlValue("select count(*) || '/' || string_agg(descricao, ',' order by id) from public.classificacao"),
            before);
  EXPECT_EQ(db.sqlValue("select to_regclass('public.cliente') is not null"), "t");
}

INSTANTIATE_TEST_SUITE_P(
    Injection, RestRefusalTest,
    ::testing::Values(
        RefusedCase{"ColumnNameWithSql", "GET", "/rest/v1/classificacao?" + encode("id;drop table cliente") + "=eq.1",
                    400, "42703"},
        RefusedCase{"QuotedColumnName", "GET",
                    "/rest/v1/classificacao?select=" + encode("\"descricao\" from cliente; --"), 400, "PGRST100"},
        RefusedCase{"SubqueryInSelect", "GET", "/rest/v1/classificacao?select=" + encode("(select 1)"), 400,
                    "PGRST100"},
        RefusedCase{"OrderWithSql", "GET", "/rest/v1/classificacao?order=" + encode("descricao;drop table cliente"),
                    400, "42703"},
        RefusedCase{"OrderModifierWithSql", "GET", "/rest/v1/classificacao?order=" + encode("descricao.asc;delete"),
                    400, "PGRST100"},
        RefusedCase{"OrColumnWithSql", "GET",
                    "/rest/v1/classificacao?or=" + encode("(descricao);drop table cliente;--.eq.1)"), 400, "PGRST100"},
        RefusedCase{"ValueThatBreaksATypedCompare", "PATCH", "/rest/v1/classificacao?id=eq." + encode("1' or '1'='1"),
                    400, "22P02"},
        RefusedCase{"InListWithSql", "PATCH", "/rest/v1/classificacao?id=in." + encode("(1) or true; --)"), 400,
                    "PGRST100"},
        RefusedCase{"UnknownOperator", "GET", "/rest/v1/classificacao?descricao=sql.1", 400, "PGRST100"},
        RefusedCase{"UnknownTable", "GET", "/rest/v1/" + encode("pg_authid"), 404, "PGRST205"},
        RefusedCase{"BadLimit", "GET", "/rest/v1/classificacao?limit=1;drop", 400, "PGRST100"}),
    [](const auto &info) { return std::string(info.param.name); });

// The text is compared as a plain value: it matches no row, so the reply is an empty array.
// Neither the replacement value nor the text inside the payload may appear in the table
// afterwards.
TEST_F(RestTest, TextValueWithSqlIsOnlyAValue) {
  Reply r =
      api.patch("/rest/v1/classificacao?descricao=eq." + encode("x'; update classificacao set descricao = 'pwned'; --"),
                {{"descricao", "mudou"}}, {{"Prefer", "return=representation"}});
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.json(), Json::array());
  EXPECT_EQ(LocalBackend::shared().sqlValue(
                "select count(*) from public.classificacao where descricao in ('pwned', 'mudou')"),
            "0");
}

// A raw httplib client is used so that no Api defaults add a key. With no apikey header, the reply
// carries the fixed message checked below.
TEST(RestCredentials, MissingOrForgedKeysAndTokensAreRefused) {
  auto &b = LocalBackend::shared();
  httplib::Client client("127.0.0.1", b.port());
  auto noKey = client.Get("/rest/v1/cliente");
  ASSERT_TRUE(noKey);
  EXPECT_EQ(noKey->status, 401);
  EXPECT_EQ(Json::parse(noKey->body)["message"], "No API key found in request");

  std::string forged = b.anonKey();
  // Changing only the last character, and never to the same one, keeps the key's shape while
  // breaking its signature.
  forged.back() = forged.back() == 'A' ? 'B' : 'A';
  auto badKey = client.Get("/rest/v1/cliente", {{"apikey", forged}});
  EXPECT_EQ(badKey->status, 401);
  EXPECT_EQ(Json::parse(badKey->body)["message"], "Invalid API key");

  // A valid apikey with a broken bearer token fails on the token instead, with PGRST301.
  auto badToken = client.Get("/rest/v1/cliente", {{"apikey", b.anonKey()}, {"Authorization", "Bearer " + forged}});
  EXPECT_EQ(badToken->status, 401);
  EXPECT_EQ(Json::parse(badToken->body)["code"], "PGRST301");

  // alg "none" with the anon key's claims.
  std::string payload = b.anonKey().substr(b.anonKey().find('.') + 1);
  payload = payload.substr(0, payload.find('.'));
  // The anon claims under a header for alg "none", with an empty signature after the trailing dot.
  std::string unsignedToken = "eyJhbGciOiJub25lIiwidHlwIjoiSldUIn0." + payload + ".";
  auto none = client.Get("/rest/v1/cliente", {{"apikey", unsignedToken}});
  EXPECT_EQ(none->status, 401);
}

TEST(RestMaxRows, CapsEveryReplyAndSaysSoInContentRange) {
  LocalBackendOptions options;
  options.maxRows = 3;
  LocalBackend capped(options);
  capped.sql("insert into public.objetivo (descricao) select 'Objetivo ' || i from generate_series(1, 7) i");
  Api api(capped);
  api.signInAs(capped.adminEmail(), capped.adminPassword());

  Reply all = api.get("/rest/v1/objetivo?select=%2A&order=descricao.asc");
  ASSERT_EQ(all.status, 200);
  EXPECT_EQ(all.json().size(), 3u);
  EXPECT_EQ(all.header("Content-Range"), "0-2/*");

  Reply counted = api.get("/rest/v1/objetivo?select=%2A&offset=3", {{"Prefer", "count=exact"}});
  EXPECT_EQ(counted.status, 206);
  EXPECT_EQ(counted.header("Content-Range"), "3-5/7");

  Reply smaller = api.get("/rest/v1/objetivo?select=%2A&limit=2");
  EXPECT_EQ(smaller.json().size(), 2u);
}

} // namespace
} // namespace varnel::test
