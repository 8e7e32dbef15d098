// What the program costs while the user only looks at it. Starts the local
// back-end with the demo data, signs in through the real window, opens each
// section of the shell in turn and, once nothing is loading, counts for a
// while how often the event loop wakes up and how much CPU the process uses.
// A wake-up is the event loop returning from a wait (a timer, a socket, a
// window-system event); the goal is fewer than one a second. The timers that
// fired are listed by the class of the object that received them, so a
// wake-up that should not be there can be traced.
//
//   idle_bench [--seconds S]      (default 10 per section; run it under Xvfb
//                                  or with QT_QPA_PLATFORM=offscreen)

#include "app/AppUpdater.h"
#include "app/LoginView.h"
#include "app/LoginViewModel.h"
#include "app/MainView.h"
#include "app/MainWindow.h"
#include "app/RootView.h"
#include "app/VarnelApp.h"
#include "backend/BackendClient.h"
#include "backend/QtHttpTransport.h"
#include "base/Tasks.h"
#include "platform/CredentialStore.h"
#include "platform/LoginPreferences.h"
#include "ui/BusySpinner.h"

#include "../support/BenchServer.h"

#include <QCoroTimer>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <unistd.h>

using namespace varnel;
using varnel::bench::Server;
using varnel::bench::startServer;
using namespace std::chrono_literals;

namespace {

class MemoryCredentialStore : public CredentialStore {
public:
  QCoro::Task<void> savePassword(QString, QString, QString) override { co_return; }
  QCoro::Task<std::optional<QString>> loadPassword(QString, QString) override { co_return std::nullopt; }
  QCoro::Task<void> deletePassword(QString, QString) override { co_return; }
};

// User and system CPU time of this process so far, in milliseconds.
double cpuMs() {
  QFile stat(QStringLiteral("/proc/self/stat"));
  if (!stat.open(QIODevice::ReadOnly))
    return 0;
  const QByteArray text = stat.readAll();
  // The fields after the command name, which is in parentheses.
  const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
  if (fields.size() < 13)
    return 0;
  const double ticks = fields.at(11).toDouble() + fields.at(12).toDouble();
  return ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Counts timer events by the class of the object that receives them.
class TimerCounter : public QObject {
public:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (counting && event->type() == QEvent::Timer)
      ++byClass[QByteArray(watched->metaObject()->className())];
    return false;
  }
  bool counting = false;
  std::map<QByteArray, int> byClass;
};

struct Measure {
  QString section;
  double seconds = 0;
  int wakeUps = 0;
  double cpu = 0;
  std::map<QByteArray, int> timers;
};

struct Run {
  VarnelApp &app;
  Server server;
  std::chrono::milliseconds window;
  TimerCounter &timers;
  std::vector<Measure> measures;
  int wakeUps = 0;

  static QCoro::Task<bool> waitFor(const std::function<bool()> &condition, std::chrono::milliseconds limit = 60s) {
    for (auto waited = 0ms; waited < limit; waited += 50ms) {
      if (condition())
        co_return true;
      co_await QCoro::sleepFor(50ms);
    }
    co_return condition();
  }

  // Nothing is loading when no busy indicator is shown anywhere.
  bool settled() const {
    const QList<BusySpinner *> spinners = app.window().findChildren<BusySpinner *>();
    return std::none_of(spinners.begin(), spinners.end(), [](BusySpinner *s) { return s->isVisible(); });
  }

  QPushButton *sectionButton(const QString &label) const {
    const QList<QPushButton *> buttons = app.window().findChildren<QPushButton *>();
    for (QPushButton *button : buttons) {
      if (button->text() == label && button->isVisible())
        return button;
    }
    return nullptr;
  }

  QCoro::Task<Measure> measure(const QString &section) {
    co_await waitFor([this] { return settled(); });
    // Let deferred work (layouts, a last repaint, pending replies) finish.
    co_await QCoro::sleepFor(1500ms);
    Measure m;
    m.section = section;
    timers.byClass.clear();
    timers.counting = true;
    wakeUps = 0;
    const double cpuBefore = cpuMs();
    QElapsedTimer clock;
    clock.start();
    co_await QCoro::sleepFor(window);
    m.seconds = static_cast<double>(clock.elapsed()) / 1000.0;
    timers.counting = false;
    // The sleep itself wakes the loop once at its end.
    m.wakeUps = std::max(0, wakeUps - 1);
    m.cpu = cpuMs() - cpuBefore;
    m.timers = timers.byClass;
    co_return m;
  }

  QCoro::Task<int> run() {
    MainWindow &window = app.window();
    RootView &root = window.rootView();
    app.start();
    co_await waitFor([&] { return root.loginView() != nullptr; });
    measures.push_back(co_await measure(QStringLiteral("Login")));

    LoginViewModel *login = &root.loginView()->model();
    login->setEmail(server.email);
    login->setPassword(server.password);
    login->signIn();
    if (!co_await waitFor([&] { return root.mainView() != nullptr; })) {
      std::fprintf(stderr, "idle_bench: sign-in did not succeed\n");
      co_return 1;
    }
    for (const QString &section :
         {QStringLiteral("Dashboard"), QStringLiteral("Atendimentos"), QStringLiteral("Clientes"),
          QStringLiteral("Objetivos"), QStringLiteral("Classificações"), QStringLiteral("Usuários")}) {
      QPushButton *button = sectionButton(section);
      if (!button) {
        std::fprintf(stderr, "idle_bench: no section button \"%s\"\n", qPrintable(section));
        co_return 1;
      }
      button->click();
      measures.push_back(co_await measure(section));
    }
    co_return 0;
  }
};

} // namespace

int main(int argc, char *argv[]) {
  QApplication application(argc, argv);
  VarnelApp::setUpApplication();
  int seconds = 10;
  const QStringList args = QCoreApplication::arguments();
  for (qsizetype i = 1; i + 1 < args.size(); ++i) {
    if (args.at(i) == QStringLiteral("--seconds"))
      seconds = std::max(1, args.at(i + 1).toInt());
  }

  QProcess serverProcess;
  const std::optional<Server> server =
      startServer(serverProcess, QStringLiteral(VARNEL_DEVSERVER_BINARY), QStringLiteral("demo"));
  if (!server) {
    std::fprintf(stderr, "idle_bench: the local back-end did not start\n");
    return 1;
  }

  BackendClient client(BackendConfig::make(server->url, server->anonKey), std::make_shared<QtHttpTransport>());
  QTemporaryDir settingsDir;
  QSettings settings(settingsDir.filePath(QStringLiteral("login.ini")), QSettings::IniFormat);
  VarnelApp app(client, std::make_unique<MemoryCredentialStore>(), std::make_unique<LoginPreferences>(settings),
                std::make_unique<AppUpdater>(AppUpdater::makeBuildChecker(), false));

  TimerCounter timers;
  application.installEventFilter(&timers);
  Run run{app, *server, std::chrono::seconds(seconds), timers, {}};
  QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, &application,
                   [&run] { ++run.wakeUps; });

  int status = 1;
  Tasks tasks(&app);
  tasks.run(
      run.run(),
      [&status](int result) {
        status = result;
        QApplication::exit(result);
      },
      [](const QString &failure) {
        std::fprintf(stderr, "idle_bench: %s\n", qPrintable(failure));
        QApplication::exit(1);
      });
  application.exec();
  serverProcess.closeWriteChannel();
  serverProcess.waitForFinished(10000);

  std::printf("idle, nothing loading: event-loop wake-ups and CPU per section over %d s (goal: < 1 wake-up/s)\n",
              seconds);
  std::printf("%-16s %12s %12s  %s\n", "section", "wake-ups/s", "cpu ms/s", "timers fired (receiver: count)");
  // The goal is the shell's: the login window, measured first, has a
  // focused text field whose cursor blinks (the platform's convention), so
  // it is shown but kept out of the worst figure.
  double worst = 0;
  for (const Measure &m : run.measures) {
    QStringList sources;
    for (const auto &[name, count] : m.timers)
      sources << QStringLiteral("%1: %2").arg(QString::fromLatin1(name)).arg(count);
    const double rate = m.seconds > 0 ? m.wakeUps / m.seconds : 0;
    if (m.section != QLatin1String("Login"))
      worst = std::max(worst, rate);
    std::printf("%s %12.2f %12.2f  %s\n", qPrintable(m.section.leftJustified(16)), rate,
                m.seconds > 0 ? m.cpu / m.seconds : 0,
                sources.isEmpty() ? "none" : qPrintable(sources.join(QStringLiteral(", "))));
  }
  std::printf("worst wake-ups/s over the shell's sections %.2f (goal < 1); the login window's text cursor blinks\n",
              worst);
  return status;
}
