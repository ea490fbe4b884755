#pragma once
// Turns dropped files and pasted images into attachments: images are
// decoded, turned upright, scaled so that their longer side is at most
// 1568 pixels and sent as PNG, or as JPEG when the PNG is too large;
// other files travel by path. Decoding and encoding are a service the
// application gives (Qt's image reader there), so these rules hold alike
// for every decoder.

#include "agent/AgentAttachment.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quarnel {

struct AgentAttachmentLoader {
  static constexpr int maximumSide = 1568;
  static constexpr std::int64_t maximumBytes = 4500000;  ///< inclusive
  static constexpr double jpegQuality = 0.85;
  /// Larger images are refused before they are decoded.
  static constexpr std::int64_t maximumSourcePixels = 60'000'000;
  static constexpr std::string_view pastedImageName = "Pasted Image";

  struct Failure {
    struct UnreadableImage {
      std::string name;
      friend bool operator==(const UnreadableImage&, const UnreadableImage&) = default;
    };
    struct ImageTooLarge {
      std::string name;
      friend bool operator==(const ImageTooLarge&, const ImageTooLarge&) = default;
    };
    std::variant<UnreadableImage, ImageTooLarge> value;
    std::string message() const;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  /// What a decoder made of one source.
  class ScaledImage {
   public:
    virtual ~ScaledImage() = default;
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual std::optional<std::string> png() const = 0;
    virtual std::optional<std::string> jpeg(double quality) const = 0;
  };
  /// Image bytes (pasted) or an image file.
  using Source = std::variant<std::string, std::filesystem::path>;

  class ImageCodec {
   public:
    struct NotAnImageSource {};  ///< nothing opens on the data: attach a file as a file
    struct NoImage {};           ///< it opens, but no image decodes (or it is too large to decode)
    using Opened = std::variant<NotAnImageSource, NoImage, std::unique_ptr<ScaledImage>>;
    virtual ~ImageCodec() = default;
    /// The first image, orientation applied and scaled down to at most
    /// `maximumSide` on its longer side. Must read the dimensions first and
    /// give NoImage for more than `maximumPixels`, and bound its memory.
    virtual Opened open(const Source& source, int maximumSide, std::int64_t maximumPixels) const = 0;
  };

  struct Loaded {
    std::vector<AgentAttachment> attachments;
    std::vector<Failure> failures;
  };

  static std::expected<AgentAttachment::Image, Failure> prepareImage(const ScaledImage& image, const std::string& name);
  /// Files in the given order; run off the main executor.
  static Loaded load(const ImageCodec& codec, const std::vector<std::filesystem::path>& files);
  /// A pasted image from PNG data, else TIFF data; none when neither is an image.
  static std::optional<std::expected<AgentAttachment, Failure>> pastedImage(const ImageCodec& codec,
                                                                           const std::optional<std::string>& png,
                                                                           const std::optional<std::string>& tiff);
};

}  // namespace quarnel
