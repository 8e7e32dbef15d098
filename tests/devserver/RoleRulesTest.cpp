// Who may set roles, and what an account without a profile may see.
#include "HttpSupport.h"

#include <gtest/gtest.h>

using namespace varnel::test;

namespace {

// The exact message every role refusal in this file must carry.
const char *kRoleRefusal = "Apenas Administradores podem definir ou alterar o perfil (role) de um usuário.";

// SetUp resets the shared backend before each test and adds one client row. A new administrator's
// read of cliente therefore finds exactly one row.
class RoleRules : public ::testing::Test {
protected:
  LocalBackend &backend = LocalBackend::shared();
  void SetUp() override {
    backend.reset();
    backend.sql("insert into public.cliente (nome_razao) values ('Fazenda Boa Vista')");
  }

  // Signs an account up with the given bearer (the anon key when empty) and
  // returns its session.
  Json signUp(const std::string &email, const std::string &role, const std::string &bearer = "") {
    Api api(backend);
    if (!bearer.empty())
      api.useToken(bearer);
    Reply r = api.post("/auth/v1/signup",
                       {{"email", email}, {"password", "senha-forte-1"}, {"data", {{"nome", "Nova"}, {"role", role}}}});
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json();
  }

  // A profile row for the account id, asking for the given role; the e-mail is fixed.
  static Json profile(const std::string &id, const std::string &role) {
    return {{"user_id", id}, {"nome", "Nova"}, {"email", "nova@varnel.local"}, {"role", role}};
  }
  // A row for the same account, keyed by id where profiles use user_id.
  static Json responsible(const std::string &id, const std::string &role) {
    return {{"id", id}, {"nome", "Nova"}, {"role", role}};
  }
};

} // namespace

TEST_F(RoleRules, AnAccountThatSignedItselfUpWritesNoProfileAndSeesNothing) {
  // The account asks for the administrator role but signs up with the anon key only.
  Json session = signUp("sozinha@varnel.local", "administrador");
  std::string id = session["user"]["id"];
  Api self(backend);
  self.useToken(session["access_token"]);

  for (const char *role : {"administrador", "veterinario"}) {
    SCOPED_TRACE(role);
    Reply r = self.post("/rest/v1/profiles", profile(id, role));
    EXPECT_EQ(r.status, 403) << r.body;
    EXPECT_EQ(r.json().value("message", ""), kRoleRefusal);
  }
  // Even an empty role is refused, and so is any other write, here to objetivo. Reads of the three
  // tables answer 200 but with no rows.
  EXPECT_EQ(self.post("/rest/v1/profiles", profile(id, "")).status, 403);
  EXPECT_EQ(self.post("/rest/v1/objetivo", Json{{"descricao", "x"}}).status, 403);
  for (const char *table : {"cliente", "profiles", "responsavel_pelo_atendimento"}) {
    Reply r = self.get(std::string("/rest/v1/") + table);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.json(), Json::array()) << table;
  }
  // The admin function is called to change the administrator's own account, and must be refused
  // with 403. No profile row may exist for the account afterwards.
  Reply fn =
      self.post("/functions/v1/admin-update-user-password",
                {{"userId", backend.sqlValue("select id from auth.users where email = $1", {backend.adminEmail()})},
                 {"nome", "Admin"},
                 {"email", backend.adminEmail()},
                 {"role", "administrador"},
                 {"password", "tomada-123"}});
  EXPECT_EQ(fn.status, 403);
  EXPECT_EQ(backend.sqlValue("select count(*) from public.profiles where user_id = $1", {id}), "0");
}

TEST_F(RoleRules, AConsultantCannotChangeAnyRole) {
  Api consultant(backend);
  Json session = consultant.signInAs(backend.consultantEmail(), backend.consultantPassword());
  std::string id = session["user"]["id"];
  // A second account, whose profile the consultant tries to change.
  std::string other = backend.createUser("outra@varnel.local", "senha-outra-1", "Outra");

  struct Case {
    const char *name;
    std::string path;
    Json body;
  };
  // Setting administrator on its own profile or its own responsible row is refused. So is setting
  // administrator on another user's profile, or removing that user's role with null.
  const Case refused[] = {
      {"own profile", "/rest/v1/profiles?user_id=eq." + id, {{"role", "administrador"}}},
      {"own responsible row", "/rest/v1/responsavel_pelo_atendimento?id=eq." + id, {{"role", "administrador"}}},
      {"another user's profile", "/rest/v1/profiles?user_id=eq." + other, {{"role", "administrador"}}},
      {"another user's role removed", "/rest/v1/profiles?user_id=eq." + other, {{"role", nullptr}}},
  };
  for (const auto &c : refused) {
    SCOPED_TRACE(c.name);
    Reply r = consultant.patch(c.path, c.body);
    EXPECT_EQ(r.status, 403) << r.body;
    EXPECT_EQ(r.json().value("message", ""), kRoleRefusal);
  }
  // Both stored roles are still veterinario after the refusals.
  EXPECT_EQ(
      backend.sqlValue("select string_agg(role, ',' order by role) from public.profiles where user_id in ($1, $2)",
                       {id, other}),
      "veterinario,veterinario");

  // Keeping the stored role (as the user form sends it) is no change.
  EXPECT_EQ(
      consultant.patch("/rest/v1/profiles?user_id=eq." + id, {{"nome", "Carla C."}, {"role", "veterinario"}}).status,
      204);
  EXPECT_EQ(
      consultant.post("/rest/v1/profiles", profile("7b0c6f5e-4a43-4f0e-9d4c-000000000001", "administrador")).status,
      403);
}

TEST_F(RoleRules, AnAdministratorCreatesAnAdministrator) {
  Api admin(backend);
  Json adminSession = admin.signInAs(backend.adminEmail(), backend.adminPassword());
  // The sign-up is made with an administrator's token, and that lets the new account take the role
  // it asked for.
  Json session = signUp("nova.admin@varnel.local", "administrador", adminSession["access_token"]);
  std::string id = session["user"]["id"];
  Api created(backend);
  created.useToken(session["access_token"]);

  // Its own first rows, with the role the administrator chose.
  EXPECT_EQ(created.post("/rest/v1/profiles", profile(id, "administrador")).status, 201);
  EXPECT_EQ(created.get("/rest/v1/responsavel_pelo_atendimento").status, 200);
  EXPECT_EQ(created.post("/rest/v1/responsavel_pelo_atendimento", responsible(id, "administrador")).status, 201);
  // The new administrator sees the one client row that SetUp inserted, and may call the admin
  // function for the consultant.
  EXPECT_EQ(created.get("/rest/v1/cliente").json().size(), 1u);
  std::string consultantId =
      backend.sqlValue("select id from auth.users where email = $1", {backend.consultantEmail()});
  Reply fn = created.post(
      "/functions/v1/admin-update-user-password",
      {{"userId", consultantId}, {"nome", "Carla"}, {"email", backend.consultantEmail()}, {"role", "veterinario"}});
  EXPECT_EQ(fn.status, 200) << fn.body;
}

TEST_F(RoleRules, AnAccountAnAdministratorCreatedTakesOnlyTheRoleChosenForIt) {
  Api admin(backend);
  Json adminSession = admin.signInAs(backend.adminEmail(), backend.adminPassword());
  Json session = signUp("novo.consultor@varnel.local", "veterinario", adminSession["access_token"]);
  std::string id = session["user"]["id"];
  Api created(backend);
  created.useToken(session["access_token"]);
  // Changing its own metadata afterwards does not change the chosen role.
  EXPECT_EQ(created.send("PUT", "/auth/v1/user", Json{{"data", {{"role", "administrador"}}}}.dump()).status, 200);

  // Only the role chosen at sign-up (veterinario) may be written. A later patch to administrator
  // is refused too.
  Reply r = created.post("/rest/v1/profiles", profile(id, "administrador"));
  EXPECT_EQ(r.status, 403) << r.body;
  EXPECT_EQ(created.post("/rest/v1/profiles", profile(id, "veterinario")).status, 201);
  EXPECT_EQ(created.patch("/rest/v1/profiles?user_id=eq." + id, {{"role", "administrador"}}).status, 403);
}

TEST_F(RoleRules, ASignUpWithAConsultantsTokenIsNotCreatedByAnAdministrator) {
  Api consultant(backend);
  Json cs = consultant.signInAs(backend.consultantEmail(), backend.consultantPassword());
  Json session = signUp("amiga@varnel.local", "veterinario", cs["access_token"]);
  Api created(backend);
  created.useToken(session["access_token"]);
  // A consultant's token gives no right to write a profile, even with the plain veterinario role.
  EXPECT_EQ(created.post("/rest/v1/profiles", profile(session["user"]["id"], "veterinario")).status, 403);
}

// The rule as a hosted project applies it, whose sign-up does not know who
// asked: an administrator's invitation, matched by e-mail, lets the new
// account write its own first rows with the invited role and no other.
TEST_F(RoleRules, AnInvitationLetsTheNewAccountWriteItsFirstRowsWithTheInvitedRole) {
  Api admin(backend);
  Json adminSession = admin.signInAs(backend.adminEmail(), backend.adminPassword());
  const std::string adminId = adminSession["user"]["id"];
  Api consultant(backend);
  consultant.signInAs(backend.consultantEmail(), backend.consultantPassword());

  // Only administrators invite, and only in their own name.
  EXPECT_EQ(consultant
                .post("/rest/v1/pending_account",
                      {{"email", "convidada@varnel.local"}, {"role", "administrador"}, {"invited_by", adminId}})
                .status,
            403);
  std::string consultantId =
      backend.sqlValue("select id from auth.users where email = $1", {backend.consultantEmail()});
  EXPECT_EQ(admin
                .post("/rest/v1/pending_account",
                      {{"email", "convidada@varnel.local"}, {"role", "veterinario"}, {"invited_by", consultantId}})
                .status,
            403);
  ASSERT_EQ(admin
                .post("/rest/v1/pending_account",
                      {{"email", "convidada@varnel.local"}, {"role", "administrador"}, {"invited_by", adminId}})
                .status,
            201);
  EXPECT_EQ(consultant.get("/rest/v1/pending_account").json(), Json::array());

  // Signed up with the API key alone, as a hosted project's sign-up sees it.
  Json session = signUp("convidada@varnel.local", "administrador");
  const std::string id = session["user"]["id"];
  Api created(backend);
  created.useToken(session["access_token"]);
  EXPECT_EQ(created.post("/rest/v1/profiles", profile(id, "veterinario")).status, 403);
  EXPECT_EQ(created.post("/rest/v1/profiles", profile(id, "administrador")).status, 201);
  EXPECT_EQ(created.post("/rest/v1/responsavel_pelo_atendimento", responsible(id, "administrador")).status, 201);

  // An account that existed before the invitation does not claim it.
  Json early = signUp("antes@varnel.local", "veterinario");
  ASSERT_EQ(admin
                .post("/rest/v1/pending_account",
                      {{"email", "antes@varnel.local"}, {"role", "veterinario"}, {"invited_by", adminId}})
                .status,
            201);
  Api before(backend);
  before.useToken(early["access_token"]);
  EXPECT_EQ(before.post("/rest/v1/profiles", profile(early["user"]["id"], "veterinario")).status, 403);
}

// With e-mail confirmation, as a hosted project has it by default, sign-up
// returns no session: the administrator's own session writes the new
// account's rows.
TEST(RoleRulesWithConfirmation, TheAdministratorWritesTheNewAccountsRows) {
  // A separate backend with e-mail confirmation on. Here sign-up replies with the user itself,
  // with its id at the top level, and no session.
  LocalBackendOptions options;
  options.emailConfirmation = true;
  LocalBackend confirming(options);
  Api admin(confirming);
  Json adminSession = admin.signInAs(confirming.adminEmail(), confirming.adminPassword());
  Reply r = admin.post("/auth/v1/signup", {{"email", "nova@varnel.local"},
                                           {"password", "senha-forte-1"},
                                           {"data", {{"nome", "Nova"}, {"role", "administrador"}}}});
  ASSERT_EQ(r.status, 200) << r.body;
  ASSERT_FALSE(r.json().contains("access_token"));
  const std::string id = r.json()["id"];
  // Without a session for the new account, the administrator's own token writes its profile and
  // responsible row.
  EXPECT_EQ(admin.post("/rest/v1/profiles", {{"user_id", id}, {"nome", "Nova"}, {"role", "administrador"}}).status,
            201);
  EXPECT_EQ(
      admin.post("/rest/v1/responsavel_pelo_atendimento", {{"id", id}, {"nome", "Nova"}, {"role", "administrador"}})
          .status,
      201);
}
