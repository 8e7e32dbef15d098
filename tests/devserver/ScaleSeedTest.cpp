// The scale data (a busy project's size), and the indexes that let the
// database serve every page of every list from an index at that size.
#include "HttpSupport.h"

#include <gtest/gtest.h>

namespace varnel::test {
namespace {

class ScaleSeedTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    LocalBackendOptions options;
    options.seed = "scale";
    backend = new LocalBackend(options);
  }
  static void TearDownTestSuite() {
    delete backend;
    backend = nullptr;
  }
  static LocalBackend *backend;
};

LocalBackend *ScaleSeedTest::backend = nullptr;

TEST_F(ScaleSeedTest, HoldsABusyProjectsRows) {
  auto &b = *backend;
  const std::pair<const char *, const char *> counts[] = {
      {"select count(*) from public.atendimento_externo where deleted_at is null", "100000"},
      {"select count(*) from public.cliente where deleted_at is null", "5000"},
      {"select count(*) from public.responsavel_pelo_atendimento", "40"},
      // Every visit's customer and responsible exist.
      {"select count(*) from public.atendimento_externo v where not exists (select 1 from public.cliente c where "
       "c.id = v.cliente_id)",
       "0"},
      // Every image path names a stored object.
      {"select count(*) from public.atendimento_externo v, unnest(array[imagem_1_path, imagem_2_path, "
       "imagem_3_path, imagem_4_path]) as p where p is not null and not exists (select 1 from storage.objects o "
       "where o.bucket_id = 'atendimento_imagem' and o.name = p)",
       "0"},
  };
  for (const auto &[sql, expected] : counts)
    EXPECT_EQ(b.sqlValue(sql), expected) << sql;
  EXPECT_GT(std::stoi(b.sqlValue("select count(*) from public.atendimento_externo where deleted_at is not null")), 0);
  EXPECT_GT(std::stoi(b.sqlValue("select count(*) from public.atendimento_externo where imagem_1_path is not null")),
            0);
  // Reports of a few hundred characters, names with accents.
  EXPECT_GE(std::stoi(b.sqlValue("select avg(length(relatorio))::int from public.atendimento_externo")), 150);
  EXPECT_GT(std::stoi(b.sqlValue("select count(*) from public.cliente where nome_razao ~ '[áâãçéêíóôõú]'")), 0);
  // Positions on most visits, none on some.
  for (const char *form : {"localizacao is not null", "geofinalizado is not null", "localizacao is null"}) {
    EXPECT_GT(std::stoi(b.sqlValue(std::string("select count(*) from public.atendimento_externo where ") + form)), 0)
        << form;
  }
}

// The scale data at another size: the visits asked for, one archived per
// hundred, the same customers and responsibles. A size is only taken with
// the scale seed.
TEST(ScaleSeedSize, TakesTheNumberOfVisitsAskedFor) {
  LocalBackendOptions options;
  options.seed = "scale";
  options.scaleVisits = 2345;
  LocalBackend sized(options);
  const std::pair<const char *, const char *> counts[] = {
      {"select count(*) from public.atendimento_externo where deleted_at is null", "2345"},
      {"select count(*) from public.atendimento_externo where deleted_at is not null", "23"},
      {"select count(*) from public.cliente where deleted_at is null", "5000"},
      {"select count(*) from public.responsavel_pelo_atendimento", "40"},
  };
  for (const auto &[sql, expected] : counts)
    EXPECT_EQ(sized.sqlValue(sql), expected) << sql;

  LocalBackendOptions unseeded;
  unseeded.scaleVisits = 10;
  EXPECT_THROW(LocalBackend{unseeded}, std::runtime_error) << "a size without the scale seed was taken";
}

// The statement the table API runs for a page of each list, after the first
// page (the keyset condition) and for the first page itself: each must be
// an index scan of the list's own index that starts at the cursor, with no
// sort of the table. The visits are planned as they come; on the smaller
// tables a sequential scan may be cheaper, so there the plan is asked for
// without one, which still needs an index in the list's exact order.
TEST_F(ScaleSeedTest, EveryListPageIsAnIndexRangeScan) {
  auto &b = *backend;
  b.sql("create or replace function public.plan_without_table_scans(statement text) returns setof text "
        "language plpgsql as $$ begin perform set_config('enable_seqscan', 'off', true); "
        "perform set_config('enable_sort', 'off', true); perform set_config('enable_bitmapscan', 'off', true); "
        "return query execute 'explain ' || statement; end $$");
  auto literal = [&](const std::string &v) { return b.sqlValue("select quote_literal($1)", {v}); };
  const std::string zero = literal("00000000-0000-0000-0000-000000000000");
  auto after = [&](const std::string &column, const char *cmp, const char *strict, const std::string &value,
                   const std::string &key) {
    return "(" + column + " " + cmp + " " + value + " and (" + column + " " + strict + " " + value + " or (" + column +
           " = " + value + " and " + key + " > " + zero + "::uuid)))";
  };
  const std::string visitAt = literal(b.sqlValue(
      "select data_visita from public.atendimento_externo where deleted_at is null order by data_visita desc "
      "nulls last, id offset 50000 limit 1"));
  const std::string nameAt = literal(b.sqlValue(
      "select nome_razao from public.cliente where deleted_at is null order by nome_razao, id offset 2500 limit 1"));
  struct Case {
    const char *list;
    std::string sql;
    bool forced;
    const char *index;
  };
  const Case cases[] = {
      {"visits, first page",
       "select * from public.atendimento_externo where deleted_at is null order by data_visita desc nulls last, id "
       "asc nulls last limit 1000",
       false, "atendimento_externo_list_idx"},
      {"visits, later page",
       "select * from public.atendimento_externo where deleted_at is null and " +
           after("data_visita", "<=", "<", visitAt + "::timestamptz", "id") +
           " order by data_visita desc nulls last, id asc nulls last limit 1000",
       false, "atendimento_externo_list_idx"},
      {"customers, later page",
       "select * from public.cliente where deleted_at is null and " + after("nome_razao", ">=", ">", nameAt, "id") +
           " order by nome_razao asc nulls last, id asc nulls last limit 1000",
       true, "cliente_list_idx"},
      {"classifications, later page",
       "select * from public.classificacao where deleted_at is null and " +
           after("descricao", ">=", ">", literal("Aves"), "id") +
           " order by descricao asc nulls last, id asc nulls last limit 1000",
       true, "classificacao_list_idx"},
      {"objectives, later page",
       "select * from public.objetivo where deleted_at is null and " +
           after("descricao", ">=", ">", literal("Pós-venda"), "id") +
           " order by descricao asc nulls last, id asc nulls last limit 1000",
       true, "objetivo_list_idx"},
      {"responsibles, later page",
       "select * from public.responsavel_pelo_atendimento where " + after("nome", ">=", ">", literal("Carla"), "id") +
           " order by nome asc nulls last, id asc nulls last limit 1000",
       true, "responsavel_pelo_atendimento_list_idx"},
      {"profiles, later page",
       "select * from public.profiles where " + after("nome", ">=", ">", literal("Carla"), "user_id") +
           " order by nome asc nulls last, user_id asc nulls last limit 1000",
       true, "profiles_list_idx"},
  };
  for (const Case &c : cases) {
    std::string plan;
    const auto rows =
        c.forced ? b.sql("select public.plan_without_table_scans($1)", {c.sql}) : b.sql("explain " + c.sql);
    for (const auto &row : rows)
      plan += row[0] + "\n";
    EXPECT_NE(plan.find(std::string("Index Scan using ") + c.index), std::string::npos) << c.list << "\n" << plan;
    EXPECT_EQ(plan.find("Sort"), std::string::npos) << c.list << "\n" << plan;
    if (c.sql.find(" and (") != std::string::npos) {
      EXPECT_NE(plan.find("Index Cond"), std::string::npos) << c.list << ": the scan does not start at the cursor\n"
                                                            << plan;
    }
  }
}

// The small tables get the same indexes; whether the planner uses them on a
// few rows is its choice, so only their definitions are checked.
TEST_F(ScaleSeedTest, EveryListOrderHasItsIndex) {
  auto &b = *backend;
  const std::pair<const char *, const char *> indexes[] = {
      {"atendimento_externo_list_idx", "(data_visita DESC NULLS LAST, id) WHERE (deleted_at IS NULL)"},
      {"cliente_list_idx", "(nome_razao, id) WHERE (deleted_at IS NULL)"},
      {"classificacao_list_idx", "(descricao, id) WHERE (deleted_at IS NULL)"},
      {"objetivo_list_idx", "(descricao, id) WHERE (deleted_at IS NULL)"},
      {"responsavel_pelo_atendimento_list_idx", "(nome, id)"},
      {"profiles_list_idx", "(nome, user_id)"},
  };
  for (const auto &[name, definition] : indexes) {
    const std::string actual = b.sqlValue("select indexdef from pg_indexes where indexname = $1", {name});
    EXPECT_NE(actual.find(definition), std::string::npos) << name << ": " << actual;
  }
}

} // namespace
} // namespace varnel::test
