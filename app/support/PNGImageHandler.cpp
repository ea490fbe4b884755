#include "support/PNGImageHandler.hpp"

#include <QImage>
#include <QStringList>
#include <QVariant>

namespace quarnel {

namespace {

// Set while a reader of this handler picks its own handler: Qt then finds
// this plugin by its key again, and it declines, so Qt's built-in PNG
// reader is taken.
thread_local bool choosingInner = false;

}  // namespace

bool PNGImageHandler::canRead(QIODevice* device) {
  // A device open for writing alone is a writer's, asking whether this plugin writes.
  return device && device->isReadable() && device->peek(8) == QByteArray("\x89PNG\r\n\x1a\n", 8);
}

bool PNGImageHandler::canRead() const {
  if (read_ || !canRead(device())) return false;
  setFormat("png");
  return true;
}

QImageReader& PNGImageHandler::reader() const {
  if (!reader_) {
    reader_ = std::make_unique<QImageReader>(device(), QByteArray("png"));
    reader_->setAutoDetectImageFormat(false);
    choosingInner = true;
    reader_->canRead();  // chooses its handler now, while this plugin declines
    choosingInner = false;
  }
  return *reader_;
}

bool PNGImageHandler::read(QImage* image) {
  if (read_) return false;  // one picture a file
  read_ = true;
  return reader().read(image);
}

bool PNGImageHandler::supportsOption(ImageOption option) const {
  switch (option) {
    case Size:
    case ImageFormat:
    case ScaledSize:
    case Description:
      return true;
    default:
      return false;
  }
}

QVariant PNGImageHandler::option(ImageOption option) const {
  switch (option) {
    case Size:
      return reader().size();
    case ImageFormat:
      return int(reader().imageFormat());
    case ScaledSize:
      return reader().scaledSize();
    case Description: {
      QStringList pairs;
      for (const auto& key : reader().textKeys()) pairs << key + QStringLiteral(": ") + reader().text(key);
      return pairs.join(QStringLiteral("\n\n"));
    }
    default:
      return {};
  }
}

void PNGImageHandler::setOption(ImageOption option, const QVariant& value) {
  if (option == ScaledSize) reader().setScaledSize(value.toSize());
}

QImageIOPlugin::Capabilities PNGImagePlugin::capabilities(QIODevice* device, const QByteArray& format) const {
  if (choosingInner || (format != "png" && !format.isEmpty())) return {};
  // What doesn't start as a PNG file is left to the readers Qt would ask.
  if (!device) return format == "png" ? CanRead : Capabilities();
  return PNGImageHandler::canRead(device) ? CanRead : Capabilities();
}

QImageIOHandler* PNGImagePlugin::create(QIODevice* device, const QByteArray& format) const {
  auto* handler = new PNGImageHandler;
  handler->setDevice(device);
  handler->setFormat(format.isEmpty() ? QByteArray("png") : format);
  return handler;
}

}  // namespace quarnel
