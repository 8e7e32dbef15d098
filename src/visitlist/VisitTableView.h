#pragma once
// The table of the visit list: a QTableView over VisitTableModel with a
// sortable QHeaderView at the fixed column widths, single row selection,
// and a delegate that paints the row tint (stripes, the selection's accent,
// the pointer's grey) and, in the PDF column, the report button: a red
// document, or a spinner in the row whose report is being made.
//
// A click on a PDF button asks for that row's report and leaves the
// selection alone. The keys and the row menu belong to the list frame.
//
// The header's arrow points up for an ascending sort and down for a
// descending one. QHeaderView hands the style SortDown for an ascending
// sort, which Fusion draws as a down arrow; SortArrowStyle swaps the two.

#include <QPersistentModelIndex>
#include <QProxyStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>

#include <optional>

namespace varnel {

class VisitTableView;

class SortArrowStyle : public QProxyStyle {
  Q_OBJECT
public:
  // Draws with base (owned from then on), or with the application's style.
  explicit SortArrowStyle(QStyle *base = nullptr);
  void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
};

class VisitRowDelegate : public QStyledItemDelegate {
  Q_OBJECT
public:
  explicit VisitRowDelegate(VisitTableView *view);
  void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

  void setSpinnerAngle(int angle) { m_angle = angle; }
  static QFont rowFont(const QFont &base);

private:
  VisitTableView *m_view;
  int m_angle = 0;
};

class VisitTableView : public QTableView {
  Q_OBJECT
public:
  static constexpr int rowHeight = 30;

  explicit VisitTableView(QWidget *parent = nullptr);

  void setModel(QAbstractItemModel *model) override;

  // The row under the pointer, or -1. Qt marks the one cell under the
  // pointer as hovered; the delegate tints the whole row through this.
  int hoveredRow() const;
  // Keeps the spinner of a running report turning.
  void setSpinning(bool spinning);

signals:
  void pdfClicked(const QModelIndex &index);

protected:
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  bool viewportEvent(QEvent *event) override;

private:
  bool onPdfButton(const QModelIndex &index) const;
  // Rows moved under a resting pointer: what Qt holds as hovered follows
  // the pointer again, not the visit that was under it.
  void rehover();

  VisitRowDelegate *m_delegate;
  QTimer m_spin;
  int m_angle = 0;
  std::optional<QPoint> m_pointer;
  QPersistentModelIndex m_pdfPressed;
};

} // namespace varnel
