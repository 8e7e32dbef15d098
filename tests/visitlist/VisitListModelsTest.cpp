// The visit list's screen model without widgets: cell texts, row tints, the
// trade-name search, whole-day bounds (daylight-saving days included), every
// sort column both ways against the plain computation, "Limpar", the CSV
// bytes, the newest load winning, and the archive and PDF failure paths.

#include "LoadedVisitList.h"
#include "NaiveVisitOrder.h"
#include "support/Wait.h"

#include "backend/BackendClient.h"
#include "reports/SmallDisk.h"
#include "support/ScriptedTransport.h"
#include "support/Wait.h"
#include "visitlist/AtendimentoExternoListViewModel.h"
#include "visitlist/VisitListIndex.h"
#include "visitlist/VisitListTexts.h"
#include "visitlist/VisitTableModel.h"

#include <QAbstractItemModelTester>
#include <QDeadlineTimer>
#include <QTest>

#include <gtest/gtest.h>

using namespace varnel;
using namespace varnel::test;

namespace {

// The placeholder that every missing or blank value turns into: a single em dash, U+2014. The
// tests compare against it wherever textOrDash, the CSV writer or a cell text has nothing else to
// show.
const QString kDash = QString(QChar(0x2014));

// Members are built in declaration order, so transport exists before client's initializer hands it
// over; with the two members swapped the client would get a transport not yet built. Every request
// the client makes then goes to the scripted transport, so the project address and key never reach
// a network.
struct Scripted {
  std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>();
  BackendClient client{BackendConfig::make(QStringLiteral("https://abcdefgh.supabase.co"), QStringLiteral("anon")),
                       transport};
};

// Puts n in the last group, padded to twelve decimal digits: uuid(7) is
// 00000000-0000-4000-8000-000000000007. The tests keep the ranges apart, with visits below 100,
// customers at 100 + n and responsibles from 201, and numbersOf reads n back from those twelve
// digits.
QUuid uuid(int n) {
  return QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QChar(u'0')));
}

// Keeps the offset written in the text (Z or -03:00) and the milliseconds, so "23:59:59.500-03:00"
// stays half a second past the last whole second of its day; visit() checks for a null report date
// before calling this.
QDateTime at(const char *iso) { return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs); }

// ---- Cell texts -----------------------------------------------------------

struct TextCase {
  // name becomes the test's suffix through the lambda at the end of each instantiation; input is
  // nullopt for a value the server left out, which is a different case from an empty QString.
  const char *name;
  std::optional<QString> input;
  QString expected;
};

class TextOrDash : public ::testing::TestWithParam<TextCase> {};
// textOrDash trims spaces, tabs and newlines at both ends and gives kDash when nothing is left or
// the value is absent; the inner text, accents included, is kept as written.
TEST_P(TextOrDash, TrimsOrDashes) { EXPECT_EQ(textOrDash(GetParam().input), GetParam().expected); }
INSTANTIATE_TEST_SUITE_P(VisitList, TextOrDash,
                         ::testing::Values(TextCase{"Absent", std::nullopt, kDash}, TextCase{"Empty", QString(), kDash},
                                           TextCase{"Blanks", QStringLiteral(" \t\n "), kDash},
                                           TextCase{"Trimmed", QStringLiteral("  São José \n"),
                                                    QStringLiteral("São José")}),
                         [](const auto &info) { return std::string(info.param.name); });

class FormatCPF : public ::testing::TestWithParam<TextCase> {};
// The input goes through textOrDash first, so an absent CPF reaches formatCPF as the dash and must
// come back as the dash. Only digits count: a masked value regroups to itself, a twelfth digit is
// dropped, and four digits give the partial "123.4".
TEST_P(FormatCPF, GroupsUpToElevenDigits) { EXPECT_EQ(formatCPF(textOrDash(GetParam().input)), GetParam().expected); }
INSTANTIATE_TEST_SUITE_P(
    VisitList, FormatCPF,
    ::testing::Values(TextCase{"BareDigits", QStringLiteral("12345678909"), QStringLiteral("123.456.789-09")},
                      TextCase{"AlreadyMasked", QStringLiteral("123.456.789-09"), QStringLiteral("123.456.789-09")},
                      TextCase{"TwelveDigitsCut", QStringLiteral("123456789091"), QStringLiteral("123.456.789-09")},
                      TextCase{"FourDigits", QStringLiteral("1234"), QStringLiteral("123.4")},
                      TextCase{"NoDigits", QStringLiteral("abc"), kDash},
                      TextCase{"Blank", QStringLiteral("  "), kDash}, TextCase{"Absent", std::nullopt, kDash}),
    [](const auto &info) { return std::string(info.param.name); });

class FormatCNPJ : public ::testing::TestWithParam<TextCase> {};
TEST_P(FormatCNPJ, GroupsUpToFourteenDigits) {
  // The same chain for CNPJ, grouped as 2.3.3/4-2 over at most fourteen digits: ten digits stop
  // after the slash ("12.345.678/00") and a fifteenth digit is dropped.
  EXPECT_EQ(formatCNPJ(textOrDash(GetParam().input)), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(
    VisitList, FormatCNPJ,
    ::testing::Values(TextCase{"BareDigits", QStringLiteral("12345678000195"), QStringLiteral("12.345.678/0001-95")},
                      TextCase{"TenDigits", QStringLiteral("1234567800"), QStringLiteral("12.345.678/00")},
                      TextCase{"Masked", QStringLiteral("12.345.678/0001-95"), QStringLiteral("12.345.678/0001-95")},
                      TextCase{"FifteenDigitsCut", QStringLiteral("123456780001951"),
                               QStringLiteral("12.345.678/0001-95")},
                      TextCase{"Absent", std::nullopt, kDash}),
    [](const auto &info) { return std::string(info.param.name); });

struct TintCase {
  const char *name;
  int index;
  bool selected;
  bool hovered;
  RowTint expected;
};

class RowBackground : public ::testing::TestWithParam<TintCase> {};
// The cases fix the precedence. Selection gives Accent whether or not the pointer is over the row,
// then the pointer gives Hover, and otherwise even indexes get Stripe while odd ones stay Clear;
// the second RowTint field is compared exactly as given.
TEST_P(RowBackground, SelectionThenPointerThenStripes) {
  const TintCase &c = GetParam();
  EXPECT_EQ(rowTint(c.index, c.selected, c.hovered), c.expected);
}
INSTANTIATE_TEST_SUITE_P(
    VisitList, RowBackground,
    ::testing::Values(TintCase{"FirstRowTinted", 0, false, false, {RowTint::Kind::Stripe, 0.06}},
                      TintCase{"SecondRowClear", 1, false, false, {RowTint::Kind::Clear, 0}},
                      TintCase{"HoveredOddRow", 1, false, true, {RowTint::Kind::Hover, 0.1}},
                      TintCase{"SelectedUnderPointer", 2, true, true, {RowTint::Kind::Accent, 0.22}},
                      TintCase{"SelectedElsewhere", 3, true, false, {RowTint::Kind::Accent, 0.22}}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- A small loaded list ----------------------------------------------------

struct Fixture {
  // The three lists that visitListReplies turns into the replies of one load. Visits point at
  // customers and responsibles by id, and an id with no entry here stands for a record the load
  // never brings.
  QList<AtendimentoExterno> itens;
  QList<Cliente> clientes;
  QList<ResponsavelPeloAtendimento> responsaveis;
};

// The model with f's rows, loaded through its own load(); the requests of
// that load are forgotten, and later ones get the script (or an empty list).
void loadFixture(Scripted &backend, AtendimentoExternoListViewModel &model, const Fixture &f) {
  // Installed before load() so the requests of that load are answered by the handler built from
  // the fixture.
  backend.transport->setHandler(visitListReplies(f.itens, f.clientes, f.responsaveis));
  // These ASSERTs end only loadFixture, not the calling test, which then goes on with whatever the
  // model holds; the size check shows that every visit came through.
  ASSERT_TRUE(loadAndWait(model));
  ASSERT_EQ(model.itens().size(), f.itens.size());
  // Dropping the handler and the recorded requests leaves later requests and counts to the test
  // alone: the failed-archive test expects exactly one request, its PATCH.
  backend.transport->setHandler({});
  backend.transport->clear();
}

Cliente cliente(int n, std::optional<QString> fantasia, QString razao, std::optional<QString> cpf,
                std::optional<QString> cnpj) {
  Cliente c;
  // The customer's id is uuid(100 + n), so cliente(1) is the record that a visit with clienteId
  // uuid(101) points at.
  c.id = uuid(100 + n);
  c.nomeFantasia = std::move(fantasia);
  c.nomeRazao = std::move(razao);
  c.cpf = std::move(cpf);
  c.cnpj = std::move(cnpj);
  return c;
}

AtendimentoExterno visit(int n, QUuid clienteId, QUuid responsavelId, const char *visita, const char *relatorio) {
  AtendimentoExterno v;
  v.id = uuid(n);
  v.clienteId = clienteId;
  v.responsavelId = responsavelId;
  v.dataVisita = at(visita);
  // A null relatorio leaves dataRelatorio unset, the "no report date" case that the report-date
  // sort puts last in both directions.
  if (relatorio)
    v.dataRelatorio = at(relatorio);
  return v;
}

// Five visits, newest first as loaded: equal texts, accents, capitals, a
// missing customer, a missing responsible and two visits without a report date.
Fixture sortFixture() {
  Fixture f;
  // Visit 2 points at customer uuid(199) and visit 3 at responsible uuid(299), and neither exists.
  // Customer 2 carries visits 1 and 5, so every sort on customer text has a tie that must keep
  // load order.
  f.clientes = {
      cliente(1, QStringLiteral("Ágata Rural"), QStringLiteral("zeta ltda"), QStringLiteral("22233344455"),
              std::nullopt),
      cliente(2, QStringLiteral("bezerro feliz"), QStringLiteral("Alfa SA"), QStringLiteral("111.222.333-44"),
              QStringLiteral("12345678000195")),
      cliente(3, QStringLiteral("Cabana"), QStringLiteral("Ômega"), std::nullopt, QStringLiteral("00111222000133"))};
  f.responsaveis = {{uuid(201), QStringLiteral("Ana"), {}, {}, {}, {}},
                    {uuid(202), QStringLiteral("bruno"), {}, {}, {}, {}}};
  f.itens = {visit(1, uuid(102), uuid(202), "2024-05-05T10:00:00Z", "2024-05-06T10:00:00Z"),
             visit(2, uuid(199), uuid(201), "2024-05-04T10:00:00Z", nullptr),
             visit(3, uuid(101), uuid(299), "2024-05-03T10:00:00Z", "2024-05-10T10:00:00Z"),
             visit(4, uuid(103), uuid(201), "2024-05-02T10:00:00Z", nullptr),
             visit(5, uuid(102), uuid(201), "2024-05-01T10:00:00Z", "2024-05-01T10:00:00Z")};
  return f;
}

// The visits' numbers, as uuid(n) made them.
QList<int> numbersOf(const QList<AtendimentoExterno> &visits) {
  QList<int> numbers;
  for (const AtendimentoExterno &item : visits)
    numbers << int(item.id.toString(QUuid::WithoutBraces).right(12).toInt());
  return numbers;
}

// Reads itensFiltrados, the rows after search, day bounds and sort, whereas itemNumbers further
// down reads itens in the order they were loaded.
QList<int> visitNumbers(const AtendimentoExternoListViewModel &model) { return numbersOf(model.itensFiltrados()); }

// naiveFilteredSorted answers with positions in f.itens, counted from zero; mapping them through
// the fixture lets both answers be compared with one list, e.g. position 0 is visit 1.
QList<int> positionsToNumbers(const Fixture &f, const QList<int> &positions) {
  QList<int> numbers;
  for (const int p : positions)
    numbers << int(f.itens.at(p).id.toString(QUuid::WithoutBraces).right(12).toInt());
  return numbers;
}

struct SortCase {
  const char *name;
  VisitSortKey key;
  bool ascending;
  QList<int> expected;
};

class Sort : public ::testing::TestWithParam<SortCase> {};

// Each expected list can be traced from sortFixture. FantasiaAsc is {2, 3, 1, 5, 4}: visit 2 has
// no customer and sorts as empty text, visit 3 has "Ágata Rural", visits 1 and 5 share "bezerro
// feliz" and stay in load order, and visit 4 has "Cabana". FantasiaDesc keeps 1 before 5 as well,
// so ties are not reversed with the direction.
TEST_P(Sort, OrdersStablyWithMissingValuesAsEmptyAndNoReportDateLast) {
  const SortCase &c = GetParam();
  Scripted backend;
  AtendimentoExternoListViewModel model(backend.client, {});
  const Fixture f = sortFixture();
  loadFixture(backend, model, f);
  // Reach the direction through the header clicks.
  model.toggleSort(c.key);
  // The first click on a column gives that column's own starting direction (see ToggleSort), so a
  // second click is needed only when that start differs from the case's direction.
  if (model.sortAscending() != c.ascending)
    model.toggleSort(c.key);
  ASSERT_EQ(model.sortKey(), c.key);
  ASSERT_EQ(model.sortAscending(), c.ascending);
  EXPECT_EQ(visitNumbers(model), c.expected);

  QHash<QUuid, Cliente> clientes;
  for (const Cliente &cl : f.clientes)
    clientes.insert(cl.id, cl);
  QHash<QUuid, ResponsavelPeloAtendimento> responsaveis;
  for (const auto &r : f.responsaveis)
    responsaveis.insert(r.id, r);
  // The plain computation gets no search text, the same key and direction, and UTC; agreeing with
  // it as well as with the written list guards against a wrong expectation in the table below.
  const QList<int> naive =
      naiveFilteredSorted(f.itens, clientes, responsaveis, {QString(), {}, {}, c.key, c.ascending}, QTimeZone::utc());
  EXPECT_EQ(positionsToNumbers(f, naive), c.expected);
}

// RelatorioAsc {5, 1, 3, 2, 4} runs from 1 May to 10 May, and RelatorioDesc {3, 1, 5, 2, 4}
// reverses only those three: visits 2 and 4, without a report date, close both lists in load
// order. CpfAsc opens with 2 and 4, the visit with no customer and the customer with no CPF, both
// empty.
INSTANTIATE_TEST_SUITE_P(VisitList, Sort,
                         ::testing::Values(SortCase{"FantasiaAsc", VisitSortKey::Fantasia, true, {2, 3, 1, 5, 4}},
                                           SortCase{"FantasiaDesc", VisitSortKey::Fantasia, false, {4, 1, 5, 3, 2}},
                                           SortCase{"RazaoAsc", VisitSortKey::Razao, true, {2, 1, 5, 4, 3}},
                                           SortCase{"RazaoDesc", VisitSortKey::Razao, false, {3, 4, 1, 5, 2}},
                                           SortCase{"CpfAsc", VisitSortKey::Cpf, true, {2, 4, 1, 5, 3}},
                                           SortCase{"CpfDesc", VisitSortKey::Cpf, false, {3, 1, 5, 2, 4}},
                                           SortCase{"CnpjAsc", VisitSortKey::Cnpj, true, {2, 3, 4, 1, 5}},
                                           SortCase{"CnpjDesc", VisitSortKey::Cnpj, false, {1, 5, 4, 2, 3}},
                                           SortCase{"VisitaAsc", VisitSortKey::Visita, true, {5, 4, 3, 2, 1}},
                                           SortCase{"VisitaDesc", VisitSortKey::Visita, false, {1, 2, 3, 4, 5}},
                                           SortCase{"RelatorioAsc", VisitSortKey::Relatorio, true, {5, 1, 3, 2, 4}},
                                           SortCase{"RelatorioDesc", VisitSortKey::Relatorio, false, {3, 1, 5, 2, 4}},
                                           SortCase{"ResponsavelAsc", VisitSortKey::Responsavel, true, {3, 2, 4, 5, 1}},
                                           SortCase{
                                               "ResponsavelDesc", VisitSortKey::Responsavel, false, {1, 2, 4, 5, 3}}),
                         [](const auto &info) { return std::string(info.param.name); });

struct ToggleCase {
  const char *name;
  QList<VisitSortKey> clicks;
  VisitSortKey key;
  bool ascending;
};

class ToggleSort : public ::testing::TestWithParam<ToggleCase> {};
// A fresh model sorts by Visita descending, so one click on Visita turns it ascending; a click
// that comes from another column restarts at that column's own direction, ascending for the text
// columns and descending for Visita and Relatorio.
TEST_P(ToggleSort, SameColumnFlipsOtherColumnStartsAtItsDirection) {
  Scripted backend;
  AtendimentoExternoListViewModel model(backend.client, {});
  for (const VisitSortKey key : GetParam().clicks)
    model.toggleSort(key);
  EXPECT_EQ(model.sortKey(), GetParam().key);
  EXPECT_EQ(model.sortAscending(), GetParam().ascending);
}
INSTANTIATE_TEST_SUITE_P(
    VisitList, ToggleSort,
    ::testing::Values(ToggleCase{"FreshIsNewestVisitFirst", {}, VisitSortKey::Visita, false},
                      ToggleCase{"VisitaAgainIsOldestFirst", {VisitSortKey::Visita}, VisitSortKey::Visita, true},
                      ToggleCase{"VisitaFromAnotherColumnIsNewestFirst",
                                 {VisitSortKey::Fantasia, VisitSortKey::Visita},
                                 VisitSortKey::Visita,
                                 false},
                      ToggleCase{"TextStartsAscending", {VisitSortKey::Responsavel}, VisitSortKey::Responsavel, true},
                      ToggleCase{
                          "TextTwiceDescending", {VisitSortKey::Cpf, VisitSortKey::Cpf}, VisitSortKey::Cpf, false},
                      ToggleCase{"RelatorioStartsDescending",
                                 {VisitSortKey::Razao, VisitSortKey::Relatorio},
                                 VisitSortKey::Relatorio,
                                 false}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- Search -----------------------------------------------------------------

struct SearchCase {
  const char *name;
  QString search;
  QList<int> expected;
};

class Search : public ::testing::TestWithParam<SearchCase> {};
TEST_P(Search, MatchesTheTradeNameTrimmedAndLowercasedWithAccentsAsWritten) {
  Scripted backend;
  AtendimentoExternoListViewModel model(backend.client, {});
  Fixture f;
  // Visit 3's customer has no trade name though its razão contains "boa", and visit 4 has no
  // customer at all; both fail every non-blank search, which shows that only the trade name is
  // searched.
  f.clientes = {cliente(1, QStringLiteral("Fazenda Boa Vista"), QStringLiteral("Boa Vista Ltda"), {}, {}),
                cliente(2, QStringLiteral("Clínica São José"), QStringLiteral("SJ"), {}, {}),
                cliente(3, std::nullopt, QStringLiteral("Sem Fantasia Boa"), {}, {})};
  f.itens = {visit(1, uuid(101), uuid(201), "2024-05-05T10:00:00Z", nullptr),
             visit(2, uuid(102), uuid(201), "2024-05-04T10:00:00Z", nullptr),
             visit(3, uuid(103), uuid(201), "2024-05-03T10:00:00Z", nullptr),
             visit(4, uuid(199), uuid(201), "2024-05-02T10:00:00Z", nullptr)};
  loadFixture(backend, model, f);
  model.setSearchFantasia(GetParam().search);
  EXPECT_EQ(visitNumbers(model), GetParam().expected);
}
// Blanks are trimmed before matching, so "   " filters nothing and "  BOA vista " matches "Fazenda
// Boa Vista"; letters are lowercased but accents are not folded, so "sao" misses "Clínica São
// José". The dash shown for a missing trade name is not text that a search can match.
INSTANTIATE_TEST_SUITE_P(VisitList, Search,
                         ::testing::Values(SearchCase{"Empty", QString(), {1, 2, 3, 4}},
                                           SearchCase{"OnlyBlanksFiltersNothing", QStringLiteral("   "), {1, 2, 3, 4}},
                                           SearchCase{"CapitalsAndBlanks", QStringLiteral("  BOA vista "), {1}},
                                           SearchCase{"AccentAsWritten", QStringLiteral("são"), {2}},
                                           SearchCase{"NoAccentMissesAccented", QStringLiteral("sao"), {}},
                                           SearchCase{
                                               "MissingTradeNameOrCustomerNeverMatch", QStringLiteral("boa"), {1}},
                                           SearchCase{"Dash", kDash, {}}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- Whole-day bounds -------------------------------------------------------

struct DayCase {
  const char *name;
  const char *de;  // any time of the day; nullptr is off
  const char *ate; // the same
  // Pairs of a visit time and whether the day bounds keep it; visits are numbered 1, 2 and so on
  // in this order.
  QList<std::pair<const char *, bool>> visits;
};

class DayBounds : public ::testing::TestWithParam<DayCase> {};

TEST_P(DayBounds, KeepWholeDaysInTheUsersTimeZone) {
  const DayCase &c = GetParam();
  Scripted backend;
  AtendimentoExternoListViewModel model(backend.client, {});
  // Bounds are whole days in this zone, so an instant near midnight can fall on a different day
  // here than in UTC.
  model.setTimeZone(QTimeZone("America/Sao_Paulo"));
  Fixture f;
  QList<int> expected;
  int n = 0;
  for (const auto &[when, shown] : c.visits) {
    ++n;
    f.itens << visit(n, uuid(101), uuid(201), when, nullptr);
    if (shown)
      expected << n;
  }
  // Oldest first, so the expectation reads in the order of the table.
  loadFixture(backend, model, f);
  model.toggleSort(VisitSortKey::Visita);
  if (c.de) {
    model.setFiltroDeEnabled(true);
    // Only the date of the case's time in São Paulo is used: "2024-03-05T18:00:00-03:00" gives 5
    // March, so in SameDayMidnightTo235959 a "de" time later than the "ate" time still selects the
    // whole of 5 March.
    model.setFiltroDe(at(c.de).toTimeZone(QTimeZone("America/Sao_Paulo")).date());
  }
  if (c.ate) {
    model.setFiltroAteEnabled(true);
    model.setFiltroAte(at(c.ate).toTimeZone(QTimeZone("America/Sao_Paulo")).date());
  }
  EXPECT_EQ(visitNumbers(model), expected);
}

// The upper bound stops at 23:59:59 exactly: a visit at 23:59:59.500 is left out, as is midnight
// of the next day. With de after ate no visit is kept, and with only de set the far future is
// still kept.
INSTANTIATE_TEST_SUITE_P(
    VisitList, DayBounds,
    ::testing::Values(DayCase{"SameDayMidnightTo235959",
                              "2024-03-05T18:00:00-03:00",
                              "2024-03-05T06:00:00-03:00",
                              {{"2024-03-04T23:59:59-03:00", false},
                               {"2024-03-05T00:00:00-03:00", true},
                               {"2024-03-05T23:59:59-03:00", true},
                               {"2024-03-05T23:59:59.500-03:00", false},
                               {"2024-03-06T00:00:00-03:00", false}}},
                      DayCase{"DeAfterAteIsEmpty",
                              "2024-03-06T00:00:00-03:00",
                              "2024-03-05T00:00:00-03:00",
                              {{"2024-03-05T12:00:00-03:00", false}, {"2024-03-06T12:00:00-03:00", false}}},
                      DayCase{"OnlyDe",
                              "2024-03-05T12:00:00-03:00",
                              nullptr,
                              {{"2024-03-04T23:59:59-03:00", false}, {"2030-01-01T00:00:00-03:00", true}}},
                      // Clocks went from 00:00 to 01:00: the day has 23 hours and ends at
                      // 23:59:59 all the same, not an hour into the next day.
                      DayCase{"DaylightSavingStarts2018",
                              "2018-11-04T12:00:00-02:00",
                              "2018-11-04T12:00:00-02:00",
                              {{"2018-11-03T23:59:59-03:00", false},
                               {"2018-11-04T01:00:00-02:00", true},
                               {"2018-11-04T23:59:59-02:00", true},
                               {"2018-11-05T00:30:00-02:00", false}}},
                      // Clocks went from 00:00 back to 23:00: the day has 25 hours and its
                      // repeated last hour is still that day.
                      DayCase{"DaylightSavingEnds2019",
                              "2019-02-16T12:00:00-02:00",
                              "2019-02-16T12:00:00-02:00",
                              {{"2019-02-16T00:00:00-02:00", true},
                               {"2019-02-16T23:30:00-02:00", true},
                               {"2019-02-16T23:30:00-03:00", true},
                               {"2019-02-17T00:00:00-03:00", false}}}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- "Limpar" -----------------------------------------------------------------

struct ClearCase {
  const char *name;
  std::function<void(AtendimentoExternoListViewModel &)> arrange;
  bool enabled;
};

class Clear : public ::testing::TestWithParam<ClearCase> {};
// canClear follows what was typed or switched on, not what filters: a search of only spaces
// filters nothing yet enables it, and a bound turned on and then off leaves it disabled. clear()
// empties the search and sets both bounds to nullopt.
TEST_P(Clear, EnabledByAnySearchOrBoundAndResetsThemAll) {
  Scripted backend;
  AtendimentoExternoListViewModel model(backend.client, {});
  GetParam().arrange(model);
  EXPECT_EQ(model.canClear(), GetParam().enabled);
  model.clear();
  EXPECT_FALSE(model.canClear());
  EXPECT_EQ(model.searchFantasia(), QString());
  EXPECT_EQ(model.filtroDe(), std::nullopt);
  EXPECT_EQ(model.filtroAte(), std::nullopt);
}
INSTANTIATE_TEST_SUITE_P(VisitList, Clear,
                         ::testing::Values(ClearCase{"Fresh", [](auto &) {}, false},
                                           ClearCase{"OnlySpaces",
                                                     [](auto &m) { m.setSearchFantasia(QStringLiteral("  ")); }, true},
                                           ClearCase{"De", [](auto &m) { m.setFiltroDeEnabled(true); }, true},
                                           ClearCase{"Ate", [](auto &m) { m.setFiltroAteEnabled(true); }, true},
                                           ClearCase{"BoundOnThenOff",
                                                     [](auto &m) {
                                                       m.setFiltroDeEnabled(true);
                                                       m.setFiltroDeEnabled(false);
                                                     },
                                                     false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(VisitListBounds, TurningABoundBackOnStartsAtTodayAgain) {
  Scripted backend;
  AtendimentoExternoListViewModel model(backend.client, {});
  // Enabling a bound fills it with today; turning it off and on again starts at today once more
  // rather than at the 2 January 2020 set in between.
  model.setFiltroDeEnabled(true);
  ASSERT_TRUE(model.filtroDe());
  EXPECT_EQ(model.filtroDe()->date(), QDate::currentDate());
  model.setFiltroDe(QDate(2020, 1, 2));
  model.setFiltroDeEnabled(false);
  model.setFiltroDeEnabled(true);
  EXPECT_EQ(model.filtroDe()->date(), QDate::currentDate());
}

// ---- CSV ----------------------------------------------------------------------

TEST(VisitListCsv, WritesTheShownRowsWithTitlesBomSemicolonsAndQuotes) {
  Scripted backend;
  AtendimentoExternoListViewModel model(backend.client, {});
  Fixture f;
  f.clientes = {cliente(1, QStringLiteral("Sítio \"Bela\"; Vista"), QStringLiteral("Bela Vista\nLtda"),
                        QStringLiteral("12345678909"), std::nullopt)};
  f.responsaveis = {{uuid(201), QStringLiteral("Ana Lúcia"), {}, {}, {}, {}}};
  f.itens = {visit(1, uuid(101), uuid(201), "2024-05-05T12:00:00Z", "2024-05-06T12:00:00Z"),
             visit(2, uuid(199), uuid(299), "2024-05-04T12:00:00Z", nullptr)};
  loadFixture(backend, model, f);
  // The expected dates come from formatDate itself, so the expected bytes do not depend on the
  // date format it uses.
  const QString visit1 = formatDate(at("2024-05-05T12:00:00Z"));
  const QString report1 = formatDate(at("2024-05-06T12:00:00Z"));
  const QString visit2 = formatDate(at("2024-05-04T12:00:00Z"));
  // The cell holding a quote and a semicolon and the one holding a newline are wrapped in quotes
  // with inner quotes doubled; the bare CPF is written masked, the missing CNPJ, report date,
  // customer and responsible as the dash, and each line ends in CR LF.
  const QString expected =
      QStringLiteral(
          "Cliente;Razão Social;CPF;CNPJ;Data da Visita;Data do Relatório;Responsável pelo Atendimento\r\n") +
      QStringLiteral("\"Sítio \"\"Bela\"\"; Vista\";\"Bela Vista\nLtda\";123.456.789-09;—;%1;%2;Ana Lúcia\r\n")
          .arg(visit1, report1) +
      QStringLiteral("—;—;—;—;%1;—;—\r\n").arg(visit2);
  // The three bytes EF BB BF are the UTF-8 byte order mark, written ahead of the UTF-8 text.
  EXPECT_EQ(model.csv(), QByteArrayLiteral("\xEF\xBB\xBF") + expected.toUtf8());

  // Only the rows shown, in their order.
  model.setSearchFantasia(QStringLiteral("sítio"));
  // The search keeps only visit 1, so the count is the title line plus one row; the newline inside
  // "Bela Vista\nLtda" is a lone LF and is not counted.
  EXPECT_EQ(model.csv().count("\r\n"), 2);
}

// Cells a spreadsheet would run as a formula are written as quoted text
// behind a single quote; other cells are written as they are.
struct CsvCellCase {
  const char *name;
  QString cell;
  QString written;
};

// GoogleTest prints parameters in failure messages through this overload, so a failing case shows
// its name rather than the raw bytes of the struct.
void PrintTo(const CsvCellCase &c, std::ostream *os) { *os << c.name; }

class VisitListCsvCell : public ::testing::TestWithParam<CsvCellCase> {};

TEST_P(VisitListCsvCell, IsWrittenAsText) {
  const CsvCellCase &c = GetParam();
  const QByteArray document =
      csvDocument({QStringLiteral("Cliente"), QStringLiteral("CPF")}, {{c.cell, QStringLiteral("123.456.789-09")}});
  // mid(3) skips the byte order mark; the second column is fixed, so only the treatment of the
  // first cell is under test.
  EXPECT_EQ(QString::fromUtf8(document.mid(3)),
            QStringLiteral("Cliente;CPF\r\n") + c.written + QStringLiteral(";123.456.789-09\r\n"));
}

// A leading =, +, -, @, tab or carriage return gets an apostrophe and the whole cell quoted, inner
// quotes doubled as in "equals". The same signs further into the text, the dash placeholder, a
// date starting with a digit and an empty cell are written unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cells, VisitListCsvCell,
    ::testing::Values(CsvCellCase{"equals", QStringLiteral("=HYPERLINK(\"http://x\";\"y\")"),
                                  QStringLiteral("\"'=HYPERLINK(\"\"http://x\"\";\"\"y\"\")\"")},
                      CsvCellCase{"plus", QStringLiteral("+55 43 9999"), QStringLiteral("\"'+55 43 9999\"")},
                      CsvCellCase{"minus", QStringLiteral("-2+3"), QStringLiteral("\"'-2+3\"")},
                      CsvCellCase{"at", QStringLiteral("@SUM(A1:A9)"), QStringLiteral("\"'@SUM(A1:A9)\"")},
                      CsvCellCase{"tab", QStringLiteral("\t=1+1"), QStringLiteral("\"'\t=1+1\"")},
                      CsvCellCase{"carriage_return", QStringLiteral("\r=1+1"), QStringLiteral("\"'\r=1+1\"")},
                      CsvCellCase{"sign_inside_stays", QStringLiteral("Fazenda =1 - Sul"),
                                  QStringLiteral("Fazenda =1 - Sul")},
                      CsvCellCase{"dash_placeholder_stays", QStringLiteral("—"), QStringLiteral("—")},
                      CsvCellCase{"date_stays", QStringLiteral("05/05/2024"), QStringLiteral("05/05/2024")},
                      CsvCellCase{"empty_stays", QString(), QString()}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(VisitListCsv, AFailedWriteSaysSoAndLeavesNoFile) {
  Scripted backend;
  AtendimentoExternoListViewModel model(backend.client, {});
  // The folder does not exist, so opening the file fails before anything is written.
  model.exportCsv(QStringLiteral("/nonexistent-folder/atendimentos.csv"));
  ASSERT_TRUE(model.errorMessage());
  EXPECT_TRUE(model.errorMessage()->startsWith(AtendimentoExternoListViewModel::exportFailurePrefix()));
  // The failure goes only to errorMessage under the export prefix; no notice is raised alongside
  // it.
  EXPECT_FALSE(model.noticeMessage());
}

// A disk that is full, or mounted read-only, under the chosen file: the
// export says why in its own words and leaves no file, whole or partial.
class VisitListCsvDisk : public ::testing::TestWithParam<SmallDisk::Kind> {};

TEST_P(VisitListCsvDisk, AFailedWriteSaysWhyAndLeavesNoFile) {
  SmallDisk disk(GetParam());
  // Where no small disk can be mounted the test is skipped rather than failed.
  if (!disk.isMounted())
    GTEST_SKIP() << "cannot mount a small disk here";
  Scripted backend;
  AtendimentoExternoListViewModel model(backend.client, {});
  loadFixture(backend, model, sortFixture());
  model.exportCsv(disk.path() + QStringLiteral("/atendimentos.csv"));
  ASSERT_TRUE(model.errorMessage());
  // These are the operating system's texts for ENOSPC and EROFS, which the message must carry
  // after the prefix.
  const QString cause = GetParam() == SmallDisk::Kind::Full ? QStringLiteral("No space left on device")
                                                            : QStringLiteral("Read-only file system");
  EXPECT_TRUE(model.errorMessage()->startsWith(AtendimentoExternoListViewModel::exportFailurePrefix()));
  EXPECT_TRUE(model.errorMessage()->contains(cause)) << model.errorMessage()->toStdString();
  EXPECT_FALSE(model.noticeMessage());
  // An empty listing shows that nothing was left behind, neither a whole file nor a partial one
  // from a write that ran out of room.
  EXPECT_EQ(disk.entries(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Disks, VisitListCsvDisk, ::testing::Values(SmallDisk::Kind::Full, SmallDisk::Kind::ReadOnly),
                         [](const auto &info) {
                           // Names the two instances Full and ReadOnly after the disk kind.
                           return std::string(info.param == SmallDisk::Kind::Full ? "Full" : "ReadOnly");
                         });

// ---- Load, archive and PDF sequences ------------------------------------------

QByteArray visitRows(const QList<std::pair<int, int>> &visitsAndCustomers) {
  // ordered_json keeps keys in insertion order, so dump() gives stable bytes. Each row's customer
  // is uuid(100 + c) and its responsible uuid(201), and all share one visit date, so the order
  // comes only from the list given.
  nlohmann::ordered_json rows = nlohmann::ordered_json::array();
  for (const auto &[v, c] : visitsAndCustomers)
    rows.push_back({{"id", uuid(v).toString(QUuid::WithoutBraces).toStdString()},
                    {"cliente_id", uuid(100 + c).toString(QUuid::WithoutBraces).toStdString()},
                    {"responsavel_id", uuid(201).toString(QUuid::WithoutBraces).toStdString()},
                    {"data_visita", "2024-05-05T10:00:00.000Z"}});
  return QByteArray::fromStdString(rows.dump());
}

QByteArray clienteRows(const QList<std::pair<int, QString>> &rows) {
  // Only the id, a fixed razão and the trade name are written; the trade name is what cellTexts
  // shows first.
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto &[c, fantasia] : rows)
    list.push_back({{"id", uuid(100 + c).toString(QUuid::WithoutBraces).toStdString()},
                    {"nome_razao", "Razão"},
                    {"nome_fantasia", fantasia.toStdString()}});
  return QByteArray::fromStdString(list.dump());
}

TEST(VisitListLoad, TheNewestLoadWinsWhateverOrderRepliesArriveIn) {
  Scripted backend;
  AtendimentoExternoListViewModel model(backend.client, {});
  // Replies go to requests in the order they are made: the first load's page gets this visit, its
  // customer read is held, and the empty reply answers its third request.
  backend.transport->reply(200, visitRows({{1, 1}}));
  backend.transport->hold(); // the first load's customers wait
  backend.transport->reply(200, "[]");
  model.load();
  ASSERT_TRUE(waitUntil([&] { return backend.transport->held() == 1; }));
  // The second load abandons the first one's customer read and completes.
  backend.transport->reply(200, visitRows({{2, 2}}));
  backend.transport->reply(200, clienteRows({{2, QStringLiteral("Nova")}}));
  backend.transport->reply(200, "[]");
  model.load();
  // Starting the second load aborts the held customer read of the first, and only that one.
  ASSERT_EQ(backend.transport->aborted().size(), 1);
  EXPECT_TRUE(backend.transport->aborted().first().contains("/cliente?"));
  // Six requests are three per load; that the count stays six after a short wait shows the aborted
  // load neither retries nor goes on.
  ASSERT_TRUE(waitUntil([&] { return backend.transport->requests().size() == 6 && !model.isLoading(); }));
  // Nothing of the first load is applied later: not its rows, not the
  // abandoned read's failure.
  QTest::qWait(50);
  EXPECT_EQ(backend.transport->requests().size(), 6);
  ASSERT_EQ(model.itens().size(), 1);
  EXPECT_EQ(model.itens().first().id, uuid(2));
  // The first cell text is the trade name from the second load's customer reply; nothing from the
  // first load's visit 1 or its aborted read is applied.
  EXPECT_EQ(model.cellTexts(model.itens().first()).first(), QStringLiteral("Nova"));
  EXPECT_EQ(model.errorMessage(), std::nullopt);
  EXPECT_FALSE(model.isLoading());
}

// ---- Loads in pages ------------------------------------------------------------

// Visits with their own visit dates: (visit, customer, "yyyy-MM-ddTHH:mm:ssZ").
QByteArray datedVisitRows(const QList<std::tuple<int, int, const char *>> &rows) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto &[v, c, date] : rows)
    list.push_back({{"id", uuid(v).toString(QUuid::WithoutBraces).toStdString()},
                    {"cliente_id", uuid(100 + c).toString(QUuid::WithoutBraces).toStdString()},
                    {"responsavel_id", uuid(201).toString(QUuid::WithoutBraces).toStdString()},
                    {"data_visita", date}});
  return QByteArray::fromStdString(list.dump());
}

// A first page cut by the server's cap: the count of the whole list rides along.
HttpHeaders cutAt(int rows, int total) {
  HttpHeaders headers;
  // Writes the range as "first-last/total", zero-based and inclusive: cutAt(2, 5) gives "0-1/5",
  // two rows of five, and the total is what expectedCount later reports.
  headers.set("Content-Range", "0-" + QByteArray::number(rows - 1) + "/" + QByteArray::number(total));
  return headers;
}

QList<int> itemNumbers(const AtendimentoExternoListViewModel &model) { return numbersOf(model.itens()); }

// The page tests look for customer ids in request URLs in this form, without braces and in
// capitals.
QString idText(int n) { return uuid(n).toString(QUuid::WithoutBraces).toUpper(); }

TEST(VisitListPages, RowsShowAsPagesArriveWithTheirCustomersAndACount) {
  Scripted backend;
  AtendimentoExternoListViewModel model(backend.client, {});
  // The first page is cut at two rows of five; the next two replies answer this page's customer
  // read and one more request, and the fourth request, the second page, is held.
  backend.transport->reply(200, datedVisitRows({{1, 1, "2024-05-05T10:00:00Z"}, {2, 2, "2024-05-04T10:00:00Z"}}),
                           cutAt(2, 5));
  backend.transport->reply(200, clienteRows({{1, QStringLiteral("Um")}, {2, QStringLiteral("Dois")}}));
  backend.transport->reply(200, "[]");
  backend.transport->hold(); // the second page
  model.load();
  ASSERT_TRUE(waitUntil([&] { return backend.transport->held() == 1; }));
  // The first page is on screen, named, while the rest is read.
  EXPECT_EQ(itemNumbers(model), (QList<int>{1, 2}));
  EXPECT_EQ(model.cellTexts(model.itens().at(1)).first(), QStringLiteral("Dois"));
  EXPECT_TRUE(model.isLoading());
  EXPECT_EQ(model.loadingText(), QStringLiteral("Carregando… 2 atendimentos"));
  EXPECT_EQ(model.expectedCount(), 5);
  const QList<HttpRequest> &wire = backend.transport->requests();
  ASSERT_EQ(wire.size(), 4);
  // The first page carries the server's order, data_visita descending with nulls last and then id
  // ascending (%2C is the encoded comma), and no and= filter; the held second page carries one.
  EXPECT_TRUE(wire[0].url.contains("order=data_visita.desc.nullslast%2Cid.asc"));
  EXPECT_FALSE(wire[0].url.contains("and="));
  EXPECT_TRUE(wire[3].url.contains("and=")) << wire[3].url.toStdString();

  // The second page brings one customer not seen yet: only that one is asked
  // for, once the third page has left.
  backend.transport->hold(); // the third page
  backend.transport->reply(200, clienteRows({{3, QStringLiteral("Três")}}));
  // Releasing the second page sends the third page as wire[4] and then the customer read as
  // wire[5].
  backend.transport->release(200, datedVisitRows({{3, 1, "2024-05-03T10:00:00Z"}, {4, 3, "2024-05-02T10:00:00Z"}}));
  ASSERT_TRUE(waitUntil([&] { return backend.transport->held() == 1; }));
  ASSERT_EQ(wire.size(), 6);
  EXPECT_TRUE(wire[4].url.contains("and=")) << wire[4].url.toStdString();
  EXPECT_TRUE(wire[5].url.contains(idText(103).toLatin1())) << wire[5].url.toStdString();
  EXPECT_FALSE(wire[5].url.contains(idText(101).toLatin1()));
  EXPECT_EQ(itemNumbers(model), (QList<int>{1, 2, 3, 4}));
  EXPECT_EQ(model.loadingText(), QStringLiteral("Carregando… 4 atendimentos"));

  // A short page ends the list; its customer is known, so nothing more is asked.
  backend.transport->release(200, datedVisitRows({{5, 2, "2024-05-01T10:00:00Z"}}));
  ASSERT_TRUE(waitUntil([&] { return !model.isLoading(); }));
  EXPECT_EQ(wire.size(), 6);
  EXPECT_EQ(itemNumbers(model), (QList<int>{1, 2, 3, 4, 5}));
  // Three customers, 101 to 103, each read once, for five rows.
  EXPECT_EQ(model.clientesById().size(), 3);
  EXPECT_EQ(model.cellTexts(model.itens().at(3)).first(), QStringLiteral("Três"));
  EXPECT_EQ(model.loadingText(), std::nullopt);
  EXPECT_EQ(model.errorMessage(), std::nullopt);
}

TEST(VisitListPages, TheNextPageIsAskedForWhileCustomersAreReadAndRowsKeepTheServersOrder) {
  Scripted backend;
  AtendimentoExternoListViewModel model(backend.client, {});
  // With two rows a page and seven in all, four pages are needed; the script queues three pages
  // whose customer reads are all held, with one empty reply after the first read.
  backend.transport->reply(200, datedVisitRows({{1, 1, "2024-05-06T10:00:00Z"}, {2, 2, "2024-05-05T10:00:00Z"}}),
                           cutAt(2, 7));
  backend.transport->hold(); // page 1's customers
  backend.transport->reply(200, "[]");
  backend.transport->reply(200, datedVisitRows({{3, 3, "2024-05-04T10:00:00Z"}, {4, 1, "2024-05-03T10:00:00Z"}}));
  backend.transport->hold(); // page 2's customers
  backend.transport->reply(200, datedVisitRows({{5, 4, "2024-05-02T10:00:00Z"}, {6, 3, "2024-05-01T10:00:00Z"}}));
  backend.transport->hold(); // page 3's customers
  model.load();
  // Three pages read while no customer has come; the fourth waits for them.
  ASSERT_TRUE(waitUntil([&] { return backend.transport->held() == 3; }));
  QTest::qWait(20);
  const QList<HttpRequest> &wire = backend.transport->requests();
  ASSERT_EQ(wire.size(), 7);
  // wire[4] is page 2's customer read: it asks for 103 but not 101, which page 1's read already
  // asked for even though that read has not answered yet; wire[6], page 3's read, asks for 104.
  EXPECT_TRUE(wire[4].url.contains(idText(103).toLatin1()));
  EXPECT_FALSE(wire[4].url.contains(idText(101).toLatin1())) << "a customer asked for twice";
  EXPECT_TRUE(wire[6].url.contains(idText(104).toLatin1()));
  // No row is shown while page 1's customers are missing, though six rows have been read, as the
  // loading text counts.
  EXPECT_TRUE(model.itens().isEmpty());
  EXPECT_EQ(model.loadingText(), QStringLiteral("Carregando… 6 atendimentos"));

  // Later pages' customers first: their rows wait behind page 1's, and so
  // does the next page.
  backend.transport->release(200, clienteRows({{3, QStringLiteral("Três")}}), 1);
  backend.transport->release(200, clienteRows({{4, QStringLiteral("Quatro")}}), 1);
  QTest::qWait(20);
  EXPECT_TRUE(model.itens().isEmpty());
  EXPECT_EQ(wire.size(), 7);
  backend.transport->hold(); // page 4
  // With page 1's customers in, all six rows are shown at once and the fourth page is asked for.
  backend.transport->release(200, clienteRows({{1, QStringLiteral("Um")}, {2, QStringLiteral("Dois")}}), 0);
  ASSERT_TRUE(waitUntil([&] { return backend.transport->held() == 1; }))
      << wire.size() << " requests, " << backend.transport->held() << " held, " << model.itens().size() << " rows";
  EXPECT_EQ(itemNumbers(model), (QList<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(model.cellTexts(model.itens().at(4)).first(), QStringLiteral("Quatro"));

  backend.transport->release(200, datedVisitRows({{7, 2, "2024-04-30T10:00:00Z"}}));
  ASSERT_TRUE(waitUntil([&] { return !model.isLoading(); }));
  EXPECT_EQ(itemNumbers(model), (QList<int>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(model.clientesById().size(), 4);
  EXPECT_EQ(model.errorMessage(), std::nullopt);
}

TEST(VisitListPages, AReloadKeepsTheFormerRowsBelowTheNewOnesUntilThePagesReachThem) {
  Scripted backend;
  AtendimentoExternoListViewModel model(backend.client, {});
  const Fixture f = sortFixture(); // visits 1 to 5, newest first
  loadFixture(backend, model, f);

  // A visit newer than all, then visit 1; visit 2 was archived meanwhile.
  backend.transport->reply(200, datedVisitRows({{9, 1, "2024-05-06T10:00:00Z"}, {1, 2, "2024-05-05T10:00:00Z"}}),
                           cutAt(2, 5));
  backend.transport->reply(200, clienteRows({{1, QStringLiteral("Ágata Rural")}, {2, QStringLiteral("bezerro")}}));
  backend.transport->reply(200, "[]");
  backend.transport->hold();
  model.load();
  ASSERT_TRUE(waitUntil([&] { return backend.transport->held() == 1; }));
  // The first page brings 9 and 1; the former rows that sort after the last row read, 2 to 5, stay
  // below until later pages reach them.
  EXPECT_EQ(itemNumbers(model), (QList<int>{9, 1, 2, 3, 4, 5}));

  backend.transport->reply(200, datedVisitRows({{5, 2, "2024-05-01T10:00:00Z"}}));
  backend.transport->reply(200, clienteRows({{3, QStringLiteral("Cabana")}}));
  backend.transport->release(200, datedVisitRows({{3, 1, "2024-05-03T10:00:00Z"}, {4, 3, "2024-05-02T10:00:00Z"}}));
  ASSERT_TRUE(waitUntil([&] { return !model.isLoading(); }));
  // Visit 2 is in no page of the reload, so it drops out once the pages pass its place.
  EXPECT_EQ(itemNumbers(model), (QList<int>{9, 1, 3, 4, 5}));
  // Exactly the customers of this load: the former list's missing one is gone.
  EXPECT_EQ(model.clientesById().size(), 3);
}

TEST(VisitListPages, ANewLoadOrLeavingTheScreenStopsThePagesInFlight) {
  Scripted backend;
  // An empty FileOpener is enough: these loads never open a file.
  auto model =
      std::make_unique<AtendimentoExternoListViewModel>(backend.client, AtendimentoExternoListViewModel::FileOpener{});
  const auto firstPageThenHold = [&] {
    backend.transport->reply(200, datedVisitRows({{1, 1, "2024-05-05T10:00:00Z"}, {2, 1, "2024-05-04T10:00:00Z"}}),
                             cutAt(2, 4));
    backend.transport->reply(200, clienteRows({{1, QStringLiteral("Um")}}));
    backend.transport->reply(200, "[]");
    backend.transport->hold();
  };
  firstPageThenHold();
  model->load();
  ASSERT_TRUE(waitUntil([&] { return backend.transport->held() == 1; }));

  backend.transport->reply(200, datedVisitRows({{7, 1, "2024-05-07T10:00:00Z"}}));
  backend.transport->reply(200, clienteRows({{1, QStringLiteral("Um")}}));
  backend.transport->reply(200, "[]");
  model->load();
  ASSERT_EQ(backend.transport->aborted().size(), 1);
  // The held request is the second page, the one with the and= filter; the new load aborts it and
  // ends with only its own row, visit 7.
  EXPECT_TRUE(backend.transport->aborted().first().contains("and="));
  ASSERT_TRUE(waitUntil([&] { return !model->isLoading(); }));
  EXPECT_EQ(itemNumbers(*model), (QList<int>{7}));

  firstPageThenHold();
  model->load();
  ASSERT_TRUE(waitUntil([&] { return backend.transport->held() == 1; }));
  // Destroying the model aborts its held page too, leaving nothing held on the transport.
  model.reset();
  EXPECT_EQ(backend.transport->aborted().size(), 2);
  EXPECT_EQ(backend.transport->held(), 0);
}

struct CountTextCase {
  const char *name;
  qsizetype shown;
  qsizetype all;
  QString expected;
};

class CountText : public ::testing::TestWithParam<CountTextCase> {};

TEST_P(CountText, SaysHowManyOfHowManyInBrazilianDigits) {
  // The total decides singular or plural: 1 of 1 and 0 of 1 use "atendimento", while 0 of 0 uses
  // the plural. The "N de M" form appears only when fewer rows are shown than exist, and numbers
  // take a dot before each group of three digits.
  EXPECT_EQ(AtendimentoExternoListViewModel::countTextFor(GetParam().shown, GetParam().all), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(VisitList, CountText,
                         ::testing::Values(CountTextCase{"empty", 0, 0, QStringLiteral("0 atendimentos")},
                                           CountTextCase{"one", 1, 1, QStringLiteral("1 atendimento")},
                                           CountTextCase{"all", 100000, 100000, QStringLiteral("100.000 atendimentos")},
                                           CountTextCase{"filtered", 12, 1500,
                                                         QStringLiteral("12 de 1.500 atendimentos")},
                                           CountTextCase{"noneOfOne", 0, 1, QStringLiteral("0 de 1 atendimento")}),
                         [](const auto &info) {
                           // GoogleTest accepts only letters, digits and underscores in parameter
                           // names, so any space becomes an underscore.
                           std::string name = info.param.name;
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

struct LoadingTextCase {
  const char *name;
  std::optional<qsizetype> rows;
  QString expected;
};

class LoadingText : public ::testing::TestWithParam<LoadingTextCase> {};

TEST_P(LoadingText, CountsTheRowsReadInBrazilianDigits) {
  // No count and a count of zero both give the bare "Carregando…", whose ellipsis is a single
  // character.
  EXPECT_EQ(AtendimentoExternoListViewModel::loadingTextFor(GetParam().rows), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    VisitList, LoadingText,
    ::testing::Values(LoadingTextCase{"none", std::nullopt, QStringLiteral("Carregando…")},
                      LoadingTextCase{"zero", 0, QStringLiteral("Carregando…")},
                      LoadingTextCase{"one", 1, QStringLiteral("Carregando… 1 atendimento")},
                      LoadingTextCase{"thousands", 12000, QStringLiteral("Carregando… 12.000 atendimentos")},
                      LoadingTextCase{"all", 100000, QStringLiteral("Carregando… 100.000 atendimentos")}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(VisitListLoad, AFailureShowsItsOwnTextAndKeepsWhatEarlierStepsBrought) {
  Scripted backend;
  AtendimentoExternoListViewModel model(backend.client, {});
  // The page arrives, then the customer read fails with the server's JSON message; that text is
  // shown as it is, and the row stays with a dash for its missing customer.
  backend.transport->reply(200, visitRows({{1, 1}}));
  backend.transport->reply(500, R"({"message":"sem clientes"})");
  model.load();
  ASSERT_TRUE(waitUntil([&] { return !model.isLoading(); }));
  EXPECT_EQ(model.errorMessage(), QStringLiteral("sem clientes"));
  ASSERT_EQ(model.itens().size(), 1);
  EXPECT_EQ(model.cellTexts(model.itens().first()).first(), kDash);
}

TEST(VisitListArchive, AFailureShowsItsTextAndDoesNotReload) {
  Scripted backend;
  AtendimentoExternoListViewModel model(backend.client, {});
  const Fixture f = sortFixture();
  loadFixture(backend, model, f);
  // f.itens.at(2) is visit 3; asking only raises the confirmation, and nothing is sent before
  // confirmDelete.
  model.askDelete(f.itens.at(2));
  EXPECT_TRUE(model.showDeleteConfirm());
  backend.transport->reply(500, R"({"message":"proibido"})");
  model.confirmDelete();
  EXPECT_FALSE(model.showDeleteConfirm());
  ASSERT_TRUE(waitUntil([&] { return model.errorMessage().has_value(); }));
  EXPECT_EQ(model.errorMessage(), QStringLiteral("proibido"));
  QTest::qWait(50);
  // One request only: a failed archive is not followed by a reload.
  ASSERT_EQ(backend.transport->requests().size(), 1);
  // Archiving is a PATCH on the visit, not a DELETE; the id may appear in either case in the URL,
  // so both forms are accepted.
  EXPECT_EQ(backend.transport->last().method, "PATCH");
  EXPECT_TRUE(backend.transport->last().url.contains(uuid(3).toString(QUuid::WithoutBraces).toLatin1()) ||
              backend.transport->last().url.contains(uuid(3).toString(QUuid::WithoutBraces).toUpper().toLatin1()));
  EXPECT_EQ(model.itens().size(), 5);
}

TEST(VisitListArchive, TheArchivedVisitLeavesAtOnceWhileTheReloadRuns) {
  Scripted backend;
  AtendimentoExternoListViewModel model(backend.client, {});
  const Fixture f = sortFixture();
  loadFixture(backend, model, f);
  model.askDelete(f.itens.at(3));
  // A 204 with no body is success; the reload's first page is held so the list can be checked
  // mid-reload, with f.itens.at(3), visit 4, already gone.
  backend.transport->reply(204, "");
  backend.transport->hold(); // the reload's first page
  model.confirmDelete();
  ASSERT_TRUE(waitUntil([&] { return backend.transport->held() == 1; }));
  EXPECT_EQ(backend.transport->requests().first().method, "PATCH");
  EXPECT_TRUE(model.isLoading());
  EXPECT_EQ(visitNumbers(model), (QList<int>{1, 2, 3, 5}));
}

TEST(VisitListPdf, WhileOneRunsEveryButtonIsOffAndOnlyItsRowSpins) {
  Scripted backend;
  QStringList opened;
  // The opener records paths and reports success; it stays empty here because the report fails.
  AtendimentoExternoListViewModel model(backend.client, [&](const QString &path) {
    opened << path;
    return true;
  });
  const Fixture f = sortFixture();
  loadFixture(backend, model, f);
  VisitTableModel rows(model);
  backend.transport->hold();
  model.generatePDF(f.itens.at(1));
  ASSERT_TRUE(waitUntil([&] { return backend.transport->held() == 1; }));
  // Each row's PDF cell is off both through PdfEnabledRole and through its flags; GeneratingRole
  // is true only on the row whose RecordIdRole is visit 2's id.
  for (int row = 0; row < rows.rowCount(); ++row) {
    const QModelIndex pdf = rows.index(row, VisitTableModel::PdfColumn);
    EXPECT_FALSE(pdf.data(VisitTableModel::PdfEnabledRole).toBool()) << row;
    EXPECT_FALSE(rows.flags(pdf).testFlag(Qt::ItemIsEnabled)) << row;
    EXPECT_EQ(pdf.data(VisitTableModel::GeneratingRole).toBool(), pdf.data(RecordIdRole).toUuid() == f.itens.at(1).id)
        << row;
  }
  // A second report waits for the first.
  model.generatePDF(f.itens.at(2));
  EXPECT_EQ(model.generatingPDFId(), f.itens.at(1).id);

  // A transport error rather than an HTTP status: the message becomes "Erro ao gerar PDF: "
  // followed by the error text.
  backend.transport->releaseWithTransportError(QStringLiteral("sem rede"));
  ASSERT_TRUE(waitUntil([&] { return !model.generatingPDFId(); }));
  EXPECT_EQ(model.errorMessage(), QStringLiteral("Erro ao gerar PDF: sem rede"));
  EXPECT_TRUE(opened.isEmpty());
  const QModelIndex pdf = rows.index(0, VisitTableModel::PdfColumn);
  EXPECT_TRUE(pdf.data(VisitTableModel::PdfEnabledRole).toBool());
  EXPECT_TRUE(rows.flags(pdf).testFlag(Qt::ItemIsEnabled));
}

// ---- The table model -------------------------------------------------------

// Collects what QAbstractItemModelTester finds wrong.
class ModelTesterLog {
public:
  ModelTesterLog() {
    s_messages = &m_messages;
    // A message handler is a plain function pointer, so the lambda cannot capture this and reaches
    // the list through the static s_messages. Messages of other categories are dropped while the
    // log lives, not passed on to the previous handler.
    m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &context, const QString &message) {
      // context.category can be null, so it is checked before it is read.
      if (context.category && QByteArray(context.category).startsWith("qt.modeltest"))
        *s_messages << message;
    });
  }
  ~ModelTesterLog() {
    qInstallMessageHandler(m_previous);
    s_messages = nullptr;
  }
  // Copies are forbidden because s_messages points into this object's list; only one log can be
  // alive at a time.
  ModelTesterLog(const ModelTesterLog &) = delete;
  ModelTesterLog &operator=(const ModelTesterLog &) = delete;
  const QStringList &messages() const { return m_messages; }

private:
  static inline QStringList *s_messages = nullptr;
  QStringList m_messages;
  QtMessageHandler m_previous;
};

QStringList columnOf(const VisitTableModel &rows, int column) {
  QStringList texts;
  for (int row = 0; row < rows.rowCount(); ++row)
    texts << rows.index(row, column).data().toString();
  return texts;
}

TEST(VisitTable, HeadersLabelTheSevenColumnsAndPdfLeftAlignedButPdf) {
  Scripted backend;
  AtendimentoExternoListViewModel model(backend.client, {});
  VisitTableModel rows(model);
  // Eight columns: the seven data titles and the PDF column.
  ASSERT_EQ(rows.columnCount(), 8);
  QStringList labels;
  for (int column = 0; column < rows.columnCount(); ++column) {
    labels << rows.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    const auto align = rows.headerData(column, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>();
    // Only the horizontal part of the alignment is compared: PDF is centred and the rest
    // left-aligned, and every column but PDF has an "Ordenar por" tooltip ending in its own label.
    EXPECT_EQ(align & Qt::AlignHorizontal_Mask, column == VisitTableModel::PdfColumn ? Qt::AlignHCenter : Qt::AlignLeft)
        << column;
    EXPECT_EQ(rows.headerData(column, Qt::Horizontal, Qt::ToolTipRole).toString(),
              column == VisitTableModel::PdfColumn ? QString() : QStringLiteral("Ordenar por ") + labels.last());
  }
  EXPECT_EQ(labels, AtendimentoExternoListViewModel::columnTitles() << QStringLiteral("PDF"));
}

// Rows arriving in pages on a reload, a search, a sort, a day bound and
// "Limpar", with the tester watching every signal, and a persistent index
// (as the view's current row is) on visit 3 all the while.
TEST(VisitTable, RowsArriveFilterSortAndReloadAsLayoutChangesThatKeepEachVisitsIndex) {
  // Made before the tester, so its handler is in place for the tester's first checks, and
  // destroyed after it.
  ModelTesterLog log;
  Scripted backend;
  AtendimentoExternoListViewModel model(backend.client, {});
  model.setTimeZone(QTimeZone::utc());
  VisitTableModel rows(model);
  // Warning mode makes the tester log what it finds instead of failing hard; ModelTesterLog
  // collects those messages for the check at the end.
  QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::Warning);
  int resets = 0;
  // Resets are counted because a reset would invalidate every persistent index; the test expects
  // none.
  QObject::connect(&rows, &QAbstractItemModel::modelReset, [&] { ++resets; });
  const Fixture f = sortFixture();
  loadFixture(backend, model, f);
  ASSERT_EQ(rows.rowCount(), 5);
  // Row 2 in load order is visit 3; column 3 is used to show that the column survives sorting as
  // well as the row.
  QPersistentModelIndex third(rows.index(2, 3));
  const auto onThird = [&] { return third.isValid() && third.data(RecordIdRole).toUuid() == uuid(3); };
  ASSERT_TRUE(onThird());

  model.toggleSort(VisitSortKey::Fantasia); // 2, 3, 1, 5, 4
  // Fantasia ascending puts visit 3 second: 2, 3, 1, 5, 4.
  EXPECT_EQ(third.row(), 1);
  EXPECT_TRUE(onThird());
  EXPECT_EQ(third.column(), 3);

  model.setSearchFantasia(QStringLiteral("ágata")); // visit 3 only
  EXPECT_EQ(rows.rowCount(), 1);
  EXPECT_EQ(third.row(), 0);
  EXPECT_TRUE(onThird());

  model.setSearchFantasia(QStringLiteral("bezerro")); // hides it: the index goes
  EXPECT_EQ(columnOf(rows, 0), (QStringList{QStringLiteral("bezerro feliz"), QStringLiteral("bezerro feliz")}));
  // A visit hidden by the search takes its persistent index with it.
  EXPECT_FALSE(third.isValid());
  model.clear();
  // After clear the sort is still Fantasia, so the last row is visit 4, "Cabana".
  third = rows.index(rows.rowCount() - 1, 0); // visit 4, last by customer
  ASSERT_EQ(third.data(RecordIdRole).toUuid(), uuid(4));

  model.setFiltroAteEnabled(true);
  // In UTC the bound of 4 May leaves out only visit 1, of 5 May, so visit 4 stays under the index.
  model.setFiltroAte(QDate(2024, 5, 4)); // visits 2 to 5
  EXPECT_EQ(rows.rowCount(), 4);
  EXPECT_EQ(third.data(RecordIdRole).toUuid(), uuid(4));
  model.clear();

  // A reload: a newer visit arrives on the first page, the rest after.
  backend.transport->reply(200, datedVisitRows({{9, 1, "2024-05-06T10:00:00Z"}, {4, 3, "2024-05-02T10:00:00Z"}}),
                           cutAt(2, 3));
  backend.transport->reply(200, clienteRows({{1, QStringLiteral("Ágata Rural")}, {3, QStringLiteral("Cabana")}}));
  backend.transport->reply(200, "[]");
  backend.transport->hold();
  // The reload's first page holds visit 9 and visit 4; the index must follow visit 4 through that
  // page's arrival and after the last page.
  model.load();
  ASSERT_TRUE(waitUntil([&] { return backend.transport->held() == 1; }));
  EXPECT_EQ(third.data(RecordIdRole).toUuid(), uuid(4));
  backend.transport->release(200, datedVisitRows({{1, 2, "2024-05-05T10:00:00Z"}}));
  ASSERT_TRUE(waitUntil([&] { return !model.isLoading(); }));
  EXPECT_EQ(rows.rowCount(), 3);
  EXPECT_EQ(third.data(RecordIdRole).toUuid(), uuid(4));
  // Whatever row the index now sits on shows visit 4's customer, "Cabana".
  EXPECT_EQ(columnOf(rows, 0).at(third.row()), QStringLiteral("Cabana"));

  // Every change above reached the table without a reset and without a complaint from the tester.
  EXPECT_EQ(resets, 0);
  EXPECT_TRUE(log.messages().isEmpty()) << log.messages().join(u'\n').toStdString();
}

} // namespace
