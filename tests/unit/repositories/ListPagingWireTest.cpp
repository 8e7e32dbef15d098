// How a list is read page by page (what each page asks for on the wire, and
// when the list counts as complete), and how visits are counted.
#include "TestBackend.h"

#include "base/Errors.h"
#include "repositories/AtendimentoExternoRepository.h"
#include "repositories/ListPaging.h"

using namespace varnel;
using namespace varnel::test;
using varnel::repo::PageCursor;
using varnel::repo::PageOrder;

namespace {

// The exact select list that each visit list and page sends, compared whole rather than as *.
const QString kColumns =
    QStringLiteral("id,cliente_id,responsavel_id,data_visita,data_relatorio,datahorafinalizandoatendimento,objetivo_id,"
                   "objetivo_outros,classificacao_id,relatorio,participantes,localizacao,geofinalizado,imagem_1_path,"
                   "imagem_2_path,imagem_3_path,imagem_4_path,imagens_observacoes,created_at,updated_at,deleted_at");

// Builds one visit row whose id ends with the digit n; n must be 0 to 9 for the last group to keep
// twelve hex digits. The cliente and responsavel ids are fixed, and date fills data_visita
// verbatim.
QByteArray visitRow(int n, const char *date) {
  return QByteArray(R"({"id":"aaaaaaaa-0000-4000-8000-00000000000)") + QByteArray::number(n) +
         R"(","cliente_id":"aaaaaaaa-0000-4000-8000-000000000002","responsavel_id":"aaaaaaaa-0000-4000-8000-000000000003","data_visita":")" +
         date + R"("})";
}

// Content-Range header in the form start-end/total, with * for an unknown total; the repository
// reads the part after '/', so "0-1/5" reports 5 rows in all.
HttpHeaders range(const char *value) {
  HttpHeaders h;
  h.set("Content-Range", value);
  return h;
}

using PagingWire = ScriptedBackend;

} // namespace

// Here the cap is two rows: the first reply holds 2 of 5, so the page is incomplete, and its
// cursor keeps the last row's date text exactly, microseconds included, for the next filter.
TEST_F(PagingWire, VisitPagesKeepTheListItemsAndContinueAfterTheExactLastRow) {
  AtendimentoExternoRepository repo(client);
  // Two rows of five: the server cut the reply at two. The last date carries
  // microseconds, which the record itself does not keep.
  transport->reply(200,
                   "[" + visitRow(1, "2025-03-08T10:00:00.5+00:00") + "," +
                       visitRow(2, "2025-03-07T09:00:00.123456+00:00") + "]",
                   range("0-1/5"));
  // No cursor means the first page, the only one that asks for the exact count.
  const VisitPage first = await(repo.listPage());
  ASSERT_EQ(first.rows.size(), 2);
  EXPECT_EQ(first.total, 5);
  ASSERT_FALSE(first.complete());

  const HttpRequest &request = transport->requests()[0];
  const QList<QPair<QString, QString>> listItems = {
      {"select", kColumns}, {"deleted_at", "is.NULL"}, {"order", "data_visita.desc.nullslast,id.asc.nullslast"}};
  EXPECT_EQ(queryItems(request), listItems);
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.headers.value("Prefer"), "count=exact");
  EXPECT_EQ(request.headers.value("Accept"), "application/json");
  EXPECT_EQ(request.headers.value("Accept-Profile"), "public");

  // One row against a cap of two marks the end, even though the count said 5.
  transport->reply(200, "[" + visitRow(3, "2025-03-06T09:00:00Z") + "]");
  const VisitPage second = await(repo.listPage(first.next));
  EXPECT_TRUE(second.complete()) << "a reply shorter than the cap ends the list";
  QList<QPair<QString, QString>> pageItems = listItems;
  const QString d = QStringLiteral("\"2025-03-07T09:00:00.123456+00:00\"");
  // With dates newest first, the next page wants rows at or before d that are either strictly
  // older or share d with a greater id, id being the ascending tie-break; the last row read has
  // the id ending in 2.
  pageItems.push_back({"and", "(data_visita.lte." + d + ",or(data_visita.lt." + d + ",and(data_visita.eq." + d +
                                  ",id.gt.\"aaaaaaaa-0000-4000-8000-000000000002\")))"});
  EXPECT_EQ(queryItems(transport->last()), pageItems);
  EXPECT_FALSE(transport->last().headers.contains("Prefer"));
  EXPECT_EQ(transport->requests().size(), 2);
}

TEST_F(PagingWire, ListJoinsThePagesUntilOneComesBackShort) {
  AtendimentoExternoRepository repo(client);
  transport->reply(200, "[" + visitRow(1, "2025-03-08T10:00:00Z") + "," + visitRow(2, "2025-03-07T10:00:00Z") + "]",
                   range("0-1/4"));
  transport->reply(200, "[" + visitRow(3, "2025-03-06T10:00:00Z") + "," + visitRow(4, "2025-03-06T10:00:00Z") + "]",
                   range("0-1/*"));
  // Nothing more: the script's default empty reply ends the list.
  const QList<AtendimentoExterno> rows = await(repo.list());
  ASSERT_EQ(rows.size(), 4);
  // Rows keep the server's order across pages, so the fourth is the second page's last row.
  EXPECT_EQ(rows[3].id, QUuid::fromString(QStringLiteral("aaaaaaaa-0000-4000-8000-000000000004")));
  EXPECT_EQ(transport->requests().size(), 3);
}

// The second request fails with 500; list throws the BackendError built from the body's message
// instead of returning the one row already read.
TEST_F(PagingWire, AnErrorOnALaterPageFailsTheWholeList) {
  AtendimentoExternoRepository repo(client);
  transport->reply(200, "[" + visitRow(1, "2025-03-08T10:00:00Z") + "]", range("0-0/3"));
  transport->reply(500, R"({"message":"canceling statement due to statement timeout"})");
  try {
    await(repo.list());
    ADD_FAILURE() << "a list missing its later pages was returned";
  } catch (const BackendError &e) {
    EXPECT_EQ(e.description(), QStringLiteral("canceling statement due to statement timeout"));
  }
}

// followingCursor takes the order, the cursor of the page just read (none for the first), that
// page's row count, the last row's value and key, and the count from the first reply, and returns
// the next cursor or none when the list is done. A cursor holds whether reading is among nulls,
// the last value, the last key and the row count that marks a full page; PageOrder's third field
// allows nulls, read after the values, and the fourth names the key column.
TEST(PageCursorRules, WhatFollowsAReply) {
  const PageOrder byName{QStringLiteral("nome"), true, false};
  const PageOrder byNameWithNulls{QStringLiteral("nome"), true, true, QStringLiteral("user_id")};
  const QList<std::optional<QString>> lastAna = {QStringLiteral("Ana"), QStringLiteral("k9")};
  const QList<std::optional<QString>> lastNull = {std::nullopt, QStringLiteral("k9")};
  const PageCursor afterBia{false, QStringLiteral("Bia"), QStringLiteral("k1"), 3};
  const PageCursor inNulls{true, {}, QStringLiteral("k1"), 3};
  struct Case {
    const char *what;
    PageOrder order;
    std::optional<PageCursor> after;
    qsizetype rows;
    QList<std::optional<QString>> last;
    std::optional<qsizetype> total;
    std::optional<PageCursor> expected;
  };
  // Worked cases: a first reply of 3 with a count of 3 ends, but a count of 10 or none continues
  // after Ana/k9 with 3 as the full size; after Bia, a later reply of 3 is full and continues
  // while 2 or 0 ends. With nulls allowed, a short reply over values moves to the nulls with no
  // key yet, and a reply ending on a null row continues among nulls after k9.
  const Case cases[] = {
      {"empty list", byName, std::nullopt, 0, {}, std::nullopt, std::nullopt},
      {"one reply holds the counted list", byName, std::nullopt, 3, lastAna, 3, std::nullopt},
      {"cut first reply", byName, std::nullopt, 3, lastAna, 10, PageCursor{false, "Ana", "k9", 3}},
      {"uncounted first reply", byName, std::nullopt, 3, lastAna, std::nullopt, PageCursor{false, "Ana", "k9", 3}},
      {"full later reply", byName, afterBia, 3, lastAna, std::nullopt, PageCursor{false, "Ana", "k9", 3}},
      {"short later reply", byName, afterBia, 2, lastAna, std::nullopt, std::nullopt},
      {"empty later reply", byName, afterBia, 0, {}, std::nullopt, std::nullopt},
      {"names done, nulls next", byNameWithNulls, afterBia, 1, lastAna, std::nullopt,
       PageCursor{true, {}, std::nullopt, 3}},
      {"reply reaches the nulls", byNameWithNulls, afterBia, 3, lastNull, std::nullopt, PageCursor{true, {}, "k9", 3}},
      {"nulls done", byNameWithNulls, inNulls, 2, lastNull, std::nullopt, std::nullopt},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(repo::followingCursor(c.order, c.after, c.rows, c.last, c.total), c.expected) << c.what;
  }
}

// A full reply whose last value and key equal the cursor's would ask for the same page again, so
// it throws DecodingError instead of looping.
TEST(PageCursorRules, ARepeatedPageIsAnErrorNotAnEndlessLoad) {
  const PageOrder byName{QStringLiteral("nome"), true, false};
  const PageCursor afterAna{false, QStringLiteral("Ana"), QStringLiteral("k9"), 3};
  EXPECT_THROW(repo::followingCursor(byName, afterAna, 3, {QStringLiteral("Ana"), QStringLiteral("k9")}, std::nullopt),
               DecodingError);
}

// The cursor value is wrapped in double quotes with inner quotes and backslashes escaped, so
// commas, parentheses and quotes in a name stay part of the value. Among nulls the filter is
// is.null alone while no key is known, or is.null plus the key column greater than the last key.
TEST(PageCursorRules, KeysetFilterQuotesTheSyntaxInTheValues) {
  BackendClient client(BackendConfig::make(QStringLiteral("https://abcdefgh.supabase.co"), QStringLiteral("anon")),
                       std::make_shared<ScriptedTransport>());
  RestQuery base = client.from(QStringLiteral("cliente"));
  base.select(QStringLiteral("*"));
  struct Case {
    PageOrder order;
    PageCursor after;
    const char *andItem;
  };
  const Case cases[] = {
      {{QStringLiteral("nome_razao"), true, false},
       {false, QStringLiteral(R"(Sítio "A", (b) \ c)"), QStringLiteral("k1"), 7},
       R"((nome_razao.gte."Sítio \"A\", (b) \\ c",or(nome_razao.gt."Sítio \"A\", (b) \\ c",and(nome_razao.eq."Sítio \"A\", (b) \\ c",id.gt."k1"))))"},
      {{QStringLiteral("nome"), true, true, QStringLiteral("user_id")}, {true, {}, std::nullopt, 7}, "(nome.is.null)"},
      {{QStringLiteral("nome"), true, true, QStringLiteral("user_id")},
       {true, {}, QStringLiteral("k2"), 7},
       R"((nome.is.null,user_id.gt."k2"))"},
  };
  for (const Case &c : cases) {
    // The base's select plus the two items pageQuery adds make three, with the and group last.
    const RestQuery q = repo::pageQuery(base, c.order, c.after);
    ASSERT_EQ(q.queryItems().size(), 3);
    EXPECT_EQ(q.queryItems()[2], (QPair<QString, QString>{QStringLiteral("and"), QString::fromUtf8(c.andItem)}));
  }
}

// An upper bound mirrors the lower one with its comparisons flipped and id.lte, so the bounding
// row itself belongs to the stretch; both bounds share one and group.
TEST(PageCursorRules, AStretchEndsAtItsLastRowItselfIncluded) {
  BackendClient client(BackendConfig::make(QStringLiteral("https://abcdefgh.supabase.co"), QStringLiteral("anon")),
                       std::make_shared<ScriptedTransport>());
  RestQuery base = client.from(QStringLiteral("atendimento_externo"));
  base.select(QStringLiteral("*"));
  const PageOrder newestFirst{QStringLiteral("data_visita"), false, false};
  const PageCursor after{false, QStringLiteral("2025-06-01T12:00:00+00:00"), QStringLiteral("k1"), 7};
  const PageCursor upTo{false, QStringLiteral("2025-05-01T08:00:00.5+00:00"), QStringLiteral("k2"), 7};
  const QString afterPart =
      QStringLiteral(R"(data_visita.lte."2025-06-01T12:00:00+00:00",or(data_visita.lt."2025-06-01T12:00:00+00:00",)"
                     R"(and(data_visita.eq."2025-06-01T12:00:00+00:00",id.gt."k1")))");
  const QString upToPart =
      QStringLiteral(R"(data_visita.gte."2025-05-01T08:00:00.5+00:00",or(data_visita.gt."2025-05-01T08:00:00.5+00:00",)"
                     R"(and(data_visita.eq."2025-05-01T08:00:00.5+00:00",id.lte."k2")))");
  // A middle stretch: after one row, up to another, in one logic group.
  const RestQuery middle = repo::pageQuery(base, newestFirst, after, upTo);
  ASSERT_EQ(middle.queryItems().size(), 3);
  EXPECT_EQ(middle.queryItems()[2].second,
            QLatin1Char('(') + afterPart + QLatin1Char(',') + upToPart + QLatin1Char(')'));
  // The first page of the first stretch counts the list and has no lower bound.
  const RestQuery first = repo::pageQuery(base, newestFirst, std::nullopt, upTo);
  EXPECT_EQ(first.queryItems()[2].second, QLatin1Char('(') + upToPart + QLatin1Char(')'));
  // Without an after cursor the query counts as a first page and asks for the exact count even
  // with an upper bound.
  EXPECT_EQ(first.request().headers.value("Prefer"), QByteArray("count=exact"));
}

// stretchEnds gives the zero-based index of the last row of every stretch but the final one: total
// times k over stretches, rounded down, less one. 90000 in 3 gives 29999 and 59999; 100 gives 32
// and 65. 63 rows at 7 per page give 21 rows (three pages) per stretch and are cut, while 62 are
// not. One stretch, an order allowing nulls or a page size of 0 gives no cut.
TEST(PageCursorRules, WhereALongListIsCut) {
  const PageOrder newestFirst{QStringLiteral("data_visita"), false, false};
  const PageOrder withNulls{QStringLiteral("nome"), true, true};
  struct Case {
    const char *what;
    PageOrder order;
    qsizetype total;
    qsizetype pageSize;
    int stretches;
    QList<qsizetype> expected;
  };
  const Case cases[] = {
      {"three even stretches", newestFirst, 90000, 1000, 3, {29999, 59999}},
      {"uneven total", newestFirst, 100, 10, 3, {32, 65}},
      {"just long enough", newestFirst, 63, 7, 3, {20, 41}},
      {"too short to gain", newestFirst, 62, 7, 3, {}},
      {"one stretch", newestFirst, 90000, 1000, 1, {}},
      {"an order with nulls is read in one pass", withNulls, 90000, 1000, 3, {}},
      {"no page size known", newestFirst, 90000, 0, 3, {}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(repo::stretchEnds(c.order, c.total, c.pageSize, c.stretches), c.expected) << c.what;
}

// surelyAfter tells whether row a is certain to come after row b in the order, and any doubt gives
// false. Dates are compared as instants, so 09:30-03:00 is 12:30 UTC, before 12:31, which newest
// first places after. Identical date text is settled by the ascending key. Dates equal to the
// millisecond but differing below it give false, as do values that are not dates and a cursor
// among nulls.
TEST(PageCursorRules, WhetherARowSurelyComesAfterAnother) {
  const PageOrder newestFirst{QStringLiteral("data_visita"), false, false};
  const PageOrder oldestFirst{QStringLiteral("data_visita"), true, false};
  const auto at = [](const char *date, const char *key) {
    return PageCursor{false, QString::fromUtf8(date), QString::fromUtf8(key), 7};
  };
  struct Case {
    const char *what;
    PageOrder order;
    PageCursor a;
    PageCursor b;
    bool expected;
  };
  const Case cases[] = {
      {"older visit, newest first", newestFirst, at("2025-05-01T10:00:00+00:00", "k1"),
       at("2025-06-01T10:00:00+00:00", "k9"), true},
      {"newer visit, newest first", newestFirst, at("2025-06-01T10:00:00+00:00", "k1"),
       at("2025-05-01T10:00:00+00:00", "k9"), false},
      {"newer visit, oldest first", oldestFirst, at("2025-06-01T10:00:00+00:00", "k1"),
       at("2025-05-01T10:00:00+00:00", "k9"), true},
      {"same date, greater key", newestFirst, at("2025-06-01T10:00:00+00:00", "k2"),
       at("2025-06-01T10:00:00+00:00", "k1"), true},
      {"the same row", newestFirst, at("2025-06-01T10:00:00+00:00", "k1"), at("2025-06-01T10:00:00+00:00", "k1"),
       false},
      {"offsets read as instants", newestFirst, at("2025-06-01T09:30:00-03:00", "k1"),
       at("2025-06-01T12:31:00+00:00", "k9"), true},
      {"fractions read as instants", newestFirst, at("2025-06-01T10:00:00.25+00:00", "k9"),
       at("2025-06-01T10:00:00.5+00:00", "k1"), true},
      {"the same millisecond, told apart only below it", newestFirst, at("2025-06-01T10:00:00.123456+00:00", "k9"),
       at("2025-06-01T10:00:00.123789+00:00", "k1"), false},
      {"not a date", newestFirst, at("Ana", "k9"), at("Bia", "k1"), false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(repo::surelyAfter(c.order, c.a, c.b), c.expected) << c.what;
  const PageCursor inNulls{true, {}, QStringLiteral("k1"), 7};
  EXPECT_FALSE(repo::surelyAfter(newestFirst, inNulls, at("2025-06-01T10:00:00+00:00", "k1")));
}

// A count asks for no rows and reads the server's exact count; a server that
// refuses the empty range over no rows means zero, and a reply without a
// count is an error, never a zero.
TEST_F(PagingWire, VisitCountsAskForAnEmptyRangeAndReadTheCount) {
  AtendimentoExternoRepository repo(client);
  const QUuid ana(QStringLiteral("aaaaaaaa-0000-4000-8000-00000000000a"));
  struct Case {
    const char *what;
    std::optional<QUuid> responsavel;
    int status;
    QByteArray body;
    const char *contentRange;       // none when null
    std::optional<qint64> expected; // none: the count fails
  };
  const Case cases[] = {
      {"all visits, some rows", std::nullopt, 206, "[]", "*/100000", 100000},
      {"one responsible", ana, 200, "[]", "*/0", 0},
      {"range refused over no rows", ana, 416,
       R"({"code":"PGRST103","message":"Requested range not satisfiable","details":null,"hint":null})", "*/0", 0},
      {"no count in the reply", std::nullopt, 200, "", nullptr, std::nullopt},
      {"another refusal", ana, 401, R"({"code":"PGRST301","message":"JWT expired"})", nullptr, std::nullopt},
  };
  for (const Case &c : cases) {
    transport->clear();
    transport->reply(c.status, c.body, c.contentRange ? range(c.contentRange) : HttpHeaders{});
    std::optional<qint64> counted;
    try {
      counted = await(repo.countUnarchived(c.responsavel));
    } catch (const VarnelError &) {
    }
    EXPECT_EQ(counted, c.expected) << c.what;
    ASSERT_EQ(transport->requests().size(), 1) << c.what;
    const HttpRequest &request = transport->last();
    QList<QPair<QString, QString>> items = {{"select", "id"}, {"deleted_at", "is.NULL"}};
    if (c.responsavel)
      items.push_back({"responsavel_id", "eq.AAAAAAAA-0000-4000-8000-00000000000A"});
    items.push_back({"limit", "0"});
    EXPECT_EQ(queryItems(request), items) << c.what;
    EXPECT_EQ(pathOf(request), "https://abcdefgh.supabase.co/rest/v1/atendimento_externo");
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.headers.value("Prefer"), "count=exact") << c.what;
  }
}

// The visits the counts leave out: every responsible that has visits is
// named as one to leave out; none named reads them all.
TEST_F(PagingWire, VisitsOfOtherResponsiblesNameTheOnesLeftOut) {
  // The excluded ids go out upper-cased inside not.in.(...); the rows use the visit list's order
  // with only id, responsavel_id and data_visita selected, and the reply row's responsavel id ends
  // in 3.
  AtendimentoExternoRepository repo(client);
  const QList<QUuid> counted = {QUuid(QStringLiteral("aaaaaaaa-0000-4000-8000-00000000000a")),
                                QUuid(QStringLiteral("aaaaaaaa-0000-4000-8000-00000000000b"))};
  transport->reply(200, "[" + visitRow(1, "2025-03-08T10:00:00Z") + "]");
  const QList<AtendimentoResponsavel> rows = await(repo.listResponsaveisExcept(counted));
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].responsavelId, QUuid(QStringLiteral("aaaaaaaa-0000-4000-8000-000000000003")));
  const QList<QPair<QString, QString>> items = {
      {"select", "id,responsavel_id,data_visita"},
      {"deleted_at", "is.NULL"},
      {"responsavel_id", "not.in.(AAAAAAAA-0000-4000-8000-00000000000A,AAAAAAAA-0000-4000-8000-00000000000B)"},
      {"order", "data_visita.desc.nullslast,id.asc.nullslast"}};
  EXPECT_EQ(queryItems(transport->last()), items);
}

// The per-responsible count is one GET of the function (a read: a failure
// never says a write may have happened), with its rows paged like a list: a
// team that fits in one reply takes one request, a larger one continues
// after the last responsible read.
TEST_F(PagingWire, CountsPerResponsibleCallTheFunctionAndPageThroughItsRows) {
  // The function's order uses responsavel_id as both column and key, so the keyset filter compares
  // it twice. The first 206 reply holds 2 of 3 rows, making the cap two; the second reply's single
  // row is short, so there are exactly two requests.
  AtendimentoExternoRepository repo(client);
  transport->reply(206, R"([{"responsavel_id":"aaaaaaaa-0000-4000-8000-00000000000a","quantidade":70000},
              {"responsavel_id":"aaaaaaaa-0000-4000-8000-00000000000b","quantidade":1}])",
                   range("0-1/3"));
  transport->reply(200, R"([{"responsavel_id":"aaaaaaaa-0000-4000-8000-00000000000c","quantidade":29999}])");
  const QList<AtendimentosPorResponsavel> rows = await(repo.countUnarchivedByResponsavel());
  const QList<AtendimentosPorResponsavel> expected = {
      {QUuid(QStringLiteral("aaaaaaaa-0000-4000-8000-00000000000a")), 70000},
      {QUuid(QStringLiteral("aaaaaaaa-0000-4000-8000-00000000000b")), 1},
      {QUuid(QStringLiteral("aaaaaaaa-0000-4000-8000-00000000000c")), 29999}};
  EXPECT_EQ(rows, expected);

  ASSERT_EQ(transport->requests().size(), 2);
  const HttpRequest &first = transport->requests()[0];
  EXPECT_EQ(first.method, "GET");
  EXPECT_EQ(pathOf(first), "https://abcdefgh.supabase.co/rest/v1/rpc/contar_atendimentos_por_responsavel");
  // The call travels entirely in the GET's URL; no body is sent.
  EXPECT_FALSE(first.body);
  EXPECT_EQ(first.headers.value("Accept-Profile"), "public");
  EXPECT_EQ(first.headers.value("Prefer"), "count=exact");
  const QList<QPair<QString, QString>> firstItems = {
      {"order", "responsavel_id.asc.nullslast,responsavel_id.asc.nullslast"}};
  EXPECT_EQ(queryItems(first), firstItems);
  const QString last = QStringLiteral("\"aaaaaaaa-0000-4000-8000-00000000000b\"");
  const QList<QPair<QString, QString>> secondItems = {firstItems[0],
                                                      {"and", "(responsavel_id.gte." + last + ",or(responsavel_id.gt." +
                                                                  last + ",and(responsavel_id.eq." + last +
                                                                  ",responsavel_id.gt." + last + ")))"}};
  EXPECT_EQ(queryItems(transport->requests()[1]), secondItems);
  EXPECT_EQ(transport->requests()[1].method, "GET");
}

// Only the service's "no such function" answers mean the project lacks it;
// any other failure is a failure.
TEST(VisitCountFunction, OnlyANotFoundFunctionCountsAsMissing) {
  // Among these cases, only a BackendError with status 404 and code PGRST202 or 42883 counts as
  // missing; a 404 with another code, a 403, a plain HttpError and a TransportError do not.
  struct Case {
    const char *what;
    std::exception_ptr failure;
    bool missing;
  };
  const Case cases[] = {
      {"not in the schema cache",
       std::make_exception_ptr(
           BackendError(404, QStringLiteral("Could not find the function"), QStringLiteral("PGRST202"))),
       true},
      {"dropped after the cache was loaded",
       std::make_exception_ptr(BackendError(404, QStringLiteral("function does not exist"), QStringLiteral("42883"))),
       true},
      {"no permission", std::make_exception_ptr(BackendError(403, QStringLiteral("denied"), QStringLiteral("42501"))),
       false},
      {"a table missing",
       std::make_exception_ptr(BackendError(404, QStringLiteral("no table"), QStringLiteral("PGRST205"))), false},
      {"a 404 page of some proxy", std::make_exception_ptr(HttpError(404, "<html>Not Found</html>")), false},
      {"no network", std::make_exception_ptr(TransportError(QStringLiteral("Connection refused"))), false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(AtendimentoExternoRepository::isMissingFunction(c.failure), c.missing) << c.what;
}
