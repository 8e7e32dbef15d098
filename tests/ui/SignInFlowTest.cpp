// The whole window against the local back-end: sign in, land on
// "Dashboard", "Sair" back to the login screen with the e-mail remembered,
// and sign in again. A session the service ends under an open visit form:
// the shell and the form stay, the same account signs in again over them and
// saves; or signs out, and finds the form's content offered back as a draft.

#include "FakeCredentialStore.h"
#include "LocalBackend.h"
#include "support/Wait.h"

#include "app/AppUpdater.h"
#include "app/LoginView.h"
#include "app/LoginViewModel.h"
#include "app/MainView.h"
#include "app/MainViewModel.h"
#include "app/MainWindow.h"
#include "app/RootView.h"
#include "app/SessionRenewalSheet.h"
#include "app/SessionRenewalViewModel.h"
#include "app/VarnelApp.h"
#include "backend/AuthClient.h"
#include "backend/BackendClient.h"
#include "backend/QtHttpTransport.h"
#include "backend/SessionStore.h"
#include "platform/LoginPreferences.h"
#include "ui/ConfirmationDialog.h"
#include "ui/MessageLine.h"
#include "visitform/AccentFriendlyTextEditor.h"
#include "visitform/AtendimentoExternoFormView.h"
#include "visitform/AtendimentoExternoFormViewModel.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace varnel;
using namespace varnel::test;

namespace {

class SignInFlowTest : public ::testing::Test {
protected:
  void SetUp() override {
    auto &backend = LocalBackend::shared();
    client = std::make_unique<BackendClient>(
        BackendConfig::make(QString::fromStdString(backend.url()), QString::fromStdString(backend.anonKey())),
        std::make_shared<QtHttpTransport>());
    email = QString::fromStdString(backend.adminEmail());
    password = QString::fromStdString(backend.adminPassword());
    auto preferences = std::make_unique<LoginPreferences>(settings);
    auto store = std::make_unique<FakeCredentialStore>();
    credentials = store.get();
    app = std::make_unique<VarnelApp>(
        *client, std::move(store), std::move(preferences),
        std::make_unique<AppUpdater>(std::make_unique<UpdateChecker>(nullptr, QString(), QStringLiteral("0")), false));
    app->start();
  }

  RootView &root() { return app->window().rootView(); }

  template <class T> T *loginChild(const char *name) {
    auto *login = root().loginView();
    return login ? login->findChild<T *>(QString::fromLatin1(name)) : nullptr;
  }

  void typeCredentials(const QString &typedEmail, const QString &typedPassword) {
    auto *emailField = loginChild<QLineEdit>("email");
    auto *passwordField = loginChild<QLineEdit>("password");
    ASSERT_NE(emailField, nullptr);
    emailField->selectAll();
    QTest::keyClick(emailField, Qt::Key_Backspace);
    QTest::keyClicks(emailField, typedEmail);
    passwordField->selectAll();
    QTest::keyClick(passwordField, Qt::Key_Backspace);
    QTest::keyClicks(passwordField, typedPassword);
  }

  void expectShellOnDashboard() {
    ASSERT_TRUE(waitUntil([&] { return root().mainView() != nullptr; }));
    EXPECT_EQ(root().mainView()->model().selected(), MainTab::Dashboard);
    EXPECT_TRUE(root().mainView()->tabButton(MainTab::Dashboard)->property("selected").toBool());
    // The signed-in minimum (the shell's 1180 × 760 and the menu bar), cut
    // down to the screen where it is smaller, as the offscreen test screen is;
    // the cut itself has its own table of cases.
    ASSERT_TRUE(waitUntil([&] {
      const QSize minimum = app->window().minimumSize();
      const QSize available = app->window().screen()->availableGeometry().size();
      return minimum.width() > 520 && minimum.height() > 460 && minimum.width() <= available.width() &&
             minimum.height() <= available.height();
    }));
  }

  void signInThroughTheLoginScreen(const QString &who, const QString &secret) {
    ASSERT_TRUE(waitUntil([&] { return root().loginView() != nullptr; }));
    typeCredentials(who, secret);
    QTest::mouseClick(loginChild<QPushButton>("signIn"), Qt::LeftButton);
    expectShellOnDashboard();
  }

  // "Atendimentos", then "Novo": the visit form, loaded.
  AtendimentoExternoFormView *openNewVisit() {
    root().mainView()->tabButton(MainTab::Atendimentos)->click();
    QPushButton *novo = nullptr;
    waitUntil([&] {
      for (auto *button : root().mainView()->findChildren<QPushButton *>(QStringLiteral("newEntry")))
        if (button->isVisible() && button->isEnabled())
          novo = button;
      return novo != nullptr;
    });
    if (!novo)
      return nullptr;
    QTest::mouseClick(novo, Qt::LeftButton);
    AtendimentoExternoFormView *form = nullptr;
    waitUntil([&] {
      form = app->window().findChild<AtendimentoExternoFormView *>();
      return form && form->isVisible() && !form->model().isLoading();
    });
    return form;
  }

  // Signed out everywhere from another client, and this client's clock moved
  // past the access token's expiry: its next request needs a refresh, which
  // the service refuses.
  void endTheSessionOnTheServer() {
    auto &backend = LocalBackend::shared();
    BackendClient other(
        BackendConfig::make(QString::fromStdString(backend.url()), QString::fromStdString(backend.anonKey())),
        std::make_shared<QtHttpTransport>());
    SessionStore otherStore(other);
    await(otherStore.signIn(email, password));
    await(otherStore.signOut());
    const double later = client->auth().now() + 7200;
    client->auth().setClock([later] { return later; });
  }

  void restoreTheClock() {
    client->auth().setClock([] { return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0; });
  }

  // A customer to pick, made for the test.
  Cliente makeCliente(const std::string &nome) {
    Cliente cliente;
    cliente.id = QUuid::fromString(QString::fromStdString(LocalBackend::shared().sqlValue(
        "insert into public.cliente (nome_razao) values ($1) returning id::text", {nome})));
    cliente.nomeRazao = QString::fromStdString(nome);
    return cliente;
  }

  SessionRenewalSheet *renewalSheet() { return root().mainView() ? root().mainView()->sessionRenewal() : nullptr; }

  QTemporaryDir dir;
  // Drafts go to a data folder of this test's own.
  QTemporaryDir dataFolder;
  QByteArray previousDataFolder = qgetenv("XDG_DATA_HOME");
  bool dataFolderSet = qputenv("XDG_DATA_HOME", dataFolder.path().toUtf8());
  void TearDown() override { qputenv("XDG_DATA_HOME", previousDataFolder); }
  QSettings settings{dir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat};
  std::unique_ptr<BackendClient> client;
  FakeCredentialStore *credentials = nullptr;
  std::unique_ptr<VarnelApp> app;
  QString email;
  QString password;
};

TEST_F(SignInFlowTest, SignInSairAndSignInAgain) {
  ASSERT_NE(root().loginView(), nullptr);
  ASSERT_TRUE(waitUntil([&] { return app->window().windowTitle() == QStringLiteral("Login"); }));
  EXPECT_EQ(app->window().minimumSize(), QSize(520, 460));
  auto *signIn = loginChild<QPushButton>("signIn");
  EXPECT_FALSE(signIn->isEnabled());

  // A wrong password keeps the login screen and says why.
  typeCredentials(email, QStringLiteral("errada"));
  QTest::keyClick(loginChild<QLineEdit>("password"), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return loginChild<QLabel>("errorMessage")->isVisible(); }));
  EXPECT_TRUE(loginChild<QLabel>("errorMessage")->text().startsWith(QStringLiteral("Falha no login.\n")));
  EXPECT_NE(root().loginView(), nullptr);

  // The right one, typed sloppily, with the box ticked.
  loginChild<QCheckBox>("rememberMe")->click();
  typeCredentials(QStringLiteral("  ") + email.toUpper(), password);
  QTest::mouseClick(loginChild<QPushButton>("signIn"), Qt::LeftButton);
  expectShellOnDashboard();
  EXPECT_EQ(credentials->get(email, LoginViewModel::keychainService()), password);

  root().mainView()->tabButton(MainTab::Objetivos)->click();
  EXPECT_EQ(root().mainView()->model().selected(), MainTab::Objetivos);

  QTest::mouseClick(root().mainView()->signOutButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return root().loginView() != nullptr; }));
  EXPECT_FALSE(app->sessionStore().isAuthenticated());
  ASSERT_TRUE(waitUntil([&] { return app->window().minimumSize() == QSize(520, 460); }));
  EXPECT_EQ(app->window().windowTitle(), QStringLiteral("Login"));
  ASSERT_TRUE(waitUntil([&] { return loginChild<QLineEdit>("email")->text() == email; }));
  EXPECT_EQ(loginChild<QLineEdit>("password")->text(), password);
  EXPECT_TRUE(loginChild<QCheckBox>("rememberMe")->isChecked());

  // The remembered credentials sign in with Return, on the dashboard again.
  QTest::keyClick(loginChild<QLineEdit>("password"), Qt::Key_Return);
  expectShellOnDashboard();
}

TEST_F(SignInFlowTest, AnEndedSessionKeepsTheOpenFormAndSignsInAgainInPlace) {
  signInThroughTheLoginScreen(email, password);
  MainView *shell = root().mainView();
  AtendimentoExternoFormView *form = openNewVisit();
  ASSERT_NE(form, nullptr);
  const QString report = QStringLiteral("Relatorio longo escrito no fim do dia");
  form->model().pickCliente(makeCliente("Fazenda da Sessao"));
  form->reportEditor()->editor()->setFocus();
  QTest::keyClicks(form->reportEditor()->editor(), report);
  const std::string id = form->model().item()->id.toString(QUuid::WithoutBraces).toStdString();

  endTheSessionOnTheServer();
  QTest::mouseClick(form->saveButton(), Qt::LeftButton);

  // Asked to sign in again over the form, which is still there as it was.
  ASSERT_TRUE(waitUntil([&] { return renewalSheet() && renewalSheet()->isVisible(); }));
  restoreTheClock();
  EXPECT_EQ(root().mainView(), shell);
  ASSERT_EQ(app->window().findChild<AtendimentoExternoFormView *>(), form);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->reportEditor()->text(), report);
  SessionRenewalSheet *sheet = renewalSheet();
  EXPECT_EQ(sheet->emailLabel()->text(), email);
  EXPECT_EQ(sheet->parentWidget(), form) << "the sheet goes over the topmost sheet";
  EXPECT_TRUE(waitUntil([&] { return !form->model().isSaving(); }));
  EXPECT_EQ(LocalBackend::shared().sqlValue("select count(*) from atendimento_externo where id = $1", {id}), "0");

  // A wrong password says why and keeps everything.
  QTest::keyClicks(sheet->passwordField(), QStringLiteral("errada"));
  QTest::mouseClick(sheet->signInButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return sheet->errorLine()->isVisible(); }));
  EXPECT_EQ(renewalSheet(), sheet);

  // The right one: the sheet goes, the shell and the form stay, and the
  // save goes through with the text.
  sheet->passwordField()->selectAll();
  QTest::keyClick(sheet->passwordField(), Qt::Key_Backspace);
  QTest::keyClicks(sheet->passwordField(), password);
  QTest::keyClick(sheet->passwordField(), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return renewalSheet() == nullptr; }));
  EXPECT_TRUE(app->sessionStore().isAuthenticated());
  EXPECT_EQ(root().mainView(), shell);
  ASSERT_EQ(app->window().findChild<AtendimentoExternoFormView *>(), form);
  QTest::mouseClick(form->saveButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return form->model().message() == AtendimentoExternoFormViewModel::createdText(); }))
      << form->model().errorMessage().value_or(QString()).toStdString();
  EXPECT_EQ(LocalBackend::shared().sqlValue("select relatorio from atendimento_externo where id = $1", {id}),
            report.toStdString());
}

TEST_F(SignInFlowTest, SigningOutOfAnEndedSessionKeepsTheFormAsADraftForTheSameUserOnly) {
  signInThroughTheLoginScreen(email, password);
  AtendimentoExternoFormView *form = openNewVisit();
  ASSERT_NE(form, nullptr);
  const QString report = QStringLiteral("Texto que nao pode se perder");
  form->reportEditor()->editor()->setFocus();
  QTest::keyClicks(form->reportEditor()->editor(), report);

  endTheSessionOnTheServer();
  // Any request of the shell finds the session ended: here the customers' load.
  root().mainView()->tabButton(MainTab::Clientes)->click();
  ASSERT_TRUE(waitUntil([&] { return renewalSheet() && renewalSheet()->isVisible(); }));
  restoreTheClock();

  // "Sair" instead: the login screen, and the form's content on disk.
  QTest::mouseClick(renewalSheet()->signOutButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return root().loginView() != nullptr; }));
  EXPECT_TRUE(waitUntil([&] { return app->window().findChild<AtendimentoExternoFormView *>() == nullptr; }));

  // Another user opens "Novo": nothing of the first user's is offered.
  auto &backend = LocalBackend::shared();
  signInThroughTheLoginScreen(QString::fromStdString(backend.consultantEmail()),
                              QString::fromStdString(backend.consultantPassword()));
  form = openNewVisit();
  ASSERT_NE(form, nullptr);
  QTest::qWait(100);
  EXPECT_EQ(form->draftQuestion(), nullptr);
  EXPECT_TRUE(form->reportEditor()->text().isEmpty());
  QTest::keyClick(form, Qt::Key_Escape);
  QTest::mouseClick(root().mainView()->signOutButton(), Qt::LeftButton);

  // The same user again: offered back, and restored.
  signInThroughTheLoginScreen(email, password);
  form = openNewVisit();
  ASSERT_NE(form, nullptr);
  ASSERT_TRUE(waitUntil([&] { return form->draftQuestion() != nullptr; }));
  QTest::mouseClick(form->draftQuestion()->cancelButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return form->reportEditor()->text() == report; }));
}

} // namespace
