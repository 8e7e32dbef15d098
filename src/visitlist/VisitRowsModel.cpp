/*
 * Exposes the screen model's shown visits as list rows and reads positions and item data from the
 * screen model on every request. It keeps only its own row count and the screen's shown
 * generation. sync compares both with the screen model. It then either repaints the tint and PDF
 * roles, or resizes the tail and marks every row changed.
 */
#include "visitlist/VisitRowsModel.h"

#include "visitlist/AtendimentoExternoListViewModel.h"

namespace varnel {

VisitRowsModel::VisitRowsModel(const AtendimentoExternoListViewModel &screen, QObject *parent)
    : QAbstractListModel(parent), m_screen(screen) {
  // Taking the count and generation here lets the first sync act only on changes made after
  // construction.
  m_rows = int(m_screen.shownPositions().size());
  m_generation = m_screen.shownGeneration();
}

int VisitRowsModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_rows; }

int VisitRowsModel::positionAt(int row) const {
  const QList<int> &positions = m_screen.shownPositions();
  // A row outside the current list gives -1, which data turns into an empty QVariant.
  return row >= 0 && row < positions.size() ? positions.at(row) : -1;
}

int VisitRowsModel::rowOf(const QUuid &id) const {
  // A linear scan over the shown rows, comparing each visit's id.
  const QList<int> &positions = m_screen.shownPositions();
  for (int row = 0; row < positions.size(); ++row)
    if (m_screen.itens().at(positions.at(row)).id == id)
      return row;
  return -1;
}

QVariant VisitRowsModel::data(const QModelIndex &index, int role) const {
  const int position = positionAt(index.row());
  if (!index.isValid() || position < 0)
    return {};
  const AtendimentoExterno &item = m_screen.itens().at(position);
  switch (role) {
  case Qt::DisplayRole:
  case Qt::ToolTipRole:
  case Qt::AccessibleTextRole:
    // The cell texts joined into one string serve as the display, tooltip and accessible text.
    return m_screen.cellTexts(item).join(QStringLiteral(" • "));
  case CellTextsRole:
    return m_screen.cellTexts(item);
  case VisitIdRole:
    return item.id;
  case TintKindRole:
    return int(m_screen.rowBackground(index.row(), item).kind);
  case TintOpacityRole:
    return m_screen.rowBackground(index.row(), item).opacity;
  case GeneratingRole:
    return m_screen.generatingPDFId() == item.id;
  case PdfEnabledRole:
    return !m_screen.generatingPDFId().has_value();
  default:
    return {};
  }
}

void VisitRowsModel::sync() {
  const int rows = int(m_screen.shownPositions().size());
  // An unchanged generation with the same count means the same visits in the same rows.
  if (m_generation == m_screen.shownGeneration() && rows == m_rows) {
    // Only the tints or the PDF state may differ: repaint what is shown.
    if (m_rows > 0)
      emit dataChanged(index(0), index(m_rows - 1), {TintKindRole, TintOpacityRole, GeneratingRole, PdfEnabledRole});
    return;
  }
  m_generation = m_screen.shownGeneration();
  if (rows < m_rows) {
    // Rows both lists share are kept and only the tail is removed or inserted; e.g. going from 10
    // to 4 rows removes rows 4 to 9.
    beginRemoveRows({}, rows, m_rows - 1);
    m_rows = rows;
    endRemoveRows();
  } else if (rows > m_rows) {
    beginInsertRows({}, m_rows, rows - 1);
    m_rows = rows;
    endInsertRows();
  }
  if (m_rows > 0)
    emit dataChanged(index(0), index(m_rows - 1));
}

} // namespace varnel
