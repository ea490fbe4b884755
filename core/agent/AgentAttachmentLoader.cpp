/*
 * Runs dropped files and pasted data through the same steps: the codec opens and scales the
 * source, then the image is encoded within the size limit. The result is one of three: not an
 * image source, a failure, or an image ready to send. Each caller decides what the first means,
 * since a file can still travel by its path and pasted data can't.
 */
#include "agent/AgentAttachmentLoader.hpp"

#include "support/Failure.hpp"
#include "support/QuotedName.hpp"

#include <fmt/format.h>

namespace quarnel {

namespace {

using Loader = AgentAttachmentLoader;
using Codec = Loader::ImageCodec;

// The outer optional is empty when the codec sees no image source at all; the inner value then
// tells a usable image from one that opened but failed.
std::optional<std::expected<AgentAttachment::Image, Loader::Failure>> prepared(const Codec& codec,
                                                                              const Loader::Source& source,
                                                                              const std::string& name) {
  auto opened = codec.open(source, Loader::maximumSide, Loader::maximumSourcePixels);
  if (std::holds_alternative<Codec::NotAnImageSource>(opened)) return std::nullopt;
  // A null test on the variant catches NoImage, and a second one catches a codec that returned an
  // empty pointer; both count as unreadable.
  const auto* image = std::get_if<std::unique_ptr<Loader::ScaledImage>>(&opened);
  if (!image || !*image) return std::unexpected(Loader::Failure{Loader::Failure::UnreadableImage{name}});
  return Loader::prepareImage(**image, name);
}

}  // namespace

std::string AgentAttachmentLoader::Failure::message() const {
  return std::visit(Overloaded{[](const UnreadableImage& c) {
                                 return fmt::format("{} isn\u2019t an image Quarnel can read.", quotedName(c.name));
                               },
                               [](const ImageTooLarge& c) {
                                 return fmt::format("{} is too large to send, even scaled down.", quotedName(c.name));
                               }},
                    value);
}

std::expected<AgentAttachment::Image, AgentAttachmentLoader::Failure> AgentAttachmentLoader::prepareImage(
    const ScaledImage& image, const std::string& name) {
  // PNG is lossless and goes first; JPEG is encoded only when the PNG is missing or too large. A
  // PNG of 5,000,000 bytes with a JPEG of 4,500,000 gives the JPEG, which is exactly at the limit
  // and still fits.
  if (auto png = image.png(); png && std::ssize(*png) <= maximumBytes) return AgentAttachment::Image{"image/png", *png};
  if (auto jpeg = image.jpeg(jpegQuality); jpeg && std::ssize(*jpeg) <= maximumBytes)
    return AgentAttachment::Image{"image/jpeg", *jpeg};
  return std::unexpected(Failure{Failure::ImageTooLarge{name}});
}

AgentAttachmentLoader::Loaded AgentAttachmentLoader::load(const ImageCodec& codec,
                                                          const std::vector<std::filesystem::path>& files) {
  Loaded loaded;
  // A failed image doesn't stop the loop, so one call can fill both lists.
  for (const auto& file : files) {
    const auto name = file.filename().string();
    // The extension only decides whether the codec is asked: a .png file that opens as no image
    // source is still attached as a plain file.
    auto image = AgentAttachment::hasImageExtension(file) ? prepared(codec, file, name) : std::nullopt;
    if (image && !*image) loaded.failures.push_back(image->error());
    else if (image)
      loaded.attachments.push_back({.url = file, .name = name, .kind = std::move(**image)});
    else
      loaded.attachments.push_back({.url = file, .name = name, .kind = AgentAttachment::File{}});
  }
  return loaded;
}

std::optional<std::expected<AgentAttachment, AgentAttachmentLoader::Failure>> AgentAttachmentLoader::pastedImage(
    const ImageCodec& codec, const std::optional<std::string>& png, const std::optional<std::string>& tiff) {
  const auto& data = png ? png : tiff;
  if (!data) return std::nullopt;
  const std::string name(pastedImageName);
  auto image = prepared(codec, *data, name);
  // There is no path to fall back on here, so data that is no image source gives nothing to attach
  // and no failure to show.
  if (!image) return std::nullopt;
  if (!*image) return std::unexpected(image->error());
  return AgentAttachment{.url = std::nullopt, .name = name, .kind = std::move(**image)};
}

}  // namespace quarnel
