/*
 * Sets up the program's window: the RootView as central widget, plus an application menu with
 * About, update check, full screen and quit. Sizing by configureWindow is deferred to the next
 * turn of the event loop. m_configurationPending merges repeated requests into one run. Sizing
 * runs when the root view switches between signed in and out, and when the window is shown on a
 * platform window not configured before. Full screen is offered only while signed in.
 */
#include "app/MainWindow.h"

#include "BuildConfig.h"
#include "app/AppIdentity.h"
#include "app/AppUpdater.h"
#include "app/MainView.h"
#include "app/MainViewModel.h"
#include "app/RootView.h"
#include "app/WindowConfiguration.h"

#include <QApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QTimer>
#include <QWindow>

namespace varnel {

MainWindow::MainWindow(SessionStore &sessionStore, CredentialStore &credentials, LoginPreferences &preferences,
                       AppUpdater &updater, QWidget *parent)
    : QMainWindow(parent), m_root(new RootView(sessionStore, credentials, preferences, this)) {
  setObjectName(QStringLiteral("MainWindow"));
  setCentralWidget(m_root);

  // The menu's title is the application's display name.
  QMenu *appMenu = menuBar()->addMenu(applicationDisplayName());
  QAction *about = appMenu->addAction(QStringLiteral("Sobre o Varnel"));
  about->setMenuRole(QAction::AboutRole);
  connect(about, &QAction::triggered, this, [this] {
    QMessageBox::about(this, QStringLiteral("Sobre o Varnel"),
                       QStringLiteral("<b>Varnel</b> %1<br>Atendimentos externos veterinários.")
                           .arg(QString::fromUtf8(build::version)));
  });
  m_checkForUpdates = appMenu->addAction(QStringLiteral("Verificar Atualizações..."));
  m_checkForUpdates->setMenuRole(QAction::ApplicationSpecificRole);
  // updater is captured by reference, so it must outlive this window.
  connect(m_checkForUpdates, &QAction::triggered, this, [this, &updater] { updater.checkForUpdates(this); });
  appMenu->addSeparator();
  m_fullScreen = appMenu->addAction(QStringLiteral("Tela Cheia"));
  m_fullScreen->setShortcut(QKeySequence::FullScreen);
  m_fullScreen->setCheckable(true);
  // Acts only when the check state and the window's state differ, so a check that already matches
  // the window changes nothing.
  connect(m_fullScreen, &QAction::toggled, this, [this](bool on) {
    if (on && !isFullScreen())
      showFullScreen();
    else if (!on && isFullScreen())
      showNormal();
  });
  appMenu->addSeparator();
  QAction *quit = appMenu->addAction(QStringLiteral("Encerrar o Varnel"));
  quit->setShortcut(QKeySequence::Quit);
  quit->setMenuRole(QAction::QuitRole);
  // Closes the window rather than quitting the application directly.
  connect(quit, &QAction::triggered, this, &QWidget::close);

  // Stays disabled until configureNow knows whether someone is signed in.
  m_fullScreen->setEnabled(false);
  connect(m_root, &RootView::signedInChanged, this, [this] {
    followShellTitle();
    scheduleConfiguration();
  });
  followShellTitle();
}

void MainWindow::followShellTitle() {
  // Signed out, the size rules give the title "Login".
  MainView *shell = m_root->mainView();
  // Signed out there is no shell, and the size rules set the title.
  if (!shell)
    return;
  setWindowTitle(mainTabTitle(shell->model().selected()));
  // Each new shell gets its own connection, and it ends when that shell's model is destroyed.
  connect(&shell->model(), &MainViewModel::selectedChanged, this,
          [this](MainTab tab) { setWindowTitle(mainTabTitle(tab)); });
}

void MainWindow::showEvent(QShowEvent *event) {
  QMainWindow::showEvent(event);
  // Showing the same platform window again, e.g. after minimising, skips sizing.
  if (windowHandle() == m_configuredHandle)
    return;
  m_configuredHandle = windowHandle();
  scheduleConfiguration();
}

void MainWindow::scheduleConfiguration() {
  // A run is already queued; it reads the state that holds at that moment.
  if (m_configurationPending)
    return;
  m_configurationPending = true;
  QTimer::singleShot(0, this, &MainWindow::configureNow);
}

void MainWindow::configureNow() {
  m_configurationPending = false;
  const bool signedIn = m_root->isSignedIn();
  if (!signedIn) {
    // Blocked so that unchecking does not run the toggled handler, which would call showNormal.
    const QSignalBlocker block(m_fullScreen);
    m_fullScreen->setChecked(false);
  }
  m_fullScreen->setEnabled(signedIn);
  configureWindow(*this, signedIn, m_root->mainView());
  // Emitted after configureWindow has run, with the state it used.
  emit configured(signedIn);
}

} // namespace varnel
