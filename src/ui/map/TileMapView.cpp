/*
 * Draws a raster tile map through a Viewport of centre, zoom, bearing and size, and reads tiles
 * from a TileLoader that the view only asks for the wanted keys. Every move (showPosition, resize,
 * pinch, native gesture, drag, wheel, keys, compass click) builds a new Viewport and goes through
 * setViewport, which repaints, requests tiles and emits viewportChanged. m_fitOnResize stays set
 * from showPosition until the first user move, and only while it is set do resizes refit the fixed
 * span. m_engaged records a click since the pointer came in and gates the plain wheel in
 * CtrlOrAfterClick mode. Painting layers tiles or a grid, then the marker, scale bar, compass and
 * attribution.
 */
#include "ui/map/TileMapView.h"

#include <QGestureEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPinchGesture>
#include <QWheelEvent>

#include <cmath>
#include <numbers>

namespace varnel::map {

namespace {

// This width and height in degrees is fitted by showPosition and by resizes before the user moves
// the map.
constexpr double kSpanDegrees = 0.01;
constexpr double kKeyPanPixels = 64;
constexpr double kCompassSize = 40;
constexpr double kMargin = 12;
constexpr double kScaleBarMaxWidth = 110;

const QColor kBackground(0xe9, 0xe5, 0xdc);
const QColor kGridLine(0xd3, 0xcd, 0xc1);
const QColor kMarkerRed(0xe5, 0x39, 0x35);

// Returns degrees in (-180, 180] in screen axes, where y points down: (1, 0) gives 0 and (0, 1)
// gives 90.
double angleOf(const QPointF &v) { return std::atan2(v.y(), v.x()) * 180.0 / std::numbers::pi; }

// Text with a light halo, readable over any tile.
void drawHaloText(QPainter &p, const QRectF &rect, int flags, const QString &text, const QColor &color) {
  // The text becomes a path so it can be stroked with a wide white pen first and then filled on
  // top, which leaves the halo around the glyphs.
  QPainterPath path;
  const QFontMetricsF fm(p.font());
  const QRectF bounds = fm.boundingRect(rect, flags, text);
  // addText places the baseline at y, so the ascent is added to the top of the laid-out bounds.
  path.addText(bounds.left(), bounds.top() + fm.ascent(), p.font(), text);
  p.save();
  p.setPen(QPen(QColor(255, 255, 255, 230), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawPath(path);
  p.restore();
}

} // namespace

// The loader made here is parented to the view, so it is deleted along with it.
TileMapView::TileMapView(QWidget *parent) : TileMapView(new TileLoader(), parent) { m_loader->setParent(this); }

TileMapView::TileMapView(TileLoader *loader, QWidget *parent) : QWidget(parent), m_loader(loader) {
  setFocusPolicy(Qt::StrongFocus);
  // paintEvent fills the whole rect with the background first, so Qt does not need to erase the
  // widget before painting.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_AcceptTouchEvents);
  grabGesture(Qt::PinchGesture);
  setCursor(Qt::OpenHandCursor);
  m_viewport.size = size();
  // Each finished tile only schedules a repaint, and paintTiles then picks the tile up through
  // m_loader->tile().
  connect(m_loader, &TileLoader::tileFinished, this, [this] { update(); });
}

void TileMapView::showPosition(const Coordinate &c, const QString &title) {
  m_marker = c;
  m_markerTitle = title;
  // Set before setViewport, so the resizes of the first layout keep refitting the span around c.
  m_fitOnResize = true;
  Viewport v = m_viewport;
  v.size = size();
  v.center = c;
  v.bearing = 0;
  v.zoom = zoomForSpan(c, kSpanDegrees, kSpanDegrees, v.size);
  setViewport(v);
}

void TileMapView::setViewport(const Viewport &viewport) {
  m_viewport = viewport;
  // The caller's size is always replaced by the widget's current size.
  m_viewport.size = size();
  update();
  requestTiles();
  Q_EMIT viewportChanged();
}

void TileMapView::requestTiles() {
  // Before the first layout the size is empty, so no tiles are requested.
  if (m_viewport.size.isEmpty())
    return;
  m_loader->setWanted(m_viewport.tiles(1));
}

void TileMapView::zoomBy(double steps, const QPointF &anchor) {
  // Any zoom counts as a user move and stops the refit on resize.
  m_fitOnResize = false;
  setViewport(m_viewport.zoomedAround(anchor, m_viewport.zoom + steps));
}

QRectF TileMapView::compassRect() const {
  // The compass sits in the top-right corner and mirrors to the top left for right-to-left
  // layouts. At width 480 it gets x = 480 - 12 - 40 = 428.
  const double x = layoutDirection() == Qt::RightToLeft ? kMargin : width() - kMargin - kCompassSize;
  return {x, kMargin, kCompassSize, kCompassSize};
}

void TileMapView::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  Viewport v = m_viewport;
  v.size = size();
  // Until the user moves the map, it keeps showing the span it was given.
  if (m_fitOnResize && m_marker)
    v.zoom = zoomForSpan(v.center, kSpanDegrees, kSpanDegrees, v.size);
  setViewport(v);
}

bool TileMapView::event(QEvent *event) {
  switch (event->type()) {
  case QEvent::Gesture: {
    auto *gestures = static_cast<QGestureEvent *>(event);
    // gesture() gives null when the event carries no pinch, and the event then falls through to
    // QWidget::event.
    if (auto *pinch = static_cast<QPinchGesture *>(gestures->gesture(Qt::PinchGesture))) {
      if (pinch->state() == Qt::GestureStarted)
        m_pinchStartZoom = m_viewport.zoom;
      const QPointF anchor = mapFromGlobal(pinch->centerPoint());
      m_fitOnResize = false;
      // The total scale since the gesture started is added to the zoom saved at GestureStarted, so
      // steps do not pile up. A scale of 2 gives +1 level and a scale of 0.5 gives -1.
      Viewport v = m_viewport.zoomedAround(anchor, m_pinchStartZoom + std::log2(pinch->totalScaleFactor()));
      // Only the change of rotation since the last update is applied, and it is subtracted to
      // match the sign the Ctrl-drag uses.
      v.bearing -= pinch->rotationAngle() - pinch->lastRotationAngle();
      setViewport(v);
      gestures->accept(pinch);
      return true;
    }
    break;
  }
  case QEvent::NativeGesture: {
    // Touchpad pinch and twist, as the platform reports them.
    auto *gesture = static_cast<QNativeGestureEvent *>(event);
    if (gesture->gestureType() == Qt::ZoomNativeGesture) {
      // The native value is a relative step, so 1 + value is a scale: 0.1 gives log2(1.1), about
      // 0.14 of a zoom level.
      zoomBy(std::log2(1 + gesture->value()), gesture->position());
      return true;
    }
    if (gesture->gestureType() == Qt::RotateNativeGesture) {
      Viewport v = m_viewport;
      v.bearing -= gesture->value();
      setViewport(v);
      return true;
    }
    break;
  }
  default:
    break;
  }
  return QWidget::event(event);
}

void TileMapView::mousePressEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton)
    return QWidget::mousePressEvent(event);
  // Any left press, on the compass too, lets the plain wheel zoom until leaveEvent or
  // focusOutEvent clears it.
  m_engaged = true;
  // A click on the compass only turns north up and starts no drag.
  if (compassRect().contains(event->position())) {
    Viewport v = m_viewport;
    v.bearing = 0;
    setViewport(v);
    return;
  }
  m_drag = (event->modifiers() & Qt::ControlModifier) ? Drag::Rotate : Drag::Pan;
  m_lastPos = event->position();
  setCursor(Qt::ClosedHandCursor);
}

void TileMapView::mouseMoveEvent(QMouseEvent *event) {
  const QPointF pos = event->position();
  // Without a left press in progress, moves change nothing.
  if (m_drag == Drag::None)
    return;
  m_fitOnResize = false;
  if (m_drag == Drag::Pan) {
    setViewport(m_viewport.panned(pos - m_lastPos));
  } else {
    // The map turns with the pointer around the centre.
    Viewport v = m_viewport;
    // The bearing changes by the pointer's change of angle around the centre. With the centre at
    // (240,160), a move from (340,160) at 0° to (240,260) at 90° lowers the bearing by 90, and
    // remainder keeps it within -180..180.
    v.bearing = std::remainder(v.bearing - (angleOf(pos - centre()) - angleOf(m_lastPos - centre())), 360.0);
    setViewport(v);
  }
  m_lastPos = pos;
}

void TileMapView::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton) {
    m_drag = Drag::None;
    setCursor(Qt::OpenHandCursor);
  }
}

void TileMapView::mouseDoubleClickEvent(QMouseEvent *event) {
  // Double-clicks on the compass are left out, because the press has already turned north up.
  if (event->button() == Qt::LeftButton && !compassRect().contains(event->position()))
    zoomBy(1, event->position());
}

void TileMapView::wheelEvent(QWheelEvent *event) {
  // In CtrlOrAfterClick mode, an unengaged view without Ctrl ignores the event, so Qt passes it on
  // to the parent.
  if (m_wheelZoom == WheelZoom::CtrlOrAfterClick && !m_engaged && !(event->modifiers() & Qt::ControlModifier)) {
    // Not ours: the page around the map scrolls.
    event->ignore();
    return;
  }
  // One notch (120) is half a zoom level; touchpads send smaller steps.
  const double steps = event->angleDelta().y() / 240.0;
  // A purely horizontal scroll gives 0 steps and does not zoom, but the event is still accepted.
  if (steps != 0)
    zoomBy(steps, event->position());
  event->accept();
}

void TileMapView::keyPressEvent(QKeyEvent *event) {
  QPointF pan;
  switch (event->key()) {
  case Qt::Key_Left:
    // The key pans by the same delta a drag would, so Left acts like dragging the map 64 px to the
    // right.
    pan = {kKeyPanPixels, 0};
    break;
  case Qt::Key_Right:
    pan = {-kKeyPanPixels, 0};
    break;
  case Qt::Key_Up:
    pan = {0, kKeyPanPixels};
    break;
  case Qt::Key_Down:
    pan = {0, -kKeyPanPixels};
    break;
  case Qt::Key_Plus:
  // Key_Equal also zooms in, because '+' shares that key on common layouts.
  case Qt::Key_Equal:
    zoomBy(1, centre());
    return;
  case Qt::Key_Minus:
    zoomBy(-1, centre());
    return;
  default:
    // Other keys go to the base class, so they can reach the parent.
    return QWidget::keyPressEvent(event);
  }
  m_fitOnResize = false;
  setViewport(m_viewport.panned(pan));
}

void TileMapView::leaveEvent(QEvent *event) {
  // Once the pointer leaves, the plain wheel belongs to the page again until the next click.
  m_engaged = false;
  QWidget::leaveEvent(event);
}

void TileMapView::focusOutEvent(QFocusEvent *event) {
  m_engaged = false;
  QWidget::focusOutEvent(event);
}

void TileMapView::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), kBackground);
  p.setRenderHint(QPainter::Antialiasing);
  // The order matters: each later layer is drawn over the tiles and the earlier layers.
  paintTiles(p);
  paintMarker(p);
  paintScaleBar(p);
  paintCompass(p);
  paintAttribution(p);
}

void TileMapView::paintTiles(QPainter &p) {
  const int z = m_viewport.tileZoom();
  // Tiles are drawn at the integer tileZoom() and scaled by the rest: zoom 14.5 over tiles of zoom
  // 14 gives a factor of 2^0.5, about 1.41.
  const double scale = std::exp2(m_viewport.zoom - z);
  p.save();
  p.translate(centre());
  p.rotate(-m_viewport.bearing);
  p.scale(scale, scale);
  // After this chain, world pixels at zoom z are painted so that the centre lands on the middle of
  // the widget, turned by the bearing and scaled.
  p.translate(-worldPixel(m_viewport.center, z));
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  QPen grid(kGridLine, 1);
  // A cosmetic pen stays 1 px wide whatever the scale of the painter.
  grid.setCosmetic(true);
  for (const TileKey &key : m_viewport.tiles(0)) {
    // The tile's square in world pixels at zoom z, in the painter's transformed space.
    const QRectF r(key.x * kTileSize, key.y * kTileSize, kTileSize, kTileSize);
    if (const QPixmap *tile = m_loader->tile(key)) {
      // A hair larger, so scaled neighbours leave no seam between them.
      p.drawPixmap(r.adjusted(0, 0, 0.5 / scale, 0.5 / scale), *tile, QRectF(tile->rect()));
      continue;
    }
    // No tile (yet, or refused, or offline): the neutral grid.
    p.setPen(grid);
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
    // Three inner lines each way split the square into quarters.
    for (int i = 1; i < 4; ++i) {
      const double d = i * kTileSize / 4.0;
      p.drawLine(QPointF(r.left() + d, r.top()), QPointF(r.left() + d, r.bottom()));
      p.drawLine(QPointF(r.left(), r.top() + d), QPointF(r.right(), r.top() + d));
    }
  }
  p.restore();
}

void TileMapView::paintMarker(QPainter &p) {
  if (!m_marker)
    return;
  // The marker is drawn in screen space at its projected point, so the balloon stays upright
  // whatever the bearing.
  const QPointF tip = m_viewport.toScreen(*m_marker);
  // A balloon whose point rests on the position.
  constexpr double radius = 13;
  const QPointF head = tip - QPointF(0, 28);
  QPainterPath balloon;
  balloon.addEllipse(head, radius, radius);
  QPainterPath point;
  point.moveTo(tip);
  // The 0.7 factors put the base corners of the triangle near the lower sides of the circle, so
  // the union forms one outline.
  point.lineTo(head + QPointF(-radius * 0.7, radius * 0.7));
  point.lineTo(head + QPointF(radius * 0.7, radius * 0.7));
  point.closeSubpath();
  balloon = balloon.united(point);
  p.save();
  p.setPen(QPen(QColor(0, 0, 0, 60), 3));
  // The same outline, 1 px lower in a faint dark pen, gives the shadow.
  p.drawPath(balloon.translated(0, 1));
  p.setPen(QPen(Qt::white, 1.5));
  p.setBrush(kMarkerRed);
  p.drawPath(balloon);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawEllipse(head, 4.5, 4.5);
  QFont font = p.font();
  font.setBold(true);
  p.setFont(font);
  // The title is centred in a 200 px box just under the point.
  drawHaloText(p, QRectF(tip.x() - 100, tip.y() + 4, 200, 30), Qt::AlignHCenter | Qt::AlignTop, m_markerTitle,
               QColor(0x20, 0x20, 0x20));
  p.restore();
}

void TileMapView::paintCompass(QPainter &p) {
  const QRectF r = compassRect();
  p.save();
  p.setPen(QPen(QColor(0, 0, 0, 50), 1));
  p.setBrush(QColor(255, 255, 255, 235));
  p.drawEllipse(r);
  p.translate(r.center());
  // The needle turns by -bearing, as the tiles do, so it points to map north.
  p.rotate(-m_viewport.bearing);
  // With the 40 px compass each half of the needle is 40 / 2 - 8 = 12 px long.
  const double len = r.height() / 2 - 8;
  QPolygonF north{{-5, 0}, {0, -len}, {5, 0}};
  QPolygonF south{{-5, 0}, {0, len}, {5, 0}};
  p.setPen(Qt::NoPen);
  p.setBrush(kMarkerRed);
  p.drawPolygon(north);
  p.setBrush(QColor(0x9e, 0x9e, 0x9e));
  p.drawPolygon(south);
  QFont font = p.font();
  font.setPixelSize(9);
  font.setBold(true);
  p.setFont(font);
  p.setPen(QColor(0x30, 0x30, 0x30));
  // The "N" sits just above the north tip and turns with it.
  p.drawText(QRectF(-8, -r.height() / 2 - 1, 16, 10), Qt::AlignCenter, QStringLiteral("N"));
  p.restore();
}

void TileMapView::paintScaleBar(QPainter &p) {
  // The bar is fitted to the metres per pixel at the centre latitude, at most kScaleBarMaxWidth
  // pixels wide.
  const ScaleBar bar = scaleBarFor(metersPerPixel(m_viewport.center.latitude, m_viewport.zoom), kScaleBarMaxWidth);
  // When no bar length fits, neither the bar nor its label is drawn.
  if (bar.pixels <= 0)
    return;
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const double left = rtl ? width() - kMargin - bar.pixels : kMargin;
  const double baseline = kMargin + 22;
  p.save();
  QFont font = p.font();
  font.setPixelSize(11);
  p.setFont(font);
  drawHaloText(p, QRectF(left, kMargin, bar.pixels + 60, 16), (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop,
               bar.label, QColor(0x30, 0x30, 0x30));
  QPainterPath ticks;
  ticks.moveTo(left, baseline - 5);
  ticks.lineTo(left, baseline);
  ticks.lineTo(left + bar.pixels, baseline);
  ticks.lineTo(left + bar.pixels, baseline - 5);
  p.setBrush(Qt::NoBrush);
  // A wide white stroke under the narrow dark one gives the same halo as the text.
  p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  p.drawPath(ticks);
  p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1.5, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  p.drawPath(ticks);
  p.restore();
}

void TileMapView::paintAttribution(QPainter &p) {
  p.save();
  QFont font = p.font();
  font.setPixelSize(11);
  p.setFont(font);
  const QFontMetricsF fm(font);
  const QString text = attribution();
  const QSizeF box(fm.horizontalAdvance(text) + 10, fm.height() + 4);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  // The attribution box sits in the bottom-right corner and mirrors to the bottom left for
  // right-to-left layouts.
  const QRectF r(QPointF(rtl ? 0 : width() - box.width(), height() - box.height()), box);
  p.fillRect(r, QColor(255, 255, 255, 200));
  p.setPen(QColor(0x33, 0x33, 0x33));
  p.drawText(r, Qt::AlignCenter, text);
  p.restore();
}

} // namespace varnel::map
