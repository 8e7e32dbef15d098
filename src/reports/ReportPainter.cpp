/*
 * Text and box drawing for report pages. Text is laid out with QTextLayout after stored line
 * breaks become Unicode line separators: reportTextHeight measures it, drawText draws it kept to a
 * rectangle and the page, and FlowingText keeps one layout so a long text can be split into runs
 * of whole lines. ReportPainter wraps a QPainter and a ReportLayout; drawBox draws a labelled grey
 * rounded box on one page, and drawFlowingBox draws a box part per page, calling newPage between
 * parts and returning the bottom of the last.
 */
#include "reports/ReportPainter.h"

#include "reports/ReportValues.h"

#include <QFontMetricsF>
#include <QPainterPath>
#include <QTextLayout>

#include <cmath>

namespace varnel {

namespace {

// Hard line breaks in stored text come as "\n" or "\r\n"; the layout engine
// breaks lines only at the Unicode line separator.
QString withLineSeparators(QString text) {
  // "\r\n" is replaced first so a CRLF pair gives one separator, not two.
  text.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
  text.replace(u'\r', QChar::LineSeparator);
  text.replace(u'\n', QChar::LineSeparator);
  return text;
}

// Lays the text out in lines stacked from y = 0; returns the total height.
qreal layOut(QTextLayout &layout, qreal width, Qt::Alignment alignment) {
  QTextOption option(alignment);
  // Breaking anywhere as a fallback keeps a long word with no spaces inside the width.
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.setCacheEnabled(true);
  qreal y = 0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // Leading is included so line heights add up the same way reportLineHeight counts them.
    line.setLeadingIncluded(true);
    line.setLineWidth(width);
    line.setPosition(QPointF(0, y));
    y += line.height();
  }
  layout.endLayout();
  return y;
}

} // namespace

qreal reportTextHeight(const QString &text, const QFont &font, qreal width, QPaintDevice *device) {
  QTextLayout layout(withLineSeparators(text), font, device);
  // Rounded up to whole points so boxes sized from it leave room for the last line.
  return std::ceil(layOut(layout, width, Qt::AlignLeft));
}

qreal reportLineHeight(const QFont &font, QPaintDevice *device) {
  const QFontMetricsF metrics(font, device);
  return std::ceil(metrics.ascent() + metrics.descent() + metrics.leading());
}

FlowingText::FlowingText(const QString &text, const QFont &font, qreal width, QPaintDevice *device)
    : m_layout(std::make_unique<QTextLayout>(withLineSeparators(text), font, device)) {
  layOut(*m_layout, width, Qt::AlignLeft);
}

FlowingText::~FlowingText() = default;

int FlowingText::lineCount() const { return m_layout->lineCount(); }

qreal FlowingText::height(int first, int count) const {
  if (count <= 0)
    return 0;
  const QTextLine top = m_layout->lineAt(first);
  const QTextLine bottom = m_layout->lineAt(first + count - 1);
  // From the top of the first line to the bottom of the last. Example: 14-point lines at y 0, 14
  // and 28 give height(1, 2) = 28 + 14 − 14 = 28.
  return bottom.y() + bottom.height() - top.y();
}

int FlowingText::linesFitting(int first, qreal room, bool force) const {
  int count = 0;
  while (first + count < lineCount() && height(first, count + 1) <= room)
    ++count;
  // With force, at least one line is taken even when it is taller than room, so flowing on a fresh
  // page always moves forward.
  if (count == 0 && force && first < lineCount())
    count = 1;
  return count;
}

void FlowingText::draw(QPainter &painter, const QPointF &topLeft, int first, int count, const QColor &color) const {
  if (count <= 0)
    return;
  painter.setPen(color);
  // Shifts the origin up by the first line's y so that line lands at topLeft.
  const QPointF origin = topLeft - QPointF(0, m_layout->lineAt(first).y());
  for (int i = first; i < first + count; ++i)
    m_layout->lineAt(i).draw(&painter, origin);
}

ReportPainter::ReportPainter(QPainter &painter, const ReportLayout &layout) : m_painter(painter), m_layout(layout) {}

qreal ReportPainter::bodyTextHeight(const QString &text, qreal width) const {
  return reportTextHeight(text, m_layout.bodyFont, width, m_painter.device());
}

void ReportPainter::drawText(const QString &text, const QFont &font, const QColor &color, const QRectF &rect,
                             Qt::Alignment alignment) {
  // Text starting below the page is not drawn.
  if (rect.top() >= pageHeight())
    return;
  QTextLayout layout(withLineSeparators(text), font, m_painter.device());
  layOut(layout, rect.width(), alignment);
  m_painter.setPen(color);
  constexpr qreal tolerance = 0.5;
  for (int i = 0; i < layout.lineCount(); ++i) {
    const QTextLine line = layout.lineAt(i);
    const qreal top = rect.top() + line.y();
    if (top >= pageHeight())
      break;
    // The first line is always drawn; later lines stop once they would pass the rectangle's bottom
    // by more than half a point, or start below the page.
    if (i > 0 && top + line.height() > rect.bottom() + tolerance)
      break;
    line.draw(&m_painter, rect.topLeft());
  }
}

void ReportPainter::fillRoundedRect(const QRectF &rect, qreal radius, const QColor &fill) {
  m_painter.setPen(Qt::NoPen);
  m_painter.setBrush(fill);
  m_painter.drawRoundedRect(rect, radius, radius);
}

void ReportPainter::fillAndStrokeRoundedRect(const QRectF &rect, qreal radius, const QColor &fill, const QColor &stroke,
                                             qreal strokeWidth) {
  QPen pen(stroke, strokeWidth);
  pen.setJoinStyle(Qt::MiterJoin);
  m_painter.setPen(pen);
  m_painter.setBrush(fill);
  m_painter.drawRoundedRect(rect, radius, radius);
}

void ReportPainter::drawBox(const QString &label, const QString &value, const QRectF &box) {
  if (box.top() >= pageHeight())
    return;
  fillAndStrokeRoundedRect(box, 4, reportcolors::grey(0.98), reportcolors::grey(0.86), 1);
  const QRectF inner = box.adjusted(8, 6, -8, -6);
  qreal valueTop = inner.top();
  if (!label.isEmpty()) {
    drawText(label, m_layout.labelFont, reportcolors::secondaryLabel,
             QRectF(inner.left(), inner.top(), inner.width(), 11));
    // An 11-point label plus a 3-point gap above the value.
    valueTop += 14;
  }
  const qreal valueHeight = std::max<qreal>(12, inner.bottom() - valueTop);
  drawText(displayValue(value), m_layout.bodyFont, reportcolors::label,
           QRectF(inner.left(), valueTop, inner.width(), valueHeight));
}

qreal ReportPainter::drawFlowingBox(const QString &label, const QString &value, qreal top, qreal minLastHeight,
                                    const std::function<void()> &newPage) {
  const qreal m = m_layout.margin;
  const qreal bottomEdge = pageHeight() - m;
  const qreal width = pageWidth() - 2 * m;
  const FlowingText text(displayValue(value), m_layout.bodyFont, width - 16, m_painter.device());
  int first = 0;
  bool firstPart = true;
  for (;;) {
    // Only the first part of the box carries the label.
    const qreal labelRoom = firstPart && !label.isEmpty() ? 14 : 0;
    // Padding of 6 above and below the text inside the box.
    const qreal room = bottomEdge - top - 12 - labelRoom;
    // A top at the margin counts as a fresh page, where one line is forced in.
    const bool freshPage = top <= m + 0.5;
    const int count = text.linesFitting(first, room, freshPage);
    if (count == 0) {
      // Not even one line fits below top: the whole box starts on the next page.
      newPage();
      top = m;
      continue;
    }
    const bool last = first + count >= text.lineCount();
    // The minimum height never pushes a last part past the bottom margin.
    const qreal height = last ? std::max(std::min(minLastHeight, bottomEdge - top),
                                         std::ceil(text.height(first, count)) + labelRoom + 14)
                              : bottomEdge - top;
    // Parts before the last fill the page down to the bottom margin.
    const QRectF box(m, top, width, height);
    fillAndStrokeRoundedRect(box, 4, reportcolors::grey(0.98), reportcolors::grey(0.86), 1);
    const QRectF inner = box.adjusted(8, 6, -8, -6);
    if (labelRoom > 0)
      drawText(label, m_layout.labelFont, reportcolors::secondaryLabel,
               QRectF(inner.left(), inner.top(), inner.width(), 11));
    text.draw(m_painter, QPointF(inner.left(), inner.top() + labelRoom), first, count, reportcolors::label);
    first += count;
    firstPart = false;
    // Returns the bottom of the last part so the caller can place what follows.
    if (last)
      return top + height;
    newPage();
    top = m;
  }
}

} // namespace varnel
