// The dashboard against the local back-end: the figures equal what the
// database holds, and are the same whether the server's count function gives
// them, one count per responsible does, or every visit's responsible column
// is read, on the demo data and on generated data with visits of unknown
// responsibles; a project without the count function gets the same figures;
// and each per-responsible count is an index scan.

#include "LocalBackend.h"
#include "integration/Connection.h"

#include "dashboard/DashboardViewModel.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <map>

using namespace varnel;
using namespace varnel::test;

namespace {

std::string describe(const QList<DashboardAtendimentoResponsavelStat> &stats) {
  std::string text;
  for (const auto &s : stats)
    text += s.responsavelId.toString(QUuid::WithoutBraces).toStdString() + " " + s.nome.toStdString() + " " +
            std::to_string(s.quantidade) + "\n";
  return text;
}

// The screen's figures, checked against the database and against the
// figures of the other ways of counting.
void expectFiguresMatch(const LocalBackend &backend, Connection &connection, bool hasCountFunction = true) {
  DashboardViewModel model(connection.client);
  model.load();
  QDeadlineTimer deadline(std::chrono::seconds(30));
  while (model.isLoading() && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  ASSERT_FALSE(model.isLoading());
  ASSERT_FALSE(model.errorMessage()) << model.errorMessage()->toStdString();
  EXPECT_EQ(model.usesCountFunction(), hasCountFunction);

  const long long unarchived =
      std::stoll(backend.sqlValue("select count(*) from public.atendimento_externo where deleted_at is null"));
  ASSERT_GT(unarchived, 0);
  EXPECT_EQ(model.total(), unarchived);

  std::map<std::string, std::pair<std::string, long long>> expected;
  for (const auto &row : backend.sql("select v.responsavel_id::text, coalesce(r.nome, '<none>'), count(*) "
                                     "from public.atendimento_externo v "
                                     "left join public.responsavel_pelo_atendimento r on r.id = v.responsavel_id "
                                     "where v.deleted_at is null group by 1, 2"))
    expected[row[0]] = {row[1], std::stoll(row[2])};
  ASSERT_EQ(model.stats().size(), static_cast<qsizetype>(expected.size()));
  for (const auto &stat : model.stats()) {
    const auto it = expected.find(stat.responsavelId.toString(QUuid::WithoutBraces).toStdString());
    ASSERT_NE(it, expected.end());
    const std::string name = it->second.first == "<none>" ? "Responsável não identificado" : it->second.first;
    EXPECT_EQ(stat.nome.toStdString(), name);
    EXPECT_EQ(stat.quantidade, it->second.second);
  }
  for (qsizetype i = 1; i < model.stats().size(); ++i)
    EXPECT_GE(model.stats()[i - 1].quantidade, model.stats()[i].quantidade);

  const AtendimentoExternoRepository visits(connection.client);
  const ResponsavelPeloAtendimentoRepository people(connection.client);
  const QList<DashboardAtendimentoResponsavelStat> fromColumns =
      await(DashboardViewModel::loadStatsFromColumns(visits, people));
  EXPECT_EQ(model.stats(), fromColumns) << "screen:\n" << describe(model.stats()) << "read:\n" << describe(fromColumns);
  const QList<DashboardAtendimentoResponsavelStat> byCounts = await(DashboardViewModel::loadStats(visits, people));
  EXPECT_EQ(model.stats(), byCounts) << "screen:\n"
                                     << describe(model.stats()) << "counted one by one:\n"
                                     << describe(byCounts);
  if (hasCountFunction) {
    const DashboardViewModel::CountedStats byFunction =
        await(DashboardViewModel::loadStatsFromCountFunction(visits, people));
    EXPECT_FALSE(byFunction.countFunctionMissing);
    EXPECT_EQ(byFunction.stats, byCounts);
  }
}

// Visits of responsibles that are not listed: several unknown identifiers
// and the nil one, among thousands of visits of listed people, some archived.
void addVisitsOfUnknownResponsibles(const LocalBackend &backend) {
  backend.sql("alter table public.atendimento_externo "
              "drop constraint if exists atendimento_externo_responsavel_id_fkey");
  backend.sql("insert into public.atendimento_externo (cliente_id, responsavel_id, data_visita, deleted_at) "
              "select (select id from public.cliente where deleted_at is null order by id limit 1), "
              "       case when i % 97 = 0 then '00000000-0000-0000-0000-000000000000'::uuid "
              "            when i % 41 = 0 then ('00000000-0000-4000-8000-' || lpad((i % 3)::text, 12, '0'))::uuid "
              "            else r.ids[1 + (i * 7) % array_length(r.ids, 1)] end, "
              "       now() - i * interval '37 minutes', "
              "       case when i % 13 = 0 then now() end "
              "from generate_series(1, 20000) as i, "
              "     (select array_agg(id order by id) as ids from public.responsavel_pelo_atendimento) as r");
  backend.sql("analyze public.atendimento_externo");
  ASSERT_EQ(backend.sqlValue("select count(distinct v.responsavel_id) from public.atendimento_externo v "
                             "where v.deleted_at is null and not exists "
                             "(select 1 from public.responsavel_pelo_atendimento r where r.id = v.responsavel_id)"),
            "4");
}

TEST(DashboardFlow, CountsEveryUnarchivedDemoVisitByResponsible) {
  LocalBackendOptions options;
  options.seed = "demo";
  LocalBackend backend(options);
  Connection connection(backend);
  connection.signIn(backend.adminEmail(), backend.adminPassword());
  EXPECT_GT(
      std::stoll(backend.sqlValue("select count(*) from public.atendimento_externo where deleted_at is not null")), 0)
      << "the demo data should hold archived visits, which must not be counted";
  expectFiguresMatch(backend, connection);
}

// A project whose visits refer to responsibles that are not (or no longer)
// listed.
TEST(DashboardFlow, GeneratedVisitsOfUnknownResponsiblesGetARowEach) {
  LocalBackendOptions options;
  options.seed = "demo";
  LocalBackend backend(options);
  Connection connection(backend);
  connection.signIn(backend.adminEmail(), backend.adminPassword());
  addVisitsOfUnknownResponsibles(backend);
  expectFiguresMatch(backend, connection);

  // What one responsible's count runs: a scan of that person's entries in
  // the count index, not of every visit.
  const std::string someone =
      backend.sqlValue("select responsavel_id::text from public.atendimento_externo where deleted_at is null "
                       "group by 1 order by count(*) desc limit 1");
  std::string plan;
  for (const auto &row : backend.sql("explain select count(*) from public.atendimento_externo "
                                     "where deleted_at is null and responsavel_id = '" +
                                     someone + "'"))
    plan += row[0] + "\n";
  EXPECT_NE(plan.find("atendimento_externo_responsavel_idx"), std::string::npos) << plan;
  EXPECT_EQ(plan.find("Seq Scan"), std::string::npos) << plan;
}

// A project that lacks the migration with the count function: the screen
// notices and counts one responsible at a time, with the same figures.
TEST(DashboardFlow, AProjectWithoutTheCountFunctionGetsTheSameFigures) {
  LocalBackendOptions options;
  options.seed = "demo";
  LocalBackend backend(options);
  Connection connection(backend);
  connection.signIn(backend.adminEmail(), backend.adminPassword());
  addVisitsOfUnknownResponsibles(backend);
  backend.sql("drop function public.contar_atendimentos_por_responsavel()");
  expectFiguresMatch(backend, connection, false);
}

} // namespace
