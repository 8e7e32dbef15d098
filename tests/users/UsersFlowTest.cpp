// The user screens as people drive them, offscreen against the local
// back-end: every way a save goes out (a new user; oneself, with and
// without a password; another user by an administrator, with and without a
// password; another user by a consultant), each ending with the user
// signing in with the password expected; a refused role change shown in the
// form; and the whole window from signing in as the administrator to the
// new consultant being told it cannot change the administrator's password.

#include "Connection.h"
#include "FakeCredentialStore.h"
#include "LocalBackend.h"
#include "support/Typing.h"
#include "support/Wait.h"

#include "app/AppUpdater.h"
#include "app/LoginView.h"
#include "app/MainView.h"
#include "app/MainWindow.h"
#include "app/RootView.h"
#include "app/VarnelApp.h"
#include "platform/LoginPreferences.h"
#include "ui/ListScreenFrame.h"
#include "ui/MessageLine.h"
#include "ui/SheetPresenter.h"
#include "users/UsuarioSistemaFormView.h"
#include "users/UsuarioSistemaFormViewModel.h"
#include "users/UsuarioSistemaRoles.h"
#include "users/UsuariosSistemaView.h"
#include "users/UsuariosSistemaViewModel.h"
#include "users/UsuariosTableModel.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace varnel;
using namespace varnel::test;

namespace {

// Types text key by key; QTest has no keys for accented letters, so those
// go in as the input method would put them.
void retype(QLineEdit *field, const QString &text) {
  // Selecting all and deleting first makes the typed text replace what the field held. With an
  // empty text, the field is just cleared.
  field->selectAll();
  QTest::keyClick(field, Qt::Key_Backspace);
  typeInto(field, text);
}

// The widget of this class and object name under root; a test failure when none.
template <class T> T *named(const QObject *root, const char *name) {
  T *found = root->findChild<T *>(QString::fromLatin1(name));
  // Records a non-fatal failure and returns null, so the test keeps running its later checks.
  EXPECT_NE(found, nullptr) << name;
  return found;
}

UsuariosTableModel *rowsOf(UsuariosSistemaView *screen) {
  // Null when the table's model is not a UsuariosTableModel.
  return qobject_cast<UsuariosTableModel *>(named<QTableView>(screen, "usuarios")->model());
}

// The button of role, which only administrators are offered.
QPushButton *roleButton(const UsuarioSistemaFormView *form, UsuarioSistemaRole role) {
  // Role buttons are found by the role's display text used as object name. Null means no such
  // button, which is how the tests tell that a role choice was not offered.
  return form->findChild<QPushButton *>(roleText(role));
}

bool canSignIn(const LocalBackend &backend, const std::string &email, const std::string &password) {
  // A separate Connection, so trying a password never touches the session of the connection
  // driving the screen.
  Connection attempt(backend);
  try {
    attempt.signIn(email, password);
  } catch (const VarnelError &) {
    return false;
  }
  // A sign-in that throws any VarnelError, or ends without a session, counts as refused.
  return attempt.store.isAuthenticated();
}

// The row of the user with this e-mail in the screen's table, or -1.
int rowOfEmail(UsuariosSistemaView *screen, const QString &email) {
  const QList<Profile> &shown = rowsOf(screen)->profiles();
  for (qsizetype row = 0; row < shown.size(); ++row) {
    // Exact comparison: the e-mail must appear in the list exactly as given, case and spaces
    // included.
    if (shown.at(row).email == email)
      return static_cast<int>(row);
  }
  return -1;
}

void doubleClickCell(QTableView *table, int row, int column) {
  const QRect cell = table->visualRect(table->model()->index(row, column));
  // Near the cell's trailing edge: the whole cell reacts, not only its text.
  const QPoint at(cell.right() - 3, cell.center().y());
  // The click before the double click selects the row the way a person's first press would.
  QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, at);
}

UsuarioSistemaFormView *openedForm(UsuariosSistemaView *screen) {
  // Null when no visible sheet appears in time, or when the sheet is not a user form.
  if (!waitUntil([&] { return screen->sheets()->sheet() && screen->sheets()->sheet()->isVisible(); }))
    return nullptr;
  return qobject_cast<UsuarioSistemaFormView *>(screen->sheets()->sheet());
}

bool loaded(UsuariosSistemaView *screen) {
  // An empty list counts as not yet loaded. The back-end keeps its two accounts, so a loaded list
  // is never empty.
  return waitUntil([&] { return !screen->model().isLoading() && !screen->model().usuarios().isEmpty(); });
}

class UsersFlow : public ::testing::Test {
protected:
  void SetUp() override {
    // The back-end is shared by all tests, so each test starts from a reset.
    backend.reset();
    // Earlier tests may have renamed or re-roled the two kept accounts.
    backend.sql("update public.profiles p set role = case when lower(u.email) = lower($1) then 'administrador' else "
                "'veterinario' end from auth.users u where u.id = p.user_id",
                {backend.adminEmail()});
    window.resize(1000, 700);
    // The layout takes the window as parent and is where showScreen adds the screen.
    new QVBoxLayout(&window);
  }

  UsuariosSistemaView *showScreen(Connection &connection) {
    // The screen works through the given connection's store. Once added to the layout, the window
    // owns it.
    auto *screen = new UsuariosSistemaView(connection.store);
    window.layout()->addWidget(screen);
    window.show();
    // Keys and shortcuts need the window active, so the test waits for that before checking that
    // the list loaded.
    QApplication::setActiveWindow(&window);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_TRUE(loaded(screen));
    return screen;
  }

  UsuarioSistemaFormView *openUser(UsuariosSistemaView *screen, const std::string &email) {
    // Returns null with a recorded failure when the e-mail is not in the list.
    const int row = rowOfEmail(screen, qs(email));
    EXPECT_GE(row, 0) << email;
    if (row < 0)
      return nullptr;
    // A double click on the row's Cidade cell opens the edit sheet.
    doubleClickCell(named<QTableView>(screen, "usuarios"), row, UsuariosTableModel::Cidade);
    return openedForm(screen);
  }

  // Presses "Salvar" and waits for the sheet to close and the list to reload.
  void saveAndClose(UsuariosSistemaView *screen, UsuarioSistemaFormView *form) {
    // A disabled Salvar would make the click do nothing and the wait below time out.
    ASSERT_TRUE(form->saveButton()->isEnabled());
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    // The long wait covers the round trips to the local back-end. On timeout, the form's error
    // message is printed.
    ASSERT_TRUE(waitUntil([&] { return screen->sheets()->sheet() == nullptr; }, std::chrono::seconds(20)))
        << form->model().errorMessage().value_or(QStringLiteral("-")).toStdString();
    // The list reloads after the sheet closes, so the test waits for that too.
    ASSERT_TRUE(waitUntil([&] { return !screen->model().isLoading(); }));
  }

  std::string profileValue(const char *column, const std::string &email) {
    // coalesce turns a null column into the text <null>, and the e-mail matches regardless of
    // case.
    return backend.sqlValue(std::string("select coalesce(") + column +
                                ", '<null>') from public.profiles where lower(email) = lower($1)",
                            {email});
  }

  // One back-end instance serves all tests and is reset in SetUp.
  LocalBackend &backend = LocalBackend::shared();
  QWidget window;
};

// ---- One flow per way a save goes out --------------------------------------------

enum class Who { Administrator, Consultant };
enum class Target { NewUser, Self, Other };

// One row per way a save goes out: who is signed in, whose record is edited, what is typed, and
// what must follow.
struct SaveFlowCase {
  const char *name;
  Who who;
  Target target;
  const char *password; // typed in both fields; empty: none
  // The role button clicked, if any; nullopt keeps the role the form starts with.
  std::optional<UsuarioSistemaRole> roleClicked;
  bool sent;              // false: refused before anything is sent
  const char *storedRole; // the target's role afterwards
};

class SaveFlow : public UsersFlow, public ::testing::WithParamInterface<SaveFlowCase> {};

TEST_P(SaveFlow, EndsWithTheUserSigningInWithTheExpectedPassword) {
  const SaveFlowCase &c = GetParam();
  const bool admin = c.who == Who::Administrator;
  const std::string signedInEmail = admin ? backend.adminEmail() : backend.consultantEmail();
  const std::string signedInPassword = admin ? backend.adminPassword() : backend.consultantPassword();
  Connection connection(backend);
  // The screen works as this signed-in user.
  connection.signIn(signedInEmail, signedInPassword);

  // A new user's e-mail. The form receives it with spaces and capitals, and the later exact list
  // lookup needs it trimmed and lower-cased.
  std::string email = "nova.pessoa@varnel.local";
  // Stays empty for a new user, who has no old password to check.
  std::string oldPassword;
  if (c.target == Target::Self) {
    email = signedInEmail;
    oldPassword = signedInPassword;
  } else if (c.target == Target::Other) {
    email = "davi@varnel.local";
    oldPassword = "senha-antiga-1";
    // A fresh account with a known old password, so the test can tell whether the save changed it.
    backend.createUser(email, oldPassword, "Davi");
  }

  UsuariosSistemaView *screen = showScreen(connection);
  // Only an administrator may set any user's password.
  EXPECT_EQ(screen->model().canUpdateAnyUserPassword(), admin);
  UsuarioSistemaFormView *form = nullptr;
  if (c.target == Target::NewUser) {
    QTest::mouseClick(named<QPushButton>(screen, "newEntry"), Qt::LeftButton);
    form = openedForm(screen);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(named<QLabel>(form, "formTitle")->text(), QStringLiteral("Novo Usuário"));
    typeInto(named<QLineEdit>(form, "nome"), QStringLiteral("Nova Pessoa"));
    typeInto(named<QLineEdit>(form, "email"), QStringLiteral("  Nova.Pessoa@VARNEL.local "));
  } else {
    form = openUser(screen, email);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(named<QLabel>(form, "formTitle")->text(), QStringLiteral("Editar Usuário"));
    EXPECT_EQ(named<QLineEdit>(form, "email")->text(), qs(email));
    retype(named<QLineEdit>(form, "nome"), QStringLiteral("Nome Alterado"));
  }
  EXPECT_EQ(form->windowModality(), Qt::WindowModal);
  // The note about password rights shows only when a consultant edits someone else.
  EXPECT_EQ(named<QLabel>(form, "passwordNote")->isVisible(), c.target == Target::Other && !admin);
  // Only administrators are offered role buttons.
  EXPECT_EQ(roleButton(form, UsuarioSistemaRole::administrador) != nullptr, admin);
  typeInto(named<QLineEdit>(form, "cidade"), QStringLiteral("Patos de Minas"));
  // An empty password types nothing, leaving both fields blank.
  QTest::keyClicks(form->senhaField(), QString::fromUtf8(c.password));
  QTest::keyClicks(form->confirmarSenhaField(), QString::fromUtf8(c.password));
  if (c.roleClicked)
    QTest::mouseClick(roleButton(form, *c.roleClicked), Qt::LeftButton);

  // A snapshot of every profile's name and city, to show afterwards that a refused save wrote
  // nothing.
  const std::string before = backend.sqlValue("select count(*) || '/' || string_agg(nome || coalesce(cidade, ''), ',') "
                                              "from public.profiles");
  if (!c.sent) {
    // The refusal happens before anything is sent, so it is checked right after the click with no
    // wait.
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    EXPECT_EQ(named<MessageLine>(form, "errorMessage")->text(), UsuarioSistemaFormViewModel::passwordRefusedMessage());
    EXPECT_TRUE(named<MessageLine>(form, "errorMessage")->isVisible());
    EXPECT_EQ(screen->sheets()->sheet(), form) << "the sheet stays open";
    EXPECT_EQ(named<QLineEdit>(form, "nome")->text(), QStringLiteral("Nome Alterado"));
    EXPECT_EQ(form->senhaField()->text(), QString::fromUtf8(c.password));
    // Gives any stray request time to reach the back-end before the database is compared.
    QTest::qWait(200);
    EXPECT_EQ(backend.sqlValue("select count(*) || '/' || string_agg(nome || coalesce(cidade, ''), ',') "
                               "from public.profiles"),
              before);
    // The target's old password still works.
    EXPECT_TRUE(canSignIn(backend, email, oldPassword));
    return;
  }

  saveAndClose(screen, form);
  EXPECT_EQ(screen->model().errorMessage(), std::nullopt);
  EXPECT_EQ(profileValue("cidade", email), "Patos de Minas");
  // The stored role is the clicked one, or the one the user already had or was created with.
  EXPECT_EQ(profileValue("role", email), c.storedRole);
  // The typed name also reaches responsavel_pelo_atendimento, joined to the auth user by id.
  EXPECT_EQ(backend.sqlValue("select nome from public.responsavel_pelo_atendimento r join auth.users u on u.id = r.id "
                             "where lower(u.email) = lower($1)",
                             {email}),
            c.target == Target::NewUser ? "Nova Pessoa" : "Nome Alterado");
  // The list shows the saved user after the reload.
  const int row = rowOfEmail(screen, qs(email));
  ASSERT_GE(row, 0);
  EXPECT_EQ(rowsOf(screen)->index(row, UsuariosTableModel::Cidade).data().toString(), QStringLiteral("Patos de Minas"));
  // The one who saved is still the signed-in user.
  EXPECT_EQ(connection.client.auth().currentSession()->user.email, qs(signedInEmail));

  // A blank password keeps the old one; otherwise the typed one is now required.
  const std::string expected = *c.password ? c.password : oldPassword;
  EXPECT_TRUE(canSignIn(backend, email, expected)) << "with " << expected;
  // When a new password replaced an old one, the old one must stop working.
  if (*c.password && !oldPassword.empty()) {
    EXPECT_FALSE(canSignIn(backend, email, oldPassword));
  }
}

// Eight cases. Only the consultant setting another user's password is refused before anything is
// sent.
INSTANTIATE_TEST_SUITE_P(
    Users, SaveFlow,
    ::testing::Values(SaveFlowCase{"AdministratorCreatesAConsultant", Who::Administrator, Target::NewUser,
                                   "senha-nova-1", std::nullopt, true, "veterinario"},
                      SaveFlowCase{"AdministratorCreatesAnAdministrator", Who::Administrator, Target::NewUser,
                                   "senha-nova-1", UsuarioSistemaRole::administrador, true, "administrador"},
                      SaveFlowCase{"ConsultantEditsSelfWithPassword", Who::Consultant, Target::Self, "minha-senha-2",
                                   std::nullopt, true, "veterinario"},
                      SaveFlowCase{"AdministratorEditsSelfWithoutPassword", Who::Administrator, Target::Self, "",
                                   std::nullopt, true, "administrador"},
                      SaveFlowCase{"AdministratorEditsAnotherWithPassword", Who::Administrator, Target::Other,
                                   "senha-nova-2", std::nullopt, true, "veterinario"},
                      SaveFlowCase{"AdministratorPromotesAnotherWithoutPassword", Who::Administrator, Target::Other, "",
                                   UsuarioSistemaRole::administrador, true, "administrador"},
                      SaveFlowCase{"ConsultantEditsAnotherWithoutPassword", Who::Consultant, Target::Other, "",
                                   std::nullopt, true, "veterinario"},
                      SaveFlowCase{"ConsultantCannotSetAnothersPassword", Who::Consultant, Target::Other, "invasao-123",
                                   std::nullopt, false, "veterinario"}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- Refusals reach the form ------------------------------------------------------

TEST_F(UsersFlow, ARefusedRoleChangeIsShownInTheFormWithEverythingAsTyped) {
  Connection connection(backend);
  connection.signIn(backend.adminEmail(), backend.adminPassword());
  UsuariosSistemaView *screen = showScreen(connection);
  // The signed-in administrator starts with full password rights.
  ASSERT_TRUE(screen->model().canUpdateAnyUserPassword());
  // The administrator opens their own record, so the form offers role buttons.
  UsuarioSistemaFormView *form = openUser(screen, backend.adminEmail());
  ASSERT_NE(form, nullptr);
  // Meanwhile another administrator made this one a consultant.
  backend.sql("update public.profiles set role = 'veterinario' from auth.users u "
              "where u.id = profiles.user_id and lower(u.email) = lower($1)",
              {backend.adminEmail()});

  retype(named<QLineEdit>(form, "nome"), QStringLiteral("Ana Administradora"));
  typeInto(named<QLineEdit>(form, "cidade"), QStringLiteral("Uberlândia"));
  named<QPlainTextEdit>(form, "assinatura")->setPlainText(QStringLiteral("Dra. Ana\nCRMV 1234"));
  // The back-end refuses the save with its message about who may set a role.
  QTest::mouseClick(form->saveButton(), Qt::LeftButton);
  // The refusal comes from the back-end, so the test waits for the message.
  ASSERT_TRUE(
      waitUntil([&] { return named<MessageLine>(form, "errorMessage")->isVisible(); }, std::chrono::seconds(20)));
  // The form prefixes the back-end's text with its own save-error text.
  EXPECT_EQ(named<MessageLine>(form, "errorMessage")->text(),
            QStringLiteral("Erro ao salvar usuário: Apenas Administradores podem definir ou alterar o perfil (role) de "
                           "um usuário."));
  // The sheet stays open, with every field as typed and the buttons back to normal.
  EXPECT_EQ(screen->sheets()->sheet(), form);
  EXPECT_EQ(named<QLineEdit>(form, "nome")->text(), QStringLiteral("Ana Administradora"));
  EXPECT_EQ(named<QLineEdit>(form, "cidade")->text(), QStringLiteral("Uberlândia"));
  EXPECT_EQ(named<QPlainTextEdit>(form, "assinatura")->toPlainText(), QStringLiteral("Dra. Ana\nCRMV 1234"));
  EXPECT_EQ(form->model().role(), UsuarioSistemaRole::administrador);
  EXPECT_TRUE(form->cancelButton()->isEnabled());
  EXPECT_EQ(form->saveButton()->text(), QStringLiteral("Salvar"));
  // Nothing was written: the role is still the demotion made meanwhile.
  EXPECT_EQ(profileValue("role", backend.adminEmail()), "veterinario");

  // "Cancelar" closes it, and the list reloads.
  QTest::mouseClick(form->cancelButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return screen->sheets()->sheet() == nullptr && !screen->model().isLoading(); }));
  // After the reload, the screen reflects the demotion.
  EXPECT_FALSE(screen->model().canUpdateAnyUserPassword());
}

TEST_F(UsersFlow, SearchSelectionAndKeys) {
  // An extra administrator, to be selected and then hidden by the search.
  backend.createUser("bia@varnel.local", "senha-bia-1", "Beatriz", "administrador");
  Connection connection(backend);
  connection.signIn(backend.adminEmail(), backend.adminPassword());
  UsuariosSistemaView *screen = showScreen(connection);
  QTableView *table = named<QTableView>(screen, "usuarios");
  EXPECT_GE(table->minimumHeight(), 360);
  EXPECT_EQ(rowsOf(screen)->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Nome"));
  // Editar is disabled until a row is selected.
  EXPECT_FALSE(named<QPushButton>(screen, "edit")->isEnabled());

  // Select Beatriz, then search for something that hides her: "Editar" still opens her.
  const int bia = rowOfEmail(screen, QStringLiteral("bia@varnel.local"));
  ASSERT_GE(bia, 0);
  EXPECT_EQ(rowsOf(screen)->index(bia, UsuariosTableModel::Perfil).data().toString(), QStringLiteral("Administrador"));
  const QRect cell = table->visualRect(rowsOf(screen)->index(bia, UsuariosTableModel::Email));
  // A click on her e-mail cell selects her row.
  QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
  EXPECT_TRUE(named<QPushButton>(screen, "edit")->isEnabled());
  // A search that hides Beatriz and leaves the consultant as the first row.
  QTest::keyClicks(named<QLineEdit>(screen, "search"), QStringLiteral("veterin"));
  EXPECT_EQ(rowOfEmail(screen, QStringLiteral("bia@varnel.local")), -1);
  EXPECT_EQ(rowOfEmail(screen, qs(backend.consultantEmail())), 0);
  // The selection survives the filter, so Editar still acts on the hidden row.
  EXPECT_TRUE(named<QPushButton>(screen, "edit")->isEnabled());
  QTest::mouseClick(named<QPushButton>(screen, "edit"), Qt::LeftButton);
  UsuarioSistemaFormView *form = openedForm(screen);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(named<QLineEdit>(form, "nome")->text(), QStringLiteral("Beatriz"));
  // The button of the user's current role is marked through the prominent property.
  EXPECT_EQ(roleButton(form, UsuarioSistemaRole::administrador)->property("prominent").toBool(), true);
  EXPECT_EQ(roleButton(form, UsuarioSistemaRole::veterinario)->property("prominent").toBool(), false);
  // Editing an existing user labels the field as a new password, and blank keeps the current one.
  EXPECT_EQ(named<QLabel>(form, "senhaLabel")->text(), QStringLiteral("Nova senha"));
  EXPECT_EQ(form->senhaField()->placeholderText(), QStringLiteral("Deixe em branco para manter a senha atual"));
  // Escape closes it without saving.
  typeInto(named<QLineEdit>(form, "nome"), QStringLiteral(" descartado"));
  // Escape closes the sheet without saving, and the typed name is discarded.
  QTest::keyClick(form, Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return screen->sheets()->sheet() == nullptr && !screen->model().isLoading(); }));
  EXPECT_EQ(profileValue("nome", "bia@varnel.local"), "Beatriz");

  // Clearing the search shows her selected again; Return on the table opens her.
  retype(named<QLineEdit>(screen, "search"), QString());
  // Clearing the search brings back the selection on Beatriz's row, and on that row only.
  ASSERT_EQ(table->selectionModel()->selectedRows().size(), 1);
  EXPECT_EQ(table->selectionModel()->selectedRows().first().row(),
            rowOfEmail(screen, QStringLiteral("bia@varnel.local")));
  // The table needs focus for Return to open the selected row.
  table->setFocus();
  QTest::keyClick(table, Qt::Key_Return);
  form = openedForm(screen);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(named<QLineEdit>(form, "email")->text(), QStringLiteral("bia@varnel.local"));
  QTest::mouseClick(form->cancelButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return screen->sheets()->sheet() == nullptr && !screen->model().isLoading(); }));

  // Ctrl+N opens a new one; F5 reloads.
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  QTest::keyClick(&window, Qt::Key_N, Qt::ControlModifier);
  form = openedForm(screen);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(named<QLabel>(form, "formTitle")->text(), QStringLiteral("Novo Usuário"));
  EXPECT_EQ(named<QLineEdit>(form, "email")->placeholderText(), QStringLiteral("nome@exemplo.com.br"));
  // Closes the new-user sheet without saving.
  form->reject();
  ASSERT_TRUE(waitUntil([&] { return screen->sheets()->sheet() == nullptr && !screen->model().isLoading(); }));
  // Created behind the screen's back, so only a reload can show it.
  backend.createUser("caio@varnel.local", "senha-caio-1", "Caio");
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  QTest::keyClick(&window, Qt::Key_F5);
  // F5 reloads the list, and the new user appears.
  ASSERT_TRUE(waitUntil([&] { return rowOfEmail(screen, QStringLiteral("caio@varnel.local")) >= 0; }));
}

// ---- The whole window ----------------------------------------------------------

class UsersWindowFlow : public UsersFlow {
protected:
  // Builds the whole application against the local back-end over a real HTTP transport. It uses a
  // fake credential store and login preferences kept in a temporary settings file.
  void SetUp() override {
    UsersFlow::SetUp();
    client = std::make_unique<BackendClient>(BackendConfig::make(qs(backend.url()), qs(backend.anonKey())),
                                             std::make_shared<QtHttpTransport>());
    app = std::make_unique<VarnelApp>(
        *client, std::make_unique<FakeCredentialStore>(), std::make_unique<LoginPreferences>(settings),
        std::make_unique<AppUpdater>(std::make_unique<UpdateChecker>(nullptr, QString(), QStringLiteral("0")), false));
    // The tests then wait for the login screen to appear.
    app->start();
  }

  RootView &root() { return app->window().rootView(); }

  void signInThroughTheLoginScreen(const std::string &email, const std::string &password) {
    // Also waits for the login screen to come back after Sair.
    ASSERT_TRUE(waitUntil([&] { return root().loginView() != nullptr; }));
    auto *emailField = root().loginView()->findChild<QLineEdit *>(QStringLiteral("email"));
    auto *passwordField = root().loginView()->findChild<QLineEdit *>(QStringLiteral("password"));
    ASSERT_NE(emailField, nullptr);
    retype(emailField, qs(email));
    retype(passwordField, qs(password));
    // Success is seen when the main view replaces the login view. On timeout, the login screen's
    // error label is printed.
    QTest::mouseClick(root().loginView()->findChild<QPushButton *>(QStringLiteral("signIn")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return root().mainView() != nullptr; }, std::chrono::seconds(20)))
        << root().loginView()->findChild<QLabel *>(QStringLiteral("errorMessage"))->text().toStdString();
  }

  UsuariosSistemaView *openUsuarios() {
    // Clicks the Usuarios tab and finds the users screen inside the current screen. Returns null
    // with a recorded failure when it is not found.
    QTest::mouseClick(root().mainView()->tabButton(MainTab::Usuarios), Qt::LeftButton);
    auto *screen = root().mainView()->currentScreen()->findChild<UsuariosSistemaView *>();
    EXPECT_NE(screen, nullptr);
    if (screen) {
      EXPECT_TRUE(loaded(screen));
    }
    return screen;
  }

  // dir is declared before settings so the file's directory exists when settings is built. Members
  // are destroyed in reverse order, so app goes before the client it was given.
  QTemporaryDir dir;
  QSettings settings{dir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat};
  std::unique_ptr<BackendClient> client;
  std::unique_ptr<VarnelApp> app;
};

TEST_F(UsersWindowFlow, TheAdministratorCreatesAConsultantWhoCannotChangeTheAdministratorsPassword) {
  ASSERT_NO_FATAL_FAILURE(signInThroughTheLoginScreen(backend.adminEmail(), backend.adminPassword()));
  UsuariosSistemaView *screen = openUsuarios();
  ASSERT_NE(screen, nullptr);

  // A new consultant.
  EXPECT_TRUE(named<QPushButton>(screen, "newEntry")->isEnabled());
  // The toolbar's new-entry button opens the same form.
  QTest::mouseClick(named<QPushButton>(screen, "toolbarNewEntry"), Qt::LeftButton);
  UsuarioSistemaFormView *form = openedForm(screen);
  ASSERT_NE(form, nullptr);
  // Salvar stays disabled until the form is filled in.
  EXPECT_FALSE(form->saveButton()->isEnabled());
  typeInto(named<QLineEdit>(form, "nome"), QStringLiteral("Júlia Prado"));
  typeInto(named<QLineEdit>(form, "email"), QStringLiteral("julia@varnel.local"));
  QTest::keyClicks(form->senhaField(), QStringLiteral("primeira-1"));
  QTest::keyClicks(form->confirmarSenhaField(), QStringLiteral("primeira-1"));
  // A new user starts with the veterinario role marked.
  EXPECT_TRUE(roleButton(form, UsuarioSistemaRole::veterinario)->property("prominent").toBool());
  QTest::keyClick(form->confirmarSenhaField(), Qt::Key_Return); // Return saves
  ASSERT_TRUE(waitUntil([&] { return screen->sheets()->sheet() == nullptr; }, std::chrono::seconds(20)))
      << form->model().errorMessage().value_or(QStringLiteral("-")).toStdString();
  // Waits for the reloaded list to show her.
  ASSERT_TRUE(waitUntil([&] { return rowOfEmail(screen, QStringLiteral("julia@varnel.local")) >= 0; }));

  // Her name and password, edited.
  form = openUser(screen, "julia@varnel.local");
  ASSERT_NE(form, nullptr);
  // An administrator may set anyone's password, so no note is shown.
  EXPECT_FALSE(named<QLabel>(form, "passwordNote")->isVisible());
  retype(named<QLineEdit>(form, "nome"), QStringLiteral("Júlia Prado Lima"));
  QTest::keyClicks(form->senhaField(), QStringLiteral("segunda-2"));
  QTest::keyClicks(form->confirmarSenhaField(), QStringLiteral("segunda-2"));
  saveAndClose(screen, form);
  const int row = rowOfEmail(screen, QStringLiteral("julia@varnel.local"));
  ASSERT_GE(row, 0);
  EXPECT_EQ(rowsOf(screen)->index(row, UsuariosTableModel::Nome).data().toString(), QStringLiteral("Júlia Prado Lima"));
  // The veterinario role is shown as Consultor in the list.
  EXPECT_EQ(rowsOf(screen)->index(row, UsuariosTableModel::Perfil).data().toString(), QStringLiteral("Consultor"));

  // "Sair", then in as her with the new password.
  QTest::mouseClick(root().mainView()->signOutButton(), Qt::LeftButton);
  ASSERT_NO_FATAL_FAILURE(signInThroughTheLoginScreen("julia@varnel.local", "segunda-2"));
  screen = openUsuarios();
  ASSERT_NE(screen, nullptr);
  // As a consultant, she may not set other users' passwords.
  EXPECT_FALSE(screen->model().canUpdateAnyUserPassword());

  // Creating users is not offered to her, and the buttons say why; Ctrl+N
  // does not open the form either.
  for (const char *name : {"newEntry", "toolbarNewEntry"}) {
    // Both new-entry buttons are disabled for her and carry the same tooltip.
    QPushButton *button = named<QPushButton>(screen, name);
    EXPECT_FALSE(button->isEnabled()) << name;
    EXPECT_EQ(button->toolTip(), QStringLiteral("Somente Administrador pode criar usuários.")) << name;
  }
  QApplication::setActiveWindow(&app->window());
  ASSERT_TRUE(QTest::qWaitForWindowActive(&app->window()));
  QTest::keyClick(&app->window(), Qt::Key_N, Qt::ControlModifier);
  // Lets the shortcut be processed before checking that it opened nothing.
  QCoreApplication::processEvents();
  EXPECT_EQ(screen->sheets()->sheet(), nullptr);
  // Not even a route to the form was recorded.
  EXPECT_FALSE(screen->model().formRoute().has_value());

  // The administrator's password is not hers to change, and she is told why.
  form = openUser(screen, backend.adminEmail());
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(named<QLabel>(form, "passwordNote")->isVisible());
  EXPECT_EQ(named<QLabel>(form, "passwordNote")->text(),
            QStringLiteral("A senha só pode ser alterada por um Administrador ou pelo próprio usuário logado."));
  // Without role buttons, the role is shown as plain text.
  EXPECT_EQ(roleButton(form, UsuarioSistemaRole::administrador), nullptr);
  ASSERT_NE(form->findChild<QLabel *>(QStringLiteral("roleText")), nullptr);
  EXPECT_EQ(form->findChild<QLabel *>(QStringLiteral("roleText"))->text(), QStringLiteral("Administrador"));
  QTest::keyClicks(form->senhaField(), QStringLiteral("tomada-123"));
  QTest::keyClicks(form->confirmarSenhaField(), QStringLiteral("tomada-123"));
  // The refusal comes before anything is sent, so the message is checked at once.
  QTest::mouseClick(form->saveButton(), Qt::LeftButton);
  EXPECT_EQ(named<MessageLine>(form, "errorMessage")->text(),
            QStringLiteral("Somente Administrador ou o próprio usuário logado pode alterar esta senha."));
  EXPECT_EQ(screen->sheets()->sheet(), form);
  // Gives any stray request time to land before the administrator's passwords are tried.
  QTest::qWait(200);
  // The administrator's password is unchanged, and the typed one does not work.
  EXPECT_TRUE(canSignIn(backend, backend.adminEmail(), backend.adminPassword()));
  EXPECT_FALSE(canSignIn(backend, backend.adminEmail(), "tomada-123"));
  QTest::mouseClick(form->cancelButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return screen->sheets()->sheet() == nullptr; }));
}

} // namespace
