/*
 * Builds the list view that owns its own TextRowListModel and TextRowDelegate, and turns a click
 * anywhere in a row into recordClicked with the id that the model returns for RecordIdRole.
 */
#include "ui/RowListView.h"

#include "ui/ItemRoles.h"
#include "ui/TextRowListModel.h"

namespace varnel {

RowListView::RowListView(TextRowDelegate::Title title, QWidget *parent)
    : QListView(parent), m_rows(new TextRowListModel(this)) {
  setObjectName(QStringLiteral("rows"));
  setModel(m_rows);
  setItemDelegate(new TextRowDelegate(title, this));
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setAlternatingRowColors(true);
  setFrameShape(QFrame::NoFrame);
  connect(this, &QListView::clicked, this,
          [this](const QModelIndex &index) { emit recordClicked(index.data(RecordIdRole).toUuid()); });
}

// The model ignores an identical list and otherwise keeps the current row and the selection on the
// same records.
void RowListView::setRows(QList<TextRow> rows) { m_rows->setRows(std::move(rows)); }

} // namespace varnel
