/*
 * Brings a picture file into a project as a PNG, or reads it into memory without storing it.
 * importImage leaves a suitable PNG where it is, copies it under a new name, or has the
 * PictureReader decode the file and writes the result as a new PNG. readPicture makes the same
 * choice between the PNG decoder and the reader. In both, the size in a PNG's header is checked
 * before any pixels are decoded, and foreignProfile decides whether a PNG has to go through the
 * reader.
 */
#include "generation/images/ImageImport.hpp"

#include "generation/images/PNGDecoder.hpp"

#include "support/RelativePath.hpp"
#include "support/Utf8.hpp"
#include "support/Files.hpp"
#include "support/FolderBoundary.hpp"

#include <fmt/format.h>
#include <png.h>

#include <cstring>

namespace quarnel {

namespace {

using ImportFailure = ImageImport::Failure;

// Needs four bytes from `at` on. The unsigned cast stops bytes from 0x80 up from being
// sign-extended into the higher bits.
std::uint32_t bigEndian(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

struct PNGHeader {
  std::int64_t width = 0;
  std::int64_t height = 0;
};

std::optional<PNGHeader> pngHeader(const std::string& bytes) {
  // 33 bytes are the signature (8) and a whole IHDR chunk: length, type, 13 data bytes and
  // checksum. Its type is at 12, width at 16 and height at 20. The signature itself is left to
  // isPNG.
  if (bytes.size() < 33 || bytes.compare(12, 4, "IHDR") != 0) return std::nullopt;
  return PNGHeader{bigEndian(bytes, 16), bigEndian(bytes, 20)};
}

bool overBound(std::int64_t width, std::int64_t height) {
  // The sides are tested first, so the product is formed only for sides within maximumSide.
  return width > ImageImport::maximumSide || height > ImageImport::maximumSide ||
         width * height > ImageImport::maximumPixels;
}

/// The first free "assets/images/<base>[-n].png", created with `bytes`.
std::expected<std::string, ImportFailure> createNew(const std::string& bytes, const std::string& base,
                                                    const std::filesystem::path& root) {
  const FolderBoundary boundary(root);
  if (auto made = boundary.createFolders("assets/images"); !made)
    return std::unexpected(ImportFailure{ImportFailure::Write{made.error().message()}});
  // Creating the file is itself the test for a free name: a name already taken leads to the next,
  // logo.png then logo-2.png, and any other error ends the search.
  for (int n = 1; n < 100000; ++n) {
    const std::string name = n == 1 ? base + ".png" : fmt::format("{}-{}.png", base, n);
    auto created = boundary.createFile("assets/images/" + name, bytes);
    if (created) return "assets/images/" + name;
    if (created.error().code != std::errc::file_exists)
      return std::unexpected(ImportFailure{ImportFailure::Write{created.error().message()}});
  }
  return std::unexpected(ImportFailure{ImportFailure::Write{"no free name in assets/images"}});
}

/// A base name that names one file in assets/images.
std::string baseName(const std::filesystem::path& file) {
  // Control characters and slashes become underscores and leading dots are dropped, so "..a.png"
  // gives "a"; if nothing is left the name is "image". Bytes from 0x80 up, as in UTF-8 names, are
  // kept.
  std::string base = file.stem().string();
  for (char& c : base)
    if (c == '/' || static_cast<unsigned char>(c) < 0x20) c = '_';
  while (!base.empty() && base.front() == '.') base.erase(0, 1);
  return base.empty() ? "image" : base;
}

/// A profile's name as Latin-1 (the PNG keyword's encoding) in UTF-8.
std::string latin1Text(std::string_view bytes) {
  std::string text;
  for (const char c : bytes) Utf8::append(text, char32_t(static_cast<unsigned char>(c)));
  return text;
}

std::expected<ImageImport::PictureReader::Picture, ImportFailure> decodedByReader(
    const std::string& bytes, const std::string& fileName, const ImageImport::PictureReader* reader) {
  // Without a reader, whatever needs one is reported as unreadable.
  if (!reader) return std::unexpected(ImportFailure{ImportFailure::Unreadable{fileName}});
  auto picture = reader->read(bytes, ImageImport::maximumSide, ImageImport::maximumPixels);
  if (picture) return std::move(*picture);
  if (picture.error().tooLarge)
    return std::unexpected(ImportFailure{ImportFailure::TooLarge{fileName, picture.error().width, picture.error().height}});
  return std::unexpected(ImportFailure{ImportFailure::Unreadable{fileName}});
}

// The slash keeps a sibling such as "builder/a.png" from matching.
bool underBuild(const std::string& relative) { return relative == "build" || relative.starts_with("build/"); }

}  // namespace

// Compiles only while every alternative has a path member. The reference points into this outcome
// and lives no longer than it.
const std::string& ImageImport::Outcome::path() const {
  return std::visit([](const auto& outcome) -> const std::string& { return outcome.path; }, value);
}

std::string ImageImport::Failure::TooLarge::message() const {
  return fmt::format("{} is {} × {} pixels, more than Quarnel reads ({} on a side, {} pixels).", fileName, width,
                     height, maximumSide, maximumPixels);
}

std::string ImageImport::Failure::caseText() const {
  return std::visit(
      [](const auto& failure) -> std::string {
        using T = std::decay_t<decltype(failure)>;
        if constexpr (std::is_same_v<T, Unreadable>) return "unreadable(\"" + failure.fileName + "\")";
        else if constexpr (std::is_same_v<T, TooLarge>)
          return fmt::format("tooLarge(\"{}\", width: {}, height: {})", failure.fileName, failure.width, failure.height);
        else return "write(\"" + failure.text + "\")";
      },
      value);
}

bool ImageImport::isPNG(const std::string& bytes) {
  static constexpr char signature[] = "\x89PNG\r\n\x1a\n";
  return bytes.size() >= 8 && std::memcmp(bytes.data(), signature, 8) == 0;
}

// Names the embedded colour profile that sends a PNG to the reader, or gives none if the PNG can
// be used as it is.
std::optional<std::string> ImageImport::foreignProfile(const std::string& bytes) {
  const auto header = pngHeader(bytes);
  if (!header) return std::nullopt;
  const int colourType = static_cast<unsigned char>(bytes[25]);
  std::optional<std::string> profile;
  for (std::size_t at = 8; at + 8 <= bytes.size();) {
    const std::size_t length = bigEndian(bytes, at);
    const std::string type = bytes.substr(at + 4, 4);
    // The colour chunks stand before IDAT, so the walk can end there. It also ends at a length
    // that runs past the data; the loop condition keeps that subtraction from wrapping below zero.
    if (type == "IDAT" || type == "IEND" || length > bytes.size() - at - 8) break;
    // An sRGB chunk settles the matter, even after a profile has been found.
    if (type == "sRGB") return std::nullopt;
    if (type == "iCCP") {
      // A profile name has at most 79 bytes and a terminating zero, so 80 bytes hold it whole.
      const auto data = bytes.substr(at + 8, std::min<std::size_t>(length, 80));
      profile = latin1Text(data.substr(0, data.find('\0')));
    }
    // Length, type and checksum add 12 bytes to the data: from the IHDR at 8 with 13 data bytes,
    // the next chunk is at 33.
    at += 12 + length;
  }
  // Grey and palette pictures are taken as they are.
  if (!profile || (colourType != 2 && colourType != 6)) return std::nullopt;
  if (profile->find("sRGB") != std::string::npos) return std::nullopt;
  return profile;
}

std::expected<std::string, std::string> ImageImport::encodePNG(const RGBAImage& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = png_uint_32(image.width);
  png.height = png_uint_32(image.height);
  png.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // The first call, without a buffer, only finds the size needed. The second takes `size` as the
  // room available and sets it to the bytes written, hence the resize. A row stride of 0 means
  // rows packed without gaps, as RGBAImage holds them.
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.pixels.data(), 0, nullptr))
    return std::unexpected(std::string(png.message));
  std::string bytes(size, '\0');
  if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, image.pixels.data(), 0, nullptr))
    return std::unexpected(std::string(png.message));
  bytes.resize(size);
  return bytes;
}

std::expected<std::string, ImportFailure> ImageImport::writeNewPNG(const RGBAImage& image, const std::string& base,
                                                                   const std::filesystem::path& root) {
  // Encoding comes first, so a failure here leaves no folder or file behind.
  auto bytes = encodePNG(image);
  if (!bytes) return std::unexpected(Failure{Failure::Write{bytes.error()}});
  return createNew(*bytes, base, root);
}

std::expected<ImageImport::PictureReader::Picture, ImportFailure> ImageImport::readPicture(
    const std::filesystem::path& file, const PictureReader* reader) {
  const std::string fileName = file.filename().string();
  const auto unreadable = std::unexpected(Failure{Failure::Unreadable{fileName}});
  auto read = readFileLimited(file, maximumFileBytes);
  if (!read) return unreadable;
  const std::string& bytes = *read;
  if (isPNG(bytes)) {
    const auto header = pngHeader(bytes);
    if (!header) return unreadable;
    if (overBound(header->width, header->height))
      return std::unexpected(Failure{Failure::TooLarge{fileName, header->width, header->height}});
    // A PNG with a foreign profile falls through to the reader. One without is decoded here, and a
    // failure is final: the reader is not tried.
    if (const auto profile = foreignProfile(bytes); !profile) {
      auto image = PNGDecoder::decode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
      if (!image) return unreadable;
      return PictureReader::Picture{std::move(*image), "PNG image"};
    }
  }
  return decodedByReader(bytes, fileName, reader);
}

std::expected<ImageImport::Outcome, ImportFailure> ImageImport::importImage(const std::filesystem::path& file,
                                                                            const std::filesystem::path& root,
                                                                            const PictureReader* reader) {
  const std::string fileName = file.filename().string();
  const auto unreadable = std::unexpected(Failure{Failure::Unreadable{fileName}});
  auto read = readFileLimited(file, maximumFileBytes);
  if (!read) return unreadable;
  const std::string& bytes = *read;
  const auto base = baseName(file);
  const bool png = isPNG(bytes);
  const auto profile = png ? foreignProfile(bytes) : std::nullopt;
  if (png) {
    const auto header = pngHeader(bytes);
    if (!header) return unreadable;
    if (overBound(header->width, header->height))
      return std::unexpected(Failure{Failure::TooLarge{fileName, header->width, header->height}});
    if (!profile) {
      const auto relative = relativePathUnderRoot(file, root);
      // A path still starting with a slash lies outside the root. Such a picture, or one under
      // build, is copied byte for byte into assets/images; any other stays in place and nothing is
      // written.
      if (!relative.starts_with('/') && !underBuild(relative)) return Outcome{Outcome::InPlace{relative}};
      auto copied = createNew(bytes, base, root);
      if (!copied) return std::unexpected(copied.error());
      return Outcome{Outcome::Copied{std::move(*copied)}};
    }
  }
  auto picture = decodedByReader(bytes, fileName, reader);
  if (!picture) return std::unexpected(picture.error());
  auto written = writeNewPNG(picture->image, base, root);
  if (!written) return std::unexpected(written.error());
  // A PNG gets this far only with a foreign profile, so the profile is set whenever `png` is true.
  const std::string from = png ? "PNG with a " + *profile + " colour profile" : picture->description;
  return Outcome{Outcome::Converted{std::move(*written), from}};
}

}  // namespace quarnel
