#include "visitlist/AtendimentoExternoListViewModel.h"

#include "reports/AtendimentoExternoPDFService.h"

#include <QImage>
#include <QLocale>
#include <QSaveFile>

#include <algorithm>
#include <utility>

namespace varnel {

namespace {

// The reads of a load. Each takes its repository by value, so it owns what
// it uses whatever happens to the screen meanwhile.
QCoro::Task<repo::RawPage> readVisitPage(AtendimentoExternoRepository visits, std::optional<VisitPageCursor> after,
                                         std::optional<VisitPageCursor> upTo, CancellationToken cancellation) {
  repo::RawPage page = co_await visits.listRawPage(std::move(after), std::move(cancellation), std::move(upTo));
  co_return page;
}

// The visits at these positions, asked for all at once.
QCoro::Task<QList<std::optional<VisitPageCursor>>> readCut(AtendimentoExternoRepository visits,
                                                           QList<qsizetype> positions, qsizetype pageSize,
                                                           CancellationToken cancellation) {
  std::vector<QCoro::Task<std::optional<VisitPageCursor>>> reads;
  reads.reserve(std::size_t(positions.size()));
  for (const qsizetype position : positions)
    reads.push_back(visits.listCursorAt(position, pageSize, cancellation));
  QList<std::optional<VisitPageCursor>> ends;
  for (auto &read : reads) {
    std::optional<VisitPageCursor> end = co_await read;
    ends.push_back(std::move(end));
  }
  co_return ends;
}

QCoro::Task<QList<Cliente>> readClientes(ClienteRepository clientes, QList<QUuid> ids, CancellationToken cancellation) {
  QList<Cliente> rows = co_await clientes.fetchByIds(std::move(ids), std::move(cancellation));
  co_return rows;
}

QCoro::Task<QList<ResponsavelPeloAtendimento>> readResponsaveis(ResponsavelPeloAtendimentoRepository responsaveis,
                                                                CancellationToken cancellation) {
  QList<ResponsavelPeloAtendimento> people = co_await responsaveis.list(std::move(cancellation));
  co_return people;
}

// Whether a comes after b in the list's order: newest visit first, then by
// id as the server orders identifiers (their bytes).
bool comesAfter(const AtendimentoExterno &a, const AtendimentoExterno &b) {
  if (a.dataVisita != b.dataVisita)
    return a.dataVisita < b.dataVisita;
  return a.id.toRfc4122() > b.id.toRfc4122();
}

// Drops the visits already read (seen) and adds the others to seen.
void dropRepeated(QList<AtendimentoExterno> &rows, QSet<QUuid> &seen) {
  rows.removeIf([&seen](const AtendimentoExterno &item) {
    if (seen.contains(item.id))
      return true;
    seen.insert(item.id);
    return false;
  });
}

QCoro::Task<void> archiveVisit(AtendimentoExternoRepository visits, QUuid id) { co_await visits.archive(id); }

struct ReportSources {
  AtendimentoExternoRepository visits;
  ClienteRepository clientes;
  ResponsavelPeloAtendimentoRepository responsaveis;
  ProfileRepository profiles;
  ObjetivoRepository objetivos;
  ClassificacaoRepository classificacoes;
};

// The row of rows with the given id, if any.
template <typename Row> std::optional<Row> findById(const QList<Row> &rows, const QUuid &id) {
  for (const Row &row : rows)
    if (row.id == id)
      return row;
  return std::nullopt;
}

// Everything the report prints, fetched afresh one request after the other.
QCoro::Task<AtendimentoExternoPDFPayload> gatherReport(ReportSources sources, BackendClient *client, QUuid id) {
  AtendimentoExternoPDFPayload payload;
  AtendimentoExterno visit = co_await sources.visits.fetch(id);
  payload.atendimento = visit;

  // The list holds only the customer's naming columns; the report prints its
  // address too, so the whole row is read.
  std::optional<Cliente> cliente = co_await sources.clientes.fetch(visit.clienteId);
  payload.cliente = std::move(cliente);

  const QList<ResponsavelPeloAtendimento> people = co_await sources.responsaveis.list();
  payload.responsavel = findById(people, visit.responsavelId);

  const std::optional<Profile> profile = co_await sources.profiles.fetch(visit.responsavelId);
  if (profile)
    payload.assinatura = profile->assinatura;

  const QList<Objetivo> objetivos = co_await sources.objetivos.list();
  const QList<Classificacao> classificacoes = co_await sources.classificacoes.list();

  // A picture that cannot be fetched or read is left out without a word.
  const QStringList paths = visit.imagePaths().mid(0, 4);
  const QString bucket = AtendimentoExternoListViewModel::imagesBucket();
  for (const QString &path : paths) {
    QByteArray bytes;
    try {
      QByteArray downloaded = co_await client->download(bucket, path);
      bytes = std::move(downloaded);
    } catch (...) {
      continue;
    }
    const QImage image = QImage::fromData(bytes);
    if (!image.isNull())
      payload.imagens.push_back(image);
  }

  if (visit.objetivoId)
    payload.objetivo = findById(objetivos, *visit.objetivoId);
  if (visit.classificacaoId)
    payload.classificacao = findById(classificacoes, *visit.classificacaoId);
  co_return payload;
}

} // namespace

AtendimentoExternoListViewModel::AtendimentoExternoListViewModel(BackendClient &client, FileOpener opener,
                                                                 QObject *parent)
    : QObject(parent), m_client(&client), m_opener(std::move(opener)), m_repo(client), m_clienteRepo(client),
      m_responsavelRepo(client), m_objetivoRepo(client), m_classificacaoRepo(client), m_profileRepo(client) {}

// Leaving the screen stops the reads still in flight, without a word.
AtendimentoExternoListViewModel::~AtendimentoExternoListViewModel() {
  m_progress.reset();
  m_loadCancellation.cancel();
}

std::optional<qsizetype> AtendimentoExternoListViewModel::loadedCount() const {
  if (!m_isLoading || !m_progress)
    return std::nullopt;
  return m_progress->received();
}

std::optional<qsizetype> AtendimentoExternoListViewModel::expectedCount() const {
  return m_isLoading && m_progress ? m_progress->total : std::nullopt;
}

std::optional<QString> AtendimentoExternoListViewModel::loadingText() const {
  if (!m_isLoading)
    return std::nullopt;
  return loadingTextFor(loadedCount());
}

QString AtendimentoExternoListViewModel::loadingTextFor(std::optional<qsizetype> rows) {
  const QString text = QStringLiteral("Carregando…");
  if (!rows || *rows <= 0)
    return text;
  const QString count = QLocale().toString(*rows);
  return text + QLatin1Char(' ') + count +
         (*rows == 1 ? QStringLiteral(" atendimento") : QStringLiteral(" atendimentos"));
}

QString AtendimentoExternoListViewModel::countText() const {
  return countTextFor(shownPositions().size(), m_itens.size());
}

QString AtendimentoExternoListViewModel::countTextFor(qsizetype shown, qsizetype all) {
  const QLocale locale;
  const QString noun = all == 1 ? QStringLiteral("atendimento") : QStringLiteral("atendimentos");
  if (shown == all)
    return locale.toString(all) + QLatin1Char(' ') + noun;
  return QStringLiteral("%1 de %2 %3").arg(locale.toString(shown), locale.toString(all), noun);
}

const QList<int> &AtendimentoExternoListViewModel::shownPositions() const {
  if (!m_shown)
    m_shown = m_index.filteredSorted({m_searchFantasia, m_filtroDe, m_filtroAte, m_sortKey, m_sortAscending}, m_zone);
  return *m_shown;
}

QList<AtendimentoExterno> AtendimentoExternoListViewModel::itensFiltrados() const {
  QList<AtendimentoExterno> shown;
  const QList<int> &positions = shownPositions();
  shown.reserve(positions.size());
  for (const int position : positions)
    shown.push_back(m_itens.at(position));
  return shown;
}

template <typename Change> void AtendimentoExternoListViewModel::changeShown(Change &&change) {
  emit shownAboutToChange();
  change();
  m_shown.reset();
  emit shownChanged();
}

int AtendimentoExternoListViewModel::shownRowOf(const QUuid &id) const {
  const QList<int> &positions = shownPositions();
  for (qsizetype row = 0; row < positions.size(); ++row)
    if (m_itens.at(positions.at(row)).id == id)
      return int(row);
  return -1;
}

const Cliente *AtendimentoExternoListViewModel::clienteOf(const AtendimentoExterno &item) const {
  const auto found = m_clientesById.constFind(item.clienteId);
  return found == m_clientesById.cend() ? nullptr : &*found;
}

const ResponsavelPeloAtendimento *AtendimentoExternoListViewModel::responsavelOf(const AtendimentoExterno &item) const {
  const auto found = m_responsaveisById.constFind(item.responsavelId);
  return found == m_responsaveisById.cend() ? nullptr : &*found;
}

QStringList AtendimentoExternoListViewModel::cellTexts(const AtendimentoExterno &item) const {
  QStringList texts;
  texts.reserve(qsizetype(allVisitSortKeys.size()));
  for (const VisitSortKey column : allVisitSortKeys)
    texts << cellText(item, column);
  return texts;
}

QString AtendimentoExternoListViewModel::cellText(const AtendimentoExterno &item, VisitSortKey column) const {
  const QString dash = textOrDash(std::nullopt);
  const Cliente *cliente = clienteOf(item);
  switch (column) {
  case VisitSortKey::Fantasia:
    return textOrDash(cliente ? cliente->nomeFantasia : std::nullopt);
  case VisitSortKey::Razao:
    return cliente ? cliente->nomeRazao : dash;
  case VisitSortKey::Cpf:
    return formatCPF(textOrDash(cliente ? cliente->cpf : std::nullopt));
  case VisitSortKey::Cnpj:
    return formatCNPJ(textOrDash(cliente ? cliente->cnpj : std::nullopt));
  case VisitSortKey::Visita:
    return formatDate(item.dataVisita);
  case VisitSortKey::Relatorio:
    return item.dataRelatorio ? formatDate(*item.dataRelatorio) : dash;
  case VisitSortKey::Responsavel: {
    const ResponsavelPeloAtendimento *responsavel = responsavelOf(item);
    return responsavel ? responsavel->nome : dash;
  }
  }
  return dash;
}

QString AtendimentoExternoListViewModel::visitCaption(const AtendimentoExterno &item) const {
  return cellText(item, VisitSortKey::Fantasia) + QStringLiteral(", visita de ") + formatDate(item.dataVisita);
}

std::optional<AtendimentoExterno> AtendimentoExternoListViewModel::recordWithId(const QUuid &id) const {
  const auto found =
      std::find_if(m_itens.cbegin(), m_itens.cend(), [&id](const AtendimentoExterno &item) { return item.id == id; });
  return found == m_itens.cend() ? std::nullopt : std::optional(*found);
}

QStringList AtendimentoExternoListViewModel::columnTitles() {
  QStringList titles;
  for (const VisitSortKey key : allVisitSortKeys)
    titles << visitSortLabel(key);
  return titles;
}

bool AtendimentoExternoListViewModel::canClear() const {
  return !m_searchFantasia.isEmpty() || m_filtroDe || m_filtroAte;
}

QByteArray AtendimentoExternoListViewModel::csv() const {
  QList<QStringList> rows;
  const QList<int> &positions = shownPositions();
  rows.reserve(positions.size());
  for (const int position : positions)
    rows.push_back(cellTexts(m_itens.at(position)));
  return csvDocument(columnTitles(), rows);
}

void AtendimentoExternoListViewModel::load() {
  m_errorMessage.reset();
  m_isLoading = true;
  m_progress.emplace();
  m_progress->generation = ++m_loadGeneration;
  m_progress->former = m_itens;
  // The reads of an earlier load stop (their failures find this load, not
  // theirs); one that another load overtakes is dropped whatever order the
  // replies come in.
  std::exchange(m_loadCancellation, CancellationSource()).cancel();
  emit changed();
  advanceLoad();
}

void AtendimentoExternoListViewModel::advanceLoad() {
  if (m_advancing) {
    m_advanceAgain = true;
    return;
  }
  m_advancing = true;
  do {
    m_advanceAgain = false;
    advanceLoadOnce();
  } while (m_advanceAgain);
  m_advancing = false;
}

bool VisitLoadProgress::pagesDone() const {
  if (!firstPageRead() || (cutAsked && !cutKnown))
    return false;
  return std::all_of(stretches.cbegin(), stretches.cend(),
                     [](const VisitLoadStretch &stretch) { return stretch.complete && !stretch.pageInFlight; });
}

int VisitLoadProgress::pagesAhead(int stretch) const {
  if (stretch > joining.stretch)
    return 0;
  int count = 0;
  for (auto at = waiting.lower_bound(VisitPageNumber{stretch, 0}); at != waiting.end() && at->first.stretch == stretch;
       ++at)
    ++count;
  return count;
}

std::optional<int> VisitLoadProgress::nextCustomerRead() const {
  std::optional<int> next;
  VisitPageNumber earliest;
  for (const auto &[serial, read] : customerReads) {
    if (read.started)
      continue;
    const VisitPageNumber page = read.earliest();
    if (!next || page < earliest) {
      next = serial;
      earliest = page;
    }
  }
  return next;
}

VisitPageNumber VisitLoadProgress::nextToJoin() {
  while (std::size_t(joining.stretch) + 1 < stretches.size()) {
    const VisitLoadStretch &stretch = stretches[std::size_t(joining.stretch)];
    if (!stretch.complete || stretch.pageInFlight || joining.page < stretch.pagesRead)
      break;
    joining = VisitPageNumber{joining.stretch + 1, 0};
  }
  return joining;
}

// Any read started here may be answered before run() returns, and its
// handler may end the load, so the load is looked up again after each one.
void AtendimentoExternoListViewModel::advanceLoadOnce() {
  if (!m_progress)
    return;
  const quint64 generation = m_progress->generation;
  const CancellationToken cancellation = m_loadCancellation.token();
  const auto failed = [this, generation](const QString &description) { loadFailed(generation, description); };

  // Customers first, the oldest page's before the others': they hold back
  // the rows shown.
  while (isCurrentLoad(generation) && m_progress->customerReadsInFlight < kCustomerReadsInFlight) {
    const std::optional<int> serial = m_progress->nextCustomerRead();
    if (!serial)
      break;
    VisitCustomerRead &read = m_progress->customerReads.at(*serial);
    read.started = true;
    ++m_progress->customerReadsInFlight;
    m_tasks.run(
        readClientes(m_clienteRepo, read.ids, cancellation),
        [this, generation, serial = *serial](QList<Cliente> rows) {
          customersArrived(generation, serial, std::move(rows));
        },
        failed);
  }
  if (isCurrentLoad(generation) && m_progress->firstPageRead() && !m_progress->responsaveisAsked) {
    m_progress->responsaveisAsked = true;
    m_tasks.run(
        readResponsaveis(m_responsavelRepo, cancellation),
        [this, generation](QList<ResponsavelPeloAtendimento> rows) {
          responsaveisArrived(generation, std::move(rows));
        },
        failed);
  }
  // Each stretch's next page as soon as its last page's last row is known,
  // the earlier stretches first; the stretch whose rows are joining stops
  // once that many of its pages wait to be shown. While the cut is being
  // read, the first stretch waits for where it ends.
  for (std::size_t i = 0; isCurrentLoad(generation) && i < m_progress->stretches.size(); ++i) {
    VisitLoadProgress &progress = *m_progress;
    if (progress.cutAsked && !progress.cutKnown)
      break;
    progress.nextToJoin();
    VisitLoadStretch &stretch = progress.stretches[i];
    const bool first = i == 0 && stretch.pagesRead == 0;
    if (stretch.complete || stretch.pageInFlight || (!first && !stretch.next) ||
        progress.pagesAhead(int(i)) >= kPagesAhead)
      continue;
    stretch.pageInFlight = true;
    const int number = int(i);
    m_tasks.run(
        readVisitPage(m_repo, stretch.next, stretch.upTo, cancellation),
        [this, generation, number](repo::RawPage page) { pageArrived(generation, number, std::move(page)); }, failed);
  }
  if (!isCurrentLoad(generation))
    return;

  VisitLoadProgress &progress = *m_progress;
  // Pages join the rows shown in the list's order, each once its customers
  // (and everybody responsible) are in.
  bool moved = false;
  while (progress.responsaveisDone) {
    const auto found = progress.waiting.find(progress.nextToJoin());
    if (found == progress.waiting.end() || !found->second.settled())
      break;
    VisitLoadPage &page = found->second;
    progress.waitingRows -= page.rows.size();
    progress.pendingRows += page.rows.size();
    progress.pending.push_back(std::move(page.rows));
    progress.waiting.erase(found);
    ++progress.joining.page;
    moved = true;
  }
  if (progress.pagesDone() && progress.waiting.empty() && progress.responsaveisDone) {
    publish(true, true);
    m_isLoading = false;
    m_progress.reset();
    emit changed();
    return;
  }
  // The rows shown catch up each time the load has doubled them, so the
  // index is built a handful of times however long the list is.
  if (moved && (progress.published == 0 || progress.pendingRows >= progress.published)) {
    publish(false, false);
    emit changed();
  }
  // The pages that left may let the next one start.
  if (moved)
    m_advanceAgain = true;
}

void AtendimentoExternoListViewModel::pageArrived(quint64 generation, int stretch, repo::RawPage page) {
  if (!isCurrentLoad(generation))
    return;
  VisitLoadProgress &progress = *m_progress;
  VisitLoadStretch &into = progress.stretches.at(std::size_t(stretch));
  into.pageInFlight = false;
  const bool firstOfList = stretch == 0 && into.pagesRead == 0;
  if (firstOfList)
    progress.total = page.total;
  VisitLoadPage waiting;
  waiting.body = std::move(page.body);
  progress.waiting.emplace(VisitPageNumber{stretch, into.pagesRead}, std::move(waiting));
  ++into.pagesRead;
  into.complete = !page.next.has_value();
  into.next = std::move(page.next);
  if (firstOfList && into.next && page.total)
    cutList(generation, *page.total, into.next->pageSize);
  // The next page leaves before this one is decoded: the server works on it
  // meanwhile.
  advanceLoad();
  decodeWaitingPages(generation);
}

void AtendimentoExternoListViewModel::cutList(quint64 generation, qsizetype total, qsizetype pageSize) {
  const QList<qsizetype> ends =
      repo::stretchEnds(AtendimentoExternoRepository::listOrder(), total, pageSize, kStretches);
  if (ends.isEmpty())
    return;
  m_progress->cutAsked = true;
  m_tasks.run(
      readCut(m_repo, ends, pageSize, m_loadCancellation.token()),
      [this, generation](QList<std::optional<VisitPageCursor>> cut) { cutArrived(generation, std::move(cut)); },
      [this, generation](const QString &description) { loadFailed(generation, description); });
}

void AtendimentoExternoListViewModel::cutArrived(quint64 generation, QList<std::optional<VisitPageCursor>> ends) {
  if (!isCurrentLoad(generation))
    return;
  VisitLoadProgress &progress = *m_progress;
  progress.cutKnown = true;
  // Each stretch ends at a cut and the next starts after it. A cut past the
  // list's end (visits archived since the count) leaves the stretches
  // before it; one that is not surely after where the first stretch stands
  // and after the cut before it (visits added since the count) is skipped,
  // so the stretches follow each other without overlapping.
  const repo::PageOrder order = AtendimentoExternoRepository::listOrder();
  for (std::optional<VisitPageCursor> &end : ends) {
    if (!end)
      break;
    const std::optional<VisitPageCursor> &reached = progress.stretches.back().next;
    if (!reached || !repo::surelyAfter(order, *end, *reached))
      continue;
    progress.stretches.back().upTo = end;
    VisitLoadStretch after;
    after.next = std::move(end);
    progress.stretches.push_back(std::move(after));
  }
  advanceLoad();
}

void AtendimentoExternoListViewModel::decodeWaitingPages(quint64 generation) {
  if (!isCurrentLoad(generation))
    return;
  VisitLoadProgress &progress = *m_progress;
  bool decodedAny = false;
  for (auto &[number, page] : progress.waiting) {
    if (page.decoded)
      continue;
    QList<AtendimentoExterno> rows;
    try {
      rows = AtendimentoExternoRepository::decodeRows(page.body);
    } catch (...) {
      loadFailed(generation, describeFailure(std::current_exception()));
      return;
    }
    page.body = QByteArray();
    page.decoded = true;
    // A visit read twice (where two stretches met while visits were
    // archived) is kept once: either copy stands in the same place.
    dropRepeated(rows, progress.freshIds);
    progress.waitingRows += rows.size();
    page.rows = std::move(rows);
    askCustomers(number, page);
    decodedAny = true;
  }
  if (!decodedAny)
    return;
  emit changed();
  advanceLoad();
}

void AtendimentoExternoListViewModel::askCustomers(VisitPageNumber number, VisitLoadPage &page) {
  VisitLoadProgress &progress = *m_progress;
  QList<QUuid> ids;
  QSet<int> waitsFor;
  for (const AtendimentoExterno &item : std::as_const(page.rows)) {
    if (!progress.askedClientes.contains(item.clienteId)) {
      progress.askedClientes.insert(item.clienteId);
      ids.push_back(item.clienteId);
      continue;
    }
    // Asked for by a page decoded before this one, and not answered yet:
    // this page waits for that read too, which may belong to a later
    // stretch, and the read starts no later than this page's own would.
    const auto asked = progress.customerReadOf.constFind(item.clienteId);
    if (asked != progress.customerReadOf.cend())
      waitsFor.insert(*asked);
  }
  for (const int serial : std::as_const(waitsFor))
    progress.customerReads.at(serial).pages.push_back(number);
  page.customerReads += int(waitsFor.size());
  for (qsizetype start = 0; start < ids.size(); start += ClienteRepository::kIdsPerRequest) {
    const int serial = progress.customerReadSerial++;
    VisitCustomerRead read{{number}, ids.mid(start, ClienteRepository::kIdsPerRequest)};
    for (const QUuid &id : std::as_const(read.ids))
      progress.customerReadOf.insert(id, serial);
    progress.customerReads.emplace(serial, std::move(read));
    ++page.customerReads;
  }
}

void AtendimentoExternoListViewModel::customersArrived(quint64 generation, int serial, QList<Cliente> rows) {
  if (!isCurrentLoad(generation))
    return;
  VisitLoadProgress &progress = *m_progress;
  --progress.customerReadsInFlight;
  for (const Cliente &cliente : rows) {
    progress.clientes.insert(cliente.id, cliente);
    m_clientesById.insert(cliente.id, cliente);
  }
  const auto read = progress.customerReads.find(serial);
  for (const QUuid &id : std::as_const(read->second.ids))
    progress.customerReadOf.remove(id);
  for (const VisitPageNumber &page : std::as_const(read->second.pages))
    --progress.waiting.at(page).customerReads;
  progress.customerReads.erase(read);
  advanceLoad();
}

void AtendimentoExternoListViewModel::responsaveisArrived(quint64 generation, QList<ResponsavelPeloAtendimento> rows) {
  if (!isCurrentLoad(generation))
    return;
  m_responsaveisById.clear();
  for (const ResponsavelPeloAtendimento &person : rows)
    m_responsaveisById.insert(person.id, person);
  m_progress->responsaveisDone = true;
  advanceLoad();
}

void AtendimentoExternoListViewModel::loadFailed(quint64 generation, const QString &description) {
  if (!isCurrentLoad(generation))
    return;
  VisitLoadProgress &progress = *m_progress;
  m_errorMessage = description;
  // Every row read so far without a gap before it is shown, in order, named
  // by whatever customers came; the former rows after the last of them stay
  // below.
  while (true) {
    const auto found = progress.waiting.find(progress.nextToJoin());
    if (found == progress.waiting.end())
      break;
    VisitLoadPage &page = found->second;
    if (!page.decoded) {
      // A page that failed to decode, and those after it, are left out.
      try {
        page.rows = AtendimentoExternoRepository::decodeRows(page.body);
      } catch (...) {
        break;
      }
      dropRepeated(page.rows, progress.freshIds);
    }
    progress.pendingRows += page.rows.size();
    progress.pending.push_back(std::move(page.rows));
    progress.waiting.erase(found);
    ++progress.joining.page;
  }
  const bool complete = progress.pagesDone() && progress.waiting.empty();
  progress.waiting.clear();
  progress.waitingRows = 0;
  if (progress.firstPageRead())
    publish(complete, false);
  m_isLoading = false;
  m_progress.reset();
  // The load's other reads stop; their outcomes find no load to join.
  m_loadCancellation.cancel();
  emit changed();
}

void AtendimentoExternoListViewModel::publish(bool complete, bool customersComplete) {
  changeShown([&] { publishRows(complete, customersComplete); });
}

void AtendimentoExternoListViewModel::publishRows(bool complete, bool customersComplete) {
  VisitLoadProgress &progress = *m_progress;
  // The rows of this load stay; the former rows below them go.
  if (progress.published == 0)
    m_itens = QList<AtendimentoExterno>();
  else
    m_itens.resize(progress.published);
  // Room for the whole list at once, so the rows already shown are not
  // moved again each time more join them.
  m_itens.reserve(std::max(progress.received(), progress.total.value_or(0)) + (complete ? 0 : progress.former.size()));
  for (QList<AtendimentoExterno> &rows : progress.pending) {
    for (AtendimentoExterno &item : rows)
      m_itens.push_back(std::move(item));
    rows = QList<AtendimentoExterno>();
  }
  progress.pending.clear();
  progress.pendingRows = 0;
  progress.published = m_itens.size();
  if (complete) {
    if (customersComplete)
      m_clientesById = std::move(progress.clientes);
  } else {
    const std::optional<AtendimentoExterno> last =
        m_itens.isEmpty() ? std::nullopt : std::optional(m_itens.constLast());
    for (const AtendimentoExterno &item : std::as_const(progress.former))
      if ((!last || comesAfter(item, *last)) && !progress.freshIds.contains(item.id))
        m_itens.push_back(item);
  }
  rebuildIndex();
}

void AtendimentoExternoListViewModel::rebuildIndex() {
  m_index = VisitListIndex(m_itens, m_clientesById, m_responsaveisById);
}

void AtendimentoExternoListViewModel::setSearchFantasia(const QString &text) {
  if (text == m_searchFantasia)
    return;
  changeShown([&] { m_searchFantasia = text; });
  emit changed();
}

void AtendimentoExternoListViewModel::setFiltroDeEnabled(bool on) {
  if (on == m_filtroDe.has_value())
    return;
  changeShown([&] { m_filtroDe = on ? std::optional(QDateTime::currentDateTime()) : std::nullopt; });
  emit changed();
}

void AtendimentoExternoListViewModel::setFiltroAteEnabled(bool on) {
  if (on == m_filtroAte.has_value())
    return;
  changeShown([&] { m_filtroAte = on ? std::optional(QDateTime::currentDateTime()) : std::nullopt; });
  emit changed();
}

void AtendimentoExternoListViewModel::setFiltroDe(const QDate &date) {
  const QDateTime value = date.startOfDay(m_zone);
  if (m_filtroDe && m_filtroDe->toTimeZone(m_zone).date() == date)
    return;
  changeShown([&] { m_filtroDe = value; });
  emit changed();
}

void AtendimentoExternoListViewModel::setFiltroAte(const QDate &date) {
  const QDateTime value = date.startOfDay(m_zone);
  if (m_filtroAte && m_filtroAte->toTimeZone(m_zone).date() == date)
    return;
  changeShown([&] { m_filtroAte = value; });
  emit changed();
}

void AtendimentoExternoListViewModel::clear() {
  if (!canClear())
    return;
  changeShown([&] {
    m_searchFantasia.clear();
    m_filtroDe.reset();
    m_filtroAte.reset();
  });
  emit changed();
}

void AtendimentoExternoListViewModel::toggleSort(VisitSortKey key) {
  changeShown([&] {
    if (key == m_sortKey) {
      m_sortAscending = !m_sortAscending;
    } else {
      m_sortKey = key;
      m_sortAscending = visitSortStartsAscending(key);
    }
  });
  emit changed();
}

void AtendimentoExternoListViewModel::select(const std::optional<QUuid> &id) {
  if (m_selectedId == id)
    return;
  m_selectedId = id;
  emit changed();
}

void AtendimentoExternoListViewModel::openForm(const std::optional<AtendimentoExterno> &editing) {
  m_selectedId = editing ? std::optional(editing->id) : std::nullopt;
  m_formRoute = editing ? Route::edit(*editing) : Route::create();
  emit changed();
}

void AtendimentoExternoListViewModel::sheetClosed(const QUuid &route) {
  if (m_formRoute && m_formRoute->id == route)
    m_formRoute.reset();
  load();
}

void AtendimentoExternoListViewModel::askDelete(const AtendimentoExterno &item) {
  m_toDelete = item;
  m_showDeleteConfirm = true;
  emit changed();
}

void AtendimentoExternoListViewModel::cancelDelete() {
  m_showDeleteConfirm = false;
  emit changed();
}

void AtendimentoExternoListViewModel::confirmDelete() {
  m_showDeleteConfirm = false;
  emit changed();
  if (!m_toDelete)
    return;
  const QUuid archived = m_toDelete->id;
  m_tasks.run(
      archiveVisit(m_repo, archived),
      [this, archived] {
        // Gone at once: a long list's reload reaches the row's place only
        // after several pages, and until then it would still be listed.
        const auto isArchived = [&archived](const AtendimentoExterno &item) { return item.id == archived; };
        if (std::any_of(m_itens.cbegin(), m_itens.cend(), isArchived))
          changeShown([&] {
            m_itens.removeIf(isArchived);
            rebuildIndex();
          });
        load();
      },
      [this](const QString &description) {
        m_errorMessage = description;
        emit changed();
      });
}

void AtendimentoExternoListViewModel::generatePDF(const AtendimentoExterno &item) {
  // One report at a time: every PDF button is off while one is made.
  if (m_generatingPDFId)
    return;
  m_generatingPDFId = item.id;
  m_errorMessage.reset();
  emit changed();
  ReportSources sources{m_repo, m_clienteRepo, m_responsavelRepo, m_profileRepo, m_objetivoRepo, m_classificacaoRepo};
  m_tasks.run(
      gatherReport(std::move(sources), m_client, item.id),
      [this](AtendimentoExternoPDFPayload payload) {
        try {
          const QString path = AtendimentoExternoPDFService().generate(payload);
          if (m_opener && !m_opener(path))
            m_errorMessage = viewerFailureText(path);
        } catch (...) {
          m_errorMessage = pdfFailurePrefix() + describeFailure(std::current_exception());
        }
        m_generatingPDFId.reset();
        emit changed();
      },
      [this](const QString &description) {
        m_errorMessage = pdfFailurePrefix() + description;
        m_generatingPDFId.reset();
        emit changed();
      });
}

void AtendimentoExternoListViewModel::exportCsv(const QString &path) {
  QSaveFile file(path);
  const QByteArray bytes = csv();
  QString failure;
  // Unbuffered: a buffered QSaveFile loses a write error of its final flush
  // (a full disk) and commits an empty file as if all went well.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(bytes) != bytes.size() || !file.commit())
    failure = file.errorString();
  if (failure.isEmpty()) {
    m_errorMessage.reset();
    m_noticeMessage =
        QStringLiteral("✅ %1 atendimentos exportados para %2").arg(QLocale().toString(shownPositions().size()), path);
  } else {
    file.cancelWriting();
    m_noticeMessage.reset();
    m_errorMessage = exportFailurePrefix() + failure;
  }
  emit changed();
}

void AtendimentoExternoListViewModel::setTimeZone(const QTimeZone &zone) {
  changeShown([&] { m_zone = zone; });
  emit changed();
}

} // namespace varnel
