/*
 * Builds the visit list screen and keeps it in step with its screen model: input goes to the model
 * through the connections made in wire, and each changed signal of the model calls render, which
 * writes the model's state back into the widgets. Writes that would echo back as input are
 * blocked, or skipped when the widget already shows the value. Selection runs both ways through
 * m_shownSelection, which remembers the model selection the table last showed, so render touches
 * the table's selection only when the model's differs. The form sheet, the archive confirmation
 * and the PDF spinner are driven from render too.
 */
#include "visitlist/AtendimentoExternoListView.h"

#include "ui/Icons.h"
#include "ui/ListScreenBinding.h"
#include "ui/ListScreenFrame.h"
#include "ui/SheetPresenter.h"
#include "visitlist/VisitTableModel.h"
#include "visitlist/VisitTableView.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>

namespace varnel {

namespace {

// Hands the report's path to the desktop's default handler; a false result makes the model set an
// error text for the viewer.
bool openWithDesktop(const QString &path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

QDateEdit *datePicker(const QString &name, const QString &label, QWidget *parent) {
  auto *picker = new QDateEdit(QDate::currentDate(), parent);
  picker->setObjectName(name);
  picker->setAccessibleName(label);
  picker->setCalendarPopup(true);
  picker->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
  // showBound casts graphicsEffect() to QGraphicsOpacityEffect and dims it to 0.35 when the bound
  // is off, so every picker made here must keep this effect.
  picker->setGraphicsEffect(new QGraphicsOpacityEffect(picker));
  return picker;
}

QCheckBox *boundSwitch(const QString &name, const QString &label, QWidget *parent) {
  // The label is hidden; the tooltip and the accessible name carry it.
  auto *toggle = new QCheckBox(parent);
  toggle->setObjectName(name);
  toggle->setAccessibleName(label);
  toggle->setToolTip(QStringLiteral("Ativar filtro '%1'").arg(label));
  toggle->setAccessibleDescription(toggle->toolTip());
  return toggle;
}

// Mirrors one optional day bound into its switch and picker. Signals are blocked while setting
// them, because toggled and dateChanged are wired straight to the model's setters and would write
// the value back. With no bound the picker shows today, disabled.
void showBound(QCheckBox *toggle, QDateEdit *picker, const std::optional<QDateTime> &bound) {
  if (toggle->isChecked() != bound.has_value()) {
    const QSignalBlocker block(toggle);
    toggle->setChecked(bound.has_value());
  }
  // The bound is a date-time and the picker shows its local date; comparing first leaves an
  // unchanged date alone.
  const QDate date = bound ? bound->toLocalTime().date() : QDate::currentDate();
  if (picker->date() != date) {
    const QSignalBlocker block(picker);
    picker->setDate(date);
  }
  picker->setEnabled(bound.has_value());
  static_cast<QGraphicsOpacityEffect *>(picker->graphicsEffect())->setOpacity(bound ? 1.0 : 0.35);
}

} // namespace

AtendimentoExternoListView::AtendimentoExternoListView(BackendClient &client, VisitFormFactory formFactory,
                                                       AtendimentoExternoListViewModel::FileOpener opener,
                                                       QWidget *parent)
    : QWidget(parent),
      m_model(new AtendimentoExternoListViewModel(
          client, opener ? std::move(opener) : AtendimentoExternoListViewModel::FileOpener(openWithDesktop), this)),
      m_formFactory(std::move(formFactory)) {
  setObjectName(QStringLiteral("AtendimentoExternoListView"));
  setWindowTitle(QStringLiteral("Atendimentos Veterinários"));
  ensureIconTheme();
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_frame = new ListScreenFrame({windowTitle(), QStringLiteral("Pesquisar por nome fantasia…"), QStringLiteral("Novo")},
                                this);
  layout->addWidget(m_frame);

  m_count = new QLabel;
  m_count->setObjectName(QStringLiteral("visitCount"));
  m_count->setForegroundRole(QPalette::PlaceholderText);
  m_frame->addTitleNote(m_count);
  auto *exportButton =
      new QPushButton(themedIcon({QStringLiteral("document-save-as"), QStringLiteral("document-export")}),
                      QStringLiteral("Exportar CSV…"));
  exportButton->setObjectName(QStringLiteral("exportCsv"));
  exportButton->setAutoDefault(false);
  connect(exportButton, &QPushButton::clicked, this, &AtendimentoExternoListView::exportCsv);
  m_frame->addTitleAction(exportButton);

  m_frame->replaceSearchBar(buildFilterBar(), m_search);
  m_frame->showHeaderDivider();
  m_frame->setRefreshWhileLoading(true);

  m_table = new VisitTableView;
  m_table->setObjectName(QStringLiteral("visitTable"));
  m_rows = new VisitTableModel(*m_model, this);
  m_table->setModel(m_rows);
  m_frame->setContent(m_table, ListScreenFrame::Open::OnClick);
  m_frame->enableRowMenu();
  m_sheets = new SheetPresenter(this);
  // wire needs the table's selection model, which exists only after setModel above; render then
  // shows the model's first state.
  wire();
  render();
}

QWidget *AtendimentoExternoListView::buildFilterBar() {
  auto *bar = new QWidget;
  bar->setObjectName(QStringLiteral("filterBar"));
  auto *row = new QHBoxLayout(bar);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  m_search = new QLineEdit(bar);
  m_search->setObjectName(QStringLiteral("search"));
  m_search->setPlaceholderText(QStringLiteral("Pesquisar por nome fantasia…"));
  m_search->setAccessibleName(QStringLiteral("Pesquisar por nome fantasia"));
  m_search->setMinimumWidth(280);
  m_search->setMinimumHeight(28);
  m_search->setClearButtonEnabled(true);
  row->addWidget(m_search);

  auto *divider = new QFrame(bar);
  divider->setFrameShape(QFrame::VLine);
  divider->setFrameShadow(QFrame::Sunken);
  divider->setFixedHeight(18);
  row->addWidget(divider);
  auto *visita = new QLabel(QStringLiteral("Visita:"), bar);
  visita->setForegroundRole(QPalette::PlaceholderText);
  row->addWidget(visita);
  m_deSwitch = boundSwitch(QStringLiteral("deSwitch"), QStringLiteral("De"), bar);
  m_dePicker = datePicker(QStringLiteral("dePicker"), QStringLiteral("De"), bar);
  m_ateSwitch = boundSwitch(QStringLiteral("ateSwitch"), QStringLiteral("Até"), bar);
  m_atePicker = datePicker(QStringLiteral("atePicker"), QStringLiteral("Até"), bar);
  for (QWidget *item : {static_cast<QWidget *>(m_deSwitch), static_cast<QWidget *>(m_dePicker),
                        static_cast<QWidget *>(m_ateSwitch), static_cast<QWidget *>(m_atePicker)})
    row->addWidget(item);
  m_clear = new QPushButton(QStringLiteral("Limpar"), bar);
  m_clear->setObjectName(QStringLiteral("clear"));
  m_clear->setAutoDefault(false);
  row->addWidget(m_clear);
  row->addStretch(1);
  return bar;
}

void AtendimentoExternoListView::wire() {
  bindListScreen(m_frame, m_sheets, m_model);
  connect(m_search, &QLineEdit::textChanged, m_model, &AtendimentoExternoListViewModel::setSearchFantasia);
  connect(m_deSwitch, &QCheckBox::toggled, m_model, &AtendimentoExternoListViewModel::setFiltroDeEnabled);
  connect(m_ateSwitch, &QCheckBox::toggled, m_model, &AtendimentoExternoListViewModel::setFiltroAteEnabled);
  connect(m_dePicker, &QDateEdit::dateChanged, m_model, &AtendimentoExternoListViewModel::setFiltroDe);
  connect(m_atePicker, &QDateEdit::dateChanged, m_model, &AtendimentoExternoListViewModel::setFiltroAte);
  connect(m_clear, &QPushButton::clicked, m_model, &AtendimentoExternoListViewModel::clear);

  // The header sorts; "PDF" does not, and keeps the indicator where it was.
  connect(m_table->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
    // Sections before PdfColumn map one to one onto VisitSortKey values; a click on the PDF
    // section or beyond only calls render, which sets the model's sort indicator again over the
    // one the click moved.
    if (section >= 0 && section < VisitTableModel::PdfColumn)
      m_model->toggleSort(VisitSortKey(section));
    else
      render();
  });

  // The PDF of a row, by its button or by Ctrl+P on the focused row.
  const auto pdf = [this](const QUuid &id) {
    // The visit is looked up by id in the model's rows, so an id the model does not hold does
    // nothing.
    if (const std::optional<AtendimentoExterno> item = m_model->recordWithId(id))
      m_model->generatePDF(*item);
  };
  connect(m_table, &VisitTableView::pdfClicked, this,
          [pdf](const QModelIndex &index) { pdf(index.data(RecordIdRole).toUuid()); });
  m_frame->addRowKey(QKeySequence(Qt::CTRL | Qt::Key_P), pdf);

  // The selected row is the screen model's selectedId.
  connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    if (rows.isEmpty())
      return; // the selected visit is hidden by the search or the day bounds
    const QUuid id = rows.first().data(RecordIdRole).toUuid();
    // m_shownSelection is set before select, so the render that select's changed signal causes
    // finds the two equal and does not select the row again.
    m_shownSelection = id;
    m_model->select(id);
  });
  connect(m_model, &AtendimentoExternoListViewModel::shownChanged, this, [this] {
    // The selected visit shown again after a search or the day bounds hid it.
    if (m_model->selectedId() && !m_table->selectionModel()->hasSelection())
      renderSelection();
  });
  connect(m_model, &AtendimentoExternoListViewModel::changed, this, &AtendimentoExternoListView::render);
}

void AtendimentoExternoListView::render() {
  const AtendimentoExternoListViewModel &model = *m_model;
  showListState(m_frame, model);
  m_frame->setLoadingText(model.loadingText().value_or(QString()));
  // The notice gives way to the error: only one of the two lines shows.
  m_frame->setNotice(model.errorMessage() ? std::nullopt : model.noticeMessage());
  if (m_search->text() != model.searchFantasia())
    m_search->setText(model.searchFantasia());
  showBound(m_deSwitch, m_dePicker, model.filtroDe());
  showBound(m_ateSwitch, m_atePicker, model.filtroAte());
  m_clear->setEnabled(model.canClear());
  // While a load runs the busy line counts; the rows shown may still be the
  // former list or part of the new one.
  m_count->setText(model.isLoading() ? QString() : model.countText());

  {
    // Blocking the header keeps the indicator written here from being sent on as a signal of the
    // header.
    const QSignalBlocker quiet(m_table->horizontalHeader());
    m_table->horizontalHeader()->setSortIndicator(int(model.sortKey()),
                                                  model.sortAscending() ? Qt::AscendingOrder : Qt::DescendingOrder);
  }
  if (model.selectedId() != m_shownSelection)
    renderSelection();
  m_table->setSpinning(model.generatingPDFId().has_value());

  const std::optional<AtendimentoExternoListViewModel::Route> route = model.formRoute();
  // A factory is passed instead of a dialog, so a dialog is built only when sync calls it; the
  // lambda holds its own copy of route.
  m_sheets->sync(route ? std::optional(route->id) : std::nullopt,
                 [this, route] { return m_formFactory(route->editing, this); });
  const std::optional<AtendimentoExterno> &toDelete = model.toDelete();
  // The confirmation is shown only while the model asks for it and has a visit to archive;
  // otherwise it is taken down.
  m_frame->syncArchiveConfirmation(
      model.showDeleteConfirm() && toDelete
          ? std::optional(ListScreenFrame::Confirmation{QStringLiteral("Excluir atendimento?"),
                                                        AtendimentoExternoListViewModel::archiveWarning(),
                                                        model.visitCaption(*toDelete)})
          : std::nullopt);
}

void AtendimentoExternoListView::renderSelection() {
  m_shownSelection = m_model->selectedId();
  // shownRowOf gives -1 for a visit hidden by the search or the day bounds, or one not loaded.
  const int row = m_shownSelection ? m_model->shownRowOf(*m_shownSelection) : -1;
  if (row < 0) {
    // A selected visit that is hidden keeps the table's empty selection; only the absence of any
    // selection clears the table.
    if (!m_shownSelection)
      m_table->clearSelection();
    return;
  }
  // Selecting the whole row fires selectionChanged, which calls select with the same id; the
  // model's select then returns without a change.
  m_table->selectionModel()->setCurrentIndex(m_rows->index(row, 0),
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void AtendimentoExternoListView::exportCsv() {
  auto *dialog = new QFileDialog(this, QStringLiteral("Exportar CSV"));
  // open() does not block, and WA_DeleteOnClose frees the dialog once it closes; only an accepted
  // path reaches the model's exportCsv, which writes the rows shown and sets the notice or the
  // error.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setNameFilter(QStringLiteral("CSV (*.csv)"));
  dialog->setDefaultSuffix(QStringLiteral("csv"));
  dialog->setDirectory(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
  dialog->selectFile(QStringLiteral("atendimentos.csv"));
  connect(dialog, &QFileDialog::fileSelected, m_model, &AtendimentoExternoListViewModel::exportCsv);
  dialog->open();
}

} // namespace varnel
