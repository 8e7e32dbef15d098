// The signed-in window's size and position survive a restart; the login
// window's never take their place.

#include "app/ShellGeometry.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

using namespace varnel;

namespace {

class ShellGeometryTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(m_folder.isValid()); }
  // A fresh settings object over the same file, as a new run would have.
  std::unique_ptr<QSettings> settings() const {
    return std::make_unique<QSettings>(m_folder.filePath(QStringLiteral("varnel.conf")), QSettings::IniFormat);
  }

  QTemporaryDir m_folder;
  // Inside the offscreen screen, so nothing is moved back onto it.
  const QRect shell{40, 50, 600, 400};
};

TEST_F(ShellGeometryTest, TheNextRunGetsTheLastSignedInGeometry) {
  {
    auto store = settings();
    QWidget window;
    ShellGeometry geometry(window, *store);
    window.show();
    geometry.shellShown();
    window.setGeometry(shell);
    window.close(); // closing the window saves
  }
  auto store = settings();
  QWidget window;
  ShellGeometry geometry(window, *store);
  window.show();
  window.setGeometry(0, 0, 300, 200); // what the size rules did first
  geometry.shellShown();
  EXPECT_EQ(window.geometry(), shell);
}

TEST_F(ShellGeometryTest, TheFirstRunKeepsTheSizeRulesGeometry) {
  auto store = settings();
  QWidget window;
  ShellGeometry geometry(window, *store);
  window.show();
  window.setGeometry(10, 20, 500, 300);
  geometry.shellShown();
  EXPECT_EQ(window.geometry(), QRect(10, 20, 500, 300));
}

TEST_F(ShellGeometryTest, TheLoginWindowIsNeverSavedAsTheShell) {
  auto store = settings();
  QWidget window;
  ShellGeometry geometry(window, *store);
  window.show();
  geometry.shellShown();
  window.setGeometry(shell);
  geometry.shellLeaving(); // sign-out
  window.setGeometry(100, 100, 520, 460);
  window.close(); // the login window closes: nothing more is saved

  QWidget next;
  ShellGeometry again(next, *store);
  next.show();
  again.shellShown();
  EXPECT_EQ(next.geometry(), shell);
}

} // namespace
