/*
 * Stands in for the HTTP transport with a FIFO script of replies, transport errors and holds,
 * consuming one entry per send() call. Every request is recorded. A Hold entry parks the coroutine
 * in a Waiting record until release() or releaseWithTransportError() answers it by index, or until
 * its cancellation fires, which records the URL as aborted. With the script empty, the handler
 * answers if one is set, otherwise 200 with "[]". Every successful response goes through
 * withCount.
 */
#include "support/ScriptedTransport.h"

#include "base/Errors.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <stdexcept>

namespace varnel::test {

// One held request: its coroutine waits here until it is answered or aborted.
struct ScriptedTransport::Waiting {
  QByteArray url;
  std::optional<std::variant<HttpResponse, QString>> outcome;
  bool abandoned = false;
  std::coroutine_handle<> waiter;

  struct Awaiter {
    std::shared_ptr<Waiting> waiting;
    // If the request was already answered or abandoned before the co_await, no suspension happens.
    bool await_ready() const noexcept { return waiting->outcome || waiting->abandoned; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { waiting->waiter = handle; }
    void await_resume() const noexcept {}
  };

  void wake() {
    // exchange clears the handle, so a second wake does nothing.
    if (auto handle = std::exchange(waiter, nullptr))
      handle.resume();
  }
};

void ScriptedTransport::hold() { m_script.push_back(Hold{}); }

void ScriptedTransport::release(int status, const QByteArray &body, int index) {
  answerHeld(index, HttpResponse{status, {}, body});
}

void ScriptedTransport::releaseWithTransportError(const QString &transportError, int index) {
  answerHeld(index, transportError);
}

void ScriptedTransport::answerHeld(int index, std::variant<HttpResponse, QString> outcome) {
  // index counts the requests currently held, oldest first. Each release shifts later ones down,
  // so releasing index 0 twice answers the two oldest.
  if (index < 0 || index >= held())
    throw std::logic_error("ScriptedTransport: no such held request");
  const std::shared_ptr<Waiting> waiting = m_waiting[index];
  m_waiting.erase(m_waiting.begin() + index);
  waiting->outcome = std::move(outcome);
  waiting->wake();
}

int ScriptedTransport::held() const { return static_cast<int>(m_waiting.size()); }

void ScriptedTransport::reply(int status, const QByteArray &body, HttpHeaders headers) {
  m_script.push_back(HttpResponse{status, std::move(headers), body});
}

void ScriptedTransport::failWith(const QString &transportError) { m_script.push_back(transportError); }

namespace {
// A table server asked for a count reports it in Content-Range; a scripted
// array reply that sets none gets the one a server would send for it.
HttpResponse withCount(const HttpRequest &request, HttpResponse response) {
  const bool counted = request.headers.value("Prefer").value_or(QByteArray()).contains("count=");
  if (!counted || response.status < 200 || response.status > 299 || response.headers.contains("Content-Range"))
    return response;
  const QJsonDocument doc = QJsonDocument::fromJson(response.body);
  if (!doc.isArray())
    return response;
  const qsizetype rows = doc.array().size();
  response.headers.set("Content-Range", (rows == 0 ? QByteArray("*") : "0-" + QByteArray::number(rows - 1)) + "/" +
                                            QByteArray::number(rows));
  return response;
}
} // namespace

QCoro::Task<HttpResponse> ScriptedTransport::send(HttpRequest request) {
  m_requests.push_back(request);
  // A request already cancelled is recorded but consumes no script entry.
  if (request.cancellation.isCancelled())
    throw TransportError(cancelledRequestDescription());
  if (!m_script.empty()) {
    auto next = std::move(m_script.front());
    m_script.pop_front();
    if (auto *error = std::get_if<QString>(&next))
      throw TransportError(*error);
    if (std::holds_alternative<Hold>(next)) {
      auto waiting = std::make_shared<Waiting>();
      waiting->url = request.url;
      m_waiting.push_back(waiting);
      const CancellationRegistration abortOnCancel = request.cancellation.onCancel([this, waiting] {
        // Removing the cancelled request keeps held() and the release indices to live requests
        // only.
        m_waiting.erase(std::remove(m_waiting.begin(), m_waiting.end(), waiting), m_waiting.end());
        m_aborted.push_back(waiting->url);
        waiting->abandoned = true;
        waiting->wake();
      });
      Waiting::Awaiter gate{waiting};
      co_await gate;
      // A cancelled hold throws the same error as a request cancelled before it was sent.
      if (waiting->abandoned)
        throw TransportError(cancelledRequestDescription());
      if (auto *error = std::get_if<QString>(&*waiting->outcome))
        throw TransportError(*error);
      co_return withCount(request, std::get<HttpResponse>(std::move(*waiting->outcome)));
    }
    co_return withCount(request, std::get<HttpResponse>(std::move(next)));
  }
  if (m_handler)
    co_return withCount(request, m_handler(request));
  co_return withCount(request, HttpResponse{200, {}, "[]"});
}

} // namespace varnel::test
