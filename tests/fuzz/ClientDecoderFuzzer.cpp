// Feeds one input to a reader of what the program receives from outside:
// the rows of every table, a stored position, an error object, a date, the
// auth service's session and user objects, the update feed, the paging
// header. The first byte picks the reader; the rest is its input.
//
// A reader may refuse its input with a VarnelError (or, for the update feed,
// std::runtime_error); a crash, a hang, a sanitizer report or a broken round
// trip (a value that, written back the way the program writes it, does not
// read as the same value) is a fault.
#include "backend/AuthClient.h"
#include "backend/ErrorBody.h"
#include "backend/RestQuery.h"
#include "backend/Session.h"
#include "model/AtendimentoExterno.h"
#include "model/AtendimentoResponsavel.h"
#include "model/CatalogEntry.h"
#include "model/Cliente.h"
#include "model/LocationText.h"
#include "model/Profile.h"
#include "model/ResponsavelPeloAtendimento.h"
#include "model/RestDateCoding.h"
#include "platform/Appcast.h"
#include "repositories/ListPaging.h"
#include "repositories/UsuarioSistemaRepository.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

using namespace varnel;

namespace {

[[noreturn]] void fault(const char *what) {
  std::fprintf(stderr, "fault: %s\n", what);
  std::abort();
}

// Every row decoded, written back as a save writes it, reads back equal.
template <class R> void rows(const QByteArray &body) {
  QList<R> list;
  try {
    list = wire::decodeList<R>(body);
  } catch (const VarnelError &) {
    return;
  }
  for (const R &row : list) {
    const QByteArray written = QByteArray::fromStdString(wire::encodeObject(row).dump());
    R again;
    try {
      again = wire::decodeSingle<R>(written);
    } catch (const VarnelError &) {
      fault("a decoded row does not read back");
    }
    if (!(again == row))
      fault("a decoded row reads back different");
  }
}

void pagedRows(const QByteArray &body) {
  try {
    const auto page = wire::decodeListWithLastRow<AtendimentoExterno>(body, {"data_visita", "id"});
    if (!page.rows.isEmpty() && page.lastRowValues.size() != 2)
      fault("the last row's values do not match the asked columns");
    repo::PageOrder order{QStringLiteral("data_visita"), false, true, QStringLiteral("id")};
    (void)repo::followingCursor(order, std::nullopt, page.rows.size(), page.lastRowValues, std::nullopt);
    (void)wire::decodeSingle<AtendimentoExterno>(body);
  } catch (const VarnelError &) {
  }
}

void location(const QByteArray &text) {
  const auto point = parseLocation(QString::fromUtf8(text));
  if (!point)
    return;
  const auto again = parseLocation(pointText(*point));
  if (!again || !(*again == *point))
    fault("a position written as text reads back different");
}

void date(const QByteArray &text) {
  QDateTime value;
  try {
    value = restdate::decode(std::string_view(text.constData(), static_cast<size_t>(text.size())));
  } catch (const DecodingError &) {
    return;
  }
  const int year = value.toUTC().date().year();
  if (!value.isValid() || year < 1 || year > 9999)
    return;
  try {
    if (restdate::decode(restdate::encodeUtf8(value)).toMSecsSinceEpoch() != value.toMSecsSinceEpoch())
      fault("a date written back reads as another instant");
  } catch (const DecodingError &) {
    fault("a written date does not read back");
  }
}

void errorBodies(const QByteArray &body) {
  if (const auto error = ErrorBody::parse(body)) {
    (void)error->firstText({"msg", "message", "error_description", "error"});
    (void)error->isTextOrAbsent("code");
    (void)error->has("details");
  }
  for (int status : {400, 401, 404, 409, 500}) {
    try {
      RestQuery::throwIfError(HttpResponse{status, {}, body});
      fault("an error status passed as success");
    } catch (const VarnelError &e) {
      (void)e.description();
    }
    (void)AuthError::fromReply(status, body).description();
    (void)edgeFunctionErrorDescription(EdgeFunctionFailure{false, status, body});
  }
}

bool finite(const Session &s) { return std::isfinite(s.expiresIn) && std::isfinite(s.expiresAt); }

void session(const QByteArray &body) {
  const auto json = nlohmann::ordered_json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
  if (json.is_discarded())
    return;
  try {
    (void)authcoding::decodeUser(json);
  } catch (const VarnelError &) {
  }
  if (!authcoding::isSession(json))
    return;
  Session first;
  try {
    first = authcoding::decodeSession(json, 1.7e9);
  } catch (const VarnelError &) {
    return;
  }
  if (!finite(first))
    return;
  // The stored form of a session must read back as the same session.
  const auto stored = authcoding::encodeSession(first);
  try {
    const Session again = authcoding::decodeSession(stored, 0);
    if (authcoding::encodeSession(again) != stored || again.accessToken != first.accessToken ||
        again.refreshToken != first.refreshToken || again.user.id != first.user.id)
      fault("a stored session reads back different");
  } catch (const VarnelError &) {
    fault("a stored session does not read back");
  }
}

void feed(const QByteArray &xml) {
  try {
    const auto items = parseAppcast(xml);
    for (const auto &item : items) {
      if (item.version.isEmpty() || item.downloadUrl.isEmpty())
        fault("a feed item without version or link");
      if (compareVersions(item.version, item.version) != 0)
        fault("a version differs from itself");
    }
    (void)newestItemAbove(items, QStringLiteral("1.0.0"));
  } catch (const std::runtime_error &) {
  }
}

void headersAndTokens(const QByteArray &text) {
  HttpResponse response;
  response.headers.set("Content-Range", text);
  if (const auto total = repo::contentRangeTotal(response); total && *total < 0)
    fault("a negative row total");
  (void)jwtExpiry(QString::fromUtf8(text));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0)
    return 0;
  const QByteArray input(reinterpret_cast<const char *>(data) + 1, static_cast<qsizetype>(size - 1));
  switch (data[0] % 13) {
  case 0:
    rows<CatalogEntry>(input);
    break;
  case 1:
    rows<Cliente>(input);
    break;
  case 2:
    rows<ResponsavelPeloAtendimento>(input);
    break;
  case 3:
    rows<Profile>(input);
    break;
  case 4:
    rows<AtendimentoExterno>(input);
    break;
  case 5:
    rows<AtendimentoResponsavel>(input);
    break;
  case 6:
    pagedRows(input);
    break;
  case 7:
    location(input);
    break;
  case 8:
    errorBodies(input);
    break;
  case 9:
    date(input);
    break;
  case 10:
    session(input);
    break;
  case 11:
    feed(input);
    break;
  default:
    headersAndTokens(input);
    break;
  }
  return 0;
}
