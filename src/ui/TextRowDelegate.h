#pragma once
// Draws a TextRowListModel row: the title (in bold as a headline, or plain),
// the secondary line in a smaller grey, then the captions smaller still, 10
// apart; 4 around each line.

#include <QStyledItemDelegate>

namespace varnel {

class TextRowDelegate : public QStyledItemDelegate {
  Q_OBJECT
public:
  enum class Title { Headline, Plain };

  explicit TextRowDelegate(Title title, QObject *parent = nullptr) : QStyledItemDelegate(parent), m_title(title) {}

  void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
  Title m_title;
};

} // namespace varnel
