/*
 * Builds a catalog list screen from a repository and its texts: a ListScreenFrame with a
 * plain-text row list, a SheetPresenter for the form and the shared list bindings. Each changed
 * signal from the view model runs render. render rebuilds the rows from the filtered entries,
 * syncs the sheet with the model's form route and shows or hides the archive confirmation. The two
 * factories differ only in the repository and texts they pass.
 */
#include "registry/CatalogListView.h"

#include "registry/CatalogFormView.h"
#include "registry/CatalogFormViewModel.h"
#include "registry/CatalogListViewModel.h"
#include "ui/ListScreenBinding.h"
#include "ui/RowListView.h"
#include "ui/SheetPresenter.h"
#include "ui/TextRowListModel.h"

#include <QVBoxLayout>

namespace varnel {

CatalogListView::CatalogListView(CatalogRepository repository, CatalogTexts texts, QWidget *parent)
    : QWidget(parent), m_model(new CatalogListViewModel(std::move(repository), texts, this)) {
  setObjectName(QStringLiteral("CatalogListView"));
  setWindowTitle(texts.listTitle);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_frame = new ListScreenFrame({texts.listTitle, QStringLiteral("Buscar..."), texts.newTitle}, this);
  layout->addWidget(m_frame);
  // The entries' descriptions in the body font, not as headlines.
  m_list = new RowListView(TextRowDelegate::Title::Plain);
  m_frame->setContent(m_list, ListScreenFrame::Open::OnClick);
  m_frame->enableRowMenu();
  m_sheets = new SheetPresenter(this);

  bindListScreen(m_frame, m_sheets, m_model);
  connect(m_model, &CatalogListViewModel::changed, this, &CatalogListView::render);
  // The first render follows the connections, so the screen starts from the model's current state.
  render();
}

CatalogListView *CatalogListView::classificacoes(BackendClient &client, QWidget *parent) {
  return new CatalogListView(ClassificacaoRepository(client), CatalogTexts::classificacoes(), parent);
}

CatalogListView *CatalogListView::objetivos(BackendClient &client, QWidget *parent) {
  return new CatalogListView(ObjetivoRepository(client), CatalogTexts::objetivos(), parent);
}

void CatalogListView::render() {
  showListState(m_frame, *m_model);
  QList<TextRow> rows;
  for (const CatalogEntry &item : m_model->filtered())
    rows.push_back(TextRow{item.id, item.descricao, {}, {}});
  m_list->setRows(std::move(rows));

  const std::optional<CatalogListViewModel::Route> route = m_model->formRoute();
  // The lambda captures route by value because the local copy ends with render; the sheet is keyed
  // by the route id.
  m_sheets->sync(route ? std::optional(route->id) : std::nullopt, [this, route] {
    // The form's model gets the entry being edited (absent for a new entry) and any earlier
    // failure, and CatalogFormView takes ownership of it.
    auto *form = new CatalogFormView(new CatalogFormViewModel(m_model->texts(), route->editing, route->failure));
    connect(form, &CatalogFormView::saved, m_model, &CatalogListViewModel::save);
    return form;
  });

  const CatalogTexts &texts = m_model->texts();
  const std::optional<CatalogEntry> &toDelete = m_model->toDelete();
  // The confirmation appears only while showDeleteConfirm is set and an entry is chosen, and it
  // names the entry by its description.
  m_frame->syncArchiveConfirmation(
      m_model->showDeleteConfirm() && toDelete
          ? std::optional(ListScreenFrame::Confirmation{texts.alertTitle, texts.alertMessage, toDelete->descricao})
          : std::nullopt);
}

} // namespace varnel
