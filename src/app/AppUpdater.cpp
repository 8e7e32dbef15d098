/*
 * Runs the application's update check and install from the user's side. Both constructors connect
 * the flow's stageChanged signal to follow, which turns each stage into a message box or a
 * progress dialog. A check starts from checkForUpdates, or from checkInBackground, which marks it
 * quiet; m_parent and m_quiet are kept until follow shows the result. Choosing to install in the
 * result box calls startInstall, which opens the progress dialog before asking the flow to
 * install. A final stage closes that dialog and shows the outcome.
 */
#include "app/AppUpdater.h"

#include "BuildConfig.h"
#include "app/UpdateProgressDialog.h"
#include "backend/QtHttpTransport.h"

#include <QMessageBox>
#include <QPushButton>

namespace varnel {

AppUpdater::AppUpdater(std::unique_ptr<UpdateInstallFlow> flow, bool automaticChecks, QObject *parent)
    : QObject(parent), m_flow(std::move(flow)), m_automaticChecks(automaticChecks) {
  connect(m_flow.get(), &UpdateInstallFlow::stageChanged, this, &AppUpdater::follow);
}

// The flow built here gets empty install settings, while makeBuildFlow fills in the public key
// from the build configuration.
AppUpdater::AppUpdater(std::unique_ptr<UpdateChecker> checker, bool automaticChecks, QObject *parent)
    : AppUpdater(std::make_unique<UpdateInstallFlow>(std::move(checker), UpdateInstallSettings{{}, {}}),
                 automaticChecks, parent) {}

std::unique_ptr<UpdateChecker> AppUpdater::makeBuildChecker() {
  return std::make_unique<UpdateChecker>(std::make_shared<QtHttpTransport>(), QString::fromUtf8(build::updateFeedUrl),
                                         QString::fromUtf8(build::version));
}

std::unique_ptr<UpdateInstallFlow> AppUpdater::makeBuildFlow() {
  UpdateInstallSettings settings;
  settings.publicKey = QByteArray(build::updatePublicKey);
  return std::make_unique<UpdateInstallFlow>(makeBuildChecker(), settings);
}

void AppUpdater::checkForUpdates(QWidget *parent) {
  // A request made while a check or install is running starts nothing; it only brings the progress
  // dialog forward, if one is open.
  if (m_flow->isBusy()) {
    if (m_progress)
      m_progress->raise();
    return;
  }
  m_parent = parent;
  m_quiet = false;
  m_flow->check();
}

void AppUpdater::checkInBackground(QWidget *parent) {
  // An automatic check is skipped when automatic checks are off, when there is no feed, or when
  // the flow is already busy.
  if (!m_automaticChecks || !m_flow->hasFeed() || m_flow->isBusy())
    return;
  m_parent = parent;
  m_quiet = true;
  m_flow->check();
}

void AppUpdater::follow(UpdateInstallFlow::Stage stage) {
  using Stage = UpdateInstallFlow::Stage;
  switch (stage) {
  case Stage::UpToDate:
  case Stage::CheckFailed:
  case Stage::Available:
    emit checkFinished();
    // A quiet background check shows a box only for an available update, so an up-to-date or
    // failed background check ends silently. A manual check shows every result the flow has.
    if (m_flow->checkResult() && (!m_quiet || stage == Stage::Available))
      presentCheck(*m_flow->checkResult());
    break;
  case Stage::Installed:
  case Stage::Refused:
  case Stage::Cancelled:
    presentOutcome(stage);
    break;
  case Stage::Idle:
  case Stage::Checking:
  case Stage::Downloading:
  case Stage::Installing:
    break;
  }
}

QString AppUpdater::resultTitle(const UpdateCheckResult &result) {
  if (std::holds_alternative<UpdateAvailable>(result))
    return QStringLiteral("Nova versão disponível");
  if (std::holds_alternative<UpToDate>(result))
    return QStringLiteral("Nenhuma atualização");
  return QStringLiteral("Falha ao verificar atualizações");
}

QString AppUpdater::resultText(const UpdateCheckResult &result, const QString &currentVersion) {
  if (const auto *available = std::get_if<UpdateAvailable>(&result))
    return QStringLiteral("O Varnel %1 está disponível. Você tem a versão %2.")
        .arg(available->item.displayVersion, currentVersion);
  if (std::holds_alternative<UpToDate>(result))
    return QStringLiteral("Você já tem a versão mais recente do Varnel (%1).").arg(currentVersion);
  // Any result that is neither available nor up to date is read as UpdateCheckFailed for its
  // reason.
  return QStringLiteral("Não foi possível verificar se há atualizações.\n%1")
      .arg(std::get<UpdateCheckFailed>(result).reason);
}

void AppUpdater::presentCheck(const UpdateCheckResult &result) {
  const bool available = std::holds_alternative<UpdateAvailable>(result);
  auto *box = new QMessageBox(
      available || std::holds_alternative<UpToDate>(result) ? QMessageBox::Information : QMessageBox::Warning,
      resultTitle(result), resultText(result, m_flow->currentVersion()), QMessageBox::NoButton, m_parent);
  box->setObjectName(QStringLiteral("updateResult"));
  // Each box deletes itself when closed and is opened with open(), not exec(), so follow returns
  // at once. It is window-modal to the parent when there is one, and application-modal otherwise.
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(m_parent ? Qt::WindowModal : Qt::ApplicationModal);
  if (available) {
    QPushButton *install = box->addButton(QStringLiteral("Instalar atualização"), QMessageBox::AcceptRole);
    box->addButton(QStringLiteral("Agora não"), QMessageBox::RejectRole);
    box->setDefaultButton(install);
    // The click only starts the install; startInstall checks the stage again before acting.
    connect(install, &QPushButton::clicked, this, &AppUpdater::startInstall);
  } else {
    box->addButton(QMessageBox::Ok);
  }
  box->open();
  emit resultShown(box);
}

void AppUpdater::startInstall() {
  // A click that comes after the flow has left Available, for example after a new check, does
  // nothing.
  if (m_flow->stage() != UpdateInstallFlow::Stage::Available)
    return;
  const auto &result = *m_flow->checkResult();
  const QString version = std::get<UpdateAvailable>(result).item.displayVersion;
  // The progress dialog goes up first: a refusal that needs no download
  // then closes it and shows its own message.
  m_progress = new UpdateProgressDialog(*m_flow, version, m_parent);
  m_progress->setAttribute(Qt::WA_DeleteOnClose);
  m_progress->open();
  emit resultShown(m_progress);
  m_flow->install();
}

void AppUpdater::presentOutcome(UpdateInstallFlow::Stage stage) {
  // The progress dialog closes before the outcome box opens. A refusal that comes before any
  // download also closes it here.
  if (m_progress)
    m_progress->done(QDialog::Accepted);
  const bool installed = stage == UpdateInstallFlow::Stage::Installed;
  auto *box =
      new QMessageBox(installed ? QMessageBox::Information : QMessageBox::Warning,
                      installed ? QStringLiteral("Atualização instalada") : QStringLiteral("Atualização não instalada"),
                      m_flow->message(), QMessageBox::Ok, m_parent);
  box->setObjectName(QStringLiteral("updateOutcome"));
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(m_parent ? Qt::WindowModal : Qt::ApplicationModal);
  box->open();
  emit resultShown(box);
}

} // namespace varnel
