/*
 * Encodes generated images in memory and runs the bytes through QtImageCodec, in two tests by way
 * of Loader::pastedImage and in the last by calling open directly. The paste tests decode the
 * resulting attachment again, so they check real pixel dimensions as well as the media type. The
 * last test checks which alternative of open's result comes back for each kind of input.
 */
#include "support/QtImageCodec.hpp"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QRandomGenerator>

namespace quarnel {
namespace {

using Loader = AgentAttachmentLoader;

std::string encoded(const QImage& image, const char* format,
                    QImageIOHandler::Transformations transformation = QImageIOHandler::TransformationNone) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  writer.setTransformation(transformation);
  // A failed write is recorded but doesn't stop the test, which goes on with whatever bytes were
  // written.
  EXPECT_TRUE(writer.write(image));
  return bytes.toStdString();
}

QImage decoded(const std::string& bytes) {
  return QImage::fromData(QByteArray(bytes.data(), qsizetype(bytes.size())));
}

TEST(QtImageCodecTest, AnEXIFRotatedPhotoComesOutUprightAndScaled) {
  QImage photo(4000, 3000, QImage::Format_RGB32);
  photo.fill(Qt::darkGreen);
  // The rotation is stored as metadata beside landscape pixels: shown upright the photo is
  // 3000x4000, and 1568/4000 = 0.392 makes that 1176x1568.
  const auto pasted = Loader::pastedImage(QtImageCodec(), encoded(photo, "jpeg", QImageIOHandler::TransformationRotate90),
                                          std::nullopt);
  ASSERT_TRUE(pasted && *pasted);
  const auto& image = std::get<AgentAttachment::Image>((*pasted)->kind);
  EXPECT_EQ(image.mediaType, "image/png");
  const auto result = decoded(image.data);
  EXPECT_EQ(result.size(), QSize(1176, 1568)) << "portrait after the EXIF rotation, longer side 1568";
}

TEST(QtImageCodecTest, ANoisyLargeImageSwitchesToJPEGAtTheLimit) {
  QImage noise(2400, 2400, QImage::Format_RGB32);
  auto* random = QRandomGenerator::global();
  // Random pixels barely compress without loss, which keeps the PNG form large; a flat fill would
  // shrink to little.
  for (int y = 0; y < noise.height(); ++y)
    for (int x = 0; x < noise.width(); ++x) noise.setPixel(x, y, random->generate());
  const auto pasted = Loader::pastedImage(QtImageCodec(), encoded(noise, "png"), std::nullopt);
  ASSERT_TRUE(pasted && *pasted);
  const auto& image = std::get<AgentAttachment::Image>((*pasted)->kind);
  EXPECT_EQ(image.mediaType, "image/jpeg");
  EXPECT_LE(std::ssize(image.data), Loader::maximumBytes);
  EXPECT_EQ(decoded(image.data).size(), QSize(1568, 1568));
}

TEST(QtImageCodecTest, HugeUnreadableAndForeignSourcesAreToldApart) {
  QImage small(800, 600, QImage::Format_RGB32);
  small.fill(Qt::white);
  const auto png = encoded(small, "png");
  const QtImageCodec codec;
  // 800 x 600 is 480,000 pixels, far over the 1000 allowed here.
  EXPECT_TRUE(std::holds_alternative<QtImageCodec::NoImage>(codec.open(png, 1568, 1000)))
      << "refused by its dimensions";
  auto opened = codec.open(png, 1568, Loader::maximumSourcePixels);
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<Loader::ScaledImage>>(opened));
  EXPECT_EQ(std::get<std::unique_ptr<Loader::ScaledImage>>(opened)->width(), 800) << "small images keep their size";
  auto broken = png;
  // A PNG's signature and IHDR chunk take 33 bytes, so 60 still include the dimensions.
  broken.resize(60);  // the header survives, the pixels do not
  EXPECT_TRUE(std::holds_alternative<QtImageCodec::NoImage>(codec.open(broken, 1568, Loader::maximumSourcePixels)));
  EXPECT_TRUE(std::holds_alternative<QtImageCodec::NotAnImageSource>(
      codec.open(std::string("module top; endmodule\n"), 1568, Loader::maximumSourcePixels)));
}

}  // namespace
}  // namespace quarnel
