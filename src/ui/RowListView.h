#pragma once
// The list of a registry screen or of the customer picker: a QListView over
// TextRowListModel drawn by TextRowDelegate. A click anywhere in a row
// reports the id of the record it shows.

#include "ui/TextRowDelegate.h"

#include <QListView>
#include <QUuid>

namespace varnel {

struct TextRow;
class TextRowListModel;

class RowListView : public QListView {
  Q_OBJECT
public:
  explicit RowListView(TextRowDelegate::Title title, QWidget *parent = nullptr);

  TextRowListModel *rows() const { return m_rows; }
  void setRows(QList<TextRow> rows);

signals:
  void recordClicked(const QUuid &id);

private:
  TextRowListModel *m_rows;
};

} // namespace varnel
