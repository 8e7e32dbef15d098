/*
 * Shows a list of images as cells laid out two per row, each cell painting its image scaled to
 * cover it and clipped to rounded corners. setImages compares the images' cache keys with those
 * last shown, and only when they differ deletes the old cells and makes new ones.
 */
#include "visitform/VisitImageGrid.h"

#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>

namespace varnel {

VisitImageCell::VisitImageCell(QImage image, QWidget *parent) : QWidget(parent), m_image(std::move(image)) {
  setObjectName(QStringLiteral("visitImage"));
  setFixedHeight(kHeight);
  setMinimumWidth(10);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void VisitImageCell::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(rect()), 8, 8);
  painter.setClipPath(clip);
  if (m_image.isNull() || width() <= 0)
    return;
  // Fill the cell: scale until both sides cover it, then centre the crop.
  const QSizeF cell = size();
  // KeepAspectRatioByExpanding matches the side that needs the larger scale: a 400×200 image in a
  // 300×170 cell scales by 0.85 to 340×170, so the target starts at x = -20 and 20 are cropped on
  // each side.
  const QSizeF scaled = QSizeF(m_image.size()).scaled(cell, Qt::KeepAspectRatioByExpanding);
  const QRectF target((cell.width() - scaled.width()) / 2, (cell.height() - scaled.height()) / 2, scaled.width(),
                      scaled.height());
  painter.drawImage(target, m_image);
}

VisitImageGrid::VisitImageGrid(QWidget *parent) : QWidget(parent), m_grid(new QGridLayout(this)) {
  setObjectName(QStringLiteral("imageGrid"));
  setAccessibleName(QStringLiteral("Imagens"));
  m_grid->setContentsMargins(0, 0, 0, 0);
  m_grid->setHorizontalSpacing(12);
  m_grid->setVerticalSpacing(12);
  m_grid->setColumnStretch(0, 1);
  m_grid->setColumnStretch(1, 1);
}

void VisitImageGrid::setImages(const QList<QImage> &images) {
  QList<qint64> keys;
  keys.reserve(images.size());
  for (const QImage &image : images)
    keys.push_back(image.cacheKey());
  // Equal keys in the same order mean the same images, so the cells stay; an empty list after an
  // empty list changes nothing.
  if (keys == m_shownKeys)
    return;
  m_shownKeys = keys;
  qDeleteAll(m_cells);
  m_cells.clear();
  for (qsizetype i = 0; i < images.size(); ++i) {
    auto *cell = new VisitImageCell(images.at(i), this);
    cell->setAccessibleName(QStringLiteral("Imagem %1 do atendimento").arg(i + 1));
    // Image i goes to row i/2, column i%2: the fifth image (i = 4) starts row 2 in column 0.
    m_grid->addWidget(cell, static_cast<int>(i / 2), static_cast<int>(i % 2));
    m_cells.push_back(cell);
  }
}

} // namespace varnel
