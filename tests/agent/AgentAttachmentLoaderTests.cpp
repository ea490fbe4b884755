/*
 * Exercises the loading of attachments, pasted or from files, without decoding a real image. The
 * fake codec reads a short text as the description of an image, so a test picks the exact size of
 * each encoding and which encoder fails. From this the loader has to choose PNG, JPEG, a plain
 * file or a failure. The fake also checks the side limit and the JPEG quality it is handed, so
 * each test that reaches it verifies those too.
 */
#include "agent/AgentAttachmentLoader.hpp"

#include <gtest/gtest.h>

#include <map>

namespace quarnel {
namespace {

using Loader = AgentAttachmentLoader;
using LoaderFailure = Loader::Failure;

// A decoder whose sources are named by their text: "<png bytes>,<jpeg bytes>"
// makes an image with encodings of those sizes ("-" for a failing encoder),
// "none" decodes nothing and anything else is no image at all.
class FakeCodec : public Loader::ImageCodec {
 public:
  class Image : public Loader::ScaledImage {
   public:
    Image(std::optional<std::size_t> png, std::optional<std::size_t> jpeg) : png_(png), jpeg_(jpeg) {}
    int width() const override { return 1568; }
    int height() const override { return 1176; }
    std::optional<std::string> png() const override { return bytes(png_, 'P'); }
    std::optional<std::string> jpeg(double quality) const override {
      EXPECT_EQ(quality, 0.85);
      return bytes(jpeg_, 'J');
    }

   private:
    static std::optional<std::string> bytes(std::optional<std::size_t> size, char c) {
      // An empty size plays an encoder that fails; otherwise the result is that many copies of one
      // letter, so "5,5" gives "PPPPP" as PNG and "JJJJJ" as JPEG.
      return size ? std::optional(std::string(*size, c)) : std::nullopt;
    }
    std::optional<std::size_t> png_, jpeg_;
  };

  std::map<std::string, std::string> files;  // file name -> source text

  Opened open(const Loader::Source& source, int maximumSide, std::int64_t) const override {
    EXPECT_EQ(maximumSide, 1568);
    std::string text;
    if (const auto* path = std::get_if<std::filesystem::path>(&source)) {
      // Only the last path component is looked up, so the folders in a test's paths have no
      // effect.
      const auto found = files.find(path->filename().string());
      if (found == files.end()) return NotAnImageSource{};
      text = found->second;
    } else {
      text = std::get<std::string>(source);
    }
    if (text == "none") return NoImage{};
    const auto comma = text.find(',');
    if (comma == std::string::npos) return NotAnImageSource{};
    const auto size = [](std::string_view part) -> std::optional<std::size_t> {
      if (part == "-") return std::nullopt;
      // Text with a comma needs a number or "-" on both sides, since stoul throws when it finds no
      // number.
      return std::stoul(std::string(part));
    };
    return std::make_unique<Image>(size(text.substr(0, comma)), size(text.substr(comma + 1)));
  }
};

TEST(AgentAttachmentLoaderTest, PNGUpToTheLimitThenJPEGThenTooLarge) {
  const FakeCodec codec;
  const auto kind = [&](std::string source) { return Loader::pastedImage(codec, source, std::nullopt); };
  const AgentAttachment::Kind png = AgentAttachment::Image{"image/png", std::string(4500000, 'P')};
  EXPECT_EQ(kind("4500000,10")->value().kind, png);
  // One byte over the limit of 4500000 is enough to fall back to JPEG, which may itself be exactly
  // that large.
  EXPECT_EQ(std::get<AgentAttachment::Image>(kind("4500001,4500000")->value().kind).mediaType, "image/jpeg");
  EXPECT_EQ(std::get<AgentAttachment::Image>(kind("-,10")->value().kind).mediaType, "image/jpeg");
  EXPECT_EQ(kind("4500001,4500001")->error(), LoaderFailure{LoaderFailure::ImageTooLarge{"Pasted Image"}});
  EXPECT_EQ(kind("4500001,-")->error().message(), "\u201cPasted Image\u201d is too large to send, even scaled down.");
  EXPECT_EQ(kind("none")->error().message(), "\u201cPasted Image\u201d isn\u2019t an image Quarnel can read.");
  // A source that is no image gives an empty optional, neither an attachment nor a failure, unlike
  // "none" above, which gives a failure.
  EXPECT_FALSE(kind("text only"));
  EXPECT_FALSE(Loader::pastedImage(codec, std::nullopt, std::nullopt));
  // PNG data wins over TIFF data.
  EXPECT_EQ(Loader::pastedImage(codec, "5,5", "none")->value().name, "Pasted Image");
}

TEST(AgentAttachmentLoaderTest, FilesKeepTheirOrderAndOnlyImageExtensionsAreDecoded) {
  FakeCodec codec;
  // The text of notes.txt would decode as an image, so its plain-file result below shows that the
  // extension decides first.
  codec.files = {{"Photo.JPG", "100,10"}, {"broken.png", "none"}, {"notes.txt", "100,10"}};
  const auto loaded = Loader::load(codec, {"/p/Photo.JPG", "/p/notes.txt", "/p/broken.png", "/p/missing.png"});
  ASSERT_EQ(loaded.attachments.size(), 3u);
  EXPECT_EQ(loaded.attachments[0].name, "Photo.JPG");
  EXPECT_TRUE(std::holds_alternative<AgentAttachment::Image>(loaded.attachments[0].kind));
  EXPECT_EQ(loaded.attachments[1].kind, AgentAttachment::Kind{AgentAttachment::File{}});
  EXPECT_EQ(loaded.attachments[2].name, "missing.png");  // no image source opens: a plain file
  EXPECT_EQ(loaded.attachments[2].kind, AgentAttachment::Kind{AgentAttachment::File{}});
  // The broken image is left out of the attachments and reported here, which is why missing.png
  // moves up to index 2.
  EXPECT_EQ(loaded.failures, std::vector<LoaderFailure>{LoaderFailure{LoaderFailure::UnreadableImage{"broken.png"}}});
}

}  // namespace
}  // namespace quarnel
