// The user screens' models without widgets, on a scripted back-end: the
// search, the role labels and the form's first role, the password rules,
// who sees the note, the validation texts (with nothing sent), what a save
// puts on the wire, and how loads and saves end.

#include "backend/BackendClient.h"
#include "backend/SessionStore.h"
#include "support/ScriptedTransport.h"
#include "support/Wait.h"
#include "ui/ItemRoles.h"
#include "ui/TransientNotice.h"
#include "users/UsuarioSistemaFormView.h"
#include "users/UsuarioSistemaFormViewModel.h"
#include "users/UsuarioSistemaRoles.h"
#include "users/UsuariosSistemaViewModel.h"
#include "users/UsuariosTableModel.h"

#include <QAbstractItemModelTester>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

using namespace varnel;
using namespace varnel::test;
using Json = nlohmann::ordered_json;

namespace {

const QUuid kSignedIn = QUuid::fromString(QStringLiteral("5B3A1C2E-7D4F-4E0A-9A51-2F1D6C8B9E01"));
const QUuid kOther = QUuid::fromString(QStringLiteral("BBBBBBBB-0000-4000-8000-000000000002"));
const QUuid kNewUser = QUuid::fromString(QStringLiteral("CCCCCCCC-0000-4000-8000-000000000003"));

// Braces are dropped and letters lowered so ids match the rows built here and the filters the
// back-end handler looks for as "eq." plus this text.
std::string lowerId(const QUuid &id) { return id.toString(QUuid::WithoutBraces).toLower().toStdString(); }

// An access token shaped like the service's: a JWT whose payload has "exp".
std::string jwt(const char *subject) {
  // Each JWT segment is compact JSON in unpadded base64url; the third segment is the literal
  // "sig", so nothing here signs the token.
  const auto part = [](const Json &json) {
    return QByteArray::fromStdString(json.dump())
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
        .toStdString();
  };
  // The argument becomes the payload's "sub"; the user id of a session comes from the "user"
  // object in sessionFor, not from the token.
  return part({{"alg", "HS256"}, {"typ", "JWT"}}) + '.' + part({{"sub", subject}, {"exp", 4102444800}}) + ".sig";
}

// Builds a sign-in or sign-up reply: a token whose subject is the given text, a refresh token and
// a user object carrying the given id.
QByteArray sessionFor(const QUuid &user, const char *token) {
  Json session = {{"access_token", jwt(token)}, {"token_type", "bearer"},
                  {"expires_in", 3600},         {"expires_at", 4102444800},
                  {"refresh_token", "refresh"}, {"user", {{"id", lowerId(user)}, {"email", "ana@exemplo.com.br"}}}};
  return QByteArray::fromStdString(session.dump());
}

// The "email" and "cidade" keys appear only when given, while "role" is always present and holds
// JSON null for std::nullopt, so rows can carry an explicit null role.
Json profileRow(const QUuid &user, const char *nome, std::optional<const char *> role, const char *email = nullptr,
                const char *cidade = nullptr) {
  Json row = {{"user_id", lowerId(user)}, {"nome", nome}};
  if (email)
    row["email"] = email;
  if (cidade)
    row["cidade"] = cidade;
  row["role"] = role ? Json(*role) : Json(nullptr);
  return row;
}

// Serialises any JSON value, array or object, into a reply body.
QByteArray rows(const Json &list) { return QByteArray::fromStdString(list.dump()); }

// Keeps only the method and URL path, so "PATCH /rest/v1/profiles?user_id=eq.x" and the same call
// with other filters both read "PATCH /rest/v1/profiles".
QByteArray pathOf(const HttpRequest &request) {
  const QByteArray path = QUrl::fromEncoded(request.url).path().toUtf8();
  return request.method + ' ' + path;
}

// A request without a body parses as JSON null, so contains() on it answers false instead of the
// parse failing.
Json bodyOf(const HttpRequest &request) { return Json::parse(request.body.value_or("null").toStdString()); }

// A client on a scripted transport with a signed-in user.
struct Scripted {
  // The members are built in declaration order: the transport first, then the client that uses it,
  // then the store that takes the client.
  std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>();
  BackendClient client{BackendConfig::make(QStringLiteral("https://abcdefgh.supabase.co"), QStringLiteral("anon")),
                       transport};
  SessionStore store{client};

  // One reply is queued for the sign-in, the sign-in is awaited, and the recorded requests are
  // cleared, so every test starts from an empty request list and a signed-in kSignedIn.
  Scripted() {
    transport->reply(200, sessionFor(kSignedIn, "signed-in-token"));
    await(store.signIn(QStringLiteral("ana@exemplo.com.br"), QStringLiteral("x")));
    transport->clear();
  }

  // Each call builds a new repository on the same client and transport, so every form and list
  // model shares the scripted replies.
  UsuarioSistemaRepository repository() { return UsuarioSistemaRepository(client); }

  // std::nullopt opens the form for a new user; kSignedIn is passed as the current user, which the
  // form's self-editing checks compare against.
  std::unique_ptr<UsuarioSistemaFormViewModel> form(std::optional<Profile> editing, bool administrator) {
    return std::make_unique<UsuarioSistemaFormViewModel>(std::move(editing), administrator, kSignedIn, repository());
  }
};

// Every built profile has the same e-mail, so only id, name and role vary between cases.
Profile profile(const QUuid &user, const QString &nome, std::optional<QString> role) {
  Profile p;
  p.userId = user;
  p.nome = nome;
  p.email = QStringLiteral("pessoa@exemplo.com.br");
  p.role = std::move(role);
  return p;
}

// ---- The list's search -----------------------------------------------------

struct SearchCase {
  const char *name;
  QString search;
  // Names in the order filtered() returns them; an empty list means no row matches.
  QStringList expected;
};

class UsersSearch : public ::testing::TestWithParam<SearchCase> {};

// Three rows: Ana and Bruno with e-mail, city and role, and Carla with only a name, a null role
// and a signature, which is there to show the signature is not searched.
TEST_P(UsersSearch, MatchesNameEmailCityAndStoredRole) {
  Scripted backend;
  Json list = Json::array();
  list.push_back(profileRow(kSignedIn, "Ana Souza", "administrador", "ana@exemplo.com.br", "Campinas"));
  list.push_back(profileRow(kOther, "Bruno Lima", "veterinario", "bruno@fazenda.com", "Uberlândia"));
  Json carla = profileRow(kNewUser, "Carla", std::nullopt);
  carla["assinatura"] = "Dra. Carla, CRMV 1234";
  list.push_back(carla);
  backend.transport->reply(200, rows(list));
  UsuariosSistemaViewModel model(backend.repository(), backend.store);
  model.load();
  // waitUntil polls until the load ends; if it never ends the ASSERT stops the test before the
  // search is checked.
  ASSERT_TRUE(waitUntil([&] { return !model.isLoading(); }));
  ASSERT_EQ(model.errorMessage(), std::nullopt);

  // filtered() is read right after setSearchText, so the search applies at once, with no load in
  // between.
  model.setSearchText(GetParam().search);
  QStringList shown;
  // A profile without a name is collected as an empty string.
  for (const Profile &p : model.filtered())
    shown << p.nome.value_or(QString());
  EXPECT_EQ(shown, GetParam().expected);
}

// Together the cases show that the search is trimmed and ignores case, matches the stored role
// text and not its label ("Consultor" finds nobody), compares accents as written, and skips the
// signature.
INSTANTIATE_TEST_SUITE_P(
    Users, UsersSearch,
    ::testing::Values(SearchCase{"Empty", QString(), {"Ana Souza", "Bruno Lima", "Carla"}},
                      SearchCase{"BlanksShowEveryone", QStringLiteral(" \t\n "), {"Ana Souza", "Bruno Lima", "Carla"}},
                      SearchCase{"NameAnyCaseTrimmed", QStringLiteral("  CARLA "), {"Carla"}},
                      SearchCase{"StoredRolePrefix", QStringLiteral("admin"), {"Ana Souza"}},
                      SearchCase{"StoredRoleOfConsultants", QStringLiteral("veterin"), {"Bruno Lima"}},
                      SearchCase{"LabelsAreNotSearched", QStringLiteral("Consultor"), {}},
                      SearchCase{"Email", QStringLiteral("@fazenda"), {"Bruno Lima"}},
                      SearchCase{"CityAccentAsWritten", QStringLiteral("uberlândia"), {"Bruno Lima"}},
                      SearchCase{"CityAccentNotFolded", QStringLiteral("uberlandia"), {}},
                      SearchCase{"SignatureIsNotSearched", QStringLiteral("crmv"), {}}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- The table's rows ------------------------------------------------------------

// The rows change under a checked model (growing, shrinking, emptied), and
// each row names its user by id, which the screen's row actions carry.
TEST(UsuariosTable, RowsFollowTheProfilesAndCarryTheirUserIds) {
  // The tester is fatal, so any breach of the item-model contract while the rows are reset aborts
  // the test.
  UsuariosTableModel rows;
  QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
  // The lists grow from one row to two, moving Bruno from row 0 to row 1, and then empty, so rowOf
  // must follow each reset.
  const QList<QList<Profile>> lists = {
      {profile(kOther, QStringLiteral("Bruno"), QStringLiteral("veterinario"))},
      {profile(kSignedIn, QStringLiteral("Ana"), QStringLiteral("administrador")),
       profile(kOther, QStringLiteral("Bruno"), std::nullopt)},
      {},
  };
  for (const QList<Profile> &list : lists) {
    rows.setProfiles(list);
    ASSERT_EQ(rows.rowCount(), list.size());
    // The column count stays four for every list, the empty one included.
    EXPECT_EQ(rows.columnCount(), 4);
    for (int row = 0; row < rows.rowCount(); ++row) {
      // The Perfil column's RecordIdRole holds the user id that row actions carry, and the Nome
      // column's display text is the profile's name.
      EXPECT_EQ(rows.index(row, UsuariosTableModel::Perfil).data(RecordIdRole).toUuid(), list.at(row).userId);
      EXPECT_EQ(rows.index(row, UsuariosTableModel::Nome).data().toString(), list.at(row).nome);
      EXPECT_EQ(rows.rowOf(list.at(row).userId), row);
    }
  }
  // After the empty list, a user who had a row earlier is no longer found and gets -1.
  EXPECT_EQ(rows.rowOf(kOther), -1);
}

// ---- Role labels and the form's first role ---------------------------------

struct RoleCase {
  const char *name;
  // The role text as stored, unnormalised; std::nullopt stands for a profile without a role.
  std::optional<QString> stored;
  QString label;
  // The role the form preselects when an administrator opens this profile.
  UsuarioSistemaRole initial;
};

class RoleTexts : public ::testing::TestWithParam<RoleCase> {};

// The same stored text feeds roleLabel, initialRole, the table's Perfil cell and the form, so all
// four must agree on how text is folded.
TEST_P(RoleTexts, LabelAndInitialChoiceFoldTheSameWay) {
  const RoleCase &c = GetParam();
  EXPECT_EQ(roleLabel(c.stored), c.label);
  EXPECT_EQ(initialRole(c.stored), c.initial);
  Profile p = profile(kOther, QStringLiteral("X"), c.stored);
  EXPECT_EQ(UsuariosTableModel::cellText(p, UsuariosTableModel::Perfil), c.label);
  // The form opened by an administrator starts on the same role.
  Scripted backend;
  // The fixture is built here because a form needs a repository, even though the test only reads
  // its starting role.
  EXPECT_EQ(backend.form(p, true)->role(), c.initial);
}

// Only the two known words are recognised, after trimming and ignoring case and accents; any other
// text, "admin" included, is shown exactly as stored, blanks and all, and starts the form on
// veterinario, and empty or absent text gives an empty label.
INSTANTIATE_TEST_SUITE_P(
    Users, RoleTexts,
    ::testing::Values(RoleCase{"Consultant", QStringLiteral("veterinario"), QStringLiteral("Consultor"),
                               UsuarioSistemaRole::veterinario},
                      RoleCase{"Administrator", QStringLiteral("administrador"), QStringLiteral("Administrador"),
                               UsuarioSistemaRole::administrador},
                      RoleCase{"AdministratorWithBlanksAndCapital", QStringLiteral(" Administrador\n"),
                               QStringLiteral("Administrador"), UsuarioSistemaRole::administrador},
                      RoleCase{"AdministratorCapitalsAndAccent", QStringLiteral("ADMINISTRADÓR"),
                               QStringLiteral("Administrador"), UsuarioSistemaRole::administrador},
                      RoleCase{"ConsultantWithAccent", QStringLiteral("Veterinário "), QStringLiteral("Consultor"),
                               UsuarioSistemaRole::veterinario},
                      RoleCase{"OtherTextAsStored", QStringLiteral(" gerente "), QStringLiteral(" gerente "),
                               UsuarioSistemaRole::veterinario},
                      RoleCase{"AdminIsNotAdministrator", QStringLiteral("admin"), QStringLiteral("admin"),
                               UsuarioSistemaRole::veterinario},
                      RoleCase{"Empty", QString(), QString(), UsuarioSistemaRole::veterinario},
                      RoleCase{"Absent", std::nullopt, QString(), UsuarioSistemaRole::veterinario}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- Password rules and "Salvar" -------------------------------------------

struct PasswordCase {
  const char *name;
  bool editing;
  QString nome;
  QString email;
  QString senha;
  QString confirmacao;
  // Whether the form treats the two password fields as a request to set a password.
  bool wantsChange;
  bool valid;
  // Whether "Salvar" is enabled, which also needs a non-blank name and e-mail.
  bool canSave;
};

class PasswordRules : public ::testing::TestWithParam<PasswordCase> {};

TEST_P(PasswordRules, DecideWhetherSalvarIsEnabled) {
  const PasswordCase &c = GetParam();
  Scripted backend;
  // Editing cases open Bruno (kOther) and all cases open as an administrator, so only the field
  // values decide the outcome.
  auto form = backend.form(
      c.editing ? std::optional(profile(kOther, QStringLiteral("Bruno"), std::nullopt)) : std::nullopt, true);
  form->setNome(c.nome);
  form->setEmail(c.email);
  form->setSenha(c.senha);
  form->setConfirmarSenha(c.confirmacao);
  EXPECT_EQ(form->wantsPasswordChange(), c.wantsChange);
  EXPECT_EQ(form->passwordsValid(), c.valid);
  EXPECT_EQ(form->canSave(), c.canSave);
}

// Shared name and e-mail for the cases whose outcome depends on the password fields.
const QString kNome = QStringLiteral("Bruno");
const QString kEmail = QStringLiteral("bruno@exemplo.com.br");
// Six user-perceived characters in seven code units: "é" as "e" and a
// combining acute accent.
const QString kSixWithCombining = QStringLiteral("senhe\u0301!");
// Five user-perceived characters in six code units, so a rule that counted UTF-16 units would
// wrongly see six.
const QString kFiveWithCombining = QStringLiteral("senhe\u0301");

// Creating needs a password of at least six graphemes typed twice alike; when editing, two empty
// fields keep the password, typing in either field asks for a change, blanks count as characters,
// and a blank name or e-mail blocks saving even when the passwords are valid.
INSTANTIATE_TEST_SUITE_P(
    Users, PasswordRules,
    ::testing::Values(PasswordCase{"CreateSix", false, kNome, kEmail, "123456", "123456", true, true, true},
                      PasswordCase{"CreateFive", false, kNome, kEmail, "12345", "12345", true, false, false},
                      PasswordCase{"CreateSixGraphemes", false, kNome, kEmail, kSixWithCombining, kSixWithCombining,
                                   true, true, true},
                      PasswordCase{"CreateFiveGraphemesInSixUnits", false, kNome, kEmail, kFiveWithCombining,
                                   kFiveWithCombining, true, false, false},
                      PasswordCase{"CreateMismatch", false, kNome, kEmail, "123456", "123457", true, false, false},
                      PasswordCase{"CreateWithoutPassword", false, kNome, kEmail, "", "", false, false, false},
                      PasswordCase{"CreateBlankName", false, " \n ", kEmail, "123456", "123456", true, true, false},
                      PasswordCase{"CreateBlankEmail", false, kNome, "   ", "123456", "123456", true, true, false},
                      PasswordCase{"EditWithoutPassword", true, kNome, kEmail, "", "", false, false, true},
                      PasswordCase{"EditBlankName", true, "  ", kEmail, "", "", false, false, false},
                      PasswordCase{"EditConfirmationOnly", true, kNome, kEmail, "", "123456", true, false, false},
                      PasswordCase{"EditSixBlanks", true, kNome, kEmail, "      ", "      ", true, true, true},
                      PasswordCase{"EditBlanksOnlyInOneField", true, kNome, kEmail, "   ", "", true, false, false},
                      PasswordCase{"EditValidNewPassword", true, kNome, kEmail, "nova-senha", "nova-senha", true, true,
                                   true}),
    [](const auto &info) { return std::string(info.param.name); });

// Counts grapheme clusters, not code units or code points: e plus a combining accent counts as
// one, and a flag's two regional-indicator code points also count as one.
TEST(GraphemeCount, CountsWhatTheUserSees) {
  EXPECT_EQ(graphemeCount(QString()), 0);
  EXPECT_EQ(graphemeCount(QStringLiteral("abc")), 3);
  EXPECT_EQ(graphemeCount(kSixWithCombining), 6);
  EXPECT_EQ(graphemeCount(QStringLiteral("\U0001F1E7\U0001F1F7")), 1); // a flag: two code points, four units
}

// ---- Who sees what -----------------------------------------------------------

struct VisibilityCase {
  const char *name;
  std::optional<QUuid> editing; // none: a new user
  bool administrator;
  // Whether the form shows the password note.
  bool note;
  QString title;
  QString passwordLabel;
  QString passwordPlaceholder;
  QString confirmationLabel;
};

class FormTexts : public ::testing::TestWithParam<VisibilityCase> {};

TEST_P(FormTexts, FollowWhoIsEditingWhom) {
  const VisibilityCase &c = GetParam();
  Scripted backend;
  // Editing cases open a consultant profile whose id comes from the case, so kSignedIn produces
  // self-editing.
  auto form = backend.form(
      c.editing ? std::optional(profile(*c.editing, QStringLiteral("Alguém"), QStringLiteral("veterinario")))
                : std::nullopt,
      c.administrator);
  EXPECT_EQ(form->showsPasswordNote(), c.note);
  // The role choice is offered exactly when the form was opened by an administrator, in every
  // case.
  EXPECT_EQ(form->offersRoleChoice(), c.administrator);
  // For a new user the optional is empty and never equals kSignedIn, so isEditingSelf is false.
  EXPECT_EQ(form->isEditingSelf(), c.editing == kSignedIn);
  EXPECT_EQ(form->title(), c.title);
  EXPECT_EQ(form->passwordLabel(), c.passwordLabel);
  EXPECT_EQ(form->passwordPlaceholder(), c.passwordPlaceholder);
  EXPECT_EQ(form->confirmationLabel(), c.confirmationLabel);
}

// Placeholder for the password field when editing, where blank fields keep the current password.
const QString kKeep = QStringLiteral("Deixe em branco para manter a senha atual");
// Placeholder for the password field when creating, where a password is required.
const QString kMinimum = QStringLiteral("Mínimo de 6 caracteres");

// The note appears only when a consultant edits another user; title and labels depend only on
// whether a user is being created or edited.
INSTANTIATE_TEST_SUITE_P(Users, FormTexts,
                         ::testing::Values(VisibilityCase{"NewByAdministrator", std::nullopt, true, false,
                                                          "Novo Usuário", "Senha", kMinimum, "Confirmar senha"},
                                           VisibilityCase{"NewByConsultant", std::nullopt, false, false, "Novo Usuário",
                                                          "Senha", kMinimum, "Confirmar senha"},
                                           VisibilityCase{"SelfByConsultant", kSignedIn, false, false, "Editar Usuário",
                                                          "Nova senha", kKeep, "Confirmar nova senha"},
                                           VisibilityCase{"OtherByConsultant", kOther, false, true, "Editar Usuário",
                                                          "Nova senha", kKeep, "Confirmar nova senha"},
                                           VisibilityCase{"OtherByAdministrator", kOther, true, false, "Editar Usuário",
                                                          "Nova senha", kKeep, "Confirmar nova senha"}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- Validation: the message, and nothing sent ------------------------------

struct ValidationCase {
  const char *name;
  std::optional<QUuid> editing;
  bool administrator;
  QString senha;
  QString confirmacao;
  // The error text expected straight after saveUser returns.
  QString message;
};

class SaveValidation : public ::testing::TestWithParam<ValidationCase> {};

TEST_P(SaveValidation, StopsWithItsMessageAndSendsNothing) {
  const ValidationCase &c = GetParam();
  Scripted backend;
  // Every case sets the same valid name and e-mail, so only the password fields and the roles
  // decide which message appears.
  auto form = backend.form(
      c.editing ? std::optional(profile(*c.editing, QStringLiteral("Alguém"), QStringLiteral("administrador")))
                : std::nullopt,
      c.administrator);
  form->setNome(QStringLiteral("Alguém"));
  form->setEmail(QStringLiteral("alguem@exemplo.com.br"));
  form->setSenha(c.senha);
  form->setConfirmarSenha(c.confirmacao);
  QSignalSpy saved(form.get(), &UsuarioSistemaFormViewModel::saved);
  // errorMessage and isSaving are read straight after saveUser with no waiting, so these checks
  // happen before any request is made.
  form->saveUser();
  EXPECT_EQ(form->errorMessage(), c.message);
  EXPECT_FALSE(form->isSaving());
  // Nothing goes out, even later.
  QTest::qWait(50);
  EXPECT_TRUE(backend.transport->requests().isEmpty());
  EXPECT_EQ(saved.size(), 0);
  // A failed check leaves the typed password in place.
  EXPECT_EQ(form->senha(), c.senha);
}

const QString kMismatch = QStringLiteral("A confirmação de senha não confere.");
const QString kShort = QStringLiteral("A senha deve ter pelo menos 6 caracteres.");
// Shown when someone other than an administrator or the signed-in user tries to set this user's
// password.
const QString kRefused = QStringLiteral("Somente Administrador ou o próprio usuário logado pode alterar esta senha.");

// A mismatch is reported before the length (three characters against two gives the mismatch
// message), a confirmation typed alone counts as a mismatch, and a consultant typing any password
// for another user is refused, even six blanks.
INSTANTIATE_TEST_SUITE_P(
    Users, SaveValidation,
    ::testing::Values(
        ValidationCase{"CreateMismatch", std::nullopt, true, "123456", "123450", kMismatch},
        ValidationCase{"CreateShortAndMismatchedSaysMismatch", std::nullopt, true, "123", "12", kMismatch},
        ValidationCase{"CreateFiveCharacters", std::nullopt, true, "12345", "12345", kShort},
        ValidationCase{"CreateFiveGraphemes", std::nullopt, true, kFiveWithCombining, kFiveWithCombining, kShort},
        ValidationCase{"SelfConfirmationOnly", kSignedIn, false, "", "nova-senha", kMismatch},
        ValidationCase{"OtherByAdministratorTooShort", kOther, true, "abc", "abc", kShort},
        ValidationCase{"OtherByConsultantWithPassword", kOther, false, "tomada-123", "tomada-123", kRefused},
        ValidationCase{"OtherByConsultantBlanksOnly", kOther, false, "      ", "      ", kRefused}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- What a save sends ---------------------------------------------------------

// Answers like the back-end: the profiles of the signed-in user and of the
// other one (with the given roles, none for null), sign-up with a new
// session, writes with 201/204, the user object for a session being set.
void answerLikeTheBackEnd(Scripted &backend, std::optional<const char *> signedInRole,
                          std::optional<const char *> otherRole) {
  // The handler answers every request by its path, so these replies replace the queue-based
  // reply() used elsewhere.
  backend.transport->setHandler([signedInRole, otherRole](const HttpRequest &request) {
    const QByteArray path = pathOf(request);
    // The URL is lowered so the "eq." id filter is found whatever case the client used.
    const QByteArray url = request.url.toLower();
    // A profiles query gets only the rows whose ids appear in its filter: both rows when both ids
    // are asked for, an empty array when neither is.
    if (path == "GET /rest/v1/profiles") {
      Json list = Json::array();
      if (url.contains(QByteArray("eq.") + QByteArray::fromStdString(lowerId(kSignedIn))))
        list.push_back(profileRow(kSignedIn, "Ana", signedInRole));
      if (url.contains(QByteArray("eq.") + QByteArray::fromStdString(lowerId(kOther))))
        list.push_back(profileRow(kOther, "Bruno", otherRole));
      return HttpResponse{200, {}, rows(list)};
    }
    // Any sign-up creates kNewUser and answers with that user's session.
    if (path.endsWith("/signup"))
      return HttpResponse{200, {}, sessionFor(kNewUser, "new-user-token")};
    // Reading or updating the current user returns kSignedIn's user object.
    if (path.endsWith("/auth/v1/user")) {
      Json user = {{"id", lowerId(kSignedIn)}, {"email", "ana@exemplo.com.br"}};
      return HttpResponse{200, {}, rows(user)};
    }
    // Every edge-function call reports success.
    if (path.contains("/functions/v1/"))
      return HttpResponse{200, {}, R"({"success":true})"};
    // Any other read returns an empty list.
    if (request.method == "GET")
      return HttpResponse{200, {}, "[]"};
    // POST gets 201 and any other write gets 204, both with empty bodies, which the client must
    // accept as success.
    return HttpResponse{request.method == "POST" ? 201 : 204, {}, {}};
  });
}

// The first request with this method and path ("PATCH /rest/v1/profiles").
const HttpRequest *findRequest(const ScriptedTransport &transport, const QByteArray &methodAndPath) {
  // Requests are scanned in the order they were sent and the first whose method and path match is
  // returned, or null when none matches.
  for (const HttpRequest &request : transport.requests()) {
    if (pathOf(request) == methodAndPath)
      return &request;
  }
  return nullptr;
}

void saveAndWait(UsuarioSistemaFormViewModel &form) {
  // The spy is connected before saveUser, so a saved signal emitted at any point is counted.
  QSignalSpy saved(&form, &UsuarioSistemaFormViewModel::saved);
  form.saveUser();
  ASSERT_TRUE(waitUntil([&] { return !form.isSaving(); }));
  ASSERT_EQ(form.errorMessage(), std::nullopt);
  // Exactly one saved signal is expected per successful save.
  EXPECT_EQ(saved.size(), 1);
}

TEST(UserSave, CreatingSendsTheEmailTrimmedAndLowerCasedAndThePasswordAsTyped) {
  Scripted backend;
  answerLikeTheBackEnd(backend, "administrador", std::nullopt);
  auto form = backend.form(std::nullopt, true);
  // Every field is padded with blanks, so the request bodies show which values the form trims and
  // which it sends as typed.
  form->setNome(QStringLiteral("  Carla Dias \n"));
  form->setEmail(QStringLiteral("  Carla.Dias@Exemplo.COM.br \t"));
  form->setSenha(QStringLiteral(" senha com espaços "));
  form->setConfirmarSenha(QStringLiteral(" senha com espaços "));
  // A city of blanks only must be omitted, not sent as an empty value.
  form->setCidade(QStringLiteral("   "));
  form->setAssinatura(QStringLiteral("\n Dra. Carla \n"));
  form->setRole(UsuarioSistemaRole::administrador);
  saveAndWait(*form);

  const HttpRequest *signUp = findRequest(*backend.transport, "POST /auth/v1/signup");
  ASSERT_NE(signUp, nullptr);
  const Json body = bodyOf(*signUp);
  // The e-mail is trimmed and lowered, the password keeps its surrounding spaces, and the sign-up
  // metadata carries the trimmed name and the chosen role.
  EXPECT_EQ(body["email"], "carla.dias@exemplo.com.br");
  EXPECT_EQ(body["password"], " senha com espaços ");
  EXPECT_EQ(body["data"], (Json{{"nome", "Carla Dias"}, {"role", "administrador"}}));
  const HttpRequest *insert = findRequest(*backend.transport, "POST /rest/v1/profiles");
  ASSERT_NE(insert, nullptr);
  const Json profileBody = bodyOf(*insert);
  // The profile insert leaves out the blank city and trims the signature.
  EXPECT_FALSE(profileBody.contains("cidade")) << profileBody.dump();
  EXPECT_EQ(profileBody["assinatura"], "Dra. Carla");
  EXPECT_EQ(form->message(), QStringLiteral("Usuário salvo com sucesso."));
}

// The form is opened without administrator rights and the back-end also answers that the signed-in
// user is a consultant.
TEST(UserSave, ACreationBySomeoneWhoIsNotAnAdministratorSignsNothingUp) {
  Scripted backend;
  answerLikeTheBackEnd(backend, "veterinario", std::nullopt);
  auto form = backend.form(std::nullopt, false);
  form->setNome(QStringLiteral("Intrusa"));
  form->setEmail(QStringLiteral("intrusa@exemplo.com.br"));
  form->setSenha(QStringLiteral("senha-forte"));
  form->setConfirmarSenha(QStringLiteral("senha-forte"));
  form->saveUser();
  ASSERT_TRUE(waitUntil([&] { return !form->isSaving(); }));
  // The reason for the refusal follows the "Erro ao salvar usuário: " prefix, and no sign-up
  // request was ever sent.
  EXPECT_EQ(form->errorMessage(), QStringLiteral("Erro ao salvar usuário: Somente Administrador pode criar usuários."));
  EXPECT_EQ(findRequest(*backend.transport, "POST /auth/v1/signup"), nullptr);
}

struct RoleWriteCase {
  const char *name;
  // Whether the form edits the signed-in user or kOther.
  bool self;
  bool administrator;
  // The role text stored for the edited profile, used both in the form and in the back-end's
  // answer.
  std::optional<const char *> stored;
  std::optional<const char *> sent; // none: the key is left out
};

class RoleWrites : public ::testing::TestWithParam<RoleWriteCase> {};

// Only an administrator sends a role; everyone else leaves the stored one,
// whatever text it holds, so the back-end sees no role change.
TEST_P(RoleWrites, OnlyAnAdministratorSendsARole) {
  const RoleWriteCase &c = GetParam();
  Scripted backend;
  // When the form edits the signed-in user, that user's stored role comes from the case; when it
  // edits the other user, the signed-in user is a consultant and the other user's row carries the
  // case's role.
  answerLikeTheBackEnd(backend, c.self ? c.stored : std::optional<const char *>("veterinario"),
                       c.self ? std::nullopt : c.stored);
  const QUuid target = c.self ? kSignedIn : kOther;
  std::optional<QString> stored = c.stored ? std::optional(QString::fromUtf8(*c.stored)) : std::nullopt;
  auto form = backend.form(profile(target, QStringLiteral("Nome"), stored), c.administrator);
  form->setNome(QStringLiteral("Nome Novo"));
  saveAndWait(*form);

  // A name change writes both tables, and the role rule is checked on each write.
  for (const char *table : {"profiles", "responsavel_pelo_atendimento"}) {
    SCOPED_TRACE(table);
    const HttpRequest *patch = findRequest(*backend.transport, QByteArray("PATCH /rest/v1/") + table);
    ASSERT_NE(patch, nullptr);
    const Json body = bodyOf(*patch);
    EXPECT_EQ(body["nome"], "Nome Novo");
    if (c.sent) {
      // value() gives an empty string when the key is absent, so a missing role fails the
      // comparison instead of reading a key that is not there.
      EXPECT_EQ(body.value("role", ""), *c.sent) << body.dump();
    } else {
      EXPECT_FALSE(body.contains("role")) << body.dump();
    }
  }
}

// The consultant cases cover a plain role, an odd role, a padded administrator and no role, and
// none of them sends a role; the last case shows that " Administrador" is folded and sent back as
// "administrador".
INSTANTIATE_TEST_SUITE_P(
    Users, RoleWrites,
    ::testing::Values(RoleWriteCase{"ConsultantSelf", true, false, "veterinario", std::nullopt},
                      RoleWriteCase{"ConsultantSelfOddRole", true, false, " gerente", std::nullopt},
                      RoleWriteCase{"ConsultantOther", false, false, "Administrador ", std::nullopt},
                      RoleWriteCase{"ConsultantOtherNoRole", false, false, std::nullopt, std::nullopt},
                      // An administrator stored with blanks and a capital stays one.
                      RoleWriteCase{"AdministratorSelfNotDemoted", true, true, " Administrador", "administrador"}),
    [](const auto &info) { return std::string(info.param.name); });

// With no profile field changed, an administrator setting another user's password sends exactly
// one request, the edge-function call, and no profile writes.
TEST(UserSave, AnAdministratorChangesAnotherUsersPasswordInTheFunctionCall) {
  Scripted backend;
  answerLikeTheBackEnd(backend, "administrador", "veterinario");
  auto form = backend.form(profile(kOther, QStringLiteral("Bruno"), QStringLiteral("veterinario")), true);
  form->setSenha(QStringLiteral("nova-senha-1"));
  form->setConfirmarSenha(QStringLiteral("nova-senha-1"));
  saveAndWait(*form);
  QList<QByteArray> paths;
  for (const HttpRequest &request : backend.transport->requests())
    paths << pathOf(request);
  EXPECT_EQ(paths, QList<QByteArray>{"POST /functions/v1/admin-update-user-password"});
  EXPECT_EQ(bodyOf(backend.transport->requests().first())["password"], "nova-senha-1");
}

// Signed-in user editing herself as a consultant, with only a new password typed.
TEST(UserSave, SelfSavesTheProfileThenThePassword) {
  Scripted backend;
  answerLikeTheBackEnd(backend, "veterinario", std::nullopt);
  auto form = backend.form(profile(kSignedIn, QStringLiteral("Ana"), QStringLiteral("veterinario")), false);
  form->setSenha(QStringLiteral("minha-nova"));
  form->setConfirmarSenha(QStringLiteral("minha-nova"));
  saveAndWait(*form);
  const QList<HttpRequest> &requests = backend.transport->requests();
  ASSERT_FALSE(requests.isEmpty());
  // The password update is the last request, so it follows the profile write, and its body holds
  // the password alone.
  EXPECT_EQ(pathOf(requests.last()), "PUT /auth/v1/user");
  EXPECT_EQ(bodyOf(requests.last()), (Json{{"password", "minha-nova"}}));
  EXPECT_NE(findRequest(*backend.transport, "PATCH /rest/v1/profiles"), nullptr);
}

// ---- How a save ends ---------------------------------------------------------------

TEST(UserSave, WhileSavingNothingElseStartsAndSuccessClosesOnce) {
  Scripted backend;
  // Requests are kept unanswered until release(), and held() counts them, which leaves the save
  // running for as long as the test needs.
  backend.transport->hold();
  auto form = backend.form(profile(kOther, QStringLiteral("Bruno"), QStringLiteral("veterinario")), true);
  QSignalSpy saved(form.get(), &UsuarioSistemaFormViewModel::saved);
  QSignalSpy closed(form.get(), &UsuarioSistemaFormViewModel::closeRequested);
  form->saveUser();
  ASSERT_TRUE(waitUntil([&] { return backend.transport->held() == 1; }));
  EXPECT_TRUE(form->isSaving());
  // "Salvar" is disabled while a save is running.
  EXPECT_FALSE(form->canSave());
  // A second press while saving starts nothing, so after the short wait only the first request has
  // been sent.
  form->saveUser(); // a second press while saving
  QTest::qWait(20);
  EXPECT_EQ(backend.transport->requests().size(), 1);

  // Answering the held request lets the save finish, so the success checks below can run.
  backend.transport->release(200, R"({"success":true})");
  ASSERT_TRUE(waitUntil([&] { return !form->isSaving(); }));
  EXPECT_EQ(form->message(), QStringLiteral("Usuário salvo com sucesso."));
  EXPECT_EQ(saved.size(), 1);
  // A successful save emits saved and closeRequested exactly once each.
  EXPECT_EQ(closed.size(), 1);
}

TEST(UserSave, AFailureKeepsEveryFieldAsTyped) {
  Scripted backend;
  // One 403 reply is queued, and the form's error must carry its "error" text after the usual
  // prefix.
  backend.transport->reply(403,
                           R"({"error":"Apenas Administradores podem alterar dados e senha de outros usuários."})");
  auto form = backend.form(profile(kOther, QStringLiteral("Bruno"), QStringLiteral("veterinario")), true);
  form->setNome(QStringLiteral(" Bruno Lima "));
  form->setCidade(QStringLiteral("Uberaba"));
  form->setSenha(QStringLiteral("nova-senha"));
  form->setConfirmarSenha(QStringLiteral("nova-senha"));
  form->setRole(UsuarioSistemaRole::administrador);
  QSignalSpy saved(form.get(), &UsuarioSistemaFormViewModel::saved);
  QSignalSpy closed(form.get(), &UsuarioSistemaFormViewModel::closeRequested);
  form->saveUser();
  ASSERT_TRUE(waitUntil([&] { return !form->isSaving(); }));
  EXPECT_EQ(form->errorMessage(), QStringLiteral("Erro ao salvar usuário: Apenas Administradores podem alterar dados "
                                                 "e senha de outros usuários."));
  EXPECT_EQ(form->message(), std::nullopt);
  EXPECT_EQ(saved.size(), 0);
  EXPECT_EQ(closed.size(), 0);
  // After the failure every field keeps what was typed, the untrimmed name and the chosen role
  // included, and canSave stays true so the save can be retried.
  EXPECT_EQ(form->nome(), QStringLiteral(" Bruno Lima "));
  EXPECT_EQ(form->cidade(), QStringLiteral("Uberaba"));
  EXPECT_EQ(form->senha(), QStringLiteral("nova-senha"));
  EXPECT_EQ(form->confirmarSenha(), QStringLiteral("nova-senha"));
  EXPECT_EQ(form->role(), UsuarioSistemaRole::administrador);
  EXPECT_TRUE(form->canSave());
}

// The sheet can be left while the save runs: it steps aside with a notice,
// closes once the save is stored (the list then reloads), or comes back with
// the failure and every field as typed.
struct LeaveCase {
  const char *name;
  int status;
  const char *body;
  // Whether the reply means the save was stored, so the sheet finishes instead of coming back.
  bool stored;
};
// Test failures print the case by its name rather than as raw bytes.
void PrintTo(const LeaveCase &c, std::ostream *os) { *os << c.name; }

class LeavingTheUserForm : public ::testing::TestWithParam<LeaveCase> {};

TEST_P(LeavingTheUserForm, WhileItSaves) {
  const LeaveCase &c = GetParam();
  Scripted backend;
  backend.transport->hold();
  // The window is the parent of the window-modal sheet and the place where the notice is looked
  // for.
  QWidget window;
  window.resize(900, 700);
  auto *form = new UsuarioSistemaFormView(
      backend.form(profile(kOther, QStringLiteral("Bruno"), QStringLiteral("veterinario")), true).release(), &window);
  form->setWindowModality(Qt::WindowModal);
  window.show();
  form->open();
  QSignalSpy finished(form, &QDialog::finished);
  // The city is changed through the view's own model, so the refused case can check that the value
  // survives the failure.
  form->model().setCidade(QStringLiteral("Uberaba"));
  QTest::mouseClick(form->saveButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return backend.transport->held() == 1; }));

  EXPECT_TRUE(form->cancelButton()->isEnabled());
  // Escape hides the sheet while the save is held, but the dialog does not finish; the window
  // shows a TransientNotice with the view's notice text instead.
  QTest::keyClick(form, Qt::Key_Escape);
  EXPECT_FALSE(form->isVisible());
  EXPECT_TRUE(form->isLeftWhileSaving());
  EXPECT_EQ(finished.count(), 0);
  auto *notice = window.findChild<TransientNotice *>();
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->text(), UsuarioSistemaFormView::saveGoesOnText());

  backend.transport->release(c.status, c.body);
  // When the save is stored the hidden sheet finishes once, with Accepted.
  if (c.stored) {
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    EXPECT_EQ(finished.at(0).at(0).toInt(), QDialog::Accepted);
    return;
  }
  // When the save is refused the sheet comes back unfinished, showing the prefixed error and the
  // city as it was typed.
  ASSERT_TRUE(waitUntil([&] { return form->isVisible(); }));
  EXPECT_EQ(finished.count(), 0);
  EXPECT_TRUE(form->model().errorMessage()->startsWith(QStringLiteral("Erro ao salvar usuário: ")));
  EXPECT_EQ(form->model().cidade(), QStringLiteral("Uberaba"));
}

INSTANTIATE_TEST_SUITE_P(Cases, LeavingTheUserForm,
                         ::testing::Values(LeaveCase{"Stored", 200, R"({"success":true})", true},
                                           LeaveCase{"Refused", 403, R"({"error":"Recusado."})", false}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- The list's load, selection and routes ------------------------------------------

class UsersList : public ::testing::Test {
protected:
  // The backend must be declared before the model, because the model's initialiser uses its
  // repository and store.
  Scripted backend;
  UsuariosSistemaViewModel model{backend.repository(), backend.store};
  // Replies by request: the profile list and the signed-in user's profile.
  HttpResponse listReply{200, {}, {}};
  // Both replies are members, and the handler reads them through this at each request, so a test
  // can change them between loads.
  HttpResponse adminReply{200, {}, {}};

  void SetUp() override {
    Json list =
        Json::array({profileRow(kSignedIn, "Ana", "administrador"), profileRow(kOther, "Bruno", "veterinario")});
    listReply.body = rows(list);
    // The administrator check gets Ana's row alone; any URL with a "user_id=eq." filter is treated
    // as that check and every other request gets the list.
    adminReply.body = rows(Json::array({list[0]}));
    backend.transport->setHandler(
        [this](const HttpRequest &request) { return request.url.contains("user_id=eq.") ? adminReply : listReply; });
  }

  void loadAndWait() {
    model.load();
    ASSERT_TRUE(waitUntil([&] { return !model.isLoading(); }));
  }
};

TEST_F(UsersList, LoadsProfilesAndWhetherTheSignedInUserIsAnAdministrator) {
  loadAndWait();
  EXPECT_EQ(model.usuarios().size(), 2);
  // The flag is true because Ana's stored role is "administrador".
  EXPECT_TRUE(model.canUpdateAnyUserPassword());
  EXPECT_EQ(model.errorMessage(), std::nullopt);
}

// The failing list load shows "Erro ao carregar usuários: " followed by the body's "message", and
// the rows and the administrator answer from the previous load stay.
TEST_F(UsersList, AFailedListKeepsTheRowsAndSaysWhy) {
  loadAndWait();
  listReply = HttpResponse{500, {}, R"({"message":"banco indisponível"})"};
  loadAndWait();
  EXPECT_EQ(model.errorMessage(), QStringLiteral("Erro ao carregar usuários: banco indisponível"));
  EXPECT_EQ(model.usuarios().size(), 2);
  EXPECT_TRUE(model.canUpdateAnyUserPassword());
}

// Here the list succeeds with one row but the administrator check fails: the new rows are kept,
// the previous true answer stays, and the error is shown.
TEST_F(UsersList, AFailedAdministratorTestKeepsTheNewRowsAndThePreviousAnswer) {
  loadAndWait();
  listReply.body = rows(Json::array({profileRow(kOther, "Bruno", "veterinario")}));
  adminReply = HttpResponse{500, {}, R"({"message":"tempo esgotado"})"};
  loadAndWait();
  EXPECT_EQ(model.errorMessage(), QStringLiteral("Erro ao carregar usuários: tempo esgotado"));
  EXPECT_EQ(model.usuarios().size(), 1);
  EXPECT_TRUE(model.canUpdateAnyUserPassword());

  // The next good load clears the message.
  adminReply = HttpResponse{200, {}, rows(Json::array({profileRow(kSignedIn, "Ana", " veterinario")}))};
  loadAndWait();
  EXPECT_EQ(model.errorMessage(), std::nullopt);
  EXPECT_FALSE(model.canUpdateAnyUserPassword());
}

TEST_F(UsersList, WithoutASessionNobodyIsAnAdministratorAndNothingIsAsked) {
  // The handler is removed so the queued 204 answers the sign-out; then the log is cleared and
  // only the list reply is served.
  backend.transport->setHandler({});
  backend.transport->reply(204, {});
  await(backend.store.signOut());
  backend.transport->clear();
  backend.transport->setHandler([this](const HttpRequest &) { return listReply; });
  loadAndWait();
  // Without a session a load sends only the list request, with no administrator check, and the
  // flag is false.
  EXPECT_EQ(backend.transport->requests().size(), 1);
  EXPECT_FALSE(model.canUpdateAnyUserPassword());
  EXPECT_EQ(model.usuarios().size(), 2);
}

// With nothing selected, openEditSelected opens no route; a selection then survives a search that
// hides its row, and opening it edits Bruno.
TEST_F(UsersList, EditarOpensTheSelectedUserEvenWhenTheSearchHidesIt) {
  loadAndWait();
  model.openEditSelected();
  EXPECT_FALSE(model.formRoute().has_value()) << "nothing selected, nothing opens";

  model.select(kOther);
  model.setSearchText(QStringLiteral("ana"));
  ASSERT_EQ(model.filtered().size(), 1);
  ASSERT_TRUE(model.selectedUser().has_value());
  EXPECT_EQ(model.selectedUser()->nome, QStringLiteral("Bruno"));
  model.openEditSelected();
  ASSERT_TRUE(model.formRoute().has_value());
  EXPECT_EQ(model.formRoute()->editing->userId, kOther);
  // The route id is kept so it can be told apart from the route opened after the reload.
  const QUuid first = model.formRoute()->id;

  // Closing the sheet reloads; opening again is a fresh form.
  const qsizetype sent = backend.transport->requests().size();
  // Closing the sheet with its route id clears the route and starts a reload, which shows up as
  // new requests.
  model.sheetClosed(first);
  EXPECT_FALSE(model.formRoute().has_value());
  ASSERT_TRUE(waitUntil([&] { return !model.isLoading(); }));
  EXPECT_GT(backend.transport->requests().size(), sent);
  // openEdit selects the user it opens and creates a route with a new id; openNew creates a route
  // without a profile to edit.
  model.openEdit(model.usuarios().first());
  EXPECT_EQ(model.selectedUserId(), kSignedIn);
  ASSERT_TRUE(model.formRoute().has_value());
  EXPECT_NE(model.formRoute()->id, first);
  model.openNew();
  EXPECT_FALSE(model.formRoute()->editing.has_value());
}

} // namespace
