// Real programs streamed through the process runner into the console, as
// a build or a programming run feeds it: each line or status rewrite
// appended with its line feed, the view refreshed on the GUI thread.
#include "console/ConsolePalette.hpp"
#include "console/ConsoleView.hpp"
#include "common/TestSupport.hpp"
#include "tools/Runner.hpp"

#include <gtest/gtest.h>

#include <QTextBlock>

#include <cstdio>
#include <mutex>

#include <unistd.h>

namespace quarnel {
namespace {

std::vector<std::string> streamInto(ConsoleModel& console, const Runner::Request& request) {
  std::mutex mutex;
  std::vector<std::string> lines;
  const auto result = Runner::run(request, [&](const Runner::Line& line) {
    std::scoped_lock lock(mutex);
    lines.push_back(line.text);
  });
  EXPECT_TRUE(result.has_value());
  for (const auto& line : lines) console.appendLine(line);
  return lines;
}

QColor colourOfText(const ConsoleView& view, const QString& words) {
  for (QTextBlock line = view.document()->begin(); line.isValid(); line = line.next())
    for (auto it = line.begin(); !it.atEnd(); ++it)
      if (it.fragment().text().contains(words)) return it.fragment().charFormat().foreground().color();
  return {};
}

TEST(ConsoleRealTools, OpenFPGALoaderWithoutABoardOnAPseudoTerminalShowsItsOwnRed) {
  QUARNEL_NEEDS_PROGRAMS("openFPGALoader", "script");
  ConsoleModel console;
  ConsoleView view(console);
  // script(1) gives the program a terminal, so it colours its failure.
  const auto lines = streamInto(console, {.executable = *test::programPath("script"),
                                          .arguments = {"-qfec", "openFPGALoader --detect", "/dev/null"},
                                          .timeout = std::chrono::seconds(30)});
  ASSERT_FALSE(lines.empty());
  view.refresh();
  const QString shown = view.toPlainText();
  EXPECT_TRUE(shown.contains("JTAG init failed")) << shown.toStdString();
  EXPECT_FALSE(shown.contains('\x1b')) << "escape sequences are styles, not text";
  EXPECT_FALSE(shown.contains('\r')) << "the terminal's CR LF ends a line once";
  EXPECT_EQ(colourOfText(view, "JTAG init failed"), ConsolePalette::current().color(ConsoleTheme::Named::red));
}

// The script's output as it arrives from its pipe, piece by piece: each
// "\r…" rewrite replaces the one before.
TEST(ConsoleRealTools, AProgressScriptKeepsOnlyItsLatestText) {
  QUARNEL_NEEDS_PROGRAMS("sh");
  ConsoleModel console;
  ConsoleView view(console);
  FILE* script = ::popen("echo compiling; sleep 0.3; for p in 10 55 100; do printf '\\r%s%%' $p; sleep 0.3; done; "
                         "printf '\\ndone\\n'", "r");
  ASSERT_TRUE(script);
  char piece[256];
  std::vector<std::string> pieces;
  for (ssize_t n; (n = ::read(::fileno(script), piece, sizeof piece)) > 0;) {
    pieces.emplace_back(piece, std::size_t(n));
    console.append(pieces.back());
    view.refresh();
  }
  ::pclose(script);
  EXPECT_GE(pieces.size(), 4u);
  EXPECT_EQ(view.toPlainText(), "compiling\n100%\ndone\n");
  EXPECT_EQ(view.toPlainText().toStdString(), console.buffer().plainText());
}

// The same script through the process runner, whose pieces the workspace
// hands to the console one by one: each rewrite arrives apart and the
// console keeps only the latest.
TEST(ConsoleRealTools, AProgressScriptThroughTheRunnerKeepsOnlyItsLatestText) {
  QUARNEL_NEEDS_PROGRAMS("sh");
  ConsoleModel console;
  ConsoleView view(console);
  const auto lines =
      streamInto(console, {.executable = *test::programPath("sh"),
                           .arguments = {"-c", "echo compiling; for p in 10 55 100; do printf '\\r%s%%' $p; sleep 0.1; "
                                               "done; printf '\\ndone\\n'"},
                           .timeout = std::chrono::seconds(30)});
  EXPECT_EQ(lines, (std::vector<std::string>{"compiling", "\r10%", "\r55%", "\r100%", "done"}));
  view.refresh();
  EXPECT_EQ(view.toPlainText(), "compiling\n100%\ndone\n");
}

}  // namespace
}  // namespace quarnel
