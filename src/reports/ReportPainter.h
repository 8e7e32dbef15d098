#pragma once
// Text layout and the rounded value boxes shared by both report pages.

#include "reports/ReportLayout.h"

#include <QPainter>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>

class QTextLayout;

namespace varnel {

// The height of text laid out in font at the given width, wrapping at word
// boundaries (inside a word when it alone is wider), every line counting its
// ascent, descent and leading; rounded up to a whole point. Metrics are those
// of the given paint device.
qreal reportTextHeight(const QString &text, const QFont &font, qreal width, QPaintDevice *device);

// One line of the font: ascent + descent + leading, rounded up.
qreal reportLineHeight(const QFont &font, QPaintDevice *device);

// Text laid out once in lines, to be drawn a run of whole lines at a time:
// a long text continues on the next page where the last whole line ended.
class FlowingText {
public:
  FlowingText(const QString &text, const QFont &font, qreal width, QPaintDevice *device);
  ~FlowingText();
  FlowingText(const FlowingText &) = delete;
  FlowingText &operator=(const FlowingText &) = delete;

  int lineCount() const;
  // The height of lines [first, first + count).
  qreal height(int first, int count) const;
  // How many whole lines from first fit into the given height (at least one
  // when force is set and a line is left).
  int linesFitting(int first, qreal room, bool force) const;
  // Draws lines [first, first + count) with the first one's top at topLeft.
  void draw(QPainter &painter, const QPointF &topLeft, int first, int count, const QColor &color) const;

private:
  std::unique_ptr<QTextLayout> m_layout;
};

class ReportPainter {
public:
  ReportPainter(QPainter &painter, const ReportLayout &layout);

  qreal pageWidth() const { return m_layout.pageSize.width(); }
  qreal pageHeight() const { return m_layout.pageSize.height(); }
  const ReportLayout &layout() const { return m_layout; }
  QPainter &painter() { return m_painter; }

  // T(text, width) in the body font.
  qreal bodyTextHeight(const QString &text, qreal width) const;

  // Draws text from the top of rect, wrapped to its width. Lines below the
  // rect's bottom are left out, except the first, which always shows; lines
  // below the page's bottom edge are never drawn.
  void drawText(const QString &text, const QFont &font, const QColor &color, const QRectF &rect,
                Qt::Alignment alignment = Qt::AlignLeft);

  void fillRoundedRect(const QRectF &rect, qreal radius, const QColor &fill);
  void fillAndStrokeRoundedRect(const QRectF &rect, qreal radius, const QColor &fill, const QColor &stroke,
                                qreal strokeWidth);

  // A rounded box with an optional label above its value (displayValue of
  // value). Boxes that start below the page are skipped.
  void drawBox(const QString &label, const QString &value, const QRectF &box);

  // A box like drawBox() whose value, when it does not fit above the page's
  // bottom margin, continues line by line in further boxes at the top of
  // following pages (newPage() starts one). Only the first part carries the
  // label. The last part is at least minLastHeight high. Returns the bottom
  // of the last part.
  qreal drawFlowingBox(const QString &label, const QString &value, qreal top, qreal minLastHeight,
                       const std::function<void()> &newPage);

private:
  QPainter &m_painter;
  const ReportLayout &m_layout;
};

} // namespace varnel
