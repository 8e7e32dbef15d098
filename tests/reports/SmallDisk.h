#pragma once
// A tiny tmpfs mounted on a throwaway folder for one test: a disk that fills
// up, or one mounted read-only. Mounting needs the right to mount (root on a
// test machine); a test skips itself when isMounted() is false.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cerrno>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

class SmallDisk {
public:
  enum class Kind { Full, ReadOnly };

  explicit SmallDisk(Kind kind) {
    if (!m_root.isValid())
      return;
    const QByteArray path = QFile::encodeName(m_root.path());
    const unsigned long flags = kind == Kind::ReadOnly ? MS_RDONLY : 0;
    m_mounted = ::mount("tmpfs", path.constData(), "tmpfs", flags, "size=64k,mode=0700") == 0;
    if (m_mounted && kind == Kind::Full)
      fill();
  }
  ~SmallDisk() {
    if (m_mounted)
      ::umount2(QFile::encodeName(m_root.path()).constData(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk &) = delete;
  SmallDisk &operator=(const SmallDisk &) = delete;

  bool isMounted() const { return m_mounted; }
  QString path() const { return m_root.path(); }
  // Everything in the folder but the filler that takes up the space.
  QStringList entries() const {
    QStringList names = QDir(path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    names.removeAll(QString::fromLatin1(kFiller));
    return names;
  }

private:
  static constexpr const char *kFiller = "filler";

  // Writes until the disk refuses another byte.
  void fill() {
    const QByteArray file = QFile::encodeName(path() + QLatin1Char('/') + QLatin1String(kFiller));
    const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
      m_mounted = false;
      return;
    }
    const QByteArray block(4096, 'x');
    while (::write(fd, block.constData(), static_cast<size_t>(block.size())) > 0) {
    }
    const QByteArray byte(1, 'x');
    while (::write(fd, byte.constData(), 1) > 0) {
    }
    ::close(fd);
  }

  QTemporaryDir m_root;
  bool m_mounted = false;
};
