#include "app/WindowConfiguration.h"

#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace varnel {

QRect centredRect(const QRect &available, const QSize &size) {
  const int x = available.x() + (available.width() - size.width()) / 2;
  const int y = available.y() + (available.height() - size.height()) / 2;
  return QRect(QPoint(x, y), size);
}

namespace {

QScreen *screenOf(QWidget &window) {
  if (QWindow *handle = window.windowHandle())
    return handle->screen();
  return nullptr;
}

// The height of a menu bar drawn inside the window (none on a desktop with
// a global menu).
int menuHeightOf(QWidget &window) {
  if (auto *main = qobject_cast<QMainWindow *>(&window)) {
    auto *menu = qobject_cast<QMenuBar *>(main->menuWidget());
    if (menu && !menu->isNativeMenuBar())
      return menu->sizeHint().height();
  }
  return 0;
}

// What the window adds around its central widget: the frame the system
// draws (known once the window is shown) and the menu bar.
QSize chromeOf(QWidget &window) {
  QSize chrome(0, 0);
  if (window.isVisible())
    chrome = window.frameGeometry().size() - window.geometry().size();
  chrome.rheight() += menuHeightOf(window);
  return chrome;
}

} // namespace

QSize fittedShellMinimum(const QSize &available, const QSize &chrome) {
  const QSize room = (available - chrome).expandedTo(QSize(1, 1));
  return shellMinimumSize.boundedTo(room);
}

void configureWindow(QWidget &window, bool signedIn, QWidget *shell) {
  QScreen *screen = screenOf(window);
  if (window.isFullScreen() && !signedIn)
    window.showNormal();
  if (signedIn) {
    const QSize minimum =
        screen ? fittedShellMinimum(screen->availableGeometry().size(), chromeOf(window)) : shellMinimumSize;
    if (shell)
      shell->setMinimumSize(minimum);
    window.setMinimumSize(minimum + QSize(0, menuHeightOf(window)));
    if (screen)
      window.setGeometry(screen->availableGeometry());
  } else {
    window.setWindowTitle(QStringLiteral("Login"));
    window.setMinimumSize(loginWindowSize);
    if (window.isMaximized())
      window.showNormal();
    if (screen)
      window.setGeometry(centredRect(screen->availableGeometry(), loginWindowSize));
    else
      window.resize(loginWindowSize);
  }
}

} // namespace varnel
