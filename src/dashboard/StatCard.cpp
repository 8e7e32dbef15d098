/*
 * Draws a fixed-size summary card. contentLayout places the title and the figure as two stacked
 * rows, and paintEvent fills the card background, then draws each text in its own style, cut short
 * with an ellipsis when it is wider than its row. setValue is the only way the figure changes, and
 * it schedules a repaint.
 */
#include "dashboard/StatCard.h"

#include "dashboard/DashboardStyle.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace varnel {

StatCard::StatCard(const QString &title, QWidget *parent) : QWidget(parent), m_title(title) {
  setFixedSize(kWidth, kHeight);
  // The title names the card for assistive tools, and setValue puts the figure in the accessible
  // description.
  setAccessibleName(title);
}

void StatCard::setValue(const QString &value) {
  // An unchanged figure returns early, so repeated updates with the same text cause no repaint.
  if (value == m_value)
    return;
  m_value = value;
  setAccessibleDescription(value);
  update();
}

namespace {
constexpr qreal kMargin = 14;
constexpr qreal kSpacing = 8;
} // namespace

StatCard::Layout StatCard::contentLayout() const {
  const QFontMetricsF titleMetrics(dashboard::font(font(), dashboard::TextStyle::Headline));
  const QFontMetricsF valueMetrics(dashboard::font(font(), dashboard::TextStyle::LargeTitle));
  // Both rows span the card minus a margin on each side: 260 - 2 * 14 = 232.
  const qreal width = kWidth - 2 * kMargin;
  const qreal content = titleMetrics.height() + kSpacing + valueMetrics.height();
  // Centred in the card; a figure too tall for it keeps the top margin.
  const qreal top = std::max(kMargin, (kHeight - content) / 2);
  Layout layout;
  layout.title = QRectF(kMargin, top, width, titleMetrics.height());
  layout.value = QRectF(kMargin, layout.title.bottom() + kSpacing, width, valueMetrics.height());
  return layout;
}

void StatCard::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  // The background is drawn first so the two texts land on top of it.
  dashboard::paintMaterial(painter, QRectF(rect()), palette());
  const Layout layout = contentLayout();

  const QFont titleFont = dashboard::font(font(), dashboard::TextStyle::Headline);
  painter.setFont(titleFont);
  painter.setPen(dashboard::secondaryColor(palette()));
  painter.drawText(layout.title, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(titleFont).elidedText(m_title, Qt::ElideRight, layout.title.width()));

  const QFont valueFont = dashboard::font(font(), dashboard::TextStyle::LargeTitle);
  painter.setFont(valueFont);
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(layout.value, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(valueFont).elidedText(m_value, Qt::ElideRight, layout.value.width()));
}

} // namespace varnel
