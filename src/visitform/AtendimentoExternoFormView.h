#pragma once
// The visit form, shown as a window-modal sheet with open(): starts, saves
// and finishes a new visit, or shows an existing one read-only with its
// positions and images. It closes itself; the opener reloads on finished().

#include "model/AtendimentoExterno.h"
#include "registry/ClientePickerView.h"
#include "ui/ConfirmationDialog.h"

#include <QDialog>
#include <QPointer>

#include <optional>

class QComboBox;
class QDateTimeEdit;
class QGroupBox;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace varnel::map {
class TileLoader;
} // namespace varnel::map

namespace varnel {

class AccentFriendlyTextEditor;
class AtendimentoExternoFormViewModel;
class BusySpinner;
class MessageLine;
class ParticipantesField;
class SessionStore;
class VisitImageGrid;
class VisitLocationBox;

class AtendimentoExternoFormView : public QDialog {
  Q_OBJECT
public:
  // editing absent: a new visit; present: that visit, read-only.
  AtendimentoExternoFormView(std::optional<AtendimentoExterno> editing, SessionStore &sessionStore,
                             QWidget *parent = nullptr);

  // Where the maps take their tiles from (not taken over; it must outlive
  // the form). Call before the form is shown; by default the build's tile
  // server, cached on disk.
  void setTileLoader(map::TileLoader *loader);

  AtendimentoExternoFormViewModel &model() const { return *m_model; }

  // Parts a test or the opener looks at.
  QLabel *titleLabel() const { return m_title; }
  QLabel *loadingLabel() const { return m_loadingText; }
  QLabel *startupFailureLabel() const { return m_startupFailure; }
  QPushButton *retryButton() const { return m_retry; }
  MessageLine *errorLine() const { return m_error; }
  MessageLine *messageLine() const { return m_message; }
  QLabel *clienteNameLabel() const { return m_clienteNome; }
  QPushButton *pickClienteButton() const { return m_pickCliente; }
  QComboBox *objetivoPicker() const { return m_objetivoPicker; }
  QComboBox *classificacaoPicker() const { return m_classificacaoPicker; }
  QLabel *objetivoLabel() const { return m_objetivoText; }
  QLabel *classificacaoLabel() const { return m_classificacaoText; }
  QLabel *responsavelLabel() const { return m_responsavel; }
  QDateTimeEdit *startPicker() const { return m_start; }
  QLabel *endLabel() const { return m_end; }
  VisitLocationBox *startLocation() const { return m_startLocation; }
  VisitLocationBox *endLocation() const { return m_endLocation; }
  AccentFriendlyTextEditor *reportEditor() const { return m_report; }
  ParticipantesField *participantesField() const { return m_participantes; }
  QLabel *participantesLabel() const { return m_participantesText; }
  QGroupBox *imagesBox() const { return m_imagesBox; }
  VisitImageGrid *imageGrid() const { return m_imageGrid; }
  QGroupBox *observacoesBox() const { return m_observacoesBox; }
  QPushButton *closeButton() const { return m_close; }
  QPushButton *saveButton() const { return m_save; }
  QPushButton *finishButton() const { return m_finish; }
  ClientePickerView *clientePicker() const { return m_picker; }
  // The question before unsaved edits are thrown away, while it is open.
  ConfirmationDialog *discardConfirmation() const { return m_discard; }
  // The question whether to take back an earlier draft, while it is open.
  ConfirmationDialog *draftQuestion() const { return m_draftQuestion; }
  // The sheet was left while a save ran: it is hidden and closes when the
  // save lands (it comes back with the failure when the save fails).
  bool isLeftWhileSaving() const { return m_leftWhileSaving; }
  static QString saveGoesOnText() {
    return QStringLiteral("O atendimento continua sendo salvo e aparecerá na lista quando terminar.");
  }
  // Every section caption, top to bottom.
  QStringList sectionCaptions() const;

public slots:
  // Asks first when a new visit has unsaved edits (Escape, "Fechar", the
  // window's close button all come here). While a save or the finish is on
  // its way nothing is asked: the sheet is left and the save goes on.
  void reject() override;

protected:
  void showEvent(QShowEvent *event) override;

private:
  QWidget *buildLoadingPage();
  QWidget *buildContentPage();
  QGroupBox *section(const QString &caption, const QString &name);
  void render();
  void renderPickers();
  void syncPicker();
  void syncDraftQuestion();
  void followLeftSave();

  AtendimentoExternoFormViewModel *m_model;
  SessionStore &m_sessionStore;
  map::TileLoader *m_tileLoader = nullptr;
  bool m_started = false;
  QList<QGroupBox *> m_sections;

  QStackedWidget *m_pages;
  BusySpinner *m_loadingSpinner;
  QLabel *m_loadingText;
  QLabel *m_startupFailure;
  QPushButton *m_retry;
  QPushButton *m_loadingClose;

  QLabel *m_title;
  MessageLine *m_error;
  MessageLine *m_message;
  QLabel *m_clienteNome;
  QLabel *m_clienteFantasia;
  QLabel *m_clienteCidade;
  QPushButton *m_pickCliente = nullptr;
  QComboBox *m_objetivoPicker = nullptr;
  QComboBox *m_classificacaoPicker = nullptr;
  QLabel *m_objetivoText = nullptr;
  QLabel *m_classificacaoText = nullptr;
  QLabel *m_responsavel;
  QDateTimeEdit *m_start;
  QLabel *m_end;
  QWidget *m_locationsRow;
  VisitLocationBox *m_startLocation = nullptr;
  VisitLocationBox *m_endLocation = nullptr;
  AccentFriendlyTextEditor *m_report;
  ParticipantesField *m_participantes = nullptr;
  QLabel *m_participantesText = nullptr;
  QGroupBox *m_imagesBox = nullptr;
  QWidget *m_imagesLoading = nullptr;
  VisitImageGrid *m_imageGrid = nullptr;
  QGroupBox *m_observacoesBox = nullptr;
  QLabel *m_observacoesText = nullptr;
  QPushButton *m_close;
  QPushButton *m_save = nullptr;
  QPushButton *m_finish = nullptr;
  QPointer<ClientePickerView> m_picker;
  QPointer<ConfirmationDialog> m_discard;
  QPointer<ConfirmationDialog> m_draftQuestion;
  bool m_leftWhileSaving = false;
  QList<QUuid> m_shownObjetivos;
  QList<QUuid> m_shownClassificacoes;
};

} // namespace varnel
