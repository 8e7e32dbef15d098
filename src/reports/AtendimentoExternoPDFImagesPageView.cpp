/*
 * Draws the report's images page: a 2×2 grid of square slots across the content width, each
 * showing at most one image cropped to cover it inside rounded corners, followed by a notes box.
 * coverImageForSlot prepares each image by cutting out the centred region that covers the slot,
 * downsampling it to at most maxDpi and flattening any alpha onto white. The notes box fills the
 * rest of the page when it fits; otherwise it flows over more pages through newPage. With no
 * images the grid is left out and the notes start at the top margin.
 */
#include "reports/AtendimentoExternoPDFImagesPageView.h"

#include "reports/ReportPainter.h"
#include "reports/ReportValues.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace varnel {

namespace {
constexpr int slotCount = 4;
constexpr qreal slotGap = 8;
constexpr qreal slotInset = 8.5;
} // namespace

QImage coverImageForSlot(const QImage &image, const QSizeF &slotSize, qreal maxDpi) {
  if (image.isNull() || slotSize.isEmpty())
    return {};
  QImage source = image;
  // After this every pixel is 4 bytes, which the crop's pointer arithmetic relies on.
  if (source.depth() != 32)
    source =
        source.convertToFormat(source.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);

  // The centred region of the source that covers the slot.
  const qreal scale = std::max(slotSize.width() / source.width(), slotSize.height() / source.height());
  // Example: a 4000×3000 source in a 200×200 slot gives scale max(0.05, 0.0667) = 0.0667, so
  // 3000×3000 is visible, cropped from left 500, top 0.
  const qreal visibleWidth = std::min<qreal>(source.width(), slotSize.width() / scale);
  const qreal visibleHeight = std::min<qreal>(source.height(), slotSize.height() / scale);
  const int cropWidth = std::max(1, int(std::lround(visibleWidth)));
  const int cropHeight = std::max(1, int(std::lround(visibleHeight)));
  const int left = (source.width() - cropWidth) / 2;
  const int top = (source.height() - cropHeight) / 2;

  // A view into the source's pixels, so the crop costs no copy.
  const QImage cropped(source.constScanLine(top) + qsizetype(left) * 4, cropWidth, cropHeight, source.bytesPerLine(),
                       source.format());

  // Slot points over 72 give inches, times maxDpi gives pixels: 200 points at 300 dpi is
  // ceil(833.3) = 834.
  const int targetWidth = int(std::ceil(slotSize.width() / 72.0 * maxDpi));
  const int targetHeight = int(std::ceil(slotSize.height() / 72.0 * maxDpi));
  // Only downsampling: a crop no larger than the target is copied as it is. Each side is capped on
  // its own, which matches closely because the crop already has the slot's proportions.
  QImage resampled = (cropWidth > targetWidth || cropHeight > targetHeight)
                         ? cropped.scaled(std::min(cropWidth, targetWidth), std::min(cropHeight, targetHeight),
                                          Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                         : cropped.copy();

  if (resampled.hasAlphaChannel()) {
    // The slot is white underneath; flattening here lets the PDF keep the
    // image as an opaque, well-compressed picture.
    QImage flat(resampled.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, resampled);
    painter.end();
    return flat;
  }
  // Opaque results end in the same RGB32 format as flattened ones.
  return resampled.convertToFormat(QImage::Format_RGB32);
}

// images is kept as a reference, so the list must outlive the view.
AtendimentoExternoPDFImagesPageView::AtendimentoExternoPDFImagesPageView(const QList<QImage> &images,
                                                                         std::optional<QString> observacoes,
                                                                         const ReportLayout &layout)
    : m_images(images), m_observacoes(std::move(observacoes)), m_layout(layout) {}

void AtendimentoExternoPDFImagesPageView::draw(QPainter &painter, const std::function<void()> &newPage) const {
  ReportPainter out(painter, m_layout);
  const qreal m = m_layout.margin;
  const qreal W = out.pageWidth() - 2 * m;
  painter.fillRect(QRectF(QPointF(0, 0), m_layout.pageSize), Qt::white);
  qreal y = m;

  if (!m_images.isEmpty()) {
    // Two squares with one gap fill the content width.
    const qreal side = (W - slotGap) / 2;
    for (int i = 0; i < slotCount; ++i) {
      const int column = i % 2;
      const int row = i / 2;
      const QRectF slot(m + column * (side + slotGap), y + row * (side + slotGap), side, side);
      out.fillAndStrokeRoundedRect(slot, 10, reportcolors::grey(0.98), reportcolors::grey(0.86), 1);
      // All four slots are drawn, so slots without an image stay as empty frames.
      if (i >= m_images.size())
        continue;
      const QImage &image = m_images.at(i);
      if (image.width() <= 0 || image.height() <= 0)
        continue;
      const QRectF inner = slot.adjusted(slotInset, slotInset, -slotInset, -slotInset);
      QPainterPath rounded;
      rounded.addRoundedRect(inner, 8, 8);
      // White under the image, then a clip to the rounded inner rectangle so the image corners
      // follow it; save and restore keep the clip and hint from reaching later drawing.
      out.fillRoundedRect(inner, 8, Qt::white);
      painter.save();
      painter.setClipPath(rounded);
      painter.setRenderHint(QPainter::SmoothPixmapTransform);
      painter.drawImage(inner, coverImageForSlot(image, inner.size()));
      painter.restore();
    }
    // Below both rows, the gap between them and 10 points of space.
    y += 2 * side + slotGap + 10;
  }

  const QString notes = displayValue(m_observacoes);
  const qreal notesHeight = std::max<qreal>(out.bodyTextHeight(notes, W - 16) + 14 + 14, 42);
  // When the notes fit, the box stretches to the bottom margin, at least 54 tall and never shorter
  // than the text needs.
  if (y + notesHeight <= out.pageHeight() + 0.5) {
    const qreal height = std::max(std::max<qreal>(out.pageHeight() - m - y, 54), notesHeight);
    out.drawBox(QStringLiteral("Observações das Imagens"), notes, QRectF(m, y, W, height));
    return;
  }
  // Longer than the page: the notes go on over further pages.
  out.drawFlowingBox(QStringLiteral("Observações das Imagens"), notes, y, 54, [&] {
    newPage();
    painter.fillRect(QRectF(QPointF(0, 0), m_layout.pageSize), Qt::white);
  });
}

} // namespace varnel
