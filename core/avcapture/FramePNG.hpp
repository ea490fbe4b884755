#pragma once
// Frames saved as PNG pictures (8-bit RGB, sRGB) through libpng.

#include "avcapture/CapturedFrame.hpp"
#include "support/Failure.hpp"

#include <expected>
#include <filesystem>
#include <string>

namespace quarnel {

struct FramePNG {
  /// The PNG file's bytes; none when the frame has no pixels or its bytes
  /// don't match its size.
  static std::optional<std::string> encode(const CapturedFrame& frame);
  /// A PNG's pixels as 8-bit RGB (alpha dropped); none for anything else or
  /// for more than `maximumPixels`, which is checked before decoding.
  static std::optional<CapturedFrame> decode(std::string_view bytes, std::int64_t maximumPixels);
  /// Writes the file atomically beneath the project folder, making its
  /// folder (FolderBoundary).
  static std::expected<void, FileError> write(const CapturedFrame& frame, const std::filesystem::path& projectFolder,
                                              const std::filesystem::path& url);
};

}  // namespace quarnel
