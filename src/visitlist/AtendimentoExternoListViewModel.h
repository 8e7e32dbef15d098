#pragma once
// Screen model of "Atendimentos": the unarchived visits with their customers
// and responsibles, searched by trade name, bounded by whole visit days,
// sorted by any column; it opens the visit form, archives a visit after
// confirmation, produces a visit's PDF report and exports the rows shown.

#include "base/Cancellation.h"
#include "base/Tasks.h"
#include "model/AtendimentoExterno.h"
#include "model/Cliente.h"
#include "model/ResponsavelPeloAtendimento.h"
#include "reports/AtendimentoExternoPDFPayload.h"
#include "repositories/AtendimentoExternoRepository.h"
#include "repositories/ClassificacaoRepository.h"
#include "repositories/ClienteRepository.h"
#include "repositories/ObjetivoRepository.h"
#include "repositories/ProfileRepository.h"
#include "repositories/ResponsavelPeloAtendimentoRepository.h"
#include "ui/FormRoute.h"
#include "visitlist/VisitListIndex.h"
#include "visitlist/VisitListTexts.h"

#include <QObject>
#include <QSet>
#include <QTimeZone>

#include <algorithm>
#include <compare>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace varnel {

// A page the load under way has read, waiting for the customers of its rows.
struct VisitLoadPage {
  // The reply until it is decoded into rows.
  QByteArray body;
  bool decoded = false;
  QList<AtendimentoExterno> rows;
  // Its customer reads not answered yet.
  int customerReads = 0;
  bool settled() const { return decoded && customerReads == 0; }
};

// A page of the load: its stretch, then its place in the stretch. Ordered as
// the rows are listed.
struct VisitPageNumber {
  int stretch = 0;
  qint64 page = 0;
  auto operator<=>(const VisitPageNumber &) const = default;
};

// A stretch of the list read as a chain of pages of its own. A long list is
// cut into a few stretches read at the same time; their rows join the list
// in order, the first stretch's first.
struct VisitLoadStretch {
  // Where its next page starts: none for the first stretch's first page.
  std::optional<VisitPageCursor> next;
  // Its last visit; none for the last stretch, which runs to the end.
  std::optional<VisitPageCursor> upTo;
  qint64 pagesRead = 0;
  bool pageInFlight = false;
  bool complete = false;
};

// One read of customers that no page asked for before, and the pages that
// wait for it: the page that asked, and any page decoded later that holds
// one of its customers while it is still unanswered. It starts in the
// order of the earliest of them.
struct VisitCustomerRead {
  QList<VisitPageNumber> pages;
  QList<QUuid> ids;
  bool started = false;
  VisitPageNumber earliest() const { return *std::min_element(pages.cbegin(), pages.cend()); }
};

// What the load under way has read so far. Its rows shown so far lead the
// screen's list; the rows whose customers came since wait in `pending`, and
// the pages whose customers are still being read (or whose turn has not
// come) wait in `waiting`.
struct VisitLoadProgress {
  // Tells this load's replies from those of an earlier one.
  quint64 generation = 0;
  // How many rows at the top of the list shown are this load's.
  qsizetype published = 0;
  // Page by page, so the rows joining at once (a whole stretch, at the end
  // of the one before it) are never copied into one more long list.
  std::vector<QList<AtendimentoExterno>> pending;
  qsizetype pendingRows = 0;
  std::vector<VisitLoadStretch> stretches = std::vector<VisitLoadStretch>(1);
  // Pages read and not shown yet, and the page whose rows come next.
  std::map<VisitPageNumber, VisitLoadPage> waiting;
  VisitPageNumber joining;
  // The cut into stretches: asked for after the first page, then known.
  bool cutAsked = false;
  bool cutKnown = false;
  // Customer reads not answered yet, by serial, and which of them carries
  // each customer id; how many are under way.
  std::map<int, VisitCustomerRead> customerReads;
  QHash<QUuid, int> customerReadOf;
  int customerReadSerial = 0;
  int customerReadsInFlight = 0;
  bool responsaveisAsked = false;
  bool responsaveisDone = false;
  qsizetype waitingRows = 0;
  QSet<QUuid> freshIds;
  // The customers this load fetched, and every customer id it asked for.
  QHash<QUuid, Cliente> clientes;
  QSet<QUuid> askedClientes;
  // The list shown when the load started, in the server's order.
  QList<AtendimentoExterno> former;
  std::optional<qsizetype> total;

  bool firstPageRead() const { return stretches.front().pagesRead > 0; }
  bool pagesDone() const;
  // The pages of the stretch whose rows are joining the list that hold its
  // next page back: read and not shown yet. A later stretch waits whole for
  // the stretches before it in any case, so it is not held back.
  int pagesAhead(int stretch) const;
  // The customer read that should start next, or none.
  std::optional<int> nextCustomerRead() const;
  // The page whose rows join the list next, once every page before it has:
  // `joining`, moved past the stretches that are complete and joined.
  VisitPageNumber nextToJoin();
  qsizetype received() const { return published + pendingRows + waitingRows; }
};

class AtendimentoExternoListViewModel : public QObject {
  Q_OBJECT
public:
  using Route = FormRoute<AtendimentoExterno>;
  // Opens a written report with the desktop's default viewer; false when no
  // application took it.
  using FileOpener = std::function<bool(const QString &path)>;

  static QString pdfFailurePrefix() { return QStringLiteral("Erro ao gerar PDF: "); }
  static QString exportFailurePrefix() { return QStringLiteral("Erro ao exportar CSV: "); }
  // The report was written but nothing opened it: where to find it.
  static QString viewerFailureText(const QString &path) {
    return QStringLiteral("Não foi possível abrir o PDF. O arquivo foi salvo em %1.").arg(path);
  }
  static QString imagesBucket() { return QStringLiteral("atendimento_imagem"); }

  AtendimentoExternoListViewModel(BackendClient &client, FileOpener opener, QObject *parent = nullptr);
  ~AtendimentoExternoListViewModel() override;
  AtendimentoExternoListViewModel(const AtendimentoExternoListViewModel &) = delete;
  AtendimentoExternoListViewModel &operator=(const AtendimentoExternoListViewModel &) = delete;

  const QList<AtendimentoExterno> &itens() const { return m_itens; }
  const QHash<QUuid, Cliente> &clientesById() const { return m_clientesById; }
  const QHash<QUuid, ResponsavelPeloAtendimento> &responsaveisById() const { return m_responsaveisById; }
  bool isLoading() const { return m_isLoading; }
  // Rows of the load under way read so far, and the server's count of the
  // whole list once its first page has come (both none when not loading).
  std::optional<qsizetype> loadedCount() const;
  std::optional<qsizetype> expectedCount() const;
  // The line beside the busy indicator while a load runs: "Carregando…", then
  // "Carregando… 12.000 atendimentos" as pages arrive.
  std::optional<QString> loadingText() const;
  static QString loadingTextFor(std::optional<qsizetype> rows);
  // How many visits the list shows, beside the title: "100.000 atendimentos",
  // or "12 de 100.000 atendimentos" while a search or a date bound hides some.
  QString countText() const;
  static QString countTextFor(qsizetype shown, qsizetype all);
  const std::optional<QUuid> &generatingPDFId() const { return m_generatingPDFId; }
  const std::optional<QString> &errorMessage() const { return m_errorMessage; }
  // A success note ("✅ ..."), e.g. after an export.
  const std::optional<QString> &noticeMessage() const { return m_noticeMessage; }
  const std::optional<QUuid> &selectedId() const { return m_selectedId; }
  const QString &searchFantasia() const { return m_searchFantasia; }
  const std::optional<QDateTime> &filtroDe() const { return m_filtroDe; }
  const std::optional<QDateTime> &filtroAte() const { return m_filtroAte; }
  VisitSortKey sortKey() const { return m_sortKey; }
  bool sortAscending() const { return m_sortAscending; }
  const std::optional<Route> &formRoute() const { return m_formRoute; }
  bool showDeleteConfirm() const { return m_showDeleteConfirm; }
  const std::optional<AtendimentoExterno> &toDelete() const { return m_toDelete; }

  // The positions in itens() of the visits shown, in order: the search, the
  // day bounds, then the stable sort. Kept until one of them changes.
  const QList<int> &shownPositions() const;
  // The visits shown.
  QList<AtendimentoExterno> itensFiltrados() const;
  // The row showing the visit, or -1.
  int shownRowOf(const QUuid &id) const;

  const Cliente *clienteOf(const AtendimentoExterno &item) const;
  const ResponsavelPeloAtendimento *responsavelOf(const AtendimentoExterno &item) const;
  // The seven cell texts of a row, in column order, and one of them.
  QStringList cellTexts(const AtendimentoExterno &item) const;
  QString cellText(const AtendimentoExterno &item, VisitSortKey column) const;
  static QStringList columnTitles();
  // What names a visit to the user: its customer's trade name (or "—") and
  // its visit date, as the archive confirmation shows it.
  QString visitCaption(const AtendimentoExterno &item) const;
  static QString archiveWarning() { return QStringLiteral("Essa ação arquiva o atendimento."); }
  // The loaded visit with that id, if any.
  std::optional<AtendimentoExterno> recordWithId(const QUuid &id) const;
  // "Limpar" is enabled by any search text (blanks too) or date bound.
  bool canClear() const;
  // The rows shown as a CSV document (column titles, then the cell texts).
  QByteArray csv() const;

  // Reads the list one page after the other, asking for the next page as
  // soon as a page has come, while that page's customers are read beside it
  // (a few reads at a time). The first page is shown with its customers and
  // everybody responsible as soon as they are in; later pages join the rows
  // shown, in the server's order and each with its customers, as the list
  // grows (each time it has doubled) and when it is complete. On a reload
  // the rows of the former list that the new pages have not reached yet stay
  // below the new ones, so nothing blinks away. A failure stops every read
  // of the load; a new load, or the screen going, cancels them too.
  void load();

  // Pages a stretch reads ahead of the pages whose customers are still being
  // read, and customer reads under way at once.
  static constexpr int kPagesAhead = 3;
  static constexpr int kCustomerReadsInFlight = 4;
  // A list of many pages is read as this many stretches at once.
  static constexpr int kStretches = 3;

  void setSearchFantasia(const QString &text);
  // Turning a bound on starts it at today; turning it off forgets the date.
  void setFiltroDeEnabled(bool on);
  void setFiltroAteEnabled(bool on);
  void setFiltroDe(const QDate &date);
  void setFiltroAte(const QDate &date);
  void clear();
  void toggleSort(VisitSortKey key);

  void select(const std::optional<QUuid> &id);

  void openForm(const std::optional<AtendimentoExterno> &editing);
  void openNew() { openForm(std::nullopt); }
  void openEdit(const AtendimentoExterno &item) { openForm(item); }
  void sheetClosed(const QUuid &route);

  void askDelete(const AtendimentoExterno &item);
  void cancelDelete();
  void confirmDelete();

  void generatePDF(const AtendimentoExterno &item);
  // Writes csv() to path in one piece; the note or the failure says how it went.
  void exportCsv(const QString &path);

  // The time zone of the day bounds (the system's; tests pin another).
  void setTimeZone(const QTimeZone &zone);

signals:
  void changed();
  // Around every change of the rows shown (their number or order, or the
  // list they come from): while the first is handled the former rows can
  // still be read; when the second comes the new ones are in place.
  void shownAboutToChange();
  void shownChanged();

private:
  // Runs change, which may alter what shownPositions() gives, between
  // shownAboutToChange() and shownChanged().
  template <typename Change> void changeShown(Change &&change);
  // Starts what the load may start now (customer reads, the responsibles,
  // the next page), moves the pages whose customers are in to the rows
  // shown, and ends the load once everything has come. Re-entered from a
  // reply that is answered at once, it only asks the running call to look
  // again.
  void advanceLoad();
  void advanceLoadOnce();
  void pageArrived(quint64 generation, int stretch, repo::RawPage page);
  // After the first page: cuts a long list into stretches.
  void cutList(quint64 generation, qsizetype total, qsizetype pageSize);
  void cutArrived(quint64 generation, QList<std::optional<VisitPageCursor>> ends);
  // Decodes the pages read, in order, and queues their customers.
  void decodeWaitingPages(quint64 generation);
  void customersArrived(quint64 generation, int read, QList<Cliente> rows);
  // Ties a decoded page to the customer reads its rows need.
  void askCustomers(VisitPageNumber number, VisitLoadPage &page);
  void responsaveisArrived(quint64 generation, QList<ResponsavelPeloAtendimento> rows);
  void loadFailed(quint64 generation, const QString &description);
  bool isCurrentLoad(quint64 generation) const { return m_progress && m_progress->generation == generation; }
  // Shows what the load has read: when complete, exactly its rows (and its
  // customers, when every page's customers came); before that, its rows
  // followed by the former rows that come after the last of them. Rows
  // move into the list shown; only the former rows left below are copied.
  void publish(bool complete, bool customersComplete);
  void publishRows(bool complete, bool customersComplete);
  void rebuildIndex();

  BackendClient *m_client;
  FileOpener m_opener;
  AtendimentoExternoRepository m_repo;
  ClienteRepository m_clienteRepo;
  ResponsavelPeloAtendimentoRepository m_responsavelRepo;
  ObjetivoRepository m_objetivoRepo;
  ClassificacaoRepository m_classificacaoRepo;
  ProfileRepository m_profileRepo;

  QList<AtendimentoExterno> m_itens;
  QHash<QUuid, Cliente> m_clientesById;
  QHash<QUuid, ResponsavelPeloAtendimento> m_responsaveisById;
  bool m_isLoading = false;
  std::optional<VisitLoadProgress> m_progress;
  quint64 m_loadGeneration = 0;
  bool m_advancing = false;
  bool m_advanceAgain = false;
  CancellationSource m_loadCancellation;
  std::optional<QUuid> m_generatingPDFId;
  std::optional<QString> m_errorMessage;
  std::optional<QString> m_noticeMessage;
  std::optional<QUuid> m_selectedId;
  QString m_searchFantasia;
  std::optional<QDateTime> m_filtroDe;
  std::optional<QDateTime> m_filtroAte;
  VisitSortKey m_sortKey = VisitSortKey::Visita;
  bool m_sortAscending = false;
  std::optional<Route> m_formRoute;
  bool m_showDeleteConfirm = false;
  std::optional<AtendimentoExterno> m_toDelete;

  QTimeZone m_zone = QTimeZone::systemTimeZone();
  VisitListIndex m_index;
  mutable std::optional<QList<int>> m_shown;
  Tasks m_tasks{this};
};

} // namespace varnel
