/*
 * Carries one update from feed check through download, verification and installation, with m_stage
 * checked first by every public call. check() hands the checker's work to m_tasks and stores the
 * answer and, when newer, the item; install() judges that item and starts a download into a fresh
 * temporary folder. The reply's redirect, header, data and finish callbacks write the package and
 * record any abort reason; onDownloadFinished then cancels, refuses or calls verifyAndInstall,
 * which checks length and Ed25519 signature before runInstaller starts the configured program.
 * Each failure goes through refuse, which deletes the download and ends in Refused.
 */
#include "platform/UpdateInstallFlow.h"

#include "platform/UpdateSignature.h"

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace varnel {

namespace {

// A download that sends nothing for this long has failed.
constexpr int stallTimeoutMs = 30'000;
// Set on each request; a longer redirect chain makes the reply fail and is reported as a download
// error.
constexpr int maximumRedirects = 5;

// apt-get installs a local file only when its name ends in ".deb"; the
// name also shows in apt's output, so keep the feed's name when it is tame.
QString packageFileName(const QUrl &url) {
  // Keeps names such as "pkg_1.2_amd64.deb"; a name with a space, a leading dot or another ending
  // falls back to the fixed name. Only the URL's path is read, so a query string never reaches the
  // name.
  static const QRegularExpression tame(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._+~-]*\\.deb$"));
  const QString name = QFileInfo(url.path()).fileName();
  return tame.match(name).hasMatch() ? name : QStringLiteral("varnel-update.deb");
}

} // namespace

// The first entry is the program to start; the rest become its leading arguments.
QStringList UpdateInstallSettings::defaultInstaller() {
  return {QStringLiteral("pkexec"), QStringLiteral("apt-get"), QStringLiteral("install"), QStringLiteral("-y")};
}

// https passes on any host. http passes only for "localhost" in any letter case or a loopback IP
// literal; any other host name makes a null QHostAddress and fails, as do other schemes and URLs
// without a host.
bool isAcceptablePackageUrl(const QUrl &url) {
  if (!url.isValid() || url.host().isEmpty())
    return false;
  if (url.scheme() == QLatin1String("https"))
    return true;
  if (url.scheme() != QLatin1String("http"))
    return false;
  const QString host = url.host();
  if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
    return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

UpdateInstallFlow::UpdateInstallFlow(std::unique_ptr<UpdateChecker> checker, UpdateInstallSettings settings,
                                     QObject *parent)
    : QObject(parent), m_checker(std::move(checker)), m_settings(std::move(settings)) {}

// Disconnecting first keeps the reply's and installer's signals from reaching a flow being
// destroyed. Clearing the installer's parent keeps QObject child deletion from destroying the
// running process; it deletes itself when it finishes.
UpdateInstallFlow::~UpdateInstallFlow() {
  // A download under way ends here; an installer that runs is left to finish
  // on its own (stopping apt halfway would be worse).
  if (m_reply) {
    m_reply->disconnect(this);
    m_reply->abort();
  }
  if (m_installer) {
    m_installer->disconnect(this);
    m_installer->setParent(nullptr);
    connect(m_installer, &QProcess::finished, m_installer, &QObject::deleteLater);
  }
}

bool UpdateInstallFlow::isBusy() const {
  return m_stage == Stage::Checking || m_stage == Stage::Downloading || m_stage == Stage::Installing;
}

// Emits on every call, even when the stage is unchanged.
void UpdateInstallFlow::setStage(Stage stage) {
  m_stage = stage;
  emit stageChanged(stage);
}

// The download is dropped before the stage changes, so the package file is already gone when
// Refused is announced.
void UpdateInstallFlow::refuse(const QString &message) {
  dropDownload();
  m_message = message;
  setStage(Stage::Refused);
}

void UpdateInstallFlow::check() {
  if (isBusy())
    return;
  // A new check forgets the previous answer and message, so checkResult() stays empty until the
  // checker answers.
  m_checkResult.reset();
  m_message.clear();
  setStage(Stage::Checking);
  // The first handler receives the checker's result, the second a failure reason; both end the
  // Checking stage.
  m_tasks.run(
      m_checker->check(),
      [this](const UpdateCheckResult &result) {
        m_checkResult = result;
        if (const auto *available = std::get_if<UpdateAvailable>(&result)) {
          // The item is kept for install(), which works only from this copy.
          m_item = available->item;
          setStage(Stage::Available);
        } else {
          setStage(std::holds_alternative<UpToDate>(result) ? Stage::UpToDate : Stage::CheckFailed);
        }
      },
      // check() reports its failures as a result; this is only for safety.
      [this](const QString &reason) {
        m_checkResult = UpdateCheckFailed{reason};
        setStage(Stage::CheckFailed);
      });
}

// Only from Available. The checks run in order and no network request is made until every one
// passes; each failure ends in Refused with its own text.
void UpdateInstallFlow::install() {
  if (m_stage != Stage::Available)
    return;
  m_message.clear();
  // Everything that can be judged from the feed is judged before a byte
  // is fetched.
  if (m_item.enclosureUrl.isEmpty())
    return refuse(noPackageText());
  if (!isAcceptablePackageUrl(m_item.enclosureUrl))
    return refuse(insecureUrlText(m_item.enclosureUrl));
  if (m_item.length <= 0)
    return refuse(noLengthText());
  if (m_item.edSignature.isEmpty())
    return refuse(unsignedText());
  if (m_settings.publicKey.isEmpty())
    return refuse(noKeyText());
  // An offered item that is not newer is refused: "1.4.2" against a running "1.4.2" compares to 0.
  if (compareVersions(m_item.version, currentVersion()) <= 0)
    return refuse(QStringLiteral("Você já tem a versão mais recente do Varnel (%1).").arg(currentVersion()));
  startDownload(m_item.enclosureUrl);
}

void UpdateInstallFlow::startDownload(const QUrl &url) {
  // Each download gets a new folder; assigning destroys any previous folder and the package in it.
  m_folder = std::make_unique<QTemporaryDir>();
  if (!m_folder->isValid())
    return refuse(downloadFailedText(m_folder->errorString()));
  m_file = std::make_unique<QFile>(m_folder->filePath(packageFileName(url)));
  if (!m_file->open(QIODevice::WriteOnly))
    return refuse(downloadFailedText(m_file->errorString()));

  // The network manager is created on the first download and reused afterwards.
  if (!m_network)
    m_network = std::make_unique<QNetworkAccessManager>();
  QNetworkRequest request(url);
  // Each redirect is checked like the feed's own URL (redirected() below).
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
  request.setMaximumRedirectsAllowed(maximumRedirects);
  request.setTransferTimeout(stallTimeoutMs);
  m_received = 0;
  // The progress total comes from the feed's length, not the server's header.
  m_total = m_item.length;
  // Reset per download so an earlier cancel or abort reason cannot end this one.
  m_cancelled = false;
  m_abortReason.clear();
  m_reply = m_network->get(request);
  // Emitting redirectAllowed lets the reply follow; otherwise the reason is recorded before abort,
  // so onDownloadFinished reports the refused URL instead of a network error.
  connect(m_reply, &QNetworkReply::redirected, this, [this](const QUrl &next) {
    if (isAcceptablePackageUrl(next)) {
      emit m_reply->redirectAllowed();
    } else {
      m_abortReason = insecureUrlText(next);
      m_reply->abort();
    }
  });
  connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] {
    // A server that announces another size is refused before the body.
    const QVariant announced = m_reply->header(QNetworkRequest::ContentLengthHeader);
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Only a 200 answer is compared, so redirects and error pages with their own lengths pass
    // here. With a feed length of 1000, a header of 999 aborts.
    if (status == 200 && announced.isValid() && announced.toLongLong() != m_item.length) {
      m_abortReason = wrongLengthText(m_item.length);
      m_reply->abort();
    }
  });
  connect(m_reply, &QNetworkReply::readyRead, this, &UpdateInstallFlow::onReadyRead);
  connect(m_reply, &QNetworkReply::finished, this, &UpdateInstallFlow::onDownloadFinished);
  setStage(Stage::Downloading);
  emit progressChanged(0, m_total);
}

void UpdateInstallFlow::onReadyRead() {
  // Once an abort reason is set, later data is ignored.
  if (!m_reply || !m_abortReason.isEmpty())
    return;
  const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (status != 200)
    return; // an error page: read nothing, judged when finished
  const QByteArray chunk = m_reply->readAll();
  // Never keep more than the feed announced.
  if (m_received + chunk.size() > m_item.length) {
    m_abortReason = wrongLengthText(m_item.length);
    m_reply->abort();
    return;
  }
  // A short write, such as a full disk, aborts with the file's error.
  if (m_file->write(chunk) != chunk.size()) {
    m_abortReason = downloadFailedText(m_file->errorString());
    m_reply->abort();
    return;
  }
  m_received += chunk.size();
  emit progressChanged(m_received, m_total);
}

void UpdateInstallFlow::cancel() {
  // Only a download can be cancelled; m_cancelled tells onDownloadFinished the abort came from the
  // user.
  if (m_stage != Stage::Downloading || !m_reply)
    return;
  m_cancelled = true;
  m_reply->abort();
}

void UpdateInstallFlow::onDownloadFinished() {
  // Held locally because m_reply is cleared before the status and error are read; deleteLater
  // keeps the object alive until control returns to the event loop.
  QNetworkReply *reply = m_reply;
  if (!reply)
    return;
  // The end of the body may come with the end of the reply.
  if (!m_cancelled && m_abortReason.isEmpty())
    onReadyRead();
  reply->deleteLater();
  m_reply = nullptr;
  // A cancel wins over any abort reason recorded meanwhile.
  if (m_cancelled) {
    dropDownload();
    m_message = cancelledText();
    setStage(Stage::Cancelled);
    return;
  }
  if (!m_abortReason.isEmpty())
    return refuse(m_abortReason);
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // A failure with no HTTP status or with 200 reports the network error; any other status, such as
  // 404, is reported by its number below.
  if (reply->error() != QNetworkReply::NoError && (status == 0 || status == 200))
    return refuse(downloadFailedText(reply->errorString()));
  if (status != 200)
    return refuse(downloadFailedText(QStringLiteral("o servidor respondeu com o status %1").arg(status)));
  verifyAndInstall();
}

void UpdateInstallFlow::verifyAndInstall() {
  // Flushing and closing first make the file's size equal the bytes written.
  if (!m_file->flush())
    return refuse(downloadFailedText(m_file->errorString()));
  m_file->close();
  // Reading only caps the size from above; this catches a body that ended short.
  if (m_file->size() != m_item.length)
    return refuse(wrongLengthText(m_item.length));
  if (!m_file->open(QIODevice::ReadOnly))
    return refuse(downloadFailedText(m_file->errorString()));
  // Ed25519 signs the whole message at once; the package is mapped, not copied.
  uchar *bytes = m_file->map(0, m_file->size());
  if (!bytes)
    return refuse(downloadFailedText(m_file->errorString()));
  const SignatureCheck verdict =
      verifyEd25519(m_settings.publicKey, QByteArrayView(bytes, m_file->size()), m_item.edSignature);
  // The mapping is released before the file closes and before either verdict branch.
  m_file->unmap(bytes);
  m_file->close();
  // A key that cannot be read is reported like a missing key.
  if (verdict == SignatureCheck::MalformedKey)
    return refuse(noKeyText());
  if (verdict != SignatureCheck::Valid)
    return refuse(badSignatureText());
  runInstaller();
}

void UpdateInstallFlow::runInstaller() {
  if (m_settings.installer.isEmpty())
    return refuse(installerNotStartedText(QStringLiteral("nenhum instalador configurado")));
  // With the default installer this runs pkexec with apt-get, install, -y and the package's
  // absolute path.
  QStringList arguments = m_settings.installer.mid(1);
  arguments << QFileInfo(m_file->fileName()).absoluteFilePath();
  m_installer = new QProcess(this);
  // The installer's output goes straight to this process's standard output and error.
  m_installer->setProcessChannelMode(QProcess::ForwardedChannels);
  connect(m_installer, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
    // Only a start failure is handled here; a crash or non-zero exit arrives through finished. The
    // stage test ignores signals after the flow has left Installing.
    if (error != QProcess::FailedToStart || m_stage != Stage::Installing)
      return;
    const QString reason = m_installer->errorString();
    m_installer->deleteLater();
    refuse(installerNotStartedText(reason));
  });
  connect(m_installer, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
    if (m_stage != Stage::Installing)
      return;
    m_installer->deleteLater();
    if (status == QProcess::NormalExit && exitCode == 0) {
      dropDownload();
      m_message = installedText(m_item.displayVersion);
      setStage(Stage::Installed);
    } else {
      // A crash reports -1, since the exit code carries no meaning then.
      refuse(installerFailedText(status == QProcess::NormalExit ? exitCode : -1));
    }
  });
  // Set before start so a start failure reported during start() still passes the Installing
  // checks.
  setStage(Stage::Installing);
  m_installer->start(m_settings.installer.first(), arguments);
}

// Works with or without a download: closing the file first, then resetting both pointers.
void UpdateInstallFlow::dropDownload() {
  if (m_file)
    m_file->close();
  m_file.reset();
  m_folder.reset(); // removes the folder and the package in it
}

// All texts are Portuguese; every one but the installed and installer-failed texts ends by saying
// nothing was installed.
QString UpdateInstallFlow::installedText(const QString &version) {
  return QStringLiteral("✅ O Varnel %1 foi instalado. Feche e abra o programa para usar a nova versão.").arg(version);
}

QString UpdateInstallFlow::noPackageText() {
  return QStringLiteral("O feed de atualizações não indica o pacote de instalação desta versão. Nada foi instalado.");
}

QString UpdateInstallFlow::insecureUrlText(const QUrl &url) {
  return QStringLiteral("O pacote da atualização não está num endereço seguro (%1); só endereços https são aceitos. "
                        "Nada foi instalado.")
      .arg(url.toDisplayString());
}

QString UpdateInstallFlow::noLengthText() {
  return QStringLiteral("O feed de atualizações não informa o tamanho do pacote. Nada foi instalado.");
}

QString UpdateInstallFlow::unsignedText() {
  return QStringLiteral("O pacote da atualização não está assinado. Nada foi instalado.");
}

QString UpdateInstallFlow::noKeyText() {
  return QStringLiteral("Esta versão do Varnel não tem a chave que confere as atualizações. Nada foi instalado.");
}

// Shows the feed's announced length, not the bytes received.
QString UpdateInstallFlow::wrongLengthText(qint64 announced) {
  return QStringLiteral("O pacote baixado não tem o tamanho informado no feed (%1 bytes). Nada foi instalado.")
      .arg(announced);
}

QString UpdateInstallFlow::badSignatureText() {
  return QStringLiteral("A assinatura do pacote baixado não confere: ele não foi publicado pela equipe do Varnel "
                        "ou foi alterado. Nada foi instalado.");
}

QString UpdateInstallFlow::downloadFailedText(const QString &reason) {
  return QStringLiteral("Não foi possível baixar a atualização: %1. Nada foi instalado.").arg(reason);
}

QString UpdateInstallFlow::cancelledText() { return QStringLiteral("Download cancelado. Nada foi instalado."); }

QString UpdateInstallFlow::installerNotStartedText(const QString &reason) {
  return QStringLiteral("Não foi possível abrir o instalador de pacotes (%1). Nada foi instalado.").arg(reason);
}

// The code is -1 when the installer did not exit normally.
QString UpdateInstallFlow::installerFailedText(int exitCode) {
  return QStringLiteral("O instalador de pacotes terminou sem instalar a atualização (código %1).").arg(exitCode);
}

} // namespace varnel
