/*
 * Builds the one-field sheet of a catalog entry on top of FormSheet. The description edit feeds
 * the view model, and every changed signal re-renders the title and the save state. The save
 * request emits the model's entry and then closes the sheet.
 */
#include "registry/CatalogFormView.h"

#include "registry/CatalogFormViewModel.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace varnel {

CatalogFormView::CatalogFormView(CatalogFormViewModel *model, QWidget *parent)
    : FormSheet(420, 12, CancelPlacement::BesideSave, parent), m_model(model) {
  setObjectName(QStringLiteral("CatalogFormView"));
  // Qt parenting gives the view ownership of the model, so the model is deleted with the sheet.
  model->setParent(this);
  m_descricao = new QLineEdit(this);
  m_descricao->setObjectName(QStringLiteral("descricao"));
  m_descricao->setPlaceholderText(QStringLiteral("Descrição *"));
  m_descricao->setAccessibleName(QStringLiteral("Descrição"));
  m_descricao->setMinimumHeight(28);
  m_descricao->setText(model->item().descricao);
  fields()->addWidget(m_descricao);
  // The tab order runs from the description to cancel, then to save.
  setTabOrder(m_descricao, cancelButton());
  setTabOrder(cancelButton(), saveButton());

  connect(m_descricao, &QLineEdit::textEdited, m_model, &CatalogFormViewModel::setDescricao);
  connect(m_model, &CatalogFormViewModel::changed, this, &CatalogFormView::render);
  connect(this, &FormSheet::saveRequested, this, [this] {
    // The entry is emitted before accept(), so receivers get it while the sheet still exists.
    emit saved(m_model->item());
    accept();
  });
  // A failure carried over from an earlier save attempt is shown as soon as the sheet opens.
  setFailure(model->failure());
  render();
  m_descricao->setFocus();
}

void CatalogFormView::render() {
  setTitle(m_model->title());
  setCanSave(m_model->canSave());
}

} // namespace varnel
