#pragma once
// PNG files read by Qt's own PNG reader without every other reader loaded
// first. Given a file and no format, Qt's image reader asks each image
// format plugin whether it reads the file before it tries its own PNG
// reader, so the first icon a window took (the style's clear button and
// menu arrow, the navigator's folder symbol) loaded all ten plugins and
// their libraries (GIF, JPEG, TIFF, WebP, MNG, ...) into every window.
// Linked in as a static plugin for the "png" suffix, which Qt looks up by
// the plugins' keys alone before it loads any, this handler names the
// format to a reader of Qt's own and reads through it.

#include <QImageIOHandler>
#include <QImageIOPlugin>
#include <QImageReader>

#include <memory>

namespace quarnel {

class PNGImageHandler final : public QImageIOHandler {
 public:
  /// Whether the device can be read and starts with PNG's signature,
  /// without consuming it.
  static bool canRead(QIODevice* device);

  bool canRead() const override;
  bool read(QImage* image) override;
  bool supportsOption(ImageOption option) const override;
  QVariant option(ImageOption option) const override;
  void setOption(ImageOption option, const QVariant& value) override;

 private:
  /// Qt's PNG reader on this handler's device, made on first use.
  QImageReader& reader() const;

  mutable std::unique_ptr<QImageReader> reader_;
  bool read_ = false;
};

class PNGImagePlugin final : public QImageIOPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "PNGImagePlugin.json")
 public:
  Capabilities capabilities(QIODevice* device, const QByteArray& format) const override;
  QImageIOHandler* create(QIODevice* device, const QByteArray& format = QByteArray()) const override;
};

}  // namespace quarnel
