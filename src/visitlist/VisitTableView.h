#pragma once
// The rows of the visit list: a QListView over VisitRowsModel whose delegate
// paints the seven cells at their column widths with "•" between them, the
// row tint and the PDF button (a red document, or a spinner while that
// row's report is being made). It reports clicks on a row and on its PDF
// button, the context menu, and the pointer entering and leaving rows.

#include <QListView>
#include <QStyledItemDelegate>
#include <QTimer>

namespace varnel {

// The horizontal places of the cells, shared by the rows and the header.
struct VisitColumnGeometry {
  static constexpr int leading = 12; // the default horizontal margin
  static constexpr int spacing = 12;
  int bulletWidth = 0;
  QList<QRect> cells; // seven text cells, then the PDF cell
  QList<QRect> bullets;
  int totalWidth = 0;

  static VisitColumnGeometry forFont(const QFont &font, int height);
};

class VisitRowDelegate : public QStyledItemDelegate {
  Q_OBJECT
public:
  explicit VisitRowDelegate(QObject *parent = nullptr);
  void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

  void setSpinnerAngle(int angle) { m_angle = angle; }
  static QFont rowFont(const QFont &base);

private:
  int m_angle = 0;
};

class VisitTableView : public QListView {
  Q_OBJECT
public:
  explicit VisitTableView(QWidget *parent = nullptr);

  VisitRowDelegate *rowDelegate() const { return m_delegate; }
  // The PDF button's place in a row's rectangle.
  QRect pdfButtonRect(int row) const;
  // Keeps the spinner of a running report turning.
  void setSpinning(bool spinning);

signals:
  void rowClicked(int row);
  void pdfClicked(int row);
  void contextMenuRequestedAt(int row, const QPoint &globalPos);
  void pointerEntered(int row);
  void pointerLeft(int row);
  void openRequested(int row);   // Return
  void pdfRequested(int row);    // Ctrl+P
  void deleteRequested(int row); // Delete

protected:
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void leaveEvent(QEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void contextMenuEvent(QContextMenuEvent *event) override;
  bool viewportEvent(QEvent *event) override;

private:
  void setHoverRow(int row);

  VisitRowDelegate *m_delegate;
  QTimer m_spin;
  int m_angle = 0;
  int m_hoverRow = -1;
};

} // namespace varnel
