/*
 * Implements the scalar readers and the JSON parsing behind the record coding. parseDocument
 * parses a reply body with a per-thread simdjson parser and hands the root to a reader, while
 * readText, readUuid, readInteger, readDate and readLocation turn one value into a Qt type. Every
 * failure becomes a DecodingError with a Portuguese message that names the key or the expected
 * shape of the reply.
 */
#include "model/WireCoding.h"

#include "model/LocationText.h"
#include "model/RestDateCoding.h"

namespace varnel::wire {

namespace {
QString keyText(std::string_view key) { return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())); }
} // namespace

[[noreturn]] void throwMissing(std::string_view key) {
  throw DecodingError(QStringLiteral("Não foi possível ler os dados: o campo \"%1\" está ausente.").arg(keyText(key)));
}

[[noreturn]] void throwNull(std::string_view key) {
  throw DecodingError(QStringLiteral("Não foi possível ler os dados: o campo \"%1\" está vazio.").arg(keyText(key)));
}

[[noreturn]] static void throwType(std::string_view key) {
  throw DecodingError(
      QStringLiteral("Não foi possível ler os dados: o campo \"%1\" tem um tipo inesperado.").arg(keyText(key)));
}

static std::string_view readString(Value &value, std::string_view key) {
  std::string_view s;
  if (value.get_string().get(s) != simdjson::SUCCESS)
    throwType(key);
  return s;
}

QString readText(Value &value, std::string_view key) {
  const std::string_view s = readString(value, key);
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QUuid readUuid(Value &value, std::string_view key) {
  const std::string_view s = readString(value, key);
  // Only the 36-character hyphenated form is parsed. fromString yields a null id for text it
  // cannot read, so a null result throws unless the text itself spells the null identifier.
  const QUuid id = s.size() == 36 ? QUuid::fromString(QLatin1StringView(s.data(), 36)) : QUuid();
  if (id.isNull() && s != "00000000-0000-0000-0000-000000000000")
    throw DecodingError(QStringLiteral("Não foi possível ler os dados: o campo \"%1\" não é um identificador válido.")
                            .arg(keyText(key)));
  return id;
}

qint64 readInteger(Value &value, std::string_view key) {
  int64_t n = 0;
  // get_int64 fails for fractions, text and integers outside the signed 64-bit range, and each of
  // those throws as a wrong type.
  if (value.get_int64().get(n) != simdjson::SUCCESS)
    throwType(key);
  return static_cast<qint64>(n);
}

QDateTime readDate(Value &value, std::string_view key) { return restdate::decode(readString(value, key)); }

std::optional<QString> readLocation(Value &value) {
  using simdjson::dom::element_type;
  // A text location is kept as written; any type other than text or object gives no position.
  if (value.type() == element_type::STRING) {
    std::string_view s;
    if (value.get_string().get(s) != simdjson::SUCCESS)
      return std::nullopt;
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
  }
  if (value.type() != element_type::OBJECT)
    return std::nullopt;

  // A GeoJSON point: "coordinates" lists longitude, then latitude. Anything
  // that is not a list of numbers gives no position rather than an error.
  simdjson::dom::element coords;
  if (value.at_key("coordinates").get(coords) != simdjson::SUCCESS)
    return std::nullopt;
  simdjson::dom::array array;
  if (coords.get_array().get(array) != simdjson::SUCCESS)
    return std::nullopt;
  double numbers[2] = {0, 0};
  size_t count = 0;
  for (simdjson::dom::element item : array) {
    double d;
    if (!item.is_number() || item.get_double().get(d) != simdjson::SUCCESS)
      return std::nullopt;
    // Only the first two numbers are kept, so a third one (an altitude, say) is ignored, yet every
    // item must still be a number.
    if (count < 2)
      numbers[count] = d;
    ++count;
  }
  if (count < 2)
    return std::nullopt;
  return pointText(numbers[0], numbers[1]);
}

QString uuidText(const QUuid &id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

std::string uuidUtf8(const QUuid &id) { return id.toByteArray(QUuid::WithoutBraces).toUpper().toStdString(); }

Json Scalar<QDateTime>::write(const QDateTime &d) { return restdate::encodeUtf8(d); }

void detail::throwShape(const char *expected) {
  throw DecodingError(
      QStringLiteral("Não foi possível ler os dados: a resposta não é %1.").arg(QString::fromUtf8(expected)));
}

QList<std::optional<QString>> detail::rawValues(simdjson::dom::object row, const QList<QByteArray> &columns) {
  QList<std::optional<QString>> values;
  values.reserve(columns.size());
  for (const QByteArray &column : columns) {
    simdjson::dom::element value;
    // A missing key and a JSON null both give nothing, which keeps one entry per asked column.
    if (row.at_key(std::string_view(column.constData(), static_cast<size_t>(column.size()))).get(value) !=
            simdjson::SUCCESS ||
        value.is_null()) {
      values.push_back(std::nullopt);
      continue;
    }
    std::string_view text;
    if (value.get_string().get(text) == simdjson::SUCCESS) {
      values.push_back(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    } else {
      // Values that are not text are reserialised as compact JSON, so a number or an object comes
      // back as its JSON text.
      const std::string json = simdjson::minify(value);
      values.push_back(QString::fromStdString(json));
    }
  }
  return values;
}

// The parser's own messages are English; the user reads what went wrong in
// the program's language.
QString detail::parseFailureText(simdjson::error_code error) {
  // Related errors share one message: limits on size or nesting get one, and truncated strings or
  // containers get another.
  switch (error) {
  case simdjson::EMPTY:
    return QStringLiteral("a resposta do servidor veio vazia");
  case simdjson::UTF8_ERROR:
    return QStringLiteral("a resposta do servidor tem texto em codificação inválida");
  case simdjson::CAPACITY:
  case simdjson::MEMALLOC:
  case simdjson::DEPTH_ERROR:
    return QStringLiteral("a resposta do servidor é grande ou aninhada demais");
  case simdjson::UNCLOSED_STRING:
  case simdjson::INCOMPLETE_ARRAY_OR_OBJECT:
    return QStringLiteral("a resposta do servidor chegou incompleta");
  default:
    return QStringLiteral("a resposta do servidor está incompleta ou não é um JSON válido");
  }
}

void detail::parseDocument(const QByteArray &body, const std::function<void(simdjson::dom::element)> &read) {
  // The parser keeps its buffers between replies; a list screen reloads often.
  thread_local simdjson::dom::parser parser;
  simdjson::dom::element doc;
  simdjson::error_code error;
  // simdjson reads up to SIMDJSON_PADDING bytes past the end of the input. When the byte array
  // already has that much spare capacity it is parsed in place; otherwise the parser copies it
  // into a padded buffer first.
  if (body.capacity() - body.size() > static_cast<qsizetype>(simdjson::SIMDJSON_PADDING)) {
    error = parser.parse(body.constData(), static_cast<size_t>(body.size()), false).get(doc);
  } else {
    error = parser.parse(body.constData(), static_cast<size_t>(body.size()), true).get(doc);
  }
  if (error != simdjson::SUCCESS)
    throw DecodingError(QStringLiteral("Não foi possível ler os dados: %1.").arg(parseFailureText(error)));
  // The element points into the per-thread parser, so read must copy out what it needs before this
  // thread parses another body.
  read(doc);
}

} // namespace varnel::wire
