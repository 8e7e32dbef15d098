#include "ui/MessageLine.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace varnel {

namespace {
// The width the line asks for at most; it takes what the layout gives.
constexpr int kPreferredWidth = 480;
// The width it asks for at least: a few characters and the ellipsis.
constexpr int kMinimumCharacters = 8;
} // namespace

MessageLine::MessageLine(Tone tone, QWidget *parent) : QLabel(parent), m_tone(tone) {
  setObjectName(tone == Tone::Error ? QStringLiteral("errorMessage") : QStringLiteral("successMessage"));
  setWordWrap(false);
  setTextFormat(Qt::PlainText);
  setTextInteractionFlags(Qt::NoTextInteraction);
  // A click gives it the keyboard (Ctrl+C copies the whole text); Tab passes
  // it by.
  setFocusPolicy(Qt::ClickFocus);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // The callout size: a step under the body text.
  QFont callout = font();
  callout.setPointSizeF(callout.pointSizeF() * kCalloutScale);
  setFont(callout);
  setStyleSheet(tone == Tone::Error ? QStringLiteral("color: #d70015;") : QStringLiteral("color: #248a3d;"));
  hide();
}

void MessageLine::setMessage(const std::optional<QString> &message) {
  const QString text = message.value_or(QString());
  setText(text);
  setToolTip(text);
  setVisible(message.has_value());
  updateGeometry();
  update();
}

QString MessageLine::shownText() const {
  const int width = std::max(0, contentsRect().width() - 2 * margin());
  return fontMetrics().elidedText(text().simplified(), Qt::ElideRight, width);
}

void MessageLine::copyToClipboard() const { QGuiApplication::clipboard()->setText(text()); }

int MessageLine::lineHeight() const {
  const QMargins margins = contentsMargins();
  return fontMetrics().height() + margins.top() + margins.bottom() + 2 * margin();
}

QSize MessageLine::sizeHint() const {
  const QMargins margins = contentsMargins();
  const int textWidth = fontMetrics().horizontalAdvance(text().simplified());
  const int width = std::min(textWidth, kPreferredWidth) + margins.left() + margins.right() + 2 * margin();
  return {width, lineHeight()};
}

QSize MessageLine::minimumSizeHint() const {
  const QMargins margins = contentsMargins();
  const int width = fontMetrics().averageCharWidth() * kMinimumCharacters + margins.left() + margins.right();
  return {std::min(width, sizeHint().width()), lineHeight()};
}

void MessageLine::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  drawFrame(&painter);
  const QRect area = contentsRect().marginsRemoved(QMargins(margin(), margin(), margin(), margin()));
  style()->drawItemText(&painter, area, static_cast<int>(QStyle::visualAlignment(layoutDirection(), alignment())),
                        palette(), isEnabled(), shownText(), foregroundRole());
}

void MessageLine::keyPressEvent(QKeyEvent *event) {
  if (event->matches(QKeySequence::Copy)) {
    copyToClipboard();
    event->accept();
    return;
  }
  QLabel::keyPressEvent(event);
}

void MessageLine::contextMenuEvent(QContextMenuEvent *event) {
  if (text().isEmpty())
    return;
  // Shown with popup(), not exec(): no event loop of its own.
  auto *menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("messageMenu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  QAction *copy = menu->addAction(QStringLiteral("Copiar"), this, &MessageLine::copyToClipboard);
  copy->setObjectName(QStringLiteral("copyMessage"));
  menu->popup(event->globalPos());
  event->accept();
}

} // namespace varnel
