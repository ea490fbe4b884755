// A 24-megapixel photograph attached to a message: decoded, scaled to
// 1568 pixels and encoded by the Qt image codec.

#include "agent/AgentAttachmentLoader.hpp"
#include "support/QtImageCodec.hpp"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>

namespace quarnel {
namespace {

std::string photograph() {
  QImage image(6000, 4000, QImage::Format_RGB32);
  QPainter painter(&image);
  QLinearGradient gradient(0, 0, 6000, 4000);
  gradient.setColorAt(0, Qt::darkBlue);
  gradient.setColorAt(1, Qt::yellow);
  painter.fillRect(image.rect(), gradient);
  painter.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter(&buffer, "jpeg").write(image);
  return bytes.toStdString();
}

void BM_Scale24MegapixelJPEG(benchmark::State& state) {
  const auto jpeg = photograph();
  const QtImageCodec codec;
  for (auto _ : state) benchmark::DoNotOptimize(AgentAttachmentLoader::pastedImage(codec, jpeg, std::nullopt));
}

BENCHMARK(BM_Scale24MegapixelJPEG)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace quarnel
