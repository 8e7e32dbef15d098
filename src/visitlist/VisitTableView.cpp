/*
 * Paints the visit table and handles its input. SortArrowStyle flips the header's sort arrow.
 * VisitRowDelegate paints each cell: a row tint, then either elided text or the PDF column's icon
 * or spinner. It reads the hovered row from the view and gets the spinner angle pushed from the
 * view's timer. VisitTableView sets the table up, fixes the column widths each time a model is
 * set, and tracks the pointer for whole-row hover. It also takes presses on the PDF column for
 * itself, so they emit pdfClicked instead of selecting.
 */
#include "visitlist/VisitTableView.h"

#include "visitlist/VisitListTexts.h"
#include "visitlist/VisitTableModel.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace varnel {

namespace {

const QColor kPdfColor = QColor::fromRgbF(0.72f, 0.04f, 0.04f);

// The page is 14 by 18, centred on the box. Its top-right corner is cut 5 px in each direction,
// the crease is drawn with two short lines, and three text lines sit at 8, 11 and 14 px below the
// top, inset 3 px from each side.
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
  // Qt arc angles are in sixteenths of a degree. The negative start makes a growing angle turn the
  // arc clockwise, and the 270-degree span leaves a quarter gap that shows the turning.
  painter.drawArc(ring, -angle * 16, 270 * 16);
}

// The widths of the eight columns, in header order.
constexpr std::array<double, VisitTableModel::ColumnCount> kColumnWidths{
    visitcolumns::wFantasia, visitcolumns::wRazao,     visitcolumns::wCPF,         visitcolumns::wCNPJ,
    visitcolumns::wVisita,   visitcolumns::wRelatorio, visitcolumns::wResponsavel, visitcolumns::wPDF};

} // namespace

SortArrowStyle::SortArrowStyle(QStyle *base) : QProxyStyle(base) {}

void SortArrowStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                   const QWidget *widget) const {
  const auto *header = qstyleoption_cast<const QStyleOptionHeader *>(option);
  // Every other primitive, and a header arrow with no sort indicator, is drawn unchanged by the
  // base style.
  if (element != PE_IndicatorHeaderArrow || !header || header->sortIndicator == QStyleOptionHeader::None) {
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    return;
  }
  // The swap is made on a copy, so the header's own option keeps the indicator it set.
  QStyleOptionHeader swapped(*header);
  swapped.sortIndicator =
      header->sortIndicator == QStyleOptionHeader::SortDown ? QStyleOptionHeader::SortUp : QStyleOptionHeader::SortDown;
  QProxyStyle::drawPrimitive(element, &swapped, painter, widget);
}

VisitRowDelegate::VisitRowDelegate(VisitTableView *view) : QStyledItemDelegate(view), m_view(view) {}

QFont VisitRowDelegate::rowFont(const QFont &base) {
  QFont font = base;
  font.setWeight(QFont::DemiBold);
  return font;
}

void VisitRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const {
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  const QPalette &palette = option.palette;

  // The row's tint: Qt marks the selected cells and the one cell under the
  // pointer; the pointer's row is tinted across.
  const bool hovered = option.state.testFlag(QStyle::State_MouseOver) || m_view->hoveredRow() == index.row();
  const RowTint rowTone = rowTint(index.row(), option.state.testFlag(QStyle::State_Selected), hovered);
  QColor tint;
  switch (rowTone.kind) {
  case RowTint::Kind::Accent:
    tint = palette.color(QPalette::Active, QPalette::Highlight);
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
  // The Clear kind leaves the colour invalid, so nothing is filled. The other kinds are drawn at
  // the opacity rowTint gives, over the whole cell.
  if (tint.isValid()) {
    tint.setAlphaF(float(rowTone.opacity));
    painter->fillRect(option.rect, tint);
  }

  // 6 px of padding on the left and right of each cell; both the text and the button are placed
  // inside it.
  const QRect cell = option.rect.adjusted(6, 0, -6, 0);
  if (index.column() == VisitTableModel::PdfColumn) {
    // A 20 by 20 box around the cell's centre; drawSpinner and drawDocumentIcon each centre their
    // own shape on it.
    const QRect button(cell.center().x() - 9, cell.center().y() - 9, 20, 20);
    if (index.data(VisitTableModel::GeneratingRole).toBool()) {
      drawSpinner(*painter, button, m_angle, palette.color(QPalette::PlaceholderText));
    } else {
      QColor color = kPdfColor;
      // A disabled button is drawn at 35% opacity. mouseReleaseEvent checks the same role, so a
      // faded icon never emits pdfClicked.
      if (!index.data(VisitTableModel::PdfEnabledRole).toBool())
        color.setAlphaF(0.35f);
      drawDocumentIcon(*painter, button, color);
    }
  } else {
    // Word wrap is off, so text that is too long is cut at the cell's width with a trailing
    // ellipsis, measured in the demi-bold row font.
    const QFont font = rowFont(option.font);
    painter->setFont(font);
    painter->setPen(palette.color(QPalette::Active, QPalette::Text));
    const QString text = index.data(Qt::DisplayRole).toString();
    painter->drawText(cell, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(font).elidedText(text, Qt::ElideRight, cell.width()));
  }
  // Restores the painter's font, pen, brush and antialiasing, so the next cell starts from the
  // view's state.
  painter->restore();
}

VisitTableView::VisitTableView(QWidget *parent) : QTableView(parent), m_delegate(new VisitRowDelegate(this)) {
  setItemDelegate(m_delegate);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setShowGrid(false);
  setWordWrap(false);
  setMouseTracking(true);
  // Hover events on the viewport are what viewportEvent uses to track the pointer for whole-row
  // tinting.
  viewport()->setAttribute(Qt::WA_Hover);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setFrameShape(QFrame::NoFrame);
  setAccessibleName(QStringLiteral("Atendimentos"));

  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(rowHeight);

  QHeaderView *header = horizontalHeader();
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  header->setHighlightSections(false);
  header->setSectionsClickable(true);
  header->setSortIndicatorShown(true);
  header->setStretchLastSection(false);
  // No column can be dragged narrower than the PDF column's width.
  header->setMinimumSectionSize(int(visitcolumns::wPDF));
  QFont headerFont = header->font();
  headerFont.setWeight(QFont::DemiBold);
  header->setFont(headerFont);
  header->setForegroundRole(QPalette::PlaceholderText);
  // Made without a base, so it draws with the application's style. The header owns it as its
  // parent.
  auto *arrows = new SortArrowStyle;
  arrows->setParent(header);
  header->setStyle(arrows);

  // 30 degrees every 60 ms: a full turn takes 12 ticks, or 720 ms.
  m_spin.setInterval(60);
  connect(&m_spin, &QTimer::timeout, this, [this] {
    m_angle = (m_angle + 30) % 360;
    m_delegate->setSpinnerAngle(m_angle);
    viewport()->update();
  });
}

// The widths are set after the base call, so the header sizes the sections the new model gives.
// This runs even for a null model.
void VisitTableView::setModel(QAbstractItemModel *model) {
  QTableView::setModel(model);
  QHeaderView *header = horizontalHeader();
  for (int column = 0; column < int(kColumnWidths.size()); ++column) {
    header->setSectionResizeMode(column, QHeaderView::Fixed);
    header->resizeSection(column, int(kColumnWidths.at(size_t(column))));
  }
  if (!model)
    return;
  // Each of these changes can move rows under a pointer that has not moved, so hover is worked out
  // again.
  connect(model, &QAbstractItemModel::layoutChanged, this, &VisitTableView::rehover);
  connect(model, &QAbstractItemModel::modelReset, this, &VisitTableView::rehover);
  connect(model, &QAbstractItemModel::rowsInserted, this, &VisitTableView::rehover);
  connect(model, &QAbstractItemModel::rowsRemoved, this, &VisitTableView::rehover);
}

// rowAt takes viewport coordinates and gives -1 below the last row, so a pointer under the rows
// tints nothing.
int VisitTableView::hoveredRow() const { return m_pointer ? rowAt(m_pointer->y()) : -1; }

void VisitTableView::setSpinning(bool spinning) {
  // QTimer::start restarts a running timer, so repeated calls while spinning would keep pushing
  // back the next tick.
  if (spinning && !m_spin.isActive())
    m_spin.start();
  else if (!spinning)
    m_spin.stop();
}

bool VisitTableView::onPdfButton(const QModelIndex &index) const {
  return index.isValid() && index.column() == VisitTableModel::PdfColumn;
}

void VisitTableView::mousePressEvent(QMouseEvent *event) {
  // A PDF button does not select its row.
  const QModelIndex index = indexAt(event->position().toPoint());
  if (onPdfButton(index)) {
    // Only a left press is kept, as a persistent index, so it follows its row if rows move before
    // the release. Any other button clears it, and the base class never sees the press, so the
    // selection stays.
    m_pdfPressed = event->button() == Qt::LeftButton ? QPersistentModelIndex(index) : QPersistentModelIndex();
    event->accept();
    return;
  }
  QTableView::mousePressEvent(event);
}

void VisitTableView::mouseReleaseEvent(QMouseEvent *event) {
  // A release is taken here if the press began on a button or the release lands on one. It emits
  // only for a left release on the very cell pressed, while enabled. A press on one row's button
  // and a release on another's is swallowed with no signal.
  if (m_pdfPressed.isValid() || onPdfButton(indexAt(event->position().toPoint()))) {
    const QModelIndex pressed = m_pdfPressed;
    m_pdfPressed = QPersistentModelIndex();
    event->accept();
    if (event->button() == Qt::LeftButton && pressed.isValid() && pressed == indexAt(event->position().toPoint()) &&
        pressed.data(VisitTableModel::PdfEnabledRole).toBool())
      emit pdfClicked(pressed);
    return;
  }
  QTableView::mouseReleaseEvent(event);
}

void VisitTableView::mouseDoubleClickEvent(QMouseEvent *event) {
  // Without this, the base class would handle a double-click on the button as on any other cell.
  if (onPdfButton(indexAt(event->position().toPoint()))) {
    event->accept();
    return;
  }
  QTableView::mouseDoubleClickEvent(event);
}

bool VisitTableView::viewportEvent(QEvent *event) {
  switch (event->type()) {
  case QEvent::HoverEnter:
  case QEvent::HoverMove: {
    const QPoint pointer = static_cast<QHoverEvent *>(event)->position().toPoint();
    const int before = hoveredRow();
    m_pointer = pointer;
    // A repaint is asked for only when the pointer crosses into another row, not on each move
    // within a row.
    if (hoveredRow() != before)
      viewport()->update();
    break;
  }
  case QEvent::HoverLeave:
  case QEvent::Leave:
    if (m_pointer) {
      m_pointer.reset();
      viewport()->update();
    }
    break;
  default:
    break;
  }
  // Every event still goes to QTableView, which keeps its own record of the hovered cell.
  return QTableView::viewportEvent(event);
}

void VisitTableView::rehover() {
  if (!m_pointer)
    return;
  const QPointF at(*m_pointer);
  // A hover move at the last known pointer position, sent at once, so it passes through
  // viewportEvent and QTableView as if the pointer had moved.
  QHoverEvent move(QEvent::HoverMove, at, viewport()->mapToGlobal(at), at);
  QCoreApplication::sendEvent(viewport(), &move);
  viewport()->update();
}

} // namespace varnel
