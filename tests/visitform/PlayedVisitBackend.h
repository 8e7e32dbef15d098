/*
 * Answers every request on the scripted transport from a PlayedRows value, choosing the reply by
 * HTTP method and the last path segment, so a test can edit `rows` before driving the form. SetUp
 * points XDG_DATA_HOME at a temporary folder for this test, installs the handler, signs in, then
 * clears the recorded requests so that `sent()` and `writes()` start empty. TearDown puts the old
 * variable back after the base teardown.
 */
#pragma once
// A back-end played from rows in memory on the scripted transport, with a
// signed-in session store: what the visit form's tests start from.

#include "backend/SessionStore.h"
#include "model/Cliente.h"
#include "unit/repositories/TestBackend.h"

#include <QBuffer>
#include <QColor>
#include <QDeadlineTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace varnel::test {

inline const QString kObjetivo = QStringLiteral("0B000000-0000-4000-8000-000000000001");
inline const QString kClassificacao = QStringLiteral("0C000000-0000-4000-8000-000000000001");
inline const QString kCliente = QStringLiteral("0D000000-0000-4000-8000-000000000001");
inline const QString kOther = QStringLiteral("0E000000-0000-4000-8000-000000000001");
inline const QString kVisit = QStringLiteral("0F000000-0000-4000-8000-000000000001");

inline QByteArray json(const nlohmann::ordered_json &value) { return QByteArray::fromStdString(value.dump()); }

// Encodes an 8×6 image of one colour as PNG bytes, for use as an image body in `rows.images`.
inline QByteArray png(QColor colour) {
  QImage image(8, 6, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// Builds a Cliente with the given id, kCliente by default, and the same name that `rows.clientes`
// holds.
inline Cliente cliente(const QString &id = kCliente) {
  Cliente c;
  c.id = QUuid::fromString(id);
  c.nomeRazao = QStringLiteral("Fazenda Água Limpa");
  return c;
}

// What the back-end holds; each route answers from it, and a route named in
// `failing` answers with an error instead.
struct PlayedRows {
  nlohmann::ordered_json objetivos = {{{"id", kObjetivo.toStdString()}, {"descricao", "Vacinação"}}};
  nlohmann::ordered_json classificacoes = {{{"id", kClassificacao.toStdString()}, {"descricao", "Suínos"}}};
  // Whether the signed-in user (kUserId, "Ana") is listed next to "Bruno" when
  // responsavel_pelo_atendimento is read.
  bool userListed = true;
  // Whether the entry the start-up inserts shows in the lists after it.
  bool insertListsUser = true;
  nlohmann::ordered_json visit = {{"id", kVisit.toStdString()},
                                  {"cliente_id", kCliente.toStdString()},
                                  {"responsavel_id", kUserId.toStdString()},
                                  {"data_visita", "2025-03-14T12:05:00.000Z"}};
  nlohmann::ordered_json clientes = {{{"id", kCliente.toStdString()}, {"nome_razao", "Fazenda Água Limpa"}}};
  // Keyed by the last path segment of a storage request; a name that is not a key answers 404
  // "Object not found".
  QHash<QString, HttpResponse> images;
  // "GET objetivo", "POST responsavel_pelo_atendimento", "POST atendimento_externo", ...
  QString failing;
};

class PlayedVisitBackend : public ScriptedBackend {
protected:
  SessionStore store{client};
  PlayedRows rows;
  // The form keeps drafts in the data folder: each test has one of its own.
  QTemporaryDir dataFolder;
  QByteArray previousDataFolder;

  void SetUp() override {
    // Kept so that TearDown can restore the variable the process had before this test.
    previousDataFolder = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", dataFolder.path().toUtf8());
    ScriptedBackend::SetUp();
    transport->setHandler([this](const HttpRequest &request) { return answer(request); });
    // Queues a session that expires an hour after kNow, for the sign-in below.
    transport->reply(200, sessionReply(QStringLiteral("token"), QStringLiteral("refresh"), kNow + 3600));
    await(store.signIn(QStringLiteral("ana@x.com"), QStringLiteral("pw")));
    // Drops the sign-in traffic, so a test sees only the requests the form makes.
    transport->clear();
  }

  void TearDown() override {
    ScriptedBackend::TearDown();
    qputenv("XDG_DATA_HOME", previousDataFolder);
  }

  // Text after the last '/', e.g. a path ending in "/objetivo" gives "objetivo"; for a storage
  // path it gives the object name.
  static QString tableOf(const HttpRequest &request) {
    const QByteArray path = pathOf(request);
    return QString::fromUtf8(path.mid(path.lastIndexOf('/') + 1));
  }

  HttpResponse answer(const HttpRequest &request) {
    const QString table = tableOf(request);
    // Checked first, so it also covers storage reads and writes; e.g. failing "POST
    // atendimento_externo" makes that POST answer 403 naming the table, while GET
    // atendimento_externo still answers.
    if (!rows.failing.isEmpty() && rows.failing == QString::fromLatin1(request.method) + ' ' + table)
      return {403, {}, R"({"message":"permission denied for table )" + table.toUtf8() + "\"}"};
    if (pathOf(request).contains("/storage/v1/object/atendimento_imagem/"))
      return rows.images.value(table, HttpResponse{404, {}, R"({"message":"Object not found"})"});
    // Only a POST that is not failing gets here and lists the user; a failed insert leaves
    // `userListed` as it was.
    if (request.method == "POST" && table == "responsavel_pelo_atendimento" && rows.insertListsUser)
      rows.userListed = true;
    // Every other write answers 201 with an empty body.
    if (request.method != "GET")
      return {201, {}, {}};
    if (table == "objetivo")
      return {200, {}, json(rows.objetivos)};
    if (table == "classificacao")
      return {200, {}, json(rows.classificacoes)};
    if (table == "responsavel_pelo_atendimento") {
      nlohmann::ordered_json list = {{{"id", kOther.toStdString()}, {"nome", "Bruno"}}};
      if (rows.userListed)
        list.push_back({{"id", kUserId.toStdString()}, {"nome", "Ana"}});
      return {200, {}, json(list)};
    }
    if (table == "atendimento_externo")
      return {200, {}, json(rows.visit)};
    if (table == "cliente")
      return {200, {}, json(rows.clientes)};
    // Any other table answers 404.
    return {404, {}, R"({"message":"unknown"})"};
  }

  // "GET objetivo", ... of every request sent so far.
  QStringList sent() const {
    QStringList out;
    for (const HttpRequest &request : transport->requests())
      out << QString::fromLatin1(request.method) + ' ' + tableOf(request);
    return out;
  }

  // Requests other than GET, in the order they were sent.
  QList<HttpRequest> writes() const {
    QList<HttpRequest> out;
    for (const HttpRequest &request : transport->requests())
      if (request.method != "GET")
        out << request;
    return out;
  }
};

} // namespace varnel::test
