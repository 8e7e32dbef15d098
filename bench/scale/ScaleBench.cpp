// The program at a busy project's size. Starts the local back-end with the
// scale seed (100,000 visits, or --visits N) and its default row cap, signs
// in, and times the program's own code paths: the visit list's screen model
// to its first rows and to complete (pages, customers, index), a keystroke
// of search and a change of sort on the loaded list, the dashboard's screen
// model to its figures (the server's count function), and beside it the
// other ways of counting (one count request per responsible, the visits'
// responsible column, the whole visit rows), the customer list, and the peak resident memory (VmHWM) with the
// visit list loaded and reloaded. Beside the complete list stands its floor:
// the same keyset pages read back to back through the same transport, with
// neither decoding nor customer reads. Then the official JavaScript client
// reads the same visit list in 1,000-row pages. A fresh process's first load
// is what a user meets, so first runs are the headline figures, warm medians
// beside them. The last line is "ratio <ours/js>" for the complete visit
// list (first runs).
//
//   scale_bench [--runs R] [--visits N] [--max-rows N] [--no-js]

#include "backend/BackendClient.h"
#include "backend/HeapTuning.h"
#include "backend/QtHttpTransport.h"
#include "backend/RestQuery.h"
#include "backend/SessionStore.h"
#include "base/Errors.h"
#include "dashboard/DashboardViewModel.h"
#include "repositories/AtendimentoExternoRepository.h"
#include "repositories/ClienteRepository.h"
#include "repositories/ListPaging.h"
#include "repositories/ResponsavelPeloAtendimentoRepository.h"
#include "visitlist/AtendimentoExternoListViewModel.h"

#include "../support/BenchServer.h"

#include <QCoroSignal>
#include <QCoroTimer>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

using namespace varnel;
using varnel::bench::Server;
using varnel::bench::startServer;

namespace {

double median(std::vector<double> v) {
  if (v.empty())
    return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The peak resident set (VmHWM) of this process.
double peakResidentMb() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (status.open(QIODevice::ReadOnly)) {
    for (const QByteArray &line : status.readAll().split('\n'))
      if (line.startsWith("VmHWM:"))
        return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double msSince(const QElapsedTimer &timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e6; }

// The text of a JSON string member in the last row of a reply: what follows
// the last "name":" up to the closing quote (the values read here hold no
// escapes). No decoding: a scan from the end.
std::optional<QString> lastRowText(const QByteArray &body, const QByteArray &name) {
  const QByteArray marker = '"' + name + "\":\"";
  const qsizetype at = body.lastIndexOf(marker);
  if (at < 0)
    return std::nullopt;
  const qsizetype from = at + marker.size();
  const qsizetype end = body.indexOf('"', from);
  if (end < 0)
    return std::nullopt;
  return QString::fromLatin1(body.mid(from, end - from));
}

// The real transport, noting when each read of a visit page leaves and when
// its reply is back: the server's share of a load (reply minus request) and
// the client's (from one page's reply to the next page's request).
class PageTimingTransport : public HttpTransport {
public:
  struct Stats {
    int pages = 0;
    double serverMs = 0; // summed over the pages
    double gapMs = 0;    // summed over the pages after the first
  };

  void reset() {
    m_stats = {};
    m_lastReply.reset();
  }
  Stats stats() const { return m_stats; }

  QCoro::Task<HttpResponse> send(HttpRequest request) override {
    const bool page = request.method == "GET" && request.url.contains("/rest/v1/atendimento_externo?") &&
                      request.url.contains("order=data_visita");
    if (!m_clock.isValid())
      m_clock.start();
    const double sent = msSince(m_clock);
    if (page && m_lastReply)
      m_stats.gapMs += sent - *m_lastReply;
    HttpResponse response = co_await m_inner.send(std::move(request));
    if (page) {
      const double back = msSince(m_clock);
      ++m_stats.pages;
      m_stats.serverMs += back - sent;
      m_lastReply = back;
    }
    co_return response;
  }

private:
  QtHttpTransport m_inner;
  QElapsedTimer m_clock;
  Stats m_stats;
  std::optional<double> m_lastReply;
};

struct FloorRead {
  double ms = 0;
  qsizetype rows = 0;
  int pages = 0;
};

// The floor of the complete list: the same keyset pages, with the same
// query, read back to back through the same transport. Each reply is only
// scanned for its row count and its last row's date and id, which is what
// the next page needs; nothing is decoded and no customer is read.
QCoro::Task<FloorRead> readFloor(BackendClient *client) {
  const repo::PageOrder order = AtendimentoExternoRepository::listOrder();
  FloorRead floor;
  QElapsedTimer timer;
  timer.start();
  std::optional<repo::PageCursor> after;
  while (true) {
    RestQuery base = client->from(QStringLiteral("atendimento_externo"));
    base.select(AtendimentoExternoRepository::kColumns).isNull(QStringLiteral("deleted_at"));
    const RestQuery query = repo::pageQuery(std::move(base), order, after);
    const HttpResponse response = co_await query.executeResponse();
    const qsizetype rows = response.body.count("{\"id\":");
    floor.rows += rows;
    ++floor.pages;
    const std::optional<qsizetype> total = after ? std::nullopt : repo::contentRangeTotal(response);
    std::optional<repo::PageCursor> next = repo::followingCursor(
        order, after, rows,
        {lastRowText(response.body, order.column.toUtf8()), lastRowText(response.body, order.key.toUtf8())}, total);
    if (!next)
      break;
    after = std::move(next);
  }
  floor.ms = msSince(timer);
  co_return floor;
}

struct Interaction {
  double keystrokeMedian = 0;
  double keystrokeMax = 0;
  int keystrokes = 0;
  double sortMedian = 0;
  double sortMax = 0;
  int sorts = 0;
};

// On the loaded list, as the screen meets them: each keystroke of a search
// typed and erased (the filter with the current sort), then each column
// chosen for the first time and then flipped (the sort of the whole list).
Interaction timeInteraction(AtendimentoExternoListViewModel &screen) {
  Interaction out;
  std::vector<double> keys;
  const QString typed = QStringLiteral("fazenda boa");
  QStringList steps;
  for (qsizetype n = 1; n <= typed.size(); ++n)
    steps << typed.left(n);
  for (qsizetype n = typed.size() - 1; n >= 0; --n)
    steps << typed.left(n);
  for (const QString &text : std::as_const(steps)) {
    QElapsedTimer timer;
    timer.start();
    screen.setSearchFantasia(text);
    (void)screen.shownPositions();
    keys.push_back(msSince(timer));
  }
  std::vector<double> sorts;
  for (const VisitSortKey key : allVisitSortKeys) {
    for (int flip = 0; flip < 2; ++flip) {
      QElapsedTimer timer;
      timer.start();
      screen.toggleSort(key);
      (void)screen.shownPositions();
      sorts.push_back(msSince(timer));
    }
  }
  out.keystrokes = int(keys.size());
  out.keystrokeMedian = median(keys);
  out.keystrokeMax = *std::max_element(keys.begin(), keys.end());
  out.sorts = int(sorts.size());
  out.sortMedian = median(sorts);
  out.sortMax = *std::max_element(sorts.begin(), sorts.end());
  return out;
}

struct VisitLoad {
  double firstRowsMs = 0;
  double completeMs = 0;
  qsizetype rows = 0;
  std::optional<qsizetype> total;
  std::optional<QString> failure;
};

// Until the screen has stopped loading. Its state changes several times in
// one turn of the event loop, which an awaited signal (resumed through a
// queued call) does not survive, so this looks once a millisecond; the times
// are taken by a handler of the change itself.
QCoro::Task<void> untilLoaded(AtendimentoExternoListViewModel *screen) {
  while (screen->isLoading())
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
}

// A fresh visit list screen model loading as the screen does: the first
// rows are there when its state first holds rows, the list is complete when
// it stops loading.
QCoro::Task<VisitLoad> loadVisitList(BackendClient *client, std::unique_ptr<AtendimentoExternoListViewModel> *keep) {
  auto model =
      std::make_unique<AtendimentoExternoListViewModel>(*client, AtendimentoExternoListViewModel::FileOpener{});
  VisitLoad load;
  QElapsedTimer timer;
  AtendimentoExternoListViewModel *screen = model.get();
  // The rows shown are asked for at every change, as a table showing the
  // list asks for them, so their order under the current sort is part of
  // each time (it is kept until the rows change).
  QObject::connect(screen, &AtendimentoExternoListViewModel::changed, screen, [screen, &load, &timer] {
    (void)screen->shownPositions();
    if (load.firstRowsMs == 0 && !screen->itens().isEmpty()) {
      load.firstRowsMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
      load.total = screen->expectedCount();
    }
    if (!screen->isLoading() && load.completeMs == 0)
      load.completeMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
  });
  timer.start();
  screen->load();
  co_await untilLoaded(screen);
  QObject::disconnect(screen, &AtendimentoExternoListViewModel::changed, screen, nullptr);
  load.rows = screen->itens().size();
  load.failure = screen->errorMessage();
  *keep = std::move(model);
  co_return load;
}

// The loaded list read again, as after the visit form closes: the former
// rows stay below the new pages until those reach them.
QCoro::Task<double> reloadVisitList(AtendimentoExternoListViewModel *screen) {
  QElapsedTimer timer;
  double completeMs = 0;
  QObject::connect(screen, &AtendimentoExternoListViewModel::changed, screen, [screen, &timer, &completeMs] {
    (void)screen->shownPositions();
    if (!screen->isLoading() && completeMs == 0)
      completeMs = msSince(timer);
  });
  timer.start();
  screen->load();
  co_await untilLoaded(screen);
  QObject::disconnect(screen, &AtendimentoExternoListViewModel::changed, screen, nullptr);
  co_return completeMs;
}

// Other ways the dashboard could get its figures: exact counts per
// responsible (what the screen does on a project without the count
// function), the visits' responsible column counted here, or the whole visit
// rows as the visit list reads them (to show what the narrow read saves).
enum class Way { Counts, Columns, WholeRows };

// A fresh dashboard screen model (the shell makes one each time the tab is
// shown) from load() to its figures.
struct DashboardLoad {
  double ms = 0;
  QList<DashboardAtendimentoResponsavelStat> stats;
  bool usedCountFunction = false;
  std::optional<QString> failure;
};

QCoro::Task<DashboardLoad> loadDashboard(BackendClient *client) {
  DashboardViewModel screen(*client);
  QElapsedTimer timer;
  timer.start();
  screen.load();
  while (screen.isLoading())
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
  DashboardLoad load;
  load.ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
  load.stats = screen.stats();
  load.usedCountFunction = screen.usesCountFunction();
  load.failure = screen.errorMessage();
  co_return load;
}

// The whole visit rows, reduced to what counting needs.
QCoro::Task<QList<AtendimentoResponsavel>> wholeVisitRows(AtendimentoExternoRepository repo,
                                                          CancellationToken cancellation) {
  const QList<AtendimentoExterno> rows = co_await repo.list(std::move(cancellation));
  QList<AtendimentoResponsavel> narrowed;
  narrowed.reserve(rows.size());
  for (const AtendimentoExterno &row : rows)
    narrowed.push_back({row.id, row.responsavelId, row.dataVisita});
  co_return narrowed;
}

QCoro::Task<QList<DashboardAtendimentoResponsavelStat>>
dashboardStats(AtendimentoExternoRepository visits, ResponsavelPeloAtendimentoRepository people, Way way) {
  switch (way) {
  case Way::Counts:
    return DashboardViewModel::loadStats(visits, people);
  case Way::Columns:
    return DashboardViewModel::loadStatsFromColumns(visits, people);
  case Way::WholeRows:
    break;
  }
  return DashboardViewModel::loadStats(
      [visits](CancellationToken cancellation) { return wholeVisitRows(visits, std::move(cancellation)); }, people);
}

QCoro::Task<double> timeDashboard(AtendimentoExternoRepository visits, ResponsavelPeloAtendimentoRepository people,
                                  Way way, QList<DashboardAtendimentoResponsavelStat> *stats) {
  QElapsedTimer timer;
  timer.start();
  QCoro::Task<QList<DashboardAtendimentoResponsavelStat>> request = dashboardStats(visits, people, way);
  QList<DashboardAtendimentoResponsavelStat> result = co_await request;
  const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
  *stats = std::move(result);
  co_return ms;
}

qint64 totalOf(const QList<DashboardAtendimentoResponsavelStat> &stats) {
  qint64 sum = 0;
  for (const auto &s : stats)
    sum += s.quantidade;
  return sum;
}

QCoro::Task<double> timeCustomers(ClienteRepository repo, qsizetype *rows) {
  QElapsedTimer timer;
  timer.start();
  const QList<Cliente> list = co_await repo.list();
  *rows = list.size();
  co_return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// The JavaScript client's run, next to its pinned installation.
std::optional<QJsonObject> runJs(const Server &server, int runs) {
  const QString jsDir = QStringLiteral(VARNEL_JS_DIR);
  if (QString(QStringLiteral(VARNEL_NODE)).isEmpty() || QString(QStringLiteral(VARNEL_NPM)).isEmpty()) {
    std::fprintf(stderr, "node or npm not found: no comparison with the JavaScript client\n");
    return std::nullopt;
  }
  QProcess install;
  install.setProcessChannelMode(QProcess::ForwardedChannels);
  install.start(QStringLiteral("cmake"), {QStringLiteral("-DSOURCE_DIR=" VARNEL_JS_SOURCE_DIR),
                                          QStringLiteral("-DBINARY_DIR=") + jsDir, QStringLiteral("-DNPM=" VARNEL_NPM),
                                          QStringLiteral("-P"), QStringLiteral(VARNEL_JS_SOURCE_DIR "/install.cmake")});
  if (!install.waitForFinished(600000) || install.exitCode() != 0) {
    std::fprintf(stderr, "installing the JavaScript client failed\n");
    return std::nullopt;
  }
  const QString script = QDir(jsDir).filePath(QStringLiteral("scale_bench.mjs"));
  QFile::remove(script);
  if (!QFile::copy(QStringLiteral(VARNEL_SCALE_JS), script)) {
    std::fprintf(stderr, "cannot copy the JavaScript benchmark into %s\n", qPrintable(jsDir));
    return std::nullopt;
  }
  QProcess node;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("VARNEL_URL"), server.url);
  env.insert(QStringLiteral("VARNEL_ANON_KEY"), server.anonKey);
  env.insert(QStringLiteral("ADMIN_EMAIL"), server.email);
  env.insert(QStringLiteral("ADMIN_PASSWORD"), server.password);
  env.insert(QStringLiteral("RUNS"), QString::number(runs));
  node.setProcessEnvironment(env);
  node.setWorkingDirectory(jsDir);
  node.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  node.start(QStringLiteral(VARNEL_NODE), {script});
  if (!node.waitForFinished(1800000) || node.exitCode() != 0) {
    std::fprintf(stderr, "the JavaScript client failed\n");
    return std::nullopt;
  }
  const QList<QByteArray> lines = node.readAllStandardOutput().trimmed().split('\n');
  return QJsonDocument::fromJson(lines.back()).object();
}

QCoro::Task<int> run(int runs, int maxRows, int visitCount, bool withJs) {
  QProcess serverProcess;
  QElapsedTimer seedTimer;
  seedTimer.start();
  QStringList serverArgs{QStringLiteral("--max-rows"), QString::number(maxRows)};
  if (visitCount > 0)
    serverArgs << QStringLiteral("--visits") << QString::number(visitCount);
  const std::optional<Server> server =
      startServer(serverProcess, QStringLiteral(VARNEL_DEVSERVER_BINARY), QStringLiteral("scale"), serverArgs);
  if (!server) {
    std::fprintf(stderr, "the local back-end did not start\n");
    co_return 1;
  }
  std::printf("local back-end with the scale seed ready in %.1f s (row cap %d)\n",
              static_cast<double>(seedTimer.elapsed()) / 1000.0, maxRows);
  std::fflush(stdout);

  auto transport = std::make_shared<PageTimingTransport>();
  BackendClient client(BackendConfig::make(server->url, server->anonKey), transport);
  SessionStore store(client);
  co_await store.signIn(server->email, server->password);
  AtendimentoExternoRepository visits(client);
  ResponsavelPeloAtendimentoRepository people(client);
  ClienteRepository customers(client);

  // First runs, in the order a user meets them.
  std::unique_ptr<AtendimentoExternoListViewModel> kept;
  transport->reset();
  const VisitLoad first = co_await loadVisitList(&client, &kept);
  const PageTimingTransport::Stats listPages = transport->stats();
  const double memoryMb = peakResidentMb();
  if (first.failure || !first.total || first.rows != *first.total) {
    std::fprintf(stderr, "the visit list holds %lld rows, the server counts %lld%s%s\n",
                 static_cast<long long>(first.rows), static_cast<long long>(first.total.value_or(-1)),
                 first.failure ? ": " : "", first.failure ? qPrintable(*first.failure) : "");
    co_return 1;
  }
  const Interaction interaction = timeInteraction(*kept);
  const double reloadMs = co_await reloadVisitList(kept.get());
  const double reloadMemoryMb = peakResidentMb();
  if (kept->itens().size() != first.rows || kept->errorMessage()) {
    std::fprintf(stderr, "the reloaded visit list holds %lld rows\n", static_cast<long long>(kept->itens().size()));
    co_return 1;
  }
  kept.reset();
  transport->reset();
  const FloorRead floorFirst = co_await readFloor(&client);
  const PageTimingTransport::Stats floorPages = transport->stats();
  if (floorFirst.rows != first.rows) {
    std::fprintf(stderr, "the bare page loop read %lld rows, the list holds %lld\n",
                 static_cast<long long>(floorFirst.rows), static_cast<long long>(first.rows));
    co_return 1;
  }
  const DashboardLoad dashboardFirst = co_await loadDashboard(&client);
  if (dashboardFirst.failure || !dashboardFirst.usedCountFunction) {
    std::fprintf(stderr, "the dashboard did not load through the count function: %s\n",
                 qPrintable(dashboardFirst.failure.value_or(QStringLiteral("the project lacks it"))));
    co_return 1;
  }
  const QList<DashboardAtendimentoResponsavelStat> &byScreen = dashboardFirst.stats;
  QList<DashboardAtendimentoResponsavelStat> byCounts, byColumns, byWholeRows;
  const double countsFirst = co_await timeDashboard(visits, people, Way::Counts, &byCounts);
  const double columnsFirst = co_await timeDashboard(visits, people, Way::Columns, &byColumns);
  const double wholeFirst = co_await timeDashboard(visits, people, Way::WholeRows, &byWholeRows);
  const qint64 dashboardTotal = totalOf(byScreen);
  if (dashboardTotal != first.rows || byCounts != byScreen || byColumns != byScreen || byWholeRows != byScreen) {
    std::fprintf(stderr,
                 "the dashboard's figures differ: the screen %lld visits in %lld rows, count requests %lld in %lld, "
                 "the responsible column %lld in %lld, whole rows %lld in %lld; the list holds %lld\n",
                 static_cast<long long>(dashboardTotal), static_cast<long long>(byScreen.size()),
                 static_cast<long long>(totalOf(byCounts)), static_cast<long long>(byCounts.size()),
                 static_cast<long long>(totalOf(byColumns)), static_cast<long long>(byColumns.size()),
                 static_cast<long long>(totalOf(byWholeRows)), static_cast<long long>(byWholeRows.size()),
                 static_cast<long long>(first.rows));
    co_return 1;
  }
  qsizetype customerRows = 0;
  const double customersFirst = co_await timeCustomers(customers, &customerRows);

  std::vector<double> firstRows, complete, floorTimes, dashboard, dashboardCounts, dashboardColumns, dashboardWhole,
      customerTimes;
  for (int i = 0; i < runs; ++i) {
    const FloorRead bare = co_await readFloor(&client);
    floorTimes.push_back(bare.ms);
    std::unique_ptr<AtendimentoExternoListViewModel> again;
    const VisitLoad warm = co_await loadVisitList(&client, &again);
    again.reset();
    firstRows.push_back(warm.firstRowsMs);
    complete.push_back(warm.completeMs);
    const DashboardLoad d = co_await loadDashboard(&client);
    dashboard.push_back(d.ms);
    QList<DashboardAtendimentoResponsavelStat> unused;
    const double k = co_await timeDashboard(visits, people, Way::Counts, &unused);
    dashboardCounts.push_back(k);
    const double r = co_await timeDashboard(visits, people, Way::Columns, &unused);
    dashboardColumns.push_back(r);
    const double w = co_await timeDashboard(visits, people, Way::WholeRows, &unused);
    dashboardWhole.push_back(w);
    qsizetype n = 0;
    const double c = co_await timeCustomers(customers, &n);
    customerTimes.push_back(c);
  }

  std::printf("visit list, %lld rows: first rows shown %.0f ms (warm %.0f), complete %.0f ms (warm %.0f)\n",
              static_cast<long long>(first.rows), first.firstRowsMs, median(firstRows), first.completeMs,
              median(complete));
  std::printf("floor: the same %d keyset pages read back to back, nothing decoded, no customers: %.0f ms (warm %.0f)\n",
              floorFirst.pages, floorFirst.ms, median(floorTimes));
  std::printf("complete list / floor: %.2f (warm %.2f), goal <= 1.30\n", first.completeMs / floorFirst.ms,
              median(complete) / median(floorTimes));
  const auto perPage = [](const PageTimingTransport::Stats &stats) {
    return std::pair(stats.serverMs / std::max(1, stats.pages), stats.gapMs / std::max(1, stats.pages - 1));
  };
  std::printf("per page, request to reply / reply to the next request: complete list %.1f / %.1f ms, floor %.1f / "
              "%.1f ms\n",
              perPage(listPages).first, perPage(listPages).second, perPage(floorPages).first,
              perPage(floorPages).second);
  std::printf("first rows shown: %.0f ms, goal < 1000 ms\n", first.firstRowsMs);
  std::printf("keystroke of search (filter and the current sort): median %.2f ms, max %.2f ms over %d keystrokes, "
              "goal < 16 ms\n",
              interaction.keystrokeMedian, interaction.keystrokeMax, interaction.keystrokes);
  std::printf("change of sort (each column chosen, then flipped): median %.1f ms, max %.1f ms over %d changes, goal < "
              "150 ms\n",
              interaction.sortMedian, interaction.sortMax, interaction.sorts);
  std::printf("visit list reloaded with its rows shown: %.0f ms\n", reloadMs);
  std::printf("dashboard figures (%lld visits, %lld rows), the screen through the count function: %.0f ms (warm %.0f), "
              "goal < 150 ms\n",
              static_cast<long long>(dashboardTotal), static_cast<long long>(byScreen.size()), dashboardFirst.ms,
              median(dashboard));
  std::printf("dashboard figures by count requests (one per responsible): %.0f ms (warm %.0f)\n", countsFirst,
              median(dashboardCounts));
  std::printf("dashboard figures from the responsible column: %.0f ms (warm %.0f)\n", columnsFirst,
              median(dashboardColumns));
  std::printf("dashboard figures from whole visit rows: %.0f ms (warm %.0f)\n", wholeFirst, median(dashboardWhole));
  std::printf("customer list, %lld rows: %.0f ms (warm %.0f)\n", static_cast<long long>(customerRows), customersFirst,
              median(customerTimes));
  std::printf("peak resident memory (VmHWM) with the visit list loaded: %.0f MB, after a reload: %.0f MB, goal < "
              "1200 MB\n",
              memoryMb, reloadMemoryMb);
  std::printf("warm figures are medians of %d runs\n", runs);
  std::fflush(stdout);

  int rc = 0;
  if (withJs) {
    const std::optional<QJsonObject> js = runJs(*server, runs);
    if (!js) {
      rc = 1;
    } else {
      const double jsFirst = js->value(QStringLiteral("first")).toDouble();
      const double jsWarm = js->value(QStringLiteral("warm")).toDouble();
      std::printf("JavaScript client, %d rows in pages of 1,000: complete %.0f ms (warm %.0f)\n",
                  js->value(QStringLiteral("rows")).toInt(), jsFirst, jsWarm);
      std::printf("floor / JavaScript client: %.3f (warm %.3f)\n", floorFirst.ms / jsFirst,
                  median(floorTimes) / jsWarm);
      std::printf("complete list / JavaScript client, goal <= 0.15: %.3f (warm %.3f)\n", first.completeMs / jsFirst,
                  median(complete) / jsWarm);
      std::printf("warm ratio %.3f\n", median(complete) / jsWarm);
      std::printf("ratio %.3f\n", first.completeMs / jsFirst);
    }
  }
  serverProcess.closeWriteChannel();
  serverProcess.waitForFinished(30000);
  co_return rc;
}

QCoro::Task<> main_(int runs, int maxRows, int visitCount, bool withJs) {
  int rc = 1;
  try {
    rc = co_await run(runs, maxRows, visitCount, withJs);
  } catch (const VarnelError &e) {
    std::fprintf(stderr, "failed: %s\n", qPrintable(e.description()));
  }
  QCoreApplication::exit(rc);
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  // The same heap settings as the program itself.
  tuneHeapForLargeReplies();
  int runs = 3;
  int maxRows = 1000;
  int visitCount = 0; // the seed's own size
  bool withJs = true;
  const QStringList args = app.arguments();
  for (int i = 1; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
      runs = std::max(1, args[++i].toInt());
    else if (args[i] == QLatin1String("--max-rows") && i + 1 < args.size())
      maxRows = args[++i].toInt();
    else if (args[i] == QLatin1String("--visits") && i + 1 < args.size())
      visitCount = std::max(1, args[++i].toInt());
    else if (args[i] == QLatin1String("--no-js"))
      withJs = false;
  }
  QTimer::singleShot(0, [=] { main_(runs, maxRows, visitCount, withJs); });
  return app.exec();
}
