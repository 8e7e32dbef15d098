/*
 * Builds "Clientes": a ListScreenFrame with a headline row list, a SheetPresenter for the customer
 * form and the shared list bindings. Each changed signal from the view model runs render. render
 * rebuilds the rows from the filtered customers, syncs the sheet with the model's form route and
 * shows or hides the archive confirmation. confirmation finds the dialog by object name among the
 * window's direct children.
 */
#include "registry/ClienteListView.h"

#include "registry/ClienteFormView.h"
#include "registry/ClienteFormViewModel.h"
#include "registry/ClienteListViewModel.h"
#include "ui/ConfirmationDialog.h"
#include "ui/ListScreenBinding.h"
#include "ui/RowListView.h"
#include "ui/SheetPresenter.h"
#include "ui/TextRowListModel.h"

#include <QVBoxLayout>

namespace varnel {

namespace {
// The row shows the legal name as its title and the trade name as its subtitle, empty when absent.
// The caption gets the city and then the e-mail, each only when present and not empty. For
// example, a customer with a city and an empty e-mail gets a one-part caption.
TextRow rowOf(const Cliente &cliente) {
  TextRow row{cliente.id, cliente.nomeRazao, cliente.nomeFantasia.value_or(QString()), {}};
  for (const auto &part : {cliente.cidade, cliente.email}) {
    if (part && !part->isEmpty())
      row.caption << *part;
  }
  return row;
}
} // namespace

ClienteListView::ClienteListView(BackendClient &client, QWidget *parent)
    : QWidget(parent), m_model(new ClienteListViewModel(ClienteRepository(client), this)) {
  setObjectName(QStringLiteral("ClienteListView"));
  setWindowTitle(QStringLiteral("Clientes"));
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_frame = new ListScreenFrame(
      {QStringLiteral("Clientes"), QStringLiteral("Buscar por nome..."), QStringLiteral("Novo Cliente")}, this);
  layout->addWidget(m_frame);
  m_list = new RowListView(TextRowDelegate::Title::Headline);
  m_frame->setContent(m_list, ListScreenFrame::Open::OnClick);
  m_frame->enableRowMenu();
  m_sheets = new SheetPresenter(this);

  bindListScreen(m_frame, m_sheets, m_model);
  connect(m_model, &ClienteListViewModel::changed, this, &ClienteListView::render);
  render();
}

ConfirmationDialog *ClienteListView::confirmation() const {
  // Only direct children of the window are searched; the result is null when no child has that
  // name.
  return window()->findChild<ConfirmationDialog *>(QStringLiteral("confirmation"), Qt::FindDirectChildrenOnly);
}

void ClienteListView::render() {
  showListState(m_frame, *m_model);
  QList<TextRow> rows;
  for (const Cliente &cliente : m_model->filtered())
    rows.push_back(rowOf(cliente));
  m_list->setRows(std::move(rows));

  const std::optional<ClienteListViewModel::Route> route = m_model->formRoute();
  // The lambda captures route by value because the local copy ends with render; the sheet is keyed
  // by the route id.
  m_sheets->sync(route ? std::optional(route->id) : std::nullopt, [this, route] {
    // The form's model gets the customer being edited (absent for a new one) and any earlier
    // failure, and ClienteFormView takes ownership of it. The saved customer goes straight to the
    // model's save.
    auto *form = new ClienteFormView(new ClienteFormViewModel(route->editing, route->failure));
    connect(form, &ClienteFormView::saved, m_model, &ClienteListViewModel::save);
    return form;
  });

  const std::optional<Cliente> &toDelete = m_model->clienteToDelete();
  // The confirmation appears only while showDeleteConfirm is set and a customer is chosen, and it
  // names the customer by legal name.
  m_frame->syncArchiveConfirmation(
      m_model->showDeleteConfirm() && toDelete
          ? std::optional(ListScreenFrame::Confirmation{
                QStringLiteral("Excluir cliente?"),
                QStringLiteral(
                    "Essa ação apenas arquiva o cliente (soft delete). Você pode implementar restauração depois."),
                toDelete->nomeRazao})
          : std::nullopt);
}

} // namespace varnel
