/*
 * Decodes the primary picture of a HEIF file into a QImage, calling libheif through function
 * pointers looked up at run time. The plugin answers Qt's format queries and makes handlers; a
 * handler checks the first 12 bytes, then reads the whole device once into a buffer that the size
 * query and the decoding share. Both parse that buffer anew through `primary`, whose check of the
 * header comes before any use of `lib()`.
 */
#include "support/HEIFImageHandler.hpp"

#include "support/SystemLibrary.hpp"

#include <QColorSpace>
#include <QImage>
#include <QVariant>

#include <libheif/heif.h>

#include <cstring>
#include <memory>

namespace quarnel {

namespace {

// libheif and its codecs (x265, aom, dav1d, de265) cost the process about
// 2 MiB resident once loaded, and Qt asks every image plugin about every
// picture it reads, icons included: the library is loaded on the first
// file that starts like a HEIF one. None installed reads no HEIC.
struct LibHEIF {
// The one list of libheif functions used here: expanded once to declare a pointer for each and
// once to look each up by the same name, so a new call needs its function added only here.
#define QUARNEL_HEIF_FUNCTIONS(X)                                                                             \
  X(heif_check_filetype) X(heif_context_alloc) X(heif_context_free) X(heif_context_read_from_memory_without_copy) \
  X(heif_context_get_primary_image_handle) X(heif_image_handle_release) X(heif_image_release)                 \
  X(heif_image_handle_get_color_profile_type) X(heif_image_handle_get_raw_color_profile_size)                 \
  X(heif_image_handle_get_raw_color_profile) X(heif_image_handle_has_alpha_channel) X(heif_decode_image)      \
  X(heif_image_get_width) X(heif_image_get_height) X(heif_image_get_plane_readonly)                           \
  X(heif_image_handle_get_width) X(heif_image_handle_get_height)
// decltype takes the signature from libheif's header without evaluating the name, so the program
// needs no link to the library.
#define QUARNEL_HEIF_POINTER(name) decltype(&::name) name = nullptr;
  QUARNEL_HEIF_FUNCTIONS(QUARNEL_HEIF_POINTER)
#undef QUARNEL_HEIF_POINTER

  static const LibHEIF* loaded() {
    // Initialised on the first call and kept, failure included: a libheif installed while the
    // program runs is not noticed until it restarts.
    static const std::optional<LibHEIF> library = []() -> std::optional<LibHEIF> {
      auto opened = SystemLibrary::open("libheif.so.1");
      if (!opened) return std::nullopt;
      LibHEIF made;
#define QUARNEL_HEIF_RESOLVE(name) opened->find(made.name, #name);
      QUARNEL_HEIF_FUNCTIONS(QUARNEL_HEIF_RESOLVE)
#undef QUARNEL_HEIF_RESOLVE
      if (opened->missing()) return std::nullopt;
      return made;
    }();
    return library ? &*library : nullptr;
  }
#undef QUARNEL_HEIF_FUNCTIONS
};

// Every HEIF file opens with its "ftyp" box; only such a file loads libheif
// to tell whether it reads the brand.
bool isHEIF(const char* head, qsizetype size) {
  // The box's four size bytes come first, so "ftyp" stands at offset 4 and the brand at 8 to 11.
  // The length test must precede the comparison, and both precede `loaded()`.
  if (size < 12 || std::memcmp(head + 4, "ftyp", 4) != 0) return false;
  const auto* heif = LibHEIF::loaded();
  return heif && heif->heif_check_filetype(reinterpret_cast<const uint8_t*>(head), int(size)) == heif_filetype_yes_supported;
}

// Dereferences without a test: call it only after `isHEIF` has returned true, which implies that
// the library loaded.
const LibHEIF& lib() { return *LibHEIF::loaded(); }

struct ContextFree {
  void operator()(heif_context* c) const { lib().heif_context_free(c); }
};
struct HandleFree {
  void operator()(heif_image_handle* h) const { lib().heif_image_handle_release(h); }
};
struct ImageFree {
  void operator()(heif_image* i) const { lib().heif_image_release(i); }
};

// The file's primary picture, its context kept alive beside it.
struct Primary {
  // Declared before the handle so that it is destroyed after it: members go in reverse order.
  std::unique_ptr<heif_context, ContextFree> context;
  std::unique_ptr<heif_image_handle, HandleFree> handle;
};

// The context reads `bytes` in place, without a copy, so the array must outlive the returned value
// and stay unchanged meanwhile. Any failure gives nullopt, and what was allocated by then is
// freed.
std::optional<Primary> primary(const QByteArray& bytes) {
  if (!isHEIF(bytes.constData(), std::min<qsizetype>(bytes.size(), 12))) return std::nullopt;
  const auto& heif = lib();
  Primary found{std::unique_ptr<heif_context, ContextFree>(heif.heif_context_alloc()), nullptr};
  if (!found.context ||
      heif.heif_context_read_from_memory_without_copy(found.context.get(), bytes.constData(), size_t(bytes.size()), nullptr)
              .code != heif_error_Ok)
    return std::nullopt;
  heif_image_handle* handle = nullptr;
  if (heif.heif_context_get_primary_image_handle(found.context.get(), &handle).code != heif_error_Ok) return std::nullopt;
  found.handle.reset(handle);
  return found;
}

// Only the two ICC kinds of profile are turned into a colour space; any other kind, an empty
// profile or a failed read gives an invalid one, which `read` leaves unset.
QColorSpace colourSpace(const heif_image_handle* handle) {
  const auto& heif = lib();
  const auto profile = heif.heif_image_handle_get_color_profile_type(handle);
  if (profile != heif_color_profile_type_prof && profile != heif_color_profile_type_rICC) return {};
  QByteArray icc(qsizetype(heif.heif_image_handle_get_raw_color_profile_size(handle)), Qt::Uninitialized);
  if (icc.isEmpty() || heif.heif_image_handle_get_raw_color_profile(handle, icc.data()).code != heif_error_Ok) return {};
  return QColorSpace::fromIccProfile(icc);
}

}  // namespace

bool HEIFImageHandler::canRead(QIODevice* device) {
  if (!device) return false;
  const QByteArray head = device->peek(12);
  return isHEIF(head.constData(), head.size());
}

bool HEIFImageHandler::canRead() const {
  // Once `bytes()` has consumed the device there is nothing left to peek at, so the kept bytes
  // answer instead.
  const bool heif = bytes_ ? isHEIF(bytes_->constData(), std::min<qsizetype>(bytes_->size(), 12)) : canRead(device());
  if (!heif) return false;
  setFormat("heic");
  return true;
}

// Needs a device on the first call. Later calls return the same array, so asking for the size does
// not stop a later `read`.
const QByteArray& HEIFImageHandler::bytes() const {
  if (!bytes_) bytes_ = device()->readAll();
  return *bytes_;
}

bool HEIFImageHandler::read(QImage* image) {
  const auto found = primary(bytes());
  if (!found) return false;
  const auto& heif = lib();
  const bool alpha = heif.heif_image_handle_has_alpha_channel(found->handle.get()) != 0;
  heif_image* decoded = nullptr;
  // Interleaved output puts a pixel's channels side by side, as the QImage formats below expect:
  // four bytes with alpha, three without.
  if (heif.heif_decode_image(found->handle.get(), &decoded, heif_colorspace_RGB,
                        alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, nullptr)
          .code != heif_error_Ok)
    return false;
  // Takes ownership before the checks below, so that each early return releases the decoded
  // picture.
  const std::unique_ptr<heif_image, ImageFree> owned(decoded);
  const int width = heif.heif_image_get_width(decoded, heif_channel_interleaved);
  const int height = heif.heif_image_get_height(decoded, heif_channel_interleaved);
  int stride = 0;
  const uint8_t* pixels = heif.heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
  if (!pixels || width <= 0 || height <= 0) return false;
  // Qt's allocation limit bounds this picture as it bounds every other.
  QImage out;
  if (!QImageIOHandler::allocateImage(QSize(width, height), alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888,
                                      &out))
    return false;
  // Rows are copied one by one because the two strides may differ: a row 5 pixels wide without
  // alpha holds 15 bytes, while QImage pads its scan line to 16.
  const auto rowBytes = std::size_t(width) * (alpha ? 4 : 3);
  for (int y = 0; y < height; ++y)
    std::memcpy(out.scanLine(y), pixels + std::ptrdiff_t(y) * stride, rowBytes);
  if (const auto space = colourSpace(found->handle.get()); space.isValid()) out.setColorSpace(space);
  *image = std::move(out);
  return true;
}

bool HEIFImageHandler::supportsOption(ImageOption option) const { return option == Size; }

// Gives the size from the handle alone, without decoding pixels; an invalid QVariant means no
// device or an unreadable file.
QVariant HEIFImageHandler::option(ImageOption option) const {
  if (option != Size || !device()) return {};
  const auto found = primary(bytes());
  if (!found) return {};
  return QSize(lib().heif_image_handle_get_width(found->handle.get()),
               lib().heif_image_handle_get_height(found->handle.get()));
}

QImageIOPlugin::Capabilities HEIFImagePlugin::capabilities(QIODevice* device, const QByteArray& format) const {
  // A format given by name is answered without looking at the device, which may be null here; only
  // an empty format has the content probed.
  if (format == "heic" || format == "heif") return CanRead;
  if (!format.isEmpty()) return {};
  return HEIFImageHandler::canRead(device) ? CanRead : Capabilities{};
}

// The caller owns the handler. Without a format it is labelled "heic", as `canRead` labels it.
QImageIOHandler* HEIFImagePlugin::create(QIODevice* device, const QByteArray& format) const {
  auto* handler = new HEIFImageHandler;
  handler->setDevice(device);
  handler->setFormat(format.isEmpty() ? QByteArray("heic") : format);
  return handler;
}

}  // namespace quarnel
