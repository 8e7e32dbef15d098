/*
 * Exposes the screen model's shown visits as a table whose columns are the sort keys plus a PDF
 * button column, reading everything from the screen model on request. Three screen signals drive
 * it. shownAboutToChange notes every persistent index with its visit id. shownChanged moves each
 * index to the row where its visit now is, or invalidates it. changed repaints every cell.
 * rowsAboutToMove must run before the shown list changes, because it reads the former rows, and
 * rowsMoved must run after.
 */
#include "visitlist/VisitTableModel.h"

#include "visitlist/AtendimentoExternoListViewModel.h"

namespace varnel {

VisitTableModel::VisitTableModel(const AtendimentoExternoListViewModel &screen, QObject *parent)
    : QAbstractTableModel(parent), m_screen(screen) {
  // m_rows is cached, so the count reported between the two signals of a change stays the former
  // one.
  m_rows = int(m_screen.shownPositions().size());
  connect(&m_screen, &AtendimentoExternoListViewModel::shownAboutToChange, this, &VisitTableModel::rowsAboutToMove);
  connect(&m_screen, &AtendimentoExternoListViewModel::shownChanged, this, &VisitTableModel::rowsMoved);
  connect(&m_screen, &AtendimentoExternoListViewModel::changed, this, &VisitTableModel::refresh);
}

int VisitTableModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_rows; }

int VisitTableModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : ColumnCount; }

QUuid VisitTableModel::visitIdAt(int row) const {
  const QList<int> &positions = m_screen.shownPositions();
  return row >= 0 && row < positions.size() ? m_screen.itens().at(positions.at(row)).id : QUuid();
}

QVariant VisitTableModel::data(const QModelIndex &index, int role) const {
  const QList<int> &positions = m_screen.shownPositions();
  // The row is checked against the screen's current list as well, in case that list is shorter
  // than m_rows.
  if (!checkIndex(index, CheckIndexOption::IndexIsValid) || index.row() >= positions.size())
    return {};
  const AtendimentoExterno &item = m_screen.itens().at(positions.at(index.row()));
  const bool pdf = index.column() == PdfColumn;
  switch (role) {
  case Qt::DisplayRole:
    // Column numbers other than the PDF column are taken as VisitSortKey values, so the text
    // columns follow the enum's order.
    return pdf ? QVariant() : QVariant(m_screen.cellText(item, VisitSortKey(index.column())));
  case Qt::ToolTipRole:
  case Qt::AccessibleTextRole:
    return pdf ? pdfButtonText() : m_screen.cellText(item, VisitSortKey(index.column()));
  case Qt::TextAlignmentRole:
    return QVariant::fromValue(pdf ? Qt::Alignment(Qt::AlignCenter) : (Qt::AlignLeft | Qt::AlignVCenter));
  case RecordIdRole:
    return item.id;
  case GeneratingRole:
    return m_screen.generatingPDFId() == item.id;
  case PdfEnabledRole:
    return !m_screen.generatingPDFId().has_value();
  default:
    return {};
  }
}

QVariant VisitTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
    return QAbstractTableModel::headerData(section, orientation, role);
  const bool pdf = section == PdfColumn;
  switch (role) {
  case Qt::DisplayRole:
  case Qt::AccessibleTextRole:
    return pdf ? QStringLiteral("PDF") : visitSortLabel(VisitSortKey(section));
  case Qt::ToolTipRole:
    // The PDF header has no tooltip; each text header offers sorting by its label.
    return pdf ? QVariant() : QVariant(QStringLiteral("Ordenar por ") + visitSortLabel(VisitSortKey(section)));
  case Qt::TextAlignmentRole:
    return QVariant::fromValue(pdf ? Qt::Alignment(Qt::AlignCenter) : (Qt::AlignLeft | Qt::AlignVCenter));
  default:
    return {};
  }
}

Qt::ItemFlags VisitTableModel::flags(const QModelIndex &index) const {
  if (!index.isValid())
    return Qt::NoItemFlags;
  // The PDF buttons are off, in every row, while a report is being made.
  if (index.column() == PdfColumn && m_screen.generatingPDFId())
    return Qt::ItemIsSelectable;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void VisitTableModel::rowsAboutToMove() {
  emit layoutAboutToBeChanged();
  // The former rows can still be read: note the visit of every persistent index.
  m_moving = persistentIndexList();
  m_movingIds.clear();
  m_movingIds.reserve(m_moving.size());
  // Ids are stored in the same order as m_moving, so entry i of one belongs to entry i of the
  // other.
  for (const QModelIndex &index : std::as_const(m_moving))
    m_movingIds << visitIdAt(index.row());
}

void VisitTableModel::rowsMoved() {
  const QList<int> &positions = m_screen.shownPositions();
  m_rows = int(positions.size());
  // One walk over the rows finds where each noted visit went.
  QList<int> rowOf(m_movingIds.size(), -1);
  qsizetype unplaced = m_movingIds.size();
  // The loop stops once every noted index has a row. The inner loop tests every noted entry, so
  // several indexes on one visit, one per column, are placed in the same pass.
  for (qsizetype row = 0; row < positions.size() && unplaced > 0; ++row) {
    const QUuid &id = m_screen.itens().at(positions.at(row)).id;
    for (qsizetype i = 0; i < m_movingIds.size(); ++i) {
      if (rowOf.at(i) < 0 && m_movingIds.at(i) == id) {
        rowOf[i] = int(row);
        --unplaced;
      }
    }
  }
  QModelIndexList to;
  to.reserve(m_moving.size());
  for (qsizetype i = 0; i < m_moving.size(); ++i)
    to << (rowOf.at(i) >= 0 ? index(rowOf.at(i), m_moving.at(i).column()) : QModelIndex());
  changePersistentIndexList(m_moving, to);
  m_moving.clear();
  m_movingIds.clear();
  emit layoutChanged();
}

void VisitTableModel::refresh() {
  // An empty table emits nothing, since index(-1, ...) would not be a valid bottom-right corner.
  if (m_rows > 0)
    emit dataChanged(index(0, 0), index(m_rows - 1, ColumnCount - 1));
}

} // namespace varnel
