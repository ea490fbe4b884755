/*
 * Renders a whole module's diagram off screen, or takes its SVG text from the graph, and saves the
 * result. Both formats become bytes in memory before a single atomic write, so a failed encoding
 * never touches the chosen file.
 */
#include "viewers/rtl/RTLExport.hpp"

#include "support/Files.hpp"
#include "viewers/rtl/RTLRenderer.hpp"

#include <QBuffer>
#include <QCoreApplication>
#include <QPainter>

#include <cmath>

namespace quarnel {

QImage RTLExport::image(const RTLGraph& graph, bool showsNetLabels, const ViewerPalette& palette, double scale) {
  const double w = graph.size.width, h = graph.size.height;
  if (!(w > 0) || !(h > 0)) return {};
  double s = std::min(scale, longestSide / std::max(w, h));
  // Both caps may apply: 10000 × 10000 at scale 2 is first held to 1.6384 by the longest side,
  // then to 0.8192 by the pixel count, about 8192 pixels each way.
  s = std::min(s, std::sqrt(mostPixels / (w * h)));
  const int pixelsWide = int(std::ceil(w * s)), pixelsHigh = int(std::ceil(h * s));
  if (pixelsWide <= 0 || pixelsHigh <= 0) return {};
  QImage image(pixelsWide, pixelsHigh, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return {};
  image.fill(palette.textBackground);
  QPainter painter(&image);
  painter.scale(s, s);
  // The painter shrinks by s, but the renderer is told a zoom of at least 1, so a reduced picture
  // is still drawn as at full size.
  RTLRenderer{graph, std::nullopt, showsNetLabels, std::max(s, 1.0)}.draw(painter, QRectF(0, 0, w, h), palette);
  return image;
}

QString RTLExport::suggestedName(const RTLGraph& graph, Format format) {
  QString name = QString::fromStdString(RTLNode::displayCellType(graph.moduleName));
  name.replace('/', '_');
  return name + (format == Format::png ? QStringLiteral(".png") : QStringLiteral(".svg"));
}

std::optional<QString> RTLExport::write(const RTLGraph& graph, Format format, bool showsNetLabels,
                                        const ViewerPalette& palette, const QString& path) {
  std::string bytes;
  if (format == Format::svg) {
    bytes = graph.svg();
  } else {
    const QImage picture = image(graph, showsNetLabels, palette, 2);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    if (picture.isNull() || !picture.save(&buffer, "PNG"))
      return QCoreApplication::translate("RTLExport", "The image couldn't be created.");
    bytes.assign(data.constData(), std::size_t(data.size()));
  }
  // writes: writes where the user picked in a save panel
  const auto written = writeFileAtomically(path.toStdString(), bytes);
  // The caller gets the file error's own text; none means success.
  if (!written) return QString::fromStdString(written.error().message());
  return std::nullopt;
}

}  // namespace quarnel
