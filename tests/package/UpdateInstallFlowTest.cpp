// Signed updates end to end: a feed and packages served on loopback, a key
// pair made for the test, and a fake installer that records what it was
// given. Every refusal must leave the installer untouched.

#include "LoopbackFileServer.h"
#include "WaitUntil.h"

#include "app/AppUpdater.h"
#include "app/UpdateProgressDialog.h"
#include "backend/QtHttpTransport.h"
#include "platform/Appcast.h"
#include "platform/UpdateInstallFlow.h"
#include "platform/UpdateSignature.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <functional>
#include <memory>

using namespace varnel;
using namespace varnel::test;
using Stage = UpdateInstallFlow::Stage;

namespace {

// An Ed25519 key pair made for one test run.
class TestKey {
public:
  // Each instance generates a new key, so `TestKey()` signs with a different key from `teamKey()`,
  // which the SignedWithAnotherKey case relies on.
  TestKey() : m_key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), EVP_PKEY_free) {}

  // A raw Ed25519 public key is 32 bytes. Its base64 text is the form passed to the flow as the
  // program's built-in key.
  QByteArray publicKeyBase64() const {
    unsigned char raw[32];
    size_t size = sizeof raw;
    EVP_PKEY_get_raw_public_key(m_key.get(), raw, &size);
    return QByteArray(reinterpret_cast<const char *>(raw), static_cast<qsizetype>(size)).toBase64();
  }

  // Ed25519 hashes internally, so the digest argument is null and the message is signed in one
  // EVP_DigestSign call. The 64-byte signature is returned as base64, the form the feed attribute
  // carries.
  QByteArray sign(const QByteArray &data) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    unsigned char signature[64];
    size_t size = sizeof signature;
    EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, m_key.get());
    EVP_DigestSign(context.get(), signature, &size, reinterpret_cast<const unsigned char *>(data.constData()),
                   static_cast<size_t>(data.size()));
    return QByteArray(reinterpret_cast<const char *>(signature), static_cast<qsizetype>(size)).toBase64();
  }

private:
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> m_key;
};

// Made once per process, so signatures made in SetUp and in the case lambdas all match the same
// public key.
const TestKey &teamKey() {
  static const TestKey key;
  return key;
}

// Large enough to arrive in several pieces.
QByteArray packageBytes() {
  QByteArray bytes;
  // Appends numbered lines until the size reaches at least 400,000 bytes; the last line may
  // overshoot. Tests compare against the actual size, never the constant.
  for (int i = 0; bytes.size() < 400'000; ++i)
    bytes += "varnel package " + QByteArray::number(i) + '\n';
  return bytes;
}

// Passed to UpdateChecker as the installed version: "0.2.0" in the feed is newer, "0.1.0" and
// "0.0.9" are not.
const QString currentVersion = QStringLiteral("0.1.0");

// What the feed announces and what the server sends; a case changes it.
struct Release {
  QString version = QStringLiteral("0.2.0");
  QString url;           // the enclosure; the served package by default
  qint64 length = 0;     // -1: no length attribute
  QByteArray signature;  // empty: no signature attribute
  QByteArray feed;       // replaces the whole feed when set
  LoopbackReply package; // served at /varnel_0.2.0_amd64.deb
  QByteArray publicKey;  // the key the program was built with
  QStringList installer; // the fake installer by default
};

// `url` is HTML-escaped so an "&" in a query stays valid XML. A negative length omits the length
// attribute, and an empty signature omits the signature attribute, which is how the NoLength and
// Unsigned cases are built.
QByteArray feedFor(const Release &release) {
  QString enclosure = QStringLiteral("<enclosure url=\"%1\" type=\"application/vnd.debian.binary-package\"")
                          .arg(release.url.toHtmlEscaped());
  if (release.length >= 0)
    enclosure += QStringLiteral(" length=\"%1\"").arg(release.length);
  if (!release.signature.isEmpty())
    enclosure += QStringLiteral(" sparkle:edSignature=\"%1\"").arg(QString::fromLatin1(release.signature));
  enclosure += QStringLiteral("/>");
  return QStringLiteral(R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">
  <channel>
    <title>Varnel</title>
    <item>
      <title>Varnel %1</title>
      <sparkle:version>%1</sparkle:version>
      %2
    </item>
  </channel>
</rss>)")
      .arg(release.version, enclosure)
      .toUtf8();
}

// `arrange` changes the default release and server before the flow is built. `text` is computed
// from the release after `arrange`, so values such as a changed length appear in the expected
// message. `textIsPrefix` is set where the message ends with a variable detail.
struct FlowCase {
  const char *name;
  std::function<void(Release &, LoopbackFileServer &)> arrange;
  Stage stage;
  // The text the user is shown at the end.
  std::function<QString(const Release &)> text;
  bool textIsPrefix = false;
};

class UpdateFlowFixture : public ::testing::Test {
protected:
  // The server must be listening before `url()` is read, because the port is only known then. The
  // defaults describe a valid release: the served package, its exact length, a team signature over
  // its bytes, the matching public key and the fake installer.
  void SetUp() override {
    ASSERT_TRUE(m_server.start());
    ASSERT_TRUE(m_scratch.isValid());
    m_release.url = m_server.url(QStringLiteral("/varnel_0.2.0_amd64.deb"));
    m_release.length = m_package.size();
    m_release.signature = teamKey().sign(m_package);
    m_release.package.body = m_package;
    m_release.publicKey = teamKey().publicKeyBase64();
    m_release.installer = fakeInstaller();
  }

  // Copies the package it is given to installed.deb and its path to
  // installed.path; "$0" is the scratch folder.
  QStringList fakeInstaller() const {
    // With `sh -c`, the next argument becomes $0, so $0 is the scratch folder. The package path
    // the flow appends arrives as $1, which the check of installed.path ending in ".deb" depends
    // on.
    return {QStringLiteral("/bin/sh"), QStringLiteral("-c"),
            QStringLiteral(R"(printf '%s' "$1" > "$0/installed.path" && cp "$1" "$0/installed.deb")"),
            m_scratch.path()};
  }
  QString installedCopy() const { return m_scratch.filePath(QStringLiteral("installed.deb")); }
  QString installedPath() const { return m_scratch.filePath(QStringLiteral("installed.path")); }

  // Reads `m_release` at call time, so any case changes must already be applied. The feed is
  // served from `m_release.feed` when set, otherwise built by feedFor, and the checker always
  // fetches /feed.xml.
  std::unique_ptr<UpdateInstallFlow> makeFlow() {
    m_server.serve("/feed.xml", {200, m_release.feed.isEmpty() ? feedFor(m_release) : m_release.feed, {}, true, -1});
    m_server.serve("/varnel_0.2.0_amd64.deb", m_release.package);
    auto checker = std::make_unique<UpdateChecker>(std::make_shared<QtHttpTransport>(),
                                                   m_server.url(QStringLiteral("/feed.xml")), currentVersion);
    return std::make_unique<UpdateInstallFlow>(std::move(checker),
                                               UpdateInstallSettings{m_release.publicKey, m_release.installer});
  }

  // A stage is settled once it is none of the four in-progress stages. Available counts as
  // settled, so `run` can decide whether to install.
  static bool settled(Stage stage) {
    return stage != Stage::Idle && stage != Stage::Checking && stage != Stage::Downloading &&
           stage != Stage::Installing;
  }

  // Checks, installs when something newer is offered, and waits for the end.
  void run(UpdateInstallFlow &flow) {
    flow.check();
    ASSERT_TRUE(waitUntil([&] { return settled(flow.stage()); }, std::chrono::seconds(20)));
    // Only Available goes on to install. UpToDate and CheckFailed end after the check, and each
    // wait gives up after 20 seconds.
    if (flow.stage() == Stage::Available) {
      flow.install();
      ASSERT_TRUE(waitUntil([&] { return settled(flow.stage()); }, std::chrono::seconds(20)));
    }
  }

  static QString shownText(const UpdateInstallFlow &flow) {
    // Check outcomes are worded by AppUpdater from the check result; later stages use the flow's
    // own message.
    if (flow.stage() == Stage::UpToDate || flow.stage() == Stage::CheckFailed)
      return AppUpdater::resultText(*flow.checkResult(), currentVersion);
    return flow.message();
  }

  const QByteArray m_package = packageBytes();
  LoopbackFileServer m_server;
  QTemporaryDir m_scratch;
  Release m_release;
};

class UpdateFlow : public UpdateFlowFixture, public ::testing::WithParamInterface<FlowCase> {};

TEST_P(UpdateFlow, InstallsOnlyWhatTheTeamSigned) {
  // `arrange` runs before `makeFlow` because makeFlow reads the release and registers the served
  // replies.
  GetParam().arrange(m_release, m_server);
  auto flow = makeFlow();
  // The spy is attached before `run`, so every progress emission of the download is recorded.
  QSignalSpy progress(flow.get(), &UpdateInstallFlow::progressChanged);
  run(*flow);

  EXPECT_EQ(flow->stage(), GetParam().stage);
  const QString expected = GetParam().text(m_release);
  if (GetParam().textIsPrefix)
    EXPECT_TRUE(shownText(*flow).startsWith(expected)) << shownText(*flow).toStdString();
  else
    EXPECT_EQ(shownText(*flow), expected);

  if (GetParam().stage == Stage::Installed) {
    // The installer got a .deb holding exactly the signed bytes.
    QFile copy(installedCopy());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    // The installed copy must equal the signed bytes exactly.
    EXPECT_EQ(copy.readAll(), m_package);
    QFile path(installedPath());
    ASSERT_TRUE(path.open(QIODevice::ReadOnly));
    EXPECT_TRUE(path.readAll().endsWith(".deb"));
    ASSERT_FALSE(progress.isEmpty());
    // The last progress signal reports received and total both equal to the package size.
    EXPECT_EQ(progress.last().at(0).toLongLong(), m_package.size());
    EXPECT_EQ(progress.last().at(1).toLongLong(), m_package.size());
  } else {
    // For every other outcome, neither file exists, so the installer command never ran.
    EXPECT_FALSE(QFile::exists(installedCopy())) << "the installer ran";
    EXPECT_FALSE(QFile::exists(installedPath())) << "the installer ran";
  }
}

// The last lambda turns each case's name into its test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateFlow,
    ::testing::Values(
        FlowCase{"SignedNewerPackage", [](Release &, LoopbackFileServer &) {}, Stage::Installed,
                 [](const Release &r) { return UpdateInstallFlow::installedText(r.version); }},
        FlowCase{
            "RedirectOnLoopback",
            [](Release &r, LoopbackFileServer &server) {
              // The enclosure points at /latest.deb, which answers 302 to the real package on the
              // same loopback server. The install still succeeds, so redirects are followed.
              r.url = server.url(QStringLiteral("/latest.deb"));
              server.serve(
                  "/latest.deb",
                  {302, {}, {{"Location", server.url(QStringLiteral("/varnel_0.2.0_amd64.deb")).toUtf8()}}, true, -1});
            },
            Stage::Installed, [](const Release &r) { return UpdateInstallFlow::installedText(r.version); }},
        FlowCase{"SignatureOfOtherBytes",
                 [](Release &r, LoopbackFileServer &) { r.signature = teamKey().sign("something else"); },
                 Stage::Refused, [](const Release &) { return UpdateInstallFlow::badSignatureText(); }},
        FlowCase{"SignedWithAnotherKey",
                 [](Release &r, LoopbackFileServer &) { r.signature = TestKey().sign(r.package.body); }, Stage::Refused,
                 [](const Release &) { return UpdateInstallFlow::badSignatureText(); }},
        FlowCase{"SignatureNotBase64", [](Release &r, LoopbackFileServer &) { r.signature = "c2lnbmF0dXJl!!"; },
                 Stage::Refused, [](const Release &) { return UpdateInstallFlow::badSignatureText(); }},
        FlowCase{"Unsigned", [](Release &r, LoopbackFileServer &) { r.signature.clear(); }, Stage::Refused,
                 [](const Release &) { return UpdateInstallFlow::unsignedText(); }},
        FlowCase{"BuiltWithoutKey", [](Release &r, LoopbackFileServer &) { r.publicKey.clear(); }, Stage::Refused,
                 [](const Release &) { return UpdateInstallFlow::noKeyText(); }},
        FlowCase{"FeedAnnouncesMoreBytes", [](Release &r, LoopbackFileServer &) { r.length += 1; }, Stage::Refused,
                 [](const Release &r) { return UpdateInstallFlow::wrongLengthText(r.length); }},
        FlowCase{"FeedAnnouncesFewerBytes", [](Release &r, LoopbackFileServer &) { r.length -= 1; }, Stage::Refused,
                 [](const Release &r) { return UpdateInstallFlow::wrongLengthText(r.length); }},
        FlowCase{"LongerBodyWithoutContentLength",
                 [](Release &r, LoopbackFileServer &) {
                   // With no Content-Length, the body's end is known only when the connection
                   // closes. The feed announces 10 bytes fewer than arrive, and the refusal text
                   // quotes that announced length.
                   r.package.sendLength = false;
                   r.length -= 10;
                 },
                 Stage::Refused, [](const Release &r) { return UpdateInstallFlow::wrongLengthText(r.length); }},
        FlowCase{"ShorterBodyWithoutContentLength",
                 [](Release &r, LoopbackFileServer &) {
                   r.package.sendLength = false;
                   // Here the feed keeps the full length while 10 fewer bytes arrive before the
                   // connection closes.
                   r.package.body.chop(10);
                 },
                 Stage::Refused, [](const Release &r) { return UpdateInstallFlow::wrongLengthText(r.length); }},
        FlowCase{"NoLength", [](Release &r, LoopbackFileServer &) { r.length = -1; }, Stage::Refused,
                 [](const Release &) { return UpdateInstallFlow::noLengthText(); }},
        FlowCase{"SameVersion", [](Release &r, LoopbackFileServer &) { r.version = currentVersion; }, Stage::UpToDate,
                 [](const Release &) {
                   // The same version counts as up to date, so the flow stops after the check.
                   return QStringLiteral("Você já tem a versão mais recente do Varnel (%1).").arg(currentVersion);
                 }},
        FlowCase{"OlderVersion", [](Release &r, LoopbackFileServer &) { r.version = QStringLiteral("0.0.9"); },
                 Stage::UpToDate,
                 [](const Release &) {
                   // An older version is also reported as up to date rather than offered as an
                   // install.
                   return QStringLiteral("Você já tem a versão mais recente do Varnel (%1).").arg(currentVersion);
                 }},
        FlowCase{"PlainHttpElsewhere",
                 [](Release &r, LoopbackFileServer &) {
                   // Plain http to a non-loopback host is refused, and the message names that URL.
                   r.url = QStringLiteral("http://varnel.example/varnel_0.2.0_amd64.deb");
                 },
                 Stage::Refused, [](const Release &r) { return UpdateInstallFlow::insecureUrlText(QUrl(r.url)); }},
        FlowCase{"RedirectToPlainHttpElsewhere",
                 [](Release &r, LoopbackFileServer &server) {
                   r.url = server.url(QStringLiteral("/moved.deb"));
                   // The enclosure itself is on loopback, but its redirect leads to plain http
                   // elsewhere. The text names the redirect target, so the address check applies
                   // to each hop.
                   server.serve("/moved.deb", {302, {}, {{"Location", "http://varnel.example/varnel.deb"}}, true, -1});
                 },
                 Stage::Refused,
                 [](const Release &) {
                   return UpdateInstallFlow::insecureUrlText(QUrl(QStringLiteral("http://varnel.example/varnel.deb")));
                 }},
        FlowCase{"FeedDoesNotParse",
                 [](Release &r, LoopbackFileServer &) { r.feed = "<rss><channel><item><title>Var"; },
                 Stage::CheckFailed,
                 [](const Release &) {
                   // The truncated XML fails at the check. Only this prefix is compared because
                   // the parser's detail follows the colon.
                   return QStringLiteral("Não foi possível verificar se há atualizações.\nNão foi possível ler o "
                                         "feed de atualizações: ");
                 },
                 true},
        FlowCase{"PackageNotFound",
                 [](Release &r, LoopbackFileServer &) {
                   // The 404 status appears in the download failure text.
                   r.package = {404, "gone", {}, true, -1};
                 },
                 Stage::Refused,
                 [](const Release &) {
                   return UpdateInstallFlow::downloadFailedText(
                       QStringLiteral("o servidor respondeu com o status 404"));
                 }},
        FlowCase{"InstallerFails",
                 [](Release &r, LoopbackFileServer &) {
                   // The installer's exit status 3 appears in the failure text.
                   r.installer = {QStringLiteral("/bin/sh"), QStringLiteral("-c"), QStringLiteral("exit 3")};
                 },
                 Stage::Refused, [](const Release &) { return UpdateInstallFlow::installerFailedText(3); }},
        FlowCase{
            "InstallerMissing",
            [](Release &r, LoopbackFileServer &) { r.installer = {QStringLiteral("/nonexistent/varnel-installer")}; },
            Stage::Refused,
            [](const Release &) {
              // Only the text before the first "(" is compared, so the detail about why the start
              // failed may vary.
              return UpdateInstallFlow::installerNotStartedText({}).section(QLatin1Char('('), 0, 0);
            },
            true}),
    [](const auto &info) { return std::string(info.param.name); });

// The package's address: https anywhere, plain http only on this computer.
TEST(PackageUrl, HttpsOrLoopbackHttpOnly) {
  // https is accepted for any host. Plain http is accepted only for loopback: any 127.x.x.x
  // address, [::1] and localhost. A host that merely begins with "127.0.0.1.", a private 10.x
  // address, other schemes and an https URL with no host are all refused.
  const std::pair<const char *, bool> cases[] = {
      {"https://updates.varnel.app/varnel_0.2.0_amd64.deb", true},
      {"http://127.0.0.1:8080/varnel.deb", true},
      {"http://127.8.9.10/varnel.deb", true},
      {"http://[::1]:8080/varnel.deb", true},
      {"http://localhost/varnel.deb", true},
      {"http://updates.varnel.app/varnel.deb", false},
      {"http://127.0.0.1.varnel.example/varnel.deb", false},
      {"http://10.0.0.1/varnel.deb", false},
      {"ftp://updates.varnel.app/varnel.deb", false},
      {"file:///tmp/varnel.deb", false},
      {"https:///varnel.deb", false},
  };
  for (const auto &[url, accepted] : cases)
    EXPECT_EQ(isAcceptablePackageUrl(QUrl(QString::fromLatin1(url))), accepted) << url;
}

// The download dialog: "Cancelar" stops the download and nothing is installed.
TEST_F(UpdateFlowFixture, CancelInTheProgressDialogInstallsNothing) {
  // The server sends 64 KiB of the body and then stalls, so the download stays in progress with
  // bytes received until it is cancelled.
  m_release.package.holdAfter = 64 * 1024;
  AppUpdater updater(makeFlow(), false);
  QWidget window;
  window.show();
  QList<QPointer<QWidget>> shown;
  // Dialogs are kept as QPointer, so a deleted dialog later reads as null (checked at the end).
  QObject::connect(&updater, &AppUpdater::resultShown, &window, [&](QWidget *dialog) { shown << dialog; });

  // Three dialogs are expected in turn: the offer box, the progress dialog and the outcome box.
  // Each wait counts them.
  updater.checkForUpdates(&window);
  ASSERT_TRUE(waitUntil([&] { return shown.size() == 1; }));
  auto *offer = qobject_cast<QMessageBox *>(shown[0].data());
  ASSERT_NE(offer, nullptr);
  EXPECT_EQ(offer->text(), QStringLiteral("O Varnel 0.2.0 está disponível. Você tem a versão 0.1.0."));
  QAbstractButton *install = nullptr;
  // The install button is found by its visible text.
  for (QAbstractButton *button : offer->buttons())
    if (button->text() == QStringLiteral("Instalar atualização"))
      install = button;
  ASSERT_NE(install, nullptr);
  install->click();

  ASSERT_TRUE(waitUntil([&] { return shown.size() == 2; }));
  auto *progress = qobject_cast<UpdateProgressDialog *>(shown[1].data());
  ASSERT_NE(progress, nullptr);
  EXPECT_EQ(progress->windowModality(), Qt::WindowModal);
  // Waiting for received bytes ensures the progress bar has moved before cancel is pressed.
  ASSERT_TRUE(waitUntil([&] { return updater.flow().received() > 0; }));
  EXPECT_GT(progress->progressBar()->value(), 0);
  progress->cancelButton()->click();

  ASSERT_TRUE(waitUntil([&] { return shown.size() == 3; }));
  auto *outcome = qobject_cast<QMessageBox *>(shown[2].data());
  ASSERT_NE(outcome, nullptr);
  EXPECT_EQ(outcome->text(), UpdateInstallFlow::cancelledText());
  EXPECT_EQ(updater.flow().stage(), Stage::Cancelled);
  // The progress dialog must be deleted after the cancel, not merely hidden.
  EXPECT_TRUE(waitUntil([&] { return shown[1].isNull(); })) << "the progress dialog stayed";
  // Nothing was handed to the installer.
  EXPECT_FALSE(QFile::exists(installedCopy()));
}

// scripts/sign-update: its feed item reads back with the URL, version and
// length it was given and a signature that the program accepts.
TEST(SignUpdateScript, PrintsAnItemTheProgramVerifies) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString key = folder.filePath(QStringLiteral("team.pem"));
  const QString package = folder.filePath(QStringLiteral("varnel_0.3.0_amd64.deb"));
  QFile file(package);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  const QByteArray bytes = packageBytes();
  file.write(bytes);
  file.close();

  const auto script = [](const QStringList &arguments) {
    QProcess process;
    // The script's path comes from the compile definition VARNEL_SIGN_UPDATE_SCRIPT. Any run that
    // does not exit with 0 fails the test and prints its stderr.
    process.start(QStringLiteral("bash"), QStringList{QStringLiteral(VARNEL_SIGN_UPDATE_SCRIPT)} + arguments);
    EXPECT_TRUE(process.waitForFinished(30'000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
  };
  // `--new-key` writes the key file and prints the public key, and `--public-key` must print the
  // same key again for that file.
  const QByteArray publicKey = script({QStringLiteral("--new-key"), key}).trimmed();
  EXPECT_EQ(script({QStringLiteral("--public-key"), key}).trimmed(), publicKey);
  // The "&" in the query checks that the printed item escapes it and still reads back as the same
  // URL.
  const QString url = QStringLiteral("https://updates.varnel.app/v/varnel_0.3.0_amd64.deb?a=1&b=2");
  const QByteArray item = script({key, package, url, QStringLiteral("0.3.0")});

  // The printed item is wrapped in an rss channel that declares the namespace its prefixed
  // attributes need, so parseAppcast can read them.
  const auto items =
      parseAppcast("<rss xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel>" + item +
                   "</channel></rss>");
  ASSERT_EQ(items.size(), 1u) << item.toStdString();
  EXPECT_EQ(items[0].version, QStringLiteral("0.3.0"));
  EXPECT_EQ(items[0].enclosureUrl, QUrl(url));
  EXPECT_EQ(items[0].length, bytes.size());
  EXPECT_EQ(verifyEd25519(publicKey, bytes, items[0].edSignature), SignatureCheck::Valid);
  // One extra byte makes the same signature Invalid.
  EXPECT_EQ(verifyEd25519(publicKey, bytes + "x", items[0].edSignature), SignatureCheck::Invalid);
}

} // namespace
