#include "visitlist/AtendimentoExternoListView.h"

#include "ui/BusySpinner.h"
#include "ui/ButtonStyles.h"
#include "ui/ConfirmationDialog.h"
#include "ui/Icons.h"
#include "ui/MessageLine.h"
#include "ui/SheetPresenter.h"
#include "visitlist/VisitRowsModel.h"
#include "visitlist/VisitTableView.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QShortcut>
#include <QStandardPaths>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace varnel {

namespace {

QFrame *divider(QWidget *parent, Qt::Orientation orientation) {
  auto *line = new QFrame(parent);
  line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
  line->setFrameShadow(QFrame::Sunken);
  if (orientation == Qt::Vertical)
    line->setFixedHeight(18);
  return line;
}

void openWithDesktop(const QString &path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

QDateEdit *datePicker(const QString &name, QWidget *parent) {
  auto *picker = new QDateEdit(QDate::currentDate(), parent);
  picker->setObjectName(name);
  picker->setAccessibleName(name);
  picker->setCalendarPopup(true);
  picker->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
  picker->setGraphicsEffect(new QGraphicsOpacityEffect(picker));
  return picker;
}

QCheckBox *boundSwitch(const QString &label, QWidget *parent) {
  // The label is hidden; the tooltip and the accessible name carry it.
  auto *toggle = new QCheckBox(parent);
  toggle->setObjectName(QStringLiteral("switch") + label);
  toggle->setAccessibleName(label);
  toggle->setToolTip(QStringLiteral("Ativar filtro '%1'").arg(label));
  return toggle;
}

void showBound(QCheckBox *toggle, QDateEdit *picker, const std::optional<QDateTime> &bound) {
  if (toggle->isChecked() != bound.has_value()) {
    const QSignalBlocker block(toggle);
    toggle->setChecked(bound.has_value());
  }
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
  layout->setSpacing(0);

  // Toolbar: the title and the screen's actions.
  auto *toolbar = new QWidget(this);
  auto *toolRow = new QHBoxLayout(toolbar);
  toolRow->setContentsMargins(12, 6, 12, 6);
  auto *title = new QLabel(windowTitle(), toolbar);
  title->setObjectName(QStringLiteral("screenTitle"));
  QFont titleFont = title->font();
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.45);
  titleFont.setBold(true);
  title->setFont(titleFont);
  toolRow->addWidget(title);
  m_count = new QLabel(toolbar);
  m_count->setObjectName(QStringLiteral("visitCount"));
  m_count->setForegroundRole(QPalette::PlaceholderText);
  toolRow->addSpacing(12);
  toolRow->addWidget(m_count, 0, Qt::AlignVCenter);
  toolRow->addStretch(1);
  m_export = new QPushButton(themedIcon({QStringLiteral("document-save-as"), QStringLiteral("document-export")}),
                             QStringLiteral("Exportar CSV…"), toolbar);
  m_refresh = new QPushButton(themedIcon({QStringLiteral("view-refresh")}), QStringLiteral("Atualizar"), toolbar);
  m_refresh->setToolTip(QStringLiteral("F5"));
  m_new = new QPushButton(themedIcon({QStringLiteral("list-add")}), QStringLiteral("Novo"), toolbar);
  m_new->setToolTip(QStringLiteral("Ctrl+N"));
  styleProminent(m_new);
  for (QPushButton *button : {m_export, m_refresh, m_new}) {
    button->setAutoDefault(false);
    toolRow->addWidget(button);
  }
  layout->addWidget(toolbar);

  // Filter bar.
  auto *filters = new QWidget(this);
  filters->setObjectName(QStringLiteral("filterBar"));
  filters->setAutoFillBackground(true);
  filters->setBackgroundRole(QPalette::Window);
  auto *filterRow = new QHBoxLayout(filters);
  filterRow->setContentsMargins(12, 8, 12, 8);
  filterRow->setSpacing(10);
  m_search = new QLineEdit(filters);
  m_search->setObjectName(QStringLiteral("search"));
  m_search->setPlaceholderText(QStringLiteral("Pesquisar por nome fantasia…"));
  m_search->setMinimumWidth(280);
  m_search->setClearButtonEnabled(true);
  filterRow->addWidget(m_search);
  filterRow->addWidget(divider(filters, Qt::Vertical));
  auto *visita = new QLabel(QStringLiteral("Visita:"), filters);
  visita->setForegroundRole(QPalette::PlaceholderText);
  filterRow->addWidget(visita);
  m_deSwitch = boundSwitch(QStringLiteral("De"), filters);
  m_dePicker = datePicker(QStringLiteral("De"), filters);
  m_ateSwitch = boundSwitch(QStringLiteral("Até"), filters);
  m_atePicker = datePicker(QStringLiteral("Até"), filters);
  for (QWidget *item : {static_cast<QWidget *>(m_deSwitch), static_cast<QWidget *>(m_dePicker),
                        static_cast<QWidget *>(m_ateSwitch), static_cast<QWidget *>(m_atePicker)})
    filterRow->addWidget(item);
  m_clear = new QPushButton(QStringLiteral("Limpar"), filters);
  m_clear->setAutoDefault(false);
  filterRow->addWidget(m_clear);
  filterRow->addStretch(1);
  layout->addWidget(filters);
  layout->addWidget(divider(this, Qt::Horizontal));

  // Header row: the seven sortable cells, "•" between them, then "PDF". It
  // scrolls sideways with the rows.
  auto *headerClip = new QWidget(this);
  headerClip->setAutoFillBackground(true);
  headerClip->setBackgroundRole(QPalette::Window);
  m_headerRow = new QWidget(headerClip);
  m_headerRow->setObjectName(QStringLiteral("headerRow"));
  QFont headerFont = VisitRowDelegate::rowFont(font());
  const int headerHeight = QFontMetrics(headerFont).height() + 12 + 6;
  const VisitColumnGeometry geometry = VisitColumnGeometry::forFont(headerFont, headerHeight);
  m_headerRow->setFixedSize(geometry.totalWidth, headerHeight);
  headerClip->setFixedHeight(headerHeight);
  for (size_t i = 0; i < allVisitSortKeys.size(); ++i) {
    const VisitSortKey key = allVisitSortKeys[i];
    auto *cell = new QToolButton(m_headerRow);
    cell->setObjectName(QStringLiteral("sort") + QString::number(int(i)));
    cell->setAutoRaise(true);
    cell->setFont(headerFont);
    cell->setForegroundRole(QPalette::PlaceholderText);
    cell->setToolButtonStyle(Qt::ToolButtonTextOnly);
    cell->setText(visitSortLabel(key));
    cell->setToolTip(QStringLiteral("Ordenar por ") + visitSortLabel(key));
    cell->setStyleSheet(QStringLiteral("QToolButton { text-align: left; border: none; padding: 0; }"));
    const QRect place = geometry.cells.at(qsizetype(i));
    cell->setGeometry(place.x(), 3, place.width(), headerHeight - 6);
    connect(cell, &QToolButton::clicked, m_model, [this, key] { m_model->toggleSort(key); });
    m_headerCells << cell;
  }
  for (const QRect &bullet : geometry.bullets) {
    auto *dot = new QLabel(QStringLiteral("•"), m_headerRow);
    dot->setFont(headerFont);
    dot->setForegroundRole(QPalette::PlaceholderText);
    dot->setAlignment(Qt::AlignCenter);
    dot->setGeometry(bullet);
  }
  auto *pdfTitle = new QLabel(QStringLiteral("PDF"), m_headerRow);
  pdfTitle->setFont(headerFont);
  pdfTitle->setForegroundRole(QPalette::PlaceholderText);
  pdfTitle->setAlignment(Qt::AlignCenter);
  pdfTitle->setGeometry(geometry.cells.at(7));
  layout->addWidget(headerClip);
  layout->addWidget(divider(this, Qt::Horizontal));

  // Busy indicator, error and notice lines.
  m_busyRow = new QWidget(this);
  auto *busyLayout = new QHBoxLayout(m_busyRow);
  busyLayout->setContentsMargins(0, 8, 0, 8);
  busyLayout->setSpacing(8);
  m_busy = new BusySpinner(m_busyRow);
  m_busy->setObjectName(QStringLiteral("busy"));
  m_loadingText = new QLabel(m_busyRow);
  m_loadingText->setObjectName(QStringLiteral("loadingText"));
  m_loadingText->setForegroundRole(QPalette::PlaceholderText);
  busyLayout->addStretch(1);
  busyLayout->addWidget(m_busy, 0, Qt::AlignVCenter);
  busyLayout->addWidget(m_loadingText, 0, Qt::AlignVCenter);
  busyLayout->addStretch(1);
  m_busyRow->hide();
  layout->addWidget(m_busyRow);
  m_error = new MessageLine(MessageLine::Tone::Error, this);
  m_error->setContentsMargins(12, 4, 12, 4);
  layout->addWidget(m_error);
  m_notice = new MessageLine(MessageLine::Tone::Success, this);
  m_notice->setContentsMargins(12, 4, 12, 4);
  layout->addWidget(m_notice);

  // The rows.
  m_table = new VisitTableView(this);
  m_table->setObjectName(QStringLiteral("visitRows"));
  m_rows = new VisitRowsModel(*m_model, this);
  m_table->setModel(m_rows);
  layout->addWidget(m_table, 1);
  connect(m_table->horizontalScrollBar(), &QScrollBar::valueChanged, m_headerRow,
          [this](int value) { m_headerRow->move(-value, 0); });

  m_sheets = new SheetPresenter(this);

  // Wiring.
  connect(m_refresh, &QPushButton::clicked, m_model, &AtendimentoExternoListViewModel::load);
  connect(m_new, &QPushButton::clicked, m_model, [this] { m_model->openForm(std::nullopt); });
  connect(m_export, &QPushButton::clicked, this, &AtendimentoExternoListView::exportCsv);
  connect(m_search, &QLineEdit::textChanged, m_model, &AtendimentoExternoListViewModel::setSearchFantasia);
  connect(m_deSwitch, &QCheckBox::toggled, m_model, &AtendimentoExternoListViewModel::setFiltroDeEnabled);
  connect(m_ateSwitch, &QCheckBox::toggled, m_model, &AtendimentoExternoListViewModel::setFiltroAteEnabled);
  connect(m_dePicker, &QDateEdit::dateChanged, m_model, &AtendimentoExternoListViewModel::setFiltroDe);
  connect(m_atePicker, &QDateEdit::dateChanged, m_model, &AtendimentoExternoListViewModel::setFiltroAte);
  connect(m_clear, &QPushButton::clicked, m_model, &AtendimentoExternoListViewModel::clear);

  const auto open = [this](int row) {
    if (auto item = visitAt(row))
      m_model->openForm(item);
  };
  connect(m_table, &VisitTableView::rowClicked, this, open);
  connect(m_table, &VisitTableView::openRequested, this, open);
  const auto pdf = [this](int row) {
    if (auto item = visitAt(row))
      m_model->generatePDF(*item);
  };
  connect(m_table, &VisitTableView::pdfClicked, this, pdf);
  connect(m_table, &VisitTableView::pdfRequested, this, pdf);
  connect(m_table, &VisitTableView::deleteRequested, this, [this](int row) {
    if (auto item = visitAt(row))
      m_model->askDelete(*item);
  });
  connect(m_table, &VisitTableView::contextMenuRequestedAt, this, &AtendimentoExternoListView::showRowMenu);
  connect(m_table, &VisitTableView::pointerEntered, this, [this](int row) {
    if (auto item = visitAt(row))
      m_model->pointerEntered(item->id);
  });
  connect(m_table, &VisitTableView::pointerLeft, this, [this](int row) {
    if (auto item = visitAt(row))
      m_model->pointerLeft(item->id);
  });
  connect(m_table->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &current) {
    const auto item = current.isValid() && !m_syncingRows ? visitAt(current.row()) : std::nullopt;
    if (item)
      m_model->select(item->id);
  });
  connect(m_sheets, &SheetPresenter::closed, m_model, &AtendimentoExternoListViewModel::sheetClosed);
  connect(m_model, &AtendimentoExternoListViewModel::changed, this, &AtendimentoExternoListView::render);

  const auto shortcut = [this](const QKeySequence &keys, const std::function<void()> &action) {
    auto *key = new QShortcut(keys, this);
    key->setContext(Qt::WidgetWithChildrenShortcut);
    connect(key, &QShortcut::activated, this, action);
  };
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_F), [this] {
    m_search->setFocus(Qt::ShortcutFocusReason);
    m_search->selectAll();
  });
  shortcut(QKeySequence(Qt::Key_F5), [this] { m_model->load(); });
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_N), [this] { m_model->openForm(std::nullopt); });
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_P), [this] {
    const QModelIndex current = m_table->currentIndex();
    if (auto item = current.isValid() ? visitAt(current.row()) : std::nullopt)
      m_model->generatePDF(*item);
  });

  setTabOrder(m_search, m_deSwitch);
  setTabOrder(m_deSwitch, m_dePicker);
  setTabOrder(m_dePicker, m_ateSwitch);
  setTabOrder(m_ateSwitch, m_atePicker);
  setTabOrder(m_atePicker, m_clear);
  setTabOrder(m_clear, m_table);
  render();
}

AtendimentoExternoListView::~AtendimentoExternoListView() {
  // The dialog belongs to the window, which outlives this screen.
  delete m_confirmation.data();
}

QToolButton *AtendimentoExternoListView::headerCell(VisitSortKey key) const { return m_headerCells.at(int(key)); }

void AtendimentoExternoListView::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  if (!m_loadedOnce) {
    m_loadedOnce = true;
    m_model->load();
  }
}

std::optional<AtendimentoExterno> AtendimentoExternoListView::visitAt(int row) const {
  const int position = m_rows->positionAt(row);
  if (position < 0)
    return std::nullopt;
  return m_model->itens().at(position);
}

void AtendimentoExternoListView::render() {
  const AtendimentoExternoListViewModel &model = *m_model;
  if (m_search->text() != model.searchFantasia())
    m_search->setText(model.searchFantasia());
  showBound(m_deSwitch, m_dePicker, model.filtroDe());
  showBound(m_ateSwitch, m_atePicker, model.filtroAte());
  m_clear->setEnabled(model.canClear());
  m_refresh->setEnabled(!model.isLoading());
  m_busyRow->setVisible(model.isLoading());
  m_loadingText->setText(model.loadingText().value_or(QString()));
  // While a load runs the busy line counts; the rows shown may still be the
  // former list or part of the new one.
  m_count->setText(model.isLoading() ? QString() : model.countText());
  m_error->setMessage(model.errorMessage());
  m_notice->setMessage(model.errorMessage() ? std::nullopt : model.noticeMessage());

  // The current sort column shows its direction after its label.
  for (size_t i = 0; i < allVisitSortKeys.size(); ++i) {
    const VisitSortKey key = allVisitSortKeys[i];
    QString text = visitSortLabel(key);
    if (key == model.sortKey())
      text += model.sortAscending() ? QStringLiteral("  ▲") : QStringLiteral("  ▼");
    m_headerCells.at(qsizetype(i))->setText(text);
  }

  {
    // Rows removed under the current row make the view pick a neighbour;
    // that is no choice of the user's.
    const QScopedValueRollback syncing(m_syncingRows, true);
    m_rows->sync();
  }
  keepCurrentRowOnSelection();
  m_table->setSpinning(model.generatingPDFId().has_value());

  const std::optional<AtendimentoExternoListViewModel::Route> route = model.formRoute();
  m_sheets->sync(route ? std::optional(route->id) : std::nullopt,
                 [this, route] { return m_formFactory(route->editing, this); });
  syncConfirmation();
}

void AtendimentoExternoListView::keepCurrentRowOnSelection() {
  // A search, a sort or arriving pages move the rows under the keyboard's
  // current row; Return, Delete and Ctrl+P act on that row, so it follows
  // the selected visit, or is cleared while that visit is not shown.
  const AtendimentoExternoListViewModel &model = *m_model;
  if (model.shownGeneration() == m_alignedGeneration)
    return;
  m_alignedGeneration = model.shownGeneration();
  const int row = model.selectedId() ? m_rows->rowOf(*model.selectedId()) : -1;
  const QModelIndex target = row >= 0 ? m_rows->index(row) : QModelIndex();
  if (m_table->currentIndex() != target)
    m_table->selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect);
}

void AtendimentoExternoListView::syncConfirmation() {
  if (m_model->showDeleteConfirm() == static_cast<bool>(m_confirmation))
    return;
  if (!m_model->showDeleteConfirm()) {
    m_confirmation->close();
    return;
  }
  auto *dialog =
      new ConfirmationDialog(QStringLiteral("Excluir atendimento?"), QStringLiteral("Essa ação arquiva o atendimento."),
                             QStringLiteral("Excluir"), this);
  m_confirmation = dialog;
  connect(dialog, &ConfirmationDialog::confirmed, this, [this] {
    m_confirmation = nullptr;
    m_model->confirmDelete();
  });
  connect(dialog, &ConfirmationDialog::cancelled, this, [this] {
    m_confirmation = nullptr;
    m_model->cancelDelete();
  });
  dialog->open();
}

void AtendimentoExternoListView::showRowMenu(int row, const QPoint &globalPos) {
  const std::optional<AtendimentoExterno> item = visitAt(row);
  if (!item)
    return;
  auto *menu = new QMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  QAction *edit =
      menu->addAction(themedIcon({QStringLiteral("document-edit"), QStringLiteral("edit")}), QStringLiteral("Editar"));
  menu->addSeparator();
  QAction *remove = menu->addAction(themedIcon({QStringLiteral("edit-delete"), QStringLiteral("user-trash")}),
                                    QStringLiteral("Excluir"));
  const AtendimentoExterno visit = *item;
  connect(edit, &QAction::triggered, m_model, [this, visit] { m_model->openForm(visit); });
  connect(remove, &QAction::triggered, m_model, [this, visit] { m_model->askDelete(visit); });
  menu->popup(globalPos);
}

void AtendimentoExternoListView::exportCsv() {
  auto *dialog = new QFileDialog(this, QStringLiteral("Exportar CSV"));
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
