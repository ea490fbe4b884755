/*
 * Turns captured frames into PNG bytes in memory and back, and stores them beneath a project
 * folder. Encoding hands libpng one row at a time and collects its output in a string; decoding
 * goes through libpng's simplified image interface, where the header is read and bounded before
 * memory is taken for the pixels. Saving encodes first, so a frame that can't be encoded writes
 * nothing.
 */
#include "avcapture/FramePNG.hpp"

#include "support/Files.hpp"
#include "support/FolderBoundary.hpp"

#include <csetjmp>

#include <png.h>

namespace quarnel {

namespace {

void appendToString(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), length);
}

// Passed explicitly because libpng's default flush, used when none is given, would treat the
// string pointer as a FILE.
void flushNothing(png_structp) {}

}  // namespace

std::optional<std::string> FramePNG::encode(const CapturedFrame& frame) {
  // The row loop relies on these sizes: 640 × 480 needs exactly 921,600 bytes, and a shorter
  // buffer would be read past its end.
  if (frame.width < 1 || frame.height < 1 || frame.width > PNG_UINT_31_MAX || frame.height > PNG_UINT_31_MAX ||
      frame.rgb.size() != std::size_t(frame.width) * std::size_t(frame.height) * 3)
    return std::nullopt;
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return std::nullopt;
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back to this setjmp, which then returns non-zero, so a
  // failure in a later call also lands here.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return std::nullopt;
  }
  png_set_write_fn(png, &out, appendToString, flushNothing);
  png_set_IHDR(png, info, png_uint_32(frame.width), png_uint_32(frame.height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  // Captured frames compress well with little effort; the best level
  // costs seconds on a full-HD frame for a few per cent.
  png_set_compression_level(png, 3);
  png_write_info(png, info);
  const std::size_t stride = std::size_t(frame.width) * 3;
  for (std::int64_t y = 0; y < frame.height; ++y)
    png_write_row(png, const_cast<png_bytep>(frame.rgb.data() + std::size_t(y) * stride));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::optional<CapturedFrame> FramePNG::decode(std::string_view bytes, std::int64_t maximumPixels) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
  // Both sides are widened before the multiplication, so the product can't wrap. With a limit of
  // 2,000,000, a 1920 × 1080 picture (2,073,600 pixels) is refused here.
  if (image.width < 1 || image.height < 1 || std::int64_t(image.width) * std::int64_t(image.height) > maximumPixels) {
    png_image_free(&image);
    return std::nullopt;
  }
  // Must be set before PNG_IMAGE_SIZE, which derives three bytes per pixel from it.
  image.format = PNG_FORMAT_RGB;
  CapturedFrame frame;
  frame.width = image.width;
  frame.height = image.height;
  frame.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, frame.rgb.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  return frame;
}

std::expected<void, FileError> FramePNG::write(const CapturedFrame& frame, const std::filesystem::path& projectFolder,
                                               const std::filesystem::path& url) {
  const auto bytes = encode(frame);
  if (!bytes) return std::unexpected(FileError{url.string(), std::make_error_code(std::errc::invalid_argument)});
  return FolderBoundary(projectFolder).writeFile(url, *bytes);
}

}  // namespace quarnel
