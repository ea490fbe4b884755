// A PNG file read by its name, as icons, the style's pictures and the
// image view read them, is read by Qt's own PNG reader as before, without
// the other image format plugins loaded first; other formats still reach
// theirs.

#include "support/PNGImageHandler.hpp"

#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QPixmap>

#include <link.h>

#include <set>
#include <string>

namespace quarnel {
namespace {

std::set<std::string> imageFormatPluginsLoaded() {
  std::set<std::string> loaded;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) {
        const std::string name = info->dlpi_name ? info->dlpi_name : "";
        if (name.find("/imageformats/") != std::string::npos) static_cast<std::set<std::string>*>(data)->insert(name);
        return 0;
      },
      &loaded);
  return loaded;
}

QImage sample() {
  QImage picture(24, 12, QImage::Format_ARGB32);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 24; ++x) picture.setPixelColor(x, y, QColor(x * 10, y * 20, 200, x < 12 ? 255 : 90));
  picture.setText("Comment", "a sample");
  return picture;
}

// Qt's warnings while it lives.
class QtWarnings {
 public:
  QtWarnings() { previous_ = qInstallMessageHandler(&QtWarnings::keep); }
  ~QtWarnings() { qInstallMessageHandler(previous_); }
  static QStringList& said() {
    static QStringList messages;
    return messages;
  }

 private:
  static void keep(QtMsgType, const QMessageLogContext&, const QString& message) { said() << message; }
  QtMessageHandler previous_;
};

TEST(PNGImages, ReadByNameAsQtsOwnReaderReadsThemWithoutTheOtherPlugins) {
  test::TempFolder folder;
  const auto file = QString::fromStdString((folder.path() / "sample.png").string());
  {
    // A writer asks the plugin too, on a device it can't read.
    QtWarnings warnings;
    QtWarnings::said().clear();
    ASSERT_TRUE(sample().save(file));
    EXPECT_EQ(QtWarnings::said(), QStringList());
  }
  QImageReader named(file, "png");
  named.setAutoDetectImageFormat(false);
  const QImage expected = named.read();
  ASSERT_FALSE(expected.isNull());
  const auto before = imageFormatPluginsLoaded();

  QImageReader byName(file);
  EXPECT_EQ(byName.format(), "png");
  EXPECT_EQ(byName.size(), QSize(24, 12));
  EXPECT_EQ(byName.text("Comment"), "a sample");
  const QImage read = byName.read();
  EXPECT_EQ(read, expected);
  EXPECT_EQ(read.format(), expected.format());
  EXPECT_TRUE(byName.read().isNull()) << "a PNG file holds one picture";
  EXPECT_EQ(QPixmap(file).toImage(), QPixmap::fromImage(expected).toImage());
  EXPECT_EQ(QIcon(file).pixmap(QSize(24, 12)).toImage(), QPixmap::fromImage(expected).toImage());
  QImageReader scaled(file);
  scaled.setScaledSize(QSize(12, 6));
  EXPECT_EQ(scaled.read().size(), QSize(12, 6));

  EXPECT_EQ(imageFormatPluginsLoaded(), before);
}

TEST(PNGImages, OtherFormatsAndMisnamedFilesReachTheReadersQtWouldAsk) {
  test::TempFolder folder;
  const auto jpeg = QString::fromStdString((folder.path() / "sample.jpg").string());
  ASSERT_TRUE(sample().convertToFormat(QImage::Format_RGB32).save(jpeg, "JPEG"));
  EXPECT_EQ(QImageReader(jpeg).read().size(), QSize(24, 12));

  // A BMP named .png: the PNG reader isn't handed it; Qt's own detection
  // by content reads it.
  const auto misnamed = QString::fromStdString((folder.path() / "bitmap.png").string());
  ASSERT_TRUE(sample().convertToFormat(QImage::Format_RGB32).save(misnamed, "BMP"));
  QImageReader reader(misnamed);
  reader.setDecideFormatFromContent(true);
  EXPECT_EQ(reader.read().size(), QSize(24, 12));
  EXPECT_FALSE(PNGImageHandler::canRead(nullptr));
}

}  // namespace
}  // namespace quarnel
