/*
 * Drives the tile map view end to end against a loopback demo tile server and a throwaway disk
 * cache: which tiles are fetched and drawn, how refused or unreachable tiles fall back to a grid,
 * how tiles that leave the view are cancelled, and how mouse, key and wheel input move, zoom and
 * turn the camera. The fixture builds the server, loader and view in that order, because the
 * loader takes the server's URL template and the cache path, and the view takes the loader as a
 * raw pointer. Checks read pixels back from grab() at computed screen points and compare colours
 * with a tolerance.
 */
#include "ui/map/TileMapView.h"
#include "demotiles/DemoTileServer.h"

#include "support/Wait.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace varnel::map;
using varnel::Coordinate;
using varnel::test::waitUntil;

namespace {

// Every test centres the view on this point, so the marker starts at the view's centre, (300, 200)
// in the 600×400 fixture view.
const Coordinate kSaoPaulo{-23.55052, -46.633308};
const QColor kMarkerRed(0xe5, 0x39, 0x35);

// Alpha is ignored and each channel may differ by at most tolerance, e.g. (0xe9,0xe5,0xdc) against
// (0xf0,0xe0,0xd0) differs by 7, 5 and 12, so it passes at 30.
bool near(QColor a, QColor b, int tolerance) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

// A map view over tiles from a loopback server, in a fresh disk cache.
class MapViewFixture : public ::testing::Test {
public:
  // The ASSERTs stop the test before any loader exists if the temporary directory or the server
  // failed, since the URL template is only read once the server has started.
  void SetUp() override {
    ASSERT_TRUE(cache.isValid());
    ASSERT_TRUE(server.start());
    loader = std::make_unique<TileLoader>(server.urlTemplate(), cache.path());
    view = std::make_unique<TileMapView>(loader.get());
    view->resize(600, 400);
  }

  // The keys go into a set so duplicates collapse, and they are wrapped so they compare equal to
  // the keys the server records.
  QSet<TileKey> wrapped(const QList<TileKey> &keys) const {
    QSet<TileKey> out;
    for (const TileKey &k : keys)
      out.insert(k.wrapped());
    return out;
  }

  // sendEvent delivers synchronously, so the view has handled the event by the time this returns;
  // the global position is derived from the local one.
  void send(QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons buttons,
            Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QMouseEvent event(type, pos, view->mapToGlobal(pos), button, buttons, modifiers);
    QApplication::sendEvent(view.get(), &event);
  }
  // Press, one move to the midpoint, one to the end, then release. Moves carry LeftButton in
  // buttons so the view sees a held button, and the modifiers go on every event. Example:
  // (100,100)→(140,70) passes through (120,85).
  void drag(QPointF from, QPointF to, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, modifiers);
    send(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton, modifiers);
    send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, modifiers);
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, modifiers);
  }

  // Gives the parameter lambdas, which only receive the fixture, access to the view.
  TileMapView &map() { return *view; }

  // Members are destroyed in reverse order, so the view goes before the loader it points to, then
  // the server, then the cache directory.
  QTemporaryDir cache;
  DemoTileServer server{DemoTileServer::Style::Solid};
  std::unique_ptr<TileLoader> loader;
  std::unique_ptr<TileMapView> view;
};

TEST_F(MapViewFixture, ShowsServedTilesTheMarkerAtTheCentreAndTheGridWhereATileIsRefused) {
  // The tile under this point is refused (404).
  const QPointF refusedPoint(150, 300);
  const QPointF servedPoint(450, 110);
  // The lambda captures this by reference, so the key assigned below is the one the server
  // refuses.
  TileKey refused{-1, 0, 0};
  server.setRefused([&](const TileKey &k) { return k == refused; });

  view->showPosition(kSaoPaulo);
  const Viewport &v = view->viewport();
  // Picks the tile under the probe point at the zoom the viewport loads tiles for.
  refused = tileAt(v.toCoordinate(refusedPoint), v.tileZoom());
  // The two probes must land on different tiles, or served and refused pixels could not be told
  // apart.
  ASSERT_NE(refused, tileAt(v.toCoordinate(servedPoint), v.tileZoom()));
  // showPosition is expected to choose the zoom that fits a 0.01° by 0.01° span into 600×400.
  EXPECT_NEAR(v.zoom, zoomForSpan(kSaoPaulo, 0.01, 0.01, QSizeF(600, 400)), 1e-9);
  view->show();

  // Grabbing only after every load has settled and the refused tile is marked failed keeps the
  // pixels stable.
  ASSERT_TRUE(waitUntil([&] { return loader->pendingCount() == 0 && loader->hasFailed(refused); }));
  const QImage image = view->grab().toImage();

  // The Solid style fills each tile with one colour, so a served pixel must match it exactly.
  EXPECT_EQ(image.pixelColor(servedPoint.toPoint()), DemoTileServer::solidColor());
  const QColor grid = image.pixelColor(refusedPoint.toPoint());
  EXPECT_TRUE(near(grid, QColor(0xe9, 0xe5, 0xdc), 30)) << grid.name().toStdString();
  // The balloon's point rests on the centre pixel, its white dot above it.
  EXPECT_TRUE(near(image.pixelColor(300, 200 - 8), kMarkerRed, 8));
  // Pixel 28 above the centre is the marker's white dot; pixel 8 above is its red body.
  EXPECT_EQ(image.pixelColor(300, 200 - 28), QColor(Qt::white));
  EXPECT_EQ(view->markerTitle(), QStringLiteral("Atendimento"));
  // A refused tile must not raise a modal dialog.
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

  // Only tiles in view or one ring around it, each once, with our name on them.
  const QSet<TileKey> wanted = wrapped(v.tiles(1));
  const QSet<TileKey> requested(server.requested().begin(), server.requested().end());
  // If the set is as large as the raw list, no tile was requested twice.
  EXPECT_EQ(requested.size(), server.requested().size());
  // QSet::contains on a set holds when every requested key is in wanted; together with the equal
  // sizes checked next, the two sets are equal.
  EXPECT_TRUE(wanted.contains(requested)) << requested.size() << " requested";
  EXPECT_EQ(requested.size(), wanted.size());
  EXPECT_TRUE(server.lastUserAgent().startsWith("Varnel/")) << server.lastUserAgent().toStdString();
}

TEST_F(MapViewFixture, OfflineShowsGridMarkerAndAttributionWithoutADialog) {
  // A port that was free a moment ago and refuses connections now.
  QString unreachable;
  {
    // This server is destroyed at the closing brace, so its URL template then points at an address
    // that refuses connections.
    DemoTileServer closed;
    ASSERT_TRUE(closed.start());
    unreachable = closed.urlTemplate();
  }
  // These are a separate loader and view at 400×300, so the centre here is (200, 150); they are
  // declared after the fixture and destroyed before it.
  TileLoader offline(unreachable, cache.path());
  TileMapView map(&offline);
  map.resize(400, 300);
  map.showPosition(kSaoPaulo);
  map.show();
  // Ring 0 means only the tiles in view, without the extra ring used elsewhere.
  const QList<TileKey> tiles = map.viewport().tiles(0);
  ASSERT_TRUE(waitUntil([&] { return offline.pendingCount() == 0; }));
  for (const TileKey &k : tiles)
    EXPECT_TRUE(offline.hasFailed(k));
  const QImage image = map.grab().toImage();
  // (60, 250) sits lower left, clear of both the marker and the attribution box.
  EXPECT_TRUE(near(image.pixelColor(60, 250), QColor(0xe9, 0xe5, 0xdc), 30));
  EXPECT_TRUE(near(image.pixelColor(200, 150 - 8), kMarkerRed, 8));
  // The attribution box in the bottom trailing corner is light, with dark text in it.
  EXPECT_GT(image.pixelColor(398, 298).lightness(), 200);
  // Counts pixels with lightness below 110 in the 170×16 strip x 230–399, y 284–299; more than 50
  // shows text drawn there.
  int dark = 0;
  for (int y = 284; y < 300; ++y)
    for (int x = 230; x < 400; ++x)
      dark += image.pixelColor(x, y).lightness() < 110;
  EXPECT_GT(dark, 50);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(TileMapView::attribution(), QStringLiteral("© OpenStreetMap contributors"));
}

TEST_F(MapViewFixture, TilesThatLeaveTheViewAreCancelled) {
  // Holding keeps the server's connections open without replies, so the requests stay pending.
  server.setHolding(true);
  view->showPosition(kSaoPaulo);
  // Loads start at showPosition even though the view is not shown.
  ASSERT_GT(loader->pendingCount(), 0);
  const QSet<TileKey> before = wrapped(view->viewport().tiles(1));
  ASSERT_TRUE(waitUntil([&] { return server.openTiles().intersects(before); }));

  // Far away: none of the earlier tiles is wanted any more.
  view->showPosition({-22.9068, -43.1729});
  const QSet<TileKey> after = wrapped(view->viewport().tiles(1));
  // Precondition: the two places are far enough apart that no tile is shared, so every earlier
  // tile must be dropped.
  ASSERT_FALSE(before.intersects(after));
  for (const TileKey &k : before)
    EXPECT_FALSE(loader->isPending(k));
  // Whatever is still pending may only come from the new view and its ring.
  EXPECT_LE(loader->pendingCount(), after.size());
  // The server held the earlier requests; cancelling them closes their connections.
  EXPECT_TRUE(waitUntil([&] { return !server.openTiles().intersects(before) && !server.openTiles().isEmpty(); }));
}

// Each input moves the camera as the user expects; the marker starts at the centre.
struct InputCase {
  // The instantiation's name generator uses this as the test-name suffix.
  const char *name;
  std::function<void(MapViewFixture &)> act;
  double zoomChange;
  // Expected offset of the marker from (300, 200) after the action, in pixels.
  QPointF markerMove;
};

class MapInput : public MapViewFixture, public ::testing::WithParamInterface<InputCase> {};

TEST_P(MapInput, MovesTheCamera) {
  view->showPosition(kSaoPaulo);
  view->show();
  // The zoom is recorded after showPosition, so only the action's change is compared.
  const double zoom = view->viewport().zoom;
  GetParam().act(*this);
  EXPECT_NEAR(view->viewport().zoom - zoom, GetParam().zoomChange, 1e-9);
  const QPointF marker = view->viewport().toScreen(kSaoPaulo);
  EXPECT_NEAR(marker.x() - 300, GetParam().markerMove.x(), 1e-6);
  EXPECT_NEAR(marker.y() - 200, GetParam().markerMove.y(), 1e-6);
}

// Worked cases: the drag moves by (40,-30) and the marker follows it. Left moves the marker 64 px
// right, and Down moves it 64 px up. A double-click at (400,200) puts the marker 100 px left of
// the pivot; zooming in by one doubles that to 200, so x goes 300→200, i.e. −100.
INSTANTIATE_TEST_SUITE_P(
    Inputs, MapInput,
    ::testing::Values(InputCase{"Drag",
                                [](auto &f) {
                                  f.drag({100, 100}, {140, 70});
                                },
                                0,
                                {40, -30}},
                      InputCase{"ArrowLeft", [](auto &f) { QTest::keyClick(&f.map(), Qt::Key_Left); }, 0, {64, 0}},
                      InputCase{"ArrowDown", [](auto &f) { QTest::keyClick(&f.map(), Qt::Key_Down); }, 0, {0, -64}},
                      InputCase{"Plus", [](auto &f) { QTest::keyClick(&f.map(), Qt::Key_Plus); }, 1, {0, 0}},
                      InputCase{"Minus", [](auto &f) { QTest::keyClick(&f.map(), Qt::Key_Minus); }, -1, {0, 0}},
                      // Zooming in by one around (400, 200) doubles the marker's distance from it.
                      InputCase{"DoubleClick",
                                [](auto &f) {
                                  f.send(QEvent::MouseButtonDblClick, {400, 200}, Qt::LeftButton, Qt::LeftButton);
                                },
                                1,
                                {-100, 0}},
                      InputCase{"Wheel",
                                [](auto &f) {
                                  // The wheel sits at the centre, so the centred marker stays put;
                                  // an angle delta of 240 with an empty pixel delta is expected to
                                  // raise the zoom by exactly 1.
                                  QWheelEvent wheel({300, 200}, f.map().mapToGlobal(QPointF(300, 200)), {}, {0, 240},
                                                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                                  QApplication::sendEvent(&f.map(), &wheel);
                                },
                                1,
                                {0, 0}},
                      // Turning about the centre leaves the centred marker where it is.
                      InputCase{"CtrlDragTurns",
                                [](auto &f) {
                                  // (500,200) is 200 px right of centre and (300,0) is 200 px
                                  // above it, a quarter turn about the centre.
                                  f.drag({500, 200}, {300, 0}, Qt::ControlModifier);
                                },
                                0,
                                {0, 0}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(MapViewFixture, CtrlDragTurnsTheMapAndTheCompassTurnsItBack) {
  view->showPosition(kSaoPaulo);
  view->show();
  // A quarter turn of the pointer around the centre, anticlockwise on screen.
  drag({500, 200}, {300, 0}, Qt::ControlModifier);
  EXPECT_NEAR(view->viewport().bearing, 90, 1e-6);
  // The map turned with the pointer: east of the marker is now above it.
  const QPointF east = view->viewport().toScreen({kSaoPaulo.latitude, kSaoPaulo.longitude + 0.001});
  EXPECT_NEAR(east.x(), 300, 1e-6);
  EXPECT_LT(east.y(), 200);

  // A press and release on the compass centre must reset the bearing to exactly 0.
  const QPointF compass = view->compassRect().center();
  send(QEvent::MouseButtonPress, compass, Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, compass, Qt::LeftButton, Qt::NoButton);
  EXPECT_DOUBLE_EQ(view->viewport().bearing, 0);
}

} // namespace
