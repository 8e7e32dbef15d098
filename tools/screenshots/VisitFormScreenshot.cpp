// Renders the visit form into PNGs from a back-end played in memory:
//
//   varnel-visitform-screenshot OUTPUT_DIR
//
// Writes visit-new.png (a new visit being filled in, saved once),
// visit-draft-offer.png (a new visit offering back the draft an earlier one
// left), session-renewal.png (the sign-in sheet over the form after the
// session ended), visit-existing.png (an existing visit: customer, catalogs,
// dates and both positions with their maps) and visit-existing-images.png
// (the same visit scrolled down to its report, images and notes). Map tiles
// come from a tile server on 127.0.0.1 started here, never from the
// internet; drafts go to a throwaway data folder.

#include "app/SessionRenewalSheet.h"
#include "app/SessionRenewalViewModel.h"
#include "backend/BackendClient.h"
#include "backend/SessionStore.h"
#include "base/Tasks.h"
#include "demotiles/DemoTileServer.h"
#include "ui/ConfirmationDialog.h"
#include "ui/map/TileLoader.h"
#include "visitform/AccentFriendlyTextEditor.h"
#include "visitform/AtendimentoExternoFormView.h"
#include "visitform/AtendimentoExternoFormViewModel.h"
#include "visitform/ParticipantesField.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QCoroTimer>
#include <QDir>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUrl>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

using namespace varnel;

namespace {

// Fixed ids tie the played replies together: the session's user is the visit's responsible person,
// and the visit's customer is the one cliente() returns.
const char *kUser = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
const char *kVisit = "3f2504e0-4f89-41d3-9a0c-0305e82c3301";
const char *kCliente = "a8098c1a-f86e-11da-bd1a-00112444be1e";

// Builds a UUID whose last group is n padded to twelve digits; for example, id(2) gives
// 00000000-0000-4000-8000-000000000002. catalog() and visit() both use it, so their references
// match.
std::string id(int n) {
  return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')).toStdString();
}

QByteArray dump(const nlohmann::json &json) { return QByteArray::fromStdString(json.dump()); }

// A photo-like picture: sky, a field and a barn, tinted per image.
QByteArray photo(int seed) {
  QImage image(640, 420, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, 240);
  // The seed shifts the hue, the ground's brightness, and the barn's colour and position. For seed
  // 4 the barn starts at x 360 and its roof ends at 555, still inside the 640-pixel width, and the
  // ground brightness 150 - seed*10 is 110.
  sky.setColorAt(0, QColor::fromHsv((200 + seed * 12) % 360, 90, 240));
  sky.setColorAt(1, QColor(235, 240, 245));
  p.fillRect(0, 0, 640, 240, sky);
  p.fillRect(0, 230, 640, 190, QColor::fromHsv((90 + seed * 18) % 360, 140, 150 - seed * 10));
  p.setBrush(QColor(150, 40 + seed * 20, 35));
  p.setPen(Qt::NoPen);
  p.drawRect(120 + seed * 60, 150, 180, 120);
  p.setBrush(QColor(90, 30, 25));
  p.drawPolygon(QPolygon({QPoint(105 + seed * 60, 152), QPoint(210 + seed * 60, 90), QPoint(315 + seed * 60, 152)}));
  p.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  // The picture is encoded as PNG bytes in memory, which become the body of a storage download.
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// Answers every request from the back-end client in memory by matching fragments of its URL, in
// the order of these checks. Anything unmatched gets 404.
class PlayedBackend : public HttpTransport {
public:
  QCoro::Task<HttpResponse> send(HttpRequest request) override {
    const QByteArray url = request.url;
    // Any token request returns the same session for the played user, whatever credentials it
    // carries.
    if (url.contains("/auth/v1/token"))
      co_return HttpResponse{200, {}, session()};
    if (url.contains("/storage/v1/object/atendimento_imagem/")) {
      // The character four places before the end is the image number: ".../imagem_3.png" gives '3'
      // and so photo(3). This gives each of the visit's four images its own tint.
      const int n = url.at(url.size() - 5) - '0';
      co_return HttpResponse{200, {}, photo(n)};
    }
    if (url.contains("/rest/v1/objetivo"))
      co_return list(request, catalog({"Acompanhamento de rebanho", "Pós-venda", "Vacinação", "Visita técnica"}));
    if (url.contains("/rest/v1/classificacao"))
      co_return list(request, catalog({"Bovinos de corte", "Bovinos de leite", "Suínos"}, 10));
    if (url.contains("/rest/v1/responsavel_pelo_atendimento"))
      co_return list(
          request,
          nlohmann::json::array({{{"id", kUser}, {"nome", "Ana Beatriz Souza"}, {"email", "ana.souza@exemplo.com.br"}},
                                 {{"id", id(99)}, {"nome", "Bruno Lima"}}}));
    if (url.contains("/rest/v1/cliente"))
      co_return list(request, nlohmann::json::array({cliente()}));
    // A GET returns the single visit object from visit(). Any other method, such as a save, gets
    // 201 with an empty body.
    if (url.contains("/rest/v1/atendimento_externo")) {
      if (request.method == "GET")
        co_return HttpResponse{200, {}, dump(visit())};
      co_return HttpResponse{201, {}, {}};
    }
    co_return HttpResponse{404, {}, R"({"message":"not played"})"};
  }

  static nlohmann::json cliente() {
    return {{"id", kCliente},
            {"nome_razao", "Agropecuária Santa Luzia Ltda"},
            {"nome_fantasia", "Fazenda Santa Luzia"},
            {"cidade", "Patos de Minas"}};
  }

  // The existing visit that the third form loads. Its objetivo id(2) and classificacao id(11) are
  // the second entries of the played catalogs, and its four image paths end in the numbers that
  // send() turns into photo seeds.
  static nlohmann::json visit() {
    return {{"id", kVisit},
            {"cliente_id", kCliente},
            {"responsavel_id", kUser},
            {"data_visita", "2025-03-14T09:05:00.000-03:00"},
            {"data_relatorio", "2025-03-14T11:45:00.000-03:00"},
            {"datahorafinalizandoatendimento", "2025-03-14T11:45:00.000-03:00"},
            {"objetivo_id", id(2)},
            {"classificacao_id", id(11)},
            {"relatorio", "Avaliação geral do rebanho realizada. Animais em bom estado corporal.\n"
                          "Revisado o calendário de vacinação; recomendado o reforço contra clostridioses em 30 "
                          "dias.\nOrientações sobre manejo de pastagem e suplementação mineral no período seco."},
            {"participantes", "João Pereira (gerente), Maria Oliveira (ordenha)"},
            {"localizacao", "POINT(-46.518 -18.5789)"},
            // The same place as the back-end's geometry type returns it.
            {"geofinalizado", "0101000020E6100000FCA9F1D24D4247C087A757CA329432C0"},
            {"imagem_1_path", std::string(kVisit) + "/imagem_1.png"},
            {"imagem_2_path", std::string(kVisit) + "/imagem_2.png"},
            {"imagem_3_path", std::string(kVisit) + "/imagem_3.png"},
            {"imagem_4_path", std::string(kVisit) + "/imagem_4.png"},
            {"imagens_observacoes", "Lote 3 após a vacinação; bebedouros limpos."}};
  }

private:
  // A token reply with a one-hour expiry that carries the played user's id.
  static QByteArray session() {
    return dump({{"access_token", "played"},
                 {"token_type", "bearer"},
                 {"expires_in", 3600},
                 {"refresh_token", "played-refresh"},
                 {"user", {{"id", kUser}, {"email", "ana.souza@exemplo.com.br"}}}});
  }

  // Rows get consecutive ids starting at first, so the objetivo catalog holds id(1) to id(4) and
  // classificacao holds id(10) to id(12).
  static nlohmann::json catalog(const std::vector<std::string> &names, int first = 1) {
    nlohmann::json rows = nlohmann::json::array();
    for (std::size_t i = 0; i < names.size(); ++i)
      rows.push_back({{"id", id(first + static_cast<int>(i))}, {"descricao", names[i]}});
    return rows;
  }

  // A list reply as the server pages it: the first page holds every row
  // and says how many there are (Content-Range, asked for with the first
  // page), and a page that starts after a row already read (the keyset
  // filter "and=") is empty, so the list is read once and ends.
  static HttpResponse list(const HttpRequest &request, const nlohmann::json &rows) {
    const bool later = QUrlQuery(QUrl::fromEncoded(request.url)).hasQueryItem(QStringLiteral("and"));
    const nlohmann::json page = later ? nlohmann::json::array() : rows;
    const auto n = static_cast<qsizetype>(rows.size());
    HttpHeaders headers;
    if (!later)
      headers.set("Content-Range",
                  n == 0 ? QByteArray("*/0") : "0-" + QByteArray::number(n - 1) + '/' + QByteArray::number(n));
    return HttpResponse{200, headers, dump(page)};
  }
};

// Polls every 50 ms up to 400 times, about 20 s, then returns the result of one last check.
QCoro::Task<bool> waitFor(std::function<bool()> condition) {
  using namespace std::chrono_literals;
  for (int waited = 0; !condition() && waited < 400; ++waited)
    co_await QCoro::sleepFor(50ms);
  co_return condition();
}

// Saves a pixmap that is already composed; it is used for shots drawn over the form rather than
// grabbed from a single widget.
bool saveImage(const QPixmap &image, const QString &path) {
  if (image.save(path, "PNG")) {
    QTextStream(stdout) << path << "\n";
    return true;
  }
  QTextStream(stderr) << "varnel-visitform-screenshot: cannot write " << path << "\n";
  return false;
}

bool save(QWidget *widget, const QString &path) {
  if (widget->grab().save(path, "PNG")) {
    QTextStream(stdout) << path << "\n";
    return true;
  }
  QTextStream(stderr) << "varnel-visitform-screenshot: cannot write " << path << "\n";
  return false;
}

// Signs in once, then renders three forms, each in its own scope so it is destroyed before the
// next one opens. Every failed write adds one to failures.
QCoro::Task<int> renderAll(QDir out, SessionStore *store, map::TileLoader *loader) {
  using namespace std::chrono_literals;
  const QString email = QStringLiteral("ana.souza@exemplo.com.br");
  const QString password = QStringLiteral("played");
  co_await store->signIn(email, password);
  int failures = 0;

  {
    // nullopt opens the form on a new visit.
    AtendimentoExternoFormView form(std::nullopt, *store);
    form.setTileLoader(loader);
    form.resize(1180, 900);
    form.show();
    const std::function<bool()> newLoaded = [&] { return !form.model().isLoading(); };
    co_await waitFor(newLoaded);
    Cliente cliente;
    cliente.id = QUuid::fromString(QString::fromLatin1(kCliente));
    cliente.nomeRazao = QStringLiteral("Agropecuária Santa Luzia Ltda");
    cliente.nomeFantasia = QStringLiteral("Fazenda Santa Luzia");
    cliente.cidade = QStringLiteral("Patos de Minas");
    // The customer is set on the model directly, with the same fields that cliente() plays, rather
    // than through a picker.
    form.model().pickCliente(cliente);
    form.objetivoPicker()->setCurrentIndex(4);
    form.classificacaoPicker()->setCurrentIndex(2);
    form.reportEditor()->editor()->setFocus();
    form.reportEditor()->editor()->insertPlainText(
        QStringLiteral("Identificados casos de mastite subclínica em quatro vacas.\n"
                       "Orientado o teste da caneca diário e o tratamento das vacas acometidas."));
    form.participantesField()->insertPlainText(QStringLiteral("João Pereira, Conceição Araújo"));
    // The visit is saved once so the following shots show a form after a save. waitFor ends as
    // soon as the model is no longer saving.
    form.model().saveVisit(false);
    const std::function<bool()> savedOnce = [&] { return !form.model().isSaving(); };
    co_await waitFor(savedOnce);
    co_await QCoro::sleepFor(150ms);
    failures += save(&form, out.filePath(QStringLiteral("visit-new.png"))) ? 0 : 1;

    // The session ended under the form: the sign-in sheet over it.
    auto *renewal = new SessionRenewalSheet(new SessionRenewalViewModel(*store, email), &form);
    renewal->open();
    co_await QCoro::sleepFor(150ms);
    QPixmap shot = form.grab();
    {
      QPainter painter(&shot);
      // Darkens the form with translucent black, then draws the sheet centred horizontally 24
      // pixels from the top. For example, a 500-pixel sheet on an 1180-pixel form lands at x 340.
      painter.fillRect(shot.rect(), QColor(0, 0, 0, 60));
      const QPixmap sheet = renewal->grab();
      painter.drawPixmap((shot.width() - sheet.width()) / 2, 24, sheet);
    }
    failures += saveImage(shot, out.filePath(QStringLiteral("session-renewal.png"))) ? 0 : 1;
    // The sheet is deleted before typing resumes in the form underneath.
    delete renewal;

    // Typed after the save and left without one, as a crash leaves it.
    form.reportEditor()->editor()->insertPlainText(QStringLiteral("\nRetorno marcado para daqui a 15 dias."));
    // flushDraft() writes the draft with the unsaved line, so the next new form finds it in the
    // data folder that main sets.
    form.model().flushDraft();
  }

  {
    // The next "Novo" offers the draft back.
    AtendimentoExternoFormView form(std::nullopt, *store);
    form.setTileLoader(loader);
    form.resize(1180, 900);
    form.show();
    // This form is ready for its shot once it exposes its draft question.
    const std::function<bool()> offered = [&] { return form.draftQuestion() != nullptr; };
    co_await waitFor(offered);
    co_await QCoro::sleepFor(150ms);
    if (ConfirmationDialog *question = form.draftQuestion()) {
      QPixmap shot = form.grab();
      {
        QPainter painter(&shot);
        painter.fillRect(shot.rect(), QColor(0, 0, 0, 60));
        const QPixmap sheet = question->grab();
        painter.drawPixmap((shot.width() - sheet.width()) / 2, 24, sheet);
      }
      failures += saveImage(shot, out.filePath(QStringLiteral("visit-draft-offer.png"))) ? 0 : 1;
      // The question is answered through its destructive button once the shot is taken.
      question->destructiveButton()->click();
    } else {
      QTextStream(stderr) << "varnel-visitform-screenshot: no draft was offered\n";
      ++failures;
    }
  }

  {
    // Only the id is set; the form fetches the rest, and send() answers that request with visit().
    AtendimentoExterno editing;
    editing.id = QUuid::fromString(QString::fromLatin1(kVisit));
    AtendimentoExternoFormView form(editing, *store);
    form.setTileLoader(loader);
    form.show();
    const std::function<bool()> existingLoaded = [&] { return !form.model().isLoading(); };
    co_await waitFor(existingLoaded);
    // Also waits until the tile loader has nothing pending, so the maps are drawn from the local
    // tile server before the grab.
    const std::function<bool()> tilesLoaded = [&] { return loader->pendingCount() == 0; };
    co_await waitFor(tilesLoaded);
    co_await QCoro::sleepFor(200ms);
    failures += save(&form, out.filePath(QStringLiteral("visit-existing.png"))) ? 0 : 1;
    // The form's sections sit in a scroll area named "sections". Scrolling it to the end brings
    // the report, images and notes into view for the second grab.
    auto *scroll = form.findChild<QScrollArea *>(QStringLiteral("sections"));
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    co_await QCoro::sleepFor(150ms);
    failures += save(&form, out.filePath(QStringLiteral("visit-existing-images.png"))) ? 0 : 1;
  }
  co_return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  // Fusion gives the widgets the same look on every platform the tool runs on.
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  const QStringList args = QApplication::arguments().mid(1);
  if (args.size() != 1) {
    QTextStream(stderr) << "usage: varnel-visitform-screenshot OUTPUT_DIR\n";
    return 2;
  }
  const QDir out(args[0]);
  if (!out.mkpath(QStringLiteral("."))) {
    QTextStream(stderr) << "varnel-visitform-screenshot: cannot create " << args[0] << "\n";
    return 2;
  }
  // Drafts of this run stay in a folder of its own.
  QTemporaryDir data;
  // Drafts are kept under XDG_DATA_HOME, which now points at this temporary folder. The folder is
  // removed when data goes out of scope at the end of main.
  qputenv("XDG_DATA_HOME", data.path().toUtf8());
  map::DemoTileServer tiles(map::DemoTileServer::Style::Streets);
  if (!tiles.start()) {
    QTextStream(stderr) << "varnel-visitform-screenshot: cannot listen on 127.0.0.1\n";
    return 1;
  }
  QTemporaryDir cache;
  // Tiles are cached in a second temporary folder, so nothing from earlier runs is reused.
  map::TileLoader loader(tiles.urlTemplate(), cache.path());
  // The base URL only gives the request URLs their shape; PlayedBackend answers them by path.
  BackendClient client(BackendConfig::make(QStringLiteral("http://127.0.0.1:54321"), QStringLiteral("anon")),
                       std::make_shared<PlayedBackend>());
  SessionStore store(client);

  // Stays 1 unless renderAll reports a result, so a failure or any other exit from the loop yields
  // 1.
  int status = 1;
  Tasks tasks(&app);
  tasks.run(
      renderAll(out, &store, &loader),
      [&status](int result) {
        status = result;
        QApplication::exit(result);
      },
      [](const QString &failure) {
        QTextStream(stderr) << "varnel-visitform-screenshot: " << failure << "\n";
        QApplication::exit(1);
      });
  QApplication::exec();
  return status;
}
