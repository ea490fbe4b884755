// The two viewers under load, printing p50 and p99 per case:
// - a waveform of 40 shown rows from a generated VCD (QUARNEL_BENCH_VCD_MB,
//   default 256 MB; the read goes through the core reader with no limit):
//   a zoom step and a scroll step repainted at every density from the
//   whole dump to single values (goal p99 <= 16 ms), and a cursor click
//   until the values are updated (goal <= 16 ms);
// - an iverilog-sized VCD of 65 MB from open to first frame (goal 1.5 s);
// - a CPU-like dump of 290 MB opened in the viewer with its default rows,
//   in a fresh process each time: open to first painted traces (goal
//   1.5 s) and the whole process's peak resident memory (goal 140 MiB),
//   and the same for a real one: Icarus's dump of a small RV32I core
//   running its firmware, simulated once into the bench cache;
// - that testbench run ten times as long (about 3 GB) opened in the
//   window, in a fresh process, while its canvas is zoomed and scrolled:
//   the time to the first traces of the part read so far, to the whole
//   dump read and to it drawn from its own summaries, the frames meanwhile
//   (goal p99 <= 16 ms) and the process's peak resident memory per dump
//   byte (goal <= 0.25), beside the machine's load before and after;
// - an RTL diagram of 50,000 cells: open with layout off the main thread
//   (goal < 5 s), its first frame, then pan and zoom repaints (goal p99
//   <= 12 ms).
#include "common/CPULikeDump.hpp"
#include "common/FreshProcess.hpp"
#include "common/LoadAverage.hpp"
#include "common/ProcessMemory.hpp"
#include "common/RealCPUDump.hpp"
#include "common/ThreadTime.hpp"
#include "common/ScratchFolder.hpp"
#include "rtl/NetlistParser.hpp"
#include "rtl/YosysNetlistGenerator.hpp"
#include "simulation/ChangeSummary.hpp"
#include "simulation/VCDParser.hpp"
#include "support/QtMainExecutor.hpp"
#include "viewers/rtl/RTLCanvas.hpp"
#include "viewers/rtl/RTLViewer.hpp"
#include "viewers/waveform/WaveformCanvas.hpp"
#include "viewers/waveform/WaveformViewer.hpp"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <random>
#include <thread>

#include <time.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

fs::path scratch() { return bench::scratchFolder("quarnel-viewers"); }

/// 40 signals: 20 one-bit, 20 buses of 16 bits, changing at random until
/// the file reaches `megabytes`.
fs::path generatedVCD(const fs::path& folder, std::size_t megabytes) {
  const auto file = folder / "big.vcd";
  std::ofstream out(file);
  out << "$timescale 1ps $end\n$scope module tb $end\n";
  for (int i = 0; i < 40; ++i)
    out << "$var wire " << (i < 20 ? 1 : 16) << " s" << i << " sig" << i << " $end\n";
  out << "$upscope $end\n$enddefinitions $end\n";
  std::mt19937 random(7);
  std::uint64_t time = 0;
  while (std::size_t(out.tellp()) < megabytes * 1024 * 1024) {
    time += 1 + random() % 5;
    out << '#' << time << '\n';
    for (int k = 0; k < 4; ++k) {
      const int i = int(random() % 40);
      if (i < 20) {
        out << (random() % 2) << 's' << i << '\n';
      } else {
        out << 'b';
        const unsigned value = random() & 0xFFFF;
        for (int bit = 15; bit >= 0; --bit) out << ((value >> bit) & 1);
        out << " s" << i << '\n';
      }
    }
  }
  return file;
}

void report(benchmark::State& state, std::vector<double> samples, const char* name) {
  if (samples.empty()) return;
  std::sort(samples.begin(), samples.end());
  state.counters[std::string(name) + "_p50_ms"] = samples[samples.size() / 2];
  state.counters[std::string(name) + "_p99_ms"] = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
}

/// The main thread's processor time of the repaints, which the load of a
/// shared machine changes far less than their wall time.
std::vector<double>& repaintCPU() {
  static std::vector<double> samples;
  return samples;
}

/// Keeps each timed frame in $QUARNEL_BENCH_FRAMES, when set, so that the
/// drawing before and after a change of the viewers can be compared, and
/// its processor and wall time in "frames.tsv" there, to find the slow ones.
void keep(const QPixmap& picture, double wall) {
  static const char* folder = std::getenv("QUARNEL_BENCH_FRAMES");
  static int count = 0;
  if (!folder) return;
  std::ofstream(fs::path(folder) / "frames.tsv", std::ios::app)
      << count << '\t' << repaintCPU().back() << '\t' << wall << '\n';
  picture.save(QStringLiteral("%1/frame-%2.png").arg(folder).arg(count++, 4, 10, QChar('0')));
}

/// One full paint of the widget; grab() runs its paintEvent even where the
/// offscreen platform would skip a repaint of a window it never exposed.
double timedRepaint(QWidget& widget) {
  QElapsedTimer timer;
  timer.start();
  const double cpu = bench::threadMilliseconds();
  const QPixmap picture = widget.grab();
  repaintCPU().push_back(bench::threadMilliseconds() - cpu);
  const double wall = double(timer.nsecsElapsed()) / 1e6;
  keep(picture, wall);
  return wall;
}

void reportCPU(benchmark::State& state, const char* name) {
  report(state, std::move(repaintCPU()), name);
  repaintCPU().clear();
}

/// The size of the dump `bigWaveform` was read from.
std::uintmax_t bigVCDBytes = 0;

std::shared_ptr<const Waveform> bigWaveform() {
  static const auto waveform = [] {
    const char* size = std::getenv("QUARNEL_BENCH_VCD_MB");
    const auto folder = scratch();
    const auto file = generatedVCD(folder, size ? std::stoul(size) : 256);
    bigVCDBytes = fs::file_size(file);
    auto loaded = VCDParser::load(file, std::numeric_limits<std::int64_t>::max());
    fs::remove_all(folder);
    if (!loaded) std::abort();
    return std::make_shared<const Waveform>(std::move(*loaded));
  }();
  return waveform;
}

void WaveformZoomAndScroll(benchmark::State& state) {
  WaveformCanvas canvas;
  canvas.resize(1400, 26 + 40 * 28);
  canvas.signals = bigWaveform()->variables;
  canvas.setWaveform(bigWaveform());
  canvas.show();
  // The frames are timed once the traces are summarized, a few tenths of
  // a second after the waveform came in; until then they walk the changes.
  while (!canvas.hasSummaries()) QTest::qWait(5);
  std::vector<double> zoom, scroll;
  for (auto _ : state) {
    // From the whole dump, where every column is dense, down to a few
    // ticks a point, where buses show their values, and back.
    for (int i = 0; i < 60; ++i) {
      canvas.zoom(i < 30 ? 1.5 : 2.0 / 3.0);
      zoom.push_back(timedRepaint(canvas));
      QWheelEvent wheel(QPointF(700, 100), QPointF(700, 100), QPoint(0, 0), QPoint(-120, 0), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(&canvas, &wheel);
      scroll.push_back(timedRepaint(canvas));
    }
  }
  report(state, zoom, "zoom");
  report(state, scroll, "scroll");
  reportCPU(state, "cpu");
  std::size_t summaryBytes = 0;
  for (const auto& trace : bigWaveform()->traces) summaryBytes += ChangeSummary(trace.changes).memoryBytes();
  state.counters["summary_bytes_per_vcd_byte"] = double(summaryBytes) / double(bigVCDBytes);
}
BENCHMARK(WaveformZoomAndScroll)->Unit(benchmark::kMillisecond)->Iterations(5);

void WaveformCursorClick(benchmark::State& state) {
  std::vector<double> clicks;
  auto document = std::make_shared<WaveformDocument>("big.vcd", std::nullopt);
  WaveformViewer viewer(document);
  viewer.resize(1400, 26 + 40 * 28 + 40);
  viewer.show();
  // The document takes the waveform as a load would.
  std::vector<std::string> paths;
  for (const auto& variable : bigWaveform()->variables) paths.push_back(variable.path());
  document->waveform.set(bigWaveform());
  document->setShown(paths);
  // The first frame belongs to the open, as in the netlist's case; its time
  // is told on its own.
  std::vector<double> firstFrame;
  const double firstCPU = bench::threadMilliseconds();
  viewer.canvas()->grab();
  firstFrame.push_back(bench::threadMilliseconds() - firstCPU);
  for (auto _ : state) {
    for (int i = 0; i < 50; ++i) {
      QElapsedTimer timer;
      timer.start();
      const double cpu = bench::threadMilliseconds();
      QTest::mouseClick(viewer.canvas(), Qt::LeftButton, {}, QPoint(300 + i * 15, 200));
      const QPixmap picture = viewer.canvas()->grab();
      repaintCPU().push_back(bench::threadMilliseconds() - cpu);
      clicks.push_back(double(timer.nsecsElapsed()) / 1e6);
      keep(picture, clicks.back());
    }
  }
  report(state, clicks, "click");
  reportCPU(state, "click_cpu");
  report(state, firstFrame, "first_frame_cpu");
}
BENCHMARK(WaveformCursorClick)->Unit(benchmark::kMillisecond)->Iterations(3);

void IcarusSizedVCDToFirstFrame(benchmark::State& state) {
  const auto folder = scratch();
  const auto file = generatedVCD(folder, 65);
  for (auto _ : state) {
    auto document = std::make_shared<WaveformDocument>(file, std::nullopt);
    WaveformViewer viewer(document);
    viewer.resize(1400, 800);
    viewer.show();
    document->load(QtMainExecutor::shared());
    while (!*document->waveform) QTest::qWait(1);
    const QPixmap picture = viewer.canvas()->grab();
  }
  fs::remove_all(folder);
}
BENCHMARK(IcarusSizedVCDToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(2);

/// A viewer whose document has begun to read a dump, as the window opens
/// one, with the resident kilobytes before and the time since the open.
struct WindowOpening {
  const double beforeKilobytes = bench::statusKilobytes("VmRSS");
  QElapsedTimer timer = started();
  std::shared_ptr<WaveformDocument> document;
  WaveformViewer viewer;

  static QElapsedTimer started() {
    QElapsedTimer timer;
    timer.start();
    return timer;
  }
  double seconds() const { return double(timer.nsecsElapsed()) / 1e9; }

  explicit WindowOpening(const char* file)
      : document(std::make_shared<WaveformDocument>(file, std::nullopt)), viewer(document) {
    viewer.resize(1400, 800);
    viewer.show();
    document->load(QtMainExecutor::shared());
  }
};

/// The child's side of `CPULikeDumpInWindow`: opens `file` as the window
/// does and prints the seconds from the open to the first painted traces,
/// the rows shown, and the resident kilobytes before the open and at the
/// peak.
int openInWindow(const char* file) {
  WindowOpening opening(file);
  const auto& document = opening.document;
  WaveformViewer& viewer = opening.viewer;
  while (*document->isLoading) QTest::qWait(1);
  if (!*document->waveform || viewer.canvas()->signals.empty()) return 1;
  viewer.canvas()->grab();
  const double seconds = opening.seconds();
  // What the window builds once the first frame is up counts too.
  QTest::qWait(200);
  viewer.canvas()->grab();
  std::printf("%f %zu %f %f\n", seconds, viewer.canvas()->signals.size(), opening.beforeKilobytes,
              bench::statusKilobytes("VmHWM"));
  return 0;
}

// Each open in a process of its own, so that neither earlier cases nor the
// generated dump's text count in its peak.
void openingInWindow(benchmark::State& state, const fs::path& file, const fs::path& folder) {
  for (auto _ : state) {
    const auto run = bench::runFresh({"/proc/self/exe", "--open-in-window", file.string()}, folder / "open.out");
    double seconds = 0, before = 0, peak = 0;
    std::size_t rows = 0;
    if (!run || !(std::istringstream(run->output) >> seconds >> rows >> before >> peak)) {
      state.SkipWithError("the dump didn't open");
      break;
    }
    state.SetIterationTime(seconds);
    state.counters["first_traces_s"] = seconds;
    state.counters["rows"] = double(rows);
    state.counters["peak_MiB"] = peak / 1024;
    state.counters["before_open_MiB"] = before / 1024;
    state.counters["dump_MB"] = double(fs::file_size(file)) / 1e6;
  }
}

void CPULikeDumpInWindow(benchmark::State& state) {
  const auto folder = scratch();
  const auto file = folder / "cpu.vcd";
  std::ofstream(file, std::ios::binary) << bench::cpuLikeDump(290'000'000);
  openingInWindow(state, file, folder);
  fs::remove_all(folder);
}
BENCHMARK(CPULikeDumpInWindow)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

void RealCPUDumpInWindow(benchmark::State& state) {
  const auto file = bench::realCPUDump();
  if (!file) {
    state.SkipWithError(file.error().c_str());
    return;
  }
  const auto folder = scratch();
  openingInWindow(state, *file, folder);
  fs::remove_all(folder);
}
BENCHMARK(RealCPUDumpInWindow)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

/// The child's side of `RealCPULargeDumpWhileLoading`: opens `file` as the
/// window does and, until the whole dump is drawn, zooms or scrolls the
/// canvas once a frame (a frame being the zoom or scroll and the events
/// handled after it, the window's one repaint among them, as the event loop
/// runs them; paced at 60 a second). Prints the seconds to the first painted traces
/// and to the whole dump, the frames' p50 and p99 in milliseconds and
/// their count, the resident kilobytes before the open and at the peak,
/// and the seconds to the whole dump drawn from its own summaries.
int loadInWindow(const char* file) {
  WindowOpening opening(file);
  const auto& document = opening.document;
  WaveformCanvas& canvas = *opening.viewer.canvas();
  double first = 0, whole = 0;
  std::vector<double> frames;
  // Until the whole dump is drawn from its own summaries: till then the
  // canvas draws the last part read.
  for (int i = 0; *document->isLoading || (canvas.waveform() && !canvas.hasSummaries()); ++i) {
    if (whole == 0 && !*document->isLoading) whole = opening.seconds();
    QElapsedTimer frame;
    frame.start();
    const bool traces = canvas.waveform() && !canvas.signals.empty();
    if (traces && i % 2 == 0) {
      canvas.zoom(i % 16 < 8 ? 1.5 : 2.0 / 3.0);
    } else if (traces) {
      QWheelEvent wheel(QPointF(700, 100), QPointF(700, 100), QPoint(0, 0), QPoint(i % 8 < 4 ? -120 : 120, 0),
                        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(&canvas, &wheel);
    }
    QApplication::processEvents();
    const double took = double(frame.nsecsElapsed()) / 1e6;
    if (traces && first == 0) first = opening.seconds();
    else if (traces) frames.push_back(took);
    if (took < 16) std::this_thread::sleep_for(std::chrono::microseconds(int((16 - took) * 1000)));
  }
  if (!*document->waveform || canvas.signals.empty() || frames.empty()) return 1;
  canvas.grab();
  const double drawn = opening.seconds();
  std::sort(frames.begin(), frames.end());
  std::printf("%f %f %f %f %zu %f %f %f\n", first, whole, frames[frames.size() / 2],
              frames[std::min(frames.size() - 1, frames.size() * 99 / 100)], frames.size(),
              opening.beforeKilobytes, bench::statusKilobytes("VmHWM"), drawn);
  return 0;
}

void RealCPULargeDumpWhileLoading(benchmark::State& state) {
  const auto file = bench::realCPUDump(bench::largeRealCPUDumpCycles);
  if (!file) {
    state.SkipWithError(file.error().c_str());
    return;
  }
  const auto folder = scratch();
  const double bytes = double(fs::file_size(*file));
  double load[3] = {};
  ::getloadavg(load, 3);
  state.counters["load1_before"] = load[0];
  for (auto _ : state) {
    const auto run = bench::runFresh({"/proc/self/exe", "--load-in-window", file->string()}, folder / "load.out");
    double first = 0, whole = 0, p50 = 0, p99 = 0, before = 0, peak = 0, drawn = 0;
    std::size_t frames = 0;
    if (!run ||
        !(std::istringstream(run->output) >> first >> whole >> p50 >> p99 >> frames >> before >> peak >> drawn)) {
      state.SkipWithError("the dump didn't open");
      break;
    }
    state.SetIterationTime(whole);
    state.counters["first_traces_s"] = first;
    state.counters["whole_s"] = whole;
    state.counters["whole_drawn_s"] = drawn;
    state.counters["frame_p50_ms"] = p50;
    state.counters["frame_p99_ms"] = p99;
    state.counters["frames"] = double(frames);
    state.counters["peak_bytes_per_dump_byte"] = peak * 1024 / bytes;
    state.counters["before_open_MiB"] = before / 1024;
    state.counters["dump_MB"] = bytes / 1e6;
  }
  ::getloadavg(load, 3);
  state.counters["load1_after"] = load[0];
  fs::remove_all(folder);
}
BENCHMARK(RealCPULargeDumpWhileLoading)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

void LargeNetlistOpenPanAndZoom(benchmark::State& state) {
  const auto folder = scratch();
  const auto file = folder / "big.json";
  std::ofstream(file) << bench::generateYosysNetlist(50'000);
  std::vector<double> repaints, firstFrame;
  for (auto _ : state) {
    auto document = std::make_shared<NetlistDocument>(file);
    RTLViewer viewer(document);
    viewer.resize(1400, 900);
    viewer.show();
    bool loaded = false;
    document->load(QtMainExecutor::shared(), [&](bool) { loaded = true; });
    while (!loaded) QTest::qWait(1);
    QTest::qWait(1);  // the fit after the module came in
    // The first frame belongs to the open: it meets the diagram cold from
    // the loader thread, and grab() a pixmap the system has yet to map.
    // Its time is told on its own.
    const double cpu = bench::threadMilliseconds();
    viewer.canvas()->grab();
    firstFrame.push_back(bench::threadMilliseconds() - cpu);
    state.PauseTiming();
    for (int i = 0; i < 20; ++i) {
      viewer.canvas()->zoomBy(i < 10 ? 1.25 : 0.8);
      repaints.push_back(timedRepaint(*viewer.canvas()));
      QWheelEvent wheel(QPointF(700, 450), QPointF(700, 450), QPoint(40, 30), QPoint(0, 0), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(viewer.canvas(), &wheel);
      repaints.push_back(timedRepaint(*viewer.canvas()));
    }
    state.ResumeTiming();
  }
  report(state, repaints, "repaint");
  reportCPU(state, "repaint_cpu");
  report(state, firstFrame, "first_frame_cpu");
  fs::remove_all(folder);
}
BENCHMARK(LargeNetlistOpenPanAndZoom)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(bench::loadAverage)->Iterations(1);

}  // namespace
}  // namespace quarnel

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  if (argc == 3 && std::strcmp(argv[1], "--open-in-window") == 0) return quarnel::openInWindow(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "--load-in-window") == 0) return quarnel::loadInWindow(argv[2]);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
