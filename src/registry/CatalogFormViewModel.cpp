/*
 * Keeps a working copy of one catalog entry, either the entry being edited or a new one with a
 * fresh id. It also holds the texts that choose the title and an optional failure message.
 */
#include "registry/CatalogFormViewModel.h"

namespace varnel {

namespace {
CatalogEntry freshItem() {
  CatalogEntry item;
  item.id = QUuid::createUuid();
  return item;
}
} // namespace

CatalogFormViewModel::CatalogFormViewModel(CatalogTexts texts, std::optional<CatalogEntry> editing,
                                           std::optional<QString> failure, QObject *parent)
    : QObject(parent), m_texts(std::move(texts)), m_item(editing ? std::move(*editing) : freshItem()),
      m_failure(std::move(failure)) {}

QString CatalogFormViewModel::title() const {
  // The title tests the untrimmed description, so a description of blanks alone already gives the
  // edit title while canSave is still false.
  return m_item.descricao.isEmpty() ? m_texts.newTitle : m_texts.editTitle;
}

bool CatalogFormViewModel::canSave() const { return !m_item.descricao.trimmed().isEmpty(); }

void CatalogFormViewModel::setDescricao(const QString &descricao) {
  // Equal text returns without emitting, so the view does not re-render.
  if (descricao == m_item.descricao)
    return;
  m_item.descricao = descricao;
  emit changed();
}

} // namespace varnel
