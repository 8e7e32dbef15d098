/*
 * Checks the report file helpers. privateReportDirectory must return an owner-only folder at the
 * fixture's private path, tighten an existing open folder and refuse a link or plain file there.
 * writeFileAtomically must replace a target whole, never write through a planted link, and on
 * failure throw ReportWriteError naming the path without leaving entries behind. TemporaryLocation
 * supplies root() and privatePath() for the folder tests, a QTemporaryDir backs the write tests,
 * and SmallDisk mounts full or read-only disks, skipping where it cannot.
 */
#include "reports/ReportFiles.h"

#include "SmallDisk.h"
#include "TemporaryLocation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace varnel;

namespace {

// A file that cannot be opened reads as an empty array, so a missing file simply fails the content
// comparison.
QByteArray readAll(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ASSERT_TRUE inside this void helper returns from the helper only; the calling test carries on.
void writeText(const QString &path, const QByteArray &data) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(data);
}

mode_t modeOf(const QString &path) {
  struct stat info {};
  // lstat reports a symlink's own mode, which the S_ISLNK check relies on; if the call fails, info
  // stays zeroed and the mode is 0.
  EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0);
  return info.st_mode;
}

using PrivateReportDirectory = TemporaryLocation;

TEST_F(PrivateReportDirectory, IsCreatedForTheOwnerOnly) {
  EXPECT_EQ(QDir(privateReportDirectory()), QDir(privatePath()));
  const mode_t mode = modeOf(privatePath());
  EXPECT_TRUE(S_ISDIR(mode));
  // Masking with 0777 drops the file-type bits, and 0700 means read, write and search for the
  // owner alone.
  EXPECT_EQ(mode & 0777, 0700u);
  // A second call finds the folder and keeps it.
  EXPECT_EQ(QDir(privateReportDirectory()), QDir(privatePath()));
}

TEST_F(PrivateReportDirectory, TightensAnOpenFolderOfItsOwn) {
  ASSERT_EQ(::mkdir(QFile::encodeName(privatePath()).constData(), 0777), 0);
  // chmod follows mkdir because the process umask can clear bits from mkdir's requested 0777.
  ASSERT_EQ(::chmod(QFile::encodeName(privatePath()).constData(), 0777), 0);
  privateReportDirectory();
  EXPECT_EQ(modeOf(privatePath()) & 0777, 0700u);
}

TEST_F(PrivateReportDirectory, RefusesALinkOrAFileInItsPlace) {
  const QString elsewhere = root() + QStringLiteral("/elsewhere");
  ASSERT_TRUE(QDir().mkdir(elsewhere));
  ASSERT_TRUE(QFile::link(elsewhere, privatePath()));
  EXPECT_THROW(privateReportDirectory(), ReportWriteError);
  // The refusal leaves the link in place rather than replacing it.
  EXPECT_TRUE(S_ISLNK(modeOf(privatePath())));

  ASSERT_TRUE(QFile::remove(privatePath()));
  writeText(privatePath(), "not a folder");
  try {
    privateReportDirectory();
    FAIL() << "a plain file was taken for the report folder";
  } catch (const ReportWriteError &error) {
    EXPECT_TRUE(error.description().contains(privatePath())) << error.description().toStdString();
  }
}

class AtomicWrite : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
  QString dir() const { return m_dir.path(); }
  // Hidden entries are listed too, so a leftover temporary file would be counted even if its name
  // starts with a dot.
  QStringList entries() const { return QDir(dir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); }

private:
  QTemporaryDir m_dir;
};

TEST_F(AtomicWrite, WritesAndReplacesTheWholeFile) {
  const QString path = writeFileAtomically(dir(), QStringLiteral("a.pdf"), QByteArray("first, longer contents"));
  EXPECT_EQ(path, dir() + QStringLiteral("/a.pdf"));
  EXPECT_EQ(readAll(path), "first, longer contents");
  writeFileAtomically(dir(), QStringLiteral("a.pdf"), QByteArray("second"));
  EXPECT_EQ(readAll(path), "second");
  EXPECT_EQ(entries(), QStringList{QStringLiteral("a.pdf")});
}

TEST_F(AtomicWrite, TakesTheLongestNameTheFolderAllows) {
  // 251 letters plus ".pdf" make a 255-character name.
  const QString longest = QString(251, u'a') + QStringLiteral(".pdf");
  EXPECT_EQ(readAll(writeFileAtomically(dir(), longest, QByteArray("report"))), "report");
}

TEST_F(AtomicWrite, ReplacesAPlantedLinkWithoutWritingThroughIt) {
  const QString victim = dir() + QStringLiteral("/victim");
  writeText(victim, "keep me");
  const QString path = dir() + QStringLiteral("/a.pdf");
  ASSERT_TRUE(QFile::link(victim, path));

  writeFileAtomically(dir(), QStringLiteral("a.pdf"), QByteArray("report"));

  EXPECT_EQ(readAll(victim), "keep me");
  EXPECT_FALSE(QFileInfo(path).isSymLink());
  EXPECT_EQ(readAll(path), "report");
}

TEST_F(AtomicWrite, FailureIsReportedAndLeavesNothingBehind) {
  // A folder with the report's name cannot be replaced by a file.
  ASSERT_TRUE(QDir(dir()).mkdir(QStringLiteral("a.pdf")));
  try {
    writeFileAtomically(dir(), QStringLiteral("a.pdf"), QByteArray("report"));
    FAIL() << "the write was reported as done";
  } catch (const ReportWriteError &error) {
    EXPECT_TRUE(error.description().contains(dir() + QStringLiteral("/a.pdf"))) << error.description().toStdString();
  }
  // After the failure the folder is the only entry, so no temporary file was left.
  EXPECT_EQ(entries(), QStringList{QStringLiteral("a.pdf")});
  EXPECT_TRUE(QFileInfo(dir() + QStringLiteral("/a.pdf")).isDir());

  // A destination folder that does not exist also throws.
  EXPECT_THROW(writeFileAtomically(dir() + QStringLiteral("/missing"), QStringLiteral("b.pdf"), QByteArray("x")),
               ReportWriteError);
}

// A disk that is full, or mounted read-only, while the report is written:
// the failure names the file and its cause, and nothing is left behind.
class FailingDisk : public ::testing::TestWithParam<SmallDisk::Kind> {};

TEST_P(FailingDisk, IsReportedAndLeavesNoFile) {
  SmallDisk disk(GetParam());
  if (!disk.isMounted())
    GTEST_SKIP() << "cannot mount a small disk here";
  const QString target = disk.path() + QStringLiteral("/relatorio.pdf");
  try {
    // 16 * 1024 = 16,384 bytes of '%' are written to the small disk.
    writeFileAtomically(disk.path(), QStringLiteral("relatorio.pdf"), QByteArray(16 * 1024, '%'));
    FAIL() << "the write was reported as done";
  } catch (const ReportWriteError &error) {
    EXPECT_TRUE(error.description().startsWith(QStringLiteral("Não foi possível gravar o arquivo ") + target))
        << error.description().toStdString();
  }
  // An empty listing means neither the target nor any temporary file survived the failed write.
  EXPECT_EQ(disk.entries(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Disks, FailingDisk, ::testing::Values(SmallDisk::Kind::Full, SmallDisk::Kind::ReadOnly),
                         [](const auto &info) {
                           // These strings name the two instantiations, which show in test names
                           // as Disks/FailingDisk.IsReportedAndLeavesNoFile/Full and .../ReadOnly.
                           return std::string(info.param == SmallDisk::Kind::Full ? "Full" : "ReadOnly");
                         });

} // namespace
