#include "visitlist/AtendimentoExternoListView.h"

#include "ui/BusySpinner.h"
#include "ui/ButtonStyles.h"
#include "ui/ConfirmationDialog.h"
#include "ui/Icons.h"
#include "ui/MessageLine.h"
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
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QStandardPaths>
#include <QStyleOptionMenuItem>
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

QDateEdit *datePicker(const QString &name, const QString &label, QWidget *parent) {
  auto *picker = new QDateEdit(QDate::currentDate(), parent);
  picker->setObjectName(name);
  picker->setAccessibleName(label);
  picker->setCalendarPopup(true);
  picker->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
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

// A row menu whose destructive actions (property "destructive") read in red.
class RowMenu : public QMenu {
public:
  using QMenu::QMenu;

protected:
  void initStyleOption(QStyleOptionMenuItem *option, const QAction *action) const override {
    QMenu::initStyleOption(option, action);
    if (action->property("destructive").toBool()) {
      const QColor red(0xC6, 0x28, 0x28);
      for (const QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        option->palette.setColor(role, red);
    }
  }
};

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
  QHBoxLayout *searchRow = buildFrame(layout);
  buildDateFilters(searchRow);
  buildTable(layout);
  m_sheets = new SheetPresenter(this);
  wire();
  render();
}

QHBoxLayout *AtendimentoExternoListView::buildFrame(QVBoxLayout *layout) {
  // Title bar: the title, the count and the screen's actions.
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
  m_export->setObjectName(QStringLiteral("exportCsv"));
  m_refresh = new QPushButton(themedIcon({QStringLiteral("view-refresh")}), QStringLiteral("Atualizar"), toolbar);
  m_refresh->setObjectName(QStringLiteral("refresh"));
  m_refresh->setToolTip(QStringLiteral("F5"));
  m_new = new QPushButton(themedIcon({QStringLiteral("list-add")}), QStringLiteral("Novo"), toolbar);
  m_new->setObjectName(QStringLiteral("new"));
  m_new->setToolTip(QStringLiteral("Ctrl+N"));
  styleProminent(m_new);
  for (QPushButton *button : {m_export, m_refresh, m_new}) {
    button->setAutoDefault(false);
    toolRow->addWidget(button);
  }
  layout->addWidget(toolbar);

  // The search row.
  auto *filters = new QWidget(this);
  filters->setObjectName(QStringLiteral("filterBar"));
  filters->setAutoFillBackground(true);
  filters->setBackgroundRole(QPalette::Window);
  auto *searchRow = new QHBoxLayout(filters);
  searchRow->setContentsMargins(12, 8, 12, 8);
  searchRow->setSpacing(10);
  m_search = new QLineEdit(filters);
  m_search->setObjectName(QStringLiteral("search"));
  m_search->setPlaceholderText(QStringLiteral("Pesquisar por nome fantasia…"));
  m_search->setAccessibleName(QStringLiteral("Pesquisar por nome fantasia"));
  m_search->setMinimumWidth(280);
  m_search->setClearButtonEnabled(true);
  searchRow->addWidget(m_search);
  layout->addWidget(filters);
  layout->addWidget(divider(this, Qt::Horizontal));

  // Busy indicator, error and notice lines, above the rows.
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
  m_error->setObjectName(QStringLiteral("errorLine"));
  m_error->setContentsMargins(12, 4, 12, 4);
  layout->addWidget(m_error);
  m_notice = new MessageLine(MessageLine::Tone::Success, this);
  m_notice->setObjectName(QStringLiteral("noticeLine"));
  m_notice->setContentsMargins(12, 4, 12, 4);
  layout->addWidget(m_notice);
  return searchRow;
}

void AtendimentoExternoListView::buildDateFilters(QHBoxLayout *row) {
  QWidget *bar = row->parentWidget();
  row->addWidget(divider(bar, Qt::Vertical));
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
}

void AtendimentoExternoListView::buildTable(QVBoxLayout *layout) {
  m_table = new VisitTableView(this);
  m_table->setObjectName(QStringLiteral("visitTable"));
  m_rows = new VisitTableModel(*m_model, this);
  m_table->setModel(m_rows);
  layout->addWidget(m_table, 1);
}

void AtendimentoExternoListView::wire() {
  connect(m_refresh, &QPushButton::clicked, m_model, &AtendimentoExternoListViewModel::load);
  connect(m_new, &QPushButton::clicked, m_model, [this] { m_model->openForm(std::nullopt); });
  connect(m_export, &QPushButton::clicked, this, &AtendimentoExternoListView::exportCsv);
  connect(m_search, &QLineEdit::textChanged, m_model, &AtendimentoExternoListViewModel::setSearchFantasia);
  connect(m_deSwitch, &QCheckBox::toggled, m_model, &AtendimentoExternoListViewModel::setFiltroDeEnabled);
  connect(m_ateSwitch, &QCheckBox::toggled, m_model, &AtendimentoExternoListViewModel::setFiltroAteEnabled);
  connect(m_dePicker, &QDateEdit::dateChanged, m_model, &AtendimentoExternoListViewModel::setFiltroDe);
  connect(m_atePicker, &QDateEdit::dateChanged, m_model, &AtendimentoExternoListViewModel::setFiltroAte);
  connect(m_clear, &QPushButton::clicked, m_model, &AtendimentoExternoListViewModel::clear);

  // The header sorts; "PDF" does not, and keeps the indicator where it was.
  connect(m_table->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
    if (section >= 0 && section < VisitTableModel::PdfColumn)
      m_model->toggleSort(VisitSortKey(section));
    else
      render();
  });

  const auto open = [this](const QModelIndex &index) {
    if (auto item = visitAt(index))
      m_model->openForm(item);
  };
  connect(m_table, &QAbstractItemView::clicked, this, open);
  connect(m_table, &VisitTableView::openRequested, this, open);
  const auto pdf = [this](const QModelIndex &index) {
    if (auto item = visitAt(index))
      m_model->generatePDF(*item);
  };
  connect(m_table, &VisitTableView::pdfClicked, this, pdf);
  connect(m_table, &VisitTableView::pdfRequested, this, pdf);
  connect(m_table, &VisitTableView::deleteRequested, this, [this](const QModelIndex &index) {
    if (auto item = visitAt(index))
      m_model->askDelete(*item);
  });
  connect(m_table, &VisitTableView::rowMenuRequested, this, &AtendimentoExternoListView::showRowMenu);
  // The selected row is the screen model's selectedId.
  connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    if (rows.isEmpty())
      return; // the selected visit is hidden by the search or the day bounds
    const QUuid id = rows.first().data(VisitTableModel::VisitIdRole).toUuid();
    m_shownSelection = id;
    m_model->select(id);
  });
  connect(m_model, &AtendimentoExternoListViewModel::shownChanged, this, [this] {
    // The selected visit shown again after a search or the day bounds hid it.
    if (m_model->selectedId() && !m_table->selectionModel()->hasSelection())
      renderSelection();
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

  // Top to bottom, leading edge first.
  const QList<QWidget *> order{m_export,   m_refresh,   m_new,       m_search, m_deSwitch,
                               m_dePicker, m_ateSwitch, m_atePicker, m_clear,  m_table};
  for (qsizetype i = 1; i < order.size(); ++i)
    setTabOrder(order.at(i - 1), order.at(i));
}

AtendimentoExternoListView::~AtendimentoExternoListView() {
  // The dialog belongs to the window, which outlives this screen.
  delete m_confirmation.data();
}

void AtendimentoExternoListView::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  if (!m_loadedOnce) {
    m_loadedOnce = true;
    m_model->load();
  }
}

std::optional<AtendimentoExterno> AtendimentoExternoListView::visitAt(const QModelIndex &index) const {
  const QList<int> &positions = m_model->shownPositions();
  if (!index.isValid() || index.row() >= positions.size())
    return std::nullopt;
  return m_model->itens().at(positions.at(index.row()));
}

void AtendimentoExternoListView::render() {
  const AtendimentoExternoListViewModel &model = *m_model;
  if (m_search->text() != model.searchFantasia())
    m_search->setText(model.searchFantasia());
  showBound(m_deSwitch, m_dePicker, model.filtroDe());
  showBound(m_ateSwitch, m_atePicker, model.filtroAte());
  m_clear->setEnabled(model.canClear());
  m_busyRow->setVisible(model.isLoading());
  m_loadingText->setText(model.loadingText().value_or(QString()));
  // While a load runs the busy line counts; the rows shown may still be the
  // former list or part of the new one.
  m_count->setText(model.isLoading() ? QString() : model.countText());
  m_error->setMessage(model.errorMessage());
  m_notice->setMessage(model.errorMessage() ? std::nullopt : model.noticeMessage());

  {
    const QSignalBlocker quiet(m_table->horizontalHeader());
    m_table->horizontalHeader()->setSortIndicator(int(model.sortKey()),
                                                  model.sortAscending() ? Qt::AscendingOrder : Qt::DescendingOrder);
  }
  if (model.selectedId() != m_shownSelection)
    renderSelection();
  m_table->setSpinning(model.generatingPDFId().has_value());

  const std::optional<AtendimentoExternoListViewModel::Route> route = model.formRoute();
  m_sheets->sync(route ? std::optional(route->id) : std::nullopt,
                 [this, route] { return m_formFactory(route->editing, this); });
  syncConfirmation();
}

void AtendimentoExternoListView::renderSelection() {
  m_shownSelection = m_model->selectedId();
  const int row = m_shownSelection ? m_model->shownRowOf(*m_shownSelection) : -1;
  if (row < 0) {
    if (!m_shownSelection)
      m_table->clearSelection();
    return;
  }
  m_table->selectionModel()->setCurrentIndex(m_rows->index(row, 0),
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void AtendimentoExternoListView::syncConfirmation() {
  if (m_model->showDeleteConfirm() == static_cast<bool>(m_confirmation))
    return;
  if (!m_model->showDeleteConfirm()) {
    m_confirmation->close();
    return;
  }
  auto *dialog = new ConfirmationDialog(QStringLiteral("Excluir atendimento?"), m_model->archiveMessage(),
                                        QStringLiteral("Excluir"), this);
  dialog->setObjectName(QStringLiteral("archiveConfirmation"));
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

void AtendimentoExternoListView::showRowMenu(const QModelIndex &index, const QPoint &globalPos) {
  // The menu holds the visit it was opened on: a reload that moves the rows
  // while it is open changes nothing about what "Excluir" archives.
  const std::optional<AtendimentoExterno> item = visitAt(index);
  if (!item)
    return;
  auto *menu = new RowMenu(this);
  menu->setObjectName(QStringLiteral("rowMenu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  QAction *edit =
      menu->addAction(themedIcon({QStringLiteral("document-edit"), QStringLiteral("edit")}), QStringLiteral("Editar"));
  menu->addSeparator();
  QAction *remove = menu->addAction(themedIcon({QStringLiteral("edit-delete"), QStringLiteral("user-trash")}),
                                    QStringLiteral("Excluir"));
  remove->setProperty("destructive", true);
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
