// The signed-in shell: section order, the selection rule with the visit
// list's identity, and signing out.

#include "support/Wait.h"

#include "app/MainView.h"
#include "app/MainViewModel.h"
#include "backend/BackendClient.h"
#include "backend/SessionStore.h"
#include "support/ScriptedTransport.h"
#include "support/Wait.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace varnel;
using namespace varnel::test;

namespace {

class MainViewTest : public ::testing::Test {
protected:
  // Each test starts signed in. The scripted transport is shared with the client so that a test
  // can script later replies, such as a failure or a handler, before it presses a button.
  void SetUp() override {
    transport = std::make_shared<ScriptedTransport>();
    client = std::make_unique<BackendClient>(
        BackendConfig::make(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("anon")), transport);
    store = std::make_unique<SessionStore>(*client);
    nlohmann::ordered_json session = {
        {"access_token", "t"},  {"token_type", "bearer"},
        {"expires_in", 3600},   {"expires_at", 4102444800},
        {"refresh_token", "r"}, {"user", {{"id", "5b3a1c2e-7d4f-4e0a-9a51-2f1d6c8b9e01"}}}};
    // This single scripted 200 answers the sign-in request. signIn is awaited, so the store is
    // authenticated before the view is built on it.
    transport->reply(200, QByteArray::fromStdString(session.dump()));
    await(store->signIn(QStringLiteral("a@b.c"), QStringLiteral("x")));
    // If sign-in fails, ASSERT_TRUE ends SetUp, so no test runs against a signed-out store.
    ASSERT_TRUE(store->isAuthenticated());
    view = std::make_unique<MainView>(*store);
  }

  // The four members are destroyed in reverse order, so the view goes before the store it was
  // built on, and the store before the client it holds by reference.
  std::shared_ptr<ScriptedTransport> transport;
  std::unique_ptr<BackendClient> client;
  std::unique_ptr<SessionStore> store;
  std::unique_ptr<MainView> view;
};

// The titles are collected in allMainTabs order and compared as one list, so a reordering fails
// just as a misspelling does.
TEST_F(MainViewTest, HeaderOffersTheSixSectionsInOrderWithIcons) {
  const QStringList expected{QStringLiteral("Dashboard"), QStringLiteral("Atendimentos"),   QStringLiteral("Clientes"),
                             QStringLiteral("Objetivos"), QStringLiteral("Classificações"), QStringLiteral("Usuários")};
  QStringList titles;
  for (MainTab tab : allMainTabs) {
    titles << view->tabButton(tab)->text();
    // The streamed title names which tab lacks an icon when the check fails.
    EXPECT_FALSE(view->tabButton(tab)->icon().isNull()) << mainTabTitle(tab).toStdString();
  }
  EXPECT_EQ(titles, expected);
  EXPECT_EQ(view->signOutButton()->text(), QStringLiteral("Sair"));
  EXPECT_FALSE(view->signOutButton()->icon().isNull());
  EXPECT_EQ(view->minimumSize(), QSize(1180, 760));
}

// At start only Dashboard carries a true "selected" property. Every other button must read false,
// not just lack the property.
TEST_F(MainViewTest, StartsOnTheDashboardWithOnlyItsButtonSelected) {
  EXPECT_EQ(view->model().selected(), MainTab::Dashboard);
  for (MainTab tab : allMainTabs)
    EXPECT_EQ(view->tabButton(tab)->property("selected").toBool(), tab == MainTab::Dashboard);
}

// Unlike other sections, pressing Atendimentos while it is already selected still mints a new
// refresh token and replaces the screen.
TEST_F(MainViewTest, PressingAtendimentosAlwaysGivesTheVisitListANewIdentity) {
  QSignalSpy tokens(&view->model(), &MainViewModel::atendimentosRefreshTokenChanged);
  const QUuid first = view->model().atendimentosRefreshToken();
  view->tabButton(MainTab::Atendimentos)->click();
  EXPECT_EQ(view->model().selected(), MainTab::Atendimentos);
  const QUuid second = view->model().atendimentosRefreshToken();
  EXPECT_NE(second, first);
  // The screen is captured after the first click, so the second click is compared against the
  // Atendimentos screen itself.
  QWidget *screen = view->currentScreen();

  view->tabButton(MainTab::Atendimentos)->click();
  EXPECT_NE(view->model().atendimentosRefreshToken(), second);
  EXPECT_NE(view->currentScreen(), screen) << "the visit list starts over";
  // The spy is attached after construction, so it counts one emission per click: the switch and
  // the repeat.
  EXPECT_EQ(tokens.size(), 2);
}

// Clientes is selected before the spies are attached, so only the repeated press is observed. That
// press must emit nothing and keep the same screen and token.
TEST_F(MainViewTest, PressingAnotherSelectedSectionChangesNothing) {
  view->tabButton(MainTab::Clientes)->click();
  QSignalSpy selected(&view->model(), &MainViewModel::selectedChanged);
  QSignalSpy tokens(&view->model(), &MainViewModel::atendimentosRefreshTokenChanged);
  QWidget *screen = view->currentScreen();
  const QUuid token = view->model().atendimentosRefreshToken();

  view->tabButton(MainTab::Clientes)->click();
  EXPECT_EQ(view->currentScreen(), screen);
  EXPECT_EQ(view->model().atendimentosRefreshToken(), token);
  EXPECT_EQ(selected.size(), 0);
  EXPECT_EQ(tokens.size(), 0);
  EXPECT_TRUE(view->tabButton(MainTab::Clientes)->property("selected").toBool());
  EXPECT_FALSE(view->tabButton(MainTab::Dashboard)->property("selected").toBool());
}

// Each click switches sections. The screen's heading is found as a QLabel named "screenTitle".
// Atendimentos shows a longer heading than its tab title.
TEST_F(MainViewTest, EverySectionShowsItsScreen) {
  for (const auto &[tab, title] : {std::pair{MainTab::Clientes, QStringLiteral("Clientes")},
                                   std::pair{MainTab::Objetivos, QStringLiteral("Objetivos")},
                                   std::pair{MainTab::Classificacoes, QStringLiteral("Classificações")},
                                   std::pair{MainTab::Usuarios, QStringLiteral("Usuários")},
                                   std::pair{MainTab::Atendimentos, QStringLiteral("Atendimentos Veterinários")}}) {
    view->tabButton(tab)->click();
    QWidget *screen = view->currentScreen();
    auto *heading = screen->findChild<QLabel *>(QStringLiteral("screenTitle"));
    // An ASSERT inside the loop ends the whole test at the first screen that has no heading.
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->text(), title);
  }
}

// With every request failing, signing out still clears authentication and emits sessionChanged
// exactly once. waitUntil is needed because sign-out completes asynchronously.
TEST_F(MainViewTest, SairSignsOutEvenWhenTheLogoutRequestFails) {
  transport->failWith(QStringLiteral("Connection refused"));
  QSignalSpy changed(store.get(), &SessionStore::sessionChanged);
  view->signOutButton()->click();
  ASSERT_TRUE(waitUntil([&] { return !store->isAuthenticated(); }));
  EXPECT_EQ(changed.size(), 1);
}

// Every request gets a 204. The view is destroyed right after the click, and the store must still
// finish signing out without touching the destroyed shell.
TEST_F(MainViewTest, AShellDestroyedWhileSigningOutIsLeftAlone) {
  transport->setHandler([](const HttpRequest &) { return HttpResponse{204, {}, {}}; });
  view->signOutButton()->click();
  view.reset();
  ASSERT_TRUE(waitUntil([&] { return !store->isAuthenticated(); }));
}

} // namespace
