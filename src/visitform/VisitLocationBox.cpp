/*
 * Shows one position of a visit: a pin symbol, a status line, the coordinates and a map that is
 * built only when the first position arrives. setPosition drives all of it, returns early when the
 * same value comes again, and builds the map once, reusing it for every later position with the
 * loader that setTileLoader set beforehand. The map sits in a frame whose mask rounds its corners.
 */
#include "visitform/VisitLocationBox.h"

#include "ui/map/TileMapView.h"
#include "visitform/AtendimentoExternoFormViewModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace varnel {

// A map pin, 24 wide: outlined in the secondary colour without a position,
// filled in blue with one.
class LocationSymbol : public QWidget {
public:
  explicit LocationSymbol(QWidget *parent) : QWidget(parent) { setFixedSize(24, 24); }

  void setFilled(bool filled) {
    if (m_filled == filled)
      return;
    m_filled = filled;
    update();
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = m_filled ? QColor(0x00, 0x7a, 0xff) : palette().color(QPalette::PlaceholderText);
    // A drop shape: a circle whose lower half narrows to a point.
    QPainterPath pin;
    const QRectF head(5, 2, 14, 14);
    pin.moveTo(12, 22);
    // From the point (12,22) a line runs to the arc's start at -60° on the circle centred at
    // (12,9), and the arc sweeps 300° anticlockwise, leaving the 60° gap at the bottom;
    // closeSubpath joins the arc's end back to the point.
    pin.arcTo(head, -60, 300);
    pin.closeSubpath();
    painter.setPen(QPen(colour, 1.6));
    painter.setBrush(m_filled ? QBrush(colour) : QBrush(Qt::NoBrush));
    painter.drawPath(pin);
    painter.setPen(Qt::NoPen);
    // The centre dot is cut out in the base colour on a filled pin and drawn in the pin's own
    // colour on an outlined one.
    painter.setBrush(m_filled ? palette().color(QPalette::Base) : colour);
    painter.drawEllipse(QPointF(12, 9), 2.6, 2.6);
  }

private:
  bool m_filled = false;
};

namespace {

// Keeps the map inside corners rounded by 8.
class RoundedMapFrame : public QWidget {
public:
  explicit RoundedMapFrame(QWidget *parent) : QWidget(parent) {
    setFixedHeight(VisitLocationBox::kMapHeight);
    new QVBoxLayout(this);
    layout()->setContentsMargins(0, 0, 0, 0);
  }

protected:
  void resizeEvent(QResizeEvent *event) override {
    QWidget::resizeEvent(event);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    // The mask is made from the current rect, so it has to be made again on every resize.
    setMask(QRegion(path.toFillPolygon().toPolygon()));
  }
};

} // namespace

VisitLocationBox::Texts VisitLocationBox::startTexts() {
  return {QStringLiteral("Localização Inicial"), QStringLiteral("Localização inicial não registrada."),
          QStringLiteral("Localização inicial registrada pelo iOS.")};
}

VisitLocationBox::Texts VisitLocationBox::endTexts() {
  return {QStringLiteral("Localização Final"), QStringLiteral("Localização final não registrada."),
          QStringLiteral("Localização final registrada ao finalizar atendimento.")};
}

VisitLocationBox::VisitLocationBox(Texts texts, QWidget *parent)
    : QGroupBox(texts.caption, parent), m_texts(std::move(texts)) {
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(8, 4, 8, 4);
  column->setSpacing(10);
  auto *row = new QHBoxLayout;
  row->setSpacing(8);
  m_symbol = new LocationSymbol(this);
  row->addWidget(m_symbol, 0, Qt::AlignTop);
  auto *lines = new QVBoxLayout;
  lines->setSpacing(4);
  m_status = new QLabel(m_texts.missing, this);
  m_status->setObjectName(QStringLiteral("locationStatus"));
  m_status->setWordWrap(true);
  lines->addWidget(m_status);
  m_coordinates = new QLabel(this);
  m_coordinates->setObjectName(QStringLiteral("coordinates"));
  m_coordinates->setForegroundRole(QPalette::PlaceholderText);
  m_coordinates->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QFont caption = m_coordinates->font();
  caption.setPointSizeF(caption.pointSizeF() * 0.85);
  m_coordinates->setFont(caption);
  m_coordinates->hide();
  lines->addWidget(m_coordinates);
  row->addLayout(lines, 1);
  column->addLayout(row);
  m_mapFrame = new RoundedMapFrame(this);
  m_mapFrame->hide();
  column->addWidget(m_mapFrame);
  // Puts the box in the "not registered" state; m_everShown is still false, so this call is not
  // skipped although m_shown already holds no position.
  setPosition(std::nullopt);
}

void VisitLocationBox::setPosition(const std::optional<Coordinate> &position) {
  // m_everShown lets the first call through even when it brings no position, which equals the
  // initial m_shown.
  if (m_everShown && position == m_shown)
    return;
  m_everShown = true;
  m_shown = position;
  m_symbol->setFilled(position.has_value());
  if (!position) {
    // Only the symbol is in the secondary colour; the text reads as usual.
    m_status->setText(m_texts.missing);
    m_coordinates->hide();
    m_mapFrame->hide();
    return;
  }
  m_status->setText(m_texts.registered);
  m_coordinates->setText(AtendimentoExternoFormViewModel::formatCoordinate(position->latitude, position->longitude));
  m_coordinates->show();
  if (!m_map) {
    // The loader is read only here, at the first position; a loader set later never reaches the
    // map already made.
    m_map = m_loader ? new map::TileMapView(m_loader, m_mapFrame) : new map::TileMapView(m_mapFrame);
    m_map->setObjectName(QStringLiteral("locationMap"));
    // The form scrolls under the wheel; the map zooms with Ctrl or once clicked.
    m_map->setWheelZoom(map::TileMapView::WheelZoom::CtrlOrAfterClick);
    m_map->setAccessibleName(QStringLiteral("Mapa: ") + m_texts.caption);
    m_map->setToolTip(QStringLiteral("Ctrl + roda do mouse (ou clique no mapa e use a roda) para ampliar"));
    m_mapFrame->layout()->addWidget(m_map);
    // Made after the rest of the form: Tab reaches it where it is shown.
    setTabOrder(m_coordinates, m_map);
  }
  // Every later position reuses this one map.
  m_map->showPosition(*position);
  m_mapFrame->show();
}

} // namespace varnel
