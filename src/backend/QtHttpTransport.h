#pragma once
// HttpTransport over Qt Network, on the thread that created it.

#include "backend/HttpTransport.h"

#include <QNetworkReply>

#include <memory>

class QNetworkAccessManager;

namespace varnel {

class QtHttpTransport : public HttpTransport {
public:
  QtHttpTransport();
  ~QtHttpTransport() override;
  QCoro::Task<HttpResponse> send(HttpRequest request) override;

  // What a user reads when a request got no HTTP reply: Qt's own texts are
  // English, so each kind of failure has a Portuguese text of ours.
  static QString failureText(QNetworkReply::NetworkError error);

private:
  std::unique_ptr<QNetworkAccessManager> m_manager;
};

} // namespace varnel
