// Calling a function of the public schema without arguments, as the table
// API's rpc/ route answers it: its rows for a signed-in caller (row rules
// applied), the same result shaping as a table read, and the refusals.
#include "HttpSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace varnel::test {
namespace {

// Path of the no-argument counting function under the rpc/ route. Tests append query strings to
// it, and the refusal table reuses it.
const std::string kCount = "/rest/v1/rpc/contar_atendimentos_por_responsavel";

// The seeding happens once for the whole suite, and both this fixture and RpcRefusalTest read it.
// Each test gets its own Api, so a test that signs in as someone else or switches to the anon key
// does not affect the next test.
class RpcTest : public ::testing::Test {
protected:
  // Seeds one customer and five visits: three unarchived visits for the administrator, one
  // unarchived and one archived visit for the consultant. The tests therefore expect {admin: 3,
  // consultant: 1}, since the archived row is not counted.
  static void SetUpTestSuite() {
    auto &b = LocalBackend::shared();
    b.reset();
    // The responsible's id is found by comparing emails case-insensitively. It is read as text so
    // it can be compared with the JSON strings that the function returns.
    admin = b.sqlValue("select id::text from public.responsavel_pelo_atendimento where lower(email) = lower($1)",
                       {b.adminEmail()});
    consultant = b.sqlValue("select id::text from public.responsavel_pelo_atendimento where lower(email) = lower($1)",
                            {b.consultantEmail()});
    b.sql("insert into public.cliente (id, nome_razao) values ('0f0f0f0f-0000-4000-8000-0000000000c1', 'Fazenda')");
    // The first VALUES row casts its null to timestamptz, which gives column a its type for every
    // row. $1 (admin) appears three times. $2 (consultant) appears twice, once with now(), and
    // that row is the archived visit.
    b.sql("insert into public.atendimento_externo (cliente_id, responsavel_id, data_visita, deleted_at) "
          "select '0f0f0f0f-0000-4000-8000-0000000000c1', r::uuid, now(), a "
          "from (values ($1, null::timestamptz), ($1, null), ($1, null), ($2, null), ($2, now())) as v(r, a)",
          {admin, consultant});
  }
  // Resets the shared back-end so later suites do not see this suite's customer and visits.
  static void TearDownTestSuite() { LocalBackend::shared().reset(); }

  // Every test starts signed in as the consultant, so results reflect that caller's row rules
  // unless a test signs in as someone else.
  void SetUp() override {
    auto &b = LocalBackend::shared();
    api.signInAs(b.consultantEmail(), b.consultantPassword());
  }

  // Keys each row by responsavel_id. A repeated id would overwrite its earlier entry, so tests
  // also check the row count separately.
  static std::map<std::string, long long> counts(const Reply &r) {
    std::map<std::string, long long> out;
    for (const auto &row : r.json())
      out[row.at("responsavel_id").get<std::string>()] = row.at("quantidade").get<long long>();
    return out;
  }

  // Filled once in SetUpTestSuite and read by every test, including the refusal cases.
  static inline std::string admin;
  static inline std::string consultant;
  Api api{LocalBackend::shared()};
};

TEST_F(RpcTest, CountsTheUnarchivedVisitsOfEachResponsibleByPostOrGet) {
  // Each unarchived visit is counted once: admin 3, consultant 1. The archived visit inserted with
  // now() is excluded.
  const std::map<std::string, long long> expected = {{admin, 3}, {consultant, 1}};
  Reply posted = api.post(kCount, Json::object(), {{"Content-Profile", "public"}});
  ASSERT_EQ(posted.status, 200) << posted.body;
  EXPECT_EQ(counts(posted), expected);
  // counts() would hide a duplicated responsible, so the raw row count must also be 2.
  EXPECT_EQ(posted.json().size(), 2u);
  // With no count requested, the range covers rows 0 to 1 and the total is left as "*".
  EXPECT_EQ(posted.header("Content-Range"), "0-1/*");

  Reply got = api.get(kCount, {{"Accept-Profile", "public"}});
  ASSERT_EQ(got.status, 200) << got.body;
  EXPECT_EQ(counts(got), expected);
}

// A client reads a long result in pages, as it reads a table.
TEST_F(RpcTest, ResultIsOrderedFilteredAndCountedLikeATable) {
  // With limit=1 and an exact count, the reply is partial (206), and its range "0-0/2" says it
  // holds row 0 of 2.
  Reply first = api.post(kCount + "?order=responsavel_id.asc&limit=1", Json::object(), {{"Prefer", "count=exact"}});
  ASSERT_EQ(first.status, 206) << first.body;
  EXPECT_EQ(first.header("Content-Range"), "0-0/2");
  ASSERT_EQ(first.json().size(), 1u);
  // The first page's key becomes the cursor for the next request, as in keyset paging.
  const std::string last = first.json()[0].at("responsavel_id");

  // With only two responsibles, the filter gt.<first key> leaves exactly the second row.
  Reply rest = api.post(kCount + "?order=responsavel_id.asc&responsavel_id=gt." + last, Json::object());
  ASSERT_EQ(rest.status, 200) << rest.body;
  ASSERT_EQ(rest.json().size(), 1u);
  EXPECT_GT(rest.json()[0].at("responsavel_id").get<std::string>(), last);
}

TEST_F(RpcTest, AnAccountWithoutAProfileCountsNothing) {
  // The new account gets no profile row. The call must still succeed and return an empty array,
  // not an error.
  LocalBackend::shared().sql("select auth.create_user('sem.perfil.rpc@varnel.local', 'senha-sem-1')");
  api.signInAs("sem.perfil.rpc@varnel.local", "senha-sem-1");
  Reply r = api.post(kCount, Json::object());
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.json(), Json::array());
}

TEST_F(RpcTest, AMissingFunctionIsAnsweredAsTheServiceDoes) {
  Reply r = api.post("/rest/v1/rpc/nao_existe", Json::object());
  EXPECT_EQ(r.status, 404);
  // The whole error object is compared, so any change to code, details, hint or message fails the
  // test.
  EXPECT_EQ(r.json(), Json::parse(R"({"code":"PGRST202",
      "details":"Searched for the function public.nao_existe without parameters or with a single unnamed json/jsonb parameter, but no matches were found in the schema cache.",
      "hint":null,
      "message":"Could not find the function public.nao_existe without parameters in the schema cache"})"))
      << r.body;
}

// One refused call. name becomes the test's name suffix, anonymous switches to the anon key before
// sending, and status and code are the expected reply.
struct RefusalCase {
  const char *name;
  bool anonymous;
  std::string method;
  std::string path;
  std::string body;
  int status;
  std::string code;
};

// Inherits RpcTest, so each case runs against the same seeded rows and starts signed in as the
// consultant.
class RpcRefusalTest : public RpcTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RpcRefusalTest, IsAnsweredWithAnErrorObject) {
  const auto &c = GetParam();
  if (c.anonymous)
    api.useAnonKey();
  // Content-Type is sent even for GETs with an empty body, so the refusal comes from the route's
  // own rules and not from a missing header.
  Reply r = api.send(c.method, c.path, c.body, {{"Content-Type", "application/json"}});
  EXPECT_EQ(r.status, c.status) << r.body;
  // A missing code reads as "", so the comparison fails for any case that expects a code.
  EXPECT_EQ(r.json().value("code", ""), c.code) << r.body;
  EXPECT_TRUE(r.json().contains("message")) << r.body;
}

// Test names come from RefusalCase::name, so each name must be unique and valid as a test name.
INSTANTIATE_TEST_SUITE_P(
    Refusals, RpcRefusalTest,
    ::testing::Values(
        // Anonymous callers may not run it at all (no grant), as for the tables' rows.
        RefusalCase{"Anonymous", true, "POST", kCount, "{}", 401, "42501"},
        RefusalCase{"MissingByGet", false, "GET", "/rest/v1/rpc/nao_existe", "", 404, "PGRST202"},
        // A function that needs arguments is not found in the no-argument form.
        RefusalCase{"NeedsArguments", false, "POST", "/rest/v1/rpc/normalized_role", "{}", 404, "PGRST202"},
        RefusalCase{"ArgumentsInTheBody", false, "POST", kCount, R"({"dias":30})", 400, "PGRST127"},
        RefusalCase{"ArgumentsInTheQuery", false, "GET", kCount + "?dias=30", "", 400, "PGRST127"},
        RefusalCase{"BodyNotAnObject", false, "POST", kCount, "[]", 400, "PGRST127"},
        RefusalCase{"InvalidJson", false, "POST", kCount, "{", 400, "PGRST102"},
        RefusalCase{"NoRowsReturned", false, "POST", "/rest/v1/rpc/caller_has_profile", "{}", 400, "PGRST127"},
        RefusalCase{"Patch", false, "PATCH", kCount, "{}", 405, "PGRST101"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace varnel::test
