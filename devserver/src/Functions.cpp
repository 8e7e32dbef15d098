// Server functions under /functions/v1/{name}: each call runs the function's
// handler module (supabase/functions/{name}/handler.js, the same module the
// hosted edge runtime serves) in a Node.js process of its own, through the
// host script. The process is killed at its deadline and always reaped, and
// it dies with the server thread that started it.
#include "Service.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <regex>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace devserver {

namespace {

// 4 << 20 is 4194304 bytes. Once stdout or stderr grows past it, the child is killed and the call
// answers 500.
constexpr std::size_t kMaxReplyBytes = 4u << 20;

void functionError(httplib::Response &res, int status, const std::string &message) {
  sendJson(res, status, {{"error", message}});
}

// started is false when the pipes or the fork failed. exitStatus stays -1 unless the child exited
// normally, for example when it was killed by a signal.
struct ChildOutcome {
  bool started = false;
  bool timedOut = false;
  bool tooLarge = false;
  int exitStatus = -1;
  std::string out;
  std::string err;
};

// Resetting fd to -1 makes a second call harmless, which the cleanup after the loop depends on.
void closeFd(int &fd) {
  if (fd >= 0)
    ::close(fd);
  fd = -1;
}

// Runs argv with envp, feeding input on its standard input and collecting its
// standard output and error until it ends or the deadline passes.
ChildOutcome runChild(const std::vector<std::string> &args, const std::vector<std::string> &env,
                      const std::string &input, std::chrono::seconds limit) {
  ChildOutcome outcome;
  std::vector<char *> argv, envp;
  for (const auto &a : args)
    argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  for (const auto &e : env)
    envp.push_back(const_cast<char *>(e.c_str()));
  envp.push_back(nullptr);

  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
  // The pipes are close-on-exec, so the child keeps only the three descriptors dup2 installs, and
  // processes started by other threads inherit none of them.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    for (int *p : {in, out, err}) {
      closeFd(p[0]);
      closeFd(p[1]);
    }
    return outcome;
  }
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
      _exit(126);
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  // The parent must drop the child's ends, or out and err would never reach end of file while the
  // parent still held their write ends.
  closeFd(in[0]);
  closeFd(out[1]);
  closeFd(err[1]);
  if (pid < 0) {
    closeFd(in[1]);
    closeFd(out[0]);
    closeFd(err[0]);
    return outcome;
  }
  outcome.started = true;
  // A non-blocking stdin lets large input be fed in pieces between reads, so the parent never
  // blocks writing while the child is blocked on a full output pipe.
  fcntl(in[1], F_SETFL, O_NONBLOCK);

  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::size_t written = 0;
  // Empty input closes stdin at once, so the child sees end of file immediately.
  if (input.empty())
    closeFd(in[1]);
  while (out[0] >= 0 || err[0] >= 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      outcome.timedOut = true;
      break;
    }
    pollfd fds[3];
    nfds_t n = 0;
    for (int fd : {out[0], err[0]})
      if (fd >= 0)
        fds[n++] = {fd, POLLIN, 0};
    if (in[1] >= 0)
      fds[n++] = {in[1], POLLOUT, 0};
    // poll waits no longer than the time left, so the deadline is checked again after every wake.
    // On EINTR, ready is negative, the loop below does nothing and the next round starts.
    int ready = poll(fds, n, static_cast<int>(left));
    if (ready < 0 && errno != EINTR)
      break;
    for (nfds_t i = 0; i < n && ready > 0; ++i) {
      if (fds[i].revents == 0)
        continue;
      if (fds[i].fd == in[1]) {
        ssize_t w = ::write(in[1], input.data() + written, input.size() - written);
        if (w > 0)
          written += static_cast<std::size_t>(w);
        if (w < 0 && errno != EAGAIN && errno != EINTR)
          written = input.size(); // the child stopped reading: nothing more to give it
        if (written == input.size())
          closeFd(in[1]);
        continue;
      }
      char buf[8192];
      ssize_t r = ::read(fds[i].fd, buf, sizeof buf);
      // A read of 0 is end of file, and a real error is treated the same way. That stream is
      // closed, drops out of later polls and, once both are closed, ends the loop.
      if (r <= 0) {
        if (r == 0 || (errno != EAGAIN && errno != EINTR))
          closeFd(fds[i].fd == out[0] ? out[0] : err[0]);
        continue;
      }
      std::string &sink = fds[i].fd == out[0] ? outcome.out : outcome.err;
      sink.append(buf, static_cast<std::size_t>(r));
      if (sink.size() > kMaxReplyBytes)
        outcome.tooLarge = true;
    }
    if (outcome.tooLarge)
      break;
  }
  closeFd(in[1]);
  closeFd(out[0]);
  closeFd(err[0]);
  // Only timed-out or oversized runs are killed. Otherwise both outputs reached end of file, and
  // waitpid simply waits for the exit, retrying on EINTR so the child is always reaped.
  if (outcome.timedOut || outcome.tooLarge)
    kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  outcome.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

bool isFile(const std::string &path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Compared in lowercase, these hop-by-hop and length headers are dropped both from the request
// passed to the function and from its reply, since the server sets them itself.
bool skippedHeader(std::string name) {
  for (auto &c : name)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name == "host" || name == "content-length" || name == "connection" || name == "transfer-encoding" ||
         name == "keep-alive" || name == "expect" || name == "upgrade";
}

// The request goes to the child's stdin as one JSON object with method, url, headers and body.
// stdout must hold one JSON object with an integer status, a string body and optional headers. The
// child's exit status is never consulted.
void callFunction(Context &ctx, const std::string &name, const std::string &module, const httplib::Request &req,
                  httplib::Response &res) {
  const Config &cfg = ctx.config;
  nlohmann::json headers = nlohmann::json::array();
  for (const auto &[key, value] : req.headers)
    if (!skippedHeader(key))
      headers.push_back({key, value});
  nlohmann::json call = {{"method", req.method},
                         {"url", cfg.publicUrl + "/functions/v1/" + name},
                         {"headers", headers},
                         {"body", req.body}};
  // The child gets only these variables, plus PATH, HOME, LANG and TZ when they are set, not the
  // server's whole environment.
  std::vector<std::string> env = {"SUPABASE_URL=" + cfg.publicUrl, "SUPABASE_ANON_KEY=" + cfg.anonKey,
                                  "SUPABASE_SERVICE_ROLE_KEY=" + cfg.serviceRoleKey, "NODE_NO_WARNINGS=1"};
  for (const char *keep : {"PATH", "HOME", "LANG", "TZ"})
    if (const char *v = std::getenv(keep))
      env.push_back(std::string(keep) + "=" + v);

  // error_handler_t::replace substitutes invalid UTF-8 in the request instead of throwing while
  // serializing.
  ChildOutcome run = runChild({cfg.node, cfg.functionHost, module}, env,
                              call.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                              std::chrono::seconds(cfg.functionTimeoutSeconds));
  if (!run.started)
    return functionError(res, 500, "Não foi possível iniciar o Node.js para a função " + name + ".");
  if (run.timedOut)
    return functionError(res, 504, "A função " + name + " excedeu o tempo limite.");
  // Parsing without exceptions yields a discarded value on bad output, which then fails the
  // is_object test below.
  nlohmann::json reply = nlohmann::json::parse(run.out, nullptr, false);
  if (run.tooLarge || !reply.is_object() || !reply.contains("status") || !reply["status"].is_number_integer() ||
      !reply.value("body", nlohmann::json()).is_string()) {
    // stderr is printed only for a failed reply and only when request logging is on.
    if (cfg.logRequests && !run.err.empty())
      std::fprintf(stderr, "function %s: %s\n", name.c_str(), run.err.c_str());
    return functionError(res, 500, "A função " + name + " não respondeu.");
  }
  res.status = reply["status"].get<int>();
  std::string contentType = "application/json";
  if (reply.contains("headers") && reply["headers"].is_object()) {
    for (const auto &[key, value] : reply["headers"].items()) {
      if (!value.is_string() || skippedHeader(key))
        continue;
      // The key is matched exactly, so only a lowercase content-type replaces the application/json
      // default.
      if (key == "content-type")
        contentType = value.get<std::string>();
      else
        res.set_header(key, value.get<std::string>());
    }
  }
  res.set_content(reply["body"].get<std::string>(), contentType);
}

} // namespace

void registerFunctions(httplib::Server &svr, Context &ctx) {
  svr.Post(R"(/functions/v1/(.+))", [&ctx](const httplib::Request &req, httplib::Response &res) {
    // A name must start with a lowercase letter or digit and continue with lowercase letters,
    // digits, _ or -. It therefore cannot contain / or . and cannot leave functionsDir.
    static const std::regex validName("^[a-z0-9][a-z0-9_-]*$");
    std::string name = req.matches[1];
    std::string module = ctx.config.functionsDir + "/" + name + "/handler.js";
    // A bad name, an empty functionsDir and a missing handler.js all give the same 404.
    if (!std::regex_match(name, validName) || ctx.config.functionsDir.empty() || !isFile(module)) {
      sendJson(res, 404, {{"code", "NOT_FOUND"}, {"message", "Requested function was not found"}});
      return;
    }
    try {
      callFunction(ctx, name, module, req, res);
    } catch (const std::exception &e) {
      functionError(res, 500, e.what());
    }
  });
}

} // namespace devserver
