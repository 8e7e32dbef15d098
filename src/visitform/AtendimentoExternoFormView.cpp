/*
 * Builds and drives the visit form dialog. A stacked widget holds a loading page (a spinner, or a
 * start-up failure with retry and close) and a scrolling content page. A new visit gets pickers,
 * an editable report, participants, and Salvar and Finalizar; an existing visit gets read-only
 * texts, images and image notes. Each changed() from the view model runs render(), which refreshes
 * every widget, then opens the client picker or the draft question and follows a save left
 * running. The first show starts bootstrap, and reject() asks before discarding unsaved changes.
 */
#include "visitform/AtendimentoExternoFormView.h"

#include "backend/SessionStore.h"
#include "registry/ClientePickerView.h"
#include "ui/BusySpinner.h"
#include "ui/ButtonStyles.h"
#include "ui/ConfirmationDialog.h"
#include "ui/MessageLine.h"
#include "ui/SheetPresenter.h"
#include "ui/TransientNotice.h"
#include "visitform/AccentFriendlyTextEditor.h"
#include "visitform/AtendimentoExternoFormViewModel.h"
#include "visitform/ParticipantesField.h"
#include "visitform/VisitImageGrid.h"
#include "visitform/VisitLocationBox.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace varnel {

namespace {

QString dash() { return QStringLiteral("—"); }

// A read-only value: trimmed, or the dash when there is nothing.
QString readOnlyText(const std::optional<QString> &value) {
  // An absent value, or one that is blank after trimming such as "  ", shows the dash.
  const QString trimmed = value.value_or(QString()).trimmed();
  return trimmed.isEmpty() ? dash() : trimmed;
}

QLabel *selectableLabel(const QString &name, QWidget *parent) {
  auto *label = new QLabel(parent);
  label->setObjectName(name);
  label->setWordWrap(true);
  // Plain text, so a name containing "<" or "&" is shown literally.
  label->setTextFormat(Qt::PlainText);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  return label;
}

void makeSecondary(QLabel *label) { label->setForegroundRole(QPalette::PlaceholderText); }

void scaleFont(QWidget *widget, double factor, bool bold) {
  QFont font = widget->font();
  // Multiplies the current size: a 13-point font with factor 1.1 becomes 14.3. Applying it twice
  // compounds.
  font.setPointSizeF(font.pointSizeF() * factor);
  font.setBold(bold);
  widget->setFont(font);
}

// The ids in order; renderPickers compares them to tell whether a catalog changed.
template <class Entry> QList<QUuid> idsOf(const QList<Entry> &entries) {
  QList<QUuid> ids;
  ids.reserve(entries.size());
  for (const Entry &e : entries)
    ids.push_back(e.id);
  return ids;
}

template <class Entry> void fillPicker(QComboBox *picker, const QList<Entry> &entries) {
  picker->clear();
  // Index 0 is the placeholder and carries no data, which pickedId reads as nothing picked.
  picker->addItem(QStringLiteral("— Selecionar —"));
  for (const Entry &e : entries)
    picker->addItem(e.descricao, e.id);
}

void selectIn(QComboBox *picker, const std::optional<QUuid> &id) {
  // With no id, or an id that is not listed (findData gives -1), the placeholder is selected.
  // Signals are blocked so that selecting from the model does not come back as a user pick.
  const int index = id ? picker->findData(*id) : 0;
  const QSignalBlocker blocker(picker);
  picker->setCurrentIndex(index < 0 ? 0 : index);
}

std::optional<QUuid> pickedId(QComboBox *picker) {
  // Only the placeholder lacks data, so an invalid variant means none.
  const QVariant data = picker->currentData();
  if (!data.isValid())
    return std::nullopt;
  return data.toUuid();
}

} // namespace

AtendimentoExternoFormView::AtendimentoExternoFormView(std::optional<AtendimentoExterno> editing,
                                                       SessionStore &sessionStore, QWidget *parent)
    : QDialog(parent), m_model(new AtendimentoExternoFormViewModel(std::move(editing), sessionStore, this)),
      m_sessionStore(sessionStore) {
  setObjectName(QStringLiteral("AtendimentoExternoFormView"));
  // Window-modal: the dialog blocks its parent window but not the rest of the application.
  setWindowModality(Qt::WindowModal);
  const bool existing = m_model->isEditing();
  setWindowTitle(existing ? QStringLiteral("Atendimento Finalizado") : QStringLiteral("Iniciar Atendimento"));
  setMinimumSize(640, 520);

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_pages = new QStackedWidget(this);
  m_pages->addWidget(buildLoadingPage());
  m_pages->addWidget(buildContentPage());
  layout->addWidget(m_pages);

  // Without a primary screen, preferredSize gets no bounds to fit into.
  std::optional<QRect> visible;
  if (const QScreen *screen = QGuiApplication::primaryScreen())
    visible = screen->availableGeometry();
  resize(AtendimentoExternoFormViewModel::preferredSize(existing, visible));

  connect(m_model, &AtendimentoExternoFormViewModel::changed, this, &AtendimentoExternoFormView::render);
  // closeRequested means the save finished, so the flag is dropped first; that keeps
  // followLeftSave from acting on the same outcome.
  connect(m_model, &AtendimentoExternoFormViewModel::closeRequested, this, [this] {
    m_leftWhileSaving = false;
    accept();
  });
  // This first render shows the loading page; bootstrap waits for the first show.
  render();
}

QWidget *AtendimentoExternoFormView::buildLoadingPage() {
  auto *page = new QWidget(this);
  page->setObjectName(QStringLiteral("loadingPage"));
  // A stacked widget's minimum size is the largest among its pages, so this also sets a floor for
  // the dialog while the content page shows.
  page->setMinimumSize(900, 520);
  auto *column = new QVBoxLayout(page);
  column->setSpacing(12);
  column->addStretch(1);
  m_loadingSpinner = new BusySpinner(page);
  column->addWidget(m_loadingSpinner, 0, Qt::AlignHCenter);
  m_loadingText = new QLabel(QStringLiteral("Carregando formulário..."), page);
  m_loadingText->setObjectName(QStringLiteral("loadingText"));
  makeSecondary(m_loadingText);
  column->addWidget(m_loadingText, 0, Qt::AlignHCenter);

  // A start-up that failed before there was a visit: the reason, a retry
  // and a way out, instead of a spinner that never stops.
  m_startupFailure = new QLabel(page);
  m_startupFailure->setObjectName(QStringLiteral("startupFailure"));
  m_startupFailure->setWordWrap(true);
  m_startupFailure->setTextFormat(Qt::PlainText);
  m_startupFailure->setAlignment(Qt::AlignCenter);
  m_startupFailure->setTextInteractionFlags(Qt::TextSelectableByMouse);
  m_startupFailure->setStyleSheet(QStringLiteral("color: #d70015;"));
  m_startupFailure->setMaximumWidth(640);
  column->addWidget(m_startupFailure, 0, Qt::AlignHCenter);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  m_loadingClose = new QPushButton(QStringLiteral("Fechar"), page);
  m_loadingClose->setObjectName(QStringLiteral("loadingClose"));
  // Return while "Fechar" has focus presses it.
  m_loadingClose->setAutoDefault(true);
  buttons->addWidget(m_loadingClose);
  m_retry = new QPushButton(QStringLiteral("Tentar novamente"), page);
  m_retry->setObjectName(QStringLiteral("retry"));
  styleProminent(m_retry);
  buttons->addWidget(m_retry);
  buttons->addStretch(1);
  column->addLayout(buttons);
  column->addStretch(1);

  // Retry reruns bootstrap, and render switches between the spinner and the failure as the model's
  // state changes.
  connect(m_retry, &QPushButton::clicked, m_model, &AtendimentoExternoFormViewModel::bootstrap);
  // reject is virtual, so this runs the override below and applies the same rules for closing.
  connect(m_loadingClose, &QPushButton::clicked, this, &QDialog::reject);
  return page;
}

// Each box is recorded in m_sections in build order for sectionCaptions. The box has no parent
// until a layout takes it.
QGroupBox *AtendimentoExternoFormView::section(const QString &caption, const QString &name) {
  auto *box = new QGroupBox(caption);
  box->setObjectName(name);
  m_sections.push_back(box);
  return box;
}

QWidget *AtendimentoExternoFormView::buildContentPage() {
  const bool existing = m_model->isEditing();
  auto *page = new QWidget(this);
  page->setObjectName(QStringLiteral("contentPage"));
  auto *column = new QVBoxLayout(page);
  column->setContentsMargins(16, 16, 16, 28);
  column->setSpacing(14);

  m_title =
      new QLabel(existing ? QStringLiteral("Atendimento Finalizado") : QStringLiteral("Iniciar Atendimento"), page);
  m_title->setObjectName(QStringLiteral("formTitle"));
  scaleFont(m_title, 1.55, true);
  column->addWidget(m_title);
  m_error = new MessageLine(MessageLine::Tone::Error, page);
  column->addWidget(m_error);
  m_message = new MessageLine(MessageLine::Tone::Success, page);
  column->addWidget(m_message);

  auto *scroll = new QScrollArea(page);
  scroll->setObjectName(QStringLiteral("sections"));
  // Resizable, so the body follows the viewport width; with the horizontal bar off, long content
  // wraps instead of scrolling sideways.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setAccessibleName(QStringLiteral("Seções do atendimento"));
  auto *body = new QWidget;
  auto *sections = new QVBoxLayout(body);
  sections->setContentsMargins(0, 0, 8, 0);
  sections->setSpacing(14);
  scroll->setWidget(body);
  // The sections and, 6 below them, the buttons.
  auto *lower = new QVBoxLayout;
  lower->setSpacing(6);
  lower->addWidget(scroll, 1);
  column->addLayout(lower, 1);

  // 1. The customer.
  QGroupBox *clientes = section(QStringLiteral("Clientes"), QStringLiteral("clientesSection"));
  auto *clienteRow = new QHBoxLayout(clientes);
  clienteRow->setContentsMargins(8, 4, 8, 4);
  clienteRow->setSpacing(10);
  auto *clienteColumn = new QVBoxLayout;
  clienteColumn->setSpacing(4);
  m_clienteNome = selectableLabel(QStringLiteral("clienteNome"), clientes);
  scaleFont(m_clienteNome, 1.1, true);
  m_clienteFantasia = selectableLabel(QStringLiteral("clienteFantasia"), clientes);
  makeSecondary(m_clienteFantasia);
  m_clienteCidade = selectableLabel(QStringLiteral("clienteCidade"), clientes);
  makeSecondary(m_clienteCidade);
  scaleFont(m_clienteCidade, 0.85, false);
  clienteColumn->addWidget(m_clienteNome);
  clienteColumn->addWidget(m_clienteFantasia);
  clienteColumn->addWidget(m_clienteCidade);
  clienteRow->addLayout(clienteColumn, 1);
  // Only a new visit can choose its customer; an existing visit shows it read-only.
  if (!existing) {
    m_pickCliente = new QPushButton(QStringLiteral("Pesquisar..."), clientes);
    m_pickCliente->setObjectName(QStringLiteral("pickCliente"));
    // Return on a focused button presses that button; only elsewhere does it
    // reach the default button, "Salvar".
    m_pickCliente->setAutoDefault(true);
    clienteRow->addWidget(m_pickCliente, 0, Qt::AlignVCenter);
    // The button only raises the model's flag; syncPicker opens the dialog on the render that
    // follows.
    connect(m_pickCliente, &QPushButton::clicked, this, [this] { m_model->setShowClientePicker(true); });
  }
  sections->addWidget(clientes);

  // 2. The objective; 3. responsible and classification side by side.
  const auto catalogSection = [&](QGroupBox *box, const QString &label, QComboBox *&picker, QLabel *&text,
                                  const QString &name) {
    auto *content = new QHBoxLayout(box);
    content->setContentsMargins(8, 4, 8, 4);
    if (existing) {
      text = selectableLabel(name + QStringLiteral("Text"), box);
      content->addWidget(text, 1);
      return;
    }
    auto *caption = new QLabel(label, box);
    picker = new QComboBox(box);
    picker->setObjectName(name + QStringLiteral("Picker"));
    picker->setAccessibleName(label);
    // At least 18 characters stay visible without letting long descriptions widen the form.
    picker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    picker->setMinimumContentsLength(18);
    // The buddy gives the caption's mnemonic and its accessible relation to the combo box.
    caption->setBuddy(picker);
    content->addWidget(caption);
    content->addWidget(picker, 1);
  };
  QGroupBox *objetivo = section(QStringLiteral("Objetivo da Visita"), QStringLiteral("objetivoSection"));
  catalogSection(objetivo, QStringLiteral("Objetivo"), m_objetivoPicker, m_objetivoText, QStringLiteral("objetivo"));
  sections->addWidget(objetivo);

  auto *peopleRow = new QHBoxLayout;
  peopleRow->setSpacing(14);
  QGroupBox *responsavel = section(QStringLiteral("Responsável"), QStringLiteral("responsavelSection"));
  auto *responsavelContent = new QVBoxLayout(responsavel);
  responsavelContent->setContentsMargins(8, 4, 8, 4);
  m_responsavel = selectableLabel(QStringLiteral("responsavel"), responsavel);
  responsavelContent->addWidget(m_responsavel);
  // Top alignment lets each box keep its own height when the other one is taller.
  peopleRow->addWidget(responsavel, 1, Qt::AlignTop);
  QGroupBox *classificacao = section(QStringLiteral("Classificação"), QStringLiteral("classificacaoSection"));
  catalogSection(classificacao, QStringLiteral("Classificação"), m_classificacaoPicker, m_classificacaoText,
                 QStringLiteral("classificacao"));
  peopleRow->addWidget(classificacao, 1, Qt::AlignTop);
  sections->addLayout(peopleRow);

  // 4. Start (never editable) and end.
  QGroupBox *datas = section(QStringLiteral("Datas"), QStringLiteral("datasSection"));
  auto *datasRow = new QHBoxLayout(datas);
  datasRow->setContentsMargins(8, 4, 8, 4);
  datasRow->setSpacing(16);
  datasRow->addStretch(1);
  auto *startCaption = new QLabel(QStringLiteral("Data/Hora. Início do Atendimento"), datas);
  m_start = new QDateTimeEdit(datas);
  m_start->setObjectName(QStringLiteral("start"));
  m_start->setDisplayFormat(QStringLiteral("dd/MM/yyyy HH:mm"));
  // Shown but disabled: render fills it from the visit's start, or from the current time.
  m_start->setEnabled(false);
  startCaption->setBuddy(m_start);
  datasRow->addWidget(startCaption);
  datasRow->addWidget(m_start);
  auto *endCaption = new QLabel(QStringLiteral("Data/Hora: Final do Atendimento"), datas);
  m_end = selectableLabel(QStringLiteral("end"), datas);
  // The end stays on one line beside its caption.
  m_end->setWordWrap(false);
  m_end->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  m_end->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  endCaption->setBuddy(m_end);
  datasRow->addWidget(endCaption);
  datasRow->addWidget(m_end);
  datasRow->addStretch(1);
  sections->addWidget(datas);

  // 5. Where the visit started and ended.
  auto *locations = new QHBoxLayout;
  locations->setSpacing(14);
  m_startLocation = new VisitLocationBox(VisitLocationBox::startTexts());
  m_startLocation->setObjectName(QStringLiteral("startLocation"));
  // The location boxes count as sections too, so their titles appear in sectionCaptions.
  m_sections.push_back(m_startLocation);
  m_endLocation = new VisitLocationBox(VisitLocationBox::endTexts());
  m_endLocation->setObjectName(QStringLiteral("endLocation"));
  m_sections.push_back(m_endLocation);
  locations->addWidget(m_startLocation, 1, Qt::AlignTop);
  locations->addWidget(m_endLocation, 1, Qt::AlignTop);
  sections->addLayout(locations);

  // 6. The report.
  QGroupBox *relatorio = section(QStringLiteral("Relatório"), QStringLiteral("relatorioSection"));
  auto *relatorioContent = new QVBoxLayout(relatorio);
  relatorioContent->setContentsMargins(8, 4, 8, 4);
  m_report = new AccentFriendlyTextEditor(relatorio);
  m_report->setEditable(!existing);
  relatorioContent->addWidget(m_report);
  sections->addWidget(relatorio);
  // Only the user's typing arrives here, because the editor stays silent while render sets its
  // text.
  connect(m_report, &AccentFriendlyTextEditor::textEdited, m_model, &AtendimentoExternoFormViewModel::setRelatorio);

  // 7. Participants.
  QGroupBox *participantes = section(QStringLiteral("Participantes"), QStringLiteral("participantesSection"));
  auto *participantesContent = new QVBoxLayout(participantes);
  participantesContent->setContentsMargins(8, 4, 8, 4);
  // Exactly one of the two participant widgets is created, and render checks which one exists.
  if (existing) {
    m_participantesText = selectableLabel(QStringLiteral("participantesText"), participantes);
    participantesContent->addWidget(m_participantesText);
  } else {
    m_participantes = new ParticipantesField(participantes);
    participantesContent->addWidget(m_participantes);
    connect(m_participantes, &ParticipantesField::textEdited, m_model,
            &AtendimentoExternoFormViewModel::setParticipantes);
  }
  sections->addWidget(participantes);

  // 8. and 9. What the mobile client recorded, for an existing visit.
  if (existing) {
    m_imagesBox = section(QStringLiteral("Imagens"), QStringLiteral("imagensSection"));
    auto *imagesContent = new QVBoxLayout(m_imagesBox);
    imagesContent->setContentsMargins(8, 4, 8, 4);
    // The loading row and the grid trade places in render while images load.
    m_imagesLoading = new QWidget(m_imagesBox);
    auto *loadingRow = new QHBoxLayout(m_imagesLoading);
    loadingRow->setContentsMargins(0, 4, 0, 4);
    loadingRow->addWidget(new BusySpinner(m_imagesLoading));
    auto *loadingText = new QLabel(QStringLiteral("Carregando imagens..."), m_imagesLoading);
    makeSecondary(loadingText);
    loadingRow->addWidget(loadingText);
    loadingRow->addStretch(1);
    imagesContent->addWidget(m_imagesLoading);
    m_imageGrid = new VisitImageGrid(m_imagesBox);
    imagesContent->addWidget(m_imageGrid);
    sections->addWidget(m_imagesBox);

    m_observacoesBox = section(QStringLiteral("Observações das Imagens"), QStringLiteral("observacoesSection"));
    auto *observacoesContent = new QVBoxLayout(m_observacoesBox);
    observacoesContent->setContentsMargins(8, 4, 8, 4);
    m_observacoesText = selectableLabel(QStringLiteral("observacoesText"), m_observacoesBox);
    observacoesContent->addWidget(m_observacoesText);
    sections->addWidget(m_observacoesBox);
  }
  // The stretch keeps short forms at the top of the scroll area.
  sections->addStretch(1);

  auto *buttons = new QHBoxLayout;
  m_close = new QPushButton(QStringLiteral("Fechar"), page);
  m_close->setObjectName(QStringLiteral("close"));
  m_close->setAutoDefault(true);
  buttons->addWidget(m_close);
  buttons->addStretch(1);
  // "Fechar" goes through the overridden reject, so unsaved changes are still asked about.
  connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
  if (!existing) {
    m_save = new QPushButton(QStringLiteral("Salvar"), page);
    m_save->setObjectName(QStringLiteral("save"));
    // Return in a field saves (it never finishes: that closes the visit for
    // good); a focused button takes Return for itself.
    m_save->setDefault(true);
    buttons->addWidget(m_save);
    m_finish = new QPushButton(QStringLiteral("Finalizar Atendimento"), page);
    m_finish->setObjectName(QStringLiteral("finish"));
    m_finish->setAutoDefault(true);
    styleProminent(m_finish);
    buttons->addWidget(m_finish);
    // canSave is checked again at click time, in addition to enabling the button.
    connect(m_save, &QPushButton::clicked, this, [this] {
      if (m_model->canSave())
        m_model->saveVisit(false);
    });
    connect(m_finish, &QPushButton::clicked, this, [this] {
      if (m_model->canSave())
        m_model->saveVisit(true);
    });
  }
  lower->addLayout(buttons);

  if (!existing) {
    // Picker changes go to the model. renderPickers blocks these signals while refilling and
    // reselecting, so only the user's choices arrive.
    connect(m_objetivoPicker, &QComboBox::currentIndexChanged, this,
            [this] { m_model->setObjetivoId(pickedId(m_objetivoPicker)); });
    connect(m_classificacaoPicker, &QComboBox::currentIndexChanged, this,
            [this] { m_model->setClassificacaoId(pickedId(m_classificacaoPicker)); });
    // Tab goes down the form, then to the buttons.
    const QList<QWidget *> order{
        m_pickCliente, m_objetivoPicker, m_classificacaoPicker, m_report->editor(), m_participantes, m_close,
        m_save,        m_finish};
    // Chained in pairs: setTabOrder(a, b) puts b right after a, so eight widgets take seven calls.
    for (qsizetype i = 1; i < order.size(); ++i)
      setTabOrder(order.at(i - 1), order.at(i));
  }
  return page;
}

QStringList AtendimentoExternoFormView::sectionCaptions() const {
  QStringList captions;
  for (const QGroupBox *box : m_sections)
    captions << box->title();
  return captions;
}

void AtendimentoExternoFormView::setTileLoader(map::TileLoader *loader) {
  // Both location boxes share the one loader.
  m_startLocation->setTileLoader(loader);
  m_endLocation->setTileLoader(loader);
}

void AtendimentoExternoFormView::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  // Once per opening: showing the window again (after it was minimised, say)
  // must not start the visit afresh over what was typed.
  if (!m_started && !event->spontaneous()) {
    m_started = true;
    m_model->bootstrap();
  }
}

void AtendimentoExternoFormView::reject() {
  const AtendimentoExternoFormViewModel &model = *m_model;
  // Closing here can only step aside, because the request is already on its way.
  if (model.isSaving() || model.isFinishing()) {
    // The request is already out and cannot be called back: nothing may be
    // called discarded. The sheet steps aside and closes once the save has
    // landed, so the list shows its outcome.
    if (m_leftWhileSaving)
      return;
    m_leftWhileSaving = true;
    // An open discard question is dismissed, since nothing can be discarded now.
    if (m_discard)
      m_discard->reject();
    // The notice goes on the parent because this dialog is about to hide.
    if (QWidget *over = parentWidget())
      TransientNotice::show(over, saveGoesOnText());
    // The dialog is hidden, not rejected: it stays alive so render can still react when the save
    // ends.
    hide();
    return;
  }
  // With nothing unsaved, the dialog closes without asking.
  if (!model.hasUnsavedChanges()) {
    QDialog::reject();
    return;
  }
  // A question that is already open is not asked a second time.
  if (m_discard)
    return;
  m_discard = new ConfirmationDialog(QStringLiteral("Descartar alterações?"),
                                     QStringLiteral("As alterações deste atendimento ainda não foram salvas."),
                                     QStringLiteral("Descartar"), this);
  // The cancel button keeps the user in the form, so Escape never discards anything.
  m_discard->cancelButton()->setText(QStringLiteral("Continuar editando"));
  connect(m_discard, &ConfirmationDialog::confirmed, this, [this] {
    // A save started since the question was asked: its visit will be
    // stored, so nothing is thrown away behind the user's back.
    if (m_model->isSaving() || m_model->isFinishing())
      return;
    m_model->discardDraft();
    QDialog::reject();
  });
  // open() returns at once, and the answer arrives through confirmed.
  m_discard->open();
}

void AtendimentoExternoFormView::followLeftSave() {
  const AtendimentoExternoFormViewModel &model = *m_model;
  // Acts only after the user has left during a save, and only once both the save and the finish
  // have ended.
  if (!m_leftWhileSaving || model.isSaving() || model.isFinishing())
    return;
  m_leftWhileSaving = false;
  if (model.errorMessage()) {
    // The save failed: the sheet comes back with the reason and everything
    // that was typed, to be saved again.
    show();
    raise();
    activateWindow();
    return;
  }
  // A finish that was stored closes the sheet through closeRequested.
  const std::optional<AtendimentoExterno> &item = model.item();
  // A visible sheet means the user came back or never left, so nothing more is done here.
  if (isVisible() || (item && item->dataHoraFinalizandoAtendimento))
    return;
  // Stored: the sheet closes now, and the list reloads with the visit.
  QDialog::reject();
}

void AtendimentoExternoFormView::syncDraftQuestion() {
  const std::optional<VisitDraft> &offer = m_model->draftOffer();
  // Asked once: only while an offer exists, no question is open, and the sheet is visible. Renders
  // that run before the first show therefore wait.
  if (!offer || m_draftQuestion || !isVisible())
    return;
  m_draftQuestion = new ConfirmationDialog(AtendimentoExternoFormViewModel::draftOfferTitle(),
                                           AtendimentoExternoFormViewModel::draftOfferText(offer->savedAt),
                                           QStringLiteral("Descartar rascunho"), this);
  m_draftQuestion->setObjectName(QStringLiteral("draftQuestion"));
  m_draftQuestion->setSubject(offer->cliente ? offer->cliente->nomeRazao
                                             : QStringLiteral("Nenhum cliente selecionado"));
  // Escape and the close box keep the draft: nothing is lost by a slip.
  m_draftQuestion->cancelButton()->setText(QStringLiteral("Recuperar"));
  // "Descartar rascunho" refuses the draft; cancelling, by button, Escape or close box, restores
  // it.
  connect(m_draftQuestion, &ConfirmationDialog::confirmed, m_model, &AtendimentoExternoFormViewModel::refuseDraft);
  connect(m_draftQuestion, &ConfirmationDialog::cancelled, m_model, &AtendimentoExternoFormViewModel::restoreDraft);
  m_draftQuestion->open();
}

void AtendimentoExternoFormView::render() {
  const AtendimentoExternoFormViewModel &model = *m_model;
  const bool existing = model.isEditing();
  const bool loading = model.isLoading();
  // Index 0 is the loading page and 1 the content page, in the order the constructor added them.
  m_pages->setCurrentIndex(loading ? 0 : 1);

  const bool failed = model.startupFailed();
  m_loadingSpinner->setVisible(!failed);
  m_loadingText->setVisible(!failed);
  m_startupFailure->setVisible(failed);
  // The failure text is cleared whenever the start-up did not fail.
  m_startupFailure->setText(failed ? model.errorMessage().value_or(QString()) : QString());
  m_retry->setVisible(failed);
  m_loadingClose->setVisible(failed);

  m_error->setMessage(model.errorMessage());
  m_message->setMessage(model.message());

  // The customer.
  const std::optional<Cliente> &cliente = model.clienteSelecionado();
  m_clienteNome->setText(cliente ? cliente->nomeRazao : QStringLiteral("Nenhum cliente selecionado"));
  const auto optionalLine = [](QLabel *label, const std::optional<QString> &value) {
    // Absent or empty lines are hidden, so a customer without a trade name or a city leaves no
    // blank row.
    const bool shown = value && !value->isEmpty();
    label->setText(shown ? *value : QString());
    label->setVisible(shown);
  };
  optionalLine(m_clienteFantasia, cliente ? cliente->nomeFantasia : std::nullopt);
  optionalLine(m_clienteCidade, cliente ? cliente->cidade : std::nullopt);

  renderPickers();

  if (const auto responsavel = model.responsavel()) {
    m_responsavel->setText(responsavel->nome);
    // The font is reset to the dialog's own before scaling, because render runs on every change
    // and scaleFont multiplies. Without the reset, 1.1 would become 1.21 on the second render.
    m_responsavel->setFont(font());
    scaleFont(m_responsavel, 1.1, true);
    m_responsavel->setForegroundRole(QPalette::WindowText);
  } else {
    m_responsavel->setText(QStringLiteral("Responsável não carregado."));
    m_responsavel->setFont(font());
    scaleFont(m_responsavel, 0.85, false);
    makeSecondary(m_responsavel);
  }

  const std::optional<AtendimentoExterno> &item = model.item();
  // A visit with no valid start shows the current time.
  m_start->setDateTime(item && item->dataVisita.isValid() ? item->dataVisita.toLocalTime()
                                                          : QDateTime::currentDateTime());
  const std::optional<QDateTime> end = item ? item->dataHoraFinalizandoAtendimento : std::nullopt;
  m_end->setText(end ? AtendimentoExternoFormViewModel::formatEnd(*end)
                     : QStringLiteral("Será preenchido ao finalizar"));
  m_end->setForegroundRole(end ? QPalette::WindowText : QPalette::PlaceholderText);

  m_startLocation->setPosition(parseLocation(item ? item->localizacao : std::nullopt));
  m_endLocation->setPosition(parseLocation(item ? item->geofinalizado : std::nullopt));

  // Equal text changes nothing, so repeated renders do not disturb the caret or a composition in
  // progress.
  m_report->setText(model.relatorioText());
  m_report->setEditable(!existing);
  if (m_participantes)
    m_participantes->setText(model.participantesText());
  if (m_participantesText)
    m_participantesText->setText(readOnlyText(item ? item->participantes : std::nullopt));

  if (existing) {
    const bool loadingImages = model.isLoadingImages();
    // The images box is hidden once loading has ended with no images.
    m_imagesBox->setVisible(loadingImages || !model.atendimentoImages().isEmpty());
    m_imagesLoading->setVisible(loadingImages);
    m_imageGrid->setVisible(!loadingImages);
    m_imageGrid->setImages(model.atendimentoImages());
    const std::optional<QString> observacoes = item ? item->imagensObservacoes : std::nullopt;
    // Notes that are blank after trimming hide their box.
    m_observacoesBox->setVisible(observacoes && !observacoes->trimmed().isEmpty());
    m_observacoesText->setText(readOnlyText(observacoes));
  }

  // "Salvar" and "Finalizar" exist only for a new visit, and always together.
  if (m_save) {
    const bool canSave = model.canSave();
    m_save->setText(model.isSaving() ? QStringLiteral("Salvando...") : QStringLiteral("Salvar"));
    m_save->setEnabled(canSave);
    m_finish->setText(model.isFinishing() ? QStringLiteral("Finalizando...") : QStringLiteral("Finalizar Atendimento"));
    m_finish->setEnabled(canSave);
  }
  // The discard question has no say while a save or the finish is out.
  if (m_discard && (model.isSaving() || model.isFinishing()))
    m_discard->reject();
  // These run after the widgets show the new state. followLeftSave comes last because it may close
  // the dialog.
  syncPicker();
  syncDraftQuestion();
  followLeftSave();
}

void AtendimentoExternoFormView::renderPickers() {
  const AtendimentoExternoFormViewModel &model = *m_model;
  const std::optional<AtendimentoExterno> &item = model.item();
  // An existing visit shows its objective and classification as read-only text.
  if (model.isEditing()) {
    const auto objetivo = model.objetivo();
    m_objetivoText->setText(readOnlyText(objetivo ? std::optional(objetivo->descricao) : std::nullopt));
    const auto classificacao = model.classificacao();
    m_classificacaoText->setText(readOnlyText(classificacao ? std::optional(classificacao->descricao) : std::nullopt));
    return;
  }
  // The picker is refilled only when the ids change, so an unchanged catalog keeps an open popup.
  // Signals are blocked because clearing and refilling change the index.
  if (const QList<QUuid> ids = idsOf(model.objetivos()); ids != m_shownObjetivos) {
    m_shownObjetivos = ids;
    const QSignalBlocker blocker(m_objetivoPicker);
    fillPicker(m_objetivoPicker, model.objetivos());
  }
  if (const QList<QUuid> ids = idsOf(model.classificacoes()); ids != m_shownClassificacoes) {
    m_shownClassificacoes = ids;
    const QSignalBlocker blocker(m_classificacaoPicker);
    fillPicker(m_classificacaoPicker, model.classificacoes());
  }
  // The selection is taken from the visit on every render, so a picker always shows what the model
  // holds.
  selectIn(m_objetivoPicker, item ? item->objetivoId : std::nullopt);
  selectIn(m_classificacaoPicker, item ? item->classificacaoId : std::nullopt);
}

void AtendimentoExternoFormView::syncPicker() {
  // Only one picker is open at a time, and only while the model asks for it.
  if (!m_model->showClientePicker() || m_picker)
    return;
  m_picker = new ClientePickerView(m_sessionStore.client(), this);
  // The picker deletes itself once closed.
  m_picker->setAttribute(Qt::WA_DeleteOnClose);
  m_picker->setWindowModality(Qt::WindowModal);
  // Sized to fit the room this dialog offers.
  SheetPresenter::fitInto(m_picker, SheetPresenter::roomFor(this));
  connect(m_picker, &ClientePickerView::selected, m_model, &AtendimentoExternoFormViewModel::pickCliente);
  // Any close of the picker, with or without a choice, turns the model's flag off.
  connect(m_picker, &QDialog::finished, m_model, [this] { m_model->setShowClientePicker(false); });
  m_picker->open();
}

} // namespace varnel
