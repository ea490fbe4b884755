// A Qt view that saves by a path.
#include <QImage>

void save(const QImage& image, const QString& path) {
  QSaveFile file(path);
  image.save(path, "PNG");
}
