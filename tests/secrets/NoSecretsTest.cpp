// The program's flows with every log category on (sign in after a wrong
// password, every list, a visit saved, a save the server refuses, a token
// refresh, sign out), with HOME and the XDG folders of its own. Neither what
// it prints (the Qt log and anything written to stdout or stderr) nor any
// file it writes there may hold an access token, a refresh token, a password
// or the API key. The credential store is the one place a password may go.

#include "FakeCredentialStore.h"
#include "LocalBackend.h"
#include "support/Wait.h"

#include "app/AppUpdater.h"
#include "app/LoginView.h"
#include "app/MainView.h"
#include "app/MainWindow.h"
#include "app/RootView.h"
#include "app/VarnelApp.h"
#include "backend/AuthClient.h"
#include "backend/BackendClient.h"
#include "backend/QtHttpTransport.h"
#include "backend/SessionStore.h"
#include "model/AtendimentoExterno.h"
#include "platform/KeychainCredentialStore.h"
#include "platform/LoginPreferences.h"
#include "repositories/AtendimentoExternoRepository.h"
#include "repositories/ClienteRepository.h"
#include "repositories/ResponsavelPeloAtendimentoRepository.h"

#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace varnel;
using namespace varnel::test;

namespace {

// Every Qt message, as the program would have printed it.
QStringList *messages = nullptr;
QtMessageHandler previousHandler = nullptr;

void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &text) {
  if (messages)
    messages->append(QStringLiteral("%1: %2").arg(QString::fromUtf8(context.category ? context.category : ""), text));
  if (previousHandler)
    previousHandler(type, context, text);
}

// Sends file descriptors 1 and 2 to a file until destroyed, so output that
// bypasses Qt's log (printf, std::cerr, a library's own prints) is seen too.
class CapturedOutput {
public:
  explicit CapturedOutput(const QString &path) {
    std::fflush(stdout);
    std::fflush(stderr);
    const int file = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    m_savedOut = ::dup(STDOUT_FILENO);
    m_savedErr = ::dup(STDERR_FILENO);
    ::dup2(file, STDOUT_FILENO);
    ::dup2(file, STDERR_FILENO);
    ::close(file);
  }
  ~CapturedOutput() {
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(m_savedOut, STDOUT_FILENO);
    ::dup2(m_savedErr, STDERR_FILENO);
    ::close(m_savedOut);
    ::close(m_savedErr);
  }
  CapturedOutput(const CapturedOutput &) = delete;
  CapturedOutput &operator=(const CapturedOutput &) = delete;

private:
  int m_savedOut = -1;
  int m_savedErr = -1;
};

bool secretServiceRunning() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  return bus.isConnected() && bus.interface() &&
         bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value();
}

struct Secret {
  QString kind;
  QByteArray value;
};

// Where a secret shows in a text, with every secret masked, for the failure
// message (which must not print the secret either).
QString leakReport(const QByteArray &text, const Secret &found, const QList<Secret> &secrets) {
  const qsizetype at = text.indexOf(found.value);
  QByteArray context = text.mid(std::max<qsizetype>(0, at - 80), found.value.size() + 160);
  for (const Secret &s : secrets)
    context.replace(s.value, "<" + s.kind.toUtf8() + ">");
  return QStringLiteral("%1 in: …%2…").arg(found.kind, QString::fromUtf8(context));
}

class NoSecretsTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    LocalBackendOptions options;
    options.seed = "demo";
    backend = new LocalBackend(options);
  }
  static void TearDownTestSuite() {
    delete backend;
    backend = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(home.isValid() && outputs.isValid());
    for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
      const QString path = home.filePath(QString::fromLatin1(name).toLower());
      ASSERT_TRUE(QDir().mkpath(path));
      savedEnvironment.append({name, qgetenv(name)});
      qputenv(name, QFile::encodeName(path));
    }
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
    messages = &logged;
    previousHandler = qInstallMessageHandler(recordMessage);
  }

  void TearDown() override {
    qInstallMessageHandler(previousHandler);
    messages = nullptr;
    QLoggingCategory::setFilterRules(QString());
    for (const auto &[name, value] : savedEnvironment)
      qputenv(name, value);
  }

  void addSecret(const QString &kind, const QString &value) {
    if (!value.isEmpty())
      secrets.append({kind, value.toUtf8()});
  }
  void addSession(const Session &session) {
    addSecret(QStringLiteral("access token"), session.accessToken);
    // The signature alone is as good as the token to anyone holding the rest.
    addSecret(QStringLiteral("access token signature"), session.accessToken.section(QLatin1Char('.'), 2));
    addSecret(QStringLiteral("refresh token"), session.refreshToken);
  }

  template <class T> T *loginChild(RootView &root, const char *name) {
    auto *login = root.loginView();
    return login ? login->findChild<T *>(QString::fromLatin1(name)) : nullptr;
  }

  void signIn(RootView &root, const QString &typedPassword) {
    ASSERT_TRUE(waitUntil([&] { return loginChild<QLineEdit>(root, "email") != nullptr; }));
    auto *emailField = loginChild<QLineEdit>(root, "email");
    auto *passwordField = loginChild<QLineEdit>(root, "password");
    emailField->clear();
    QTest::keyClicks(emailField, email);
    passwordField->clear();
    QTest::keyClicks(passwordField, typedPassword);
    QTest::mouseClick(loginChild<QPushButton>(root, "signIn"), Qt::LeftButton);
  }

  static LocalBackend *backend;
  QTemporaryDir home;
  QTemporaryDir outputs;
  QList<QPair<const char *, QByteArray>> savedEnvironment;
  QStringList logged;
  QList<Secret> secrets;
  QString email;
};

LocalBackend *NoSecretsTest::backend = nullptr;

TEST_F(NoSecretsTest, NoTokenPasswordOrKeyInOutputOrWrittenFiles) {
  email = QString::fromStdString(backend->adminEmail());
  const QString password = QString::fromStdString(backend->adminPassword());
  const QString wrongPassword = QStringLiteral("Errada-") + QUuid::createUuid().toString(QUuid::Id128);
  const QString apiKey = QString::fromStdString(backend->anonKey());
  addSecret(QStringLiteral("password"), password);
  addSecret(QStringLiteral("mistyped password"), wrongPassword);
  addSecret(QStringLiteral("API key"), apiKey);
  addSecret(QStringLiteral("API key signature"), apiKey.section(QLatin1Char('.'), 2));

  const QString capturePath = outputs.filePath(QStringLiteral("output.txt"));
  bool usedKeyring = false;
  // In a function of its own, so that a failed ASSERT inside leaves it with
  // the output given back before the report below.
  auto flows = [&] {
    BackendClient client(BackendConfig::make(QString::fromStdString(backend->url()), apiKey),
                         std::make_shared<QtHttpTransport>());
    // The desktop's keyring when the session has one, as the program uses.
    std::unique_ptr<CredentialStore> store;
    usedKeyring = secretServiceRunning();
    if (usedKeyring)
      store = std::make_unique<KeychainCredentialStore>();
    else
      store = std::make_unique<FakeCredentialStore>();
    QSettings settings; // the program's own preferences file, under the isolated XDG_CONFIG_HOME
    VarnelApp app(
        client, std::move(store), std::make_unique<LoginPreferences>(settings),
        std::make_unique<AppUpdater>(std::make_unique<UpdateChecker>(nullptr, QString(), QStringLiteral("0")), false));
    app.start();
    RootView &root = app.window().rootView();

    // A wrong password first: a failing request with a password in it.
    signIn(root, wrongPassword);
    ASSERT_TRUE(waitUntil([&] { return loginChild<QLabel>(root, "errorMessage")->isVisible(); }));
    // The right one, remembered.
    loginChild<QCheckBox>(root, "rememberMe")->setChecked(true);
    signIn(root, password);
    ASSERT_TRUE(waitUntil([&] { return root.mainView() != nullptr; }));
    ASSERT_TRUE(app.sessionStore().session().has_value());
    const Session first = *app.sessionStore().session();
    addSession(first);

    // Every list screen loads.
    for (MainTab tab : allMainTabs) {
      root.mainView()->tabButton(tab)->click();
      QTest::qWait(1500);
    }

    // A visit saved, and one the server refuses (no such customer).
    const QList<Cliente> clientes = await(ClienteRepository(client).list());
    const QList<ResponsavelPeloAtendimento> responsaveis = await(ResponsavelPeloAtendimentoRepository(client).list());
    ASSERT_FALSE(clientes.isEmpty());
    ASSERT_FALSE(responsaveis.isEmpty());
    AtendimentoExternoRepository visits(client);
    AtendimentoExterno visit = AtendimentoExterno::create(clientes.first().id, responsaveis.first().id);
    visit.relatorio = QStringLiteral("Rebanho vacinado.");
    await(visits.create(visit, first.user.id, QStringLiteral("POINT(-47.06 -22.9)")));
    AtendimentoExterno refused = AtendimentoExterno::create(QUuid::createUuid(), responsaveis.first().id);
    EXPECT_THROW(await(visits.create(refused, first.user.id)), VarnelError);

    // The token refreshed, and the lists read with the new one.
    const Session refreshed = await(client.auth().refreshSession(first.refreshToken));
    addSession(refreshed);
    root.mainView()->tabButton(MainTab::Atendimentos)->click();
    QTest::qWait(1500);

    QTest::mouseClick(root.mainView()->signOutButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return root.loginView() != nullptr; }));
    QTest::qWait(500);
  };
  {
    CapturedOutput captured(capturePath);
    flows();
  }

  // Each secret is looked for on its own, so one found says which it was.
  QFile capture(capturePath);
  ASSERT_TRUE(capture.open(QIODevice::ReadOnly));
  const QByteArray output = capture.readAll();
  const QByteArray printed = output + '\n' + logged.join(QLatin1Char('\n')).toUtf8();
  if (HasFatalFailure()) {
    // The failure itself went to the captured output: show its end, secrets masked.
    QByteArray masked = output.right(20000);
    for (const Secret &s : secrets)
      masked.replace(s.value, "<" + s.kind.toUtf8() + ">");
    std::fprintf(stderr, "%s\n", masked.constData());
    return;
  }
  EXPECT_FALSE(logged.isEmpty()) << "every log category was on; the flows logged nothing";
  for (const Secret &secret : secrets)
    EXPECT_FALSE(printed.contains(secret.value)) << leakReport(printed, secret, secrets).toStdString();

  int files = 0;
  for (QDirIterator it(home.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
       it.hasNext();) {
    QFile file(it.next());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    const QByteArray content = file.readAll();
    ++files;
    for (const Secret &secret : secrets)
      EXPECT_FALSE(content.contains(secret.value))
          << file.fileName().toStdString() << ": " << leakReport(content, secret, secrets).toStdString();
  }
  // The preferences (the remembered e-mail) at least were written there, so
  // the look at the files saw what the program writes.
  EXPECT_GT(files, 0);
  std::printf("checked %lld bytes of output and %d files (%s credential store)\n",
              static_cast<long long>(printed.size()), files, usedKeyring ? "desktop keyring as" : "in-memory");
}

} // namespace
