// The code editor on a 100,000-line file made of yosys's iCE40 cell
// library, on the offscreen platform, printing p50 and p99 where a goal is
// per event: open to first paint (goal 400 ms, of it the full lex 250 ms;
// coloured lines about the visible ones + 200), a keystroke to its repaint
// (p99 goal 8 ms) and a caret move next to a "begin" whose "end" is 10,000
// lines away, to the repainted block match (goal 16 ms).
#include "common/ThreadTime.hpp"
#include "editor/BlockMatchHighlighter.hpp"
#include "editor/CodeTextView.hpp"
#include "editor/EditorDocumentBridge.hpp"

#include "editor/LargeVerilogSource.hpp"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <ctime>

namespace quarnel {
namespace {

const std::string& largeSource() { return bench::largeVerilogSource(); }

double msSince(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e6; }

void percentiles(benchmark::State& state, std::vector<double> samples, const std::string& prefix = "") {
  std::sort(samples.begin(), samples.end());
  state.counters[prefix + "p50_ms"] = samples[samples.size() / 2];
  state.counters[prefix + "p99_ms"] = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
}

// Processes events until the view holds every line, for at most 30 s.
bool waitUntilLoaded(CodeTextView& editor) {
  QElapsedTimer waited;
  waited.start();
  while (editor.isLoading() && waited.elapsed() < 30000) QApplication::processEvents(QEventLoop::AllEvents, 5);
  return !editor.isLoading();
}

// The first paint shows the lines around the caret while the view's whole
// document is built on a worker thread; "editable_ms" is the time until it
// is in (the GUI thread stays free meanwhile), "cpu_ms" the GUI thread's
// CPU time to the first paint.
void EditorOpenToFirstPaint(benchmark::State& state) {
  double lex = 0, coloured = 0, cpu = 0, editable = 0;
  largeSource();  // read and built once, outside the timing
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    const double cpuStart = bench::threadMilliseconds();
    auto document = std::make_shared<EditorDocumentBridge>(largeSource(), Language::verilog);
    lex = msSince(timer);
    CodeTextView editor;
    editor.resize(1000, 800);
    editor.show(WorkspaceModel::OpenDocument{.bridge = document});
    editor.QWidget::show();
    const QPixmap shot = editor.grab();
    cpu = bench::threadMilliseconds() - cpuStart;
    coloured = double(editor.colouredLineCount());
    state.PauseTiming();
    if (!waitUntilLoaded(editor)) state.SkipWithError("the view never finished loading");
    editable = msSince(timer);
    editor.close();
    state.ResumeTiming();
  }
  state.counters["lex_ms"] = lex;
  state.counters["cpu_ms"] = cpu;
  state.counters["editable_ms"] = editable;
  state.counters["coloured_lines"] = coloured;
}

struct OpenEditor {
  std::shared_ptr<EditorDocumentBridge> document;
  CodeTextView editor;
  explicit OpenEditor(std::string_view text = largeSource())
      : document(std::make_shared<EditorDocumentBridge>(text, Language::verilog)) {
    editor.resize(1000, 800);
    editor.show(WorkspaceModel::OpenDocument{.bridge = document});
    editor.QWidget::show();
    waitUntilLoaded(editor);
    QApplication::processEvents();
  }
};

void EditorKeystrokeToRepaint(benchmark::State& state) {
  OpenEditor open;
  open.document->reveal(50000, 2);
  QApplication::processEvents();
  std::vector<double> samples, cpu;
  for (auto _ : state) {
    for (int i = 0; i < 200; ++i) {
      QElapsedTimer timer;
      timer.start();
      const double cpuStart = bench::threadMilliseconds();
      QTest::keyClick(&open.editor, i % 2 ? Qt::Key_Backspace : Qt::Key_X);
      QApplication::processEvents();
      const QPixmap shot = open.editor.viewport()->grab();
      samples.push_back(msSince(timer));
      cpu.push_back(bench::threadMilliseconds() - cpuStart);
    }
  }
  percentiles(state, samples);
  percentiles(state, cpu, "cpu_");
}

void EditorCaretNextToAFarBegin(benchmark::State& state) {
  std::string text = "module far;\nalways @* begin\n";
  for (int i = 0; i < 9999; ++i) text += "  x = y;\n";
  text += "end\nendmodule\n";
  OpenEditor open(text);
  auto& document = open.document;
  auto& editor = open.editor;
  std::vector<double> samples;
  for (auto _ : state) {
    for (int i = 0; i < 50; ++i) {
      QElapsedTimer timer;
      timer.start();
      document->reveal(1, i % 2 ? 15 : 14);  // after "begin", then inside it
      QApplication::processEvents();
      const QPixmap shot = editor.viewport()->grab();
      samples.push_back(msSince(timer));
      if (!editor.blockMatcher().current()) state.SkipWithError("no match at the caret");
    }
  }
  percentiles(state, samples);
}

BENCHMARK(EditorOpenToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(EditorKeystrokeToRepaint)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(EditorCaretNextToAFarBegin)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace quarnel
