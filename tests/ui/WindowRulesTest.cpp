// Window sizing for the two states of the root switch and the
// maximise-once rule, and when the main window runs them.

#include "FakeCredentialStore.h"
#include "support/Wait.h"

#include "app/AppDelegate.h"
#include "app/AppUpdater.h"
#include "app/MainTab.h"
#include "app/MainView.h"
#include "app/MainWindow.h"
#include "app/RootView.h"
#include "app/WindowConfiguration.h"
#include "backend/BackendClient.h"
#include "backend/SessionStore.h"
#include "platform/LoginPreferences.h"
#include "support/ScriptedTransport.h"
#include "support/Wait.h"
#include "ui/FormSheet.h"
#include "ui/SheetPresenter.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

using namespace varnel;

namespace {

// One centring case: the screen's available area, the window size, and the rectangle centredRect
// must return for them.
struct CentreCase {
  QRect available;
  QSize size;
  QRect expected;
};

class CentredRect : public ::testing::TestWithParam<CentreCase> {};

TEST_P(CentredRect, CentresOnTheAvailableArea) {
  EXPECT_EQ(centredRect(GetParam().available, GetParam().size), GetParam().expected);
}

// Each expected origin is the area's origin plus half the room left over. Here (1920−520)/2 = 700
// and (1080−460)/2 = 310. On the second screen it is 1920 + (1280−520)/2 = 2300 and 32 +
// (992−460)/2 = 298. With 845 and 307 left over, the halves 422.5 and 153.5 become 422 and 153.
INSTANTIATE_TEST_SUITE_P(
    Areas, CentredRect,
    ::testing::Values(CentreCase{QRect(0, 0, 1920, 1080), QSize(520, 460), QRect(700, 310, 520, 460)},
                      // a panel on top and the second screen to the right
                      CentreCase{QRect(1920, 32, 1280, 992), QSize(520, 460), QRect(2300, 298, 520, 460)},
                      // odd leftovers round towards the origin
                      CentreCase{QRect(0, 0, 1365, 767), QSize(520, 460), QRect(422, 153, 520, 460)}));

// chrome is the extra width and height the frame adds around the client area, as the signed-in
// test computes it from frame geometry minus geometry.
struct ShellCase {
  const char *name;
  QSize available;
  QSize chrome;
  QSize expected;
};
// Lets GoogleTest print the case by its name in failure messages instead of dumping the struct's
// raw bytes.
void PrintTo(const ShellCase &c, std::ostream *os) { *os << c.name; }

class ShellMinimum : public ::testing::TestWithParam<ShellCase> {};

TEST_P(ShellMinimum, KeepsTheShellSizeWhereTheScreenAllowsIt) {
  EXPECT_EQ(fittedShellMinimum(GetParam().available, GetParam().chrome), GetParam().expected);
}

// Each expected size is, per dimension, the smaller of 1180 × 760 and the available size minus
// chrome. Laptop gives 730 − 58 = 672 high; Narrow gives 1024 − 4 = 1020 wide and 738 − 30 = 708
// high; JustEnough lands exactly on 790 − 30 = 760. The lambda names each instantiated test after
// its case.
INSTANTIATE_TEST_SUITE_P(Screens, ShellMinimum,
                         ::testing::Values(ShellCase{"FullHd", QSize(1920, 1050), QSize(0, 58), QSize(1180, 760)},
                                           // 1366 × 768 under a 38-line panel, with title bar and menu bar
                                           ShellCase{"Laptop", QSize(1366, 730), QSize(2, 58), QSize(1180, 672)},
                                           ShellCase{"Narrow", QSize(1024, 738), QSize(4, 30), QSize(1020, 708)},
                                           ShellCase{"JustEnough", QSize(1180, 790), QSize(0, 30), QSize(1180, 760)}),
                         [](const auto &info) { return std::string(info.param.name); });

// fields is how many line edits go into the sheet, room is the space it is fitted into, and
// scrolls says whether the fields must overflow into the scroll area.
struct SheetCase {
  const char *name;
  int fields;
  QSize room;
  bool scrolls;
};
void PrintTo(const SheetCase &c, std::ostream *os) { *os << c.name; }

class SheetFit : public ::testing::TestWithParam<SheetCase> {};

// A form sheet fits the room it is given; fields that do not fit scroll.
TEST_P(SheetFit, FitsTheRoomAndScrollsWhatDoesNot) {
  const SheetCase &c = GetParam();
  FormSheet sheet(520, 12, FormSheet::CancelPlacement::BesideSave);
  for (int i = 0; i < c.fields; ++i)
    sheet.fields()->addWidget(new QLineEdit(QStringLiteral("campo %1").arg(i)));
  // Fitting happens before show, so the checks below see the size at which the sheet is first
  // displayed.
  SheetPresenter::fitInto(&sheet, c.room);
  sheet.show();
  // Geometry and scroll-bar ranges are checked only after the window is exposed, once layout has
  // run.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
  EXPECT_LE(sheet.height(), c.room.height());
  EXPECT_LE(sheet.width(), c.room.width());
  EXPECT_TRUE(sheet.saveButton()->isVisible());
  // The test depends on the sheet's scroll area keeping the object name fieldsScroll; renaming it
  // makes this ASSERT fail.
  auto *scroll = sheet.findChild<QScrollArea *>(QStringLiteral("fieldsScroll"));
  ASSERT_NE(scroll, nullptr);
  // A vertical scroll bar whose maximum is above zero means the fields are taller than the
  // viewport.
  EXPECT_EQ(scroll->verticalScrollBar()->maximum() > 0, c.scrolls);
  // The save button is inside the sheet, not cut off below it.
  EXPECT_LE(sheet.saveButton()->mapTo(&sheet, QPoint(0, sheet.saveButton()->height())).y(), sheet.height());
}

INSTANTIATE_TEST_SUITE_P(Rooms, SheetFit,
                         ::testing::Values(SheetCase{"FewFieldsOnALargeScreen", 3, QSize(1920, 1040), false},
                                           SheetCase{"ManyFieldsOnALaptop", 30, QSize(1366, 700), true}),
                         [](const auto &info) { return std::string(info.param.name); });

// Valid only for a widget that has been shown: windowHandle() is null until then, which is why the
// unshown-window test never calls this.
QRect available(QWidget &window) { return window.windowHandle()->screen()->availableGeometry(); }

// Configuring as signed in and then as signed out checks that the signed-out sizing replaces the
// larger signed-in minimum and geometry, not merely that it applies to a fresh window.
TEST(WindowConfiguration, SignedOutIsASmallCentredLoginWindow) {
  QWidget window;
  window.show();
  configureWindow(window, true);
  configureWindow(window, false);
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Login"));
  EXPECT_EQ(window.minimumSize(), QSize(520, 460));
  EXPECT_EQ(window.geometry(), centredRect(available(window), QSize(520, 460)));
}

// The title is set to Login beforehand to show that the signed-in configuration leaves it as it
// is.
TEST(WindowConfiguration, SignedInTakesTheAvailableAreaAndKeepsTheTitle) {
  QWidget window;
  window.setWindowTitle(QStringLiteral("Login"));
  window.show();
  configureWindow(window, true);
  // 1180 × 760, or less on a screen too small for it.
  EXPECT_EQ(window.minimumSize(),
            fittedShellMinimum(available(window).size(), window.frameGeometry().size() - window.geometry().size()));
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Login"));
  const QRect area = available(window);
  EXPECT_EQ(window.geometry().topLeft(), area.topLeft());
  // Only the origin is pinned exactly; the width is checked as a lower bound.
  EXPECT_GE(window.width(), area.width());
}

// Without a screen there is no area to centre on, so only the size is applied and the earlier
// position stays as it was.
TEST(WindowConfiguration, WithoutAScreenTheSignedOutWindowIsOnlyResized) {
  QWidget window; // never shown: no platform window, so no screen
  window.move(40, 50);
  window.resize(900, 900);
  configureWindow(window, false);
  EXPECT_EQ(window.windowHandle(), nullptr);
  EXPECT_EQ(window.size(), QSize(520, 460));
  EXPECT_EQ(window.pos(), QPoint(40, 50));
}

// The activation is delivered by hand with sendEvent, so the test does not wait on the platform to
// activate the window.
TEST(AppDelegate, MaximisesTheFirstActivatedWindowOnlyOnce) {
  QWidget window;
  window.show();
  window.setGeometry(10, 10, 300, 200);
  AppDelegate delegate;
  delegate.watch(&window);

  QEvent activate(QEvent::WindowActivate);
  QApplication::sendEvent(&window, &activate);
  EXPECT_TRUE(delegate.didMaximizeOnce());
  EXPECT_EQ(window.geometry(), available(window));

  // After the first maximise, a later activation must leave a geometry the user chose untouched.
  window.setGeometry(10, 10, 300, 200);
  QApplication::sendEvent(&window, &activate);
  EXPECT_EQ(window.geometry(), QRect(10, 10, 300, 200));
}

} // namespace

namespace {

// Members are built in declaration order, and each depends on the ones above it. The client takes
// the transport, the store takes the client, the settings take a file in the temporary directory,
// the preferences take the settings, and the window takes all of them. Reordering would hand a
// constructor a member not yet built.
class MainWindowRules : public ::testing::Test {
protected:
  std::shared_ptr<varnel::test::ScriptedTransport> transport = std::make_shared<varnel::test::ScriptedTransport>();
  // A loopback http URL, which BackendConfig accepts; the client's requests go to the scripted
  // transport.
  BackendClient client{BackendConfig::make(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("anon")), transport};
  SessionStore store{client};
  varnel::test::FakeCredentialStore credentials;
  QTemporaryDir dir;
  // An INI file in a fresh temporary directory keeps the test's login preferences apart from any
  // other settings, and QTemporaryDir removes it when the fixture ends.
  QSettings settings{dir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat};
  LoginPreferences preferences{settings};
  AppUpdater updater{std::make_unique<UpdateChecker>(nullptr, QString(), QStringLiteral("0")), false};
  MainWindow window{store, credentials, preferences, updater};
};

TEST_F(MainWindowRules, ShowingTheSameWindowAgainKeepsWhereTheUserPutIt) {
  QSignalSpy configured(&window, &MainWindow::configured);
  window.show();
  // configured counts how often the window applied a configuration; the first show must emit it
  // exactly once before the test goes on.
  ASSERT_TRUE(varnel::test::waitUntil([&] { return configured.size() == 1; }));
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Login"));

  // The geometry is offset from the configured one so that a re-applied configuration would show
  // up as a changed position.
  const QRect moved = window.geometry().translated(37, 23);
  window.setGeometry(moved);
  window.hide();
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // Whatever showing the window queued has run once a call queued after it has.
  bool settled = false;
  QMetaObject::invokeMethod(
      &window, [&settled] { settled = true; }, Qt::QueuedConnection);
  ASSERT_TRUE(varnel::test::waitUntil([&] { return settled; }));
  // A second show of the same window must not configure it again, so the count stays at one and
  // the user's geometry survives.
  EXPECT_EQ(configured.size(), 1);
  EXPECT_EQ(window.geometry(), moved);
}

// The title follows the signed-in state: the shown section's title while
// signed in (the desktop adds the program's name), "Login" once signed out.
TEST_F(MainWindowRules, TheTitleFollowsTheSignedInState) {
  QSignalSpy configured(&window, &MainWindow::configured);
  window.show();
  ASSERT_TRUE(varnel::test::waitUntil([&] { return configured.size() == 1; }));
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Login"));

  // Queued before signIn, so the scripted transport answers the sign-in request with this session
  // body.
  transport->reply(200, R"({"access_token":"t","token_type":"bearer","expires_in":3600,"expires_at":4102444800,)"
                        R"("refresh_token":"r","user":{"id":"5b3a1c2e-7d4f-4e0a-9a51-2f1d6c8b9e01"}})");
  varnel::test::await(store.signIn(QStringLiteral("a@b.c"), QStringLiteral("x")));
  // Signing in reconfigures the window once more; signing out later brings the count to three.
  ASSERT_TRUE(varnel::test::waitUntil([&] { return configured.size() == 2; }));
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Dashboard"));
  MainView *shell = window.rootView().mainView();
  ASSERT_NE(shell, nullptr);
  // Checks that the signed-in shell's minimum height was fitted to the screen rather than left at
  // a height the screen cannot show.
  EXPECT_LE(shell->minimumSize().height(), available(window).height()) << "the shell fits the screen";
  // Switching sections updates the title at once, without another configuration being emitted.
  shell->tabButton(MainTab::Classificacoes)->click();
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Classificações"));

  varnel::test::await(store.signOut());
  ASSERT_TRUE(varnel::test::waitUntil([&] { return configured.size() == 3; }));
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Login"));
}

} // namespace
