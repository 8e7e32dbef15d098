#pragma once
// The "Verificar Atualizações..." command: checks the update feed, tells the
// user what it found, and on request downloads, verifies and installs the
// newer package (UpdateInstallFlow), with a progress dialog and "Cancelar".

#include "platform/UpdateInstallFlow.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace varnel {

class UpdateProgressDialog;

class AppUpdater : public QObject {
  Q_OBJECT
public:
  AppUpdater(std::unique_ptr<UpdateInstallFlow> flow, bool automaticChecks, QObject *parent = nullptr);
  // A checker whose packages cannot be installed (no signing key): for
  // wiring that never installs, like the tests of other screens.
  AppUpdater(std::unique_ptr<UpdateChecker> checker, bool automaticChecks, QObject *parent = nullptr);
  // The checker over the build's feed URL and version.
  static std::unique_ptr<UpdateChecker> makeBuildChecker();
  // The whole flow with the build's feed, version, public key and the
  // system's package installer (pkexec apt-get install -y).
  static std::unique_ptr<UpdateInstallFlow> makeBuildFlow();

  // Asks the feed now and shows the answer over parent.
  void checkForUpdates(QWidget *parent);
  // At start: only when the build enables automatic checks, and it speaks
  // up only when a newer version exists.
  void checkInBackground(QWidget *parent);
  bool isChecking() const { return m_flow->stage() == UpdateInstallFlow::Stage::Checking; }
  UpdateInstallFlow &flow() { return *m_flow; }

  // The title and text of the answer dialog.
  static QString resultTitle(const UpdateCheckResult &result);
  static QString resultText(const UpdateCheckResult &result, const QString &currentVersion);

signals:
  void checkFinished();
  // A dialog is on screen: the check's answer, the download's progress or
  // the install's outcome (tests and the screenshot tour use it).
  void resultShown(QWidget *dialog);

private:
  void follow(UpdateInstallFlow::Stage stage);
  // Opens the answer window-modal over the parent and returns at once; the
  // answer's buttons act when pressed.
  void presentCheck(const UpdateCheckResult &result);
  void presentOutcome(UpdateInstallFlow::Stage stage);
  void startInstall();

  std::unique_ptr<UpdateInstallFlow> m_flow;
  bool m_automaticChecks;
  bool m_quiet = false;
  QPointer<QWidget> m_parent;
  QPointer<UpdateProgressDialog> m_progress;
};

} // namespace varnel
