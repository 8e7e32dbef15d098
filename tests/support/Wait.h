#pragma once
// Waiting in tests: waitUntil runs the event loop until a condition holds
// (or a generous limit passes, so a slow machine does not fail a test that
// is only slow); await runs a task to completion and hands back its value,
// rethrowing what it threw (QCoro::waitFor loses exceptions and then hangs).

#include <QCoroTask>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTest>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

namespace varnel::test {

inline bool waitUntil(const std::function<bool()> &condition,
                      std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  QDeadlineTimer deadline(limit);
  while (!condition()) {
    if (deadline.hasExpired())
      return false;
    QTest::qWait(5);
  }
  return true;
}

template <class T> T await(QCoro::Task<T> &&task) {
  QEventLoop loop;
  bool done = false;
  std::exception_ptr error;
  std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> result{};
  auto runner = [&](QCoro::Task<T> t) -> QCoro::Task<> {
    try {
      if constexpr (std::is_void_v<T>)
        co_await t;
      else
        result.emplace(co_await t);
    } catch (...) {
      error = std::current_exception();
    }
    done = true;
    loop.quit();
  };
  auto running = runner(std::move(task));
  if (!done)
    loop.exec();
  if (error)
    std::rethrow_exception(error);
  if constexpr (!std::is_void_v<T>)
    return std::move(*result);
}

} // namespace varnel::test
