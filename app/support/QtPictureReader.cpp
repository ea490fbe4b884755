/*
 * Turns the bytes of an encoded picture into tightly packed RGBA rows in sRGB, with a short
 * description made from its format. Each check returns early, so conversion and copying only ever
 * see a decoded image.
 */
#include "support/QtPictureReader.hpp"

#include <QBuffer>
#include <QColorSpace>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cstring>

namespace quarnel {


std::expected<ImageImport::PictureReader::Picture, ImageImport::PictureReader::Refused> QtPictureReader::read(
    const std::string& bytes, std::int64_t maximumSide, std::int64_t maximumPixels) const {
  QByteArray data(bytes.data(), qsizetype(bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  if (!reader.canRead()) return std::unexpected(Refused{});
  reader.setAutoTransform(true);
  const QSize size = reader.size();
  // Either side or the pixel count alone can refuse the picture, while a value equal to its limit
  // passes. This refusal carries the size found; the others carry none.
  if (size.isValid() && (size.width() > maximumSide || size.height() > maximumSide ||
                         std::int64_t(size.width()) * size.height() > maximumPixels))
    return std::unexpected(Refused{true, size.width(), size.height()});
  // No decode may take more than the largest picture allowed, 4 bytes a pixel.
  QImageReader::setAllocationLimit(int(std::max<std::int64_t>(1, (maximumPixels * 4 >> 20) + 1)));
  const QByteArray format = reader.format().toUpper();
  QImage image = reader.read();
  if (image.isNull()) return std::unexpected(Refused{});
  // A picture without a valid colour space keeps its values unchanged.
  if (image.colorSpace().isValid() && image.colorSpace() != QColorSpace(QColorSpace::SRgb))
    image.convertToColorSpace(QColorSpace(QColorSpace::SRgb));
  image = image.convertToFormat(QImage::Format_RGBA8888);
  RGBAImage picture{image.width(), image.height(), {}};
  picture.pixels.resize(std::size_t(picture.width * picture.height * 4));
  // Row y starts at y * width * 4: at a width of 100, row 2 starts at byte 800.
  for (int y = 0; y < image.height(); ++y)
    std::memcpy(picture.pixels.data() + std::size_t(y) * std::size_t(picture.width) * 4, image.constScanLine(y),
                std::size_t(picture.width) * 4);
  return Picture{std::move(picture), (format.isEmpty() ? QByteArray("picture") : format + " image").toStdString()};
}

}  // namespace quarnel
