// The Agent panel under load, on the offscreen platform: a 5,000-message
// conversation scrolled and repainted frame by frame (goal: p99 frame time
// at most 16 ms); 200 streamed tokens a second for 10 s (goal: the GUI
// thread busy under 20 % of the time, by its CPU time); and the time from
// a permission request to its sheet on screen (goal: one frame).
#include "common/ThreadTime.hpp"
#include "common/ScratchFolder.hpp"
#include "agent/AgentPanelView.hpp"
#include "agent/AgentTranscriptView.hpp"
#include "support/QtMainExecutor.hpp"
#include "support/SerialQueue.hpp"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

struct Panel {
  Panel() : setup(QtMainExecutor::shared(), [] { return std::nullopt; }, [](const fs::path&, std::stop_token) {
                    return std::optional<std::string>();
                  }) {
    root = bench::scratchFolder("quarnel-agent-bench");
    AgentPanelModel::Services services;
    services.main = &QtMainExecutor::shared();
    services.background = &work;
    model = AgentPanelModel::create(root, services);
    setup.readiness.set(AgentSetup::Ready{"/bin/true", {2, 1, 349}});
    setup.hasChecked.set(true);
    view = std::make_unique<AgentPanelView>(model, setup, AgentPanelView::Services{});
    view->resize(380, 900);
    view->show();
    QApplication::processEvents();
  }
  ~Panel() {
    view.reset();
    model.reset();
    fs::remove_all(root);
  }
  fs::path root;
  SerialQueue work{"bench"};
  AgentSetup setup;
  std::shared_ptr<AgentPanelModel> model;
  std::unique_ptr<AgentPanelView> view;
};

AgentTranscript longConversation(int messages) {
  AgentTranscript transcript;
  for (int turn = 0; turn < messages / 2; ++turn) {
    AgentTranscript::Turn t{.id = turn + 1, .prompt = "Why does the counter in **top.v** wrap at " + std::to_string(turn) + "?"};
    t.items.push_back(AgentTranscript::Text{"Because `count` is 24 bits wide; at 12 MHz it wraps every **1.4 s**. "
                                            "See [the docs](https://example.com) for the details of turn " +
                                            std::to_string(turn) + "."});
    t.result = AgentEvent::Result{};
    transcript.turns.push_back(std::move(t));
  }
  return transcript;
}

void AgentTranscriptScroll(benchmark::State& state) {
  Panel panel;
  panel.model->transcript.set(longConversation(5000));
  auto* list = panel.view->transcript();
  list->flush();
  QApplication::processEvents();
  // Wall time is what the user sees; the thread's CPU time is the panel's
  // own share of it, apart from waiting for a processor on a loaded machine.
  std::vector<double> frames, cpu;
  const int layoutsBefore = list->layoutCount();
  for (auto _ : state) {
    auto* bar = list->verticalScrollBar();
    QElapsedTimer timer;
    for (int step = 0; step < 300; ++step) {
      timer.start();
      const double cpuBefore = bench::threadMilliseconds();
      bar->setValue(step % 2 ? bar->maximum() - step * 900 : step * 900);
      list->viewport()->repaint();
      cpu.push_back(bench::threadMilliseconds() - cpuBefore);
      frames.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
  }
  const auto percentile = [](std::vector<double>& values, double p) {
    std::ranges::sort(values);
    return values[std::min(values.size() - 1, std::size_t(double(values.size()) * p))];
  };
  state.counters["rows_laid_out_while_scrolling"] = list->layoutCount() - layoutsBefore;
  {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
      if (line.starts_with("VmRSS:")) state.counters["rss_mb"] = std::stod(line.substr(6)) / 1024;
  }
  state.counters["p50_frame_ms"] = percentile(frames, 0.5);
  state.counters["p99_frame_ms"] = percentile(frames, 0.99);
  state.counters["max_frame_ms"] = frames.back();
  state.counters["p50_cpu_ms"] = percentile(cpu, 0.5);
  state.counters["p99_cpu_ms"] = percentile(cpu, 0.99);
}
BENCHMARK(AgentTranscriptScroll)->Unit(benchmark::kMillisecond)->Iterations(1);

void AgentStreaming(benchmark::State& state) {
  Panel panel;
  panel.model->transcript.set(longConversation(200));
  panel.model->status.set(AgentPanelModel::Status::running);
  for (auto _ : state) {
    auto transcript = panel.model->transcript.get();
    transcript.turns.push_back({.id = 1000, .prompt = "stream"});
    panel.model->transcript.set(transcript);
    const double cpuBefore = bench::threadMilliseconds();
    QElapsedTimer wall;
    wall.start();
    for (int token = 0; token < 2000; ++token) {
      // As the CLI's pump hands each streamed token to the model.
      panel.model->handle(AgentEvent{AgentEvent::StreamDelta{
          .kind = AgentEvent::StreamDelta::Text{0, token % 12 ? "word " : "**bold** text\n"}}});
      // 200 tokens a second: wait out the rest of the 5 ms slot serving
      // events, asleep between them, so that the thread's CPU time is the
      // panel's work and not the wait's.
      const auto rest = qint64(token + 1) * 5 - wall.elapsed();
      if (rest > 0) {
        QEventLoop slot;
        QTimer::singleShot(int(rest), Qt::PreciseTimer, &slot, &QEventLoop::quit);
        slot.exec();
      }
    }
    state.counters["gui_busy_percent"] = 100.0 * (bench::threadMilliseconds() - cpuBefore) / (double(wall.nsecsElapsed()) / 1e6);
  }
}
BENCHMARK(AgentStreaming)->Unit(benchmark::kMillisecond)->Iterations(1);

void AgentPermissionSheet(benchmark::State& state) {
  Panel panel;
  std::vector<double> times;
  int n = 0;
  for (auto _ : state) {
    AgentTranscript transcript;
    AgentTranscript::ToolCall call{.id = "c" + std::to_string(n), .name = "Bash",
                                   .input = *JSONValue::parse(R"({"command": "make"})")};
    call.approval = AgentTranscript::ToolCall::Approval{AgentTranscript::ToolCall::Pending{"r" + std::to_string(n++)}};
    transcript.turns.push_back({.id = 1, .prompt = "p", .items = {call}});
    QElapsedTimer timer;
    timer.start();
    panel.model->transcript.set(transcript);
    while (!panel.view->sheet() || !panel.view->sheet()->isVisible()) QApplication::processEvents();
    times.push_back(double(timer.nsecsElapsed()) / 1e6);
    state.PauseTiming();
    panel.model->transcript.set(AgentTranscript{});
    QApplication::processEvents();
    state.ResumeTiming();
  }
  std::ranges::sort(times);
  state.counters["p99_sheet_ms"] = times[std::size_t(double(times.size()) * 0.99)];
}
BENCHMARK(AgentPermissionSheet)->Unit(benchmark::kMillisecond)->Iterations(50);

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
