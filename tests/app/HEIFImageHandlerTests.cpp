// HEIC pictures made here with libheif's own encoder reach every reader of
// the application: image imports, the image view's QImageReader and agent
// attachments.

#include "support/HEIFImageHandler.hpp"
#include "support/QtImageCodec.hpp"
#include "support/QtPictureReader.hpp"
#include "tools/Runner.hpp"

#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>

#include <link.h>

#include <string_view>

namespace quarnel {
namespace {

class HEIFPictures : public testing::Test {
 protected:
  void SetUp() override {
    QUARNEL_NEEDS_PROGRAMS("heif-enc");
    QImage picture(32, 16, QImage::Format_RGB32);
    picture.fill(QColor(220, 30, 30));
    for (int y = 0; y < 16; ++y)
      for (int x = 16; x < 32; ++x) picture.setPixelColor(x, y, QColor(30, 30, 220));
    const auto png = folder.path() / "half.png";
    ASSERT_TRUE(picture.save(QString::fromStdString(png.string())));
    heic = folder.path() / "half.heic";
    // Through the runner, which spawns: QProcess's fork of the threaded
    // test program starts a thread before its exec (ThreadSanitizer ends it).
    const auto encoded = Runner::run({*test::programPath("heif-enc"), {"-q", "95", "-o", heic.string(), png.string()}}, {});
    ASSERT_TRUE(encoded && encoded->succeeded());
  }

  static bool near(const std::uint8_t* rgba, int r, int g, int b) {
    return std::abs(rgba[0] - r) < 40 && std::abs(rgba[1] - g) < 40 && std::abs(rgba[2] - b) < 40;
  }

  test::TempFolder folder;
  std::filesystem::path heic;
};

TEST_F(HEIFPictures, ImportsReadThemWithTheirColoursAndBounds) {
  const auto bytes = folder.read("half.heic");
  const auto read = QtPictureReader().read(bytes, 4096, 1 << 24);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->description, "HEIC image");
  ASSERT_EQ(read->image.width, 32);
  ASSERT_EQ(read->image.height, 16);
  const auto pixel = [&](int x, int y) { return read->image.pixels.data() + (std::size_t(y) * 32 + x) * 4; };
  EXPECT_TRUE(near(pixel(4, 8), 220, 30, 30));
  EXPECT_TRUE(near(pixel(27, 8), 30, 30, 220));
  EXPECT_EQ(pixel(4, 8)[3], 255);

  // Bounded by the header before anything is decoded.
  const auto large = QtPictureReader().read(bytes, 16, 1 << 24);
  ASSERT_FALSE(large);
  EXPECT_TRUE(large.error().tooLarge);
  EXPECT_EQ(large.error().width, 32);

  // A file that starts like one and isn't is no picture, not a crash.
  const auto cut = QtPictureReader().read(bytes.substr(0, 40), 4096, 1 << 24);
  ASSERT_FALSE(cut);
  EXPECT_FALSE(cut.error().tooLarge);
}

TEST_F(HEIFPictures, TheImageViewAndAttachmentsReadThem) {
  QImageReader reader(QString::fromStdString(heic.string()));
  EXPECT_EQ(reader.size(), QSize(32, 16));
  EXPECT_EQ(reader.read().size(), QSize(32, 16));
  EXPECT_TRUE(QImageReader::supportedImageFormats().contains("heic"));
  const auto opened = QtImageCodec().open(heic, 8, 1 << 24);
  const auto* image = std::get_if<std::unique_ptr<AgentAttachmentLoader::ScaledImage>>(&opened);
  ASSERT_TRUE(image && *image);
}

// libheif and its codecs are about 2 MiB resident: the program starts
// without them and loads them for the first HEIF file.
TEST(HEIFLibrary, IsNoLibraryTheProgramStartsWith) {
  const char* strings = nullptr;
  for (const ElfW(Dyn)* entry = _DYNAMIC; entry->d_tag != DT_NULL; ++entry)
    if (entry->d_tag == DT_STRTAB) strings = reinterpret_cast<const char*>(entry->d_un.d_ptr);
  ASSERT_NE(strings, nullptr);
  int needed = 0;
  for (const ElfW(Dyn)* entry = _DYNAMIC; entry->d_tag != DT_NULL; ++entry) {
    if (entry->d_tag != DT_NEEDED) continue;
    ++needed;
    EXPECT_FALSE(std::string_view(strings + entry->d_un.d_val).starts_with("libheif")) << strings + entry->d_un.d_val;
  }
  EXPECT_GT(needed, 0);
}

}  // namespace
}  // namespace quarnel
