/*
 * Runs the visit form's screen model. bootstrap chains asynchronous steps through m_tasks, each
 * started from the success callback of the one before: objectives, classifications, the user's
 * responsible entry, the responsible list, then either a freshly prepared new visit or the fetched
 * existing visit with its customer and images. Setters change m_item, emit changed and restart a
 * single-shot timer whose timeout writes the unsaved new visit to VisitDraftStore. A draft found
 * when the new visit is prepared is held as an offer until it is restored or refused. saveVisit
 * sends a copy through storeVisit and, on success, merges edits typed during the save back into
 * m_item.
 */
#include "visitform/AtendimentoExternoFormViewModel.h"

#include "base/Errors.h"

#include <QLocale>

#include <algorithm>

namespace varnel {

namespace {

// The work of each step: free coroutines that own copies of what they use.

template <class Repository> auto listCatalog(Repository repository) -> decltype(repository.list()) {
  // The return type is whatever list() returns, so one template serves every catalog repository
  // whose list() can be awaited.
  auto rows = co_await repository.list();
  co_return rows;
}

QCoro::Task<ResponsavelPeloAtendimento> ensureForUser(ResponsavelPeloAtendimentoRepository repository, QUuid userId,
                                                      std::optional<QString> email) {
  ResponsavelPeloAtendimento entry = co_await repository.ensureForUser(userId, std::move(email));
  co_return entry;
}

QCoro::Task<QList<ResponsavelPeloAtendimento>> listResponsaveis(ResponsavelPeloAtendimentoRepository repository) {
  QList<ResponsavelPeloAtendimento> rows = co_await repository.list();
  co_return rows;
}

QCoro::Task<AtendimentoExterno> fetchVisit(AtendimentoExternoRepository repository, QUuid id) {
  AtendimentoExterno visit = co_await repository.fetch(id);
  co_return visit;
}

QCoro::Task<QList<Cliente>> listClientes(ClienteRepository repository) {
  QList<Cliente> rows = co_await repository.list();
  co_return rows;
}

// Downloads the paths one after the other; a failed download or a body that
// is not an image is left out.
QCoro::Task<QList<QImage>> downloadImages(BackendClient *client, QString bucket, QStringList paths) {
  // Images keep the order of paths minus the skipped ones: with three paths where the second
  // fails, the result holds the first and third.
  QList<QImage> images;
  for (const QString &path : paths) {
    QByteArray body;
    try {
      QByteArray downloaded = co_await client->download(bucket, path);
      body = std::move(downloaded);
    } catch (...) {
      continue;
    }
    QImage image = QImage::fromData(body);
    if (!image.isNull())
      images.push_back(std::move(image));
  }
  co_return images;
}

// The insert was refused because a visit with this id exists already.
bool isVisitAlreadyStored(const BackendError &error) {
  // The code must match and so must one of the two text marks; any other error from the create
  // reaches storeVisit's rethrow unchanged.
  return error.code() == QStringLiteral("23505") &&
         (error.details().value_or(QString()).contains(QStringLiteral("(id)=")) ||
          error.description().contains(QStringLiteral("_pkey")));
}

// With create false only an update is sent; a create that fails for any other reason is rethrown
// to the task's failure callback.
QCoro::Task<void> storeVisit(AtendimentoExternoRepository repository, AtendimentoExterno visit, bool create,
                             std::optional<QUuid> userId) {
  if (!create) {
    co_await repository.update(std::move(visit));
    co_return;
  }
  bool storedBefore = false;
  try {
    // visit is not moved here, so it is still whole for the update that may follow.
    co_await repository.create(visit, userId, std::nullopt, std::nullopt);
  } catch (const BackendError &error) {
    if (!isVisitAlreadyStored(error))
      throw;
    storedBefore = true;
  }
  // An earlier attempt reached the server but its reply was lost (the
  // connection dropped, or the program stopped and the draft came back):
  // the id is made here, so the row is this visit, and the save goes on as
  // an update of it.
  if (storedBefore)
    co_await repository.update(std::move(visit));
}

// An absent id gives none without searching; with duplicate ids the first match wins, and the
// entry is returned as a copy.
template <class Entry> std::optional<Entry> findById(const QList<Entry> &entries, const std::optional<QUuid> &id) {
  if (!id)
    return std::nullopt;
  const auto found = std::find_if(entries.begin(), entries.end(), [&](const Entry &e) { return e.id == *id; });
  if (found == entries.end())
    return std::nullopt;
  return *found;
}

} // namespace

// The table hint follows the backend's description after a blank line.
QString AtendimentoExternoFormViewModel::startupFailureText(const QString &description) {
  return QStringLiteral("Erro ao carregar dados: ") + description +
         QStringLiteral("\n\nVerifique se a tabela responsavel_pelo_atendimento permite inserir/listar o usuário "
                        "logado.");
}

QString AtendimentoExternoFormViewModel::draftOfferText(const QDateTime &savedAt) {
  return QStringLiteral("Um atendimento que não chegou a ser salvo ficou guardado neste computador em %1. "
                        "Deseja recuperá-lo?")
      .arg(formatEnd(savedAt));
}

AtendimentoExternoFormViewModel::AtendimentoExternoFormViewModel(std::optional<AtendimentoExterno> editing,
                                                                 SessionStore &sessionStore, QObject *parent,
                                                                 QString draftRoot)
    : QObject(parent), m_sessionStore(sessionStore), m_visits(sessionStore.client()),
      m_objetivoRepository(sessionStore.client()), m_classificacaoRepository(sessionStore.client()),
      m_clientes(sessionStore.client()), m_responsavelRepository(sessionStore.client()), m_editing(std::move(editing)) {
  // The user is taken now: when the session ends, the draft still goes to
  // the folder of the user who typed it.
  if (const std::optional<Session> &session = m_sessionStore.session(); session && !m_editing)
    m_drafts.emplace(session->user.id, std::move(draftRoot));
  // Single-shot and restarted on each change, so typing every 200 ms writes nothing until 500 ms
  // after the last keystroke.
  m_draftTimer.setSingleShot(true);
  m_draftTimer.setInterval(kDraftDelayMs);
  connect(&m_draftTimer, &QTimer::timeout, this, &AtendimentoExternoFormViewModel::writeDraft);
}

// The timer is stopped first so it cannot fire on a half-destroyed object; the direct write keeps
// a pending change from being lost.
AtendimentoExternoFormViewModel::~AtendimentoExternoFormViewModel() {
  m_draftTimer.stop();
  writeDraft();
}

// Empty without a store or a visit; a new visit shares one key until it is persisted and then uses
// its id.
QString AtendimentoExternoFormViewModel::draftPath() const {
  if (!m_drafts || !m_item)
    return {};
  return m_drafts->pathFor(VisitDraftStore::keyFor(*m_item, m_isPersisted));
}

// Each call postpones the write; nothing is scheduled for an edited existing visit (no store) or
// after a discard.
void AtendimentoExternoFormViewModel::contentChanged() {
  if (m_drafts && !m_draftDiscarded)
    m_draftTimer.start();
}

void AtendimentoExternoFormViewModel::flushDraft() {
  m_draftTimer.stop();
  writeDraft();
}

void AtendimentoExternoFormViewModel::writeDraft() {
  // While an earlier draft is offered, it must not be overwritten.
  if (!m_drafts || m_draftDiscarded || m_draftOffer || !m_item)
    return;
  // Back to the prepared state: the file last written is removed, so the form leaves no draft on
  // disk.
  if (!hasUnsavedChanges()) {
    if (!m_draftKey.isEmpty())
      m_drafts->remove(m_draftKey);
    m_draftKey.clear();
    return;
  }
  const QString key = VisitDraftStore::keyFor(*m_item, m_isPersisted);
  VisitDraft draft;
  draft.visit = *m_item;
  draft.cliente = m_clienteSelecionado;
  draft.persisted = m_isPersisted;
  draft.savedAt = QDateTime::currentDateTime();
  // A failed write keeps m_draftKey, so the earlier file stays as the latest draft.
  if (!m_drafts->write(key, draft))
    return;
  // After the first save the key changes from the new-visit key to the id; the old file is removed
  // only once the new one is written, so a draft is on disk throughout.
  if (!m_draftKey.isEmpty() && m_draftKey != key)
    m_drafts->remove(m_draftKey);
  m_draftKey = key;
}

// Only acts while an offer is open; the draft's customer, when present, also sets the visit's
// clienteId.
void AtendimentoExternoFormViewModel::restoreDraft() {
  if (!m_draftOffer)
    return;
  VisitDraft draft = std::move(*m_draftOffer);
  m_draftOffer.reset();
  m_item = std::move(draft.visit);
  m_clienteSelecionado = std::move(draft.cliente);
  if (m_clienteSelecionado)
    m_item->clienteId = m_clienteSelecionado->id;
  m_isPersisted = draft.persisted;
  // The restored visit counts as unsaved until it is stored: what "unsaved"
  // compares with stays the visit prepared for this form.
  m_draftKey = m_draftOfferKey;
  m_draftOfferKey.clear();
  emit changed();
  contentChanged();
}

void AtendimentoExternoFormViewModel::refuseDraft() {
  if (!m_draftOffer)
    return;
  m_draftOffer.reset();
  // m_drafts exists here, since prepareItem sets an offer only inside its m_drafts branch.
  m_drafts->remove(m_draftOfferKey);
  m_draftOfferKey.clear();
  emit changed();
  // What was typed while the question was open is kept from now on.
  contentChanged();
}

// The flag is set even without a store and stays set, so contentChanged and writeDraft, the
// destructor's included, do nothing afterwards.
void AtendimentoExternoFormViewModel::discardDraft() {
  m_draftTimer.stop();
  m_draftDiscarded = true;
  if (!m_drafts)
    return;
  if (!m_draftKey.isEmpty())
    m_drafts->remove(m_draftKey);
  m_draftKey.clear();
}

bool AtendimentoExternoFormViewModel::canSave() const {
  // The responsible id must be found in the loaded list, and any running save or finish blocks
  // another.
  return m_item && m_clienteSelecionado && findById(m_responsaveis, std::optional(m_item->responsavelId)) &&
         !m_isSaving && !m_isFinishing;
}

bool AtendimentoExternoFormViewModel::hasUnsavedChanges() const {
  // Always false while editing, so an existing visit never counts as unsaved.
  return !isEditing() && m_item && m_stored && *m_item != *m_stored;
}

std::optional<ResponsavelPeloAtendimento> AtendimentoExternoFormViewModel::responsavel() const {
  if (!m_item)
    return std::nullopt;
  return findById(m_responsaveis, std::optional(m_item->responsavelId));
}

std::optional<Objetivo> AtendimentoExternoFormViewModel::objetivo() const {
  return m_item ? findById(m_objetivos, m_item->objetivoId) : std::nullopt;
}

std::optional<Classificacao> AtendimentoExternoFormViewModel::classificacao() const {
  return m_item ? findById(m_classificacoes, m_item->classificacaoId) : std::nullopt;
}

QString AtendimentoExternoFormViewModel::relatorioText() const {
  return m_item ? m_item->relatorio.value_or(QString()) : QString();
}

QString AtendimentoExternoFormViewModel::participantesText() const {
  return m_item ? m_item->participantes.value_or(QString()) : QString();
}

// ---- Start-up ---------------------------------------------------------------

void AtendimentoExternoFormViewModel::bootstrap() {
  // The flag is cleared on every end of the chain, including failStartup, so a retry can call this
  // again.
  if (m_isBootstrapping)
    return;
  m_isBootstrapping = true;
  m_errorMessage.reset();
  m_message.reset();
  if (!m_sessionStore.session()) {
    m_errorMessage = sessionMissingOnStartText();
    m_isBootstrapping = false;
    emit changed();
    return;
  }
  emit changed();
  // Each step writes its result, emits changed and starts the next; lists loaded before a failure
  // stay in place.
  m_tasks.run(
      listCatalog(m_objetivoRepository),
      [this](QList<Objetivo> rows) {
        m_objetivos = std::move(rows);
        emit changed();
        loadClassificacoes();
      },
      [this](const QString &failure) { failStartup(failure); });
}

void AtendimentoExternoFormViewModel::failStartup(const QString &description) {
  m_errorMessage = startupFailureText(description);
  m_isBootstrapping = false;
  emit changed();
}

void AtendimentoExternoFormViewModel::loadClassificacoes() {
  m_tasks.run(
      listCatalog(m_classificacaoRepository),
      [this](QList<Classificacao> rows) {
        m_classificacoes = std::move(rows);
        emit changed();
        ensureResponsavel();
      },
      [this](const QString &failure) { failStartup(failure); });
}

void AtendimentoExternoFormViewModel::ensureResponsavel() {
  // The session may have ended while the catalogs loaded.
  const std::optional<Session> &session = m_sessionStore.session();
  if (!session) {
    m_errorMessage = sessionMissingOnStartText();
    m_isBootstrapping = false;
    emit changed();
    return;
  }
  // The entry returned here becomes the responsible of a new visit; the email is passed from the
  // session as it stands.
  m_tasks.run(
      ensureForUser(m_responsavelRepository, session->user.id, session->user.email),
      [this](ResponsavelPeloAtendimento responsavel) { loadResponsaveis(std::move(responsavel)); },
      [this](const QString &failure) { failStartup(failure); });
}

void AtendimentoExternoFormViewModel::loadResponsaveis(ResponsavelPeloAtendimento responsavel) {
  m_tasks.run(
      listResponsaveis(m_responsavelRepository),
      [this, responsavel](QList<ResponsavelPeloAtendimento> rows) {
        m_responsaveis = std::move(rows);
        // Editing emits now because bootstrapping continues; the new-visit path emits once at the
        // end of prepareItem.
        if (m_editing) {
          emit changed();
          fetchExisting();
        } else {
          prepareItem(responsavel);
        }
      },
      [this](const QString &failure) { failStartup(failure); });
}

void AtendimentoExternoFormViewModel::prepareItem(const ResponsavelPeloAtendimento &responsavel) {
  // The customer identifier is a placeholder until one is picked; saving
  // needs a picked customer, so it never goes out.
  AtendimentoExterno visit = AtendimentoExterno::create(QUuid::createUuid(), responsavel.id);
  // The report date starts equal to the visit date.
  visit.dataRelatorio = visit.dataVisita;
  m_item = visit;
  // m_item and m_stored start equal, so nothing counts as unsaved until the first edit.
  m_stored = visit;
  m_clienteSelecionado.reset();
  m_atendimentoImages.clear();
  m_isPersisted = false;
  m_isBootstrapping = false;
  if (m_drafts) {
    // The newest draft of this user is offered whatever its key; writeDraft stays idle while it is
    // open, so that file is not overwritten.
    if (auto newest = m_drafts->newest()) {
      m_draftOfferKey = newest->first;
      m_draftOffer = std::move(newest->second);
    }
  }
  emit changed();
}

void AtendimentoExternoFormViewModel::fetchExisting() {
  m_tasks.run(
      fetchVisit(m_visits, m_editing->id),
      [this](AtendimentoExterno visit) {
        m_item = visit;
        m_stored = std::move(visit);
        m_isPersisted = true;
        emit changed();
        loadClientes();
      },
      [this](const QString &failure) { failStartup(failure); });
}

void AtendimentoExternoFormViewModel::loadClientes() {
  m_tasks.run(
      listClientes(m_clientes),
      [this](QList<Cliente> rows) {
        // The customer is looked up by the fetched visit's clienteId; the list itself is not kept,
        // and an unknown id leaves no customer.
        m_clienteSelecionado = findById(rows, std::optional(m_item->clienteId));
        emit changed();
        loadImages();
      },
      [this](const QString &failure) { failStartup(failure); });
}

void AtendimentoExternoFormViewModel::loadImages() {
  // At most the first kMaxImages paths: with six paths only the first four are downloaded.
  const QStringList paths = m_item->imagePaths().mid(0, kMaxImages);
  if (paths.isEmpty()) {
    m_atendimentoImages.clear();
    m_isBootstrapping = false;
    emit changed();
    return;
  }
  m_isLoadingImages = true;
  emit changed();
  m_tasks.run(
      downloadImages(&m_sessionStore.client(), imageBucket(), paths),
      [this](QList<QImage> images) {
        m_atendimentoImages = std::move(images);
        m_isLoadingImages = false;
        m_isBootstrapping = false;
        emit changed();
      },
      [this](const QString &) {
        // Each image's failure is already left out; nothing else can fail.
        m_isLoadingImages = false;
        m_isBootstrapping = false;
        emit changed();
      });
}

// ---- Editing ----------------------------------------------------------------

void AtendimentoExternoFormViewModel::setShowClientePicker(bool show) {
  // No signal when the value does not change.
  if (m_showClientePicker == show)
    return;
  m_showClientePicker = show;
  emit changed();
}

void AtendimentoExternoFormViewModel::pickCliente(const Cliente &cliente) {
  // No equality check: each pick emits changed and schedules a draft write.
  m_clienteSelecionado = cliente;
  if (m_item)
    m_item->clienteId = cliente.id;
  emit changed();
  contentChanged();
}

void AtendimentoExternoFormViewModel::setObjetivoId(const std::optional<QUuid> &id) {
  if (!m_item || m_item->objetivoId == id)
    return;
  m_item->objetivoId = id;
  emit changed();
  contentChanged();
}

void AtendimentoExternoFormViewModel::setClassificacaoId(const std::optional<QUuid> &id) {
  if (!m_item || m_item->classificacaoId == id)
    return;
  m_item->classificacaoId = id;
  emit changed();
  contentChanged();
}

void AtendimentoExternoFormViewModel::setOptionalText(std::optional<QString> AtendimentoExterno::*field,
                                                      const QString &text) {
  if (!m_item)
    return;
  // Empty text becomes absent, so clearing a field that was never set changes nothing and emits
  // nothing.
  std::optional<QString> value = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
  if ((*m_item).*field == value)
    return;
  (*m_item).*field = std::move(value);
  emit changed();
  contentChanged();
}

void AtendimentoExternoFormViewModel::setRelatorio(const QString &text) {
  setOptionalText(&AtendimentoExterno::relatorio, text);
}

void AtendimentoExternoFormViewModel::setParticipantes(const QString &text) {
  setOptionalText(&AtendimentoExterno::participantes, text);
}

// ---- Saving -----------------------------------------------------------------

void AtendimentoExternoFormViewModel::saveVisit(bool finish) {
  // One save at a time: a second one would send a second create.
  if (m_isSaving || m_isFinishing)
    return;
  // Old messages are cleared before the checks, so a refused save shows only its own error.
  m_errorMessage.reset();
  m_message.reset();
  // Clears both flags and emits so an error set before the return reaches the screen.
  const auto stop = [this] {
    m_isSaving = false;
    m_isFinishing = false;
    emit changed();
  };
  if (!m_item)
    return stop();
  const std::optional<Session> &session = m_sessionStore.session();
  if (!session) {
    m_errorMessage = sessionMissingOnSaveText();
    return stop();
  }
  if (!m_clienteSelecionado) {
    m_errorMessage = clienteMissingText();
    return stop();
  }
  (finish ? m_isFinishing : m_isSaving) = true;

  // A copy goes out, so edits made while the request runs do not change what is sent;
  // objetivoOutros is always sent absent.
  AtendimentoExterno copy = *m_item;
  copy.clienteId = m_clienteSelecionado->id;
  copy.objetivoOutros.reset();
  // Report date and end time get the same instant.
  if (finish) {
    const QDateTime now = QDateTime::currentDateTime();
    copy.dataRelatorio = now;
    copy.dataHoraFinalizandoAtendimento = now;
  }
  // Only the first save of a new visit creates; after it succeeds m_isPersisted makes later saves
  // updates, and an existing visit is always updated.
  const bool create = !m_editing && !m_isPersisted;
  emit changed();

  m_tasks.run(
      storeVisit(m_visits, copy, create, std::optional(session->user.id)),
      [this, copy, create, finish] {
        if (create)
          m_isPersisted = true;
        m_message = create ? createdText() : updatedText();
        // The visit as stored, keeping what was typed while the save ran.
        const AtendimentoExterno current = m_item.value_or(copy);
        AtendimentoExterno stored = copy;
        if (current.clienteId != copy.clienteId)
          stored.clienteId = current.clienteId;
        if (current.objetivoId != copy.objetivoId)
          stored.objetivoId = current.objetivoId;
        if (current.classificacaoId != copy.classificacaoId)
          stored.classificacaoId = current.classificacaoId;
        if (current.relatorio != copy.relatorio)
          stored.relatorio = current.relatorio;
        if (current.participantes != copy.participantes)
          stored.participantes = current.participantes;
        m_item = stored;
        m_stored = copy;
        m_isSaving = false;
        m_isFinishing = false;
        // Stored: the draft goes, or holds only what was typed meanwhile
        // (under the visit's id from now on).
        flushDraft();
        emit changed();
        // Close is requested only after the stored state has been announced.
        if (finish)
          emit closeRequested();
      },
      [this](const QString &failure) {
        // m_item and m_isPersisted stay as they were, so a retry repeats a create, and storeVisit
        // turns it into an update if the first one did reach the server.
        m_errorMessage = saveFailurePrefix() + failure;
        m_isSaving = false;
        m_isFinishing = false;
        emit changed();
      });
}

// ---- Texts and sizes --------------------------------------------------------

QString AtendimentoExternoFormViewModel::formatEnd(const QDateTime &value) {
  // Converted to local time first: 12:05 UTC on a machine at UTC−3 shows as 09:05.
  return QLocale().toString(value.toLocalTime(), QStringLiteral("dd/MM/yyyy HH:mm"));
}

QString AtendimentoExternoFormViewModel::formatCoordinate(double latitude, double longitude) {
  // Example: (-23.5, -46.25) gives "-23.500000, -46.250000".
  return QString::asprintf("%.6f, %.6f", latitude, longitude);
}

QSize AtendimentoExternoFormViewModel::preferredSize(bool existingVisit, const std::optional<QRect> &visible) {
  const QRect area = visible.value_or(QRect(0, 0, 1366, 820));
  const int w = area.width();
  const int h = area.height();
  if (existingVisit)
    return {std::min(w - 48, 900), std::min(763, std::max(640, h - 104))};
  // With 1366 by 820: min(1366, 1318) = 1318 by min(820, 772) = 772; on 1024 by 600 the minimums
  // of 1180 and 760 exceed the area, so the whole 1024 by 600 is used.
  return {std::min(w, std::max(1180, w - 48)), std::min(h, std::max(760, h - 48))};
}

} // namespace varnel
