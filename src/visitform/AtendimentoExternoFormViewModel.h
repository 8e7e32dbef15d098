#pragma once
// Screen model of the visit form: starts a new visit (or fetches an existing
// one to show read-only), keeps the catalogs and responsible persons it
// needs, saves and finishes the visit, and loads the visit's images.

#include "backend/SessionStore.h"
#include "base/Tasks.h"
#include "model/AtendimentoExterno.h"
#include "model/CatalogEntry.h"
#include "model/Cliente.h"
#include "model/ResponsavelPeloAtendimento.h"
#include "repositories/AtendimentoExternoRepository.h"
#include "repositories/CatalogRepository.h"
#include "repositories/ClienteRepository.h"
#include "repositories/ResponsavelPeloAtendimentoRepository.h"
#include "visitform/VisitDraftStore.h"

#include <QImage>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QTimer>

#include <optional>

namespace varnel {

class AtendimentoExternoFormViewModel : public QObject {
  Q_OBJECT
public:
  static constexpr qsizetype kMaxImages = 4;
  static QString imageBucket() { return QStringLiteral("atendimento_imagem"); }
  static QString sessionMissingOnStartText() { return QStringLiteral("Sessão não encontrada. Faça login novamente."); }
  static QString sessionMissingOnSaveText() { return QStringLiteral("Sessão não encontrada."); }
  static QString clienteMissingText() { return QStringLiteral("Selecione um cliente."); }
  static QString startupFailureText(const QString &description);
  static QString createdText() { return QStringLiteral("✅ Atendimento salvo."); }
  static QString updatedText() { return QStringLiteral("✅ Alterações salvas."); }
  static QString saveFailurePrefix() { return QStringLiteral("Erro ao salvar: "); }

  static QString draftOfferTitle() { return QStringLiteral("Recuperar rascunho?"); }
  static QString draftOfferText(const QDateTime &savedAt);
  // How long after the last change the draft is written.
  static constexpr int kDraftDelayMs = 500;

  // editing absent: a new visit is started; present: that visit is fetched
  // afresh and shown read-only. A new visit keeps what is typed as a draft
  // of the signed-in user in draftRoot (by default the program's data
  // folder).
  AtendimentoExternoFormViewModel(std::optional<AtendimentoExterno> editing, SessionStore &sessionStore,
                                  QObject *parent = nullptr, QString draftRoot = VisitDraftStore::defaultRoot());
  // Whatever is typed and not stored yet is written to the draft.
  ~AtendimentoExternoFormViewModel() override;

  // State.
  const std::optional<AtendimentoExterno> &editing() const { return m_editing; }
  const std::optional<AtendimentoExterno> &item() const { return m_item; }
  const std::optional<Cliente> &clienteSelecionado() const { return m_clienteSelecionado; }
  const QList<Objetivo> &objetivos() const { return m_objetivos; }
  const QList<Classificacao> &classificacoes() const { return m_classificacoes; }
  const QList<ResponsavelPeloAtendimento> &responsaveis() const { return m_responsaveis; }
  bool isPersisted() const { return m_isPersisted; }
  bool showClientePicker() const { return m_showClientePicker; }
  bool isBootstrapping() const { return m_isBootstrapping; }
  bool isSaving() const { return m_isSaving; }
  bool isFinishing() const { return m_isFinishing; }
  const std::optional<QString> &errorMessage() const { return m_errorMessage; }
  const std::optional<QString> &message() const { return m_message; }
  const QList<QImage> &atendimentoImages() const { return m_atendimentoImages; }
  bool isLoadingImages() const { return m_isLoadingImages; }

  // Derived values.
  bool isEditing() const { return m_editing.has_value(); }
  bool canSave() const;
  // The form shows its loading state: no visit yet, or the start-up runs.
  bool isLoading() const { return !m_item || m_isBootstrapping; }
  // The start-up ended without a visit to show: the loading area offers a retry.
  bool startupFailed() const { return !m_item && !m_isBootstrapping && m_errorMessage.has_value(); }
  // A new visit changed since it was prepared or last saved.
  bool hasUnsavedChanges() const;
  // The responsible entry of the visit, or none when it is not in responsaveis.
  std::optional<ResponsavelPeloAtendimento> responsavel() const;
  std::optional<Objetivo> objetivo() const;
  std::optional<Classificacao> classificacao() const;
  // The text of an optional field of the visit for editing: empty when absent.
  QString relatorioText() const;
  QString participantesText() const;
  // A draft left by an earlier form (a crash, a kill, an ended session) that
  // the new visit offers back; none while there is no question to ask.
  const std::optional<VisitDraft> &draftOffer() const { return m_draftOffer; }
  // The file the draft of this form goes to, once there is something to keep.
  QString draftPath() const;

  // Actions.
  // Loads catalogs and people, then prepares the new visit or fetches the
  // existing one; does nothing while a start-up runs.
  void bootstrap();
  void setShowClientePicker(bool show);
  // The customer picked in the picker becomes the visit's customer.
  void pickCliente(const Cliente &cliente);
  void setObjetivoId(const std::optional<QUuid> &id);
  void setClassificacaoId(const std::optional<QUuid> &id);
  // An empty text stores the field as absent; any other text is kept as typed.
  void setRelatorio(const QString &text);
  void setParticipantes(const QString &text);
  // Creates the visit the first time and updates it afterwards; finishing
  // stamps the report date and the end time with one instant and, once the
  // back-end took it, asks the screen to close.
  void saveVisit(bool finish);
  // The offered draft replaces the new visit, or is deleted.
  void restoreDraft();
  void refuseDraft();
  // The user threw the edits away: the draft goes and no other is written.
  void discardDraft();
  // Writes the draft now rather than after the delay.
  void flushDraft();

  // "14/03/2025 09:05": local time, pt_BR.
  static QString formatEnd(const QDateTime &value);
  // Latitude then longitude, six decimals.
  static QString formatCoordinate(double latitude, double longitude);
  // The size the form asks for on a screen whose visible area is visible
  // (1366 by 820 when there is no screen).
  static QSize preferredSize(bool existingVisit, const std::optional<QRect> &visible);

signals:
  void changed();
  // A finish was stored: the screen closes.
  void closeRequested();

private:
  void failStartup(const QString &description);
  void loadClassificacoes();
  void ensureResponsavel();
  void loadResponsaveis(ResponsavelPeloAtendimento responsavel);
  void prepareItem(const ResponsavelPeloAtendimento &responsavel);
  void fetchExisting();
  void loadClientes();
  void loadImages();
  void setOptionalText(std::optional<QString> AtendimentoExterno::*field, const QString &text);
  void contentChanged();
  void writeDraft();

  SessionStore &m_sessionStore;
  AtendimentoExternoRepository m_visits;
  ObjetivoRepository m_objetivoRepository;
  ClassificacaoRepository m_classificacaoRepository;
  ClienteRepository m_clientes;
  ResponsavelPeloAtendimentoRepository m_responsavelRepository;

  std::optional<AtendimentoExterno> m_editing;
  std::optional<AtendimentoExterno> m_item;
  std::optional<Cliente> m_clienteSelecionado;
  QList<Objetivo> m_objetivos;
  QList<Classificacao> m_classificacoes;
  QList<ResponsavelPeloAtendimento> m_responsaveis;
  bool m_isPersisted = false;
  bool m_showClientePicker = false;
  bool m_isBootstrapping = false;
  bool m_isSaving = false;
  bool m_isFinishing = false;
  std::optional<QString> m_errorMessage;
  std::optional<QString> m_message;
  QList<QImage> m_atendimentoImages;
  bool m_isLoadingImages = false;
  // The visit as it was prepared or last stored: what "unsaved" compares with.
  std::optional<AtendimentoExterno> m_stored;
  // Drafts of the signed-in user; none when nobody was signed in.
  std::optional<VisitDraftStore> m_drafts;
  QTimer m_draftTimer;
  std::optional<VisitDraft> m_draftOffer;
  QString m_draftOfferKey;
  // The key the draft of this form was last written under.
  QString m_draftKey;
  bool m_draftDiscarded = false;
  Tasks m_tasks{this};
};

} // namespace varnel
