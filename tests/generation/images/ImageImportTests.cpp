// Pictures brought into the project for image ROMs: a PNG used in place,
// copied out of build/ or from elsewhere, anything else converted through
// the reader; the destination never replaces a file, and a picture over
// the bound is refused before it is decoded.
#include "generation/images/ImageImport.hpp"

#include "common/TestSupport.hpp"
#include "generation/images/PNGDecoder.hpp"
#include "generation/images/PNGTesting.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using Outcome = ImageImport::Outcome;
using Failure = ImageImport::Failure;

std::string rgbaPNG(std::uint32_t width, std::uint32_t height, const test::PNGBytes& extra = {}) {
  test::PNGBytes raw;
  for (std::uint32_t y = 0; y < height; ++y) {
    raw.push_back(0);
    for (std::uint32_t x = 0; x < width; ++x) raw.insert(raw.end(), {std::uint8_t(x * 40), std::uint8_t(y * 40), 7, 255});
  }
  auto bytes = test::pngFile({test::ihdr(width, height, 8, 6), extra, test::pngChunk("IDAT", test::zlibStream(raw))});
  return {bytes.begin(), bytes.end()};
}

/// A PNG tagged with an embedded profile other than sRGB.
std::string profiledPNG() {
  test::PNGBytes iccp{'D', 'i', 's', 'p', 'l', 'a', 'y', ' ', 'P', '3', 0, 0, 'x'};
  return rgbaPNG(2, 2, test::pngChunk("iCCP", iccp));
}

/// Reads "pictures" whose bytes begin with "PIC": a 3 × 1 red strip.
struct FakeReader final : ImageImport::PictureReader {
  mutable int reads = 0;
  std::expected<Picture, Refused> read(const std::string& bytes, std::int64_t, std::int64_t) const override {
    ++reads;
    if (bytes.starts_with("HUGE")) return std::unexpected(Refused{true, 20000, 20000});
    if (!bytes.starts_with("PIC") && !bytes.starts_with("\x89PNG")) return std::unexpected(Refused{});
    return Picture{RGBAImage{3, 1, {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255}}, "JPEG image"};
  }
};

TEST(ImageImport, APNGIsUsedInPlaceOrCopiedOutOfBuildAndFromElsewhere) {
  test::TempFolder project, outside;
  const FakeReader reader;
  const auto logo = project.write("assets/images/logo.png", rgbaPNG(2, 2));
  EXPECT_EQ(ImageImport::importImage(logo, project.path(), &reader), Outcome{Outcome::InPlace{"assets/images/logo.png"}});

  const auto frame = project.write("build/hdmi/frame.png", rgbaPNG(2, 2));
  EXPECT_EQ(ImageImport::importImage(frame, project.path(), &reader), Outcome{Outcome::Copied{"assets/images/frame.png"}});
  EXPECT_EQ(ImageImport::importImage(frame, project.path(), &reader),
            Outcome{Outcome::Copied{"assets/images/frame-2.png"}});
  EXPECT_EQ(project.read("assets/images/frame-2.png"), rgbaPNG(2, 2));

  const auto far = outside.write("far.png", rgbaPNG(2, 2));
  EXPECT_EQ(ImageImport::importImage(far, project.path(), &reader), Outcome{Outcome::Copied{"assets/images/far.png"}});
  EXPECT_EQ(reader.reads, 0);
}

TEST(ImageImport, OtherPicturesAreConvertedIntoANewPNG) {
  test::TempFolder project;
  const FakeReader reader;
  // A file made in between (here: before) is never overwritten.
  project.write("assets/images/photo.png", "mine");
  const auto photo = project.write("photo.jpg", "PIC...");
  const auto converted = ImageImport::importImage(photo, project.path(), &reader);
  ASSERT_TRUE(converted) << converted.error().message();
  EXPECT_EQ(*converted, (Outcome{Outcome::Converted{"assets/images/photo-2.png", "JPEG image"}}));
  EXPECT_EQ(project.read("assets/images/photo.png"), "mine");
  const auto written = project.read("assets/images/photo-2.png");
  const auto decoded = PNGDecoder::decode(std::span(reinterpret_cast<const std::uint8_t*>(written.data()), written.size()));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width, 3);
  EXPECT_EQ(decoded->pixels[0], 255);

  // A PNG with another colour profile goes through the reader into sRGB.
  const auto profiled = project.write("assets/images/wide.png", profiledPNG());
  EXPECT_EQ(ImageImport::foreignProfile(profiledPNG()), "Display P3");
  EXPECT_EQ(ImageImport::foreignProfile(rgbaPNG(2, 2)), std::nullopt);
  EXPECT_EQ(ImageImport::importImage(profiled, project.path(), &reader),
            (Outcome{Outcome::Converted{"assets/images/wide-2.png", "PNG with a Display P3 colour profile"}}));
}

TEST(ImageImport, RefusesWhatIsNoPictureOrTooLargeWithoutDecoding) {
  test::TempFolder project;
  const FakeReader reader;
  const auto text = project.write("notes.txt", "just words");
  EXPECT_EQ(ImageImport::importImage(text, project.path(), &reader), std::unexpected(Failure{Failure::Unreadable{"notes.txt"}}));
  EXPECT_EQ(ImageImport::importImage(text, project.path(), &reader).error().caseText(), "unreadable(\"notes.txt\")");
  // No reader: only a PNG needing nothing is taken.
  EXPECT_FALSE(ImageImport::importImage(project.write("a.jpg", "PIC"), project.path(), nullptr));

  const auto huge = project.write("huge.tif", "HUGE");
  EXPECT_EQ(ImageImport::importImage(huge, project.path(), &reader),
            std::unexpected(Failure{Failure::TooLarge{"huge.tif", 20000, 20000}}));
  // A PNG's header alone says it is too large: no pixel is decoded.
  auto header = test::pngFile({test::ihdr(20000, 10, 8, 6)});
  const auto wide = project.write("build/wide.png", std::string(header.begin(), header.end()));
  EXPECT_EQ(ImageImport::importImage(wide, project.path(), &reader),
            std::unexpected(Failure{Failure::TooLarge{"wide.png", 20000, 10}}));
  EXPECT_FALSE(fs::exists(project.path() / "assets/images/wide.png"));
  EXPECT_EQ(ImageImport::importImage(project.path() / "missing.png", project.path(), &reader),
            std::unexpected(Failure{Failure::Unreadable{"missing.png"}}));
}

}  // namespace
}  // namespace quarnel
