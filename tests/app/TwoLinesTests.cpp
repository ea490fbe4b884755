// A status line in two lines of its width: whole where it fits, broken
// between words, and, longer still, what went wrong and the end of why.
#include "support/TwoLines.hpp"

#include <QApplication>
#include <QFont>

#include <gtest/gtest.h>

namespace quarnel {
namespace {

TEST(TwoLines, KeepsWhatWentWrongAndTheEndOfWhy) {
  const QFontMetrics metrics(QApplication::font());
  const QString wrong = "The logic analyzer can't be built in:";
  const QString why = "the part has no block RAM left for its samples.";
  const int width = metrics.horizontalAdvance(wrong + " the part") + 4;
  const auto fits = [&](const QString& shown) {
    for (const auto& line : shown.split(u'\n')) EXPECT_LE(metrics.horizontalAdvance(line), width) << line.toStdString();
    return shown.count(u'\n') <= 1;
  };

  EXPECT_EQ(twoLines("Built.", metrics, width), "Built.");
  const auto broken = twoLines(wrong + " " + why, metrics, width);
  EXPECT_TRUE(fits(broken));
  EXPECT_EQ(broken.simplified(), (wrong + " " + why).simplified()) << "two lines hold it whole";

  const QString middle = " the block RAM holds the design's own memories, and";
  const auto cut = twoLines(wrong + middle + " " + why, metrics, width);
  EXPECT_TRUE(fits(cut));
  EXPECT_TRUE(cut.startsWith(wrong.left(10))) << cut.toStdString();
  EXPECT_TRUE(cut.endsWith("samples.")) << "the reason's end stays: " << cut.toStdString();
  EXPECT_TRUE(cut.contains(u'\u2026'));
}

}  // namespace
}  // namespace quarnel
