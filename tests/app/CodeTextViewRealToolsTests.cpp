// Verilator's own findings on a file with a latch and a width mismatch,
// read by the simulation area's reader, shown in the editor's gutter.
#include "editor/CodeTextView.hpp"
#include "editor/EditorDocumentBridge.hpp"

#include "common/TestSupport.hpp"
#include "simulation/VerilatorLogParser.hpp"
#include "support/Files.hpp"

#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTest>

namespace quarnel {
namespace {

constexpr std::string_view source = R"(module lint(input [3:0] a, input en, output reg [7:0] q, output [3:0] w);
  always @* begin
    if (en) q = {4'b0, a};
  end
  assign w = a + 8'd1;
endmodule
)";

TEST(CodeTextViewRealTools, VerilatorsFindingsSitOnItsLinesInTheGutter) {
  QUARNEL_NEEDS_PROGRAMS("verilator");
  test::TempFolder folder;
  folder.write("lint.v", std::string(source));
  // Verilator writes its warnings to stderr and exits with an error because of them, so stderr is
  // folded into the output and the exit status is not looked at here.
  const std::string output =
      test::runShell("cd '" + folder.path().string() + "' && verilator --lint-only -Wall lint.v 2>&1", test::ShellErrors::leftAlone).output;
  const auto problems = VerilatorLogParser::findings(VerilatorLogParser::parse(output), {}, true);
  ASSERT_FALSE(problems.empty()) << output;

  auto document = std::make_shared<EditorDocumentBridge>(source, Language::verilog);
  CodeTextView editor;
  editor.resize(600, 400);
  editor.show(WorkspaceModel::OpenDocument{.url = folder.path() / "lint.v", .bridge = document});
  editor.QWidget::show();
  document->setDiagnostics(EditorDiagnostic::forFile(problems, EditorDiagnostic::Source::tools,
                                                     canonicalPath(folder.path() / "lint.v"), folder.path()));
  document->onDiagnosticsChange();
  const auto tip = [&](int line) {
    // Takes a block number counted from 0 and asks the gutter at the middle of that line's height.
    return editor.gutterToolTipAt(editor.cursorRect(QTextCursor(editor.document()->findBlockByNumber(line))).center().y());
  };
  EXPECT_TRUE(tip(1).contains("Latch")) << tip(1).toStdString();      // line 2: always @*
  EXPECT_TRUE(tip(4).contains("bits")) << tip(4).toStdString();       // line 5: the addition
  for (int line : {0, 2, 3, 5}) EXPECT_EQ(tip(line), "") << line;
  const auto severities = EditorDiagnostic::byLine(document->diagnostics());
  // One entry per line with findings, here blocks 1 and 4.
  EXPECT_EQ(severities.size(), 2u);
}

}  // namespace
}  // namespace quarnel
