#pragma once
// HEIC and HEIF pictures through libheif, as a Qt image handler: Qt 6 on
// Debian reads none, and every QImageReader of the application (image
// ROMs, the image view, agent attachments) reads them through this one.
// libheif applies the file's rotation and mirroring itself.

#include <QImageIOHandler>
#include <QImageIOPlugin>

#include <optional>

namespace quarnel {

class HEIFImageHandler final : public QImageIOHandler {
 public:
  /// Whether the device starts like a HEIF file (its "ftyp" box), without
  /// consuming it.
  static bool canRead(QIODevice* device);

  bool canRead() const override;
  bool read(QImage* image) override;
  bool supportsOption(ImageOption option) const override;
  QVariant option(ImageOption option) const override;

 private:
  /// The whole file, read once.
  const QByteArray& bytes() const;

  mutable std::optional<QByteArray> bytes_;
};

class HEIFImagePlugin final : public QImageIOPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "HEIFImagePlugin.json")
 public:
  Capabilities capabilities(QIODevice* device, const QByteArray& format) const override;
  QImageIOHandler* create(QIODevice* device, const QByteArray& format = QByteArray()) const override;
};

}  // namespace quarnel
