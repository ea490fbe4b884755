// Pictures saved by a path, beside saves into a device and a painter's save.
#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPixmap>

void qimageSave(const QImage& image, const QPixmap& pixmap, const QString& path, QPainter& painter) {
  image.save(path);  // flagged: QImage::save by a path
  pixmap.save(path, "PNG");  // flagged: QPixmap::save by a path
  QImageWriter writer(path);  // flagged: QImageWriter given a path
  QBuffer buffer;
  image.save(&buffer, "PNG");
  QImageWriter intoBuffer(&buffer, "PNG");
  painter.save();
}
