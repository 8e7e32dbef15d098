#pragma once
// "Verificar Atualizações..." without the windows: asks the feed, and on
// request downloads the newer package, checks its length and its Ed25519
// signature, and only then hands it to the system's package installer.
// Every refusal leaves a message and installs nothing.

#include "base/Tasks.h"
#include "platform/UpdateChecker.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <optional>

class QFile;
class QNetworkAccessManager;
class QNetworkReply;
class QProcess;
class QTemporaryDir;

namespace varnel {

struct UpdateInstallSettings {
  // Base64 of the raw 32-byte Ed25519 public key that signs our packages;
  // empty: no package can be verified, so none is installed.
  QByteArray publicKey;
  // The installer's program and arguments; the package's path is appended.
  QStringList installer = defaultInstaller();

  // pkexec apt-get install -y: polkit asks for an administrator's password,
  // then apt installs the file with its dependencies.
  static QStringList defaultInstaller();
};

// Whether a package may be fetched from url: https, or plain http on a
// loopback host only.
bool isAcceptablePackageUrl(const QUrl &url);

class UpdateInstallFlow : public QObject {
  Q_OBJECT
public:
  enum class Stage {
    Idle,
    Checking,    // asking the feed
    UpToDate,    // the feed has nothing newer
    CheckFailed, // the feed could not be read
    Available,   // a newer version waits for install()
    Downloading,
    Installing, // the installer runs; it cannot be cancelled
    Installed,
    Refused, // download, length, signature or installer said no; nothing installed
    Cancelled,
  };
  Q_ENUM(Stage)

  UpdateInstallFlow(std::unique_ptr<UpdateChecker> checker, UpdateInstallSettings settings, QObject *parent = nullptr);
  ~UpdateInstallFlow() override;

  Stage stage() const { return m_stage; }
  bool isBusy() const;
  const QString &currentVersion() const { return m_checker->currentVersion(); }
  bool hasFeed() const { return m_checker->hasFeed(); }
  // The last check's answer (for the texts of the answer dialog).
  const std::optional<UpdateCheckResult> &checkResult() const { return m_checkResult; }
  // After Installed, Refused or Cancelled: what the user is told.
  const QString &message() const { return m_message; }
  qint64 received() const { return m_received; }
  qint64 total() const { return m_total; }

  // Asks the feed; ends in UpToDate, CheckFailed or Available. Ignored while busy.
  void check();
  // From Available: download, verify, install. Ends in Installed, Refused or Cancelled.
  void install();
  // Stops a download under way; nothing is installed.
  void cancel();

  // The user-visible texts, one per outcome.
  static QString installedText(const QString &version);
  static QString noPackageText();
  static QString insecureUrlText(const QUrl &url);
  static QString noLengthText();
  static QString unsignedText();
  static QString noKeyText();
  static QString wrongLengthText(qint64 announced);
  static QString badSignatureText();
  static QString downloadFailedText(const QString &reason);
  static QString cancelledText();
  static QString installerNotStartedText(const QString &reason);
  static QString installerFailedText(int exitCode);

signals:
  void stageChanged(varnel::UpdateInstallFlow::Stage stage);
  void progressChanged(qint64 received, qint64 total);

private:
  void setStage(Stage stage);
  void refuse(const QString &message);
  void startDownload(const QUrl &url);
  void onReadyRead();
  void onDownloadFinished();
  void verifyAndInstall();
  void runInstaller();
  void dropDownload();

  std::unique_ptr<UpdateChecker> m_checker;
  UpdateInstallSettings m_settings;
  Stage m_stage = Stage::Idle;
  std::optional<UpdateCheckResult> m_checkResult;
  AppcastItem m_item;
  QString m_message;
  qint64 m_received = 0;
  qint64 m_total = 0;
  std::unique_ptr<QNetworkAccessManager> m_network;
  QPointer<QNetworkReply> m_reply;
  std::unique_ptr<QTemporaryDir> m_folder;
  std::unique_ptr<QFile> m_file;
  QPointer<QProcess> m_installer;
  bool m_cancelled = false;
  QString m_abortReason;
  Tasks m_tasks{this};
};

} // namespace varnel
