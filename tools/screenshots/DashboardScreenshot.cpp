// Renders the dashboard into PNGs from a back-end played in memory:
//
//   varnel-dashboard-screenshot OUTPUT_DIR
//
// Writes dashboard-empty.png (no visits), dashboard-error.png (the visit
// list fails) and dashboard-sample.png (twelve responsibles, one long name,
// one unknown identifier), each also as -dark.png in a dark palette.

#include "backend/BackendClient.h"
#include "base/Errors.h"
#include "base/Tasks.h"
#include "dashboard/DashboardView.h"
#include "dashboard/DashboardViewModel.h"

#include <QApplication>
#include <QCoroTimer>
#include <QDir>
#include <QMap>
#include <QStyle>
#include <QStyleFactory>
#include <QTextStream>
#include <QUrl>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

using namespace varnel;

namespace {

// Picks which canned reply set PlayedBackend gives.
enum class Scene { Empty, Failed, Sample };

// Answers every request from fixed in-memory data for one scene.
class PlayedBackend : public HttpTransport {
public:
  explicit PlayedBackend(Scene scene) : m_scene(scene) {}

  // Answers as a table server does: the responsibles, the visits counted per
  // responsible by the count function, or the visits kept by the request's
  // responsavel_id filter, as rows or, for an empty range, as an exact count.
  QCoro::Task<HttpResponse> send(HttpRequest request) override {
    // The count call also counts as a visit request, so in the Failed scene both the counts and
    // the list throw, while the responsibles still load.
    const bool counts = request.url.contains("/rpc/contar_atendimentos_por_responsavel");
    const bool visits = counts || request.url.contains("/atendimento_externo");
    if (m_scene == Scene::Failed && visits)
      throw TransportError(QStringLiteral("Connection refused"));
    if (counts)
      co_return listReply(m_scene == Scene::Sample ? countRows() : QByteArray("[]"));
    // Any URL that is neither of the two is answered with the responsibles list.
    if (!visits)
      co_return listReply(m_scene == Scene::Sample ? responsibleRows() : QByteArray("[]"));
    const QUrlQuery query(QUrl(request.url));
    const QList<Visit> kept = m_scene == Scene::Sample
                                  ? keptBy(query.queryItemValue(QStringLiteral("responsavel_id"), QUrl::FullyDecoded))
                                  : QList<Visit>();
    if (query.queryItemValue(QStringLiteral("limit")) == QStringLiteral("0")) {
      HttpHeaders headers;
      headers.set("Content-Range", "*/" + QByteArray::number(kept.size()));
      co_return HttpResponse{200, headers, "[]"};
    }
    co_return listReply(rowsOf(kept));
  }

  // A list holds all its rows in one page and says so, so the reader asks
  // for no further page.
  static HttpResponse listReply(const QByteArray &rows) {
    const qsizetype count = static_cast<qsizetype>(nlohmann::json::parse(rows.toStdString()).size());
    HttpHeaders headers;
    headers.set("Content-Range",
                (count > 0 ? "0-" + QByteArray::number(count - 1) : QByteArray("*")) + "/" + QByteArray::number(count));
    return HttpResponse{200, headers, rows};
  }

private:
  static QString personId(int i) {
    // Pads i to 12 digits, so personId(7) ends in 000000000007.
    return QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
  }

  // Eleven names, for persons 0 to 10.
  static QStringList names() {
    return {QStringLiteral("Ana Beatriz Souza"),
            QStringLiteral("bruno Lima"),
            QStringLiteral("Carla Mendes"),
            QStringLiteral("Diego Ferreira"),
            QStringLiteral("Eduarda Rocha"),
            QStringLiteral("Fábio Nunes"),
            QStringLiteral("Gabriela Martins de Albuquerque Cavalcanti Figueiredo"),
            QStringLiteral("Heitor Dias"),
            QStringLiteral("Isabela Costa"),
            QStringLiteral("João Pedro Alves"),
            QStringLiteral("Karina Lopes")};
  }

  static QByteArray responsibleRows() {
    nlohmann::json rows = nlohmann::json::array();
    const QStringList all = names();
    for (int i = 0; i < all.size(); ++i)
      rows.push_back({{"id", personId(i).toStdString()}, {"nome", all[i].toStdString()}});
    return QByteArray::fromStdString(rows.dump());
  }

  struct Visit {
    int number;
    QString responsavel;
  };

  static QList<Visit> allVisits() {
    // Counts per responsible; the last entry is an identifier nobody has.
    const QList<int> counts{42, 37, 37, 21, 18, 12, 9, 7, 4, 2, 1, 3};
    QList<Visit> all;
    int n = 0;
    for (int person = 0; person < counts.size(); ++person) {
      for (int k = 0; k < counts[person]; ++k, ++n)
        all.push_back({n, personId(person == 11 ? 99 : person)});
    }
    return all;
  }

  // The visits a responsavel_id filter keeps: "eq.ID", "not.in.(ID,…)" or none.
  static QList<Visit> keptBy(const QString &filter) {
    QList<Visit> kept;
    for (const Visit &visit : allVisits()) {
      bool keep = true;
      // An empty filter or any other form keeps every visit.
      if (filter.startsWith(QStringLiteral("eq.")))
        keep = visit.responsavel.compare(filter.mid(3), Qt::CaseInsensitive) == 0;
      else if (filter.startsWith(QStringLiteral("not.in.(")))
        keep = !filter.mid(8)
                    .chopped(1)
                    .remove(QLatin1Char('"'))
                    .split(QLatin1Char(','))
                    .contains(visit.responsavel, Qt::CaseInsensitive);
      if (keep)
        kept.push_back(visit);
    }
    return kept;
  }

  static QByteArray countRows() {
    // QMap orders by id string, so the rows come out sorted by responsible id, with id 99 last.
    QMap<QString, qint64> counts;
    for (const Visit &visit : allVisits())
      ++counts[visit.responsavel];
    nlohmann::json rows = nlohmann::json::array();
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
      rows.push_back({{"responsavel_id", it.key().toStdString()}, {"quantidade", it.value()}});
    return QByteArray::fromStdString(rows.dump());
  }

  static QByteArray rowsOf(const QList<Visit> &visits) {
    nlohmann::json rows = nlohmann::json::array();
    for (const Visit &visit : visits) {
      // Each visit gets an id built like personId from its number; all share one customer and one
      // timestamp.
      rows.push_back(
          {{"id",
            QStringLiteral("10000000-0000-4000-8000-%1").arg(visit.number, 12, 10, QLatin1Char('0')).toStdString()},
           {"cliente_id", "20000000-0000-4000-8000-000000000001"},
           {"responsavel_id", visit.responsavel.toStdString()},
           {"data_visita", "2025-03-07T14:05:09.250Z"}});
    }
    return QByteArray::fromStdString(rows.dump());
  }

  Scene m_scene;
};

// Roles not set here keep QPalette's defaults.
QPalette darkPalette() {
  QPalette p;
  p.setColor(QPalette::Window, QColor(0x1f, 0x1f, 0x22));
  p.setColor(QPalette::WindowText, QColor(0xe8, 0xe8, 0xea));
  p.setColor(QPalette::Base, QColor(0x17, 0x17, 0x19));
  p.setColor(QPalette::AlternateBase, QColor(0x26, 0x26, 0x2a));
  p.setColor(QPalette::Text, QColor(0xe8, 0xe8, 0xea));
  p.setColor(QPalette::Button, QColor(0x2c, 0x2c, 0x30));
  p.setColor(QPalette::ButtonText, QColor(0xe8, 0xe8, 0xea));
  p.setColor(QPalette::ToolTipBase, QColor(0x2c, 0x2c, 0x30));
  p.setColor(QPalette::ToolTipText, QColor(0xe8, 0xe8, 0xea));
  p.setColor(QPalette::PlaceholderText, QColor(0x8e, 0x8e, 0x93));
  p.setColor(QPalette::Highlight, QColor(0x0a, 0x84, 0xff));
  return p;
}

// Shows the dashboard of each scene and saves it once its load has ended.
QCoro::Task<int> renderAll(QDir out) {
  using namespace std::chrono_literals;
  // Counts failed writes over all six shots.
  int failures = 0;
  const std::pair<Scene, const char *> scenes[] = {
      {Scene::Empty, "dashboard-empty"}, {Scene::Failed, "dashboard-error"}, {Scene::Sample, "dashboard-sample"}};
  for (const auto &[scene, name] : scenes) {
    for (const bool dark : {false, true}) {
      const QString path =
          out.filePath(QString::fromLatin1(name) + (dark ? QStringLiteral("-dark.png") : QStringLiteral(".png")));
      // Set before the view is built, so its widgets start with this palette.
      QApplication::setPalette(dark ? darkPalette() : QApplication::style()->standardPalette());
      BackendClient client(BackendConfig::make(QStringLiteral("http://127.0.0.1:54321"), QStringLiteral("anon")),
                           std::make_shared<PlayedBackend>(scene));
      DashboardView view(client);
      // The Sample scene gets a taller window than the other two.
      view.resize(1180, scene == Scene::Sample ? 1000 : 700);
      view.show();
      // Waits at most 200 × 50 ms = 10 s for loading to end, then 100 ms more for painting; if
      // loading never ends, the shot is taken anyway.
      for (int waited = 0; view.model().isLoading() && waited < 200; ++waited)
        co_await QCoro::sleepFor(50ms);
      co_await QCoro::sleepFor(100ms);
      if (view.grab().save(path, "PNG")) {
        QTextStream(stdout) << path << "\n";
      } else {
        QTextStream(stderr) << "varnel-dashboard-screenshot: cannot write " << path << "\n";
        ++failures;
      }
    }
  }
  // Exit code 1 if any shot could not be written.
  co_return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  // The light shots use this Fusion style's standardPalette.
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  const QStringList args = QApplication::arguments().mid(1);
  // Exactly one argument is accepted; otherwise the exit code is 2.
  if (args.size() != 1) {
    QTextStream(stderr) << "usage: varnel-dashboard-screenshot OUTPUT_DIR\n";
    return 2;
  }
  const QDir out(args[0]);
  // mkpath(".") creates the output directory itself, parents included.
  if (!out.mkpath(QStringLiteral("."))) {
    QTextStream(stderr) << "varnel-dashboard-screenshot: cannot create " << args[0] << "\n";
    return 2;
  }
  // Starts at 1, so any exit that skips the result handler reports failure.
  int status = 1;
  Tasks tasks(&app);
  // The result handler stores renderAll's code and ends the loop with it; the failure handler
  // prints the message and exits with 1.
  tasks.run(
      renderAll(out),
      [&status](int result) {
        status = result;
        QApplication::exit(result);
      },
      [](const QString &failure) {
        QTextStream(stderr) << "varnel-dashboard-screenshot: " << failure << "\n";
        QApplication::exit(1);
      });
  app.exec();
  // Returns status, not exec's value.
  return status;
}
