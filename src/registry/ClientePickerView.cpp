/*
 * Builds the customer picker dialog (title, search field with a "Buscar" button, busy spinner,
 * error line, row list and close button) around a ClientePickerViewModel it creates as a child.
 * Typing only updates the model's search text; a search runs on Return, on the button, and once on
 * the first show. Each model change signal calls render, which copies the model's text, loading
 * state, error and customers back into the widgets. Clicking a row finds that customer by id in
 * the model's current results, emits selected and accepts the dialog.
 */
#include "registry/ClientePickerView.h"

#include "registry/ClientePickerViewModel.h"
#include "ui/BusySpinner.h"
#include "ui/MessageLine.h"
#include "ui/RowListView.h"
#include "ui/TextRowListModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace varnel {

ClientePickerView::ClientePickerView(BackendClient &client, QWidget *parent)
    : QDialog(parent), m_model(new ClientePickerViewModel(ClienteRepository(client), this)) {
  setObjectName(QStringLiteral("ClientePickerView"));
  setWindowTitle(QStringLiteral("Selecionar Cliente"));
  setMinimumSize(640, 560);

  auto *column = new QVBoxLayout(this);
  column->setSpacing(12);

  auto *title = new QLabel(QStringLiteral("Selecionar Cliente"), this);
  QFont titleFont = title->font();
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.35);
  titleFont.setBold(true);
  title->setFont(titleFont);
  column->addWidget(title);

  auto *searchRow = new QHBoxLayout;
  searchRow->setSpacing(8);
  m_search = new QLineEdit(this);
  m_search->setObjectName(QStringLiteral("search"));
  m_search->setPlaceholderText(QStringLiteral("Pesquisar cliente..."));
  m_search->setAccessibleName(QStringLiteral("Pesquisar cliente"));
  m_search->setMinimumHeight(28);
  searchRow->addWidget(m_search, 1);
  m_searchButton = new QPushButton(QStringLiteral("Buscar"), this);
  m_searchButton->setObjectName(QStringLiteral("searchButton"));
  m_searchButton->setAutoDefault(false);
  searchRow->addWidget(m_searchButton);
  column->addLayout(searchRow);

  m_busy = new BusySpinner(this);
  // Hidden until render shows it from the model's loading state.
  m_busy->hide();
  column->addWidget(m_busy, 0, Qt::AlignHCenter);
  m_error = new MessageLine(MessageLine::Tone::Error, this);
  column->addWidget(m_error);

  m_list = new RowListView(TextRowDelegate::Title::Headline, this);
  m_list->setAccessibleName(QStringLiteral("Clientes"));
  column->addWidget(m_list, 1);

  auto *bottom = new QHBoxLayout;
  bottom->addStretch(1);
  m_close = new QPushButton(QStringLiteral("Fechar"), this);
  m_close->setObjectName(QStringLiteral("close"));
  // With auto-default off on both buttons, Return in the search field cannot press "Fechar" and
  // reject the dialog.
  m_close->setAutoDefault(false);
  bottom->addWidget(m_close);
  column->addLayout(bottom);

  // textEdited fires only for user edits, not for setText, so render writing the model's text back
  // does not loop into the model.
  connect(m_search, &QLineEdit::textEdited, m_model, &ClientePickerViewModel::setSearchText);
  // Return in the field searches (and never closes the sheet).
  connect(m_search, &QLineEdit::returnPressed, m_model, &ClientePickerViewModel::search);
  connect(m_searchButton, &QPushButton::clicked, m_model, &ClientePickerViewModel::search);
  connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
  // The list reports only an id, so the customer is looked up in the model's current results; an
  // id not found there is ignored and the dialog stays open.
  connect(m_list, &RowListView::recordClicked, this, [this](const QUuid &id) {
    const QList<Cliente> &clientes = m_model->clientes();
    const auto found =
        std::find_if(clientes.begin(), clientes.end(), [&id](const Cliente &cliente) { return cliente.id == id; });
    if (found == clientes.end())
      return;
    // The pick is copied out of the model's list, so the reference given to selected does not
    // point into that list.
    const Cliente picked = *found;
    // selected is emitted before accept, so receivers get the customer while the dialog is still
    // open.
    emit selected(picked);
    accept();
  });
  setTabOrder(m_search, m_searchButton);
  setTabOrder(m_searchButton, m_list);
  setTabOrder(m_list, m_close);
  connect(m_model, &ClientePickerViewModel::changed, this, &ClientePickerView::render);
  // Brings the widgets in line with the model's starting state before any change signal arrives.
  render();
}

// Only the first show starts a search; later shows keep the earlier results. Focus goes to the
// search field on every show.
void ClientePickerView::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  if (!m_searchedOnce) {
    m_searchedOnce = true;
    m_model->search();
  }
  m_search->setFocus();
}

void ClientePickerView::render() {
  // Comparing first avoids resetting the caret and selection on each render while the user types.
  if (m_search->text() != m_model->searchText())
    m_search->setText(m_model->searchText());
  m_searchButton->setEnabled(!m_model->isLoading());
  m_busy->setVisible(m_model->isLoading());
  m_error->setMessage(m_model->errorMessage());
  QList<TextRow> rows;
  for (const Cliente &cliente : m_model->clientes()) {
    // Title is the legal name, subtitle the trade name or empty; the city goes into the caption
    // only when it is present and not empty.
    TextRow row{cliente.id, cliente.nomeRazao, cliente.nomeFantasia.value_or(QString()), {}};
    if (cliente.cidade && !cliente.cidade->isEmpty())
      row.caption << *cliente.cidade;
    rows.push_back(std::move(row));
  }
  m_list->setRows(std::move(rows));
}

} // namespace varnel
