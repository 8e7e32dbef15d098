// One program per user: a second start reaches the first and leaves; a
// socket left behind by a crash does not stop the next start.

#include "WaitUntil.h"

#include "platform/SingleInstance.h"

#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

using namespace varnel;
using namespace varnel::test;

namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(m_folder.isValid()); }
  QString socketName() const { return m_folder.filePath(QStringLiteral("instance")); }

  QTemporaryDir m_folder;
};

TEST_F(SingleInstanceTest, TheSecondStartAsksTheFirstToShowItself) {
  SingleInstance first(socketName());
  ASSERT_TRUE(first.claim());
  QSignalSpy raised(&first, &SingleInstance::activationRequested);

  SingleInstance second(socketName());
  EXPECT_FALSE(second.claim());
  EXPECT_FALSE(second.isListening());
  EXPECT_TRUE(waitUntil([&] { return raised.size() == 1; }));

  // And again: the first keeps listening after answering.
  SingleInstance third(socketName());
  EXPECT_FALSE(third.claim());
  EXPECT_TRUE(waitUntil([&] { return raised.size() == 2; }));
}

TEST_F(SingleInstanceTest, OnlyTheActivationMessageRaisesTheWindow) {
  SingleInstance first(socketName());
  ASSERT_TRUE(first.claim());
  QSignalSpy raised(&first, &SingleInstance::activationRequested);

  QLocalSocket stranger;
  stranger.connectToServer(socketName());
  ASSERT_TRUE(stranger.waitForConnected(2000));
  stranger.write("delete everything\n");
  ASSERT_TRUE(stranger.waitForBytesWritten(2000));
  // The server hangs up after one line; only then is it certain that the
  // line was read and judged.
  EXPECT_TRUE(waitUntil([&] { return stranger.state() == QLocalSocket::UnconnectedState; }));
  EXPECT_TRUE(raised.isEmpty());
}

TEST_F(SingleInstanceTest, ASocketLeftByACrashIsTakenOver) {
  // A bound socket file that nobody listens on, as a killed program leaves it.
  const QByteArray path = QFile::encodeName(socketName());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
  ::close(fd);
  ASSERT_TRUE(QFile::exists(socketName()));

  SingleInstance next(socketName());
  EXPECT_TRUE(next.claim());
  EXPECT_TRUE(next.isListening());
}

} // namespace
