#pragma once
// The visit's images in two columns: every image fills a cell 170 high with
// rounded corners, cropped to the cell with its aspect ratio kept.

#include <QImage>
#include <QWidget>

class QGridLayout;

namespace varnel {

class VisitImageCell : public QWidget {
  Q_OBJECT
public:
  static constexpr int kHeight = 170;
  explicit VisitImageCell(QImage image, QWidget *parent = nullptr);
  const QImage &image() const { return m_image; }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  QImage m_image;
};

class VisitImageGrid : public QWidget {
  Q_OBJECT
public:
  explicit VisitImageGrid(QWidget *parent = nullptr);

  // Rebuilds the cells when the images differ from those shown.
  void setImages(const QList<QImage> &images);
  QList<VisitImageCell *> cells() const { return m_cells; }

private:
  QGridLayout *m_grid;
  QList<VisitImageCell *> m_cells;
  QList<qint64> m_shownKeys;
};

} // namespace varnel
