#include "support/HEIFImageHandler.hpp"

#include <QColorSpace>
#include <QImage>
#include <QVariant>

#include <libheif/heif.h>

#include <cstring>
#include <memory>

namespace quarnel {

namespace {

struct ContextFree {
  void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleFree {
  void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageFree {
  void operator()(heif_image* i) const { heif_image_release(i); }
};

// The file's primary picture, its context kept alive beside it.
struct Primary {
  std::unique_ptr<heif_context, ContextFree> context;
  std::unique_ptr<heif_image_handle, HandleFree> handle;
};

std::optional<Primary> primary(const QByteArray& bytes) {
  Primary found{std::unique_ptr<heif_context, ContextFree>(heif_context_alloc()), nullptr};
  if (!found.context ||
      heif_context_read_from_memory_without_copy(found.context.get(), bytes.constData(), size_t(bytes.size()), nullptr)
              .code != heif_error_Ok)
    return std::nullopt;
  heif_image_handle* handle = nullptr;
  if (heif_context_get_primary_image_handle(found.context.get(), &handle).code != heif_error_Ok) return std::nullopt;
  found.handle.reset(handle);
  return found;
}

QColorSpace colourSpace(const heif_image_handle* handle) {
  if (heif_image_handle_get_color_profile_type(handle) != heif_color_profile_type_prof &&
      heif_image_handle_get_color_profile_type(handle) != heif_color_profile_type_rICC)
    return {};
  QByteArray icc(qsizetype(heif_image_handle_get_raw_color_profile_size(handle)), Qt::Uninitialized);
  if (icc.isEmpty() || heif_image_handle_get_raw_color_profile(handle, icc.data()).code != heif_error_Ok) return {};
  return QColorSpace::fromIccProfile(icc);
}

}  // namespace

bool HEIFImageHandler::canRead(QIODevice* device) {
  if (!device) return false;
  const QByteArray head = device->peek(12);
  return head.size() >= 12 &&
         heif_check_filetype(reinterpret_cast<const uint8_t*>(head.constData()), int(head.size())) ==
             heif_filetype_yes_supported;
}

bool HEIFImageHandler::canRead() const {
  const bool heif = bytes_ ? heif_check_filetype(reinterpret_cast<const uint8_t*>(bytes_->constData()),
                                                 int(std::min<qsizetype>(bytes_->size(), 12))) ==
                                 heif_filetype_yes_supported
                           : canRead(device());
  if (!heif) return false;
  setFormat("heic");
  return true;
}

const QByteArray& HEIFImageHandler::bytes() const {
  if (!bytes_) bytes_ = device()->readAll();
  return *bytes_;
}

bool HEIFImageHandler::read(QImage* image) {
  const auto found = primary(bytes());
  if (!found) return false;
  const bool alpha = heif_image_handle_has_alpha_channel(found->handle.get()) != 0;
  heif_image* decoded = nullptr;
  if (heif_decode_image(found->handle.get(), &decoded, heif_colorspace_RGB,
                        alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, nullptr)
          .code != heif_error_Ok)
    return false;
  const std::unique_ptr<heif_image, ImageFree> owned(decoded);
  const int width = heif_image_get_width(decoded, heif_channel_interleaved);
  const int height = heif_image_get_height(decoded, heif_channel_interleaved);
  int stride = 0;
  const uint8_t* pixels = heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
  if (!pixels || width <= 0 || height <= 0) return false;
  // Qt's allocation limit bounds this picture as it bounds every other.
  QImage out;
  if (!QImageIOHandler::allocateImage(QSize(width, height), alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888,
                                      &out))
    return false;
  const auto rowBytes = std::size_t(width) * (alpha ? 4 : 3);
  for (int y = 0; y < height; ++y)
    std::memcpy(out.scanLine(y), pixels + std::ptrdiff_t(y) * stride, rowBytes);
  if (const auto space = colourSpace(found->handle.get()); space.isValid()) out.setColorSpace(space);
  *image = std::move(out);
  return true;
}

bool HEIFImageHandler::supportsOption(ImageOption option) const { return option == Size; }

QVariant HEIFImageHandler::option(ImageOption option) const {
  if (option != Size || !device()) return {};
  const auto found = primary(bytes());
  if (!found) return {};
  return QSize(heif_image_handle_get_width(found->handle.get()), heif_image_handle_get_height(found->handle.get()));
}

QImageIOPlugin::Capabilities HEIFImagePlugin::capabilities(QIODevice* device, const QByteArray& format) const {
  if (format == "heic" || format == "heif") return CanRead;
  if (!format.isEmpty()) return {};
  return HEIFImageHandler::canRead(device) ? CanRead : Capabilities{};
}

QImageIOHandler* HEIFImagePlugin::create(QIODevice* device, const QByteArray& format) const {
  auto* handler = new HEIFImageHandler;
  handler->setDevice(device);
  handler->setFormat(format.isEmpty() ? QByteArray("heic") : format);
  return handler;
}

}  // namespace quarnel
