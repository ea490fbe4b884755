// The code editor on a 100,000-line file made of yosys's iCE40 cell
// library, on the offscreen platform, printing p50 and p99 where a goal is
// per event: open to first paint (goal 400 ms, of it the full lex 250 ms;
// coloured lines about the visible ones + 200), a keystroke to its repaint
// (p99 goal 8 ms) and a caret move next to a "begin" whose "end" is 10,000
// lines away, to the repainted block match (goal 16 ms).
#include "editor/BlockMatchHighlighter.hpp"
#include "editor/CodeTextView.hpp"
#include "editor/EditorDocumentBridge.hpp"

#include "editor/LargeVerilogSource.hpp"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <algorithm>

namespace quarnel {
namespace {

const std::string& largeSource() { return bench::largeVerilogSource(); }

double msSince(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e6; }

void percentiles(benchmark::State& state, std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  state.counters["p50_ms"] = samples[samples.size() / 2];
  state.counters["p99_ms"] = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
}

void EditorOpenToFirstPaint(benchmark::State& state) {
  double lex = 0, coloured = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    auto document = std::make_shared<EditorDocumentBridge>(largeSource(), Language::verilog);
    lex = msSince(timer);
    CodeTextView editor;
    editor.resize(1000, 800);
    editor.show(WorkspaceModel::OpenDocument{.bridge = document});
    editor.QWidget::show();
    const QPixmap shot = editor.grab();
    coloured = double(editor.colouredLineCount());
    state.PauseTiming();
    editor.close();
    state.ResumeTiming();
  }
  state.counters["lex_ms"] = lex;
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
    QApplication::processEvents();
  }
};

void EditorKeystrokeToRepaint(benchmark::State& state) {
  OpenEditor open;
  open.document->reveal(50000, 2);
  QApplication::processEvents();
  std::vector<double> samples;
  for (auto _ : state) {
    for (int i = 0; i < 200; ++i) {
      QElapsedTimer timer;
      timer.start();
      QTest::keyClick(&open.editor, i % 2 ? Qt::Key_Backspace : Qt::Key_X);
      QApplication::processEvents();
      const QPixmap shot = open.editor.viewport()->grab();
      samples.push_back(msSince(timer));
    }
  }
  percentiles(state, samples);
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
