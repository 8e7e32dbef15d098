#include "visitlist/VisitTableView.h"

#include "visitlist/VisitListTexts.h"
#include "visitlist/VisitRowsModel.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace varnel {

namespace {

constexpr int kRowHeight = 30;
const QColor kPdfColor = QColor::fromRgbF(0.72f, 0.04f, 0.04f);

void drawDocumentIcon(QPainter &painter, const QRect &box, const QColor &color) {
  // A page with a folded corner and three lines of text, 20 by 20.
  const QRectF page(box.center().x() - 7, box.center().y() - 9, 14, 18);
  const qreal fold = 5;
  QPainterPath outline;
  outline.moveTo(page.left(), page.top());
  outline.lineTo(page.right() - fold, page.top());
  outline.lineTo(page.right(), page.top() + fold);
  outline.lineTo(page.right(), page.bottom());
  outline.lineTo(page.left(), page.bottom());
  outline.closeSubpath();
  painter.setPen(QPen(color, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(outline);
  painter.drawLine(QPointF(page.right() - fold, page.top()), QPointF(page.right() - fold, page.top() + fold));
  painter.drawLine(QPointF(page.right() - fold, page.top() + fold), QPointF(page.right(), page.top() + fold));
  for (int i = 0; i < 3; ++i) {
    const qreal y = page.top() + 8 + i * 3;
    painter.drawLine(QPointF(page.left() + 3, y), QPointF(page.right() - 3, y));
  }
}

void drawSpinner(QPainter &painter, const QRect &box, int angle, const QColor &color) {
  const QRectF ring(box.center().x() - 7, box.center().y() - 7, 14, 14);
  painter.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
  painter.setBrush(Qt::NoBrush);
  painter.drawArc(ring, -angle * 16, 270 * 16);
}

} // namespace

VisitColumnGeometry VisitColumnGeometry::forFont(const QFont &font, int height) {
  VisitColumnGeometry geometry;
  const QFontMetrics metrics(font);
  geometry.bulletWidth = metrics.horizontalAdvance(QStringLiteral("•"));
  int x = leading;
  for (size_t i = 0; i < visitcolumns::textWidths.size(); ++i) {
    const int width = int(visitcolumns::textWidths[i]);
    geometry.cells << QRect(x, 0, width, height);
    x += width + spacing;
    if (i + 1 < visitcolumns::textWidths.size()) {
      geometry.bullets << QRect(x, 0, geometry.bulletWidth, height);
      x += geometry.bulletWidth + spacing;
    }
  }
  geometry.cells << QRect(x, 0, int(visitcolumns::wPDF), height);
  geometry.totalWidth = x + int(visitcolumns::wPDF) + leading;
  return geometry;
}

VisitRowDelegate::VisitRowDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

QFont VisitRowDelegate::rowFont(const QFont &base) {
  QFont font = base;
  font.setWeight(QFont::DemiBold);
  return font;
}

QSize VisitRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const {
  return {VisitColumnGeometry::forFont(rowFont(option.font), kRowHeight).totalWidth, kRowHeight};
}

void VisitRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const {
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  const QPalette &palette = option.palette;

  // The row's tint.
  const auto kind = RowTint::Kind(index.data(VisitRowsModel::TintKindRole).toInt());
  QColor tint;
  switch (kind) {
  case RowTint::Kind::Accent:
    tint = palette.color(QPalette::Highlight);
    break;
  case RowTint::Kind::Hover:
    tint = QColor(Qt::gray);
    break;
  case RowTint::Kind::Stripe:
    tint = QColor(Qt::blue);
    break;
  case RowTint::Kind::Clear:
    break;
  }
  if (tint.isValid()) {
    tint.setAlphaF(float(index.data(VisitRowsModel::TintOpacityRole).toDouble()));
    painter->fillRect(option.rect, tint);
  }

  const QFont font = rowFont(option.font);
  painter->setFont(font);
  const QFontMetrics metrics(font);
  const VisitColumnGeometry geometry = VisitColumnGeometry::forFont(font, option.rect.height());
  const QPoint origin = option.rect.topLeft();
  const QStringList texts = index.data(VisitRowsModel::CellTextsRole).toStringList();
  painter->setPen(palette.color(QPalette::Text));
  for (qsizetype i = 0; i < texts.size() && i < 7; ++i) {
    const QRect cell = geometry.cells.at(i).translated(origin);
    painter->drawText(cell, Qt::AlignLeft | Qt::AlignVCenter,
                      metrics.elidedText(texts.at(i), Qt::ElideRight, cell.width()));
  }
  painter->setPen(palette.color(QPalette::PlaceholderText));
  for (const QRect &bullet : geometry.bullets)
    painter->drawText(bullet.translated(origin), Qt::AlignCenter, QStringLiteral("•"));

  const QRect pdf = geometry.cells.at(7).translated(origin);
  const QRect button(pdf.center().x() - 10, pdf.center().y() - 10, 20, 20);
  if (index.data(VisitRowsModel::GeneratingRole).toBool()) {
    drawSpinner(*painter, button, m_angle, palette.color(QPalette::PlaceholderText));
  } else {
    QColor color = kPdfColor;
    if (!index.data(VisitRowsModel::PdfEnabledRole).toBool())
      color.setAlphaF(0.35f);
    drawDocumentIcon(*painter, button, color);
  }
  painter->restore();
}

VisitTableView::VisitTableView(QWidget *parent) : QListView(parent), m_delegate(new VisitRowDelegate(this)) {
  setItemDelegate(m_delegate);
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::NoSelection);
  setMouseTracking(true);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setFrameShape(QFrame::NoFrame);
  m_spin.setInterval(60);
  connect(&m_spin, &QTimer::timeout, this, [this] {
    m_angle = (m_angle + 30) % 360;
    m_delegate->setSpinnerAngle(m_angle);
    viewport()->update();
  });
}

QRect VisitTableView::pdfButtonRect(int row) const {
  const QRect rowRect = visualRect(model()->index(row, 0));
  const VisitColumnGeometry geometry =
      VisitColumnGeometry::forFont(VisitRowDelegate::rowFont(font()), rowRect.height());
  return geometry.cells.at(7).translated(rowRect.topLeft());
}

void VisitTableView::setSpinning(bool spinning) {
  if (spinning && !m_spin.isActive())
    m_spin.start();
  else if (!spinning)
    m_spin.stop();
}

void VisitTableView::mouseReleaseEvent(QMouseEvent *event) {
  QListView::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton)
    return;
  const QModelIndex index = indexAt(event->position().toPoint());
  if (!index.isValid())
    return;
  setCurrentIndex(index);
  if (pdfButtonRect(index.row()).contains(event->position().toPoint())) {
    if (index.data(VisitRowsModel::PdfEnabledRole).toBool())
      emit pdfClicked(index.row());
    return;
  }
  emit rowClicked(index.row());
}

void VisitTableView::mouseMoveEvent(QMouseEvent *event) {
  QListView::mouseMoveEvent(event);
  const QModelIndex index = indexAt(event->position().toPoint());
  setHoverRow(index.isValid() ? index.row() : -1);
}

void VisitTableView::leaveEvent(QEvent *event) {
  QListView::leaveEvent(event);
  setHoverRow(-1);
}

void VisitTableView::setHoverRow(int row) {
  if (row == m_hoverRow)
    return;
  if (m_hoverRow >= 0)
    emit pointerLeft(m_hoverRow);
  m_hoverRow = row;
  if (row >= 0)
    emit pointerEntered(row);
}

void VisitTableView::keyPressEvent(QKeyEvent *event) {
  const int row = currentIndex().isValid() ? currentIndex().row() : -1;
  if (row >= 0) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      emit openRequested(row);
      return;
    }
    if (event->key() == Qt::Key_Delete) {
      emit deleteRequested(row);
      return;
    }
    if (event->key() == Qt::Key_P && event->modifiers() == Qt::ControlModifier) {
      emit pdfRequested(row);
      return;
    }
  }
  QListView::keyPressEvent(event);
}

void VisitTableView::contextMenuEvent(QContextMenuEvent *event) {
  const QModelIndex index = indexAt(event->pos());
  if (index.isValid())
    emit contextMenuRequestedAt(index.row(), event->globalPos());
}

bool VisitTableView::viewportEvent(QEvent *event) {
  if (event->type() == QEvent::ToolTip) {
    auto *help = static_cast<QHelpEvent *>(event);
    const QModelIndex index = indexAt(help->pos());
    if (index.isValid() && pdfButtonRect(index.row()).contains(help->pos())) {
      QToolTip::showText(help->globalPos(), QStringLiteral("Abrir PDF do relatorio"), viewport());
      return true;
    }
    QToolTip::hideText();
    return true;
  }
  return QListView::viewportEvent(event);
}

} // namespace varnel
