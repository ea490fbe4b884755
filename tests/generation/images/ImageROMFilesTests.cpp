/*
 * Writes the files of small image ROMs into a project on disk, then checks which ones appear, stay
 * untouched or go. One test calls writeFiles repeatedly with a request that changes; the other
 * passes the project returned by one addToProject call into the next and then into remove. Both
 * put a PNG at assets/p.png first, because the requests name it as their source.
 */
#include "generation/images/ImageROMGenerator.hpp"

#include "generation/GeneratorTesting.hpp"
#include "generation/images/PNGTesting.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quarnel {
namespace {

using ::testing::HasSubstr;
using ImageROMGeneratorAddFailure = ImageROMGenerator::AddFailure;
using Format = ImageROMRequest::PixelFormat;

/// A 2 × 2 RGB picture with its four colours.
std::string picture(std::uint8_t first) {
  test::PNGBytes raw;
  for (int row = 0; row < 2; ++row) {
    // A PNG scanline opens with a filter type byte; 0 means the pixel bytes follow unfiltered.
    // With two RGB pixels a row is 1 + 2 * 3 = 7 bytes.
    raw.push_back(0);
    for (int column = 0; column < 2; ++column)
      raw.insert(raw.end(), {std::uint8_t(first + row * 2 + column), 0x40, 0x80});
  }
  // Bit depth 8 and colour type 2 mean RGB without alpha, which has to match the three bytes
  // pushed per pixel above.
  const auto bytes = test::pngFile({test::ihdr(2, 2, 8, 2), test::pngChunk("IDAT", test::zlibStream(raw))});
  return {bytes.begin(), bytes.end()};
}

ImageROMRequest rom(std::string name, Format format) {
  ImageROMRequest request;
  request.name = std::move(name);
  request.source = "assets/p.png";
  request.format = format;
  return request;
}

TEST(ImageROMFiles, RewritesOnlyWhatChangedAndKeepsFilesNoLongerNeeded) {
  test::ProjectOnDisk disk;
  disk.folder.write("assets/p.png", picture(0x10));
  std::vector<ImageROMRequest> images{rom("pic", Format::palette4)};
  // The result carries a failure, so false means the files were written.
  ASSERT_FALSE(ImageROMGenerator::writeFiles(images, disk.folder.path()));
  for (const auto* file : {"src/images/pic.v", "build/images/pic.hex", "build/images/pic_palette.hex"})
    EXPECT_TRUE(disk.exists(file)) << file;
  EXPECT_FALSE(disk.exists("build/images/pic_map.hex"));
  const auto words = disk.folder.path() / "build/images/pic.hex";
  const auto module = disk.folder.path() / "src/images/pic.v";
  // The times are taken before the second, unchanged run; equal times afterwards show that neither
  // file was written again.
  const auto wordsTime = std::filesystem::last_write_time(words);
  const auto moduleTime = std::filesystem::last_write_time(module);
  ASSERT_FALSE(ImageROMGenerator::writeFiles(images, disk.folder.path()));
  EXPECT_EQ(std::filesystem::last_write_time(words), wordsTime);
  EXPECT_EQ(std::filesystem::last_write_time(module), moduleTime);

  images[0].format = Format::rgb565;
  ASSERT_FALSE(ImageROMGenerator::writeFiles(images, disk.folder.path()));
  EXPECT_TRUE(disk.exists("build/images/pic_palette.hex"));  // stays until the ROM is removed
  // A word is four hex digits and a line break, so the 2 × 2 pixels give 4 * 5 = 20 characters.
  EXPECT_EQ(disk.folder.read("build/images/pic.hex").size(), 4u * 5);  // four 16-bit words
}

TEST(ImageROMFiles, AddsRefusesAndRemoves) {
  test::ProjectOnDisk disk;
  disk.folder.write("assets/p.png", picture(0x10));
  auto halfFrame = rom("f", Format::rgb565);
  // A frame width without a frame height is refused as an Issue.
  halfFrame.frameWidth = 1;
  auto missing = rom("m", Format::rgb565);
  missing.source = "assets/none.png";
  struct Case {
    ImageROMRequest request;
    std::function<bool(const ImageROMGeneratorAddFailure&)> expected;
  };
  // The name top is in the list passed to addToProject below, and 9pic starts with a digit. The
  // cases all start from the same disk.file, so none builds on another's result.
  for (const auto& [request, expected] : std::initializer_list<Case>{
           {rom("top", Format::rgb565), [](const ImageROMGeneratorAddFailure& f) { return std::holds_alternative<ImageROMGeneratorAddFailure::InvalidName>(f.value); }},
           {rom("9pic", Format::rgb565), [](const ImageROMGeneratorAddFailure& f) { return std::holds_alternative<ImageROMGeneratorAddFailure::InvalidName>(f.value); }},
           {halfFrame, [](const ImageROMGeneratorAddFailure& f) { return std::holds_alternative<ImageROMGeneratorAddFailure::Issue>(f.value); }},
           {missing, [](const ImageROMGeneratorAddFailure& f) { return std::holds_alternative<ImageROMGeneratorAddFailure::Contents>(f.value); }}}) {
    const auto added = ImageROMGenerator::addToProject(request, disk.file, {"top"});
    ASSERT_FALSE(added) << request.name;
    EXPECT_TRUE(expected(added.error())) << request.name << ": " << added.error().message();
  }
  EXPECT_FALSE(disk.exists("src/images/f.v"));

  auto added = ImageROMGenerator::addToProject(rom("pic", Format::palette4), disk.file, {"top"});
  ASSERT_TRUE(added) << added.error().message();
  // The name pic is in the list this time, yet the request is accepted because the ROM holding it
  // is the one being replaced. That is why one image remains, not two.
  added = ImageROMGenerator::addToProject(rom("pic", Format::rgb565), *added, {"top", "pic"});
  ASSERT_TRUE(added) << added.error().message();
  ASSERT_TRUE(added->project.images);
  EXPECT_EQ(added->project.images->size(), 1u);
  EXPECT_THAT(disk.projectText(), HasSubstr("\"images\""));

  // Removing a name the project doesn't hold succeeds and leaves the project equal.
  const auto same = ImageROMGenerator::remove("other", *added);
  ASSERT_TRUE(same);
  EXPECT_EQ(same->project, added->project);
  const auto removed = ImageROMGenerator::remove("pic", *added);
  ASSERT_TRUE(removed);
  // The palette file comes from the first, palette4 request; remove deletes it although the ROM is
  // rgb565 by now.
  for (const auto* file : {"src/images/pic.v", "build/images/pic.hex", "build/images/pic_palette.hex"})
    EXPECT_FALSE(disk.exists(file)) << file;
  // With its last image gone, the project text loses the key as well.
  EXPECT_THAT(disk.projectText(), ::testing::Not(HasSubstr("\"images\"")));
}

}  // namespace
}  // namespace quarnel
