#pragma once
// A list of rows of up to three lines (a title, a secondary line and a line
// of captions) for QListView with TextRowDelegate: the list screens turn
// their records into TextRows and hand them over whenever the list changes.
// Each row carries its record's id; a new list that moves, adds or drops rows
// is a layout change, so the view's current row and selection stay on the
// same records.

#include <QAbstractListModel>
#include <QStringList>
#include <QUuid>

namespace varnel {

struct TextRow {
  QUuid id;
  QString title;
  QString subtitle;    // not drawn when empty
  QStringList caption; // the non-empty parts, drawn side by side

  bool operator==(const TextRow &) const = default;
};

class TextRowListModel : public QAbstractListModel {
  Q_OBJECT
public:
  enum Role { SubtitleRole = Qt::UserRole + 1, CaptionRole };

  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

  void setRows(QList<TextRow> rows);
  const QList<TextRow> &rows() const { return m_rows; }

private:
  QList<TextRow> m_rows;
};

} // namespace varnel
