#pragma once
// HttpTransport over Qt Network, on the thread that created it.
//
// Every request has two deadlines: `connect` bounds the time until the
// connection is made and the request is on its way, `idle` the time between
// two arrivals of bytes in either direction. A reply that keeps streaming is
// never cut; one that stalls fails with timedOutText().
//
// A write (POST, PUT, PATCH, DELETE) goes out at most once: when the
// connection drops before the reply, Qt would send it again on its own; here
// it fails with writeInterruptedText() instead, because the server may or may
// not have applied it.

#include "backend/HttpTransport.h"

#include <QNetworkReply>

#include <chrono>
#include <memory>

class QNetworkAccessManager;

namespace varnel {

class QtHttpTransport : public HttpTransport {
public:
  struct Deadlines {
    std::chrono::milliseconds connect{15'000};
    std::chrono::milliseconds idle{30'000};
  };

  // The default deadlines. (Two constructors rather than a default argument:
  // the nested struct's member initializers are not usable inside the class.)
  QtHttpTransport();
  explicit QtHttpTransport(Deadlines deadlines);
  ~QtHttpTransport() override;
  QCoro::Task<HttpResponse> send(HttpRequest request) override;

  const Deadlines &deadlines() const { return m_deadlines; }

  // What a user reads when a request got no HTTP reply: Qt's own texts are
  // English, so each kind of failure has a Portuguese text of ours.
  static QString failureText(QNetworkReply::NetworkError error);
  // A request that passed one of its deadlines.
  static QString timedOutText();
  // A write whose connection ended before its whole reply came: it was not
  // sent again, and it may have been applied.
  static QString writeInterruptedText();
  // A write that was sent and then passed its deadline: it may have been applied.
  static QString writeTimedOutText();
  // A read whose connection failed after the status, in the middle of the body.
  static QString truncatedReplyText();

private:
  Deadlines m_deadlines;
  std::unique_ptr<QNetworkAccessManager> m_manager;
};

} // namespace varnel
