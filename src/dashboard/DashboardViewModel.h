#pragma once
// Screen model of the dashboard: the visits per responsible person, counted
// by the server's count function in one request; on a project without that
// function, counted by the server one responsible at a time, or, for a large
// team, from the visits' responsible column.

#include "base/Cancellation.h"
#include "base/Tasks.h"
#include "dashboard/DashboardAtendimentoResponsavelStat.h"
#include "repositories/AtendimentoExternoRepository.h"
#include "repositories/ResponsavelPeloAtendimentoRepository.h"

#include <QObject>

#include <functional>
#include <optional>

namespace varnel {

class DashboardViewModel : public QObject {
  Q_OBJECT
public:
  explicit DashboardViewModel(BackendClient &client, QObject *parent = nullptr);
  // Leaving the screen abandons the requests of a load under way.
  ~DashboardViewModel() override;

  static QString failurePrefix() { return QStringLiteral("Erro ao carregar dashboard: "); }

  // The rows of the last successful load, in display order.
  const QList<DashboardAtendimentoResponsavelStat> &stats() const { return m_stats; }
  bool isLoading() const { return m_isLoading; }
  const std::optional<QString> &errorMessage() const { return m_errorMessage; }
  // Visits counted (0 before any load) and the largest row (1 without rows).
  qint64 total() const;
  qint64 maximum() const;

  // Counts the visits per responsible (see loadStatsFromCountFunction; once
  // the project turned out to lack the function, loadStats). A failure keeps
  // the former stats and sets errorMessage. A new load abandons the requests
  // of the one before.
  void load();
  // False once a load found that the project has no count function: this
  // screen then counts without asking for it again.
  bool usesCountFunction() const { return !m_countFunctionMissing; }
  // Abandons the load under way, if any: its requests are cancelled and its
  // outcome dropped. The figures shown stay; the next load starts afresh.
  void stop();

  // Teams up to this size are counted on the server; a larger one has the
  // visits' responsible column read and counted here.
  static constexpr qsizetype kMaxCountedResponsaveis = 200;
  // Count requests in flight at once.
  static constexpr int kCountsInFlight = 6;
  // The visits no responsible's count holds are read by naming the ones to
  // leave out; past this many names the address grows too long, and every
  // visit's responsible column is read instead.
  static constexpr qsizetype kMaxExcludedResponsaveis = 100;

  // The responsibles and the total of unarchived visits are requested at
  // once; then one exact count per responsible, at most kCountsInFlight at a
  // time. Visits the counts leave out (whose responsible is not listed) are
  // read to learn whose they are. The first failure cancels every other
  // request, waits for them to end, and is what this throws; cancelling the
  // token abandons the load.
  static QCoro::Task<QList<DashboardAtendimentoResponsavelStat>>
  loadStats(AtendimentoExternoRepository atendimentoRepo, ResponsavelPeloAtendimentoRepository responsavelRepo,
            CancellationToken cancellation = {});

  // What a load through the count function gave, and whether the project
  // turned out to lack that function (the figures then come from loadStats's
  // way of counting).
  struct CountedStats {
    QList<DashboardAtendimentoResponsavelStat> stats;
    bool countFunctionMissing = false;
  };
  // The per-responsible counts from the server's count function and the
  // responsibles, requested at once: two requests, whatever the number of
  // visits. When the project lacks the function, the visits are counted as
  // loadStats counts them, with the responsibles already read. Any other
  // failure cancels the other request, waits for it to end and is thrown.
  static QCoro::Task<CountedStats> loadStatsFromCountFunction(AtendimentoExternoRepository atendimentoRepo,
                                                              ResponsavelPeloAtendimentoRepository responsavelRepo,
                                                              CancellationToken cancellation = {});

  // The same figures from the responsibles and the visits' responsible
  // column, both fetched concurrently.
  static QCoro::Task<QList<DashboardAtendimentoResponsavelStat>>
  loadStatsFromColumns(AtendimentoExternoRepository atendimentoRepo,
                       ResponsavelPeloAtendimentoRepository responsavelRepo, CancellationToken cancellation = {});

  // That join with the visits read by readVisits, which must stop at the
  // cancellation it is given.
  using VisitReader = std::function<QCoro::Task<QList<AtendimentoResponsavel>>(CancellationToken)>;
  static QCoro::Task<QList<DashboardAtendimentoResponsavelStat>>
  loadStats(VisitReader readVisits, ResponsavelPeloAtendimentoRepository responsavelRepo,
            CancellationToken cancellation = {});

signals:
  void changed();

private:
  AtendimentoExternoRepository m_atendimentoRepo;
  ResponsavelPeloAtendimentoRepository m_responsavelRepo;
  QList<DashboardAtendimentoResponsavelStat> m_stats;
  bool m_isLoading = false;
  std::optional<QString> m_errorMessage;
  bool m_countFunctionMissing = false;
  CancellationSource m_loadCancellation;
  Tasks m_tasks{this};
};

} // namespace varnel
