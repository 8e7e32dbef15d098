/*
 * Tests how RestQuery, obtained from BackendClient::from or rpc, turns builder calls into an
 * HttpRequest and how replies become results or errors. The client is given a ScriptedTransport:
 * each test scripts a reply or a failure, await runs the asynchronous execute to completion, and
 * the transport records every request it was handed. Tests of request shape call request()
 * directly and never send. Together they pin down URL paths and percent-encoded query items, the
 * method per operation, profile and Prefer headers, and how status codes and bodies map onto
 * BackendError, DecodingError and TransportError.
 */
#include "backend/RestQuery.h"
#include "backend/BackendClient.h"
#include "base/Errors.h"
#include "model/CatalogEntry.h"
#include "model/Cliente.h"
#include "support/ScriptedTransport.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

using namespace varnel;
using test::await;

namespace {

// Expected in both the Apikey header and the Bearer token when no user session is involved.
const QString kKey = QStringLiteral("anon-key");

class RestQueryTest : public ::testing::Test {
protected:
  // Shared with the client, so the fixture can script replies before a request and inspect the
  // recorded requests after it.
  std::shared_ptr<test::ScriptedTransport> transport = std::make_shared<test::ScriptedTransport>();
  // Request URLs are this base plus /rest/v1/ and the table or rpc path.
  BackendClient client{BackendConfig::make(QStringLiteral("https://abcdefgh.supabase.co"), kKey), transport};

  // request() only builds the HttpRequest; nothing is sent to the transport.
  QByteArray urlOf(RestQuery query) { return query.request().url; }
  // Returns everything after the first '?', or an empty array when there is no query. For example,
  // ".../t?c=eq.x" gives "c=eq.x".
  QByteArray queryOf(RestQuery query) {
    const QByteArray url = query.request().url;
    const qsizetype q = url.indexOf('?');
    return q < 0 ? QByteArray() : url.mid(q + 1);
  }
};

} // namespace

TEST_F(RestQueryTest, ComposesTheCatalogSearchExactly) {
  transport->reply(200, R"([{"id":"6f1c2d3e-4b5a-4c6d-8e9f-0a1b2c3d4e5f","descricao":"Vacinação"}])");
  const auto rows = await(client.from(QStringLiteral("classificacao"))
                              .select(QStringLiteral("*"))
                              .isNull(QStringLiteral("deleted_at"))
                              .orFilter(QStringLiteral("descricao.ilike.%vac%"))
                              .order(QStringLiteral("descricao"), true, false)
                              .executeDecoding<QList<Classificacao>>());
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].descricao, QStringLiteral("Vacinação"));

  ASSERT_EQ(transport->requests().size(), 1);
  const HttpRequest &r = transport->last();
  EXPECT_EQ(r.method, "GET");
  // select "*" is encoded as %2A and isNull becomes is.NULL. The or filter is wrapped in
  // parentheses, and its % signs become %25. order(column, true, false) gives asc.nullslast.
  EXPECT_EQ(r.url, "https://abcdefgh.supabase.co/rest/v1/classificacao?select=%2A&deleted_at=is.NULL&or=%28descricao."
                   "ilike.%25vac%25%29&order=descricao.asc.nullslast");
  // Reads send Accept-Profile but no Content-Profile and no Prefer header.
  EXPECT_EQ(r.headers.value("Accept"), QByteArray("application/json"));
  EXPECT_EQ(r.headers.value("Content-Type"), QByteArray("application/json"));
  EXPECT_EQ(r.headers.value("Accept-Profile"), QByteArray("public"));
  EXPECT_FALSE(r.headers.contains("Content-Profile"));
  EXPECT_FALSE(r.headers.contains("Prefer"));
  EXPECT_EQ(r.headers.value("Apikey"), kKey.toUtf8());
  EXPECT_EQ(r.headers.value("Authorization"), "Bearer " + kKey.toUtf8());
  EXPECT_TRUE(r.headers.contains("X-Client-Info"));
  EXPECT_TRUE(r.headers.contains("X-Supabase-Client-Platform"));
  EXPECT_TRUE(r.headers.contains("X-Supabase-Client-Platform-Version"));
  // A GET carries no body.
  EXPECT_FALSE(r.body);
}

struct SelectCase {
  const char *columns;
  const char *expected;
};

class SelectColumns : public RestQueryTest, public ::testing::WithParamInterface<SelectCase> {};

TEST_P(SelectColumns, DropsWhiteSpaceOutsideQuotes) {
  // A select with nothing else yields exactly one query item, named "select".
  const auto items = client.from(QStringLiteral("t")).select(QString::fromUtf8(GetParam().columns)).queryItems();
  ASSERT_EQ(items.size(), 1);
  EXPECT_EQ(items[0].first, QStringLiteral("select"));
  EXPECT_EQ(items[0].second, QString::fromUtf8(GetParam().expected));
}

// Spaces, tabs and line breaks between names are removed, but the double space inside a quoted
// name is kept.
INSTANTIATE_TEST_SUITE_P(Lists, SelectColumns,
                         ::testing::Values(SelectCase{"id, nome_razao,\n    cpf", "id,nome_razao,cpf"},
                                           SelectCase{"\tid ,\r\n nome", "id,nome"},
                                           SelectCase{"id, \"nome com  espaço\", cpf", "id,\"nome com  espaço\",cpf"},
                                           SelectCase{"*", "*"}));

TEST_F(RestQueryTest, FiltersAddItemsInCallOrder) {
  auto q = client.from(QStringLiteral("cliente"));
  // The items follow call order, with one exception. The second order call merges into the
  // existing order item, joined by a comma, so that item stays where the first order call put it
  // and deleted_at still comes last. in lists are joined by commas inside parentheses before
  // encoding.
  q.select(QStringLiteral("id"))
      .eq(QStringLiteral("id"), QStringLiteral("AB"))
      .in(QStringLiteral("id"), {QStringLiteral("A"), QStringLiteral("B")})
      .in(QStringLiteral("x"), {QStringLiteral("A")})
      .order(QStringLiteral("nome"), false)
      .isNull(QStringLiteral("deleted_at"))
      .order(QStringLiteral("cidade"), true, true);
  EXPECT_EQ(queryOf(q), "select=id&id=eq.AB&id=in.%28A%2CB%29&x=in.%28A%29&order=nome.desc.nullslast%2Ccidade.asc."
                        "nullsfirst&deleted_at=is.NULL");
}

struct EncodingCase {
  const char *value;
  const char *encoded;
};

class PercentEncodingOfValues : public RestQueryTest, public ::testing::WithParamInterface<EncodingCase> {};

TEST_P(PercentEncodingOfValues, KeepsOnlyTheUnreservedSet) {
  auto q = client.from(QStringLiteral("t"));
  q.eq(QStringLiteral("c"), QString::fromUtf8(GetParam().value));
  EXPECT_EQ(queryOf(q), QByteArray("c=eq.") + GetParam().encoded);
}

// Only letters, digits and "-._~/?" pass through unchanged. Text is encoded as UTF-8 bytes, so ã
// becomes %C3%A3.
INSTANTIATE_TEST_SUITE_P(Characters, PercentEncodingOfValues,
                         ::testing::Values(EncodingCase{"a&b,c", "a%26b%2Cc"}, EncodingCase{"a b%c@d", "a%20b%25c%40d"},
                                           EncodingCase{":#[]!$'()*+;=", "%3A%23%5B%5D%21%24%27%28%29%2A%2B%3B%3D"},
                                           EncodingCase{"-._~/?", "-._~/?"},
                                           EncodingCase{"São Paulo", "S%C3%A3o%20Paulo"},
                                           EncodingCase{"\"q\"\\", "%22q%22%5C"}));

TEST_F(RestQueryTest, InsertPostsTheRecordWithoutPrefer) {
  Classificacao c;
  c.id = QUuid(QStringLiteral("6f1c2d3e-4b5a-4c6d-8e9f-0a1b2c3d4e5f"));
  c.descricao = QStringLiteral("Rotina");
  transport->reply(201, "");
  // A 201 with an empty body is enough, because execute does not read the rows.
  await(client.from(QStringLiteral("classificacao")).insert(c).execute());
  const HttpRequest &r = transport->last();
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.url, "https://abcdefgh.supabase.co/rest/v1/classificacao");
  // The body is the encoded record, with its UUID upper-cased, and the URL carries no query
  // string.
  EXPECT_EQ(r.body, QByteArray(R"({"id":"6F1C2D3E-4B5A-4C6D-8E9F-0A1B2C3D4E5F","descricao":"Rotina"})"));
  // Writes send Content-Profile instead of Accept-Profile.
  EXPECT_EQ(r.headers.value("Content-Profile"), QByteArray("public"));
  EXPECT_FALSE(r.headers.contains("Accept-Profile"));
  EXPECT_FALSE(r.headers.contains("Prefer"));
  EXPECT_EQ(r.headers.value("Content-Type"), QByteArray("application/json"));
}

// A function is read by GET like a table; with arguments it is a POST of
// them, as a write.
TEST_F(RestQueryTest, FunctionCallsAddressRpc) {
  // Without call(), an rpc request is a GET on /rpc/<name> with no body, profiled like a table
  // read.
  const HttpRequest read = client.rpc(QStringLiteral("contar")).request();
  EXPECT_EQ(read.method, "GET");
  EXPECT_EQ(read.url, "https://abcdefgh.supabase.co/rest/v1/rpc/contar");
  EXPECT_FALSE(read.body);
  EXPECT_EQ(read.headers.value("Accept-Profile"), QByteArray("public"));

  wire::Json arguments = wire::Json::object();
  arguments["dias"] = 30;
  // call() switches to a POST with the JSON arguments as the body, and the profile header becomes
  // Content-Profile.
  const HttpRequest call = client.rpc(QStringLiteral("contar")).call(arguments).request();
  EXPECT_EQ(call.method, "POST");
  EXPECT_EQ(call.url, "https://abcdefgh.supabase.co/rest/v1/rpc/contar");
  EXPECT_EQ(call.body, QByteArray(R"({"dias":30})"));
  EXPECT_EQ(call.headers.value("Content-Profile"), QByteArray("public"));
}

TEST_F(RestQueryTest, UpdatePatchesWithReturnRepresentationAndIgnoresTheRows) {
  wire::Json payload = wire::Json::object();
  payload["descricao"] = "Revisão";
  // The reply is not JSON; the test passes only because execute, unlike executeDecoding, never
  // parses the body.
  transport->reply(200, "this is not JSON and is never read");
  await(client.from(QStringLiteral("objetivo"))
            .update(payload)
            .eq(QStringLiteral("id"), QStringLiteral("6F1C2D3E-4B5A-4C6D-8E9F-0A1B2C3D4E5F"))
            .execute());
  const HttpRequest &r = transport->last();
  EXPECT_EQ(r.method, "PATCH");
  EXPECT_EQ(r.url, "https://abcdefgh.supabase.co/rest/v1/objetivo?id=eq.6F1C2D3E-4B5A-4C6D-8E9F-0A1B2C3D4E5F");
  // Even though the returned rows are ignored, an update asks for them with return=representation.
  EXPECT_EQ(r.headers.value("Prefer"), QByteArray("return=representation"));
  EXPECT_EQ(r.body, QByteArray::fromStdString(R"({"descricao":"Revisão"})"));
}

TEST_F(RestQueryTest, SingleAsksForOneObject) {
  transport->reply(200, R"({"id":"6f1c2d3e-4b5a-4c6d-8e9f-0a1b2c3d4e5f","nome_razao":"Agro Ltda"})");
  const Cliente c = await(client.from(QStringLiteral("cliente"))
                              .select(QStringLiteral("*"))
                              .eq(QStringLiteral("id"), QStringLiteral("X"))
                              .single()
                              .executeDecoding<Cliente>());
  EXPECT_EQ(c.nomeRazao, QStringLiteral("Agro Ltda"));
  // single() changes Accept to the single-object media type, so the reply is one object and
  // decodes straight into a Cliente.
  EXPECT_EQ(transport->last().headers.value("Accept"), QByteArray("application/vnd.pgrst.object+json"));
}

struct ErrorCase {
  const char *name;
  int status;
  QByteArray body;
  const char *description;
};

class ErrorReplies : public RestQueryTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ErrorReplies, BecomeTheMatchingError) {
  transport->reply(GetParam().status, GetParam().body);
  try {
    await(client.from(QStringLiteral("cliente")).select(QStringLiteral("*")).executeDecoding<QList<Cliente>>());
    FAIL() << "no error";
  } catch (const VarnelError &e) {
    EXPECT_EQ(e.description(), QString::fromUtf8(GetParam().description));
  }
}

// A JSON error body whose message is text yields just that message. Any other body gives "Status
// Code: N Body: <body>", and a body that is not valid UTF-8 drops the Body part entirely. A 200
// reply whose row holds a bad date fails with the date decoding text instead.
INSTANTIATE_TEST_SUITE_P(
    Replies, ErrorReplies,
    ::testing::Values(
        ErrorCase{"BackendMessageOnly", 409,
                  R"({"message":"duplicate key value","code":"23505","details":"Key exists","hint":null})",
                  "duplicate key value"},
        ErrorCase{
            "SingleWithoutRows", 406,
            R"({"code":"PGRST116","details":"The result contains 0 rows","hint":null,"message":"JSON object requested, multiple (or no) rows returned"})",
            "JSON object requested, multiple (or no) rows returned"},
        ErrorCase{"HtmlGateway", 502, "<html><body>Bad Gateway</body></html>",
                  "Status Code: 502 Body: <html><body>Bad Gateway</body></html>"},
        ErrorCase{"ObjectWithoutMessage", 500, R"({"error":"boom"})", R"(Status Code: 500 Body: {"error":"boom"})"},
        ErrorCase{"MessageNotText", 400, R"({"message":7})", R"(Status Code: 400 Body: {"message":7})"},
        ErrorCase{"EmptyBody", 404, "", "Status Code: 404 Body: "},
        ErrorCase{"NotUtf8", 500, QByteArray("\xff\xfe\x00", 3), "Status Code: 500"},
        ErrorCase{"SuccessWithBadDate", 200,
                  R"([{"id":"6f1c2d3e-4b5a-4c6d-8e9f-0a1b2c3d4e5f","nome_razao":"A","created_at":"07/03/2025"}])",
                  "Formato de data inválido: 07/03/2025"}),
    [](const auto &info) { return std::string(info.param.name); });

// Besides its description, BackendError exposes the HTTP status and the code taken from the error
// body.
TEST_F(RestQueryTest, BackendErrorKeepsItsCodeAndStatus) {
  transport->reply(409, R"({"message":"duplicate","code":"23505"})");
  try {
    await(client.from(QStringLiteral("cliente")).insert(wire::Json::object()).execute());
    FAIL();
  } catch (const BackendError &e) {
    EXPECT_EQ(e.status(), 409);
    EXPECT_EQ(e.code(), QStringLiteral("23505"));
  }
}

TEST_F(RestQueryTest, EmptyArrayIsAnEmptyList) {
  // A 200 with an empty array is a successful empty result, not an error.
  transport->reply(200, "[]");
  EXPECT_TRUE(
      await(client.from(QStringLiteral("cliente")).select(QStringLiteral("*")).executeDecoding<QList<Cliente>>())
          .isEmpty());
}

TEST_F(RestQueryTest, TransportErrorsPassUnchanged) {
  // A transport failure reaches the caller as a TransportError with the same description, not
  // wrapped or translated.
  transport->failWith(QStringLiteral("Connection refused"));
  try {
    await(client.from(QStringLiteral("cliente")).select(QStringLiteral("*")).execute());
    FAIL();
  } catch (const TransportError &e) {
    EXPECT_EQ(e.description(), QStringLiteral("Connection refused"));
  }
}
