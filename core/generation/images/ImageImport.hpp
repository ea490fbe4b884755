#pragma once
// Brings a picture into the project as an image ROM takes it: an sRGB PNG
// inside the project (not under build/, which isn't kept) is used where it
// is, one from elsewhere is copied into assets/images/, and every other
// picture is converted into a PNG there. Pictures other than PNG are
// decoded by a reader the caller supplies (the window's image reader);
// PNG files are written here, through libpng.

#include "generation/images/RGBAImage.hpp"
#include "support/Failure.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace quarnel {

struct ImageImport {
  struct Outcome {
    struct InPlace {
      std::string path;
      friend bool operator==(const InPlace&, const InPlace&) = default;
    };
    struct Copied {
      std::string path;
      friend bool operator==(const Copied&, const Copied&) = default;
    };
    struct Converted {
      std::string path;
      std::string from;  ///< what the picture was: "JPEG image", "PNG with a Display P3 colour profile"
      friend bool operator==(const Converted&, const Converted&) = default;
    };
    std::variant<InPlace, Copied, Converted> value;
    /// The picture's path relative to the project folder.
    const std::string& path() const;
    friend bool operator==(const Outcome&, const Outcome&) = default;
  };

  struct Failure {
    struct Unreadable {
      std::string fileName;
      std::string message() const { return fileName + " can't be read as a picture."; }
      friend bool operator==(const Unreadable&, const Unreadable&) = default;
    };
    /// Over the bound: refused by its header, before any pixel is decoded.
    struct TooLarge {
      std::string fileName;
      std::int64_t width = 0;
      std::int64_t height = 0;
      std::string message() const;
      friend bool operator==(const TooLarge&, const TooLarge&) = default;
    };
    struct Write {
      std::string text;
      std::string message() const { return "The picture couldn't be saved: " + text; }
      friend bool operator==(const Write&, const Write&) = default;
    };
    std::variant<Unreadable, TooLarge, Write> value;
    std::string message() const { return messageOf(value); }
    /// The case's name with its text: unreadable("logo.txt").
    std::string caseText() const;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  /// The largest picture read: as large on a side as the PNG decoder
  /// takes, and no more pixels than a 8192 × 8192 picture.
  static constexpr std::int64_t maximumSide = 16384;
  static constexpr std::int64_t maximumPixels = std::int64_t(8192) * 8192;
  /// Files larger than this aren't read at all.
  static constexpr std::int64_t maximumFileBytes = std::int64_t(256) << 20;

  /// Decodes pictures of every format the platform reads, converted to
  /// sRGB; the bounds are checked on the header before decoding.
  class PictureReader {
   public:
    struct Picture {
      RGBAImage image;
      std::string description;  ///< "JPEG image"
    };
    struct Refused {
      bool tooLarge = false;  ///< else: no picture
      std::int64_t width = 0;
      std::int64_t height = 0;
    };
    virtual ~PictureReader() = default;
    virtual std::expected<Picture, Refused> read(const std::string& bytes, std::int64_t maximumSide,
                                                 std::int64_t maximumPixels) const = 0;
  };

  /// Imports `file` into the project at `root`. Without a reader, only
  /// PNG files that need no conversion are taken.
  static std::expected<Outcome, Failure> importImage(const std::filesystem::path& file,
                                                     const std::filesystem::path& root, const PictureReader* reader);

  /// The file's picture decoded and in sRGB, without writing anything: a
  /// PNG that needs no conversion through libpng, anything else through
  /// the reader. `description` says what it was.
  static std::expected<PictureReader::Picture, Failure> readPicture(const std::filesystem::path& file,
                                                                    const PictureReader* reader);

  /// What a PNG says of its colours: the profile's name when an embedded
  /// ICC profile other than sRGB describes an RGB picture.
  static std::optional<std::string> foreignProfile(const std::string& bytes);
  static bool isPNG(const std::string& bytes);

  /// Writes the picture as a new PNG file at the first free name
  /// "assets/images/<base>.png", "<base>-2.png", … : each is created
  /// exclusively, so a file made in between is never overwritten.
  static std::expected<std::string, Failure> writeNewPNG(const RGBAImage& image, const std::string& base,
                                                         const std::filesystem::path& root);
  /// The PNG bytes of a picture (8-bit RGBA, sRGB).
  static std::expected<std::string, std::string> encodePNG(const RGBAImage& image);
};

}  // namespace quarnel
