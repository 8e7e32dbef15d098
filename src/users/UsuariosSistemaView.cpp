#include "users/UsuariosSistemaView.h"

#include "backend/SessionStore.h"
#include "ui/Icons.h"
#include "ui/ListHeaderRow.h"
#include "ui/ListScreenFrame.h"
#include "ui/SheetPresenter.h"
#include "users/UsuarioSistemaFormView.h"
#include "users/UsuarioSistemaFormViewModel.h"
#include "users/UsuariosSistemaViewModel.h"
#include "users/UsuariosTableModel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <functional>

namespace varnel {

namespace {

// Return or Enter on the selected row opens it, as a double click does.
class UsuariosTable : public QTableView {
public:
  using QTableView::QTableView;
  std::function<void(int row)> openRow;

protected:
  void keyPressEvent(QKeyEvent *event) override {
    const QModelIndex current = currentIndex();
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && current.isValid() &&
        selectionModel()->isRowSelected(current.row(), {}) && openRow) {
      event->accept();
      openRow(current.row());
      return;
    }
    QTableView::keyPressEvent(event);
  }
};

} // namespace

UsuariosSistemaView::UsuariosSistemaView(SessionStore &sessionStore, QWidget *parent)
    : QWidget(parent),
      m_model(new UsuariosSistemaViewModel(UsuarioSistemaRepository(sessionStore.client()), sessionStore, this)) {
  setObjectName(QStringLiteral("UsuariosSistemaView"));
  setWindowTitle(QStringLiteral("Usuários"));
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_frame = new ListScreenFrame(
      {QStringLiteral("Usuários"), QStringLiteral("Buscar..."), QStringLiteral("Novo Usuário")}, this);
  layout->addWidget(m_frame);

  // "Editar" closes the header row, after "Novo Usuário".
  m_edit = new QPushButton(themedIcon({QStringLiteral("document-edit"), QStringLiteral("edit")}),
                           QStringLiteral("Editar"), m_frame->header());
  m_edit->setObjectName(QStringLiteral("edit"));
  m_edit->setAutoDefault(false);
  m_edit->setToolTip(QStringLiteral("Abre o usuário selecionado (Enter)"));
  if (auto *row = qobject_cast<QHBoxLayout *>(m_frame->header()->layout()))
    row->addWidget(m_edit);

  auto *table = new UsuariosTable;
  m_table = table;
  m_table->setObjectName(QStringLiteral("usuarios"));
  m_rows = new UsuariosTableModel(m_table);
  m_table->setModel(m_rows);
  m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_table->setSelectionMode(QAbstractItemView::SingleSelection);
  m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_table->setSortingEnabled(false);
  m_table->setAlternatingRowColors(true);
  m_table->setShowGrid(false);
  m_table->setWordWrap(false);
  m_table->setMinimumHeight(360);
  m_table->verticalHeader()->hide();
  m_table->horizontalHeader()->setHighlightSections(false);
  m_table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeading | Qt::AlignVCenter);
  m_table->horizontalHeader()->setSectionResizeMode(UsuariosTableModel::Nome, QHeaderView::Stretch);
  m_table->horizontalHeader()->setSectionResizeMode(UsuariosTableModel::Email, QHeaderView::Stretch);
  m_table->horizontalHeader()->setSectionResizeMode(UsuariosTableModel::Cidade, QHeaderView::Interactive);
  m_table->horizontalHeader()->setSectionResizeMode(UsuariosTableModel::Perfil, QHeaderView::Interactive);
  m_table->setColumnWidth(UsuariosTableModel::Cidade, 180);
  m_table->setColumnWidth(UsuariosTableModel::Perfil, 150);
  m_frame->setContent(m_table);
  m_sheets = new SheetPresenter(this);

  auto openRow = [this](int row) {
    if (row >= 0 && row < m_rows->profiles().size())
      m_model->openEdit(m_rows->profiles().at(row));
  };
  table->openRow = openRow;
  connect(m_table, &QTableView::doubleClicked, this, [openRow](const QModelIndex &index) { openRow(index.row()); });
  connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, &UsuariosSistemaView::userSelected);
  connect(m_frame, &ListScreenFrame::searchEdited, m_model, &UsuariosSistemaViewModel::setSearchText);
  connect(m_frame, &ListScreenFrame::refreshRequested, m_model, &UsuariosSistemaViewModel::load);
  connect(m_frame, &ListScreenFrame::newRequested, m_model, &UsuariosSistemaViewModel::openNew);
  connect(m_edit, &QPushButton::clicked, m_model, &UsuariosSistemaViewModel::openEditSelected);
  connect(m_sheets, &SheetPresenter::closed, m_model, &UsuariosSistemaViewModel::sheetClosed);
  connect(m_model, &UsuariosSistemaViewModel::changed, this, &UsuariosSistemaView::render);
  render();
}

void UsuariosSistemaView::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  if (!m_loadedOnce) {
    m_loadedOnce = true;
    m_model->load();
  }
}

void UsuariosSistemaView::userSelected() {
  // Selection changes made while showing the model (a reset of the rows, a
  // search hiding the selected one) are not the user's choice.
  if (m_showingModel)
    return;
  const QModelIndexList selected = m_table->selectionModel()->selectedRows();
  if (selected.isEmpty()) {
    m_model->select(std::nullopt);
    return;
  }
  const int row = selected.first().row();
  if (row < m_rows->profiles().size())
    m_model->select(m_rows->profiles().at(row).userId);
}

void UsuariosSistemaView::showSelection() {
  const int row = m_rows->rowOf(m_model->selectedUserId());
  QItemSelectionModel *selection = m_table->selectionModel();
  if (row < 0) {
    selection->clearSelection();
    return;
  }
  const QModelIndex index = m_rows->index(row, 0);
  if (!selection->isRowSelected(row, {}) || selection->currentIndex().row() != row)
    selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void UsuariosSistemaView::render() {
  m_showingModel = true;
  m_frame->setSearchText(m_model->searchText());
  m_frame->setLoading(m_model->isLoading());
  m_frame->setError(m_model->errorMessage());
  m_rows->setProfiles(m_model->filtered());
  showSelection();
  m_showingModel = false;
  m_edit->setEnabled(m_model->selectedUser().has_value());

  const std::optional<UsuariosSistemaViewModel::Route> route = m_model->formRoute();
  m_sheets->sync(route ? std::optional(route->id) : std::nullopt, [this, route] {
    auto *form = new UsuarioSistemaFormViewModel(route->editing, m_model->canUpdateAnyUserPassword(),
                                                 m_model->signedInUserId(), m_model->repository());
    connect(form, &UsuarioSistemaFormViewModel::saved, m_model, &UsuariosSistemaViewModel::onSaved);
    return new UsuarioSistemaFormView(form);
  });
}

} // namespace varnel
