// Speed of the crop editor under a drag over a 1024 × 1024 picture: each
// pointer move, the part it reports stored and the editor repainted within
// one frame (p99 16 ms).

#include "generators/CropEditor.hpp"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTest>

#include <algorithm>

namespace quarnel {
namespace {

void DragAcrossA1024PixelPicture(benchmark::State& state) {
  RGBAImage image{1024, 1024, {}};
  image.pixels.resize(std::size_t(1024 * 1024 * 4));
  for (std::size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = std::uint8_t(i * 7 % 251);
  CropEditor editor(QSizeF(520, 300), nullptr);
  editor.setImage(image, "photo.png");
  editor.setCrop({0, 0, 1024, 1024});
  // The owner stores each part and shows it, as the sheet does.
  QObject::connect(&editor, &CropEditor::cropChanged, &editor, [&](const ImageROMRequest::Crop& crop) { editor.setCrop(crop); });
  editor.resize(editor.sizeHint());
  editor.show();
  QApplication::processEvents();
  std::vector<double> samples;
  for (auto _ : state) {
    QTest::mousePress(&editor, Qt::LeftButton, {}, QPoint(2, 2));
    for (int step = 1; step < 280; ++step) {
      QElapsedTimer timer;
      timer.start();
      const QPoint at(2 + step, 2 + step);
      QMouseEvent move(QEvent::MouseMove, at, editor.mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(&editor, &move);
      editor.repaint();
      samples.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    QTest::mouseRelease(&editor, Qt::LeftButton, {}, QPoint(281, 281));
  }
  std::ranges::sort(samples);
  const auto at = [&](double q) { return samples[std::size_t(q * double(samples.size() - 1))]; };
  state.counters["p50_ms"] = at(0.5);
  state.counters["p99_ms"] = at(0.99);
}
BENCHMARK(DragAcrossA1024PixelPicture)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace quarnel

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::setenv("QUARNEL_TESTING", "1", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
