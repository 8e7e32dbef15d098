/*
 * Shows a plain-text label over the top-level window of any widget and deletes it after kShownMs
 * through a single-shot timer. While it lives, it filters that window's events and re-places
 * itself on every resize, so it stays centred above the bottom edge.
 */
#include "ui/TransientNotice.h"

#include <QEvent>
#include <QTimer>

#include <algorithm>

namespace varnel {

TransientNotice *TransientNotice::show(QWidget *window, const QString &text) {
  // window->window() climbs to the top-level window, so the notice covers the whole window rather
  // than the widget passed in.
  auto *notice = new TransientNotice(text, window->window());
  // The plain name show() is hidden by the static show(window, text), so the QLabel one is named
  // outright.
  notice->QLabel::show();
  notice->raise();
  return notice;
}

TransientNotice::TransientNotice(const QString &text, QWidget *window) : QLabel(text, window) {
  setObjectName(QStringLiteral("transientNotice"));
  setAccessibleName(text);
  setTextFormat(Qt::PlainText);
  setWordWrap(true);
  setAlignment(Qt::AlignCenter);
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setStyleSheet(QStringLiteral("QLabel { background: rgba(40, 40, 44, 230); color: white; border-radius: 8px;"
                               " padding: 10px 16px; }"));
  window->installEventFilter(this);
  place();
  QTimer::singleShot(kShownMs, this, &QObject::deleteLater);
}

void TransientNotice::place() {
  const QWidget *window = parentWidget();
  // The width is clamped to 200..560 px: a 400 px window gives 352, a 1000 px window 560 and a 150
  // px window 200.
  const int width = std::min(560, std::max(200, window->width() - 48));
  setFixedWidth(width);
  adjustSize();
  move((window->width() - width) / 2, std::max(0, window->height() - height() - 24));
}

bool TransientNotice::eventFilter(QObject *watched, QEvent *event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize)
    place();
  return QLabel::eventFilter(watched, event);
}

} // namespace varnel
