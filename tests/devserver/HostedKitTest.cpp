// The hosted-project kit in supabase/: its migrations over a bare imitation
// of a hosted project's own schemas, its admin function's module under
// Node.js, and scripts/check-hosted, each against the real thing locally.
#include "Cluster.h"
#include "Db.h"
#include "LocalBackend.h"
#include "Migrations.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Declared so that runProcess can copy the test's own environment into the child before adding its
// extra entries.
extern char **environ;

namespace varnel::test {
namespace {

// Copies the whole file through its stream buffer into one string; the SQL scripts below are run
// from this text.
std::string readFile(const std::string &path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct ProcessResult {
  // -1 also covers a child that ended by a signal, since only WIFEXITED statuses yield a real
  // code.
  int exitCode = -1;  // -1: killed at the deadline, or did not start
  std::string output; // standard output and error together
};

// Runs argv in dir with extra environment entries, collecting its output;
// kills it when it outlives the deadline, and always reaps it.
ProcessResult runProcess(const std::string &dir, std::vector<std::string> argv,
                         const std::vector<std::string> &extraEnv, std::chrono::seconds timeout) {
  // envStore and argv own the strings; envp and args only point into them, so neither vector may
  // grow once the pointers are taken.
  std::vector<std::string> envStore;
  for (char **e = environ; *e; ++e)
    envStore.emplace_back(*e);
  envStore.insert(envStore.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char *> envp, args;
  for (auto &s : envStore)
    envp.push_back(s.data());
  envp.push_back(nullptr);
  for (auto &s : argv)
    args.push_back(s.data());
  args.push_back(nullptr);

  ProcessResult result;
  // O_CLOEXEC keeps the pipe's own descriptors out of the executed program, while the dup2 copies
  // onto 1 and 2 do not carry the flag and survive execve.
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0)
    return result;
  pid_t pid = fork();
  // In the child, 126 means the directory could not be entered and 127 that execve failed; _exit
  // skips the forked copy's atexit handlers and buffered test output.
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(out[1], STDERR_FILENO);
    if (chdir(dir.c_str()) != 0)
      _exit(126);
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  // The parent must drop its write end, or read would never see end-of-file while the child still
  // runs; it is closed before the fork-failure check so both paths release it.
  close(out[1]);
  if (pid < 0) {
    close(out[0]);
    return result;
  }
  // Each poll waits only for the milliseconds left, so a timeout or an interrupted poll loops
  // back, recomputes the time left and, once it reaches zero, kills the child.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  bool killed = false;
  while (true) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      kill(pid, SIGKILL);
      killed = true;
      break;
    }
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0)
      continue;
    char buf[4096];
    ssize_t n = read(out[0], buf, sizeof buf);
    // End-of-file (0) or a real read error stops collecting; an interrupted read is simply tried
    // again.
    if (n <= 0 && !(n < 0 && errno == EINTR))
      break;
    if (n > 0)
      result.output.append(buf, static_cast<std::size_t>(n));
  }
  close(out[0]);
  int status = 0;
  // Reaping happens on every path, including after SIGKILL, so no zombie is left behind; waitpid
  // is retried when a signal interrupts it.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (killed)
    ADD_FAILURE() << argv[0] << " did not finish within " << timeout.count() << " s";
  result.exitCode = !killed && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// A fresh cluster holding only the imitation takes every migration twice;
// the second time changes nothing that the first one made.
TEST(Migrations, ApplyTwiceOverABareHostedProject) {
  // A private cluster on a one-connection pool, so nothing from the shared backend affects the
  // migrations.
  devserver::Cluster cluster(VARNEL_PG_BIN);
  cluster.start();
  devserver::Pool pool(cluster.conninfo(), "postgres", 1);
  auto db = pool.acquire();
  db->execScript(readFile(std::string(VARNEL_DEVSERVER_SQL_DIR) + "/hosted-imitation.sql"));

  const auto files = devserver::migrationFiles(std::string(VARNEL_SUPABASE_DIR) + "/migrations");
  ASSERT_FALSE(files.empty());
  // Five ordered columns: policies as table:policy, public indexes, non-internal public triggers,
  // the count of a private atendimento_imagem bucket, and the type of localizacao; the ordered
  // string_agg makes two rounds comparable as text.
  const char *inventory =
      "select (select string_agg(tablename || ':' || policyname, ',' order by tablename, policyname) "
      "        from pg_policies where schemaname in ('public', 'storage')), "
      "       (select string_agg(indexname, ',' order by indexname) from pg_indexes where schemaname = 'public'), "
      "       (select string_agg(tgname, ',' order by tgname) from pg_trigger t join pg_class c on c.oid = t.tgrelid "
      "        join pg_namespace n on n.oid = c.relnamespace where n.nspname = 'public' and not t.tgisinternal), "
      "       (select count(*) from storage.buckets where id = 'atendimento_imagem' and not public)::text, "
      "       (select format_type(atttypid, atttypmod) from pg_attribute "
      "        where attrelid = 'public.atendimento_externo'::regclass and attname = 'localizacao')";
  std::vector<std::string> first;
  // Round one records the inventory and round two must reproduce it exactly, so a migration that
  // adds a duplicate policy, index or trigger on rerun fails here.
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    for (const auto &file : files) {
      SCOPED_TRACE(file);
      ASSERT_NO_THROW(db->execScript(readFile(file)));
    }
    auto r = db->exec(inventory);
    std::vector<std::string> now;
    for (int i = 0; i < 5; ++i)
      now.push_back(r.text(0, i));
    if (round == 1)
      first = now;
    else
      EXPECT_EQ(now, first);
  }
  // "1" means the image bucket exists and is not public.
  EXPECT_EQ(first[3], "1");
  EXPECT_EQ(first[4], "geography(Point,4326)");
  for (const char *index : {"atendimento_externo_list_idx", "cliente_list_idx", "classificacao_list_idx",
                            "objetivo_list_idx", "responsavel_pelo_atendimento_list_idx", "profiles_list_idx"})
    EXPECT_NE(first[1].find(index), std::string::npos) << index;
  EXPECT_NE(first[0].find("objects:signed_in_read_visit_images"), std::string::npos) << first[0];
  EXPECT_NE(first[0].find("pending_account:administrators_manage"), std::string::npos) << first[0];
  // Nothing of ours in the hosted service's own auth schema beyond the imitation.
  EXPECT_EQ(db->exec("select count(*) from pg_tables where schemaname = 'auth' and tablename not in "
                     "('users', 'sessions', 'refresh_tokens')")
                .text(0, 0),
            "0");
  cluster.stop();
}

// The settings the Node scripts read, taken from the running local backend.
std::vector<std::string> backendEnv(const LocalBackend &b) {
  return {"VARNEL_URL=" + b.url(),
          "VARNEL_ANON_KEY=" + b.anonKey(),
          "VARNEL_SERVICE_ROLE_KEY=" + b.serviceRoleKey(),
          "ADMIN_EMAIL=" + b.adminEmail(),
          "ADMIN_PASSWORD=" + b.adminPassword(),
          "CONSULTANT_EMAIL=" + b.consultantEmail(),
          "CONSULTANT_PASSWORD=" + b.consultantPassword()};
}

TEST(AdminFunctionModule, PassesItsTestsUnderNodeAgainstTheLocalBackEnd) {
  LocalBackend &backend = LocalBackend::shared();
  backend.reset();
  // A fresh user whose id, email and password reach the Node test through the TARGET_ variables.
  const std::string id = backend.createUser("davi@varnel.local", "senha-antiga-1", "Davi");
  auto env = backendEnv(backend);
  env.insert(env.end(), {"TARGET_ID=" + id, "TARGET_EMAIL=davi@varnel.local", "TARGET_PASSWORD=senha-antiga-1"});
  ProcessResult r = runProcess(VARNEL_TESTS_DIR "/function",
                               {VARNEL_NODE, "--test", "--test-reporter=tap", "admin-update-user-password.test.mjs"},
                               env, std::chrono::seconds(120));
  EXPECT_EQ(r.exitCode, 0) << r.output;
  // A TAP summary of "# pass 0" means no test executed, which exit code 0 alone would not reveal.
  EXPECT_EQ(r.output.find("# pass 0\n"), std::string::npos) << "no test ran:\n" << r.output;
}

TEST(CheckHosted, ReportsEverythingPresentOnTheLocalBackEnd) {
  LocalBackend &backend = LocalBackend::shared();
  backend.reset();
  struct Case {
    const char *who;
    std::string email, password;
  };
  // Both roles must see every object, each signing in with credentials passed through the
  // environment.
  const Case cases[] = {{"administrator", backend.adminEmail(), backend.adminPassword()},
                        {"consultant", backend.consultantEmail(), backend.consultantPassword()}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.who);
    ProcessResult r =
        runProcess(VARNEL_SOURCE_DIR, {VARNEL_NODE, "scripts/check-hosted", backend.url(), backend.anonKey()},
                   {"VARNEL_CHECK_EMAIL=" + c.email, "VARNEL_CHECK_PASSWORD=" + c.password}, std::chrono::seconds(60));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output.find("MISSING"), std::string::npos) << r.output;
    // The padding after OK must match the script's output exactly, because these are plain
    // substring searches.
    for (const char *line : {"OK      table atendimento_externo", "OK      table profiles",
                             "OK      database function contar_atendimentos_por_responsavel",
                             "OK      bucket atendimento_imagem", "OK      function admin-update-user-password"})
      EXPECT_NE(r.output.find(line), std::string::npos) << line << "\n" << r.output;
  }
}

TEST(CheckHosted, ReportsWhatIsMissing) {
  LocalBackend &backend = LocalBackend::shared();
  backend.reset();
  // Here the credentials are positional arguments; "errada" as the password makes sign-in fail,
  // giving exit code 1 and a MISSING sign-in line.
  ProcessResult wrong = runProcess(
      VARNEL_SOURCE_DIR,
      {VARNEL_NODE, "scripts/check-hosted", backend.url(), backend.anonKey(), backend.adminEmail(), "errada"}, {},
      std::chrono::seconds(60));
  EXPECT_EQ(wrong.exitCode, 1) << wrong.output;
  EXPECT_NE(wrong.output.find("MISSING sign-in as " + backend.adminEmail()), std::string::npos) << wrong.output;

  // An account without a profile signs in but sees no rows.
  backend.sql("select auth.create_user('sem.perfil@varnel.local', 'senha-sem-1')");
  ProcessResult bare = runProcess(
      VARNEL_SOURCE_DIR,
      {VARNEL_NODE, "scripts/check-hosted", backend.url(), backend.anonKey(), "sem.perfil@varnel.local", "senha-sem-1"},
      {}, std::chrono::seconds(60));
  EXPECT_EQ(bare.exitCode, 1) << bare.output;
  EXPECT_NE(bare.output.find("MISSING profile of the signed-in user"), std::string::npos) << bare.output;
}

} // namespace
} // namespace varnel::test
