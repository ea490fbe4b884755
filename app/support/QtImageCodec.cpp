/*
 * Decodes an attached image from a path or from bytes in memory, shrinks it to the side allowed,
 * and wraps the result so that it can be encoded again as PNG or JPEG. What can't be read as an
 * image and an image that is too large or fails to decode come back as different results.
 */
#include "support/QtImageCodec.hpp"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <memory>

namespace quarnel {

namespace {

class QtScaledImage final : public AgentAttachmentLoader::ScaledImage {
 public:
  explicit QtScaledImage(QImage image) : image_(std::move(image)) {}
  int width() const override { return image_.width(); }
  int height() const override { return image_.height(); }
  std::optional<std::string> png() const override { return encoded("png", -1); }
  std::optional<std::string> jpeg(double quality) const override {
    // Adding 0.5 before the cast rounds to the nearest whole: 0.856 becomes 86.1 and so 86.
    return encoded("jpeg", static_cast<int>(quality * 100 + 0.5));
  }

 private:
  std::optional<std::string> encoded(const char* format, int quality) const {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(image_)) return std::nullopt;
    return bytes.toStdString();
  }
  QImage image_;
};

}  // namespace

QtImageCodec::Opened QtImageCodec::open(const AgentAttachmentLoader::Source& source, int maximumSide,
                                        std::int64_t maximumPixels) const {
  // Declared before the reader, which reads through them by pointer, so that they are destroyed
  // after it.
  QByteArray data;
  QBuffer buffer(&data);
  std::unique_ptr<QImageReader> reader;
  if (const auto* path = std::get_if<std::filesystem::path>(&source)) {
    reader = std::make_unique<QImageReader>(QString::fromStdString(path->string()));
  } else {
    const auto& bytes = std::get<std::string>(source);
    data = QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
    buffer.open(QIODevice::ReadOnly);
    reader = std::make_unique<QImageReader>(&buffer);
  }
  if (!reader->canRead()) return NotAnImageSource{};
  // A huge image is refused by its header before any pixel is decoded, and
  // no decode may take more than the largest image allowed (4 bytes a pixel).
  QImageReader::setAllocationLimit(static_cast<int>(std::max<std::int64_t>(1, (maximumPixels * 4 >> 20) + 1)));
  reader->setAutoTransform(true);
  const QSize size = reader->size();
  // The size is the stored one, before orientation; a quarter turn swaps the sides but changes
  // neither the pixel count nor the longer side. Without a size from the header it is invalid, and
  // only the allocation limit bounds the decode.
  if (size.isValid() && std::int64_t(size.width()) * size.height() > maximumPixels) return NoImage{};
  // With a limit of 1000, 4000 by 3000 is read as 1000 by 750.
  if (size.isValid() && std::max(size.width(), size.height()) > maximumSide)
    reader->setScaledSize(size.scaled(maximumSide, maximumSide, Qt::KeepAspectRatio));
  QImage image = reader->read();
  if (image.isNull()) return NoImage{};
  // Catches an image whose size wasn't known before decoding.
  if (std::max(image.width(), image.height()) > maximumSide)
    image = image.scaled(maximumSide, maximumSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  return std::make_unique<QtScaledImage>(std::move(image));
}

}  // namespace quarnel
