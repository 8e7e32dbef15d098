#pragma once
// The item model of the visit list: one row per visit shown, read from the
// screen model, in seven text columns and the PDF column. A search, a sort
// or arriving pages change the rows as a layout change: the persistent
// indexes (the view's current row and selection among them) are moved to
// the row that now shows the same visit, or dropped when it is no longer
// shown, so the view keeps its place without any help.

#include "ui/ItemRoles.h"

#include <QAbstractTableModel>
#include <QUuid>

namespace varnel {

class AtendimentoExternoListViewModel;

class VisitTableModel : public QAbstractTableModel {
  Q_OBJECT
public:
  enum Column { PdfColumn = 7, ColumnCount = 8 };
  // RecordIdRole gives the visit's id (a QUuid).
  enum Role {
    GeneratingRole = Qt::UserRole + 1, // bool, this row's PDF is being made
    PdfEnabledRole,                    // bool, no PDF is being made
  };

  static QString pdfButtonText() { return QStringLiteral("Abrir PDF do relatorio"); }

  explicit VisitTableModel(const AtendimentoExternoListViewModel &screen, QObject *parent = nullptr);

  int rowCount(const QModelIndex &parent = {}) const override;
  int columnCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex &index) const override;

  // The visit a row shows, if any.
  QUuid visitIdAt(int row) const;

private:
  void rowsAboutToMove();
  void rowsMoved();
  // The texts, the tints and the PDF state may have changed: repaint.
  void refresh();

  const AtendimentoExternoListViewModel &m_screen;
  int m_rows = 0;
  // Between the two halves of a layout change: the persistent indexes and
  // the visit each of them showed.
  QModelIndexList m_moving;
  QList<QUuid> m_movingIds;
};

} // namespace varnel
