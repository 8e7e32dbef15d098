// Signing in when the desktop's credential store cannot keep the password:
// no Secret Service on the session bus (no keyring daemon, no bus at all).
// The sign-in still lands on the shell, and the signed-in user is told, in
// the shell, that the password was not remembered.

#include "LocalBackend.h"
#include "support/Wait.h"

#include "app/AppUpdater.h"
#include "app/LoginView.h"
#include "app/LoginViewModel.h"
#include "app/MainView.h"
#include "app/MainWindow.h"
#include "app/RootView.h"
#include "app/VarnelApp.h"
#include "backend/BackendClient.h"
#include "backend/QtHttpTransport.h"
#include "backend/SessionStore.h"
#include "platform/KeychainCredentialStore.h"
#include "platform/LoginPreferences.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace varnel;
using namespace varnel::test;

namespace {

class KeyringAbsent : public ::testing::Test {
protected:
  void SetUp() override {
    // A session bus nobody listens on: the Secret Service cannot be reached,
    // as on a desktop without a keyring. Set before anything in this
    // process opens the bus.
    m_previousBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", QFile::encodeName(QStringLiteral("unix:path=") + dir.filePath("no-bus")));

    auto &backend = LocalBackend::shared();
    client = std::make_unique<BackendClient>(
        BackendConfig::make(QString::fromStdString(backend.url()), QString::fromStdString(backend.anonKey())),
        std::make_shared<QtHttpTransport>());
    email = QString::fromStdString(backend.adminEmail());
    password = QString::fromStdString(backend.adminPassword());
    app = std::make_unique<VarnelApp>(
        *client, std::make_unique<KeychainCredentialStore>(std::chrono::seconds(10)),
        std::make_unique<LoginPreferences>(settings),
        std::make_unique<AppUpdater>(std::make_unique<UpdateChecker>(nullptr, QString(), QStringLiteral("0")), false));
    app->start();
  }

  void TearDown() override {
    app.reset();
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_previousBus);
  }

  RootView &root() { return app->window().rootView(); }

  template <class T> T *loginChild(const char *name) {
    auto *login = root().loginView();
    return login ? login->findChild<T *>(QString::fromLatin1(name)) : nullptr;
  }

  // The notice the shell shows over the window, if any.
  QMessageBox *notice() {
    for (auto *box : app->window().findChildren<QMessageBox *>())
      if (box->isVisible())
        return box;
    return nullptr;
  }

  QTemporaryDir dir;
  QSettings settings{dir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat};
  std::unique_ptr<BackendClient> client;
  std::unique_ptr<VarnelApp> app;
  QString email;
  QString password;

private:
  QByteArray m_previousBus;
};

TEST_F(KeyringAbsent, SignInWorksAndTheShellSaysThePasswordWasNotRemembered) {
  ASSERT_NE(root().loginView(), nullptr);
  // Nothing can be read from the store either: the fields start empty, and
  // the screen stays usable.
  ASSERT_TRUE(waitUntil([&] { return loginChild<QLineEdit>("email") != nullptr; }));
  loginChild<QCheckBox>("rememberMe")->click();
  QTest::keyClicks(loginChild<QLineEdit>("email"), email);
  QTest::keyClicks(loginChild<QLineEdit>("password"), password);
  QTest::mouseClick(loginChild<QPushButton>("signIn"), Qt::LeftButton);

  ASSERT_TRUE(waitUntil([&] { return root().mainView() != nullptr; }, std::chrono::seconds(20)));
  EXPECT_TRUE(app->sessionStore().isAuthenticated());
  ASSERT_TRUE(waitUntil([&] { return notice() != nullptr; }));
  EXPECT_TRUE(notice()->text().contains(QStringLiteral("Falha ao salvar senha no Keychain")))
      << notice()->text().toStdString();
  // The e-mail is still remembered; only the password is not.
  EXPECT_EQ(settings.value(LoginPreferences::emailKey()).toString(), email.toLower());
  notice()->accept();
}

} // namespace
