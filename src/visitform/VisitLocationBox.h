#pragma once
// One stored position of a visit in its group box: "not registered" with an
// outlined pin, or a blue pin, the registered text, the coordinates
// (latitude first) and a map 220 high with rounded corners.

#include "model/LocationText.h"

#include <QGroupBox>

#include <optional>

class QLabel;

namespace varnel::map {
class TileLoader;
class TileMapView;
} // namespace varnel::map

namespace varnel {

class LocationSymbol;

class VisitLocationBox : public QGroupBox {
  Q_OBJECT
public:
  static constexpr int kMapHeight = 220;

  struct Texts {
    QString caption;
    QString missing;
    QString registered;
  };
  static Texts startTexts();
  static Texts endTexts();

  explicit VisitLocationBox(Texts texts, QWidget *parent = nullptr);

  // Where the map draws its tiles from; it must outlive the box and be set
  // before the first position.
  void setTileLoader(map::TileLoader *loader) { m_loader = loader; }

  void setPosition(const std::optional<Coordinate> &position);

  QLabel *statusLabel() const { return m_status; }
  QLabel *coordinatesLabel() const { return m_coordinates; }
  // The map, once a position has been shown.
  map::TileMapView *mapView() const { return m_map; }

private:
  Texts m_texts;
  map::TileLoader *m_loader = nullptr;
  LocationSymbol *m_symbol;
  QLabel *m_status;
  QLabel *m_coordinates;
  QWidget *m_mapFrame;
  map::TileMapView *m_map = nullptr;
  std::optional<Coordinate> m_shown;
  bool m_everShown = false;
};

} // namespace varnel
