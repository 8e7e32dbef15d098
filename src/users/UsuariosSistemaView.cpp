/*
 * Builds the users screen: a list frame that holds the table, an "Editar" header button, and a
 * sheet presenter for the form. Every changed() from the screen model runs render(). render()
 * pushes the list state, the filtered rows and the selection into the widgets, then opens or
 * closes the form sheet to match the model's route. Selection also flows back to the model through
 * userSelected(). m_showingModel guards that path, so selection changes that render() itself
 * causes are not sent back to the model.
 */
#include "users/UsuariosSistemaView.h"

#include "backend/SessionStore.h"
#include "ui/Icons.h"
#include "ui/ListScreenBinding.h"
#include "ui/SheetPresenter.h"
#include "users/UsuarioSistemaFormView.h"
#include "users/UsuarioSistemaFormViewModel.h"
#include "users/UsuariosSistemaViewModel.h"
#include "users/UsuariosTableModel.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace varnel {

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

  // The error line stands above the busy indicator on this screen.
  m_frame->setErrorLine(ListScreenFrame::ErrorLine::AboveBusy);

  m_table = new QTableView;
  m_table->setObjectName(QStringLiteral("usuarios"));
  m_rows = new UsuariosTableModel(m_table);
  m_table->setModel(m_rows);
  m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_table->setSelectionMode(QAbstractItemView::SingleSelection);
  m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // userSelected reads profiles().at(row) with the view's own row number, so the table must show
  // rows in the model's order.
  m_table->setSortingEnabled(false);
  m_table->setAlternatingRowColors(true);
  m_table->setShowGrid(false);
  m_table->setWordWrap(false);
  m_table->setMinimumHeight(360);
  m_table->verticalHeader()->hide();
  m_table->horizontalHeader()->setHighlightSections(false);
  m_table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeading | Qt::AlignVCenter);
  // The column indexes come from UsuariosTableModel::Column, so these resize modes follow that
  // enum.
  m_table->horizontalHeader()->setSectionResizeMode(UsuariosTableModel::Nome, QHeaderView::Stretch);
  m_table->horizontalHeader()->setSectionResizeMode(UsuariosTableModel::Email, QHeaderView::Stretch);
  m_table->horizontalHeader()->setSectionResizeMode(UsuariosTableModel::Cidade, QHeaderView::Interactive);
  m_table->horizontalHeader()->setSectionResizeMode(UsuariosTableModel::Perfil, QHeaderView::Interactive);
  m_table->setColumnWidth(UsuariosTableModel::Cidade, 180);
  m_table->setColumnWidth(UsuariosTableModel::Perfil, 150);
  m_frame->setContent(m_table, ListScreenFrame::Open::OnDoubleClick);

  // "Editar" closes the header row, after "Novo Usuário".
  m_edit =
      new QPushButton(themedIcon({QStringLiteral("document-edit"), QStringLiteral("edit")}), QStringLiteral("Editar"));
  m_edit->setObjectName(QStringLiteral("edit"));
  m_edit->setAutoDefault(false);
  m_edit->setToolTip(QStringLiteral("Abre o usuário selecionado (Enter)"));
  m_frame->addHeaderAction(m_edit);
  m_sheets = new SheetPresenter(this);

  // A double click or Return on a row opens its user.
  bindListScreen(m_frame, m_sheets, m_model);
  // This is connected after setModel, because setting a model gives the view a new selection
  // model.
  connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, &UsuariosSistemaView::userSelected);
  connect(m_edit, &QPushButton::clicked, m_model, &UsuariosSistemaViewModel::openEditSelected);
  connect(m_model, &UsuariosSistemaViewModel::changed, this, &UsuariosSistemaView::render);
  // The first render shows the model's current state before any load has run.
  render();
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
  // A view row beyond the shown profiles is ignored rather than read out of range.
  if (row < m_rows->profiles().size())
    m_model->select(m_rows->profiles().at(row).userId);
}

void UsuariosSistemaView::showSelection() {
  // rowOf gives -1 when nothing is selected or when the search hides the selected user. The table
  // then clears its selection, while the model keeps the id, because userSelected ignores this
  // change.
  const int row = m_rows->rowOf(m_model->selectedUserId());
  QItemSelectionModel *selection = m_table->selectionModel();
  if (row < 0) {
    selection->clearSelection();
    return;
  }
  const QModelIndex index = m_rows->index(row, 0);
  // The selection is only touched when it differs, so a render that changes nothing leaves the
  // current index alone. ClearAndSelect with Rows selects the whole row, matching the table's row
  // selection.
  if (!selection->isRowSelected(row, {}) || selection->currentIndex().row() != row)
    selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void UsuariosSistemaView::render() {
  // m_showingModel brackets every step here that can move the selection (setProfiles resets,
  // showSelection clears or sets). That keeps userSelected from echoing these changes back as the
  // user's choice.
  m_showingModel = true;
  showListState(m_frame, *m_model);
  m_rows->setProfiles(m_model->filtered());
  showSelection();
  m_showingModel = false;
  // "Editar" follows selectedUser, which looks through all loaded profiles, so it stays enabled
  // while the search hides the selected row.
  m_edit->setEnabled(m_model->selectedUser().has_value());
  // Only an administrator creates users; the form refuses anyone else too.
  m_frame->setNewEntryAllowed(m_model->canCreateUser(), UsuarioSistemaFormViewModel::creationRefusedMessage());

  const std::optional<UsuariosSistemaViewModel::Route> route = m_model->formRoute();
  // sync receives the route's id, or none when no form should be open. The lambda copies the route
  // and builds a fresh form model from it, with the screen's administrator flag, signed-in id and
  // repository. The form's saved() reloads the list through onSaved.
  m_sheets->sync(route ? std::optional(route->id) : std::nullopt, [this, route] {
    auto *form = new UsuarioSistemaFormViewModel(route->editing, m_model->canUpdateAnyUserPassword(),
                                                 m_model->signedInUserId(), m_model->repository());
    connect(form, &UsuarioSistemaFormViewModel::saved, m_model, &UsuariosSistemaViewModel::onSaved);
    return new UsuarioSistemaFormView(form);
  });
}

} // namespace varnel
