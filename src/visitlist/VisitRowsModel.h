#pragma once
// The item model of the visit list: one row per visit shown, read from the
// screen model. A new search or sort does not reset it: the rows both lists
// share report a change of data, and only the tail grows or shrinks, so the
// view keeps its scroll position and repaints only what it shows.

#include <QAbstractListModel>

namespace varnel {

class AtendimentoExternoListViewModel;

class VisitRowsModel : public QAbstractListModel {
  Q_OBJECT
public:
  enum Role {
    CellTextsRole = Qt::UserRole + 1, // QStringList, the seven cell texts
    VisitIdRole,                      // QUuid
    TintKindRole,                     // int, RowTint::Kind
    TintOpacityRole,                  // double
    GeneratingRole,                   // bool, this row's PDF is being made
    PdfEnabledRole,                   // bool, no PDF is being made
  };

  explicit VisitRowsModel(const AtendimentoExternoListViewModel &screen, QObject *parent = nullptr);

  int rowCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role) const override;

  // Catches up with the screen model's rows; cheap when nothing changed.
  void sync();
  // The position in the screen model's itens() of a row.
  int positionAt(int row) const;
  // The row showing the visit, or -1.
  int rowOf(const QUuid &id) const;

private:
  const AtendimentoExternoListViewModel &m_screen;
  int m_rows = 0;
  quint64 m_generation = 0;
};

} // namespace varnel
