#pragma once
// Brings the visit list's screen model to a loaded list through its own
// load(), with a back-end stand-in that answers what a load asks: the visits
// in one page with their count, the customers asked for by id, and
// everybody responsible. Shared by the tests and the benchmark.

#include "backend/HttpTransport.h"
#include "model/AtendimentoExterno.h"
#include "model/Cliente.h"
#include "model/ResponsavelPeloAtendimento.h"

#include <functional>
#include <memory>

namespace varnel {
class AtendimentoExternoListViewModel;
}

namespace varnel::test {

using ReplyHandler = std::function<HttpResponse(const HttpRequest &)>;

// Answers a load with these rows, in this order; any other request gets an
// empty list.
ReplyHandler visitListReplies(const QList<AtendimentoExterno> &itens, const QList<Cliente> &clientes,
                              const QList<ResponsavelPeloAtendimento> &responsaveis);

// A transport that answers every request with a handler at once.
class ReplyingTransport : public HttpTransport {
public:
  explicit ReplyingTransport(ReplyHandler handler) : m_handler(std::move(handler)) {}
  void setHandler(ReplyHandler handler) { m_handler = std::move(handler); }
  QCoro::Task<HttpResponse> send(HttpRequest request) override;

private:
  ReplyHandler m_handler;
};

// Runs model.load() and processes events until it has ended; false when it
// did not end in time or ended with an error.
bool loadAndWait(AtendimentoExternoListViewModel &model);

} // namespace varnel::test
