/*
 * Unit tests for decoding record types from JSON rows and encoding them back. They cover required
 * and optional fields, location values, number formatting, error texts, equality and hashing, and
 * declared column lists. Most tests build a row through visitRow, decode it with
 * wire::decodeSingle or wire::decodeList, and then compare the record or re-encode it with
 * wire::encodeObject. Failures are checked either by exception type or, through descriptionOf, by
 * the exact Portuguese text a VarnelError carries. The tests share no state and each builds its
 * own input.
 */
#include "base/Errors.h"
#include "model/AtendimentoExterno.h"
#include "model/CatalogEntry.h"
#include "model/Cliente.h"
#include "model/LocationText.h"
#include "model/Profile.h"
#include "model/ResponsavelPeloAtendimento.h"

#include <gtest/gtest.h>

using namespace varnel;

namespace {

// Written in lower case. IdentifiersReadInEitherCaseAndWriteUpperCase shows decoded ids compare
// equal to their upper-case form, so the case here does not matter.
const char *kVisitId = "6f1c2d3e-4b5a-4c6d-8e9f-0a1b2c3d4e5f";

// A minimal valid visit row with `extra` spliced in after the required keys.
QByteArray visitRow(const std::string &extra) {
  // These are the four keys a visit row must carry. RequiredFieldsMustBePresentAndNotNull shows
  // that decoding throws once data_visita is dropped or set to null.
  std::string row =
      std::string(R"({"id":")") + kVisitId +
      R"(","cliente_id":"11111111-2222-4333-8444-555555555555",)"
      R"("responsavel_id":"AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE","data_visita":"2025-03-07T14:05:09.123456+00:00")";
  // The comma is added only when there is something to splice, so visitRow("") still yields valid
  // JSON ending in the data_visita value. Passing "\"x\":1" instead yields ...+00:00","x":1}.
  if (!extra.empty())
    row += "," + extra;
  row += "}";
  return QByteArray::fromStdString(row);
}

AtendimentoExterno decodeVisit(const std::string &extra) {
  // decodeSingle throws DecodingError on a bad row. The location cases below therefore rely on odd
  // location shapes coming out absent rather than failing the whole decode.
  return wire::decodeSingle<AtendimentoExterno>(visitRow(extra));
}

// Returns the description of the VarnelError that f throws. If f succeeds it returns the "<no
// error>" sentinel, so an unexpected success still shows a readable mismatch. Exceptions of other
// types escape and fail the test.
QString descriptionOf(const std::function<void()> &f) {
  try {
    f();
  } catch (const VarnelError &e) {
    return e.description();
  }
  return QStringLiteral("<no error>");
}

} // namespace

struct LocationCase {
  // Becomes the gtest parameter name through the lambda at the end of INSTANTIATE_TEST_SUITE_P, so
  // it must be unique and consist of identifier characters.
  const char *name;
  std::string json; // the "localizacao" member, or "" for none
  // std::nullopt means the decoded localizacao must be absent.
  std::optional<QString> expected;
};

class LocationDecoding : public ::testing::TestWithParam<LocationCase> {};

TEST_P(LocationDecoding, ReadsGeoJsonOrTextAndNeverFails) {
  const auto &c = GetParam();
  const AtendimentoExterno visit = decodeVisit(c.json);
  EXPECT_EQ(visit.localizacao, c.expected);
}

// Per these cases, an object with at least two numeric coordinates becomes "POINT(x y)", and any
// third coordinate is dropped; "type" is not required. A string is kept verbatim, even hex.
// Numbers, null, a missing key, a bare array and non-numeric or short coordinate lists all give
// absent. Coordinates go through formatShortest, so -47 prints as "-47.0" and 0.00005 as "5e-05".
INSTANTIATE_TEST_SUITE_P(
    Shapes, LocationDecoding,
    ::testing::Values(
        LocationCase{"GeoJsonPoint", R"("localizacao":{"type":"Point","coordinates":[-46.6333,-23.5505]})",
                     QStringLiteral("POINT(-46.6333 -23.5505)")},
        LocationCase{"TextKept", R"j("localizacao":"POINT(-46.6 -23.5)")j", QStringLiteral("POINT(-46.6 -23.5)")},
        LocationCase{"WkbHexTextKept", R"("localizacao":"0101000020E6100000")", QStringLiteral("0101000020E6100000")},
        LocationCase{"OneCoordinate", R"("localizacao":{"type":"Point","coordinates":[-46.6]})", std::nullopt},
        LocationCase{"Number", R"("localizacao":5)", std::nullopt},
        LocationCase{"Null", R"("localizacao":null)", std::nullopt}, LocationCase{"Missing", "", std::nullopt},
        LocationCase{"CoordinatesNull", R"("localizacao":{"type":"Point","coordinates":null})", std::nullopt},
        LocationCase{"CoordinatesNotNumbers", R"("localizacao":{"coordinates":["a","b"]})", std::nullopt},
        LocationCase{"ThreeCoordinates", R"("localizacao":{"coordinates":[1.5,2.5,800]})",
                     QStringLiteral("POINT(1.5 2.5)")},
        LocationCase{"WholeNumbers", R"("localizacao":{"coordinates":[-47,-23]})",
                     QStringLiteral("POINT(-47.0 -23.0)")},
        LocationCase{"Tiny", R"("localizacao":{"coordinates":[0.00005,-0.0001]})",
                     QStringLiteral("POINT(5e-05 -0.0001)")},
        LocationCase{"ArrayIsNotAPoint", R"("localizacao":[-46.6,-23.5])", std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(LocationDecoding, GeofinalizadoFollowsTheSameRulesAndEncodesAsText) {
  // Pairs a valid geofinalizado with a bad localizacao to show that one unreadable location does
  // not affect the other field or the decode.
  const AtendimentoExterno visit =
      decodeVisit(R"("geofinalizado":{"type":"Point","coordinates":[-46.633308,-23.55]},"localizacao":5)");
  EXPECT_EQ(visit.geofinalizado, QStringLiteral("POINT(-46.633308 -23.55)"));
  EXPECT_FALSE(visit.localizacao);
  const wire::Json json = wire::encodeObject(visit);
  EXPECT_EQ(json.at("geofinalizado"), "POINT(-46.633308 -23.55)");
  // Encoding writes the stored WKT text rather than the GeoJSON it came from, and leaves the
  // absent localizacao out instead of writing null.
  EXPECT_FALSE(json.contains("localizacao"));
}

struct NumberCase {
  double value;
  const char *text;
};

class ShortestNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ShortestNumber, Formats) { EXPECT_EQ(varnel::formatShortest(GetParam().value), GetParam().text); }

// formatShortest gives the shortest text that reads back to the same double, always with a decimal
// point or exponent. For example, 0 becomes "0.0" and 180 becomes "180.0". Fixed notation holds
// down to 0.0001, while 5e-05 and 1e16 switch to exponent form with a two-digit exponent.
INSTANTIATE_TEST_SUITE_P(Values, ShortestNumber,
                         ::testing::Values(NumberCase{-46.633308, "-46.633308"}, NumberCase{-47, "-47.0"},
                                           NumberCase{0, "0.0"}, NumberCase{5e-05, "5e-05"},
                                           NumberCase{1.25e-07, "1.25e-07"}, NumberCase{0.0001, "0.0001"},
                                           NumberCase{0.1, "0.1"}, NumberCase{-23.5505, "-23.5505"},
                                           NumberCase{180, "180.0"}, NumberCase{1e16, "1e+16"}));

TEST(RecordDecoding, RequiredFieldsMustBePresentAndNotNull) {
  // data_visita missing
  EXPECT_THROW(
      wire::decodeSingle<AtendimentoExterno>(QByteArray(
          R"({"id":"6f1c2d3e-4b5a-4c6d-8e9f-0a1b2c3d4e5f","cliente_id":"11111111-2222-4333-8444-555555555555","responsavel_id":"11111111-2222-4333-8444-555555555555"})")),
      DecodingError);
  // data_visita null
  EXPECT_THROW(
      wire::decodeSingle<AtendimentoExterno>(QByteArray(
          R"({"id":"6f1c2d3e-4b5a-4c6d-8e9f-0a1b2c3d4e5f","cliente_id":"11111111-2222-4333-8444-555555555555","responsavel_id":"11111111-2222-4333-8444-555555555555","data_visita":null})")),
      DecodingError);
  // A visit row with only the required keys decodes, and optional fields such as data_relatorio
  // come out absent.
  const AtendimentoExterno visit = decodeVisit("");
  EXPECT_FALSE(visit.dataRelatorio);
  // The six-digit fraction .123456 is cut to milliseconds, and the +00:00 offset is read as UTC,
  // giving 14:05:09.123Z.
  EXPECT_EQ(visit.dataVisita, QDateTime::fromString(QStringLiteral("2025-03-07T14:05:09.123Z"), Qt::ISODateWithMs));
}

TEST(RecordDecoding, OneBadRowFailsTheWholeList) {
  // The first row is complete, but the second lacks descricao. The whole list must fail with a
  // message naming the missing field, rather than returning the one good row.
  const QByteArray body = R"([{"id":"6f1c2d3e-4b5a-4c6d-8e9f-0a1b2c3d4e5f","descricao":"Vacinação"},
                             {"id":"6f1c2d3e-4b5a-4c6d-8e9f-0a1b2c3d4e50"}])";
  EXPECT_EQ(descriptionOf([&] { wire::decodeList<Classificacao>(body); }),
            QStringLiteral("Não foi possível ler os dados: o campo \"descricao\" está ausente."));
}

// A body cut short or mangled on the way is told in Portuguese, whatever the
// parser's own message.
TEST(RecordDecoding, UnreadableBodiesAreToldInPortuguese) {
  // Each case shows which text each kind of damage maps to. A body cut inside a string is "chegou
  // incompleta". A body missing only its closing bracket, or an HTML page, is "incompleta ou não é
  // um JSON válido". Bytes that are not valid UTF-8 are "codificação inválida", and an empty body
  // is "veio vazia".
  const struct {
    QByteArray body;
    QString text;
  } cases[] = {
      {"", QStringLiteral("Não foi possível ler os dados: a resposta do servidor veio vazia.")},
      {R"([{"id":"6f1c2d3e-4b5a-4c6d-8e9f-0a1b2c3d4e5f","descricao":"Vaci)",
       QStringLiteral("Não foi possível ler os dados: a resposta do servidor chegou incompleta.")},
      {R"([{"id":"6f1c2d3e-4b5a-4c6d-8e9f-0a1b2c3d4e5f","descricao":"Vacina"})",
       QStringLiteral(
           "Não foi possível ler os dados: a resposta do servidor está incompleta ou não é um JSON válido.")},
      {"[{\"descricao\":\"\xff\xfe\"}]",
       QStringLiteral("Não foi possível ler os dados: a resposta do servidor tem texto em codificação inválida.")},
      {"<html><body>Bad Gateway</body></html>",
       QStringLiteral(
           "Não foi possível ler os dados: a resposta do servidor está incompleta ou não é um JSON válido.")},
  };
  for (const auto &c : cases)
    EXPECT_EQ(descriptionOf([&] { wire::decodeList<Classificacao>(c.body); }), c.text) << c.body.toStdString();
}

TEST(RecordDecoding, NullAndMissingOptionalsAreBothAbsent) {
  const auto withNull = wire::decodeSingle<Cliente>(
      R"({"id":"6f1c2d3e-4b5a-4c6d-8e9f-0a1b2c3d4e5f","nome_razao":"Fazenda São João","nome_fantasia":null})");
  const auto without =
      wire::decodeSingle<Cliente>(R"({"id":"6f1c2d3e-4b5a-4c6d-8e9f-0a1b2c3d4e5f","nome_razao":"Fazenda São João"})");
  // An explicit null and a missing key must both leave the optional empty, and the two records
  // must compare equal.
  EXPECT_FALSE(withNull.nomeFantasia);
  EXPECT_EQ(withNull, without);
  EXPECT_EQ(withNull.nomeRazao, QStringLiteral("Fazenda São João"));
}

TEST(RecordDecoding, IdentifiersReadInEitherCaseAndWriteUpperCase) {
  const auto lower =
      wire::decodeSingle<ResponsavelPeloAtendimento>(R"({"id":"aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee","nome":"Ana"})");
  const auto upper =
      wire::decodeSingle<ResponsavelPeloAtendimento>(R"({"id":"AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE","nome":"Ana"})");
  // Lower- and upper-case spellings of a UUID decode to the same id. Encoding then always writes
  // the upper-case form.
  EXPECT_EQ(lower, upper);
  EXPECT_EQ(wire::encodeObject(lower).at("id"), "AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE");
}

TEST(RecordDecoding, WrongTypesAndBadValuesFail) {
  // Each body must throw DecodingError. The cases are an unparsable UUID, a number where text is
  // expected, a numeric date, a non-ISO date, an array where one object is expected, an
  // unterminated object and an empty body.
  for (const char *body : {
           R"({"id":"not-a-uuid","descricao":"x"})",
           R"({"id":"6f1c2d3e-4b5a-4c6d-8e9f-0a1b2c3d4e5f","descricao":5})",
           R"({"id":"6f1c2d3e-4b5a-4c6d-8e9f-0a1b2c3d4e5f","descricao":"x","created_at":17})",
           R"({"id":"6f1c2d3e-4b5a-4c6d-8e9f-0a1b2c3d4e5f","descricao":"x","created_at":"07/03/2025"})",
           R"([{"id":"6f1c2d3e-4b5a-4c6d-8e9f-0a1b2c3d4e5f","descricao":"x"}])",
           R"({"id":"6f1c2d3e-4b5a-4c6d-8e9f-0a1b2c3d4e5f","descricao":"x")",
           "",
       }) {
    EXPECT_THROW(wire::decodeSingle<Objetivo>(QByteArray(body)), DecodingError) << body;
  }
  // decodeList demands a top-level array, so an object fails. An empty array is accepted and
  // yields an empty list rather than an error.
  EXPECT_THROW(wire::decodeList<Objetivo>(QByteArray("{}")), DecodingError);
  EXPECT_TRUE(wire::decodeList<Objetivo>(QByteArray("[]")).isEmpty());
}

// Equality and qHash must take every field into account. Changing descricao changes both results,
// and changing only deletedAt still breaks equality.
TEST(RecordEquality, CoversEveryField) {
  Classificacao a;
  a.id = QUuid::createUuid();
  a.descricao = QStringLiteral("Rotina");
  Classificacao b = a;
  EXPECT_EQ(a, b);
  EXPECT_EQ(qHash(a), qHash(b));
  b.descricao = QStringLiteral("Emergência");
  EXPECT_NE(a, b);
  EXPECT_NE(qHash(a), qHash(b));
  b = a;
  b.deletedAt = QDateTime::currentDateTimeUtc();
  EXPECT_NE(a, b);

  AtendimentoExterno v = AtendimentoExterno::create(QUuid::createUuid(), QUuid::createUuid());
  AtendimentoExterno w = v;
  // Assigning QString() makes the optional hold an empty text, which must differ from the absent
  // value that create leaves.
  w.imagensObservacoes = QString();
  EXPECT_NE(v, w) << "an empty text is not an absent one";
  // The set collapses the repeated v but keeps w apart, so it holds two elements. This relies on
  // the hash agreeing with equality.
  QSet<AtendimentoExterno> set{v, w, v};
  EXPECT_EQ(set.size(), 2);
}

TEST(RecordEncoding, LeavesAbsentFieldsOut) {
  Profile p;
  p.userId = QUuid(QStringLiteral("6f1c2d3e-4b5a-4c6d-8e9f-0a1b2c3d4e5f"));
  // Only the one set field is written; fields left unset are omitted rather than written as null.
  // The UUID is upper-cased on output.
  EXPECT_EQ(wire::encodeObject(p).dump(), R"({"user_id":"6F1C2D3E-4B5A-4C6D-8E9F-0A1B2C3D4E5F"})");
}

TEST(RecordEncoding, RoundTripsEveryVisitField) {
  // This row carries every declared visit field plus an unknown extra_column object. The unknown
  // column must be ignored on decode rather than rejected.
  const AtendimentoExterno visit = decodeVisit(
      R"("data_relatorio":"2025-03-08","datahorafinalizandoatendimento":"2025-03-07T15:00:00Z",)"
      R"("objetivo_id":"11111111-2222-4333-8444-555555555555","objetivo_outros":"Outro",)"
      R"("classificacao_id":"11111111-2222-4333-8444-555555555556","relatorio":"Relatório com acentuação: ç, ã, é",)"
      R"j("participantes":"João; Maria","localizacao":"POINT(1.0 2.0)","geofinalizado":"POINT(3.0 4.0)",)j"
      R"("imagem_1_path":"a.jpg","imagem_2_path":"b.jpg","imagem_3_path":"c.jpg","imagem_4_path":"d.jpg",)"
      R"("imagens_observacoes":"obs","created_at":"2025-03-07T14:05:09Z","updated_at":"2025-03-07T14:05:09.5Z",)"
      R"("deleted_at":"2025-03-09T00:00:00-03:00","extra_column":{"ignored":[1,2,3]})");
  const wire::Json json = wire::encodeObject(visit);
  // Twenty-one keys: the four required ones plus the seventeen optional ones set above.
  // extra_column is not carried over into the encoded form.
  EXPECT_EQ(json.size(), 21u);
  // A single fraction digit, .5, is written back padded to three digits.
  EXPECT_EQ(json.at("updated_at"), "2025-03-07T14:05:09.500Z");
  // Midnight at -03:00 is 03:00 UTC. Dates are always re-encoded in UTC with a Z suffix, yet they
  // decode back to an equal record.
  EXPECT_EQ(json.at("deleted_at"), "2025-03-09T03:00:00.000Z");
  const auto again = wire::decodeSingle<AtendimentoExterno>(QByteArray::fromStdString(json.dump()));
  EXPECT_EQ(again, visit);
}

TEST(RecordDerived, ImagePathsAreTrimmedAndSkipBlanks) {
  AtendimentoExterno v = AtendimentoExterno::create(QUuid::createUuid(), QUuid::createUuid());
  v.imagem1Path = QStringLiteral("  a.jpg \n");
  v.imagem3Path = QString();
  v.imagem4Path = QStringLiteral("b.jpg");
  // Paths are trimmed and kept in slot order 1 to 4. Slot 2 (never set) and slot 3 (set to empty)
  // are skipped, so the result is a.jpg then b.jpg.
  EXPECT_EQ(v.imagePaths(), (QStringList{QStringLiteral("a.jpg"), QStringLiteral("b.jpg")}));
  v.imagem2Path = QStringLiteral(" \t\r\n");
  // A path of only whitespace counts as blank after trimming, so setting slot 2 adds nothing.
  EXPECT_EQ(v.imagePaths().size(), 2);
}

TEST(RecordDerived, NewVisitHasFreshIdAndNothingOptional) {
  const QUuid cliente = QUuid::createUuid(), responsavel = QUuid::createUuid();
  const auto before = QDateTime::currentDateTime();
  const AtendimentoExterno a = AtendimentoExterno::create(cliente, responsavel);
  const AtendimentoExterno b = AtendimentoExterno::create(cliente, responsavel);
  // Each call to create draws its own id, so two visits with the same client and responsible
  // person still differ.
  EXPECT_NE(a.id, b.id);
  EXPECT_EQ(a.clienteId, cliente);
  // dataVisita is taken from the current time during create, so it is no earlier than a clock
  // reading taken just before.
  EXPECT_GE(a.dataVisita, before);
  // Only four keys are encoded, which shows that create leaves every optional field absent.
  EXPECT_EQ(wire::encodeObject(a).size(), 4u);
}

// Payloads and select lists come from the records' declared columns.
TEST(DeclaredColumns, PayloadsAndSelectListsFollowTheDeclarations) {
  // createdAt is set, but the call below excludes it. The output therefore shows exclusion, not
  // just omission of an absent field.
  Cliente c;
  c.id = QUuid::fromString(QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}"));
  c.nomeRazao = QStringLiteral("Fazenda São João");
  c.cidade = QStringLiteral("Campinas");
  c.createdAt = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
  EXPECT_EQ(wire::encodeExcept(c, {"created_at", "updated_at", "deleted_at"}).dump(),
            R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","nome_razao":"Fazenda São João","cidade":"Campinas"})");
  // The subset comes out in the record's declared column order, not in argument order:
  // {"deleted_at","id"} gives "id,deleted_at".
  EXPECT_EQ(wire::columnList<Cliente>(u",", {"deleted_at", "id"}), QStringLiteral("id,deleted_at"));
  // Without a subset, every declared column is listed in declaration order, joined by the given
  // separator.
  EXPECT_TRUE(wire::columnList<Cliente>(u", ").startsWith(QStringLiteral("id, nome_razao, nome_fantasia, cpf")));
  // A column the record does not declare is a programming error, caught at once.
  EXPECT_THROW(wire::encodeExcept(c, {"nome"}), std::logic_error);
  EXPECT_THROW(wire::columnList<Cliente>(u",", {"razao"}), std::logic_error);
}
