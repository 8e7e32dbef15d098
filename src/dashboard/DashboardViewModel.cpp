#include "dashboard/DashboardViewModel.h"

#include "base/Cancellation.h"
#include "dashboard/DashboardFigures.h"

#include <QSet>

#include <algorithm>
#include <exception>
#include <memory>
#include <vector>

namespace varnel {

namespace {

// What the concurrent requests of one load share: one cancellation for all of
// them and the failure that came first (the ones it causes are not reported).
struct Join {
  CancellationSource cancellation;
  std::exception_ptr firstFailure;

  void fail(std::exception_ptr failure) {
    if (!firstFailure)
      firstFailure = std::move(failure);
    cancellation.cancel();
  }
};

// The join is cancelled with the load's own token.
CancellationRegistration linkToLoad(const CancellationToken &load, const std::shared_ptr<Join> &join) {
  return load.onCancel([source = join->cancellation]() mutable { source.cancel(); });
}

// Passes the request's outcome on; a failure is recorded and cancels the
// other requests of the join at once, without waiting for anybody to await.
// A failure that `expected` accepts is passed on without touching the join.
template <typename T> QCoro::Task<T> cancelOthersOnFailure(QCoro::Task<T> request, std::shared_ptr<Join> join,
                                                           bool (*expected)(const std::exception_ptr &) = nullptr) {
  std::exception_ptr failure;
  try {
    T value = co_await std::move(request);
    co_return value;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!expected || !expected(failure))
    join->fail(failure);
  std::rethrow_exception(failure);
}

// Awaits a request of a join to its end: its value, or nothing when it
// failed (the join holds the failure that counts).
template <typename T> QCoro::Task<std::optional<T>> outcomeOf(QCoro::Task<T> request) {
  std::optional<T> outcome;
  try {
    T value = co_await std::move(request);
    outcome = std::move(value);
  } catch (...) {
  }
  co_return outcome;
}

// The responsibles still to count and what each count gave, by position.
struct CountQueue {
  QList<QUuid> ids;
  QList<qint64> counts;
  qsizetype next = 0;
};

// One of the lanes the counts run in: takes the next responsible until none
// is left. A failure is recorded in the join, which stops every lane.
QCoro::Task<void> countLane(AtendimentoExternoRepository repo, std::shared_ptr<CountQueue> queue,
                            std::shared_ptr<Join> join) {
  try {
    while (queue->next < queue->ids.size() && !join->cancellation.isCancelled()) {
      const qsizetype at = queue->next++;
      QCoro::Task<qint64> request = repo.countUnarchived(queue->ids[at], join->cancellation.token());
      const qint64 count = co_await request;
      queue->counts[at] = count;
    }
  } catch (...) {
    join->fail(std::current_exception());
  }
}

// The counts once the responsibles are known: one exact count per
// responsible, at most kCountsInFlight at a time, beside the total already
// requested; then the visits that no count holds. Failures go to the join,
// and the first one is thrown once every request has ended.
QCoro::Task<QList<DashboardAtendimentoResponsavelStat>>
countEach(AtendimentoExternoRepository atendimentoRepo, QList<ResponsavelPeloAtendimento> responsaveis,
          QCoro::Task<qint64> totalRequest, std::shared_ptr<Join> join, CancellationToken cancellation);

// The count function first, unless this screen knows the project lacks it.
QCoro::Task<DashboardViewModel::CountedStats> loadWith(bool countFunctionMissing,
                                                       AtendimentoExternoRepository atendimentoRepo,
                                                       ResponsavelPeloAtendimentoRepository responsavelRepo,
                                                       CancellationToken cancellation) {
  if (!countFunctionMissing) {
    QCoro::Task<DashboardViewModel::CountedStats> request = DashboardViewModel::loadStatsFromCountFunction(
        std::move(atendimentoRepo), std::move(responsavelRepo), std::move(cancellation));
    DashboardViewModel::CountedStats result = co_await request;
    co_return result;
  }
  QCoro::Task<QList<DashboardAtendimentoResponsavelStat>> request =
      DashboardViewModel::loadStats(std::move(atendimentoRepo), std::move(responsavelRepo), std::move(cancellation));
  DashboardViewModel::CountedStats result;
  result.stats = co_await request;
  result.countFunctionMissing = true;
  co_return result;
}

} // namespace

DashboardViewModel::DashboardViewModel(BackendClient &client, QObject *parent)
    : QObject(parent), m_atendimentoRepo(client), m_responsavelRepo(client) {}

// The load's outcome is dropped before its requests are cancelled: a
// cancelled request may end at once, and its failure must not reach a view
// that is being destroyed.
DashboardViewModel::~DashboardViewModel() {
  m_tasks.cancel(QStringLiteral("load"));
  m_loadCancellation.cancel();
}

qint64 DashboardViewModel::total() const { return dashboard::totalOf(m_stats); }
qint64 DashboardViewModel::maximum() const { return dashboard::maximumOf(m_stats); }

QCoro::Task<QList<DashboardAtendimentoResponsavelStat>>
DashboardViewModel::loadStats(AtendimentoExternoRepository atendimentoRepo,
                              ResponsavelPeloAtendimentoRepository responsavelRepo, CancellationToken cancellation) {
  auto join = std::make_shared<Join>();
  const CancellationRegistration link = linkToLoad(cancellation, join);
  // Tasks start running when made: both requests are on their way before the
  // first await.
  const CancellationToken token = join->cancellation.token();
  QCoro::Task<qint64> totalRequest = cancelOthersOnFailure(atendimentoRepo.countUnarchived(std::nullopt, token), join);
  QCoro::Task<QList<ResponsavelPeloAtendimento>> responsaveisRequest =
      cancelOthersOnFailure(responsavelRepo.list(token), join);

  QCoro::Task<std::optional<QList<ResponsavelPeloAtendimento>>> responsaveisOutcome =
      outcomeOf(std::move(responsaveisRequest));
  QList<ResponsavelPeloAtendimento> responsaveis =
      (co_await responsaveisOutcome).value_or(QList<ResponsavelPeloAtendimento>{});
  QCoro::Task<QList<DashboardAtendimentoResponsavelStat>> counting = countEach(
      std::move(atendimentoRepo), std::move(responsaveis), std::move(totalRequest), join, std::move(cancellation));
  QList<DashboardAtendimentoResponsavelStat> stats = co_await counting;
  co_return stats;
}

namespace {

QCoro::Task<QList<DashboardAtendimentoResponsavelStat>>
countEach(AtendimentoExternoRepository atendimentoRepo, QList<ResponsavelPeloAtendimento> responsaveis,
          QCoro::Task<qint64> totalRequest, std::shared_ptr<Join> join, CancellationToken cancellation) {
  // Each responsible once, in the order listed.
  auto queue = std::make_shared<CountQueue>();
  QSet<QUuid> seen;
  for (const auto &responsavel : std::as_const(responsaveis)) {
    if (!seen.contains(responsavel.id)) {
      seen.insert(responsavel.id);
      queue->ids.push_back(responsavel.id);
    }
  }
  queue->counts.resize(queue->ids.size());
  const bool byCounts = !join->firstFailure && queue->ids.size() <= DashboardViewModel::kMaxCountedResponsaveis;

  std::vector<QCoro::Task<void>> lanes;
  if (byCounts) {
    const qsizetype laneCount = std::min<qsizetype>(DashboardViewModel::kCountsInFlight, queue->ids.size());
    for (qsizetype i = 0; i < laneCount; ++i)
      lanes.push_back(countLane(atendimentoRepo, queue, join));
  }
  QCoro::Task<std::optional<qint64>> totalOutcome = outcomeOf(std::move(totalRequest));
  const qint64 total = (co_await totalOutcome).value_or(0);
  // Every lane is awaited to its end, so nothing is left running when this
  // returns.
  for (auto &lane : lanes)
    co_await lane;
  if (join->firstFailure)
    std::rethrow_exception(join->firstFailure);

  if (!byCounts) {
    QCoro::Task<QList<AtendimentoResponsavel>> request = atendimentoRepo.listResponsaveis(cancellation);
    const QList<AtendimentoResponsavel> visits = co_await request;
    co_return buildStats(visits, responsaveis);
  }

  QHash<QUuid, qint64> counts;
  QList<QUuid> withVisits;
  qint64 counted = 0;
  for (qsizetype i = 0; i < queue->ids.size(); ++i) {
    if (queue->counts[i] > 0) {
      counts.insert(queue->ids[i], queue->counts[i]);
      withVisits.push_back(queue->ids[i]);
      counted += queue->counts[i];
    }
  }
  // Visits that no count holds belong to identifiers that match no listed
  // responsible (or were added while counting): read those rows alone to
  // learn whose they are, each identifier being a row of its own.
  if (total > counted) {
    if (withVisits.size() <= DashboardViewModel::kMaxExcludedResponsaveis) {
      QCoro::Task<QList<AtendimentoResponsavel>> request =
          atendimentoRepo.listResponsaveisExcept(withVisits, cancellation);
      const QList<AtendimentoResponsavel> rest = co_await request;
      for (const auto &visit : rest)
        ++counts[visit.responsavelId];
    } else {
      QCoro::Task<QList<AtendimentoResponsavel>> request = atendimentoRepo.listResponsaveis(cancellation);
      const QList<AtendimentoResponsavel> visits = co_await request;
      co_return buildStats(visits, responsaveis);
    }
  }
  co_return buildStats(counts, responsaveis);
}

} // namespace

QCoro::Task<DashboardViewModel::CountedStats>
DashboardViewModel::loadStatsFromCountFunction(AtendimentoExternoRepository atendimentoRepo,
                                               ResponsavelPeloAtendimentoRepository responsavelRepo,
                                               CancellationToken cancellation) {
  auto join = std::make_shared<Join>();
  const CancellationRegistration link = linkToLoad(cancellation, join);
  const CancellationToken token = join->cancellation.token();
  // A project without the function still needs the responsibles, so that
  // failure leaves their request running.
  QCoro::Task<QList<AtendimentosPorResponsavel>> countsRequest = cancelOthersOnFailure(
      atendimentoRepo.countUnarchivedByResponsavel(token), join, &AtendimentoExternoRepository::isMissingFunction);
  QCoro::Task<QList<ResponsavelPeloAtendimento>> responsaveisRequest =
      cancelOthersOnFailure(responsavelRepo.list(token), join);

  QCoro::Task<std::optional<QList<AtendimentosPorResponsavel>>> countedOutcome = outcomeOf(std::move(countsRequest));
  std::optional<QList<AtendimentosPorResponsavel>> counted = co_await countedOutcome;
  QCoro::Task<std::optional<QList<ResponsavelPeloAtendimento>>> responsaveisOutcome =
      outcomeOf(std::move(responsaveisRequest));
  QList<ResponsavelPeloAtendimento> responsaveis =
      (co_await responsaveisOutcome).value_or(QList<ResponsavelPeloAtendimento>{});
  if (join->firstFailure)
    std::rethrow_exception(join->firstFailure);

  CountedStats result;
  if (counted) {
    QHash<QUuid, qint64> counts;
    counts.reserve(counted->size());
    for (const auto &row : std::as_const(*counted))
      counts.insert(row.responsavelId, row.quantidade);
    result.stats = buildStats(counts, responsaveis);
    co_return result;
  }
  // Only a missing function gets here: any other failure was the join's.
  result.countFunctionMissing = true;
  QCoro::Task<qint64> totalRequest = cancelOthersOnFailure(atendimentoRepo.countUnarchived(std::nullopt, token), join);
  QCoro::Task<QList<DashboardAtendimentoResponsavelStat>> counting = countEach(
      std::move(atendimentoRepo), std::move(responsaveis), std::move(totalRequest), join, std::move(cancellation));
  QList<DashboardAtendimentoResponsavelStat> stats = co_await counting;
  result.stats = std::move(stats);
  co_return result;
}

QCoro::Task<QList<DashboardAtendimentoResponsavelStat>>
DashboardViewModel::loadStatsFromColumns(AtendimentoExternoRepository atendimentoRepo,
                                         ResponsavelPeloAtendimentoRepository responsavelRepo,
                                         CancellationToken cancellation) {
  return loadStats(
      [atendimentoRepo](CancellationToken token) { return atendimentoRepo.listResponsaveis(std::move(token)); },
      std::move(responsavelRepo), std::move(cancellation));
}

QCoro::Task<QList<DashboardAtendimentoResponsavelStat>>
DashboardViewModel::loadStats(VisitReader readVisits, ResponsavelPeloAtendimentoRepository responsavelRepo,
                              CancellationToken cancellation) {
  auto join = std::make_shared<Join>();
  const CancellationRegistration link = linkToLoad(cancellation, join);
  // Tasks start running when made: both requests are on their way before the
  // first await.
  QCoro::Task<QList<AtendimentoResponsavel>> visitsRequest =
      cancelOthersOnFailure(readVisits(join->cancellation.token()), join);
  QCoro::Task<QList<ResponsavelPeloAtendimento>> responsaveisRequest =
      cancelOthersOnFailure(responsavelRepo.list(join->cancellation.token()), join);

  // Each is awaited to its end, so nothing is left running when this returns.
  QCoro::Task<std::optional<QList<AtendimentoResponsavel>>> visitsOutcome = outcomeOf(std::move(visitsRequest));
  QList<AtendimentoResponsavel> visits = (co_await visitsOutcome).value_or(QList<AtendimentoResponsavel>{});
  QCoro::Task<std::optional<QList<ResponsavelPeloAtendimento>>> responsaveisOutcome =
      outcomeOf(std::move(responsaveisRequest));
  QList<ResponsavelPeloAtendimento> responsaveis =
      (co_await responsaveisOutcome).value_or(QList<ResponsavelPeloAtendimento>{});
  if (join->firstFailure)
    std::rethrow_exception(join->firstFailure);
  co_return buildStats(visits, responsaveis);
}

void DashboardViewModel::stop() {
  m_tasks.cancel(QStringLiteral("load"));
  m_loadCancellation.cancel();
  if (m_isLoading) {
    m_isLoading = false;
    emit changed();
  }
}

void DashboardViewModel::load() {
  m_errorMessage.reset();
  m_isLoading = true;
  emit changed();
  m_loadCancellation.cancel();
  m_loadCancellation = CancellationSource();
  m_tasks.runLatest(
      QStringLiteral("load"),
      loadWith(m_countFunctionMissing, m_atendimentoRepo, m_responsavelRepo, m_loadCancellation.token()),
      [this](CountedStats counted) {
        m_stats = std::move(counted.stats);
        m_countFunctionMissing = m_countFunctionMissing || counted.countFunctionMissing;
        m_isLoading = false;
        emit changed();
      },
      [this](const QString &description) {
        m_errorMessage = failurePrefix() + description;
        m_isLoading = false;
        emit changed();
      });
}

} // namespace varnel
