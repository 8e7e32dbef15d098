/*
 * Saves the shell window's geometry to the settings when the shell leaves or the window closes,
 * and restores it once the shell is shown. m_shellShown pairs each save with an earlier show.
 */
#include "app/ShellGeometry.h"

#include <QEvent>
#include <QSettings>
#include <QWidget>

namespace varnel {

ShellGeometry::ShellGeometry(QWidget &window, QSettings &settings, QObject *parent)
    : QObject(parent), m_window(&window), m_settings(settings) {
  window.installEventFilter(this);
}

void ShellGeometry::shellShown() {
  m_shellShown = true;
  const QByteArray saved = m_settings.value(key()).toByteArray();
  if (m_window && !saved.isEmpty())
    m_window->restoreGeometry(saved);
}

void ShellGeometry::shellLeaving() {
  if (!m_window || !m_shellShown || m_window->isFullScreen())
    return;
  // Cleared before saving, so a sign-out followed by the window's close writes only once.
  m_shellShown = false;
  m_settings.setValue(key(), m_window->saveGeometry());
  m_settings.sync();
}

bool ShellGeometry::eventFilter(QObject *watched, QEvent *event) {
  if (watched == m_window && event->type() == QEvent::Close)
    shellLeaving();
  return QObject::eventFilter(watched, event);
}

} // namespace varnel
