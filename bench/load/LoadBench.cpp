// Small table reads on many kept-alive connections at once: starts the local
// back-end, opens CONNECTIONS connections that each send REQUESTS reads of
// one row one after the other, and prints the latency percentiles beside the
// goal (p99 under 500 ms with 200 connections).
//
//   load_bench [--connections N] [--requests N]     (defaults 200 and 20)

#include "../support/BenchServer.h"

#include <QCoreApplication>
#include <QProcess>
#include <QUrl>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// The p99 latency the printed result is judged against.
constexpr double kGoalP99Ms = 500.0;

// Returns the value after the named flag, raised to at least 1, so a non-number, which atoi turns
// into 0, becomes 1; the fallback applies when the flag is absent or last.
int intArgument(int argc, char **argv, const char *name, int fallback) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], name) == 0)
      return std::max(1, std::atoi(argv[i + 1]));
  }
  return fallback;
}

// Nearest rank on a sorted vector: index size × p / 100, clamped to the last element. With 200 ×
// 20 = 4,000 samples, p99 is element 3,960 and p50 is element 2,000.
double percentile(const std::vector<double> &sorted, int p) {
  return sorted[std::min(sorted.size() - 1, sorted.size() * static_cast<size_t>(p) / 100)];
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  const int connections = intArgument(argc, argv, "--connections", 200);
  const int requestsEach = intArgument(argc, argv, "--requests", 20);

  QProcess process;
  const auto server =
      varnel::bench::startServer(process, QStringLiteral(VARNEL_DEVSERVER_BINARY), QStringLiteral("users"));
  if (!server) {
    std::fprintf(stderr, "load_bench: the local back-end did not start\n");
    return 1;
  }
  const int port = QUrl(server->url).port();
  const std::string key = server->anonKey.toStdString();
  const httplib::Headers headers = {{"apikey", key}, {"Authorization", "Bearer " + key}};
  const std::string path = "/rest/v1/objetivo?select=id&limit=1";

  // Each thread writes only its own latency vector, so the vectors need no lock; failures are
  // shared and so counted through an atomic.
  std::vector<std::vector<double>> latencies(static_cast<size_t>(connections));
  std::atomic<int> failures{0};
  std::vector<std::thread> clients;
  const auto started = Clock::now();
  for (int i = 0; i < connections; ++i) {
    // Each thread owns one keep-alive client, so its requests run one after another on one
    // connection.
    clients.emplace_back([&, i] {
      httplib::Client client("127.0.0.1", port);
      client.set_keep_alive(true);
      client.set_read_timeout(30, 0);
      client.set_connection_timeout(30, 0);
      for (int k = 0; k < requestsEach; ++k) {
        const auto t0 = Clock::now();
        auto res = client.Get(path, headers);
        // The latency is recorded for failed requests too, so the percentiles cover every request
        // sent.
        latencies[static_cast<size_t>(i)].push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        if (!res || res->status != 200)
          ++failures;
      }
    });
  }
  for (auto &t : clients)
    t.join();
  // The throughput's time span includes starting and joining the threads.
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  process.closeWriteChannel();
  process.waitForFinished(30000);

  std::vector<double> all;
  for (const auto &l : latencies)
    all.insert(all.end(), l.begin(), l.end());
  std::sort(all.begin(), all.end());
  const double p99 = percentile(all, 99);
  std::printf("%d keep-alive connections x %d requests (%d failed), %.0f requests/s\n", connections, requestsEach,
              failures.load(), static_cast<double>(all.size()) / seconds);
  std::printf("%-8s %10s %10s\n", "", "measured", "goal");
  std::printf("%-8s %7.1f ms %10s\n", "p50", percentile(all, 50), "");
  std::printf("%-8s %7.1f ms %7.0f ms  %s\n", "p99", p99, kGoalP99Ms, p99 < kGoalP99Ms ? "met" : "missed");
  std::printf("%-8s %7.1f ms\n", "max", all.back());
  // Exits with 1 when any request failed or returned a status other than 200, whatever the
  // latencies.
  return failures == 0 ? 0 : 1;
}
