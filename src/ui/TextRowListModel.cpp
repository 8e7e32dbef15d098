/*
 * Serves a flat list of TextRows to views and swaps in each new list as a layout change. During
 * the swap it remaps persistent indexes by record id, so the view's current row and selection
 * follow their records.
 */
#include "ui/TextRowListModel.h"

#include "ui/ItemRoles.h"

#include <QHash>

namespace varnel {

int TextRowListModel::rowCount(const QModelIndex &parent) const {
  // Children of a valid index have no rows, which keeps the model flat.
  return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant TextRowListModel::data(const QModelIndex &index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
    return {};
  const TextRow &row = m_rows.at(index.row());
  switch (role) {
  case Qt::DisplayRole:
    return row.title;
  case SubtitleRole:
    return row.subtitle;
  case CaptionRole:
    return row.caption;
  case RecordIdRole:
    return row.id;
  case Qt::ToolTipRole:
  case Qt::AccessibleTextRole: {
    // The tooltip and accessible text join the shown lines with newlines, with the captions two
    // spaces apart.
    QStringList lines{row.title};
    if (!row.subtitle.isEmpty())
      lines << row.subtitle;
    if (!row.caption.isEmpty())
      lines << row.caption.join(QStringLiteral("  "));
    return lines.join(QLatin1Char('\n'));
  }
  default:
    return {};
  }
}

void TextRowListModel::setRows(QList<TextRow> rows) {
  // An equal list sends no signals, so the view is left untouched.
  if (rows == m_rows)
    return;
  emit layoutAboutToBeChanged({}, QAbstractItemModel::NoLayoutChangeHint);
  QHash<QUuid, int> rowOfId;
  rowOfId.reserve(rows.size());
  // With duplicate ids, the later row overwrites the earlier one in the hash.
  for (qsizetype row = 0; row < rows.size(); ++row)
    rowOfId.insert(rows.at(row).id, static_cast<int>(row));
  // Every index held across the change follows its record; one whose record
  // is gone becomes invalid.
  const QModelIndexList before = persistentIndexList();
  QModelIndexList after;
  after.reserve(before.size());
  for (const QModelIndex &index : before) {
    const auto found = rowOfId.constFind(m_rows.at(index.row()).id);
    after << (found == rowOfId.constEnd() ? QModelIndex() : createIndex(*found, index.column()));
  }
  m_rows = std::move(rows);
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::NoLayoutChangeHint);
}

} // namespace varnel
